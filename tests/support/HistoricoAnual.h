#pragma once
// A plant's past year, made inside the database in one go (generate_series on the plant
// server, a recursive CTE in the plant file): the tables that grow with every box filled
// as a plant that has boxed for a year finds them, so that tests and benchmarks can show
// that a box costs the same on it as on a new plant.
#include "platform/db/Connection.h"

#include <QDate>
#include <QStringList>

namespace testing_support {

/// The tables a box adds rows to, as the station names them.
QStringList tabelasQueCrescem();

/// Adds `linhas` pre-labels, box records and station log rows (one of each per past box)
/// spread evenly over the 365 days before `hoje`, on lines 1 to 4 and the demo's products,
/// each on its day's concluded order and its product's item there, and a separation lot per
/// day; nothing dated
/// `hoje` or later. Then refreshes the planner's statistics. Needs the demo plant's lines
/// and products; the rows' keys lie far above any the plant will draw.
void criaHistorico(db::Connection& conn, qint64 linhas, const QDate& hoje);

}  // namespace testing_support
