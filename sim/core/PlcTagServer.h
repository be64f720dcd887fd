#pragma once
// The PLC of a boxing line as its OPC server shows it: a tag server speaking the
// protocol of src/opc/TagProtocol.h, holding 32 character tags (one character code
// each), the data-ready tag the PLC raises when a box is offered, and the handshake
// tag the station writes ("1" available, "0" busy).
//
// A box is offered when one is queued, the station said it is available and the
// interval since the last box has passed: the character tags get the line string's
// codes, the data-ready tag goes to "1". The station taking it (handshake "0") lowers
// the data-ready tag and counts the box as taken.
#include "sim/core/SimWorker.h"

#include <QHostAddress>
#include <QMap>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>

namespace sim {

struct PlcBox {
    QString linha;
    /// Raw texts for some character tags (index -> text), e.g. a value that is not a number.
    QMap<int, QString> tags;
};

class PlcTagServer {
public:
    struct Config {
        QString servidor = QStringLiteral("WTSim.PLC");
        QString tagDtr = QStringLiteral("Linha.PLC.DTR");
        QString tagDsr = QStringLiteral("Linha.PLC.DSR");
        QString tagDados = QStringLiteral("Linha.PLC.Dados");
        int quantidadeDados = 32;
        int intervaloMs = 0;  // between a box taken and the next one offered
    };

    explicit PlcTagServer(Config config);
    PlcTagServer() : PlcTagServer(Config{}) {}
    ~PlcTagServer();

    /// Starts listening; returns the port (0 when it cannot listen).
    quint16 listen(quint16 port = 0, const QHostAddress& address = QHostAddress::LocalHost);
    quint16 port() const;
    const Config& config() const { return config_; }

    void enqueue(const PlcBox& box);
    void enqueue(const QString& linha) { enqueue(PlcBox{linha, {}}); }

    // Faults.
    void dropConnections();
    /// A silent server reads requests (listed in requests()) and never answers.
    void setSilent(bool silent);
    void removeTag(const QString& tag);
    void setTag(const QString& tag, const QString& value);

    // What the station did.
    QString tag(const QString& tag) const;
    /// Every write, as "TAG=VALUE", in order.
    QStringList writes() const;
    /// Every request after CONNECT, as "COMMAND TAG" (tag only where the command has one).
    QStringList requests() const;
    void clearRequests();
    int taken() const;
    int pending() const;
    int connections() const;

    /// Called on the simulator's thread for each event worth a line in a log.
    std::function<void(const QString&)> onEvent;
    /// Called on the simulator's thread when the station took a box.
    std::function<void(const QString& linha)> onTaken;

private:
    class Motor;
    Config config_;
    SimWorker worker_;
    Motor* motor_ = nullptr;
};

}  // namespace sim
