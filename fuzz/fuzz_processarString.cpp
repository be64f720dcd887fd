// processarString with any configuration and any messages: it never crashes, never
// yields a weight that is not a number, and a rejected message leaves the weight alone.
#include "devices/U_Balanca.h"
#include "FuzzInput.h"

#include <QLocale>
#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t flags = in.byte();
    QLocale::setDefault(flags & 1 ? QLocale(QLocale::Portuguese, QLocale::Brazil) : QLocale::c());
    devices::TBalanca b;
    b.setPosicaoInicioPeso(static_cast<int16_t>(static_cast<int8_t>(in.byte())));
    b.setTamanhoPeso(in.word());
    b.setCasasDecimaisPeso(static_cast<int16_t>(static_cast<int8_t>(in.byte())));
    b.setUtilizaEstabilizacaoBalanca(static_cast<int16_t>(in.byte() % 3));
    b.setQuantidadeVerificacoesPeso(static_cast<int16_t>(in.byte() % 5));
    b.setPosicaoCaracterEstabilizacao(static_cast<int16_t>(static_cast<int8_t>(in.byte())));
    b.setCaracterPesoEstavel(QString(QChar(in.byte())));
    b.setUtilizaProtocoloPrt1(flags & 2);
    b.setTamanhoBuffer(flags & 4 ? static_cast<int16_t>(in.byte() % 40) : 0);

    for (const QString& mensagem : in.pieces()) {
        const double antes = b.Peso();
        b.processarString(mensagem);
        if (!std::isfinite(b.Peso())) std::abort();
        if (!b.StringProcessada() && b.Peso() != antes) std::abort();
        if (b.StringProcessada() && b.UtilizaProtocoloPrt1() && !b.PesoEstavel()) std::abort();
        if (b.QuantidadeVezesPesoVerificado < 0) std::abort();
    }
    return 0;
}
