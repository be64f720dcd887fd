#pragma once
// Simulated scales: one that speaks on a serial line (a pseudo-terminal) and one that
// speaks on TCP as a server. Both send frames of a ScaleFrameLayout, stable or
// oscillating, continuously (every interval) or once per request received.
//
// Threads: a simulator runs on the thread where start() is called (see SimHost.h to
// give it its own); setWeight, setOscillating and sendRaw may be called from any thread.
#include "sim/core/PtyLine.h"
#include "sim/core/ScaleFrame.h"

#include <QHash>
#include <QObject>
#include <atomic>
#include <mutex>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace sim {

struct ScaleOptions {
    ScaleFrameLayout layout;
    double weightKg = 21.35;
    bool oscillating = false;
    double amplitudeKg = 0.25;  // how far an oscillating reading strays from the weight
    int intervalMs = 100;       // continuous sending
    QByteArray request;         // when set, a frame is sent only for each request received
};

class ScaleSimulator : public QObject {
    Q_OBJECT
public:
    explicit ScaleSimulator(ScaleOptions options, QObject* parent = nullptr);
    ~ScaleSimulator() override;

    void setWeight(double kg);
    double weight() const;
    void setOscillating(bool on) { oscillating_ = on; }
    bool oscillating() const { return oscillating_; }
    /// Sends bytes as they are (noise, truncated frames), from any thread.
    void sendRaw(const QByteArray& bytes);
    int framesSent() const { return framesSent_; }
    const ScaleOptions& options() const { return options_; }

    /// The next reading as a frame: the weight, or a moving one near it when oscillating.
    QByteArray nextFrame();

    virtual bool start();
    virtual void stop();

protected:
    virtual void transmit(const QByteArray& bytes) = 0;
    /// Feeds what a peer sent; answers each complete request. Returns the frames to send.
    int requestsIn(QByteArray& pending, const QByteArray& data) const;

private:
    void tick();

    ScaleOptions options_;
    mutable std::mutex mutex_;
    double weight_;
    std::atomic<bool> oscillating_;
    std::atomic<int> framesSent_{0};
    QTimer* timer_ = nullptr;
};

class SerialScaleSim : public ScaleSimulator {
    Q_OBJECT
public:
    explicit SerialScaleSim(ScaleOptions options, QObject* parent = nullptr);
    /// The pseudo-terminal the station opens; empty when it could not be created.
    QString slavePath() const { return line_.slavePath(); }
    QString error() const { return error_; }
    bool start() override;
    /// Also makes the port vanish.
    void stop() override;

protected:
    void transmit(const QByteArray& bytes) override;

private:
    PtyLine line_;
    QString error_;
    QByteArray pending_;
};

class NetworkScaleSim : public ScaleSimulator {
    Q_OBJECT
public:
    /// port 0 listens on a free port (see port()).
    NetworkScaleSim(ScaleOptions options, int port, QObject* parent = nullptr);
    int port() const { return port_.load(); }
    int clientCount() const { return clientCount_.load(); }
    bool start() override;
    void stop() override;

protected:
    void transmit(const QByteArray& bytes) override;

private:
    QTcpServer* server_ = nullptr;
    QHash<QTcpSocket*, QByteArray> clients_;  // with what each has sent of a request
    std::atomic<int> port_;
    std::atomic<int> clientCount_{0};
};

}  // namespace sim
