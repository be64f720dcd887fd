#pragma once
// The plant server: the plant database on PostgreSQL, shared by every station of the plant.
#include "platform/db/Connection.h"

#include <QByteArray>
#include <QHash>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

struct pg_conn;
struct pg_result;

namespace db {

/// Every wait on the plant server has a bound, so that the line gets its answer within them
/// whatever the server or the link does.
struct PgLimits {
    /// Per server a connection names (a multi-host URI tries each in turn).
    int connectTimeoutS = 5;
    /// An idle link is probed after this long, every 2 s; three probes unanswered end it.
    int keepAliveIdleS = 5;
    /// Data sent and not acknowledged this long ends the link (a cable pulled mid-request).
    int tcpUserTimeoutMs = 10000;
    /// How long a statement waits for another session's lock.
    int lockTimeoutMs = kLockWaitMs;
    /// The server cancels a statement that runs longer.
    int statementTimeoutMs = 15000;
    /// The server ends a session idle this long inside a transaction, freeing its locks (a
    /// station that lost power mid-box).
    int idleInTransactionMs = 15000;
    /// No answer at all this long (a hung server, a black-holed link): the statement is
    /// cancelled, and the session given up `cancelGraceMs` later if the cancel did not help.
    int deadlineMs = 17000;
    int cancelGraceMs = 2000;
};

/// No session could be opened because the server did not answer or is not taking
/// connections yet (down, starting, shutting down, link cut): worth trying again later,
/// unlike a refused login or a missing database.
class ServerUnreachable : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

class PgConnection final : public Connection {
public:
    /// Connects with a libpq connection string or URI. The password comes only from
    /// libpq's own places (PGPASSWORD, ~/.pgpass, a service file). What the text leaves out
    /// of the bounds, the server's role (read-write) and the application name is filled in.
    static std::unique_ptr<PgConnection> open(const QString& conninfo, const PgLimits& limits = {},
                                              const QString& applicationName = {});
    ~PgConnection() override;

    Dialect dialect() const override { return Dialect::PostgreSQL; }
    using Connection::execute;
    std::shared_ptr<PreparedStatement> prepare(const QString& sql) override;
    int execute(PreparedStatement& statement, std::vector<Param>& params, ResultSet* result) override;
    /// The group goes to the server in one pipeline: behind one savepoint in a transaction,
    /// as a transaction of the server's own outside one.
    void executeTogether(std::span<Execution> group) override;
    void executeOnEverySession(const QString& sql, std::vector<Param> params) override;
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
    /// Sessions opened so far (1 until the first reconnect).
    quint64 sessions() const { return session_; }
    bool sessionUp() const override { return sessionUp_.load(); }
    quint64 reconnects() const override { return reconnects_.load(); }

private:
    struct Prepared;
    struct Statement;
    struct Dropped;
    struct Bound;
    using Clock = std::chrono::steady_clock;
    using Result = std::unique_ptr<pg_result, void (*)(pg_result*)>;
    PgConnection(pg_conn* conn, const PgLimits& limits);
    /// Makes sure a session is open: a lost one is opened again, outside a transaction.
    /// Inside a transaction whose session was lost, fails: that transaction is gone.
    void ensureConnected();
    /// What every session is set up with, the first and each one after a reconnect.
    void setUpSession();
    /// Throws the server's message as the error type of its kind.
    [[noreturn]] void fail(const QString& what, const pg_result* result = nullptr);
    /// Sends a simple query and waits for all its results, within the deadline.
    void run(const char* command);
    /// The next result of what was sent, waiting no longer than the deadline; null when all
    /// results were read, or when the session was given up.
    pg_result* nextResult(Clock::time_point& deadline, bool& cancelled);
    /// The server never answered: asks it to cancel, and past the grace closes the link.
    void giveUp(bool& cancelled, Clock::time_point& deadline);
    /// A transaction begun whose BEGIN still waits for its first statement.
    void sendPendingBegin();
    /// Frees on the server the statements of queries that dropped theirs.
    void freeDropped();
    struct Outcome {
        int changed = 0;
        bool rows = false;  // the statement returned columns into the result
    };
    /// A statement's values as they go on the wire, and its name on the server (new, and to
    /// be prepared first, when the server has none for these parameter types).
    Bound bind(Statement& s, const std::vector<Param>& params);
    /// Reads a statement's answer into its result, or into the parameter a block assigns.
    static Outcome collect(const pg_result* r, ResultSet* result, Param* assigned);
    /// Sends the parts in one pipeline and answers their results in order: one per part, fewer
    /// when the link failed on the way. One round trip however many parts.
    std::vector<Result> pipeline(const std::vector<std::function<bool()>>& parts);
    Outcome runStatement(Statement& s, const std::vector<Param>& params, ResultSet* result, Param* assigned,
                         bool betweenSavepoint);
    /// Runs the group in one pipeline. On a failure the index of the statement that failed is
    /// in `failedAt_` (the group's size when it was the group's savepoint).
    void runTogether(std::span<Execution> group);
    size_t failedAt_ = 0;
    int executeOnce(Prepared& prep, std::vector<Param>& params, ResultSet* result);
    /// Forgets what the server had prepared of a statement whose plan it can no longer use.
    void deallocate(Prepared& prep);
    /// A transaction whose session was lost before anything of it reached the server: on a new
    /// session it begins again.
    void reopenUntouched();

    PgLimits limits_;
    QByteArray sessionSetup_;
    /// The first session's time zone, kept by every later one (a standby promoted with
    /// other defaults must not move the plant's clock).
    QByteArray timeZone_;
    pg_conn* conn_;
    /// Counts the sessions opened: statements prepared on an earlier one are prepared again.
    quint64 session_ = 1;
    quint64 nextName_ = 0;
    QHash<QString, std::shared_ptr<Prepared>> cache_;
    struct SessionStatement {
        QString sql;
        std::shared_ptr<PreparedStatement> prepared;
        std::vector<Param> params;
    };
    std::vector<SessionStatement> sessionStatements_;
    std::shared_ptr<Dropped> dropped_;
    std::atomic<quint64> statements_{0};
    std::atomic<quint64> roundTrips_{0};
    // Read by the metrics from another thread than the one running statements.
    std::atomic<bool> sessionUp_{true};
    std::atomic<quint64> reconnects_{0};
    int txDepth_ = 0;
    bool beginPending_ = false;
    /// The session of the open transaction was lost: it can only be rolled back.
    bool broken_ = false;
    /// The server said it cannot serve this session (read-only, shutting down): open another.
    bool reconnect_ = false;
    /// The session was given up at the deadline, for the message of the failure it causes.
    bool gaveUp_ = false;
    /// A reconnect that failed is not tried again before this (back-off).
    Clock::time_point nextReconnect_{};
    std::chrono::milliseconds backoff_{0};
};

}  // namespace db
