// A reader-and-scale line: the barcode reader and the scale on pseudo-terminals (or
// the scale on TCP), read by the real reader thread.
#include "devices/U_RotinaBalanca.h"
#include "platform/ports/ComPort.h"
#include "platform/ports/PortNames.h"
#include "platform/ports/Sockets.h"
#include "platform/ui/Application.h"
#include "sim/core/BarcodeReaderSim.h"
#include "sim/core/ScaleSimulator.h"
#include "sim/core/SimHost.h"
#include "station/StationFixture.h"
#include "support/ApelidosDePorta.h"
#include "support/DeviceRows.h"

#include <QCheckBox>
#include <QPlainTextEdit>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace station_test {
namespace {

using sim::BarcodeReaderSim;
using station::kErro0001;
using station::kErro0002;
using station::kErro0004;
using station::kErro0014;
using station::kErro0019;

struct Leituras {
    std::mutex m;
    QList<std::pair<QString, QString>> itens;  // line string, error
    void anota(const TThreadLeitura& t) {
        std::lock_guard l(m);
        itens.append({t.FRetorno, t.vERRO});
    }
    int total() {
        std::lock_guard l(m);
        return static_cast<int>(itens.size());
    }
    std::pair<QString, QString> at(int i) {
        std::lock_guard l(m);
        return itens.at(i);
    }
};

sim::ScaleOptions balancaSerial() {
    sim::ScaleOptions o;
    o.weightKg = 21.35;
    o.intervalMs = 60;
    return o;
}

class LeitorBalancaTest : public StationBothTest {
protected:
    sim::SimHost<BarcodeReaderSim> leitor;
    std::unique_ptr<sim::SimHost<sim::SerialScaleSim>> balanca = std::make_unique<sim::SimHost<sim::SerialScaleSim>>(balancaSerial());
    Leituras leituras;

    void SetUp() override {
        StationBothTest::SetUp();
        ASSERT_TRUE(leitor.started());
        ASSERT_TRUE(balanca->started());
        platform::ports::setPortAlias(QStringLiteral("COM2"), leitor->slavePath());
        platform::ports::setPortAlias(QStringLiteral("COM3"), (*balanca)->slavePath());
        // Long enough for a loaded machine to deliver a few frames inside every window.
        plant.exec(QStringLiteral("UPDATE TORVA_PCP.LINHA_PRODUCAO SET TIMEOUT_PESAGEM = 1000 WHERE ID_LINHA_PRODUCAO = 4"));
        tela->ProcessaCaixaThread = [this](TThreadLeitura& t) {
            leituras.anota(t);
            t.ProcessaCaixaPadrao();
        };
        escolheLinha(4);
    }
    void TearDown() override {
        StationBothTest::TearDown();
        testing_support::esqueceApelidosCom();
    }

    /// Scans a code until the station takes it, as an operator scans again: a code read
    /// while the station is not yet waiting for one is discarded by design.
    /// `aoPesar` runs once the weighing window is open, before the box is answered.
    bool leCodigo(const QString& codigo, int janelaMs = 5000, const std::function<void()>& aoPesar = {}) {
        const int antes = leituras.total();
        const auto lida = [&] { return leituras.total() > antes; };
        for (int n = 0; n * 1000 < janelaMs; ++n) {
            leitor->sendCode(codigo);
            // Taken once the weighing starts (status "Lendo Peso..."): never scanned twice then.
            if (testing_support::esperaAte(
                    [&] { return lida() || tela->edtprogresso->text() == QStringLiteral("Lendo Peso..."); }, 1000)) {
                if (aoPesar) aoPesar();
                return testing_support::esperaAte(lida, 10000);
            }
        }
        return false;
    }
};

TEST_P(LeitorBalancaTest, CodigoDoLeitorCompletadoComOPesoDaJanelaDePesagem) {
    TThreadLeitura* t = inicia();
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->ComPortLeitor && t->ComPortLeitor->Connected());
    ASSERT_TRUE(t->ComPortBalanca && t->ComPortBalanca->Connected());
    EXPECT_EQ(t->parametroPeriferico.TipoRotinaBalanca, QStringLiteral("G"));
    EXPECT_EQ(t->objBalanca->TamanhoPeso(), 7);
    EXPECT_TRUE(respostas.messages.isEmpty());

    const QString codigo = BarcodeReaderSim::composeCode(10102, 400001, 12);
    ASSERT_TRUE(leCodigo(codigo));
    EXPECT_EQ(leituras.at(0), std::make_pair(codigo + QStringLiteral("21350g"), QString()));
    EXPECT_EQ(t->vLinhaProducao, 4);
    EXPECT_EQ(t->vLimite, 1000);
    EXPECT_FALSE(t->pesagemAtiva);

    // The next box weighs something else; the code is taken once per box. It is sent
    // once the station says it waits again (the ports are emptied after each read).
    ASSERT_TRUE(testing_support::esperaAte(
        [&] { return tela->edtprogresso->text() == QStringLiteral("ERP Disponível - Aguardando..."); }));
    (*balanca)->setWeight(8.5);
    ASSERT_TRUE(leCodigo(BarcodeReaderSim::composeCode(10104, 400003, 3)));
    EXPECT_TRUE(leituras.at(1).first.endsWith(QStringLiteral("8500g"))) << leituras.at(1).first.toStdString();
    // The first code scanned once more is the next reading: nothing else came between.
    ASSERT_TRUE(testing_support::esperaAte(
        [&] { return tela->edtprogresso->text() == QStringLiteral("ERP Disponível - Aguardando..."); }));
    ASSERT_TRUE(leCodigo(codigo));
    ASSERT_EQ(leituras.total(), 3);
    EXPECT_TRUE(leituras.at(2).first.startsWith(codigo)) << leituras.at(2).first.toStdString();

    ASSERT_TRUE(para());
    EXPECT_TRUE(testing_support::esperaAte([&] { return !tela->ComPortLeitor->findChild<platform::ports::TComPort*>()->Connected(); }));
}

// A box is weighed only by a frame that arrives and decodes inside its own window. The
// scale here says only what each case makes it say, again and again while the case lasts.
TEST_P(LeitorBalancaTest, SoUmQuadroLidoNaPropriaJanelaPesaACaixa) {
    // No error labels: a label job of a rejected box runs on while the next box is weighed.
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.LINHA_PRODUCAO SET IMPRIME_ETIQUETA_ERRO = 0 WHERE ID_LINHA_PRODUCAO = 4"));
    sim::ScaleOptions mudo = balancaSerial();
    mudo.request = "nunca pedido";  // answers requests only, and none comes: silent by itself
    balanca = std::make_unique<sim::SimHost<sim::SerialScaleSim>>(mudo);
    ASSERT_TRUE(balanca->started());
    platform::ports::setPortAlias(QStringLiteral("COM3"), (*balanca)->slavePath());
    const sim::ScaleFrameLayout demo;
    auto quadro = [](const char* corpo, int tamanho = 12) {
        return QByteArray("\x02") + QByteArray(corpo, tamanho) + QByteArray("\x03");
    };
    // What the scale repeats now (empty: silent), from a thread of its own so that it keeps
    // talking whatever the test's thread is doing.
    struct Repete {
        explicit Repete(sim::SerialScaleSim& b) : balanca(b) {}
        sim::SerialScaleSim& balanca;
        std::mutex m;
        QByteArray quadro;
        std::atomic<bool> fim{false};
        std::thread t{[this] {
            while (!fim) {
                {
                    // Sent under the lock: once fala() returns, the old frame is not sent again.
                    std::lock_guard l(m);
                    if (!quadro.isEmpty()) balanca.sendRaw(quadro);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
            }
        }};
        void fala(const QByteArray& q) {
            std::lock_guard l(m);
            quadro = q;
        }
        ~Repete() {
            fim = true;
            t.join();
        }
    } falando{**balanca};

    const QString codigo = BarcodeReaderSim::composeCode(10102, 400002, 12);
    struct Caso {
        const char* nome;
        QByteArray antes;   // said once just before the box's code is read, then silence
        QByteArray janela;  // said all through the box's window
        QString stringPlc, erro;
    };
    const Caso casos[] = {
        {"a negative reading", {}, quadro("E-015.000 kg"), codigo + QStringLiteral("-15000g"), kErro0002},
        {"a zero reading", {}, demo.frame(0, true), codigo + QStringLiteral("0g"), kErro0002},
        {"only frames it cannot read", {}, quadro("E 01A.350 kg"), codigo, kErro0002},
        {"a frame with a NUL", {}, quadro("E 0\0" "5.350 kg"), codigo, kErro0002},
        {"a frame from before the window", demo.frame(17.5, true), {}, codigo, kErro0002},
    };

    TThreadLeitura* t = inicia();
    ASSERT_NE(t, nullptr);
    const auto ultimo = [&](const char* coluna) {
        return plant
            .scalar(QStringLiteral("SELECT %1 FROM TORVA_PCP.PRODUCAO_AUTOMATICA ORDER BY ID_PRODUCAO_AUTOMATICA DESC LIMIT 1")
                        .arg(QLatin1StringView(coluna)))
            .toString();
    };
    const auto pesa = [&](const QString& caixa) {
        const int antes = plant.count(QStringLiteral("TORVA_PCP.PRODUCAO_AUTOMATICA"));
        return leCodigo(caixa) && testing_support::esperaAte([&] {
                   return plant.count(QStringLiteral("TORVA_PCP.PRODUCAO_AUTOMATICA")) > antes &&
                          tela->edtprogresso->text() == QStringLiteral("ERP Disponível - Aguardando...");
               });
    };
    // A box the scale reads well: the decoder now holds 15,35 kg.
    falando.fala(demo.frame(15.35, true));
    const QString primeira = BarcodeReaderSim::composeCode(10102, 400001, 12);
    ASSERT_TRUE(pesa(primeira));
    ASSERT_EQ(ultimo("STRING_PLC"), primeira + QStringLiteral("15350g"));

    // Says a frame once and waits until the station has read it, and so all said before it.
    const auto dizEEspera = [&](const QByteArray& q) {
        (*balanca)->sendRaw(q);
        const QString corpo = QString::fromLatin1(q.mid(1, q.size() - 2)).trimmed();
        return testing_support::esperaAte([&] { return tela->vRetornoComPortBalanca.get().contains(corpo); });
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        falando.fala({});
        // Nothing the scale said for the last box may still be on its way into this one.
        ASSERT_TRUE(dizEEspera(quadro("E MARCA.FIM ")));
        if (!c.antes.isEmpty()) {
            ASSERT_TRUE(dizEEspera(c.antes));
        }
        falando.fala(c.janela);
        ASSERT_TRUE(pesa(codigo));
        EXPECT_EQ(ultimo("STRING_PLC"), c.stringPlc);
        EXPECT_EQ(ultimo("MENSAGEM_ERRO"), c.erro);
    }
    falando.fala({});
    ASSERT_TRUE(para());
}

TEST_P(LeitorBalancaTest, ErrosDoCodigoLidoAntesDaPesagem) {
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.PRE_ETIQUETA SET ID_LINHA_PRODUCAO = 2 WHERE ID_PRE_ETIQUETA = 400004"));
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.LINHA_PRODUCAO SET ATIVA = 0 WHERE ID_LINHA_PRODUCAO = 2"));
    TThreadLeitura t(*tela, tela->edtprogresso);
    const QString curto = BarcodeReaderSim::composeCode(10102, 400001, 12).left(24);
    struct Caso {
        QString codigo, linha, erro;
    };
    const QList<Caso> casos{
        {curto, QStringLiteral("00000000000000000000000000000g"), kErro0019 + QStringLiteral(": ") + curto},
        {curto + QStringLiteral("%%"), QStringLiteral("00000000000000000000000000000g"),
         kErro0019 + QStringLiteral(": ") + curto + QStringLiteral("%%")},
        {BarcodeReaderSim::composeCode(10102, 0, 12), BarcodeReaderSim::composeCode(10102, 0, 12), kErro0001},
        {BarcodeReaderSim::composeCode(10102, 499999, 12), BarcodeReaderSim::composeCode(10102, 499999, 12), kErro0004},
        {QStringLiteral("000010102ABCDEFGHIJR1012%"), QStringLiteral("000010102ABCDEFGHIJR1012%"), kErro0004},
        {BarcodeReaderSim::composeCode(10104, 400004, 12), BarcodeReaderSim::composeCode(10104, 400004, 12), kErro0014},
    };
    for (const Caso& c : casos) {
        t.ZeraVariaveisThread();
        tela->vRetornoComPortLeitor.put(c.codigo);
        EXPECT_EQ(t.LeituraPLC(), c.linha) << c.codigo.toStdString();
        EXPECT_EQ(t.vERRO, c.erro) << c.codigo.toStdString();
    }
    EXPECT_FALSE(t.pesagemAtiva);
}

TEST_P(LeitorBalancaTest, BalancaMudaNaoDaPesoEInstavelDaOUltimoPesoEAParadaInterrompeAEspera) {
    balanca.reset();  // a scale that never answers
    platform::ports::setPortAlias(QStringLiteral("COM3"), QStringLiteral("/nao/existe/COM3"));
    TThreadLeitura* t = inicia();
    ASSERT_NE(t, nullptr);
    const QString codigo = BarcodeReaderSim::composeCode(10102, 400001, 12);
    ASSERT_TRUE(leCodigo(codigo));
    EXPECT_EQ(leituras.at(0), std::make_pair(codigo, kErro0002));
    // Stopping while the thread waits for the next code ends it at once.
    ASSERT_TRUE(para());
}

TEST_P(LeitorBalancaTest, BalancaQueNuncaEstabilizaAindaDaOPesoDaJanela) {
    (*balanca)->setOscillating(true);
    TThreadLeitura* t = inicia();
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(leCodigo(BarcodeReaderSim::composeCode(10102, 400001, 12)));
    EXPECT_TRUE(leituras.at(0).second.isEmpty());
    EXPECT_TRUE(leituras.at(0).first.endsWith(u'g'));
    EXPECT_FALSE(t->objBalanca->PesoEstavel());
    ASSERT_TRUE(para());
}

// The same serial scale with stable weights asked: the box is rejected, its weighing says
// the weight never settled, and each frame of the window counts once.
TEST_P(LeitorBalancaTest, BalancaQueNuncaEstabilizaComSomentePesoEstavelRejeitaACaixa) {
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.PARAMETRO_BALANCA_ITEM SET SOMENTE_PESO_ESTAVEL = 1 WHERE ID_PARAMETRO_BALANCA_ITEM = 11"));
    (*balanca)->setOscillating(true);
    TThreadLeitura* t = inicia();
    ASSERT_NE(t, nullptr);
    const int quadrosAntes = (*balanca)->framesSent();
    ASSERT_TRUE(leCodigo(BarcodeReaderSim::composeCode(10102, 400001, 12)));
    EXPECT_EQ(leituras.at(0).second, kErro0002);
    ASSERT_TRUE(testing_support::esperaAte([&] { return plant.count(QStringLiteral("TORVA_PCP.PESAGEM_CAIXA")) == 1; }));
    const QStringList pesagem = plant.rows(QStringLiteral("SELECT RESULTADO, ESTAVEL, QUANTIDADE_ESTAVEIS, QUANTIDADE_LEITURAS, "
                                                          "PORTA_BALANCA FROM TORVA_PCP.PESAGEM_CAIXA"));
    ASSERT_EQ(pesagem.size(), 1);
    EXPECT_TRUE(pesagem[0].startsWith(QStringLiteral("NAO_ESTABILIZOU|0|0|"))) << pesagem[0].toStdString();
    EXPECT_TRUE(pesagem[0].endsWith(QStringLiteral("|COM3"))) << pesagem[0].toStdString();
    const int lidas = pesagem[0].section(u'|', 3, 3).toInt();
    EXPECT_GT(lidas, 0);
    EXPECT_LE(lidas, (*balanca)->framesSent() - quadrosAntes);
    ASSERT_TRUE(para());
}

// The day changes on the station's clock while the box is on the scale: the window
// still closes and weighs the box.
TEST_P(LeitorBalancaTest, JanelaDePesagemAtravessandoAMeiaNoiteTerminaEPesaACaixa) {
    relogio.freeze(platform::DateTime::fromDate(2026, 12, 15, 23, 59, 59, 500));
    TThreadLeitura* t = inicia();
    ASSERT_NE(t, nullptr);
    const QString codigo = BarcodeReaderSim::composeCode(10102, 400001, 12);
    ASSERT_TRUE(leCodigo(codigo, 5000, [this] { relogio.freeze(platform::DateTime::fromDate(2026, 12, 16, 0, 0, 0, 200)); }));
    EXPECT_EQ(leituras.at(0), std::make_pair(codigo + QStringLiteral("21350g"), QString()));
    EXPECT_FALSE(t->pesagemAtiva);
    ASSERT_TRUE(para());
}

TEST_P(LeitorBalancaTest, BalancaEmRedeNaoAbrePortaSerialDeBalanca) {
    sim::ScaleOptions o;
    o.weightKg = 12.5;
    o.intervalMs = 60;
    sim::SimHost<sim::NetworkScaleSim> rede(o, 0);
    ASSERT_TRUE(rede.started());
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.PARAMETRO_BALANCA_ITEM SET PADRAO = 1 - PADRAO"));
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.PARAMETRO_BALANCA_ITEM SET IP_PORTA = :1 WHERE ID_PARAMETRO_BALANCA_ITEM = 12"),
               {rede->port()});
    TThreadLeitura* t = inicia();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(respostas.messages.isEmpty()) << respostas.messages.value(0).text.toStdString();
    EXPECT_EQ(t->parametroPeriferico.balancaComunicacao, QStringLiteral("I"));
    EXPECT_TRUE(t->ssClientBalanca->Active());
    EXPECT_TRUE(t->ComPortLeitor->Connected());
    EXPECT_FALSE(t->ComPortBalanca->Connected());

    const QString codigo = BarcodeReaderSim::composeCode(10102, 400002, 12);
    ASSERT_TRUE(leCodigo(codigo));
    EXPECT_EQ(leituras.at(0), std::make_pair(codigo + QStringLiteral("12500g"), QString()));
    ASSERT_TRUE(para());
}

// How the box moved on the scale during its window, with stable weights asked or not.
// Not asked: the window's last weight, as it always was. Asked: the last stable weight,
// never a negative or an overloaded one; a window without one rejects the box and says
// why. Each box has its weighing row. The network scale hands every frame of a course to
// the window, in order, sent at once when the window opens.
TEST_P(LeitorBalancaTest, JanelaDePesagemComESemSomentePesoEstavel) {
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.LINHA_PRODUCAO SET IMPRIME_ETIQUETA_ERRO = 0 WHERE ID_LINHA_PRODUCAO = 4"));
    sim::ScaleOptions silenciosa;
    silenciosa.request = "nunca pedido";  // says only what a course makes it say
    sim::SimHost<sim::NetworkScaleSim> rede(silenciosa, 0);
    ASSERT_TRUE(rede.started());
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.PARAMETRO_BALANCA_ITEM SET PADRAO = 1 - PADRAO"));
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.PARAMETRO_BALANCA_ITEM SET IP_PORTA = :1 WHERE ID_PARAMETRO_BALANCA_ITEM = 12"),
               {rede->port()});
    tela->cbMonitorar->click();
    const sim::ScaleFrameLayout f;
    const auto movendo = [&](double kg) { return f.frame(kg, false); };
    const auto parado = [&](double kg) { return f.frame(kg, true); };
    struct Caso {
        const char* nome;
        QByteArray percurso;
        const char* pesoDesligado;  // grams recorded; empty: ERROR_0002
        const char* erroDesligado;
        const char* resultadoDesligado;
        const char* pesoLigado;
        const char* resultadoLigado;
        QString monitorLigado;  // what the monitor says of a box without a weight
    };
    const Caso casos[] = {
        {"swings then settles", movendo(14.2) + movendo(15.3) + parado(15.0) + parado(15.0), "15000", "", "ESTAVEL", "15000",
         "ESTAVEL", {}},
        {"swings to the end", parado(0.0) + movendo(14.2) + movendo(15.3) + movendo(14.734), "14734", "", "INSTAVEL", nullptr,
         "NAO_ESTABILIZOU",
         QStringLiteral("Peso não estabilizou na janela de pesagem: último valor instável %1 kg (4 leituras, 1 estáveis)")
             .arg(devices::NumeroParaTexto(14.734))},
        {"settles then swings again", movendo(14.2) + parado(15.0) + movendo(15.3) + movendo(14.734), "14734", "", "INSTAVEL",
         "15000", "ESTAVEL", {}},
        {"overload", parado(15.0) + parado(999.999), "999999", "ERROR_0009", "ESTAVEL", "15000", "ESTAVEL", {}},
        {"overload to the end", movendo(15.1) + parado(999.999), "999999", "ERROR_0009", "ESTAVEL", nullptr, "NAO_ESTABILIZOU",
         QStringLiteral("Balança em sobrecarga até o fim da janela de pesagem")},
        {"below zero", QByteArray("\x02" "E-001.000 kg" "\x03"), "-1000", "ERROR_0002", "ESTAVEL", nullptr, "NAO_ESTABILIZOU",
         QStringLiteral("Peso negativo até o fim da janela de pesagem: -1 kg")},
    };

    int preEtiqueta = 400100;
    for (const bool somenteEstavel : {false, true}) {
        plant.exec(QStringLiteral("UPDATE TORVA_PCP.PARAMETRO_BALANCA_ITEM SET SOMENTE_PESO_ESTAVEL = :1 WHERE ID_PARAMETRO_BALANCA_ITEM = 12"),
                   {somenteEstavel ? 1 : 0});
        TThreadLeitura* t = inicia();
        ASSERT_NE(t, nullptr);
        for (const Caso& c : casos) {
            SCOPED_TRACE(std::string(c.nome) + (somenteEstavel ? " (stable weights only)" : ""));
            ++preEtiqueta;
            plant.exec(QStringLiteral("INSERT INTO TORVA_PCP.PRE_ETIQUETA (ID_PRE_ETIQUETA, ID_LINHA_PRODUCAO, SEQUENCIAL_PRODUTO, "
                                      "ID_TABELA_PCP) VALUES (:1, 4, 2, 1004)"),
                       {preEtiqueta});
            const QString codigo = BarcodeReaderSim::composeCode(10102, preEtiqueta, 12);
            const int antes = leituras.total();
            ASSERT_TRUE(testing_support::esperaAte(
                [&] { return tela->edtprogresso->text() == QStringLiteral("ERP Disponível - Aguardando..."); }));
            ASSERT_TRUE(leCodigo(codigo, 5000, [&] { rede->sendRaw(c.percurso); }));
            ASSERT_EQ(leituras.total(), antes + 1);
            const char* peso = somenteEstavel ? c.pesoLigado : c.pesoDesligado;
            const QString erro = !peso ? kErro0002 : somenteEstavel ? QString() : QString::fromLatin1(c.erroDesligado);
            // A box rejected by its reading is recorded without its pre-label: found by its line string.
            ASSERT_TRUE(testing_support::esperaAte([&] {
                return plant.count(QStringLiteral("TORVA_PCP.PRODUCAO_AUTOMATICA"), QStringLiteral("STRING_PLC LIKE '%1%'").arg(codigo)) > 0;
            }));
            const QStringList registro = plant.rows(
                QStringLiteral("SELECT pa.STRING_PLC, pa.MENSAGEM_ERRO, p.RESULTADO, p.QUANTIDADE_LEITURAS FROM TORVA_PCP.PRODUCAO_AUTOMATICA pa "
                               "LEFT JOIN TORVA_PCP.PESAGEM_CAIXA p ON p.ID_PRODUCAO_AUTOMATICA = pa.ID_PRODUCAO_AUTOMATICA "
                               "WHERE pa.STRING_PLC LIKE :1"),
                {codigo + u'%'});
            const QString mensagem = erro.isEmpty() ? QStringLiteral("Gerado Lote Entrada") : erro;
            EXPECT_EQ(registro.value(0).section(u'|', 0, 0), codigo + (peso ? QString::fromLatin1(peso) + u'g' : QString()));
            EXPECT_TRUE(registro.value(0).section(u'|', 1, 1).startsWith(mensagem)) << registro.value(0).toStdString();
            EXPECT_EQ(registro.value(0).section(u'|', 2),
                      QStringLiteral("%1|%2").arg(QLatin1StringView(somenteEstavel ? c.resultadoLigado : c.resultadoDesligado))
                          .arg(c.percurso.count('\x02')));
            if (somenteEstavel && !c.monitorLigado.isEmpty()) {
                EXPECT_TRUE(testing_support::esperaAte([&] { return tela->mmMonitorar->toPlainText().contains(c.monitorLigado); }))
                    << tela->mmMonitorar->toPlainText().right(600).toStdString();
            }
        }
        ASSERT_TRUE(para());
    }
}

// Stable weights asked of a scale that can never call a weight stable: the station does
// not start, and says why, rather than reject every box.
TEST_P(LeitorBalancaTest, SomentePesoEstavelSemMetodoDeEstabilidadeRecusaOInicio) {
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.PARAMETRO_BALANCA_ITEM SET SOMENTE_PESO_ESTAVEL = 1, "
                              "UTILIZA_ESTABILIZACAO_BALANCA = 0, QUANTIDADE_VERIFICACAO_PESO = 0 WHERE ID_PARAMETRO_BALANCA_ITEM = 11"));
    tela->btnInicio->click();
    ASSERT_EQ(respostas.messages.size(), 1);
    EXPECT_TRUE(respostas.messages[0].text.contains(QStringLiteral("somente peso estável"))) << respostas.messages[0].text.toStdString();
    EXPECT_EQ(respostas.messages[0].icon, platform::ui::Icon::Warning);
    EXPECT_FALSE(station::ThreadLeitura);
    EXPECT_EQ(tela->btnInicio->text(), QStringLiteral("Iniciar"));
    // The same scale counting equal readings starts.
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.PARAMETRO_BALANCA_ITEM SET QUANTIDADE_VERIFICACAO_PESO = 3 WHERE ID_PARAMETRO_BALANCA_ITEM = 11"));
    ASSERT_NE(inicia(), nullptr);
    ASSERT_TRUE(para());
}

TEST_P(LeitorBalancaTest, ComDuasPortasABalancaUsaOElementoDaListaNaPosicaoDoIndice) {
    // A second serial scale on COM1, not the default: COM1 sorts first, so COM3 is element 1.
    testing_support::addParametroBalancaItem(plant, 1,
                                             {{QStringLiteral("PADRAO"), 0},
                                              {QStringLiteral("COMUNICACAO"), QStringLiteral("S")},
                                              {QStringLiteral("PORTA"), QStringLiteral("COM1")}});
    TThreadLeitura* t = inicia();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->FListaDeBalanca->size(), 3);  // COM1, COM3 and the network item
    EXPECT_EQ(t->Q_Balanca->fieldByName(QStringLiteral("INDICE")).asInteger(), 1);
    EXPECT_EQ(t->ComPortBalanca.data(), t->ListaBalanca(1));
    EXPECT_EQ(t->ComPortBalanca->Port(), QStringLiteral("COM3"));
    EXPECT_TRUE(t->ComPortBalanca->Connected());
    EXPECT_EQ(t->parametroPeriferico.PortaComunicacao, QStringLiteral("COM3"));
    EXPECT_EQ(t->parametroPeriferico.id_parametro_balanca_item.toInt(), 11);
    EXPECT_THROW(t->ListaBalanca(3), platform::Error);
    ASSERT_TRUE(para());
}

TEST_P(LeitorBalancaTest, SemBalancaPadraoAvisaENaoIniciaNada) {
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.PARAMETRO_BALANCA_ITEM SET PADRAO = 0"));
    bool tratado = false;
    platform::ui::setExceptionHandler([&](QObject*, const std::exception&) { tratado = true; });
    tela->btnInicio->click();
    platform::ui::setExceptionHandler({});
    EXPECT_FALSE(tratado);  // a silent abort
    ASSERT_EQ(respostas.messages.size(), 1);
    EXPECT_EQ(respostas.messages[0].text, QStringLiteral("ATENÇÃO! Não existem balanças parametrizadas. Por favor verifique."));
    EXPECT_EQ(respostas.messages[0].icon, platform::ui::Icon::Warning);
    EXPECT_FALSE(station::ThreadLeitura);
    EXPECT_EQ(tela->btnInicio->text(), QStringLiteral("Iniciar"));
}

INSTANTIATE_ON_BOTH_BACKENDS(LeitorBalancaTest);

}  // namespace
}  // namespace station_test
