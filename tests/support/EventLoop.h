#pragma once
// Waiting in a test while the main thread keeps serving its events (queued calls
// from other threads, sockets, timers).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

namespace testing_support {

/// Serves events until pred() holds or timeoutMs pass; returns pred().
inline bool esperaAte(const std::function<bool()>& pred, int timeoutMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs) return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

/// Serves events for a while.
inline void serveEventos(int ms) {
    esperaAte([] { return false; }, ms);
}

}  // namespace testing_support
