#pragma once
// Runs a simulator on a thread of its own, so it keeps sending while the caller's
// thread is busy (a test that blocks in a port probe, for instance).
//
//   sim::SimHost<sim::SerialScaleSim> scale(options);
//   open(scale->slavePath()); scale->setWeight(12.5);
#include <QMetaObject>
#include <QThread>
#include <utility>

namespace sim {

template <class Simulator>
class SimHost {
public:
    template <class... Args>
    explicit SimHost(Args&&... args) : sim_(new Simulator(std::forward<Args>(args)...)) {
        sim_->moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(sim_, [this] { started_ = sim_->start(); }, Qt::BlockingQueuedConnection);
    }
    ~SimHost() {
        stop();
        thread_.quit();
        thread_.wait();
    }
    SimHost(const SimHost&) = delete;
    SimHost& operator=(const SimHost&) = delete;

    bool started() const { return started_; }
    Simulator* operator->() const { return sim_; }
    Simulator& operator*() const { return *sim_; }

    /// Stops and frees the simulator (a serial line then vanishes). Safe to call twice.
    void stop() {
        if (!sim_) return;
        Simulator* s = std::exchange(sim_, nullptr);
        QMetaObject::invokeMethod(s, [s] {
            s->stop();
            s->deleteLater();  // freed when the thread ends, never inside its own call
        }, Qt::BlockingQueuedConnection);
    }

private:
    QThread thread_;
    Simulator* sim_;
    bool started_ = false;
};

}  // namespace sim
