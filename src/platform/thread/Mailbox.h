#pragma once
// A text slot that device handlers fill and the reader thread empties. Every read,
// write and clear is one step under one lock; a wait sleeps until a new text
// arrives or the waiter is told to stop, instead of polling.
#include <QString>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace platform {

class MailboxSet;

class Mailbox {
public:
    explicit Mailbox(MailboxSet& set) : set_(set) {}
    void put(const QString& text);
    QString get() const;
    /// Returns the text and empties the slot in one step.
    QString take();
    void clear();
    bool isEmpty() const;
    /// For predicates of MailboxSet::waitFor, which already hold the lock.
    const QString& textLocked() const { return text_; }

private:
    MailboxSet& set_;
    QString text_;
};

/// Messages kept in arrival order, each with the connection it came from, at most
/// `capacity` of them: every message is taken once, none replaces another. A full
/// queue refuses the new message (the caller tells the sender) rather than dropping one.
class MessageQueue {
public:
    struct Message {
        QString text;
        quint64 origin = 0;
    };
    MessageQueue(MailboxSet& set, int capacity) : set_(set), capacity_(capacity) {}
    /// False when the queue is full: the message was not kept.
    bool put(const Message& message);
    std::optional<Message> take();
    void clear();
    int size() const;
    int capacity() const { return capacity_; }
    /// For predicates of MailboxSet::waitFor, which already hold the lock.
    std::optional<Message> takeLocked();

private:
    MailboxSet& set_;
    const int capacity_;
    std::deque<Message> messages_;
};

/// The lock and wake-up shared by the station's mailboxes.
class MailboxSet {
public:
    /// Waits until pred() holds, the timeout passes or stop() is called; pred runs under
    /// the lock and reads the mailboxes through textLocked(). True when pred() held.
    template <typename Pred>
    bool waitFor(int timeoutMs, Pred pred) {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return stopped_ || pred(); });
        return !stopped_ && pred();
    }
    void stop();
    void resume();
    bool stopped() const;
    std::mutex& mutex() const { return mutex_; }
    void notify() { cv_.notify_all(); }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool stopped_ = false;
};

}  // namespace platform
