#include "platform/clock/Clock.h"

#include <QDateTime>
#include <atomic>
#include <chrono>

namespace platform {
namespace {
std::atomic<double> gOffsetDays{0.0};
std::atomic<bool> gFrozen{false};
std::atomic<double> gFrozenAt{0.0};

DateTime systemNow() { return DateTime::fromQDateTime(QDateTime::currentDateTime()); }
}  // namespace

DateTime LocalClock::now() {
    if (gFrozen.load()) return {gFrozenAt.load()};
    return systemNow() + gOffsetDays.load();
}

void LocalClock::freeze(DateTime at) {
    gFrozenAt = at.days;
    gFrozen = true;
}

void LocalClock::shiftTo(DateTime at) {
    gOffsetDays = at.days - systemNow().days;
    gFrozen = false;
}

void LocalClock::reset() {
    gOffsetDays = 0.0;
    gFrozen = false;
}

qint64 LocalClock::monotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace platform
