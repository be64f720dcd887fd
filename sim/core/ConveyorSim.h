#pragma once
// The conveyor of a 'Torfresma' line: a TCP client that connects to the station,
// sends one line string per box and waits for the station's answer ("200: ..." or
// "400: ...") before the next box. It reconnects when the connection drops.
#include "sim/core/SimWorker.h"

#include <QStringList>
#include <functional>

namespace sim {

class ConveyorSim {
public:
    struct Config {
        QString host = QStringLiteral("127.0.0.1");
        quint16 porta = 9200;
        int intervaloMs = 500;        // after an answer, before the next box
        int esperaRespostaMs = 5000;  // no answer by then: recorded as empty, next box
        QByteArray terminador;        // appended to each line string
    };

    explicit ConveyorSim(Config config);
    ~ConveyorSim();

    /// Connects, retrying until the station listens.
    void start();
    /// The same, to `porta` in place of the configured one (a station that took a free port).
    void start(quint16 porta);
    void enqueue(const QString& linha);
    // Faults.
    void sendRaw(const QByteArray& bytes);
    void sendSplit(const QString& linha, int gapMs);
    /// Drops the connection; it is made again shortly after.
    void drop();
    /// A second connection that is closed as soon as it is made.
    void connectAndVanish();

    bool connected() const;
    int sent() const;
    int pending() const;
    /// The station's answers in order ("" for a box left unanswered).
    QStringList answers() const;

    std::function<void(const QString&)> onEvent;

private:
    class Motor;
    Config config_;
    SimWorker worker_;
    Motor* motor_ = nullptr;
};

}  // namespace sim
