#pragma once
// What the box-record steps of a label job share: the job's connection, the commit
// block, and the parameter binding of the plant's column types.
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace labels {

class TGeraEtiquetaTesteira;
struct TEtiqueta;

/// The connection behind the job's database name; each step's writes are one unit on it.
db::Connection& ConexaoEtiqueta(const TGeraEtiquetaTesteira& job);

/// The block that only commits. On the plant's Oracle it commits; elsewhere it is empty
/// and the caller's unit of work commits right after it.
void ConfirmaGravacao(const TGeraEtiquetaTesteira& job);

/// Binds a number as floating point, Null staying Null.
void VinculaNumero(db::TQuery& q, const QString& nome, const db::Variant& valor);
/// Binds a date, Null staying Null.
void VinculaData(db::TQuery& q, const QString& nome, const db::Variant& valor);

/// The line string of the automatic-production row: reading, pieces, grams.
QString StringPlcEtiqueta(const TEtiqueta& e);

}  // namespace labels
