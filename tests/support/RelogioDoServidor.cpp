#include "support/RelogioDoServidor.h"

#include "platform/db/PgConnection.h"
#include "support/RelogioAjustavel.h"

namespace testing_support {
namespace {

void chama(db::Connection& conn, const QString& sql, std::vector<db::Param> params = {}) {
    db::ResultSet r;
    conn.execute(sql, params, &r);
}

bool noServidor(const db::Connection& conn) { return conn.dialect() == db::Dialect::PostgreSQL; }

RelogioAjustavel& relogio() {
    // Never destroyed: plants a test program keeps for the whole run put it back at exit.
    static RelogioAjustavel& r = *new RelogioAjustavel;
    return r;
}

}  // namespace

plantdb::ServerClock relogioDosArquivos() {
    return [] { return relogio().now(); };
}

void instalaRelogioAjustavel(db::Connection& conn) {
    if (!noServidor(conn)) return;
    static_cast<db::PgConnection&>(conn).executeScript(QStringLiteral(R"(
CREATE TABLE plant.relogio (
    unico        boolean PRIMARY KEY DEFAULT true CHECK (unico),
    congelado    timestamp,
    deslocamento interval NOT NULL DEFAULT interval '0'
);
INSERT INTO plant.relogio DEFAULT VALUES;
CREATE OR REPLACE FUNCTION plant.sysdate() RETURNS timestamp LANGUAGE sql VOLATILE AS $$
    SELECT coalesce(congelado, clock_timestamp()::timestamp + deslocamento) FROM plant.relogio
$$;
CREATE FUNCTION plant.congela_relogio(momento timestamp) RETURNS void LANGUAGE sql AS $$
    UPDATE plant.relogio SET congelado = momento, deslocamento = interval '0'
$$;
CREATE FUNCTION plant.ajusta_relogio(momento timestamp) RETURNS void LANGUAGE sql AS $$
    UPDATE plant.relogio SET congelado = NULL,
           deslocamento = momento OPERATOR(pg_catalog.-) clock_timestamp()::timestamp
$$;
CREATE FUNCTION plant.libera_relogio() RETURNS void LANGUAGE sql AS $$
    UPDATE plant.relogio SET congelado = NULL, deslocamento = interval '0'
$$;
)"));
}

void freezeServerClock(db::Connection& conn, platform::DateTime at) {
    if (!noServidor(conn)) return relogio().freeze(at);
    chama(conn, QStringLiteral("SELECT plant.congela_relogio(:1)"), {{QStringLiteral("1"), db::FieldType::DateTime, at}});
}

void shiftServerClock(db::Connection& conn, platform::DateTime at) {
    if (!noServidor(conn)) return relogio().shiftTo(at);
    chama(conn, QStringLiteral("SELECT plant.ajusta_relogio(:1)"), {{QStringLiteral("1"), db::FieldType::DateTime, at}});
}

void resetServerClock(db::Connection& conn) {
    if (!noServidor(conn)) return relogio().reset();
    chama(conn, QStringLiteral("SELECT plant.libera_relogio()"));
}

}  // namespace testing_support
