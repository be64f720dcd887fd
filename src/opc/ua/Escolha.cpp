#include "opc/ua/Escolha.h"

#include <algorithm>

namespace opc::ua {

std::string nomePolitica(const std::string& uri) {
    const auto h = uri.rfind('#');
    return h == std::string::npos ? uri : uri.substr(h + 1);
}

std::string nomeModo(int32_t modo) {
    switch (modo) {
    case 1: return "sem segurança";
    case 2: return "assinado";
    case 3: return "assinado e cifrado";
    default: return "modo " + std::to_string(modo);
    }
}

namespace {

struct Candidato {
    const Endpoint* endpoint;
    const Politica* politica;
    int forca() const { return endpoint->modo * 10 + politica->forca; }  // encryption first, then the policy
};

std::string descreve(const std::vector<Endpoint>& oferecidos) {
    std::string r;
    for (const Endpoint& e : oferecidos) r += (r.empty() ? "" : ", ") + nomePolitica(e.politica) + " (" + nomeModo(e.modo) + ")";
    return r.empty() ? "nenhuma" : r;
}

}  // namespace

Escolha escolhe(const std::vector<Endpoint>& oferecidos, const PreferenciaSeguranca& pref,
                const std::optional<Comissionado>& comissionado, const std::function<bool(const Endpoint&)>& confiavel,
                std::string_view url) {
    std::vector<Candidato> seguros;
    const Endpoint* nenhum = nullptr;
    for (const Endpoint& e : oferecidos) {
        const Politica* p = politica(e.politica);
        // Endpoints of other transports (https, WebSockets) may list policies UA TCP lacks.
        if (!e.url.starts_with("opc.tcp://")) continue;
        if (!p || e.modo < 1 || e.modo > 3 || p->nenhuma() != (e.modo == 1)) continue;
        if (!p->nenhuma()) seguros.push_back({&e, p});
        else if (!nenhum) nenhum = &e;
    }
    const bool nenhumaNomeada = pref.politica && pref.politica->nenhuma();
    const bool nenhumaPermitida = nenhum && pref.permiteNenhuma && (!pref.politica || nenhumaNomeada) && !pref.modo;
    if (nenhumaNomeada) {
        if (nenhumaPermitida) return {nenhum, &politicaNenhuma(), nullptr};
        throw ErroUA("o servidor OPC UA não oferece a segurança configurada (None); políticas oferecidas: " + descreve(oferecidos));
    }
    const bool confiado = std::any_of(seguros.begin(), seguros.end(), [&](const Candidato& c) { return confiavel(*c.endpoint); });
    const bool comissionadoJa = comissionado || confiado;

    const Candidato* melhor = nullptr;
    for (const Candidato& c : seguros) {
        if (pref.politica && c.politica != pref.politica) continue;
        if (pref.modo && static_cast<int32_t>(*pref.modo) != c.endpoint->modo) continue;
        // Never less than was used before, where the settings do not name it themselves.
        if (comissionado && !pref.politica && c.politica->forca < comissionado->politica->forca) continue;
        if (comissionado && !pref.modo && c.endpoint->modo < static_cast<int32_t>(comissionado->modo)) continue;
        if (!melhor || c.forca() > melhor->forca()) melhor = &c;
    }
    if (melhor) {
        // Not commissioned yet: the line runs as before, on None, until the plant trusts the server.
        if (!comissionadoJa && nenhumaPermitida && !pref.politica) return {nenhum, &politicaNenhuma(), melhor->endpoint};
        return {melhor->endpoint, melhor->politica, nullptr};
    }
    if (comissionadoJa) {
        const std::string antes =
            comissionado ? nomePolitica(comissionado->politica->uri) + ", " + nomeModo(static_cast<int32_t>(comissionado->modo))
                         : std::string("canal seguro, pois o certificado do servidor é de confiança desta estação");
        throw ErroRebaixamento(
            "o servidor OPC UA em " + std::string(url) + " ofereceu menos segurança do que a já usada com ele (" + antes +
            "): só " + descreve(oferecidos) +
            ". Recusado: pode ser outro equipamento respondendo no lugar do servidor. A estação tenta de novo até o "
            "servidor verdadeiro responder" +
            (comissionado ? "; se a segurança do servidor foi reduzida de propósito, apague " + comissionado->arquivo
                          : std::string()));
    }
    if (nenhumaPermitida) return {nenhum, &politicaNenhuma(), nullptr};
    throw ErroUA("o servidor OPC UA não oferece a segurança configurada (" +
                 (pref.politica ? std::string(pref.politica->nome) : std::string("qualquer política")) +
                 (pref.modo ? ", " + nomeModo(static_cast<int32_t>(*pref.modo)) : std::string()) +
                 (pref.permiteNenhuma ? "" : ", sem canal inseguro") + "); políticas oferecidas: " + descreve(oferecidos));
}

namespace {

/// A session may leave out what CreateSession carries apart (the certificate) and what is
/// only shown (the application's name): what is there must be what was discovered.
bool mesmoEndpoint(const Endpoint& sessao, const Endpoint& descoberto) {
    const Endpoint& a = sessao;
    const Endpoint& b = descoberto;
    if (a.url != b.url || a.uriServidor != b.uriServidor || a.politica != b.politica || a.modo != b.modo ||
        (!a.certificado.empty() && a.certificado != b.certificado) || a.tokens.size() != b.tokens.size())
        return false;
    for (std::size_t i = 0; i < a.tokens.size(); ++i)
        if (a.tokens[i].id != b.tokens[i].id || a.tokens[i].tipo != b.tokens[i].tipo || a.tokens[i].politica != b.tokens[i].politica)
            return false;
    return true;
}

std::vector<const Endpoint*> uaTcp(const std::vector<Endpoint>& l) {
    std::vector<const Endpoint*> r;
    for (const Endpoint& e : l)
        if (e.url.starts_with("opc.tcp://")) r.push_back(&e);
    return r;
}

}  // namespace

bool mesmosEndpoints(const std::vector<Endpoint>& sessao, const std::vector<Endpoint>& descobertos) {
    const auto la = uaTcp(sessao);
    auto lb = uaTcp(descobertos);
    if (la.size() != lb.size()) return false;
    for (const Endpoint* e : la) {
        const auto par = std::find_if(lb.begin(), lb.end(), [&](const Endpoint* o) { return mesmoEndpoint(*e, *o); });
        if (par == lb.end()) return false;
        lb.erase(par);
    }
    return true;
}

}  // namespace opc::ua
