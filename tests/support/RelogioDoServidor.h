#pragma once
// The database server's clock on the plants the tests make: SYSDATE frozen at a moment,
// running on from a moment, or the real clock again. On the plant server it is a row that
// every station's session reads, as the server's clock is one for all of them; on the
// plant file it is the process's.
#include "plantdb/PlantDatabase.h"
#include "platform/clock/DateTime.h"
#include "platform/db/Connection.h"

namespace testing_support {

/// The clock of the plant files the tests open (OpenOptions::serverClock).
plantdb::ServerClock relogioDosArquivos();

/// Puts the settable clock in place of the plant server's own behind SYSDATE (nothing to
/// do on a plant file).
void instalaRelogioAjustavel(db::Connection& conn);

void freezeServerClock(db::Connection& conn, platform::DateTime at);
void shiftServerClock(db::Connection& conn, platform::DateTime at);
void resetServerClock(db::Connection& conn);

}  // namespace testing_support
