#pragma once
// Rows of the workstation device tables: a station (PARAMETRO_BALANCA), its scale items
// (PARAMETRO_BALANCA_ITEM) and scale models (BALANCA). Only the columns a test names are set.
#include "support/PlantDbFixture.h"

#include <utility>
#include <vector>

namespace testing_support {

using Colunas = std::vector<std::pair<QString, db::Variant>>;

/// Returns the new ID_PARAMETRO_BALANCA.
qint64 addParametroBalanca(PlantDb& plant, qint64 empresa, const QString& estacao, const Colunas& colunas = {});
/// Returns the new ID_PARAMETRO_BALANCA_ITEM.
qint64 addParametroBalancaItem(PlantDb& plant, qint64 idParametroBalanca, const Colunas& colunas = {});
/// Returns the new ID_BALANCA.
qint64 addBalanca(PlantDb& plant, const Colunas& colunas = {});

}  // namespace testing_support
