#pragma once
// The plant server: the plant database on PostgreSQL, shared by every station of the plant.
#include "platform/db/Connection.h"

#include <QByteArray>
#include <QHash>
#include <atomic>
#include <memory>

struct pg_conn;
struct pg_result;

namespace db {

class PgConnection final : public Connection {
public:
    /// Connects with a libpq connection string or URI. The password comes only from
    /// libpq's own places (PGPASSWORD, ~/.pgpass, a service file).
    static std::unique_ptr<PgConnection> open(const QString& conninfo);
    ~PgConnection() override;

    Dialect dialect() const override { return Dialect::PostgreSQL; }
    using Connection::execute;
    std::shared_ptr<PreparedStatement> prepare(const QString& sql) override;
    int execute(PreparedStatement& statement, std::vector<Param>& params, ResultSet* result) override;
    void begin() override;
    void commit() override;
    void rollback() override;

    /// Plain PostgreSQL run now and at the start of every later session (a reconnect),
    /// so that what a session is set up with (search path) outlives a lost connection.
    void setSessionSetup(const QString& sql);
    /// Runs a script of plain PostgreSQL statements (schema, demo data).
    void executeScript(const QString& script);
    /// How many statements ran through execute() so far (a block counts each of its own).
    quint64 statementCount() const { return statements_.load(); }
    quint64 roundTrips() const override { return roundTrips_.load(); }

private:
    struct Prepared;
    struct Statement;
    explicit PgConnection(QByteArray conninfo, pg_conn* conn);
    /// Makes sure a session is open: a lost one is opened again, outside a transaction.
    void ensureConnected();
    /// Throws the server's message; a lost session is named as such.
    [[noreturn]] void fail(const QString& what, const pg_result* result = nullptr);
    void run(const char* command);
    /// A transaction begun whose BEGIN still waits for its first statement.
    void sendPendingBegin();
    struct Outcome {
        int changed = 0;
        bool rows = false;  // the statement returned columns into the result
    };
    Outcome runStatement(Statement& s, const std::vector<Param>& params, ResultSet* result, Param* assigned,
                         bool betweenSavepoint);

    QByteArray conninfo_;
    QByteArray sessionSetup_;
    pg_conn* conn_;
    /// Counts the sessions opened: statements prepared on an earlier one are prepared again.
    quint64 session_ = 1;
    quint64 nextName_ = 0;
    QHash<QString, std::shared_ptr<Prepared>> cache_;
    std::atomic<quint64> statements_{0};
    std::atomic<quint64> roundTrips_{0};
    int txDepth_ = 0;
    bool beginPending_ = false;
};

}  // namespace db
