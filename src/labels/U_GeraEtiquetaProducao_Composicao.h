#pragma once
// The decisions of label composition, apart from the queries and files that use them.
#include "platform/db/Variant.h"

#include <QString>

namespace db {
class TQuery;
}

namespace labels {

/// What a field layout needs to know of a label SQL column.
enum class TipoColuna { Numero, DataHora, Texto, Outro };

/// One field of a field layout, with its record.
struct CampoLayout {
    db::Variant ordemRegistro;  // record order, the suffix of the column name
    bool fixo = false;          // fixed-width record
    bool eliminaEspaco = false; // trim instead of filling to the width
    QString tipo;               // "V" column value, "U" column value in hexadecimal UTF-16, else constant
    QString conteudo;           // column name, or the constant text
    QString formato;            // TO_CHAR model for numbers and dates
    db::Variant tamanho;        // width in fixed records
};

/// A column's type, read from its first non-Null value (dates arrive as dates from
/// date columns); a column without any value reads as text, which yields Null alike.
TipoColuna TipoDaColuna(db::TQuery& dados, int coluna);

/// The select-list expression of one field; empty for a column of another type.
QString MontaColunaLayout(const CampoLayout& campo, TipoColuna tipoColuna);

/// The record a generated column belongs to: its name up to the first "_".
QString RegistroDaColuna(const QString& nomeColuna);

/// Numeric format patterns as the workstation applies them: "0" a forced digit, "#"
/// an optional one, "." the decimal comma, "," thousands, quoted literals, ";" sections.
QString FormatFloat(const QString& formato, double valor);

}  // namespace labels
