#pragma once
// What the library's application object offers its event handlers: one place
// that receives the exceptions escaping them (Qt's event loop must never see one).
#include <QObject>
#include <exception>
#include <functional>

namespace platform::ui {

using ExceptionHandler = std::function<void(QObject* sender, const std::exception& e)>;

void setExceptionHandler(ExceptionHandler handler);
bool hasExceptionHandler();

/// Runs an event handler's body; an exception escaping it goes to the installed
/// handler, a silent abort goes nowhere, and without a handler it is written to stderr.
void guarded(QObject* sender, const std::function<void()>& body);

/// True when the process runs without a screen a person can see.
bool headless();

}  // namespace platform::ui
