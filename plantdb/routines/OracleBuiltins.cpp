// Oracle's built-in functions that SQLite lacks, under their Oracle names.
#include "plantdb/PlantDatabase.h"
#include "plantdb/routines/OracleFormat.h"
#include "plantdb/routines/Routine.h"
#include "platform/Error.h"

#include <QDate>
#include <QRegularExpression>
#include <cmath>

namespace plantdb {
namespace {

using db::Variant;

// Two numbers match by value whatever their storage type, so integer 1 equals float 1.0. As soon
// as one side is not numeric, both are compared as text, exactly and case-sensitively.
bool sameValue(const Variant& a, const Variant& b) {
    if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();  // DECODE matches Null with Null
    if (a.isNumeric() && b.isNumeric()) return a.toDouble() == b.toDouble();
    return a.toString() == b.toString();
}

// Order for LEAST and GREATEST: by value when both sides are numbers, otherwise by character code,
// so the texts '10' and '9' sort with '10' first. Callers rule out Null before they get here.
int compareValues(const Variant& a, const Variant& b) {
    if (a.isNumeric() && b.isNumeric()) return a.toDouble() < b.toDouble() ? -1 : (a.toDouble() > b.toDouble() ? 1 : 0);
    return QString::compare(a.toString(), b.toString());
}

/// The decimal and group characters: the session's, or those of an argument such as
/// NLS_NUMERIC_CHARACTERS=',.' (decimal first, then group).
QString numericCharacters(const Call& c, int nlsArg) {
    // An NLS argument that is absent or Null means the session's setting. Index 99 is passed where
    // a function has no such argument and wants the session's characters.
    if (c.argc() <= nlsArg || c.isNull(nlsArg)) return c.session.nlsNumericCharacters;
    static const QRegularExpression re(QStringLiteral("^\\s*NLS_NUMERIC_CHARACTERS\\s*=\\s*'(.)(.)'\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(c.arg(nlsArg).toString());
    if (!m.hasMatch() || m.captured(1) == m.captured(2))
        throw platform::Error(QStringLiteral("ORA-12702: invalid NLS parameter string used in SQL function"));
    return m.captured(1) + m.captured(2);
}

QChar nlsDecimal(const Call& c, int nlsArg) {
    const QString nls = numericCharacters(c, nlsArg);
    // An empty setting falls back to the comma here and to the point in nlsGroup, which also
    // covers a setting of a single character.
    return nls.isEmpty() ? QChar(u',') : nls[0];
}

QChar nlsGroup(const Call& c, int nlsArg) {
    const QString nls = numericCharacters(c, nlsArg);
    return nls.size() < 2 ? QChar(u'.') : nls[1];
}

/// Oracle reads the empty string as Null.
bool nullOrEmpty(const Call& c, int i) {
    const Variant v = c.arg(i);
    return v.isNull() || (v.type() == db::FieldType::String && v.toString().isEmpty());
}

/// A value as text the way Oracle converts it implicitly (numbers with the session's decimal).
QString implicitText(const Call& c, int i) {
    const Variant v = c.arg(i);
    return v.isNumeric() ? numberText(v.toDouble(), nlsDecimal(c, 99)) : v.toString();
}

/// LPAD/RPAD: Null for a Null or empty text or a length below 1; a longer text is cut.
void pad(Call& c, bool left) {
    // A missing fill means a blank, but one given as Null or empty makes the result Null. The test
    // also guards the padding loop below, which would not end with an empty fill.
    if (nullOrEmpty(c, 0) || c.isNull(1) || (c.argc() > 2 && nullOrEmpty(c, 2))) return c.result(Variant());
    const double length = std::trunc(c.arg(1).toDouble());
    if (length < 1) return c.result(Variant());
    const auto n = static_cast<qsizetype>(std::min(length, 32767.0));
    const QString s = implicitText(c, 0);
    // LPAD cuts on the right as well: 'abcdef' at length 3 gives 'abc' in both functions.
    if (s.size() >= n) return c.result(s.left(n));
    const QString fill = c.argc() > 2 ? c.arg(2).toString() : QStringLiteral(" ");
    // Whole copies of the fill are added and the surplus is cut. LPAD('7', 4, 'ab') needs 3
    // characters, collects 'abab', keeps 'aba' and returns 'aba7'.
    QString padding;
    while (padding.size() < n - s.size()) padding += fill;
    padding.truncate(n - s.size());
    c.result(left ? padding + s : s + padding);
}

}  // namespace

// An argument count of -1 accepts any number, so those routines work from argc. The closing true
// marks a routine as deterministic, which lets the engine reuse a result for equal arguments; the
// clock and the sequence routines must stay without it.
void installOracleBuiltins(sqlite3* db, const std::shared_ptr<SessionState>& s) {
    defineRoutine(db, "SYSDATE", 0, s, [](Call& c) { c.result(c.session.serverClock()); });
    defineRoutine(db, "USER", 0, s, [](Call& c) { c.result(c.session.user); });

    defineRoutine(db, "NEXTVAL", 1, s, [](Call& c) {
        const QString name = c.arg(0).toString();
        // The row is raised first and read afterwards, so LAST_VALUE 41 with INCREMENT_BY 1
        // returns 42. An unknown name updates nothing without failing; the Null from the SELECT is
        // what reveals it.
        runSql(c.database(),
               QStringLiteral("UPDATE PLANT_SEQUENCES SET LAST_VALUE = LAST_VALUE + INCREMENT_BY WHERE NAME = ?1"),
               {name});
        const Variant v = querySingle(c.database(), QStringLiteral("SELECT LAST_VALUE FROM PLANT_SEQUENCES WHERE NAME = ?1"),
                                      {name});
        if (v.isNull()) throw platform::Error(QStringLiteral("ORA-02289: sequence does not exist"));
        c.session.packageVariables.insert(QStringLiteral("CURRVAL:") + name.toUpper(), v);
        c.result(v);
    });
    defineRoutine(db, "CURRVAL", 1, s, [](Call& c) {
        const QString key = QStringLiteral("CURRVAL:") + c.arg(0).toString().toUpper();
        // Only a number that NEXTVAL drew in this session counts. The table is not consulted,
        // since another session may have moved it on.
        if (!c.session.packageVariables.contains(key))
            throw platform::Error(QStringLiteral("ORA-08002: sequence CURRVAL is not yet defined in this session"));
        c.result(c.session.packageVariables.value(key));
    });

    // The engine's own UPPER/LOWER know only ASCII; the plant's names carry accents.
    defineRoutine(db, "UPPER", 1, s, [](Call& c) { c.result(c.isNull(0) ? Variant() : Variant(c.arg(0).toString().toUpper())); }, true);
    defineRoutine(db, "LOWER", 1, s, [](Call& c) { c.result(c.isNull(0) ? Variant() : Variant(c.arg(0).toString().toLower())); }, true);

    defineRoutine(db, "NVL", 2, s, [](Call& c) { c.result(c.isNull(0) ? c.arg(1) : c.arg(0)); }, true);
    defineRoutine(db, "NVL2", 3, s, [](Call& c) { c.result(c.isNull(0) ? c.arg(2) : c.arg(1)); }, true);
    defineRoutine(db, "DECODE", -1, s, [](Call& c) {
        const Variant subject = c.arg(0);
        int i = 1;
        // Pairs of search and result start at 1. With 6 arguments the loop tries 1 and 3 and stops
        // at 5, which is the default; with 5 it also stops at 5, but nothing is there and the
        // result is Null.
        for (; i + 1 < c.argc(); i += 2)
            if (sameValue(subject, c.arg(i))) return c.result(c.arg(i + 1));
        c.result(i < c.argc() ? c.arg(i) : Variant());
    }, true);
    defineRoutine(db, "LEAST", -1, s, [](Call& c) {
        Variant best = c.arg(0);
        for (int i = 1; i < c.argc(); ++i) {
            // One Null makes the whole result Null. The strict comparison below keeps the earlier
            // of two equal values, and a single argument skips the loop and comes back as it is.
            if (c.isNull(i) || best.isNull()) return c.result(Variant());
            if (compareValues(c.arg(i), best) < 0) best = c.arg(i);
        }
        c.result(best);
    }, true);
    defineRoutine(db, "GREATEST", -1, s, [](Call& c) {
        Variant best = c.arg(0);
        for (int i = 1; i < c.argc(); ++i) {
            if (c.isNull(i) || best.isNull()) return c.result(Variant());
            if (compareValues(c.arg(i), best) > 0) best = c.arg(i);
        }
        c.result(best);
    }, true);
    defineRoutine(db, "MOD", 2, s, [](Call& c) {
        if (c.isNull(0) || c.isNull(1)) return c.result(Variant());
        const double m = c.arg(1).toDouble();
        // A zero divisor returns the dividend, as in Oracle. fmod keeps the dividend's sign, so
        // MOD(-7, 3) is -1.
        c.result(m == 0 ? c.arg(0).toDouble() : std::fmod(c.arg(0).toDouble(), m));
    }, true);

    // TRUNC of a date (a day number) or of a number; a date model truncates to month or year.
    defineRoutine(db, "TRUNC", -1, s, [](Call& c) {
        if (c.isNull(0)) return c.result(Variant());
        const double v = c.arg(0).toDouble();
        if (c.argc() < 2 || c.isNull(1)) return c.result(std::trunc(v));
        const Variant second = c.arg(1);
        const QString model = second.toString().trimmed();
        // The second argument decides the meaning: text that begins with something other than a
        // digit is a date model, while a number, or a text such as '2', is a count of decimals.
        if (second.type() == db::FieldType::String && !model.isEmpty() && !model.front().isDigit()) {
            const QString m = model.toUpper();
            const QDate d = platform::DateTime{v}.date();
            if (m == QLatin1StringView("MM") || m == QLatin1StringView("MON") || m == QLatin1StringView("MONTH"))
                return c.result(platform::DateTime::fromDate(d.year(), d.month(), 1).days);
            if (m == QLatin1StringView("YYYY") || m == QLatin1StringView("YEAR") || m == QLatin1StringView("YY"))
                return c.result(platform::DateTime::fromDate(d.year(), 1, 1).days);
            return c.result(std::floor(v));
        }
        // TRUNC(123.456, 2) scales to 12345.6, cuts to 12345 and returns 123.45. A negative count
        // works to the left of the point: with -1 the result is 120.
        const double scale = std::pow(10.0, static_cast<double>(second.toInt()));
        c.result(std::trunc(v * scale) / scale);
    }, true);

    defineRoutine(db, "LPAD", -1, s, [](Call& c) { pad(c, true); }, true);
    defineRoutine(db, "RPAD", -1, s, [](Call& c) { pad(c, false); }, true);
    // Oracle's one-argument TRIM: blanks only, numbers as the session writes them, and a
    // text left empty is Null. The engine's two-argument form stays as it is.
    defineRoutine(db, "TRIM", 1, s, [](Call& c) {
        if (c.isNull(0)) return c.result(Variant());
        const QString t = implicitText(c, 0);
        qsizetype b = 0, e = t.size();
        while (b < e && t[b] == u' ') ++b;
        while (e > b && t[e - 1] == u' ') --e;
        if (e == b) return c.result(Variant());
        c.result(t.mid(b, e - b));
    }, true);

    defineRoutine(db, "TO_NUMBER", -1, s, [](Call& c) {
        if (c.isNull(0)) return c.result(Variant());
        if (c.arg(0).isNumeric()) return c.result(c.arg(0));
        QString t = c.arg(0).toString().trimmed();
        const QChar dec = nlsDecimal(c, 2);
        const QChar grp = nlsGroup(c, 2);
        // Group marks go before the decimal becomes a point, because the group mark may be the
        // point itself: with ',.' the text '1.234,56' becomes '1234,56' and then '1234.56'. In the
        // other order the decimal would be removed too.
        if (c.argc() > 1) t.remove(grp);
        t.replace(dec, u'.');
        bool ok = false;
        const double v = t.toDouble(&ok);
        if (!ok) throw platform::Error(QStringLiteral("ORA-01722: invalid number"));
        c.result(v);
    }, true);
    defineRoutine(db, "TO_DATE", -1, s, [](Call& c) {
        if (c.isNull(0)) return c.result(Variant());
        // A date travels through the engine as a day number, so a numeric argument is taken as a
        // date already.
        if (c.arg(0).isNumeric()) return c.result(c.arg(0));
        const QString model = c.argc() > 1 ? c.arg(1).toString() : c.session.nlsDateFormat;
        const auto d = parseDate(c.arg(0).toString(), model);
        if (!d) throw platform::Error(QStringLiteral("ORA-01858: a non-numeric character was found where a numeric was expected"));
        c.result(d->days);
    }, true);
    defineRoutine(db, "TO_CHAR", -1, s, [](Call& c) {
        if (c.isNull(0)) return c.result(Variant());
        const Variant v = c.arg(0);
        if (c.argc() < 2) {
            if (v.isNumeric()) return c.result(numberText(v.toDouble(), nlsDecimal(c, 99)));
            return c.result(v.toString());
        }
        // A Null (or empty) model gives Null, as on the plant's server.
        if (nullOrEmpty(c, 1)) return c.result(Variant());
        const QString model = c.arg(1).toString();
        // The model, not the value, chooses the branch, because a date arrives as a plain number:
        // 'DD/MM/YYYY' formats it as a date, '990D00' as a number.
        if (isDateModel(model)) return c.result(formatDate(v.toDateTime(), model));
        c.result(formatNumber(v.toDouble(), model, nlsDecimal(c, 2), nlsGroup(c, 2)));
    }, true);
    defineRoutine(db, "ADD_MONTHS", 2, s, [](Call& c) {
        if (c.isNull(0)) return c.result(Variant());
        const platform::DateTime d{c.arg(0).toDouble()};
        // addMonths lowers a day that the target month lacks, so 31 January plus 1 gives the last
        // day of February. The time of day is kept.
        const QDateTime moved = d.toQDateTime().addMonths(static_cast<int>(c.arg(1).toInt()));
        c.result(platform::DateTime::fromQDateTime(moved).days);
    }, true);
    defineRoutine(db, "LAST_DAY", 1, s, [](Call& c) {
        if (c.isNull(0)) return c.result(Variant());
        const platform::DateTime d{c.arg(0).toDouble()};
        const QDate q = d.date();
        // Whole days are added to the original value, so the time of day survives: the 10th of a
        // 30-day month moves on by 20.
        c.result(d.days + (q.daysInMonth() - q.day()));
    }, true);
}

}  // namespace plantdb
