// Lines whose controller talks over TCP: the packing machine the station connects to
// ('Aplipack') and the conveyor that connects to the station ('Torfresma'), against
// their simulators and the real reader thread.
#include "platform/ports/Sockets.h"
#include "sim/core/ConveyorSim.h"
#include "sim/core/PackingMachineSim.h"
#include "station/StationFixture.h"
#include "station/U_ProducaoAutomatizada_Mensagem.h"
#include "support/Rede.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QTcpServer>
#include <mutex>

namespace station_test {
namespace {

using sim::PackingMachineSim;

struct Leituras {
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

class AplipackTest : public StationBothTest {
protected:
    PackingMachineSim maquina{PackingMachineSim::Config{50, "\r\n"}};
    Leituras leituras;
    quint16 porta = 0;

    void SetUp() override {
        StationBothTest::SetUp();
        porta = maquina.listen();
        ASSERT_NE(porta, 0);
        plant.exec(QStringLiteral("UPDATE TORVA_PCP.LINHA_PRODUCAO SET HOST_AUTOMATIZACAO = '127.0.0.1', "
                                  "PORT_AUTOMATIZACAO = :1 WHERE ID_LINHA_PRODUCAO = 2"),
                   {porta});
        tela->ProcessaCaixaThread = [this](TThreadLeitura& t) {
            leituras.anota(t);
            t.ProcessaCaixaPadrao();
        };
    }
};

TEST_P(AplipackTest, MensagensDaEmpacotadoraViramALinhaDaCaixa) {
    // The pre-label of a box on a line that is not running.
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.PRE_ETIQUETA SET ID_LINHA_PRODUCAO = 1 WHERE ID_PRE_ETIQUETA = 200003"));
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.LINHA_PRODUCAO SET ATIVA = 0 WHERE ID_LINHA_PRODUCAO = 1"));
    escolheLinha(2);
    TThreadLeitura* t = inicia();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(respostas.messages.isEmpty());
    ASSERT_TRUE(testing_support::esperaAte([&] { return maquina.clients() == 1; }));

    const QString boa = PackingMachineSim::mensagem(QStringLiteral("A200001"), 4, 8, 21.35);
    const QString naoLido = PackingMachineSim::naoLido();
    const QString desconhecida = PackingMachineSim::mensagem(QStringLiteral("Z999999"), 4, 8, 20.0);
    const QString semPeso = QStringLiteral("01A200002;000004008;00000");
    const QString linhaParada = PackingMachineSim::mensagem(QStringLiteral("A200003"), 5, 6, 24.1);
    // The last message, once read, says every one before it was read as often as it was going to be.
    const QString sentinela = QStringLiteral("xx");
    for (const QString& m : {boa, boa, naoLido, naoLido, desconhecida, semPeso, QStringLiteral("xx"), linhaParada, sentinela})
        maquina.enqueue(m);
    ASSERT_TRUE(testing_support::esperaAte([&] { return leituras.total() >= 9; }))
        << leituras.linhas.join(u'|').toStdString();
    // Every message is a box, a repeated one too: the cycle then finds its pre-label used.
    const QString composta = QStringLiteral("0000000040000200001R1008%21350g");
    EXPECT_EQ(leituras.linhas, (QStringList{composta, composta, naoLido, naoLido, desconhecida, semPeso,
                                            QStringLiteral("xx"), linhaParada, sentinela}));
    EXPECT_EQ(leituras.erros, (QStringList{QString(), QString(), station::kErro0023, station::kErro0023, station::kErro0004,
                                           station::kErro0002, station::kErro0001, station::kErro0014, station::kErro0001}));
    EXPECT_EQ(plant.count(QStringLiteral("TORVA_PCP.PRODUCAO_AUTOMATICA"), QStringLiteral("STRING_PLC = '%1'").arg(composta)), 2);
    EXPECT_TRUE(testing_support::esperaAte([&] {
        return tela->edtprogresso->text() == QStringLiteral("ERP Disponível - Aguardando Retorno Server Aplipack...");
    }));

    // A message cut in two on the wire is still one box, with its whole weight.
    maquina.sendSplit(PackingMachineSim::mensagem(QStringLiteral("A200002"), 4, 9, 19.87), 20);
    ASSERT_TRUE(testing_support::esperaAte([&] { return leituras.total() == 10; }));
    EXPECT_EQ(leituras.linhas.last(), QStringLiteral("0000000040000200002R1009%19870g"));

    // The packing machine goes away: nothing breaks, stop still ends the thread.
    maquina.dropClients();
    ASSERT_TRUE(testing_support::esperaAte([&] { return !t->ssClientAutomatizacao || !t->ssClientAutomatizacao->Active(); }));
    ASSERT_TRUE(para());
}

// A garbled field rejects the box with its field's error; the station goes on.
TEST_P(AplipackTest, CampoQueNaoEhNumeroRejeitaACaixaEAEstacaoSegue) {
    escolheLinha(2);
    QPointer<TThreadLeitura> t = inicia();
    ASSERT_TRUE(testing_support::esperaAte([&] { return maquina.clients() == 1; }));
    for (const char* m : {"01A200001;000004008;ab.cd", "01A200001;000004008;1e+03", "01A200001;000004008;-2.50",
                          "01A200001;0x0004008;21.35", "01A200001;00'--;008;21.35", "01A200001"})
        maquina.enqueue(QString::fromLatin1(m));
    maquina.enqueue(PackingMachineSim::mensagem(QStringLiteral("A200001"), 4, 8, 21.35));
    ASSERT_TRUE(testing_support::esperaAte([&] { return leituras.total() == 7; }, 10000));
    EXPECT_EQ(leituras.erros, (QStringList{station::kErro0002, station::kErro0002, station::kErro0002, station::kErro0001,
                                           station::kErro0001, station::kErro0001, QString()}));
    EXPECT_EQ(linhasLog(station::kErro0002), 3);
    EXPECT_EQ(linhasLog(station::kErro0001), 3);
    EXPECT_EQ(t.data(), station::ThreadLeitura.data());
    EXPECT_FALSE(tela->vErroThread);
    ASSERT_TRUE(para());
}

// A pause on the network inside a message, and two messages in one write: each box once.
TEST_P(AplipackTest, MensagemCortadaPorPausaEDuasNumaEscritaSaoUmaCaixaCada) {
    escolheLinha(2);
    ASSERT_NE(inicia(), nullptr);
    ASSERT_TRUE(testing_support::esperaAte([&] { return maquina.clients() == 1; }));
    maquina.sendSplit(PackingMachineSim::mensagem(QStringLiteral("A200001"), 4, 8, 21.35), 300);
    ASSERT_TRUE(testing_support::esperaAte([&] { return leituras.total() == 1; }));
    maquina.sendRaw((PackingMachineSim::mensagem(QStringLiteral("A200002"), 4, 9, 19.87) + QStringLiteral("\r\n") +
                     PackingMachineSim::mensagem(QStringLiteral("A200003"), 5, 6, 24.1) + QStringLiteral("\r\n"))
                        .toLatin1());
    // A message after them, once read, says none of them was read twice.
    maquina.enqueue(PackingMachineSim::naoLido());
    ASSERT_TRUE(testing_support::esperaAte([&] { return leituras.total() >= 4; }));
    EXPECT_EQ(leituras.linhas, (QStringList{QStringLiteral("0000000040000200001R1008%21350g"),
                                            QStringLiteral("0000000040000200002R1009%19870g"),
                                            QStringLiteral("0000000050000200003R1006%24100g"), PackingMachineSim::naoLido()}));
    ASSERT_TRUE(para());
}

TEST_P(AplipackTest, TodasComLinhaAplipackConectaNaPrimeiraDelas) {
    // The screen read the Aplipack lines when it opened, before the fixture moved the port.
    tela->Q_ValidaTodasLinhasAplipack.close();
    tela->Q_ValidaTodasLinhasAplipack.open();
    escolheLinha(0);
    TThreadLeitura* t = inicia();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->vEsteira, QStringLiteral("Aplipack"));
    EXPECT_TRUE(testing_support::esperaAte([&] { return maquina.clients() == 1; }));
    ASSERT_TRUE(para());
    EXPECT_TRUE(testing_support::esperaAte([&] { return maquina.clients() == 0; }));  // closed at stop
}

TEST_P(AplipackTest, EmpacotadoraForaDoArAvisaESegue) {
    const testing_support::PortaFechada foraDoAr;
    ASSERT_NE(foraDoAr.porta(), 0);
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.LINHA_PRODUCAO SET PORT_AUTOMATIZACAO = :1 WHERE ID_LINHA_PRODUCAO = 2"),
               {foraDoAr.porta()});
    escolheLinha(2);
    TThreadLeitura* t = inicia();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(respostas.messages.size(), 1);
    EXPECT_TRUE(respostas.messages[0].text.startsWith(QStringLiteral("Porta de Comunicação parametrizada \"127.0.0.1:")));
    EXPECT_EQ(respostas.messages[0].caption, QStringLiteral(".:: Advertência ::."));
    EXPECT_TRUE(t->isRunning());
    ASSERT_TRUE(para());
}

class TorfresmaTest : public StationBothTest {
protected:
    // Answers waited for as long as the conveyor itself waits: on a loaded machine a box takes a while.
    sim::ConveyorSim esteira{sim::ConveyorSim::Config{QStringLiteral("127.0.0.1"), 0, 20, 5000, {}}};
    Leituras leituras;

    void SetUp() override {
        StationBothTest::SetUp();
        // Any free port, which the station takes as it starts.
        plant.exec(QStringLiteral("UPDATE TORVA_PCP.LINHA_PRODUCAO SET PORT_AUTOMATIZACAO = 0 WHERE ID_LINHA_PRODUCAO = 3"));
        tela->ProcessaCaixaThread = [this](TThreadLeitura& t) {
            leituras.anota(t);
            t.ProcessaCaixaPadrao();
        };
        escolheLinha(3);
    }
};

TEST_P(TorfresmaTest, LinhasDaEsteiraChegamComoForamEnviadas) {
    tela->cbMonitorar->click();
    TThreadLeitura* t = inicia();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(respostas.messages.isEmpty());
    esteira.start(portaDaEstacao());
    esteira.connectAndVanish();  // a peer that connects and goes: nothing to read
    ASSERT_TRUE(testing_support::esperaAte([&] { return esteira.connected(); }));

    const QString l1 = QStringLiteral("0000000010000300001R1008%21350g");
    const QString l2 = QStringLiteral("0000000060000300002R1004%27400g");
    // The conveyor sends a box once the one before was answered: the last one's answer,
    // a repeat of l2, says all came, and came once.
    for (const QString& l : {l1, l1, l2, l2}) esteira.enqueue(l);
    ASSERT_TRUE(testing_support::esperaAte([&] { return esteira.answers().size() >= 4; }, 20000));
    EXPECT_EQ(leituras.linhas, (QStringList{l1, l1, l2, l2}));  // a repeated line string is a box too, and is answered
    EXPECT_EQ(leituras.erros, (QStringList{QString(), QString(), QString(), QString()}));
    EXPECT_EQ(esteira.answers().size(), 4);
    EXPECT_FALSE(esteira.answers().contains(QString()));

    // Cut in two on the wire, and noise that never ends: one box, nothing else. The box
    // follows once the noise was dropped and the silence after it ended the drop.
    esteira.sendRaw(QByteArray(5000, 'x'));
    ASSERT_TRUE(testing_support::esperaAte([&] {
        return tela->mmMonitorar->toPlainText().contains(QStringLiteral("Mensagem descartada: mais de 4000 caracteres"));
    }));
    ASSERT_TRUE(testing_support::serveAteOTimer(2 * station::TMontadorMensagem::TRegra{}.silencioMs));
    const QString l3 = QStringLiteral("0000000010000300003R1010%25000g");
    esteira.sendSplit(l3, 10);
    ASSERT_TRUE(testing_support::esperaAte([&] { return leituras.total() == 5; }));
    EXPECT_EQ(leituras.linhas.last(), l3);
    EXPECT_TRUE(tela->mmMonitorar->toPlainText().contains(QStringLiteral("Mensagem descartada: mais de 4000 caracteres")));

    const quint16 porta = portaDaEstacao();
    ASSERT_TRUE(para());
    QTcpServer depois;
    EXPECT_TRUE(testing_support::esperaAte([&] { return depois.listen(QHostAddress::Any, porta); }));  // freed at stop
}

TEST_P(TorfresmaTest, PortaOcupadaAvisaESegue) {
    QTcpServer ocupante;
    ASSERT_TRUE(ocupante.listen(QHostAddress::Any, 0));
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.LINHA_PRODUCAO SET PORT_AUTOMATIZACAO = :1 WHERE ID_LINHA_PRODUCAO = 3"),
               {ocupante.serverPort()});
    TThreadLeitura* t = inicia();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(respostas.messages.size(), 1);
    EXPECT_TRUE(respostas.messages[0].text.startsWith(QStringLiteral("Não foi possível abrir a porta de comunicação \"")));
    EXPECT_FALSE(respostas.messages[0].text.endsWith(u'"'));
    EXPECT_EQ(respostas.messages[0].icon, platform::ui::Icon::Warning);
    EXPECT_TRUE(t->isRunning());
    ASSERT_TRUE(para());
}

INSTANTIATE_ON_BOTH_BACKENDS(AplipackTest);
INSTANTIATE_ON_BOTH_BACKENDS(TorfresmaTest);

}  // namespace
}  // namespace station_test
