#pragma once
// The serial names tests point at pseudo-terminals and missing paths.
#include "platform/ports/PortNames.h"

#include <QString>

namespace testing_support {

/// Every "COMn" a test may have mapped goes back to its own device.
inline void esqueceApelidosCom() {
    for (int n = 1; n <= 32; ++n) platform::ports::setPortAlias(QStringLiteral("COM%1").arg(n), QString());
}

}  // namespace testing_support
