#include "dialogs/C_PesquisaGlobal.h"
#include "dialogs/U_Erro.h"
#include "plugin/Library.h"
#include "platform/clock/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "session/U_Datamodule_Library.h"
#include "station/U_ProducaoAutomatizada.h"
#include "support/PlantDbFixture.h"

#include <QCoreApplication>
#include <QEvent>

using platform::DateTime;
using platform::ui::RecordingResponder;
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

TEST_F(LibraryTest, LoadCreatesTheSixObjectsInOrderAndExitFreesThemTwiceSafely) {
    EXPECT_EQ(lib.creationOrder(),
              (QStringList{QStringLiteral("F_PesquisaGlobal"), QStringLiteral("F_PesquisaGlobal2"),
                           QStringLiteral("F_PesquisaGlobal5"), QStringLiteral("F_PesquisaGlobal5Report"),
                           QStringLiteral("F_Erro"), QStringLiteral("DataModule_Library")}));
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
    plantdb::ServerClock::freeze(server);
    const double second = 1.0 / 86400.0;
    struct Case {
        double offset;
        bool opens;
    };
    for (const Case& c : {Case{0.125, true}, Case{-0.125, true}, Case{0.125 + second, false},
                          Case{-0.125 - second, false}, Case{0, true}}) {
        platform::LocalClock::freeze(server + c.offset);
        RecordingResponder responder;
        ScopedResponder scope(responder);
        lib.openStation(true);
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

}  // namespace
