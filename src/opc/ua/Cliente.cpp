#include "opc/ua/Cliente.h"

#include "opc/Tcp.h"
#include "opc/ua/CanalSeguro.h"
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

/// What a bad service result says was lost on the server's side.
enum class Perda { Nada, Canal, Sessao };

// The high 16 bits of a status are its code and the low 16 carry extra information, so those are
// masked off: 0x80260400 becomes 0x80260000 and counts as a lost session. pede uses the answer to
// drop the channel, the session or neither.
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

// ---------------------------------------------------------------- the session

Cliente::Cliente(Opcoes opcoes) : opcoes_(std::move(opcoes)) {}

Cliente::~Cliente() { fecha(); }

// Judges by the state kept here and sends no request. A server that has died or dropped the
// session may go unnoticed until the next call fails.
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

// Tells the protection last chosen, or nothing before the first choice. It remains after the
// channel is closed, because fecha does not clear it.
std::optional<std::pair<std::string, Modo>> Cliente::seguranca() const {
    if (!protecao_) return std::nullopt;
    return std::pair<std::string, Modo>(protecao_->politica().uri, protecao_->modo());
}

namespace {

// Tells a refusal of this station's certificate from other failures, so that abreCanal can name
// the file the server has to trust. The general BadSecurityChecksFailed is included; recusaDoCanal
// also falls back to it when a refusal cannot be read.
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
    canal_ = std::make_unique<CanalSeguro>(opcoes_.url, opcoes_.vidaTokenMs, Protecao());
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
    canal_ = std::make_unique<CanalSeguro>(opcoes_.url, opcoes_.vidaTokenMs, *protecao_);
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

// The position in the list is the namespace index used in node ids. Indexes can change when a
// server restarts, so the cache is dropped with each new session.
std::vector<std::string> Cliente::namespaces() {
    if (namespaces_) return *namespaces_;
    const DataValue d = le(NodeId::num(0, 2255));  // Server.NamespaceArray
    // With these checks passed, the elements are strings and the get below finds what it asks for.
    if (statusRuim(d.status) || !d.valor || !d.valor->matriz || d.valor->tipo != TipoUA::String)
        throw ErroUA("o servidor OPC UA não informou seus namespaces");
    std::vector<std::string> r;
    for (const Variante& e : d.valor->elementos) r.push_back(std::get<std::string>(e.valor));
    namespaces_ = r;
    return r;
}

// Adds the namespace URI, so that the id can be stored and found again even if the server
// renumbers its namespaces. An index outside the list leaves the URI empty.
NodeIdTexto Cliente::comUri(const NodeId& no) {
    NodeIdTexto t{no, {}};
    if (no.ns == 0) return t;  // the standard's own, fixed everywhere
    const auto ns = namespaces();
    if (no.ns < ns.size()) t.namespaceUri = ns[no.ns];
    return t;
}

// The reverse of comUri: with the list {standard, A, B}, an id with the URI of B gets index 2.
// Without a URI the index in the id is taken as it stands. A URI the server does not have, or a
// position beyond 16 bits, gives nothing.
std::optional<NodeId> Cliente::localiza(const NodeIdTexto& t) {
    if (t.namespaceUri.empty()) return t.no;
    const auto ns = namespaces();
    const auto it = std::find(ns.begin(), ns.end(), t.namespaceUri);
    if (it == ns.end() || it - ns.begin() > 0xffff) return std::nullopt;
    NodeId no = t.no;
    no.ns = static_cast<uint16_t>(it - ns.begin());
    return no;
}

// Accepts a written node id or a bare name. NodeClass is read because nodes of every kind have it,
// so a status that is not bad shows that the node exists.
std::optional<NodeId> Cliente::resolve(std::string_view nome) {
    std::vector<Leitura> candidatos;
    if (const auto t = parseNodeId(nome)) {
        const auto no = localiza(*t);
        if (!no) return std::nullopt;
        candidatos.push_back({*no, atributo::NodeClass});
    } else {
        if (nome.empty()) return std::nullopt;
        // A bare name is tried as a string id in each namespace from 1 on, in a single Read.
        // Namespace 0 is the standard's own and is left out. If several match, the lowest index
        // wins.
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

// Walks breadth first from the Objects folder, so variables near the top come first when maximo
// cuts the list short. With profundidadeMaxima = 1 only the direct children of Objects are looked
// at. A node that refuses to be browsed is passed over.
std::vector<NodeId> Cliente::variaveis(int profundidadeMaxima, std::size_t maximo, uint32_t porPedido) {
    constexpr int kMaxPaginas = 100;  // of one node
    std::vector<NodeId> r;
    std::deque<std::pair<NodeId, int>> fila{{NodeId::num(0, 85), 0}};  // Objects folder
    // The address space is a graph, not a tree: this set keeps loops from running forever and a
    // node with two parents from being listed twice.
    std::set<std::string> vistos{formataNodeId(fila.front().first)};
    // Browsing a large server stays bounded: this many nodes visited at most.
    std::size_t visitas = 0;
    // Folders without variables would not stop the loop through maximo, hence the second bound:
    // maximo = 100 allows 464 nodes.
    const std::size_t maxVisitas = 4 * maximo + 64;
    while (!fila.empty() && r.size() < maximo && visitas++ < maxVisitas) {
        // Copied, not referenced, because the entry is removed from the queue on the next line.
        const auto [no, profundidade] = fila.front();
        fila.pop_front();
        Resposta resp =
            pede(id::BrowseResponse, [&](const CabecalhoPedido& c) { return pedidoBrowse(c, {{no, porPedido}}); }, 1);
        for (int paginas = 1;; ++paginas) {
            const auto& res = std::get<RespostaNavegacao>(resp.corpo).resultados;
            if (res.size() != 1) throw ErroUA("resposta de navegação com quantidade errada de resultados");
            if (statusRuim(res[0].status)) break;
            for (const Referencia& ref : res[0].referencias) {
                // Standard nodes are skipped along with what is below them, as are references that
                // point to another server or name their namespace by URI.
                if (ref.no.no.ns == 0 || !ref.no.namespaceUri.empty() || ref.no.servidor != 0) continue;
                if (!vistos.insert(formataNodeId(ref.no.no)).second) continue;
                // Class 2 is a variable. It also joins the queue below, since variables can have
                // children of their own.
                if (ref.classe == 2 && r.size() < maximo) r.push_back(ref.no.no);
                if (profundidade + 1 < profundidadeMaxima) fila.emplace_back(ref.no.no, profundidade + 1);
            }
            if (res[0].continuacao.empty()) break;
            // Copied out because resp, which holds it, is overwritten by the next answer.
            const std::string ponto = res[0].continuacao;
            // A browse that stops before the node's end hands its point back: the server
            // keeps only a few per session.
            const bool libera = r.size() >= maximo || paginas >= kMaxPaginas;
            resp = pede(
                id::BrowseNextResponse, [&](const CabecalhoPedido& c) { return pedidoBrowseNext(c, {ponto}, libera); }, 1);
            // The answer to a release carries no more references to read.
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

// The values come in the order of nos, one for each, and the count is checked so that callers can
// pair them by position. A node that cannot be read does not throw: its own status says so.
std::vector<DataValue> Cliente::le(const std::vector<NodeId>& nos) {
    std::vector<Leitura> pedido;
    pedido.reserve(nos.size());
    for (const NodeId& no : nos) pedido.push_back({no, atributo::Value});
    const Resposta r = pede(id::ReadResponse, [&](const CabecalhoPedido& c) { return pedidoRead(c, pedido); }, pedido.size());
    auto valores = std::get<RespostaLeitura>(r.corpo).valores;
    if (valores.size() != nos.size()) throw ErroUA("resposta de leitura com quantidade errada de valores");
    return valores;
}

// Returns the node's own status, so a refused write comes back as a value. An exception means that
// the call as a whole failed.
uint32_t Cliente::escreve(const NodeId& no, const Variante& valor) {
    const Resposta r = pede(id::WriteResponse, [&](const CabecalhoPedido& c) { return pedidoWrite(c, {{no, valor}}); }, 1);
    const auto& status = std::get<RespostaEscrita>(r.corpo).status;
    if (status.size() != 1) throw ErroUA("resposta de escrita com quantidade errada de resultados");
    return status.front();
}

// Finds the type that a written value should have. In namespace 0 the numeric ids 1 to 15 are the
// built-in types and equal the numbers of TipoUA: a DataType of i=10, Float, gives TipoUA 10.
std::optional<TipoUA> Cliente::tipoDeEscrita(const NodeId& no) {
    const DataValue tipo = le(no, atributo::DataType);
    if (!statusRuim(tipo.status) && tipo.valor && tipo.valor->tipo == TipoUA::NodeId) {
        if (const auto id = parseNodeId(std::get<std::string>(tipo.valor->valor));
            id && id->no.ns == 0 && id->no.tipo == NodeId::Tipo::Numerico && id->no.numero >= 1 && id->no.numero <= 15)
            return static_cast<TipoUA>(id->no.numero);
    }
    // A type of the server's own (an enumeration, a subtype): the value shows what it holds.
    const DataValue valor = le(no);
    // An array or an empty value does not settle the type, so the result is then nothing.
    if (!statusRuim(valor.status) && valor.valor && !valor.valor->matriz && !valor.valor->vazia())
        return valor.valor->tipo;
    return std::nullopt;
}

}  // namespace opc::ua
