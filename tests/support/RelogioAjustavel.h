#pragma once
// A clock a test moves: handed to the station, a report or a label request in place of
// the system's.
#include "platform/clock/Clock.h"

#include <atomic>

namespace testing_support {

/// The system time, or a time the test moved it to.
class RelogioAjustavel final : public platform::Clock {
public:
    platform::DateTime now() const override;
    /// Stops the clock at one instant (tests that check exact bounds).
    void freeze(platform::DateTime at);
    /// Moves the clock to an instant from which it runs on with real time.
    void shiftTo(platform::DateTime at);
    void reset();

private:
    std::atomic<double> offsetDays_{0.0};
    std::atomic<bool> frozen_{false};
    std::atomic<double> frozenAt_{0.0};
};

}  // namespace testing_support
