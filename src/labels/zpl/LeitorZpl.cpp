#include "labels/zpl/LeitorZpl.h"

namespace labels::zpl {

namespace {

bool prefixo(char c) { return c == '^' || c == '~'; }

char maiuscula(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

QByteArray semQuebras(QByteArray s) {
    s.replace('\r', QByteArray());
    s.replace('\n', QByteArray());
    return s;
}

}  // namespace

TextoZpl leZpl(const QByteArray& zpl, std::size_t maximo) {
    TextoZpl texto;
    const qsizetype n = zpl.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && !prefixo(zpl[i])) ++i;
        if (i + 1 >= n) break;
        const char p = zpl[i];
        QByteArray nome(1, p);
        qsizetype inicio;
        if (maiuscula(zpl[i + 1]) == 'A' && p == '^') {
            // ^A names its font in the next byte, which is a parameter here: ^A0, ^A@, ^AD.
            nome += 'A';
            inicio = i + 2;
        } else {
            if (i + 2 >= n) break;
            nome += maiuscula(zpl[i + 1]);
            nome += maiuscula(zpl[i + 2]);
            inicio = i + 3;
        }
        // Field data and comments run to the next caret: a tilde in them is text.
        const bool dados = nome == "^FD" || nome == "^FV" || nome == "^FX";
        qsizetype fim = inicio;
        while (fim < n && !(zpl[fim] == '^' || (!dados && zpl[fim] == '~'))) ++fim;
        ComandoZpl c{nome, semQuebras(zpl.mid(inicio, fim - inicio))};
        i = fim;
        if (!texto.temEtiqueta) {
            if (c.nome == "^XA") texto.temEtiqueta = true;
            else if (texto.antes.size() < maximo) texto.antes.push_back(std::move(c));
            continue;
        }
        if (c.nome == "^XZ") break;
        if (c.nome == "^XA") continue;
        if (texto.comandos.size() >= maximo) break;
        texto.comandos.push_back(std::move(c));
    }
    return texto;
}

}  // namespace labels::zpl
