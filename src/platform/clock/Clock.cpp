#include "platform/clock/Clock.h"

#include <QDateTime>
#include <chrono>

namespace platform {
namespace {
DateTime systemNow() { return DateTime::fromQDateTime(QDateTime::currentDateTime()); }
AdjustableClock gLocal;
}  // namespace

DateTime AdjustableClock::now() const {
    if (frozen_.load()) return {frozenAt_.load()};
    return systemNow() + offsetDays_.load();
}

void AdjustableClock::freeze(DateTime at) {
    frozenAt_ = at.days;
    frozen_ = true;
}

void AdjustableClock::shiftTo(DateTime at) {
    offsetDays_ = at.days - systemNow().days;
    frozen_ = false;
}

void AdjustableClock::reset() {
    offsetDays_ = 0.0;
    frozen_ = false;
}

DateTime LocalClock::now() { return gLocal.now(); }
void LocalClock::freeze(DateTime at) { gLocal.freeze(at); }
void LocalClock::shiftTo(DateTime at) { gLocal.shiftTo(at); }
void LocalClock::reset() { gLocal.reset(); }

qint64 LocalClock::monotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace platform
