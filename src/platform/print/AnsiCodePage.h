#pragma once
// The workstation's ANSI code page (Windows-1252 at the plants): the code page of
// field-layout print files and of the text they send to a printer port.
#include <QByteArray>
#include <QString>

namespace platform::print {

/// Characters the code page lacks become '?', as the workstation converts them.
QByteArray toAnsi(const QString& text);
QString fromAnsi(const QByteArray& bytes);

}  // namespace platform::print
