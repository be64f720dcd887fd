/*
 * Creates a pseudo-terminal pair, keeps both ends open and exchanges raw bytes through the master
 * end, while another program can open slavePath(). open() must succeed before startReading() or
 * write() has any effect. Incoming bytes reach the callback through a socket notifier, so the
 * thread that calls startReading() needs a running event loop. The master is non-blocking, so
 * neither direction stalls that thread.
 */
#include "sim/core/PtyLine.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

PtyLine::PtyLine() = default;

PtyLine::~PtyLine() { close(); }

bool PtyLine::open(QString* error) {
    close();
    auto fail = [&](const char* what) {
        // The error text is built before close(), which could change errno.
        if (error) *error = QStringLiteral("%1: %2").arg(QLatin1StringView(what), QString::fromLocal8Bit(std::strerror(errno)));
        close();
        return false;
    };
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) return fail("posix_openpt");
    // The slave cannot be opened until access is granted and the lock removed, so this comes
    // before ptsname() and open().
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return fail("grantpt/unlockpt");
    const char* name = ::ptsname(master_);
    if (!name) return fail("ptsname");
    slavePath_ = QString::fromLocal8Bit(name);
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave_ < 0) return fail("open slave");
    termios raw{};
    if (::tcgetattr(slave_, &raw) == 0) {
        ::cfmakeraw(&raw);  // no echo, no line editing: bytes pass as they are
        ::tcsetattr(slave_, TCSANOW, &raw);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    return true;
}

void PtyLine::startReading(std::function<void(const QByteArray&)> onData) {
    if (master_ < 0) return;
    onData_ = std::move(onData);
    notifier_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readAvailable(); });
}

// Reads until the buffer is empty, in chunks of at most 1024 bytes, so the callback may get a
// message in pieces. After EINTR the notifier fires again if data remains.
void PtyLine::readAvailable() {
    char buf[1024];
    for (;;) {
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) {
            if (onData_) onData_(QByteArray(buf, static_cast<int>(n)));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        // Nothing more can come (cannot happen while we hold the slave): stop listening.
        if (notifier_) notifier_->setEnabled(false);
        return;
    }
}

// Continues after a partial write. If 60 of 100 bytes fit and the next attempt fails, the other 40
// are added to dropped_ and not retried.
void PtyLine::write(const QByteArray& bytes) {
    if (master_ < 0) return;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        dropped_ += bytes.size() - done;  // nobody reads the line and its buffer is full
        return;
    }
}

void PtyLine::close() {
    // The notifier goes first, so that it never watches a closed descriptor. Resetting both to -1
    // lets close() run again without effect.
    notifier_.reset();
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    slave_ = master_ = -1;
}

}  // namespace sim
