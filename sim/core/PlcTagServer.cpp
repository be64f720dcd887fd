/*
 * Answers line-based tag requests over TCP and runs a two-tag handshake that hands queued boxes to
 * the client. Each received line passes through responde(), which works on the tag map, and a
 * write goes on to escreveu(). There a "1" in the handshake tag leads to tick(), which offers the
 * front box, and a "0" removes the offered one. Requests are handled on the worker's thread, while
 * test code reads and changes tags, the queue and the logs from its own thread under Motor's
 * mutex. Callbacks run with that mutex released.
 */
#include "sim/core/PlcTagServer.h"

#include "opc/TagProtocol.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <deque>
#include <map>

namespace sim {

namespace proto = opc::protocolo;

class PlcTagServer::Motor : public QObject {
public:
    Motor(PlcTagServer& owner, QObject* parent) : QObject(parent), owner_(owner), server_(new QTcpServer(this)) {
        const auto& c = owner_.config_;
        // The tags exist before any client connects, so COUNT with the default configuration
        // answers 34: 32 character tags and the two handshake tags.
        tags_[c.tagDtr] = QStringLiteral("0");
        tags_[c.tagDsr] = QStringLiteral("0");
        for (int i = 0; i < c.quantidadeDados; ++i) tags_[dado(i)] = QString();
        connect(server_, &QTcpServer::newConnection, this, &Motor::aceita);
        sinceTaken_.start();
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, &Motor::tick);
    }

    quint16 listen(quint16 port, const QHostAddress& address) {
        if (!server_->listen(address, port)) return 0;
        return server_->serverPort();
    }
    quint16 port() const { return server_->isListening() ? server_->serverPort() : 0; }

    mutable std::mutex mutex;  // guards what other threads read
    std::map<QString, QString> tags_;
    QStringList writes_;
    QStringList requests_;
    std::deque<PlcBox> queue_;
    int taken_ = 0;
    bool silent_ = false;
    // Not covered by the mutex: this list and its sockets are touched only on the worker's thread.
    QList<QPointer<QTcpSocket>> clients_;

    // Offers the front box if none is on offer and the station is available. It is called when a
    // box is queued, when the station writes "1" and when the interval ends, and each call checks
    // all the conditions again.
    void tick() {
        std::unique_lock lock(mutex);
        const auto& c = owner_.config_;
        if (offered_ || queue_.empty() || tags_[c.tagDsr] != QLatin1StringView("1")) return;
        const qint64 wait = c.intervaloMs - sinceTaken_.elapsed();
        // The first box does not wait. Later, with an interval of 500 ms and 200 ms elapsed, the
        // timer is set for the remaining 300 ms.
        if (taken_ > 0 && wait > 0) {
            timer_.start(static_cast<int>(wait));
            return;
        }
        const PlcBox& box = queue_.front();
        // A raw text in box.tags wins over the line's character. For the line "AB", index 0
        // becomes "65", index 1 "66", and the rest are emptied so that nothing of the previous box
        // remains.
        for (int i = 0; i < c.quantidadeDados; ++i) {
            QString v;
            if (box.tags.contains(i)) v = box.tags.value(i);
            else if (i < box.linha.size()) v = QString::number(box.linha.at(i).unicode());
            // A tag taken away by removeTag() stays missing; a plain assignment would create it
            // again.
            if (tags_.count(dado(i))) tags_[dado(i)] = v;
        }
        // Raised under the same lock as the character tags, so no reader sees the data-ready tag
        // up with half a box. The box stays in queue_ until it is taken, so pending() still counts
        // it.
        tags_[c.tagDtr] = QStringLiteral("1");
        offered_ = true;
        const QString linha = box.linha;
        lock.unlock();
        registra(QStringLiteral("caixa oferecida: %1").arg(linha));
    }

    // Only the connections go: a box on offer stays on offer, and the station can still take it
    // after reconnecting.
    void dropAll() {
        for (const auto& s : clients_)
            if (s) s->abort();
        clients_.removeAll(nullptr);
        registra(QStringLiteral("conexões derrubadas"));
    }

private:
    QString dado(int i) const { return owner_.config_.tagDados + u'[' + QString::number(i) + u']'; }

    void registra(const QString& text) {
        if (owner_.onEvent) owner_.onEvent(text);
    }

    void aceita() {
        while (QTcpSocket* s = server_->nextPendingConnection()) {
            s->setParent(this);
            clients_.append(s);
            clients_.removeAll(nullptr);
            // Each connection has its own partial line and login flag. They are on the heap
            // because several lambdas share them, and they are freed when the socket is destroyed.
            auto* buffer = new QByteArray;
            auto* conectado = new bool(false);
            connect(s, &QObject::destroyed, [buffer, conectado] {
                delete buffer;
                delete conectado;
            });
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QTcpSocket::readyRead, this, [this, s, buffer, conectado] {
                buffer->append(s->readAll());
                // One read may hold several requests or part of one. Complete lines are answered
                // in order, and an unfinished tail waits for more bytes.
                for (qsizetype fim; (fim = buffer->indexOf('\n')) >= 0;) {
                    const std::string linha = buffer->left(fim).toStdString();
                    buffer->remove(0, fim + 1);
                    const std::string resposta = responde(proto::separa(linha), *conectado);
                    if (resposta.empty()) continue;
                    s->write(QByteArray::fromStdString(resposta + '\n'));
                    // disconnectFromHost() lets the pending "OK" go out before closing, which
                    // abort() would not.
                    if (resposta == "OK" && linha.rfind("BYE", 0) == 0) s->disconnectFromHost();
                }
                // What is left has no line end, so a client that never sends one is cut off once
                // the buffer passes the limit.
                if (static_cast<std::size_t>(buffer->size()) > proto::kMaxLinha) s->abort();
            });
            registra(QStringLiteral("conexão de %1").arg(s->peerAddress().toString()));
        }
    }

    static qint64 fileTimeAgora() {
        // Milliseconds times 10000 give units of 100 ns, and the constant moves the origin from
        // 1970 to 1601, as in a Windows FILETIME.
        return QDateTime::currentMSecsSinceEpoch() * 10000 + 116444736000000000LL;
    }

    /// The reply line for one request; empty when the server keeps silent.
    std::string responde(const std::vector<std::string>& campos, bool& conectado) {
        const std::string erro = "ERR";
        std::unique_lock lock(mutex);
        const std::string& cmd = campos.at(0);
        const QString a1 = campos.size() > 1 ? QString::fromStdString(campos[1]) : QString();
        // NAME is logged without its index, so listing the tags gives identical "NAME" entries.
        const QString pedido = QString::fromStdString(cmd) + (cmd == "NAME" || a1.isEmpty() ? QString() : u' ' + a1);
        if (silent_) {
            // Read and never answered: the caller now waits for its own timeout.
            if (conectado) requests_ << pedido;
            return {};
        }
        if (cmd == "CONNECT") {
            // A wrong server name also clears an earlier login, and later requests on this
            // connection are refused until a CONNECT succeeds.
            conectado = a1 == owner_.config_.servidor;
            return conectado ? "OK" : proto::monta({erro, "servidor desconhecido"});
        }
        if (!conectado) return proto::monta({erro, "não conectado"});
        requests_ << pedido;
        if (cmd == "BYE") return "OK";
        if (cmd == "COUNT") return proto::monta({"OK", std::to_string(tags_.size())});
        if (cmd == "NAME") {
            bool ok = false;
            const int i = a1.toInt(&ok);
            if (!ok || i < 0 || i >= static_cast<int>(tags_.size())) return proto::monta({erro, "índice"});
            // The index follows the map's sorted key order, so adding or removing a tag can shift
            // the indexes after it.
            auto it = tags_.begin();
            std::advance(it, i);
            return proto::monta({"OK", it->first.toStdString()});
        }
        if (cmd == "CHECK") return tags_.count(a1) ? "OK" : proto::monta({erro, "tag desconhecida"});
        if (cmd == "READ") {
            const auto it = tags_.find(a1);
            if (it == tags_.end()) return proto::monta({erro, "tag desconhecida"});
            return proto::monta({"OK", std::to_string(proto::kQualidadeBoa), std::to_string(fileTimeAgora()),
                                 it->second.toStdString()});
        }
        if (cmd == "WRITE" && campos.size() > 2) {
            const auto it = tags_.find(a1);
            if (it == tags_.end()) return proto::monta({erro, "tag desconhecida"});
            const QString valor = QString::fromStdString(campos[2]);
            it->second = valor;
            writes_ << a1 + u'=' + valor;
            // escreveu() locks the same non-recursive mutex, so it must be free here. The
            // handshake and its callbacks finish before "OK" is returned, so the station's next
            // read already sees the result.
            lock.unlock();
            escreveu(a1, valor);
            return "OK";
        }
        return proto::monta({erro, "pedido inválido"});
    }

    /// The PLC's side of the handshake.
    void escreveu(const QString& tag, const QString& valor) {
        const auto& c = owner_.config_;
        if (tag != c.tagDsr) return;
        if (valor == QLatin1StringView("0")) {
            QString linha;
            {
                std::lock_guard lock(mutex);
                // A "0" with no box on offer, such as a station reporting busy at startup, takes
                // nothing from the queue.
                if (!offered_) return;
                offered_ = false;
                tags_[c.tagDtr] = QStringLiteral("0");
                linha = queue_.front().linha;
                queue_.pop_front();
                ++taken_;
                // The interval to the next offer counts from this moment, not from when the box
                // was offered.
                sinceTaken_.restart();
            }
            registra(QStringLiteral("caixa retirada: %1").arg(linha));
            if (owner_.onTaken) owner_.onTaken(linha);
        } else if (valor == QLatin1StringView("1")) {
            tick();
        }
    }

    PlcTagServer& owner_;
    QTcpServer* server_;
    QTimer timer_{this};
    QElapsedTimer sinceTaken_;
    // Read and changed with the mutex held; while it is true, the front of queue_ is the box on
    // offer.
    bool offered_ = false;
};

PlcTagServer::PlcTagServer(Config config) : config_(std::move(config)), worker_(QStringLiteral("plc-sim")) {
    worker_.run([this] { motor_ = new Motor(*this, worker_.context()); });
}

PlcTagServer::~PlcTagServer() {
    worker_.run([this] {
        delete motor_;
        motor_ = nullptr;
    });
}

quint16 PlcTagServer::listen(quint16 port, const QHostAddress& address) {
    quint16 result = 0;
    worker_.run([&] { result = motor_->listen(port, address); });
    return result;
}

quint16 PlcTagServer::port() const {
    quint16 result = 0;
    const_cast<SimWorker&>(worker_).run([&] { result = motor_->port(); });
    return result;
}

// The lock is released before tick() is scheduled, as tick() takes it itself.
void PlcTagServer::enqueue(const PlcBox& box) {
    {
        std::lock_guard lock(motor_->mutex);
        motor_->queue_.push_back(box);
    }
    worker_.post([this] { motor_->tick(); });
}

void PlcTagServer::dropConnections() {
    worker_.run([this] { motor_->dropAll(); });
}

// Connections stay open, and the change applies from the next request handled.
void PlcTagServer::setSilent(bool silent) {
    std::lock_guard lock(motor_->mutex);
    motor_->silent_ = silent;
}

void PlcTagServer::removeTag(const QString& tag) {
    std::lock_guard lock(motor_->mutex);
    motor_->tags_.erase(tag);
}

// Creates the tag if it is missing. The value is not listed in writes() and does not run the
// handshake, so setting the station's tag to "1" here does not by itself offer a box.
void PlcTagServer::setTag(const QString& tag, const QString& value) {
    std::lock_guard lock(motor_->mutex);
    motor_->tags_[tag] = value;
}

// An unknown tag and one holding empty text both give an empty string.
QString PlcTagServer::tag(const QString& tag) const {
    std::lock_guard lock(motor_->mutex);
    const auto it = motor_->tags_.find(tag);
    return it == motor_->tags_.end() ? QString() : it->second;
}

QStringList PlcTagServer::writes() const {
    std::lock_guard lock(motor_->mutex);
    return motor_->writes_;
}

QStringList PlcTagServer::requests() const {
    std::lock_guard lock(motor_->mutex);
    return motor_->requests_;
}

void PlcTagServer::clearRequests() {
    std::lock_guard lock(motor_->mutex);
    motor_->requests_.clear();
}

int PlcTagServer::taken() const {
    std::lock_guard lock(motor_->mutex);
    return motor_->taken_;
}

int PlcTagServer::pending() const {
    std::lock_guard lock(motor_->mutex);
    return static_cast<int>(motor_->queue_.size());
}

// Counts on the worker's thread, where the sockets live; a closed socket may still be in the list
// until its deletion runs, hence the state check.
int PlcTagServer::connections() const {
    int n = 0;
    const_cast<SimWorker&>(worker_).run([&] {
        motor_->clients_.removeAll(nullptr);
        for (const auto& s : motor_->clients_)
            if (s && s->state() == QAbstractSocket::ConnectedState) ++n;
    });
    return n;
}

}  // namespace sim
