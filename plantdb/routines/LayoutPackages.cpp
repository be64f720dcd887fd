// torva_ven.pkg_layout_exp: what label layouts call from their SQL.
#include "plantdb/routines/Routine.h"

#include <algorithm>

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

    // The variable-measure GTIN-14 of a trade item (indicator 9) from its GTIN-13 or
    // GTIN-14: the item's own digits, the indicator in front, the check digit again.
    // Null for anything else.
    defineRoutine(db, "TORVA_VEN__PKG_LAYOUT_EXP__GTIN_PESO_VARIAVEL", 1, s, [](Call& c) {
        const QString codigo = c.isNull(0) ? QString() : c.arg(0).toString().trimmed();
        const bool digitos = !codigo.isEmpty() && std::all_of(codigo.begin(), codigo.end(), [](QChar ch) { return ch.isDigit(); });
        if (!digitos || (codigo.size() != 13 && codigo.size() != 14)) return c.result(db::Variant());
        const QString base = u'9' + codigo.mid(codigo.size() - 13, 12);
        int soma = 0;
        for (qsizetype i = 0; i < base.size(); ++i) soma += base[base.size() - 1 - i].digitValue() * (i % 2 == 0 ? 3 : 1);
        c.result(base + QString::number((10 - soma % 10) % 10));
    }, true);
}

}  // namespace plantdb
