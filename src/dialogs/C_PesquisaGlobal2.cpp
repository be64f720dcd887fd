/*
 * Sets up the filter lookup with its own caption and operator list, and passes Open on to
 * AbrePesquisa without a default ordering.
 */
#include "dialogs/C_PesquisaGlobal2.h"

namespace dialogs {

// "Contendo" comes first here, while TF_PesquisaGlobal5 starts with "Iniciado": the two lists hold
// the same operators in a different order.
TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget* owner)
    : TF_PesquisaFiltro(QStringLiteral("F_PesquisaGlobal2"), QStringLiteral("&Pesquisar"),
                        {QStringLiteral("Contendo"), QStringLiteral("Iniciado"), QStringLiteral("Finalizado"),
                         QStringLiteral("="), QStringLiteral("<"), QStringLiteral("<="), QStringLiteral(">"),
                         QStringLiteral(">="), QStringLiteral("<>")},
                        owner) {}

db::Variant TF_PesquisaGlobal2::Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                                     pgStyle Style) {
    return AbrePesquisa(SQL, ResultField, DefaultField, DefaultOperator, Style, {});
}

}  // namespace dialogs
