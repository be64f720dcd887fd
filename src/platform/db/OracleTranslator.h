#pragma once
// Turns the Oracle forms the station writes into the SQL of another engine.
//
// The plant database's schemas live in one file: TORVA_PCP.LOTE_ENTRADA is the
// table TORVA_PCP__LOTE_ENTRADA, and the package routine TORVA.PKG_TORVA.GET_EMPRESA
// is the function TORVA__PKG_TORVA__GET_EMPRESA(). Oracle built-ins that the engine
// lacks (NVL, DECODE, TRUNC, TO_CHAR, SYSDATE, ...) are functions of the same name
// installed on the connection by the database side, so they pass through unchanged.
//
// On PostgreSQL schemas stay schemas, a package routine OWNER.PACKAGE.ROUTINE is the
// function OWNER.PACKAGE__ROUTINE, sequences are read through nextval('OWNER.SEQ'), and
// parameters become positional ($1, $2, ...; a name used twice is one parameter).
// The Oracle built-ins come from the orafce extension and the plant schema.
#include <QString>
#include <QStringList>
#include <vector>

namespace db {

enum class Dialect { Oracle, SQLite, PostgreSQL };

struct TranslatedStatement {
    QString sql;
    /// For "var := expression" inside a block: the parameter that receives the result.
    QString assignTo;
    /// PostgreSQL: the parameter names behind $1, $2, ... in order.
    QStringList params;
};

struct Translation {
    std::vector<TranslatedStatement> statements;
};

class OracleTranslator {
public:
    /// A block that is more than calls and plain statements cannot be translated:
    /// platform::Error; such a block carries a portable variant beside its Oracle text.
    static Translation translate(const QString& oracleSql, Dialect target);
    static bool isSchema(const QString& name);
};

}  // namespace db
