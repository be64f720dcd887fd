#pragma once
// Oracle's format models for numbers and dates, as TO_CHAR and TO_DATE read them.
#include "platform/clock/DateTime.h"

#include <QString>
#include <optional>

namespace plantdb {

/// TO_CHAR(number, model) with the decimal and group characters given ("," and "." at the plant).
QString formatNumber(double value, const QString& model, QChar decimal, QChar group);
/// TO_CHAR(number) without a model.
QString numberText(double value, QChar decimal);
/// TO_CHAR(date, model).
QString formatDate(platform::DateTime value, const QString& model);
/// TO_DATE(text, model); nothing when the text does not fit the model.
std::optional<platform::DateTime> parseDate(const QString& text, const QString& model);
/// Whether a model is a date model (rather than a number model).
bool isDateModel(const QString& model);

}  // namespace plantdb
