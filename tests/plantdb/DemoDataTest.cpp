// The demo plant moved to another day keeps its data in the same relation to that day.
#include "plantdb/PlantDatabase.h"
#include "plantdb/pg/PlantServer.h"
#include "support/PgServer.h"
#include "support/PlantDbFixture.h"
#include "platform/clock/DateTime.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using testing_support::Backend;
using testing_support::PgServer;

/// A new demo plant moved to `day` (null: the demo's own day).
std::unique_ptr<db::Connection> demoPlant(Backend backend, const QDate& day) {
    // Both branches pass the day on untouched, so a null QDate means the same to either engine.
    if (backend == Backend::Sqlite) {
        plantdb::OpenOptions o;
        o.demo = true;
        o.demoDay = day;
        return plantdb::open(o);
    }
    PgServer& server = PgServer::shared();
    // Throwing with the server's own error makes the test fail with the reason, instead of passing
    // without having run on this engine.
    if (!server.running()) throw db::DatabaseError(server.error());
    plantdb::ServerOptions o;
    o.create = true;
    o.demo = true;
    o.demoDay = day;
    // Each call asks for a new database, so two plants in one test can hold different days side by
    // side.
    return plantdb::openServer(server.uri(server.newDatabase(), QString::fromLatin1(PgServer::kPlantUser)), o);
}

/// A date as a day number, whichever way the engine hands it out.
double days(db::Connection& conn, const QString& sql) {
    std::vector<db::Param> none;
    db::ResultSet r;
    conn.execute(sql, none, &r);
    // No row gives 0. In the distance test a row missing from both plants still fails, as 0 is not
    // 0 + 77.
    if (r.cells.empty()) return 0;
    const db::Variant& v = r.cells.front();
    return v.type() == db::FieldType::DateTime ? v.toDateTime().days : v.toDouble();
}

// Runs on the SQLite connection only. No row and a count of zero both give 0.
double scalar(db::SqliteConnection& conn, const QString& sql) {
    std::vector<db::Param> none;
    db::ResultSet r;
    conn.execute(sql, none, &r);
    return r.cells.empty() ? 0 : r.cells.front().toDouble();
}

class DemoData : public ::testing::TestWithParam<Backend> {};
INSTANTIATE_ON_BOTH_BACKENDS(DemoData);

TEST_P(DemoData, MovedToADayKeepsEveryDateAtTheSameDistance) {
    auto written = demoPlant(GetParam(), {});
    // Counted from 15 December 2026: 16 days left in December, 31 in January, 28 in February and 2
    // in March make 77.
    auto today = demoPlant(GetParam(), QDate(2027, 3, 2));  // 77 days later
    const QString preLabel = QStringLiteral("SELECT DATA_CRIACAO FROM TORVA_PCP.PRE_ETIQUETA WHERE ID_PRE_ETIQUETA = 300004");
    const QString order = QStringLiteral("SELECT DATA_PROGRAMACAO FROM TORVA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = 1003");
    EXPECT_NEAR(days(*today, preLabel), days(*written, preLabel) + 77, 1e-6);
    EXPECT_NEAR(days(*today, order), days(*written, order) + 77, 1e-6);
    // The checks above compare the plants only with each other; this one ties the moved date to
    // the calendar and shows that the time of day is kept, to within a second.
    EXPECT_NEAR(days(*today, preLabel), platform::DateTime::fromDate(2027, 3, 2, 6, 52, 30).days, 1.0 / 86400);
}

TEST(DemoData, TheDemoDayStartsAtFive) {
    // The hours before five still belong to the day before: 4:59 on the 10th gives the 9th, and
    // 5:00 exactly already gives the 10th.
    EXPECT_EQ(plantdb::demoDayAt(QDateTime(QDate(2027, 1, 10), QTime(4, 59))), QDate(2027, 1, 9));
    EXPECT_EQ(plantdb::demoDayAt(QDateTime(QDate(2027, 1, 10), QTime(5, 0))), QDate(2027, 1, 10));
}

}  // namespace

namespace {

// A plant file made before an object existed gets it when opened again; its rows stay.
TEST(PlantFile, ReopeningAddsWhatAnEarlierVersionLackedAndKeepsTheRows) {
    QTemporaryDir pasta;
    plantdb::OpenOptions o;
    o.path = pasta.filePath(QStringLiteral("planta.db"));
    o.demo = true;
    const QString caixas = QStringLiteral("SELECT COUNT(*) FROM TORVA_PCP__LOTE_ENTRADA");
    const QString sequencia = QStringLiteral("SELECT COUNT(*) FROM PLANT_SEQUENCES WHERE NAME = 'TORVA_PCP__SQ_CONTA_CORRENTE_LOTE'");
    const QString gatilhos = QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'");
    double antes = 0;
    double gatilhosAntes = 0;
    {
        // The braces end this connection before the file is opened again, so the second open
        // starts from what is on disk.
        auto conn = plantdb::open(o);
        antes = scalar(*conn, caixas);
        gatilhosAntes = scalar(*conn, gatilhos);
        // Without a trigger the query below would give no row, and front() on empty cells is
        // undefined.
        ASSERT_GT(gatilhosAntes, 0);
        std::vector<db::Param> none;
        db::ResultSet r;
        conn->execute(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' LIMIT 1"), none, &r);
        const QString trigger = r.cells.front().toString();
        // Makes the file look older by taking away one object of each kind: a sequence's row, a
        // table and a trigger. The trigger's name is joined into the text because SQL cannot bind
        // an identifier as a parameter.
        conn->executeScript(QStringLiteral("DELETE FROM PLANT_SEQUENCES WHERE NAME = 'TORVA_PCP__SQ_CONTA_CORRENTE_LOTE';"
                                           "DROP TABLE TORVA_PCP__CONTA_CORRENTE_LOTE; DROP TRIGGER ") +
                            trigger + QStringLiteral(";"));
    }
    {
        auto conn = plantdb::open(o);
        // Exactly 1, so the sequence is back and was not entered twice.
        EXPECT_EQ(scalar(*conn, sequencia), 1);
        EXPECT_EQ(scalar(*conn, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'TORVA_PCP__CONTA_CORRENTE_LOTE'")), 1);
        EXPECT_EQ(scalar(*conn, gatilhos), gatilhosAntes);
        // The demo option is still set on this second open, so an equal count also shows that the
        // demo rows were not loaded again.
        EXPECT_EQ(scalar(*conn, caixas), antes);
    }
}

// A station log made before boxes recorded whether their label printed gets the column;
// its rows keep it null, which no box reads as a label still owed.
TEST(PlantFile, ReopeningAddsTheLabelPrintedColumnToAnOlderStationLog) {
    QTemporaryDir pasta;
    plantdb::OpenOptions o;
    o.path = pasta.filePath(QStringLiteral("planta.db"));
    o.demo = true;
    const QString coluna =
        QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('TORVA_PCP__PRODUCAO_AUTOMATICA') WHERE name = 'ETIQUETA_IMPRESSA'");
    {
        auto conn = plantdb::open(o);
        conn->executeScript(QStringLiteral("ALTER TABLE TORVA_PCP__PRODUCAO_AUTOMATICA DROP COLUMN ETIQUETA_IMPRESSA;"));
        ASSERT_EQ(scalar(*conn, coluna), 0);
    }
    // The first pass has to add the column; the second finds it there and must open without adding
    // it again, which SQLite would refuse as a duplicate.
    for (int vez = 0; vez < 2; ++vez) {
        auto conn = plantdb::open(o);
        EXPECT_EQ(scalar(*conn, coluna), 1);
        EXPECT_EQ(scalar(*conn, QStringLiteral("SELECT COUNT(*) FROM TORVA_PCP__PRODUCAO_AUTOMATICA")), 3);
        // Checked on both passes, so a later open may not fill in the old rows either.
        EXPECT_EQ(scalar(*conn, QStringLiteral("SELECT COUNT(*) FROM TORVA_PCP__PRODUCAO_AUTOMATICA WHERE ETIQUETA_IMPRESSA IS NOT NULL")), 0);
    }
}

}  // namespace
