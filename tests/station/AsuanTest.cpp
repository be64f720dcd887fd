// A PLC line: the OPC set-up, the reading of the tags and the handshake, against the
// PLC tag server simulator through libWTClient over loopback TCP.
#include "platform/ui/Application.h"
#include "sim/core/PlcTagServer.h"
#include "station/StationFixture.h"
#include "station/U_ProducaoAutomatizada_OPC.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <mutex>
#include <optional>

namespace station_test {
namespace {

using station::kErro9993;
using station::kErro9995;
using station::kErro9996;
using station::kErro9997;

const QString kCaixa1 = QStringLiteral("0000101010000100002R1008%21350g");
const QString kCaixa2 = QStringLiteral("0000101020000100003R1012%15800g");

/// What the box step saw, one entry per read that produced something.
struct Caixas {
    std::mutex m;
    QStringList linhas, erros;
    void anota(const TThreadLeitura& t) {
        std::lock_guard l(m);
        linhas << t.FRetorno;
        erros << t.vERRO;
    }
    int total() {
        std::lock_guard l(m);
        return static_cast<int>(linhas.size());
    }
};

class AsuanTest : public StationBothTest {
protected:
    sim::PlcTagServer plc{configDemo()};
    std::optional<testing_support::VariavelDeAmbiente> endereco, prazo;
    Caixas caixas;

    void SetUp() override {
        StationBothTest::SetUp();
        const quint16 porta = plc.listen();
        ASSERT_NE(porta, 0);
        endereco.emplace("WTCLIENT_ENDPOINT", QByteArray("127.0.0.1:") + QByteArray::number(porta));
        prazo.emplace("WTCLIENT_TIMEOUT_MS", "300");
        tela->ProcessaCaixaThread = [this](TThreadLeitura& t) {
            caixas.anota(t);
            t.ProcessaCaixaPadrao();
        };
        escolheLinha(1);
    }
    void TearDown() override {
        StationBothTest::TearDown();
        prazo.reset();
        endereco.reset();
    }

    QStringList itensRegistrados() {
        QStringList r;
        for (const QString& p : plc.requests())
            if (p.startsWith(QLatin1StringView("CHECK "))) r << p.mid(6);
        return r;
    }
    int leiturasDeDados() {
        int n = 0;
        for (const QString& p : plc.requests()) n += p.startsWith(QLatin1StringView("READ Linha01.PLC.Dados"));
        return n;
    }
};

TEST_P(AsuanTest, RegistraOsItensDoHandshakeEDepoisOs32DadosELeAsCaixasComHandshake) {
    tela->cbMonitorar->click();
    plc.enqueue(kCaixa1);
    plc.enqueue(kCaixa2);
    TThreadLeitura* t = inicia();
    ASSERT_NE(t, nullptr);
    QStringList esperado{QStringLiteral("Linha01.PLC.DSR"), QStringLiteral("Linha01.PLC.DTR")};
    for (int i = 0; i < 32; ++i) esperado << QStringLiteral("Linha01.PLC.Dados[%1]").arg(i);
    // Registered by the reader thread, off the screen's thread.
    ASSERT_TRUE(testing_support::esperaAte([&] { return itensRegistrados().size() >= esperado.size(); }));
    EXPECT_EQ(itensRegistrados(), esperado);
    EXPECT_EQ(t->QtdeTagLeitura, 31);
    EXPECT_EQ(t->TagServer, QStringLiteral("Kepware.KEPServerEX.V6"));

    ASSERT_TRUE(testing_support::esperaAte([&] { return plc.taken() == 2 && caixas.total() == 2; }));
    EXPECT_EQ(caixas.linhas, (QStringList{kCaixa1, kCaixa2}));
    EXPECT_EQ(caixas.erros, (QStringList{QString(), QString()}));
    // More boxes, back to back: each is read whole, never mixed with the next one.
    const QStringList mais{QStringLiteral("0000101030000100004R1010%17000g"), QStringLiteral("0000101040000100005R1011%18000g"),
                           QStringLiteral("0000101050000100006R1012%19000g")};
    for (const QString& c : mais) plc.enqueue(c);
    ASSERT_TRUE(testing_support::esperaAte([&] { return plc.taken() == 5 && caixas.total() == 5; }));
    EXPECT_EQ(caixas.linhas, (QStringList{kCaixa1, kCaixa2} + mais));
    // Available at start, busy when a box is taken, available again after it.
    const QStringList dsr = plc.writes();
    ASSERT_GE(dsr.size(), 4);
    EXPECT_EQ(dsr.mid(0, 4), (QStringList{QStringLiteral("Linha01.PLC.DSR=1"), QStringLiteral("Linha01.PLC.DSR=0"),
                                          QStringLiteral("Linha01.PLC.DSR=1"), QStringLiteral("Linha01.PLC.DSR=0")}));
    ASSERT_TRUE(testing_support::esperaAte(
        [&] { return tela->edtprogresso->text() == QStringLiteral("ERP Disponível - Aguardando Retorno..."); }));
    const QString log = tela->mmMonitorar->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral(": Inicio Processo - Execute ")));
    EXPECT_TRUE(log.contains(QStringLiteral(": DSR: Linha01.PLC.DSR = 1")));
    EXPECT_TRUE(log.contains(QStringLiteral(": String Lida = ") + kCaixa1));
    EXPECT_TRUE(log.contains(QStringLiteral(": \"GetValue myitemdata0\" : valor retornado 48")));
    EXPECT_TRUE(log.contains(
        QStringLiteral(": Info: Aguardando DTR = 1 para inciar leitura da tag's \"GetValue myitemdata99\"")));

    ASSERT_TRUE(para());
    EXPECT_EQ(plc.writes().last(), QStringLiteral("Linha01.PLC.DSR=0"));
    EXPECT_EQ(tela->edtprogresso->text(), QStringLiteral("Parado"));
    EXPECT_TRUE(tela->mmMonitorar->toPlainText().contains(QStringLiteral("Finalizando Processo")));
    EXPECT_TRUE(testing_support::esperaAte([&] { return plc.connections() == 0; }));  // disconnected at stop
    EXPECT_EQ(plant.count(QStringLiteral("TORVA_PCP.PRODUCAO_AUTOMATICA")), 3 + 5);  // the demo's rows and one per box
}

// An idle line is polled many times a second: the monitor log (a file and the journal on a
// service) says that it waits once, not on every poll.
TEST_P(AsuanTest, LinhaOciosaNaoEscreveNoLogACadaLeitura) {
    tela->cbMonitorar->click();
    ASSERT_NE(inicia(), nullptr);
    ASSERT_TRUE(testing_support::esperaAte([&] { return tela->mmMonitorar->toPlainText().contains(QStringLiteral("Valor DTR = 0")); }));
    // Connected and waiting, as the status line says before any box.
    ASSERT_TRUE(testing_support::esperaAte(
        [&] { return tela->edtprogresso->text() == QStringLiteral("ERP Disponível - Aguardando Retorno..."); }));
    const auto leiturasDoDtr = [&] {
        int n = 0;
        for (const QString& p : plc.requests()) n += p == QLatin1StringView("READ Linha01.PLC.DTR");
        return n;
    };
    // Past the first polls, which say once how data-ready is looked at.
    ASSERT_TRUE(testing_support::esperaAte([&] { return leiturasDoDtr() >= 3; }));
    testing_support::serveEventos(0);
    const int antes = leiturasDoDtr();
    const QString log = tela->mmMonitorar->toPlainText();
    ASSERT_TRUE(testing_support::esperaAte([&] { return leiturasDoDtr() >= antes + 10; }));
    testing_support::serveEventos(0);
    EXPECT_EQ(tela->mmMonitorar->toPlainText(), log);
    ASSERT_TRUE(para());
}

TEST_P(AsuanTest, LeituraDiretaDasTags) {
    TThreadLeitura t(*tela, tela->edtprogresso);
    ASSERT_FALSE(t.FalhaConfiguracao());
    t.FIntervaloLeituraPLC = 0;
    t.FIntervaloFalhaPLC = 0;

    // Data-ready low: nothing, and no data tag is read.
    plc.clearRequests();
    EXPECT_EQ(t.LeituraPLC(), QString());
    EXPECT_EQ(t.vERRO, QString());
    EXPECT_EQ(leiturasDeDados(), 0);

    plc.setTag(QStringLiteral("Linha01.PLC.DSR"), QStringLiteral("1"));
    plc.enqueue(sim::PlcBox{kCaixa1, {{5, QString()}}});  // an empty tag adds no character
    ASSERT_TRUE(testing_support::esperaAte([&] { return plc.tag(QStringLiteral("Linha01.PLC.DTR")) == QLatin1StringView("1"); }));
    const QString lida = t.LeituraPLC();
    EXPECT_EQ(lida, QString(kCaixa1).remove(5, 1));
    EXPECT_EQ(t.vERRO, QString());
    // The same string again is no new box.
    t.FStringAnterior = lida;
    EXPECT_EQ(t.LeituraPLC(), QString());
    EXPECT_EQ(t.vERRO, QString());

    // A character tag that is not a number.
    plc.setTag(QStringLiteral("Linha01.PLC.Dados[3]"), QStringLiteral("abc"));
    EXPECT_EQ(t.LeituraPLC(), QString());
    EXPECT_EQ(t.vERRO, kErro9997);
    plc.setTag(QStringLiteral("Linha01.PLC.Dados[3]"), QStringLiteral("300"));
    EXPECT_EQ(t.LeituraPLC(), QString());
    EXPECT_EQ(t.vERRO, kErro9997);

    // A server that keeps silent: the read fails within the library's timeout. The outage is
    // one event, not a box per poll: one row, the link down, no error on the read.
    EXPECT_TRUE(t.EnlaceOPCPronto());
    const int linhas9996 = linhasLog(kErro9996);
    plc.setSilent(true);
    for (int poll = 0; poll < 2; ++poll) {
        EXPECT_EQ(t.LeituraPLC(), QString());
        EXPECT_EQ(t.vERRO, QString());
    }
    EXPECT_FALSE(t.EnlaceOPCPronto());
    EXPECT_EQ(linhasLog(kErro9996), linhas9996 + 1);
    // Back, after the connection was dropped: the library connects again by itself.
    plc.setSilent(false);
    plc.dropConnections();
    plc.setTag(QStringLiteral("Linha01.PLC.Dados[3]"), QStringLiteral("49"));
    t.FStringAnterior.clear();
    EXPECT_FALSE(t.LeituraPLC().isEmpty());
    EXPECT_EQ(t.vERRO, QString());
    EXPECT_TRUE(t.EnlaceOPCPronto());
    EXPECT_EQ(linhasLog(kErro9996), linhas9996 + 1);
    t.DesconectarThread();
    EXPECT_EQ(t.myconnectionhandle, -1);
}

TEST_P(AsuanTest, FalhasDeLeituraNaoPrendemAThreadEAParadaSempreTermina) {
    plc.enqueue(sim::PlcBox{kCaixa1, {{7, QStringLiteral("x")}}});
    TThreadLeitura* t = inicia();
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(testing_support::esperaAte([&] { return caixas.total() >= 1; }));
    EXPECT_EQ(caixas.erros.first(), kErro9997);
    EXPECT_EQ(caixas.linhas.first(), QString());
    plc.setSilent(true);
    plc.clearRequests();
    // Blocked in a read that times out, once it asked what the server will not answer.
    ASSERT_TRUE(testing_support::esperaAte([&] { return !plc.requests().isEmpty(); }));
    ASSERT_TRUE(para());
    EXPECT_FALSE(station::ThreadLeitura);
    EXPECT_EQ(tela->btnInicio->text(), QStringLiteral("Iniciar"));
}

TEST_P(AsuanTest, ServidorDivergenteAvisaEParaSemPrenderATela) {
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.PARAMETRO_BALANCA SET PLC_TAG_SERVER = 'Outro.Servidor'"));
    QPointer<TThreadLeitura> t = inicia();
    ASSERT_TRUE(testing_support::esperaAte([&] { return t.isNull() && !respostas.messages.isEmpty(); }));
    ASSERT_EQ(respostas.messages.size(), 1);
    EXPECT_EQ(respostas.messages[0].caption, QStringLiteral(".:: Advertência ::."));
    EXPECT_EQ(respostas.messages[0].text, kErro9995);
    EXPECT_EQ(respostas.messages[0].icon, platform::ui::Icon::Warning);
    // The server answered and refused: the line stops with its one row; no item is tried.
    EXPECT_EQ(linhasLog(kErro9995), 1);
    EXPECT_EQ(linhasLog(kErro9996), 0);
    EXPECT_TRUE(itensRegistrados().isEmpty());
    EXPECT_EQ(tela->btnInicio->text(), QStringLiteral("Iniciar"));
    EXPECT_EQ(tela->edtprogresso->text(), QStringLiteral("Parado"));
    EXPECT_FALSE(tela->TimerThread->isActive());
}

TEST_P(AsuanTest, TagDeDadosDesconhecidaGravaERROR_9993EPulaOsDemaisItens) {
    plc.removeTag(QStringLiteral("Linha01.PLC.Dados[5]"));
    QPointer<TThreadLeitura> t = inicia();
    ASSERT_TRUE(testing_support::esperaAte([&] { return t.isNull(); }));
    const QStringList itens = itensRegistrados();
    ASSERT_EQ(itens.size(), 8);
    EXPECT_EQ(itens.last(), QStringLiteral("Linha01.PLC.Dados[5]"));
    EXPECT_EQ(linhasLog(kErro9996), 1);
    EXPECT_EQ(linhasLog(kErro9993), 1);
    EXPECT_EQ(plant.scalar(QStringLiteral("SELECT ID_LINHA_PRODUCAO FROM TORVA_PCP.PRODUCAO_AUTOMATICA WHERE MENSAGEM_ERRO = :1"),
                           {kErro9993})
                  .toInt(),
              1);
    ASSERT_TRUE(testing_support::esperaAte([&] { return t.isNull(); }));
    EXPECT_EQ(tela->btnInicio->text(), QStringLiteral("Iniciar"));
    EXPECT_EQ(caixas.total(), 0);
}

TEST_P(AsuanTest, LinhaSemImprimeEtiquetaErroNaoCriaThread) {
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.LINHA_PRODUCAO SET IMPRIME_ETIQUETA_ERRO = NULL WHERE ID_LINHA_PRODUCAO = 1"));
    QStringList erros;
    platform::ui::setExceptionHandler([&](QObject*, const std::exception& e) { erros << platform::messageOf(e); });
    tela.reset();
    tela = std::make_unique<TF_ProducaoAutomatizada>();
    tela->show();
    escolheLinha(1);
    tela->btnInicio->click();
    platform::ui::setExceptionHandler({});
    EXPECT_EQ(erros.size(), 1);
    EXPECT_FALSE(station::ThreadLeitura);
    EXPECT_EQ(tela->btnInicio->text(), QStringLiteral("Iniciar"));
    EXPECT_TRUE(tela->DBLookupComboBox1->isEnabled());
    EXPECT_EQ(plc.connections(), 0);
}

TEST_P(AsuanTest, RenovacaoPeriodicaTrocaAThreadPorUmaNova) {
    plc.enqueue(kCaixa1);
    QPointer<TThreadLeitura> primeira = inicia();
    ASSERT_TRUE(primeira);
    ASSERT_TRUE(testing_support::esperaAte([&] { return caixas.total() == 1; }));
    tela->TimerThread->setInterval(200);
    tela->TimerThread->start();
    ASSERT_TRUE(testing_support::esperaAte([&] { return station::ThreadLeitura != primeira; }));
    tela->TimerThread->setInterval(1500000);
    ASSERT_TRUE(testing_support::esperaAte([&] { return primeira.isNull(); }));
    ASSERT_TRUE(testing_support::esperaAte([&] { return station::ThreadLeitura && station::ThreadLeitura->isRunning(); }));
    EXPECT_EQ(tela->btnInicio->text(), QStringLiteral("Parar"));
    EXPECT_TRUE(tela->TimerThread->isActive());
    // Set up afresh.
    EXPECT_TRUE(testing_support::esperaAte([&] { return itensRegistrados().count(QStringLiteral("Linha01.PLC.DSR")) >= 2; }));
    plc.enqueue(kCaixa2);
    ASSERT_TRUE(testing_support::esperaAte([&] { return caixas.total() == 2; }));
    EXPECT_EQ(caixas.linhas.last(), kCaixa2);
    EXPECT_TRUE(para());
}

TEST_P(AsuanTest, FecharATelaComAThreadAindaTerminandoNaoDeixaNadaParaTras) {
    TThreadLeitura* t = inicia();
    ASSERT_NE(t, nullptr);
    tela->ControlaProcesso(0);
    EXPECT_TRUE(tela->close());
    tela.reset();  // waits for the ending thread; its end handler finds no screen
    EXPECT_TRUE(testing_support::esperaAte([] { return station::ThreadLeitura.isNull(); }));
}

INSTANTIATE_ON_BOTH_BACKENDS(AsuanTest);

}  // namespace
}  // namespace station_test
