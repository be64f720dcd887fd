#pragma once
// A database that refuses some rows: a trigger that fails the insertion, update or
// deletion of the rows of a table that match a condition, as a full disk or a broken constraint would, removed when
// the object goes. The failure is the database's own, so the connection sees what it sees
// in production (on the server, a transaction that must be rolled back).
#include "support/PlantDbFixture.h"

namespace testing_support {

class FalhaNaGravacao {
public:
    /// `operacao`: INSERT, UPDATE or DELETE; `esquema`/`tabela` as the station names them
    /// (TORVA_PCP, PRODUCAO_AUTOMATICA); `condicao` (empty: every row) reads the new row as
    /// NEW.COLUNA, in SQL both engines take; `mensagem` is the database's error.
    FalhaNaGravacao(PlantDb& plant, const QString& operacao, const QString& esquema, const QString& tabela,
                    const QString& condicao = {}, const QString& mensagem = QStringLiteral("disco cheio"));
    ~FalhaNaGravacao();
    FalhaNaGravacao(const FalhaNaGravacao&) = delete;
    FalhaNaGravacao& operator=(const FalhaNaGravacao&) = delete;

    /// The database is back: the rows go in again.
    void remove();

private:
    PlantDb& plant_;
    QString nome_;
    QString tabela_;
    bool ativa_ = false;
};

}  // namespace testing_support
