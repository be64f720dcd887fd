#pragma once
// The graphic commands: box (^GB), circle (^GC) and diagonal line (^GD).
#include "labels/zpl/Tela.h"

namespace labels::zpl {

struct Caixa {
    int largura = 1, altura = 1, espessura = 1;
    bool branca = false;
    int arredondamento = 0;  ///< 0 to 8
};

struct Circulo {
    int diametro = 3, espessura = 1;
    bool branco = false;
};

struct Diagonal {
    int largura = 1, altura = 1, espessura = 1;
    bool branca = false;
    bool paraDireita = true;  ///< "/" (R) or "\" (L)
};

class DesenhoGrafico {
public:
    static void caixa(Tela& tela, const Ancoragem& a, const Caixa& c, bool reverso);
    static void circulo(Tela& tela, const Ancoragem& a, const Circulo& c, bool reverso);
    static void diagonal(Tela& tela, const Ancoragem& a, const Diagonal& d, bool reverso);
};

}  // namespace labels::zpl
