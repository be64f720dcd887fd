#include "support/ProxyPg.h"

#include <QByteArrayList>
#include <QMap>
#include <QRegularExpression>
#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <time.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testing_support {

namespace {

using Relogio = std::chrono::steady_clock;

constexpr int kSslRequest = 80877103;
constexpr int kGssRequest = 80877104;

qint32 inteiro(const QByteArray& b, qsizetype at) {
    return static_cast<qint32>((static_cast<quint8>(b[at]) << 24) | (static_cast<quint8>(b[at + 1]) << 16) |
                               (static_cast<quint8>(b[at + 2]) << 8) | static_cast<quint8>(b[at + 3]));
}

QByteArray textoC(const QByteArray& b, qsizetype& at) {
    const qsizetype fim = b.indexOf('\0', at);
    if (fim < 0) return {};
    QByteArray t = b.mid(at, fim - at);
    at = fim + 1;
    return t;
}

QByteArray normaliza(QByteArray sql) {
    static const QRegularExpression espacos(QStringLiteral("\\s+"));
    return QString::fromUtf8(sql).toLower().replace(espacos, QStringLiteral(" ")).trimmed().toUtf8();
}

bool enviaTudo(int fd, const QByteArray& dados) {
    qsizetype feito = 0;
    while (feito < dados.size()) {
        const ssize_t n = ::send(fd, dados.constData() + feito, static_cast<size_t>(dados.size() - feito), MSG_NOSIGNAL);
        if (n <= 0) return false;
        feito += n;
    }
    return true;
}

/// Bytes on their way, held until the distance is covered.
struct Atrasado {
    Relogio::time_point quando;
    QByteArray dados;
};

/// One client's session through the proxy.
struct Par {
    int cliente = -1;
    int servidor = -1;
    QByteArray doCliente, doServidor;  // bytes read and not yet split into messages
    std::deque<Atrasado> aoServidor, aoCliente;
    bool iniciou = false;              // the startup packet went through
    /// The server spoke since the client last sent: the client's next send is a new trip.
    bool servidorFalou = true;
    QMap<QByteArray, QByteArray> preparados;
    bool segura = false;
    bool perdeResposta = false;
    bool fechar = false;

    void fecha() {
        if (cliente >= 0) ::close(cliente);
        if (servidor >= 0) ::close(servidor);
        cliente = servidor = -1;
    }
};

}  // namespace

struct ProxyPg::Estado {
    QString socketServidor;
    std::mutex mutex;
    bool armado = false;
    Falha falha = Falha::Corta;
    QByteArray trecho;
    std::vector<Par> pares;
};

ProxyPg::ProxyPg(QString socketServidor, std::chrono::microseconds atraso)
    : atraso_(std::max(atraso, std::chrono::microseconds(0))), estado_(std::make_unique<Estado>()) {
    estado_->socketServidor = std::move(socketServidor);
    escuta_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (::bind(escuta_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(escuta_, 16) == 0) {
        socklen_t n = sizeof a;
        ::getsockname(escuta_, reinterpret_cast<sockaddr*>(&a), &n);
        porta_ = ntohs(a.sin_port);
    }
    thread_ = std::thread([this] { roda(); });
}

ProxyPg::~ProxyPg() {
    parar_ = true;
    thread_.join();
    for (Par& p : estado_->pares) p.fecha();
    ::close(escuta_);
}

QString ProxyPg::uri(const QString& banco, const QString& usuario) const {
    return QStringLiteral("postgresql://127.0.0.1:%1/%2?user=%3&sslmode=disable&gssencmode=disable").arg(porta_).arg(banco, usuario);
}

void ProxyPg::arma(Falha falha, const QByteArray& trecho) {
    std::lock_guard l(estado_->mutex);
    estado_->armado = true;
    estado_->falha = falha;
    estado_->trecho = normaliza(trecho);
    disparou_ = false;
}

void ProxyPg::solta() { soltar_ = true; }

void ProxyPg::roda() {
    std::vector<Par>& pares = estado_->pares;
    // Without a distance everything goes at once; with one, in order, once it is covered.
    auto passa = [&](Par& p, int fd, std::deque<Atrasado>& fila, const QByteArray& dados, int sentidos = 1) {
        if (atraso_.count() == 0) {
            if (!enviaTudo(fd, dados)) p.fechar = true;
            return;
        }
        fila.push_back({Relogio::now() + sentidos * atraso_, dados});
    };
    // Splits what one side sent into messages and passes them on, watching the client's
    // statements for the armed fault and the server's answers for their end.
    auto doCliente = [&](Par& p) {
        QByteArray& b = p.doCliente;
        if (p.segura || p.fechar) return;
        if (!p.iniciou) {
            if (b.size() < 8) return;
            const qint32 n = inteiro(b, 0);
            if (b.size() < n) return;
            const qint32 codigo = inteiro(b, 4);
            if (codigo == kSslRequest || codigo == kGssRequest) {
                // No encryption: the client goes on in the clear. Answered from here as if
                // from the server: there and back.
                passa(p, p.cliente, p.aoCliente, "N", 2);
            } else {
                passa(p, p.servidor, p.aoServidor, b.left(n));
                p.iniciou = true;
            }
            b.remove(0, n);
        }
        // What the client sent in one go (a statement with its savepoint, BEGIN and sync)
        // reaches the server whole or not at all, as a packet lost on the way would.
        QByteArrayList lote;
        bool dispara = false;
        Falha falha = Falha::Corta;
        while (b.size() >= 5) {
            const qint32 n = inteiro(b, 1);
            if (b.size() < n + 1) break;
            const QByteArray msg = b.left(n + 1);
            b.remove(0, n + 1);
            QByteArray sql;
            qsizetype at = 5;
            if (msg[0] == 'P') {
                const QByteArray nome = textoC(msg, at);
                p.preparados[nome] = normaliza(textoC(msg, at));
            } else if (msg[0] == 'B') {
                textoC(msg, at);
                sql = p.preparados.value(textoC(msg, at));
            } else if (msg[0] == 'Q') {
                sql = normaliza(textoC(msg, at));
            }
            lote.push_back(msg);
            std::lock_guard l(estado_->mutex);
            if (!sql.isEmpty() && estado_->armado && sql.contains(estado_->trecho)) {
                estado_->armado = false;
                disparou_ = true;
                dispara = true;
                falha = estado_->falha;
            }
        }
        if (dispara) {
            switch (falha) {
            case Falha::Corta: p.fechar = true; return;
            case Falha::Segura: p.segura = true; return;
            case Falha::PerdeResposta: p.perdeResposta = true; break;
            }
        }
        if (!lote.isEmpty()) passa(p, p.servidor, p.aoServidor, lote.join());
    };
    auto doServidor = [&](Par& p) {
        QByteArray& b = p.doServidor;
        // What the server answered in one go reaches the client in one go.
        QByteArray resposta;
        for (;;) {
            if (p.segura || p.fechar || b.size() < 5) break;
            const qint32 n = inteiro(b, 1);
            if (b.size() < n + 1) break;
            const QByteArray msg = b.left(n + 1);
            b.remove(0, n + 1);
            if (p.perdeResposta) {
                // The statement's answer is complete once the server is ready again.
                if (msg[0] == 'Z') p.fechar = true;
                continue;
            }
            resposta += msg;
        }
        if (!resposta.isEmpty()) passa(p, p.cliente, p.aoCliente, resposta);
    };
    // Sends what has covered the distance; answers how long until the next is due.
    auto entrega = [&](Par& p) {
        std::chrono::nanoseconds proximo = std::chrono::milliseconds(50);
        const auto agora = Relogio::now();
        for (auto [fd, fila] : {std::pair{p.servidor, &p.aoServidor}, std::pair{p.cliente, &p.aoCliente}}) {
            while (!p.fechar && !fila->empty() && fila->front().quando <= agora) {
                if (!enviaTudo(fd, fila->front().dados)) p.fechar = true;
                fila->pop_front();
            }
            if (!fila->empty()) proximo = std::min<std::chrono::nanoseconds>(proximo, fila->front().quando - agora);
        }
        return proximo;
    };

    while (!parar_) {
        if (soltar_.exchange(false))
            for (Par& p : pares)
                if (p.segura) p.fechar = true;
        for (Par& p : pares)
            if (p.fechar) p.fecha();
        std::erase_if(pares, [](const Par& p) { return p.cliente < 0; });

        std::chrono::nanoseconds espera = std::chrono::milliseconds(50);
        for (Par& p : pares)
            if (!p.segura && !p.fechar) espera = std::min(espera, entrega(p));
        std::vector<pollfd> fds{{escuta_, POLLIN, 0}};
        for (const Par& p : pares) {
            // A held link reads nothing more: the kernel's buffers fill as they would.
            const short ev = p.segura ? 0 : POLLIN;
            fds.push_back({p.cliente, ev, 0});
            fds.push_back({p.servidor, ev, 0});
        }
        // A millisecond's rounding would be half of the shortest distance measured.
        const timespec limite{static_cast<time_t>(espera.count() / 1'000'000'000), static_cast<long>(espera.count() % 1'000'000'000)};
        if (::ppoll(fds.data(), fds.size(), &limite, nullptr) <= 0) continue;
        if (fds[0].revents & POLLIN) {
            const int c = ::accept(escuta_, nullptr, nullptr);
            if (c >= 0) {
                // As libpq does on its side: a small answer must not wait for the client's
                // delayed acknowledgement of the one before.
                const int sim = 1;
                ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &sim, sizeof sim);
                Par p;
                p.cliente = c;
                p.servidor = ::socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un u{};
                u.sun_family = AF_UNIX;
                const QByteArray caminho = estado_->socketServidor.toLocal8Bit();
                qstrncpy(u.sun_path, caminho.constData(), sizeof u.sun_path);
                if (::connect(p.servidor, reinterpret_cast<sockaddr*>(&u), sizeof u) != 0) p.fechar = true;
                pares.push_back(std::move(p));
            }
        }
        char buf[65536];
        for (size_t i = 0; i < pares.size() && 1 + 2 * i + 1 < fds.size(); ++i) {
            Par& p = pares[i];
            if (p.fechar || p.segura) continue;
            const pollfd& fc = fds[1 + 2 * i];
            const pollfd& fs = fds[2 + 2 * i];
            if (fc.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(p.cliente, buf, sizeof buf, 0);
                if (n <= 0) p.fechar = true;
                else {
                    if (std::exchange(p.servidorFalou, false)) ++idas_;
                    p.doCliente.append(buf, n);
                    doCliente(p);
                }
            }
            if (!p.fechar && !p.segura && (fs.revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::recv(p.servidor, buf, sizeof buf, 0);
                if (n <= 0) p.fechar = true;
                else {
                    p.servidorFalou = true;
                    p.doServidor.append(buf, n);
                    doServidor(p);
                }
            }
        }
    }
}

}  // namespace testing_support
