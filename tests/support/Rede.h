#pragma once
// Loopback ports for tests and benchmarks that start servers of their own.
#include <QHostAddress>
#include <QTcpServer>

namespace testing_support {

/// A port nobody listens on right now: the probe's server is closed again on return.
inline quint16 portaLivre(const QHostAddress& endereco = QHostAddress::LocalHost) {
    QTcpServer s;
    s.listen(endereco, 0);
    return s.serverPort();
}

}  // namespace testing_support
