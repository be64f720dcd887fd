#pragma once
// The plant server at the station's start: a server that is down or not yet taking
// connections (a power cut that brought the whole plant down at once) is waited for, a
// while, instead of failing the line at once.
#include "plantdb/pg/PlantServer.h"

#include <chrono>
#include <memory>

namespace host {

/// Opens the plant server, trying again with a doubling pause (1 s up to 30 s) while it is
/// unreachable, for at most `wait` (zero: once). Throws what the last try threw; a server
/// that refuses the login or the database is not waited for. Under systemd the waits are
/// told in the unit's status and keep its watchdog fed.
std::unique_ptr<db::PgConnection> abreServidorAguardando(const QString& conninfo, const plantdb::ServerOptions& options,
                                                         std::chrono::seconds wait);

}  // namespace host
