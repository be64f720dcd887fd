// A one-row select by key through the query component against the same statement
// through the SQLite C library directly, in one run; prints the ratio.
#include "plantdb/PlantDatabase.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>

namespace {

// Both loops turn the counter into a key with key++ % kRows + 1: 0 gives 1, 9999 gives 10000,
// 10000 gives 1 again. The fixture inserts exactly these keys, so each lookup finds one row.
constexpr int kRows = 10000;

struct Fixture {
    // Declared before database, so destroyed after it: the handle passed on below is a plain
    // pointer, and ownership stays here.
    std::unique_ptr<db::SqliteConnection> conn = plantdb::openMemory(false);
    db::TDatabase database{QStringLiteral("Data_Base")};
    Fixture() {
        database.setHandle(conn.get());
        // One transaction around the inserts; otherwise SQLite would commit each of the 10000 rows
        // separately.
        conn->executeScript(QStringLiteral("BEGIN"));
        for (int i = 1; i <= kRows; ++i)
            conn->executeScript(QStringLiteral("INSERT INTO TORVA_PCP__PRE_ETIQUETA (ID_PRE_ETIQUETA, ID_ALFA, "
                                               "PESO_LIQUIDO) VALUES (%1, 'P%2', %3)")
                                    .arg(i)
                                    .arg(i % 50)
                                    .arg(i * 0.01));
        conn->executeScript(QStringLiteral("COMMIT"));
    }
};

Fixture& fixture() {
    // Built on the first call and shared afterwards. Both benchmarks call this ahead of their
    // loops, which keeps the filling out of the timings.
    static Fixture f;
    return f;
}

void ThroughQueryComponent(benchmark::State& state) {
    // Called for its effect: the rows and the database object must exist before the query opens,
    // though nothing below uses f.
    Fixture& f = fixture();
    db::TQuery q;
    q.setSql(QStringLiteral("SELECT ID_ALFA, PESO_LIQUIDO FROM TORVA_PCP.PRE_ETIQUETA WHERE ID_PRE_ETIQUETA = :numero"));
    int key = 0;
    for (auto _ : state) {
        q.paramByName(QStringLiteral("numero")).setAsInteger(key++ % kRows + 1);
        q.open();
        benchmark::DoNotOptimize(q.fieldByName(QStringLiteral("PESO_LIQUIDO")).asFloat());
    }
    (void)f;
}

void DirectSqlite(benchmark::State& state) {
    Fixture& f = fixture();
    sqlite3_stmt* stmt = nullptr;
    // Prepared once outside the loop, so an iteration costs only the bind, the steps and the
    // reset.
    sqlite3_prepare_v2(f.conn->handle(),
                       "SELECT ID_ALFA, PESO_LIQUIDO FROM TORVA_PCP__PRE_ETIQUETA WHERE ID_PRE_ETIQUETA = ?1", -1,
                       &stmt, nullptr);
    int key = 0;
    for (auto _ : state) {
        sqlite3_bind_int64(stmt, 1, key++ % kRows + 1);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, 0));
            benchmark::DoNotOptimize(sqlite3_column_double(stmt, 1));
        }
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
}

BENCHMARK(ThroughQueryComponent)->Repetitions(7);
BENCHMARK(DirectSqlite)->Repetitions(7);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keyed by function name. Single repetitions land under the same key and are overwritten by
    // the median, which the library reports after them.
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions, the median stands for the benchmark.
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median")
                ns[r.run_name.function_name] = r.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A command-line filter may leave out one benchmark; looking it up with [] would then insert a
    // zero and distort the ratio.
    if (reporter.ns.count("ThroughQueryComponent") && reporter.ns.count("DirectSqlite")) {
        const double ratio = reporter.ns["ThroughQueryComponent"] / reporter.ns["DirectSqlite"];
        std::printf("\nquery component / direct SQLite: %.2f (target <= 1.50)\n", ratio);
    }
    return 0;
}
