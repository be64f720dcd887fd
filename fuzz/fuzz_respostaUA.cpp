// The OPC UA client's side of the wire: whatever a server sends, split into chunks
// by their own headers, joined, and decoded as a response. A bad server may only
// make this fail with ErroUA. On a secured channel the same, behind the chunks'
// checks; and bytes that pass the signature (signed here with the server's keys)
// still meet the padding checks and the decoder, in both modes.
#include "opc/ua/Mensagens.h"
#include "opc/ua/Pki.h"
#include "opc/ua/Seguranca.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using namespace opc::ua;

constexpr uint32_t kToken = 7;
const Bytes kNonceCliente(32, 'c'), kNonceServidor(32, 's');

/// One key pair for the whole run: making RSA keys per input would be all the run did.
const std::shared_ptr<const Identificacao>& identificacao() {
    static const auto id = [] {
        DadosCertificado d;
        d.nome = "fuzz";
        d.uri = "urn:fuzz";
        return std::make_shared<const Identificacao>(criaCertificado(d));
    }();
    return id;
}

Protecao protecao(Modo modo) {
    const auto& id = identificacao();
    Protecao p(*politica("Basic256Sha256"), modo, id, std::make_shared<const Certificado>(id->certificado));
    p.chaves(kToken, kNonceCliente, kNonceServidor);
    return p;
}

/// The chunks of the input through a Montador, each message decoded.
void monta(std::string_view entrada, const Protecao* p) {
    Limites limites;
    limites.bufferRecepcao = 4096;
    limites.tamanhoMaximo = 16384;
    limites.pedacosMaximos = 8;
    Montador montador(limites);
    montador.protecao(p);
    if (p) {
        montador.canal(1);
        montador.tokens(kToken, 0);
    }
    std::size_t pos = 0;
    try {
        while (entrada.size() - pos >= kCabecalhoPedaco) {
            const CabecalhoPedaco c = cabecalhoPedaco(entrada.substr(pos, kCabecalhoPedaco), limites.bufferRecepcao);
            if (c.tamanho > entrada.size() - pos) break;
            if (c.nome() == "ACK") {
                acknowledge(entrada.substr(pos + kCabecalhoPedaco, c.tamanho - kCabecalhoPedaco));
            } else if (const auto m = montador.adiciona(entrada.substr(pos, c.tamanho))) {
                const Resposta r = decodificaResposta(m->corpo);
                // The channel's own messages follow its opening, as in the client.
                if (const auto* a = std::get_if<RespostaAbertura>(&r.corpo); a && !p) {
                    montador.canal(a->canal);
                    montador.tokens(a->token, 0);
                }
            }
            pos += c.tamanho;
        }
    } catch (const ErroUA&) {
    }
}

/// The input as a MSG chunk's sequence header, body and padding, signed (and encrypted)
/// with the keys the server sends with.
Bytes assinadoPeloServidor(std::string_view claro, Modo modo) {
    const ChavesSimetricas k = derivaChaves(*politica("Basic256Sha256"), kNonceCliente, kNonceServidor);
    Bytes texto(claro);
    if (modo == Modo::Cifrado) texto.resize(texto.size() - (texto.size() + 32) % 16);
    Escritor e;
    e.bruto("MSGF");
    e.u32(static_cast<uint32_t>(16 + texto.size() + 32));
    e.u32(1);
    e.u32(kToken);
    e.bruto(texto);
    Bytes sinal(32, '\0');
    unsigned int n = 0;
    HMAC(EVP_sha256(), k.assinatura.data(), static_cast<int>(k.assinatura.size()),
         reinterpret_cast<const unsigned char*>(e.dados().data()), e.tamanho(), reinterpret_cast<unsigned char*>(sinal.data()), &n);
    Bytes pedaco = e.leva() + sinal;
    if (modo != Modo::Cifrado) return pedaco;
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    int feito = 0;
    auto* dados = reinterpret_cast<unsigned char*>(pedaco.data()) + 16;
    EVP_EncryptInit_ex(c, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(k.cifra.data()),
                       reinterpret_cast<const unsigned char*>(k.iv.data()));
    EVP_CIPHER_CTX_set_padding(c, 0);
    EVP_EncryptUpdate(c, dados, &feito, dados, static_cast<int>(pedaco.size() - 16));
    EVP_CIPHER_CTX_free(c);
    return pedaco;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view entrada(reinterpret_cast<const char*>(data), size);
    // The whole input as one response body: the decoder alone.
    try {
        decodificaResposta(entrada);
    } catch (const ErroUA&) {
    }
    // The input as a stream of chunks: unsecured, then on a signed and an encrypted channel.
    monta(entrada, nullptr);
    for (const Modo modo : {Modo::Assinado, Modo::Cifrado}) {
        const Protecao p = protecao(modo);
        monta(entrada, &p);
        if (size <= 4000) monta(assinadoPeloServidor(entrada, modo), &p);
    }
    return 0;
}
