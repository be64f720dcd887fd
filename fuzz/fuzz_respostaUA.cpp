// The OPC UA client's side of the wire: whatever a server sends, split into chunks
// by their own headers, joined, and decoded as a response. A bad server may only
// make this fail with ErroUA.
#include "opc/ua/Mensagens.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace opc::ua;
    const std::string_view entrada(reinterpret_cast<const char*>(data), size);
    // The whole input as one response body: the decoder alone.
    try {
        decodificaResposta(entrada);
    } catch (const ErroUA&) {
    }
    // The input as a stream of chunks: the assembler, then the decoder on each message.
    Limites limites;
    limites.bufferRecepcao = 4096;
    limites.tamanhoMaximo = 16384;
    limites.pedacosMaximos = 8;
    Montador montador(limites);
    std::size_t pos = 0;
    try {
        while (size - pos >= kCabecalhoPedaco) {
            const CabecalhoPedaco c = cabecalhoPedaco(entrada.substr(pos, kCabecalhoPedaco), limites.bufferRecepcao);
            if (c.tamanho > size - pos) break;
            if (c.nome() == "ACK") {
                acknowledge(entrada.substr(pos + kCabecalhoPedaco, c.tamanho - kCabecalhoPedaco));
            } else if (const auto m = montador.adiciona(entrada.substr(pos, c.tamanho))) {
                const Resposta r = decodificaResposta(m->corpo);
                // The channel's own messages follow its opening, as in the client.
                if (const auto* a = std::get_if<RespostaAbertura>(&r.corpo)) {
                    montador.canal(a->canal);
                    montador.tokens(a->token, 0);
                }
            }
            pos += c.tamanho;
        }
    } catch (const ErroUA&) {
    }
    return 0;
}
