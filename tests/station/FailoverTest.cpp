// The plant server fails over: a primary with its synchronous standby, the station on a
// multi-host connection. The primary down and back without a promotion, then the primary
// killed mid-run and the standby promoted: every box answered "200" is on the server that
// serves the plant afterwards exactly once, no pre-label is boxed twice, every box in the gap
// is answered, and the station boxes again without a restart.
#include "plantdb/pg/PlantServer.h"
#include "sim/core/ConveyorSim.h"
#include "station/StationFixture.h"
#include "station/U_ProducaoAutomatizada_Regras.h"
#include "support/PgServer.h"
#include "support/PlantaCompartilhada.h"
#include "support/RelogioDoServidor.h"

#include <QTemporaryDir>

namespace station_test {
namespace {

using namespace station;
using testing_support::Backend;
using testing_support::PgServer;

const QString kOk = QStringLiteral("200: Transação OK");

QString caixa(int preEtiqueta, int gramas) {
    return QStringLiteral("0000101010000%1R1008").arg(preEtiqueta) + u'%' + QString::number(gramas) + u'g';
}

/// A primary and a standby streaming from it synchronously, with the demo plant.
struct ParDeServidores {
    PgServer primario{PgServer::testSettings()};
    std::unique_ptr<PgServer> reserva;
    QString banco;
    QString erro;

    ParDeServidores() {
        if (!primario.running()) {
            erro = primario.error();
            return;
        }
        banco = primario.newDatabase();
        plantdb::ServerOptions o;
        o.create = true;
        o.demo = true;
        testing_support::instalaRelogioAjustavel(*plantdb::openServer(primario.uri(banco, QString::fromLatin1(PgServer::kPlantUser)), o));
        reserva = std::make_unique<PgServer>(PgServer::Standby{primario}, PgServer::testSettings());
        if (!reserva->running()) {
            erro = reserva->error();
            return;
        }
        // Synchronous from now on: a commit returns once the standby has it.
        primario.exec("ALTER SYSTEM SET synchronous_standby_names = '*'");
        primario.exec("SELECT pg_reload_conf()");
        auto c = plantdb::openServer(primario.uri(banco, QString::fromLatin1(PgServer::kPlantUser)));
        if (!testing_support::esperaAte(
                [&] {
                    return testing_support::consulta(*c, QStringLiteral("SELECT COUNT(*) n FROM pg_stat_replication WHERE sync_state = 'sync'"))
                               .cells.front()
                               .toInt() == 1;
                },
                30000))
            erro = QStringLiteral("the standby never became synchronous");
    }

    /// The plant as a station names it: both servers, the writable one wanted.
    QString uri() const {
        return QStringLiteral("postgresql:///%1?host=%2,%3&port=5432,5432&user=%4")
            .arg(banco, primario.socketDir(), reserva->socketDir(), QString::fromLatin1(PgServer::kPlantUser));
    }
};

class FailoverTest : public StationTest, public ::testing::WithParamInterface<Backend> {
protected:
    FailoverTest() : StationTest(GetParam()) {}

    ParDeServidores par;
    // The station listens where the system puts it; the conveyor reads the port it took.
    sim::ConveyorSim esteira{sim::ConveyorSim::Config{QStringLiteral("127.0.0.1"), 0, 20, 8000, {}}};
    QTemporaryDir pasta;
    std::unique_ptr<db::PgConnection> estacao;
    /// The test's own session: what it asks never counts as the station's.
    std::unique_ptr<db::PgConnection> sonda;

    void SetUp() override {
        StationTest::SetUp();
        ASSERT_TRUE(par.erro.isEmpty()) << par.erro.toStdString();
        plantdb::ServerOptions o;
        o.limits.connectTimeoutS = 2;
        o.limits.deadlineMs = 5000;
        estacao = plantdb::openServer(par.uri(), o);
        sonda = plantdb::openServer(par.uri(), o);
        testing_support::freezeServerClock(*estacao, platform::DateTime::fromDate(2026, 12, 15, 7, 0, 0));
        testing_support::executa(*estacao,
                                 QStringLiteral("UPDATE TORVA_PCP.LINHA_PRODUCAO SET PORT_AUTOMATIZACAO = :1, IMPRIME_ETIQUETA_ERRO = 0 "
                                                "WHERE ID_LINHA_PRODUCAO = 3"),
                                 {{QStringLiteral("1"), db::FieldType::Integer, qint64(0)}});
        testing_support::executa(*estacao, QStringLiteral("UPDATE TORVA_PCP.PARAMETRO_BALANCA SET PORTA_IMPRESSORA_1 = :1"),
                                 {{QStringLiteral("1"), db::FieldType::String, pasta.filePath(QStringLiteral("zebra.prn"))}});
        plant.database().setHandle(estacao.get());
        releLinhas();
        iniciaComEsteira(esteira);
    }

    void TearDown() override {
        para();
        plant.database().setHandle(&plant.connection());
        StationTest::TearDown();
    }

    QString envia(const QString& linha) { return StationTest::envia(esteira, linha, 30000); }

    /// A question of the test's own; its session, lost with the server like the station's,
    /// is taken up again on the next question (empty when the plant never answers again).
    db::ResultSet pergunta(const QString& sql, std::vector<db::Param> params = {}) {
        db::ResultSet r;
        const bool respondeu = testing_support::esperaAte(
            [&] {
                try {
                    r = testing_support::consulta(*sonda, sql, params);
                    return true;
                } catch (const db::DatabaseError&) {
                    return false;
                }
            },
            10000);
        EXPECT_TRUE(respondeu) << sql.toStdString();
        return r;
    }

    /// Sends the pre-label's box again (another weighing each time) until it is taken; false
    /// when the station never boxes again.
    bool caixaEntra(int preEtiqueta, int tentativas) {
        for (int i = 0; i < tentativas; ++i) {
            if (envia(caixa(preEtiqueta, 21000 + i)) == kOk) return true;
            // The next try once the station's session is back on a writable server.
            pergunta(QStringLiteral("SELECT 1 FROM dual"));
        }
        return false;
    }

    /// On the server that serves the plant now: the pre-label's boxes.
    int caixasDe(int preEtiqueta) {
        const db::ResultSet r = pergunta(QStringLiteral("SELECT COUNT(*) n FROM TORVA_PCP.PRODUCAO_AUTOMATICA "
                                                        "WHERE ID_PRE_ETIQUETA = :1 AND ID_LOTE_ENTRADA IS NOT NULL"),
                                         {{QStringLiteral("1"), db::FieldType::Integer, static_cast<qint64>(preEtiqueta)}});
        return r.cells.empty() ? -1 : static_cast<int>(r.cells.front().toInt());
    }
};

// First the primary is restarted and the standby is not promoted: the station must not
// settle on the read-only standby, and boxes again once the primary is back. Then the
// primary dies mid-run and the standby is promoted.
TEST_P(FailoverTest, PrimarioReiniciadoSemPromocaoDepoisMortoEReservaPromovida) {
    ASSERT_EQ(envia(caixa(300001, 21350)), kOk);
    ASSERT_TRUE(par.primario.stop());
    EXPECT_EQ(envia(caixa(300005, 21350)), QStringLiteral("400: ") + kErro9999);
    ASSERT_TRUE(par.primario.start());
    EXPECT_TRUE(caixaEntra(300005, 5));
    EXPECT_EQ(caixasDe(300001), 1);
    EXPECT_EQ(caixasDe(300005), 1);

    std::map<int, QString> respostas;
    const qsizetype respondidas = esteira.answers().size();
    for (int pre : {300006, 300007}) respostas[pre] = envia(caixa(pre, 21350));
    // A box on its way when the primary dies.
    esteira.enqueue(caixa(300008, 21350));
    ASSERT_TRUE(par.primario.kill());
    ASSERT_TRUE(testing_support::esperaAte([&] { return esteira.answers().size() == respondidas + 3; }, 30000))
        << "a box left unanswered";
    respostas[300008] = esteira.answers().last();
    respostas[300009] = envia(caixa(300009, 21350));
    ASSERT_TRUE(par.reserva->promote());
    // Boxing again, without a restart, on the promoted server.
    EXPECT_TRUE(caixaEntra(300010, 10));
    for (const auto& [pre, resposta] : respostas) {
        SCOPED_TRACE(pre);
        if (resposta == kOk) {
            EXPECT_EQ(caixasDe(pre), 1) << "a box answered 200 is not on the promoted server";
        } else {
            EXPECT_EQ(resposta, QStringLiteral("400: ") + kErro9999);
        }
        // The line sends a rejected box again: it goes in once.
        if (resposta != kOk) {
            EXPECT_TRUE(caixaEntra(pre, 3));
        }
        EXPECT_EQ(caixasDe(pre), 1);
    }
    EXPECT_TRUE(pergunta(QStringLiteral("SELECT ID_PRE_ETIQUETA FROM TORVA_PCP.PRODUCAO_AUTOMATICA "
                                                                   "WHERE ID_LOTE_ENTRADA IS NOT NULL GROUP BY ID_PRE_ETIQUETA "
                                                                   "HAVING COUNT(*) > 1"))
                    .cells.empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, FailoverTest, ::testing::Values(Backend::Postgres), testing_support::backendName);

}  // namespace
}  // namespace station_test
