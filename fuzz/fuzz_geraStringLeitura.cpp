// geraStringLeitura with any start character, message length and stream: it never
// crashes, every message has the configured length, and the buffer stays bounded.
#include "devices/U_Balanca.h"
#include "FuzzInput.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    devices::TBalanca b;
    int32_t inicio = in.byte();
    const uint8_t faixa = in.byte();  // now and then a code no character has
    if (faixa == 0xFE) inicio -= 300;
    if (faixa == 0xFD) inicio += 70000;
    b.setCaracterInicioString(inicio);
    b.setTamanhoBuffer(in.word());
    const int tamanho = b.TamanhoBuffer() == 0 ? 25 : b.TamanhoBuffer();
    const qsizetype limite = std::max<qsizetype>(200, tamanho - 1);

    QList<QString> pedacos = in.pieces();
    pedacos << QString() << QString();  // what is left in the buffer comes out one per call
    for (const QString& pedaco : pedacos) {
        const QString mensagem = b.geraStringLeitura(pedaco);
        if (!mensagem.isEmpty() && mensagem.size() != tamanho) std::abort();
        if (b.StringSerial().size() > limite) std::abort();
    }
    return 0;
}
