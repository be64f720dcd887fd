/*
 * Writes barcodes to a serial line, from a timer or on request through sendCode. The constructor
 * opens the line, and start() must follow to begin reading and, with a positive interval, the
 * automatic codes. Both ways count in codesSent_, but only the timer advances the pre-label.
 */
#include "sim/core/BarcodeReaderSim.h"

#include <QTimer>

namespace sim {

BarcodeReaderSim::BarcodeReaderSim(ReaderOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)), nextPreLabel_(options_.firstPreLabel) {
    line_.open(&error_);
}

// Product 123, pre-label 42 and 8 pieces give 000000123, 0000000042, the two characters, then
// 008%: 25 characters. The widths are minimums, so a larger value lengthens the code.
QString BarcodeReaderSim::composeCode(qint64 product, qint64 preLabel, int pieces, QChar temperature, QChar lineType) {
    // The unread digit before the pieces is "0"; the separator after them is "%".
    return QStringLiteral("%1%2").arg(product, 9, 10, QChar(u'0')).arg(preLabel, 10, 10, QChar(u'0')) + temperature +
           lineType + QStringLiteral("0") + QStringLiteral("%1").arg(pieces, 2, 10, QChar(u'0')) + QStringLiteral("%");
}

void BarcodeReaderSim::sendCode(const QString& code) {
    const QByteArray bytes = (options_.prefix + code + options_.suffix).toLatin1();
    // Queued, so the write happens in this object's thread even when another thread calls; the
    // bytes are captured by value.
    QMetaObject::invokeMethod(this, [this, bytes] {
        line_.write(bytes);
        ++codesSent_;
    }, Qt::QueuedConnection);
}

bool BarcodeReaderSim::start() {
    if (!line_.isOpen()) return false;
    line_.startReading([](const QByteArray&) {});  // the station's feedback is not used
    if (options_.intervalMs > 0) {
        timer_ = new QTimer(this);
        connect(timer_, &QTimer::timeout, this, &BarcodeReaderSim::tick);
        timer_->start(options_.intervalMs);
    }
    return true;
}

void BarcodeReaderSim::stop() {
    if (timer_) timer_->stop();
    line_.close();
}

void BarcodeReaderSim::tick() {
    // With a count of 3, three ticks send and the fourth stops the timer.
    if (options_.count > 0 && autoSent_ >= options_.count) {
        timer_->stop();
        return;
    }
    ++autoSent_;
    line_.write((options_.prefix + composeCode(options_.product, nextPreLabel_++, options_.pieces) + options_.suffix)
                    .toLatin1());
    ++codesSent_;
}

}  // namespace sim
