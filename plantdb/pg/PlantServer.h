#pragma once
// The plant database on a PostgreSQL server, shared by every station of the plant: made
// from the same schema and demo scripts as the embedded plant, with the routines in
// PL/pgSQL and the Oracle functions from orafce.
#include "platform/clock/DateTime.h"
#include "platform/db/PgConnection.h"

#include <QDate>
#include <memory>

namespace plantdb {

struct ServerOptions {
    bool create = false;  // make the plant on an empty database
    bool demo = false;    // fill a newly made plant with the demo data
    bool refuseExisting = false;  // only a new plant will do (the host's --init-demo)
    /// The day the demo data is moved to (null: its own day, 2026-12-15, as tests expect).
    QDate demoDay;
    /// Password of the role TORVA_USER on a newly made plant (kept as a digest); empty
    /// leaves the role unprotected (demo, tests).
    QString rolePassword;
    /// The bounds of every wait on the server. A statement waits for another session's lock
    /// as long as the plant file waits for its write lock: a station behind a session that
    /// hangs on to its box rejects that box and goes on instead of stopping its line.
    db::PgLimits limits;
    /// How the server lists the session (pg_stat_activity), unless the connection text says.
    QString applicationName = QStringLiteral("producao-automatica");
};

/// Whether a --db value names a plant server (a libpq URI or key=value connection text)
/// rather than a plant file.
bool isServerConnection(const QString& db);

/// Refuses a connection text that carries a password: the password comes only from
/// libpq's own places (PGPASSWORD, ~/.pgpass, a service file). The message never repeats
/// the connection text.
void checkNoPasswordIn(const QString& conninfo);

/// Connects to the plant server. A plant is used as it is; an empty database becomes a
/// plant when `create` is set; any other database is refused before anything is written.
std::unique_ptr<db::PgConnection> openServer(const QString& conninfo, const ServerOptions& options = {});

}  // namespace plantdb
