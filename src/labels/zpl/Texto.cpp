#include "labels/zpl/Texto.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>

namespace labels::zpl {

namespace {

// The printer's font 0 is a condensed bold sans; its glyphs fill about this much of
// the cell height, and are this wide for a cell as wide as it is high.
constexpr qreal kEscalaAltura = 0.95;
constexpr qreal kEscalaLargura = 0.75;

struct Medida {
    QFont fonte;
    qreal escalaX;  // horizontal stretch for the width asked
    qreal ascendente;
    qreal altura;   // the cell: the line's height in dots
};

Medida medida(const Fonte& f) {
    QFont q(QStringLiteral("DejaVu Sans Condensed"));
    q.setWeight(QFont::Bold);
    q.setStyleStrategy(QFont::NoAntialias);
    q.setHintingPreference(QFont::PreferNoHinting);
    // A printer sets every letter apart: any letter spacing keeps Qt from joining "fi".
    q.setLetterSpacing(QFont::AbsoluteSpacing, 0.001);
    // Taller than any label's text: bounds the glyphs Qt rasterises.
    const int altura = std::clamp(f.altura, 1, 2000);
    q.setPixelSize(std::max(1, static_cast<int>(std::lround(altura * kEscalaAltura))));
    const QFontMetricsF m(q);
    const int largura = f.largura > 0 ? std::min(f.largura, 2000) : altura;
    return {q, kEscalaLargura * largura / altura, m.ascent() * altura / m.height(), static_cast<qreal>(altura)};
}

bool semAplicacao() { return QGuiApplication::instance() == nullptr; }

struct Linha {
    QString texto;
    bool ultimaDoParagrafo = false;
};

/// Words into lines no wider than the block; "\&" breaks a line.
std::vector<Linha> quebra(const QString& texto, const Bloco& b, const QFontMetricsF& m, qreal escalaX) {
    std::vector<Linha> linhas;
    const QStringList paragrafos = texto.split(QStringLiteral("\\&"));
    for (const QString& paragrafo : paragrafos) {
        const QStringList palavras = paragrafo.split(u' ', Qt::SkipEmptyParts);
        QString atual;
        auto cabe = [&](const QString& s) {
            const qreal recuo = linhas.empty() ? 0 : b.recuo;
            return m.horizontalAdvance(s) * escalaX + recuo <= b.largura;
        };
        for (const QString& palavra : palavras) {
            const QString junto = atual.isEmpty() ? palavra : atual + u' ' + palavra;
            if (atual.isEmpty() || cabe(junto)) {
                atual = junto;
            } else {
                linhas.push_back({atual, false});
                atual = palavra;
            }
        }
        linhas.push_back({atual, true});
    }
    return linhas;
}

}  // namespace

qreal DesenhoTexto::largura(const Fonte& fonte, const QString& texto) {
    if (semAplicacao()) return 0;
    const Medida md = medida(fonte);
    return QFontMetricsF(md.fonte).horizontalAdvance(texto) * md.escalaX;
}

void DesenhoTexto::desenha(Tela& tela, Ancoragem ancora, const Fonte& fonte, const QString& texto, const Bloco* bloco,
                           bool reverso) {
    // Qt's fonts need the application object; a process without one draws no text.
    if (semAplicacao() || texto.isEmpty()) return;
    const Medida md = medida(fonte);
    const QFontMetricsF m(md.fonte);
    ancora.orientacao = fonte.orientacao;
    if (!bloco) {
        const qreal largura = m.horizontalAdvance(texto) * md.escalaX;
        tela.campo(ancora, QSizeF(largura, md.altura), md.ascendente, reverso, [&](QPainter& p) {
            p.setFont(md.fonte);
            p.setPen(Qt::black);
            p.scale(md.escalaX, 1);
            p.drawText(QPointF(0, md.ascendente), texto);
        });
        return;
    }
    const Bloco& b = *bloco;
    std::vector<Linha> linhas = quebra(texto, b, m, md.escalaX);
    const int maximo = std::max(1, b.linhas);
    const qreal passo = md.altura + b.espaco;
    // Lines past the block's last are printed over it, as the printer does.
    const QSizeF tamanho(b.largura, passo * (maximo - 1) + md.altura);
    // ^FT anchors a block by the baseline of its last line.
    const qreal base = passo * (maximo - 1) + md.ascendente;
    tela.campo(ancora, tamanho, base, reverso, [&](QPainter& p) {
        p.setFont(md.fonte);
        p.setPen(Qt::black);
        for (std::size_t i = 0; i < linhas.size(); ++i) {
            const Linha& l = linhas[i];
            const qreal recuo = i == 0 ? 0 : b.recuo;
            const qreal y = passo * std::min<qreal>(static_cast<qreal>(i), maximo - 1) + md.ascendente;
            const qreal livre = b.largura - recuo;
            const qreal largura = m.horizontalAdvance(l.texto) * md.escalaX;
            qreal x = recuo;
            if (b.justifica == 'C') x += (livre - largura) / 2;
            else if (b.justifica == 'R') x += livre - largura;
            if (b.justifica == 'J' && !l.ultimaDoParagrafo) {
                // Justified: the spare width goes between the words.
                const QStringList palavras = l.texto.split(u' ');
                if (palavras.size() > 1) {
                    const qreal larguraPalavras = [&] {
                        qreal s = 0;
                        for (const QString& w : palavras) s += m.horizontalAdvance(w) * md.escalaX;
                        return s;
                    }();
                    const qreal folga = (livre - larguraPalavras) / (palavras.size() - 1);
                    for (const QString& w : palavras) {
                        p.save();
                        p.translate(x, y);
                        p.scale(md.escalaX, 1);
                        p.drawText(QPointF(0, 0), w);
                        p.restore();
                        x += m.horizontalAdvance(w) * md.escalaX + folga;
                    }
                    continue;
                }
            }
            p.save();
            p.translate(x, y);
            p.scale(md.escalaX, 1);
            p.drawText(QPointF(0, 0), l.texto);
            p.restore();
        }
    });
}

}  // namespace labels::zpl
