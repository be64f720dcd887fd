#include "platform/db/Query.h"

#include "platform/db/Database.h"
#include "platform/db/Registry.h"
#include "platform/db/SqlLexer.h"

#include <algorithm>

namespace db {

TQuery::TQuery(const QString& name) : databaseName(name) { detail::Registry::instance().addQuery(this); }

TQuery::~TQuery() { detail::Registry::instance().removeQuery(this); }

void TQuery::setSql(const QStringList& lines) {
    close();
    prepared_.reset();
    sql_ = lines;
    textDirty_ = true;
    renewParams();
}

void TQuery::addSql(const QString& line) {
    close();
    prepared_.reset();
    sql_ << line;
    textDirty_ = true;
    renewParams();
}

void TQuery::clearSql() { setSql(QStringList{}); }

QString TQuery::sqlText() const { return sql_.join(u'\n'); }

const QString& TQuery::textToRun() const {
    if (textDirty_) {
        text_ = sqlText();
        textDirty_ = false;
    }
    return text_;
}

void TQuery::renewParams() {
    std::vector<Param> renewed;
    for (const QString& name : parameterNames(sqlText())) {
        Param p{name, FieldType::Unknown, {}};
        for (const Param& old : params_)
            if (old.name.compare(name, Qt::CaseInsensitive) == 0) p = Param{name, old.dataType, old.value};
        renewed.push_back(std::move(p));
    }
    params_ = std::move(renewed);
}

TParam TQuery::paramByName(const QString& name) {
    for (Param& p : params_)
        if (sameName(p.name, name)) return TParam(p);
    throw platform::Error(QStringLiteral("Parâmetro '%1' não encontrado").arg(name));
}

QStringList TQuery::prepare() {
    QStringList names;
    for (const Param& p : params_) names << p.name;
    return names;
}

Connection& TQuery::connection() {
    auto& registry = detail::Registry::instance();
    const quint64 generation = registry.generation();
    if (!database_ || generation != databaseGeneration_ || databaseFoundFor_ != databaseName) {
        database_ = Session::findDatabase(databaseName);
        databaseFoundFor_ = databaseName;
        databaseGeneration_ = generation;
    }
    if (!database_) throw DatabaseError(QStringLiteral("Banco de dados '%1' não encontrado").arg(databaseName));
    return database_->connection();
}

PreparedStatement& TQuery::statementOn(Connection& conn) {
    if (!prepared_ || preparedOn_ != conn.id()) {
        const bool portable = conn.dialect() != Dialect::Oracle && !portableSql_.isEmpty();
        prepared_ = conn.prepare(portable ? portableSql_.join(u'\n') : textToRun());
        preparedOn_ = conn.id();
    }
    return *prepared_;
}

int TQuery::run(ResultSet* result) {
    Connection& conn = connection();
    return conn.execute(statementOn(conn), params_, result);
}

void runTogether(std::span<const Together> group) {
    if (group.empty()) return;
    Connection& conn = group.begin()->query.connection();
    const bool oneConnection =
        std::all_of(group.begin(), group.end(), [&](const Together& t) { return &t.query.connection() == &conn; });
    // Queries of several databases share no transaction: each runs on its own.
    if (!oneConnection) {
        for (const Together& t : group) {
            if (t.kind == Together::Open) t.query.open();
            else t.query.execSql();
        }
        return;
    }
    std::vector<Execution> runs;
    for (const Together& t : group) {
        TQuery& q = t.query;
        if (t.kind == Together::Open) {
            q.active_ = false;
            q.row_ = 0;
            q.result_.cells.clear();
        } else {
            q.close();
        }
        runs.push_back({&q.statementOn(conn), &q.params_, t.kind == Together::Open ? &q.result_ : nullptr});
    }
    try {
        conn.executeTogether(runs);
    } catch (...) {
        for (const Together& t : group) t.query.result_.clear();
        throw;
    }
    auto run = runs.begin();
    for (const Together& t : group) {
        if (t.kind == Together::Open) t.query.active_ = true;
        else t.query.rowsAffected_ = run->changed;
        ++run;
    }
}

void TQuery::open() {
    // Not close(): the result keeps its column list for the connection to reuse.
    active_ = false;
    row_ = 0;
    result_.cells.clear();
    try {
        run(&result_);
    } catch (...) {
        result_.clear();
        throw;
    }
    row_ = 0;
    active_ = true;
}

int TQuery::execSql() {
    close();
    rowsAffected_ = run(nullptr);
    return rowsAffected_;
}

void TQuery::close() {
    active_ = false;
    result_.clear();
    row_ = 0;
}

int TQuery::indexOf(const QString& name) const {
    for (int i = 0; i < result_.columns.size(); ++i)
        if (sameName(result_.columns[i], name)) return i;
    return -1;
}

TField TQuery::field(int index) const {
    static const Variant kNull;
    if (!active_) throw platform::Error(QStringLiteral("Consulta fechada"));
    if (index < 0 || index >= fieldCount())
        throw platform::Error(QStringLiteral("Campo %1 inexistente").arg(index));
    if (eof() && isEmpty()) return TField(result_.columns[index], kNull);
    const int row = std::min(row_, recordCount() - 1);
    return TField(result_.columns[index], result_.cells[static_cast<size_t>(row * fieldCount() + index)]);
}

TField TQuery::fieldByName(const QString& name) const {
    if (!active_) throw platform::Error(QStringLiteral("Consulta fechada"));
    const int i = indexOf(name);
    if (i < 0) throw platform::Error(QStringLiteral("Campo '%1' não encontrado").arg(name));
    return field(i);
}

}  // namespace db
