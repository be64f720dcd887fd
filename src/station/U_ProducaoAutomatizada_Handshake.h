#pragma once
// Whose writes reach the PLC's handshake tag: the newest reader thread's.
#include <atomic>
#include <cstdint>
#include <mutex>

namespace station {

/// A stop and a quick start leave the old reader thread finishing (its box, its busy "0")
/// while the new one tells the PLC it is ready: the PLC must end up seeing the new thread's
/// value, or it sees a busy station that is in fact waiting. Writes run one at a time and
/// only for the thread that holds the line, so a write begun before the handover lands
/// before the new thread's first, and none of the old thread's comes after it.
class VezDoHandshake {
public:
    /// The line passes to the calling thread; its token for `escreve`. Never waits.
    uint64_t assume() { return ++atual_; }

    /// Runs `escrita` (which may throw) while `vez` holds the line; false, with nothing
    /// written, once a newer thread holds it.
    template <typename Fn>
    bool escreve(uint64_t vez, Fn&& escrita) {
        std::lock_guard lock(mutex_);
        if (vez != atual_.load()) return false;
        escrita();
        return true;
    }

private:
    std::mutex mutex_;
    std::atomic<uint64_t> atual_{0};
};

}  // namespace station
