#include "platform/clock/Clock.h"

#include <QDateTime>
#include <chrono>

namespace platform {
namespace {

class SystemClock final : public Clock {
public:
    DateTime now() const override { return DateTime::fromQDateTime(QDateTime::currentDateTime()); }
};

}  // namespace

const Clock& systemClock() {
    static const SystemClock clock;
    return clock;
}

qint64 monotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace platform
