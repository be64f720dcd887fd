#pragma once
// The lookup with a search by column, operator and word built into the statement.
#include "dialogs/C_PesquisaGlobalFiltro.h"

namespace dialogs {

class TF_PesquisaGlobal2 : public TF_PesquisaFiltro {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal2(QWidget* owner = nullptr);

    /// Column ResultField (1-based) of the chosen row; Null when cancelled.
    db::Variant Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style);
};

}  // namespace dialogs
