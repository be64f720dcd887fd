#pragma once
// Non-blocking TCP client and server components with read and error events
// (TClientSocket, TServerSocket), over QTcpSocket and QTcpServer.
//
// Threads: a component lives on the thread that created it (the main thread in the
// station) and delivers every event there. From another thread only Active(),
// ActiveConnections(), Connected() and the Send... calls may be used; a send is
// handed to the component's thread, in order with every other send.
//
// Text is bytes one to one (Latin-1), the single-byte code page of the workstations.
// Connect and disconnect are reported once per connection, an error at most once per
// connection; nothing is ever raised from an event, so a peer that vanishes or
// refuses is reported, never a crash.
#include "platform/Error.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <mutex>

class QTcpServer;
class QTcpSocket;

namespace platform::ports {

/// One TCP connection: a client component's own, or one a server accepted.
class TCustomWinSocket : public QObject {
    Q_OBJECT
public:
    /// Takes ownership of the socket.
    explicit TCustomWinSocket(QTcpSocket* socket, QObject* owner = nullptr);
    ~TCustomWinSocket() override;

    /// Everything waiting to be read. Socket's thread.
    QString ReceiveText();
    /// Queues text for sending; returns its length, or -1 when not connected. Any thread.
    int SendText(const QString& text);
    /// Any thread.
    bool Connected() const { return connected_.load(); }
    QString RemoteAddress() const;
    int RemotePort() const;
    /// Names this connection for as long as the process runs: a number never reused,
    /// so an answer meant for a connection that has gone reaches no other one.
    quint64 Id() const { return id_; }
    /// Sends what is still queued and drops the connection.
    void Close();

    QTcpSocket* tcp() const { return socket_; }

signals:
    void Read();
    void Connect();
    void Disconnect();
    void Error(const QString& message);

private:
    friend class TClientSocket;
    void write(const QByteArray& bytes);

    QTcpSocket* socket_;
    const quint64 id_;
    std::atomic<bool> connected_{false};
    bool errorReported_ = false;
};

class TClientSocket : public QObject {
    Q_OBJECT
public:
    explicit TClientSocket(QObject* owner = nullptr);
    ~TClientSocket() override;

    /// Server name or address; Address is used when Host is empty.
    QString Host;
    QString Address;
    int Port = 0;

    /// True while connected. Any thread.
    bool Active() const { return socket_->Connected(); }
    void setActive(bool active);
    /// Starts connecting; the outcome arrives through OnConnect or OnError. Throws
    /// platform::Error when there is no server to connect to (no host, port out of range).
    void Open();
    void Close();

    TCustomWinSocket& Socket() { return *socket_; }

    // Events, on the component's thread. Handler exceptions go to the application's handler.
    std::function<void(TClientSocket&, TCustomWinSocket&)> OnConnect;
    std::function<void(TClientSocket&, TCustomWinSocket&)> OnDisconnect;
    std::function<void(TClientSocket&, TCustomWinSocket&)> OnRead;
    std::function<void(TClientSocket&, TCustomWinSocket&, const QString& message)> OnError;

private:
    TCustomWinSocket* socket_;
};

class TServerSocket : public QObject {
    Q_OBJECT
public:
    explicit TServerSocket(QObject* owner = nullptr);
    ~TServerSocket() override;

    /// Listening port; 0 picks a free one (see ListeningPort).
    int Port = 0;

    /// True while listening. Any thread.
    bool Active() const { return listening_.load(); }
    void setActive(bool active);
    /// Starts listening on every address. Throws platform::Error when it cannot.
    void Open();
    /// Drops every client connection and stops listening.
    void Close();
    int ListeningPort() const;

    /// Any thread.
    int ActiveConnections() const { return connectionCount_.load(); }
    /// Component's thread.
    TCustomWinSocket* Connections(int index) const;
    /// Sends text to one connected client, by its position among the connections.
    /// Any thread. Returns the text's length, or -1 when there is no such client.
    int SendTextToConnection(int index, const QString& text);
    /// Sends text to the client connection with that Id(). Any thread. Returns the
    /// text's length, or -1 when that connection is gone.
    int SendTextToClient(quint64 id, const QString& text);

    // Events, on the component's thread.
    std::function<void(TServerSocket&, TCustomWinSocket&)> OnClientConnect;
    std::function<void(TServerSocket&, TCustomWinSocket&)> OnClientDisconnect;
    std::function<void(TServerSocket&, TCustomWinSocket&)> OnClientRead;
    std::function<void(TServerSocket&, TCustomWinSocket&, const QString& message)> OnClientError;

private:
    void accept();
    void drop(TCustomWinSocket* client);

    QTcpServer* server_;
    QList<QPointer<TCustomWinSocket>> clients_;
    /// Ids of the connections in clients_, for senders on other threads.
    mutable std::mutex idsMutex_;
    QList<quint64> ids_;
    std::atomic<bool> listening_{false};
    std::atomic<int> connectionCount_{0};
};

}  // namespace platform::ports
