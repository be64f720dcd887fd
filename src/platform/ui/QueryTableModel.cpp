#include "platform/ui/QueryTableModel.h"

#include <QBrush>

namespace platform::ui {

QueryTableModel::QueryTableModel(std::vector<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {}

void QueryTableModel::load(db::TQuery& query) {
    beginResetModel();
    fields_.clear();
    rows_.clear();
    for (int i = 0; i < query.fieldCount(); ++i) fields_ << query.fieldName(i);
    for (query.first(); !query.eof(); query.next()) {
        std::vector<db::Variant> row;
        row.reserve(static_cast<size_t>(fields_.size()));
        for (int i = 0; i < query.fieldCount(); ++i) row.push_back(query.field(i).value());
        rows_.push_back(std::move(row));
    }
    endResetModel();
}

void QueryTableModel::clear() {
    beginResetModel();
    rows_.clear();
    endResetModel();
}

int QueryTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int QueryTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

db::Variant QueryTableModel::value(int row, const QString& fieldName) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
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
