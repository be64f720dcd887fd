#include "platform/db/Variant.h"

#include "platform/Error.h"

#include <QDateTime>
#include <cmath>

namespace db {

// The case numbers are positions in Storage, so reordering its alternatives means renumbering
// here; Null is index 0 and reports Unknown.
FieldType Variant::type() const {
    switch (value_.index()) {
    case 1: return FieldType::Integer;
    case 2: return FieldType::Float;
    case 3: return FieldType::String;
    case 4: return FieldType::DateTime;
    case 5: return FieldType::Blob;
    default: return FieldType::Unknown;
    }
}

QString numberToText(double v) {
    // Below 9.0e15 a double still holds each whole number exactly and fits qint64, so 1234.0
    // prints as "1234" and not in exponent form.
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9.0e15)
        return QString::number(static_cast<qint64>(v));
    return QString::number(v, 'g', 15);
}

double textToNumber(const QString& text) {
    QString t = text.trimmed();
    // Commas become dots, so "3,5" reads as 3.5, but "1.234,5" becomes "1.234.5" and throws.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok) throw platform::Error(QStringLiteral("'%1' is not a valid number").arg(text));
    return v;
}

bool parseDateTime(const QString& text, DateTime& out) {
    static const char* const formats[] = {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss",
                                          "yyyy-MM-ddTHH:mm:ss",     "yyyy-MM-dd",
                                          "dd/MM/yyyy HH:mm:ss",     "dd/MM/yyyy HH:mm",
                                          "dd/MM/yyyy"};
    const QString t = text.trimmed();
    // The first pattern matching the whole text wins; slashed dates are day first, so "05/03/2024"
    // is 5 March. On failure out is untouched.
    for (const char* f : formats) {
        const QDateTime dt = QDateTime::fromString(t, QString::fromLatin1(f));
        if (dt.isValid()) {
            out = DateTime::fromQDateTime(dt);
            return true;
        }
    }
    return false;
}

QString Variant::toString() const {
    return std::visit(
        [](const auto& v) -> QString {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) return {};
            else if constexpr (std::is_same_v<T, qint64>) return QString::number(v);
            else if constexpr (std::is_same_v<T, double>) return numberToText(v);
            else if constexpr (std::is_same_v<T, QString>) return v;
            else if constexpr (std::is_same_v<T, DateTime>) return platform::dateTimeToStr(v);
            else return QString::fromUtf8(v);
        },
        value_);
}

double Variant::toDouble() const {
    return std::visit(
        [](const auto& v) -> double {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) return 0.0;
            else if constexpr (std::is_same_v<T, qint64>) return static_cast<double>(v);
            else if constexpr (std::is_same_v<T, double>) return v;
            else if constexpr (std::is_same_v<T, QString>) return v.trimmed().isEmpty() ? 0.0 : textToNumber(v);
            else if constexpr (std::is_same_v<T, DateTime>) return v.days;
            else return textToNumber(QString::fromUtf8(v));
        },
        value_);
}

qint64 Variant::toInt() const {
    // Integers skip the double detour, which would round values beyond 2^53.
    if (const auto* i = std::get_if<qint64>(&value_)) return *i;
    const double d = toDouble();
    if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
        throw platform::Error(QStringLiteral("'%1' is not a valid integer").arg(toString()));
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    return static_cast<qint64>(std::llround(d));
}

DateTime Variant::toDateTime() const {
    if (const auto* d = std::get_if<DateTime>(&value_)) return *d;
    if (const auto* s = std::get_if<QString>(&value_)) {
        DateTime out;
        if (s->trimmed().isEmpty()) return out;
        if (parseDateTime(*s, out)) return out;
        throw platform::Error(QStringLiteral("'%1' is not a valid date").arg(*s));
    }
    // Numbers are taken as a day count, and Null as zero days.
    return {toDouble()};
}

QByteArray Variant::toBytes() const {
    if (const auto* b = std::get_if<QByteArray>(&value_)) return *b;
    return toString().toUtf8();
}

}  // namespace db
