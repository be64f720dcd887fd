#include "platform/db/Query.h"

#include "platform/db/Database.h"
#include "platform/db/Registry.h"
#include "platform/db/SqlLexer.h"

namespace db {

TQuery::TQuery(const QString& name) : databaseName(name) { detail::Registry::instance().addQuery(this); }

TQuery::~TQuery() { detail::Registry::instance().removeQuery(this); }

void TQuery::setSql(const QStringList& lines) {
    close();
    sql_ = lines;
    textDirty_ = true;
    renewParams();
}

void TQuery::addSql(const QString& line) {
    close();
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
        if (p.name.compare(name, Qt::CaseInsensitive) == 0) return TParam(p);
    throw platform::Error(QStringLiteral("Parâmetro '%1' não encontrado").arg(name));
}

QStringList TQuery::prepare() {
    QStringList names;
    for (const Param& p : params_) names << p.name;
    return names;
}

namespace {
Connection& connectionFor(const QString& databaseName) {
    TDatabase* db = Session::findDatabase(databaseName);
    if (!db) throw DatabaseError(QStringLiteral("Banco de dados '%1' não encontrado").arg(databaseName));
    return db->connection();
}
}  // namespace

void TQuery::open() {
    close();
    Connection& conn = connectionFor(databaseName);
    const QString& text = (conn.dialect() != Dialect::Oracle && !portableSql.isEmpty()) ? portableSql.join(u'\n')
                                                                                          : textToRun();
    conn.execute(text, params_, &result_);
    row_ = 0;
    active_ = true;
}

int TQuery::execSql() {
    close();
    Connection& conn = connectionFor(databaseName);
    const QString& text = (conn.dialect() != Dialect::Oracle && !portableSql.isEmpty()) ? portableSql.join(u'\n')
                                                                                          : textToRun();
    rowsAffected_ = conn.execute(text, params_, nullptr);
    return rowsAffected_;
}

void TQuery::close() {
    active_ = false;
    result_.clear();
    row_ = 0;
}

int TQuery::indexOf(const QString& name) const {
    for (int i = 0; i < result_.columns.size(); ++i)
        if (result_.columns[i].compare(name, Qt::CaseInsensitive) == 0) return i;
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
