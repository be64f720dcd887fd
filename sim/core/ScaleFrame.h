#pragma once
// How a simulated scale writes one reading.
//
// A frame is: start character (code, 0 = none) + body + end character (code, 0 = none).
// The body is a template in which "{S}" is the stability character and "{W}" the weight
// field; everything else is sent as written. The weight field is right-aligned and
// zero-padded to `width` characters, with `decimals` implied decimal places; with
// `decimalPoint` the point is written too (and counts in the width). A negative weight
// carries a "-" in front of its digits.
//
// The default is the demo station's indicator: STX "E 021.350 kg" ETX, 'E' stable and
// 'I' moving, the weight in positions 3-9 of the message with 3 decimals.
#include <QByteArray>
#include <QChar>
#include <QString>

namespace sim {

struct ScaleFrameLayout {
    int startChar = 0x02;
    int endChar = 0x03;
    QString body = QStringLiteral("{S} {W} kg");
    int width = 7;
    int decimals = 3;
    bool decimalPoint = true;
    QChar stableChar = u'E';
    QChar movingChar = u'I';

    /// The weight field for a weight in kilograms.
    QString weightField(double kg) const;
    /// The body for a reading (what the station's decoder sees as the message).
    QString message(double kg, bool stable) const;
    /// The whole frame as sent on the line.
    QByteArray frame(double kg, bool stable) const;
    /// Positions (from 1) in the message, for the station's parameters; 0 when absent.
    int weightPosition() const;
    int stabilityPosition() const;
    int messageLength() const;
    /// The station parameters that decode this layout, as "COLUMN=value" pairs.
    QString suggestedParameters() const;
};

/// C-style escapes of the command line (\r \n \t \\ \xHH) turned into characters.
QString unescape(const QString& text);

}  // namespace sim
