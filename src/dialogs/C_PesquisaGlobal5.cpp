/*
 * Adjusts the filter lookup through its hooks: ROWID stays out of the grid and the field list, and
 * a search that finds one row confirms it.
 */
#include "dialogs/C_PesquisaGlobal5.h"

#include <QComboBox>
#include <QTableView>

namespace dialogs {

QStringList TF_PesquisaGlobal5::Operadores() {
    return {QStringLiteral("Iniciado"), QStringLiteral("Finalizado"), QStringLiteral("Contendo"),
            QStringLiteral("="),        QStringLiteral("<"),          QStringLiteral("<="),
            QStringLiteral(">"),        QStringLiteral(">="),         QStringLiteral("<>")};
}

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget* owner) : TF_PesquisaGlobal5(QStringLiteral("F_PesquisaGlobal5"), owner) {}

TF_PesquisaGlobal5::TF_PesquisaGlobal5(const QString& objectName, QWidget* owner)
    : TF_PesquisaFiltro(objectName, QStringLiteral("&Localizar"), Operadores(), owner) {}

db::Variant TF_PesquisaGlobal5::Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                                     pgStyle Style, const QString& OrderField) {
    return AbrePesquisa(SQL, ResultField, DefaultField, DefaultOperator, Style, OrderField);
}

void TF_PesquisaGlobal5::AposAbrir() {
    // The column is hidden but remains in the model, so ResultField still counts it and can return
    // it.
    const int rowid = Modelo->indiceDe(QStringLiteral("ROWID"));
    if (rowid >= 0) Grid->setColumnHidden(rowid, true);
}

void TF_PesquisaGlobal5::AposSelecionarPadroes() {
    // MatchFixedString compares the whole text without regard to case, so "rowid" is removed too.
    const int rowid = ComboBox1->findText(QStringLiteral("ROWID"), Qt::MatchFixedString);
    if (rowid >= 0) ComboBox1->removeItem(rowid);
}

void TF_PesquisaGlobal5::AposPesquisar() {
    // While the window is still being prepared, OKClick just records the choice, and Exibir then
    // returns without showing it.
    if (Modelo->rowCount() == 1) OKClick();
}

}  // namespace dialogs
