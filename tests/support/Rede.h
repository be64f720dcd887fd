#pragma once
// Loopback ports and connections for tests and benchmarks that start servers of their own.
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace testing_support {

/// A port nobody listens on right now: the probe's server is closed again on return.
inline quint16 portaLivre(const QHostAddress& endereco = QHostAddress::LocalHost) {
    QTcpServer s;
    s.listen(endereco, 0);
    return s.serverPort();
}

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
