#include "labels/zpl/RenderizadorZpl.h"

#include "labels/zpl/Interpretador.h"
#include "labels/zpl/LeitorZpl.h"
#include "labels/zpl/Tela.h"

#include <QRegularExpression>
#include <cmath>

namespace labels::zpl {

namespace {

/// ^PW and ^LL wherever they are in the label; otherwise 4 x 6 inches.
QSize tamanhoDaEtiqueta(const TextoZpl& texto, int dpmm) {
    QSize t(static_cast<int>(101.6 * dpmm), static_cast<int>(152.4 * dpmm));
    for (const ComandoZpl& c : texto.comandos) {
        if (c.nome != "^PW" && c.nome != "^LL") continue;
        bool ok = false;
        const double v = c.parametros.split(',').value(0).trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v) || v < 1) continue;
        const int dots = static_cast<int>(std::min(v, 100000.0));
        if (c.nome == "^PW") t.setWidth(dots);
        else t.setHeight(dots);
    }
    return t;
}

}  // namespace

Renderizacao renderiza(const QByteArray& zpl, int dpmm) {
    if (dpmm != 6 && dpmm != 8 && dpmm != 12 && dpmm != 24) dpmm = 8;
    Renderizacao r;
    try {
        const TextoZpl texto = leZpl(zpl);
        if (!texto.temEtiqueta) return r;
        Tela tela(tamanhoDaEtiqueta(texto, dpmm));
        Interpretador interpretador(tela, dpmm);
        for (const ComandoZpl& c : texto.antes) interpretador.ignora(c.nome);
        for (const ComandoZpl& c : texto.comandos) interpretador.executa(c);
        interpretador.termina();
        r.imagem = tela.imagem();
        r.ignorados = interpretador.ignorados();
        r.faltasGs1 = interpretador.faltasGs1();
    } catch (const std::exception&) {
        // Only allocation can throw here: no picture rather than an exception.
        r.imagem = QImage();
    }
    return r;
}

QStringList faltasGs1(const QByteArray& zpl) {
    // A GS1-128 field is a ^BC in mode D (its sixth parameter) or one whose data has an FNC1.
    static const QRegularExpression modoD(QStringLiteral("\\^BC([^,^]*,){5}\\s*D"));
    if (!zpl.contains(">8") && !modoD.match(QString::fromLatin1(zpl)).hasMatch()) return {};
    return renderiza(zpl).faltasGs1;
}

}  // namespace labels::zpl
