#pragma once
// The balance of a traced reception item: the bought-in raw material received under
// it and the weight already boxed from it.
#include "platform/clock/DateTime.h"

#include <QString>

namespace labels {

struct TRastreioOrigem {
    double idOrdemRecebimento = 0;        // id_recepcao_produto
    platform::DateTime dataRecebimento;
    double idRastreioOrigem = 0;          // id_recepcao_item_rastreado
    double pesoRecepcionado = 0;          // kg
    double pesoProduzido = 0;             // kg
    double saldoProduzir = 0;             // received less produced, kg
    QString unidadeMedida;                // unit of the received product
};

/// Fills the record for a traced item; all numbers 0 and no unit when the item is
/// ignored, unknown or has no box rows yet. Raises on database errors.
void BuscaRastreioOrigem(TRastreioOrigem& rastreio, double idRastreioOrigem);

}  // namespace labels
