/*
 * Paints the graphic shapes as filled outlines without a pen, in black or white. Each method first
 * brings thickness and sizes into range, then gives Tela::campo an upright copy of the anchor, so
 * the label's default rotation does not turn the shape. The height is passed as the base line,
 * which puts an ^FT origin on the bottom edge.
 */
#include "labels/zpl/Graficos.h"

#include <QPainterPath>
#include <algorithm>

namespace labels::zpl {

namespace {

QColor cor(bool branca) { return branca ? Qt::white : Qt::black; }

}  // namespace

void DesenhoGrafico::caixa(Tela& tela, const Ancoragem& a, const Caixa& c, bool reverso) {
    // A box never is thinner than its line; a line as thick as half the box fills it.
    const int t = std::max(1, c.espessura);
    const int w = std::max(c.largura, t), h = std::max(c.altura, t);
    Ancoragem semRotacao = a;
    semRotacao.orientacao = Orientacao::Normal;
    tela.campo(semRotacao, QSizeF(w, h), h, reverso, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(cor(c.branca));
        // Rounding 8 gives half the shorter side: 25 for a box of 100 by 50.
        const qreal raio = std::clamp(c.arredondamento, 0, 8) * std::min(w, h) / 16.0;
        QPainterPath caminho;
        caminho.setFillRule(Qt::OddEvenFill);
        caminho.addRoundedRect(QRectF(0, 0, w, h), raio, raio);
        // The odd-even fill makes the inner rectangle a hole. A box of 100 by 50 with thickness 10
        // has a hole of 80 by 30; at thickness 25 there is none and the box is solid.
        if (2 * t < w && 2 * t < h)
            caminho.addRoundedRect(QRectF(t, t, w - 2 * t, h - 2 * t), std::max<qreal>(0, raio - t),
                                   std::max<qreal>(0, raio - t));
        p.drawPath(caminho);
    });
}

void DesenhoGrafico::circulo(Tela& tela, const Ancoragem& a, const Circulo& c, bool reverso) {
    const int d = std::max(1, c.diametro);
    const int t = std::clamp(c.espessura, 1, d);
    Ancoragem semRotacao = a;
    semRotacao.orientacao = Orientacao::Normal;
    tela.campo(semRotacao, QSizeF(d, d), d, reverso, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(cor(c.branco));
        QPainterPath caminho;
        caminho.setFillRule(Qt::OddEvenFill);
        caminho.addEllipse(QRectF(0, 0, d, d));
        // Diameter 20 with thickness 3 leaves a hole of 14; from thickness 10 on the disc is full.
        if (2 * t < d) caminho.addEllipse(QRectF(t, t, d - 2 * t, d - 2 * t));
        p.drawPath(caminho);
    });
}

void DesenhoGrafico::diagonal(Tela& tela, const Ancoragem& a, const Diagonal& d, bool reverso) {
    const int t = std::max(1, d.espessura);
    // The width holds at least the thickness, otherwise w - t would be negative and the band would
    // leave its field.
    const int w = std::max(d.largura, t), h = std::max(d.altura, 1);
    Ancoragem semRotacao = a;
    semRotacao.orientacao = Orientacao::Normal;
    tela.campo(semRotacao, QSizeF(w, h), h, reverso, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(cor(d.branca));
        // The line's thickness is measured across, along the label's width.
        const QPolygonF barra = d.paraDireita
                                    ? QPolygonF({QPointF(0, h), QPointF(t, h), QPointF(w, 0), QPointF(w - t, 0)})
                                    : QPolygonF({QPointF(0, 0), QPointF(t, 0), QPointF(w, h), QPointF(w - t, h)});
        p.drawPolygon(barra);
    });
}

}  // namespace labels::zpl
