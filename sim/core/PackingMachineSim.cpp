/*
 * Accepts TCP clients and sends each queued message to all those connected, paced by a single-shot
 * timer. enqueue() and a new connection both arm that timer through agenda(), and envia() arms it
 * again while messages remain. Sockets and the timer live on the worker's thread, reached through
 * worker_. Only queue_ and sent_ are shared with callers, under Motor's mutex.
 */
#include "sim/core/PackingMachineSim.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <deque>
#include <mutex>

namespace sim {

class PackingMachineSim::Motor : public QObject {
public:
    Motor(PackingMachineSim& owner, QObject* parent) : QObject(parent), owner_(owner), server_(new QTcpServer(this)) {
        connect(server_, &QTcpServer::newConnection, this, &Motor::aceita);
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, &Motor::envia);
    }

    quint16 listen(quint16 port, const QHostAddress& address) {
        return server_->listen(address, port) ? server_->serverPort() : 0;
    }

    // Leaves a running timer alone, so a burst of enqueue() calls cannot keep pushing the next
    // message back.
    void agenda() {
        if (!timer_.isActive()) timer_.start(owner_.config_.intervaloMs);
    }

    void escreve(const QByteArray& bytes) {
        for (const auto& s : conectados()) {
            s->write(bytes);
            s->flush();
        }
    }

    void derruba() {
        for (const auto& s : conectados()) s->abort();
        registra(QStringLiteral("conexões derrubadas"));
    }

    // Sockets delete themselves after a disconnect, which turns their QPointer null, and those
    // entries are purged here. The state check is still needed, because an aborted socket exists
    // until its deferred deletion runs. Callers loop over the returned copy, not over clients_.
    QList<QTcpSocket*> conectados() {
        clients_.removeAll(nullptr);
        QList<QTcpSocket*> r;
        for (const auto& s : clients_)
            if (s && s->state() == QAbstractSocket::ConnectedState) r << s;
        return r;
    }

    mutable std::mutex mutex;
    std::deque<QString> queue_;
    int sent_ = 0;

private:
    void registra(const QString& text) {
        if (owner_.onEvent) owner_.onEvent(text);
    }

    void aceita() {
        while (QTcpSocket* s = server_->nextPendingConnection()) {
            s->setParent(this);
            clients_.append(s);
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            // What the station says is not part of the exchange; drain it.
            connect(s, &QTcpSocket::readyRead, s, [s] { s->readAll(); });
            registra(QStringLiteral("estação conectada: %1").arg(s->peerAddress().toString()));
        }
        agenda();
    }

    // With nobody connected the message stays queued and the timer stays idle, until aceita() or
    // another enqueue() calls agenda().
    void envia() {
        if (conectados().isEmpty()) return;  // the next connection starts the interval again
        QString m;
        {
            std::lock_guard lock(mutex);
            if (queue_.empty()) return;
            m = queue_.front();
            queue_.pop_front();
            ++sent_;
        }
        // Written outside the lock, so a thread calling enqueue() or sent() does not wait for the
        // socket.
        escreve(m.toLatin1() + owner_.config_.terminador);
        registra(QStringLiteral("enviado: %1").arg(m));
        // Rearmed only when something is left. A message queued after this check arms the timer
        // through its own agenda() call.
        std::lock_guard lock(mutex);
        if (!queue_.empty()) timer_.start(owner_.config_.intervaloMs);
    }

    PackingMachineSim& owner_;
    QTcpServer* server_;
    QList<QPointer<QTcpSocket>> clients_;
    QTimer timer_{this};
};

PackingMachineSim::PackingMachineSim(Config config) : config_(std::move(config)), worker_(QStringLiteral("aplipack-sim")) {
    worker_.run([this] { motor_ = new Motor(*this, worker_.context()); });
}

PackingMachineSim::~PackingMachineSim() {
    worker_.run([this] {
        delete motor_;
        motor_ = nullptr;
    });
}

// Port 0 lets the system pick a free port, and the one in use is returned. A result of 0 means
// that listening failed.
quint16 PackingMachineSim::listen(quint16 port, const QHostAddress& address) {
    quint16 r = 0;
    worker_.run([&] { r = motor_->listen(port, address); });
    return r;
}

void PackingMachineSim::enqueue(const QString& message) {
    {
        std::lock_guard lock(motor_->mutex);
        motor_->queue_.push_back(message);
    }
    worker_.post([this] { motor_->agenda(); });
}

void PackingMachineSim::sendRaw(const QByteArray& bytes) {
    worker_.run([&] { motor_->escreve(bytes); });
}

// Both halves are cut before the worker runs, and rest is captured by value because the timer
// fires after this function has returned. The second half goes to whichever clients are connected
// by then.
void PackingMachineSim::sendSplit(const QString& message, int gapMs) {
    const QByteArray all = message.toLatin1() + config_.terminador;
    const QByteArray first = all.left(all.size() / 2);
    const QByteArray rest = all.mid(all.size() / 2);
    worker_.run([&] {
        motor_->escreve(first);
        QTimer::singleShot(gapMs, motor_, [m = motor_, rest] { m->escreve(rest); });
    });
}

void PackingMachineSim::dropClients() {
    worker_.run([this] { motor_->derruba(); });
}

// Goes through the worker because conectados() prunes the client list and reads socket states,
// neither of which the mutex covers.
int PackingMachineSim::clients() const {
    int n = 0;
    const_cast<SimWorker&>(worker_).run([&] { n = static_cast<int>(motor_->conectados().size()); });
    return n;
}

int PackingMachineSim::sent() const {
    std::lock_guard lock(motor_->mutex);
    return motor_->sent_;
}

int PackingMachineSim::pending() const {
    std::lock_guard lock(motor_->mutex);
    return static_cast<int>(motor_->queue_.size());
}

// The id is cut or space-padded to 7 characters, while the numbers are zero-padded: "AB12", 345,
// 12 and 21.35 give "01AB12   ;000345012;21.35", 25 characters. Number widths are minimums, so a
// product above 999999, a count above 999 or a weight of 100 kg or more makes the message longer.
QString PackingMachineSim::mensagem(const QString& alfa, int codigoProduto, int pecas, double pesoKg) {
    return QStringLiteral("01") + alfa.left(7).leftJustified(7, u' ') + u';' +
           QStringLiteral("%1").arg(codigoProduto, 6, 10, QLatin1Char('0')) +
           QStringLiteral("%1").arg(pecas, 3, 10, QLatin1Char('0')) + u';' +
           QStringLiteral("%1").arg(pesoKg, 5, 'f', 2, QLatin1Char('0'));
}

QString PackingMachineSim::naoLido() { return QStringLiteral("01NO LEIDO;000000000;00.00"); }

}  // namespace sim
