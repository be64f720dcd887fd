/*
 * Keeps the process-wide lists of databases and queries under one mutex. Adding or removing a
 * database also raises generation_, which tells a query that the database pointer it cached must
 * be looked up again.
 */
#include "platform/db/Registry.h"

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Connection.h"

#include <algorithm>

namespace db::detail {

Registry& Registry::instance() {
    static Registry r;
    return r;
}

void Registry::addDatabase(TDatabase* d) {
    std::lock_guard lock(mutex_);
    if (std::find(databases_.begin(), databases_.end(), d) == databases_.end()) databases_.push_back(d);
    // Raised even for a repeated registration, which keeps its place in the list; a needless new
    // lookup is the only cost.
    ++generation_;
}

void Registry::removeDatabase(TDatabase* d) {
    std::lock_guard lock(mutex_);
    std::erase(databases_, d);
    ++generation_;
}

TDatabase* Registry::findDatabase(const QString& name) {
    std::lock_guard lock(mutex_);
    // The latest registration wins, so a test's database shadows an older one of the same name.
    for (auto it = databases_.rbegin(); it != databases_.rend(); ++it)
        if (sameName((*it)->databaseName(), name)) return *it;
    return nullptr;
}

void Registry::addQuery(TQuery* q) {
    std::lock_guard lock(mutex_);
    queries_.push_back(q);
}

void Registry::removeQuery(TQuery* q) {
    std::lock_guard lock(mutex_);
    std::erase(queries_, q);
}

void Registry::closeQueriesOf(const QString& databaseName) {
    std::vector<TQuery*> toClose;
    {
        std::lock_guard lock(mutex_);
        for (TQuery* q : queries_)
            if (q->databaseName.compare(databaseName, Qt::CaseInsensitive) == 0) toClose.push_back(q);
    }
    // Closed after the lock is released, so no query code runs while the non-recursive mutex is
    // held.
    for (TQuery* q : toClose) q->close();
}

}  // namespace db::detail
