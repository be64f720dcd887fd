// The line simulators run by hand: the linesim command with its three line subcommands.
#include "sim/core/PackingMachineSim.h"
#include "support/EventLoop.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

const QString kLinesim = QStringLiteral(STATION_BIN_DIR "/linesim");

/// Starts linesim and returns the port it announces on its first line.
quint16 iniciaEPegaPorta(QProcess& p, const QStringList& args) {
    p.start(kLinesim, args);
    if (!p.waitForStarted(5000)) return 0;
    testing_support::esperaAte([&] { return p.canReadLine() || p.state() != QProcess::Running; }, 5000);
    const QString linha = QString::fromLocal8Bit(p.readLine());
    const auto m = QRegularExpression(QStringLiteral("porta (\\d+)")).match(linha);
    return m.hasMatch() ? static_cast<quint16>(m.captured(1).toUInt()) : 0;
}

void encerra(QProcess& p) {
    p.terminate();  // SIGTERM: a clean stop
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
}

QByteArray pede(QTcpSocket& s, const QByteArray& linha) {
    s.write(linha + '\n');
    testing_support::esperaAte([&] { return s.canReadLine(); }, 3000);
    QByteArray r = s.readLine();
    if (r.endsWith('\n')) r.chop(1);
    return r;
}

TEST(Linesim, ListaOsSimuladoresDeLinha) {
    QProcess p;
    p.start(kLinesim, {QStringLiteral("--help")});
    ASSERT_TRUE(p.waitForFinished(5000));
    const QString ajuda = QString::fromLocal8Bit(p.readAllStandardError());
    for (const char* nome : {"plc", "aplipack", "torfresma"}) EXPECT_TRUE(ajuda.contains(QString::fromLatin1(nome))) << nome;
}

TEST(Linesim, ServidorDeTagsOfereceACaixaQuandoAEstacaoEstaDisponivel) {
    QProcess p;
    const quint16 porta = iniciaEPegaPorta(
        p, {QStringLiteral("plc"), QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--interval"), QStringLiteral("0"),
            QStringLiteral("--box"), QStringLiteral("AB")});
    ASSERT_NE(porta, 0);
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, porta);
    ASSERT_TRUE(s.waitForConnected(3000));
    EXPECT_EQ(pede(s, "CONNECT\tWTSim.PLC"), "OK");
    EXPECT_EQ(pede(s, "WRITE\tLinha.PLC.DSR\t1"), "OK");
    EXPECT_TRUE(pede(s, "READ\tLinha.PLC.DTR").endsWith("\t1"));
    EXPECT_TRUE(pede(s, "READ\tLinha.PLC.Dados[1]").endsWith("\t66"));
    EXPECT_TRUE(pede(s, "READ\tLinha.PLC.Dados[2]").endsWith("\t"));
    EXPECT_EQ(pede(s, "WRITE\tLinha.PLC.DSR\t0"), "OK");
    EXPECT_TRUE(pede(s, "READ\tLinha.PLC.DTR").endsWith("\t0"));
    encerra(p);
}

TEST(Linesim, EmpacotadoraEnviaAsMensagensParaQuemSeConecta) {
    QProcess p;
    const QString m = sim::PackingMachineSim::mensagem(QStringLiteral("A200001"), 4, 8, 21.35);
    EXPECT_EQ(m, QStringLiteral("01A200001;000004008;21.35"));
    const quint16 porta = iniciaEPegaPorta(p, {QStringLiteral("aplipack"), QStringLiteral("--port"), QStringLiteral("0"),
                                               QStringLiteral("--interval"), QStringLiteral("50"), QStringLiteral("--box"), m});
    ASSERT_NE(porta, 0);
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, porta);
    ASSERT_TRUE(s.waitForConnected(3000));
    ASSERT_TRUE(testing_support::esperaAte([&] { return s.canReadLine(); }, 3000));
    EXPECT_EQ(s.readLine(), m.toLatin1() + "\r\n");
    encerra(p);
}

TEST(Linesim, EsteiraSeConectaEEnviaAsLinhasUmaAUmaEsperandoAResposta) {
    QTcpServer estacao;
    ASSERT_TRUE(estacao.listen(QHostAddress::LocalHost, 0));
    QProcess p;
    p.start(kLinesim, {QStringLiteral("torfresma"), QStringLiteral("--port"), QString::number(estacao.serverPort()),
                       QStringLiteral("--interval"), QStringLiteral("0"), QStringLiteral("--box"), QStringLiteral("L1"),
                       QStringLiteral("--box"), QStringLiteral("L2")});
    ASSERT_TRUE(testing_support::esperaAte([&] { return estacao.hasPendingConnections(); }, 5000));
    QTcpSocket* s = estacao.nextPendingConnection();
    ASSERT_TRUE(testing_support::esperaAte([&] { return s->bytesAvailable() >= 2; }, 3000));
    EXPECT_EQ(s->readAll(), "L1");
    s->write("200: Transação OK");
    ASSERT_TRUE(testing_support::esperaAte([&] { return s->bytesAvailable() >= 2; }, 3000));
    EXPECT_EQ(s->readAll(), "L2");
    // The next line waits for the answer: the simulator's own log has it in that order.
    QByteArray registro;
    ASSERT_TRUE(testing_support::esperaAte([&] { return (registro += p.readAllStandardOutput()).contains("enviado: L2"); }, 3000))
        << registro.toStdString();
    const qsizetype l1 = registro.indexOf("enviado: L1"), resposta = registro.indexOf("resposta: 200"),
                    l2 = registro.indexOf("enviado: L2");
    EXPECT_TRUE(l1 >= 0 && l1 < resposta && resposta < l2) << registro.toStdString();
    encerra(p);
}

}  // namespace
