#include "plantdb/pg/PlantServer.h"

#include "plantdb/PlantDatabase.h"
#include "plantdb/pg/ConversorSqlite.h"
#include "plantdb/routines/Routine.h"

#include <libpq-fe.h>

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>

namespace plantdb {
namespace {

const QString kSearchPath = QStringLiteral("plant, oracle, pg_catalog, public");

db::Variant scalar(db::Connection& conn, const QString& sql, std::vector<db::Param> params = {}) {
    db::ResultSet rs;
    conn.execute(sql, params, &rs);
    return rs.cells.empty() ? db::Variant() : rs.cells.front();
}

bool isPlant(db::Connection& conn) {
    return scalar(conn, QStringLiteral("SELECT count(*) FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n "
                                       "ON n.oid = c.relnamespace WHERE n.nspname = 'plant' AND c.relname = 'meta'"))
               .toInt() > 0;
}

/// Nothing of anyone's in it: no table, view or sequence outside the engine's own schemas
/// and the extensions' objects.
bool isEmpty(db::Connection& conn) {
    return scalar(conn, QStringLiteral(
                            "SELECT count(*) FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                            "WHERE c.relkind IN ('r', 'v', 'm', 'S', 'p', 'f') "
                            "AND n.nspname NOT IN ('pg_catalog', 'information_schema') AND n.nspname NOT LIKE 'pg\\_%' "
                            "AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_depend d WHERE d.classid = CAST('pg_catalog.pg_class' AS regclass) "
                            "AND d.objid = c.oid AND d.deptype = 'e')"))
               .toInt() == 0;
}

QString baseScript() {
    QFile f(QStringLiteral(":/plantdb/pg/base.sql"));
    if (!f.open(QIODevice::ReadOnly)) throw db::DatabaseError(QStringLiteral("missing resource pg/base.sql"));
    return QString::fromUtf8(f.readAll());
}

QString routinesScript() {
    QFile f(QStringLiteral(":/plantdb/pg/routines.sql"));
    if (!f.open(QIODevice::ReadOnly)) throw db::DatabaseError(QStringLiteral("missing resource pg/routines.sql"));
    return QString::fromUtf8(f.readAll());
}

QString updateScript() {
    QFile f(QStringLiteral(":/plantdb/pg/atualiza.sql"));
    if (!f.open(QIODevice::ReadOnly)) throw db::DatabaseError(QStringLiteral("missing resource pg/atualiza.sql"));
    return QString::fromUtf8(f.readAll());
}

/// The plant's schema version (plant.meta): 2 gave keys and the columns that refer to them
/// one integer type and added the indexes of the box's look-ups; 3 the stable-weight scale
/// settings and the weighing record of each box.
constexpr int kSchemaVersion = 3;
/// How long the upgrade of a plant may take.
constexpr int kUpdateMs = 60 * 60 * 1000;

int schemaVersion(db::Connection& conn) {
    return scalar(conn, QStringLiteral("SELECT CAST(value AS integer) FROM plant.meta WHERE name = 'SCHEMA_VERSION'")).toInt();
}

/// Brings a plant up to this version's schema, inside the caller's transaction: integer
/// columns an earlier version made numeric become bigint (each table rewritten once, its
/// indexes rebuilt), and the tables, indexes and routines added since are made. Two stations
/// starting together take turns; the second finds the work done.
void update(db::PgConnection& conn) {
    conn.executeScript(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('plant.meta')); SET LOCAL client_min_messages = warning;"));
    if (schemaVersion(conn) >= kSchemaVersion) return;
    pg::ConversorSqlite conversor;
    const QString schema = conversor.converte(script("schema.sql"));
    const QString session = conversor.converte(script("session.sql"));
    // A session table's view shows its columns: it is made again below.
    for (const QString& tabela : pg::tabelasDaSessao()) {
        const qsizetype sep = tabela.indexOf(QLatin1StringView("__"));
        conn.executeScript(QStringLiteral("DROP VIEW IF EXISTS %1.%2;").arg(tabela.left(sep).toLower(), tabela.mid(sep + 2).toLower()));
    }
    for (auto it = conversor.colunasInteiras().begin(); it != conversor.colunasInteiras().end(); ++it) {
        const QString& tabela = it.key();
        db::ResultSet rs;
        std::vector<db::Param> params{{QStringLiteral("1"), db::FieldType::String, tabela}};
        conn.execute(QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema || '.' || table_name = :1 "
                                    "AND data_type = 'numeric'"),
                     params, &rs);
        QStringList alteracoes;
        for (const db::Variant& coluna : rs.cells)
            if (it.value().contains(coluna.toString()))
                alteracoes << QStringLiteral("ALTER COLUMN %1 TYPE bigint").arg(coluna.toString());
        if (!alteracoes.isEmpty()) conn.executeScript(QStringLiteral("ALTER TABLE %1 %2;").arg(tabela, alteracoes.join(QStringLiteral(", "))));
    }
    conn.executeScript(schema);
    conn.executeScript(session);
    conn.executeScript(updateScript());
    conn.executeScript(QStringLiteral("UPDATE plant.meta SET value = '%1' WHERE name = 'SCHEMA_VERSION';").arg(kSchemaVersion));
}

void create(db::PgConnection& conn, const ServerOptions& options) {
    db::Transaction tx(conn);
    conn.executeScript(baseScript());
    pg::ConversorSqlite conversor;
    conn.executeScript(conversor.converte(script("schema.sql")));
    conn.executeScript(conversor.converte(script("session.sql")));
    conn.executeScript(routinesScript());
    int ordem = 0;
    for (const KnownError& k : knownErrors())
        scalar(conn, QStringLiteral("INSERT INTO plant.erro_conhecido (ordem, padrao, texto) VALUES (:1, :2, :3)"),
               {{QStringLiteral("1"), db::FieldType::Integer, qint64(++ordem)},
                {QStringLiteral("2"), db::FieldType::String, k.pattern},
                {QStringLiteral("3"), db::FieldType::String, k.text}});
    if (!options.rolePassword.isEmpty()) {
        const QByteArray digest = QCryptographicHash::hash(options.rolePassword.toUtf8(), QCryptographicHash::Sha256).toHex();
        scalar(conn, QStringLiteral("INSERT INTO plant.meta (name, value) VALUES ('ROLE_PASSWORD_SHA256', :1)"),
               {{QStringLiteral("1"), db::FieldType::String, QString::fromLatin1(digest)}});
    }
    if (options.demo) conn.executeScript(conversor.converte(demoScript(options.demoDay)));
    conn.executeScript(QStringLiteral("SELECT plant.acerta_identidades()"));
    update(conn);
    // Every later session of the plant resolves names as this one does.
    conn.executeScript(QStringLiteral("DO $$ BEGIN EXECUTE format('ALTER DATABASE %I SET search_path = %s', "
                                      "current_database(), '%1'); END $$;")
                           .arg(kSearchPath));
    tx.commit();
}

}  // namespace

bool isServerConnection(const QString& db) {
    static const QRegularExpression keyValue(QStringLiteral("^\\s*[A-Za-z_]+\\s*="));
    return db.startsWith(QLatin1StringView("postgresql://")) || db.startsWith(QLatin1StringView("postgres://")) ||
           keyValue.match(db).hasMatch();
}

void checkNoPasswordIn(const QString& conninfo) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.toUtf8().constData(), &error);
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> guard(options, &PQconninfoFree);
    if (!options) {
        PQfreemem(error);
        // libpq's own text may quote the connection text, password included.
        throw db::DatabaseError(QStringLiteral("Conexão com o servidor do banco de dados mal formada"));
    }
    for (const PQconninfoOption* o = options; o->keyword; ++o)
        if (qstrcmp(o->keyword, "password") == 0 && o->val && *o->val)
            throw db::DatabaseError(QStringLiteral(
                "A senha do banco de dados não pode ir na conexão (--db): use PGPASSWORD, ~/.pgpass ou um arquivo de "
                "serviço do PostgreSQL"));
}

std::unique_ptr<db::PgConnection> openServer(const QString& conninfo, const ServerOptions& options) {
    checkNoPasswordIn(conninfo);
    auto conn = db::PgConnection::open(conninfo, options.limits, options.applicationName);
    conn->setSessionSetup(QStringLiteral("SET search_path = %1").arg(kSearchPath));
    if (!isPlant(*conn)) {
        if (!isEmpty(*conn))
            throw db::DatabaseError(QStringLiteral("O banco de dados do servidor não é um banco de dados da planta"));
        if (!options.create)
            throw db::DatabaseError(QStringLiteral("O banco de dados do servidor está vazio (crie a planta com --init-demo)"));
        create(*conn, options);
    } else if (options.refuseExisting) {
        throw db::DatabaseError(QStringLiteral("O banco de dados do servidor já é uma planta"));
    } else if (schemaVersion(*conn) < kSchemaVersion) {
        // Rewriting a year of history takes longer than a box may: the upgrade has its own
        // bounds, but waits for the other stations' locks no longer than a box does.
        db::PgLimits limites = options.limits;
        limites.statementTimeoutMs = kUpdateMs;
        limites.deadlineMs = kUpdateMs + limites.cancelGraceMs;
        auto atualizacao = db::PgConnection::open(conninfo, limites, options.applicationName);
        atualizacao->setSessionSetup(QStringLiteral("SET search_path = %1").arg(kSearchPath));
        db::Transaction tx(*atualizacao);
        update(*atualizacao);
        tx.commit();
    }
    // Rows a session left behind when its server process ended without cleaning up.
    for (const QString& tabela : pg::tabelasDaSessao())
        conn->executeScript(QStringLiteral("DELETE FROM plant.%1 WHERE sessao NOT IN (SELECT pid FROM pg_stat_activity)")
                                .arg(tabela.toLower()));
    return conn;
}

}  // namespace plantdb
