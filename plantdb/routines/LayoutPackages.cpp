// torva_ven.pkg_layout_exp: what label layouts call from their SQL.
#include "plantdb/routines/Routine.h"

namespace plantdb {

void installLayoutPackages(sqlite3* db, const std::shared_ptr<SessionState>& s) {
    // A text as hexadecimal UTF-16 code units, low byte first: the form a wide marker
    // of a ZPL layout reads, for characters outside the workstation's code page.
    defineRoutine(db, "TORVA_VEN__PKG_LAYOUT_EXP__TEXTO_UNICODE", 1, s, [](Call& c) {
        if (c.isNull(0)) return c.result(db::Variant());
        const QString texto = c.arg(0).toString();
        QString hex;
        hex.reserve(texto.size() * 4);
        for (QChar ch : texto) {
            const char16_t u = ch.unicode();
            hex += QStringLiteral("%1%2").arg(u & 0xFF, 2, 16, QLatin1Char('0')).arg(u >> 8, 2, 16, QLatin1Char('0'));
        }
        c.result(hex.toUpper());
    }, true);
}

}  // namespace plantdb
