#include "host/service/AberturaServidor.h"

#include "platform/Error.h"

#include <algorithm>
#include <cstdio>
#include <systemd/sd-daemon.h>
#include <thread>

namespace host {

std::unique_ptr<db::PgConnection> abreServidorAguardando(const QString& conninfo, const plantdb::ServerOptions& options,
                                                         std::chrono::seconds wait) {
    using Clock = std::chrono::steady_clock;
    using namespace std::chrono_literals;
    const Clock::time_point deadline = Clock::now() + wait;
    std::chrono::seconds pause = 1s;
    for (;;) {
        try {
            return plantdb::openServer(conninfo, options);
        } catch (const db::ServerUnreachable& e) {
            const auto left = std::chrono::ceil<std::chrono::seconds>(deadline - Clock::now());
            if (left <= 0s) throw;
            const std::chrono::seconds sleep = std::min(pause, left);
            const QByteArray message = QStringLiteral("%1; nova tentativa em %2 s")
                                           .arg(platform::messageOf(e))
                                           .arg(sleep.count())
                                           .toUtf8();
            std::fprintf(stderr, "station-host: %s\n", message.constData());
            sd_notify(0, ("WATCHDOG=1\nSTATUS=" + message).constData());
            std::this_thread::sleep_for(sleep);
            pause = std::min(pause * 2, std::chrono::seconds(30s));
        }
    }
}

}  // namespace host
