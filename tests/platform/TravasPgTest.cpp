// The locks a box takes on the plant server, in the station's Oracle SQL through the
// layer: held until the box's transaction ends, and the statement a waiting station runs
// next reads what the other station committed (the server's READ COMMITTED).
#include "platform/db/Connection.h"
#include "platform/db/PgConnection.h"
#include "support/PgServer.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <future>
#include <thread>

using testing_support::PgServer;

namespace {

qint64 numero(db::Connection& c, const QString& sql) {
    std::vector<db::Param> params;
    db::ResultSet r;
    c.execute(sql, params, &r);
    return r.rowCount() == 1 ? r.cells[0].toInt() : -1;
}

void executa(db::Connection& c, const QString& sql) {
    std::vector<db::Param> params;
    c.execute(sql, params, nullptr);
}

struct Caso {
    const char* nome;
    const char* trava;    // taken first by both stations
    const char* escrita;  // the first station's box
    const char* leitura;  // what the second station reads once it holds the lock
    qint64 esperado;
};

void PrintTo(const Caso& c, std::ostream* os) { *os << c.nome; }

class TravasPg : public ::testing::TestWithParam<Caso> {};

TEST_P(TravasPg, QuemEsperaATravaLeOQueOOutroGravou) {
    PgServer& server = PgServer::shared();
    ASSERT_TRUE(server.running()) << server.error().toStdString();
    const QString uri = server.createDatabase();
    auto primeira = db::PgConnection::open(uri);
    auto segunda = db::PgConnection::open(uri);
    primeira->executeScript(QStringLiteral(
        "CREATE SCHEMA torva_pcp;"
        "CREATE TABLE torva_pcp.pre_etiqueta (id_pre_etiqueta integer PRIMARY KEY);"
        "CREATE TABLE torva_pcp.producao_automatica (id_pre_etiqueta integer, id_lote_entrada integer);"
        "CREATE TABLE torva_pcp.item_tabela_pcp (id_item_tabela_pcp integer PRIMARY KEY);"
        "CREATE TABLE torva_pcp.lote_entrada (id_item_tabela_pcp integer);"
        "INSERT INTO torva_pcp.pre_etiqueta VALUES (300001);"
        "INSERT INTO torva_pcp.item_tabela_pcp VALUES (10031);"));
    const Caso& c = GetParam();

    db::Transaction caixa(*primeira);
    executa(*primeira, QString::fromUtf8(c.trava));
    auto outra = std::async(std::launch::async, [&] {
        db::Transaction tx(*segunda);
        executa(*segunda, QString::fromUtf8(c.trava));
        const qint64 lido = numero(*segunda, QString::fromUtf8(c.leitura));
        tx.commit();
        return lido;
    });
    // The second station is waiting on the lock before the first one writes and commits.
    const QString esperando = QStringLiteral(
        "select count(*) n from pg_stat_activity where wait_event_type = 'Lock' and datname = current_database()");
    for (int i = 0; i < 2000 && numero(*primeira, esperando) == 0; ++i) std::this_thread::yield();
    // Not fatal: the first station must still commit, or the second waits for ever.
    EXPECT_EQ(numero(*primeira, esperando), 1);
    executa(*primeira, QString::fromUtf8(c.escrita));
    caixa.commit();
    EXPECT_EQ(outra.get(), c.esperado);
}

INSTANTIATE_TEST_SUITE_P(
    Caixa, TravasPg,
    ::testing::Values(
        Caso{"pre-etiqueta", "select id_pre_etiqueta from torva_pcp.pre_etiqueta where id_pre_etiqueta = 300001 for update",
             "insert into torva_pcp.producao_automatica (id_pre_etiqueta, id_lote_entrada) values (300001, 1)",
             "select count(*) n from torva_pcp.producao_automatica where id_pre_etiqueta = 300001 and id_lote_entrada is not null",
             1},
        Caso{"item da ordem", "select id_item_tabela_pcp from torva_pcp.item_tabela_pcp where id_item_tabela_pcp = 10031 for update",
             "insert into torva_pcp.lote_entrada (id_item_tabela_pcp) values (10031)",
             "select count(*) n from torva_pcp.lote_entrada where id_item_tabela_pcp = 10031", 1}));

}  // namespace
