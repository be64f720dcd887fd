// The plant on a PostgreSQL server: made only on an empty database, never over someone
// else's; the password never in the connection text; each station's session keeps its own
// scratch rows and package state; SYSDATE is the server's own clock.
#include "plantdb/pg/PlantServer.h"
#include "support/PgServer.h"
#include "support/PlantDbFixture.h"
#include "support/RelogioDoServidor.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <cmath>
#include <gtest/gtest.h>

using platform::DateTime;
using testing_support::Backend;
using testing_support::PgServer;
using testing_support::PlantDb;

namespace {

db::Variant scalar(db::Connection& conn, const QString& sql, const std::vector<db::Variant>& values = {}) {
    std::vector<db::Param> params;
    for (size_t i = 0; i < values.size(); ++i) params.push_back({QString::number(i + 1), {}, values[i]});
    db::ResultSet rs;
    conn.execute(sql, params, &rs);
    return rs.cells.empty() ? db::Variant() : rs.cells.front();
}

class PlantServer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.running()) << server.error().toStdString(); }
    QString plantUri(const QString& name) const { return server.uri(name, QString::fromLatin1(PgServer::kPlantUser)); }
    /// Everything a database holds, as a fingerprint: its objects and their rows.
    QString fingerprint(const QString& name) {
        auto conn = db::PgConnection::open(plantUri(name));
        return scalar(*conn, QStringLiteral(
                                 "SELECT (SELECT count(*) FROM pg_catalog.pg_class) || '/' || (SELECT count(*) FROM pg_catalog.pg_proc)"
                                 " || '/' || (SELECT count(*) FROM pg_catalog.pg_namespace)"
                                 " || '/' || coalesce((SELECT sum(n_tup_ins) FROM pg_catalog.pg_stat_user_tables), 0)"))
            .toString();
    }
    PgServer& server = PgServer::shared();
};

TEST_F(PlantServer, MadeOnlyOnAnEmptyDatabaseAndOtherDatabasesAreLeftAsTheyAre) {
    struct Caso {
        const char* nome;
        const char* conteudo;  // SQL run on the new database first
        bool criar;
        bool aceito;
    };
    const Caso casos[] = {
        {"banco alheio", "CREATE TABLE clientes (id integer PRIMARY KEY, nome text); INSERT INTO clientes VALUES (1, 'Ana')", false, false},
        {"banco alheio, criar", "CREATE TABLE clientes (id integer PRIMARY KEY, nome text)", true, false},
        {"vazio", "", false, false},
        {"vazio com orafce, criar", "CREATE EXTENSION orafce", true, true},
        {"vazio, criar", "", true, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const QString name = server.newDatabase();
        if (*c.conteudo) db::PgConnection::open(plantUri(name))->executeScript(QString::fromUtf8(c.conteudo));
        const QString antes = fingerprint(name);
        plantdb::ServerOptions o;
        o.create = c.criar;
        if (!c.aceito) {
            EXPECT_THROW(plantdb::openServer(plantUri(name), o), db::DatabaseError);
            EXPECT_EQ(fingerprint(name), antes);
            continue;
        }
        auto conn = plantdb::openServer(plantUri(name), o);
        EXPECT_EQ(scalar(*conn, QStringLiteral("SELECT COUNT(*) FROM TORVA_PCP.LINHA_PRODUCAO")).toInt(), 0);
        conn.reset();
        // An existing plant is used as it is: nothing installed again, no row written.
        const QString feita = fingerprint(name);
        plantdb::openServer(plantUri(name), o).reset();
        EXPECT_EQ(fingerprint(name), feita);
        o.refuseExisting = true;
        EXPECT_THROW(plantdb::openServer(plantUri(name), o), db::DatabaseError);
    }
}

// A plant an earlier version made (integer columns numeric, no index of the box's
// look-ups, no lot lock, no weighing record nor stable-weight setting) is brought up to date when a station first opens it: its rows kept,
// its integer columns bigint, the indexes and routines made; the next station finds it done.
TEST_F(PlantServer, APlantOfAnEarlierVersionIsBroughtUpToDateOnce) {
    const QString name = server.newDatabase();
    plantdb::ServerOptions o;
    o.create = true;
    o.demo = true;
    plantdb::openServer(plantUri(name), o).reset();
    db::PgConnection::open(plantUri(name))->executeScript(QStringLiteral(
        "DROP VIEW torva.clausula_in;"
        "ALTER TABLE torva_pcp.producao_automatica ALTER COLUMN id_pre_etiqueta TYPE numeric,"
        " ALTER COLUMN id_lote_entrada TYPE numeric;"
        "ALTER TABLE torva_pcp.pre_etiqueta ALTER COLUMN sequencial_produto TYPE numeric;"
        "ALTER TABLE plant.torva__clausula_in ALTER COLUMN chave TYPE numeric;"
        "CREATE VIEW torva.clausula_in AS SELECT chave, numero, data, caracter FROM plant.torva__clausula_in"
        " WHERE sessao = pg_backend_pid();"
        "DROP INDEX torva_pcp.torva_pcp__pre_etiqueta_produto_dia;"
        "DROP FUNCTION torva_pcp.pkg_lote_separacao__trava_lote(numeric, timestamp);"
        "DROP TABLE torva_pcp.pesagem_caixa;"
        "ALTER TABLE torva_pcp.parametro_balanca_item DROP COLUMN somente_peso_estavel;"
        "UPDATE plant.meta SET value = '1' WHERE name = 'SCHEMA_VERSION';"));
    const auto estado = [&](db::Connection& c) {
        return scalar(c, QStringLiteral(
                             "SELECT (SELECT count(*) FROM information_schema.columns WHERE data_type = 'numeric' AND"
                             " (table_schema, table_name, column_name) IN (('torva_pcp', 'producao_automatica', 'id_pre_etiqueta'),"
                             " ('torva_pcp', 'producao_automatica', 'id_lote_entrada'), ('torva_pcp', 'pre_etiqueta', 'sequencial_produto'),"
                             " ('plant', 'torva__clausula_in', 'chave')))"
                             " || '/' || (SELECT count(*) FROM pg_indexes WHERE indexname = 'torva_pcp__pre_etiqueta_produto_dia')"
                             " || '/' || (SELECT count(*) FROM pg_proc WHERE proname = 'pkg_lote_separacao__trava_lote')"
                             " || '/' || (SELECT count(*) FROM information_schema.columns WHERE table_name = 'pesagem_caixa')"
                             " || '/' || (SELECT count(*) FROM information_schema.columns WHERE column_name = 'somente_peso_estavel')"
                             " || '/' || (SELECT value FROM plant.meta WHERE name = 'SCHEMA_VERSION')"
                             " || '/' || (SELECT count(*) FROM torva_pcp.producao_automatica)"))
            .toString();
    };
    const QString linhas = estado(*db::PgConnection::open(plantUri(name))).section(u'/', 6);
    EXPECT_EQ(estado(*db::PgConnection::open(plantUri(name))), QStringLiteral("4/0/0/0/1/1/") + linhas);
    auto conn = plantdb::openServer(plantUri(name));
    EXPECT_EQ(estado(*conn), QStringLiteral("0/1/1/14/3/3/") + linhas);
    // The session's scratch rows are read through their view again.
    EXPECT_EQ(scalar(*conn, QStringLiteral("SELECT COUNT(*) FROM TORVA.CLAUSULA_IN WHERE CHAVE = :1"), {qint64(9)}).toInt(), 0);
    conn.reset();
    const QString feita = fingerprint(name);
    plantdb::openServer(plantUri(name)).reset();
    EXPECT_EQ(fingerprint(name), feita);
    server.dropDatabase(name);
}

TEST_F(PlantServer, APasswordInTheConnectionTextIsRefusedAndNeverRepeated) {
    const QString name = server.newDatabase();
    const QString socket = server.uri(name).section(QStringLiteral("host="), 1).section(u'&', 0, 0);
    for (const QString& conninfo :
         {QStringLiteral("postgresql://torva:Segredo%40123@localhost/%1").arg(name),
          plantUri(name) + QStringLiteral("&password=Segredo@123"),
          QStringLiteral("host=%1 dbname=%2 user=torva password='Segredo@123'").arg(socket, name)}) {
        SCOPED_TRACE(conninfo.toStdString());
        EXPECT_TRUE(plantdb::isServerConnection(conninfo));
        try {
            plantdb::openServer(conninfo, {});
            ADD_FAILURE() << "accepted";
        } catch (const db::DatabaseError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("PGPASSWORD"))) << e.message().toStdString();
            EXPECT_FALSE(e.message().contains(QStringLiteral("Segredo"))) << e.message().toStdString();
        }
    }
    for (const char* file : {"/var/lib/planta/plant.db", "plant.db", "C:/planta/plant.db"})
        EXPECT_FALSE(plantdb::isServerConnection(QString::fromLatin1(file))) << file;
    EXPECT_TRUE(plantdb::isServerConnection(QStringLiteral("postgres://servidor/planta")));
}

// Oracle's global temporary tables, the host's hand-over rows and package variables belong
// to the session: stations on one plant never see each other's.
TEST_F(PlantServer, ScratchRowsAndPackageStateBelongToTheirSession) {
    PlantDb plant(Backend::Postgres, true);
    auto other = plantdb::openServer(plant.uri());
    plant.exec(QStringLiteral("INSERT INTO TORVA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (9, 1)"));
    plant.exec(QStringLiteral("INSERT INTO TORVA.TORVA_SESSION (NAME, C_VALUE, N_VALUE) VALUES ('*BDE*USER NAME', 'TORVA', 1)"));
    plant.exec(QStringLiteral("BEGIN TORVA.PKG_TORVA.SET_EMPRESA(7); TORVA_PCP.pkg_lote_entrada.set_v_cancelando_impressao(1); END;"));
    EXPECT_EQ(plant.count(QStringLiteral("TORVA.CLAUSULA_IN")), 1);
    EXPECT_EQ(plant.count(QStringLiteral("TORVA.TORVA_SESSION")), 1);
    EXPECT_EQ(plant.scalar(QStringLiteral("SELECT TORVA.PKG_TORVA.GET_EMPRESA FROM DUAL")).toInt(), 7);
    EXPECT_EQ(scalar(*other, QStringLiteral("SELECT COUNT(*) FROM TORVA.CLAUSULA_IN")).toInt(), 0);
    EXPECT_EQ(scalar(*other, QStringLiteral("SELECT COUNT(*) FROM TORVA.TORVA_SESSION")).toInt(), 0);
    EXPECT_EQ(scalar(*other, QStringLiteral("SELECT TORVA.PKG_TORVA.GET_EMPRESA FROM DUAL")).toInt(), 1);
    EXPECT_EQ(scalar(*other, QStringLiteral("SELECT TORVA_PCP.pkg_lote_entrada.v_cancelando_impressao FROM DUAL")).toInt(), 0);
    // The other session's delete reaches none of this one's rows.
    scalar(*other, QStringLiteral("DELETE TORVA.TORVA_SESSION"));
    EXPECT_EQ(plant.count(QStringLiteral("TORVA.TORVA_SESSION")), 1);
}

// A plant as the host makes it reads the server's own clock, which nobody moves; the
// clock the tests set is theirs, on the plants they make, one for every station.
TEST_F(PlantServer, TheServerClockIsTheServersOwnAndOneForEveryStation) {
    const QString agora = QStringLiteral("SELECT SYSDATE FROM DUAL");
    const auto perto = [](const db::Variant& v) {
        return std::abs(v.toDateTime().days - DateTime::fromQDateTime(QDateTime::currentDateTime()).days) < 60.0 / 86400;
    };
    {
        plantdb::ServerOptions o;
        o.create = true;
        auto nova = plantdb::openServer(plantUri(server.newDatabase()), o);
        EXPECT_TRUE(perto(scalar(*nova, agora)));
        EXPECT_EQ(scalar(*nova, QStringLiteral("SELECT COUNT(*) FROM pg_catalog.pg_tables WHERE schemaname = 'plant' "
                                               "AND tablename = 'relogio'")).toInt(),
                  0);
    }

    PlantDb plant(Backend::Postgres, false);
    auto other = plantdb::openServer(plant.uri());
    plant.freezeClock(DateTime::fromDate(2026, 12, 15, 6, 30));
    EXPECT_EQ(scalar(*other, agora).toDateTime(), DateTime::fromDate(2026, 12, 15, 6, 30));
    testing_support::shiftServerClock(*other, DateTime::fromDate(2030, 1, 2, 3, 4, 5));
    const double corre = plant.scalar(agora).toDateTime().days - DateTime::fromDate(2030, 1, 2, 3, 4, 5).days;
    EXPECT_GE(corre, 0);
    EXPECT_LT(corre, 60.0 / 86400);
    testing_support::resetServerClock(*other);
    EXPECT_TRUE(perto(plant.scalar(agora)));
}

// A lost session is reported, and the next statement runs on a new one set up as the first:
// the plant's names resolve, and a lock held by another station is waited for no longer
// than on the plant file.
TEST_F(PlantServer, ANewSessionAfterALostOneIsSetUpAsTheFirst) {
    PlantDb plant(Backend::Postgres, false);
    const qint64 pid = plant.scalar(QStringLiteral("SELECT pg_backend_pid() FROM DUAL")).toInt();
    auto other = plantdb::openServer(plant.uri());
    scalar(*other, QStringLiteral("SELECT pg_terminate_backend(CAST(:1 AS integer)) FROM DUAL"), {pid});
    EXPECT_THROW(plant.scalar(QStringLiteral("SELECT SYSDATE FROM DUAL")), db::DatabaseError);
    EXPECT_FALSE(plant.scalar(QStringLiteral("SELECT TO_CHAR(SYSDATE + 1, 'DD') FROM DUAL")).isNull());
    EXPECT_EQ(plant.scalar(QStringLiteral("SELECT current_setting('lock_timeout') FROM DUAL")).toString(), QStringLiteral("5s"));
}

// The server plant is made from the embedded plant's scripts; this shows the conversion
// leaves out no table and no column, and gives each column the type of its kind: integers
// (keys and the columns that refer to them alike) one integer type, so that every look-up
// by key is served by the key's index.
TEST_F(PlantServer, HasTheSameTablesColumnsAndTypesAsTheEmbeddedPlant) {
    PlantDb embedded(Backend::Sqlite, false);
    PlantDb served(Backend::Postgres, false);
    // The server's type of each kind of column the plant file declares.
    const QHash<QString, QString> tipoNoServidor{{QStringLiteral("INTEGER"), QStringLiteral("bigint")},
                                                {QStringLiteral("REAL"), QStringLiteral("numeric")},
                                                {QStringLiteral("DATE"), QStringLiteral("timestamp without time zone")},
                                                {QStringLiteral("TEXT"), QStringLiteral("text")},
                                                {QStringLiteral("BLOB"), QStringLiteral("bytea")},
                                                {QStringLiteral("VARCHAR2"), QStringLiteral("character varying")}};
    QSet<QString> noArquivo, noServidor;
    db::ResultSet rs;
    std::vector<db::Param> none;
    embedded.connection().execute(
        QStringLiteral("SELECT lower(m.name), lower(c.name), upper(c.type) FROM sqlite_master m, pragma_table_info(m.name) c "
                       "WHERE m.type = 'table' AND m.name LIKE 'TORVA%' UNION "
                       "SELECT lower(m.name), lower(c.name), upper(c.type) FROM sqlite_temp_master m, pragma_table_info(m.name) c "
                       "WHERE m.type = 'table' AND m.name LIKE 'TORVA%'"),
        none, &rs);
    for (size_t i = 0; i + 2 < rs.cells.size(); i += 3) {
        const QString tipo = rs.cells[i + 2].toString().section(u'(', 0, 0).trimmed();
        EXPECT_TRUE(tipoNoServidor.contains(tipo)) << tipo.toStdString();
        noArquivo << rs.cells[i].toString().replace(QStringLiteral("__"), QStringLiteral(".")) + u'.' + rs.cells[i + 1].toString() +
                         u' ' + tipoNoServidor.value(tipo);
    }
    served.connection().execute(QStringLiteral("SELECT table_schema || '.' || table_name || '.' || column_name || ' ' || data_type "
                                               "FROM information_schema.columns WHERE table_schema LIKE 'torva%'"),
                                none, &rs);
    for (const db::Variant& v : rs.cells) noServidor << v.toString();
    EXPECT_GT(noArquivo.size(), 300);
    EXPECT_EQ(QSet<QString>(noArquivo).subtract(noServidor), QSet<QString>());
    EXPECT_EQ(QSet<QString>(noServidor).subtract(noArquivo), QSet<QString>());
}
}  // namespace
