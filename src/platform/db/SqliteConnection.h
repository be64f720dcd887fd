#pragma once
// The embedded default: the plant database in one SQLite file.
#include "platform/db/Connection.h"

#include <QHash>
#include <atomic>
#include <memory>

struct sqlite3;

namespace db {

class SqliteConnection final : public Connection {
public:
    /// How long a statement waits for another connection's write lock before it fails.
    static constexpr int kBusyTimeoutMs = kLockWaitMs;

    /// Opens (and creates when `create`) the file; ":memory:" for a private database.
    static std::unique_ptr<SqliteConnection> open(const QString& path, bool create, int busyTimeoutMs = kBusyTimeoutMs);
    ~SqliteConnection() override;

    Dialect dialect() const override { return Dialect::SQLite; }
    using Connection::execute;
    std::shared_ptr<PreparedStatement> prepare(const QString& sql) override;
    int execute(PreparedStatement& statement, std::vector<Param>& params, ResultSet* result) override;
    void begin() override;
    void commit() override;
    void rollback() override;

    /// Runs a script of plain SQLite statements (schema, demo data).
    void executeScript(const QString& script);
    /// The engine's handle, for the database side to install its routines.
    sqlite3* handle() const { return db_; }
    /// How many statements ran through execute() so far (a block counts each of its own).
    quint64 statementCount() const { return statements_.load(); }

private:
    struct Prepared;
    SqliteConnection(sqlite3* db, int busyTimeoutMs);
    [[noreturn]] void fail() const;
    int executeOnce(Prepared& prep, std::vector<Param>& params, ResultSet* result);

    sqlite3* db_;
    QHash<QString, std::shared_ptr<Prepared>> cache_;
    std::atomic<quint64> statements_{0};
    int txDepth_ = 0;
    int busyTimeoutMs_;
};

}  // namespace db
