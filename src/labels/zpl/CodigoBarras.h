#pragma once
// Barcode fields: libzint encodes the symbol, its modules are drawn as whole dots.
#include "labels/zpl/Tela.h"
#include "labels/zpl/Texto.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace labels::zpl {

/// A symbol as libzint encodes it: rows of dark and light modules.
struct Simbolo {
    int largura = 0;  ///< modules per row
    int linhas = 0;
    std::vector<bool> modulos;  ///< row by row
    QString legenda;            ///< the human-readable line libzint composes

    bool escuro(int linha, int coluna) const {
        return modulos[static_cast<std::size_t>(linha) * static_cast<std::size_t>(largura) + static_cast<std::size_t>(coluna)];
    }
};

enum class Simbologia { Code128, Code128B, Gs1_128, Ean13, Interleaved2of5, Code39, Qr, DataMatrix };

struct PedidoSimbolo {
    Simbologia simbologia = Simbologia::Code128;
    QByteArray dados;  ///< UTF-8 for the two-dimensional symbols, single bytes for the others
    bool digitoVerificador = false;  ///< Interleaved 2 of 5, Code 39
    char correcao = 'Q';             ///< QR: H, Q, M or L
};

/// The symbol libzint makes of the data; nothing when libzint refuses the data.
std::optional<Simbolo> codifica(const PedidoSimbolo& pedido);

/// A linear symbol: bars `altura` dots high, each module `modulo` dots wide, and the
/// human-readable line below or above the bars when asked.
struct Linear {
    Orientacao orientacao = Orientacao::Normal;
    int altura = 10;
    int modulo = 2;
    bool legenda = true;
    bool legendaAcima = false;
};

class DesenhoCodigo {
public:
    static void linear(Tela& tela, const Ancoragem& ancora, const Simbolo& s, const Linear& l, bool reverso);
    /// A matrix symbol, each module `modulo` dots square.
    static void matriz(Tela& tela, const Ancoragem& ancora, const Simbolo& s, Orientacao o, int modulo, bool reverso);
};

}  // namespace labels::zpl
