// The plant-server backend keeps the contract of the embedded one, on a private server.
#include "platform/db/Database.h"
#include "platform/db/PgConnection.h"
#include "platform/db/Query.h"
#include "support/PgServer.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <optional>

using db::TQuery;
using testing_support::PgServer;

namespace {

class PgConnectionTest : public ::testing::Test {
protected:
    // A fatal failure here ends SetUp and skips the test body, but TearDown still runs, then with
    // conn null.
    void SetUp() override {
        PgServer& server = PgServer::shared();
        ASSERT_TRUE(server.running()) << server.error().toStdString();
        uri = server.createDatabase();
        conn = db::PgConnection::open(uri);
        // The schema is created without IF NOT EXISTS, so the database must not hold it yet, and
        // the row counts in the tests rely on the table starting empty. PostgreSQL folds unquoted
        // names to lower case, which is why TORVA_PCP.T in the tests reaches torva_pcp.t. The
        // one-row dual serves the Oracle habit of selecting FROM dual.
        conn->executeScript(QStringLiteral(
            "CREATE SCHEMA torva_pcp;"
            "CREATE TABLE torva_pcp.t (id integer PRIMARY KEY, nome varchar(60), peso numeric(12,3),"
            "                          dia timestamp, foto bytea);"
            "CREATE SEQUENCE torva_pcp.sq_t;"
            "CREATE TABLE dual (dummy varchar(1)); INSERT INTO dual VALUES ('X');"));
        // The queries in the tests are built without a connection and reach this one through the
        // database's handle.
        database.setHandle(conn.get());
    }
    // Data sets close while their connection still exists, and only then is the handle cleared.
    // The handle is a raw pointer; conn keeps the ownership.
    void TearDown() override {
        database.closeDataSets();
        database.setHandle(nullptr);
    }

    // Builds a new query on each call but with the same text, which the tests on prepared
    // statements and round trips depend on. A duplicate id comes out as the exception of execSql.
    void insere(int id, const QString& nome) {
        TQuery q;
        q.setSql(QStringLiteral("INSERT INTO TORVA_PCP.T (id, nome) VALUES (:id, :nome)"));
        q.paramByName(QStringLiteral("id")).setAsInteger(id);
        q.paramByName(QStringLiteral("nome")).setAsString(nome);
        q.execSql();
    }
    // Counts on the test's own connection, so inside an open transaction it would also see rows
    // not yet committed.
    qint64 conta() {
        TQuery q;
        q.setSql(QStringLiteral("SELECT count(*) n FROM TORVA_PCP.T"));
        q.open();
        return q.fieldByName(QStringLiteral("n")).asInteger();
    }

    // Kept so that a test can open a second session on the same database.
    QString uri;
    std::unique_ptr<db::PgConnection> conn;
    // Declared after conn, so it is destroyed before the connection it points to.
    db::TDatabase database{QStringLiteral("Data_Base")};
};

TEST_F(PgConnectionTest, ValuesRoundTripBoundNeverSplicedAndNamesRepeatOnce) {
    // Pasted into the SQL text, this value would close the literal and drop the table. Bound, it
    // is plain data, and the row count at the end shows that the table survived.
    const QString hostil = QStringLiteral("O'Brien'); DROP TABLE torva_pcp.t; --");
    const db::DateTime dia = db::DateTime::fromDate(2026, 12, 15, 6, 30, 15, 250);
    // The length is given because the first byte is zero: taken as a C string, the value would be
    // empty.
    const QByteArray foto("\x00\x01\xff'\\", 5);
    TQuery ins;
    ins.setSql(QStringLiteral("INSERT INTO TORVA_PCP.T (id, nome, peso, dia, foto) VALUES (:id, :nome, :peso, :dia, :foto)"));
    ins.paramByName(QStringLiteral("id")).setAsInteger(1);
    ins.paramByName(QStringLiteral("nome")).setAsString(hostil);
    ins.paramByName(QStringLiteral("peso")).setAsFloat(21.35);
    ins.paramByName(QStringLiteral("dia")).setAsDateTime(dia);
    ins.paramByName(QStringLiteral("foto")).setValue(foto);
    ins.execSql();

    TQuery q;
    // :ID and :id are one parameter, set once below. The name "nada" matches no row, so the row
    // can only come through the second half of the OR, where 1 + 10 = 1 + 10. NEXTVAL is in
    // Oracle's form, and the new sequence gives 1.
    q.setSql(QStringLiteral("SELECT id, nome, peso, dia, foto, TORVA_PCP.SQ_T.NEXTVAL seq FROM TORVA_PCP.T "
                            "WHERE id = :ID AND (nome = :nome OR id + 10 = :id + 10)"));
    q.paramByName(QStringLiteral("id")).setAsInteger(1);
    q.paramByName(QStringLiteral("nome")).setAsString(QStringLiteral("nada"));
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.fieldByName(QStringLiteral("ID")).value().type(), db::FieldType::Integer);
    EXPECT_EQ(q.fieldByName(QStringLiteral("nome")).asString(), hostil);
    EXPECT_DOUBLE_EQ(q.fieldByName(QStringLiteral("peso")).asFloat(), 21.35);
    EXPECT_EQ(q.fieldByName(QStringLiteral("dia")).asDateTime().format(QStringLiteral("dd/MM/yyyy HH:mm:ss.zzz")),
              QStringLiteral("15/12/2026 06:30:15.250"));
    EXPECT_EQ(q.fieldByName(QStringLiteral("foto")).value().toBytes(), foto);
    EXPECT_EQ(q.fieldByName(QStringLiteral("seq")).asInteger(), 1);
    EXPECT_EQ(conta(), 1);
}

TEST_F(PgConnectionTest, KeepsOneServerStatementPerTextWhileTheTextIsUnchanged) {
    // Each call has a query of its own, so the one prepared statement is shared through the
    // connection, not kept by a single query.
    for (int i = 1; i <= 3; ++i) insere(i, QStringLiteral("caixa"));
    TQuery q;
    // pg_prepared_statements lists only the current session's statements, so this must run on the
    // connection that did the inserts. This query's own text begins with SELECT and does not match
    // the pattern.
    q.setSql(QStringLiteral("SELECT count(*) n FROM pg_prepared_statements WHERE statement LIKE 'INSERT INTO TORVA_PCP.T%'"));
    q.open();
    EXPECT_EQ(q.fieldByName(QStringLiteral("n")).asInteger(), 1);
}

TEST_F(PgConnectionTest, TransactionsUndoAndAFailedStatementUndoesOnlyItself) {
    {
        db::Transaction tx(*conn);
        insere(1, QStringLiteral("a"));
        // As on Oracle, the duplicate fails alone and the transaction goes on.
        EXPECT_THROW(insere(1, QStringLiteral("b")), db::DatabaseError);
        // So does a statement the server cannot even prepare, met for the first time here.
        TQuery semTabela;
        semTabela.setSql(QStringLiteral("SELECT id FROM TORVA_PCP.NAO_EXISTE"));
        EXPECT_THROW(semTabela.open(), db::DatabaseError);
        // PostgreSQL by itself refuses every further statement of a transaction in which one has
        // failed. This insert gets through only if both failures above were undone on their own.
        insere(2, QStringLiteral("c"));
        {
            db::Transaction inner(*conn);
            insere(3, QStringLiteral("d"));
        }  // not committed: only the inner work goes
        tx.commit();
    }
    // Rows 1 and 2 stay; the duplicate failed and row 3 went with the inner transaction.
    EXPECT_EQ(conta(), 2);
    {
        db::Transaction tx(*conn);
        // No commit follows, so the guard undoes this row when it leaves scope.
        insere(4, QStringLiteral("e"));
    }
    EXPECT_EQ(conta(), 2);
}

TEST_F(PgConnectionTest, ATransactionsStatementsTakeOneRoundTripEachItsBeginRidesWithTheFirst) {
    insere(1, QStringLiteral("prepara"));  // the insert is prepared once, outside the count
    // The counter runs for the connection's whole life, so the test compares differences.
    const quint64 antes = conn->roundTrips();
    {
        db::Transaction tx(*conn);
        insere(2, QStringLiteral("a"));
        insere(3, QStringLiteral("b"));
        tx.commit();
    }
    EXPECT_EQ(conn->roundTrips() - antes, 3u);  // two statements and the commit
    { db::Transaction vazia(*conn); }  // nothing sent, nothing to undo
    // A BEGIN sent as soon as the guard is built would make this 4 or more.
    EXPECT_EQ(conn->roundTrips() - antes, 3u);
    EXPECT_EQ(conta(), 3);
}

TEST_F(PgConnectionTest, ABlockRunsWholeOrNotAtAllAndAssignsItsResult) {
    TQuery q;
    q.setSql(QStringLiteral("BEGIN INSERT INTO TORVA_PCP.T (id) VALUES (:a); INSERT INTO TORVA_PCP.T (id) VALUES (:b); END;"));
    q.paramByName(QStringLiteral("a")).setAsInteger(1);
    // Both inserts get id 1, so the second breaks the primary key. The count of 0 shows that the
    // first was undone with it, although no transaction was opened here.
    q.paramByName(QStringLiteral("b")).setAsInteger(1);
    EXPECT_THROW(q.execSql(), db::DatabaseError);
    EXPECT_EQ(conta(), 0);

    TQuery f;
    f.setSql(QStringLiteral("BEGIN :r := upper(:t); END;"));
    f.paramByName(QStringLiteral("t")).setAsString(QStringLiteral("picanha"));
    // A block can write to its parameters: r goes in as a string and holds the assigned value once
    // execSql returns.
    f.paramByName(QStringLiteral("r")).setAsString(QString());
    f.execSql();
    EXPECT_EQ(f.paramByName(QStringLiteral("r")).asString(), QStringLiteral("PICANHA"));
}

TEST_F(PgConnectionTest, ALostSessionIsNamedAndTheNextStatementReconnects) {
    insere(1, QStringLiteral("antes"));
    TQuery pid;
    pid.setSql(QStringLiteral("SELECT pg_backend_pid() p FROM dual"));
    pid.open();
    {
        // Another session does the terminating, so that its own statement can finish normally.
        auto outra = db::PgConnection::open(uri);
        std::vector<db::Param> params{{QStringLiteral("p"), {}, pid.fieldByName(QStringLiteral("p")).value()}};
        outra->execute(QStringLiteral("SELECT pg_terminate_backend(CAST(:p AS integer)) FROM dual"), params, nullptr);
    }
    try {
        // The statement that meets the dead session fails and is not repeated on a new one, so row
        // 2 never arrives. The final count of 2 is rows 1 and 3.
        insere(2, QStringLiteral("perdida"));
        ADD_FAILURE() << "a statement on a terminated session must fail";
    } catch (const db::DatabaseError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("perdida"))) << e.what();
    }
    insere(3, QStringLiteral("depois"));  // the statement kept by the query is prepared again
    EXPECT_EQ(conta(), 2);
}

/// Ends the connection's server session from another one, as a server restart or a cut link does.
void terminaSessao(const QString& uri, db::Connection& conn) {
    std::vector<db::Param> none;
    db::ResultSet r;
    // Asks on conn itself, since the process id must be that of its own session. Inside a
    // transaction, this query becomes part of it.
    conn.execute(QStringLiteral("SELECT pg_backend_pid() p FROM dual"), none, &r);
    auto outra = db::PgConnection::open(uri);
    std::vector<db::Param> params{{QStringLiteral("p"), {}, r.cells.front()}};
    outra->execute(QStringLiteral("SELECT pg_terminate_backend(CAST(:p AS integer)) FROM dual"), params, nullptr);
}

// A session lost inside a transaction takes the transaction with it: nothing of it may land
// in the next session, so every later statement of it and its commit fail as a lost session,
// and the first statement after it reconnects.
TEST_F(PgConnectionTest, ALostSessionBreaksItsTransactionUntilRolledBack) {
    {
        db::Transaction tx(*conn);
        insere(1, QStringLiteral("antes da queda"));
        terminaSessao(uri, *conn);
        EXPECT_TRUE(conn->sessionUp());
        EXPECT_THROW(insere(2, QStringLiteral("na queda")), db::ConnectionLost);
        EXPECT_THROW(insere(3, QStringLiteral("depois da queda")), db::ConnectionLost);
        EXPECT_THROW(tx.commit(), db::ConnectionLost);
        // The link as the metrics show it: down from the statement that found it lost.
        EXPECT_FALSE(conn->sessionUp());
    }
    EXPECT_EQ(conta(), 0);
    EXPECT_EQ(conn->reconnects(), 1u);
    EXPECT_TRUE(conn->sessionUp());
    insere(4, QStringLiteral("nova sessao"));
    EXPECT_EQ(conta(), 1);
    // A transaction whose session was lost before anything of it reached the server runs on
    // the new session as a whole.
    terminaSessao(uri, *conn);
    db::Transaction tx(*conn);
    insere(5, QStringLiteral("primeira da transacao"));
    insere(6, QStringLiteral("segunda"));
    tx.commit();
    EXPECT_EQ(conta(), 3);
}

/// An insert of one row of TORVA_PCP.T, ready to run.
struct Insercao {
    TQuery q;
    Insercao(int id, const QString& nome) {
        q.setSql(QStringLiteral("INSERT INTO TORVA_PCP.T (id, nome) VALUES (:id, :nome)"));
        q.paramByName(QStringLiteral("id")).setAsInteger(id);
        q.paramByName(QStringLiteral("nome")).setAsString(nome);
    }
};

// Statements that do not wait for each other's answers go in one round trip, in and out of a
// transaction, and each sees what the ones before it did.
TEST_F(PgConnectionTest, AGroupTakesOneRoundTripAndRunsInOrder) {
    TQuery n;
    n.setSql(QStringLiteral("SELECT count(*) n FROM TORVA_PCP.T"));
    quint64 antes = conn->roundTrips();
    Insercao a(1, QStringLiteral("a")), b(2, QStringLiteral("b"));
    db::runTogether({{a.q, db::Together::ExecSql}, {b.q, db::Together::ExecSql}, {n}});
    EXPECT_EQ(conn->roundTrips() - antes, 1u);
    EXPECT_EQ(a.q.rowsAffected(), 1);
    EXPECT_EQ(n.fieldByName(QStringLiteral("n")).asInteger(), 2);

    antes = conn->roundTrips();
    {
        db::Transaction tx(*conn);
        Insercao c(3, QStringLiteral("c"));
        db::runTogether({{c.q, db::Together::ExecSql}, {n}});
        EXPECT_EQ(n.fieldByName(QStringLiteral("n")).asInteger(), 3);
        tx.commit();
    }
    EXPECT_EQ(conn->roundTrips() - antes, 2u);  // the group with its BEGIN, and the commit
    EXPECT_EQ(conta(), 3);
}

// A failed statement of a group fails as it would alone and undoes the group: the ones before it
// are undone, the ones after it never run, and a transaction around it goes on.
TEST_F(PgConnectionTest, AFailedStatementUndoesItsGroupAndTheRestNeverRuns) {
    for (const bool transacao : {false, true}) {
        SCOPED_TRACE(transacao ? "in a transaction" : "on its own");
        const int base = transacao ? 20 : 10;
        std::optional<db::Transaction> tx;
        if (transacao) tx.emplace(*conn);
        Insercao antes(base, QStringLiteral("antes")), repetida(base, QStringLiteral("repetida")), depois(base + 1, QStringLiteral("depois"));
        EXPECT_THROW(db::runTogether({{antes.q, db::Together::ExecSql}, {repetida.q, db::Together::ExecSql},
                                      {depois.q, db::Together::ExecSql}}),
                     db::DatabaseError);
        if (tx) {
            insere(base + 2, QStringLiteral("segue"));
            tx->commit();
        }
        TQuery q;
        q.setSql(QStringLiteral("SELECT id, nome FROM TORVA_PCP.T WHERE id >= :de AND id < :ate ORDER BY id"));
        q.paramByName(QStringLiteral("de")).setAsInteger(base);
        q.paramByName(QStringLiteral("ate")).setAsInteger(base + 10);
        q.open();
        if (!transacao) {
            EXPECT_TRUE(q.isEmpty());
            continue;
        }
        ASSERT_EQ(q.recordCount(), 1);
        EXPECT_EQ(q.fieldByName(QStringLiteral("nome")).asString(), QStringLiteral("segue"));
    }
    // A lock another session holds past the bound fails the group as a lock not had in time.
    auto outra = db::PgConnection::open(uri);
    outra->begin();
    std::vector<db::Param> none;
    outra->execute(QStringLiteral("SELECT id FROM TORVA_PCP.T WHERE id = 22 FOR UPDATE"), none, nullptr);
    db::PgLimits curto;
    curto.lockTimeoutMs = 100;
    auto apressada = db::PgConnection::open(uri, curto);
    database.setHandle(apressada.get());
    TQuery le, trava;
    le.setSql(QStringLiteral("SELECT count(*) n FROM TORVA_PCP.T"));
    trava.setSql(QStringLiteral("SELECT id FROM TORVA_PCP.T WHERE id = 22 FOR UPDATE"));
    EXPECT_THROW(db::runTogether({{le}, {trava}}), db::DatabaseBusy);
    EXPECT_FALSE(le.active());
    database.setHandle(conn.get());
    outra->rollback();
}

// A group that opens its transaction on a session found lost runs on a new one; one that comes
// after the transaction sent something fails as a lost session, and so does the commit.
TEST_F(PgConnectionTest, AGroupOnALostSessionRunsAgainOnlyIfItsTransactionHadSentNothing) {
    TQuery n;
    n.setSql(QStringLiteral("SELECT count(*) n FROM TORVA_PCP.T"));
    terminaSessao(uri, *conn);
    {
        db::Transaction tx(*conn);
        Insercao a(1, QStringLiteral("a"));
        db::runTogether({{a.q, db::Together::ExecSql}, {n}});
        EXPECT_EQ(n.fieldByName(QStringLiteral("n")).asInteger(), 1);
        tx.commit();
    }
    {
        db::Transaction tx(*conn);
        insere(2, QStringLiteral("antes da queda"));
        terminaSessao(uri, *conn);
        Insercao b(3, QStringLiteral("na queda"));
        EXPECT_THROW(db::runTogether({{b.q, db::Together::ExecSql}, {n}}), db::ConnectionLost);
        EXPECT_THROW(tx.commit(), db::ConnectionLost);
    }
    EXPECT_EQ(conta(), 1);
}

// What a session is set up with (package state, its company) is set again on the session a
// reconnect opens; the time zone stays the first session's.
TEST_F(PgConnectionTest, SessionStateOutlivesAReconnect) {
    // The last argument of set_config, false, makes the setting last for the session instead of
    // the transaction. It still dies with the session, so finding it after a reconnect proves that
    // the call was made again.
    conn->executeScript(QStringLiteral("CREATE FUNCTION guarda(v numeric) RETURNS void LANGUAGE sql AS "
                                       "$$ SELECT set_config('estacao.empresa', v::text, false) $$;"));
    conn->executeOnEverySession(QStringLiteral("SELECT guarda(:empresa) FROM dual"),
                                {{QStringLiteral("empresa"), db::FieldType::Integer, 7}});
    auto le = [&](const char* sql) {
        TQuery q;
        q.setSql(QString::fromLatin1(sql));
        q.open();
        return q.field(0).asString();
    };
    const QString zona = le("SELECT current_setting('TimeZone') FROM dual");
    // ALTER DATABASE changes the default of later sessions only. The current one keeps its zone,
    // and the session opened by the reconnect would start in Manaus unless the first zone were
    // carried over. The DO block is there because the statement takes a literal database name.
    conn->executeScript(QStringLiteral("DO $$ BEGIN EXECUTE format('ALTER DATABASE %I SET TimeZone = ''America/Manaus''', "
                                       "current_database()); END $$;"));
    terminaSessao(uri, *conn);
    // This statement only discovers the loss; the next one runs on the new session.
    EXPECT_THROW(le("SELECT 1 FROM dual"), db::ConnectionLost);
    EXPECT_EQ(le("SELECT current_setting('estacao.empresa') FROM dual"), QStringLiteral("7"));
    EXPECT_EQ(le("SELECT current_setting('TimeZone') FROM dual"), zona);
    // The first session and the reconnect. The one that did the terminating belongs to another
    // connection object.
    EXPECT_EQ(conn->sessions(), 2u);
}

TEST_F(PgConnectionTest, ARefusedConnectionNamesTheServerErrorButNotTheConnectionText) {
    try {
        // Appending with & relies on uri already having a query part; the dbname given last
        // replaces the earlier one.
        db::PgConnection::open(uri + QStringLiteral("&dbname=nao_existe&password=segredo"));
        ADD_FAILURE() << "connecting to a missing database must fail";
    } catch (const db::DatabaseError& e) {
        const QString msg = QString::fromUtf8(e.what());
        EXPECT_TRUE(msg.contains(QStringLiteral("nao_existe"))) << e.what();
        EXPECT_FALSE(msg.contains(QStringLiteral("segredo"))) << e.what();
    }
}

}  // namespace
