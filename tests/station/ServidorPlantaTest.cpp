// The conveyor line on the plant server's bad day: the link cut, dropped or held at each
// point of a box, a backend stopped, a lock left by a session that vanished, a table altered
// under a running station, another station taking an order's last pieces. The box in hand
// is whole or absent, the line gets its answer, and the station goes on by itself.
#include "plantdb/pg/PlantServer.h"
#include "sim/core/ConveyorSim.h"
#include "station/StationFixture.h"
#include "station/U_ProducaoAutomatizada_Regras.h"
#include "support/PgServer.h"
#include "support/PlantaCompartilhada.h"
#include "support/ProxyPg.h"

#include <QTemporaryDir>
#include <QUrl>
#include <signal.h>
#include <thread>

namespace station_test {
namespace {

using namespace station;
using testing_support::Backend;
using testing_support::ProxyPg;

const QString kOk = QStringLiteral("200: Transação OK");
const QString kGeral = QStringLiteral("400: ") + kErro9999;

QString caixa(int preEtiqueta, int gramas = 21350, const char* produto = "000010101") {
    return QString::fromLatin1(produto) + QStringLiteral("0000%1R1008").arg(preEtiqueta) + u'%' + QString::number(gramas) + u'g';
}

/// Short bounds, so that each fault is over in a few seconds.
db::PgLimits limitesDeTeste() {
    db::PgLimits l;
    l.connectTimeoutS = 2;
    l.lockTimeoutMs = 5000;
    l.statementTimeoutMs = 2000;
    l.idleInTransactionMs = 2000;
    l.deadlineMs = 3000;
    l.cancelGraceMs = 1000;
    return l;
}

class ServidorPlantaTest : public StationTest, public ::testing::WithParamInterface<Backend> {
protected:
    ServidorPlantaTest() : StationTest(GetParam(), testing_support::PlantDb::Compartilhada{1000}) {}

    ProxyPg proxy{testing_support::PgServer::shared().socketPath()};
    // The station listens where the system puts it; the conveyor reads the port it took.
    sim::ConveyorSim esteira{sim::ConveyorSim::Config{QStringLiteral("127.0.0.1"), 0, 20, 8000, {}}};
    QTemporaryDir pasta;
    /// The station's session, through the proxy.
    std::unique_ptr<db::PgConnection> estacao;

    void SetUp() override {
        StationTest::SetUp();
        preparaLinhaEsteira(0, pasta.filePath(QStringLiteral("zebra.prn")));
        estacao = abreViaProxy();
        plant.database().setHandle(estacao.get());
        iniciaComEsteira(esteira);
    }

    void TearDown() override {
        para();
        proxy.solta();
        plant.database().setHandle(&plant.connection());
        StationTest::TearDown();
    }

    std::unique_ptr<db::PgConnection> abreViaProxy() {
        plantdb::ServerOptions o;
        o.limits = limitesDeTeste();
        return plantdb::openServer(proxy.uri(QUrl(plant.uri()).path().mid(1), QString::fromLatin1(testing_support::PgServer::kPlantUser)), o);
    }

    QString envia(const QString& linha) { return StationTest::envia(esteira, linha, 15000); }

    int caixasDe(int preEtiqueta) {
        return plant.count(QStringLiteral("TORVA_PCP.PRODUCAO_AUTOMATICA"),
                           QStringLiteral("ID_PRE_ETIQUETA = %1 AND ID_LOTE_ENTRADA IS NOT NULL").arg(preEtiqueta));
    }

    /// What the plant must hold whatever failed: every box with its log row and its number,
    /// no pre-label boxed twice, no lot share without its box.
    void plantaIntegra() {
        EXPECT_EQ(plant.count(QStringLiteral("TORVA_PCP.LOTE_ENTRADA"),
                              QStringLiteral("NOT EXISTS (SELECT 1 FROM TORVA_PCP.PRODUCAO_AUTOMATICA PA "
                                             "WHERE PA.ID_LOTE_ENTRADA = TORVA_PCP.LOTE_ENTRADA.ID_LOTE_ENTRADA)")),
                  0)
            << "a box without its log row";
        EXPECT_EQ(plant.count(QStringLiteral("TORVA_PCP.LOTE_ENTRADA"), QStringLiteral("NUMERO_CAIXA IS NULL OR NUMERO_CAIXA = ''")), 0)
            << "a box without its number";
        EXPECT_TRUE(plant
                        .rows(QStringLiteral("SELECT ID_PRE_ETIQUETA FROM TORVA_PCP.PRODUCAO_AUTOMATICA WHERE ID_LOTE_ENTRADA IS NOT NULL "
                                             "GROUP BY ID_PRE_ETIQUETA HAVING COUNT(*) > 1"))
                        .isEmpty())
            << "a pre-label boxed twice";
    }

    bool rodando() const { return !station::ThreadLeitura.isNull() && !tela->vErroThread; }
};

// The link fails at each point of a box. A box whose transaction never began on the server
// runs again on a new session; one cut inside it is rejected whole and its pre-label boxes
// again; a commit whose answer was lost is looked up and answered as it landed.
TEST_P(ServidorPlantaTest, EnlaceFalhaEmCadaPontoDaCaixa) {
    struct Caso {
        const char* ponto;
        ProxyPg::Falha falha;
        const char* trecho;
        QString resposta;
    };
    const char* kInsereCaixa = "insert into torva_pcp.lote_entrada";
    const Caso casos[] = {
        {"before the box's first write", ProxyPg::Falha::Corta, "from torva_pcp.pre_etiqueta where id_pre_etiqueta = $1 for update", kOk},
        {"at the box number", ProxyPg::Falha::Corta, "sq_numero_caixa", kGeral},
        {"in the middle of the transaction", ProxyPg::Falha::Corta, kInsereCaixa, kGeral},
        {"no answer in the middle of the transaction", ProxyPg::Falha::Segura, kInsereCaixa, kGeral},
        {"while COMMIT is on its way", ProxyPg::Falha::Corta, "commit", kGeral},
        {"after COMMIT, before its answer", ProxyPg::Falha::PerdeResposta, "commit", kOk},
    };
    int preEtiqueta = 300005;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.ponto);
        const int erros = linhasLog(kErro9999);
        proxy.arma(c.falha, c.trecho);
        EXPECT_EQ(envia(caixa(preEtiqueta)), c.resposta);
        EXPECT_TRUE(proxy.disparou());
        proxy.solta();
        EXPECT_EQ(caixasDe(preEtiqueta), c.resposta == kOk ? 1 : 0);
        // A rejection is recorded once the server answers again (here at once: only the
        // session was lost).
        EXPECT_EQ(linhasLog(kErro9999), erros + (c.resposta == kOk ? 0 : 1));
        // The next box reconnects: a rejected pre-label boxes again.
        if (c.resposta != kOk) {
            EXPECT_EQ(envia(caixa(preEtiqueta, 21360)), kOk);
            EXPECT_EQ(caixasDe(preEtiqueta), 1);
        }
        plantaIntegra();
        EXPECT_TRUE(rodando());
        ++preEtiqueta;
    }
    EXPECT_GT(estacao->sessions(), 5u);
}

// The station's server process stops mid-statement (SIGSTOP, as a hung backend): the line gets
// its answer within the bounds, and once it runs again the station boxes on a new session.
TEST_P(ServidorPlantaTest, BackendParadoRespondeALinhaDentroDoLimite) {
    const db::ResultSet r = testing_support::consulta(*estacao, QStringLiteral("SELECT pg_backend_pid() p FROM dual"));
    const pid_t backend = static_cast<pid_t>(testing_support::celula(r, 0, "p").toInt());
    ASSERT_GT(backend, 0);
    ASSERT_EQ(::kill(backend, SIGSTOP), 0);
    const QString resposta = envia(caixa(300005));
    ::kill(backend, SIGCONT);
    EXPECT_EQ(resposta, kGeral);
    EXPECT_EQ(caixasDe(300005), 0);
    EXPECT_EQ(envia(caixa(300005, 21360)), kOk);
    EXPECT_EQ(caixasDe(300005), 1);
    plantaIntegra();
}

// Another station's session holds a pre-label and its link goes dead: the server ends that
// session once it has idled inside its transaction past the bound, its locks go with it, and
// the pre-label boxes.
TEST_P(ServidorPlantaTest, TravaDeSessaoQueSumiuELiberada) {
    auto outra = abreViaProxy();
    const db::Variant pid = testing_support::celula(testing_support::consulta(*outra, QStringLiteral("SELECT pg_backend_pid() p FROM dual")), 0, "p");
    outra->begin();
    testing_support::executa(*outra, QStringLiteral("SELECT ID_PRE_ETIQUETA FROM TORVA_PCP.PRE_ETIQUETA WHERE ID_PRE_ETIQUETA = 300005 FOR UPDATE"));
    // Its next statement never arrives: the link is held, the station behind it gone.
    proxy.arma(ProxyPg::Falha::Segura, "'sumiu'");
    std::thread sumiu([&] {
        try {
            testing_support::executa(*outra, QStringLiteral("SELECT 'sumiu' FROM dual"));
        } catch (const db::DatabaseError&) {
        }
    });
    ASSERT_TRUE(testing_support::esperaAte([&] { return proxy.disparou(); }));
    const auto vivo = [&] {
        return plant.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = :1"), {pid}).toInt() > 0;
    };
    EXPECT_TRUE(testing_support::esperaAte([&] { return !vivo(); }, 15000)) << "the vanished session still holds its locks";
    EXPECT_EQ(envia(caixa(300005)), kOk);
    sumiu.join();
    outra->rollback();
    plantaIntegra();
}

// A plant's DBA widens a column the station reads while it runs: the statements the station
// keeps prepared are prepared again, and the next box goes in.
TEST_P(ServidorPlantaTest, TabelaAlteradaComAEstacaoRodando) {
    ASSERT_EQ(envia(caixa(300005)), kOk);
    plant.script(QStringLiteral("ALTER TABLE torva_pcp.lote_entrada ALTER COLUMN nome_terminal TYPE varchar(80);"
                                "ALTER TABLE torva_pcp.producao_automatica ADD COLUMN observacao varchar(20);"
                                "ALTER TABLE torva_pcp.pre_etiqueta ALTER COLUMN amostra TYPE varchar(2);"));
    EXPECT_EQ(envia(caixa(300006)), kOk);
    EXPECT_EQ(caixasDe(300006), 1);
    EXPECT_EQ(envia(caixa(300007)), kOk);
}

// Another station closes the order item, or takes its last pieces, while a box that read them
// open and enough is on its way: the box is checked again under the item's lock, and refused.
TEST_P(ServidorPlantaTest, ItemFechadoOuSemPecasPorOutraEstacaoNaoETomado) {
    struct Caso {
        const char* nome;
        const char* outraEstacao;
        QString erro;
        const char* desfaz;
    };
    const Caso casos[] = {
        {"item closed", "UPDATE TORVA_PCP.ITEM_TABELA_PCP SET SITUACAO = 'C' WHERE ID_TABELA_PCP = 1006", kErro0016,
         "UPDATE TORVA_PCP.ITEM_TABELA_PCP SET SITUACAO = 'A' WHERE ID_TABELA_PCP = 1006"},
        {"last pieces taken", "DELETE FROM TORVA_PEC.PESAGEM_DESOSSA", kErro0017, nullptr},
    };
    auto outra = plantdb::openServer(plant.uri());
    int gramas = 21150;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const int respostas = static_cast<int>(esteira.answers().size());
        outra->begin();
        testing_support::executa(*outra, QStringLiteral("SELECT ID_ITEM_TABELA_PCP FROM TORVA_PCP.ITEM_TABELA_PCP "
                                                        "WHERE ID_TABELA_PCP = 1006 FOR UPDATE"));
        testing_support::executa(*outra, QString::fromLatin1(c.outraEstacao));
        esteira.enqueue(QStringLiteral("0000101040000300013R1008%") + QString::number(gramas++) + u'g');
        // The station's box waits for the item, its checks made.
        ASSERT_TRUE(testing_support::esperaAte(
            [&] { return plant.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE NOT granted")).toInt() > 0; }, 10000));
        outra->commit();
        ASSERT_TRUE(testing_support::esperaAte([&] { return esteira.answers().size() > respostas; }, 10000));
        EXPECT_EQ(esteira.answers().last(), QStringLiteral("400: ") + c.erro);
        EXPECT_EQ(caixasDe(300013), 0);
        if (c.desfaz) testing_support::executa(*outra, QString::fromLatin1(c.desfaz));
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ServidorPlantaTest, ::testing::Values(Backend::Postgres), testing_support::backendName);

}  // namespace
}  // namespace station_test
