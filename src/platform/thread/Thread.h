#pragma once
// The thread class the station was built on: created suspended, started by
// Start, optionally freeing itself when done, an end-of-run handler on the main
// thread, and asynchronous (Queue) or waiting (Synchronize) calls to the main thread.
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace platform {

class TThread : public QThread {
    Q_OBJECT
public:
    explicit TThread(QObject* parent = nullptr);
    ~TThread() override;

    bool freeOnTerminate = false;
    /// Runs on the main thread after Execute returned, before a self-freeing thread is deleted.
    std::function<void(TThread&)> onTerminate;

    void Start() { start(); }
    /// Asks the thread to stop; Execute checks Terminated() and wakes from waits.
    void Terminate();
    bool Terminated() const { return terminated_.load(); }
    /// Waits until Execute returned (never kills the thread).
    bool WaitFor(unsigned long ms = ULONG_MAX) { return wait(ms); }

    /// Runs fn on the main thread without waiting.
    static void Queue(std::function<void()> fn);
    /// Runs fn on the main thread and waits for it (runs at once when already there).
    static void Synchronize(const std::function<void()>& fn);

    /// Sleeps up to ms, waking early when the thread is told to stop. False when told to stop.
    bool Sleep(int ms);

protected:
    virtual void Execute() = 0;
    /// Called by Terminate so subclasses can wake their own waits.
    virtual void TerminateRequested() {}

private:
    void run() final;

    std::atomic<bool> terminated_{false};
    std::mutex sleepMutex_;
    std::condition_variable sleepCv_;
};

}  // namespace platform
