#pragma once
// A printer port that keeps everything written to it: a named pipe read by a
// thread of its own, so that labels opened and closed one after another all count.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <mutex>
#include <thread>

namespace testing_support {

class PortaFifo {
public:
    /// Creates the pipe; reading starts only with abre(), so that a writer blocks until then.
    explicit PortaFifo(const QString& caminho);
    ~PortaFifo();
    void abre();
    const QString& caminho() const { return caminho_; }
    QByteArray recebido() const;
    /// Waits until at least n bytes arrived.
    bool esperaBytes(qsizetype n, int ms = 10000) const;

private:
    QString caminho_;
    std::atomic<bool> parar_{false};
    std::thread leitor_;
    mutable std::mutex mutex_;
    QByteArray recebido_;
};

}  // namespace testing_support
