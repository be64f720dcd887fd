#pragma once
// Cuts a received character stream into packets between a start and a stop string.
// Pure logic: TComDataPacket feeds it what the port receives.
//
// - Start and stop set: a packet is what lies between a start and the next stop.
// - Only a stop: a packet is everything up to the next stop.
// - Only a start: a packet is what lies between one start and the next (so a
//   packet is handed over when the following one begins).
// - Neither: every received chunk is a packet.
// Text before a start is discarded. A packet that grows beyond the maximum size
// without its end is dropped, so a noisy line never grows the buffer.
#include <QString>
#include <QStringList>

namespace platform::ports {

class PacketSplitter {
public:
    QString startString;
    QString stopString;
    bool includeStrings = false;  // keep the start and stop strings in the packet
    int maxBufferSize = 1024;

    /// Appends received text and returns the packets it completes, in order.
    QStringList feed(const QString& chunk);
    void reset();
    const QString& pending() const { return buffer_; }

private:
    QString buffer_;
    bool inPacket_ = false;
};

}  // namespace platform::ports
