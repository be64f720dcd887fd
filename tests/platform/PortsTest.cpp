// The serial and socket stand-ins: port names, the packet splitter, and the TCP
// components' events and cross-thread sends over loopback.
#include "platform/ports/PacketSplitter.h"
#include "platform/ports/PortNames.h"
#include "platform/ports/Sockets.h"
#include "support/ApelidosDePorta.h"
#include "support/EventLoop.h"
#include "support/QtPrinters.h"
#include "support/Rede.h"

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

using namespace platform::ports;
using testing_support::esperaAte;

namespace {

// One case: the chunks in the order they arrive and the packets expected from all of them
// together. The text in caso is printed when the case fails.
struct Divisao {
    const char* caso;
    QString inicio, fim;
    QStringList pedacos;
    QStringList pacotes;
};

class PacketSplitterTest : public ::testing::TestWithParam<Divisao> {};

TEST_P(PacketSplitterTest, CutsTheStreamIntoPackets) {
    const Divisao& d = GetParam();
    PacketSplitter s;
    s.startString = d.inicio;
    s.stopString = d.fim;
    // Small on purpose, so that the 100 and 500 character cases overflow it.
    s.maxBufferSize = 64;
    QStringList pacotes;
    // One splitter takes all the chunks, so an unfinished packet has to wait in it for the next
    // call.
    for (const QString& p : d.pedacos) pacotes << s.feed(p);
    EXPECT_EQ(pacotes, d.pacotes) << d.caso;
    EXPECT_LE(s.pending().size(), 64) << d.caso;
}

const QString STX = QStringLiteral("\x02"), ETX = QStringLiteral("\x03"), CR = QStringLiteral("\r");

INSTANTIATE_TEST_SUITE_P(
    Casos, PacketSplitterTest,
    ::testing::Values(
        Divisao{"start and stop, split anywhere", STX, ETX, {"lixo\x02" "E 02", "1.350 kg\x03\x02" "I", " 1\x03"},
                {"E 021.350 kg", "I 1"}},
        Divisao{"stop only", {}, CR, {"CODE1\rCO", "DE2\r\r"}, {"CODE1", "CODE2", ""}},
        Divisao{"start only: a packet ends where the next begins", STX, {}, {"\x02" "A1\x02" "B2", "\x02"}, {"A1", "B2"}},
        Divisao{"neither: every chunk", {}, {}, {"abc", "", "def"}, {"abc", "def"}},
        Divisao{"multi-character strings cut in two", QStringLiteral("<<"), QStringLiteral(">>"),
                {"xx<", "<peso>", ">"}, {"peso"}},
        Divisao{"noise without a start is dropped", STX, ETX, {QString(500, u'x'), "\x02ok\x03"}, {"ok"}},
        Divisao{"a packet that never ends is dropped", STX, ETX, {"\x02" + QString(100, u'y'), "\x02ok\x03"}, {"ok"}}));

TEST(PortNames, ComNamesAliasesAndUpperCasedPaths) {
    // Aliases outlive the calls that set them, so they are cleared before and after to keep tests
    // apart.
    testing_support::esqueceApelidosCom();
    EXPECT_EQ(devicePath(QStringLiteral("COM1")), QStringLiteral("/dev/ttyS0"));
    // COM ports count from 1 and ttyS devices from 0, so COM12 becomes ttyS11.
    EXPECT_EQ(devicePath(QStringLiteral("com12")), QStringLiteral("/dev/ttyS11"));
    EXPECT_EQ(devicePath(QStringLiteral("\\\\.\\COM3")), QStringLiteral("/dev/ttyS2"));
    EXPECT_EQ(devicePath(QString()), QString());

    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Dev/ttyUSB0")));
    const QString real = dir.path() + QStringLiteral("/Dev/ttyUSB0");
    // The temporary folder's own name is upper-cased too, so the search without regard to case
    // must cover the whole path, not just its last part.
    EXPECT_EQ(devicePath(real.toUpper()), real) << "the station upper-cases what it loads";
    // A path that matches nothing comes back unchanged.
    EXPECT_EQ(devicePath(dir.path() + QStringLiteral("/nada")), dir.path() + QStringLiteral("/nada"));

    setPortAlias(QStringLiteral("com5"), real);
    EXPECT_EQ(devicePath(QStringLiteral("COM5")), real);
    // An empty path removes the alias, and COM5 returns to its default, ttyS4.
    setPortAlias(QStringLiteral("COM5"), QString());
    EXPECT_EQ(devicePath(QStringLiteral("COM5")), QStringLiteral("/dev/ttyS4"));
    testing_support::esqueceApelidosCom();
}

TEST(Sockets, ServerEventsAndASendFromAnotherThread) {
    TServerSocket servidor;
    QStringList eventos;
    QString lido;
    servidor.OnClientConnect = [&](TServerSocket&, TCustomWinSocket&) { eventos << QStringLiteral("connect"); };
    servidor.OnClientDisconnect = [&](TServerSocket&, TCustomWinSocket&) { eventos << QStringLiteral("disconnect"); };
    servidor.OnClientRead = [&](TServerSocket&, TCustomWinSocket& c) { lido += c.ReceiveText(); };
    servidor.Open();
    ASSERT_TRUE(servidor.Active());
    EXPECT_THROW(
        {
            TServerSocket outro;
            outro.Port = servidor.ListeningPort();
            outro.Open();
        },
        platform::Error);

    QTcpSocket esteira;  // the conveyor, a client of the station
    esteira.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(servidor.ListeningPort()));
    ASSERT_TRUE(esperaAte([&] { return servidor.ActiveConnections() == 1; }));
    esteira.write("0000001230000004567R1012%1234g");
    ASSERT_TRUE(esperaAte([&] { return lido.size() == 30; }));

    EXPECT_EQ(servidor.SendTextToConnection(1, QStringLiteral("x")), -1);
    std::thread([&] { servidor.SendTextToConnection(0, QStringLiteral("400: ERROR_0001: Não leitura")); }).join();
    QByteArray resposta;
    ASSERT_TRUE(esperaAte([&] {
        resposta += esteira.readAll();
        return resposta.size() >= 28;
    }));
    EXPECT_EQ(QString::fromLatin1(resposta), QStringLiteral("400: ERROR_0001: Não leitura"));

    esteira.disconnectFromHost();
    ASSERT_TRUE(esperaAte([&] { return servidor.ActiveConnections() == 0; }));
    // The next connection's event comes after whatever the first one still had to report.
    QTcpSocket seguinte;
    seguinte.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(servidor.ListeningPort()));
    ASSERT_TRUE(esperaAte([&] { return eventos.size() >= 3; }));
    EXPECT_EQ(eventos, (QStringList{QStringLiteral("connect"), QStringLiteral("disconnect"), QStringLiteral("connect")}));
    servidor.Close();
    EXPECT_FALSE(servidor.Active());
}

TEST(Sockets, ClientReportsOnceAndSendsFromAnotherThread) {
    TClientSocket cliente;
    int erros = 0, conexoes = 0, desconexoes = 0;
    cliente.OnError = [&](TClientSocket&, TCustomWinSocket&, const QString&) { ++erros; };
    cliente.OnConnect = [&](TClientSocket&, TCustomWinSocket&) { ++conexoes; };
    cliente.OnDisconnect = [&](TClientSocket&, TCustomWinSocket&) { ++desconexoes; };
    EXPECT_THROW(cliente.Open(), platform::Error) << "no server configured";

    const testing_support::PortaFechada fechada;
    ASSERT_NE(fechada.porta(), 0);
    cliente.Host = QStringLiteral("127.0.0.1");
    cliente.Port = fechada.porta();
    cliente.Open();
    ASSERT_TRUE(esperaAte([&] { return erros == 1; }));
    EXPECT_FALSE(cliente.Active());
    EXPECT_EQ(cliente.Socket().SendText(QStringLiteral("nada")), -1);

    QTcpServer maquina;  // the packing machine, which the station connects to
    ASSERT_TRUE(maquina.listen(QHostAddress::LocalHost, 0));
    cliente.Close();
    cliente.Port = maquina.serverPort();
    cliente.Open();
    ASSERT_TRUE(esperaAte([&] { return cliente.Active() && maquina.hasPendingConnections(); }));
    QTcpSocket* lado = maquina.nextPendingConnection();
    std::thread([&] { cliente.Socket().SendText(QStringLiteral("ok")); }).join();
    ASSERT_TRUE(esperaAte([&] { return lado->bytesAvailable() >= 2; }));
    EXPECT_EQ(lado->readAll(), QByteArray("ok"));

    lado->abort();  // the machine drops the line
    ASSERT_TRUE(esperaAte([&] { return !cliente.Active(); }));
    EXPECT_EQ(conexoes, 1);
    // Connected again (Open does nothing until the dropped socket is closed): whatever the
    // dropped line still had to report came before.
    ASSERT_TRUE(esperaAte([&] {
        cliente.Open();
        return conexoes == 2;
    }));
    EXPECT_EQ(desconexoes, 1);
    EXPECT_EQ(erros, 1);
}

}  // namespace
