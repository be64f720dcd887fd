#include "platform/db/SqliteConnection.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QThread>
#include <cstring>

namespace db {

struct SqliteConnection::Prepared : PreparedStatement {
    struct Statement {
        sqlite3_stmt* stmt = nullptr;
        QString assignTo;
        bool readOnly = true;
        std::vector<QString> paramNames;  // by engine index - 1, upper case, no colon
        QStringList columns;
        std::vector<bool> dateColumn;
    };
    std::vector<Statement> statements;
    ~Prepared() override {
        for (auto& s : statements) sqlite3_finalize(s.stmt);
    }
};

namespace {

bool isDateDecl(const char* decl) {
    if (!decl) return false;
    return strncasecmp(decl, "DATE", 4) == 0 || strncasecmp(decl, "TIMESTAMP", 9) == 0;
}

void bindValue(sqlite3_stmt* stmt, int index, const Param& p) {
    const Variant& v = p.value;
    if (v.isNull()) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    FieldType type = p.dataType == FieldType::Unknown ? v.type() : p.dataType;
    switch (type) {
    case FieldType::Integer:
        sqlite3_bind_int64(stmt, index, v.toInt());
        return;
    case FieldType::Float:
        sqlite3_bind_double(stmt, index, v.toDouble());
        return;
    case FieldType::DateTime:
        sqlite3_bind_double(stmt, index, v.toDateTime().days);
        return;
    case FieldType::Blob: {
        const QByteArray b = v.toBytes();
        sqlite3_bind_blob64(stmt, index, b.constData(), static_cast<sqlite3_uint64>(b.size()), SQLITE_TRANSIENT);
        return;
    }
    default: {
        const QByteArray s = v.toString().toUtf8();
        sqlite3_bind_text64(stmt, index, s.constData(), static_cast<sqlite3_uint64>(s.size()), SQLITE_TRANSIENT,
                            SQLITE_UTF8);
        return;
    }
    }
}

Variant readColumn(sqlite3_stmt* stmt, int col, bool isDate) {
    switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER: {
        const qint64 v = sqlite3_column_int64(stmt, col);
        if (isDate) return DateTime{static_cast<double>(v)};
        return v;
    }
    case SQLITE_FLOAT: {
        const double v = sqlite3_column_double(stmt, col);
        if (isDate) return DateTime{v};
        return v;
    }
    case SQLITE_TEXT: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
        return QString::fromUtf8(p, sqlite3_column_bytes(stmt, col));
    }
    case SQLITE_BLOB: {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, col));
        return QByteArray(p, sqlite3_column_bytes(stmt, col));
    }
    default:
        return {};
    }
}

}  // namespace

std::unique_ptr<SqliteConnection> SqliteConnection::open(const QString& path, bool create, int busyTimeoutMs) {
    sqlite3* db = nullptr;
    // Serialized mode: a query may drop its prepared statement on any thread.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
    if (create) flags |= SQLITE_OPEN_CREATE;
    const QByteArray p = path.toUtf8();
    if (sqlite3_open_v2(p.constData(), &db, flags, nullptr) != SQLITE_OK) {
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close(db);
        throw DatabaseError(msg + QStringLiteral(": ") + path);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busyTimeoutMs);
    auto conn = std::unique_ptr<SqliteConnection>(new SqliteConnection(db, busyTimeoutMs));
    conn->executeScript(QStringLiteral("PRAGMA foreign_keys = ON;"));
    if (path != QLatin1StringView(":memory:")) conn->executeScript(QStringLiteral("PRAGMA journal_mode = WAL;"));
    return conn;
}

SqliteConnection::SqliteConnection(sqlite3* db, int busyTimeoutMs) : db_(db), busyTimeoutMs_(busyTimeoutMs) {}

SqliteConnection::~SqliteConnection() {
    cache_.clear();
    sqlite3_close_v2(db_);
}

void SqliteConnection::fail() const { throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db_))); }

void SqliteConnection::executeScript(const QString& script) {
    std::lock_guard lock(mutex());
    char* err = nullptr;
    if (sqlite3_exec(db_, script.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : "error");
        sqlite3_free(err);
        throw DatabaseError(msg);
    }
}

std::shared_ptr<PreparedStatement> SqliteConnection::prepare(const QString& sql) {
    std::lock_guard lock(mutex());
    if (auto it = cache_.constFind(sql); it != cache_.constEnd()) return *it;
    const Translation t = OracleTranslator::translate(sql, Dialect::SQLite);
    // Texts pasted from constants are few, but a generated statement must not grow the cache forever.
    if (cache_.size() >= 1000) cache_.clear();
    auto prep = std::make_shared<Prepared>();
    for (const TranslatedStatement& ts : t.statements) {
        Prepared::Statement s;
        const QByteArray text = ts.sql.toUtf8();
        if (sqlite3_prepare_v3(db_, text.constData(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT,
                               &s.stmt, nullptr) != SQLITE_OK)
            fail();
        if (!s.stmt) continue;  // only whitespace or comments
        s.assignTo = ts.assignTo;
        s.readOnly = sqlite3_stmt_readonly(s.stmt) != 0;
        const int pc = sqlite3_bind_parameter_count(s.stmt);
        for (int i = 1; i <= pc; ++i) {
            const char* name = sqlite3_bind_parameter_name(s.stmt, i);
            s.paramNames.push_back(name ? QString::fromUtf8(name + 1) : QString());
        }
        const int cc = sqlite3_column_count(s.stmt);
        for (int c = 0; c < cc; ++c) {
            s.columns << QString::fromUtf8(sqlite3_column_name(s.stmt, c));
            s.dateColumn.push_back(isDateDecl(sqlite3_column_decltype(s.stmt, c)));
        }
        prep->statements.push_back(std::move(s));
    }
    cache_.insert(sql, prep);
    return prep;
}

int SqliteConnection::execute(PreparedStatement& statement, std::vector<Param>& params, ResultSet* result) {
    std::lock_guard lock(mutex());
    auto& prep = static_cast<Prepared&>(statement);
    // The engine's own wait does not cover a write made inside a running read (a routine
    // called from a select, a block begun by a read): such a statement fails at once while
    // another session writes. Outside a transaction it left nothing behind, so it is run
    // again until the same bounded wait is over.
    const bool retry = sqlite3_get_autocommit(db_) != 0;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        try {
            return executeOnce(prep, params, result);
        } catch (const DatabaseBusy&) {
            if (!retry || waited.elapsed() >= busyTimeoutMs_) throw;
        }
        QThread::msleep(10);
    }
}

int SqliteConnection::executeOnce(Prepared& prep, std::vector<Param>& params, ResultSet* result) {
    // The column names of a repeated execution are the same list: keep it, drop the rows.
    if (result) result->cells.clear();
    bool collected = false;
    // A block is atomic: a failing call undoes the calls before it.
    const bool block = prep.statements.size() > 1;
    // Written under the connection lock only: a plain store, no read-modify-write.
    statements_.store(statements_.load(std::memory_order_relaxed) + prep.statements.size(), std::memory_order_relaxed);
    if (block) executeScript(QStringLiteral("SAVEPOINT station_block"));
    int changed = 0;
    try {
        for (auto& s : prep.statements) {
            // Every parameter is bound again below (a missing one is an error), so the
            // previous bindings need no clearing.
            for (size_t i = 0; i < s.paramNames.size(); ++i) {
                const QString& name = s.paramNames[i];
                auto it = std::find_if(params.begin(), params.end(), [&](const Param& p) {
                    return sameName(p.name, name);
                });
                if (it == params.end() && !sameName(s.assignTo, name))
                    throw DatabaseError(QStringLiteral("Parâmetro '%1' sem valor").arg(name));
                if (it != params.end()) bindValue(s.stmt, static_cast<int>(i + 1), *it);
            }
            const int cols = static_cast<int>(s.columns.size());
            bool collect = result && cols > 0 && s.assignTo.isEmpty();
            if (collect) {
                if (!result->columns.isSharedWith(s.columns)) result->columns = s.columns;
                collected = true;
            }
            const int limit = collect ? result->maxRows : 0;
            int rows = 0;
            int rc = SQLITE_DONE;
            while ((limit == 0 || rows < limit) && (rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
                ++rows;
                if (!s.assignTo.isEmpty()) {
                    auto it = std::find_if(params.begin(), params.end(), [&](const Param& p) {
                        return sameName(p.name, s.assignTo);
                    });
                    if (it != params.end()) it->value = readColumn(s.stmt, 0, s.dateColumn[0]);
                } else if (collect) {
                    for (int c = 0; c < cols; ++c) result->cells.push_back(readColumn(s.stmt, c, s.dateColumn[c]));
                }
            }
            if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
                const QString msg = QString::fromUtf8(sqlite3_errmsg(db_));
                sqlite3_reset(s.stmt);
                if ((rc & 0xff) == SQLITE_BUSY) throw DatabaseBusy(msg);
                throw DatabaseError(msg);
            }
            if (!s.readOnly) changed += sqlite3_changes(db_);
            sqlite3_reset(s.stmt);
        }
    } catch (...) {
        if (result) result->clear();
        if (block) {
            try {
                executeScript(QStringLiteral("ROLLBACK TO station_block; RELEASE station_block"));
            } catch (const DatabaseError&) {  // the engine already ended the transaction (full disk)
            }
        }
        throw;
    }
    if (block) executeScript(QStringLiteral("RELEASE station_block"));
    if (result && !collected) result->columns.clear();
    return changed;
}

void SqliteConnection::begin() {
    std::lock_guard lock(mutex());
    executeScript(txDepth_ == 0 ? QStringLiteral("BEGIN IMMEDIATE")
                                : QStringLiteral("SAVEPOINT tx%1").arg(txDepth_));
    ++txDepth_;
}

void SqliteConnection::commit() {
    std::lock_guard lock(mutex());
    if (txDepth_ == 0) return;
    --txDepth_;
    if (txDepth_ > 0) {
        executeScript(QStringLiteral("RELEASE tx%1").arg(txDepth_));
        return;
    }
    try {
        executeScript(QStringLiteral("COMMIT"));
    } catch (...) {
        // A commit that fails may leave the transaction open (a deferred constraint, a
        // lock): every later statement of every thread would join it and never be kept.
        if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void SqliteConnection::rollback() {
    std::lock_guard lock(mutex());
    if (txDepth_ == 0) return;
    --txDepth_;
    // A full disk or an I/O error may already have ended the whole transaction.
    if (sqlite3_get_autocommit(db_) != 0) {
        txDepth_ = 0;
        return;
    }
    executeScript(txDepth_ == 0 ? QStringLiteral("ROLLBACK")
                                : QStringLiteral("ROLLBACK TO tx%1; RELEASE tx%1").arg(txDepth_));
}

}  // namespace db
