#include "labels/zpl/Tela.h"

#include <algorithm>

namespace labels::zpl {

Orientacao orientacaoDe(char letra, Orientacao padrao) {
    switch (letra) {
    case 'N': case 'n': return Orientacao::Normal;
    case 'R': case 'r': return Orientacao::Rotacionada;
    case 'I': case 'i': return Orientacao::Invertida;
    case 'B': case 'b': return Orientacao::DeBaixo;
    default: return padrao;
    }
}

Tela::Tela(QSize tamanho)
    : imagem_(std::clamp(tamanho.width(), 1, kLarguraMaxima), std::clamp(tamanho.height(), 1, kAlturaMaxima),
              QImage::Format_RGB32) {
    imagem_.fill(Qt::white);
}

namespace {

/// From the field's frame to the label: rotated, then put on the origin.
QTransform transformacao(const Ancoragem& a, QSizeF t, qreal base) {
    QTransform m;
    const qreal x = a.origem.x(), y = a.origem.y();
    if (a.porBase) {
        m.translate(x, y);
        switch (a.orientacao) {
        case Orientacao::Normal: break;
        case Orientacao::Rotacionada: m.rotate(90); break;
        case Orientacao::Invertida: m.rotate(180); break;
        case Orientacao::DeBaixo: m.rotate(270); break;
        }
        m.translate(0, -base);
        return m;
    }
    // ^FO: the rotated frame's top-left corner on the origin.
    switch (a.orientacao) {
    case Orientacao::Normal: m.translate(x, y); break;
    case Orientacao::Rotacionada: m.translate(x + t.height(), y); m.rotate(90); break;
    case Orientacao::Invertida: m.translate(x + t.width(), y + t.height()); m.rotate(180); break;
    case Orientacao::DeBaixo: m.translate(x, y + t.width()); m.rotate(270); break;
    }
    return m;
}

}  // namespace

void Tela::campo(const Ancoragem& ancora, QSizeF tamanho, qreal base, bool reverso,
                 const std::function<void(QPainter&)>& desenha) {
    const QTransform m = transformacao(ancora, tamanho, base);
    // A printer has no grey: drawing without smoothing shows the dots it prints.
    if (!reverso) {
        QPainter p(&imagem_);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        p.setTransform(m);
        desenha(p);
        return;
    }
    // Reversed: the field is drawn apart, then every dot it covers is inverted, so
    // overlapping parts of the field itself do not cancel out.
    const QRect area = m.mapRect(QRectF(QPointF(0, 0), tamanho)).toAlignedRect().adjusted(-2, -2, 2, 2) & imagem_.rect();
    if (area.isEmpty()) return;
    QImage camada(area.size(), QImage::Format_ARGB32_Premultiplied);
    camada.fill(Qt::transparent);
    {
        QPainter p(&camada);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        p.setTransform(m * QTransform::fromTranslate(-area.x(), -area.y()));
        desenha(p);
    }
    for (int y = 0; y < area.height(); ++y) {
        const auto* origem = reinterpret_cast<const QRgb*>(camada.constScanLine(y));
        auto* destino = reinterpret_cast<QRgb*>(imagem_.scanLine(y + area.y())) + area.x();
        for (int x = 0; x < area.width(); ++x)
            if (qAlpha(origem[x]) >= 128) destino[x] ^= 0x00FFFFFF;
    }
}

QImage Tela::imagem() const { return imagem_; }

}  // namespace labels::zpl
