#pragma once
// Rows for the label job's box record: shelves with their vagas, slaughter-lot shares,
// internal labels, carcass records, and a look at whatever still refers to a box.
#include "labels/U_GeraEtiquetaProducao.h"
#include "support/PlantDbFixture.h"

#include <QStringList>
#include <utility>
#include <vector>

namespace testing_support {

/// A shelf with `vagas` vagas of order 1..vagas; slot ids are idPrateleira * 100 + order.
/// A Null product is a loose shelf.
void inserePrateleira(PlantDb& plant, int idPrateleira, int numero, int corredor, const db::Variant& produto,
                      int vagas);
inline int slotPrateleira(int idPrateleira, int ordem) { return idPrateleira * 100 + ordem; }
/// Puts a box id in a slot.
void ocupaSlot(PlantDb& plant, int idPrateleira, int ordem, int idLoteEntrada);

/// A slaughter-lot list: (lot, pieces) per item, in order.
std::shared_ptr<labels::TListaLoteAbate> listaLoteAbate(const std::vector<std::pair<int, double>>& itens);

void insereEtiquetaInterna(PlantDb& plant, int id, const db::Variant& idLoteEntrada = {});

/// A carcass record of company 1 slaughtered on 13/12/2026.
void insereRegistroAbate(PlantDb& plant, int id, const QString& cracha, int imprimiu = 0);
platform::DateTime dataAbateDemo();

/// What still refers to the box: its record, shares, vagas, internal-label links,
/// automatic-production rows and current-account movements, one line each.
QStringList vestigiosDaCaixa(PlantDb& plant, const db::Variant& idLoteEntrada);

}  // namespace testing_support
