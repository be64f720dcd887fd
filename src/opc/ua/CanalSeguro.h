#pragma once
// The secure channel: its connection, the Hello, the tokens of OpenSecureChannel and their
// renewal, each message cut into chunks and protected as the channel's policy says, and
// the answers put together again. The session and the services run on top of it.
#include "opc/Tcp.h"
#include "opc/ua/Mensagens.h"
#include "opc/ua/Seguranca.h"

#include <string>
#include <utility>

namespace opc::ua {

/// A service that answered with a bad status.
class ErroServico : public ErroUA {
public:
    ErroServico(const std::string& texto, uint32_t status) : ErroUA(texto), status(status) {}
    uint32_t status;
};

struct Url {
    std::string host;
    std::string porta;
};
/// Host and port of an opc.tcp:// URL (port 4840 when absent).
std::optional<Url> parseUrl(std::string_view url);

/// The channel's connection: the library's deadline-bound TCP, its failures as the client's errors.
class SoqueteCanal {
public:
    bool aberto() const { return tcp_.aberto(); }
    void fecha() { tcp_.fecha(); }

    void conecta(const Url& url, tcp::Relogio::time_point limite) {
        switch (tcp_.conecta(url.host, url.porta, limite)) {
        case tcp::Conexao::Feita: return;
        // A name the resolver does not know now may be a name server that is down.
        case tcp::Conexao::NomeDesconhecido: throw ErroEnlace("endereço do servidor OPC UA desconhecido: " + url.host);
        case tcp::Conexao::Inalcancavel: break;
        }
        throw ErroEnlace("servidor OPC UA inalcançável: " + url.host + ":" + url.porta);
    }

    void envia(std::string_view dados, tcp::Relogio::time_point limite) { confere(tcp_.envia(dados, limite), "enviando ao"); }

    /// Exactly n bytes.
    std::string recebe(std::size_t n, tcp::Relogio::time_point limite) {
        std::string dados(n, '\0');
        std::size_t feito = 0;
        while (feito < n) {
            std::size_t k = 0;
            confere(tcp_.recebe(dados.data() + feito, n - feito, k, limite), "esperando o");
            feito += k;
        }
        return dados;
    }

private:
    static void confere(tcp::Resultado r, const char* fazendo) {
        if (r == tcp::Resultado::TempoEsgotado) throw ErroEnlace(std::string("tempo esgotado ") + fazendo + " servidor OPC UA");
        if (r == tcp::Resultado::Caiu) throw ErroEnlace("conexão com o servidor OPC UA caiu");
    }

    tcp::Soquete tcp_;
};

class CanalSeguro {
public:
    using Relogio = tcp::Relogio;

    CanalSeguro(std::string url, uint32_t vidaTokenMs, Protecao protecao)
        : url_(std::move(url)), vidaPedidaMs_(vidaTokenMs), protecao_(std::move(protecao)), montador_(limites_) {
        montador_.protecao(&protecao_);
    }
    ~CanalSeguro();
    CanalSeguro(const CanalSeguro&) = delete;
    CanalSeguro& operator=(const CanalSeguro&) = delete;
    /// Connects, says Hello and opens the channel with its first token.
    void abre(Relogio::time_point limite);
    /// Closes the channel (CloseSecureChannel, when it can) and its connection.
    void fecha();
    bool aberto() const { return soquete_.aberto() && canal_ != 0; }
    uint32_t token() const { return token_; }
    /// One service call on the channel; renews the token first when it is due. A response
    /// with more than `resultados` results is refused.
    Resposta pede(const Bytes& corpo, Relogio::time_point limite, std::size_t resultados);

private:
    /// One message in as many chunks as the server's buffer asks for.
    void envia(std::string_view tipo, std::string_view corpo, uint32_t pedido, Relogio::time_point limite);
    std::pair<CabecalhoPedaco, Bytes> quadro(Relogio::time_point limite);
    Resposta resposta(const std::string& tipo, uint32_t pedido, Relogio::time_point limite,
                      std::size_t resultados = kMaxElementos);
    [[noreturn]] void recusaDoCanal(const CabecalhoPedaco& cabecalho, const Bytes& corpo) const;
    static Bytes montaPedaco(const CabecalhoPedaco& c, const Bytes& corpo);
    void abreToken(bool renova, Relogio::time_point limite);
    uint32_t proximaSequencia();
    uint32_t proximoPedido();
    std::string url_;
    uint32_t vidaPedidaMs_;
    Protecao protecao_;
    Limites limites_;
    Limites servidor_;
    Montador montador_;
    SoqueteCanal soquete_;
    uint32_t canal_ = 0;
    uint32_t token_ = 0;
    uint32_t tokenAnterior_ = 0;
    uint32_t sequencia_ = 0;
    uint32_t pedido_ = 0;
    uint32_t handle_ = 0;
    Relogio::time_point renovarEm_ = Relogio::time_point::max();
};

}  // namespace opc::ua
