#pragma once
// The query component: SQL text as lines, parameters bound by name, and the
// whole result read into the object at Open.
#include "platform/db/Connection.h"

#include <QStringList>
#include <initializer_list>
#include <span>
#include <vector>

namespace db {

class TDatabase;
struct Together;

class TParam {
public:
    TParam(Param& p) : p_(&p) {}
    const QString& name() const { return p_->name; }
    FieldType dataType() const { return p_->dataType; }
    void setDataType(FieldType t) { p_->dataType = t; }
    const Variant& value() const { return p_->value; }
    void setValue(const Variant& v) { p_->value = v; }
    void clear() { p_->value = Variant(); }

    void setAsString(const QString& v) { set(FieldType::String, v); }
    void setAsInteger(qint64 v) { set(FieldType::Integer, v); }
    void setAsFloat(double v) { set(FieldType::Float, v); }
    void setAsDateTime(DateTime v) { set(FieldType::DateTime, v); }

    QString asString() const { return p_->value.toString(); }
    qint64 asInteger() const { return p_->value.toInt(); }
    double asFloat() const { return p_->value.toDouble(); }
    bool isNull() const { return p_->value.isNull(); }

private:
    void set(FieldType t, const Variant& v) {
        p_->dataType = t;
        p_->value = v;
    }
    Param* p_;
};

class TField {
public:
    TField(const QString& name, const Variant& v) : name_(name), v_(&v) {}
    const QString& fieldName() const { return name_; }
    const Variant& value() const { return *v_; }
    bool isNull() const { return v_->isNull(); }
    QString asString() const { return v_->toString(); }
    qint64 asInteger() const { return v_->toInt(); }
    double asFloat() const { return v_->toDouble(); }
    DateTime asDateTime() const { return v_->toDateTime(); }
    QByteArray asBytes() const { return v_->toBytes(); }

private:
    const QString& name_;
    const Variant* v_;
};

class TQuery {
public:
    explicit TQuery(const QString& databaseName = QStringLiteral("Data_Base"));
    ~TQuery();
    TQuery(const TQuery&) = delete;
    TQuery& operator=(const TQuery&) = delete;

    QString databaseName;

    // SQL text as lines. Changing it closes the query and renews the parameter list,
    // keeping the values of parameters whose names remain.
    const QStringList& sql() const { return sql_; }
    void setSql(const QStringList& lines);
    void setSql(const QString& text) { setSql(text.split(u'\n')); }
    void addSql(const QString& line);
    void clearSql();
    QString sqlText() const;
    /// A variant for engines other than the plant's own, for blocks that are more than calls.
    const QStringList& portableSql() const { return portableSql_; }
    void setPortableSql(const QStringList& lines) {
        portableSql_ = lines;
        prepared_.reset();
    }

    std::vector<Param>& params() { return params_; }
    TParam paramByName(const QString& name);
    /// The parameter names of the text, in order.
    QStringList prepare();

    /// Rows an open reads at most (0: all), like a grid that fetches only the records it shows.
    void setMaxRows(int rows) { result_.maxRows = rows; }
    int maxRows() const { return result_.maxRows; }

    void open();
    int execSql();
    void close();
    bool active() const { return active_; }

    void first() { row_ = 0; }
    void next() {
        if (row_ < recordCount()) ++row_;
    }
    bool eof() const { return row_ >= recordCount(); }
    bool isEmpty() const { return recordCount() == 0; }
    int recordCount() const { return result_.rowCount(); }
    int recNo() const { return row_; }

    int fieldCount() const { return static_cast<int>(result_.columns.size()); }
    QString fieldName(int i) const { return result_.columns.value(i); }
    bool hasField(const QString& name) const { return indexOf(name) >= 0; }
    TField fieldByName(const QString& name) const;
    TField field(int index) const;
    int rowsAffected() const { return rowsAffected_; }

private:
    friend void runTogether(std::span<const Together> group);
    int indexOf(const QString& name) const;
    const QString& textToRun() const;
    void renewParams();
    /// The connection of the query's database, found by name.
    Connection& connection();
    /// The statement prepared last time on that connection, or prepared now.
    PreparedStatement& statementOn(Connection& conn);
    /// Runs the text on the query's connection, reusing the statement prepared last time.
    int run(ResultSet* result);

    QStringList sql_;
    QStringList portableSql_;
    mutable QString text_;
    mutable bool textDirty_ = true;
    std::vector<Param> params_;
    std::shared_ptr<PreparedStatement> prepared_;
    // The database found by name last time, valid while no database came or went.
    TDatabase* database_ = nullptr;
    QString databaseFoundFor_;
    quint64 databaseGeneration_ = 0;
    quint64 preparedOn_ = 0;
    ResultSet result_;
    int row_ = 0;
    bool active_ = false;
    int rowsAffected_ = 0;
};

/// A query of a group run together: it reads its rows as open() does, or runs as execSql() does.
struct Together {
    enum Kind { Open, ExecSql };
    TQuery& query;
    Kind kind = Open;
};

/// Runs queries whose parameters do not wait for each other's answers, in order, as one request
/// to a database server (each query once), as a whole or not at all. Each ends as its own open()
/// or execSql() would; the first that fails throws as it would, what the ones before it wrote is
/// undone (a transaction around the group goes on), the ones after it never run, and no query
/// of the group is left open.
void runTogether(std::span<const Together> group);
inline void runTogether(std::initializer_list<Together> group) { runTogether(std::span(group.begin(), group.size())); }

}  // namespace db
