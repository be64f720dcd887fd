/*
 * Holds a lookup's rows in memory and serves them to a grid. carrega fills FCampos and FLinhas
 * together, each row as wide as the column list, and valor and defineValor are the checked way to
 * a cell for both the view and the dialogs. Ticks change the copied rows alone and are lost at the
 * next carrega or limpa. The public column numbers are set from outside and survive both calls, so
 * they must be set again when the columns change.
 */
#include "dialogs/C_PesquisaGlobalModelo.h"

#include <QColor>
#include <QLocale>

namespace dialogs {

void TPesquisaModelo::carrega(db::TQuery& query) {
    beginResetModel();
    FCampos.clear();
    FLinhas.clear();
    for (int i = 0; i < query.fieldCount(); ++i) FCampos << query.fieldName(i);
    for (query.first(); !query.eof(); query.next()) {
        std::vector<db::Variant> linha;
        linha.reserve(static_cast<size_t>(FCampos.size()));
        for (int i = 0; i < query.fieldCount(); ++i) linha.push_back(query.field(i).value());
        FLinhas.push_back(std::move(linha));
    }
    // The copying loop ends past the last row; the query is handed back on its first one.
    query.first();
    endResetModel();
}

void TPesquisaModelo::limpa() {
    beginResetModel();
    FCampos.clear();
    FLinhas.clear();
    endResetModel();
}

// A table has no child rows, so a valid parent counts none; columnCount follows the same rule.
int TPesquisaModelo::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FLinhas.size());
}

int TPesquisaModelo::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FCampos.size());
}

int TPesquisaModelo::indiceDe(const QString& campo) const {
    // The first match wins when two columns share a name.
    for (int i = 0; i < FCampos.size(); ++i)
        if (FCampos[i].compare(campo, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

db::Variant TPesquisaModelo::valor(int linha, int coluna) const {
    // Out-of-range positions, such as row -1 when nothing is selected, give an empty value instead
    // of an access past the vectors.
    if (linha < 0 || linha >= rowCount() || coluna < 0 || coluna >= columnCount()) return {};
    return FLinhas[static_cast<size_t>(linha)][static_cast<size_t>(coluna)];
}

void TPesquisaModelo::defineValor(int linha, int coluna, const db::Variant& v) {
    if (linha < 0 || linha >= rowCount() || coluna < 0 || coluna >= columnCount()) return;
    FLinhas[static_cast<size_t>(linha)][static_cast<size_t>(coluna)] = v;
    // The whole row is announced, not the one cell, because the active-state column decides the
    // text colour of the others.
    emit dataChanged(index(linha, 0), index(linha, columnCount() - 1));
}

QString TPesquisaModelo::texto(const db::Variant& v) {
    // Fractions are shown with the workstation's decimal separator.
    if (v.type() == db::FieldType::Float) return v.toString().replace(u'.', QLocale().decimalPoint());
    return v.toString();
}

QVariant TPesquisaModelo::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int linha = index.row();
    const int coluna = index.column();
    // Handled before the roles below, so the check column shows neither text nor colour. The
    // default of -1 matches no valid index.
    if (coluna == colunaSelecao) {
        if (role == Qt::CheckStateRole)
            return texto(valor(linha, coluna)).trimmed() == QLatin1StringView("1") ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    switch (role) {
    case Qt::DisplayRole: return texto(valor(linha, coluna));
    case Qt::ForegroundRole:
        // Anything but "1" counts as inactive, an empty value included; with colunaAtivo at -1 no
        // colour is given.
        if (colorirInativos && colunaAtivo >= 0)
            return QColor(texto(valor(linha, colunaAtivo)).trimmed() == QLatin1StringView("1") ? Qt::black : Qt::red);
        return {};
    default: return {};
    }
}

bool TPesquisaModelo::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != colunaSelecao || role != Qt::CheckStateRole) return false;
    // Qt::Checked is 2, but the cell stores 1, the form in which the query delivers it; a partial
    // check is stored as 0.
    const bool marcado = value.toInt() == Qt::Checked;
    defineValor(index.row(), index.column(), db::Variant(marcado ? 1 : 0));
    return true;
}

Qt::ItemFlags TPesquisaModelo::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == colunaSelecao) f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant TPesquisaModelo::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columnCount())
        return section == colunaSelecao ? QString() : FCampos[section];
    return QAbstractTableModel::headerData(section, o, role);
}

}  // namespace dialogs
