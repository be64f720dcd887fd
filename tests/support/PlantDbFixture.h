#pragma once
// A fresh plant database per test, registered under "Data_Base" as the host's connection
// would be, with small builders for the rows a test needs: in memory on SQLite, or a
// database of its own on the tests' private PostgreSQL server.
#include "support/QtPrinters.h"
#include "plantdb/PlantDatabase.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

namespace plantdb {
struct ServerOptions;
}

namespace testing_support {

/// The two kinds of plant: the embedded file and the plant server.
enum class Backend { Sqlite, Postgres };
inline void PrintTo(Backend b, std::ostream* os) { *os << (b == Backend::Sqlite ? "SQLite" : "PostgreSQL"); }
/// For INSTANTIATE_TEST_SUITE_P: names the case by its backend.
std::string backendName(const ::testing::TestParamInfo<Backend>& info);

class PlantDb {
public:
    /// A plant a second session reaches (on SQLite a file of its own temporary folder),
    /// whose statements wait this long for another session's lock.
    struct Compartilhada {
        int esperaTravaMs = db::kLockWaitMs;
    };

    explicit PlantDb(bool demo = false);
    /// A plant of the given kind; on PostgreSQL a copy of a plant made once per process.
    PlantDb(Backend backend, bool demo);
    PlantDb(Backend backend, bool demo, Compartilhada compartilhada);
    ~PlantDb();
    Backend backend() const { return backend_; }
    /// The database file (empty for one in memory or on the server).
    QString path() const;
    /// The server's connection URI of this plant (empty on SQLite).
    QString uri() const { return uri_; }
    /// The embedded plant's own connection (SQLite only).
    db::SqliteConnection& conn();
    db::Connection& connection() { return *conn_; }
    db::TDatabase& database() { return database_; }
    /// Runs a script in the plant's own SQL (SQLite's or PostgreSQL's, not translated).
    void script(const QString& sql);
    /// Runs Oracle-dialect SQL with positional values bound to :1, :2, ...
    void exec(const QString& sql, const std::vector<db::Variant>& values = {});
    /// First column of the first row (Null when none).
    db::Variant scalar(const QString& sql, const std::vector<db::Variant>& values = {});
    /// Every row as its cells' text joined by '|', Null as "NULL": a state to compare.
    QStringList rows(const QString& sql, const std::vector<db::Variant>& values = {});
    /// Rows of a table; named as the station names it (TORVA_PCP.LOTE_ENTRADA), it reads on
    /// both kinds of plant.
    int count(const QString& table, const QString& where = {});
    /// The server clock behind SYSDATE, on either kind of plant.
    void freezeClock(platform::DateTime at);

private:
    void openServerCopy(bool demo, const plantdb::ServerOptions& options);

    Backend backend_ = Backend::Sqlite;
    std::unique_ptr<QTemporaryDir> dir_;
    QString uri_;
    QString serverDatabase_;
    std::unique_ptr<db::Connection> conn_;
    db::TDatabase database_;
};

class PlantDbTest : public ::testing::Test {
protected:
    PlantDb plant;
};

/// The same test on both kinds of plant.
class PlantDbBothTest : public ::testing::TestWithParam<Backend> {
protected:
    PlantDb plant{GetParam(), false};
};

#define INSTANTIATE_ON_BOTH_BACKENDS(suite)                                                                          \
    INSTANTIATE_TEST_SUITE_P(Backends, suite,                                                                        \
                             ::testing::Values(::testing_support::Backend::Sqlite, ::testing_support::Backend::Postgres), \
                             ::testing_support::backendName)

}  // namespace testing_support
