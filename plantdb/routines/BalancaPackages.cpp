// Scale parameter packages: the station saves the serial port where it found its scale.
#include "plantdb/routines/Routine.h"

namespace plantdb {

void installBalancaPackages(sqlite3* db, const std::shared_ptr<SessionState>& s) {
    // setar_porta_serial_balanca(p_id_parametro_balanca_item, p_porta): the item's PORTA
    // becomes the port; an unknown item changes nothing, as a plain UPDATE would.
    defineRoutine(db, "TORVA_PCP__PKG_PARAMETRO_BALANCA_ITEM__SETAR_PORTA_SERIAL_BALANCA", 2, s, [](Call& c) {
        runSql(c.database(),
               QStringLiteral("UPDATE TORVA_PCP__PARAMETRO_BALANCA_ITEM SET PORTA = ?2 "
                              "WHERE ID_PARAMETRO_BALANCA_ITEM = ?1"),
               {c.arg(0), c.arg(1)});
        c.result(db::Variant());
    });
}

}  // namespace plantdb
