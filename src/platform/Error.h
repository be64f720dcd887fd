#pragma once
// Failures travel as exceptions carrying their own message.
#include <QString>
#include <stdexcept>

namespace platform {

class Error : public std::runtime_error {
public:
    explicit Error(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

/// The silent abort: ends an operation without any message to the operator.
class Abort : public Error {
public:
    Abort() : Error(QStringLiteral("Operation aborted")) {}
};

/// The message of any exception as the operator would read it.
inline QString messageOf(const std::exception& e) {
    if (const auto* err = dynamic_cast<const Error*>(&e)) return err->message();
    return QString::fromUtf8(e.what());
}

}  // namespace platform
