#include "platform/Error.h"
#include "platform/lang/LangDispatcher.h"
#include "session/U_Datamodule_Library.h"
#include "support/Ambiente.h"
#include "support/PlantDbFixture.h"

#include <QCoreApplication>
#include <QFile>

using namespace session;

namespace {

/// A database component that opens a connection of its own onto a plant database.
struct OwnConnection {
    explicit OwnConnection(const QString& rolePassword) {
        module.Database1.setHandle(nullptr);
        module.Database1.connectionFactory = [rolePassword](const QStringList&) {
            plantdb::OpenOptions o;
            o.rolePassword = rolePassword;
            return std::unique_ptr<db::Connection>(plantdb::open(o).release());
        };
    }
    TDataModule_Library module;
};

TEST(DataModule, ConnectTimeStatementsSetRoleNlsAndDefaultCompany) {
    const testing_support::VariavelDeAmbiente senha("TORVA_ROLE_PASSWORD", "SEGREDO123");
    struct Case {
        QStringList params;
        int company;
    };
    for (const Case& c : {Case{{QStringLiteral("DEFAULT COMPANY=5")}, 5}, Case{{}, 1},
                          Case{{QStringLiteral("DEFAULT COMPANY=abc")}, 1}}) {
        OwnConnection own(QStringLiteral("SEGREDO123"));
        own.module.Database1.params = c.params;
        own.module.Database1.open();
        EXPECT_EQ(EmpresaAtual().toInt(), c.company) << c.params.join(u',').toStdString();
        own.module.Database1.close();
    }
}

TEST(DataModule, AWrongRolePasswordFailsWithoutShowingThePassword) {
    const testing_support::VariavelDeAmbiente senha("TORVA_ROLE_PASSWORD", "ERRADA");
    OwnConnection own(QStringLiteral("SEGREDO123"));
    try {
        own.module.Database1.open();
        FAIL();
    } catch (const platform::Error& e) {
        EXPECT_FALSE(e.message().contains(QStringLiteral("ERRADA")));
        EXPECT_TRUE(e.message().contains(QStringLiteral("ORA-01979")));
    }
    EXPECT_FALSE(own.module.Database1.connected());
}

TEST(DataModule, GridTranslationFileSelectsTheSecondLanguageClamped) {
    const QString path = TDataModule_Library::hostFolder() + QStringLiteral("/traducaodevexpress.ini");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[English]\nGroupByBox=Drag a column header here\n[Portuguese]\nGroupByBox=Arraste uma coluna aqui\n");
    }
    {
        TDataModule_Library module;
        auto& loc = platform::lang::GridLocalizer::instance();
        EXPECT_TRUE(loc.active());
        EXPECT_EQ(loc.selectedLanguage(), QStringLiteral("Portuguese"));
        EXPECT_EQ(loc.text(QStringLiteral("GroupByBox"), {}), QStringLiteral("Arraste uma coluna aqui"));
    }
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Only]\nGroupByBox=Unica\n");
    }
    {
        TDataModule_Library module;
        EXPECT_EQ(platform::lang::GridLocalizer::instance().selectedLanguage(), QStringLiteral("Only"));
    }
    QFile::remove(path);
    TDataModule_Library module;
    EXPECT_FALSE(platform::lang::GridLocalizer::instance().active());
}

}  // namespace
