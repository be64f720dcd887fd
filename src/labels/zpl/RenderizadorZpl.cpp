#include "labels/zpl/RenderizadorZpl.h"

#include "labels/zpl/Interpretador.h"
#include "labels/zpl/LeitorZpl.h"
#include "labels/zpl/Tela.h"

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

}  // namespace labels::zpl
