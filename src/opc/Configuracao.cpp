#include "opc/Configuracao.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

namespace opc {

namespace {

std::string apara(std::string s) {
    const auto branco = [](unsigned char c) { return std::isspace(c) != 0; };
    s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), branco));
    s.erase(std::find_if_not(s.rbegin(), s.rend(), branco).base(), s.end());
    return s;
}

bool iguais(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

std::string ambiente(const char* nome) {
    const char* v = std::getenv(nome);
    return v ? v : "";
}

}  // namespace

std::optional<std::string> endpointDe(const std::string& texto, const std::string& servidor) {
    std::size_t inicio = 0;
    while (inicio <= texto.size()) {
        const std::size_t fim = std::min(texto.find(';', inicio), texto.size());
        const std::string par = texto.substr(inicio, fim - inicio);
        if (const auto igual = par.find('='); igual != std::string::npos && iguais(apara(par.substr(0, igual)), servidor))
            return apara(par.substr(igual + 1));
        inicio = fim + 1;
    }
    return std::nullopt;
}

std::optional<Destino> destino(const std::string& maquina, const std::string& servidor) {
    Destino d;
    if (!maquina.empty()) d.host = maquina;
    const std::string lista = ambiente("WTCLIENT_ENDPOINTS");
    std::string endpoint;
    if (auto e = endpointDe(lista, servidor)) endpoint = *e;
    else endpoint = apara(ambiente("WTCLIENT_ENDPOINT"));
    if (endpoint.empty()) {
        // With a list of servers, a name outside it is unknown; without one, the tag server here.
        if (!apara(lista).empty()) return std::nullopt;
        return d;
    }
    if (endpoint.rfind("opc.tcp://", 0) == 0) {
        d.tipo = Destino::Tipo::UA;
        d.url = endpoint;
        return d;
    }
    const auto dois = endpoint.rfind(':');
    if (dois == std::string::npos) {
        d.host = endpoint;
    } else {
        if (dois > 0) d.host = endpoint.substr(0, dois);
        const int p = std::atoi(endpoint.c_str() + dois + 1);
        if (p > 0 && p < 65536) d.porta = p;
    }
    return d;
}

int timeoutMs() {
    const int v = std::atoi(ambiente("WTCLIENT_TIMEOUT_MS").c_str());
    return v > 0 ? v : 2000;
}

int publicacaoMs() {
    const int v = std::atoi(ambiente("WTCLIENT_PUBLISHING_MS").c_str());
    return v > 0 ? v : 50;
}

std::optional<ua::Credenciais> credenciais() {
    const std::string usuario = ambiente("WTCLIENT_USER");
    if (usuario.empty()) return std::nullopt;
    ua::Credenciais c{usuario, {}};
    // The password lives in a file only the station's account reads, never in the environment.
    if (const std::string arquivo = ambiente("WTCLIENT_PASSWORD_FILE"); !arquivo.empty()) {
        std::ifstream in(arquivo);
        std::getline(in, c.senha);
        if (!c.senha.empty() && c.senha.back() == '\r') c.senha.pop_back();
    }
    return c;
}

std::optional<ua::CertificadoUsuario> certificadoUsuario() {
    ua::CertificadoUsuario c{apara(ambiente("WTCLIENT_USER_CERTIFICATE")), apara(ambiente("WTCLIENT_USER_KEY"))};
    if (c.certificado.empty() || c.chave.empty()) return std::nullopt;
    return c;
}

std::optional<ua::OpcoesSeguranca> segurancaDe(const std::string& seguranca, const std::string& permiteNenhuma,
                                               const std::string& pki) {
    ua::OpcoesSeguranca o;
    o.pki = apara(pki);
    const std::string nenhuma = apara(permiteNenhuma);
    if (nenhuma == "0") o.permiteNenhuma = false;
    else if (!nenhuma.empty() && nenhuma != "1") return std::nullopt;
    const std::string texto = apara(seguranca);
    if (texto.empty() || iguais(texto, "best")) return o;
    // A policy URI has colons of its own: the mode follows the last one, if any.
    const auto dois = ua::politica(texto) ? std::string::npos : texto.rfind(':');
    const ua::Politica* p = ua::politica(apara(texto.substr(0, dois)));
    if (!p) return std::nullopt;
    o.politica = p->nome;
    if (dois != std::string::npos) {
        const std::string modo = apara(texto.substr(dois + 1));
        if (iguais(modo, "Sign")) o.modo = ua::Modo::Assinado;
        else if (iguais(modo, "SignAndEncrypt")) o.modo = ua::Modo::Cifrado;
        else if (iguais(modo, "None")) o.modo = ua::Modo::Nenhum;
        else return std::nullopt;
        if ((o.modo == ua::Modo::Nenhum) != p->nenhuma()) return std::nullopt;
    }
    if (p->nenhuma() && !o.permiteNenhuma) return std::nullopt;
    return o;
}

std::optional<ua::OpcoesSeguranca> seguranca() {
    auto o = segurancaDe(ambiente("WTCLIENT_SECURITY"), ambiente("WTCLIENT_SECURITY_NONE"), ambiente("WTCLIENT_PKI"));
    const auto chave = [](const char* nome, bool& destino) {
        const std::string v = apara(ambiente(nome));
        destino = v == "1";
        return v.empty() || v == "0" || v == "1";
    };
    if (!o || !chave("WTCLIENT_PASSWORD_OVER_NONE", o->senhaSemSeguranca) ||
        !chave("WTCLIENT_ACCEPT_UNKNOWN_REVOCATION", o->regras.aceitaRevogacaoDesconhecida) ||
        !chave("WTCLIENT_ACCEPT_HOST_MISMATCH", o->regras.aceitaOutroHost))
        return std::nullopt;
    return o;
}

}  // namespace opc
