// The service unit as systemd reads it.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Checked as an instance for line 3, its command pointed at the host just built (the
// check wants an executable there); any warning about the unit counts as a failure.
TEST(UnidadeSystemd, InstanciaDeUmaLinhaPassaNaVerificacao) {
    QFile modelo(QStringLiteral(STATION_SOURCE_DIR "/packaging/producao-automatica@.service"));
    ASSERT_TRUE(modelo.open(QIODevice::ReadOnly));
    QByteArray texto = modelo.readAll();
    ASSERT_TRUE(texto.contains("ExecStart=/usr/bin/station-host --headless --config /etc/producao-automatica/%i.conf"));
    for (const char* chave : {"Type=notify", "WatchdogSec=", "Restart=on-failure", "User=producao-automatica"})
        EXPECT_TRUE(texto.contains(chave)) << chave;
    texto.replace("/usr/bin/station-host", STATION_BIN_DIR "/station-host");

    // The unit's text is checked above wherever the tests run; systemd's own reading needs systemd.
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty()) GTEST_SKIP() << "systemd-analyze ausente (pacote systemd)";

    QTemporaryDir dir;
    const QString unidade = dir.filePath(QStringLiteral("producao-automatica@3.service"));
    QFile f(unidade);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(texto);
    f.close();
    QProcess p;
    p.start(analyze, {QStringLiteral("verify"), unidade});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString erros = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 0) << erros.toStdString();
    EXPECT_FALSE(erros.contains(QStringLiteral("producao-automatica@3.service"))) << erros.toStdString();
}

}  // namespace
