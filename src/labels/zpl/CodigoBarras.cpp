#include "labels/zpl/CodigoBarras.h"

#include <algorithm>
#include <memory>
#include <zint.h>

namespace labels::zpl {

namespace {

struct ApagaSimbolo {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

int simbologiaZint(Simbologia s) {
    switch (s) {
    case Simbologia::Code128: return BARCODE_CODE128;
    case Simbologia::Code128B: return BARCODE_CODE128B;
    case Simbologia::Gs1_128: return BARCODE_GS1_128;
    case Simbologia::Ean13: return BARCODE_EANX;
    case Simbologia::Interleaved2of5: return BARCODE_C25INTER;
    case Simbologia::Code39: return BARCODE_CODE39;
    case Simbologia::Qr: return BARCODE_QRCODE;
    case Simbologia::DataMatrix: return BARCODE_DATAMATRIX;
    }
    return BARCODE_CODE128;
}

// More than any label holds; libzint refuses long data itself, this only bounds the work.
constexpr qsizetype kDadosMaximos = 3000;

}  // namespace

std::optional<Simbolo> codifica(const PedidoSimbolo& pedido) {
    if (pedido.dados.isEmpty() || pedido.dados.size() > kDadosMaximos) return std::nullopt;
    const std::unique_ptr<zint_symbol, ApagaSimbolo> z(ZBarcode_Create());
    if (!z) return std::nullopt;
    z->symbology = simbologiaZint(pedido.simbologia);
    z->input_mode = DATA_MODE;
    switch (pedido.simbologia) {
    case Simbologia::Gs1_128: z->input_mode = GS1_MODE; break;  // "[01]...[10]...", from DadosGs1
    case Simbologia::Interleaved2of5:
    case Simbologia::Code39: z->option_2 = pedido.digitoVerificador ? 1 : 0; break;
    case Simbologia::Qr:
        z->input_mode = UNICODE_MODE;
        z->option_1 = pedido.correcao == 'L' ? 1 : pedido.correcao == 'M' ? 2 : pedido.correcao == 'H' ? 4 : 3;
        break;
    case Simbologia::DataMatrix: z->input_mode = UNICODE_MODE; break;
    default: break;
    }
    const auto dados = reinterpret_cast<const unsigned char*>(pedido.dados.constData());
    const int tamanho = static_cast<int>(pedido.dados.size());
    int r = ZBarcode_Encode(z.get(), dados, tamanho);
    // UNICODE_MODE refuses bytes that are not UTF-8: such data goes in as it is.
    if (r >= ZINT_ERROR && z->input_mode == UNICODE_MODE) {
        ZBarcode_Clear(z.get());
        z->input_mode = DATA_MODE;
        r = ZBarcode_Encode(z.get(), dados, tamanho);
    }
    if (r >= ZINT_ERROR) return std::nullopt;
    Simbolo s;
    s.largura = z->width;
    s.linhas = z->rows;
    if (s.largura <= 0 || s.linhas <= 0) return std::nullopt;
    s.modulos.resize(static_cast<std::size_t>(s.largura) * static_cast<std::size_t>(s.linhas));
    for (int y = 0; y < s.linhas; ++y)
        for (int x = 0; x < s.largura; ++x)
            s.modulos[static_cast<std::size_t>(y) * static_cast<std::size_t>(s.largura) + static_cast<std::size_t>(x)] =
                (z->encoded_data[y][x >> 3] >> (x & 7)) & 1;
    s.legenda = QString::fromUtf8(reinterpret_cast<const char*>(z->text));
    return s;
}

void DesenhoCodigo::linear(Tela& tela, const Ancoragem& ancora, const Simbolo& s, const Linear& l, bool reverso) {
    const int modulo = std::clamp(l.modulo, 1, 10);
    const int altura = std::max(1, l.altura);
    const int larguraBarras = s.largura * modulo;
    // The printer sizes the interpretation line by the module width.
    Fonte fonte;
    fonte.altura = std::clamp(modulo * 9, 12, 90);
    fonte.largura = fonte.altura * 4 / 5;
    const bool comLegenda = l.legenda && !s.legenda.isEmpty();
    const int espaco = modulo * 2;
    const int alturaLegenda = comLegenda ? fonte.altura + espaco : 0;
    const int topoBarras = comLegenda && l.legendaAcima ? alturaLegenda : 0;
    const QSizeF tamanho(larguraBarras, altura + alturaLegenda);
    // ^FT puts the bottom of the bars on the origin.
    Ancoragem a = ancora;
    a.orientacao = l.orientacao;
    tela.campo(a, tamanho, topoBarras + altura, reverso, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        for (int x = 0; x < s.largura;) {
            if (!s.escuro(0, x)) {
                ++x;
                continue;
            }
            int fim = x;
            while (fim < s.largura && s.escuro(0, fim)) ++fim;
            p.drawRect(QRect(x * modulo, topoBarras, (fim - x) * modulo, altura));
            x = fim;
        }
    });
    if (!comLegenda) return;
    // The line is text of its own, centred on the bars, in the bars' frame.
    const qreal larguraTexto = DesenhoTexto::largura(fonte, s.legenda);
    const qreal dx = (larguraBarras - larguraTexto) / 2;
    const qreal dy = l.legendaAcima ? 0 : altura + espaco;
    // Where the text's own frame starts, for each orientation, from the field's frame.
    Ancoragem t = a;
    t.porBase = false;
    QTransform m;
    const QSizeF quadro(tamanho);
    switch (a.orientacao) {
    case Orientacao::Normal: break;
    case Orientacao::Rotacionada: m.translate(quadro.height(), 0); m.rotate(90); break;
    case Orientacao::Invertida: m.translate(quadro.width(), quadro.height()); m.rotate(180); break;
    case Orientacao::DeBaixo: m.translate(0, quadro.width()); m.rotate(270); break;
    }
    // The field's top-left on the label, then the text's frame inside it.
    QPointF canto = ancora.origem;
    if (ancora.porBase) {
        QTransform b;
        b.translate(ancora.origem.x(), ancora.origem.y());
        switch (a.orientacao) {
        case Orientacao::Normal: break;
        case Orientacao::Rotacionada: b.rotate(90); break;
        case Orientacao::Invertida: b.rotate(180); break;
        case Orientacao::DeBaixo: b.rotate(270); break;
        }
        b.translate(0, -(topoBarras + altura));
        canto = b.mapRect(QRectF(QPointF(0, 0), quadro)).topLeft();
    }
    const QSizeF caixaTexto(larguraTexto, fonte.altura);
    const QRectF textoNoQuadro = m.mapRect(QRectF(QPointF(dx, dy), caixaTexto));
    t.origem = (canto + textoNoQuadro.topLeft()).toPoint();
    fonte.orientacao = a.orientacao;
    DesenhoTexto::desenha(tela, t, fonte, s.legenda, nullptr, reverso);
}

void DesenhoCodigo::matriz(Tela& tela, const Ancoragem& ancora, const Simbolo& s, Orientacao o, int modulo,
                           bool reverso) {
    modulo = std::clamp(modulo, 1, 100);
    Ancoragem a = ancora;
    a.orientacao = o;
    const QSizeF tamanho(s.largura * modulo, s.linhas * modulo);
    tela.campo(a, tamanho, tamanho.height(), reverso, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        for (int y = 0; y < s.linhas; ++y)
            for (int x = 0; x < s.largura;) {
                if (!s.escuro(y, x)) {
                    ++x;
                    continue;
                }
                int fim = x;
                while (fim < s.largura && s.escuro(y, fim)) ++fim;
                p.drawRect(QRect(x * modulo, y * modulo, (fim - x) * modulo, modulo));
                x = fim;
            }
    });
}

}  // namespace labels::zpl
