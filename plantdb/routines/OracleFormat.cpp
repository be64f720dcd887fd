/*
 * Turns numbers and dates into text, and text into dates, by following Oracle format models. A
 * number's model is split first, then the value is converted to decimal digits, rounded as digits
 * and laid into the model's positions from right to left. The same splitter tells number models
 * from date models, so a change in what it accepts also changes which values are treated as dates.
 * Dates are written and read by two separate scanners that try tokens in a fixed order. No state
 * is kept between calls; the separators come from the caller.
 */
#include "plantdb/routines/OracleFormat.h"

#include "platform/Error.h"

#include <QDate>
#include <QRegularExpression>
#include <cmath>

namespace plantdb {
namespace {

// Brazilian Portuguese, the plant's NLS_DATE_LANGUAGE.
const char* const kMonths[] = {"JANEIRO", "FEVEREIRO", "MARÇO",    "ABRIL",   "MAIO",     "JUNHO",
                               "JULHO",   "AGOSTO",    "SETEMBRO", "OUTUBRO", "NOVEMBRO", "DEZEMBRO"};
// Monday comes first to match QDate::dayOfWeek(), which runs from 1 to 7; lookups subtract 1.
const char* const kDays[] = {"SEGUNDA-FEIRA", "TERÇA-FEIRA", "QUARTA-FEIRA", "QUINTA-FEIRA",
                             "SEXTA-FEIRA",   "SÁBADO",      "DOMINGO"};
// Without FM, MONTH and DAY are padded to the longest name of the language.
constexpr int kLongestMonth = 9;
constexpr int kLongestDay = 13;

bool startsWithCI(const QString& s, qsizetype at, const char* token) {
    return s.mid(at, static_cast<qsizetype>(strlen(token))).compare(QLatin1StringView(token), Qt::CaseInsensitive) == 0;
}

/// Oracle keeps the case of the model's first letters: Mon -> Jan, MON -> JAN, mon -> jan.
QString withCase(const QString& word, const QString& modelToken) {
    if (modelToken.size() >= 2 && modelToken[0].isUpper() && modelToken[1].isUpper()) return word.toUpper();
    if (!modelToken.isEmpty() && modelToken[0].isUpper()) return word.left(1).toUpper() + word.mid(1).toLower();
    return word.toLower();
}

[[noreturn]] void badNumberModel() { throw platform::Error(QStringLiteral("ORA-01481: invalid number format model")); }

/// A number as an Oracle NUMBER holds it: decimal digits, at most 15 significant.
struct Decimal {
    QString intDigits;   // no leading zeros; empty for zero
    QString fracDigits;  // no trailing zeros
};

// Expects a value without sign. The decimals asked for shrink as the integer part grows, which
// pushes binary noise out of the text: 1234.5 has 4 integer digits and gets 11 decimals, and 0.1 +
// 0.2 gets 14 and leaves just '3' after the point.
Decimal toDecimal(double absValue) {
    const int intCount = absValue >= 1 ? static_cast<int>(std::floor(std::log10(absValue))) + 1 : 1;
    const QString text = QString::number(absValue, 'f', std::clamp(15 - intCount, 0, 15));
    const qsizetype point = text.indexOf(u'.');
    Decimal d{point < 0 ? text : text.left(point), point < 0 ? QString() : text.mid(point + 1)};
    while (!d.intDigits.isEmpty() && d.intDigits.front() == u'0') d.intDigits.remove(0, 1);
    while (!d.fracDigits.isEmpty() && d.fracDigits.back() == u'0') d.fracDigits.chop(1);
    return d;
}

/// Rounds half away from zero to n fractional digits, in decimal as the database does.
Decimal roundTo(Decimal d, int n) {
    // Padding gives the fraction exactly n digits, which formatNumber relies on when it matches
    // digits to model positions.
    if (d.fracDigits.size() <= n) {
        d.fracDigits = d.fracDigits.leftJustified(n, u'0');
        return d;
    }
    // Only the first dropped digit decides. 2.675 at two places sees the 5 and becomes 2.68,
    // though the binary double lies slightly below the half.
    const bool up = d.fracDigits[n] >= u'5';
    QString digits = d.intDigits + d.fracDigits.left(n);
    if (up) {
        qsizetype i = digits.size() - 1;
        // The carry runs left through the nines; if it leaves the front, a new 1 is added. 9.96 at
        // one place turns '99' into '00' and then '100', which is split from the right into 10 and
        // 0.
        for (; i >= 0; --i) {
            if (digits[i] == u'9') {
                digits[i] = u'0';
                continue;
            }
            digits[i] = QChar(digits[i].unicode() + 1);
            break;
        }
        if (i < 0) digits.prepend(u'1');
    }
    Decimal r{digits.left(digits.size() - n), digits.right(n)};
    while (!r.intDigits.isEmpty() && r.intDigits.front() == u'0') r.intDigits.remove(0, 1);
    return r;
}

// Default puts a minus or a blank before the digits, the S modes write a plus or a minus, and MI
// writes a minus or a blank after them.
enum class SignMode { Default, LeadingS, TrailingS, TrailingMI };

// The parts of a number model once FM and the sign mark are removed. intPart still holds its group
// marks; pointElement has a meaning only when hasPoint is set.
struct NumberModel {
    bool fill = false;
    SignMode sign = SignMode::Default;
    QString intPart;
    QString fracPart;
    bool hasPoint = false;
    QChar pointElement;
};

/// Splits a number model; nothing when the text is not one (then it is read as a date model).
std::optional<NumberModel> parseNumberModel(const QString& text) {
    NumberModel m;
    QString model = text;
    if (startsWithCI(model, 0, "FM")) {
        m.fill = true;
        model = model.mid(2);
    }
    // Date models pass through here too: 'SS' loses one S and the other is refused in the loop,
    // and 'MI' alone becomes empty and fails for want of a digit, so both are read as dates.
    if (model.startsWith(u'S', Qt::CaseInsensitive)) {
        m.sign = SignMode::LeadingS;
        model = model.mid(1);
    } else if (model.endsWith(QLatin1StringView("MI"), Qt::CaseInsensitive)) {
        m.sign = SignMode::TrailingMI;
        model.chop(2);
    } else if (model.endsWith(u'S', Qt::CaseInsensitive)) {
        m.sign = SignMode::TrailingS;
        model.chop(1);
    }
    bool digit = false;
    for (qsizetype i = 0; i < model.size(); ++i) {
        const QChar c = model[i].toUpper();
        if (c == u'9' || c == u'0') {
            digit = true;
        } else if (c == u'.' || c == u'D') {
            // A second point element rules out a number, which is how 'DD/MM' is recognised as a
            // date model.
            if (m.hasPoint) return std::nullopt;
            m.hasPoint = true;
            m.pointElement = c;
            m.intPart = model.left(i);
            m.fracPart = model.mid(i + 1);
        } else if (c != u',' && c != u'G') {
            return std::nullopt;
        }
    }
    if (!digit) return std::nullopt;
    if (!m.hasPoint) m.intPart = model;
    // By now only number elements are left, so a group mark after the point is an invalid number
    // model rather than a date; isDateModel can therefore throw as well.
    for (QChar c : m.fracPart)
        if (c != u'9' && c != u'0') badNumberModel();
    return m;
}

}  // namespace

bool isDateModel(const QString& model) { return !parseNumberModel(model).has_value(); }

QString numberText(double value, QChar decimal) {
    // A value within 1e-12 of a whole number is printed as an integer; the limit of 1e15 keeps it
    // well inside qint64.
    QString s = std::fabs(value - std::round(value)) < 1e-12 && std::fabs(value) < 1e15
                    ? QString::number(static_cast<qint64>(std::llround(value)))
                    : QString::number(value, 'g', 15);
    // Oracle omits the zero before the point: 0.5 becomes '.5' and -0.5 becomes '-.5'. This has to
    // precede the swap of the decimal character, as the tests look for a point.
    if (s.startsWith(QLatin1StringView("0."))) s.remove(0, 1);
    else if (s.startsWith(QLatin1StringView("-0."))) s.remove(1, 1);
    s.replace(u'.', decimal);
    return s;
}

QString formatNumber(double value, const QString& modelText, QChar decimal, QChar group) {
    const auto parsed = parseNumberModel(modelText);
    if (!parsed) badNumberModel();
    const NumberModel& m = *parsed;

    int fracSlots = static_cast<int>(m.fracPart.size());
    int intSlots = 0;
    for (QChar c : m.intPart)
        if (c == u'9' || c == u'0') ++intSlots;

    // Rounding comes before the sign and width checks because it can change both: 999.6 in '999'
    // becomes 1000 and overflows, and -0.004 in '990.00' becomes zero and loses its minus.
    Decimal d = roundTo(toDecimal(std::fabs(value)), fracSlots);
    const bool zero = d.intDigits.isEmpty() && d.fracDigits.count(u'0') == d.fracDigits.size();
    const bool negative = value < 0 && !zero;
    // A whole number of zero still shows its digit when the model has no fraction.
    if (d.intDigits.isEmpty() && fracSlots == 0) d.intDigits = QStringLiteral("0");
    // Too many integer digits fill the field with '#'. For 1234 in '999' the width is 3 model
    // characters plus 1 for the default sign, so 4; an S or MI is already counted in the model's
    // length.
    if (d.intDigits.size() > intSlots) {
        const qsizetype width = modelText.size() - (m.fill ? 2 : 0) + (m.sign == SignMode::Default ? 1 : 0);
        return QString(width, u'#');
    }

    // Integer part, right to left; a '0' forces digits from there to the right.
    const qsizetype firstZero = m.intPart.indexOf(u'0');
    QString intOut;
    qsizetype k = d.intDigits.size() - 1;
    for (qsizetype i = m.intPart.size() - 1; i >= 0; --i) {
        const QChar c = m.intPart[i];
        const bool forced = firstZero >= 0 && i >= firstZero;
        if (c == u'9' || c == u'0') {
            if (k >= 0) intOut.prepend(d.intDigits[k--]);
            else intOut.prepend(forced ? u'0' : u' ');
        } else {
            // A group mark appears only if a digit or a forced zero stands to its left. In '9,999'
            // the value 12 gets a blank in its place.
            const bool digitsLeft = k >= 0 || (firstZero >= 0 && firstZero < i);
            intOut.prepend(!digitsLeft ? QChar(u' ') : (c == u',' ? QChar(u',') : group));
        }
    }

    QString out;
    if (m.sign == SignMode::Default || m.sign == SignMode::LeadingS) {
        // The sign goes after the leading blanks, next to the first digit: -12 in '9,999' gives
        // three blanks and then '-12'.
        const QChar signChar = negative ? u'-' : (m.sign == SignMode::LeadingS ? u'+' : u' ');
        qsizetype first = 0;
        while (first < intOut.size() && intOut[first] == u' ') ++first;
        out = intOut.left(first) + signChar + intOut.mid(first);
    } else {
        out = intOut;
    }
    if (m.hasPoint) {
        QString frac = d.fracDigits;
        if (m.fill) {
            // Fill mode drops the zeros that only '9' positions asked for.
            qsizetype keep = frac.size();
            while (keep > 0 && m.fracPart[keep - 1] == u'9' && frac[keep - 1] == u'0') --keep;
            frac.truncate(keep);
        }
        // The point stays even if fill mode has emptied the fraction, so 2 in 'FM990.99' gives
        // '2.'.
        out += (m.pointElement == u'.' ? QChar(u'.') : decimal) + frac;
    }
    if (m.sign == SignMode::TrailingS) out += negative ? u'-' : u'+';
    if (m.sign == SignMode::TrailingMI) out += negative ? u'-' : u' ';
    if (m.fill) out = out.trimmed();
    return out;
}

QString formatDate(platform::DateTime value, const QString& model) {
    const QDateTime dt = value.toQDateTime();
    const QDate d = dt.date();
    const QTime t = dt.time();
    QString out;
    bool fill = false;
    auto num = [&](int v, int width) { return fill ? QString::number(v) : QString::number(v).rightJustified(width, u'0'); };
    auto name = [&](const char* word, int longest, const QString& token) {
        QString w = withCase(QString::fromUtf8(word), token);
        return fill ? w : w.leftJustified(longest, u' ');
    };
    // The loop header has no step: take() moves i past a token it recognises. Order matters in the
    // tests below: YYYY must stay before YYY, HH24 before HH, MONTH before MON and DDD before DD
    // and D, or the shorter token would swallow the start of the longer one.
    for (qsizetype i = 0; i < model.size();) {
        auto take = [&](const char* tok) {
            if (!startsWithCI(model, i, tok)) return false;
            i += static_cast<qsizetype>(strlen(tok));
            return true;
        };
        // Saved before take() moves i, since withCase needs the model's letters as written.
        const QString rest = model.mid(i, 5);
        if (take("FM")) { fill = !fill; continue; }
        if (take("FX")) continue;
        if (take("YYYY") || take("RRRR")) { out += num(d.year(), 4); continue; }
        if (take("YYY")) { out += num(d.year() % 1000, 3); continue; }
        if (take("YY") || take("RR")) { out += num(d.year() % 100, 2); continue; }
        if (take("Y")) { out += QString::number(d.year() % 10); continue; }
        if (take("HH24")) { out += num(t.hour(), 2); continue; }
        if (take("HH12") || take("HH")) { out += num(t.hour() % 12 == 0 ? 12 : t.hour() % 12, 2); continue; }
        if (take("MI")) { out += num(t.minute(), 2); continue; }
        if (take("SSSSS")) { out += num(t.msecsSinceStartOfDay() / 1000, 5); continue; }
        if (take("SS")) { out += num(t.second(), 2); continue; }
        if (take("MM")) { out += num(d.month(), 2); continue; }
        if (take("MONTH")) { out += name(kMonths[d.month() - 1], kLongestMonth, rest); continue; }
        if (take("MON")) { out += withCase(QString::fromUtf8(kMonths[d.month() - 1]).left(3), rest); continue; }
        if (take("DDD")) { out += num(d.dayOfYear(), 3); continue; }
        if (take("DD")) { out += num(d.day(), 2); continue; }
        if (take("DAY")) { out += name(kDays[d.dayOfWeek() - 1], kLongestDay, rest); continue; }
        if (take("DY")) { out += withCase(QString::fromUtf8(kDays[d.dayOfWeek() - 1]).left(3), rest); continue; }
        // Qt counts Sunday as 7, so 7 % 7 + 1 gives 1, and Monday becomes 2.
        if (take("D")) { out += QString::number(d.dayOfWeek() % 7 + 1); continue; }  // Sunday is 1 in Brazil
        if (take("J")) { out += QString::number(d.toJulianDay()); continue; }
        if (take("IW")) { out += num(d.weekNumber(), 2); continue; }
        if (take("WW")) { out += num((d.dayOfYear() - 1) / 7 + 1, 2); continue; }
        if (take("W")) { out += QString::number((d.day() - 1) / 7 + 1); continue; }
        if (take("Q")) { out += QString::number((d.month() - 1) / 3 + 1); continue; }
        if (take("AM") || take("PM")) { out += t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"); continue; }
        if (model[i] == u'"') {
            const qsizetype close = model.indexOf(u'"', i + 1);
            const qsizetype end = close < 0 ? model.size() : close;
            out += model.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        out += model[i++];
    }
    return out;
}

std::optional<platform::DateTime> parseDate(const QString& text, const QString& model) {
    // Parts the model does not name keep these values; with 'YYYY' alone the result is 1 January
    // at midnight.
    int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    qsizetype p = 0;
    // Reads at most maxDigits digits after optional blanks and fails when there are none. So
    // 'DD/MM' accepts '5/3', and 'YYYYMMDD' splits '20240517' by width alone.
    auto readNum = [&](int maxDigits, int& out) {
        while (p < text.size() && text[p] == u' ') ++p;
        qsizetype start = p;
        while (p < text.size() && p - start < maxDigits && text[p].isDigit()) ++p;
        if (p == start) return false;
        out = text.mid(start, p - start).toInt();
        return true;
    };
    for (qsizetype i = 0; i < model.size();) {
        auto take = [&](const char* tok) {
            if (!startsWithCI(model, i, tok)) return false;
            i += static_cast<qsizetype>(strlen(tok));
            return true;
        };
        bool ok = true;
        if (take("FM")) continue;
        // Two-digit years are split at 50: 49 becomes 2049 and 50 becomes 1950.
        if (take("YYYY") || take("RRRR")) ok = readNum(4, year);
        else if (take("YY") || take("RR")) { ok = readNum(2, year); year += year < 50 ? 2000 : 1900; }
        else if (take("HH24") || take("HH12") || take("HH")) ok = readNum(2, hour);
        else if (take("MI")) ok = readNum(2, minute);
        else if (take("SS")) ok = readNum(2, second);
        else if (take("MM")) ok = readNum(2, month);
        else if (take("DD")) ok = readNum(2, day);
        else {
            if (p < text.size()) ++p;  // separators match any character
            ++i;
        }
        if (!ok) return std::nullopt;
    }
    const QDate d(year, month, day);
    const QTime t(hour, minute, second);
    // Ranges are checked only here, once the parts are known, so 31 February or hour 24 gives
    // nothing.
    if (!d.isValid() || !t.isValid()) return std::nullopt;
    return platform::DateTime::fromQDateTime(QDateTime(d, t));
}

}  // namespace plantdb
