#include "opc/ua/CanalSeguro.h"

#include <algorithm>

namespace opc::ua {

using tcp::restante;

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


CanalSeguro::~CanalSeguro() { fecha(); }

void CanalSeguro::abre(Relogio::time_point limite) {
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

void CanalSeguro::fecha() {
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

Resposta CanalSeguro::pede(const Bytes& corpo, Relogio::time_point limite, std::size_t resultados) {
    if (Relogio::now() >= renovarEm_) abreToken(true, limite);
    const uint32_t pedido = proximoPedido();
    envia("MSG", corpo, pedido, limite);
    return resposta("MSG", pedido, limite, resultados);
}

void CanalSeguro::envia(std::string_view tipo, std::string_view corpo, uint32_t pedido, Relogio::time_point limite) {
    if (servidor_.tamanhoMaximo && corpo.size() > servidor_.tamanhoMaximo)
        throw ErroUA("pedido OPC UA grande demais para o servidor");
    const std::vector<Bytes> pedacos = protecao_.pedacos(
        tipo, canal_, token_, pedido, [this] { return proximaSequencia(); }, corpo, servidor_.bufferRecepcao);
    if (servidor_.pedacosMaximos && pedacos.size() > servidor_.pedacosMaximos)
        throw ErroUA("pedido OPC UA grande demais para o servidor");
    for (const Bytes& p : pedacos) soquete_.envia(p, limite);
}

std::pair<CabecalhoPedaco, Bytes> CanalSeguro::quadro(Relogio::time_point limite) {
    const std::string cabeca = soquete_.recebe(kCabecalhoPedaco, limite);
    const CabecalhoPedaco c = cabecalhoPedaco(cabeca, limites_.bufferRecepcao);
    return {c, soquete_.recebe(c.tamanho - kCabecalhoPedaco, limite)};
}

Resposta CanalSeguro::resposta(const std::string& tipo, uint32_t pedido, Relogio::time_point limite,
                                 std::size_t resultados) {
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

void CanalSeguro::recusaDoCanal(const CabecalhoPedaco& cabecalho, const Bytes& corpo) const {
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

Bytes CanalSeguro::montaPedaco(const CabecalhoPedaco& c, const Bytes& corpo) {
    Escritor e;
    e.bruto(c.nome());
    e.u8(static_cast<uint8_t>(c.final));
    e.u32(c.tamanho);
    e.bruto(corpo);
    return e.leva();
}

void CanalSeguro::abreToken(bool renova, Relogio::time_point limite) {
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

uint32_t CanalSeguro::proximaSequencia() {
    // A sequence number wraps only once past UInt32.MaxValue - 1024, to one below 1024;
    // request ids are free to wrap.
    sequencia_ = sequencia_ > 0xfffffbffu ? 1 : sequencia_ + 1;
    return sequencia_;
}

uint32_t CanalSeguro::proximoPedido() {
    if (++pedido_ == 0) pedido_ = 1;
    return pedido_;
}

}  // namespace opc::ua
