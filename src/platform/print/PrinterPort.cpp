/*
 * Writes raw bytes to a printer port named in the Windows manner or by path. portPath translates
 * the name, and writeToPort opens the result, writes everything and closes it within one call.
 * Each failing step throws PortError with its stage and system error code.
 */
#include "platform/print/PrinterPort.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform::print {
namespace {

QString systemMessage(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

}  // namespace

QString portPath(const QString& port) {
    QString name = port.trimmed();
    if (name.startsWith(QLatin1StringView("\\\\.\\"))) name = name.mid(4);
    static const QRegularExpression numbered(QStringLiteral("^(LPT|COM)(\\d+):?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (const auto m = numbered.match(name); m.hasMatch()) {
        const int n = m.captured(2).toInt();
        const bool parallel = m.captured(1).compare(QLatin1StringView("LPT"), Qt::CaseInsensitive) == 0;
        // LPT1 gives /dev/lp0 and COM3: gives /dev/ttyS2; number 0 is clamped to the first device.
        return (parallel ? QStringLiteral("/dev/lp") : QStringLiteral("/dev/ttyS")) + QString::number(std::max(n - 1, 0));
    }
    if (name.compare(QLatin1StringView("PRN"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1StringView("PRN:"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("/dev/lp0");
    if (name.startsWith(u'/')) return name;
    if (!name.contains(u'/') && QFileInfo::exists(QStringLiteral("/dev/") + name)) return QStringLiteral("/dev/") + name;
    // Any other name is kept as a file path, relative to the working directory, and writeToPort
    // creates it if absent.
    return name;
}

void writeToPort(const QString& port, const QByteArray& bytes) {
    const QByteArray path = QFile::encodeName(portPath(port));
    // O_TRUNC empties an existing regular file, even when there are no bytes to write. O_NOCTTY
    // keeps a serial line from becoming the controlling terminal.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int code = errno;
        throw PortError(PortError::Stage::Open, code, systemMessage(code));
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        // write may take only part: if 4 of 10 bytes go out, the next round sends the remaining 6
        // from offset 4.
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A zero return sets no errno, so EIO stands in. The code is saved before close can
            // change errno.
            const int code = n < 0 ? errno : EIO;
            ::close(fd);  // the port is closed also after a failed write
            throw PortError(PortError::Stage::Write, code, systemMessage(code));
        }
        done += n;
    }
    // close can report an error delayed from earlier writes, so its result counts too.
    if (::close(fd) != 0) {
        const int code = errno;
        throw PortError(PortError::Stage::Close, code, systemMessage(code));
    }
}

}  // namespace platform::print
