/*
 * Turns a weight and its stability into the characters and bytes of a scale frame, and works out
 * where the fields fall so that a decoder can be set to match. The positions and the length come
 * from the same body template as the message and assume a weight field of exactly `width`
 * characters.
 */
#include "sim/core/ScaleFrame.h"

#include <cmath>

namespace sim {

QString ScaleFrameLayout::weightField(double kg) const {
    const bool negative = kg < 0;
    const double magnitude = std::fabs(kg);
    // Without a written point the weight goes out as a count of its last decimal: 21.35 with 3
    // decimals becomes 21350, rounded because the binary product may not be whole.
    QString digits = decimalPoint ? QString::number(magnitude, 'f', decimals)
                                  : QString::number(std::llround(magnitude * std::pow(10.0, decimals)));
    // The sign uses one of the `width` places: at width 7, 21.35 gives "021.350" and -21.35 gives
    // "-21.350". Longer numbers are not cut, so they shift what follows.
    const int room = negative ? width - 1 : width;
    if (digits.size() < room) digits = QString(room - digits.size(), u'0') + digits;
    return negative ? QStringLiteral("-") + digits : digits;
}

QString ScaleFrameLayout::message(double kg, bool stable) const {
    QString m = body;
    m.replace(QStringLiteral("{S}"), QString(stable ? stableChar : movingChar));
    m.replace(QStringLiteral("{W}"), weightField(kg));
    return m;
}

QByteArray ScaleFrameLayout::frame(double kg, bool stable) const {
    QByteArray f;
    if (startChar > 0) f += static_cast<char>(startChar);
    f += message(kg, stable).toLatin1();
    if (endChar > 0) f += static_cast<char>(endChar);
    return f;
}

namespace {
/// Position of a placeholder once the placeholders before it are expanded.
int positionOf(const ScaleFrameLayout& l, const QString& placeholder) {
    const qsizetype at = l.body.indexOf(placeholder);
    if (at < 0) return 0;
    const QString before = l.body.left(at);
    // For "{W}" in the default body the text before it is "{S} ", two characters once expanded, so
    // the weight starts at 3.
    QString expanded = before;
    expanded.replace(QStringLiteral("{S}"), QStringLiteral("S"));
    expanded.replace(QStringLiteral("{W}"), QString(l.width, u'0'));
    return static_cast<int>(expanded.size()) + 1;
}
}  // namespace

int ScaleFrameLayout::weightPosition() const { return positionOf(*this, QStringLiteral("{W}")); }
int ScaleFrameLayout::stabilityPosition() const { return positionOf(*this, QStringLiteral("{S}")); }
int ScaleFrameLayout::messageLength() const { return static_cast<int>(message(0, true).size()); }

QString ScaleFrameLayout::suggestedParameters() const {
    // Each arg() fills the lowest-numbered marker left, so the calls must follow the numbering.
    return QStringLiteral("INICIO_STRING=%1 FIM_STRING=%2 POSICOES_PESO=%3 TAMANHO_STRING=%4 NUMERO_DECIMAIS=%5 "
                          "POSICOES_ESTAB=%6 CARACTER_ESTAB='%7' UTILIZA_ESTABILIZACAO_BALANCA=1 "
                          "TAMANHO_BUFFER(rede)=%8")
        .arg(startChar)
        .arg(endChar)
        .arg(weightPosition())
        .arg(width)
        .arg(decimals)
        .arg(stabilityPosition())
        .arg(stableChar)
        .arg(messageLength());
}

QString unescape(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const QChar n = text[++i];
        if (n == u'r') out += u'\r';
        else if (n == u'n') out += u'\n';
        else if (n == u't') out += u'\t';
        else if (n == u'x' && i + 2 < text.size()) {
            bool ok = false;
            const int code = text.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 2;
            } else {
                // Without two valid hex digits just the backslash goes: "\xZZ" becomes "xZZ".
                out += n;
            }
        } else {
            out += n;
        }
    }
    return out;
}

}  // namespace sim
