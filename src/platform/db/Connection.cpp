#include "platform/db/Connection.h"

#include <atomic>

namespace db {

Connection::Connection() {
    static std::atomic<quint64> next{1};
    id_ = next++;
}

void Connection::executeTogether(std::span<Execution> group) {
    Transaction whole(*this);
    for (Execution& e : group) e.changed = execute(*e.statement, *e.params, e.result);
    whole.commit();
}

Transaction::Transaction(Connection& c) : conn_(c), lock_(c.mutex()) { conn_.begin(); }

Transaction::~Transaction() {
    if (done_) return;
    try {
        conn_.rollback();
    } catch (...) {  // nothing more can be done while unwinding
    }
}

void Transaction::commit() {
    conn_.commit();
    done_ = true;
    // Nothing is left to guard: other threads may use the connection at once.
    lock_.unlock();
}

}  // namespace db
