// The host on either kind of plant: the demo made by --init-demo, then the headless station
// of the demo's conveyor line boxing on it, with the same outcome on the plant file and on
// the plant server.
#include "plantdb/PlantDatabase.h"
#include "plantdb/pg/PlantServer.h"
#include "platform/db/PgConnection.h"
#include "support/PgServer.h"
#include "support/PlantDbFixture.h"
#include "support/Rede.h"

#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testing_support::Backend;
using testing_support::PgServer;

namespace {

QString hostProgram() { return QStringLiteral(STATION_BIN_DIR "/station-host"); }

QProcessEnvironment stationEnvironment(const QString& tmp) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ClientName"), QStringLiteral("ESTACAO01"));
    env.insert(QStringLiteral("TMPDIR"), tmp);
    env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    return env;
}

int runHost(const QStringList& args, const QString& tmp, QString* err = nullptr) {
    QProcess p;
    p.setProcessEnvironment(stationEnvironment(tmp));
    p.start(hostProgram(), args);
    if (!p.waitForFinished(60000)) p.kill();
    if (err) *err = QString::fromLocal8Bit(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

/// What a run left: the line's answers and the plant's record of them.
struct Outcome {
    QStringList answers;
    QStringList log;  // the station log rows written, oldest first: pre-label | message
    int boxes = 0;    // log rows with a box record
    QByteArray label;  // what reached the printer
    bool operator==(const Outcome&) const = default;
};
void PrintTo(const Outcome& o, std::ostream* os) {
    *os << o.answers.join(u',').toStdString() << " | " << o.log.join(u',').toStdString() << " | " << o.boxes << "\n"
        << o.label.toStdString();
}

/// One plant of a kind, in its own folder (the station's printer file and logs go there too).
class Plant {
public:
    explicit Plant(Backend backend) : backend_(backend) {
        if (backend == Backend::Sqlite) {
            db_ = dir_.filePath(QStringLiteral("plant.db"));
            return;
        }
        PgServer& server = PgServer::shared();
        if (!server.running()) throw db::DatabaseError(server.error());
        db_ = server.uri(server.newDatabase(), QString::fromLatin1(PgServer::kPlantUser));
    }
    /// --db for the host.
    const QString& db() const { return db_; }
    QString folder() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }
    std::unique_ptr<db::Connection> open() const {
        if (backend_ == Backend::Postgres) return plantdb::openServer(db_);
        plantdb::OpenOptions o;
        o.path = db_;
        o.create = false;
        return plantdb::open(o);
    }

private:
    Backend backend_;
    QTemporaryDir dir_;
    QString db_;
};

db::ResultSet query(db::Connection& conn, const QString& sql, std::vector<db::Variant> values = {}) {
    std::vector<db::Param> params;
    for (size_t i = 0; i < values.size(); ++i) params.push_back({QString::number(i + 1), {}, values[i]});
    db::ResultSet rs;
    conn.execute(sql, params, &rs);
    return rs;
}

/// --init-demo, then the conveyor of line 3 sends a box on pre-label 300001 and then the
/// same pre-label again to the headless station, which stops after those two boxes.
Outcome demoLineRun(Backend backend) {
    Plant plant(backend);
    Outcome got;
    QString err;
    EXPECT_EQ(runHost({QStringLiteral("--db"), plant.db(), QStringLiteral("--init-demo")}, plant.folder(), &err), 0)
        << err.toStdString();
    EXPECT_NE(runHost({QStringLiteral("--db"), plant.db(), QStringLiteral("--init-demo")}, plant.folder(), &err), 0);
    EXPECT_FALSE(err.isEmpty());

    const testing_support::PortaReservada reservada;
    const quint16 porta = reservada.porta();
    EXPECT_NE(porta, 0);
    qint64 ultimoLog = 0;
    {
        auto conn = plant.open();
        query(*conn, QStringLiteral("UPDATE TORVA_PCP.LINHA_PRODUCAO SET PORT_AUTOMATIZACAO = :1, IMPRIME_ETIQUETA_ERRO = 0 "
                                    "WHERE ID_LINHA_PRODUCAO = 3"),
              {qint64(porta)});
        query(*conn, QStringLiteral("UPDATE TORVA_PCP.PARAMETRO_BALANCA SET PORTA_IMPRESSORA_1 = :1"),
              {plant.file(QStringLiteral("zebra.prn"))});
        ultimoLog = query(*conn, QStringLiteral("SELECT NVL(MAX(ID_PRODUCAO_AUTOMATICA), 0) FROM TORVA_PCP.PRODUCAO_AUTOMATICA"))
                        .cells.front()
                        .toInt();
    }

    QProcess station;
    station.setProcessEnvironment(stationEnvironment(plant.folder()));
    station.start(hostProgram(), {QStringLiteral("--db"), plant.db(), QStringLiteral("--headless"), QStringLiteral("--line"),
                                  QStringLiteral("3"), QStringLiteral("--boxes"), QStringLiteral("2")});
    EXPECT_TRUE(station.waitForStarted());
    QTcpSocket line;
    testing_support::conectaQuandoOuvir(line, porta, 300, 200);
    for (int caixa = 0; caixa < 2 && line.state() == QAbstractSocket::ConnectedState; ++caixa) {
        line.write("0000101010000300001R1008%21350g");
        QByteArray answer;
        while (answer.isEmpty() && line.waitForReadyRead(20000)) answer += line.readAll();
        got.answers << QString::fromLatin1(answer).trimmed();
    }
    if (!station.waitForFinished(30000)) {
        station.kill();
        station.waitForFinished();
        ADD_FAILURE() << "the station did not stop after its two boxes";
    }
    EXPECT_EQ(station.exitCode(), 0) << station.readAllStandardError().toStdString();

    auto conn = plant.open();
    for (const db::Variant& v :
         query(*conn, QStringLiteral("SELECT TO_CHAR(ID_PRE_ETIQUETA) || ' | ' || MENSAGEM_ERRO FROM TORVA_PCP.PRODUCAO_AUTOMATICA "
                                     "WHERE ID_PRODUCAO_AUTOMATICA > :1 ORDER BY ID_PRODUCAO_AUTOMATICA"),
               {ultimoLog})
             .cells)
        got.log << v.toString();
    got.boxes = static_cast<int>(query(*conn, QStringLiteral("SELECT COUNT(*) FROM TORVA_PCP.PRODUCAO_AUTOMATICA P "
                                                             "JOIN TORVA_PCP.LOTE_ENTRADA L ON L.ID_LOTE_ENTRADA = P.ID_LOTE_ENTRADA "
                                                             "WHERE P.ID_PRODUCAO_AUTOMATICA > :1"),
                                           {ultimoLog})
                                         .cells.front()
                                         .toInt());
    QFile printer(plant.file(QStringLiteral("zebra.prn")));
    if (printer.open(QIODevice::ReadOnly)) got.label = printer.readAll();
    return got;
}

TEST(HostOnBothPlants, TheHeadlessDemoLineHasTheSameOutcomeOnThePlantServerAsOnThePlantFile) {
    const Outcome file = demoLineRun(Backend::Sqlite);
    const Outcome server = demoLineRun(Backend::Postgres);
    // The first box is boxed, the second is its pre-label used again; the label has every
    // marker filled.
    ASSERT_EQ(file.answers.size(), 2);
    EXPECT_TRUE(file.answers[0].startsWith(QStringLiteral("200"))) << file.answers[0].toStdString();
    EXPECT_TRUE(file.answers[1].contains(QStringLiteral("ERROR_0005"))) << file.answers[1].toStdString();
    EXPECT_EQ(file.log.size(), 2);
    EXPECT_EQ(file.boxes, 1);
    EXPECT_TRUE(file.label.contains("^XA"));
    EXPECT_FALSE(file.label.contains("<<"));
    EXPECT_EQ(server, file);
}

TEST(HostOnServer, AConnectionWithAPasswordIsRefusedWithoutRepeatingIt) {
    QTemporaryDir dir;
    struct Caso {
        const char* db;
        const char* motivo;
    };
    for (const Caso& c : {Caso{"postgresql://torva:Segredo123@127.0.0.1:1/planta", "PGPASSWORD"},
                          Caso{"postgresq://torva:Segredo123@127.0.0.1:1/planta", "postgresql://"}}) {
        SCOPED_TRACE(c.db);
        QString err;
        EXPECT_EQ(runHost({QStringLiteral("--db"), QString::fromLatin1(c.db)}, dir.path(), &err), 2);
        EXPECT_TRUE(err.contains(QString::fromLatin1(c.motivo))) << err.toStdString();
        EXPECT_FALSE(err.contains(QStringLiteral("Segredo123"))) << err.toStdString();
    }
}

// A service manager tells the start's failures apart by the exit code: a plant server not
// answering (75, waited for with doubling pauses, then restarted) from a configuration the
// plant must correct (2, never restarted), whose reason goes to the journal at once.
TEST(HostOnServer, AnUnreachableServerIsTransientAMissingDatabaseIsConfiguration) {
    PgServer& server = PgServer::shared();
    ASSERT_TRUE(server.running()) << server.error().toStdString();
    const testing_support::PortaFechada fechada;
    ASSERT_NE(fechada.porta(), 0);
    QTemporaryDir dir;
    struct Caso {
        QString db;
        QString espera;
        int codigo;
        QString motivo;
        bool tentaDeNovo;  // a retry told on stderr
    };
    const QString semServidor = QStringLiteral("postgresql://torva@127.0.0.1:%1/planta").arg(fechada.porta());
    for (const Caso& c : {Caso{semServidor, QStringLiteral("0"), 75, QStringLiteral("Não foi possível conectar"), false},
                          Caso{semServidor, QStringLiteral("2"), 75, QStringLiteral("nova tentativa em 1 s"), true},
                          Caso{server.uri(QStringLiteral("nao_existe"), QString::fromLatin1(PgServer::kPlantUser)),
                               QStringLiteral("60"), 2, QStringLiteral("nao_existe"), false}}) {
        SCOPED_TRACE(c.db.toStdString());
        QString err;
        EXPECT_EQ(runHost({QStringLiteral("--db"), c.db, QStringLiteral("--headless"), QStringLiteral("--line"),
                           QStringLiteral("3"), QStringLiteral("--db-wait"), c.espera},
                          dir.path(), &err),
                  c.codigo);
        EXPECT_TRUE(err.contains(c.motivo)) << err.toStdString();
        EXPECT_EQ(err.contains(QStringLiteral("nova tentativa")), c.tentaDeNovo) << err.toStdString();
    }
}

// --company is the host session's company, as the plug-in reads it, and the server lists
// the session by station and line.
TEST(HostOnServer, TheCompanyAndTheStationReachTheHostSession) {
    Plant plant(Backend::Postgres);
    ASSERT_EQ(runHost({QStringLiteral("--db"), plant.db(), QStringLiteral("--init-demo")}, plant.folder()), 0);
    {
        auto conn = plant.open();
        static_cast<db::PgConnection&>(*conn).executeScript(QStringLiteral(
            "CREATE TABLE torva.sessao_vista (empresa numeric, aplicacao text);"
            "CREATE FUNCTION torva.registra_sessao() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
            "INSERT INTO torva.sessao_vista VALUES (torva.pkg_torva__get_empresa(), current_setting('application_name')); "
            "RETURN NEW; END $$;"
            "CREATE TRIGGER registra_sessao AFTER INSERT ON plant.torva__torva_session FOR EACH ROW EXECUTE FUNCTION torva.registra_sessao();"));
    }
    // A line that is not the user's: the host leaves its session rows, then stops.
    EXPECT_EQ(runHost({QStringLiteral("--db"), plant.db(), QStringLiteral("--company"), QStringLiteral("7"), QStringLiteral("--headless"),
                       QStringLiteral("--line"), QStringLiteral("99"), QStringLiteral("--workstation"), QStringLiteral("ESTACAO07")},
                      plant.folder()),
              2);
    auto conn = plant.open();
    const db::ResultSet r = query(*conn, QStringLiteral("SELECT DISTINCT empresa, aplicacao FROM torva.sessao_vista"));
    ASSERT_EQ(r.rowCount(), 1);
    EXPECT_EQ(r.cells[0].toInt(), 7);
    EXPECT_EQ(r.cells[1].toString(), QStringLiteral("producao-automatica ESTACAO07 linha 99"));
}

}  // namespace
