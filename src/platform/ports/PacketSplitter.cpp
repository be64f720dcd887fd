#include "platform/ports/PacketSplitter.h"

namespace platform::ports {

void PacketSplitter::reset() {
    buffer_.clear();
    inPacket_ = false;
}

QStringList PacketSplitter::feed(const QString& chunk) {
    QStringList packets;
    if (startString.isEmpty() && stopString.isEmpty()) {
        if (!chunk.isEmpty()) packets << chunk;
        return packets;
    }
    buffer_ += chunk;
    for (;;) {
        if (!inPacket_) {
            if (!startString.isEmpty()) {
                const qsizetype at = buffer_.indexOf(startString);
                if (at < 0) {
                    // Keep only what could be the beginning of a start string cut in two.
                    const qsizetype keep = startString.size() - 1;
                    if (buffer_.size() > keep) buffer_.remove(0, buffer_.size() - keep);
                    break;
                }
                buffer_.remove(0, at + startString.size());
            }
            inPacket_ = true;
        }
        // buffer_ now holds the packet's body received so far.
        const QString& end = stopString.isEmpty() ? startString : stopString;
        const qsizetype at = buffer_.indexOf(end);
        if (at < 0) break;
        const QString body = buffer_.left(at);
        if (stopString.isEmpty()) {
            buffer_.remove(0, at);  // the next packet's start stays for the next round
            packets << (includeStrings ? startString + body : body);
        } else {
            buffer_.remove(0, at + stopString.size());
            packets << (includeStrings ? startString + body + stopString : body);
        }
        inPacket_ = false;
    }
    const int limit = maxBufferSize > 0 ? maxBufferSize : 1024;
    if (buffer_.size() > limit) reset();  // a packet that never ends is noise
    return packets;
}

}  // namespace platform::ports
