/*
 * Holds a copied query result and serves it to Qt views through the GridColumn descriptions. Rows
 * store their values by position while fields_ keeps the query's field names, so a cell is found
 * by name whatever the order of the grid's columns. Changes to the rows are announced through Qt's
 * begin and end calls or dataChanged, which keeps attached views in step.
 */
#include "platform/ui/QueryTableModel.h"

#include <QBrush>

#include <algorithm>
#include <iterator>

namespace platform::ui {

QueryTableModel::QueryTableModel(std::vector<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {}

std::vector<QueryTableModel::Row> QueryTableModel::read(db::TQuery& query) {
    // Names are taken only while none are held. Later rows are stored by position, so their query
    // must return the same fields in the same order.
    if (fields_.isEmpty())
        for (int i = 0; i < query.fieldCount(); ++i) fields_ << query.fieldName(i);
    std::vector<Row> rows;
    rows.reserve(static_cast<size_t>(query.recordCount()));
    for (query.first(); !query.eof(); query.next()) {
        Row row;
        row.reserve(static_cast<size_t>(fields_.size()));
        for (int i = 0; i < query.fieldCount(); ++i) row.push_back(query.field(i).value());
        rows.push_back(std::move(row));
    }
    return rows;
}

void QueryTableModel::load(db::TQuery& query) {
    beginResetModel();
    fields_.clear();
    rows_ = read(query);
    endResetModel();
}

void QueryTableModel::append(db::TQuery& query) {
    // Read before the views are told anything: an empty result needs no announcement, and a read
    // that throws leaves the held rows as they were.
    std::vector<Row> rows = read(query);
    if (rows.empty()) return;
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    std::move(rows.begin(), rows.end(), std::back_inserter(rows_));
    endInsertRows();
}

int QueryTableModel::replaceFirst(int count, db::TQuery& query) {
    count = std::clamp(count, 0, rowCount());
    std::vector<Row> rows = read(query);
    const int n = static_cast<int>(rows.size());
    // Only the difference in length is inserted or removed, at the top. With count 2 and 3 new
    // rows, grown is 1 and one row goes in at 0; with count 3 and 1 new row, grown is -2 and rows
    // 0 and 1 go.
    const int grown = n - count;
    if (grown > 0) {
        beginInsertRows({}, 0, grown - 1);
        rows_.insert(rows_.begin(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.begin() + grown));
        endInsertRows();
    } else if (grown < 0) {
        beginRemoveRows({}, 0, -grown - 1);
        rows_.erase(rows_.begin(), rows_.begin() - grown);
        endRemoveRows();
    }
    const int kept = std::min(n, count);
    if (kept > 0) {
        // The remaining new rows overwrite the old ones in place. In the first case above kept is
        // 2 and from is 1, so rows 1 and 2 are overwritten and reported as changed.
        const int from = n - kept;
        std::move(rows.begin() + from, rows.end(), rows_.begin() + from);
        emit dataChanged(index(from, 0), index(n - 1, columnCount() - 1));
    }
    return grown;
}

void QueryTableModel::truncate(int count) {
    count = std::max(count, 0);
    if (count >= rowCount()) return;
    // Qt takes the last row inclusively: cutting 10 rows to 4 removes 4 to 9.
    beginRemoveRows({}, count, rowCount() - 1);
    rows_.erase(rows_.begin() + count, rows_.end());
    endRemoveRows();
}

void QueryTableModel::clear() {
    beginResetModel();
    // fields_ stays, so an append after this still looks values up by the earlier names; only load
    // takes new ones.
    rows_.clear();
    endResetModel();
}

int QueryTableModel::rowCount(const QModelIndex& parent) const {
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int QueryTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

db::Variant QueryTableModel::value(int row, const QString& fieldName) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
    // Case is ignored and the first match wins when two fields share a name. An unknown name gives
    // a default Variant, just as a row out of range does.
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].compare(fieldName, Qt::CaseInsensitive) == 0) return rows_[static_cast<size_t>(row)][static_cast<size_t>(i)];
    return {};
}

QString QueryTableModel::text(int row, int column) const {
    const GridColumn& c = columns_.at(static_cast<size_t>(column));
    const db::Variant v = value(row, c.fieldName);
    return c.format ? c.format(v) : v.toString();
}

QVariant QueryTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    switch (role) {
    case Qt::DisplayRole: return text(index.row(), index.column());
    case Qt::TextAlignmentRole: return QVariant(columns_.at(static_cast<size_t>(index.column())).alignment);
    case Qt::BackgroundRole:
        return rowColors ? rowColors(index.row()).first : QVariant();
    case Qt::ForegroundRole:
        return rowColors ? rowColors(index.row()).second : QVariant();
    default: return {};
    }
}

QVariant QueryTableModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columnCount())
        return columns_[static_cast<size_t>(section)].caption;
    return QAbstractTableModel::headerData(section, o, role);
}

}  // namespace platform::ui
