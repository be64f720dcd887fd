/*
 * Works through a queue of text lines as a TCP client, with one line awaiting its answer at a
 * time. Callers' threads fill the queue and read the results, while socket work is handed to
 * worker_, where Motor owns the socket and its timers. envia() moves a line from queue_ to the
 * socket, the reply or a timeout ends in respondeu(), and proximo_ leads back to envia(). The
 * mutex covers queue_, answers_ and sent_; the rest of Motor's changing state stays on the
 * worker's thread.
 */
#include "sim/core/ConveyorSim.h"

#include <QTcpSocket>
#include <QTimer>
#include <deque>
#include <mutex>

namespace sim {

class ConveyorSim::Motor : public QObject {
public:
    Motor(ConveyorSim& owner, QObject* parent) : QObject(parent), owner_(owner), socket_(new QTcpSocket(this)) {
        for (QTimer* t : {&reconecta_, &proximo_, &espera_, &silencio_}) t->setSingleShot(true);
        connect(&reconecta_, &QTimer::timeout, this, &Motor::conecta);
        connect(&proximo_, &QTimer::timeout, this, &Motor::envia);
        connect(&espera_, &QTimer::timeout, this, [this] { respondeu(QString()); });
        connect(&silencio_, &QTimer::timeout, this, [this] {
            respondeu(QString::fromLatin1(resposta_).trimmed());
        });
        connect(socket_, &QTcpSocket::connected, this, [this] {
            registra(QStringLiteral("conectado à estação"));
            aguardando_ = false;
            envia();
        });
        connect(socket_, &QTcpSocket::disconnected, this, &Motor::caiu);
        // A refused connection reports an error without a disconnected signal, so the retry has to
        // start from here as well.
        connect(socket_, &QTcpSocket::errorOccurred, this, [this] {
            if (socket_->state() != QAbstractSocket::ConnectedState) caiu();
        });
        // Each chunk restarts the 50 ms timer, so two pieces arriving 20 ms apart are joined into
        // one answer.
        connect(socket_, &QTcpSocket::readyRead, this, [this] {
            resposta_ += socket_->readAll();
            // An answer is what arrives before a short silence: the station frames nothing.
            silencio_.start(50);
        });
    }

    // Acts only on an idle socket, so a repeated start() or a late retry leaves a live or pending
    // connection alone.
    void conecta() {
        if (!ativo_ || socket_->state() != QAbstractSocket::UnconnectedState) return;
        socket_->connectToHost(owner_.config_.host, owner_.config_.porta);
    }

    void inicia() {
        ativo_ = true;
        conecta();
    }

    // Sends nothing while an answer is due or the link is down. The line then stays queued until
    // the connected signal, proximo_ or enqueue() calls this again.
    void envia() {
        if (aguardando_ || socket_->state() != QAbstractSocket::ConnectedState) return;
        QString linha;
        {
            // The lock ends before the event is reported: the mutex is not recursive, and an
            // onEvent handler calling sent() or pending() would lock it again.
            std::lock_guard lock(mutex);
            if (queue_.empty()) return;
            linha = queue_.front();
            queue_.pop_front();
            ++sent_;
        }
        aguardando_ = true;
        resposta_.clear();
        escreve(linha.toLatin1() + owner_.config_.terminador);
        espera_.start(owner_.config_.esperaRespostaMs);
        registra(QStringLiteral("enviado: %1").arg(linha));
    }

    void escreve(const QByteArray& bytes) {
        if (socket_->state() != QAbstractSocket::ConnectedState) return;
        socket_->write(bytes);
        socket_->flush();
    }

    void derruba() {
        socket_->abort();
        caiu();
    }

    void conectaESome() {
        auto* s = new QTcpSocket(this);
        connect(s, &QTcpSocket::connected, s, [s] { s->abort(); });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QTcpSocket::errorOccurred, s, &QObject::deleteLater);
        s->connectToHost(owner_.config_.host, owner_.config_.porta);
    }

    bool conectado() const { return socket_->state() == QAbstractSocket::ConnectedState; }

    mutable std::mutex mutex;
    std::deque<QString> queue_;
    QStringList answers_;
    int sent_ = 0;

private:
    void registra(const QString& text) {
        if (owner_.onEvent) owner_.onEvent(text);
    }

    // Ends the wait for one box, whichever of silencio_ and espera_ fires first. Both are stopped,
    // and bytes that arrive with no box waiting are not recorded as an answer.
    void respondeu(const QString& resposta) {
        if (!aguardando_) return;
        espera_.stop();
        silencio_.stop();
        aguardando_ = false;
        {
            std::lock_guard lock(mutex);
            answers_ << resposta;
        }
        registra(resposta.isEmpty() ? QStringLiteral("sem resposta") : QStringLiteral("resposta: %1").arg(resposta));
        proximo_.start(owner_.config_.intervaloMs);
    }

    // Can run twice for one drop, since derruba() calls it after abort() has already signalled.
    // The isActive() check keeps the second call from restarting the 250 ms delay.
    void caiu() {
        espera_.stop();
        silencio_.stop();
        aguardando_ = false;
        if (ativo_ && !reconecta_.isActive()) reconecta_.start(250);
    }

    ConveyorSim& owner_;
    QTcpSocket* socket_;
    QTimer reconecta_{this}, proximo_{this}, espera_{this}, silencio_{this};
    QByteArray resposta_;
    bool aguardando_ = false;
    bool ativo_ = false;
};

ConveyorSim::ConveyorSim(Config config) : config_(std::move(config)), worker_(QStringLiteral("torfresma-sim")) {
    worker_.run([this] { motor_ = new Motor(*this, worker_.context()); });
}

ConveyorSim::~ConveyorSim() {
    // The socket and timers belong to the worker's thread, so Motor is deleted there, while
    // worker_ still exists.
    worker_.run([this] {
        delete motor_;
        motor_ = nullptr;
    });
}

void ConveyorSim::start() {
    worker_.run([this] { motor_->inicia(); });
}

void ConveyorSim::start(quint16 porta) {
    config_.porta = porta;  // read on the worker's thread only once it runs what start() posts
    start();
}

void ConveyorSim::enqueue(const QString& linha) {
    {
        std::lock_guard lock(motor_->mutex);
        motor_->queue_.push_back(linha);
    }
    worker_.post([this] { motor_->envia(); });
}

void ConveyorSim::sendRaw(const QByteArray& bytes) {
    worker_.run([&] { motor_->escreve(bytes); });
}

// Cuts the bytes, terminator included, at half their length: 11 bytes go out as 5 and then 6. This
// bypasses the queue, so sent() does not count it. The timer has motor_ as its context, so
// deleting Motor cancels the second half.
void ConveyorSim::sendSplit(const QString& linha, int gapMs) {
    const QByteArray all = linha.toLatin1() + config_.terminador;
    const QByteArray rest = all.mid(all.size() / 2);
    worker_.run([&] {
        motor_->escreve(all.left(all.size() / 2));
        QTimer::singleShot(gapMs, motor_, [m = motor_, rest] { m->escreve(rest); });
    });
}

void ConveyorSim::drop() {
    worker_.run([this] { motor_->derruba(); });
}

void ConveyorSim::connectAndVanish() {
    worker_.run([this] { motor_->conectaESome(); });
}

// The socket's state is read on its own thread, and r is valid because run() finishes the lambda
// before returning.
bool ConveyorSim::connected() const {
    bool r = false;
    const_cast<SimWorker&>(worker_).run([&] { r = motor_->conectado(); });
    return r;
}

int ConveyorSim::sent() const {
    std::lock_guard lock(motor_->mutex);
    return motor_->sent_;
}

// The line awaiting an answer is no longer counted here; envia() has already moved it to sent().
int ConveyorSim::pending() const {
    std::lock_guard lock(motor_->mutex);
    return static_cast<int>(motor_->queue_.size());
}

QStringList ConveyorSim::answers() const {
    std::lock_guard lock(motor_->mutex);
    return motor_->answers_;
}

}  // namespace sim
