#pragma once
// An OPC UA client over UA TCP: one secure channel (policy None, or signed or signed and
// encrypted with the station's certificate), one session, and the Read, Write and Browse
// services the OPC operations need.
//
// Not thread-safe by itself: its owner serialises the calls. Every call is bounded
// by the timeout; a failure of the link or of the protocol throws ErroUA and leaves
// the client disconnected. The session outlives a broken channel: the next conecta()
// opens a new channel and activates the same session on it while the server can still
// have it, so broken exchanges do not leave sessions behind on the server.
#include "opc/ua/CanalSeguro.h"
#include "opc/ua/Escolha.h"
#include "opc/ua/Mensagens.h"
#include "opc/ua/Pki.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace opc::ua {

struct Credenciais {
    std::string usuario;
    std::string senha;
};

/// A user's X.509 certificate and private key, as files.
struct CertificadoUsuario {
    std::string certificado;
    std::string chave;
};

struct OpcoesSeguranca {
    /// Policy name or URI the channel must use; empty: the strongest the server offers.
    std::string politica;
    /// The mode it must use; nothing: the strongest offered.
    std::optional<Modo> modo;
    /// Whether an unsecured channel may be used, where the server offers nothing better.
    bool permiteNenhuma = true;
    /// The station's certificate store; empty: Pki::pastaPadrao().
    std::string pki;
    /// Whether a password may go over an unsecured channel (a PLC that offers nothing else).
    bool senhaSemSeguranca = false;
    RegrasCertificado regras;
};

struct Opcoes {
    std::string url;  // opc.tcp://host:port/path
    int timeoutMs = 2000;
    /// Requested lifetime of the channel's security token; renewed at three quarters.
    uint32_t vidaTokenMs = 600000;
    /// Asked for; the server's revised value is the one the client keeps to.
    double timeoutSessaoMs = 600000;
    /// Asked of a subscription: how often the server sends what changed.
    double intervaloPublicacaoMs = 50;
    /// Used whenever the server takes a user name on this channel, anonymous login or not.
    std::optional<Credenciais> credenciais;
    /// Used, before a user name, wherever the server takes a user certificate.
    std::optional<CertificadoUsuario> certificadoUsuario;
    OpcoesSeguranca seguranca;
};

class Cliente {
public:
    explicit Cliente(Opcoes opcoes);
    ~Cliente();
    Cliente(const Cliente&) = delete;
    Cliente& operator=(const Cliente&) = delete;

    /// Connects unless connected: a new channel when the last one broke, the kept session
    /// activated on it, a new session only when the server no longer has that one.
    void conecta();
    /// Closes the session and the channel politely when they are up; never throws.
    void fecha() noexcept;
    bool conectado() const;

    /// The node named by a NodeId text or, for a plain name, the string identifier in
    /// the first namespace from 1 up that holds it; nothing when no such node exists.
    std::optional<NodeId> resolve(std::string_view nome);
    /// The node with its namespace URI beside the index, which a restarted server may change.
    NodeIdTexto comUri(const NodeId& no);
    /// The node in the server's namespace indexes of now; nothing when it lacks the namespace.
    std::optional<NodeId> localiza(const NodeIdTexto& no);
    /// Variables under the Objects folder (namespace 0 left out), breadth first; a node
    /// with more references than porPedido is read on with BrowseNext.
    std::vector<NodeId> variaveis(int profundidadeMaxima, std::size_t maximo, uint32_t porPedido = 1000);
    DataValue le(const NodeId& no, uint32_t atributo = atributo::Value);
    /// The values of several nodes in one Read request, in their order.
    std::vector<DataValue> le(const std::vector<NodeId>& nos);
    /// The write's status code (bad = refused by the server).
    uint32_t escreve(const NodeId& no, const Variante& valor);
    /// The built-in type a value of this variable must be written as; nothing when unknown.
    std::optional<TipoUA> tipoDeEscrita(const NodeId& no);

    enum class Aviso { Mudou, Calado, SemAssinatura };
    /// Waits for the server to tell of a change of the variable's value (a subscription of
    /// the session, made on the first wait and again on a new session, a monitored item per
    /// variable): Mudou when it told one (the first wait reports the value there is), Calado
    /// when it only kept the subscription alive, at the latest after about `espera`;
    /// SemAssinatura when the server takes no subscriptions. The value itself is read apart.
    Aviso aguarda(const NodeId& no, std::chrono::milliseconds espera);
    /// Why the server takes no subscription on this session (its status), after SemAssinatura.
    const std::string& motivoSemAssinatura() const { return motivoSemAssinatura_; }

    /// Sessions created so far: a new one may be on a restarted server, which holds its
    /// variables at their initial values and has forgotten what the client wrote.
    uint64_t sessoesCriadas() const { return sessoesCriadas_; }

    /// Id of the channel's current security token (changes when renewed).
    uint32_t token() const;
    /// Policy URI and mode of the endpoint in use; nothing before the first connection.
    std::optional<std::pair<std::string, Modo>> seguranca() const;
    /// Why the channel runs unsecured although the server offers security, and how to
    /// commission it; nothing when it does not.
    const std::optional<std::string>& naoComissionado() const { return naoComissionado_; }

private:
    using Relogio = std::chrono::steady_clock;
    /// The session as the server keeps it, apart from the channel it runs on.
    struct Sessao {
        NodeId autenticacao;
        Identidade identidade;
        Bytes nonceServidor;  // of the last create or activate: signed and sent with the password
        std::chrono::milliseconds timeout{0};  // as the server revised it
        Relogio::time_point ultimoPedido;
        bool ativaNoCanal = false;
        /// Created on the channel of now: closed there even when it was never activated.
        bool criadaNoCanal = false;
        /// The server drops a session left idle for its timeout.
        bool vencida(Relogio::time_point agora) const { return agora - ultimoPedido >= timeout; }
    };

    /// The session's subscription as the server revised it, and what it watches.
    struct Assinatura {
        NodeId sessao;  // authentication token of the session it belongs to
        uint32_t id = 0;
        std::chrono::milliseconds keepAlive{0};
        std::map<std::string, uint32_t> itens;  // NodeId text -> client handle
        std::set<uint32_t> mudaram;             // handles told of and not yet waited for
        std::vector<Reconhecimento> reconhecer;
    };

    std::vector<std::string> namespaces();
    void assina(std::chrono::milliseconds espera);
    uint32_t monitora(const NodeId& no);
    /// resultados: how many results the request asks for; a response with more is refused.
    /// retencao: how long the server may rightly hold the request before it answers.
    /// Discovery carries no session's token: it goes on an unsecured channel.
    enum class Autenticacao { Sessao, Nenhuma };
    Resposta pede(uint32_t esperado, const std::function<Bytes(const CabecalhoPedido&)>& monta,
                  std::size_t resultados = kMaxElementos, std::chrono::milliseconds retencao = {},
                  Autenticacao autenticacao = Autenticacao::Sessao);
    Identidade identidade(const Endpoint& e) const;
    void abreCanal();
    /// Asks the server for its endpoints on an unsecured channel and picks one; the
    /// channel stays open when the one picked is unsecured too.
    void escolheEndpoint();
    bool seguro() const { return protecao_ && !protecao_->nenhuma(); }
    Pki& pki();
    /// The commissioned state of the endpoint; nothing where the station has no store at all.
    std::optional<Comissionado> comissionado(bool precisaDoRepositorio);
    /// The server's certificate checked by the store, for a password sent on an unsecured channel.
    std::shared_ptr<const Certificado> certificadoValidado();
    void criaSessao();
    void ativa(Sessao& sessao);
    void perdeCanal();

    Opcoes opcoes_;
    std::unique_ptr<Pki> pki_;
    std::optional<Endpoint> endpoint_;  // picked once, again when the server stops taking it
    std::vector<Endpoint> descobertos_;  // the server's answer to GetEndpoints, endpoint_ among them
    std::optional<std::string> naoComissionado_;
    std::shared_ptr<const Certificado> certificadoServidor_;
    std::shared_ptr<const Identificacao> usuario_;  // certificadoUsuario, read once
    std::optional<Protecao> protecao_;  // how channels to endpoint_ are secured
    std::unique_ptr<CanalSeguro> canal_;
    std::optional<Sessao> sessao_;
    uint32_t handle_ = 0;
    std::optional<std::vector<std::string>> namespaces_;
    std::optional<Assinatura> assinatura_;
    bool semAssinatura_ = false;
    std::string motivoSemAssinatura_;
    uint64_t sessoesCriadas_ = 0;
};

}  // namespace opc::ua
