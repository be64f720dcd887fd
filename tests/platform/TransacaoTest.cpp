// A unit of work on the shared connection ends with its commit or its rollback, also
// when the commit itself fails: nothing of it may stay open for later statements.
#include "platform/db/SqliteConnection.h"

#include <gtest/gtest.h>

namespace {

qint64 conta(db::SqliteConnection& c, const QString& tabela) {
    std::vector<db::Param> none;
    db::ResultSet r;
    c.execute(QStringLiteral("SELECT COUNT(*) FROM ") + tabela, none, &r);
    return r.cells.front().toInt();
}

TEST(Transacao, CommitQueFalhaDesfazTudoENaoDeixaTransacaoAberta) {
    auto c = db::SqliteConnection::open(QStringLiteral(":memory:"), true);
    // A deferred key is checked only at the commit, which then fails.
    c->executeScript(QStringLiteral("CREATE TABLE pai (id INTEGER PRIMARY KEY);"
                                    "CREATE TABLE filho (id INTEGER, pai INTEGER REFERENCES pai (id) DEFERRABLE INITIALLY DEFERRED);"));
    std::vector<db::Param> none;
    {
        db::Transaction tx(*c);
        c->execute(QStringLiteral("INSERT INTO filho VALUES (1, 99)"), none, nullptr);
        EXPECT_THROW(tx.commit(), db::DatabaseError);
    }
    EXPECT_EQ(conta(*c, QStringLiteral("filho")), 0);
    // The next unit of work starts and is kept.
    {
        db::Transaction tx(*c);
        c->execute(QStringLiteral("INSERT INTO pai VALUES (99)"), none, nullptr);
        c->execute(QStringLiteral("INSERT INTO filho VALUES (2, 99)"), none, nullptr);
        tx.commit();
    }
    c->rollback();  // nothing open: changes nothing
    EXPECT_EQ(conta(*c, QStringLiteral("filho")), 1);
}

}  // namespace
