/*
 * Keeps a named database registered for as long as it lives and settles which connection its users
 * get, a borrowed handle going before one opened here.
 */
#include "platform/db/Database.h"

#include "platform/db/Registry.h"

namespace db {

TDatabase::TDatabase(const QString& databaseName) { setDatabaseName(databaseName); }

TDatabase::~TDatabase() {
    detail::Registry::instance().removeDatabase(this);
}


void TDatabase::setDatabaseName(const QString& name) {
    // Unregistered before name_ changes, so the registry never holds an entry whose name shifts
    // under it.
    detail::Registry::instance().removeDatabase(this);
    name_ = name;
    detail::Registry::instance().addDatabase(this);
}

void TDatabase::setHandle(Connection* borrowed) {
    borrowed_ = borrowed;
    if (borrowed) owned_.reset();
}

void TDatabase::open() {
    if (connected()) return;
    if (!connectionFactory)
        throw DatabaseError(QStringLiteral("Banco de dados '%1' sem conexão").arg(name_));
    owned_ = connectionFactory(params);
    if (afterConnect) {
        try {
            afterConnect(*this);
        } catch (...) {
            // Otherwise connected() would be true and the next open() would return early on a
            // session whose setup failed.
            owned_.reset();
            throw;
        }
    }
}

void TDatabase::close() {
    // Only the owned connection ends here; with a borrowed handle connected() stays true.
    closeDataSets();
    owned_.reset();
}

void TDatabase::closeDataSets() { detail::Registry::instance().closeQueriesOf(name_); }

Connection& TDatabase::connection() const {
    Connection* c = handle();
    if (!c) throw DatabaseError(QStringLiteral("Banco de dados '%1' não está conectado").arg(name_));
    return *c;
}

QString TDatabase::paramValue(const QString& name) const {
    for (const QString& line : params) {
        const qsizetype eq = line.indexOf(u'=');
        // The first match wins; the name is trimmed but the value is not: "PORT = 15" gives " 15".
        if (eq > 0 && line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0) return line.mid(eq + 1);
    }
    return {};
}

TDatabase* Session::findDatabase(const QString& name) { return detail::Registry::instance().findDatabase(name); }

}  // namespace db
