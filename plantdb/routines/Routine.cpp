/*
 * Connects SQLite's C function interface to C++ routines that work on Variants. Registration
 * stores the routine with its shared session; on a call SQLite enters the trampoline, which wraps
 * the raw arguments in a Call and runs the routine. The routine answers through that Call and may
 * query the same connection while the outer statement is still running. Both query helpers go
 * through one stepping function, which turns engine errors into exceptions, and the trampoline
 * turns exceptions back into engine errors.
 */
#include "plantdb/routines/Routine.h"

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <sqlite3.h>

namespace plantdb {
namespace {

// SQLite owns this object once it is registered and frees it through destroy. The shared pointer
// keeps the session alive as long as a routine may need it.
struct Registration {
    std::shared_ptr<SessionState> session;
    RoutineFn fn;
};

void trampoline(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    auto* reg = static_cast<Registration*>(sqlite3_user_data(ctx));
    // An exception must not pass through SQLite's C code, so it ends here and becomes an SQL
    // error.
    try {
        Call call(ctx, argc, argv, *reg->session);
        reg->fn(call);
    } catch (const std::exception& e) {
        const QByteArray msg = platform::messageOf(e).toUtf8();
        // This call sets the generic error code, so the busy code has to be set after it.
        sqlite3_result_error(ctx, msg.constData(), static_cast<int>(msg.size()));
        // The statement that called the routine is then busy too, and may be run again.
        if (dynamic_cast<const db::DatabaseBusy*>(&e)) sqlite3_result_error_code(ctx, SQLITE_BUSY);
    }
}

void destroy(void* p) { delete static_cast<Registration*>(p); }

db::Variant valueOf(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return static_cast<qint64>(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return sqlite3_value_double(v);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v));
    default: return {};
    }
}

void bindAll(sqlite3_stmt* stmt, const std::vector<db::Variant>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const int idx = static_cast<int>(i + 1);
        const db::Variant& a = args[i];
        switch (a.type()) {
        case db::FieldType::Integer: sqlite3_bind_int64(stmt, idx, a.toInt()); break;
        case db::FieldType::Float: sqlite3_bind_double(stmt, idx, a.toDouble()); break;
        case db::FieldType::DateTime: sqlite3_bind_double(stmt, idx, a.toDateTime().days); break;
        case db::FieldType::String: {
            const QByteArray s = a.toString().toUtf8();
            sqlite3_bind_text(stmt, idx, s.constData(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
            break;
        }
        case db::FieldType::Blob: {
            const QByteArray b = a.toBytes();
            sqlite3_bind_blob(stmt, idx, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: sqlite3_bind_null(stmt, idx);
        }
    }
}

// Steps one statement and hands each row to onRow until that returns false. The sql must hold a
// single statement, as text after the first is not run.
template <typename OnRow>
void run(sqlite3* db, const QString& sql, const std::vector<db::Variant>& args, OnRow onRow) {
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &stmt, nullptr) != SQLITE_OK)
        throw db::DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
    // Finalizes the statement on return and on an exception alike; the error text further down is
    // copied before that happens.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(stmt, sqlite3_finalize);
    bindAll(stmt, args);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        if (!onRow(stmt)) return;
    if (rc == SQLITE_DONE) return;
    const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
    // The low byte holds the primary code, so extended busy codes count as busy too.
    if ((rc & 0xff) == SQLITE_BUSY) throw db::DatabaseBusy(msg);
    throw db::DatabaseError(msg);
}

}  // namespace

db::Variant Call::arg(int i) const {
    // An index outside the arguments reads as Null, so a routine can read an optional one
    // directly.
    if (i < 0 || i >= argc_) return {};
    return valueOf(argv_[i]);
}

void Call::result(const db::Variant& v) const {
    switch (v.type()) {
    case db::FieldType::Integer: sqlite3_result_int64(ctx_, v.toInt()); break;
    case db::FieldType::Float: sqlite3_result_double(ctx_, v.toDouble()); break;
    case db::FieldType::DateTime: sqlite3_result_double(ctx_, v.toDateTime().days); break;
    case db::FieldType::String: {
        const QByteArray s = v.toString().toUtf8();
        sqlite3_result_text(ctx_, s.constData(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        break;
    }
    case db::FieldType::Blob: {
        const QByteArray b = v.toBytes();
        sqlite3_result_blob(ctx_, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
        break;
    }
    default: sqlite3_result_null(ctx_);
    }
}

sqlite3* Call::database() const { return sqlite3_context_db_handle(ctx_); }

void defineRoutine(sqlite3* db, const char* name, int nArgs, std::shared_ptr<SessionState> session, RoutineFn fn,
                   bool deterministic) {
    auto* reg = new Registration{std::move(session), std::move(fn)};
    const int flags = SQLITE_UTF8 | (deterministic ? SQLITE_DETERMINISTIC : 0);
    // Replaces only a function with the same name and argument count, which is why the
    // two-argument TRIM stays the engine's. On failure SQLite itself calls destroy, so reg must
    // not be deleted here.
    if (sqlite3_create_function_v2(db, name, nArgs, flags, reg, trampoline, nullptr, nullptr, destroy) != SQLITE_OK)
        throw db::DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
}

void runSql(sqlite3* db, const QString& sql, const std::vector<db::Variant>& args) {
    run(db, sql, args, [](sqlite3_stmt*) { return true; });
}

db::Variant querySingle(sqlite3* db, const QString& sql, const std::vector<db::Variant>& args) {
    db::Variant out;
    run(db, sql, args, [&](sqlite3_stmt* stmt) {
        // The value is copied out before the statement is finalized. No row and a Null in the
        // first column both end as Null, and rows after the first are not read.
        out = valueOf(sqlite3_column_value(stmt, 0));
        return false;
    });
    return out;
}

}  // namespace plantdb
