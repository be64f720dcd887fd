#pragma once
// One open database session. Every thread of the station shares it: each
// execution is one atomic step under the connection's lock, and results are
// read whole, so no cursor is ever shared between threads.
#include "platform/Error.h"
#include "platform/db/OracleTranslator.h"
#include "platform/db/Variant.h"

#include <QStringList>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace db {

/// How long a statement waits for a lock another session holds before it fails: long
/// enough for another station's box or a backup step, short enough that the line gets its
/// answer instead of stopping behind a session that went away.
inline constexpr int kLockWaitMs = 5000;

class DatabaseError : public platform::Error {
public:
    using platform::Error::Error;
};

/// Another session held the lock the statement needed; nothing of the statement stayed.
class DatabaseBusy : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

/// The session is gone (server restarted, link cut, server read-only or shutting down, no
/// answer within the deadline). A transaction it was in is broken: every later statement of
/// it and its commit fail with this error until it is rolled back; the next statement
/// outside it opens a new session.
class ConnectionLost : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

/// The session was lost while COMMIT was on its way: the transaction may have landed or not.
/// Only a look at what it wrote, from a new session, tells.
class CommitUncertain : public ConnectionLost {
public:
    using ConnectionLost::ConnectionLost;
};

struct Param {
    QString name;
    FieldType dataType = FieldType::Unknown;
    Variant value;
};

/// Names of parameters and fields compare without regard to case; the exact
/// spelling, by far the common case, is checked first because it is cheap.
inline bool sameName(const QString& a, const QString& b) {
    return a == b || a.compare(b, Qt::CaseInsensitive) == 0;
}

struct ResultSet {
    QStringList columns;
    std::vector<Variant> cells;  // row-major
    /// Rows to read at most (0: all); the rest of the result is never fetched.
    int maxRows = 0;
    int rowCount() const { return columns.isEmpty() ? 0 : static_cast<int>(cells.size() / columns.size()); }
    void clear() {
        columns.clear();
        cells.clear();
    }
};

/// A statement made ready by a connection; a query keeps it while its text is unchanged,
/// so a repeated execution neither looks up nor translates the text again.
class PreparedStatement {
public:
    virtual ~PreparedStatement() = default;
};

/// One statement of a group run together: what execute() takes, and the rows it changed.
struct Execution {
    PreparedStatement* statement = nullptr;
    std::vector<Param>* params = nullptr;
    ResultSet* result = nullptr;
    int changed = 0;
};

class Connection {
public:
    virtual ~Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    virtual Dialect dialect() const = 0;

    /// Runs one statement text (a block runs as a whole or not at all). Rows go into
    /// `result` when given; values assigned by a block are written back to `params`.
    /// Returns the number of rows changed. Throws DatabaseError with the engine's message.
    int execute(const QString& sql, std::vector<Param>& params, ResultSet* result) {
        return execute(*prepare(sql), params, result);
    }
    virtual std::shared_ptr<PreparedStatement> prepare(const QString& sql) = 0;
    /// Runs a statement this connection prepared.
    virtual int execute(PreparedStatement& statement, std::vector<Param>& params, ResultSet* result) = 0;
    /// Runs statements whose parameters do not wait for each other's answers, in order, as a
    /// whole or not at all: the first that fails throws as execute() would, undoing the ones
    /// before it (a transaction around the group goes on), and the ones after it never run.
    /// A database server gets them in one request.
    virtual void executeTogether(std::span<Execution> group);
    /// Requests sent to a database server that each waited for its answer (an embedded
    /// engine has none): what a statement costs beyond its own work.
    virtual quint64 roundTrips() const { return 0; }
    /// Tells connections apart for the life of the process (addresses may be reused).
    quint64 id() const { return id_; }
    /// The link to a database server as the last statement found it, and how many lost
    /// sessions were opened again since (an embedded engine has no link to lose). Any thread.
    virtual bool sessionUp() const { return true; }
    virtual quint64 reconnects() const { return 0; }

    /// Runs a statement now and again at the start of every later session, so that the
    /// package state it sets (the session's company, its formats) outlives a reconnect. A
    /// later call with the same text takes the place of the earlier one.
    virtual void executeOnEverySession(const QString& sql, std::vector<Param> params) { execute(sql, params, nullptr); }

    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;

    /// Held for one execution, or across a transaction by its owner.
    std::recursive_mutex& mutex() { return mutex_; }

protected:
    Connection();

private:
    std::recursive_mutex mutex_;
    quint64 id_;
};

/// A unit of work on the shared connection: other threads wait until it ends,
/// and everything is undone unless it is committed.
class Transaction {
public:
    explicit Transaction(Connection& c);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Connection& conn_;
    std::unique_lock<std::recursive_mutex> lock_;
    bool done_ = false;
};

}  // namespace db
