#pragma once
// Tells systemd how the headless station is doing: ready once its line is up and the
// reader thread waits for boxes, alive while the reader thread's cycle moves, stopping
// on the stop. Outside systemd (no NOTIFY_SOCKET) nothing of it exists.
#include <QObject>
#include <QTimer>
#include <chrono>
#include <memory>

namespace host {

class ServiceNotifier : public QObject {
public:
    /// A notifier when the service manager asked for notifications; none otherwise.
    static std::unique_ptr<ServiceNotifier> fromEnvironment();

    /// STOPPING=1, once.
    void stopping();

private:
    explicit ServiceNotifier(std::chrono::milliseconds watchdog);
    /// Reads the station's state from the application object (main thread).
    void poll();
    bool readerAlive(qint64 nowMs) const;

    const std::chrono::milliseconds watchdog_;  // 0: no watchdog asked for
    QTimer timer_;
    bool ready_ = false;
    bool stopping_ = false;
    qint64 lastPingMs_ = 0;
};

}  // namespace host
