#pragma once
// Draws a ZPL label as the printer would print it, for the operator's preview and for
// checking a layout without a printer. Barcodes come from libzint.
#include <QByteArray>
#include <QImage>
#include <QStringList>

namespace labels::zpl {

struct Renderizacao {
    /// The first label of the text (^XA ... ^XZ), white with black print; null when
    /// the text holds no label.
    QImage imagem;
    /// Commands skipped because the renderer does not know them, each named once
    /// (for example "^MD"), in the order first met.
    QStringList ignorados;
    /// Faults of GS1-128 fields' data, each naming its AI ("AI (01): ..."). Such a field
    /// is still drawn: as GS1-128 where libzint encodes it, else as plain Code 128.
    QStringList faltasGs1;
};

/// Renders `zpl` at `dpmm` dots per millimetre (6, 8, 12 or 24; others are taken as 8).
/// Never throws and never crashes on malformed text: what cannot be drawn is skipped.
Renderizacao renderiza(const QByteArray& zpl, int dpmm = 8);

/// The GS1 faults of a label's GS1-128 fields (Renderizacao::faltasGs1); a label without
/// one costs no drawing.
QStringList faltasGs1(const QByteArray& zpl);

}  // namespace labels::zpl
