/*
 * Opens a non-blocking TCP connection and moves bytes over it, with poll doing the waiting and one
 * absolute deadline bounding each operation. conecta resolves the name on a helper thread, tries
 * the addresses in turn and keeps the first descriptor that connects; envia and recebe then work
 * on it. Because the deadline is a point in time, retries after a partial send or an interrupted
 * call use up the same allowance instead of starting a new one. Results are returned as enum
 * values, and a failed send or receive leaves the descriptor open until fecha, conecta or the
 * destructor closes it.
 */
#include "opc/Tcp.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace opc::tcp {

namespace {

// A non-blocking connect becomes writable when it ends, whether it succeeded or failed; SO_ERROR
// tells which.
bool esperaConexao(int fd, Relogio::time_point limite) {
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, restante(limite)) != 1) return false;
    int erro = 0;
    socklen_t n = sizeof erro;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &erro, &n) == 0 && erro == 0;
}

using Enderecos = std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)>;

/// getaddrinfo has no deadline of its own: it runs on a thread of its own, left to finish
/// by itself when the deadline comes first (a name server that does not answer).
std::optional<Enderecos> resolve(const std::string& host, const std::string& porta, Relogio::time_point limite) {
    // Shared by the waiting caller and the lookup thread, so whichever finishes last destroys it.
    // A list that arrives after the caller gave up is freed here.
    struct Resolucao {
        std::mutex m;
        std::condition_variable cv;
        bool pronta = false;
        int erro = 0;
        addrinfo* lista = nullptr;
        ~Resolucao() {
            if (lista) ::freeaddrinfo(lista);
        }
    };
    auto r = std::make_shared<Resolucao>();
    try {
        // Host and port are captured by copy, since the caller's strings may be gone while an
        // abandoned lookup still runs.
        std::thread([r, host, porta] {
            addrinfo dica{};
            dica.ai_family = AF_UNSPEC;
            dica.ai_socktype = SOCK_STREAM;
            addrinfo* lista = nullptr;
            // The lookup runs before the lock is taken: wait_until must get the mutex back to
            // return, so holding it here would defeat the deadline.
            const int erro = ::getaddrinfo(host.c_str(), porta.c_str(), &dica, &lista);
            std::lock_guard g(r->m);
            r->erro = erro;
            r->lista = lista;
            r->pronta = true;
            r->cv.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    std::unique_lock g(r->m);
    // The predicate covers both a result that arrived before the wait began and a spurious
    // wake-up.
    if (!r->cv.wait_until(g, limite, [&] { return r->pronta; }) || r->erro != 0) return std::nullopt;
    // Takes the list out of the shared state, so its destructor does not free it a second time.
    return Enderecos(std::exchange(r->lista, nullptr), &::freeaddrinfo);
}

}  // namespace

int restante(Relogio::time_point limite) {
    // Rounds down: with 0.9 ms left it gives 0, and poll then only checks without waiting.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Relogio::now()).count();
    return ms > 0 ? static_cast<int>(ms) : 0;
}

void Soquete::fecha() {
    if (fd_ >= 0) ::close(fd_);
    // Resetting to -1 makes a repeated call harmless; closing the old number again could hit a
    // descriptor the process has since reused.
    fd_ = -1;
}

Conexao Soquete::conecta(const std::string& host, const std::string& porta, Relogio::time_point limite) {
    fecha();
    const auto lista = resolve(host, porta, limite);
    // A lookup that runs out of time is reported this way too, not only a name that does not
    // exist.
    if (!lista) return Conexao::NomeDesconhecido;
    int quantos = 0;
    for (const addrinfo* a = lista->get(); a; a = a->ai_next) ++quantos;
    // With three addresses and 3000 ms left, the first gets 1000 ms; if it fails at once, the
    // second gets about 1500. The last one may use all that remains.
    for (const addrinfo* a = lista->get(); a; a = a->ai_next, --quantos) {
        // Each address gets its share of what is left, so one that never answers (an IPv6
        // route that goes nowhere) leaves time for the next.
        const auto vez = Relogio::now() + (limite - Relogio::now()) / std::max(quantos, 1);
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0 || (errno == EINPROGRESS && esperaConexao(fd, vez))) {
            // Sends small requests at once instead of holding them back to be joined with later
            // data.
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
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE,
        // which by default ends the host's process. The call may take only part of the data, hence
        // the running count.
        const ssize_t n = ::send(fd_, dados.data() + feito, dados.size() - feito, MSG_NOSIGNAL);
        if (n > 0) {
            feito += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The send buffer is full: wait for room, then try again from feito.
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
        // Readiness can prove false by the time recv runs; going back to poll keeps the wait
        // within the deadline.
        if (k < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // Zero means the peer closed its side in an orderly way, which counts as a lost connection
        // here. lidos is set only on Ok.
        if (k <= 0) return Resultado::Caiu;
        lidos = static_cast<std::size_t>(k);
        return Resultado::Ok;
    }
}

}  // namespace opc::tcp
