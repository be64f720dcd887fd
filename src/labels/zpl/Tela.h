#pragma once
// The label's dots: white, printed black. Each field is drawn in its own frame (its
// origin and rotation), and a reversed field (^FR) inverts what is under it.
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QSize>
#include <functional>

namespace labels::zpl {

enum class Orientacao { Normal, Rotacionada, Invertida, DeBaixo };  // N, R, I, B

/// The orientation a command's parameter names; `padrao` when it names none.
Orientacao orientacaoDe(char letra, Orientacao padrao);

/// Where a field goes: ^FO places its top-left corner, ^FT its baseline (text) or its
/// bottom-left corner (barcodes), both after the rotation.
struct Ancoragem {
    QPoint origem;
    bool porBase = false;  ///< ^FT
    Orientacao orientacao = Orientacao::Normal;
};

class Tela {
public:
    /// The largest label drawn: hostile sizes must not allocate without bound.
    static constexpr int kLarguraMaxima = 4000;
    static constexpr int kAlturaMaxima = 8000;

    explicit Tela(QSize tamanho);
    Tela(const Tela&) = delete;
    Tela& operator=(const Tela&) = delete;

    /// Draws a field whose own frame is `tamanho` (unrotated, y down); `base` is the
    /// y of the frame that ^FT puts on the origin. `desenha` paints black on the painter.
    void campo(const Ancoragem& ancora, QSizeF tamanho, qreal base, bool reverso,
               const std::function<void(QPainter&)>& desenha);

    QImage imagem() const;

private:
    QImage imagem_;
};

}  // namespace labels::zpl
