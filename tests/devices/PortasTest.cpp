// Serial ports of the scale and the reader on real pseudo-terminals: settings, the
// settings file, missing and busy ports, detection, packets and a port that vanishes.
#include "devices/U_Balanca.h"
#include "devices/U_RotinaBalanca.h"
#include "platform/ports/ComPort.h"
#include "platform/ports/PortNames.h"
#include "platform/ui/Dialogs.h"
#include "sim/core/BarcodeReaderSim.h"
#include "sim/core/ScaleSimulator.h"
#include "sim/core/SimHost.h"
#include "support/Ambiente.h"
#include "support/ApelidosDePorta.h"
#include "support/DeviceRows.h"
#include "support/EventLoop.h"
#include "support/RecordingResponder.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace devices;
using platform::ports::TComDataPacket;
using platform::ports::TComPort;
using platform::ports::TFlowControl;
using platform::ports::TParityBits;
using platform::ports::TStopBits;
using testing_support::RecordingResponder;
using platform::ui::ScopedResponder;
using testing_support::esperaAte;

namespace {

QString Indisponivel(const QString& porta) {
    return QStringLiteral("Porta de Comunicação parametrizada \"%1\" não existe ou está indisponível.").arg(porta);
}

class PortasTest : public testing_support::PlantDbTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        tmpdir.emplace("TMPDIR", QFile::encodeName(temp.path()));  // the working folder lives here
        testing_support::esqueceApelidosCom();
        ASSERT_TRUE(linha.open());
    }
    void TearDown() override {
        testing_support::esqueceApelidosCom();
        tmpdir.reset();
    }
    QString arquivoIni() const { return temp.path() + QStringLiteral("/CORVANE/PORT.INI"); }
    QString ausente(const QString& nome) const { return temp.path() + QStringLiteral("/ausente-") + nome; }

    static TParametrizacaoPeriferico Balanca(const QString& porta) {
        TParametrizacaoPeriferico p;
        p.Parametrizado = true;
        p.PortaComunicacao = porta;
        p.BitsSegundos = 9600;
        p.BitsDados = 8;
        p.BitsParada = 1;
        return p;
    }

    QTemporaryDir temp;
    std::optional<testing_support::VariavelDeAmbiente> tmpdir;
    sim::PtyLine linha;  // a silent serial line
    RecordingResponder responder;
    ScopedResponder scope{responder};
};

TEST_F(PortasTest, ClosingRemembersTheSettingsAndAStationWithoutParametersUsesThem) {
    {
        TComPort balanca;
        balanca.setObjectName(QStringLiteral("ComPortBalanca"));
        TParametrizacaoPeriferico p = Balanca(QLocale().toUpper(linha.slavePath()));  // loaded names are upper case
        p.BitsSegundos = 19200;
        p.BitsDados = 7;
        p.BitsParada = 1.5;
        p.Paridade = ppPar;
        p.ControleFluxo = cfHardware;
        ASSERT_TRUE(AbrePortaBalanca(&balanca, p));
        EXPECT_TRUE(balanca.Connected());
        FechaPorta(&balanca);
        EXPECT_FALSE(balanca.Connected());

        TComPort leitor;
        TComDataPacket pacote;
        leitor.setObjectName(QStringLiteral("ComPortLeitor"));
        TParametrizacaoPeriferico r;
        r.Parametrizado = true;
        r.PortaComunicacaoLeitor = linha.slavePath();
        r.BitsSegundosLeitor = 4800;
        r.ParidadeLeitor = ppNenhum;
        ASSERT_TRUE(AbrePortaLeitor(leitor, pacote, r));
        FechaPorta(&leitor);
    }
    EXPECT_EQ(PastaTrabalhoLocal(), temp.path() + QStringLiteral("/CORVANE/"));
    ASSERT_TRUE(QFileInfo::exists(arquivoIni()));

    // No parameter row: the scale takes the remembered settings but stays closed, having no port name.
    TComPort balanca;
    balanca.setObjectName(QStringLiteral("ComPortBalanca"));
    EXPECT_FALSE(AbrePortaBalanca(&balanca, TParametrizacaoPeriferico{}));
    EXPECT_FALSE(balanca.Connected());
    EXPECT_EQ(balanca.Port(), QLocale().toUpper(linha.slavePath()));
    EXPECT_EQ(balanca.BaudRate(), 19200);
    EXPECT_EQ(balanca.DataBits(), 7);
    EXPECT_EQ(balanca.StopBits(), TStopBits::sbOne5StopBits);
    EXPECT_EQ(balanca.Parity(), TParityBits::prEven);
    EXPECT_EQ(balanca.FlowControl(), TFlowControl::fcHardware);

    // The reader takes its own section, opens, and its port name comes back into the parameters.
    TComPort leitor;
    TComDataPacket pacote;
    leitor.setObjectName(QStringLiteral("ComPortLeitor"));
    TParametrizacaoPeriferico r;
    EXPECT_TRUE(AbrePortaLeitor(leitor, pacote, r));
    EXPECT_EQ(r.PortaComunicacaoLeitor, linha.slavePath());
    EXPECT_EQ(leitor.BaudRate(), 4800);
    EXPECT_EQ(leitor.Parity(), TParityBits::prNone);
    EXPECT_TRUE(responder.messages.isEmpty());
}

TEST_F(PortasTest, ExplicitSettingsFollowTheScaleAndReaderRules) {
    struct Caso {
        bool leitor;
        int baud;
        int bits;
        double parada;
        int baudEsperado;
        int bitsEsperados;
        TStopBits paradaEsperada;
    };
    const Caso casos[] = {
        {false, 1200, 7, 1, 1200, 7, TStopBits::sbOneStopBit},
        {false, 14400, 8, 1.5, 14400, 8, TStopBits::sbOne5StopBits},
        {false, 12345, 9, 2, 9600, 8, TStopBits::sbTwoStopBits},  // unknown rate and bits: unchanged
        {false, 256000, 5, 0, 256000, 5, TStopBits::sbTwoStopBits},
        {true, 1200, 7, 1, 9600, 7, TStopBits::sbOneStopBit},      // the reader takes fewer rates
        {true, 38400, 8, 3, 38400, 8, TStopBits::sbTwoStopBits},
        {true, 115200, 6, 1.5, 9600, 6, TStopBits::sbOne5StopBits},
    };
    for (const Caso& c : casos) {
        TComPort porta;
        TComDataPacket pacote;
        TParametrizacaoPeriferico p = Balanca(linha.slavePath());
        p.PortaComunicacaoLeitor = linha.slavePath();
        p.BitsSegundos = p.BitsSegundosLeitor = c.baud;
        p.BitsDados = p.BitsDadosLeitor = c.bits;
        p.BitsParada = p.BitsParadaLeitor = c.parada;
        p.Paridade = p.ParidadeLeitor = ppEspaco;
        const bool aberta = c.leitor ? AbrePortaLeitor(porta, pacote, p) : AbrePortaBalanca(&porta, p);
        EXPECT_TRUE(aberta) << c.baud;
        EXPECT_EQ(porta.BaudRate(), c.baudEsperado) << c.leitor << " " << c.baud;
        EXPECT_EQ(porta.DataBits(), c.bitsEsperados) << c.bits;
        EXPECT_EQ(porta.StopBits(), c.paradaEsperada) << c.parada;
        EXPECT_EQ(porta.Parity(), TParityBits::prSpace);
        FechaPorta(&porta);
    }
    EXPECT_TRUE(responder.messages.isEmpty());
}

TEST_F(PortasTest, MissingBusyAndForeignPortsWarnOrFailQuietly) {
    platform::ports::setPortAlias(QStringLiteral("COM7"), ausente(QStringLiteral("COM7")));
    TComPort balanca;
    EXPECT_FALSE(AbrePortaBalanca(&balanca, Balanca(QStringLiteral("COM7"))));
    EXPECT_FALSE(PortaSerialDisponivel(QStringLiteral("COM7")));

    // Held by this process.
    TComPort dono;
    dono.setPort(linha.slavePath());
    dono.Open();
    EXPECT_FALSE(PortaSerialDisponivel(linha.slavePath()));
    EXPECT_FALSE(AbrePortaBalanca(&balanca, Balanca(linha.slavePath())));
    EXPECT_TRUE(dono.Connected()) << "the holder keeps its port";
    dono.Close();
    EXPECT_TRUE(PortaSerialDisponivel(linha.slavePath()));

    // Held by another program (an exclusive lock on its own descriptor).
    const int fd = ::open(QFile::encodeName(linha.slavePath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(PortaSerialDisponivel(linha.slavePath()));
    ::close(fd);

    // A reader with no port name at all.
    TComPort leitor;
    TComDataPacket pacote;
    TParametrizacaoPeriferico r;
    r.Parametrizado = true;
    EXPECT_FALSE(AbrePortaLeitor(leitor, pacote, r));
    EXPECT_EQ(pacote.ComPort(), nullptr) << "nothing else happens";

    ASSERT_EQ(responder.messages.size(), 3);
    EXPECT_EQ(responder.messages[0].text, Indisponivel(QStringLiteral("COM7")));
    EXPECT_EQ(responder.messages[0].caption, QStringLiteral(".:: Advertência ::."));
    EXPECT_EQ(responder.messages[0].icon, platform::ui::Icon::Warning);
    EXPECT_EQ(responder.messages[1].text, Indisponivel(linha.slavePath()));
    EXPECT_EQ(responder.messages[2].text, Indisponivel(QString()));
    responder.messages.clear();

    // Something that exists but is no serial device: the open fails, silently.
    QFile arquivo(temp.path() + QStringLiteral("/nao-serial"));
    ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
    arquivo.close();
    EXPECT_FALSE(AbrePortaBalanca(&balanca, Balanca(arquivo.fileName())));
    EXPECT_FALSE(balanca.Connected());
    EXPECT_TRUE(responder.messages.isEmpty());

    // Neither a serial port nor a TCP client.
    QObject outro;
    EXPECT_FALSE(AbrePortaBalanca(&outro, Balanca(QStringLiteral("COM1"))));
    EXPECT_FALSE(AbrePortaBalanca(nullptr, Balanca(QStringLiteral("COM1"))));
    ASSERT_EQ(responder.messages.size(), 2);
    EXPECT_EQ(responder.messages[0].text, QStringLiteral("Dispositivo desconhecido.\rEntre em contato com o suporte técnico!"));
    EXPECT_EQ(responder.messages[0].caption, QStringLiteral(".:: Advertência ::."));
}

TEST_F(PortasTest, ReaderPacketsArriveWholeOnTheMainThread) {
    sim::BarcodeReaderSim leitorSim;
    ASSERT_TRUE(leitorSim.start());
    TComPort porta;
    TComDataPacket pacote;
    QStringList codigos;
    pacote.OnPacket = [&](TComDataPacket&, const QString& texto) { codigos << texto.trimmed(); };
    TParametrizacaoPeriferico p;
    p.Parametrizado = true;
    p.PortaComunicacaoLeitor = leitorSim.slavePath();
    p.StringFimLeitor = QStringLiteral("\r");
    ASSERT_TRUE(AbrePortaLeitor(porta, pacote, p));
    EXPECT_EQ(pacote.ComPort(), &porta);

    const QString codigo = sim::BarcodeReaderSim::composeCode(123, 4567, 12);
    ASSERT_EQ(codigo.size(), 25);
    leitorSim.sendCode(codigo);
    leitorSim.sendCode(QStringLiteral("CURTO"));
    ASSERT_TRUE(esperaAte([&] { return codigos.size() >= 2; }));
    EXPECT_EQ(codigos, (QStringList{QStringLiteral("0000001230000004567R1012%"), QStringLiteral("CURTO")}));
}

TEST_F(PortasTest, ASerialScaleDecodesAndAVanishingPortIsReportedOnce) {
    sim::ScaleOptions opcoes;
    opcoes.intervalMs = 20;
    sim::SerialScaleSim balancaSim(opcoes);
    ASSERT_TRUE(balancaSim.start());

    TComPort porta;
    TComDataPacket pacote;
    pacote.setComPort(&porta);
    pacote.setStartString(QStringLiteral("\x02"));
    pacote.setStopString(QStringLiteral("\x03"));
    TBalanca decodificador;
    decodificador.setPosicaoInicioPeso(3);
    decodificador.setTamanhoPeso(7);
    decodificador.setCasasDecimaisPeso(3);
    decodificador.setUtilizaEstabilizacaoBalanca(1);
    decodificador.setPosicaoCaracterEstabilizacao(1);
    decodificador.setCaracterPesoEstavel(QStringLiteral("E"));
    int pacotes = 0;
    pacote.OnPacket = [&](TComDataPacket&, const QString& texto) {
        ++pacotes;
        decodificador.processarString(texto.trimmed());
    };
    int erros = 0, fechamentos = 0;
    porta.OnError = [&](TComPort&, const QString&) { ++erros; };
    porta.OnAfterClose = [&](TComPort&) { ++fechamentos; };

    ASSERT_TRUE(AbrePortaBalanca(&porta, Balanca(balancaSim.slavePath())));
    ASSERT_TRUE(esperaAte([&] { return pacotes >= 3; }));
    EXPECT_DOUBLE_EQ(decodificador.Peso(), 21.35);
    EXPECT_TRUE(decodificador.PesoEstavel());

    // Noise, a truncated frame and a sign: the decoder keeps its weight.
    balancaSim.sendRaw(QByteArray("\xff\xfe garbage \x02" "E 02", 16));
    balancaSim.sendRaw(QByteArray("\x02" "E -21.350 kg\x03"));
    balancaSim.setWeight(3.5);
    ASSERT_TRUE(esperaAte([&] { return decodificador.Peso() == 3.5; }));

    balancaSim.setOscillating(true);
    ASSERT_TRUE(esperaAte([&] { return !decodificador.PesoEstavel(); }));

    balancaSim.stop();  // the cable is pulled
    ASSERT_TRUE(esperaAte([&] { return !porta.Connected(); }));
    testing_support::serveEventos(100);
    EXPECT_EQ(erros, 1);
    EXPECT_EQ(fechamentos, 1);
    FechaPorta(&porta);  // nothing to close any more
    EXPECT_FALSE(QFileInfo::exists(arquivoIni())) << "a port that is not open stores nothing";
    EXPECT_EQ(TestaPortaSerial(porta, balancaSim.slavePath()), QString());
}

// The reader thread empties the ports after every box while the scale keeps talking: an
// emptying that meets data the port was just told about must not pass for a vanished device.
TEST_F(PortasTest, EmptyingAPortWhileDataArrivesKeepsItOpenAndReading) {
    sim::ScaleOptions opcoes;
    opcoes.intervalMs = 2;
    sim::SimHost<sim::SerialScaleSim> balancaSim(opcoes);
    ASSERT_TRUE(balancaSim.started());
    TComPort porta;
    TComDataPacket pacote;
    pacote.setComPort(&porta);
    pacote.setStartString(QStringLiteral("\x02"));
    pacote.setStopString(QStringLiteral("\x03"));
    QStringList lidos;
    pacote.OnPacket = [&](TComDataPacket&, const QString& texto) { lidos << texto; };
    int erros = 0;
    porta.OnError = [&](TComPort&, const QString&) { ++erros; };
    ASSERT_TRUE(AbrePortaBalanca(&porta, Balanca(balancaSim->slavePath())));

    std::atomic<bool> fim{false};
    std::thread leitura([&] {
        while (!fim) {
            porta.ClearBuffer(true, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    testing_support::serveEventos(2000);
    fim = true;
    leitura.join();
    testing_support::serveEventos(50);

    EXPECT_TRUE(porta.Connected());
    EXPECT_EQ(erros, 0);
    lidos.clear();
    ASSERT_TRUE(esperaAte([&] { return lidos.size() >= 3; }));
    // Emptying drops whole frames or the rest of one, never splices two into a packet.
    const QString quadro = QString::fromLatin1(opcoes.layout.frame(opcoes.weightKg, true)).mid(1).chopped(1);
    for (const QString& l : lidos) EXPECT_EQ(l, quadro);
}

class DeteccaoTest : public PortasTest {
protected:
    void SetUp() override {
        PortasTest::SetUp();
        for (int n = 1; n <= 20; ++n)
            platform::ports::setPortAlias(QStringLiteral("COM%1").arg(n), ausente(QString::number(n)));
        platform::ports::setPortAlias(QStringLiteral("COM2"), linha.slavePath());  // a silent device
        estacao = testing_support::addParametroBalanca(plant, 1, QStringLiteral("ESTACAO01"));
    }
    TParametrizacaoPeriferico Item(const QString& porta, int detectar = 1) {
        item = testing_support::addParametroBalancaItem(
            plant, estacao, {{"PADRAO", 1}, {"PORTA", porta}, {"DETECTAR_PORTA_SERIAL", detectar}});
        return CarregaParametrosPeriferico(1, QStringLiteral("ESTACAO01"), item);
    }
    QString PortaGravada() {
        return plant.scalar("SELECT PORTA FROM TORVA_PCP.PARAMETRO_BALANCA_ITEM WHERE ID_PARAMETRO_BALANCA_ITEM = :1",
                            {item}).toString();
    }
    qint64 estacao = 0, item = 0;
};

TEST_F(DeteccaoTest, FindsTheScaleOnAnotherPortAndSavesIt) {
    sim::ScaleOptions opcoes;
    opcoes.intervalMs = 20;
    sim::SimHost<sim::SerialScaleSim> balancaSim(opcoes);
    ASSERT_TRUE(balancaSim.started());
    platform::ports::setPortAlias(QStringLiteral("COM4"), balancaSim->slavePath());

    const TParametrizacaoPeriferico p = Item(QStringLiteral("com2"));
    TComPort porta;
    ASSERT_TRUE(AbrePortaBalanca(&porta, p));
    DetectaPortaSerial(p, porta);
    EXPECT_EQ(PortaGravada(), QStringLiteral("COM4"));
    EXPECT_EQ(porta.Port(), QStringLiteral("COM4"));
    EXPECT_TRUE(porta.Connected()) << "left open on the port that answered";
    EXPECT_TRUE(responder.messages.isEmpty());
}

TEST_F(DeteccaoTest, AScaleAnsweringOnItsConfiguredPortSavesNothing) {
    sim::ScaleOptions opcoes;
    opcoes.intervalMs = 20;
    sim::SimHost<sim::SerialScaleSim> balancaSim(opcoes);
    platform::ports::setPortAlias(QStringLiteral("COM4"), balancaSim->slavePath());
    platform::ports::setPortAlias(QStringLiteral("COM5"), balancaSim->slavePath());  // would answer too

    const TParametrizacaoPeriferico p = Item(QStringLiteral("com5"));
    TComPort porta;
    ASSERT_TRUE(AbrePortaBalanca(&porta, p));
    DetectaPortaSerial(p, porta);
    EXPECT_EQ(PortaGravada(), QStringLiteral("com5")) << "untouched";
    EXPECT_EQ(porta.Port(), QStringLiteral("COM5"));
}

TEST_F(DeteccaoTest, NoScaleAnywhereWarnsAndSavesNothing) {
    const TParametrizacaoPeriferico p = Item(QStringLiteral("COM2"));
    TComPort porta;
    ASSERT_TRUE(AbrePortaBalanca(&porta, p));
    DetectaPortaSerial(p, porta);
    EXPECT_EQ(PortaGravada(), QStringLiteral("COM2"));
    EXPECT_EQ(porta.Port(), QStringLiteral("COM20"));
    EXPECT_FALSE(porta.Connected());
    ASSERT_EQ(responder.messages.size(), 1);
    EXPECT_EQ(responder.messages[0].text,
              QStringLiteral("Atenção! Balança não localizada! Verifique se a Balança está ligada e conectada na "
                             "Estação de Trabalho!!"));
    EXPECT_EQ(responder.messages[0].icon, platform::ui::Icon::Warning);

    responder.messages.clear();
    const TParametrizacaoPeriferico semDeteccao = Item(QStringLiteral("COM2"), 0);
    DetectaPortaSerial(semDeteccao, porta);
    EXPECT_TRUE(responder.messages.isEmpty());
}

TEST_F(PortasTest, TheReaderThreadsCallsAreHandedToThePortsThread) {
    QByteArray recebido;
    linha.startReading([&](const QByteArray& b) { recebido += b; });
    TComPort porta;
    ASSERT_TRUE(AbrePortaBalanca(&porta, Balanca(linha.slavePath())));
    std::thread([&] {
        porta.ClearBuffer(true, true);
        porta.WriteStr(QStringLiteral("200: Transação OK"));
    }).join();
    ASSERT_TRUE(esperaAte([&] { return recebido.size() >= 17; }));
    EXPECT_EQ(recebido, QStringLiteral("200: Transação OK").toLatin1());
    std::thread([&] { FechaPorta(&porta); }).join();
    ASSERT_TRUE(esperaAte([&] { return !porta.Connected(); }));
    EXPECT_TRUE(QFileInfo::exists(arquivoIni()));
}

TEST_F(PortasTest, APortClosesEvenWhenItsSettingsCannotBeStored) {
    ASSERT_TRUE(QDir().mkpath(arquivoIni()));  // a folder where the file should be
    TComPort porta;
    ASSERT_TRUE(AbrePortaBalanca(&porta, Balanca(linha.slavePath())));
    FechaPorta(&porta);
    EXPECT_FALSE(porta.Connected());
    EXPECT_TRUE(PortaSerialDisponivel(linha.slavePath()));
}

}  // namespace
