/*
 * Sends scale frames through a pseudo-terminal or to TCP clients. With no request configured,
 * start() runs a timer whose ticks hand nextFrame() to the subclass's transmit(); otherwise
 * received bytes go through requestsIn(), and each complete request is answered with one frame.
 * The weight sits behind a mutex and the oscillating flag and counters are atomic, so other
 * threads can use them while timer and sockets stay on the simulator's thread.
 */
#include "sim/core/ScaleSimulator.h"

#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace sim {

ScaleSimulator::ScaleSimulator(ScaleOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)), weight_(options_.weightKg), oscillating_(options_.oscillating) {}

ScaleSimulator::~ScaleSimulator() = default;

void ScaleSimulator::setWeight(double kg) {
    std::lock_guard lock(mutex_);
    weight_ = kg;
}

double ScaleSimulator::weight() const {
    std::lock_guard lock(mutex_);
    return weight_;
}

void ScaleSimulator::sendRaw(const QByteArray& bytes) {
    // Queued, so the write happens on the simulator's thread whichever thread calls; the lambda
    // keeps its own copy of the bytes until then.
    QMetaObject::invokeMethod(this, [this, bytes] { transmit(bytes); }, Qt::QueuedConnection);
}

QByteArray ScaleSimulator::nextFrame() {
    double kg = weight();
    // Read once, so the offset and the stability character agree even if the flag changes
    // meanwhile. With the defaults a moving reading lies between 21.10 and 21.60.
    const bool moving = oscillating_;
    if (moving) kg += options_.amplitudeKg * (QRandomGenerator::global()->generateDouble() * 2.0 - 1.0);
    ++framesSent_;
    return options_.layout.frame(kg, !moving);
}

bool ScaleSimulator::start() {
    if (!options_.request.isEmpty()) return true;
    if (!timer_) {
        timer_ = new QTimer(this);
        connect(timer_, &QTimer::timeout, this, &ScaleSimulator::tick);
    }
    // At least 1 ms: a zero interval would fire on every pass of the event loop.
    timer_->start(qMax(1, options_.intervalMs));
    return true;
}

void ScaleSimulator::stop() {
    if (timer_) timer_->stop();
}

void ScaleSimulator::tick() { transmit(nextFrame()); }

int ScaleSimulator::requestsIn(QByteArray& pending, const QByteArray& data) const {
    const QByteArray& req = options_.request;
    if (req.isEmpty()) return 0;
    pending += data;
    int count = 0;
    for (qsizetype at = pending.indexOf(req); at >= 0; at = pending.indexOf(req)) {
        ++count;
        pending.remove(0, at + req.size());
    }
    // What is left holds no whole request, so only its last size - 1 bytes can begin one. For
    // request "AB", pending "A" and data "BxABA" count 2 and leave "A".
    if (pending.size() >= req.size()) pending = pending.right(req.size() - 1);
    return count;
}

// --- serial

SerialScaleSim::SerialScaleSim(ScaleOptions options, QObject* parent) : ScaleSimulator(std::move(options), parent) {
    // Opened here so that the slave path is known before start(); a failure shows there as false.
    line_.open(&error_);
}

bool SerialScaleSim::start() {
    if (!line_.isOpen()) return false;
    line_.startReading([this](const QByteArray& data) {
        for (int n = requestsIn(pending_, data); n > 0; --n) transmit(nextFrame());
    });
    return ScaleSimulator::start();
}

void SerialScaleSim::stop() {
    ScaleSimulator::stop();
    line_.close();
}

void SerialScaleSim::transmit(const QByteArray& bytes) { line_.write(bytes); }

// --- network

NetworkScaleSim::NetworkScaleSim(ScaleOptions options, int port, QObject* parent)
    : ScaleSimulator(std::move(options), parent), port_(port) {}

bool NetworkScaleSim::start() {
    if (!server_) {
        server_ = new QTcpServer(this);
        connect(server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_->nextPendingConnection()) {
                clients_.insert(s, {});
                clientCount_ = static_cast<int>(clients_.size());
                connect(s, &QTcpSocket::readyRead, this, [this, s] {
                    for (int n = requestsIn(clients_[s], s->readAll()); n > 0; --n) s->write(nextFrame());
                });
                connect(s, &QTcpSocket::disconnected, this, [this, s] {
                    clients_.remove(s);
                    clientCount_ = static_cast<int>(clients_.size());
                    s->deleteLater();
                });
            }
        });
    }
    if (!server_->isListening() && !server_->listen(QHostAddress::Any, static_cast<quint16>(port_.load())))
        return false;
    // Replaces a requested 0 with the port actually given, which a later start() then asks for
    // again.
    port_ = server_->serverPort();
    return ScaleSimulator::start();
}

void NetworkScaleSim::stop() {
    ScaleSimulator::stop();
    if (!server_) return;
    server_->close();
    const auto sockets = clients_.keys();
    clients_.clear();
    clientCount_ = 0;
    for (QTcpSocket* s : sockets) {
        // Comes before abort(), which can emit disconnected and would run the handler in the
        // middle of this clean-up.
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
}

void NetworkScaleSim::transmit(const QByteArray& bytes) {
    for (auto it = clients_.cbegin(); it != clients_.cend(); ++it) it.key()->write(bytes);
}

}  // namespace sim
