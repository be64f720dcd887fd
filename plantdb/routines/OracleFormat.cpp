#include "plantdb/routines/OracleFormat.h"

#include <QDate>
#include <cmath>

namespace plantdb {
namespace {

const char* const kMonths[] = {"JANEIRO", "FEVEREIRO", "MARÇO",    "ABRIL",   "MAIO",     "JUNHO",
                               "JULHO",   "AGOSTO",    "SETEMBRO", "OUTUBRO", "NOVEMBRO", "DEZEMBRO"};
const char* const kDays[] = {"SEGUNDA-FEIRA", "TERÇA-FEIRA", "QUARTA-FEIRA", "QUINTA-FEIRA",
                             "SEXTA-FEIRA",   "SÁBADO",      "DOMINGO"};

bool startsWithCI(const QString& s, qsizetype at, const char* token) {
    return s.mid(at, static_cast<qsizetype>(strlen(token))).compare(QLatin1StringView(token), Qt::CaseInsensitive) == 0;
}

/// Oracle keeps the case of the model's first letters: Mon -> Jan, MON -> JAN, mon -> jan.
QString withCase(const QString& word, const QString& modelToken) {
    if (modelToken.size() >= 2 && modelToken[0].isUpper() && modelToken[1].isUpper()) return word.toUpper();
    if (!modelToken.isEmpty() && modelToken[0].isUpper()) return word.left(1).toUpper() + word.mid(1).toLower();
    return word.toLower();
}

}  // namespace

bool isDateModel(const QString& model) {
    const QString m = model.toUpper();
    for (const char* t : {"YY", "MM", "DD", "HH", "MI", "SS", "MON", "DY", "RR"})
        if (m.contains(QLatin1StringView(t))) return true;
    return false;
}

QString numberText(double value, QChar decimal) {
    QString s = std::fabs(value - std::round(value)) < 1e-12 && std::fabs(value) < 1e15
                    ? QString::number(static_cast<qint64>(std::llround(value)))
                    : QString::number(value, 'g', 15);
    if (s.startsWith(QLatin1StringView("0."))) s.remove(0, 1);
    else if (s.startsWith(QLatin1StringView("-0."))) s.remove(1, 1);
    s.replace(u'.', decimal);
    return s;
}

QString formatNumber(double value, const QString& modelIn, QChar decimal, QChar group) {
    QString model = modelIn;
    bool fill = false;
    if (model.startsWith(QLatin1StringView("FM"), Qt::CaseInsensitive)) {
        fill = true;
        model = model.mid(2);
    }
    bool leadingS = false;
    if (model.startsWith(u'S') || model.startsWith(u's')) {
        leadingS = true;
        model = model.mid(1);
    }
    const qsizetype point = [&] {
        for (qsizetype i = 0; i < model.size(); ++i)
            if (model[i] == u'.' || model[i] == u'D' || model[i] == u'd') return i;
        return qsizetype(-1);
    }();
    const QString intModel = point < 0 ? model : model.left(point);
    const QString fracModel = point < 0 ? QString() : model.mid(point + 1);
    int fracDigits = 0;
    for (QChar c : fracModel)
        if (c == u'9' || c == u'0') ++fracDigits;

    const bool negative = value < 0;
    const double scaled = std::round(std::fabs(value) * std::pow(10.0, fracDigits));
    QString digits = QString::number(scaled, 'f', 0);
    while (digits.size() <= fracDigits) digits.prepend(u'0');
    QString intDigits = digits.left(digits.size() - fracDigits);
    const QString fracDigitsText = digits.right(fracDigits);
    if (intDigits == QLatin1StringView("0")) intDigits.clear();

    int intSlots = 0;
    for (QChar c : intModel)
        if (c == u'9' || c == u'0') ++intSlots;
    if (intDigits.size() > intSlots) return QString(model.size() + 1, u'#');

    // Integer part, right to left.
    QString intOut;
    qsizetype d = intDigits.size() - 1;
    for (qsizetype i = intModel.size() - 1; i >= 0; --i) {
        const QChar c = intModel[i];
        if (c == u'9' || c == u'0') {
            if (d >= 0) intOut.prepend(intDigits[d--]);
            else intOut.prepend(c == u'0' ? u'0' : u' ');
        } else if (c == u',' || c == u'G' || c == u'g') {
            intOut.prepend(d >= 0 ? group : u' ');
        } else {
            intOut.prepend(c);
        }
    }
    // A '0' anywhere to the left forces zeros from there to the right.
    const qsizetype firstZero = intModel.indexOf(u'0');
    if (firstZero >= 0) {
        for (qsizetype i = firstZero; i < intOut.size(); ++i)
            if (intOut[i] == u' ') intOut[i] = (intModel[i] == u',' || intModel[i].toUpper() == u'G') ? group : u'0';
    }
    // One leading position for the sign.
    qsizetype firstDigit = 0;
    while (firstDigit < intOut.size() && intOut[firstDigit] == u' ') ++firstDigit;
    const QChar sign = negative ? u'-' : (leadingS ? u'+' : u' ');
    QString out = intOut.left(firstDigit) + sign + intOut.mid(firstDigit);

    if (point >= 0) {
        QString frac;
        qsizetype k = 0;
        for (QChar c : fracModel) {
            if (c == u'9' || c == u'0') frac += fracDigitsText[k++];
            else frac += c;
        }
        if (fill) {
            // Fill mode drops the zeros that only '9' positions asked for.
            qsizetype keep = frac.size();
            while (keep > 0 && fracModel[keep - 1] == u'9' && frac[keep - 1] == u'0') --keep;
            frac = frac.left(keep);
        }
        out += decimal + frac;
    }
    if (fill || (leadingS && !negative)) out = out.trimmed();
    if (leadingS && !negative && !out.startsWith(u'+')) out.prepend(u'+');
    return out;
}

QString formatDate(platform::DateTime value, const QString& model) {
    const QDateTime dt = value.toQDateTime();
    const QDate d = dt.date();
    const QTime t = dt.time();
    QString out;
    bool fill = false;
    auto num = [&](int v, int width) { return fill ? QString::number(v) : QString::number(v).rightJustified(width, u'0'); };
    for (qsizetype i = 0; i < model.size();) {
        auto take = [&](const char* tok) {
            if (!startsWithCI(model, i, tok)) return false;
            i += static_cast<qsizetype>(strlen(tok));
            return true;
        };
        const QString rest = model.mid(i, 5);
        if (take("FM")) { fill = !fill; continue; }
        if (take("YYYY") || take("RRRR")) { out += num(d.year(), 4); continue; }
        if (take("YYY")) { out += num(d.year() % 1000, 3); continue; }
        if (take("YY") || take("RR")) { out += num(d.year() % 100, 2); continue; }
        if (take("HH24")) { out += num(t.hour(), 2); continue; }
        if (take("HH12") || take("HH")) { out += num(t.hour() % 12 == 0 ? 12 : t.hour() % 12, 2); continue; }
        if (take("MI")) { out += num(t.minute(), 2); continue; }
        if (take("SSSSS")) { out += num(t.msecsSinceStartOfDay() / 1000, 5); continue; }
        if (take("SS")) { out += num(t.second(), 2); continue; }
        if (take("MM")) { out += num(d.month(), 2); continue; }
        if (take("MONTH")) { out += withCase(QString::fromUtf8(kMonths[d.month() - 1]), rest); continue; }
        if (take("MON")) { out += withCase(QString::fromUtf8(kMonths[d.month() - 1]).left(3), rest); continue; }
        if (take("DDD")) { out += num(d.dayOfYear(), 3); continue; }
        if (take("DD")) { out += num(d.day(), 2); continue; }
        if (take("DAY")) { out += withCase(QString::fromUtf8(kDays[d.dayOfWeek() - 1]), rest); continue; }
        if (take("DY")) { out += withCase(QString::fromUtf8(kDays[d.dayOfWeek() - 1]).left(3), rest); continue; }
        if (take("D")) { out += QString::number(d.dayOfWeek() % 7 + 1); continue; }
        if (take("IW")) { out += num(d.weekNumber(), 2); continue; }
        if (take("WW")) { out += num((d.dayOfYear() - 1) / 7 + 1, 2); continue; }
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
    int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    qsizetype p = 0;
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
    if (!d.isValid() || !t.isValid()) return std::nullopt;
    return platform::DateTime::fromQDateTime(QDateTime(d, t));
}

}  // namespace plantdb
