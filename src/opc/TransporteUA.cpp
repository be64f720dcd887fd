#include "opc/TransporteUA.h"

#include <cstdio>

namespace opc {

void TransporteUA::registra(const std::string& texto) {
    // The host's standard error is its log; the library has no other.
    std::fprintf(stderr, "libWTClient: %s\n", texto.c_str());
}

bool TransporteUA::abre() {
    try {
        cliente_.conecta();
        return true;
    } catch (const ua::ErroUA& e) {
        registra(e.what());
        return false;
    }
}

bool TransporteUA::pronto() { return cliente_.conectado() || abre(); }

bool TransporteUA::navega() {
    if (nomes_) return true;
    if (!pronto()) return false;
    try {
        std::vector<std::string> nomes;
        for (const ua::NodeId& n : cliente_.variaveis(kProfundidade, kMaxItens)) nomes.push_back(ua::formataNodeId(n));
        nomes_ = std::move(nomes);
        return true;
    } catch (const ua::ErroUA& e) {
        registra(std::string("navegação: ") + e.what());
        return false;
    }
}

std::optional<int32_t> TransporteUA::contaItens() {
    if (!navega()) return std::nullopt;
    return static_cast<int32_t>(nomes_->size());
}

std::optional<std::string> TransporteUA::nomeItem(int32_t indice) {
    if (!navega() || indice < 0 || static_cast<std::size_t>(indice) >= nomes_->size()) return std::nullopt;
    return (*nomes_)[static_cast<std::size_t>(indice)];
}

Transporte::Existe TransporteUA::procura(const std::string& tag, std::string& referencia) {
    if (!pronto()) return Existe::Falha;
    try {
        const auto no = cliente_.resolve(tag);
        if (!no) {
            registra("item inexistente no servidor OPC UA: " + tag);
            return Existe::Nao;
        }
        referencia = ua::formataNodeId(*no);
        return Existe::Sim;
    } catch (const ua::ErroUA& e) {
        registra("item " + tag + ": " + e.what());
        return Existe::Falha;
    }
}

std::optional<LeituraTag> TransporteUA::le(const std::string& referencia) {
    const auto no = ua::parseNodeId(referencia);
    if (!no || !pronto()) return std::nullopt;
    try {
        const ua::DataValue d = cliente_.le(no->no);
        if (ua::statusRuim(d.status)) {
            registra("leitura de " + referencia + ": " + ua::textoStatus(d.status));
            return std::nullopt;
        }
        LeituraTag l;
        l.vazio = !d.valor || d.valor->vazia();
        if (!l.vazio) l.texto = ua::textoDe(*d.valor);
        l.instante = d.origem ? *d.origem : d.servidor ? *d.servidor : ua::agoraUA();
        l.qualidade = ua::qualidade(d.status);
        return l;
    } catch (const ua::ErroUA& e) {
        registra("leitura de " + referencia + ": " + e.what());
        return std::nullopt;
    }
}

bool TransporteUA::escreve(const std::string& referencia, const std::string& texto) {
    const auto no = ua::parseNodeId(referencia);
    if (!no || !pronto()) return false;
    try {
        auto tipo = tipos_.find(referencia);
        if (tipo == tipos_.end()) {
            const auto t = cliente_.tipoDeEscrita(no->no);
            if (!t) {
                registra("escrita em " + referencia + ": tipo de dado desconhecido");
                return false;
            }
            tipo = tipos_.emplace(referencia, *t).first;
        }
        const auto valor = ua::converte(tipo->second, texto);
        if (!valor) {
            registra("escrita em " + referencia + ": \"" + texto + "\" não serve ao tipo de dado da variável");
            return false;
        }
        const uint32_t status = cliente_.escreve(no->no, *valor);
        if (ua::statusRuim(status)) {
            registra("escrita em " + referencia + ": " + ua::textoStatus(status));
            return false;
        }
        return true;
    } catch (const ua::ErroUA& e) {
        registra("escrita em " + referencia + ": " + e.what());
        return false;
    }
}

}  // namespace opc
