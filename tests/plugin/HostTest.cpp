// The host as the plants run it: a separate process that loads the plug-in.
#include "support/QtPrinters.h"

#include <QLibrary>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString binDir() { return QStringLiteral(STATION_BIN_DIR); }

struct HostRun {
    int exitCode;
    QString out;
    QString err;
};

HostRun host(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(binDir() + QStringLiteral("/station-host"), args);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()), QString::fromLocal8Bit(p.readAllStandardError())};
}

TEST(Host, InitDemoCreatesTheDatabaseOnceAndRefusesToOverwrite) {
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("plant.db"));
    EXPECT_EQ(host({QStringLiteral("--db"), db, QStringLiteral("--init-demo")}).exitCode, 0);
    ASSERT_TRUE(QFileInfo::exists(db));
    const auto modified = QFileInfo(db).lastModified();
    const HostRun again = host({QStringLiteral("--db"), db, QStringLiteral("--init-demo")});
    EXPECT_NE(again.exitCode, 0);
    EXPECT_TRUE(again.err.contains(db));
    EXPECT_EQ(QFileInfo(db).lastModified(), modified);
}

TEST(Host, BadOptionsAndForeignFilesFailWithoutCreatingAnything) {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("novo.db"));
    const HostRun bad = host({QStringLiteral("--db"), missing, QStringLiteral("--idioma"), QStringLiteral("2")});
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("--idioma")));
    EXPECT_FALSE(QFileInfo::exists(missing));

    const HostRun noValue = host({QStringLiteral("--db")});
    EXPECT_NE(noValue.exitCode, 0);

    const QString foreign = dir.filePath(QStringLiteral("texto.db"));
    QFile f(foreign);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("isto não é um banco de dados, apenas texto suficiente para não ser vazio........................");
    f.close();
    const QByteArray before = [&] { QFile r(foreign); r.open(QIODevice::ReadOnly); return r.readAll(); }();
    const HostRun wrong = host({QStringLiteral("--db"), foreign});
    EXPECT_NE(wrong.exitCode, 0);
    EXPECT_FALSE(wrong.err.isEmpty());
    QFile r(foreign);
    ASSERT_TRUE(r.open(QIODevice::ReadOnly));
    EXPECT_EQ(r.readAll(), before);
}

TEST(Plugin, ExportsExactlyItsThreeFunctions) {
    QLibrary lib(binDir() + QStringLiteral("/libproducao_automatica.so"));
    ASSERT_TRUE(lib.load()) << lib.errorString().toStdString();
    for (const char* name : {"DBSync", "Ex_F_ProducaoAutomatizada", "LibExit"}) EXPECT_TRUE(lib.resolve(name)) << name;
    // Nothing of the library's own classes is reachable from outside.
    EXPECT_FALSE(lib.resolve("_ZN6plugin7Library8instanceEv"));
    using ExitFn = void (*)();
    reinterpret_cast<ExitFn>(lib.resolve("LibExit"))();
    // Left loaded: objects that live for the process (Qt's per-library statics) stay reachable.
}

}  // namespace
