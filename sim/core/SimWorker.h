#pragma once
// A thread of its own for a simulator's sockets and timers. A simulator must answer
// while the station blocks the main thread (an OPC call during set-up, a test that
// waits), so its QObjects live here; the public API is callable from any thread.
#include <QObject>
#include <QThread>
#include <functional>

namespace sim {

class SimWorker {
public:
    explicit SimWorker(const QString& name);
    ~SimWorker();
    SimWorker(const SimWorker&) = delete;
    SimWorker& operator=(const SimWorker&) = delete;

    /// Runs fn on the worker thread and waits for it (runs at once when already there).
    void run(const std::function<void()>& fn);
    /// Runs fn on the worker thread later.
    void post(std::function<void()> fn);
    /// Parent for the simulator's QObjects; lives on the worker thread.
    QObject* context() const { return context_; }

private:
    QThread thread_;
    QObject* context_;
};

}  // namespace sim
