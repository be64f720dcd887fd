#pragma once
// A point in time as the plant's systems count it: days since 1899-12-30, the time of
// day as the fraction. Arithmetic in days (server time + 0.125 = three hours later)
// works directly, and the database stores the same number.
#include <QDateTime>
#include <QString>
#include <compare>

namespace platform {

struct DateTime {
    double days = 0.0;

    static DateTime fromQDateTime(const QDateTime& dt);
    static DateTime fromDate(int year, int month, int day, int hour = 0, int minute = 0,
                             int second = 0, int msec = 0);
    QDateTime toQDateTime() const;
    QDate date() const;
    QTime time() const;
    DateTime dateOnly() const;
    /// Text with an explicit Qt format, e.g. "dd/MM/yyyy HH:mm:ss".
    QString format(const QString& qtFormat) const;

    DateTime operator+(double d) const { return {days + d}; }
    DateTime operator-(double d) const { return {days - d}; }
    double operator-(DateTime o) const { return days - o.days; }
    auto operator<=>(const DateTime&) const = default;
};

/// The process-wide short date format ("dd/mm/yyyy" once the plug-in is loaded).
QString shortDateFormat();
void setShortDateFormat(const QString& qtFormat);
/// A date as text in the short date format; with its time when it has one.
QString dateToStr(DateTime dt);
QString dateTimeToStr(DateTime dt);

}  // namespace platform
