/*
 * Lets a worker thread be stopped early and pass calls to the main thread. Terminate sets the
 * flag, then wakes Sleep and calls TerminateRequested for the subclass's own waits; Execute itself
 * must notice the flag and return. Queue drops its call when there is no application object, while
 * Synchronize then runs it in place.
 */
#include "platform/thread/Thread.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace platform {

TThread::TThread(QObject* parent) : QThread(parent) {
    connect(this, &QThread::finished, this, [this] {
        if (onTerminate) onTerminate(*this);
        if (freeOnTerminate) deleteLater();
    }, Qt::QueuedConnection);
}

TThread::~TThread() {
    Terminate();
    wait();
}

void TThread::Terminate() {
    terminated_ = true;
    {
        // The empty lock closes a gap: a Sleep that has tested the flag but not yet begun to wait
        // would otherwise miss the wake-up and sleep its full time.
        std::lock_guard lock(sleepMutex_);
    }
    sleepCv_.notify_all();
    TerminateRequested();
}

bool TThread::Sleep(int ms) {
    std::unique_lock lock(sleepMutex_);
    sleepCv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return terminated_.load(); });
    return !terminated_.load();
}

void TThread::run() { Execute(); }

void TThread::Queue(std::function<void()> fn) {
    QObject* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void TThread::Synchronize(const std::function<void()>& fn) {
    QObject* app = QCoreApplication::instance();
    // A blocking call queued to the current thread would wait for itself forever.
    if (!app || QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection);
}

}  // namespace platform
