#pragma once
// Reads a fuzzer's bytes as a decoder configuration followed by messages.
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    int16_t word() { return static_cast<int16_t>(byte() | (byte() << 8)); }
    /// The rest, cut at every 0xFF byte, each piece as single-byte text like the lines deliver it.
    QList<QString> pieces() {
        QList<QString> out;
        const QByteArray rest(reinterpret_cast<const char*>(data_ + at_), static_cast<qsizetype>(size_ - at_));
        for (const QByteArray& p : rest.split('\xff')) out << QString::fromLatin1(p);
        return out;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};
