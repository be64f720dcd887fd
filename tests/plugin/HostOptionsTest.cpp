// The host's configuration file, as a service instance reads it.
#include "host/HostOptions.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString escreve(const QTemporaryDir& dir, const QByteArray& texto, const QString& nome = QStringLiteral("linha.conf")) {
    const QString caminho = dir.filePath(nome);
    QFile f(caminho);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(texto);
    return caminho;
}

TEST(HostOptions, ArquivoDeConfiguracaoEALinhaDeComandoPrevalece) {
    QTemporaryDir dir;
    const QString conf = escreve(dir,
                                 "db=/var/lib/producao-automatica/plant.db\n"
                                 "line=3\n"
                                 "workstation=ESTACAO07\n"
                                 "ports=\"COM1=/dev/ttyUSB0;LPT1=/dev/usb/lp0\"\n"
                                 "language=2\n"
                                 "opc-endpoints=\"Kepware.KEPServerEX.V6=opc.tcp://plc-server:49320;Linha02=opc.tcp://192.0.2.10:4840\"\n"
                                 "opc-timeout-ms=3000\n"
                                 "opc-publishing-ms=100\n"
                                 "opc-user=estacao07\n"
                                 "opc-password-file=/etc/producao-automatica/opc.senha\n"
                                 "opc-security=Basic256Sha256:SignAndEncrypt\n"
                                 "opc-allow-none=0\n"
                                 "opc-pki=/var/lib/producao-automatica/pki\n"
                                 "opc-user-certificate=/etc/producao-automatica/estacao07.der\n"
                                 "opc-user-key=/etc/producao-automatica/estacao07.pem\n"
                                 "opc-password-over-none=1\n"
                                 "opc-accept-unknown-revocation=0\n"
                                 "opc-accept-host-mismatch=1\n");
    const auto r = host::parseOptions({QStringLiteral("station-host"), QStringLiteral("--headless"), QStringLiteral("--config"),
                                       conf, QStringLiteral("--language"), QStringLiteral("3")});
    ASSERT_TRUE(r.options) << r.error.toStdString();
    EXPECT_EQ(r.options->databasePath, QStringLiteral("/var/lib/producao-automatica/plant.db"));
    EXPECT_EQ(r.options->lineId, 3);
    EXPECT_EQ(r.options->workstation, QStringLiteral("ESTACAO07"));
    EXPECT_EQ(r.options->portMap, QStringLiteral("COM1=/dev/ttyUSB0;LPT1=/dev/usb/lp0"));
    EXPECT_EQ(r.options->language, 3);
    EXPECT_TRUE(r.options->headless);
    EXPECT_EQ(r.options->opcEndpoints,
              QStringLiteral("Kepware.KEPServerEX.V6=opc.tcp://plc-server:49320;Linha02=opc.tcp://192.0.2.10:4840"));
    EXPECT_EQ(r.options->opcTimeoutMs, 3000);
    EXPECT_EQ(r.options->opcPublicacaoMs, 100);
    EXPECT_EQ(r.options->opcUser, QStringLiteral("estacao07"));
    EXPECT_EQ(r.options->opcPasswordFile, QStringLiteral("/etc/producao-automatica/opc.senha"));
    EXPECT_EQ(r.options->opcSecurity, QStringLiteral("Basic256Sha256:SignAndEncrypt"));
    EXPECT_EQ(r.options->opcAllowNone, 0);
    EXPECT_EQ(r.options->opcPki, QStringLiteral("/var/lib/producao-automatica/pki"));
    EXPECT_EQ(r.options->opcUserCertificate, QStringLiteral("/etc/producao-automatica/estacao07.der"));
    EXPECT_EQ(r.options->opcUserKey, QStringLiteral("/etc/producao-automatica/estacao07.pem"));
    EXPECT_EQ(r.options->opcPasswordOverNone, 1);
    EXPECT_EQ(r.options->opcAcceptUnknownRevocation, 0);
    EXPECT_EQ(r.options->opcAcceptHostMismatch, 1);
}

TEST(HostOptions, ConfiguracaoRuimERecusadaComOMotivo) {
    QTemporaryDir dir;
    struct Caso {
        const char* nome;
        QByteArray texto;  // empty: no file
        const char* motivo;
    };
    const Caso casos[] = {
        {"ausente", {}, "ilegível"},
        {"chave desconhecida", "db=/tmp/x.db\nsenha=segredo\n", "senha"},
        {"linha não numérica", "line=tres\n", "--line"},
        {"política OPC UA desconhecida", "opc-security=Basic128Rsa15\n", "--opc-security"},
        {"None proibido e pedido", "opc-security=None\nopc-allow-none=0\n", "contradiz"},
        {"None nem sim nem não", "opc-allow-none=2\n", "--opc-allow-none"},
        {"outro host nem sim nem não", "opc-accept-host-mismatch=talvez\n", "--opc-accept-host-mismatch"},
        {"certificado de usuário sem chave", "opc-user-certificate=/etc/u.der\n", "vão juntos"},
    };
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // A file of its own per case: a file rewritten within the same second at the same size
        // may be read from the settings' cache.
        const QString conf = c.texto.isEmpty() ? dir.filePath(QStringLiteral("nao-existe.conf"))
                                               : escreve(dir, c.texto, QStringLiteral("linha%1.conf").arg(++n));
        const auto r = host::parseOptions({QStringLiteral("station-host"), QStringLiteral("--config"), conf});
        EXPECT_FALSE(r.options);
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.motivo))) << r.error.toStdString();
    }
}

TEST(HostOptions, RenderLabelOptions) {
    const QString host = QStringLiteral("station-host");
    const auto r = host::parseOptions({host, QStringLiteral("--render-label"), QStringLiteral("caixa.zpl"),
                                       QStringLiteral("--dpmm"), QStringLiteral("12"), QStringLiteral("--out"),
                                       QStringLiteral("caixa.png")});
    ASSERT_TRUE(r.options) << r.error.toStdString();
    EXPECT_EQ(r.options->renderLabel, QStringLiteral("caixa.zpl"));
    EXPECT_EQ(r.options->renderOut, QStringLiteral("caixa.png"));
    EXPECT_EQ(r.options->renderDpmm, 12);
    EXPECT_EQ(host::parseOptions({host, QStringLiteral("--render-label"), QStringLiteral("a.zpl"), QStringLiteral("--out"),
                                  QStringLiteral("a.png")})
                  .options->renderDpmm,
              8);

    struct Caso {
        QStringList args;
        const char* motivo;
    } casos[] = {
        {{"--render-label", "a.zpl"}, "--render-label exige --out"},
        {{"--render-label", "a.zpl", "--out", "a.png", "--dpmm", "10"}, "--dpmm"},
        {{"--render-label", "a.zpl", "--out", "a.png", "--dpmm"}, "--dpmm"},
        {{"--out", "a.png"}, "só valem com --render-label"},
        {{"--render-label", "--out", "a.png"}, "--render-label"},
    };
    for (const Caso& c : casos) {
        const auto bad = host::parseOptions(QStringList{host} + c.args);
        EXPECT_FALSE(bad.options) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(bad.error.contains(QString::fromUtf8(c.motivo))) << bad.error.toStdString();
    }
}

}  // namespace
