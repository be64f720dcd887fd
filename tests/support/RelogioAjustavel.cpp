#include "support/RelogioAjustavel.h"

namespace testing_support {

platform::DateTime RelogioAjustavel::now() const {
    if (frozen_.load()) return {frozenAt_.load()};
    return platform::systemClock().now() + offsetDays_.load();
}

void RelogioAjustavel::freeze(platform::DateTime at) {
    frozenAt_ = at.days;
    frozen_ = true;
}

void RelogioAjustavel::shiftTo(platform::DateTime at) {
    offsetDays_ = at.days - platform::systemClock().now().days;
    frozen_ = false;
}

void RelogioAjustavel::reset() {
    offsetDays_ = 0.0;
    frozen_ = false;
}

}  // namespace testing_support
