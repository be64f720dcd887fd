#pragma once
// The plant server is made from the same schema and demo scripts as the embedded plant:
// this turns those SQLite scripts into PostgreSQL when a plant is created, so the two
// plants cannot drift apart.
#include <QString>
#include <QHash>
#include <QSet>
#include <QStringList>

namespace plantdb::pg {

/// Tables that belong to the session on the plant server (Oracle global temporary tables
/// and the host's hand-over rows): every connection sees only the rows it wrote.
QStringList tabelasDaSessao();

/// schema.sql / session.sql / demo.sql as PostgreSQL statements. OWNER__TABLE becomes
/// owner.table, dates become timestamps, PLANT_SEQUENCES rows become real sequences;
/// the trigger and DUAL are left out (the routines script and orafce provide them).
/// The tables' date columns are learnt from the schema, so that a day number written
/// into one (a time of day as 5.0 / 24) becomes a moment: convert the schema first.
struct Comando;

class ConversorSqlite {
public:
    QString converte(const QString& sqlite);
    /// The integer columns of the tables converted so far, by the server's name of the table
    /// that holds the rows (plant.torva__clausula_in for a session table).
    const QHash<QString, QStringList>& colunasInteiras() const { return inteiras_; }

private:
    QString converteTabela(const Comando& c);
    QString converteInsert(const Comando& c) const;
    QHash<QString, QSet<QString>> datas_;  // table (SQLite name, upper case) -> date columns
    QHash<QString, QStringList> inteiras_;
};

}  // namespace plantdb::pg
