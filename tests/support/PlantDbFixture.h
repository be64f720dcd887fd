#pragma once
// A fresh in-memory plant database per test, registered under "Data_Base" as the
// host's connection would be, with small builders for the rows a test needs.
#include "support/QtPrinters.h"
#include "plantdb/PlantDatabase.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace testing_support {

class PlantDb {
public:
    /// A plant in a file of its own temporary folder, as a second session can reach it.
    struct EmArquivo {
        int busyTimeoutMs = db::SqliteConnection::kBusyTimeoutMs;
    };

    explicit PlantDb(bool demo = false);
    PlantDb(bool demo, EmArquivo arquivo);
    ~PlantDb();
    /// The database file (empty for one in memory).
    QString path() const;
    db::SqliteConnection& conn() { return *conn_; }
    db::TDatabase& database() { return database_; }
    /// Runs Oracle-dialect SQL with positional values bound to :1, :2, ...
    void exec(const QString& sql, const std::vector<db::Variant>& values = {});
    /// First column of the first row (Null when none).
    db::Variant scalar(const QString& sql, const std::vector<db::Variant>& values = {});
    int count(const QString& table, const QString& where = {});

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<db::SqliteConnection> conn_;
    db::TDatabase database_;
};

class PlantDbTest : public ::testing::Test {
protected:
    PlantDb plant;
};

}  // namespace testing_support
