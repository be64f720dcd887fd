#include "opc/ua/Mensagens.h"

#include "opc/ua/Seguranca.h"

#include <cstdio>

namespace opc::ua {

namespace {

constexpr uint32_t kProtocolo = 0;

/// Frame = 3-letter type, chunk type, size, payload; the size is known at the end.
class Quadro {
public:
    Quadro(std::string_view tipo, char final) {
        e.bruto(tipo);
        e.u8(static_cast<uint8_t>(final));
        e.u32(0);
    }
    Bytes fecha() {
        e.u32Em(4, static_cast<uint32_t>(e.tamanho()));
        return e.leva();
    }
    Escritor e;
};

}  // namespace

Bytes hello(const Limites& c, std::string_view url) {
    Quadro q("HEL", 'F');
    q.e.u32(kProtocolo);
    q.e.u32(c.bufferRecepcao);
    q.e.u32(c.bufferEnvio);
    q.e.u32(c.tamanhoMaximo);
    q.e.u32(c.pedacosMaximos);
    q.e.texto(url);
    return q.fecha();
}

CabecalhoPedaco cabecalhoPedaco(std::string_view oito, uint32_t maxTamanho) {
    Leitor l(oito);
    CabecalhoPedaco c;
    const std::string_view tipo = l.bruto(3);
    std::copy(tipo.begin(), tipo.end(), c.tipo.begin());
    c.final = static_cast<char>(l.u8());
    c.tamanho = l.u32();
    static constexpr std::string_view kTipos[] = {"ACK", "ERR", "OPN", "MSG", "CLO"};
    bool conhecido = false;
    for (auto t : kTipos) conhecido = conhecido || t == c.nome();
    if (!conhecido) throw ErroUA("quadro OPC UA de tipo desconhecido");
    if (c.final != 'F' && c.final != 'C' && c.final != 'A') throw ErroUA("tipo de pedaço OPC UA desconhecido");
    if (c.tamanho < kCabecalhoPedaco || c.tamanho > maxTamanho) throw ErroUA("tamanho de quadro OPC UA inválido");
    return c;
}

Limites acknowledge(std::string_view corpo) {
    Leitor l(corpo);
    Limites s;
    s.versao = l.u32();
    s.bufferRecepcao = l.u32();
    s.bufferEnvio = l.u32();
    s.tamanhoMaximo = l.u32();
    s.pedacosMaximos = l.u32();
    if (s.bufferRecepcao < kBufferMinimo || s.bufferEnvio < kBufferMinimo)
        throw ErroUA("o servidor OPC UA anunciou buffers menores que o mínimo");
    return s;
}

std::string erroTransporte(std::string_view corpo) {
    Leitor l(corpo);
    const uint32_t codigo = l.u32();
    std::string motivo = l.texto();
    if (motivo.size() > 200) motivo.resize(200);
    return textoStatus(codigo) + (motivo.empty() ? "" : " " + motivo);
}

// ---------------------------------------------------------------- chunks

std::optional<Montador::Mensagem> Montador::adiciona(std::string_view recebido) {
    const CabecalhoPedaco c = cabecalhoPedaco(recebido.substr(0, kCabecalhoPedaco), limites_.bufferRecepcao);
    if (c.tamanho != recebido.size()) throw ErroUA("pedaço OPC UA de tamanho diferente do anunciado");
    const std::string tipo(c.nome());
    if (tipo == "ERR") throw ErroEnlace("o servidor OPC UA fechou o canal: " + erroTransporte(recebido.substr(kCabecalhoPedaco)));
    if (tipo != "OPN" && tipo != "MSG" && tipo != "CLO") throw ErroUA("quadro OPC UA fora de hora: " + tipo);
    const Bytes aberto = protecao_ ? protecao_->abre(recebido) : Bytes(recebido);
    const std::string_view pedaco = aberto;
    Leitor l(pedaco.substr(kCabecalhoPedaco));
    const char* politica = protecao_ ? protecao_->politica().uri : kPoliticaNenhuma;

    const uint32_t canal = l.u32();
    if (canal_ != 0 && canal != canal_) throw ErroUA("pedaço OPC UA de outro canal");
    if (tipo == "OPN") {
        if (l.texto() != politica) throw ErroUA("o servidor respondeu com outra política de segurança");
        l.bytes();  // sender certificate
        l.bytes();  // receiver thumbprint
    } else {
        const uint32_t token = l.u32();
        if (token != token_ && (tokenAnterior_ == 0 || token != tokenAnterior_))
            throw ErroUA("pedaço OPC UA com token de segurança desconhecido");
        // The server has moved on to the new token: the one before is done with.
        if (token == token_) tokenAnterior_ = 0;
    }
    Sequencia seq;
    seq.numero = l.u32();
    seq.pedido = l.u32();
    // Sequence numbers go up by one per chunk; they may wrap only near the top.
    if (ultimaSequencia_ && seq.numero != *ultimaSequencia_ + 1 && !(*ultimaSequencia_ > 0xfffffbffu && seq.numero < 1024))
        throw ErroUA("sequência de pedaços OPC UA quebrada");
    ultimaSequencia_ = seq.numero;

    if (pedacos_ > 0 && (tipo != tipoEmCurso_ || seq.pedido != pedidoEmCurso_))
        throw ErroUA("pedaços de mensagens OPC UA misturados");
    if (c.final == 'A') {
        corpo_.clear();
        pedacos_ = 0;
        throw RespostaAbortada("o servidor abortou a resposta: " + erroTransporte(l.bruto(l.restante())), seq.pedido);
    }
    ++pedacos_;
    if (limites_.pedacosMaximos && pedacos_ > limites_.pedacosMaximos) throw ErroUA("resposta OPC UA com pedaços demais");
    if (corpo_.size() + l.restante() > limites_.tamanhoMaximo) throw ErroUA("resposta OPC UA grande demais");
    tipoEmCurso_ = tipo;
    pedidoEmCurso_ = seq.pedido;
    corpo_.append(l.bruto(l.restante()));
    if (c.final == 'C') return std::nullopt;

    Mensagem m{tipo, canal, seq.pedido, std::move(corpo_)};
    corpo_.clear();
    pedacos_ = 0;
    return m;
}

// ---------------------------------------------------------------- requests

namespace {

Escritor corpo(uint32_t tipo, const CabecalhoPedido& c) {
    Escritor e;
    e.nodeId(NodeId::num(0, tipo));
    e.nodeId(c.autenticacao);
    e.i64(agoraUA());
    e.u32(c.handle);
    e.u32(0);          // return diagnostics
    e.textoNulo();     // audit entry
    e.u32(c.timeoutMs);
    e.extensao({}, {});  // additional header
    return e;
}

void descricaoAplicacao(Escritor& e) {
    e.texto(kUriAplicacao);
    e.texto("urn:producao_automatica");
    e.u8(0x02);
    e.texto("WTClient");
    e.i32(1);  // client
    e.textoNulo();
    e.textoNulo();
    e.contagem(-1);
}

void assinaturaVazia(Escritor& e) {
    e.textoNulo();
    e.textoNulo();
}

}  // namespace

Bytes pedidoAbertura(const CabecalhoPedido& c, const PedidoAbertura& p) {
    Escritor e = corpo(id::OpenSecureChannelRequest, c);
    e.u32(kProtocolo);
    e.i32(p.renova ? 1 : 0);
    e.i32(p.modo);
    if (p.nonce.empty()) e.textoNulo();
    else e.bytes(p.nonce);
    e.u32(p.vidaMs);
    return e.leva();
}

Bytes pedidoFechamentoCanal(const CabecalhoPedido& c) { return corpo(id::CloseSecureChannelRequest, c).leva(); }

Bytes pedidoGetEndpoints(const CabecalhoPedido& c, std::string_view url) {
    Escritor e = corpo(id::GetEndpointsRequest, c);
    e.texto(url);
    e.contagem(0);  // locales
    e.contagem(0);  // profiles
    return e.leva();
}

Bytes pedidoCreateSession(const CabecalhoPedido& c, std::string_view url, std::string_view nonce, double timeoutSessaoMs,
                          std::string_view certificado) {
    Escritor e = corpo(id::CreateSessionRequest, c);
    descricaoAplicacao(e);
    e.textoNulo();  // server URI
    e.texto(url);
    e.texto("producao_automatica");
    e.bytes(nonce);
    if (certificado.empty()) e.textoNulo();
    else e.bytes(certificado);
    e.f64(timeoutSessaoMs);
    e.u32(0);  // max response size: the channel's limits apply
    return e.leva();
}

Bytes pedidoActivateSession(const CabecalhoPedido& c, const Identidade& ident, const AssinaturaDigital& assinatura,
                            std::string_view senha, std::string_view algoritmoSenha,
                            const AssinaturaDigital& assinaturaToken) {
    Escritor e = corpo(id::ActivateSessionRequest, c);
    if (assinatura.algoritmo.empty()) {
        assinaturaVazia(e);
    } else {
        e.texto(assinatura.algoritmo);
        e.bytes(assinatura.dados);
    }
    e.contagem(0);  // software certificates
    e.contagem(0);  // locales
    Escritor token;
    token.texto(ident.politica);
    if (ident.tipo == Identidade::Tipo::Usuario) {
        token.texto(ident.usuario);
        token.bytes(senha);
        if (algoritmoSenha.empty()) token.textoNulo();
        else token.texto(algoritmoSenha);
        e.extensao(NodeId::num(0, id::UserNameIdentityToken), token.dados());
    } else if (ident.tipo == Identidade::Tipo::Certificado) {
        token.bytes(senha);
        e.extensao(NodeId::num(0, id::X509IdentityToken), token.dados());
    } else {
        e.extensao(NodeId::num(0, id::AnonymousIdentityToken), token.dados());
    }
    if (assinaturaToken.algoritmo.empty()) {
        assinaturaVazia(e);
    } else {
        e.texto(assinaturaToken.algoritmo);
        e.bytes(assinaturaToken.dados);
    }
    return e.leva();
}

Bytes pedidoCloseSession(const CabecalhoPedido& c) {
    Escritor e = corpo(id::CloseSessionRequest, c);
    e.boolean(true);  // delete subscriptions
    return e.leva();
}

Bytes pedidoBrowse(const CabecalhoPedido& c, const std::vector<Navegacao>& nos) {
    Escritor e = corpo(id::BrowseRequest, c);
    e.nodeId({});  // view
    e.i64(0);
    e.u32(0);
    e.u32(nos.empty() ? 0 : nos.front().maxReferencias);
    e.contagem(static_cast<int32_t>(nos.size()));
    for (const Navegacao& n : nos) {
        e.nodeId(n.no);
        e.i32(0);  // forward
        e.nodeId(NodeId::num(0, 33));  // hierarchical references
        e.boolean(true);
        e.u32(1 | 2);  // objects and variables
        e.u32(0x3f);
    }
    return e.leva();
}

Bytes pedidoBrowseNext(const CabecalhoPedido& c, const std::vector<std::string>& continuacoes, bool libera) {
    Escritor e = corpo(id::BrowseNextRequest, c);
    e.boolean(libera);
    e.contagem(static_cast<int32_t>(continuacoes.size()));
    for (const std::string& p : continuacoes) e.bytes(p);
    return e.leva();
}

Bytes pedidoRead(const CabecalhoPedido& c, const std::vector<Leitura>& nos) {
    Escritor e = corpo(id::ReadRequest, c);
    e.f64(0);  // max age
    e.i32(0);  // source time stamps
    e.contagem(static_cast<int32_t>(nos.size()));
    for (const Leitura& l : nos) {
        e.nodeId(l.no);
        e.u32(l.atributo);
        e.textoNulo();  // index range
        // Data encoding: a null name, not an empty one, which servers take as a request
        // for an encoding that attributes other than Value do not have.
        e.u16(0);
        e.textoNulo();
    }
    return e.leva();
}

Bytes pedidoWrite(const CabecalhoPedido& c, const std::vector<Escrita>& nos) {
    Escritor e = corpo(id::WriteRequest, c);
    e.contagem(static_cast<int32_t>(nos.size()));
    for (const Escrita& w : nos) {
        e.nodeId(w.no);
        e.u32(atributo::Value);
        e.textoNulo();
        DataValue d;
        d.valor = w.valor;
        e.dataValue(d);
    }
    return e.leva();
}

Bytes pedidoCreateSubscription(const CabecalhoPedido& c, const PedidoAssinatura& p) {
    Escritor e = corpo(id::CreateSubscriptionRequest, c);
    e.f64(p.intervaloMs);
    e.u32(p.vidas);
    e.u32(p.keepAlive);
    e.u32(0);  // notifications per publish: no limit
    e.boolean(true);
    e.u8(0);  // priority
    return e.leva();
}

Bytes pedidoCreateMonitoredItems(const CabecalhoPedido& c, uint32_t assinatura, const std::vector<ItemMonitorado>& itens) {
    Escritor e = corpo(id::CreateMonitoredItemsRequest, c);
    e.u32(assinatura);
    e.i32(2);  // time stamps: both
    e.contagem(static_cast<int32_t>(itens.size()));
    for (const ItemMonitorado& i : itens) {
        e.nodeId(i.no);
        e.u32(atributo::Value);
        e.textoNulo();  // index range
        e.u16(0);
        e.textoNulo();  // data encoding
        e.i32(2);  // reporting
        e.u32(i.handle);
        e.f64(i.amostragemMs);
        e.extensao({}, {});  // no filter: a change of value or status
        e.u32(1);  // queue size
        e.boolean(true);  // discard oldest
    }
    return e.leva();
}

Bytes pedidoPublish(const CabecalhoPedido& c, const std::vector<Reconhecimento>& reconhecimentos) {
    Escritor e = corpo(id::PublishRequest, c);
    e.contagem(static_cast<int32_t>(reconhecimentos.size()));
    for (const Reconhecimento& r : reconhecimentos) {
        e.u32(r.assinatura);
        e.u32(r.sequencia);
    }
    return e.leva();
}

// ---------------------------------------------------------------- responses

namespace {

void pulaDiagnosticos(Leitor& l) {
    const std::size_t n = l.contagem();
    for (std::size_t i = 0; i < n; ++i) l.pulaDiagnostico();
}

void pulaTextos(Leitor& l) {
    const std::size_t n = l.contagem(4);
    for (std::size_t i = 0; i < n; ++i) l.texto();
}

/// An ApplicationDescription, of which only the URI matters.
std::string uriDaAplicacao(Leitor& l) {
    std::string uri = l.texto();
    l.texto();
    l.localizedText();
    l.i32();
    l.texto();
    l.texto();
    pulaTextos(l);
    return uri;
}

Endpoint endpoint(Leitor& l) {
    Endpoint e;
    e.url = l.texto();
    e.uriServidor = uriDaAplicacao(l);
    e.certificado = l.bytes();
    e.modo = l.i32();
    e.politica = l.texto();
    const std::size_t n = l.contagem(20);
    for (std::size_t i = 0; i < n; ++i) {
        PoliticaToken t;
        t.id = l.texto();
        t.tipo = l.i32();
        l.texto();
        l.texto();
        t.politica = l.texto();
        e.tokens.push_back(std::move(t));
    }
    l.texto();  // transport profile
    l.u8();     // security level
    return e;
}

std::vector<Endpoint> endpoints(Leitor& l) {
    std::vector<Endpoint> r;
    const std::size_t n = l.contagem(40);
    for (std::size_t i = 0; i < n; ++i) r.push_back(endpoint(l));
    return r;
}

ResultadoNavegacao resultadoNavegacao(Leitor& l) {
    ResultadoNavegacao r;
    r.status = l.u32();
    r.continuacao = l.bytes();
    const std::size_t n = l.contagem(16);
    r.referencias.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        Referencia ref;
        l.nodeId();  // reference type
        l.boolean();
        ref.no = l.expandedNodeId();
        ref.nome = l.qualifiedName();
        l.localizedText();
        ref.classe = l.i32();
        l.expandedNodeId();  // type definition
        r.referencias.push_back(std::move(ref));
    }
    return r;
}

RespostaPublish publish(Leitor& l) {
    RespostaPublish p;
    p.assinatura = l.u32();
    const std::size_t disponiveis = l.contagem(4);
    for (std::size_t i = 0; i < disponiveis; ++i) l.u32();
    p.mais = l.boolean();
    p.sequencia = l.u32();
    l.i64();  // publish time
    const std::size_t n = l.contagem(5);
    for (std::size_t i = 0; i < n; ++i) {
        const auto [tipo, corpo] = l.extensao();
        if (tipo.ns != 0 || tipo.tipo != NodeId::Tipo::Numerico) continue;
        Leitor d(corpo);
        if (tipo.numero == id::DataChangeNotification) {
            const std::size_t q = d.contagem(5);
            for (std::size_t k = 0; k < q; ++k) {
                Notificacao m;
                m.handle = d.u32();
                m.valor = d.dataValue();
                p.mudancas.push_back(std::move(m));
            }
            pulaDiagnosticos(d);
        } else if (tipo.numero == id::StatusChangeNotification) {
            p.statusAssinatura = d.u32();
            d.pulaDiagnostico();
        }
        // Events and other kinds were never asked for: passed over.
        p.keepAlive = false;
    }
    const std::size_t resultados = l.contagem(4);
    for (std::size_t i = 0; i < resultados; ++i) l.u32();  // of the acknowledgements
    pulaDiagnosticos(l);
    return p;
}

}  // namespace

Resposta decodificaResposta(std::string_view bytes, std::size_t resultados) {
    Leitor l(bytes);
    const auto pedidos = [&](std::size_t n) {
        if (n > resultados) throw ErroUA("resposta OPC UA com mais resultados que os pedidos");
        return n;
    };
    Resposta r;
    const NodeId tipo = l.nodeId();
    if (tipo.ns != 0 || tipo.tipo != NodeId::Tipo::Numerico) throw ErroUA("resposta OPC UA de tipo desconhecido");
    r.tipo = tipo.numero;
    l.i64();  // time stamp
    r.handle = l.u32();
    r.status = l.u32();
    l.pulaDiagnostico();
    pulaTextos(l);
    l.extensao();

    switch (r.tipo) {
    case id::ServiceFault:
    case id::CloseSessionResponse: break;
    case id::OpenSecureChannelResponse: {
        RespostaAbertura a;
        l.u32();  // protocol version
        a.canal = l.u32();
        a.token = l.u32();
        a.criado = l.i64();
        a.vidaMs = l.u32();
        a.nonce = l.bytes();
        r.corpo = a;
        break;
    }
    case id::GetEndpointsResponse: r.corpo = RespostaEndpoints{endpoints(l)}; break;
    case id::CreateSessionResponse: {
        RespostaSessao s;
        s.sessao = l.nodeId();
        s.autenticacao = l.nodeId();
        s.timeoutMs = l.f64();
        s.nonce = l.bytes();
        s.certificado = l.bytes();
        s.endpoints = endpoints(l);
        const std::size_t certificados = l.contagem(8);
        for (std::size_t i = 0; i < certificados; ++i) {
            l.bytes();
            l.bytes();
        }
        s.assinatura.algoritmo = l.texto();
        s.assinatura.dados = l.bytes();
        l.u32();    // max request size
        r.corpo = s;
        break;
    }
    case id::ActivateSessionResponse: {
        RespostaAtivacao resultados;
        resultados.nonce = l.bytes();
        const std::size_t n = l.contagem(4);
        for (std::size_t i = 0; i < n; ++i) resultados.status.push_back(l.u32());
        pulaDiagnosticos(l);
        r.corpo = resultados;
        break;
    }
    case id::BrowseResponse:
    case id::BrowseNextResponse: {
        RespostaNavegacao n;
        const std::size_t q = pedidos(l.contagem(12));
        for (std::size_t i = 0; i < q; ++i) n.resultados.push_back(resultadoNavegacao(l));
        pulaDiagnosticos(l);
        r.corpo = std::move(n);
        break;
    }
    case id::ReadResponse: {
        RespostaLeitura leitura;
        const std::size_t q = pedidos(l.contagem());
        for (std::size_t i = 0; i < q; ++i) leitura.valores.push_back(l.dataValue());
        pulaDiagnosticos(l);
        r.corpo = std::move(leitura);
        break;
    }
    case id::WriteResponse: {
        RespostaEscrita escrita;
        const std::size_t q = pedidos(l.contagem(4));
        for (std::size_t i = 0; i < q; ++i) escrita.status.push_back(l.u32());
        pulaDiagnosticos(l);
        r.corpo = std::move(escrita);
        break;
    }
    case id::CreateSubscriptionResponse: {
        RespostaAssinatura a;
        a.id = l.u32();
        a.intervaloMs = l.f64();
        a.vidas = l.u32();
        a.keepAlive = l.u32();
        r.corpo = a;
        break;
    }
    case id::CreateMonitoredItemsResponse: {
        RespostaMonitorados m;
        const std::size_t q = pedidos(l.contagem(20));
        for (std::size_t i = 0; i < q; ++i) {
            ResultadoMonitorado res;
            res.status = l.u32();
            res.id = l.u32();
            l.f64();  // revised sampling interval
            l.u32();  // revised queue size
            l.extensao();  // filter result
            m.resultados.push_back(res);
        }
        pulaDiagnosticos(l);
        r.corpo = std::move(m);
        break;
    }
    case id::PublishResponse: r.corpo = publish(l); break;
    default: throw ErroUA("resposta OPC UA de tipo desconhecido: " + std::to_string(r.tipo));
    }
    if (!l.fim()) throw ErroUA("resposta OPC UA com bytes a mais");
    return r;
}

std::string textoStatus(uint32_t status) {
    struct Nome {
        uint32_t codigo;
        const char* nome;
    };
    static constexpr Nome kNomes[] = {
        {0x80010000, "BadUnexpectedError"},     {0x80020000, "BadInternalError"},
        {0x80050000, "BadCommunicationError"},  {0x800A0000, "BadTimeout"},
        {0x800B0000, "BadServiceUnsupported"},  {0x800C0000, "BadShutdown"},
        {0x801F0000, "BadUserAccessDenied"},    {0x80200000, "BadIdentityTokenInvalid"},
        {0x80210000, "BadIdentityTokenRejected"}, {0x80220000, "BadSecureChannelIdInvalid"},
        {0x80250000, "BadSessionIdInvalid"},    {0x80260000, "BadSessionClosed"},
        {0x80270000, "BadSessionNotActivated"}, {0x80330000, "BadNodeIdInvalid"},
        {0x80340000, "BadNodeIdUnknown"},       {0x80350000, "BadAttributeIdInvalid"},
        {0x803A0000, "BadNotReadable"},         {0x803B0000, "BadNotWritable"},
        {0x80310000, "BadNoCommunication"},     {0x80320000, "BadWaitingForInitialData"},
        {0x40900000, "UncertainLastUsableValue"}, {0x40930000, "UncertainSensorNotAccurate"},
        {0x80550000, "BadSecurityPolicyRejected"}, {0x80130000, "BadSecurityChecksFailed"},
        {0x80120000, "BadCertificateInvalid"},  {0x80140000, "BadCertificateTimeInvalid"},
        {0x80160000, "BadCertificateHostNameInvalid"}, {0x80170000, "BadCertificateUriInvalid"},
        {0x801A0000, "BadCertificateUntrusted"}, {0x801D0000, "BadCertificateRevoked"}, {0x80790000, "BadNoSubscription"},
        {0x80280000, "BadSubscriptionIdInvalid"}, {0x80770000, "BadTooManySubscriptions"}, {0x80560000, "BadTooManySessions"}, {0x80740000, "BadTypeMismatch"},
    };
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", status);
    for (const Nome& n : kNomes)
        if (n.codigo == (status & 0xffff0000u)) return std::string(n.nome) + " (" + hex + ")";
    return hex;
}

}  // namespace opc::ua
