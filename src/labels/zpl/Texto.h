#pragma once
// Text fields with the printer's scalable font, approximated by a condensed bold sans
// from the system's fonts, in a single line or in a ^FB block.
#include "labels/zpl/Tela.h"

#include <QString>

namespace labels::zpl {

struct Fonte {
    char nome = '0';
    Orientacao orientacao = Orientacao::Normal;
    int altura = 9;   ///< dots
    int largura = 0;  ///< dots; 0: as the height
};

/// ^FB: the field is a block of lines that wrap at its width.
struct Bloco {
    int largura = 0;
    int linhas = 1;
    int espaco = 0;        ///< dots added between lines
    char justifica = 'L';  ///< L, C, R, J
    int recuo = 0;         ///< hanging indent of every line but the first
};

class DesenhoTexto {
public:
    /// Draws `texto` anchored at `ancora` (its orientation is the font's).
    static void desenha(Tela& tela, Ancoragem ancora, const Fonte& fonte, const QString& texto, const Bloco* bloco,
                        bool reverso);
    /// The width in dots of `texto` in a single line, as desenha draws it.
    static qreal largura(const Fonte& fonte, const QString& texto);
};

}  // namespace labels::zpl
