/*
 * Drives a serial device through QSerialPort and delivers its input either to attached packet
 * splitters or to OnRxChar. Open claims the device within the program, opens it, locks it against
 * other programs and only then marks the port connected; closeInternal undoes this for a normal
 * close, a lost device and destruction alike. The connected flag gates reads, writes and error
 * handling, so late events on a closed port do nothing. Calls from other threads are queued to the
 * port's own thread.
 */
#include "platform/ports/ComPort.h"

#include "platform/ports/PortNames.h"
#include "platform/ui/Application.h"

#include <QFileInfo>
#include <QSerialPort>
#include <QSettings>
#include <QThread>

#include <algorithm>
#include <sys/file.h>
#include <sys/ioctl.h>

namespace platform::ports {
namespace {

constexpr qint64 kReadBufferLimit = 64 * 1024;  // a port nobody reads never grows past this

// LoadSettings compares file values against these same texts, so changing one makes settings
// already stored under the old text go unrecognised.
QString stopBitsText(TStopBits s) {
    switch (s) {
    case TStopBits::sbOne5StopBits: return QStringLiteral("1.5");
    case TStopBits::sbTwoStopBits: return QStringLiteral("2");
    default: return QStringLiteral("1");
    }
}

QString parityText(TParityBits p) {
    switch (p) {
    case TParityBits::prOdd: return QStringLiteral("Odd");
    case TParityBits::prEven: return QStringLiteral("Even");
    case TParityBits::prMark: return QStringLiteral("Mark");
    case TParityBits::prSpace: return QStringLiteral("Space");
    default: return QStringLiteral("None");
    }
}

QString flowText(TFlowControl f) {
    switch (f) {
    case TFlowControl::fcHardware: return QStringLiteral("Hardware");
    case TFlowControl::fcSoftware: return QStringLiteral("Software");
    default: return QStringLiteral("None");
    }
}

}  // namespace

TComPort::TComPort(QObject* owner) : QObject(owner) {}

// Closes without notifying, so OnAfterClose does not run on a half-destroyed port.
TComPort::~TComPort() { closeInternal(false); }

bool TComPort::onOwnThread() const { return QThread::currentThread() == thread(); }

void TComPort::setPort(const QString& name) { port_ = name; }  // takes effect at the next Open

void TComPort::setBaudRate(int baud) {
    // A rate that is not positive is ignored and the old one stays.
    if (baud <= 0) return;
    baudRate_ = baud;
    if (Connected()) applySettings();
}

void TComPort::setDataBits(int bits) {
    if (bits < 5 || bits > 8) return;
    dataBits_ = bits;
    if (Connected()) applySettings();
}

void TComPort::setStopBits(TStopBits s) {
    stopBits_ = s;
    if (Connected()) applySettings();
}

void TComPort::setParity(TParityBits p) {
    parity_ = p;
    if (Connected()) applySettings();
}

void TComPort::setFlowControl(TFlowControl f) {
    flow_ = f;
    if (Connected()) applySettings();
}

// Also runs before the device is opened, when QSerialPort just keeps the values and applies them
// on opening.
void TComPort::applySettings() {
    if (!serial_) return;
    serial_->setBaudRate(baudRate_);
    serial_->setDataBits(static_cast<QSerialPort::DataBits>(dataBits_));
    // Linux has no separate one-and-a-half: its "two stop bits" setting is 1.5 with five
    // data bits, which is the only case a device uses it.
    serial_->setStopBits(stopBits_ == TStopBits::sbOneStopBit ? QSerialPort::OneStop : QSerialPort::TwoStop);
    switch (parity_) {
    case TParityBits::prOdd: serial_->setParity(QSerialPort::OddParity); break;
    case TParityBits::prEven: serial_->setParity(QSerialPort::EvenParity); break;
    case TParityBits::prMark: serial_->setParity(QSerialPort::MarkParity); break;
    case TParityBits::prSpace: serial_->setParity(QSerialPort::SpaceParity); break;
    default: serial_->setParity(QSerialPort::NoParity); break;
    }
    switch (flow_) {
    case TFlowControl::fcHardware: serial_->setFlowControl(QSerialPort::HardwareControl); break;
    case TFlowControl::fcSoftware: serial_->setFlowControl(QSerialPort::SoftwareControl); break;
    default: serial_->setFlowControl(QSerialPort::NoFlowControl); break;
    }
}

void TComPort::Open() {
    if (Connected()) return;
    closeInternal(false);  // a port lost earlier may still hold its device
    const QString device = ports::devicePath(port_);
    if (device.isEmpty()) throw EComPort(QStringLiteral("Porta serial não informada."));
    // The claim is on the device path, so two port names that resolve to the same path exclude
    // each other. Each failure below must release it, because device_ is not set yet and
    // closeInternal would not know what to release.
    if (!claimDevice(device))
        throw EComPort(QStringLiteral("A porta serial %1 já está aberta por este programa.").arg(port_));
    if (!serial_) {
        serial_ = new QSerialPort(this);
        connect(serial_, &QSerialPort::readyRead, this, &TComPort::onReadyRead);
        connect(serial_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) { onError(e); });
    }
    serial_->setPortName(device);
    serial_->setReadBufferSize(kReadBufferLimit);
    applySettings();
    if (!serial_->open(QIODevice::ReadWrite)) {
        // The error text is copied before anything else can change it.
        const QString why = serial_->errorString();
        releaseDevice(device);
        throw EComPort(QStringLiteral("Não foi possível abrir a porta serial %1 (%2): %3").arg(port_, device, why));
    }
    // LOCK_NB makes a held lock fail at once instead of blocking the thread. The lock is advisory:
    // it keeps out only programs that also use flock.
    if (::flock(serial_->handle(), LOCK_EX | LOCK_NB) != 0) {
        serial_->close();
        releaseDevice(device);
        throw EComPort(QStringLiteral("A porta serial %1 está em uso por outro programa.").arg(port_));
    }
    // From here closeInternal is responsible for releasing the claim.
    device_ = device;
    errorReported_ = false;
    lost_ = false;
    discard_ = 0;
    // Half a packet from the previous session must not be joined to the first bytes of this one.
    for (const auto& p : packets_)
        if (p) p->ResetBuffer();
    // Set last, so that OnAfterOpen finds a port it can already read from and write to.
    connected_ = true;
    if (OnAfterOpen) ui::guarded(this, [this] { OnAfterOpen(*this); });
}

void TComPort::Close() { closeInternal(true); }

void TComPort::closeInternal(bool notify) {
    // The exchange lets only the call that actually ended a connection notify, so closing twice
    // gives one OnAfterClose. Clearing the flag before the device closes also makes onError ignore
    // errors raised by the closing itself.
    const bool was = connected_.exchange(false);
    if (serial_ && serial_->isOpen()) serial_->close();  // drops the lock with the descriptor
    if (!device_.isEmpty()) releaseDevice(device_);
    device_.clear();
    if (was && notify && OnAfterClose) ui::guarded(this, [this] { OnAfterClose(*this); });
}

void TComPort::ClearBuffer(bool input, bool output) {
    if (!onOwnThread()) {
        QMetaObject::invokeMethod(this, [this, input, output] { ClearBuffer(input, output); }, Qt::QueuedConnection);
        return;
    }
    if (!Connected()) return;
    if (output) serial_->clear(QSerialPort::Output);
    if (input) {
        // What the device holds is skipped as it is read, not flushed in the kernel: a flush
        // that empties the device under a read notification already signalled makes Qt's read
        // find nothing, which it reports as a failed device.
        serial_->skip(serial_->bytesAvailable());
        // FIONREAD tells how many bytes the kernel still holds beyond those Qt had buffered. With
        // 10 bytes in Qt and 30 in the kernel, 10 are skipped now and discard_ becomes 30. If the
        // query fails, nothing more is skipped.
        int pending = 0;
        discard_ = ::ioctl(serial_->handle(), FIONREAD, &pending) == 0 ? std::max(pending, 0) : 0;
        for (const auto& p : packets_)
            if (p) p->ResetBuffer();
    }
}

QByteArray TComPort::takeReceived(qint64 max) {
    // Pays off the discard debt before handing out data. With discard_ at 30 and 20 bytes
    // available, all 20 are skipped and the result is empty; when 15 more arrive, 10 are skipped
    // and up to 5 are returned.
    if (discard_ > 0) discard_ -= std::max<qint64>(serial_->skip(std::min(discard_, serial_->bytesAvailable())), 0);
    return discard_ > 0 ? QByteArray() : serial_->read(max);
}

QString TComPort::ReadStr(int count) {
    if (!Connected() || count <= 0) return {};
    if (serial_->bytesAvailable() == 0) {
        // waitForReadyRead can emit readyRead from inside the call; the flag makes onReadyRead
        // return at once, so the splitters do not take the bytes meant for this caller.
        directRead_ = true;
        serial_->waitForReadyRead(0);  // pull what the device holds, without waiting
        directRead_ = false;
    }
    return QString::fromLatin1(takeReceived(count));
}

int TComPort::WriteStr(const QString& text) {
    if (!onOwnThread()) {
        QMetaObject::invokeMethod(this, [this, text] { WriteStr(text); }, Qt::QueuedConnection);
        // From another thread this is the length queued, not a confirmed write: if the port is
        // closed by the time the call runs, the text is dropped.
        return static_cast<int>(text.size());
    }
    if (!Connected()) return 0;
    // Latin-1 gives one byte per character, so the byte count is also the character count; a
    // failed write counts as 0.
    const qint64 n = serial_->write(text.toLatin1());
    return n < 0 ? 0 : static_cast<int>(n);
}

void TComPort::onReadyRead() {
    if (directRead_ || !Connected()) return;
    // Works on a copy, since a packet handler may attach, detach or delete splitters during the
    // loop; the QPointer entries turn null for deleted ones.
    QList<QPointer<TComDataPacket>> attached;
    for (const auto& p : packets_)
        if (p) attached << p;
    if (!attached.isEmpty()) {
        // Input is taken once and the same text goes to every splitter, because reading it per
        // splitter would leave nothing for the second.
        const QString text = QString::fromLatin1(takeReceived(serial_->bytesAvailable()));
        for (const auto& p : attached)
            if (p) p->HandleData(text);
        return;
    }
    // A maximum of 0 only drops bytes still to be discarded, so the count passed to OnRxChar
    // covers fresh data alone.
    if (discard_ > 0) takeReceived(0);
    if (OnRxChar && serial_->bytesAvailable() > 0) {
        const int n = static_cast<int>(serial_->bytesAvailable());
        ui::guarded(this, [this, n] { OnRxChar(*this, n); });
    }
}

void TComPort::onError(int error) {
    const auto e = static_cast<QSerialPort::SerialPortError>(error);
    // Timeouts are normal here, as ReadStr waits with a limit of zero.
    if (e == QSerialPort::NoError || e == QSerialPort::TimeoutError || !Connected()) return;
    const QString message = serial_->errorString();
    if (e == QSerialPort::ReadError || e == QSerialPort::ResourceError || e == QSerialPort::WriteError) {
        // The device is gone. Qt is inside its notifier here, so the close waits for the loop.
        if (lost_) return;
        lost_ = true;
        QMetaObject::invokeMethod(this, [this, message] { deviceLost(message); }, Qt::QueuedConnection);
        return;
    }
    // Other errors leave the port open, and only the first is reported until the next Open clears
    // the flag.
    if (errorReported_) return;
    errorReported_ = true;
    if (OnError) ui::guarded(this, [this, message] { OnError(*this, message); });
}

void TComPort::deviceLost(const QString& message) {
    // The port may have been closed between the queuing and this call.
    if (!Connected()) return;
    if (!errorReported_) {
        errorReported_ = true;
        if (OnError) ui::guarded(this, [this, message] { OnError(*this, message); });
    }
    // Runs after OnError, so handlers see the error first and the close second, even when the
    // error was already reported.
    closeInternal(true);
}

QString TComPort::settingsSection() const {
    return objectName().isEmpty() ? QStringLiteral("ComPort") : objectName();
}

void TComPort::StoreSettings(const QString& iniFile) const {
    QSettings s(iniFile, QSettings::IniFormat);
    s.beginGroup(settingsSection());
    s.setValue(QStringLiteral("Port"), port_);
    s.setValue(QStringLiteral("BaudRate"), baudRate_);
    s.setValue(QStringLiteral("DataBits"), dataBits_);
    s.setValue(QStringLiteral("StopBits"), stopBitsText(stopBits_));
    s.setValue(QStringLiteral("Parity"), parityText(parity_));
    s.setValue(QStringLiteral("FlowControl"), flowText(flow_));
    s.endGroup();
    // QSettings writes lazily; sync forces the write now, so that status can show a failure.
    s.sync();
    if (s.status() != QSettings::NoError)
        throw EComPort(QStringLiteral("Não foi possível gravar as configurações da porta em %1.").arg(iniFile));
}

void TComPort::LoadSettings(const QString& iniFile) {
    if (!QFileInfo::exists(iniFile)) return;
    QSettings s(iniFile, QSettings::IniFormat);
    s.beginGroup(settingsSection());
    // Fields are set directly and not through the setters, so an open port is reconfigured once at
    // the end instead of after each key. A changed port name still waits for the next Open.
    if (s.contains(QStringLiteral("Port"))) port_ = s.value(QStringLiteral("Port")).toString();
    bool ok = false;
    const int baud = s.value(QStringLiteral("BaudRate")).toInt(&ok);
    // A missing or non-numeric value leaves ok false, and the current setting stays.
    if (ok && baud > 0) baudRate_ = baud;
    const int bits = s.value(QStringLiteral("DataBits")).toInt(&ok);
    if (ok && bits >= 5 && bits <= 8) dataBits_ = bits;
    // Text that matches no known value changes nothing; the same holds for parity and flow
    // control, which also ignore case.
    for (TStopBits v : {TStopBits::sbOneStopBit, TStopBits::sbOne5StopBits, TStopBits::sbTwoStopBits})
        if (s.value(QStringLiteral("StopBits")).toString() == stopBitsText(v)) stopBits_ = v;
    for (TParityBits v : {TParityBits::prNone, TParityBits::prOdd, TParityBits::prEven, TParityBits::prMark,
                          TParityBits::prSpace})
        if (s.value(QStringLiteral("Parity")).toString().compare(parityText(v), Qt::CaseInsensitive) == 0) parity_ = v;
    for (TFlowControl v : {TFlowControl::fcNone, TFlowControl::fcHardware, TFlowControl::fcSoftware})
        if (s.value(QStringLiteral("FlowControl")).toString().compare(flowText(v), Qt::CaseInsensitive) == 0) flow_ = v;
    s.endGroup();
    if (Connected()) applySettings();
}

void TComPort::attach(TComDataPacket* packet) {
    // Attaching twice has no effect; a second entry would deliver each chunk to the packet twice.
    for (const auto& p : packets_)
        if (p == packet) return;
    // Entries of destroyed packets have turned null and are swept out here.
    packets_.removeIf([](const QPointer<TComDataPacket>& p) { return p.isNull(); });
    packets_ << packet;
}

void TComPort::detach(TComDataPacket* packet) { packets_.removeAll(packet); }

// --- TComDataPacket

TComDataPacket::TComDataPacket(QObject* owner) : QObject(owner) {}

TComDataPacket::~TComDataPacket() {
    // port_ is null if the port was destroyed first, so either object may go before the other.
    if (port_) port_->detach(this);
}

void TComDataPacket::setComPort(TComPort* port) {
    if (port_ == port) return;
    if (port_) port_->detach(this);
    port_ = port;
    // Bytes buffered from the old port must not start a packet on the new one.
    splitter_.reset();
    if (port_) port_->attach(this);
}

void TComDataPacket::setStartString(const QString& s) {
    splitter_.startString = s;
    // Data collected under the old delimiter is dropped, not reinterpreted; the stop string works
    // the same way.
    splitter_.reset();
}

void TComDataPacket::setStopString(const QString& s) {
    splitter_.stopString = s;
    splitter_.reset();
}

void TComDataPacket::HandleData(const QString& text) {
    // One chunk can complete several packets or none, so OnPacket may run any number of times per
    // call.
    const QStringList packets = splitter_.feed(text);
    for (const QString& p : packets)
        if (OnPacket) ui::guarded(this, [this, &p] { OnPacket(*this, p); });
}

}  // namespace platform::ports
