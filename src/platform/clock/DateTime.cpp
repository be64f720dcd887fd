/*
 * Converts between Qt dates and a double that counts days from 1899-12-30, with the date in its
 * whole part and the time of day in its fraction. Text output goes through toQDateTime(), using a
 * process-wide short date format that a mutex guards.
 */
#include "platform/clock/DateTime.h"

#include <cmath>
#include <mutex>

namespace platform {
namespace {
// 1899-12-30 as a Julian day: a constant, so that other files' static initialisers, which
// may run before this file's, count from it too.
constexpr qint64 kEpochJulianDay = 2415019;
constexpr double kMsecPerDay = 86400000.0;

std::mutex gFormatMutex;
QString gShortDateFormat = QStringLiteral("dd/MM/yyyy");
}  // namespace

DateTime DateTime::fromQDateTime(const QDateTime& dt) {
    // An invalid date counts as day 0, not as an error.
    const qint64 dayNumber = dt.date().isValid() ? dt.date().toJulianDay() - kEpochJulianDay : 0;
    const double frac = dt.time().msecsSinceStartOfDay() / kMsecPerDay;
    return {static_cast<double>(dayNumber) + frac};
}

DateTime DateTime::fromDate(int year, int month, int day, int hour, int minute, int second,
                            int msec) {
    return fromQDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec)));
}

QDate DateTime::date() const {
    // Floor, not truncation, keeps negative values right: -0.25 is 18:00 on 1899-12-29.
    return QDate::fromJulianDay(kEpochJulianDay + static_cast<qint64>(std::floor(days)));
}

QTime DateTime::time() const {
    const double frac = days - std::floor(days);
    auto ms = static_cast<int>(std::llround(frac * kMsecPerDay));
    // Rounding can reach 24:00, which QTime does not accept. date() does not carry into the next
    // day, so the time stays at 23:59:59.999 to match it.
    if (ms >= 86400000) ms = 86399999;
    return QTime::fromMSecsSinceStartOfDay(ms);
}

QDateTime DateTime::toQDateTime() const {
    // Rounding to the millisecond may carry into the next day.
    const double whole = std::floor(days);
    qint64 ms = std::llround((days - whole) * kMsecPerDay);
    QDate d = QDate::fromJulianDay(kEpochJulianDay + static_cast<qint64>(whole));
    if (ms >= 86400000) {
        d = d.addDays(1);
        ms -= 86400000;
    }
    return QDateTime(d, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

DateTime DateTime::dateOnly() const { return {std::floor(days)}; }

QString DateTime::format(const QString& qtFormat) const {
    return toQDateTime().toString(qtFormat);
}

QString shortDateFormat() {
    std::lock_guard lock(gFormatMutex);
    return gShortDateFormat;
}

void setShortDateFormat(const QString& qtFormat) {
    std::lock_guard lock(gFormatMutex);
    gShortDateFormat = qtFormat;
}

QString dateToStr(DateTime dt) { return dt.format(shortDateFormat()); }

QString dateTimeToStr(DateTime dt) {
    // A whole number is midnight exactly, and is shown as a date without a time.
    if (dt.days == std::floor(dt.days)) return dateToStr(dt);
    return dt.format(shortDateFormat() + QStringLiteral(" HH:mm:ss"));
}

}  // namespace platform
