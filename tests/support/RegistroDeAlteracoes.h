#pragma once
// What a table went through: a trigger that keeps a value of each row an UPDATE of one
// column touched, in the order written, removed with the object. It sees every update,
// the station's own included, as the database does.
#include "support/PlantDbFixture.h"

namespace testing_support {

class RegistroDeAlteracoes {
public:
    /// `esquema`/`tabela` as the station names them (TORVA_VEN, LAYOUT_EXP); `coluna` is the
    /// column whose updates count; `valor` what is kept of each row, in SQL both engines take
    /// (NEW.ID_LAYOUT_EXP).
    RegistroDeAlteracoes(PlantDb& plant, const QString& esquema, const QString& tabela, const QString& coluna,
                         const QString& valor);
    ~RegistroDeAlteracoes();
    RegistroDeAlteracoes(const RegistroDeAlteracoes&) = delete;
    RegistroDeAlteracoes& operator=(const RegistroDeAlteracoes&) = delete;

    /// The values kept so far, oldest first.
    QStringList valores();

private:
    PlantDb& plant_;
    QString nome_;
    QString esquema_;
    QString tabela_;
};

}  // namespace testing_support
