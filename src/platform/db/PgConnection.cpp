#include "platform/db/PgConnection.h"

#include <libpq-fe.h>

#include <QDateTime>
#include <QLocale>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

#include <poll.h>
#include <sys/socket.h>

namespace db {

namespace {

// Type oids of the server's built-in types (catalog/pg_type.h).
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700,
              kFloat8 = 701, kDate = 1082, kTimestamp = 1114, kTimestampTz = 1184, kNumeric = 1700;

using ResultPtr = std::unique_ptr<PGresult, decltype(&PQclear)>;

ResultPtr wrap(PGresult* r) { return ResultPtr(r, &PQclear); }

bool succeeded(const PGresult* r) {
    const ExecStatusType s = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

/// A bound value's wire form: text for everything but blobs. Numbers, dates and blobs carry
/// their type: an integer as the plant's integer columns are (bigint), so that a key bound
/// as a parameter is looked up by the key's index; any other number as Oracle's NUMBER. Text
/// takes its type from where the parameter stands.
struct WireValue {
    QByteArray bytes;
    bool null = true;
    bool binary = false;
    Oid type = 0;
};

WireValue toWire(const Param& p) {
    WireValue w;
    const Variant& v = p.value;
    const FieldType type = p.dataType == FieldType::Unknown ? v.type() : p.dataType;
    switch (type) {
    case FieldType::Integer: w.type = kInt8; break;
    case FieldType::Float: w.type = kNumeric; break;
    case FieldType::DateTime: w.type = kTimestamp; break;
    case FieldType::Blob: w.type = kBytea; break;
    default: break;
    }
    // A null keeps its declared type: NVL(:n, 0) must read the same with or without a value.
    if (v.isNull()) return w;
    w.null = false;
    switch (type) {
    case FieldType::Integer:
        w.bytes = QByteArray::number(v.toInt());
        break;
    case FieldType::Float:
        // The shortest text that reads back as the same double: 21.35, not 21.350000000000001.
        w.bytes = QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
        break;
    case FieldType::DateTime:
        w.bytes = v.toDateTime().toQDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
        break;
    case FieldType::Blob:
        w.bytes = v.toBytes();
        w.binary = true;
        break;
    default:
        w.bytes = v.toString().toUtf8();
        break;
    }
    return w;
}

DateTime parseTimestamp(const char* text) {
    // ISO date style: "yyyy-mm-dd[ hh:mm:ss[.ffffff]][+zz]"; the zone, when any, is the session's.
    const QString s = QString::fromLatin1(text);
    const QDate d = QDate::fromString(s.left(10), Qt::ISODate);
    QTime t(0, 0);
    if (s.size() > 11) {
        QString clock = s.mid(11);
        for (qsizetype k = 0; k < clock.size(); ++k)
            if (clock[k] == u'+' || clock[k] == u'-') {
                clock.truncate(k);
                break;
            }
        const qsizetype dot = clock.indexOf(u'.');
        const int ms = dot < 0 ? 0 : (clock.mid(dot + 1) + QStringLiteral("000")).left(3).toInt();
        if (dot >= 0) clock.truncate(dot);
        t = QTime::fromString(clock, QStringLiteral("HH:mm:ss")).addMSecs(ms);
    }
    return DateTime::fromQDateTime(QDateTime(d, t));
}

Variant readCell(const PGresult* r, int row, int col) {
    if (PQgetisnull(r, row, col)) return {};
    const char* text = PQgetvalue(r, row, col);
    switch (PQftype(r, col)) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
        return static_cast<qint64>(std::strtoll(text, nullptr, 10));
    case kBool:
        return static_cast<qint64>(text[0] == 't' ? 1 : 0);
    case kFloat4:
    case kFloat8:
        return std::strtod(text, nullptr);
    case kNumeric: {
        // Oracle's NUMBER: a whole value reads as an integer, as the engine shows it.
        const QByteArray s(text);
        bool whole = false;
        const qint64 i = s.toLongLong(&whole);
        if (whole) return i;
        return s.toDouble();
    }
    case kDate:
    case kTimestamp:
    case kTimestampTz:
        return parseTimestamp(text);
    case kBytea: {
        size_t n = 0;
        unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &n);
        QByteArray bytes(reinterpret_cast<const char*>(raw), static_cast<qsizetype>(n));
        PQfreemem(raw);
        return bytes;
    }
    default:
        return QString::fromUtf8(text, PQgetlength(r, row, col));
    }
}

}  // namespace

namespace {

const QString kPerdida = QStringLiteral("Conexão com o servidor do banco de dados perdida: ");

/// The server's SQLSTATE classes that end the session's use: the link (08), a server that is
/// read-only (a standby: the primary is elsewhere) or shutting down (57P01-57P03).
bool endsSession(const QByteArray& state) {
    return state.startsWith("08") || state == "25006" || state == "57P01" || state == "57P02" || state == "57P03";
}

/// A statement kept prepared whose plan the server dropped or can no longer use (a table
/// altered under it): prepared again, the statement runs.
class StalePlan : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

bool stalePlan(const QByteArray& state, const char* primary) {
    return state == "26000" || (state == "0A000" && primary && QByteArray(primary).contains("cached plan"));
}

}  // namespace

struct PgConnection::Statement {
    QString sql;
    QByteArray text;
    QString assignTo;
    QStringList params;  // the names behind $1, $2, ...
    /// Server-side statement names by parameter types, valid for the session they were made on.
    struct OnServer {
        QByteArray types;
        QByteArray name;
        quint64 session;
    };
    std::vector<OnServer> onServer;
};

/// Names of server-side statements whose queries let go of them, to free on the server.
struct PgConnection::Dropped {
    std::mutex mutex;
    std::vector<Statement::OnServer> names;
};

struct PgConnection::Prepared : PreparedStatement {
    std::vector<Statement> statements;
    std::weak_ptr<Dropped> dropped;
    ~Prepared() override {
        const auto d = dropped.lock();
        if (!d) return;
        std::lock_guard lock(d->mutex);
        for (const Statement& s : statements) d->names.insert(d->names.end(), s.onServer.begin(), s.onServer.end());
    }
};

std::unique_ptr<PgConnection> PgConnection::open(const QString& conninfo, const PgLimits& limits,
                                                 const QString& applicationName) {
    const QByteArray info = conninfo.toUtf8();
    QSet<QByteArray> given;
    {
        char* error = nullptr;
        PQconninfoOption* options = PQconninfoParse(info.constData(), &error);
        std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> guard(options, &PQconninfoFree);
        // libpq's own text may quote the connection text, password included.
        PQfreemem(error);
        if (!options) throw DatabaseError(QStringLiteral("Conexão com o servidor do banco de dados mal formada"));
        for (const PQconninfoOption* o = options; o->keyword; ++o)
            if (o->val && *o->val) given.insert(QByteArray(o->keyword));
    }
    // What the plant's text sets wins; the rest bounds every wait and asks for a writable server.
    std::vector<std::pair<QByteArray, QByteArray>> settings{{"dbname", info}};
    auto fill = [&](const char* key, const QByteArray& value) {
        if (!given.contains(key)) settings.emplace_back(key, value);
    };
    fill("connect_timeout", QByteArray::number(std::max(limits.connectTimeoutS, 1)));
    fill("keepalives", "1");
    fill("keepalives_idle", QByteArray::number(std::max(limits.keepAliveIdleS, 1)));
    fill("keepalives_interval", "2");
    fill("keepalives_count", "3");
    fill("tcp_user_timeout", QByteArray::number(std::max(limits.tcpUserTimeoutMs, 0)));
    fill("target_session_attrs", "read-write");
    if (!applicationName.isEmpty()) fill("application_name", applicationName.toUtf8().left(63));
    std::vector<const char*> keys, values;
    for (const auto& [k, v] : settings) {
        keys.push_back(k.constData());
        values.push_back(v.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* c = PQconnectdbParams(keys.data(), values.data(), 1);
    if (!c || PQstatus(c) != CONNECTION_OK) {
        const QString msg = c ? QString::fromUtf8(PQerrorMessage(c)).trimmed() : QStringLiteral("sem memória");
        PQfinish(c);
        // The connection text is not repeated: it may name more than the plant wants shown.
        const QString text = QStringLiteral("Não foi possível conectar ao servidor do banco de dados: ") + msg;
        // A server that answers refused this login or database: that is the plant's
        // configuration. Silence or "not now" passes with time.
        const PGPing ping = PQpingParams(keys.data(), values.data(), 1);
        if (ping == PQPING_NO_RESPONSE || ping == PQPING_REJECT) throw ServerUnreachable(text);
        throw DatabaseError(text);
    }
    auto conn = std::unique_ptr<PgConnection>(new PgConnection(c, limits));
    conn->setUpSession();
    return conn;
}

PgConnection::PgConnection(pg_conn* conn, const PgLimits& limits)
    : limits_(limits), conn_(conn), dropped_(std::make_shared<Dropped>()) {}

PgConnection::~PgConnection() {
    dropped_.reset();
    cache_.clear();
    PQfinish(conn_);
}

void PgConnection::setUpSession() {
    if (timeZone_.isEmpty()) {
        roundTrips_.fetch_add(1, std::memory_order_relaxed);
        const ResultPtr r = wrap(PQexec(conn_, "SHOW TimeZone"));
        if (!succeeded(r.get()) || PQntuples(r.get()) != 1) fail(QStringLiteral("SHOW TimeZone"), r.get());
        timeZone_ = PQgetvalue(r.get(), 0, 0);
    }
    char* zone = PQescapeLiteral(conn_, timeZone_.constData(), static_cast<size_t>(timeZone_.size()));
    if (!zone) fail(QStringLiteral("SET TIME ZONE"));
    const QByteArray literal(zone);
    PQfreemem(zone);
    // Server-side keep-alives find a station that vanished mid-transaction (on TCP only).
    const QByteArray setup = "SET DateStyle = ISO, YMD; SET TIME ZONE " + literal +
                             "; SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL READ COMMITTED"
                             "; SET statement_timeout = " + QByteArray::number(std::max(limits_.statementTimeoutMs, 0)) +
                             "; SET lock_timeout = " + QByteArray::number(std::max(limits_.lockTimeoutMs, 1)) +
                             "; SET idle_in_transaction_session_timeout = " +
                             QByteArray::number(std::max(limits_.idleInTransactionMs, 0)) +
                             "; SET tcp_keepalives_idle = " + QByteArray::number(std::max(limits_.keepAliveIdleS, 1)) +
                             "; SET tcp_keepalives_interval = 2; SET tcp_keepalives_count = 3";
    run(setup.constData());
    if (!sessionSetup_.isEmpty()) run(sessionSetup_.constData());
    // Replayed as the first statements of the new session, outside whatever transaction a
    // statement that reconnects belongs to.
    const int depth = std::exchange(txDepth_, 0);
    const bool pending = std::exchange(beginPending_, false);
    try {
        for (SessionStatement& st : sessionStatements_)
            executeOnce(static_cast<Prepared&>(*st.prepared), st.params, nullptr);
    } catch (...) {
        txDepth_ = depth;
        beginPending_ = pending;
        throw;
    }
    txDepth_ = depth;
    beginPending_ = pending;
}

void PgConnection::executeOnEverySession(const QString& sql, std::vector<Param> params) {
    std::lock_guard lock(mutex());
    auto prepared = prepare(sql);
    execute(*prepared, params, nullptr);
    auto same = std::find_if(sessionStatements_.begin(), sessionStatements_.end(),
                             [&](const SessionStatement& st) { return st.sql == sql; });
    if (same != sessionStatements_.end()) {
        same->prepared = std::move(prepared);
        same->params = std::move(params);
    } else {
        sessionStatements_.push_back({sql, std::move(prepared), std::move(params)});
    }
}

void PgConnection::fail(const QString& what, const pg_result* result) {
    const QString msg = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const QByteArray code(state ? state : "");
    // The server's own message as a routine raised it ("ORA-20001: ..."), without the
    // severity before it and the routine's context after it, as Oracle shows it.
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    if (PQstatus(conn_) == CONNECTION_BAD || endsSession(code)) {
        // The session and whatever it held are gone; the next statement outside the
        // transaction it was in opens a new one.
        reconnect_ = true;
        sessionUp_ = false;
        beginPending_ = false;
        if (txDepth_ > 0) broken_ = true;
        QString why = primary && *primary ? QString::fromUtf8(primary) : msg;
        if (gaveUp_)
            why = QStringLiteral("o servidor não respondeu em %1 s").arg((limits_.deadlineMs + limits_.cancelGraceMs) / 1000.0);
        throw ConnectionLost(kPerdida + (why.isEmpty() ? what : why));
    }
    if (stalePlan(code, primary)) throw StalePlan(QString::fromUtf8(primary ? primary : "prepared statement"));
    // lock_not_available: another session held the lock past the session's lock_timeout.
    if (primary && code == "55P03") throw DatabaseBusy(QString::fromUtf8(primary));
    if (primary && *primary) throw DatabaseError(QString::fromUtf8(primary));
    throw DatabaseError(msg.isEmpty() ? what : msg);
}

void PgConnection::ensureConnected() {
    if (broken_)
        throw ConnectionLost(kPerdida + QStringLiteral("a transação em curso foi desfeita"));
    if (PQstatus(conn_) == CONNECTION_OK && !reconnect_) return;
    // A server that is down is not asked again at every statement of every thread.
    if (Clock::now() < nextReconnect_)
        throw ConnectionLost(kPerdida + QStringLiteral("nova tentativa de conexão em instantes"));
    PQreset(conn_);
    if (PQstatus(conn_) != CONNECTION_OK) {
        sessionUp_ = false;
        backoff_ = std::min(std::chrono::milliseconds(2000), std::max(std::chrono::milliseconds(250), backoff_ * 2));
        nextReconnect_ = Clock::now() + backoff_;
        throw ConnectionLost(kPerdida + QString::fromUtf8(PQerrorMessage(conn_)).trimmed());
    }
    backoff_ = std::chrono::milliseconds(0);
    reconnect_ = false;
    gaveUp_ = false;
    ++session_;
    beginPending_ = false;
    {
        // What the dropped queries had on the old session went with it.
        std::lock_guard l(dropped_->mutex);
        dropped_->names.clear();
    }
    setUpSession();
    sessionUp_ = true;
    ++reconnects_;
}

void PgConnection::setSessionSetup(const QString& sql) {
    std::lock_guard lock(mutex());
    sessionSetup_ = sql.toUtf8();
    ensureConnected();
    run(sessionSetup_.constData());
}

void PgConnection::giveUp(bool& cancelled, Clock::time_point& deadline) {
    if (!cancelled) {
        cancelled = true;
        deadline = Clock::now() + std::chrono::milliseconds(limits_.cancelGraceMs);
        // A cancel request is a connection of its own that can wait as long as the link is
        // dead: sent on the side, never waited for.
        if (PGcancel* cancel = PQgetCancel(conn_)) {
            std::thread([cancel] {
                char error[256];
                PQcancel(cancel, error, sizeof error);
                PQfreeCancel(cancel);
            }).detach();
        }
        return;
    }
    // The cancel did not help either: the session is given up, and whatever it held goes
    // with it on the server once the server notices.
    gaveUp_ = true;
    ::shutdown(PQsocket(conn_), SHUT_RDWR);
}

PGresult* PgConnection::nextResult(Clock::time_point& deadline, bool& cancelled) {
    while (PQisBusy(conn_)) {
        if (gaveUp_) break;
        const auto now = Clock::now();
        if (now >= deadline) {
            giveUp(cancelled, deadline);
            continue;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        pollfd p{PQsocket(conn_), POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (ready < 0 && errno != EINTR) break;
        // A link that failed leaves libpq with nothing to wait for: its result is the error.
        if (ready > 0 && PQconsumeInput(conn_) == 0) break;
    }
    return PQgetResult(conn_);
}

void PgConnection::run(const char* command) {
    roundTrips_.fetch_add(1, std::memory_order_relaxed);
    if (PQsendQuery(conn_, command) != 1) fail(QString::fromLatin1(command));
    auto deadline = Clock::now() + std::chrono::milliseconds(limits_.deadlineMs);
    bool cancelled = false;
    // A simple query of several statements answers each: the first failure is the one to report.
    ResultPtr kept = wrap(nullptr);
    while (PGresult* r = nextResult(deadline, cancelled)) {
        if (!kept || (succeeded(kept.get()) && !succeeded(r))) kept = wrap(r);
        else PQclear(r);
    }
    if (!succeeded(kept.get())) fail(QString::fromLatin1(command), kept.get());
}

void PgConnection::executeScript(const QString& script) {
    std::lock_guard lock(mutex());
    ensureConnected();
    sendPendingBegin();
    // A plant's schema and data are made under no statement bound: they take what they take.
    const PgLimits bounded = limits_;
    limits_.deadlineMs = 24 * 3600 * 1000;
    run("SET statement_timeout = 0");
    try {
        run(script.toUtf8().constData());
    } catch (...) {
        limits_ = bounded;
        throw;
    }
    limits_ = bounded;
    run(QByteArray("SET statement_timeout = " + QByteArray::number(std::max(limits_.statementTimeoutMs, 0))).constData());
}

std::shared_ptr<PreparedStatement> PgConnection::prepare(const QString& sql) {
    std::lock_guard lock(mutex());
    if (auto it = cache_.constFind(sql); it != cache_.constEnd()) return *it;
    const Translation t = OracleTranslator::translate(sql, Dialect::PostgreSQL);
    // A generated statement must not grow the cache forever; what the server keeps of the
    // dropped ones is freed there once their queries let go of them.
    if (cache_.size() >= 1000) cache_.clear();
    auto prep = std::make_shared<Prepared>();
    prep->dropped = dropped_;
    for (const TranslatedStatement& ts : t.statements) {
        if (ts.sql.isEmpty()) continue;
        Statement s;
        s.sql = ts.sql;
        s.text = ts.sql.toUtf8();
        s.assignTo = ts.assignTo;
        s.params = ts.params;
        prep->statements.push_back(std::move(s));
    }
    cache_.insert(sql, prep);
    return prep;
}

void PgConnection::freeDropped() {
    std::vector<Statement::OnServer> names;
    {
        std::lock_guard l(dropped_->mutex);
        names.swap(dropped_->names);
    }
    QByteArray sql;
    for (const Statement::OnServer& o : names)
        if (o.session == session_) sql += "DEALLOCATE " + o.name + ";";
    if (!sql.isEmpty()) run(sql.constData());
}

struct PgConnection::Bound {
    std::vector<WireValue> wire;
    QByteArray types;  // one letter per parameter: the server-side statement's key
    QByteArray name;
    bool toPrepare = false;
    std::vector<Oid> oids;  // the types it is prepared with, when it is
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
};

PgConnection::Bound PgConnection::bind(Statement& s, const std::vector<Param>& params) {
    Bound b;
    b.wire.reserve(static_cast<size_t>(s.params.size()));
    for (const QString& name : s.params) {
        auto it = std::find_if(params.begin(), params.end(), [&](const Param& p) { return sameName(p.name, name); });
        if (it == params.end()) {
            // The assigned variable of a block may stand on its own right-hand side.
            if (!sameName(s.assignTo, name)) throw DatabaseError(QStringLiteral("Parâmetro '%1' sem valor").arg(name));
            b.wire.emplace_back();
        } else {
            b.wire.push_back(toWire(*it));
        }
        const Oid type = b.wire.back().type;
        b.types += type == kTimestamp ? 'd' : type == kBytea ? 'b' : type == kNumeric ? 'n' : type == kInt8 ? 'i' : '-';
    }

    auto known = std::find_if(s.onServer.begin(), s.onServer.end(),
                              [&](const Statement::OnServer& o) { return o.types == b.types && o.session == session_; });
    b.toPrepare = known == s.onServer.end();
    if (b.toPrepare) {
        std::erase_if(s.onServer, [&](const Statement::OnServer& o) { return o.session != session_; });
        b.name = "pa_" + QByteArray::number(++nextName_);
        for (const WireValue& w : b.wire) b.oids.push_back(w.type);
    } else {
        b.name = known->name;
    }
    for (const WireValue& w : b.wire) {
        b.values.push_back(w.null ? nullptr : w.bytes.constData());
        b.lengths.push_back(static_cast<int>(w.bytes.size()));
        b.formats.push_back(w.binary ? 1 : 0);
    }
    return b;
}

PgConnection::Outcome PgConnection::collect(const pg_result* r, ResultSet* result, Param* assigned) {
    const int cols = PQnfields(r);
    const int rows = PQntuples(r);
    Outcome out;
    if (assigned) {
        if (rows > 0 && cols > 0) assigned->value = readCell(r, 0, 0);
    } else if (result && cols > 0) {
        QStringList names;
        for (int c = 0; c < cols; ++c) {
            // Oracle names an unquoted column in upper case where this server uses lower case;
            // layouts read their markers by those names. A quoted name keeps its case.
            const QString column = QString::fromUtf8(PQfname(r, c));
            names << (column == column.toLower() ? column.toUpper() : column);
        }
        if (result->columns != names) result->columns = names;
        out.rows = true;
        const int limit = result->maxRows > 0 ? std::min(rows, result->maxRows) : rows;
        result->cells.reserve(static_cast<size_t>(limit) * static_cast<size_t>(cols));
        for (int row = 0; row < limit; ++row)
            for (int c = 0; c < cols; ++c) result->cells.push_back(readCell(r, row, c));
    }
    const char* changed = PQcmdTuples(const_cast<pg_result*>(r));
    if (PQresultStatus(r) == PGRES_COMMAND_OK && changed && *changed) out.changed = std::atoi(changed);
    return out;
}

std::vector<PgConnection::Result> PgConnection::pipeline(const std::vector<std::function<bool()>>& parts) {
    roundTrips_.fetch_add(1, std::memory_order_relaxed);
    auto deadline = Clock::now() + std::chrono::milliseconds(limits_.deadlineMs);
    bool cancelled = false;
    std::vector<Result> results;
    if (PQenterPipelineMode(conn_) != 1) return results;
    const bool sent = std::all_of(parts.begin(), parts.end(), [](const std::function<bool()>& part) { return part(); }) &&
                      PQpipelineSync(conn_) == 1;
    // Each query's result comes followed by a null; the sync's own result ends the lot.
    while (sent) {
        PGresult* one = nextResult(deadline, cancelled);
        if (!one) {
            if (PQstatus(conn_) != CONNECTION_OK) break;
            continue;
        }
        if (PQresultStatus(one) == PGRES_PIPELINE_SYNC) {
            PQclear(one);
            break;
        }
        results.push_back(wrap(one));
    }
    PQexitPipelineMode(conn_);
    return results;
}

namespace {

constexpr const char* kSavepoint = "SAVEPOINT station_statement";
constexpr const char* kRelease = "RELEASE SAVEPOINT station_statement";

}  // namespace

PgConnection::Outcome PgConnection::runStatement(Statement& s, const std::vector<Param>& params, ResultSet* result,
                                                 Param* assigned, bool betweenSavepoint) {
    Bound b = bind(s, params);
    const int count = static_cast<int>(b.values.size());
    auto plain = [this](const char* sql) {
        return [this, sql] { return PQsendQueryParams(conn_, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1; };
    };
    auto execute = [&] {
        return PQsendQueryPrepared(conn_, b.name.constData(), count, b.values.data(), b.lengths.data(), b.formats.data(), 0) == 1;
    };
    const bool begin = betweenSavepoint && beginPending_;
    ResultPtr r = wrap(nullptr);
    if (betweenSavepoint || b.toPrepare) {
        // The statement and whatever goes with it in one pipeline: one round trip however many
        // parts. The first result that failed is the answer, else the statement's; a failed
        // statement leaves its savepoint for the caller to roll back to.
        std::vector<std::function<bool()>> parts;
        if (begin) parts.push_back(plain("BEGIN"));
        if (betweenSavepoint) parts.push_back(plain(kSavepoint));
        if (b.toPrepare)
            parts.push_back([&] {
                return PQsendPrepare(conn_, b.name.constData(), s.text.constData(), static_cast<int>(b.oids.size()),
                                     b.oids.data()) == 1;
            });
        const size_t at = parts.size();
        parts.push_back(execute);
        if (betweenSavepoint) parts.push_back(plain(kRelease));
        std::vector<Result> results = pipeline(parts);
        for (Result& one : results)
            if (!succeeded(one.get()) && PQresultStatus(one.get()) != PGRES_PIPELINE_ABORTED) {
                r = std::move(one);
                break;
            }
        // Fewer results than parts: the connection failed on the way.
        if (!r && results.size() == parts.size()) r = std::move(results[at]);
    } else {
        roundTrips_.fetch_add(1, std::memory_order_relaxed);
        auto deadline = Clock::now() + std::chrono::milliseconds(limits_.deadlineMs);
        bool cancelled = false;
        if (execute())
            while (PGresult* one = nextResult(deadline, cancelled)) {
                if (!r) r = wrap(one);
                else PQclear(one);
            }
    }
    // The transaction is open once its BEGIN went through, whatever the statement did.
    if (begin && PQstatus(conn_) == CONNECTION_OK) beginPending_ = false;
    if (!succeeded(r.get())) fail(s.sql, r.get());
    // A statement prepared where the pipeline then failed is prepared again under a new name
    // next time: what a rolled-back savepoint keeps of it is not relied on.
    if (b.toPrepare) s.onServer.push_back({b.types, b.name, session_});
    return collect(r.get(), result, assigned);
}

void PgConnection::runTogether(std::span<Execution> group) {
    // In a transaction the group stands behind one savepoint; outside one, the statements up
    // to the pipeline's sync are one transaction of the server's own. Either way a failure
    // undoes the whole group, and the statements after the failed one never run.
    const bool savepoint = txDepth_ > 0;
    const bool begin = savepoint && beginPending_;
    struct Item {
        Statement* statement;
        Execution* execution;
        Param* assigned = nullptr;
        Bound bound;
        size_t at = 0;  // the part that executes it
    };
    std::vector<Item> items;
    for (Execution& e : group) {
        Statement& s = static_cast<Prepared&>(*e.statement).statements.front();
        Param* assigned = nullptr;
        if (!s.assignTo.isEmpty()) {
            auto it = std::find_if(e.params->begin(), e.params->end(), [&](const Param& p) { return sameName(p.name, s.assignTo); });
            if (it != e.params->end()) assigned = &*it;
        }
        items.push_back({&s, &e, assigned, bind(s, *e.params)});
    }
    auto plain = [this](const char* sql) {
        return [this, sql] { return PQsendQueryParams(conn_, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1; };
    };
    std::vector<std::function<bool()>> parts;
    // The item each part belongs to, for the one that failed (items.size(): the group's own).
    std::vector<size_t> owner;
    if (begin) parts.push_back(plain("BEGIN"));
    if (savepoint) parts.push_back(plain(kSavepoint));
    owner.resize(parts.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        Item& it = items[i];
        if (it.bound.toPrepare)
            parts.push_back([this, &it] {
                return PQsendPrepare(conn_, it.bound.name.constData(), it.statement->text.constData(),
                                     static_cast<int>(it.bound.oids.size()), it.bound.oids.data()) == 1;
            });
        it.at = parts.size();
        parts.push_back([this, &it] {
            const Bound& b = it.bound;
            return PQsendQueryPrepared(conn_, b.name.constData(), static_cast<int>(b.values.size()), b.values.data(),
                                       b.lengths.data(), b.formats.data(), 0) == 1;
        });
        owner.resize(parts.size(), i);
    }
    if (savepoint) {
        parts.push_back(plain(kRelease));
        owner.push_back(items.size());
    }
    std::vector<Result> results = pipeline(parts);
    // The transaction is open once its BEGIN went through, whatever the group did.
    if (begin && PQstatus(conn_) == CONNECTION_OK) beginPending_ = false;

    size_t failed = parts.size();
    for (size_t k = 0; k < results.size(); ++k)
        if (!succeeded(results[k].get()) && PQresultStatus(results[k].get()) != PGRES_PIPELINE_ABORTED) {
            failed = k;
            break;
        }
    // Fewer results than parts and none failed: the link failed on the way.
    if (failed == parts.size() && results.size() < parts.size()) failed = results.size();
    if (failed == parts.size()) {
        for (Item& it : items) {
            ResultSet* into = it.statement->assignTo.isEmpty() ? it.execution->result : nullptr;
            if (into) into->cells.clear();
            const Outcome o = collect(results[it.at].get(), into, it.assigned);
            it.execution->changed = o.changed;
            if (it.execution->result && !o.rows) it.execution->result->columns.clear();
            // As for one statement: kept only once the whole pipeline went through.
            if (it.bound.toPrepare) it.statement->onServer.push_back({it.bound.types, it.bound.name, session_});
        }
        return;
    }
    for (Item& it : items)
        if (it.execution->result) it.execution->result->clear();
    const size_t who = owner[failed];
    failedAt_ = who;
    const pg_result* cause = failed < results.size() ? results[failed].get() : nullptr;
    try {
        fail(who < items.size() ? items[who].statement->sql : QStringLiteral("SAVEPOINT"), cause);
    } catch (...) {
        // Undone back to the group's savepoint; the transaction around it goes on.
        if (savepoint && PQstatus(conn_) == CONNECTION_OK && !broken_ && !reconnect_) {
            try {
                run("ROLLBACK TO SAVEPOINT station_statement; RELEASE SAVEPOINT station_statement");
            } catch (...) {  // the statement's own error is the one to report
            }
        }
        throw;
    }
}

int PgConnection::execute(PreparedStatement& statement, std::vector<Param>& params, ResultSet* result) {
    std::lock_guard lock(mutex());
    auto& prep = static_cast<Prepared&>(statement);
    ensureConnected();
    freeDropped();
    statements_.store(statements_.load(std::memory_order_relaxed) + prep.statements.size(), std::memory_order_relaxed);
    // Nothing of a transaction whose BEGIN still waits has reached the server: a session
    // found lost at its first statement takes nothing with it, and a new one can run it.
    const bool untouched = txDepth_ == 1 && beginPending_;
    for (int attempt = 0;; ++attempt) {
        try {
            return executeOnce(prep, params, result);
        } catch (const StalePlan&) {
            if (attempt > 0) throw;
            deallocate(prep);
        } catch (const ConnectionLost&) {
            if (attempt > 0 || !untouched) throw;
            reopenUntouched();
        }
    }
}

void PgConnection::executeTogether(std::span<Execution> group) {
    std::lock_guard lock(mutex());
    // A block keeps its own way of running whole or not at all.
    const bool single = std::all_of(group.begin(), group.end(), [](const Execution& e) {
        return static_cast<const Prepared&>(*e.statement).statements.size() == 1;
    });
    if (group.size() < 2 || !single) {
        Connection::executeTogether(group);
        return;
    }
    ensureConnected();
    freeDropped();
    statements_.store(statements_.load(std::memory_order_relaxed) + group.size(), std::memory_order_relaxed);
    // As for one statement: a group that opens its transaction may run again on a new session.
    const bool untouched = txDepth_ == 1 && beginPending_;
    bool lost = false;
    std::vector<bool> stale(group.size(), false);
    for (;;) {
        try {
            runTogether(group);
            return;
        } catch (const StalePlan&) {
            // Undone as a whole: it runs again with the statement prepared again, once each.
            if (failedAt_ >= group.size() || stale[failedAt_]) throw;
            stale[failedAt_] = true;
            deallocate(static_cast<Prepared&>(*group[failedAt_].statement));
        } catch (const ConnectionLost&) {
            if (std::exchange(lost, true) || !untouched) throw;
            reopenUntouched();
        }
    }
}

void PgConnection::deallocate(Prepared& prep) {
    QByteArray sql;
    for (Statement& s : prep.statements) {
        for (const Statement::OnServer& o : s.onServer)
            if (o.session == session_) sql += "DEALLOCATE " + o.name + ";";
        s.onServer.clear();
    }
    if (!sql.isEmpty()) run(sql.constData());
}

void PgConnection::reopenUntouched() {
    broken_ = false;
    try {
        ensureConnected();
    } catch (...) {
        broken_ = true;
        throw;
    }
    beginPending_ = true;
}

int PgConnection::executeOnce(Prepared& prep, std::vector<Param>& params, ResultSet* result) {
    if (result) result->cells.clear();
    // As on Oracle, a failing statement undoes only itself, never the transaction around
    // it; a block runs as a whole or not at all.
    const bool ownTransaction = txDepth_ == 0 && prep.statements.size() > 1;
    const bool savepoint = txDepth_ > 0;
    // A single statement goes to the server together with its savepoint and release.
    const bool sentTogether = savepoint && prep.statements.size() == 1;
    if (ownTransaction) run("BEGIN");
    if (savepoint && !sentTogether) {
        run(beginPending_ ? "BEGIN; SAVEPOINT station_statement" : "SAVEPOINT station_statement");
        beginPending_ = false;
    }
    int changed = 0;
    bool collected = false;
    try {
        for (Statement& s : prep.statements) {
            Param* assigned = nullptr;
            if (!s.assignTo.isEmpty()) {
                auto it = std::find_if(params.begin(), params.end(), [&](const Param& p) { return sameName(p.name, s.assignTo); });
                if (it != params.end()) assigned = &*it;
            }
            const bool collect = result && s.assignTo.isEmpty();
            const Outcome o = runStatement(s, params, collect ? result : nullptr, assigned, sentTogether);
            changed += o.changed;
            collected = collected || o.rows;
        }
    } catch (...) {
        if (result) result->clear();
        if (PQstatus(conn_) == CONNECTION_OK && !broken_ && !reconnect_) {
            try {
                if (ownTransaction) run("ROLLBACK");
                if (savepoint) run("ROLLBACK TO SAVEPOINT station_statement; RELEASE SAVEPOINT station_statement");
            } catch (...) {  // the statement's own error is the one to report
            }
        }
        throw;
    }
    if (ownTransaction) run("COMMIT");
    if (savepoint && !sentTogether) run("RELEASE SAVEPOINT station_statement");
    if (result && !collected) result->columns.clear();
    return changed;
}

void PgConnection::sendPendingBegin() {
    if (!beginPending_) return;
    run("BEGIN");
    beginPending_ = false;
}

void PgConnection::begin() {
    std::lock_guard lock(mutex());
    if (txDepth_ == 0) {
        ensureConnected();
        // Sent with the transaction's first statement: one round trip less per transaction.
        beginPending_ = true;
    } else if (!broken_) {
        sendPendingBegin();
        run(QByteArray("SAVEPOINT tx" + QByteArray::number(txDepth_)).constData());
    }
    ++txDepth_;
}

void PgConnection::commit() {
    std::lock_guard lock(mutex());
    if (txDepth_ == 0) return;
    // The transaction went with its session: nothing of it can be committed.
    if (broken_) throw ConnectionLost(kPerdida + QStringLiteral("a transação em curso foi desfeita"));
    --txDepth_;
    if (txDepth_ == 0 && beginPending_) {
        beginPending_ = false;  // nothing was sent: nothing to end
        return;
    }
    if (txDepth_ > 0) {
        run(QByteArray("RELEASE SAVEPOINT tx" + QByteArray::number(txDepth_)).constData());
        return;
    }
    try {
        run("COMMIT");
    } catch (const ConnectionLost& e) {
        throw CommitUncertain(QString::fromUtf8(e.what()));
    }
}

void PgConnection::rollback() {
    std::lock_guard lock(mutex());
    if (txDepth_ == 0) return;
    --txDepth_;
    if (broken_) {
        // Undone already, with the session it was in.
        if (txDepth_ == 0) broken_ = false;
        return;
    }
    if (txDepth_ == 0 && beginPending_) {
        beginPending_ = false;
        return;
    }
    if (PQstatus(conn_) != CONNECTION_OK || reconnect_) return;
    run(txDepth_ == 0 ? "ROLLBACK"
                      : QByteArray("ROLLBACK TO SAVEPOINT tx" + QByteArray::number(txDepth_) + "; RELEASE SAVEPOINT tx" +
                                   QByteArray::number(txDepth_))
                            .constData());
}

}  // namespace db
