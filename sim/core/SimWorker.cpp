/*
 * Keeps a thread with an event loop and one object living on it, through which callers' functions
 * are queued to that thread.
 */
#include "sim/core/SimWorker.h"

namespace sim {

SimWorker::SimWorker(const QString& name) : context_(new QObject) {
    thread_.setObjectName(name);
    context_->moveToThread(&thread_);
    thread_.start();
}

SimWorker::~SimWorker() {
    // Children (servers, sockets, timers) go on their own thread.
    run([this] {
        delete context_;
        context_ = nullptr;
    });
    thread_.quit();
    thread_.wait();
}

void SimWorker::run(const std::function<void()>& fn) {
    // A blocking queued call to the thread it is made from would deadlock, so fn runs directly.
    if (QThread::currentThread() == &thread_) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(context_, fn, Qt::BlockingQueuedConnection);
}

void SimWorker::post(std::function<void()> fn) { QMetaObject::invokeMethod(context_, std::move(fn), Qt::QueuedConnection); }

}  // namespace sim
