#pragma once
// The lookup grids' model: every column of the lookup query, the rows copied at
// each opening (no cursor of the shared connection stays open), an optional
// check column for multiple selection and the red rows of inactive records.
#include "platform/db/Query.h"

#include <QAbstractTableModel>
#include <vector>

namespace dialogs {

class TPesquisaModelo : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    /// Copies the columns and every row of an open query.
    void carrega(db::TQuery& query);
    void limpa();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

    const QStringList& campos() const { return FCampos; }
    /// Column of a field (without regard to case); -1 when absent.
    int indiceDe(const QString& campo) const;
    db::Variant valor(int linha, int coluna) const;
    void defineValor(int linha, int coluna, const db::Variant& valor);
    /// A value as the grid shows it and as the dialogs return it.
    static QString texto(const db::Variant& valor);

    /// Column shown as a check box (value 1 ticked, 0 clear) without caption; -1 for none.
    int colunaSelecao = -1;
    /// Column of the active state; rows whose value is not "1" are red while colorirInativos.
    int colunaAtivo = -1;
    bool colorirInativos = false;

private:
    QStringList FCampos;
    std::vector<std::vector<db::Variant>> FLinhas;
};

}  // namespace dialogs
