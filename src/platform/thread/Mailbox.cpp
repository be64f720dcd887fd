/*
 * Text slots and a bounded queue that hand data between threads under the one mutex of the
 * MailboxSet they share. A put stores its data under that lock and then wakes the waiters in
 * MailboxSet::waitFor, which test their predicates again. After stop() those waits end and later
 * ones return false, until resume() is called.
 */
#include "platform/thread/Mailbox.h"

namespace platform {

void Mailbox::put(const QString& text) {
    {
        std::lock_guard lock(set_.mutex());
        text_ = text;
    }
    // Notified after the lock is released, so that a woken waiter does not block on this very
    // lock.
    set_.notify();
}

QString Mailbox::get() const {
    std::lock_guard lock(set_.mutex());
    return text_;
}

QString Mailbox::take() {
    std::lock_guard lock(set_.mutex());
    QString t = std::move(text_);
    // A moved-from string has no guaranteed content, so the slot is emptied explicitly.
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

bool MessageQueue::put(const Message& message) {
    {
        std::lock_guard lock(set_.mutex());
        if (static_cast<int>(messages_.size()) >= capacity_) return false;
        messages_.push_back(message);
    }
    set_.notify();
    return true;
}

std::optional<MessageQueue::Message> MessageQueue::take() {
    std::lock_guard lock(set_.mutex());
    return takeLocked();
}

// The mutex is not recursive: a waitFor predicate, which already holds it, would deadlock in
// take().
std::optional<MessageQueue::Message> MessageQueue::takeLocked() {
    if (messages_.empty()) return std::nullopt;
    Message m = std::move(messages_.front());
    messages_.pop_front();
    return m;
}

void MessageQueue::clear() {
    std::lock_guard lock(set_.mutex());
    messages_.clear();
}

int MessageQueue::size() const {
    std::lock_guard lock(set_.mutex());
    return static_cast<int>(messages_.size());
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
