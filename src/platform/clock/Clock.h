#pragma once
// The station's local clock: handed in where the station reads the time of day, so
// that whoever builds a station decides which clock it runs on.
#include "platform/clock/DateTime.h"

#include <QtGlobal>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual DateTime now() const = 0;
};

/// The machine's wall clock: the one every station runs on unless it is handed another.
const Clock& systemClock();

/// Milliseconds from a monotonic source, for elapsed-time measurement.
qint64 monotonicMs();

}  // namespace platform
