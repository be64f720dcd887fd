#pragma once
// The serial port component and its packet splitter (TComPort, TComDataPacket).
//
// Threads: a port lives on the thread that created it (the main thread in the
// station) and delivers every event there. From another thread only Connected(),
// ClearBuffer() and WriteStr() may be called; the last two are handed to the
// port's thread. Everything else belongs to the port's thread.
//
// Text is bytes one to one (Latin-1), like the single-byte code page of the plant's
// workstations. A device that disappears while open (unplugged adapter, closed
// pseudo-terminal) is reported once through OnError and once through OnAfterClose;
// the port is then closed, never crashed.
#include "platform/Error.h"
#include "platform/ports/PacketSplitter.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>

class QSerialPort;

namespace platform::ports {

enum class TStopBits { sbOneStopBit, sbOne5StopBits, sbTwoStopBits };
enum class TParityBits { prNone, prOdd, prEven, prMark, prSpace };
enum class TFlowControl { fcHardware, fcSoftware, fcNone };

/// Failures of the serial component (the port cannot be opened, locked or configured).
class EComPort : public platform::Error {
public:
    using platform::Error::Error;
};

class TComDataPacket;

class TComPort : public QObject {
    Q_OBJECT
public:
    explicit TComPort(QObject* owner = nullptr);
    ~TComPort() override;

    // Settings. Changes while the port is open are applied at once.
    QString Port() const { return port_; }
    void setPort(const QString& name);
    int BaudRate() const { return baudRate_; }
    void setBaudRate(int baud);
    int DataBits() const { return dataBits_; }
    void setDataBits(int bits);  // 5 to 8
    TStopBits StopBits() const { return stopBits_; }
    void setStopBits(TStopBits s);
    TParityBits Parity() const { return parity_; }
    void setParity(TParityBits p);
    TFlowControl FlowControl() const { return flow_; }
    void setFlowControl(TFlowControl f);

    /// Opens the device the port name stands for (PortNames.h) with the settings,
    /// exclusively. Throws EComPort when it cannot.
    void Open();
    void Close();
    /// Any thread.
    bool Connected() const { return connected_.load(); }

    /// Discards what waits to be read and/or written. Any thread (queued when not ours).
    void ClearBuffer(bool input, bool output);
    /// What has arrived, up to count characters, without waiting. Port's thread only.
    QString ReadStr(int count);
    /// Sends text; returns the number of characters handed over. Any thread (queued when not ours).
    int WriteStr(const QString& text);

    /// The settings as an INI section named after the component (objectName, "ComPort" when
    /// unnamed): Port, BaudRate, DataBits, StopBits (1, 1.5, 2), Parity (None, Odd, Even,
    /// Mark, Space), FlowControl (None, Hardware, Software). Store throws EComPort when the
    /// file cannot be written; Load keeps the current value of every key missing or unreadable.
    void StoreSettings(const QString& iniFile) const;
    void LoadSettings(const QString& iniFile);
    QString settingsSection() const;

    // Events, on the port's thread. Handler exceptions go to the application's handler.
    std::function<void(TComPort&)> OnAfterOpen;
    std::function<void(TComPort&)> OnAfterClose;
    std::function<void(TComPort&, const QString& message)> OnError;
    /// Data arrived and no packet splitter is attached; read it with ReadStr.
    std::function<void(TComPort&, int count)> OnRxChar;

    /// The device path in use while open.
    QString devicePath() const { return device_; }

private:
    friend class TComDataPacket;
    void attach(TComDataPacket* packet);
    void detach(TComDataPacket* packet);
    void applySettings();
    void onReadyRead();
    void onError(int error);
    void deviceLost(const QString& message);
    void closeInternal(bool notify);
    bool onOwnThread() const;
    /// Up to max received bytes, after dropping what an emptying of the input left to skip.
    QByteArray takeReceived(qint64 max);

    QSerialPort* serial_ = nullptr;
    QString port_;
    QString device_;
    int baudRate_ = 9600;
    int dataBits_ = 8;
    TStopBits stopBits_ = TStopBits::sbOneStopBit;
    TParityBits parity_ = TParityBits::prNone;
    TFlowControl flow_ = TFlowControl::fcNone;
    std::atomic<bool> connected_{false};
    bool errorReported_ = false;  // once per open/close cycle
    bool lost_ = false;
    bool directRead_ = false;     // ReadStr is pulling data itself: splitters stay out
    qint64 discard_ = 0;          // bytes the device held when the input was last emptied
    QList<QPointer<TComDataPacket>> packets_;
};

/// Splits what its port receives into packets and hands each to OnPacket, on the port's thread.
class TComDataPacket : public QObject {
    Q_OBJECT
public:
    explicit TComDataPacket(QObject* owner = nullptr);
    ~TComDataPacket() override;

    TComPort* ComPort() const { return port_; }
    /// Attaches to a port (nullptr detaches); what was buffered is dropped.
    void setComPort(TComPort* port);

    QString StartString() const { return splitter_.startString; }
    void setStartString(const QString& s);
    QString StopString() const { return splitter_.stopString; }
    void setStopString(const QString& s);
    bool IncludeStrings() const { return splitter_.includeStrings; }
    void setIncludeStrings(bool b) { splitter_.includeStrings = b; }
    int MaxBufferSize() const { return splitter_.maxBufferSize; }
    void setMaxBufferSize(int n) { splitter_.maxBufferSize = n; }

    std::function<void(TComDataPacket&, const QString& packet)> OnPacket;

    /// What the port received; also lets a test drive the splitter directly.
    void HandleData(const QString& text);
    void ResetBuffer() { splitter_.reset(); }

private:
    QPointer<TComPort> port_;
    PacketSplitter splitter_;
};

}  // namespace platform::ports
