#pragma once
// The packing machine of an 'Aplipack' line: a TCP server that the station connects
// to. For every box it sends one message:
//
//   positions 1-2 "01", 3-9 the pre-label's alphanumeric id, 10 ";", 11-16 product
//   code, 17-19 piece count, 20 ";", 21-25 net weight in kg ("21.35")
//
// followed by a terminator (CR LF unless configured otherwise). A box the machine
// could not read carries "NO LEIDO". Messages go out in order, one per interval,
// while a station is connected.
#include "sim/core/SimWorker.h"

#include <QHostAddress>
#include <QStringList>
#include <functional>

namespace sim {

class PackingMachineSim {
public:
    struct Config {
        int intervaloMs = 1000;
        QByteArray terminador = "\r\n";
    };

    explicit PackingMachineSim(Config config);
    PackingMachineSim() : PackingMachineSim(Config{}) {}
    ~PackingMachineSim();

    quint16 listen(quint16 port = 0, const QHostAddress& address = QHostAddress::LocalHost);

    void enqueue(const QString& message);
    // Faults: bytes as they are, now; a message cut in two; every connection dropped.
    void sendRaw(const QByteArray& bytes);
    void sendSplit(const QString& message, int gapMs);
    void dropClients();

    int clients() const;
    int sent() const;
    int pending() const;

    static QString mensagem(const QString& alfa, int codigoProduto, int pecas, double pesoKg);
    static QString naoLido();

    std::function<void(const QString&)> onEvent;

private:
    class Motor;
    Config config_;
    SimWorker worker_;
    Motor* motor_ = nullptr;
};

}  // namespace sim
