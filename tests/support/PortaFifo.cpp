#include "support/PortaFifo.h"

#include "support/LabelRows.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {

PortaFifo::PortaFifo(const QString& caminho) : caminho_(caminho) {
    ::mkfifo(QFile::encodeName(caminho).constData(), 0666);
}

PortaFifo::~PortaFifo() {
    parar_ = true;
    if (leitor_.joinable()) leitor_.join();
    QFile::remove(caminho_);
}

void PortaFifo::abre() {
    // Opened for reading and writing, the pipe never reports an end between two writers.
    const int fd = ::open(QFile::encodeName(caminho_).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    leitor_ = std::thread([this, fd] {
        char buffer[4096];
        while (!parar_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                std::lock_guard lock(mutex_);
                recebido_.append(buffer, n);
            }
        }
        ::close(fd);
    });
}

QByteArray PortaFifo::recebido() const {
    std::lock_guard lock(mutex_);
    return recebido_;
}

bool PortaFifo::esperaBytes(qsizetype n, int ms) const {
    return esperaAte([&] { return recebido().size() >= n; }, ms);
}

}  // namespace testing_support
