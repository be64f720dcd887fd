// The conveyor line ('Torfresma') seen from the wire: connections made by hand to the
// running station, raw bytes out, the station's answers in. Garbled line strings, line
// strings cut by a pause or sent several at once, two connections, a host that is not
// the line's, a full queue, and the periodic renewal with a box in hand.
#include "labels/U_GeraEtiquetaProducao.h"
#include "station/StationFixture.h"
#include "station/U_ProducaoAutomatizada_Regras.h"
#include "support/PortaFifo.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>

namespace station_test {
namespace {

using namespace station;
using testing_support::esperaAte;

const QString kOk = QStringLiteral("200: Transação OK");

QByteArray caixa(int preEtiqueta, const char* pecas = "08", const char* peso = "21350g") {
    return "000010101" + QByteArray::number(preEtiqueta).rightJustified(10, '0') + "R10" + pecas + "%" + peso;
}

/// One connection to the station, as the conveyor makes it.
class Conexao {
public:
    Conexao() {
        QObject::connect(&socket_, &QTcpSocket::disconnected, [this] { caiu_ = true; });
    }
    /// Connects from `origem`; `espera`: until the connection is up.
    bool conecta(quint16 porta, const QHostAddress& origem = QHostAddress::LocalHost, bool espera = true) {
        if (origem != QHostAddress(QHostAddress::LocalHost)) socket_.bind(origem);
        socket_.connectToHost(QHostAddress::LocalHost, porta);
        return !espera || esperaAte([&] { return conectada(); });
    }
    bool conectada() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    /// The station closed a connection that was up.
    bool caiu() const { return caiu_; }
    void envia(const QByteArray& bytes) {
        socket_.write(bytes);
        socket_.flush();
    }
    /// The station's answers so far: they come unframed, each starts with its status.
    QStringList respostas() {
        recebido_ += socket_.readAll();
        QStringList r = QString::fromLatin1(recebido_).split(QRegularExpression(QStringLiteral("(?=[24]00: )")),
                                                             Qt::SkipEmptyParts);
        return r;
    }
    bool espera(int quantas, int ms = 10000) {
        return esperaAte([&] { return respostas().size() >= quantas; }, ms);
    }
    void fecha() { socket_.disconnectFromHost(); }

private:
    QTcpSocket socket_;
    QByteArray recebido_;
    bool caiu_ = false;
};

class EsteiraTest : public StationBothTest {
protected:
    QTemporaryDir pasta;
    std::atomic<int> caixasVistas{0};
    std::atomic<bool> libera{true};

    void SetUp() override {
        StationBothTest::SetUp();
        // The first box waits here until the test lets it go (libera).
        tela->ProcessaCaixaThread = [this](TThreadLeitura& t) {
            if (caixasVistas++ == 0)
                while (!libera) QThread::msleep(2);
            t.ProcessaCaixaPadrao();
        };
        preparaLinhaEsteira(0, pasta.filePath(QStringLiteral("zebra.prn")));
    }

    int aceitas() { return linhasLog(kGeradoLoteEntrada); }
    QString monitor() const { return tela->mmMonitorar->toPlainText(); }
};

// A field the line garbled rejects the box with the error its field calls for; the box
// is recorded and answered, and the station goes on to the next one.
TEST_P(EsteiraTest, StringsRuinsSaoRejeitadasRespondidasEAEstacaoSegue) {
    struct Caso {
        const char* nome;
        QByteArray linha;
        QString erro;
    };
    const Caso casos[] = {
        {"texto", "hello world", kErro0001},
        {"bytes", QByteArray("\x01\x02\xfe\xff\x7f\x1b", 6), kErro0001},
        {"produto com SQL", "00001'--;0000300001R1008%21350g", kErro0001},
        {"pre-etiqueta com SQL", "00001010100001'--;0R1008%21350g", kErro0001},
        {"pecas letras", caixa(300001, "AB"), kErro0010},
        {"pecas negativas", caixa(300001, "-8"), kErro0010},
        {"peso com expoente", caixa(300001, "08", "2e4g"), kErro0002},
        {"peso com sinal", caixa(300001, "08", "+21350g"), kErro0002},
        {"peso negativo", caixa(300001, "08", "-500g"), kErro0002},
        {"peso hexadecimal", caixa(300001, "08", "0x5Fg"), kErro0002},
    };
    QPointer<TThreadLeitura> t = inicia();
    ASSERT_TRUE(t);
    Conexao esteira;
    ASSERT_TRUE(esteira.conecta(portaDaEstacao()));
    int n = 0;
    for (const Caso& c : casos) {
        const int antes = linhasLog(c.erro);
        esteira.envia(c.linha);
        ASSERT_TRUE(esteira.espera(++n)) << c.nome;
        EXPECT_EQ(esteira.respostas().value(n - 1), QStringLiteral("400: ") + c.erro) << c.nome;
        EXPECT_EQ(linhasLog(c.erro), antes + 1) << c.nome;
        EXPECT_EQ(plant.scalar(QStringLiteral("SELECT MENSAGEM_ERRO FROM TORVA_PCP.PRODUCAO_AUTOMATICA "
                                              "ORDER BY ID_PRODUCAO_AUTOMATICA DESC LIMIT 1"))
                      .toString(),
                  c.erro)
            << c.nome;
    }
    const int antes = aceitas();
    esteira.envia(caixa(300001));
    ASSERT_TRUE(esteira.espera(n + 1));
    EXPECT_EQ(esteira.respostas().last(), kOk);
    EXPECT_EQ(aceitas(), antes + 1);
    EXPECT_EQ(t.data(), station::ThreadLeitura.data());
    EXPECT_FALSE(tela->vErroThread);
    ASSERT_TRUE(para());
}

// A pause on the network inside a line string, and several line strings in one write
// (bare, and with the line breaks some conveyors add): each box once, in order.
TEST_P(EsteiraTest, StringCortadaEVariasNumaEscritaSaoUmaCaixaCada) {
    ASSERT_TRUE(inicia());
    Conexao esteira;
    ASSERT_TRUE(esteira.conecta(portaDaEstacao()));
    const int antes = aceitas();
    const QByteArray cortada = caixa(300005);
    esteira.envia(cortada.left(22));
    testing_support::serveEventos(300);
    esteira.envia(cortada.mid(22));
    ASSERT_TRUE(esteira.espera(1));
    EXPECT_EQ(esteira.respostas(), QStringList{kOk});

    esteira.envia(caixa(300006) + caixa(399999) + caixa(300007));
    esteira.envia(caixa(300008) + "\r\n" + caixa(300008) + "\r\n");
    // A box the plant does not know, sent last, is answered last: nothing more came for the others.
    esteira.envia(caixa(399998));
    ASSERT_TRUE(esteira.espera(7));
    EXPECT_EQ(esteira.respostas(), (QStringList{kOk, kOk, QStringLiteral("400: ") + kErro0004, kOk, kOk,
                                                QStringLiteral("400: ") + kErro0005, QStringLiteral("400: ") + kErro0004}));
    EXPECT_EQ(aceitas(), antes + 4);
    ASSERT_TRUE(para());
}

// The answer goes back on the connection the box came from: a stale connection made
// earlier takes nothing.
TEST_P(EsteiraTest, RespostaVoltaPelaConexaoDeOndeVeioACaixa) {
    tela->cbMonitorar->click();
    ASSERT_TRUE(inicia());
    ASSERT_TRUE(esperaAte([&] { return monitor().contains(QStringLiteral("Inicio Processo - Execute")); }));
    Conexao velha, nova;
    ASSERT_TRUE(velha.conecta(portaDaEstacao()));
    ASSERT_TRUE(nova.conecta(portaDaEstacao()));
    ASSERT_TRUE(esperaAte([&] { return monitor().count(QStringLiteral("Esteira conectada: ")) == 2; }));  // both accepted
    nova.envia(caixa(300001));
    ASSERT_TRUE(nova.espera(1));
    velha.envia(caixa(399999));
    ASSERT_TRUE(velha.espera(1));
    // One more box on each, answered on each: no other answer came between.
    const QString desconhecida = QStringLiteral("400: ") + kErro0004;
    velha.envia(caixa(399998));
    ASSERT_TRUE(velha.espera(2));
    nova.envia(caixa(399997));
    ASSERT_TRUE(nova.espera(2));
    EXPECT_EQ(nova.respostas(), (QStringList{kOk, desconhecida}));
    EXPECT_EQ(velha.respostas(), (QStringList{desconhecida, desconhecida}));
    ASSERT_TRUE(para());
}

// Where the line names the conveyor's host, a connection from elsewhere is dropped at
// once; every connection and disconnection shows in the monitor log.
TEST_P(EsteiraTest, SoOHostDaLinhaConectaETudoFicaNoMonitor) {
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.LINHA_PRODUCAO SET HOST_AUTOMATIZACAO = '127.0.0.2' WHERE ID_LINHA_PRODUCAO = 3"));
    tela->cbMonitorar->click();
    ASSERT_TRUE(inicia());
    // The reader thread clears the monitor as it starts: connections are logged after that.
    ASSERT_TRUE(esperaAte([&] { return monitor().contains(QStringLiteral("Inicio Processo - Execute")); }));
    Conexao estranha, esteira;
    ASSERT_TRUE(esteira.conecta(portaDaEstacao(), QHostAddress(QStringLiteral("127.0.0.2"))));
    estranha.conecta(portaDaEstacao(), QHostAddress::LocalHost, false);
    ASSERT_TRUE(esperaAte([&] { return estranha.caiu(); }));
    const auto registros = [&] { return plant.count(QStringLiteral("TORVA_PCP.PRODUCAO_AUTOMATICA")); };
    const int antes = registros();
    estranha.envia(caixa(300001));
    esteira.envia(caixa(300005));
    ASSERT_TRUE(esteira.espera(1));
    // A box the plant does not know, sent next and answered: the stranger's box made nothing meanwhile.
    esteira.envia(caixa(399999));
    ASSERT_TRUE(esteira.espera(2));
    EXPECT_EQ(esteira.respostas(), (QStringList{kOk, QStringLiteral("400: ") + kErro0004}));
    EXPECT_TRUE(estranha.respostas().isEmpty());
    EXPECT_EQ(registros(), antes + 2);
    esteira.fecha();
    ASSERT_TRUE(esperaAte([&] { return monitor().contains(QStringLiteral("Esteira desconectada: 127.0.0.2:")); }));
    EXPECT_TRUE(monitor().contains(QStringLiteral("Esteira conectada: 127.0.0.2:")));
    EXPECT_TRUE(monitor().contains(QStringLiteral("Conexão recusada: 127.0.0.1:")));
    ASSERT_TRUE(para());
}

// The reader thread that far behind: what no longer fits is answered with an error at
// once, and everything queued is still handled.
TEST_P(EsteiraTest, FilaCheiaRespondeErroENaoPerdeAsQueCouberam) {
    libera = false;
    ASSERT_TRUE(inicia());
    Conexao esteira;
    ASSERT_TRUE(esteira.conecta(portaDaEstacao()));
    const QByteArray semProduto = "0000000000000300001R1008%21350g";  // rejected before any lookup
    esteira.envia(semProduto);
    ASSERT_TRUE(esperaAte([&] { return caixasVistas == 1; }));
    const int fila = TF_ProducaoAutomatizada::kCapacidadeFila;
    esteira.envia(semProduto.repeated(fila + 1));
    ASSERT_TRUE(esteira.espera(1));
    EXPECT_EQ(esteira.respostas(), QStringList{QStringLiteral("400: ") + kErroFilaCheia});
    const int antes = linhasLog(kErro0001);
    libera = true;
    ASSERT_TRUE(esteira.espera(fila + 2, 20000));
    EXPECT_EQ(esteira.respostas().count(QStringLiteral("400: ") + kErro0001), fila + 1);
    EXPECT_EQ(linhasLog(kErro0001), antes + fila + 1);
    ASSERT_TRUE(para());
}

// The 25-minute renewal with a box in hand: the box is recorded and answered, the
// connection stays up, and the fresh thread takes the next box on it.
TEST_P(EsteiraTest, RenovacaoEsperaACaixaEmAndamentoENaoDerrubaAEsteira) {
    libera = false;
    QPointer<TThreadLeitura> primeira = inicia();
    ASSERT_TRUE(primeira);
    Conexao esteira;
    ASSERT_TRUE(esteira.conecta(portaDaEstacao()));
    const int antes = aceitas();
    esteira.envia(caixa(300001));
    ASSERT_TRUE(esperaAte([&] { return caixasVistas == 1; }));
    tela->TimerThreadTimer();  // the 25-minute timer
    testing_support::serveEventos(100);
    libera = true;
    ASSERT_TRUE(esteira.espera(1));
    EXPECT_EQ(esteira.respostas(), QStringList{kOk});
    ASSERT_TRUE(esperaAte([&] { return primeira.isNull() && station::ThreadLeitura && station::ThreadLeitura->isRunning(); }));
    EXPECT_TRUE(esteira.conectada());
    EXPECT_EQ(tela->btnInicio->text(), QStringLiteral("Parar"));
    EXPECT_TRUE(tela->TimerThread->isActive());
    esteira.envia(caixa(300005));
    ASSERT_TRUE(esteira.espera(2));
    EXPECT_EQ(esteira.respostas().last(), kOk);
    EXPECT_EQ(aceitas(), antes + 2);
    ASSERT_TRUE(para());
}

// An error label leaves without the line waiting for it. Closing the screen while one
// still waits for its printer lets it finish: no job outlives the station.
TEST_P(EsteiraTest, FecharAEstacaoEsperaAEtiquetaDeErroAindaNaImpressora) {
    testing_support::PortaFifo impressora(pasta.filePath(QStringLiteral("zebra.fifo")));
    preparaLinhaEsteira(0, impressora.caminho(), true);
    ASSERT_TRUE(inicia());
    Conexao esteira;
    ASSERT_TRUE(esteira.conecta(portaDaEstacao()));
    esteira.envia("hello world");
    ASSERT_TRUE(esteira.espera(1));
    ASSERT_TRUE(para());
    EXPECT_FALSE(labels::TGeraEtiquetaTesteira::AguardaTodas(0));  // blocked on the unread printer

    QTimer::singleShot(300, [&] { impressora.abre(); });
    tela.reset();
    EXPECT_TRUE(labels::TGeraEtiquetaTesteira::AguardaTodas(0));
    EXPECT_TRUE(impressora.esperaBytes(1));
}

INSTANTIATE_ON_BOTH_BACKENDS(EsteiraTest);

}  // namespace
}  // namespace station_test
