// The host on either kind of plant: the demo made by --init-demo, then the headless station
// of the demo's conveyor line boxing on it, with the same outcome on the plant file and on
// the plant server.
#include "plantdb/PlantDatabase.h"
#include "plantdb/pg/PlantServer.h"
#include "support/PgServer.h"
#include "support/PlantDbFixture.h"
#include "support/Rede.h"

#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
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

class HostOnBothPlants : public ::testing::TestWithParam<Backend> {
protected:
    /// --db for a new plant of this test's kind.
    QString newPlant() {
        if (GetParam() == Backend::Sqlite) return dir.filePath(QStringLiteral("plant.db"));
        PgServer& server = PgServer::shared();
        if (!server.running()) throw db::DatabaseError(server.error());
        return server.uri(server.newDatabase(), QString::fromLatin1(PgServer::kPlantUser));
    }
    std::unique_ptr<db::Connection> open(const QString& db) {
        if (GetParam() == Backend::Postgres) return plantdb::openServer(db);
        plantdb::OpenOptions o;
        o.path = db;
        o.create = false;
        return plantdb::open(o);
    }
    static void exec(db::Connection& conn, const QString& sql, std::vector<db::Variant> values = {}) {
        std::vector<db::Param> params;
        for (size_t i = 0; i < values.size(); ++i) params.push_back({QString::number(i + 1), {}, values[i]});
        db::ResultSet rs;
        conn.execute(sql, params, &rs);
        last = rs;
    }
    static inline db::ResultSet last;
    QTemporaryDir dir;
};

// The conveyor of line 3 sends a box on pre-label 300001 and then the same pre-label again.
TEST_P(HostOnBothPlants, InitDemoThenTheHeadlessConveyorLineBoxesOnIt) {
    const QString db = newPlant();
    QString err;
    ASSERT_EQ(runHost({QStringLiteral("--db"), db, QStringLiteral("--init-demo")}, dir.path(), &err), 0) << err.toStdString();
    EXPECT_NE(runHost({QStringLiteral("--db"), db, QStringLiteral("--init-demo")}, dir.path(), &err), 0);
    EXPECT_FALSE(err.isEmpty());

    const quint16 porta = testing_support::portaLivre();
    qint64 ultimoLog = 0;
    {
        auto conn = open(db);
        exec(*conn, QStringLiteral("UPDATE TORVA_PCP.LINHA_PRODUCAO SET PORT_AUTOMATIZACAO = :1, IMPRIME_ETIQUETA_ERRO = 0 "
                                   "WHERE ID_LINHA_PRODUCAO = 3"),
             {qint64(porta)});
        exec(*conn, QStringLiteral("UPDATE TORVA_PCP.PARAMETRO_BALANCA SET PORTA_IMPRESSORA_1 = :1"),
             {dir.filePath(QStringLiteral("zebra.prn"))});
        exec(*conn, QStringLiteral("SELECT NVL(MAX(ID_PRODUCAO_AUTOMATICA), 0) FROM TORVA_PCP.PRODUCAO_AUTOMATICA"));
        ultimoLog = last.cells.front().toInt();
    }

    QProcess station;
    station.setProcessEnvironment(stationEnvironment(dir.path()));
    station.start(hostProgram(), {QStringLiteral("--db"), db, QStringLiteral("--headless"), QStringLiteral("--line"),
                                  QStringLiteral("3"), QStringLiteral("--boxes"), QStringLiteral("2")});
    ASSERT_TRUE(station.waitForStarted());
    Outcome got;
    QTcpSocket line;
    for (int i = 0; i < 300 && line.state() != QAbstractSocket::ConnectedState; ++i) {
        line.connectToHost(QHostAddress::LocalHost, porta);
        if (line.waitForConnected(200)) break;
        line.abort();
        QThread::msleep(100);
    }
    ASSERT_EQ(line.state(), QAbstractSocket::ConnectedState) << station.readAllStandardError().toStdString();
    for (int caixa = 0; caixa < 2; ++caixa) {
        line.write("0000101010000300001R1008%21350g");
        QByteArray answer;
        while (answer.isEmpty() && line.waitForReadyRead(20000)) answer += line.readAll();
        got.answers << QString::fromLatin1(answer).trimmed();
    }
    if (!station.waitForFinished(30000)) {
        station.kill();
        station.waitForFinished();
        FAIL() << "the station did not stop after its two boxes";
    }
    EXPECT_EQ(station.exitCode(), 0) << station.readAllStandardError().toStdString();

    auto conn = open(db);
    exec(*conn, QStringLiteral("SELECT TO_CHAR(ID_PRE_ETIQUETA) || ' | ' || MENSAGEM_ERRO FROM TORVA_PCP.PRODUCAO_AUTOMATICA "
                               "WHERE ID_PRODUCAO_AUTOMATICA > :1 ORDER BY ID_PRODUCAO_AUTOMATICA"),
         {ultimoLog});
    for (const db::Variant& v : last.cells) got.log << v.toString();
    exec(*conn, QStringLiteral("SELECT COUNT(*) FROM TORVA_PCP.PRODUCAO_AUTOMATICA P JOIN TORVA_PCP.LOTE_ENTRADA L "
                               "ON L.ID_LOTE_ENTRADA = P.ID_LOTE_ENTRADA WHERE P.ID_PRODUCAO_AUTOMATICA > :1"),
         {ultimoLog});
    got.boxes = static_cast<int>(last.cells.front().toInt());

    QFile printer(dir.filePath(QStringLiteral("zebra.prn")));
    ASSERT_TRUE(printer.open(QIODevice::ReadOnly));
    got.label = printer.readAll();

    // The first box is boxed, the second one is the same pre-label used again; its label
    // has every marker filled.
    EXPECT_FALSE(got.label.contains("<<"));
    EXPECT_EQ(got.boxes, 1);
    ASSERT_EQ(got.log.size(), 2);
    EXPECT_NE(got.answers.value(0), got.answers.value(1));
    // Both kinds of plant give the same outcome: the first run's is the reference.
    static std::optional<Outcome> reference;
    if (!reference) reference = got;
    else EXPECT_EQ(got, *reference);
}

INSTANTIATE_ON_BOTH_BACKENDS(HostOnBothPlants);

TEST(HostOnServer, AConnectionWithAPasswordIsRefusedWithoutRepeatingIt) {
    QTemporaryDir dir;
    QString err;
    EXPECT_EQ(runHost({QStringLiteral("--db"), QStringLiteral("postgresql://torva:Segredo123@127.0.0.1:1/planta")}, dir.path(), &err), 2);
    EXPECT_TRUE(err.contains(QStringLiteral("PGPASSWORD"))) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("Segredo123"))) << err.toStdString();
}

}  // namespace
