#pragma once
// A simulated barcode reader on a serial line (pseudo-terminal): it sends each code
// between a prefix and a suffix (by default none and CR, as the demo station expects).
//
// The station reads 25-character codes: product (9 digits), pre-label number (10
// digits), temperature flag, line type, an unread digit, piece count (2 digits) and a
// separator. composeCode builds one; sendCode sends any text, so a test can also send
// a wrong-length code. Threads as for the scale simulators.
#include "sim/core/PtyLine.h"

#include <QObject>
#include <atomic>

class QTimer;

namespace sim {

struct ReaderOptions {
    QString prefix;
    QString suffix = QStringLiteral("\r");
    // Automatic reading: every interval a code for the next pre-label (0 = only on demand).
    int intervalMs = 0;
    qint64 product = 0;
    qint64 firstPreLabel = 1;
    int pieces = 1;
    int count = 0;  // automatic codes to send, 0 = no limit
};

class BarcodeReaderSim : public QObject {
    Q_OBJECT
public:
    explicit BarcodeReaderSim(ReaderOptions options = {}, QObject* parent = nullptr);

    static QString composeCode(qint64 product, qint64 preLabel, int pieces, QChar temperature = u'R',
                               QChar lineType = u'1');

    QString slavePath() const { return line_.slavePath(); }
    QString error() const { return error_; }
    /// Sends one code (with prefix and suffix), from any thread.
    void sendCode(const QString& code);
    int codesSent() const { return codesSent_; }

    bool start();
    void stop();

private:
    void tick();

    ReaderOptions options_;
    PtyLine line_;
    QString error_;
    QTimer* timer_ = nullptr;
    qint64 nextPreLabel_;
    std::atomic<int> codesSent_{0};
    int autoSent_ = 0;
};

}  // namespace sim
