#pragma once
// The station screen on the demo plant database, shown offscreen on workstation
// ESTACAO01 at 07:00 of the demo day, with dialogs answered by a recorder.
#include "labels/U_GeraEtiquetaProducao.h"
#include "plantdb/PlantDatabase.h"
#include "platform/ports/Sockets.h"
#include "platform/ui/Dialogs.h"
#include "station/U_ProducaoAutomatizada.h"
#include "sim/core/ConveyorSim.h"
#include "sim/core/PlcTagServer.h"
#include "station/U_ProducaoAutomatizada_Thread.h"
#include "support/Ambiente.h"
#include "support/EventLoop.h"
#include "support/PlantDbFixture.h"
#include "support/RecordingResponder.h"
#include "support/RelogioAjustavel.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>

namespace station_test {

using station::TF_ProducaoAutomatizada;
using station::TThreadLeitura;

/// The demo plant's PLC line 1 on the tag server: its server name and tags.
inline sim::PlcTagServer::Config configDemo() {
    sim::PlcTagServer::Config c;
    c.servidor = QStringLiteral("Kepware.KEPServerEX.V6");
    c.tagDtr = QStringLiteral("Linha01.PLC.DTR");
    c.tagDsr = QStringLiteral("Linha01.PLC.DSR");
    c.tagDados = QStringLiteral("Linha01.PLC.Dados");
    return c;
}

class StationTest : public ::testing::Test {
protected:
    StationTest() = default;
    /// The demo plant of the given kind (a plant file or the plant server).
    explicit StationTest(testing_support::Backend backend) : plant(backend, true) {}
    /// The same, reached from a second session too.
    StationTest(testing_support::Backend backend, testing_support::PlantDb::Compartilhada compartilhada)
        : plant(backend, true, compartilhada) {}

    // The workstation the plant's parameters name; put back as it was for the next program's test.
    const testing_support::VariavelDeAmbiente estacao{"ClientName", "ESTACAO01"};
    testing_support::PlantDb plant{true};
    testing_support::RecordingResponder respostas;
    std::unique_ptr<platform::ui::ScopedResponder> escopo;
    /// The station's own clock, runs with the system's until a test moves it.
    testing_support::RelogioAjustavel relogio;
    std::unique_ptr<TF_ProducaoAutomatizada> tela;

    /// The demo station's printer, a file of this test's own: test programs run side by side.
    QTemporaryDir pastaImpressora;
    QString impressoraDemo() const { return pastaImpressora.filePath(QStringLiteral("zebra_estacao01.prn")); }

    void SetUp() override {
        plant.freezeClock(platform::DateTime::fromDate(2026, 12, 15, 7, 0, 0));
        plant.exec(QStringLiteral("UPDATE TORVA_PCP.PARAMETRO_BALANCA SET PORTA_IMPRESSORA_1 = :1"), {impressoraDemo()});
        escopo = std::make_unique<platform::ui::ScopedResponder>(respostas);
        tela = std::make_unique<TF_ProducaoAutomatizada>(nullptr, relogio);
        tela->show();
    }

    void TearDown() override {
        tela.reset();
        // A label job may outlive the screen; it must not outlive the clock it was handed.
        labels::TGeraEtiquetaTesteira::AguardaTodas(20000);
        testing_support::serveEventos(20);
        escopo.reset();
    }

    /// Chooses a line in the combo, as the operator does.
    void escolheLinha(int idLinha) {
        QComboBox* c = tela->DBLookupComboBox1;
        for (int i = 0; i < c->count(); ++i)
            if (c->itemData(i).toLongLong() == idLinha) {
                c->setCurrentIndex(i);
                emit c->activated(i);
                return;
            }
        FAIL() << "linha " << idLinha << " fora da lista";
    }

    /// Conveyor line 3 listening on `porta` (0: a free port the station picks, see
    /// portaDaEstacao), printing to the file `impressora` (error labels only when asked),
    /// chosen on the screen.
    void preparaLinhaEsteira(quint16 porta, const QString& impressora, bool etiquetaErro = false) {
        plant.exec(QStringLiteral("UPDATE TORVA_PCP.LINHA_PRODUCAO SET PORT_AUTOMATIZACAO = :1, IMPRIME_ETIQUETA_ERRO = :2 "
                                  "WHERE ID_LINHA_PRODUCAO = 3"),
                   {porta, etiquetaErro ? 1 : 0});
        plant.exec(QStringLiteral("UPDATE TORVA_PCP.PARAMETRO_BALANCA SET PORTA_IMPRESSORA_1 = :1"), {impressora});
        releLinhas();
    }

    /// The screen reads its lines and device parameters again, and line 3 is chosen again.
    void releLinhas() {
        tela->Q_ParametrosProducao.close();
        tela->Q_ParametrosProducao.open();
        // The screen read its lines when shown: read again, and chosen again.
        tela->Q_Empresa.close();
        tela->Q_Empresa.open();
        tela->DBLookupComboBox1->setCurrentIndex(-1);
        escolheLinha(3);
    }

    /// Resizes the window and lays it out for that size now: once the window system gave
    /// it the size, what a resize or a panel shown or hidden left pending (layout requests,
    /// the views' deferred layouts) is served and the window's layout activated.
    bool redimensiona(const QSize& tamanho) {
        tela->resize(tamanho);
        if (!testing_support::esperaAte([&] { return tela->size() == tamanho; })) return false;
        assenta();
        return true;
    }
    void assenta() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (QLayout* l = tela->layout()) l->activate();
    }

    /// Presses start and waits until the reader thread runs (or start failed).
    TThreadLeitura* inicia() {
        tela->btnInicio->click();
        TThreadLeitura* t = station::ThreadLeitura.data();
        if (t) testing_support::esperaAte([t] { return t->isRunning() || t->isFinished(); }, 2000);
        return t;
    }

    /// The port the running station listens on for its conveyor; 0 when it listens on none.
    static quint16 portaDaEstacao() {
        const TThreadLeitura* t = station::ThreadLeitura.data();
        return t && t->ssServerAutomatizacao ? static_cast<quint16>(t->ssServerAutomatizacao->ListeningPort()) : 0;
    }

    /// Starts the station on its conveyor line and connects the conveyor to the port it took.
    void iniciaComEsteira(sim::ConveyorSim& esteira) {
        ASSERT_NE(inicia(), nullptr);
        ASSERT_NE(portaDaEstacao(), 0);
        esteira.start(portaDaEstacao());
        ASSERT_TRUE(testing_support::esperaAte([&] { return esteira.connected(); }));
    }

    /// Sends a box from the conveyor and waits up to `ms` for the station's answer to it.
    static QString envia(sim::ConveyorSim& esteira, const QString& linha, int ms) {
        const int antes = static_cast<int>(esteira.answers().size());
        esteira.enqueue(linha);
        if (!testing_support::esperaAte([&] { return esteira.answers().size() > antes; }, ms)) return QStringLiteral("(sem resposta)");
        return esteira.answers().last();
    }

    /// Presses stop and waits until the reader thread object is gone.
    bool para() {
        QPointer<TThreadLeitura> t = station::ThreadLeitura.data();
        if (tela->btnInicio->text() == QLatin1StringView("Parar")) tela->btnInicio->click();
        return testing_support::esperaAte([&] { return t.isNull(); }, 5000);
    }

    int linhasLog(const QString& mensagem) {
        return plant.count(QStringLiteral("TORVA_PCP.PRODUCAO_AUTOMATICA"),
                           QStringLiteral("MENSAGEM_ERRO = '%1'").arg(QString(mensagem).replace(u'\'', QStringLiteral("''"))));
    }
};

/// The same station test on the demo plant file and on the demo plant server.
class StationBothTest : public StationTest, public ::testing::WithParamInterface<testing_support::Backend> {
protected:
    StationBothTest() : StationTest(GetParam()) {}
};

}  // namespace station_test
