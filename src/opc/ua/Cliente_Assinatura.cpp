// The session's subscription: an idle line waits for the server to tell of a change of the
// items it watches, instead of reading them over and over.
#include "opc/ua/Cliente.h"

#include <algorithm>

namespace opc::ua {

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
