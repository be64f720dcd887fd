/*
 * Turns QTcpSocket and QTcpServer signals into the components' handler calls. TCustomWinSocket
 * wraps one socket and reduces its signals to connect, read, disconnect and error. TClientSocket
 * keeps one such wrapper and reuses it for successive connections, while TServerSocket creates one
 * per accepted peer and discards it on disconnect. Sends from other threads are posted to the
 * owning thread, which does the socket writes; atomics and the locked id list let those senders
 * check the connection state first.
 */
#include "platform/ports/Sockets.h"

#include "platform/ui/Application.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace platform::ports {

// --- TCustomWinSocket

namespace {
// Counting starts at 1, so 0 is not handed out as an id. The counter is atomic because wrappers
// may be created on different threads.
std::atomic<quint64> gProximoId{1};
}

TCustomWinSocket::TCustomWinSocket(QTcpSocket* socket, QObject* owner)
    : QObject(owner), socket_(socket), id_(gProximoId.fetch_add(1)) {
    socket_->setParent(this);
    // An accepted socket is already connected and will not emit connected again, so the flag
    // starts from its present state.
    connected_ = socket_->state() == QAbstractSocket::ConnectedState;
    connect(socket_, &QTcpSocket::connected, this, [this] {
        connected_ = true;
        emit Connect();
    });
    connect(socket_, &QTcpSocket::disconnected, this, [this] {
        // The exchange lets just one caller see true, so this handler and Close together report a
        // disconnect once.
        if (connected_.exchange(false)) emit Disconnect();
    });
    connect(socket_, &QTcpSocket::readyRead, this, [this] { emit Read(); });
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError) return;  // an orderly end: Disconnect tells it
        // Later errors stay silent until Close or the client's Open clears the flag.
        if (errorReported_) return;
        errorReported_ = true;
        emit Error(socket_->errorString());
    });
}

// The QTcpSocket is a child and outlives this destructor body. Signals it emits while being
// destroyed would otherwise run lambdas on members already gone.
TCustomWinSocket::~TCustomWinSocket() { socket_->disconnect(this); }

QString TCustomWinSocket::ReceiveText() { return QString::fromLatin1(socket_->readAll()); }

int TCustomWinSocket::SendText(const QString& text) {
    if (!Connected()) return -1;
    // The bytes are converted before the thread check, so a queued send carries its own copy.
    const QByteArray bytes = text.toLatin1();
    if (QThread::currentThread() == thread())
        write(bytes);
    else
        QMetaObject::invokeMethod(this, [this, bytes] { write(bytes); }, Qt::QueuedConnection);
    // The length means the text was accepted for sending, not that the peer received it.
    return static_cast<int>(text.size());
}

void TCustomWinSocket::write(const QByteArray& bytes) {
    // The state is checked again because a queued write may run after the connection has ended;
    // its bytes are then dropped.
    if (socket_->state() == QAbstractSocket::ConnectedState) socket_->write(bytes);
}

QString TCustomWinSocket::RemoteAddress() const { return socket_->peerAddress().toString(); }
int TCustomWinSocket::RemotePort() const { return socket_->peerPort(); }

void TCustomWinSocket::Close() {
    if (socket_->state() != QAbstractSocket::UnconnectedState) {
        socket_->flush();  // what the station sent last (an answer to the line) still goes out
        // For a connected socket, abort emits disconnected at once, so the handler above normally
        // reports the end and clears the flag. The exchange below then finds false and stays
        // quiet.
        socket_->abort();
    }
    if (connected_.exchange(false)) emit Disconnect();
    errorReported_ = false;  // the next connection is a new cycle
}

// --- TClientSocket

TClientSocket::TClientSocket(QObject* owner)
    : QObject(owner), socket_(new TCustomWinSocket(new QTcpSocket, this)) {
    connect(socket_, &TCustomWinSocket::Connect, this, [this] {
        if (OnConnect) ui::guarded(this, [this] { OnConnect(*this, *socket_); });
    });
    connect(socket_, &TCustomWinSocket::Disconnect, this, [this] {
        if (OnDisconnect) ui::guarded(this, [this] { OnDisconnect(*this, *socket_); });
    });
    connect(socket_, &TCustomWinSocket::Read, this, [this] {
        if (OnRead) ui::guarded(this, [this] { OnRead(*this, *socket_); });
    });
    connect(socket_, &TCustomWinSocket::Error, this, [this](const QString& message) {
        if (OnError) ui::guarded(this, [this, &message] { OnError(*this, *socket_, message); });
    });
}

// The wrapper is a child deleted after the handler members, so its signals must be cut here.
TClientSocket::~TClientSocket() { socket_->disconnect(this); }

void TClientSocket::setActive(bool active) {
    if (active)
        Open();
    else
        Close();
}

void TClientSocket::Open() {
    // Also returns while an attempt is still in progress, so a repeated Open does not restart it.
    if (socket_->tcp()->state() != QAbstractSocket::UnconnectedState) return;
    const QString target = Host.trimmed().isEmpty() ? Address.trimmed() : Host.trimmed();
    if (target.isEmpty()) throw platform::Error(QStringLiteral("Endereço do servidor não informado."));
    if (Port < 1 || Port > 65535) throw platform::Error(QStringLiteral("Porta TCP inválida: %1.").arg(Port));
    // Cleared before connectToHost so that a failure of this attempt can be reported even if an
    // earlier attempt already reported one.
    socket_->errorReported_ = false;  // a new connection attempt is a new cycle
    socket_->tcp()->connectToHost(target, static_cast<quint16>(Port));
}

void TClientSocket::Close() { socket_->Close(); }

// --- TServerSocket

TServerSocket::TServerSocket(QObject* owner) : QObject(owner), server_(new QTcpServer(this)) {
    connect(server_, &QTcpServer::newConnection, this, &TServerSocket::accept);
}

TServerSocket::~TServerSocket() {
    // Clients still in the list are children deleted later by QObject; cutting their signals keeps
    // them from calling drop on a half-destroyed server.
    for (const auto& c : clients_)
        if (c) c->disconnect(this);
}

void TServerSocket::setActive(bool active) {
    if (active)
        Open();
    else
        Close();
}

void TServerSocket::Open() {
    if (server_->isListening()) return;
    // Unlike the client, the server accepts port 0. Port itself then stays 0, and ListeningPort
    // gives the number chosen.
    if (Port < 0 || Port > 65535) throw platform::Error(QStringLiteral("Porta TCP inválida: %1.").arg(Port));
    if (!server_->listen(QHostAddress::Any, static_cast<quint16>(Port)))
        throw platform::Error(
            QStringLiteral("Não foi possível escutar na porta %1: %2").arg(Port).arg(server_->errorString()));
    listening_ = true;
}

void TServerSocket::Close() {
    // Iterates over a copy because closing a client emits Disconnect, and drop then removes it
    // from clients_.
    const auto clients = clients_;
    for (const auto& c : clients)
        if (c) c->Close();
    server_->close();
    listening_ = false;
}

int TServerSocket::ListeningPort() const { return server_->isListening() ? server_->serverPort() : 0; }

TCustomWinSocket* TServerSocket::Connections(int index) const {
    int i = 0;
    // The index counts connected clients only: if the second of three has just disconnected, index
    // 1 is the third.
    for (const auto& c : clients_)
        if (c && c->Connected() && i++ == index) return c;
    return nullptr;
}

int TServerSocket::SendTextToConnection(int index, const QString& text) {
    if (QThread::currentThread() != thread()) {
        if (index < 0 || index >= ActiveConnections()) return -1;
        // The position is looked up again when the queued call runs, and positions shift as
        // clients leave. Use SendTextToClient when the text is meant for one particular
        // connection.
        QMetaObject::invokeMethod(this, [this, index, text] { SendTextToConnection(index, text); },
                                  Qt::QueuedConnection);
        return static_cast<int>(text.size());
    }
    TCustomWinSocket* c = Connections(index);
    return c ? c->SendText(text) : -1;
}

int TServerSocket::SendTextToClient(quint64 id, const QString& text) {
    if (QThread::currentThread() != thread()) {
        {
            // clients_ belongs to the component's thread, so other threads consult the locked id
            // list instead.
            std::lock_guard lock(idsMutex_);
            if (!ids_.contains(id)) return -1;
        }
        QMetaObject::invokeMethod(this, [this, id, text] { SendTextToClient(id, text); }, Qt::QueuedConnection);
        return static_cast<int>(text.size());
    }
    for (const auto& c : clients_)
        if (c && c->Id() == id) return c->SendText(text);
    return -1;
}

void TServerSocket::accept() {
    // One newConnection signal can stand for several waiting peers, so the queue is emptied.
    while (QTcpSocket* s = server_->nextPendingConnection()) {
        auto* client = new TCustomWinSocket(s, this);
        // The client is entered in the list, ids and count before OnClientConnect runs, so that
        // handler can already send to it by id or position.
        clients_ << client;
        {
            std::lock_guard lock(idsMutex_);
            ids_ << client->Id();
        }
        ++connectionCount_;
        connect(client, &TCustomWinSocket::Read, this, [this, client] {
            if (OnClientRead) ui::guarded(this, [this, client] { OnClientRead(*this, *client); });
        });
        connect(client, &TCustomWinSocket::Error, this, [this, client](const QString& message) {
            if (OnClientError) ui::guarded(this, [this, client, &message] { OnClientError(*this, *client, message); });
        });
        connect(client, &TCustomWinSocket::Disconnect, this, [this, client] { drop(client); });
        if (OnClientConnect) ui::guarded(this, [this, client] { OnClientConnect(*this, *client); });
    }
}

void TServerSocket::drop(TCustomWinSocket* client) {
    // Removal doubles as the guard: a second call for the same client finds nothing, so the count
    // falls once.
    if (!clients_.removeAll(client)) return;
    {
        std::lock_guard lock(idsMutex_);
        ids_.removeAll(client->Id());
    }
    --connectionCount_;
    if (OnClientDisconnect) ui::guarded(this, [this, client] { OnClientDisconnect(*this, *client); });
    client->disconnect(this);
    // This runs inside the client's own Disconnect signal, and its Close still touches the object
    // afterwards. Deletion must therefore wait for the event loop.
    client->deleteLater();
}

}  // namespace platform::ports
