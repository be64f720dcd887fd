#pragma once
// The generic weight reading the reader thread runs for every scale message during
// the weighing window.
//
// The reader thread keeps its own fields and hands them over by reference, so its
// method stays a one-liner:
//
//   QString TThreadLeitura::LeituraGenerica(const QString& mensagem) {
//       return devices::LeituraGenerica({*objBalanca, pesagemAtiva, parametroPeriferico.TempoEspera,
//                                        Peso_Gravar, [this](int ms) { Sleep(ms); }},
//                                       mensagem);
//   }
//
// Call it on the reader thread. Its only dialog is shown on the main thread, and the
// call waits until the operator has closed it.
#include "devices/U_Balanca.h"

#include <QString>
#include <QVariant>
#include <functional>

namespace devices {

struct TContextoLeituraGenerica {
    TBalanca& objBalanca;
    bool pesagemAtiva;        // false: no weighing in progress, the message is ignored
    int TempoEspera;          // milliseconds to wait before decoding (station parameter)
    double& Peso_Gravar;      // receives the decoded weight, kilograms
    /// How to wait (the thread's own Sleep, which wakes on a stop); a plain sleep when empty.
    std::function<void(int ms)> Aguarda = {};
};

/// Decodes a message with the thread's decoder and returns the weight as text in the
/// process's number format, or an empty text when no weighing is in progress, the
/// message carries no readable weight or the reading failed. Stable or not, the text is
/// the same: read PesoEstavel from the decoder.
QString LeituraGenerica(const TContextoLeituraGenerica& thread, const QVariant& mensagem);

}  // namespace devices
