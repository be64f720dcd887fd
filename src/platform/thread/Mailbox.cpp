#include "platform/thread/Mailbox.h"

namespace platform {

void Mailbox::put(const QString& text) {
    {
        std::lock_guard lock(set_.mutex());
        text_ = text;
    }
    set_.notify();
}

QString Mailbox::get() const {
    std::lock_guard lock(set_.mutex());
    return text_;
}

QString Mailbox::take() {
    std::lock_guard lock(set_.mutex());
    QString t = std::move(text_);
    text_.clear();
    return t;
}

void Mailbox::clear() {
    std::lock_guard lock(set_.mutex());
    text_.clear();
}

bool Mailbox::isEmpty() const {
    std::lock_guard lock(set_.mutex());
    return text_.isEmpty();
}

void MailboxSet::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    cv_.notify_all();
}

void MailboxSet::resume() {
    std::lock_guard lock(mutex_);
    stopped_ = false;
}

bool MailboxSet::stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

}  // namespace platform
