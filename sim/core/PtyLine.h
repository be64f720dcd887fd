#pragma once
// A serial line made of a pseudo-terminal pair: the simulator holds the master side,
// the station opens the slave path as its port. The simulator also keeps the slave
// open, in raw mode, so the line exists (like a device's UART) before the station
// opens it and between its opens; closing the line makes the port vanish.
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace sim {

class PtyLine {
public:
    PtyLine();
    ~PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    /// Creates the pair. False (with the reason) when the system refuses.
    bool open(QString* error = nullptr);
    bool isOpen() const { return master_ >= 0; }
    /// The path the station opens, e.g. /dev/pts/7.
    QString slavePath() const { return slavePath_; }

    /// Delivers what the station writes, on the thread that calls this.
    void startReading(std::function<void(const QByteArray&)> onData);
    /// Writes without blocking; what the line cannot take now is dropped (and counted).
    void write(const QByteArray& bytes);
    qint64 droppedBytes() const { return dropped_; }
    void close();

private:
    void readAvailable();

    int master_ = -1;
    int slave_ = -1;
    QString slavePath_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void(const QByteArray&)> onData_;
    qint64 dropped_ = 0;
};

}  // namespace sim
