// A network scale over loopback TCP: connecting, waiting for the connection, decoding
// the stream, a scale that answers only when asked, and a scale that goes away.
#include "devices/U_Balanca.h"
#include "devices/U_LeituraGenerica.h"
#include "devices/U_RotinaBalanca.h"
#include "platform/ports/Sockets.h"
#include "platform/ui/Dialogs.h"
#include "sim/core/ScaleSimulator.h"
#include "support/EventLoop.h"
#include "support/QtPrinters.h"
#include "support/RecordingResponder.h"
#include "support/Rede.h"

#include <gtest/gtest.h>

using namespace devices;
using platform::ports::TClientSocket;
using platform::ports::TCustomWinSocket;
using testing_support::RecordingResponder;
using platform::ui::ScopedResponder;
using testing_support::esperaAte;

namespace {

// Each test runs with the responder installed through scope, so warnings raised by the device code
// land in responder.messages. Keep responder declared before scope: members are destroyed in
// reverse order, and scope uses responder.
class RedeTest : public ::testing::Test {
protected:
    static TParametrizacaoPeriferico Rede(const QString& ip, int porta) {
        TParametrizacaoPeriferico p;
        p.Parametrizado = true;
        p.balancaComunicacao = QStringLiteral("I");
        p.balancaIP = ip;
        p.balancaIpPorta = porta;
        return p;
    }
    RecordingResponder responder;
    ScopedResponder scope{responder};
};

TEST_F(RedeTest, ANetworkScaleConnectsAndItsStreamBecomesWeights) {
    // The test fixes no port number: it passes 0 here and reads the port in use from port() after
    // start().
    sim::ScaleOptions opcoes;
    opcoes.intervalMs = 15;
    opcoes.weightKg = 12.5;
    sim::NetworkScaleSim balancaSim(opcoes, 0);
    ASSERT_TRUE(balancaSim.start());

    // The settings fit a frame such as STX, "E 012.500 kg", ETX. The text between the control
    // characters has 12 characters, the buffer size. Positions count from 1: "E" is at 1, and the
    // 7 characters from 3 are "012.500".
    TBalanca objBalanca;  // as the station configures it for the demo indicator
    objBalanca.setCaracterInicioString(2);
    objBalanca.setTamanhoBuffer(12);
    objBalanca.setPosicaoInicioPeso(3);
    objBalanca.setTamanhoPeso(7);
    objBalanca.setCasasDecimaisPeso(3);
    objBalanca.setUtilizaEstabilizacaoBalanca(1);
    objBalanca.setPosicaoCaracterEstabilizacao(1);
    objBalanca.setCaracterPesoEstavel(QStringLiteral("E"));
    double Peso_Gravar = 0;
    QStringList pesos;

    TClientSocket ssClientBalanca;
    // TCP delivers bytes in pieces that need not match the frames, so an empty string from
    // geraStringLeitura is skipped and does not count as a weight.
    ssClientBalanca.OnRead = [&](TClientSocket&, TCustomWinSocket& socket) {
        const QString mensagem = objBalanca.geraStringLeitura(socket.ReceiveText());
        if (!mensagem.isEmpty())
            pesos << LeituraGenerica({objBalanca, true, 0, Peso_Gravar}, mensagem);
    };
    EXPECT_FALSE(AbrePortaBalanca(&ssClientBalanca, Rede(QStringLiteral("127.0.0.1"), balancaSim.port())))
        << "true only for a serial port";
    // For a network scale the false returned by AbrePortaBalanca is no failure; whether the
    // connection came up is learned only here.
    EXPECT_TRUE(AguardaConexao(ssClientBalanca));
    EXPECT_TRUE(ssClientBalanca.Active());
    ASSERT_TRUE(esperaAte([&] { return pesos.size() >= 3; }));
    EXPECT_EQ(pesos.last(), NumeroParaTexto(12.5));
    EXPECT_DOUBLE_EQ(Peso_Gravar, 12.5);
    EXPECT_TRUE(objBalanca.PesoEstavel());
    EXPECT_TRUE(responder.messages.isEmpty());

    // The scale goes away: one disconnect, the socket inactive, closing it is harmless.
    int desconexoes = 0;
    // Hooked up only now, so the count covers just the disconnect caused by stop().
    ssClientBalanca.OnDisconnect = [&](TClientSocket&, TCustomWinSocket&) { ++desconexoes; };
    balancaSim.stop();
    ASSERT_TRUE(esperaAte([&] { return !ssClientBalanca.Active(); }));
    // Events are served a little longer after the socket goes inactive, so that a second, repeated
    // OnDisconnect would still be counted.
    testing_support::serveEventos(50);
    EXPECT_EQ(desconexoes, 1);
    FechaPorta(&ssClientBalanca);
}

TEST_F(RedeTest, AScaleThatSendsOnlyWhenAsked) {
    sim::ScaleOptions opcoes;
    // With a request set, the simulated scale stays silent until it receives this text.
    opcoes.request = "P";
    opcoes.weightKg = 7.25;
    sim::NetworkScaleSim balancaSim(opcoes, 0);
    ASSERT_TRUE(balancaSim.start());
    TClientSocket cliente;
    QString recebido;
    // Appends, because one reply may arrive split over several reads.
    cliente.OnRead = [&](TClientSocket&, TCustomWinSocket& s) { recebido += s.ReceiveText(); };
    AbrePortaBalanca(&cliente, Rede(QStringLiteral("localhost"), balancaSim.port()));
    ASSERT_TRUE(AguardaConexao(cliente));
    // Gives an unasked-for frame time to arrive; without serving events the empty check below
    // would prove nothing.
    testing_support::serveEventos(100);
    EXPECT_TRUE(recebido.isEmpty());
    cliente.Socket().SendText(QStringLiteral("P"));
    cliente.Socket().SendText(QStringLiteral("P"));
    // Each frame has 14 characters: STX, 12 of text and ETX. Two requests therefore give 28, even
    // if both "P" travel in one packet.
    ASSERT_TRUE(esperaAte([&] { return recebido.size() >= 28; }));
    // The literal is split after \x02 because a hex escape takes in every hex digit that follows:
    // "\x02E" would be read as the single character 0x2E.
    EXPECT_EQ(recebido, QStringLiteral("\x02" "E 007.250 kg\x03\x02" "E 007.250 kg\x03"));
}

TEST_F(RedeTest, NobodyListeningOrNoAddressWarnsTheOperator) {
    const testing_support::PortaFechada fechada;
    ASSERT_NE(fechada.porta(), 0);
    const int porta = fechada.porta();
    // The refusal shows up while waiting, not when opening, and it must reach both channels once:
    // the OnError handler and the operator's warning.
    TClientSocket cliente;
    int erros = 0;
    cliente.OnError = [&](TClientSocket&, TCustomWinSocket&, const QString&) { ++erros; };
    AbrePortaBalanca(&cliente, Rede(QStringLiteral("127.0.0.1"), porta));
    EXPECT_FALSE(AguardaConexao(cliente));
    EXPECT_EQ(erros, 1);
    ASSERT_EQ(responder.messages.size(), 1);
    EXPECT_EQ(responder.messages[0].text,
              QStringLiteral("Porta de Comunicação parametrizada \"127.0.0.1:%1\" não existe ou está indisponível.").arg(porta));

    responder.messages.clear();
    // Without an address the failure is reported by AbrePortaBalanca itself, with no wait. The
    // empty address leaves nothing before the colon in ":0", and the reason follows after a
    // carriage return.
    EXPECT_FALSE(AbrePortaBalanca(&cliente, Rede(QString(), 0)));
    ASSERT_EQ(responder.messages.size(), 1);
    EXPECT_EQ(responder.messages[0].text,
              QStringLiteral("Não foi possível abrir a porta de comunicação \":0\rEndereço do servidor não informado."));
    EXPECT_EQ(responder.messages[0].caption, QStringLiteral(".:: Advertência ::."));
    EXPECT_EQ(responder.messages[0].icon, platform::ui::Icon::Warning);
}

}  // namespace
