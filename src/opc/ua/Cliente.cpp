#include "opc/ua/Cliente.h"

#include "opc/Tcp.h"
#include "opc/ua/Seguranca.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <random>
#include <set>

namespace opc::ua {

namespace {

using tcp::Relogio;
using tcp::restante;

/// The client's connection: the library's deadline-bound TCP, its failures as the client's errors.
class Soquete {
public:
    bool aberto() const { return tcp_.aberto(); }
    void fecha() { tcp_.fecha(); }

    void conecta(const Url& url, Relogio::time_point limite) {
        switch (tcp_.conecta(url.host, url.porta, limite)) {
        case tcp::Conexao::Feita: return;
        // A name the resolver does not know now may be a name server that is down.
        case tcp::Conexao::NomeDesconhecido: throw ErroEnlace("endereço do servidor OPC UA desconhecido: " + url.host);
        case tcp::Conexao::Inalcancavel: break;
        }
        throw ErroEnlace("servidor OPC UA inalcançável: " + url.host + ":" + url.porta);
    }

    void envia(std::string_view dados, Relogio::time_point limite) { confere(tcp_.envia(dados, limite), "enviando ao"); }

    /// Exactly n bytes.
    std::string recebe(std::size_t n, Relogio::time_point limite) {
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

/// What a bad service result says was lost on the server's side.
enum class Perda { Nada, Canal, Sessao };

Perda perdaDe(uint32_t status) {
    switch (status & 0xffff0000u) {
    case 0x80220000:  // BadSecureChannelIdInvalid
    case 0x80230000:  // BadSecureChannelClosed
    case 0x80240000:  // BadSecureChannelTokenUnknown
        return Perda::Canal;
    case 0x80250000:  // BadSessionIdInvalid
    case 0x80260000:  // BadSessionClosed
    case 0x80270000:  // BadSessionNotActivated
        return Perda::Sessao;
    default:
        return Perda::Nada;
    }
}

}  // namespace

std::optional<Url> parseUrl(std::string_view url) {
    constexpr std::string_view kEsquema = "opc.tcp://";
    if (!url.starts_with(kEsquema)) return std::nullopt;
    url.remove_prefix(kEsquema.size());
    const std::string_view autoridade = url.substr(0, url.find('/'));
    Url r{{}, "4840"};
    std::string_view host = autoridade, porta;
    if (autoridade.starts_with('[')) {
        const auto fim = autoridade.find(']');
        if (fim == std::string_view::npos) return std::nullopt;
        host = autoridade.substr(1, fim - 1);
        const std::string_view resto = autoridade.substr(fim + 1);
        if (!resto.empty()) {
            if (resto.front() != ':') return std::nullopt;
            porta = resto.substr(1);
        }
    } else if (const auto dois = autoridade.rfind(':'); dois != std::string_view::npos) {
        host = autoridade.substr(0, dois);
        porta = autoridade.substr(dois + 1);
    }
    if (host.empty()) return std::nullopt;
    r.host = std::string(host);
    if (!porta.empty()) {
        for (char c : porta)
            if (c < '0' || c > '9') return std::nullopt;
        if (porta.size() > 5 || std::stoi(std::string(porta)) > 65535) return std::nullopt;
        r.porta = std::string(porta);
    }
    return r;
}

// ---------------------------------------------------------------- the secure channel

class Cliente::Canal {
public:
    Canal(std::string url, uint32_t vidaTokenMs, Protecao protecao)
        : url_(std::move(url)), vidaPedidaMs_(vidaTokenMs), protecao_(std::move(protecao)), montador_(limites_) {
        montador_.protecao(&protecao_);
    }
    ~Canal() { fecha(); }

    void abre(Relogio::time_point limite) {
        const auto endereco = parseUrl(url_);
        if (!endereco) throw ErroUA("endereço OPC UA inválido: " + url_);
        soquete_.conecta(*endereco, limite);
        soquete_.envia(hello(limites_, url_), limite);
        const auto [cabecalho, corpo] = quadro(limite);
        if (cabecalho.nome() == "ERR") {
            // Its status tells a busy server from a wrong endpoint.
            const uint32_t status = corpo.size() >= 4 ? Leitor(corpo).u32() : 0x80000000u;
            throw ErroServico("o servidor OPC UA recusou a conexão: " + erroTransporte(corpo), status);
        }
        if (cabecalho.nome() != "ACK") throw ErroUA("o servidor OPC UA não respondeu ao Hello");
        servidor_ = acknowledge(corpo);
        abreToken(false, limite);
    }

    void fecha() {
        if (soquete_.aberto() && canal_) {
            try {
                CabecalhoPedido c;
                c.handle = 0;
                envia("CLO", pedidoFechamentoCanal(c), proximoPedido(), Relogio::now() + std::chrono::milliseconds(200));
            } catch (const ErroUA&) {
                // The channel goes away either way.
            }
        }
        soquete_.fecha();
        canal_ = 0;
    }

    bool aberto() const { return soquete_.aberto() && canal_ != 0; }
    uint32_t token() const { return token_; }

    /// One service call on the channel; renews the token first when it is due. A response
    /// with more than `resultados` results is refused.
    Resposta pede(const Bytes& corpo, Relogio::time_point limite, std::size_t resultados) {
        if (Relogio::now() >= renovarEm_) abreToken(true, limite);
        const uint32_t pedido = proximoPedido();
        envia("MSG", corpo, pedido, limite);
        return resposta("MSG", pedido, limite, resultados);
    }

private:
    /// One message in as many chunks as the server's buffer asks for.
    void envia(std::string_view tipo, std::string_view corpo, uint32_t pedido, Relogio::time_point limite) {
        if (servidor_.tamanhoMaximo && corpo.size() > servidor_.tamanhoMaximo)
            throw ErroUA("pedido OPC UA grande demais para o servidor");
        const std::vector<Bytes> pedacos = protecao_.pedacos(
            tipo, canal_, token_, pedido, [this] { return proximaSequencia(); }, corpo, servidor_.bufferRecepcao);
        if (servidor_.pedacosMaximos && pedacos.size() > servidor_.pedacosMaximos)
            throw ErroUA("pedido OPC UA grande demais para o servidor");
        for (const Bytes& p : pedacos) soquete_.envia(p, limite);
    }

    std::pair<CabecalhoPedaco, Bytes> quadro(Relogio::time_point limite) {
        const std::string cabeca = soquete_.recebe(kCabecalhoPedaco, limite);
        const CabecalhoPedaco c = cabecalhoPedaco(cabeca, limites_.bufferRecepcao);
        return {c, soquete_.recebe(c.tamanho - kCabecalhoPedaco, limite)};
    }

    Resposta resposta(const std::string& tipo, uint32_t pedido, Relogio::time_point limite,
                      std::size_t resultados = kMaxElementos) {
        for (;;) {
            const auto [cabecalho, corpo] = quadro(limite);
            // A server that refuses the station's certificate says so in an Error frame.
            if (tipo == "OPN" && cabecalho.nome() == "ERR" && !protecao_.nenhuma()) recusaDoCanal(cabecalho, corpo);
            std::optional<Montador::Mensagem> m;
            try {
                m = montador_.adiciona(montaPedaco(cabecalho, corpo));
            } catch (const RespostaAbortada& e) {
                if (tipo != "MSG" || e.pedido != pedido) throw ErroUA("resposta OPC UA abortada fora de hora");
                throw;
            }
            if (!m) continue;
            if (m->tipo != tipo || m->pedido != pedido) throw ErroUA("resposta OPC UA a outro pedido");
            return decodificaResposta(m->corpo, resultados);
        }
    }

    [[noreturn]] void recusaDoCanal(const CabecalhoPedaco& cabecalho, const Bytes& corpo) const {
        uint32_t status = corpo.size() >= 4 ? Leitor(corpo).u32() : 0;
        if (statusRuim(status)) throw ErroServico("o servidor OPC UA recusou o canal: " + erroTransporte(corpo), status);
        // Some servers (node-opcua) send their fault as a secured OpenSecureChannel chunk in an Error frame.
        status = 0x80130000;  // BadSecurityChecksFailed, when that cannot be read either
        try {
            CabecalhoPedaco c = cabecalho;
            c.tipo = {'O', 'P', 'N'};
            const Bytes aberto = protecao_.abre(montaPedaco(c, corpo));
            Leitor l(aberto);
            l.bruto(kCabecalhoPedaco + 4);
            l.texto();
            l.bytes();
            l.bytes();
            l.bruto(8);
            const Resposta r = decodificaResposta(l.bruto(l.restante()));
            if (statusRuim(r.status)) status = r.status;
        } catch (const ErroUA&) {
        }
        throw ErroServico("o servidor OPC UA recusou o canal: " + textoStatus(status), status);
    }

    static Bytes montaPedaco(const CabecalhoPedaco& c, const Bytes& corpo) {
        Escritor e;
        e.bruto(c.nome());
        e.u8(static_cast<uint8_t>(c.final));
        e.u32(c.tamanho);
        e.bruto(corpo);
        return e.leva();
    }

    void abreToken(bool renova, Relogio::time_point limite) {
        CabecalhoPedido c;
        c.handle = ++handle_;
        c.timeoutMs = static_cast<uint32_t>(restante(limite));
        PedidoAbertura p;
        p.renova = renova;
        p.vidaMs = vidaPedidaMs_;
        p.modo = static_cast<int32_t>(protecao_.modo());
        p.nonce = aleatorios(protecao_.tamanhoNonce());
        const uint32_t pedido = proximoPedido();
        envia("OPN", pedidoAbertura(c, p), pedido, limite);
        const Resposta r = resposta("OPN", pedido, limite);
        if (statusRuim(r.status)) throw ErroServico("o servidor OPC UA recusou o canal: " + textoStatus(r.status), r.status);
        const auto* a = std::get_if<RespostaAbertura>(&r.corpo);
        if (!a || a->canal == 0 || (canal_ && a->canal != canal_)) throw ErroUA("resposta de abertura de canal inválida");
        // A short nonce would leave the keys guessable.
        if (a->nonce.size() < protecao_.tamanhoNonce()) throw ErroUA("o servidor OPC UA abriu o canal sem nonce válido");
        canal_ = a->canal;
        tokenAnterior_ = renova ? token_ : 0;
        token_ = a->token;
        protecao_.chaves(token_, p.nonce, a->nonce);
        montador_.canal(canal_);
        montador_.tokens(token_, tokenAnterior_);
        // The server keeps a token for a quarter longer than its lifetime; renewing at
        // three quarters leaves room for a slow answer.
        const uint32_t vida = std::max<uint32_t>(a->vidaMs, 1000);
        renovarEm_ = Relogio::now() + std::chrono::milliseconds(vida * 3ull / 4);
    }

    uint32_t proximaSequencia() {
        // A sequence number wraps only once past UInt32.MaxValue - 1024, to one below 1024;
        // request ids are free to wrap.
        sequencia_ = sequencia_ > 0xfffffbffu ? 1 : sequencia_ + 1;
        return sequencia_;
    }
    uint32_t proximoPedido() {
        if (++pedido_ == 0) pedido_ = 1;
        return pedido_;
    }

    std::string url_;
    uint32_t vidaPedidaMs_;
    Protecao protecao_;
    Limites limites_;
    Limites servidor_;
    Montador montador_;
    Soquete soquete_;
    uint32_t canal_ = 0;
    uint32_t token_ = 0;
    uint32_t tokenAnterior_ = 0;
    uint32_t sequencia_ = 0;
    uint32_t pedido_ = 0;
    uint32_t handle_ = 0;
    Relogio::time_point renovarEm_ = Relogio::time_point::max();
};

// ---------------------------------------------------------------- the session

Cliente::Cliente(Opcoes opcoes) : opcoes_(std::move(opcoes)) {}

Cliente::~Cliente() { fecha(); }

bool Cliente::conectado() const {
    return canal_ && canal_->aberto() && sessao_ && sessao_->ativaNoCanal && !sessao_->vencida(Relogio::now());
}

uint32_t Cliente::token() const { return canal_ ? canal_->token() : 0; }

void Cliente::fecha() noexcept {
    // Never on another channel than the session's own: that may be the unsecured discovery
    // channel, and the token would go in the clear to whoever answered there.
    if (canal_ && canal_->aberto() && sessao_ && (sessao_->ativaNoCanal || sessao_->criadaNoCanal)) {
        try {
            pede(id::CloseSessionResponse, [](const CabecalhoPedido& c) { return pedidoCloseSession(c); });
        } catch (const ErroUA&) {
            // A session the server no longer has is closed anyway.
        }
    }
    sessao_.reset();
    namespaces_.reset();
    assinatura_.reset();
    canal_.reset();
}

void Cliente::perdeCanal() {
    canal_.reset();
    if (sessao_) sessao_->ativaNoCanal = sessao_->criadaNoCanal = false;
}

Resposta Cliente::pede(uint32_t esperado, const std::function<Bytes(const CabecalhoPedido&)>& monta,
                       std::size_t resultados, std::chrono::milliseconds retencao, Autenticacao autenticacao) {
    if (!canal_ || !canal_->aberto()) throw ErroUA("sem conexão com o servidor OPC UA");
    const auto enviado = Relogio::now();
    const auto prazo = std::chrono::milliseconds(opcoes_.timeoutMs) + retencao;
    const auto limite = enviado + prazo;
    CabecalhoPedido c;
    if (sessao_ && autenticacao == Autenticacao::Sessao) c.autenticacao = sessao_->autenticacao;
    c.handle = ++handle_;
    c.timeoutMs = static_cast<uint32_t>(std::min<int64_t>(prazo.count(), UINT32_MAX));
    Resposta r;
    try {
        r = canal_->pede(monta(c), limite, resultados);
        if (r.handle != c.handle) throw ErroUA("resposta OPC UA a outro pedido");
        if (r.tipo != esperado && r.tipo != id::ServiceFault) throw ErroUA("resposta OPC UA de outro serviço");
    } catch (const RespostaAbortada&) {
        throw;  // the server gave up on this call only
    } catch (const ErroUA&) {
        // After a broken exchange nothing on the channel can be trusted; the session may live on.
        perdeCanal();
        throw;
    }
    // Any request the server answers restarts its count of the session's idle time.
    if (sessao_) sessao_->ultimoPedido = enviado;
    if (r.tipo == id::ServiceFault || statusRuim(r.status)) {
        switch (perdaDe(r.status)) {
        case Perda::Canal: perdeCanal(); break;
        case Perda::Sessao: sessao_.reset(); break;
        case Perda::Nada: break;
        }
        throw ErroServico("o servidor OPC UA recusou o pedido: " + textoStatus(r.status), r.status);
    }
    return r;
}

Identidade Cliente::identidade(const Endpoint& e) const {
    const PoliticaToken* anonima = nullptr;
    const PoliticaToken* clara = nullptr;
    const PoliticaToken* cifrada = nullptr;
    const PoliticaToken* certificado = nullptr;
    std::string desconhecidas;
    for (const PoliticaToken& t : e.tokens) {
        if (t.tipo == 0 && !anonima) anonima = &t;
        if (t.tipo == 2 && !certificado) {
            // The proof of holding the key is signed with the token's policy, so it needs one.
            const Politica* p = t.politica.empty() ? &protecao_->politica() : politica(t.politica);
            if (p && !p->nenhuma()) certificado = &t;
        }
        if (t.tipo != 1) continue;
        // No policy of its own: the password is as safe as the channel.
        const Politica* p = t.politica.empty() ? &protecao_->politica() : politica(t.politica);
        if (!p) desconhecidas += (desconhecidas.empty() ? "" : ", ") + nomePolitica(t.politica);
        else if (!p->nenhuma() && !cifrada) cifrada = &t;
        // A password in the clear only where the channel is unsecured (as the plant chose) or encrypts it.
        else if (p->nenhuma() && !clara && (!seguro() || protecao_->modo() == Modo::Cifrado)) clara = &t;
    }
    // An unsecured channel keeps to the clear token a PLC offers for it: the password has no
    // better protection than the server's certificate, which nothing vouched for there.
    const PoliticaToken* usuario = seguro() ? (cifrada ? cifrada : clara) : (clara ? clara : cifrada);
    // A configured user wins over anonymous access, which plants often leave read-only.
    if (certificado && opcoes_.certificadoUsuario) {
        Identidade i{Identidade::Tipo::Certificado, certificado->id, {}, {}, {}};
        i.politicaSenha = certificado->politica.empty() ? protecao_->politica().uri : certificado->politica;
        return i;
    }
    if (usuario && opcoes_.credenciais) {
        if (!seguro() && !opcoes_.seguranca.senhaSemSeguranca)
            throw ErroUA("a senha do usuário OPC UA " + opcoes_.credenciais->usuario +
                         " não vai por um canal sem segurança: comissione a segurança do servidor (veja o repositório "
                         "de certificados da estação) ou, num PLC que só oferece None, permita com opc-password-over-none=1");
        Identidade i{Identidade::Tipo::Usuario, usuario->id, opcoes_.credenciais->usuario, opcoes_.credenciais->senha, {}};
        i.politicaSenha = usuario->politica.empty() ? protecao_->politica().uri : usuario->politica;
        return i;
    }
    if (anonima) return {Identidade::Tipo::Anonima, anonima->id, {}, {}, {}};
    if (usuario) throw ErroUA("o servidor OPC UA exige usuário e senha e nenhum foi configurado (WTCLIENT_USER)");
    if (!desconhecidas.empty())
        throw ErroUA("o servidor OPC UA só aceita senha cifrada com política não suportada (" + desconhecidas + ")");
    throw ErroUA("o servidor OPC UA não oferece login anônimo nem por usuário e senha");
}

void Cliente::conecta() {
    if (conectado()) return;
    if (sessao_ && sessao_->vencida(Relogio::now())) sessao_.reset();  // the server has let it go
    try {
        if (!canal_ || !canal_->aberto()) abreCanal();
        bool ativada = false;
        if (sessao_ && !sessao_->ativaNoCanal) {
            try {
                ativa(*sessao_);
                ativada = true;
            } catch (const ErroServico&) {
                if (!canal_) throw;  // the channel went, not the session
                // Refused: the server no longer has it, or it can never be used again.
                sessao_.reset();
            }
        }
        if (!ativada) criaSessao();
        // From now on this server is held to this security, across restarts too.
        if (seguro()) pki().comissiona(opcoes_.url, protecao_->politica(), protecao_->modo());
    } catch (const ErroEnlace&) {
        if (canal_) fecha();
        throw;
    } catch (const ErroUA&) {
        // A broken channel keeps the session for the next try; a refusal closes what was made,
        // so that a session the server would not activate holds no place there. The endpoint
        // is asked for again: the server may have a new certificate or other policies.
        if (canal_) fecha();
        endpoint_.reset();
        throw;
    }
}

Pki& Cliente::pki() {
    if (!pki_)
        pki_ = std::make_unique<Pki>(opcoes_.seguranca.pki.empty() ? Pki::pastaPadrao() : opcoes_.seguranca.pki,
                                     opcoes_.seguranca.regras);
    return *pki_;
}

std::optional<Comissionado> Cliente::comissionado(bool precisaDoRepositorio) {
    if (precisaDoRepositorio) return pki().comissionado(opcoes_.url);
    try {
        return pki().comissionado(opcoes_.url);
    } catch (const ErroUA&) {
        // A PLC with nothing but None, and a station with no store: nothing was ever commissioned.
        return std::nullopt;
    }
}

std::shared_ptr<const Certificado> Cliente::certificadoValidado() {
    if (certificadoServidor_) return certificadoServidor_;
    auto certificado = std::make_shared<const Certificado>(endpoint_->certificado);
    pki().confere(*certificado, endpoint_->uriServidor, parseUrl(opcoes_.url)->host);
    return certificado;
}

std::optional<std::pair<std::string, Modo>> Cliente::seguranca() const {
    if (!protecao_) return std::nullopt;
    return std::pair<std::string, Modo>(protecao_->politica().uri, protecao_->modo());
}

namespace {

bool recusaDeCertificado(uint32_t status) {
    switch (status & 0xffff0000u) {
    case 0x80120000:  // BadCertificateInvalid
    case 0x80130000:  // BadSecurityChecksFailed
    case 0x80140000:  // BadCertificateTimeInvalid
    case 0x80150000:  // BadCertificateIssuerTimeInvalid
    case 0x80160000:  // BadCertificateHostNameInvalid
    case 0x80170000:  // BadCertificateUriInvalid
    case 0x80180000:  // BadCertificateUseNotAllowed
    case 0x801A0000:  // BadCertificateUntrusted
    case 0x801D0000:  // BadCertificateRevoked
        return true;
    default:
        return false;
    }
}

}  // namespace

void Cliente::escolheEndpoint() {
    const auto limite = Relogio::now() + std::chrono::milliseconds(opcoes_.timeoutMs);
    canal_ = std::make_unique<Canal>(opcoes_.url, opcoes_.vidaTokenMs, Protecao());
    try {
        canal_->abre(limite);
    } catch (const ErroUA&) {
        perdeCanal();
        throw;
    }
    const Resposta re = pede(
        id::GetEndpointsResponse, [&](const CabecalhoPedido& c) { return pedidoGetEndpoints(c, opcoes_.url); }, kMaxElementos,
        {}, Autenticacao::Nenhuma);
    descobertos_ = std::get<RespostaEndpoints>(re.corpo).endpoints;
    const OpcoesSeguranca& pedida = opcoes_.seguranca;
    PreferenciaSeguranca pref{nullptr, pedida.modo, pedida.permiteNenhuma};
    if (!pedida.politica.empty() && !(pref.politica = politica(pedida.politica)))
        throw ErroUA("política de segurança OPC UA desconhecida na configuração: " + pedida.politica);
    const bool ofereceSeguranca = std::any_of(descobertos_.begin(), descobertos_.end(), [](const Endpoint& e) {
        const Politica* p = politica(e.politica);
        return p && !p->nenhuma();
    });
    const auto confiavel = [this](const Endpoint& e) {
        try {
            return pki().confia(Certificado(e.certificado));
        } catch (const ErroUA&) {
            return false;  // no certificate, or not one the station could read
        }
    };
    const Escolha escolha = escolhe(descobertos_, pref, comissionado(ofereceSeguranca), confiavel, opcoes_.url);
    const std::string host = parseUrl(opcoes_.url)->host;
    naoComissionado_.reset();
    if (escolha.politica->nenhuma()) {
        endpoint_ = *escolha.endpoint;
        protecao_ = Protecao();
        certificadoServidor_.reset();
        if (escolha.aComissionar) {
            // Copies the certificate to rejected/ and says how to trust it.
            try {
                pki().confere(Certificado(escolha.aComissionar->certificado), escolha.aComissionar->uriServidor, host);
            } catch (const ErroUA& e) {
                naoComissionado_ = e.what();
            }
        }
        return;  // this channel serves
    }
    canal_.reset();  // closed politely: the secured one replaces it
    // Made before the server's is judged: at the first start the plant can exchange both at once.
    const auto propria = pki().propria();
    auto certificado = std::make_shared<const Certificado>(escolha.endpoint->certificado);
    pki().confere(*certificado, escolha.endpoint->uriServidor, host);
    protecao_ = Protecao(*escolha.politica, static_cast<Modo>(escolha.endpoint->modo), propria, certificado);
    certificadoServidor_ = std::move(certificado);
    endpoint_ = *escolha.endpoint;
}

void Cliente::abreCanal() {
    if (!endpoint_) {
        escolheEndpoint();
        if (canal_) return;
    }
    // Judged again on every channel: the plant may have withdrawn its trust, or the
    // certificate run out, while the station ran.
    if (seguro()) pki().confere(*certificadoServidor_, endpoint_->uriServidor, parseUrl(opcoes_.url)->host);
    const auto limite = Relogio::now() + std::chrono::milliseconds(opcoes_.timeoutMs);
    canal_ = std::make_unique<Canal>(opcoes_.url, opcoes_.vidaTokenMs, *protecao_);
    try {
        canal_->abre(limite);
    } catch (const ErroServico& e) {
        perdeCanal();
        if (!seguro() || !recusaDeCertificado(e.status)) throw;
        throw ErroServico("o servidor OPC UA recusou o certificado desta estação (" + textoStatus(e.status) +
                              "); o servidor precisa confiar no certificado " + pki().arquivoCertificado() +
                              " (station-host --opcua-certificate mostra-o)",
                          e.status);
    } catch (const ErroUA&) {
        perdeCanal();
        throw;
    }
}

void Cliente::ativa(Sessao& sessao) {
    // Chosen again for every channel: what this endpoint offers now, not what the last one did.
    sessao.identidade = identidade(*endpoint_);
    AssinaturaDigital assinatura;
    if (seguro()) {
        // Proves to the server that this is the holder of the certificate it was given.
        const Politica& p = protecao_->politica();
        assinatura = {p.algoritmoAssinatura,
                      assinaRsa(p, pki().propria()->chave.get(), certificadoServidor_->der() + sessao.nonceServidor)};
    }
    const Apaga apagaIdentidade(sessao.identidade.senha);  // taken again from the settings on the next channel
    Bytes senha = sessao.identidade.senha;
    const Apaga apagaSenha(senha);
    std::string algoritmo;
    AssinaturaDigital assinaturaToken;
    if (sessao.identidade.tipo == Identidade::Tipo::Certificado) {
        if (!usuario_)
            usuario_ = std::make_shared<const Identificacao>(
                carrega(opcoes_.certificadoUsuario->certificado, opcoes_.certificadoUsuario->chave));
        const Politica& p = *politica(sessao.identidade.politicaSenha);
        const Bytes servidor = certificadoServidor_ ? certificadoServidor_->der() : Certificado(endpoint_->certificado).der();
        senha = usuario_->certificado.der();
        assinaturaToken = {p.algoritmoAssinatura, assinaRsa(p, usuario_->chave.get(), servidor + sessao.nonceServidor)};
    } else if (sessao.identidade.tipo == Identidade::Tipo::Usuario) {
        const Politica* p = politica(sessao.identidade.politicaSenha);
        if (p && !p->nenhuma()) {
            const std::shared_ptr<const Certificado> certificado = certificadoValidado();
            if (sessao.nonceServidor.size() < 32) throw ErroUA("o servidor OPC UA não deu nonce para cifrar a senha");
            // Length, password and the server's nonce, so that a captured token cannot be replayed.
            Escritor montagem;
            montagem.u32(static_cast<uint32_t>(senha.size() + sessao.nonceServidor.size()));
            montagem.bruto(senha);
            montagem.bruto(sessao.nonceServidor);
            Bytes segredo = montagem.leva();
            const Apaga apagaSegredo(segredo);
            const Bytes cifrada = cifraRsa(*p, certificado->chave(), segredo);
            OPENSSL_cleanse(senha.data(), senha.size());
            senha = cifrada;
            algoritmo = p->algoritmoCifra;
        }
    }
    const Resposta r = pede(id::ActivateSessionResponse, [&](const CabecalhoPedido& c) {
        return pedidoActivateSession(c, sessao.identidade, assinatura, senha, algoritmo, assinaturaToken);
    });
    if (const auto* a = std::get_if<RespostaAtivacao>(&r.corpo)) {
        // Signed with the next activation: a short one would make that proof replayable.
        if (seguro() && a->nonce.size() < 32) throw ErroUA("o servidor OPC UA ativou a sessão sem nonce válido");
        sessao.nonceServidor = a->nonce;
    }
    sessao.ativaNoCanal = true;
}

void Cliente::criaSessao() {
    sessao_.reset();
    namespaces_.reset();  // a new session may be on a restarted server
    assinatura_.reset();  // subscriptions belong to the session
    semAssinatura_ = false;

    const Bytes nonce = aleatorios(32);
    const Bytes certificado = seguro() ? pki().propria()->certificado.der() : Bytes();
    const auto pedido = Relogio::now();
    const Resposta rs = pede(id::CreateSessionResponse, [&](const CabecalhoPedido& c) {
        return pedidoCreateSession(c, opcoes_.url, nonce, opcoes_.timeoutSessaoMs, certificado);
    });
    const auto* criada = std::get_if<RespostaSessao>(&rs.corpo);
    if (!criada) throw ErroUA("resposta de criação de sessão inválida");
    if (seguro()) {
        if (criada->nonce.size() < 32) throw ErroUA("o servidor OPC UA criou a sessão sem nonce válido");
        if (criada->certificado.empty() || Certificado(criada->certificado).der() != certificadoServidor_->der())
            throw ErroUA("o servidor OPC UA criou a sessão com outro certificado que o do seu endpoint");
        if (!confereRsa(protecao_->politica(), certificadoServidor_->chave(), certificado + nonce, criada->assinatura.dados))
            throw ErroUA("assinatura inválida do servidor OPC UA na criação da sessão");
    }
    // The answer to GetEndpoints came unauthenticated; this one on the channel it chose.
    if (!mesmosEndpoints(criada->endpoints, descobertos_)) {
        Sessao abandonada{criada->autenticacao, {}, {}, std::chrono::milliseconds(1), pedido, false, true};
        sessao_ = abandonada;  // closed by the caller, so that it holds no place on the server
        throw ErroRebaixamento("o servidor OPC UA em " + opcoes_.url +
                               " descreveu na sessão endpoints diferentes dos que anunciou na descoberta (política, modo, "
                               "certificado ou login): a descoberta pode ter sido adulterada por outro equipamento na "
                               "rede. A estação tenta de novo até o servidor verdadeiro responder");
    }
    const double revisado = criada->timeoutMs > 0 ? criada->timeoutMs : opcoes_.timeoutSessaoMs;
    sessao_ = Sessao{criada->autenticacao, {}, criada->nonce,
                     std::chrono::milliseconds(static_cast<int64_t>(std::min(revisado, 86400000.0))), pedido, false, true};
    ativa(*sessao_);
    ++sessoesCriadas_;
}

std::vector<std::string> Cliente::namespaces() {
    if (namespaces_) return *namespaces_;
    const DataValue d = le(NodeId::num(0, 2255));  // Server.NamespaceArray
    if (statusRuim(d.status) || !d.valor || !d.valor->matriz || d.valor->tipo != TipoUA::String)
        throw ErroUA("o servidor OPC UA não informou seus namespaces");
    std::vector<std::string> r;
    for (const Variante& e : d.valor->elementos) r.push_back(std::get<std::string>(e.valor));
    namespaces_ = r;
    return r;
}

NodeIdTexto Cliente::comUri(const NodeId& no) {
    NodeIdTexto t{no, {}};
    if (no.ns == 0) return t;  // the standard's own, fixed everywhere
    const auto ns = namespaces();
    if (no.ns < ns.size()) t.namespaceUri = ns[no.ns];
    return t;
}

std::optional<NodeId> Cliente::localiza(const NodeIdTexto& t) {
    if (t.namespaceUri.empty()) return t.no;
    const auto ns = namespaces();
    const auto it = std::find(ns.begin(), ns.end(), t.namespaceUri);
    if (it == ns.end() || it - ns.begin() > 0xffff) return std::nullopt;
    NodeId no = t.no;
    no.ns = static_cast<uint16_t>(it - ns.begin());
    return no;
}

std::optional<NodeId> Cliente::resolve(std::string_view nome) {
    std::vector<Leitura> candidatos;
    if (const auto t = parseNodeId(nome)) {
        const auto no = localiza(*t);
        if (!no) return std::nullopt;
        candidatos.push_back({*no, atributo::NodeClass});
    } else {
        if (nome.empty()) return std::nullopt;
        const std::size_t n = std::min<std::size_t>(namespaces().size(), 0xffff);
        for (std::size_t ns = 1; ns < n; ++ns)
            candidatos.push_back({NodeId::str(static_cast<uint16_t>(ns), std::string(nome)), atributo::NodeClass});
        if (candidatos.empty()) return std::nullopt;
    }
    const Resposta r =
        pede(id::ReadResponse, [&](const CabecalhoPedido& c) { return pedidoRead(c, candidatos); }, candidatos.size());
    const auto& valores = std::get<RespostaLeitura>(r.corpo).valores;
    if (valores.size() != candidatos.size()) throw ErroUA("resposta de leitura com quantidade errada de valores");
    for (std::size_t i = 0; i < valores.size(); ++i)
        if (!statusRuim(valores[i].status)) return candidatos[i].no;
    return std::nullopt;
}

std::vector<NodeId> Cliente::variaveis(int profundidadeMaxima, std::size_t maximo, uint32_t porPedido) {
    constexpr int kMaxPaginas = 100;  // of one node
    std::vector<NodeId> r;
    std::deque<std::pair<NodeId, int>> fila{{NodeId::num(0, 85), 0}};  // Objects folder
    std::set<std::string> vistos{formataNodeId(fila.front().first)};
    // Browsing a large server stays bounded: this many nodes visited at most.
    std::size_t visitas = 0;
    const std::size_t maxVisitas = 4 * maximo + 64;
    while (!fila.empty() && r.size() < maximo && visitas++ < maxVisitas) {
        const auto [no, profundidade] = fila.front();
        fila.pop_front();
        Resposta resp =
            pede(id::BrowseResponse, [&](const CabecalhoPedido& c) { return pedidoBrowse(c, {{no, porPedido}}); }, 1);
        for (int paginas = 1;; ++paginas) {
            const auto& res = std::get<RespostaNavegacao>(resp.corpo).resultados;
            if (res.size() != 1) throw ErroUA("resposta de navegação com quantidade errada de resultados");
            if (statusRuim(res[0].status)) break;
            for (const Referencia& ref : res[0].referencias) {
                if (ref.no.no.ns == 0 || !ref.no.namespaceUri.empty() || ref.no.servidor != 0) continue;
                if (!vistos.insert(formataNodeId(ref.no.no)).second) continue;
                if (ref.classe == 2 && r.size() < maximo) r.push_back(ref.no.no);
                if (profundidade + 1 < profundidadeMaxima) fila.emplace_back(ref.no.no, profundidade + 1);
            }
            if (res[0].continuacao.empty()) break;
            const std::string ponto = res[0].continuacao;
            // A browse that stops before the node's end hands its point back: the server
            // keeps only a few per session.
            const bool libera = r.size() >= maximo || paginas >= kMaxPaginas;
            resp = pede(
                id::BrowseNextResponse, [&](const CabecalhoPedido& c) { return pedidoBrowseNext(c, {ponto}, libera); }, 1);
            if (libera) break;
        }
    }
    return r;
}

DataValue Cliente::le(const NodeId& no, uint32_t atrib) {
    const Resposta r = pede(id::ReadResponse, [&](const CabecalhoPedido& c) { return pedidoRead(c, {{no, atrib}}); }, 1);
    const auto& valores = std::get<RespostaLeitura>(r.corpo).valores;
    if (valores.size() != 1) throw ErroUA("resposta de leitura com quantidade errada de valores");
    return valores.front();
}

std::vector<DataValue> Cliente::le(const std::vector<NodeId>& nos) {
    std::vector<Leitura> pedido;
    pedido.reserve(nos.size());
    for (const NodeId& no : nos) pedido.push_back({no, atributo::Value});
    const Resposta r = pede(id::ReadResponse, [&](const CabecalhoPedido& c) { return pedidoRead(c, pedido); }, pedido.size());
    auto valores = std::get<RespostaLeitura>(r.corpo).valores;
    if (valores.size() != nos.size()) throw ErroUA("resposta de leitura com quantidade errada de valores");
    return valores;
}

uint32_t Cliente::escreve(const NodeId& no, const Variante& valor) {
    const Resposta r = pede(id::WriteResponse, [&](const CabecalhoPedido& c) { return pedidoWrite(c, {{no, valor}}); }, 1);
    const auto& status = std::get<RespostaEscrita>(r.corpo).status;
    if (status.size() != 1) throw ErroUA("resposta de escrita com quantidade errada de resultados");
    return status.front();
}

std::optional<TipoUA> Cliente::tipoDeEscrita(const NodeId& no) {
    const DataValue tipo = le(no, atributo::DataType);
    if (!statusRuim(tipo.status) && tipo.valor && tipo.valor->tipo == TipoUA::NodeId) {
        if (const auto id = parseNodeId(std::get<std::string>(tipo.valor->valor));
            id && id->no.ns == 0 && id->no.tipo == NodeId::Tipo::Numerico && id->no.numero >= 1 && id->no.numero <= 15)
            return static_cast<TipoUA>(id->no.numero);
    }
    // A type of the server's own (an enumeration, a subtype): the value shows what it holds.
    const DataValue valor = le(no);
    if (!statusRuim(valor.status) && valor.valor && !valor.valor->matriz && !valor.valor->vazia())
        return valor.valor->tipo;
    return std::nullopt;
}

// ---------------------------------------------------------------- subscription

namespace {

/// Refusals that say the server does not take (more) subscriptions or monitored items.
/// A fault of the channel or the session, as opposed to the server refusing one service:
/// a subscription refused with anything else means the client reads instead.
bool enlaceOuSessaoPerdidos(uint32_t status) {
    switch (status & 0xffff0000u) {
    case 0x80050000:  // BadCommunicationError
    case 0x800A0000:  // BadTimeout
    case 0x800C0000:  // BadShutdown
    case 0x800D0000:  // BadServerNotConnected
    case 0x800E0000:  // BadServerHalted
    case 0x80220000:  // BadSecureChannelIdInvalid
    case 0x80250000:  // BadSessionIdInvalid
    case 0x80260000:  // BadSessionClosed
    case 0x80270000:  // BadSessionNotActivated
    case 0x80310000:  // BadNoCommunication
    case 0x80850000:  // BadRequestTimeout
    case 0x80860000:  // BadSecureChannelClosed
    case 0x80870000:  // BadSecureChannelTokenUnknown
    case 0x808A0000:  // BadNotConnected
    case 0x80AC0000:  // BadConnectionRejected
    case 0x80AD0000:  // BadDisconnect
    case 0x80AE0000:  // BadConnectionClosed
        return true;
    default:
        return false;
    }
}

/// The server no longer has the subscription (it outlived its lifetime, or was deleted).
bool assinaturaPerdida(uint32_t status) {
    switch (status & 0xffff0000u) {
    case 0x80790000:  // BadNoSubscription
    case 0x80280000:  // BadSubscriptionIdInvalid
        return true;
    default:
        return false;
    }
}

}  // namespace

void Cliente::assina(std::chrono::milliseconds espera) {
    PedidoAssinatura p;
    p.intervaloMs = std::max(opcoes_.intervaloPublicacaoMs, 1.0);
    p.keepAlive = static_cast<uint32_t>(std::max(1.0, static_cast<double>(espera.count()) / p.intervaloMs));
    // Long enough to outlast a box that keeps the station from publishing, at least as the
    // standard asks: three keep-alives.
    p.vidas = std::max<uint32_t>(3 * p.keepAlive, static_cast<uint32_t>(600000 / p.intervaloMs));
    const Resposta r = pede(id::CreateSubscriptionResponse, [&](const CabecalhoPedido& c) { return pedidoCreateSubscription(c, p); });
    const auto* a = std::get_if<RespostaAssinatura>(&r.corpo);
    if (!a || a->id == 0) throw ErroUA("resposta de criação de assinatura inválida");
    const double intervalo = a->intervaloMs > 0 ? a->intervaloMs : p.intervaloMs;
    const double keepAlive = std::min(intervalo * std::max<uint32_t>(a->keepAlive, 1), 3600000.0);
    assinatura_ = Assinatura{sessao_->autenticacao, a->id, std::chrono::milliseconds(static_cast<int64_t>(keepAlive)), {}, {}, {}};
}

uint32_t Cliente::monitora(const NodeId& no) {
    const std::string chave = formataNodeId(no);
    if (const auto it = assinatura_->itens.find(chave); it != assinatura_->itens.end()) return it->second;
    const auto handle = static_cast<uint32_t>(assinatura_->itens.size() + 1);
    const ItemMonitorado item{no, handle, opcoes_.intervaloPublicacaoMs};
    const Resposta r = pede(
        id::CreateMonitoredItemsResponse,
        [&](const CabecalhoPedido& c) { return pedidoCreateMonitoredItems(c, assinatura_->id, {item}); }, 1);
    const auto& res = std::get<RespostaMonitorados>(r.corpo).resultados;
    if (res.size() != 1) throw ErroUA("resposta de criação de item monitorado com quantidade errada de resultados");
    if (statusRuim(res[0].status))
        throw ErroServico("o servidor OPC UA recusou avisar as mudanças de " + chave + ": " + textoStatus(res[0].status),
                          res[0].status);
    assinatura_->itens.emplace(chave, handle);
    return handle;
}

Cliente::Aviso Cliente::aguarda(const NodeId& no, std::chrono::milliseconds espera) {
    if (semAssinatura_) return Aviso::SemAssinatura;
    if (!sessao_) throw ErroUA("sem sessão com o servidor OPC UA");
    if (assinatura_ && !(assinatura_->sessao == sessao_->autenticacao)) assinatura_.reset();
    uint32_t handle = 0;
    try {
        if (!assinatura_) assina(espera);
        handle = monitora(no);
    } catch (const ErroServico& e) {
        if (enlaceOuSessaoPerdidos(e.status)) throw;
        // Refused for good on this session (not supported, not allowed, too many, ...).
        semAssinatura_ = true;
        motivoSemAssinatura_ = textoStatus(e.status);
        return Aviso::SemAssinatura;
    }
    if (assinatura_->mudaram.erase(handle)) return Aviso::Mudou;
    Resposta r;
    try {
        // One Publish: the server answers with what changed or, after a keep-alive, with nothing.
        // Its keep-alive timer may run late on a busy server: that is no lost link.
        r = pede(
            id::PublishResponse, [&](const CabecalhoPedido& c) { return pedidoPublish(c, assinatura_->reconhecer); },
            kMaxElementos, 2 * assinatura_->keepAlive);
    } catch (const ErroServico& e) {
        switch (e.status & 0xffff0000u) {
        case 0x80780000:  // BadTooManyPublishRequests
        case 0x800A0000:  // BadTimeout: held past the request's hint
            return Aviso::Calado;
        default: break;
        }
        if (assinaturaPerdida(e.status)) {
            // Made again on the next wait; meanwhile a change may have gone untold.
            assinatura_.reset();
            return Aviso::Mudou;
        }
        if (enlaceOuSessaoPerdidos(e.status)) throw;
        semAssinatura_ = true;
        motivoSemAssinatura_ = textoStatus(e.status);
        assinatura_.reset();
        return Aviso::SemAssinatura;
    }
    assinatura_->reconhecer.clear();
    const auto& p = std::get<RespostaPublish>(r.corpo);
    if (p.statusAssinatura && statusRuim(*p.statusAssinatura)) {
        assinatura_.reset();
        return Aviso::Mudou;
    }
    if (p.assinatura != assinatura_->id) return Aviso::Calado;
    if (!p.keepAlive) assinatura_->reconhecer.push_back({p.assinatura, p.sequencia});
    for (const Notificacao& n : p.mudancas) assinatura_->mudaram.insert(n.handle);
    return assinatura_->mudaram.erase(handle) ? Aviso::Mudou : Aviso::Calado;
}

}  // namespace opc::ua
