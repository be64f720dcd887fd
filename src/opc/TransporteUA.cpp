#include "opc/TransporteUA.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

namespace opc {

void TransporteUA::registra(const std::string& texto) {
    // The host's standard error is its log; the library has no other.
    std::fprintf(stderr, "libWTClient: %s\n", texto.c_str());
}

namespace {

/// Statuses of a call that may succeed when tried again (the server's link to the device).
bool passageira(uint32_t status) {
    switch (status & 0xffff0000u) {
    case 0x80040000:  // BadResourceUnavailable
    case 0x80050000:  // BadCommunicationError
    case 0x800A0000:  // BadTimeout
    case 0x800C0000:  // BadShutdown
    case 0x800D0000:  // BadServerNotConnected
    case 0x800E0000:  // BadServerHalted
    case 0x80100000:  // BadTooManyOperations
    case 0x80310000:  // BadNoCommunication
    case 0x80320000:  // BadWaitingForInitialData
        return true;
    default:
        return false;
    }
}

/// Refusals a server gives while it starts, is busy or is full: the next try may be taken.
bool recusaPassageira(uint32_t status) {
    switch (status & 0xffff0000u) {
    case 0x80560000:  // BadTooManySessions
    case 0x807D0000:  // BadTcpServerTooBusy
        return true;
    default:
        return passageira(status);
    }
}

}  // namespace

namespace {

/// Said once a process for each server, not at every renewal of the reader thread.
bool primeiraVez(const std::string& url) {
    static std::mutex mutex;
    static std::set<std::string> ditos;
    std::lock_guard lock(mutex);
    return ditos.insert(url).second;
}

}  // namespace

Transporte::Abertura TransporteUA::abre() {
    try {
        cliente_.conecta();
        rebaixada_ = false;
        if (const auto& aviso = cliente_.naoComissionado(); aviso && primeiraVez(url_))
            registra("linha sem segurança: o servidor OPC UA oferece canais seguros, mas ainda não foi comissionado; " + *aviso);
        return Abertura::Aberta;
    } catch (const ua::ErroRebaixamento& e) {
        registra(e.what());
        rebaixada_ = true;
        return Abertura::Rebaixada;
    } catch (const ua::ErroEnlace& e) {
        registra(e.what());
        return Abertura::Inalcancavel;
    } catch (const ua::ErroServico& e) {
        registra(e.what());
        return recusaPassageira(e.status) ? Abertura::Inalcancavel : Abertura::Recusada;
    } catch (const ua::ErroUA& e) {
        registra(e.what());
        return Abertura::Recusada;
    }
}

int TransporteUA::modoSeguranca(std::string& aviso) const {
    if (rebaixada_) return -1;
    const auto s = cliente_.seguranca();
    if (!s) return 0;
    aviso = s->second == ua::Modo::Nenhum ? cliente_.naoComissionado().value_or(std::string()) : std::string();
    return static_cast<int>(s->second);
}

bool TransporteUA::pronto() { return cliente_.conectado() || abre() == Abertura::Aberta; }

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
        // Kept with its namespace URI: a server restarted later may number its namespaces anew.
        referencia = ua::formataNodeId(cliente_.comUri(*no));
        return Existe::Sim;
    } catch (const ua::ErroUA& e) {
        registra("item " + tag + ": " + e.what());
        return Existe::Falha;
    }
}

std::optional<ua::NodeId> TransporteUA::localiza(const std::string& referencia) {
    const auto texto = ua::parseNodeId(referencia);
    if (!texto) return std::nullopt;
    const auto no = cliente_.localiza(*texto);
    if (!no) registra(referencia + ": o servidor OPC UA não tem mais esse namespace");
    return no;
}

std::optional<LeituraTag> TransporteUA::leitura(const ua::DataValue& d, const std::string& referencia) {
    // Only a good value is a value: the station does not look at the quality, and a stale
    // "last usable" data-ready after a PLC restart must not make a box.
    if (ua::qualidade(d.status) != ua::kQualidadeBoa) {
        registra("leitura de " + referencia + ": " + ua::textoStatus(d.status));
        return std::nullopt;
    }
    LeituraTag l;
    l.vazio = !d.valor || d.valor->vazia();
    if (!l.vazio) l.texto = ua::textoDe(*d.valor);
    l.instante = d.origem ? *d.origem : d.servidor ? *d.servidor : ua::agoraUA();
    l.qualidade = ua::kQualidadeBoa;
    return l;
}

std::optional<LeituraTag> TransporteUA::le(const std::string& referencia) {
    return le(std::vector<std::string>{referencia}).front();
}

std::vector<std::optional<LeituraTag>> TransporteUA::le(const std::vector<std::string>& referencias) {
    std::vector<std::optional<LeituraTag>> r(referencias.size());
    if (referencias.empty() || !pronto()) return r;
    try {
        std::vector<ua::NodeId> nos;
        nos.reserve(referencias.size());
        for (const std::string& ref : referencias) {
            const auto no = localiza(ref);
            if (!no) return r;
            nos.push_back(*no);
        }
        const std::vector<ua::DataValue> valores = cliente_.le(nos);
        for (std::size_t i = 0; i < valores.size(); ++i) r[i] = leitura(valores[i], referencias[i]);
    } catch (const ua::ErroUA& e) {
        registra("leitura de " + referencias.front() + (referencias.size() > 1 ? " e outras: " : ": ") + e.what());
    }
    return r;
}

Transporte::Aviso TransporteUA::aguarda(const std::string& referencia, int esperaMs) {
    if (!pronto()) return Aviso::Falha;
    try {
        const auto no = localiza(referencia);
        if (!no) return Aviso::Falha;
        switch (cliente_.aguarda(*no, std::chrono::milliseconds(std::max(esperaMs, 1)))) {
        case ua::Cliente::Aviso::Mudou: return Aviso::Mudou;
        case ua::Cliente::Aviso::Calado: return Aviso::Calada;
        case ua::Cliente::Aviso::SemAssinatura:
            if (!semAviso_)
                registra("o servidor OPC UA não avisa mudanças de " + referencia + " (" + cliente_.motivoSemAssinatura() +
                         "): o item é lido periodicamente");
            semAviso_ = true;
            return Aviso::SemAviso;
        }
    } catch (const ua::ErroUA& e) {
        registra("aviso de mudança de " + referencia + ": " + e.what());
    }
    return Aviso::Falha;
}

bool TransporteUA::escreve(const std::string& referencia, const std::string& texto) {
    if (!ua::parseNodeId(referencia)) return false;
    for (int tentativa = 1; tentativa <= kTentativasEscrita; ++tentativa) {
        if (tentativa > 1) std::this_thread::sleep_for(std::chrono::milliseconds(50 * tentativa));
        // A server that cannot be reached now will not take the write on the next try either.
        if (!pronto()) return false;
        std::optional<ua::NodeId> no;
        try {
            no = localiza(referencia);
        } catch (const ua::ErroUA& e) {
            registra("escrita em " + referencia + ": " + e.what());
            continue;
        }
        if (!no) return false;
        switch (tentaEscrever(*no, referencia, texto)) {
        case Escrita::Feita: return true;
        case Escrita::Recusada: return false;
        case Escrita::Incerta: break;
        }
    }
    registra("escrita em " + referencia + ": não confirmada após " + std::to_string(kTentativasEscrita) + " tentativas");
    return false;
}

TransporteUA::Escrita TransporteUA::tentaEscrever(const ua::NodeId& no, const std::string& referencia,
                                                  const std::string& texto) {
    std::optional<ua::Variante> valor;
    try {
        auto tipo = tipos_.find(referencia);
        if (tipo == tipos_.end()) {
            const auto t = cliente_.tipoDeEscrita(no);
            if (!t) {
                registra("escrita em " + referencia + ": tipo de dado desconhecido");
                return Escrita::Recusada;
            }
            tipo = tipos_.emplace(referencia, *t).first;
        }
        valor = ua::converte(tipo->second, texto);
        if (!valor) {
            registra("escrita em " + referencia + ": \"" + texto + "\" não serve ao tipo de dado da variável");
            return Escrita::Recusada;
        }
        const uint32_t status = cliente_.escreve(no, *valor);
        if (ua::statusRuim(status)) {
            registra("escrita em " + referencia + ": " + ua::textoStatus(status));
            if (!passageira(status)) return Escrita::Recusada;
        }
    } catch (const ua::ErroServico& e) {
        registra("escrita em " + referencia + ": " + e.what());
        // A lost channel or session is taken up again by the next try.
        if (!passageira(e.status) && cliente_.conectado()) return Escrita::Recusada;
    } catch (const ua::ErroUA& e) {
        // The answer is lost, not necessarily the write: reading back tells.
        registra("escrita em " + referencia + ": " + e.what());
    }
    if (!valor || !pronto()) return Escrita::Incerta;
    return confirma(no, *valor) ? Escrita::Feita : Escrita::Incerta;
}

bool TransporteUA::confirma(const ua::NodeId& no, const ua::Variante& valor) {
    try {
        const ua::DataValue d = cliente_.le(no);
        // A variable that cannot be read back has only the write's answer to go by.
        if (ua::statusRuim(d.status)) return true;
        return d.valor && ua::textoDe(*d.valor) == ua::textoDe(valor);
    } catch (const ua::ErroUA&) {
        return false;
    }
}

}  // namespace opc
