#include "dialogs/C_PesquisaGlobal.h"
#include "dialogs/C_PesquisaGlobal2.h"
#include "dialogs/C_PesquisaGlobal5.h"
#include "dialogs/C_PesquisaGlobal5Report.h"
#include "dialogs/U_Erro.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "plugin/Library.h"
#include "session/U_Datamodule_Library.h"
#include "sim/core/PlcTagServer.h"
#include "station/U_ProducaoAutomatizada.h"
#include "station/U_ProducaoAutomatizada_Thread.h"
#include "support/Ambiente.h"
#include "support/EventLoop.h"
#include "support/PlantDbFixture.h"
#include "support/RecordingResponder.h"
#include "support/RelogioAjustavel.h"
#include "support/RelogioDoServidor.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>
#include <QTemporaryDir>

using platform::DateTime;
using testing_support::RecordingResponder;
using platform::ui::ScopedResponder;
using plugin::Library;
using testing_support::PlantDb;

namespace {

class LibraryTest : public ::testing::Test {
protected:
    PlantDb plant;
    Library& lib = Library::instance();
    void SetUp() override { lib.load(); }
    void TearDown() override { lib.exit(); }
    void sessionRow(const QString& name, const QString& value, int order) {
        plant.exec(QStringLiteral("INSERT INTO torva.torva_session (name, c_value, n_value) VALUES (:1, :2, :3)"),
                   {QStringLiteral("*BDE*") + name, value, order});
    }
};

TEST_F(LibraryTest, LoadCreatesTheSixObjectsAndExitFreesThemTwiceSafely) {
    const QList<QObject*> objetos{plugin::F_PesquisaGlobal, plugin::F_PesquisaGlobal2, plugin::F_PesquisaGlobal5,
                                  plugin::F_PesquisaGlobal5Report, plugin::F_Erro, plugin::DataModule_Library};
    for (const QObject* o : objetos) {
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->parent(), lib.applicationWindow()) << o->objectName().toStdString();
    }
    EXPECT_EQ(platform::shortDateFormat(), QStringLiteral("dd/MM/yyyy"));
    lib.exit();
    EXPECT_EQ(plugin::F_Erro, nullptr);
    EXPECT_EQ(plugin::DataModule_Library, nullptr);
    EXPECT_EQ(plugin::F_PesquisaGlobal, nullptr);
    EXPECT_NO_THROW(lib.exit());
}

TEST_F(LibraryTest, DBSyncTakesTheSessionParametersAndLanguage) {
    sessionRow(QStringLiteral("LANGUAGE"), QStringLiteral("2"), 2);
    sessionRow(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("5"), 1);
    lib.dbSync(&plant.conn());
    auto& database = plugin::DataModule_Library->Database1;
    EXPECT_EQ(database.handle(), &plant.conn());
    EXPECT_EQ(database.params, (QStringList{QStringLiteral("DEFAULT COMPANY=5"), QStringLiteral("LANGUAGE=2")}));
    EXPECT_EQ(plugin::DataModule_Library->siLangDispatcher_Main.activeLanguage(), 2);
    EXPECT_TRUE(platform::ui::hasExceptionHandler());
    EXPECT_EQ(plant.count(QStringLiteral("TORVA__TORVA_SESSION")), 0);

    // A second hand-over finds no rows: empty parameters, Portuguese.
    lib.dbSync(&plant.conn());
    EXPECT_TRUE(database.params.isEmpty());
    EXPECT_EQ(plugin::DataModule_Library->siLangDispatcher_Main.activeLanguage(), 1);
}

TEST_F(LibraryTest, ANonNumericLanguageSelectsPortuguese) {
    sessionRow(QStringLiteral("LANGUAGE"), QStringLiteral("xx"), 1);
    lib.dbSync(&plant.conn());
    EXPECT_EQ(plugin::DataModule_Library->siLangDispatcher_Main.activeLanguage(), 1);
}

TEST_F(LibraryTest, ModalOpenChecksTheServerClockWithClosedBounds) {
    lib.dbSync(&plant.conn());
    const DateTime server = DateTime::fromDate(2026, 12, 15, 12);
    testing_support::freezeServerClock(plant.connection(), server);
    const double second = 1.0 / 86400.0;
    testing_support::RelogioAjustavel relogio;
    struct Case {
        double offset;
        bool opens;
    };
    for (const Case& c : {Case{0.125, true}, Case{-0.125, true}, Case{0.125 + second, false},
                          Case{-0.125 - second, false}, Case{0, true}}) {
        relogio.freeze(server + c.offset);
        RecordingResponder responder;
        ScopedResponder scope(responder);
        lib.openStation(true, relogio);
        EXPECT_EQ(responder.dialogs.size(), c.opens ? 1 : 0) << c.offset;
        if (!c.opens) {
            ASSERT_EQ(responder.messages.size(), 1);
            EXPECT_EQ(responder.messages[0].text,
                      QStringLiteral("Data/hora do servidor é muito diferente do computador local."));
            EXPECT_EQ(responder.messages[0].icon, platform::ui::Icon::Warning);
            EXPECT_EQ(responder.messages[0].buttons, QList<platform::ui::Result>{platform::ui::Result::Ok});
        }
        EXPECT_TRUE(plugin::F_ProducaoAutomatizada.isNull());  // destroyed before returning
    }
}

TEST_F(LibraryTest, ModelessOpenNeverReadsTheServerClockAndDiesOnClose) {
    lib.dbSync(&plant.conn());
    plant.database().setHandle(nullptr);
    plugin::DataModule_Library->Database1.setHandle(nullptr);  // any clock query would now fail
    RecordingResponder responder;
    ScopedResponder scope(responder);
    lib.openStation(false);
    ASSERT_FALSE(plugin::F_ProducaoAutomatizada.isNull());
    EXPECT_TRUE(plugin::F_ProducaoAutomatizada->isVisible());
    EXPECT_TRUE(responder.messages.isEmpty());
    plugin::F_ProducaoAutomatizada->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(plugin::F_ProducaoAutomatizada.isNull());
}

// LibExit while a modeless station runs on the PLC line with boxes coming: the station
// stops as its stop button stops it and goes with its reader thread before the data
// module, whose database the thread records the boxes on.
TEST_F(LibraryTest, ExitStopsARunningModelessStationBeforeTheDataModuleGoes) {
    plantdb::loadDemo(plant.conn());
    testing_support::freezeServerClock(plant.connection(), DateTime::fromDate(2026, 12, 15, 7, 0, 0));
    const testing_support::VariavelDeAmbiente estacao("ClientName", "ESTACAO01");
    QTemporaryDir pasta;
    plant.exec(QStringLiteral("UPDATE TORVA_PCP__PARAMETRO_BALANCA SET PORTA_IMPRESSORA_1 = :1"),
               {pasta.filePath(QStringLiteral("zebra.prn"))});
    plant.exec(QStringLiteral("UPDATE TORVA_PCP__LINHA_PRODUCAO SET IMPRIME_ETIQUETA_ERRO = 0"));
    sim::PlcTagServer::Config config;
    config.servidor = QStringLiteral("Kepware.KEPServerEX.V6");
    config.tagDtr = QStringLiteral("Linha01.PLC.DTR");
    config.tagDsr = QStringLiteral("Linha01.PLC.DSR");
    config.tagDados = QStringLiteral("Linha01.PLC.Dados");
    sim::PlcTagServer plc(config);
    const quint16 porta = plc.listen();
    ASSERT_NE(porta, 0);
    const testing_support::VariavelDeAmbiente endereco("WTCLIENT_ENDPOINT", QByteArray("127.0.0.1:") + QByteArray::number(porta));
    plc.enqueue(QStringLiteral("0000101010000100002R1008%21350g"));
    for (int i = 0; i < 200; ++i)
        plc.enqueue(QStringLiteral("000010101%1R1008%21350g").arg(199000 + i, 10, 10, QLatin1Char('0')));

    lib.dbSync(&plant.conn());
    RecordingResponder responder;
    ScopedResponder scope(responder);
    lib.openStation(false);
    station::TF_ProducaoAutomatizada* tela = plugin::F_ProducaoAutomatizada.data();
    ASSERT_NE(tela, nullptr);
    QComboBox* linhas = tela->DBLookupComboBox1;
    int linha1 = 0;
    while (linha1 < linhas->count() && linhas->itemData(linha1).toLongLong() != 1) ++linha1;
    ASSERT_LT(linha1, linhas->count());
    linhas->setCurrentIndex(linha1);
    emit linhas->activated(linha1);
    tela->btnInicio->click();
    ASSERT_FALSE(station::ThreadLeitura.isNull());
    ASSERT_TRUE(testing_support::esperaAte(
        [&] { return plant.count(QStringLiteral("TORVA_PCP__LOTE_ENTRADA")) == 2 && plc.taken() >= 5; }, 10000));

    bool telaAindaAberta = true;
    bool threadAindaViva = true;
    QObject::connect(plugin::DataModule_Library, &QObject::destroyed, [&] {
        telaAindaAberta = !plugin::F_ProducaoAutomatizada.isNull();
        threadAindaViva = !station::ThreadLeitura.isNull();
    });
    lib.exit();
    EXPECT_FALSE(telaAindaAberta);
    EXPECT_FALSE(threadAindaViva);
    EXPECT_LT(plc.taken(), 201);  // the line was still sending
    EXPECT_EQ(plc.writes().last(), QStringLiteral("Linha01.PLC.DSR=0"));  // told the station is off
    EXPECT_EQ(plant.count(QStringLiteral("TORVA_PCP__LOTE_ENTRADA"),
                          QStringLiteral("ID_LOTE_ENTRADA NOT IN (SELECT ID_LOTE_ENTRADA FROM TORVA_PCP__PRODUCAO_AUTOMATICA "
                                         "WHERE ID_LOTE_ENTRADA IS NOT NULL)")),
              0);
}

}  // namespace
