#pragma once
// A plant shared by several station processes, in Oracle SQL through any connection: a
// conveyor line of its own for each station (a copy of the demo's line 3) and helpers
// to read and copy rows. Used by the several-station tests and the plant-server benchmark.
#include "platform/db/Connection.h"

#include <QString>
#include <map>

namespace testing_support {

db::ResultSet consulta(db::Connection& c, const QString& sql, std::vector<db::Param> params = {});
void executa(db::Connection& c, const QString& sql, std::vector<db::Param> params = {});
/// A cell by column name (any case); fails the test when the column is missing.
db::Variant celula(const db::ResultSet& r, int linha, const char* coluna);

/// Copies the rows that `onde` picks, with the columns of `troca` changed.
void copiaLinhas(db::Connection& c, const QString& tabela, const QString& onde, const std::map<QString, db::Variant>& troca);

/// A station's own line and device parameters.
struct LinhaEstacao {
    int linha;
    quint16 porta;      // where the station listens for its conveyor
    QString nome;       // the workstation's name (ClientName)
    QString impressora; // its printer port file
};
/// A copy of the demo's conveyor line 3 for one station, no error labels.
void preparaLinhaEsteira(db::Connection& c, const LinhaEstacao& e);

}  // namespace testing_support
