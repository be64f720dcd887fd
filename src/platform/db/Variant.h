#pragma once
// A Null-aware database value.
#include "platform/clock/DateTime.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <variant>

namespace db {

using platform::DateTime;

enum class FieldType { Unknown, String, Integer, Float, DateTime, Blob };

class Variant {
public:
    Variant() = default;
    Variant(std::nullptr_t) {}
    Variant(int v) : value_(static_cast<qint64>(v)) {}
    Variant(qint64 v) : value_(v) {}
    Variant(double v) : value_(v) {}
    Variant(const QString& v) : value_(v) {}
    Variant(QString&& v) : value_(std::move(v)) {}
    Variant(const char* v) : value_(QString::fromUtf8(v)) {}
    Variant(DateTime v) : value_(v) {}
    Variant(const QByteArray& v) : value_(v) {}
    Variant(QByteArray&& v) : value_(std::move(v)) {}

    static Variant null() { return {}; }

    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
    FieldType type() const;
    bool isNumeric() const { return type() == FieldType::Integer || type() == FieldType::Float; }

    /// Conversions follow the query component's rules: Null reads as empty/zero,
    /// text that is not a number fails with an error naming the text.
    QString toString() const;
    qint64 toInt() const;
    double toDouble() const;
    DateTime toDateTime() const;
    QByteArray toBytes() const;
    bool toBool() const { return toInt() != 0; }

    bool operator==(const Variant& o) const { return value_ == o.value_; }

    using Storage = std::variant<std::monostate, qint64, double, QString, DateTime, QByteArray>;
    const Storage& storage() const { return value_; }

private:
    Storage value_;
};

/// Number to text with a dot; integers without a fractional part.
QString numberToText(double v);
/// Text to number accepting a comma or a dot as decimal separator. Throws on junk.
double textToNumber(const QString& text);
/// Date-time text in the forms the layer writes or the operator types.
bool parseDateTime(const QString& text, DateTime& out);

}  // namespace db
