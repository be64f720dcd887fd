// Stand-in until the renderer lands: a blank label of the size the text asks for.
#include "labels/zpl/RenderizadorZpl.h"

#include <QRegularExpression>

namespace labels::zpl {

namespace {

int dimensao(const QString& texto, const QString& comando, int padrao) {
    const QRegularExpression re(QRegularExpression::escape(comando) + QStringLiteral("\\s*(\\d{1,5})"),
                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(texto);
    const int v = m.hasMatch() ? m.captured(1).toInt() : 0;
    return v > 0 && v <= 10000 ? v : padrao;
}

}  // namespace

Renderizacao renderiza(const QByteArray& zpl, int /*dpmm*/) {
    Renderizacao r;
    const QString texto = QString::fromUtf8(zpl);
    if (!texto.contains(QLatin1StringView("^XA"), Qt::CaseInsensitive)) return r;
    r.imagem = QImage(dimensao(texto, QStringLiteral("^PW"), 800), dimensao(texto, QStringLiteral("^LL"), 1200),
                      QImage::Format_RGB32);
    r.imagem.fill(Qt::white);
    return r;
}

}  // namespace labels::zpl
