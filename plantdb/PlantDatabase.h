#pragma once
// The plant database as the station finds it at a plant: its schemas in one SQLite
// file, its routines installed on every connection, the server's clock behind SYSDATE.
#include "platform/db/SqliteConnection.h"

#include <QDate>
#include <QDateTime>
#include <functional>
#include <memory>

namespace plantdb {

using platform::DateTime;

/// The database server's clock behind SYSDATE and the routines' own dates.
using ServerClock = std::function<DateTime()>;

struct OpenOptions {
    QString path = QStringLiteral(":memory:");
    bool create = true;     // create a missing (or 0-byte) file with the schema
    bool demo = false;      // fill a newly created database with the demo data
    /// The day the demo data is moved to (null: its own day, 2026-12-15, as tests expect).
    QDate demoDay;
    QString user = QStringLiteral("TORVA");  // the session's database user
    /// Password of the role TORVA_USER; empty leaves the role unprotected (demo, tests).
    QString rolePassword;
    /// How long a statement waits for another session's write lock.
    int busyTimeoutMs = db::SqliteConnection::kBusyTimeoutMs;
    /// The server's clock; empty: the machine's. Tests and benchmarks bring one they set.
    ServerClock serverClock;
};

/// Opens the plant database; a new file gets the schema (and demo data when asked). An
/// existing file that is not a plant database is refused before anything is written to it.
std::unique_ptr<db::SqliteConnection> open(const OpenOptions& options);

/// A fresh in-memory plant database with the schema, for tests.
std::unique_ptr<db::SqliteConnection> openMemory(bool withDemo = false);

/// Fills the database with the demo data set.
void loadDemo(db::SqliteConnection& conn);

/// The demo's day for a moment: the demo plant's production day starts at 05:00, so
/// before that its day is still the previous one.
QDate demoDayAt(const QDateTime& moment);

/// The plant's scripts (schema.sql, session.sql, routines.sql, demo.sql), which the plant
/// server is made from too.
QString script(const char* name);
/// The demo data with every date moved by whole days to `day` (null: its own day), so that
/// its orders, pre-labels and log rows keep their relation to one another and to that day.
QString demoScript(const QDate& day);

/// Installs the built-ins and package routines on a connection (done by open()).
void installRoutines(db::SqliteConnection& conn, const QString& user, const QString& rolePassword = {},
                     ServerClock serverClock = {});

}  // namespace plantdb
