// Oracle's built-in functions that SQLite lacks, under their Oracle names.
#include "plantdb/PlantDatabase.h"
#include "plantdb/routines/OracleFormat.h"
#include "plantdb/routines/Routine.h"
#include "platform/Error.h"

#include <QDate>
#include <cmath>

namespace plantdb {
namespace {

using db::Variant;

bool sameValue(const Variant& a, const Variant& b) {
    if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();  // DECODE matches Null with Null
    if (a.isNumeric() && b.isNumeric()) return a.toDouble() == b.toDouble();
    return a.toString() == b.toString();
}

int compareValues(const Variant& a, const Variant& b) {
    if (a.isNumeric() && b.isNumeric()) return a.toDouble() < b.toDouble() ? -1 : (a.toDouble() > b.toDouble() ? 1 : 0);
    return QString::compare(a.toString(), b.toString());
}

/// Decimal and group characters: the session's, unless an argument such as
/// NLS_NUMERIC_CHARACTERS=',.' overrides them.
QString nlsCharacters(const Call& c, int nlsArg) {
    QString nls = c.session.nlsNumericCharacters;
    if (c.argc() > nlsArg && !c.isNull(nlsArg)) {
        const QString a = c.arg(nlsArg).toString();
        const qsizetype q = a.indexOf(u'\'');
        if (q >= 0 && a.size() >= q + 3) nls = a.mid(q + 1, 2);
    }
    return nls.size() < 2 ? QStringLiteral(",.") : nls;
}
QChar nlsDecimal(const Call& c, int nlsArg) { return nlsCharacters(c, nlsArg)[0]; }
QChar nlsGroup(const Call& c, int nlsArg) { return nlsCharacters(c, nlsArg)[1]; }

QString pad(const QString& s, qint64 n, const QString& with, bool left) {
    if (n <= 0) return {};
    if (s.size() >= n) return s.left(n);
    const QString fill = with.isEmpty() ? QStringLiteral(" ") : with;
    QString padding;
    while (padding.size() < n - s.size()) padding += fill;
    padding.truncate(n - s.size());
    return left ? padding + s : s + padding;
}

}  // namespace

void installOracleBuiltins(sqlite3* db, const std::shared_ptr<SessionState>& s) {
    defineRoutine(db, "SYSDATE", 0, s, [](Call& c) { c.result(ServerClock::now()); });
    defineRoutine(db, "USER", 0, s, [](Call& c) { c.result(c.session.user); });

    defineRoutine(db, "NEXTVAL", 1, s, [](Call& c) {
        const QString name = c.arg(0).toString();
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
        for (; i + 1 < c.argc(); i += 2)
            if (sameValue(subject, c.arg(i))) return c.result(c.arg(i + 1));
        c.result(i < c.argc() ? c.arg(i) : Variant());
    }, true);
    defineRoutine(db, "LEAST", -1, s, [](Call& c) {
        Variant best = c.arg(0);
        for (int i = 1; i < c.argc(); ++i) {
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
        c.result(m == 0 ? c.arg(0).toDouble() : std::fmod(c.arg(0).toDouble(), m));
    }, true);

    // TRUNC of a date (a day number) or of a number; a date model truncates to month or year.
    defineRoutine(db, "TRUNC", -1, s, [](Call& c) {
        if (c.isNull(0)) return c.result(Variant());
        const double v = c.arg(0).toDouble();
        if (c.argc() < 2 || c.isNull(1)) return c.result(std::trunc(v));
        const Variant second = c.arg(1);
        const QString model = second.toString().trimmed();
        if (second.type() == db::FieldType::String && !model.isEmpty() && !model.front().isDigit()) {
            const QString m = model.toUpper();
            const QDate d = platform::DateTime{v}.date();
            if (m == QLatin1StringView("MM") || m == QLatin1StringView("MON") || m == QLatin1StringView("MONTH"))
                return c.result(platform::DateTime::fromDate(d.year(), d.month(), 1).days);
            if (m == QLatin1StringView("YYYY") || m == QLatin1StringView("YEAR") || m == QLatin1StringView("YY"))
                return c.result(platform::DateTime::fromDate(d.year(), 1, 1).days);
            return c.result(std::floor(v));
        }
        const double scale = std::pow(10.0, static_cast<double>(second.toInt()));
        c.result(std::trunc(v * scale) / scale);
    }, true);

    defineRoutine(db, "LPAD", -1, s, [](Call& c) {
        if (c.isNull(0)) return c.result(Variant());
        c.result(pad(c.arg(0).toString(), c.arg(1).toInt(), c.argc() > 2 ? c.arg(2).toString() : QString(), true));
    }, true);
    defineRoutine(db, "RPAD", -1, s, [](Call& c) {
        if (c.isNull(0)) return c.result(Variant());
        c.result(pad(c.arg(0).toString(), c.arg(1).toInt(), c.argc() > 2 ? c.arg(2).toString() : QString(), false));
    }, true);

    defineRoutine(db, "TO_NUMBER", -1, s, [](Call& c) {
        if (c.isNull(0)) return c.result(Variant());
        if (c.arg(0).isNumeric()) return c.result(c.arg(0));
        QString t = c.arg(0).toString().trimmed();
        const QChar dec = nlsDecimal(c, 2);
        const QChar grp = nlsGroup(c, 2);
        if (c.argc() > 1) t.remove(grp);
        t.replace(dec, u'.');
        bool ok = false;
        const double v = t.toDouble(&ok);
        if (!ok) throw platform::Error(QStringLiteral("ORA-01722: invalid number"));
        c.result(v);
    }, true);
    defineRoutine(db, "TO_DATE", -1, s, [](Call& c) {
        if (c.isNull(0)) return c.result(Variant());
        if (c.arg(0).isNumeric()) return c.result(c.arg(0));
        const QString model = c.argc() > 1 ? c.arg(1).toString() : c.session.nlsDateFormat;
        const auto d = parseDate(c.arg(0).toString(), model);
        if (!d) throw platform::Error(QStringLiteral("ORA-01858: a non-numeric character was found where a numeric was expected"));
        c.result(d->days);
    }, true);
    defineRoutine(db, "TO_CHAR", -1, s, [](Call& c) {
        if (c.isNull(0)) return c.result(Variant());
        const Variant v = c.arg(0);
        if (c.argc() < 2 || c.isNull(1)) {
            if (v.type() == db::FieldType::Integer || v.type() == db::FieldType::Float)
                return c.result(numberText(v.toDouble(), nlsDecimal(c, 99)));
            return c.result(v.toString());
        }
        const QString model = c.arg(1).toString();
        if (isDateModel(model)) return c.result(formatDate(v.toDateTime(), model));
        c.result(formatNumber(v.toDouble(), model, nlsDecimal(c, 2), nlsGroup(c, 2)));
    }, true);
    defineRoutine(db, "ADD_MONTHS", 2, s, [](Call& c) {
        if (c.isNull(0)) return c.result(Variant());
        const platform::DateTime d{c.arg(0).toDouble()};
        const QDateTime moved = d.toQDateTime().addMonths(static_cast<int>(c.arg(1).toInt()));
        c.result(platform::DateTime::fromQDateTime(moved).days);
    }, true);
    defineRoutine(db, "LAST_DAY", 1, s, [](Call& c) {
        if (c.isNull(0)) return c.result(Variant());
        const platform::DateTime d{c.arg(0).toDouble()};
        const QDate q = d.date();
        c.result(d.days + (q.daysInMonth() - q.day()));
    }, true);
}

}  // namespace plantdb
