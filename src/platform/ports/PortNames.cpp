#include "platform/ports/PortNames.h"

#include "contract/Contrato.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform::ports {
namespace {

std::mutex gMutex;
QHash<QString, QString> gAliases;  // upper-case port name -> device
bool gEnvironmentRead = false;
QSet<QString> gHeld;

void readEnvironmentLocked() {
    if (gEnvironmentRead) return;
    gEnvironmentRead = true;
    const QString map = qEnvironmentVariable(contract::kAmbienteMapaPortas);
    for (const QString& entry : map.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype eq = entry.indexOf(u'=');
        if (eq <= 0) continue;
        const QString name = entry.left(eq).trimmed().toUpper();
        const QString device = entry.mid(eq + 1).trimmed();
        if (!name.isEmpty() && !device.isEmpty()) gAliases.insert(name, device);
    }
}

QString aliasOf(const QString& name) {
    std::lock_guard lock(gMutex);
    readEnvironmentLocked();
    return gAliases.value(name.toUpper());
}

/// An absolute path whose missing components are looked up without regard to case.
QString resolveCase(const QString& path) {
    if (QFileInfo::exists(path)) return path;
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    QString current = QStringLiteral("/");
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString exact = QDir(current).filePath(parts[i]);
        if (QFileInfo::exists(exact)) {
            current = exact;
            continue;
        }
        const QStringList entries =
            QDir(current).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        QString match;
        int matches = 0;
        for (const QString& e : entries)
            if (e.compare(parts[i], Qt::CaseInsensitive) == 0) {
                match = e;
                ++matches;
            }
        if (matches != 1) return path;  // missing, or ambiguous: keep what was configured
        current = QDir(current).filePath(match);
    }
    return current;
}

QString canonical(const QString& device) {
    const QString c = QFileInfo(device).canonicalFilePath();
    return c.isEmpty() ? device : c;
}

}  // namespace

QString devicePath(const QString& portName) {
    QString name = portName.trimmed();
    if (name.startsWith(QLatin1StringView("\\\\.\\"))) name = name.mid(4);  // Windows device prefix
    if (name.isEmpty()) return {};
    const QString alias = aliasOf(name);
    if (!alias.isEmpty()) return alias;
    static const QRegularExpression com(QStringLiteral("^COM([0-9]{1,3})$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const auto m = com.match(name);
    if (m.hasMatch()) {
        const int n = m.captured(1).toInt();
        if (n >= 1) return QStringLiteral("/dev/ttyS%1").arg(n - 1);
    }
    if (name.startsWith(u'/')) return resolveCase(name);
    return resolveCase(QStringLiteral("/dev/") + name);
}

void setPortAlias(const QString& portName, const QString& device) {
    std::lock_guard lock(gMutex);
    readEnvironmentLocked();
    if (device.isEmpty())
        gAliases.remove(portName.trimmed().toUpper());
    else
        gAliases.insert(portName.trimmed().toUpper(), device);
}

bool claimDevice(const QString& device) {
    const QString key = canonical(device);
    std::lock_guard lock(gMutex);
    if (gHeld.contains(key)) return false;
    gHeld.insert(key);
    return true;
}

void releaseDevice(const QString& device) {
    const QString key = canonical(device);
    std::lock_guard lock(gMutex);
    gHeld.remove(key);
}

bool serialPortAvailable(const QString& portName) {
    const QString device = devicePath(portName);
    if (device.isEmpty()) return false;
    {
        std::lock_guard lock(gMutex);
        if (gHeld.contains(canonical(device))) return false;
    }
    // Non-blocking, so a line without carrier does not hold us; no controlling terminal.
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // Every port this layer opens carries an exclusive lock, so another station process
    // holding the device shows here; closing the descriptor drops our probe's lock.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

}  // namespace platform::ports
