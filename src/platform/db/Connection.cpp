#include "platform/db/Connection.h"

namespace db {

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
}

}  // namespace db
