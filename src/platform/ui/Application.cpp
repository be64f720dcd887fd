/*
 * Catches exceptions leaving event handlers and passes them to one process-wide handler, kept
 * under a mutex. guarded swallows Abort, gives other standard exceptions to that handler, and
 * falls back to stderr when none is set or the handler throws one too. Installing an empty
 * function removes the handler.
 */
#include "platform/ui/Application.h"

#include "platform/Error.h"

#include <QGuiApplication>
#include <cstdio>
#include <mutex>

namespace platform::ui {
namespace {
std::mutex gMutex;
ExceptionHandler gHandler;
}  // namespace

void setExceptionHandler(ExceptionHandler handler) {
    std::lock_guard lock(gMutex);
    gHandler = std::move(handler);
}

bool hasExceptionHandler() {
    std::lock_guard lock(gMutex);
    return static_cast<bool>(gHandler);
}

void guarded(QObject* sender, const std::function<void()>& body) {
    try {
        body();
    } catch (const Abort&) {
    } catch (const std::exception& e) {
        ExceptionHandler handler;
        {
            // Copied out so that the handler runs unlocked: it may call guarded or
            // setExceptionHandler itself without a deadlock.
            std::lock_guard lock(gMutex);
            handler = gHandler;
        }
        if (handler) {
            try {
                handler(sender, e);
            } catch (const std::exception& inner) {
                std::fprintf(stderr, "%s\n", inner.what());
            }
        } else {
            std::fprintf(stderr, "%s\n", e.what());
        }
    }
}

bool headless() {
    const QString p = QGuiApplication::platformName();
    return p == QLatin1StringView("offscreen") || p == QLatin1StringView("minimal");
}

}  // namespace platform::ui
