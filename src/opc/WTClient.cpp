// libWTClient: the eleven OPC operations over the PLC tag server protocol.
#include "opc/TagProtocol.h"
#include "opc/WTClient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#define WT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

namespace proto = opc::protocolo;
using Clock = std::chrono::steady_clock;

constexpr int kPortaPadrao = 7600;

int timeoutMs() {
    if (const char* t = std::getenv("WTCLIENT_TIMEOUT_MS")) {
        const int v = std::atoi(t);
        if (v > 0) return v;
    }
    return 2000;
}

struct Endereco {
    std::string host;
    int porta = kPortaPadrao;
};

Endereco endereco(const char* maquina) {
    Endereco e{"127.0.0.1", kPortaPadrao};
    if (maquina && *maquina) e.host = maquina;
    if (const char* env = std::getenv("WTCLIENT_ENDPOINT"); env && *env) {
        const std::string s = env;
        const auto dois = s.rfind(':');
        if (dois == std::string::npos) {
            e.host = s;
        } else {
            if (dois > 0) e.host = s.substr(0, dois);
            const int p = std::atoi(s.c_str() + dois + 1);
            if (p > 0 && p < 65536) e.porta = p;
        }
    }
    return e;
}

/// One TCP link to the tag server, with a bounded wait on every step.
class Enlace {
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

    bool conecta(const Endereco& e) {
        fecha();
        addrinfo dica{};
        dica.ai_family = AF_UNSPEC;
        dica.ai_socktype = SOCK_STREAM;
        addrinfo* lista = nullptr;
        if (::getaddrinfo(e.host.c_str(), std::to_string(e.porta).c_str(), &dica, &lista) != 0) return false;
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
        const auto limite = Clock::now() + std::chrono::milliseconds(timeoutMs());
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
        if (::poll(&p, 1, timeoutMs()) != 1) return false;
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

struct Grupo {
    std::string nome;
    std::map<int32_t, std::string> itens;  // handle -> tag name
};

struct Conexao {
    std::mutex mutex;
    Endereco endereco;
    std::string servidor;
    Enlace enlace;
    std::map<int32_t, Grupo> grupos;
    int32_t proximoGrupo = 1;
    int32_t proximoItem = 1;

    /// Opens the link and presents the server name; false when refused or unreachable.
    bool abre() {
        if (!enlace.conecta(endereco)) return false;
        const auto r = enlace.troca({"CONNECT", servidor});
        if (r && !r->empty() && (*r)[0] == "OK") return true;
        enlace.fecha();
        return false;
    }

    /// One exchange; a broken link is opened again once, so a restarted tag server
    /// does not leave the line unreadable until the station restarts. A silent server
    /// is not asked twice: the caller would wait twice as long for nothing.
    std::optional<std::vector<std::string>> pede(const std::vector<std::string>& pedido) {
        for (int tentativa = 0; tentativa < 2; ++tentativa) {
            if (!enlace.aberto() && !abre()) return std::nullopt;
            if (auto r = enlace.troca(pedido)) return r;
            if (enlace.expirou()) break;
        }
        return std::nullopt;
    }
};

std::mutex gMutex;
std::map<int32_t, std::shared_ptr<Conexao>> gConexoes;
int32_t gProximaConexao = 1;

std::shared_ptr<Conexao> conexao(int32_t handle) {
    std::lock_guard lock(gMutex);
    const auto it = gConexoes.find(handle);
    return it == gConexoes.end() ? nullptr : it->second;
}

bool ok(const std::optional<std::vector<std::string>>& r) { return r && !r->empty() && (*r)[0] == "OK"; }

const std::string* nomeItem(Conexao& c, int32_t grupo, int32_t item) {
    const auto g = c.grupos.find(grupo);
    if (g == c.grupos.end()) return nullptr;
    const auto i = g->second.itens.find(item);
    return i == g->second.itens.end() ? nullptr : &i->second;
}

void copiaTexto(char* destino, std::size_t tamanho, const std::string& texto) {
    if (!destino || tamanho == 0) return;
    const std::size_t n = texto.size() < tamanho - 1 ? texto.size() : tamanho - 1;
    std::memcpy(destino, texto.data(), n);
    destino[n] = '\0';
}

/// Names travel as at most WT_NOME_MAX bytes, as the vendor's interface defines them.
std::string nome(const char* texto) {
    if (!texto) return {};
    return std::string(texto, ::strnlen(texto, WT_NOME_MAX));
}

}  // namespace

WT_EXPORT int32_t ConnectOPC(const char* maquina, const char* servidor, int32_t /*buffer*/) {
    auto c = std::make_shared<Conexao>();
    c->endereco = endereco(maquina);
    c->servidor = nome(servidor);
    if (!c->abre()) return -1;
    std::lock_guard lock(gMutex);
    const int32_t handle = gProximaConexao++;
    gConexoes[handle] = std::move(c);
    return handle;
}

WT_EXPORT int32_t AddOPCGroup(int32_t conexao_, const char* grupo, int32_t* /*taxa*/, float* /*bandaMorta*/) {
    auto c = conexao(conexao_);
    if (!c) return -1;
    std::lock_guard lock(c->mutex);
    const int32_t handle = c->proximoGrupo++;
    c->grupos[handle].nome = nome(grupo);
    return handle;
}

WT_EXPORT int32_t NumberOfOPCItems(int32_t conexao_) {
    auto c = conexao(conexao_);
    if (!c) return -1;
    std::lock_guard lock(c->mutex);
    const auto r = c->pede({"COUNT"});
    if (!ok(r) || r->size() < 2) return -1;
    return static_cast<int32_t>(std::atoi((*r)[1].c_str()));
}

WT_EXPORT int32_t GetOPCItemName(int32_t conexao_, int32_t indice, char* nomeItem_, int32_t tamanho) {
    auto c = conexao(conexao_);
    if (!c || tamanho <= 0) return -1;
    std::lock_guard lock(c->mutex);
    const auto r = c->pede({"NAME", std::to_string(indice)});
    if (!ok(r) || r->size() < 2) return -1;
    copiaTexto(nomeItem_, static_cast<std::size_t>(tamanho), (*r)[1]);
    return 0;
}

WT_EXPORT int32_t AddOPCItem(int32_t conexao_, int32_t grupo, const char* item) {
    auto c = conexao(conexao_);
    if (!c) return -1;
    std::lock_guard lock(c->mutex);
    const auto g = c->grupos.find(grupo);
    if (g == c->grupos.end()) return -1;
    const std::string tag = nome(item);
    const auto r = c->pede({"CHECK", tag});
    if (!r) return -1;
    if (!ok(r)) return 0;
    const int32_t handle = c->proximoItem++;
    g->second.itens[handle] = tag;
    return handle;
}

WT_EXPORT int32_t ReadOPCItem(int32_t conexao_, int32_t grupo, int32_t item, WTVariant* valor, WTFileTime* instante,
                              int32_t* qualidade) {
    auto c = conexao(conexao_);
    if (!c) return -1;
    std::lock_guard lock(c->mutex);
    const std::string* tag = nomeItem(*c, grupo, item);
    if (!tag) return -1;
    const auto r = c->pede({"READ", *tag});
    if (!ok(r) || r->size() < 4) return -1;
    if (qualidade) *qualidade = static_cast<int32_t>(std::atoi((*r)[1].c_str()));
    if (instante) {
        const unsigned long long ft = std::strtoull((*r)[2].c_str(), nullptr, 10);
        instante->dwLowDateTime = static_cast<uint32_t>(ft & 0xffffffffULL);
        instante->dwHighDateTime = static_cast<uint32_t>(ft >> 32);
    }
    if (valor) {
        const std::string& texto = (*r)[3];
        valor->vt = texto.empty() ? WT_VT_EMPTY : WT_VT_BSTR;
        copiaTexto(valor->texto, sizeof valor->texto, texto);
    }
    return 0;
}

WT_EXPORT int32_t ConvertFileTimeToVBDate(const WTFileTime* instante, double* data) {
    if (!instante || !data) return -1;
    const unsigned long long ft =
        (static_cast<unsigned long long>(instante->dwHighDateTime) << 32) | instante->dwLowDateTime;
    // 1601-01-01 to 1970-01-01 in 100-ns intervals.
    constexpr unsigned long long kEpoca = 116444736000000000ULL;
    if (ft < kEpoca) {
        *data = 0.0;
        return -1;
    }
    const unsigned long long desde1970 = ft - kEpoca;
    const std::time_t segundos = static_cast<std::time_t>(desde1970 / 10000000ULL);
    const double fracao = static_cast<double>(desde1970 % 10000000ULL) / 1e7;
    std::tm local{};
    if (!::localtime_r(&segundos, &local)) return -1;
    // OLE dates count local days from 1899-12-30.
    std::tm base{};
    base.tm_year = 1899 - 1900;
    base.tm_mon = 11;
    base.tm_mday = 30;
    std::tm dia = local;
    dia.tm_hour = dia.tm_min = dia.tm_sec = 0;
    const long long dias = (static_cast<long long>(::timegm(&dia)) - ::timegm(&base)) / 86400;
    const double segundosDoDia = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fracao;
    *data = static_cast<double>(dias) + segundosDoDia / 86400.0;
    return 0;
}

WT_EXPORT int32_t WriteOPCItem(int32_t conexao_, int32_t grupo, int32_t item, const WTVariant* valor,
                               int32_t /*reservado*/) {
    auto c = conexao(conexao_);
    if (!c || !valor) return -1;
    std::lock_guard lock(c->mutex);
    const std::string* tag = nomeItem(*c, grupo, item);
    if (!tag) return -1;
    const std::string texto =
        valor->vt == WT_VT_BSTR ? std::string(valor->texto, ::strnlen(valor->texto, sizeof valor->texto)) : std::string();
    return ok(c->pede({"WRITE", *tag, texto})) ? 0 : -1;
}

WT_EXPORT int32_t RemoveOPCItem(int32_t conexao_, int32_t grupo, int32_t item) {
    auto c = conexao(conexao_);
    if (!c) return -1;
    std::lock_guard lock(c->mutex);
    const auto g = c->grupos.find(grupo);
    if (g == c->grupos.end()) return -1;
    return g->second.itens.erase(item) ? 0 : -1;
}

WT_EXPORT int32_t RemoveOPCGroup(int32_t conexao_, int32_t grupo) {
    auto c = conexao(conexao_);
    if (!c) return -1;
    std::lock_guard lock(c->mutex);
    return c->grupos.erase(grupo) ? 0 : -1;
}

WT_EXPORT int32_t DisconnectOPC(int32_t conexao_) {
    std::shared_ptr<Conexao> c;
    {
        std::lock_guard lock(gMutex);
        const auto it = gConexoes.find(conexao_);
        if (it == gConexoes.end()) return -1;
        c = std::move(it->second);
        gConexoes.erase(it);
    }
    std::lock_guard lock(c->mutex);
    if (c->enlace.aberto()) c->enlace.troca({"BYE"});
    c->enlace.fecha();
    return 0;
}
