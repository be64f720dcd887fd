#pragma once
// The lookup with a default ordering, row ids kept out of sight, and a search
// that finds a single row taking that row at once.
#include "dialogs/C_PesquisaGlobalFiltro.h"

namespace dialogs {

class TF_PesquisaGlobal5 : public TF_PesquisaFiltro {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5(QWidget* owner = nullptr);

    /// Column ResultField (1-based, row id included) of the chosen row; Null when
    /// cancelled. A non-empty OrderField orders the rows by that column.
    db::Variant Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style,
                     const QString& OrderField = {});

protected:
    /// The operators of this variant and the report variant, "Iniciado" first.
    static QStringList Operadores();
    TF_PesquisaGlobal5(const QString& objectName, QWidget* owner);

    void AposAbrir() override;
    void AposPesquisar() override;
    void AposSelecionarPadroes() override;
};

}  // namespace dialogs
