#pragma once
// Waiting in a test while the main thread keeps serving its events (queued calls
// from other threads, sockets, timers).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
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

/// Serves events until a timer of `ms` started now has fired. Timers fire in the order
/// they fall due, so every timer of this thread due well before it has fired too, however
/// late a loaded machine serves them; serveEventos gives no such order.
inline bool serveAteOTimer(int ms) {
    QObject contexto;  // gone with this call: a timer that never fired cannot outlive it
    bool disparou = false;
    QTimer::singleShot(ms, Qt::PreciseTimer, &contexto, [&disparou] { disparou = true; });
    return esperaAte([&disparou] { return disparou; }, ms + 30000);
}

}  // namespace testing_support
