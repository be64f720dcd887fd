#include "host/service/ServiceNotifier.h"

#include "contract/Contrato.h"

#include <QCoreApplication>
#include <QVariant>
#include <systemd/sd-daemon.h>

namespace host {

namespace {

qint64 nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QVariant stationState(const char* name) {
    const QCoreApplication* app = QCoreApplication::instance();
    return app ? app->property(name) : QVariant();
}

}  // namespace

std::unique_ptr<ServiceNotifier> ServiceNotifier::fromEnvironment() {
    if (qEnvironmentVariableIsEmpty("NOTIFY_SOCKET")) return nullptr;
    uint64_t usec = 0;
    // Only a watchdog meant for this process (WATCHDOG_PID, when set, names it).
    if (sd_watchdog_enabled(0, &usec) <= 0) usec = 0;
    return std::unique_ptr<ServiceNotifier>(
        new ServiceNotifier(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::microseconds(usec))));
}

ServiceNotifier::ServiceNotifier(std::chrono::milliseconds watchdog) : watchdog_(watchdog) {
    // Often enough to ping at a third of the watchdog period; readiness is seen quickly.
    const auto period = watchdog_.count() > 0 ? std::min<qint64>(250, watchdog_.count() / 6) : 250;
    timer_.setInterval(std::max<qint64>(10, period));
    connect(&timer_, &QTimer::timeout, this, &ServiceNotifier::poll);
    timer_.start();
}

bool ServiceNotifier::readerAlive(qint64 now) const {
    if (!stationState(contract::kPropriedadeLeitor).toBool()) return false;
    // A box in hand for a whole watchdog period is a stuck cycle: the pings stop.
    const qint64 since = stationState(contract::kPropriedadeCaixaDesde).toLongLong();
    return since == 0 || now - since < watchdog_.count();
}

void ServiceNotifier::poll() {
    if (stationState(contract::kPropriedadeParando).toBool()) stopping();
    if (stopping_) return;
    if (!ready_ && stationState(contract::kPropriedadePronta).toBool()) {
        ready_ = true;
        sd_notify(0, "READY=1\nSTATUS=Linha conectada, aguardando caixas");
    }
    const qint64 now = nowMs();
    if (ready_ && watchdog_.count() > 0 && now - lastPingMs_ >= watchdog_.count() / 3 && readerAlive(now)) {
        lastPingMs_ = now;
        sd_notify(0, "WATCHDOG=1");
    }
}

void ServiceNotifier::stopping() {
    if (stopping_) return;
    stopping_ = true;
    timer_.stop();
    sd_notify(0, "STOPPING=1\nSTATUS=Parando");
}

}  // namespace host
