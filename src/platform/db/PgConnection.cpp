#include "platform/db/PgConnection.h"

#include <libpq-fe.h>

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cstdlib>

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
/// their type (numbers as Oracle's NUMBER, so that TO_CHAR(:n, ...) and NVL(:n, 0) have one
/// reading); text takes its type from where the parameter stands.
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
    case FieldType::Integer:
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

struct PgConnection::Prepared : PreparedStatement {
    std::vector<Statement> statements;
};

namespace {

/// What goes to the server together with one execution of a prepared statement.
struct Envio {
    bool begin = false;                  // the transaction it is the first statement of
    bool savepoint = false;              // between a savepoint and its release
    const QByteArray* prepare = nullptr;  // the text, prepared first under the statement's name
    const std::vector<Oid>* types = nullptr;
};

/// Sends the statement and whatever goes with it in one pipeline: one round trip however
/// many parts. Answers the first result that failed, else the statement's; a failed
/// statement leaves its savepoint for the caller to roll back to.
ResultPtr execPipelined(PGconn* conn, const Envio& e, const char* name, int count, const char* const* values,
                        const int* lengths, const int* formats) {
    constexpr const char* kSet = "SAVEPOINT station_statement";
    constexpr const char* kRelease = "RELEASE SAVEPOINT station_statement";
    auto plain = [conn](const char* sql) { return PQsendQueryParams(conn, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1; };
    if (PQenterPipelineMode(conn) != 1) return wrap(nullptr);
    const bool sent = (!e.begin || plain("BEGIN")) && (!e.savepoint || plain(kSet)) &&
                      (!e.prepare || PQsendPrepare(conn, name, e.prepare->constData(), static_cast<int>(e.types->size()),
                                                   e.types->data()) == 1) &&
                      PQsendQueryPrepared(conn, name, count, values, lengths, formats, 0) == 1 &&
                      (!e.savepoint || plain(kRelease)) && PQpipelineSync(conn) == 1;
    std::vector<ResultPtr> results;
    if (sent) {
        // Each query's result comes followed by a null; the sync's own result ends the lot.
        for (;;) {
            PGresult* r = PQgetResult(conn);
            if (!r) {
                if (PQstatus(conn) != CONNECTION_OK) break;
                continue;
            }
            if (PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
                PQclear(r);
                break;
            }
            results.push_back(wrap(r));
        }
    }
    PQexitPipelineMode(conn);
    for (ResultPtr& r : results)
        if (!succeeded(r.get()) && PQresultStatus(r.get()) != PGRES_PIPELINE_ABORTED) return std::move(r);
    const size_t statement = (e.begin ? 1 : 0) + (e.savepoint ? 1 : 0) + (e.prepare ? 1 : 0);
    if (results.size() != statement + 1 + (e.savepoint ? 1 : 0)) return wrap(nullptr);  // the connection failed on the way
    return std::move(results[statement]);
}

}  // namespace

std::unique_ptr<PgConnection> PgConnection::open(const QString& conninfo) {
    QByteArray info = conninfo.toUtf8();
    PGconn* c = PQconnectdb(info.constData());
    if (!c || PQstatus(c) != CONNECTION_OK) {
        const QString msg = c ? QString::fromUtf8(PQerrorMessage(c)).trimmed() : QStringLiteral("sem memória");
        PQfinish(c);
        // The connection text is not repeated: it may name more than the plant wants shown.
        throw DatabaseError(QStringLiteral("Não foi possível conectar ao servidor do banco de dados: ") + msg);
    }
    auto conn = std::unique_ptr<PgConnection>(new PgConnection(std::move(info), c));
    conn->run("SET DateStyle = ISO, YMD");
    return conn;
}

PgConnection::PgConnection(QByteArray conninfo, pg_conn* conn) : conninfo_(std::move(conninfo)), conn_(conn) {}

PgConnection::~PgConnection() {
    cache_.clear();
    PQfinish(conn_);
}

void PgConnection::fail(const QString& what, const pg_result* result) {
    const QString msg = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
    if (PQstatus(conn_) == CONNECTION_BAD) {
        // The session and whatever it held are gone; the next statement opens a new one.
        txDepth_ = 0;
        beginPending_ = false;
        throw DatabaseError(QStringLiteral("Conexão com o servidor do banco de dados perdida: ") + msg);
    }
    // The server's own message as a routine raised it ("ORA-20001: ..."), without the
    // severity before it and the routine's context after it, as Oracle shows it.
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    // lock_not_available: another session held the lock past the session's lock_timeout.
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    if (primary && state && qstrcmp(state, "55P03") == 0) throw DatabaseBusy(QString::fromUtf8(primary));
    if (primary && *primary) throw DatabaseError(QString::fromUtf8(primary));
    throw DatabaseError(msg.isEmpty() ? what : msg);
}

void PgConnection::ensureConnected() {
    if (PQstatus(conn_) == CONNECTION_OK) return;
    PQreset(conn_);
    if (PQstatus(conn_) != CONNECTION_OK) fail(QStringLiteral("sem conexão"));
    ++session_;
    txDepth_ = 0;
    beginPending_ = false;
    run("SET DateStyle = ISO, YMD");
    if (!sessionSetup_.isEmpty()) run(sessionSetup_.constData());
}

void PgConnection::setSessionSetup(const QString& sql) {
    std::lock_guard lock(mutex());
    sessionSetup_ = sql.toUtf8();
    ensureConnected();
    run(sessionSetup_.constData());
}

void PgConnection::run(const char* command) {
    roundTrips_.fetch_add(1, std::memory_order_relaxed);
    const ResultPtr r = wrap(PQexec(conn_, command));
    if (!succeeded(r.get())) fail(QString::fromLatin1(command), r.get());
}

void PgConnection::executeScript(const QString& script) {
    std::lock_guard lock(mutex());
    ensureConnected();
    sendPendingBegin();
    run(script.toUtf8().constData());
}

std::shared_ptr<PreparedStatement> PgConnection::prepare(const QString& sql) {
    std::lock_guard lock(mutex());
    if (auto it = cache_.constFind(sql); it != cache_.constEnd()) return *it;
    const Translation t = OracleTranslator::translate(sql, Dialect::PostgreSQL);
    // A generated statement must not grow the cache forever; the server keeps what it was sent.
    if (cache_.size() >= 1000) cache_.clear();
    auto prep = std::make_shared<Prepared>();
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

PgConnection::Outcome PgConnection::runStatement(Statement& s, const std::vector<Param>& params, ResultSet* result,
                                                 Param* assigned, bool betweenSavepoint) {
    std::vector<WireValue> wire;
    wire.reserve(static_cast<size_t>(s.params.size()));
    QByteArray types;
    for (const QString& name : s.params) {
        auto it = std::find_if(params.begin(), params.end(), [&](const Param& p) { return sameName(p.name, name); });
        if (it == params.end()) {
            // The assigned variable of a block may stand on its own right-hand side.
            if (!sameName(s.assignTo, name)) throw DatabaseError(QStringLiteral("Parâmetro '%1' sem valor").arg(name));
            wire.emplace_back();
        } else {
            wire.push_back(toWire(*it));
        }
        const Oid type = wire.back().type;
        types += type == kTimestamp ? 'd' : type == kBytea ? 'b' : type == kNumeric ? 'n' : '-';
    }

    auto known = std::find_if(s.onServer.begin(), s.onServer.end(),
                              [&](const Statement::OnServer& o) { return o.types == types && o.session == session_; });
    std::vector<Oid> oids;
    QByteArray name;
    const bool toPrepare = known == s.onServer.end();
    if (toPrepare) {
        std::erase_if(s.onServer, [&](const Statement::OnServer& o) { return o.session != session_; });
        name = "pa_" + QByteArray::number(++nextName_);
        for (const WireValue& w : wire) oids.push_back(w.type);
    } else {
        name = known->name;
    }

    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (const WireValue& w : wire) {
        values.push_back(w.null ? nullptr : w.bytes.constData());
        lengths.push_back(static_cast<int>(w.bytes.size()));
        formats.push_back(w.binary ? 1 : 0);
    }
    Envio envio;
    envio.savepoint = betweenSavepoint;
    envio.begin = betweenSavepoint && beginPending_;
    if (toPrepare) {
        envio.prepare = &s.text;
        envio.types = &oids;
    }
    roundTrips_.fetch_add(1, std::memory_order_relaxed);
    const ResultPtr r =
        envio.savepoint || envio.prepare
            ? execPipelined(conn_, envio, name.constData(), static_cast<int>(values.size()), values.data(),
                            lengths.data(), formats.data())
            : wrap(PQexecPrepared(conn_, name.constData(), static_cast<int>(values.size()), values.data(),
                                  lengths.data(), formats.data(), 0));
    // The transaction is open once its BEGIN went through, whatever the statement did.
    if (envio.begin && PQstatus(conn_) == CONNECTION_OK) beginPending_ = false;
    if (!succeeded(r.get())) fail(s.sql, r.get());
    // A statement prepared where the pipeline then failed is prepared again under a new name
    // next time: what a rolled-back savepoint keeps of it is not relied on.
    if (envio.prepare) s.onServer.push_back({types, name, session_});

    const int cols = PQnfields(r.get());
    const int rows = PQntuples(r.get());
    Outcome out;
    if (assigned) {
        if (rows > 0 && cols > 0) assigned->value = readCell(r.get(), 0, 0);
    } else if (result && cols > 0) {
        QStringList names;
        for (int c = 0; c < cols; ++c) {
            // Oracle names an unquoted column in upper case where this server uses lower case;
            // layouts read their markers by those names. A quoted name keeps its case.
            const QString name = QString::fromUtf8(PQfname(r.get(), c));
            names << (name == name.toLower() ? name.toUpper() : name);
        }
        if (result->columns != names) result->columns = names;
        out.rows = true;
        const int limit = result->maxRows > 0 ? std::min(rows, result->maxRows) : rows;
        result->cells.reserve(static_cast<size_t>(limit) * static_cast<size_t>(cols));
        for (int row = 0; row < limit; ++row)
            for (int c = 0; c < cols; ++c) result->cells.push_back(readCell(r.get(), row, c));
    }
    const char* changed = PQcmdTuples(r.get());
    if (PQresultStatus(r.get()) == PGRES_COMMAND_OK && changed && *changed) out.changed = std::atoi(changed);
    return out;
}

int PgConnection::execute(PreparedStatement& statement, std::vector<Param>& params, ResultSet* result) {
    std::lock_guard lock(mutex());
    auto& prep = static_cast<Prepared&>(statement);
    ensureConnected();
    if (result) result->cells.clear();
    statements_.store(statements_.load(std::memory_order_relaxed) + prep.statements.size(), std::memory_order_relaxed);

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
        if (PQstatus(conn_) == CONNECTION_OK) {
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
    } else {
        sendPendingBegin();
        run(QByteArray("SAVEPOINT tx" + QByteArray::number(txDepth_)).constData());
    }
    ++txDepth_;
}

void PgConnection::commit() {
    std::lock_guard lock(mutex());
    if (txDepth_ == 0) return;
    --txDepth_;
    if (txDepth_ == 0 && beginPending_) {
        beginPending_ = false;  // nothing was sent: nothing to end
        return;
    }
    run(txDepth_ == 0 ? "COMMIT" : QByteArray("RELEASE SAVEPOINT tx" + QByteArray::number(txDepth_)).constData());
}

void PgConnection::rollback() {
    std::lock_guard lock(mutex());
    if (txDepth_ == 0) return;
    --txDepth_;
    if (txDepth_ == 0 && beginPending_) {
        beginPending_ = false;
        return;
    }
    if (PQstatus(conn_) != CONNECTION_OK) return;
    run(txDepth_ == 0 ? "ROLLBACK"
                      : QByteArray("ROLLBACK TO SAVEPOINT tx" + QByteArray::number(txDepth_) + "; RELEASE SAVEPOINT tx" +
                                   QByteArray::number(txDepth_))
                            .constData());
}

}  // namespace db
