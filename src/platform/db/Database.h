#pragma once
// The database component: found by name without regard to case, working either on
// a connection borrowed from the host (its handle) or on one it opened itself.
#include "platform/db/Connection.h"

#include <QStringList>
#include <functional>
#include <memory>

namespace db {

class TDatabase {
public:
    using ConnectionFactory = std::function<std::unique_ptr<Connection>(const QStringList& params)>;

    explicit TDatabase(const QString& databaseName = {});
    ~TDatabase();
    TDatabase(const TDatabase&) = delete;
    TDatabase& operator=(const TDatabase&) = delete;

    const QString& databaseName() const { return name_; }
    void setDatabaseName(const QString& name);

    QStringList params;
    QString driverName;
    /// Runs after the component opens a connection of its own (not on attaching a handle).
    std::function<void(TDatabase&)> afterConnect;
    /// How a connection of its own is opened; without one, Open fails.
    ConnectionFactory connectionFactory;

    /// Attaches a borrowed connection; nullptr detaches. Never closes what it borrowed.
    void setHandle(Connection* borrowed);
    Connection* handle() const { return borrowed_ ? borrowed_ : owned_.get(); }
    bool connected() const { return handle() != nullptr; }

    void open();
    void close();
    /// Closes every query bound to this database's name.
    void closeDataSets();

    /// The connection to run on; throws when there is none.
    Connection& connection() const;
    /// Value of a NAME=VALUE line of the parameters (empty when absent).
    QString paramValue(const QString& name) const;

private:
    QString name_;
    Connection* borrowed_ = nullptr;
    std::unique_ptr<Connection> owned_;
};

namespace Session {
/// The database registered under a name, compared without regard to case; null if none.
TDatabase* findDatabase(const QString& name);
}  // namespace Session

}  // namespace db
