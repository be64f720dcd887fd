#pragma once
// Runs a label's commands in order: keeps the printer's state (home, fonts, barcode
// defaults, code page) and the field being built, and draws each field at its ^FS.
#include "labels/zpl/CodigoBarras.h"
#include "labels/zpl/Graficos.h"
#include "labels/zpl/LeitorZpl.h"
#include "labels/zpl/Tela.h"
#include "labels/zpl/Texto.h"

#include <QStringList>
#include <optional>
#include <variant>

namespace labels::zpl {

class Interpretador {
public:
    Interpretador(Tela& tela, int dpmm) : tela_(tela), dpmm_(dpmm) {}

    void executa(const ComandoZpl& c);
    /// Draws what the label left without its ^FS.
    void termina();
    /// Commands met that the renderer does not know, each once.
    const QStringList& ignorados() const { return ignorados_; }
    /// What the GS1-128 fields' data breaks of the GS1 rules, one fault a line.
    const QStringList& faltasGs1() const { return faltasGs1_; }
    void ignora(const QByteArray& nome);

private:
    struct CodigoLinear {
        Simbologia simbologia;
        Linear linear;
        char modo = 'N';  // ^BC's mode
        bool digito = false;
    };
    struct CodigoQr {
        int ampliacao;
        char correcao;
    };
    struct CodigoMatriz {
        Orientacao orientacao;
        int modulo;
    };
    using Desenho = std::variant<std::monostate, Caixa, Circulo, Diagonal, CodigoLinear, CodigoQr, CodigoMatriz>;

    struct Campo {
        std::optional<Ancoragem> ancora;
        std::optional<Fonte> fonte;
        std::optional<Bloco> bloco;
        std::optional<char> indicadorHexa;
        bool reverso = false;
        std::optional<QByteArray> dados;
        Desenho desenho;
    };

    void desenhaCampo();
    /// The field's data with its ^FH escapes resolved.
    static QByteArray bytesDoCampo(const Campo& campo);
    /// Bytes of the label read in its code page (^CI28: UTF-8; otherwise 1252).
    QString texto(const QByteArray& bytes) const;
    QByteArray utf8(const QByteArray& bytes) const;
    Fonte fonte(const QByteArray& parametros) const;

    Tela& tela_;
    int dpmm_;
    QStringList ignorados_;
    QStringList faltasGs1_;
    QPoint home_;
    Orientacao orientacaoPadrao_ = Orientacao::Normal;
    Fonte fontePadrao_{'A', Orientacao::Normal, 9, 5};
    int moduloBarras_ = 2;
    int alturaBarras_ = 10;
    int codigoCaracteres_ = 0;
    Campo campo_;
};

}  // namespace labels::zpl
