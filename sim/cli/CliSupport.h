#pragma once
// What the line simulators' command lines share: reading a script of boxes and
// printing events with the time.
#include <QStringList>

namespace sim::cli {

/// Messages from "--file PATH" (one per line, blank lines skipped) and every "--box TEXT".
QStringList scriptedBoxes(const QStringList& args);
/// Prints one time-stamped line on stdout (callable from any thread).
void printEvent(const QString& text);
/// Runs the application's event loop until SIGINT or SIGTERM.
int runUntilSignal();

}  // namespace sim::cli
