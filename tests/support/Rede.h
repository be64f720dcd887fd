#pragma once
// Loopback ports and connections for tests and benchmarks that start servers of their own.
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

/// A port nobody listens on right now: the probe's server is closed again on return, so
/// another program may take it before the caller does. Where the process under test can
/// pick its own port (a station's conveyor port 0), prefer that; else hold one
/// (PortaReservada, PortaFechada).
inline quint16 portaLivre(const QHostAddress& endereco = QHostAddress::LocalHost) {
    QTcpServer s;
    s.listen(endereco, 0);
    return s.serverPort();
}

/// A port bound, never listened on, for as long as the object lives.
class PortaPresa {
public:
    PortaPresa(const PortaPresa&) = delete;
    PortaPresa& operator=(const PortaPresa&) = delete;
    /// 0 when no port could be held.
    quint16 porta() const { return porta_; }

protected:
    PortaPresa(in_addr_t endereco, bool partilhavel) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        const int sim = 1;
        if (fd_ < 0 || (partilhavel && ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim) != 0)) return;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(endereco);
        socklen_t n = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), n) == 0 && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) == 0)
            porta_ = ntohs(a.sin_port);
    }
    ~PortaPresa() {
        if (fd_ >= 0) ::close(fd_);
    }

private:
    int fd_;
    quint16 porta_ = 0;
};

/// A loopback port nobody listens on for as long as the object lives: a connection to it is
/// refused, and no other program can listen on it meanwhile.
class PortaFechada : public PortaPresa {
public:
    PortaFechada() : PortaPresa(INADDR_LOOPBACK, false) {}
};

/// A port kept for a process under test to listen on. Bound with SO_REUSEADDR and never
/// listened on, it is skipped by every other program's search for a free port and by the
/// ports of their outgoing connections, while a server that binds it by number with
/// SO_REUSEADDR, as Qt's do, still takes it. Hold it for as long as the process may listen.
class PortaReservada : public PortaPresa {
public:
    PortaReservada() : PortaPresa(INADDR_ANY, true) {}
};

/// Connects to a loopback port that a process still starting will listen on: `tentativas`
/// tries, each waiting `msPorTentativa` and then 100 ms more. True once connected.
inline bool conectaQuandoOuvir(QTcpSocket& socket, quint16 porta, int tentativas, int msPorTentativa) {
    for (int i = 0; i < tentativas; ++i) {
        socket.connectToHost(QHostAddress::LocalHost, porta);
        if (socket.waitForConnected(msPorTentativa)) return true;
        socket.abort();
        QThread::msleep(100);
    }
    return false;
}

}  // namespace testing_support
