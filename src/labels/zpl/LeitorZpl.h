#pragma once
// Splits ZPL text into its commands: a prefix (^ or ~), a name and the parameter bytes
// up to the next command. Line breaks are no part of a label and are dropped.
#include <QByteArray>
#include <vector>

namespace labels::zpl {

struct ComandoZpl {
    QByteArray nome;        ///< "^FO", "~SD"; for fonts "^A" (the font's name opens the parameters)
    QByteArray parametros;  ///< the bytes after the name, without line breaks
};

struct TextoZpl {
    std::vector<ComandoZpl> comandos;  ///< the first label's, from ^XA on, without ^XA and ^XZ
    std::vector<ComandoZpl> antes;     ///< the commands before that ^XA
    bool temEtiqueta = false;          ///< an ^XA was found
};

/// The first label of `zpl`; at most `maximo` commands are kept of it.
TextoZpl leZpl(const QByteArray& zpl, std::size_t maximo = 20000);

}  // namespace labels::zpl
