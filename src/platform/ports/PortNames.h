#pragma once
// Serial port names as the station configures them, and the devices they stand for.
//
// "COMn" is /dev/ttyS(n-1) unless an alias maps it elsewhere (a USB adapter, or a
// pseudo-terminal in tests); an absolute path is itself; any other name is a device
// under /dev. The station upper-cases the names it loads, so path components that
// do not exist as written are matched without regard to case.
//
// Aliases come from setPortAlias and from the environment variable STATION_COM_MAP,
// e.g. STATION_COM_MAP="COM5=/dev/ttyUSB0;COM6=/dev/ttyACM0".
#include <QString>

namespace platform::ports {

/// The device path for a configured port name; empty for an empty name.
QString devicePath(const QString& portName);

/// Maps a port name (compared without regard to case) to a device; an empty device removes it.
void setPortAlias(const QString& portName, const QString& device);

/// True when the port's device exists and nobody holds it: not a port this process
/// has open, and not locked by another process. Opens and closes the device at once.
bool serialPortAvailable(const QString& portName);

/// Bookkeeping of the ports this process holds open (by canonical device path).
/// False when the device is already held.
bool claimDevice(const QString& device);
void releaseDevice(const QString& device);

}  // namespace platform::ports
