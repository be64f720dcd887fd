#pragma once
// A grid's model over a query result: the rows are copied when loaded, so the
// grid never holds a cursor of the shared connection.
#include "platform/db/Query.h"

#include <QAbstractTableModel>
#include <functional>
#include <vector>

namespace platform::ui {

struct GridColumn {
    QString caption;
    QString fieldName;
    int width = 80;
    /// Turns a value into its display text; empty means the value's own text.
    std::function<QString(const db::Variant&)> format;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

class QueryTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit QueryTableModel(std::vector<GridColumn> columns, QObject* parent = nullptr);

    /// Copies every row of an open query.
    void load(db::TQuery& query);
    /// Adds every row of an open query after the rows held.
    void append(db::TQuery& query);
    /// Puts every row of an open query in place of the first `count` rows held, as rows
    /// inserted or removed at the top and rows changed below them, so that a view keeps
    /// its place. Returns how many rows the top grew by (negative when it shrank).
    int replaceFirst(int count, db::TQuery& query);
    /// Keeps the first `count` rows.
    void truncate(int count);
    void clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

    const std::vector<GridColumn>& columns() const { return columns_; }
    /// A value of a row by field name (any field of the query, shown or not).
    db::Variant value(int row, const QString& fieldName) const;
    QString text(int row, int column) const;

    /// Colours a whole row (background, text); unset means the view's default.
    std::function<std::pair<QVariant, QVariant>(int row)> rowColors;

private:
    using Row = std::vector<db::Variant>;
    std::vector<Row> read(db::TQuery& query);

    std::vector<GridColumn> columns_;
    QStringList fields_;
    std::vector<Row> rows_;
};

}  // namespace platform::ui
