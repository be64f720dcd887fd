#pragma once
// The station's local clock. Tests set it; production reads the system clock.
#include "platform/clock/DateTime.h"

#include <atomic>

namespace platform {

/// A clock that reads the system time, or a time a test moved it to.
class AdjustableClock {
public:
    DateTime now() const;
    /// Stops the clock at one instant (tests that check exact bounds).
    void freeze(DateTime at);
    /// Moves the clock to an instant from which it runs on with real time.
    void shiftTo(DateTime at);
    void reset();

private:
    std::atomic<double> offsetDays_{0.0};
    std::atomic<bool> frozen_{false};
    std::atomic<double> frozenAt_{0.0};
};

class LocalClock {
public:
    static DateTime now();
    /// Stops the clock at one instant (tests that check exact bounds).
    static void freeze(DateTime at);
    /// Moves the clock to an instant from which it runs on with real time.
    static void shiftTo(DateTime at);
    static void reset();
    /// Milliseconds from a monotonic source, for elapsed-time measurement.
    static qint64 monotonicMs();
};

}  // namespace platform
