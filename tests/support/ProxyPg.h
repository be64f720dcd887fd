#pragma once
// A loopback proxy between a client and the tests' PostgreSQL server that reads the
// protocol's messages on their way and fails the link at a chosen moment: when the client
// runs a statement whose text holds a given piece. What a cable pulled, a switch dropping
// packets or a server that stops answering do to a session, on demand and at one point.
// It can also put the server at a distance (a fixed delay each way) and counts the round
// trips the client makes.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace testing_support {

class ProxyPg {
public:
    enum class Falha {
        /// Both sides closed before the statement reaches the server.
        Corta,
        /// The statement runs on the server; its answer is held back and the client's side
        /// closed once the server has answered (a commit that landed, its answer lost).
        PerdeResposta,
        /// Nothing more passes either way and the sockets stay open (a black-holed link),
        /// until the proxy lets go.
        Segura,
    };

    /// Forwards to the server listening on this Unix socket, holding what passes for
    /// `atraso` each way (a server that far away: a round trip costs twice that).
    explicit ProxyPg(QString socketServidor, std::chrono::microseconds atraso = {});
    ~ProxyPg();
    ProxyPg(const ProxyPg&) = delete;
    ProxyPg& operator=(const ProxyPg&) = delete;

    quint16 porta() const { return porta_; }
    /// A libpq URI of `banco` through the proxy.
    QString uri(const QString& banco, const QString& usuario) const;

    /// The next statement (on any connection) whose text, in lower case with its spaces
    /// collapsed, holds `trecho` meets `falha`; the statements after it pass again.
    void arma(Falha falha, const QByteArray& trecho);
    /// Whether the armed fault has happened.
    bool disparou() const { return disparou_.load(); }
    /// Closes every connection it holds (the end of a black hole).
    void solta();

    /// Round trips so far, over every connection: each time a client sends after the server
    /// has answered (or first, on a new connection). What a client sends in several writes
    /// without an answer in between is one trip, as it waits only once.
    quint64 idasEVoltas() const { return idas_.load(); }

private:
    struct Estado;
    void roda();

    int escuta_ = -1;
    quint16 porta_ = 0;
    std::atomic<bool> parar_{false};
    std::atomic<bool> disparou_{false};
    std::atomic<bool> soltar_{false};
    std::atomic<quint64> idas_{0};
    const std::chrono::microseconds atraso_;
    std::unique_ptr<Estado> estado_;
    std::thread thread_;
};

}  // namespace testing_support
