#pragma once
// OPC UA messages of the client: the UA TCP frames (Hello, Acknowledge, Error), the
// joining of UA Secure Conversation chunks (their protection is Seguranca.h's), and the
// bodies of the services the client uses, encoded as requests and decoded as responses.
#include "opc/ua/Binario.h"

#include <array>
#include <variant>

namespace opc::ua {

class Protecao;

inline constexpr const char* kPoliticaNenhuma = "http://opcfoundation.org/UA/SecurityPolicy#None";
/// The application URI the client describes itself with, and its certificate carries.
inline constexpr const char* kUriAplicacao = "urn:producao_automatica:WTClient";

/// Binary encoding ids of the service structures.
namespace id {
inline constexpr uint32_t ServiceFault = 397;
inline constexpr uint32_t GetEndpointsRequest = 428, GetEndpointsResponse = 431;
inline constexpr uint32_t OpenSecureChannelRequest = 446, OpenSecureChannelResponse = 449;
inline constexpr uint32_t CloseSecureChannelRequest = 452;
inline constexpr uint32_t CreateSessionRequest = 461, CreateSessionResponse = 464;
inline constexpr uint32_t ActivateSessionRequest = 467, ActivateSessionResponse = 470;
inline constexpr uint32_t CloseSessionRequest = 473, CloseSessionResponse = 476;
inline constexpr uint32_t BrowseRequest = 527, BrowseResponse = 530;
inline constexpr uint32_t BrowseNextRequest = 533, BrowseNextResponse = 536;
inline constexpr uint32_t ReadRequest = 631, ReadResponse = 634;
inline constexpr uint32_t WriteRequest = 673, WriteResponse = 676;
inline constexpr uint32_t CreateMonitoredItemsRequest = 751, CreateMonitoredItemsResponse = 754;
inline constexpr uint32_t CreateSubscriptionRequest = 787, CreateSubscriptionResponse = 790;
inline constexpr uint32_t DataChangeNotification = 811, StatusChangeNotification = 820;
inline constexpr uint32_t PublishRequest = 826, PublishResponse = 829;
inline constexpr uint32_t AnonymousIdentityToken = 321, UserNameIdentityToken = 324, X509IdentityToken = 327;
}  // namespace id

/// Attribute ids of the Read and Write services.
namespace atributo {
inline constexpr uint32_t NodeClass = 2, Value = 13, DataType = 14;
}

// ---------------------------------------------------------------- UA TCP

/// Transport limits; the client's own in Hello, the server's in Acknowledge.
struct Limites {
    uint32_t versao = 0;
    uint32_t bufferRecepcao = 65536;
    uint32_t bufferEnvio = 65536;
    uint32_t tamanhoMaximo = 4 * 1024 * 1024;
    uint32_t pedacosMaximos = 128;
};

inline constexpr std::size_t kCabecalhoPedaco = 8;
/// Smallest buffer a peer may announce.
inline constexpr uint32_t kBufferMinimo = 8192;

Bytes hello(const Limites& cliente, std::string_view url);

struct CabecalhoPedaco {
    std::array<char, 3> tipo{};
    char final = 0;
    uint32_t tamanho = 0;
    std::string_view nome() const { return {tipo.data(), 3}; }
};
/// The 8 bytes every frame starts with; fails on an unknown type or a size the
/// client never accepts (smaller than the header or larger than maxTamanho).
CabecalhoPedaco cabecalhoPedaco(std::string_view oito, uint32_t maxTamanho);

Limites acknowledge(std::string_view corpo);
/// The server's Error frame as text ("0x80010000 motivo").
std::string erroTransporte(std::string_view corpo);

// ---------------------------------------------------------------- Secure Conversation

struct Sequencia {
    uint32_t numero = 0;
    uint32_t pedido = 0;
};

/// The server gave up on one response (an abort chunk); the channel goes on.
class RespostaAbortada : public ErroUA {
public:
    RespostaAbortada(const std::string& texto, uint32_t pedido) : ErroUA(texto), pedido(pedido) {}
    uint32_t pedido;  // the request it answered
};

/// Joins the chunks of the server's messages, checking every header against the
/// channel, the limits the client announced and the sequence.
class Montador {
public:
    struct Mensagem {
        std::string tipo;  // "OPN", "MSG" or "CLO"
        uint32_t canal = 0;
        uint32_t pedido = 0;
        Bytes corpo;
    };

    explicit Montador(const Limites& limites) : limites_(limites) {}
    /// The channel's security: each chunk is checked and opened by it before any field
    /// past its header is read. Without it, policy None.
    void protecao(const Protecao* p) { protecao_ = p; }
    /// The channel and tokens a MSG chunk may carry; 0 accepts the first the server gives.
    void canal(uint32_t id) { canal_ = id; }
    void tokens(uint32_t atual, uint32_t anterior) {
        token_ = atual;
        tokenAnterior_ = anterior;
    }
    /// One whole chunk (header included); a message when this chunk completed one.
    std::optional<Mensagem> adiciona(std::string_view pedaco);

private:
    Limites limites_;
    const Protecao* protecao_ = nullptr;
    uint32_t canal_ = 0;
    uint32_t token_ = 0;
    uint32_t tokenAnterior_ = 0;
    std::optional<uint32_t> ultimaSequencia_;
    std::string tipoEmCurso_;
    uint32_t pedidoEmCurso_ = 0;
    uint32_t pedacos_ = 0;
    Bytes corpo_;
};

// ---------------------------------------------------------------- services

struct CabecalhoPedido {
    NodeId autenticacao;
    uint32_t handle = 0;
    uint32_t timeoutMs = 0;
};

struct PedidoAbertura {
    bool renova = false;
    uint32_t vidaMs = 600000;
    int32_t modo = 1;  // MessageSecurityMode
    Bytes nonce;       // the client's, empty with policy None
};

struct PoliticaToken {
    std::string id;
    int32_t tipo = 0;  // 0 anonymous, 1 user name, 2 certificate, 3 issued
    std::string politica;
};

struct Endpoint {
    std::string url;
    std::string uriServidor;  // the server's application URI
    Bytes certificado;        // the server's, DER
    int32_t modo = 0;  // 1 None, 2 Sign, 3 SignAndEncrypt
    std::string politica;
    std::vector<PoliticaToken> tokens;
};

struct AssinaturaDigital {
    std::string algoritmo;
    Bytes dados;
};

struct Identidade {
    enum class Tipo { Anonima, Usuario, Certificado } tipo = Tipo::Anonima;
    std::string politica;  // the token policy's id
    std::string usuario;
    std::string senha;
    /// The token policy's security policy URI: the password is encrypted with the server's
    /// certificate when it names one other than None; a user certificate's proof is signed by it.
    std::string politicaSenha;
};

struct Navegacao {
    NodeId no;
    uint32_t maxReferencias = 1000;
};

Bytes pedidoAbertura(const CabecalhoPedido& c, const PedidoAbertura& p);
Bytes pedidoFechamentoCanal(const CabecalhoPedido& c);
Bytes pedidoGetEndpoints(const CabecalhoPedido& c, std::string_view url);
Bytes pedidoCreateSession(const CabecalhoPedido& c, std::string_view url, std::string_view nonce, double timeoutSessaoMs,
                          std::string_view certificado = {});
/// senha: the token's password as it goes (encrypted when algoritmoSenha is not empty);
/// for a user certificate, its DER, and assinaturaToken the user's proof of holding its key.
Bytes pedidoActivateSession(const CabecalhoPedido& c, const Identidade& identidade, const AssinaturaDigital& assinatura = {},
                            std::string_view senha = {}, std::string_view algoritmoSenha = {},
                            const AssinaturaDigital& assinaturaToken = {});
Bytes pedidoCloseSession(const CabecalhoPedido& c);
Bytes pedidoBrowse(const CabecalhoPedido& c, const std::vector<Navegacao>& nos);
Bytes pedidoBrowseNext(const CabecalhoPedido& c, const std::vector<std::string>& continuacoes, bool libera);
struct Leitura {
    NodeId no;
    uint32_t atributo = atributo::Value;
};
Bytes pedidoRead(const CabecalhoPedido& c, const std::vector<Leitura>& nos);
struct Escrita {
    NodeId no;
    Variante valor;
};
Bytes pedidoWrite(const CabecalhoPedido& c, const std::vector<Escrita>& nos);
struct PedidoAssinatura {
    double intervaloMs = 50;
    uint32_t vidas = 12000;      // publishing intervals without a Publish before the server drops it
    uint32_t keepAlive = 10;     // publishing intervals without news before an empty answer
};
Bytes pedidoCreateSubscription(const CabecalhoPedido& c, const PedidoAssinatura& p);
struct ItemMonitorado {
    NodeId no;
    uint32_t handle = 0;  // the client's, carried by each notification
    double amostragemMs = 0;
};
/// Value changes reported, only the latest kept (queue of one).
Bytes pedidoCreateMonitoredItems(const CabecalhoPedido& c, uint32_t assinatura, const std::vector<ItemMonitorado>& itens);
struct Reconhecimento {
    uint32_t assinatura = 0;
    uint32_t sequencia = 0;
};
Bytes pedidoPublish(const CabecalhoPedido& c, const std::vector<Reconhecimento>& reconhecimentos);

// Responses.

struct RespostaAbertura {
    uint32_t canal = 0;
    uint32_t token = 0;
    DataHora criado = 0;
    uint32_t vidaMs = 0;
    Bytes nonce;
};
struct RespostaEndpoints {
    std::vector<Endpoint> endpoints;
};
struct RespostaSessao {
    NodeId sessao;
    NodeId autenticacao;
    double timeoutMs = 0;
    Bytes nonce;
    Bytes certificado;
    std::vector<Endpoint> endpoints;  // as the server describes itself to the session
    AssinaturaDigital assinatura;  // of the client's certificate and nonce
};
struct RespostaAtivacao {
    Bytes nonce;  // for the next activation
    std::vector<uint32_t> status;
};
struct Referencia {
    ExpandedNodeId no;
    QualifiedName nome;
    int32_t classe = 0;  // 1 Object, 2 Variable
};
struct ResultadoNavegacao {
    uint32_t status = 0;
    std::string continuacao;
    std::vector<Referencia> referencias;
};
struct RespostaNavegacao {
    std::vector<ResultadoNavegacao> resultados;
};
struct RespostaLeitura {
    std::vector<DataValue> valores;
};
struct RespostaEscrita {
    std::vector<uint32_t> status;
};
struct RespostaAssinatura {
    uint32_t id = 0;
    double intervaloMs = 0;
    uint32_t vidas = 0;
    uint32_t keepAlive = 0;
};
struct ResultadoMonitorado {
    uint32_t status = 0;
    uint32_t id = 0;
};
struct RespostaMonitorados {
    std::vector<ResultadoMonitorado> resultados;
};
struct Notificacao {
    uint32_t handle = 0;
    DataValue valor;
};
struct RespostaPublish {
    uint32_t assinatura = 0;
    uint32_t sequencia = 0;
    bool mais = false;
    /// Neither changes nor a status: the server's sign of life.
    bool keepAlive = true;
    std::vector<Notificacao> mudancas;
    /// A StatusChangeNotification's status: the server ended the subscription.
    std::optional<uint32_t> statusAssinatura;
};
struct RespostaVazia {};

struct Resposta {
    uint32_t tipo = 0;  // encoding id of the body
    uint32_t handle = 0;
    uint32_t status = 0;  // the service result
    std::variant<RespostaVazia, RespostaAbertura, RespostaEndpoints, RespostaSessao, RespostaNavegacao, RespostaLeitura,
                 RespostaEscrita, RespostaAssinatura, RespostaMonitorados, RespostaPublish, RespostaAtivacao>
        corpo;
};

/// Any response body the client understands; ErroUA on anything else or malformed, or
/// with more results (values, statuses, browse results) than the request asked for:
/// refused at their count, before they are decoded.
Resposta decodificaResposta(std::string_view corpo, std::size_t resultados = kMaxElementos);

/// Text of a status code for messages ("BadNodeIdUnknown (0x80340000)").
std::string textoStatus(uint32_t status);

}  // namespace opc::ua
