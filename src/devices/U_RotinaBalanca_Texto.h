#pragma once
// Text and number conversions of the device routines, with the process's number
// format (QLocale's default: a decimal comma on the plant's workstations). QtCore only,
// so the scale decoder builds on its own (fuzz targets).
#include <QString>

namespace devices {

/// The text with every character other than 0 to 9 removed.
QString SomenteNumeros(const QString& texto);

/// A number typed or received as text. Under a decimal comma the dots are thousands
/// separators and are dropped; text that does not convert yields the default.
double TextoParaReal(const QString& texto, double padrao);

/// Text to number with the process's format: surrounding blanks allowed, no thousands
/// separators, finite values only. False when the text is not such a number.
bool TextoParaNumero(const QString& texto, double& valor);

/// A number as the process writes it in its shortest form, without thousands separators.
QString NumeroParaTexto(double valor);

}  // namespace devices
