/*
 * Runs the same query tests on SQLite and on the plant server's backend, so that one Oracle-style
 * text must behave alike on both. SetUp loads the same two rows through a script in each engine's
 * own SQL, and the row counts in the tests start from those. A TQuery finds its database by name,
 * prepares its text on the connection behind that database's handle, binds parameters by name and
 * then holds the rows it read. Several tests go below the query, to the connection itself: they
 * replace it with a counting one, wrap it in transactions or share it between threads.
 */
#include "platform/db/Query.h"
#include "support/PlantDbFixture.h"

#include <QThread>
#include <atomic>
#include <thread>

using db::TQuery;
using testing_support::Backend;
using testing_support::PlantDbBothTest;

namespace {

class QueryTest : public PlantDbBothTest {
protected:
    void SetUp() override {
        // The tests write TORVA_PCP.T, which on SQLite is the table TORVA_PCP__T. There dia holds
        // a day number: 46000 days after 30 December 1899 is 9 December 2025, and the .5 is noon,
        // the same moment as the timestamp in the other script.
        if (plant.backend() == Backend::Sqlite)
            plant.script(QStringLiteral(
                "CREATE TABLE TORVA_PCP__T (ID INTEGER PRIMARY KEY, NOME TEXT, PESO REAL, DIA DATE);"
                "INSERT INTO TORVA_PCP__T VALUES (1, 'Picanha', 1.25, 46000.5), (2, 'Alcatra', NULL, NULL);"));
        else
            plant.script(QStringLiteral(
                "CREATE TABLE torva_pcp.t (id integer PRIMARY KEY, nome text, peso numeric, dia timestamp);"
                "INSERT INTO torva_pcp.t VALUES (1, 'Picanha', 1.25, '2025-12-09 12:00'), (2, 'Alcatra', NULL, NULL);"));
    }
    int linhas() { return plant.count(QStringLiteral("TORVA_PCP.T")); }
};

TEST_P(QueryTest, BindsByNameOnceForRepeatedNamesAndReadsFieldsWithoutRegardToCase) {
    TQuery q;
    q.addSql(QStringLiteral("SELECT id, nome, peso, dia FROM TORVA_PCP.T"));
    q.addSql(QStringLiteral("WHERE id = :ID OR (id + 10 = :id + 10 AND nome = :Nome)"));
    // Three placeholders give two names, in order of first appearance and in their first spelling.
    ASSERT_EQ(q.prepare(), (QStringList{QStringLiteral("ID"), QStringLiteral("Nome")}));
    q.paramByName(QStringLiteral("id")).setAsInteger(1);
    q.paramByName(QStringLiteral("NOME")).setAsString(QStringLiteral("nada"));
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.fieldByName(QStringLiteral("NoMe")).asString(), QStringLiteral("Picanha"));
    EXPECT_DOUBLE_EQ(q.fieldByName(QStringLiteral("PESO")).asFloat(), 1.25);
    // On SQLite the stored value is a plain number, yet it must arrive as a date and time.
    EXPECT_EQ(q.fieldByName(QStringLiteral("dia")).value().type(), db::FieldType::DateTime);
    EXPECT_EQ(q.fieldByName(QStringLiteral("dia")).asDateTime().format(QStringLiteral("dd/MM/yyyy HH:mm")),
              QStringLiteral("09/12/2025 12:00"));
}

TEST_P(QueryTest, NullsReadAsNullAndIterationVisitsEveryRow) {
    TQuery q;
    q.setSql(QStringLiteral("SELECT nome, peso FROM TORVA_PCP.T ORDER BY id"));
    q.open();
    QStringList names;
    for (q.first(); !q.eof(); q.next()) names << q.fieldByName(QStringLiteral("nome")).asString();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Picanha"), QStringLiteral("Alcatra")}));
    // The loop left the query past its last row. Going to the first and one further lands on
    // Alcatra, whose peso is NULL.
    q.first();
    q.next();
    EXPECT_TRUE(q.fieldByName(QStringLiteral("peso")).isNull());
    // A NULL reads as 0.0, so only isNull tells it from a real zero.
    EXPECT_EQ(q.fieldByName(QStringLiteral("peso")).asFloat(), 0.0);
}

TEST_P(QueryTest, EmptyResultAndUnknownFieldAndEngineMessage) {
    TQuery q;
    q.setSql(QStringLiteral("SELECT nome FROM TORVA_PCP.T WHERE id = :id"));
    q.paramByName(QStringLiteral("id")).setAsInteger(99);
    q.open();
    EXPECT_TRUE(q.isEmpty());
    EXPECT_TRUE(q.eof());
    // With no rows, a column of the result still exists and reads as null; only a name outside the
    // result throws.
    EXPECT_TRUE(q.fieldByName(QStringLiteral("nome")).isNull());
    EXPECT_THROW(q.fieldByName(QStringLiteral("outro")), platform::Error);

    TQuery bad;
    bad.setSql(QStringLiteral("SELECT * FROM TORVA_PCP.NAO_EXISTE"));
    try {
        bad.open();
        FAIL() << "no error";
    } catch (const db::DatabaseError& e) {
        // The engine's own wording is passed on, with the table name as the engine knows it after
        // translation.
        const QString motor = plant.backend() == Backend::Sqlite ? QStringLiteral("no such table: TORVA_PCP__NAO_EXISTE")
                                                                 : QStringLiteral("\"torva_pcp.nao_existe\" does not exist");
        EXPECT_TRUE(e.message().contains(motor)) << e.what();
    }
}

TEST_P(QueryTest, FindsItsDatabaseWithoutRegardToCase) {
    TQuery q(QStringLiteral("DATA_BASE"));
    q.setSql(QStringLiteral("SELECT 1 UM FROM DUAL"));
    q.open();
    EXPECT_EQ(q.fieldByName(QStringLiteral("um")).asInteger(), 1);
    // An unknown database name passes the constructor and setSql; the error comes at open.
    TQuery nowhere(QStringLiteral("Outro_Banco"));
    nowhere.setSql(QStringLiteral("SELECT 1 FROM DUAL"));
    EXPECT_THROW(nowhere.open(), db::DatabaseError);
}

TEST_P(QueryTest, KeepsParameterValuesWhenTheTextChanges) {
    TQuery q;
    q.setSql(QStringLiteral("SELECT nome FROM TORVA_PCP.T WHERE id = :id"));
    q.paramByName(QStringLiteral("id")).setAsInteger(2);
    // The value 2 was set under :id and must still apply to :ID in the new text, which finds
    // Alcatra.
    q.setSql(QStringLiteral("SELECT nome, peso FROM TORVA_PCP.T WHERE id = :ID"));
    q.open();
    EXPECT_EQ(q.fieldByName(QStringLiteral("nome")).asString(), QStringLiteral("Alcatra"));
}

/// The plant's connection, counting the statement texts handed to it to be made ready.
class ContaPreparos final : public db::Connection {
public:
    // Holds only a reference, so the real connection must outlive this object.
    explicit ContaPreparos(db::Connection& real) : real_(real) {}
    int preparos = 0;

    db::Dialect dialect() const override { return real_.dialect(); }
    // The statement returned belongs to the real connection, which is why execute can hand it
    // straight back there.
    std::shared_ptr<db::PreparedStatement> prepare(const QString& sql) override {
        ++preparos;
        return real_.prepare(sql);
    }
    int execute(db::PreparedStatement& p, std::vector<db::Param>& params, db::ResultSet* r) override {
        return real_.execute(p, params, r);
    }
    void begin() override { real_.begin(); }
    void commit() override { real_.commit(); }
    void rollback() override { real_.rollback(); }

private:
    db::Connection& real_;
};

TEST_P(QueryTest, RepeatedStatementIsTranslatedOnce) {
    ContaPreparos contador(plant.connection());
    // The counter is a local object, so the handle must be put back before the test ends, or the
    // database would keep a pointer to a destroyed connection.
    plant.database().setHandle(&contador);
    TQuery q;
    q.setSql(QStringLiteral("SELECT nome FROM TORVA_PCP.T WHERE id = :id"));
    for (int id : {1, 2, 1}) {
        q.paramByName(QStringLiteral("id")).setAsInteger(id);
        q.open();
    }
    plant.database().setHandle(&plant.connection());
    // The rows of the last open, for id 1, stay readable after the handle has changed.
    EXPECT_EQ(q.fieldByName(QStringLiteral("nome")).asString(), QStringLiteral("Picanha"));
    EXPECT_EQ(contador.preparos, 1);
    // Another query of the same text finds it ready on the connection.
    const QString texto = QStringLiteral("SELECT peso FROM TORVA_PCP.T WHERE id = :id");
    // Compares the pointers: both calls must return the same statement object, not just equal
    // ones.
    EXPECT_EQ(plant.connection().prepare(texto), plant.connection().prepare(texto));
}

TEST_P(QueryTest, ABlockRunsWholeOrNotAtAll) {
    TQuery q;
    // DELETE without FROM is Oracle's form. Id 2 already exists, so the insert fails and the
    // deletion of row 1 is undone with it, leaving 2 rows.
    q.setSql(QStringLiteral("BEGIN DELETE TORVA_PCP.T WHERE id = 1; INSERT INTO TORVA_PCP.T (id) VALUES (2); END;"));
    EXPECT_THROW(q.execSql(), db::DatabaseError);
    EXPECT_EQ(linhas(), 2);
}

TEST_P(QueryTest, TransactionUndoesEverythingUnlessCommitted) {
    {
        db::Transaction tx(plant.connection());
        plant.exec(QStringLiteral("DELETE TORVA_PCP.T"));
    }
    // The guard went out of scope without a commit, so both rows are back.
    EXPECT_EQ(linhas(), 2);
    {
        db::Transaction tx(plant.connection());
        plant.exec(QStringLiteral("DELETE TORVA_PCP.T WHERE id = 2"));
        tx.commit();
    }
    EXPECT_EQ(linhas(), 1);
}

// A committed transaction leaves the connection to the other threads at once, even while
// its guard is still in scope (the box cycle goes on to wait for its label job).
TEST_P(QueryTest, CommittedTransactionFreesTheConnection) {
    db::Transaction tx(plant.connection());
    plant.exec(QStringLiteral("DELETE TORVA_PCP.T WHERE id = 2"));
    tx.commit();
    // Starts at -1, a value no count can give.
    std::atomic<int> visto{-1};
    std::thread outra([&] { visto = linhas(); });
    // tx is still alive here. If it still held the connection, the other thread would wait for it
    // and this join would never return.
    outra.join();
    EXPECT_EQ(visto.load(), 1);
}

TEST_P(QueryTest, MaxRowsReadsOnlyTheFirstRows) {
    plant.exec(QStringLiteral("INSERT INTO TORVA_PCP.T (id, nome) VALUES (3, 'c')"));
    TQuery q;
    q.setSql(QStringLiteral("SELECT id FROM TORVA_PCP.T ORDER BY id DESC"));
    q.setMaxRows(2);
    q.open();
    ASSERT_EQ(q.recordCount(), 2);
    // In descending order the rows are 3, 2, 1, so the limit of 2 keeps 3 and 2.
    EXPECT_EQ(q.fieldByName(QStringLiteral("id")).asInteger(), 3);
    // The statement is reusable after stopping early, and the limit stays.
    q.open();
    EXPECT_EQ(q.recordCount(), 2);
    // Zero lifts the limit.
    q.setMaxRows(0);
    q.open();
    EXPECT_EQ(q.recordCount(), 3);
}

// The main thread, the reader thread and a label job share one connection.
TEST_P(QueryTest, ThreeThreadsShareOneConnection) {
    std::atomic<int> failures{0};
    auto worker = [&](int base) {
        try {
            // Each thread has its own queries; only the connection beneath them is shared.
            TQuery ins;
            ins.setSql(QStringLiteral("INSERT INTO TORVA_PCP.T (id, nome) VALUES (:id, :nome)"));
            TQuery sel;
            sel.setSql(QStringLiteral("SELECT nome FROM TORVA_PCP.T WHERE id = :id"));
            for (int i = 0; i < 200; ++i) {
                const int id = base + i;
                ins.paramByName(QStringLiteral("id")).setAsInteger(id);
                ins.paramByName(QStringLiteral("nome")).setAsString(QString::number(id));
                ins.execSql();
                sel.paramByName(QStringLiteral("id")).setAsInteger(id);
                sel.open();
                // Every id is stored with its own number as name, so a mix-up of parameters or
                // rows between threads shows as a wrong name.
                if (sel.fieldByName(QStringLiteral("nome")).asString() != QString::number(id)) ++failures;
            }
        } catch (...) {
            // An exception leaving a thread's function would end the whole program, so it is
            // counted as a failure instead.
            ++failures;
        }
    };
    // The bases lie 1000 apart and each worker adds 200 ids, 1000 to 1199 for the first, so the
    // keys never collide.
    std::thread a(worker, 1000), b(worker, 2000), c(worker, 3000);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(failures.load(), 0);
    // The 2 rows from SetUp and 3 times 200 inserted ones.
    EXPECT_EQ(linhas(), 602);
}

INSTANTIATE_ON_BOTH_BACKENDS(QueryTest);

}  // namespace
