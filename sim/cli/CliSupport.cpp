/*
 * Gives the simulators' command lines their box script, their event log and their shutdown. A
 * signal handler may not call Qt, so it only writes a byte to a pipe; a notifier in the event loop
 * wakes on that byte and quits the application.
 */
#include "sim/cli/CliSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace sim::cli {
namespace {
int gSignalPipe[2] = {-1, -1};
void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(gSignalPipe[1], &c, 1);
}
}  // namespace

QStringList scriptedBoxes(const QStringList& args) {
    QStringList boxes;
    // Stopping one short of the end keeps args[i + 1] valid. Boxes keep the order of the options,
    // files and single boxes mixed.
    for (qsizetype i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1StringView("--file")) {
            QFile f(args[i + 1]);
            if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
                std::fprintf(stderr, "não foi possível ler %s\n", qPrintable(args[i + 1]));
                continue;
            }
            for (const QByteArray& line : f.readAll().split('\n'))
                if (!line.trimmed().isEmpty()) boxes << QString::fromUtf8(line).trimmed();
        } else if (args[i] == QLatin1StringView("--box")) {
            boxes << args[i + 1];
        }
    }
    return boxes;
}

void printEvent(const QString& text) {
    static std::mutex m;
    // The time is taken under the lock, so lines from several threads come out in time order.
    std::lock_guard lock(m);
    std::printf("%s %s\n", qPrintable(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz"))),
                text.toLocal8Bit().constData());
    std::fflush(stdout);
}

int runUntilSignal() {
    // Without a pipe no handler is installed, and a signal ends the process in the default way.
    if (::pipe(gSignalPipe) != 0) return QCoreApplication::exec();
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    QSocketNotifier notifier(gSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
    return QCoreApplication::exec();
}

}  // namespace sim::cli
