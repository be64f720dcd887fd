#include "devices/U_RotinaBalanca_Texto.h"

#include <QLocale>
#include <cmath>

namespace devices {

QString SomenteNumeros(const QString& texto) {
    QString digitos;
    digitos.reserve(texto.size());
    for (const QChar c : texto)
        if (c >= u'0' && c <= u'9') digitos += c;
    return digitos;
}

bool TextoParaNumero(const QString& texto, double& valor) {
    QLocale local;
    local.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = local.toDouble(texto.trimmed(), &ok);
    if (!ok || !std::isfinite(v)) return false;
    valor = v;
    return true;
}

double TextoParaReal(const QString& texto, double padrao) {
    QString limpo = texto;
    if (QLocale().decimalPoint() == QLatin1StringView(",")) limpo.remove(u'.');
    double v = 0;
    return TextoParaNumero(limpo, v) ? v : padrao;
}

QString NumeroParaTexto(double valor) {
    QLocale local;
    local.setNumberOptions(QLocale::OmitGroupSeparator);
    return local.toString(valor, 'f', QLocale::FloatingPointShortest);
}

}  // namespace devices
