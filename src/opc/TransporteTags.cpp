#include "opc/TransporteTags.h"

#include "opc/TagProtocol.h"
#include "opc/Tcp.h"

#include <chrono>
#include <cstdlib>

namespace opc {

namespace {
namespace proto = opc::protocolo;
using Clock = tcp::Relogio;

bool ok(const std::optional<std::vector<std::string>>& r) { return r && !r->empty() && (*r)[0] == "OK"; }
}  // namespace

/// One TCP link to the tag server, with a bounded wait on every step.
class TransporteTags::Enlace {
public:
    ~Enlace() { fecha(); }

    bool aberto() const { return soquete_.aberto(); }
    /// The last exchange failed because the server stayed silent, not because the link broke.
    bool expirou() const { return expirou_; }

    void fecha() {
        soquete_.fecha();
        pendente_.clear();
    }

    bool conecta(const std::string& host, int porta) {
        fecha();
        const auto limite = Clock::now() + std::chrono::milliseconds(opc::timeoutMs());
        return soquete_.conecta(host, std::to_string(porta), limite) == tcp::Conexao::Feita;
    }

    /// Sends one request and returns the reply's fields; nothing when the link failed.
    std::optional<std::vector<std::string>> troca(const std::vector<std::string>& pedido) {
        expirou_ = false;
        if (!soquete_.aberto()) return std::nullopt;
        const std::string linha = proto::monta(pedido) + '\n';
        const auto limite = Clock::now() + std::chrono::milliseconds(opc::timeoutMs());
        if (soquete_.envia(linha, limite) != tcp::Resultado::Ok) {
            fecha();
            return std::nullopt;
        }
        auto resposta = recebeLinha(limite);
        if (!resposta) {
            fecha();
            return std::nullopt;
        }
        return proto::separa(*resposta);
    }

private:
    std::optional<std::string> recebeLinha(Clock::time_point limite) {
        for (;;) {
            const auto fim = pendente_.find('\n');
            if (fim != std::string::npos) {
                std::string linha = pendente_.substr(0, fim);
                pendente_.erase(0, fim + 1);
                return linha;
            }
            if (pendente_.size() > proto::kMaxLinha) return std::nullopt;
            char buf[1024];
            std::size_t n = 0;
            const tcp::Resultado r = soquete_.recebe(buf, sizeof buf, n, limite);
            expirou_ = r == tcp::Resultado::TempoEsgotado;
            if (r != tcp::Resultado::Ok) return std::nullopt;
            pendente_.append(buf, n);
        }
    }

    tcp::Soquete soquete_;
    bool expirou_ = false;
    std::string pendente_;
};

TransporteTags::TransporteTags(Destino destino, std::string servidor)
    : destino_(std::move(destino)), servidor_(std::move(servidor)), enlace_(std::make_unique<Enlace>()) {}

TransporteTags::~TransporteTags() = default;

Transporte::Abertura TransporteTags::abre() {
    if (!enlace_->conecta(destino_.host, destino_.porta)) return Abertura::Inalcancavel;
    const auto r = enlace_->troca({"CONNECT", servidor_});
    if (ok(r)) {
        ++conexoes_;
        return Abertura::Aberta;
    }
    enlace_->fecha();
    return r ? Abertura::Recusada : Abertura::Inalcancavel;
}

void TransporteTags::fecha() {
    if (enlace_->aberto()) enlace_->troca({"BYE"});
    enlace_->fecha();
}

/// One exchange; a broken link is opened again once, so a restarted tag server
/// does not leave the line unreadable until the station restarts. A silent server
/// is not asked twice: the caller would wait twice as long for nothing.
std::optional<std::vector<std::string>> TransporteTags::pede(const std::vector<std::string>& pedido) {
    for (int tentativa = 0; tentativa < 2; ++tentativa) {
        if (!enlace_->aberto() && abre() != Abertura::Aberta) return std::nullopt;
        if (auto r = enlace_->troca(pedido)) return r;
        if (enlace_->expirou()) break;
    }
    return std::nullopt;
}

std::optional<int32_t> TransporteTags::contaItens() {
    const auto r = pede({"COUNT"});
    if (!ok(r) || r->size() < 2) return std::nullopt;
    return static_cast<int32_t>(std::atoi((*r)[1].c_str()));
}

std::optional<std::string> TransporteTags::nomeItem(int32_t indice) {
    const auto r = pede({"NAME", std::to_string(indice)});
    if (!ok(r) || r->size() < 2) return std::nullopt;
    return (*r)[1];
}

Transporte::Existe TransporteTags::procura(const std::string& tag, std::string& referencia) {
    const auto r = pede({"CHECK", tag});
    if (!r) return Existe::Falha;
    if (!ok(r)) return Existe::Nao;
    referencia = tag;
    return Existe::Sim;
}

std::optional<LeituraTag> TransporteTags::le(const std::string& tag) {
    const auto r = pede({"READ", tag});
    if (!ok(r) || r->size() < 4) return std::nullopt;
    LeituraTag l;
    l.qualidade = std::atoi((*r)[1].c_str());
    if (l.qualidade != protocolo::kQualidadeBoa) return std::nullopt;  // as over OPC UA: only a good value
    l.instante = static_cast<int64_t>(std::strtoull((*r)[2].c_str(), nullptr, 10));
    l.texto = (*r)[3];
    l.vazio = l.texto.empty();
    return l;
}

bool TransporteTags::escreve(const std::string& tag, const std::string& texto) {
    return ok(pede({"WRITE", tag, texto}));
}

}  // namespace opc
