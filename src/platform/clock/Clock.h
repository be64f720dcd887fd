#pragma once
// The station's local clock. Tests set it; production reads the system clock.
#include "platform/clock/DateTime.h"

namespace platform {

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
