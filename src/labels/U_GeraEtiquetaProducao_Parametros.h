#pragma once
// The values a label SQL may ask for, taken from the job's copy of the request.
#include "labels/U_EtiquetaZPL.h"

#include <QStringList>

namespace db {
class TQuery;
}

namespace labels {

struct TEtiqueta;

/// The parameter list of a ZPL layout: one record per supported name that the SQL
/// uses, in the order of the supported names; for internal requests the caller's
/// additional parameters come last.
void MontaParametrosZPL(const TEtiqueta& etq, int quantidadeEtiquetasInternas, const QStringList& nomesSql,
                        TParametrosEtiquetaList& lista);

/// Declares and binds on a field layout's data query the supported names it uses;
/// other parameters stay Null.
void VinculaParametrosCampos(const TEtiqueta& etq, db::TQuery& dados);

}  // namespace labels
