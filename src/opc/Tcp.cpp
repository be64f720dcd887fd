#include "opc/Tcp.h"

#include <cerrno>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace opc::tcp {

namespace {

bool esperaConexao(int fd, Relogio::time_point limite) {
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, restante(limite)) != 1) return false;
    int erro = 0;
    socklen_t n = sizeof erro;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &erro, &n) == 0 && erro == 0;
}

}  // namespace

int restante(Relogio::time_point limite) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Relogio::now()).count();
    return ms > 0 ? static_cast<int>(ms) : 0;
}

void Soquete::fecha() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

Conexao Soquete::conecta(const std::string& host, const std::string& porta, Relogio::time_point limite) {
    fecha();
    addrinfo dica{};
    dica.ai_family = AF_UNSPEC;
    dica.ai_socktype = SOCK_STREAM;
    addrinfo* lista = nullptr;
    if (::getaddrinfo(host.c_str(), porta.c_str(), &dica, &lista) != 0) return Conexao::NomeDesconhecido;
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> guarda(lista, &::freeaddrinfo);
    for (addrinfo* a = lista; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0 || (errno == EINPROGRESS && esperaConexao(fd, limite))) {
            const int um = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
            fd_ = fd;
            return Conexao::Feita;
        }
        ::close(fd);
    }
    return Conexao::Inalcancavel;
}

Resultado Soquete::envia(std::string_view dados, Relogio::time_point limite) {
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
            return Resultado::TempoEsgotado;
        }
        return Resultado::Caiu;
    }
    return Resultado::Ok;
}

Resultado Soquete::recebe(char* destino, std::size_t tamanho, std::size_t& lidos, Relogio::time_point limite) {
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, restante(limite));
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) return Resultado::TempoEsgotado;
        if (r < 0) return Resultado::Caiu;
        const ssize_t k = ::recv(fd_, destino, tamanho, 0);
        if (k < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (k <= 0) return Resultado::Caiu;
        lidos = static_cast<std::size_t>(k);
        return Resultado::Ok;
    }
}

}  // namespace opc::tcp
