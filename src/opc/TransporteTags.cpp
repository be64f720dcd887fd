#include "opc/TransporteTags.h"

#include "opc/TagProtocol.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace opc {

namespace {
namespace proto = opc::protocolo;
using Clock = std::chrono::steady_clock;

bool ok(const std::optional<std::vector<std::string>>& r) { return r && !r->empty() && (*r)[0] == "OK"; }
}  // namespace

/// One TCP link to the tag server, with a bounded wait on every step.
class TransporteTags::Enlace {
public:
    ~Enlace() { fecha(); }

    bool aberto() const { return fd_ >= 0; }
    /// The last exchange failed because the server stayed silent, not because the link broke.
    bool expirou() const { return expirou_; }

    void fecha() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        pendente_.clear();
    }

    bool conecta(const std::string& host, int porta) {
        fecha();
        addrinfo dica{};
        dica.ai_family = AF_UNSPEC;
        dica.ai_socktype = SOCK_STREAM;
        addrinfo* lista = nullptr;
        if (::getaddrinfo(host.c_str(), std::to_string(porta).c_str(), &dica, &lista) != 0) return false;
        std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> guarda(lista, &::freeaddrinfo);
        for (addrinfo* a = lista; a; a = a->ai_next) {
            const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
            if (fd < 0) continue;
            if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0 || (errno == EINPROGRESS && esperaConexao(fd))) {
                const int um = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
                fd_ = fd;
                return true;
            }
            ::close(fd);
        }
        return false;
    }

    /// Sends one request and returns the reply's fields; nothing when the link failed.
    std::optional<std::vector<std::string>> troca(const std::vector<std::string>& pedido) {
        expirou_ = false;
        if (fd_ < 0) return std::nullopt;
        const std::string linha = proto::monta(pedido) + '\n';
        const auto limite = Clock::now() + std::chrono::milliseconds(opc::timeoutMs());
        if (!envia(linha, limite)) {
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
    static bool esperaConexao(int fd) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, opc::timeoutMs()) != 1) return false;
        int erro = 0;
        socklen_t n = sizeof erro;
        return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &erro, &n) == 0 && erro == 0;
    }

    static int restante(Clock::time_point limite) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Clock::now()).count();
        return ms > 0 ? static_cast<int>(ms) : 0;
    }

    bool envia(const std::string& dados, Clock::time_point limite) {
        std::size_t feito = 0;
        while (feito < dados.size()) {
            const ssize_t n = ::send(fd_, dados.data() + feito, dados.size() - feito, MSG_NOSIGNAL);
            if (n > 0) {
                feito += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd p{fd_, POLLOUT, 0};
                if (::poll(&p, 1, restante(limite)) == 1) continue;
            }
            return false;
        }
        return true;
    }

    std::optional<std::string> recebeLinha(Clock::time_point limite) {
        for (;;) {
            const auto fim = pendente_.find('\n');
            if (fim != std::string::npos) {
                std::string linha = pendente_.substr(0, fim);
                pendente_.erase(0, fim + 1);
                return linha;
            }
            if (pendente_.size() > proto::kMaxLinha) return std::nullopt;
            pollfd p{fd_, POLLIN, 0};
            const int r = ::poll(&p, 1, restante(limite));
            if (r < 0 && errno == EINTR) continue;
            if (r == 0) expirou_ = true;
            if (r != 1) return std::nullopt;
            char buf[1024];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) return std::nullopt;
            pendente_.append(buf, static_cast<std::size_t>(n));
        }
    }

    int fd_ = -1;
    bool expirou_ = false;
    std::string pendente_;
};

TransporteTags::TransporteTags(Destino destino, std::string servidor)
    : destino_(std::move(destino)), servidor_(std::move(servidor)), enlace_(std::make_unique<Enlace>()) {}

TransporteTags::~TransporteTags() = default;

bool TransporteTags::abre() {
    if (!enlace_->conecta(destino_.host, destino_.porta)) return false;
    if (ok(enlace_->troca({"CONNECT", servidor_}))) return true;
    enlace_->fecha();
    return false;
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
        if (!enlace_->aberto() && !abre()) return std::nullopt;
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
    l.instante = static_cast<int64_t>(std::strtoull((*r)[2].c_str(), nullptr, 10));
    l.texto = (*r)[3];
    l.vazio = l.texto.empty();
    return l;
}

bool TransporteTags::escreve(const std::string& tag, const std::string& texto) {
    return ok(pede({"WRITE", tag, texto}));
}

}  // namespace opc
