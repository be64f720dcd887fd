#pragma once
// Which database components and query components exist, so that a query finds
// its database by name and a database can close the queries bound to it.
#include <QString>
#include <atomic>
#include <mutex>
#include <vector>

namespace db {
class TDatabase;
class TQuery;

namespace detail {

class Registry {
public:
    static Registry& instance();
    void addDatabase(TDatabase* d);
    void removeDatabase(TDatabase* d);
    TDatabase* findDatabase(const QString& name);
    /// Changes whenever a database is added or removed, so a lookup can be reused until then.
    quint64 generation() const { return generation_.load(std::memory_order_acquire); }
    void addQuery(TQuery* q);
    void removeQuery(TQuery* q);
    void closeQueriesOf(const QString& databaseName);

private:
    std::mutex mutex_;
    std::atomic<quint64> generation_{1};
    std::vector<TDatabase*> databases_;
    std::vector<TQuery*> queries_;
};

}  // namespace detail
}  // namespace db
