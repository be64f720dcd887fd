#pragma once
// A printer port: a name that is not a printer keyword is opened as a file or a
// device and the whole document is written in one open-write-close.
#include "platform/Error.h"

#include <QByteArray>
#include <QString>

namespace platform::print {

/// Which step of a port write failed; the callers word each one differently.
class PortError : public platform::Error {
public:
    enum class Stage { Open, Write, Close };
    PortError(Stage stage, int code, const QString& detail) : Error(detail), stage_(stage), code_(code) {}
    Stage stage() const { return stage_; }
    int code() const { return code_; }

private:
    Stage stage_;
    int code_;
};

/// The file or device a port name leads to: "LPTn" and "PRN" are parallel ports,
/// "COMn" serial ports (any case, "\\.\" prefix allowed), an absolute path stays as
/// it is, another name is a device under /dev when one exists, else a file.
QString portPath(const QString& port);

/// Opens the port for writing, writes all bytes and closes it. Throws PortError.
void writeToPort(const QString& port, const QByteArray& bytes);

}  // namespace platform::print
