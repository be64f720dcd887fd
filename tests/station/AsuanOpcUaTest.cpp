// The PLC line end to end on the running station, with its PLC behind an OPC UA server
// (node-opcua) and, for comparison, behind the tag server simulator: the same boxes give
// the same rows, labels and handshake on both.
#include "sim/core/PlcTagServer.h"
#include "station/StationFixture.h"
#include "station/U_ProducaoAutomatizada_OPC.h"
#include "station/U_ProducaoAutomatizada_Regras.h"
#include "support/Ambiente.h"
#include "support/ProxyUA.h"
#include "support/ServidorUA.h"
#include "support/ServidorUACifrado.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <functional>

namespace station_test {
namespace {

using namespace station;
using testing_support::ServidorUA;

const QString kBoa = QStringLiteral("0000101010000100002R1008%21350g");
const QString kSemCaixa = QStringLiteral("0000101010000199999R1008%21350g");  // ERROR_0004
const QString kSegunda = QStringLiteral("0000101020000100003R1012%15800g");

/// The line's PLC as the test drives it, whichever server stands in front of it.
class Clp {
public:
    virtual ~Clp() = default;
    virtual QString erro() const { return {}; }
    virtual void caixa(const QString& linha) = 0;
    virtual QStringList escritas() = 0;
};

class ClpTags : public Clp {
public:
    ClpTags() {
        plc_ = std::make_unique<sim::PlcTagServer>(configDemo());
        qputenv("WTCLIENT_ENDPOINT", QByteArray("127.0.0.1:") + QByteArray::number(plc_->listen()));
    }
    void caixa(const QString& linha) override { plc_->enqueue(linha); }
    QStringList escritas() override { return plc_->writes(); }

private:
    std::unique_ptr<sim::PlcTagServer> plc_;
};

class ClpUA : public Clp {
public:
    explicit ClpUA(quint16 porta = 0) : ClpUA(ServidorUA::Opcoes{{}, false, porta}) {}
    explicit ClpUA(const ServidorUA::Opcoes& opcoes) : servidor_(opcoes) { aponta(servidor_.url()); }
    static void aponta(const QString& url) {
        qputenv("WTCLIENT_ENDPOINTS", "Kepware.KEPServerEX.V6=" + url.toUtf8());
    }
    QString erro() const override { return servidor_.erro(); }
    void caixa(const QString& linha) override { servidor_.caixa(linha); }
    QStringList escritas() override { return servidor_.escritas(); }
    ServidorUA& servidor() { return servidor_; }

private:
    ServidorUA servidor_;
};

/// A PLC's server that offers only Basic256Sha256 SignAndEncrypt, with a certificate of its
/// own that the station's store trusts, as a commissioned plant has it.
struct PastaDoClp {
    // The station's store that servidorCifrado names, put back as it was once the server is gone.
    const testing_support::VariavelDeAmbiente pki{"WTCLIENT_PKI"}, semSeguranca{"WTCLIENT_SECURITY_NONE"};
    QTemporaryDir pasta;  // the certificates, made before the server that uses them
};
class ClpUACifrado : private PastaDoClp, public ClpUA {
public:
    ClpUACifrado() : ClpUA(testing_support::servidorCifrado(pasta)) {}
};

enum class Transporte { Tags, OpcUa, OpcUaCifrado };

/// The station on line 1, its PLC behind the server transporte() names.
class LinhaOpcTest : public StationTest {
protected:
    // Where each PLC's server points the station, put back as it was after the test.
    const testing_support::VariavelDeAmbiente enderecos{"WTCLIENT_ENDPOINTS"}, endereco{"WTCLIENT_ENDPOINT"};
    const testing_support::VariavelDeAmbiente prazo{"WTCLIENT_TIMEOUT_MS", "2000"};
    std::unique_ptr<Clp> clp;
    QTemporaryDir pasta;
    QString impressora;

    virtual Transporte transporte() const { return Transporte::OpcUa; }
    /// How the OPC UA server runs (Transporte::OpcUa): as the tests' PLC does unless told.
    virtual ServidorUA::Opcoes opcoesServidor() const { return {}; }
    ClpUA& ua() { return static_cast<ClpUA&>(*clp); }

    void SetUp() override {
        StationTest::SetUp();
        if (transporte() == Transporte::Tags) clp = std::make_unique<ClpTags>();
        else if (transporte() == Transporte::OpcUaCifrado) clp = std::make_unique<ClpUACifrado>();
        else clp = std::make_unique<ClpUA>(opcoesServidor());
        ASSERT_TRUE(clp->erro().isEmpty()) << clp->erro().toStdString();
        impressora = pasta.filePath(QStringLiteral("zebra.prn"));
        plant.exec(QStringLiteral("UPDATE TORVA_PCP__PARAMETRO_BALANCA SET PORTA_IMPRESSORA_1 = :1"), {impressora});
        plant.exec(QStringLiteral("UPDATE TORVA_PCP__LINHA_PRODUCAO SET IMPRIME_ETIQUETA_ERRO = 0"));
        tela->Q_ParametrosProducao.close();
        tela->Q_ParametrosProducao.open();
        escolheLinha(1);
    }
    void TearDown() override {
        StationTest::TearDown();
        clp.reset();
    }

    int caixas() { return plant.count(QStringLiteral("TORVA_PCP__LOTE_ENTRADA")); }
    /// The log rows of this run, oldest first, as "STRING_PLC | MENSAGEM_ERRO".
    QStringList registros(int desde) {
        const QString r = plant.scalar(QStringLiteral(
                                           "SELECT GROUP_CONCAT(COALESCE(STRING_PLC, '') || ' | ' || COALESCE(MENSAGEM_ERRO, ''), '~') FROM "
                                           "(SELECT * FROM TORVA_PCP__PRODUCAO_AUTOMATICA WHERE ID_PRODUCAO_AUTOMATICA > :1 "
                                           "ORDER BY ID_PRODUCAO_AUTOMATICA)"),
                                       {desde})
                              .toString();
        return r.isEmpty() ? QStringList() : r.split(u'~');
    }
    int ultimoRegistro() {
        return plant.scalar(QStringLiteral("SELECT COALESCE(MAX(ID_PRODUCAO_AUTOMATICA), 0) FROM TORVA_PCP__PRODUCAO_AUTOMATICA"))
            .toInt();
    }
    /// `quantas` good boxes of line 1, each on a pre-label of its own made from the demo's.
    QStringList caixasNovas(int quantas, int primeira) {
        QStringList linhas;
        for (int k = primeira; k < primeira + quantas; ++k) {
            const int id = 100200 + k;
            plant.exec(QStringLiteral("INSERT INTO TORVA_PCP__PRE_ETIQUETA (ID_PRE_ETIQUETA, ID_ALFA, ID_LINHA_PRODUCAO, "
                                      "SEQUENCIAL_PRODUTO, ID_TABELA_PCP, DATA_CRIACAO, USUARIO_CRIACAO, ULTIMA_ETIQUETA_LOTE, AMOSTRA, "
                                      "AMOSTRA_AUTOMATICA) SELECT :1, 'A' || :1, ID_LINHA_PRODUCAO, SEQUENCIAL_PRODUTO, ID_TABELA_PCP, "
                                      "DATA_CRIACAO, USUARIO_CRIACAO, 0, 'N', 0 FROM TORVA_PCP__PRE_ETIQUETA WHERE ID_PRE_ETIQUETA = 100002"),
                       {id});
            linhas << QStringLiteral("000010101%1R1008%%2g").arg(id, 10, 10, QLatin1Char('0')).arg(21350 + 10 * k);
        }
        return linhas;
    }
    int conta(const char* comando) { return ua().servidor().comando(comando, comando).section(u' ', 0, 0).toInt(); }
    /// The longest time a box waited, offered, for the station's "0" (ms).
    double esperaMaisLonga() {
        double maior = 0;
        for (const QString& t : ua().servidor().comando(QStringLiteral("cycles"), QStringLiteral("cycles")).split(u',', Qt::SkipEmptyParts))
            maior = std::max(maior, t.toDouble());
        return maior;
    }
    int vezesNoMonitor(const QString& texto) { return static_cast<int>(tela->mmMonitorar->toPlainText().count(texto)); }
};

class AsuanOpcUaTest : public LinhaOpcTest, public ::testing::WithParamInterface<Transporte> {
protected:
    Transporte transporte() const override { return GetParam(); }
};

TEST_P(AsuanOpcUaTest, CaixaBoaECaixaRejeitadaDaoOsMesmosRegistrosEtiquetasEHandshake) {
    const int caixasAntes = caixas();
    const int desde = ultimoRegistro();
    clp->caixa(kBoa);
    clp->caixa(kSemCaixa);
    QPointer<TThreadLeitura> th = inicia();
    ASSERT_TRUE(th);
    ASSERT_TRUE(testing_support::esperaAte([&] { return registros(desde).size() == 2; }, 20000));
    EXPECT_EQ(registros(desde), (QStringList{kBoa + QStringLiteral(" | ") + kGeradoLoteEntrada,
                                             kSemCaixa + QStringLiteral(" | ") + kErro0004}));
    EXPECT_EQ(caixas(), caixasAntes + 1);
    ASSERT_TRUE(testing_support::esperaAte([&] { return QFile(impressora).size() > 0; }, 5000));
    QFile zpl(impressora);
    ASSERT_TRUE(zpl.open(QIODevice::ReadOnly));
    EXPECT_TRUE(zpl.readAll().contains("00000121001"));
    // Busy while each box is handled, available after it.
    ASSERT_TRUE(testing_support::esperaAte([&] { return clp->escritas().size() >= 5; }, 5000));
    EXPECT_EQ(clp->escritas().mid(0, 5),
              (QStringList{QStringLiteral("Linha01.PLC.DSR=1"), QStringLiteral("Linha01.PLC.DSR=0"), QStringLiteral("Linha01.PLC.DSR=1"),
                           QStringLiteral("Linha01.PLC.DSR=0"), QStringLiteral("Linha01.PLC.DSR=1")}));
    if (GetParam() == Transporte::OpcUaCifrado) {
        EXPECT_EQ(ua().servidor().comando(QStringLiteral("channels"), QStringLiteral("channels")),
                  QStringLiteral("Basic256Sha256:SignAndEncrypt"));
    }
    ASSERT_TRUE(para());
    EXPECT_EQ(clp->escritas().last(), QStringLiteral("Linha01.PLC.DSR=0"));
}

// A plant's server samples its tags (the value read from the PLC at the server's own rate)
// and the PLC offers the next box a moment after the station's "1": its drop and rise of
// data-ready fall between two samples, and the server tells of no change. The station still
// takes every box within about a keep-alive, reading data-ready once per keep-alive while
// idle; and a restarted server, its tags back at their initial values, gets the station's
// "1" again on the new session, so that the PLC offers its boxes.
class LinhaComServidorQueAmostra : public LinhaOpcTest {
protected:
    ServidorUA::Opcoes opcoesServidor() const override {
        return {{}, false, porta, {QStringLiteral("--sampling"), QStringLiteral("1000"), QStringLiteral("--offer-delay"), QStringLiteral("40")}};
    }
    quint16 porta = 0;
};

TEST_F(LinhaComServidorQueAmostra, TomaCadaCaixaNoPrazoEVoltaDepoisDeReiniciado) {
    constexpr double kPrazoMs = 3000;  // a keep-alive (500 ms) with room for a loaded machine
    tela->cbMonitorar->click();
    const int caixasAntes = caixas();
    const QStringList primeiras = caixasNovas(4, 0);
    const QStringList depois = caixasNovas(2, 4);
    for (const QString& c : primeiras) clp->caixa(c);
    QPointer<TThreadLeitura> th = inicia();
    ASSERT_TRUE(th);
    ASSERT_TRUE(testing_support::esperaAte([&] { return ua().servidor().retiradas() == 4; }, 30000));
    ASSERT_TRUE(testing_support::esperaAte([&] { return caixas() == caixasAntes + 4; }, 10000));
    EXPECT_LT(esperaMaisLonga(), kPrazoMs);

    // Idle: one read of data-ready per keep-alive, and no more.
    const int leituras = conta("reads");
    const int publicacoes = conta("publishes");
    ASSERT_TRUE(testing_support::esperaAte([&] { return conta("publishes") >= publicacoes + 4; }, 10000));
    const int lidas = conta("reads") - leituras;
    EXPECT_GE(lidas, 2);
    EXPECT_LE(lidas, conta("publishes") - publicacoes + 1);

    porta = ua().servidor().porta();
    ua().servidor().mata();
    clp = std::make_unique<ClpUA>(opcoesServidor());
    ASSERT_TRUE(clp->erro().isEmpty()) << clp->erro().toStdString();
    for (const QString& c : depois) clp->caixa(c);
    ASSERT_TRUE(testing_support::esperaAte([&] { return ua().servidor().retiradas() == 2; }, 30000));
    ASSERT_TRUE(testing_support::esperaAte([&] { return caixas() == caixasAntes + 6; }, 10000));
    EXPECT_LT(esperaMaisLonga(), kPrazoMs);
    EXPECT_EQ(vezesNoMonitor(QStringLiteral("Nova sessão com o servidor OPC: DSR Linha01.PLC.DSR = 1 escrito de novo")), 1);
    ASSERT_TRUE(para());
    EXPECT_EQ(clp->escritas().last(), QStringLiteral("Linha01.PLC.DSR=0"));
}

INSTANTIATE_TEST_SUITE_P(ServidorDeTagsEOpcUa, AsuanOpcUaTest,
                         ::testing::Values(Transporte::Tags, Transporte::OpcUa, Transporte::OpcUaCifrado),
                         [](const auto& info) {
                             return info.param == Transporte::Tags    ? "Tags"
                                    : info.param == Transporte::OpcUa ? "OpcUa"
                                                                      : "OpcUaCifrado";
                         });

class AsuanOpcUaFalhas : public AsuanOpcUaTest {};

TEST_P(AsuanOpcUaFalhas, ServidorAusenteNaPartidaEEsperadoComERROR_9995ETagAusenteERROR_9996) {
    // Not listening yet: the line waits for it, saying so, and takes boxes once it is there.
    // Killed, not let go: its port stays held until the server that follows takes it.
    const quint16 porta = ua().servidor().porta();
    ua().servidor().mata();
    const int desde = ultimoRegistro();
    QPointer<TThreadLeitura> t = inicia();
    ASSERT_TRUE(t);
    ASSERT_TRUE(testing_support::esperaAte(
        [&] { return tela->edtprogresso->text() == QStringLiteral("Aguardando o servidor OPC..."); }, 10000));
    EXPECT_TRUE(respostas.messages.isEmpty());
    EXPECT_FALSE(t->EnlaceOPCPronto());
    const int caixasAntes = caixas();
    clp = std::make_unique<ClpUA>(porta);
    ASSERT_TRUE(clp->erro().isEmpty()) << clp->erro().toStdString();
    clp->caixa(kBoa);
    ASSERT_TRUE(testing_support::esperaAte([&] { return caixas() == caixasAntes + 1; }, 30000));
    EXPECT_TRUE(t && t->EnlaceOPCPronto());
    // Never reached: the connection's failure, once for the whole wait.
    EXPECT_EQ(registros(desde), (QStringList{QStringLiteral(" | ") + kErro9995, kBoa + QStringLiteral(" | ") + kGeradoLoteEntrada}));
    ASSERT_TRUE(para());

    // A server that answers but lacks the line's tags is the line's settings at fault.
    plant.exec(QStringLiteral("UPDATE TORVA_PCP__PARAMETRO_BALANCA SET PLC_TAG_READ_ITEM1 = 'Linha01.PLC.Outros'"));
    const int antes9996 = linhasLog(kErro9996), antes9993 = linhasLog(kErro9993);
    t = inicia();
    ASSERT_TRUE(testing_support::esperaAte([&] { return t.isNull(); }));
    EXPECT_TRUE(respostas.messages.isEmpty());  // connected
    EXPECT_EQ(linhasLog(kErro9996), antes9996 + 1);  // the first read item, then registration stops
    EXPECT_EQ(linhasLog(kErro9993), antes9993 + 1);
    EXPECT_EQ(tela->btnInicio->text(), QStringLiteral("Iniciar"));
}

INSTANTIATE_TEST_SUITE_P(OpcUa, AsuanOpcUaFalhas, ::testing::Values(Transporte::OpcUa),
                         [](const auto&) { return std::string("OpcUa"); });

// What the OPC server or its link does on a bad day, one row each, after a first box: the
// line is told what the station holds (its handshake back at "1", the next box taken), and
// the plant's data holds every box once and at most one row for the outage, with no label
// for it. Each row on a plant of its own.
struct FalhaOPC {
    const char* nome;
    /// Makes the fault happen and, where the fault itself takes the second box, offers it.
    std::function<void(class FalhasDoServidorOPC&)> provoca;
};

void PrintTo(const FalhaOPC& f, std::ostream* os) { *os << f.nome; }

class FalhasDoServidorOPC : public LinhaOpcTest, public ::testing::WithParamInterface<FalhaOPC> {
public:
    using LinhaOpcTest::caixas;
    using LinhaOpcTest::clp;
    using LinhaOpcTest::ua;
    int caixasAntes = 0;

    void esperaQueda() {
        ASSERT_TRUE(testing_support::esperaAte([&] { return ThreadLeitura && !ThreadLeitura->EnlaceOPCPronto(); }, 15000));
    }
    void reinicia() {
        const quint16 porta = ua().servidor().porta();
        ua().servidor().mata();
        esperaQueda();
        ASSERT_TRUE(testing_support::esperaAte(
            [&] { return tela->edtprogresso->text() == QStringLiteral("Aguardando o servidor OPC..."); }));
        clp = std::make_unique<ClpUA>(porta);
        ASSERT_TRUE(clp->erro().isEmpty()) << clp->erro().toStdString();
    }
    QString comando(const QString& linha) { return ua().servidor().comando(linha, linha.section(u' ', 0, 0)); }
};

TEST_P(FalhasDoServidorOPC, SaoUmEventoENaoCaixas) {
    plant.exec(QStringLiteral("UPDATE TORVA_PCP__LINHA_PRODUCAO SET IMPRIME_ETIQUETA_ERRO = 1"));
    caixasAntes = caixas();
    const int desde = ultimoRegistro();
    clp->caixa(kBoa);
    QPointer<TThreadLeitura> th = inicia();
    ASSERT_TRUE(th);
    ASSERT_TRUE(testing_support::esperaAte([&] { return caixas() == caixasAntes + 1; }, 20000));

    GetParam().provoca(*this);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(testing_support::esperaAte([&] { return caixas() == caixasAntes + 2; }, 30000));
    // The second box taken ("0" landed on the PLC, which may come after its record when the
    // write is what failed), then ready again ("1"), whatever was lost meanwhile.
    ASSERT_TRUE(testing_support::esperaAte(
        [&] {
            return ua().servidor().retiradas(kSegunda) == 1 && clp->escritas().endsWith(QStringLiteral("Linha01.PLC.DSR=1"));
        },
        30000));
    const QStringList escritas = clp->escritas();
    ASSERT_GE(escritas.size(), 2);
    EXPECT_EQ(escritas.mid(escritas.size() - 2), (QStringList{QStringLiteral("Linha01.PLC.DSR=0"), QStringLiteral("Linha01.PLC.DSR=1")}));
    // Back once a read after those writes went through.
    EXPECT_TRUE(testing_support::esperaAte([&] { return th && th->EnlaceOPCPronto(); }));
    const QStringList r = registros(desde);
    const QString todos = r.join(u'\n');
    EXPECT_EQ(r.count(kBoa + QStringLiteral(" | ") + kGeradoLoteEntrada), 1) << todos.toStdString();
    EXPECT_EQ(r.count(kSegunda + QStringLiteral(" | ") + kGeradoLoteEntrada), 1) << todos.toStdString();
    const int queda = static_cast<int>(r.count(QStringLiteral(" | ") + kErro9996));
    EXPECT_LE(queda, 1) << todos.toStdString();
    EXPECT_EQ(r.size(), 2 + queda) << todos.toStdString();
    // Two box labels, none for the outage.
    ASSERT_TRUE(testing_support::esperaAte([&] { return tela->HistoricoEtiquetas->Quantidade() >= 2; }));
    ASSERT_TRUE(para());
    EXPECT_EQ(tela->HistoricoEtiquetas->Quantidade(), 2);
    EXPECT_FALSE(tela->HistoricoEtiquetas->Ultima(labels::TipoEtiquetaEnviada::Erro));
}

const QString kDsr = QStringLiteral("Linha01.PLC.DSR");
const QString kDtr = QStringLiteral("Linha01.PLC.DTR");

INSTANTIATE_TEST_SUITE_P(
    OpcUa, FalhasDoServidorOPC,
    ::testing::Values(
        FalhaOPC{"ServidorParadoEIniciadoDeNovo",
                 [](FalhasDoServidorOPC& f) {
                     f.reinicia();
                     f.clp->caixa(kSegunda);
                 }},
        FalhaOPC{"ConexoesCortadasSessoesMantidas",
                 [](FalhasDoServidorOPC& f) {
                     EXPECT_GT(f.comando(QStringLiteral("cut")).toInt(), 0);
                     f.clp->caixa(kSegunda);
                     ASSERT_TRUE(testing_support::esperaAte([&] { return f.ua().servidor().retiradas(kSegunda) == 1; }, 30000));
                     // The session was taken up again on a new channel, not made anew beside it.
                     EXPECT_EQ(f.comando(QStringLiteral("sessions")).toInt(), 1);
                 }},
        // The box taken writes "0", refused past the library's own tries; then "1" must follow.
        FalhaOPC{"HandshakeRecusadoPorUmTempo",
                 [](FalhasDoServidorOPC& f) {
                     f.comando(QStringLiteral("fail-write %1 9 bad").arg(kDsr));
                     f.clp->caixa(kSegunda);
                     f.esperaQueda();
                 }},
        // After a PLC restart the server keeps the last value as uncertain: no box from it.
        FalhaOPC{"DTRDeQualidadeIncerta",
                 [](FalhasDoServidorOPC& f) {
                     f.comando(QStringLiteral("status %1 UncertainLastUsableValue").arg(kDtr));
                     f.clp->caixa(kSegunda);
                     f.esperaQueda();
                     EXPECT_EQ(f.caixas(), f.caixasAntes + 1);
                     f.comando(QStringLiteral("status %1 Good").arg(kDtr));
                 }}),
    [](const auto& info) { return std::string(info.param.nome); });

// Stop and start again at once, while the ending thread's handshake write is on its way
// (held by the server): whatever the old thread still does, the PLC ends up with the new
// thread's "1", not a busy "0" from a thread that is gone.
struct ParadaRapida {
    const char* nome;
    bool comCaixa;  // a box in hand (its busy "0" held), else idle (the stop's "0" held)
};

void PrintTo(const ParadaRapida& p, std::ostream* os) { *os << p.nome; }

class ParaEIniciaDeNovo : public LinhaOpcTest, public ::testing::WithParamInterface<ParadaRapida> {};

TEST_P(ParaEIniciaDeNovo, OHandshakeFicaComANovaLeitura) {
    ServidorUA& servidor = ua().servidor();
    QPointer<TThreadLeitura> velha = inicia();
    ASSERT_TRUE(velha);
    ASSERT_TRUE(testing_support::esperaAte([&] { return clp->escritas().endsWith(QStringLiteral("Linha01.PLC.DSR=1")); }));
    ASSERT_TRUE(testing_support::esperaAte([&] { return velha->EnlaceOPCPronto(); }));
    ASSERT_FALSE(servidor.comando(QStringLiteral("hold-write %1 1500").arg(kDsr), QStringLiteral("hold-write")).isNull());
    if (GetParam().comCaixa) clp->caixa(kBoa);
    else tela->btnInicio->click();
    ASSERT_FALSE(servidor.evento(QStringLiteral("held-write ")).isNull());
    if (GetParam().comCaixa) tela->btnInicio->click();
    ASSERT_EQ(tela->btnInicio->text(), QStringLiteral("Iniciar"));
    tela->btnInicio->click();
    QPointer<TThreadLeitura> nova = ThreadLeitura.data();
    ASSERT_TRUE(nova && nova != velha);
    ASSERT_TRUE(testing_support::esperaAte([&] { return velha.isNull(); }, 15000));
    EXPECT_TRUE(testing_support::esperaAte([&] { return clp->escritas().endsWith(QStringLiteral("Linha01.PLC.DSR=1")); }, 5000))
        << clp->escritas().join(u' ').toStdString();
    EXPECT_EQ(servidor.valor(kDsr), QStringLiteral("1"));
    // The new thread has the line: the next box is taken.
    clp->caixa(kSegunda);
    EXPECT_TRUE(testing_support::esperaAte([&] { return servidor.retiradas(kSegunda) == 1; }, 20000));
    ASSERT_TRUE(para());
}

INSTANTIATE_TEST_SUITE_P(OpcUa, ParaEIniciaDeNovo,
                         ::testing::Values(ParadaRapida{"Ociosa", false}, ParadaRapida{"ComCaixaNaMao", true}),
                         [](const auto& info) { return std::string(info.param.nome); });

// A server that refuses the idle subscription, whatever its reason, is read instead: the
// boxes are taken, no outage is recorded, and the monitor says once why data-ready is polled.
class AssinaturaRecusada : public LinhaOpcTest, public ::testing::WithParamInterface<const char*> {
protected:
    ServidorUA::Opcoes opcoesServidor() const override {
        return {{}, false, 0, {QStringLiteral("--refuse-subscriptions"), QString::fromLatin1(GetParam())}};
    }
};

TEST_P(AssinaturaRecusada, ALinhaLeODtrSemRegistrarQueda) {
    tela->cbMonitorar->click();
    const int quedas = linhasLog(kErro9996);
    const int caixasAntes = caixas();
    clp->caixa(kBoa);
    QPointer<TThreadLeitura> th = inicia();
    ASSERT_TRUE(th);
    ASSERT_TRUE(testing_support::esperaAte([&] { return caixas() == caixasAntes + 1; }, 20000));
    // Idle and polled: the reads go on.
    const int leituras = conta("reads");
    ASSERT_TRUE(testing_support::esperaAte([&] { return conta("reads") >= leituras + 5; }, 10000));
    clp->caixa(kSegunda);
    ASSERT_TRUE(testing_support::esperaAte([&] { return caixas() == caixasAntes + 2; }, 20000));
    EXPECT_EQ(linhasLog(kErro9996), quedas);
    EXPECT_TRUE(th && th->EnlaceOPCPronto());
    EXPECT_EQ(vezesNoMonitor(QStringLiteral("O servidor OPC não aceita avisar mudanças do DTR")), 1);
    ASSERT_TRUE(para());
}

INSTANTIATE_TEST_SUITE_P(OpcUa, AssinaturaRecusada,
                         ::testing::Values("BadServiceUnsupported", "BadNotSupported", "BadUserAccessDenied",
                                           "BadTooManySubscriptions", "BadInternalError"),
                         [](const auto& info) { return std::string(info.param); });

/// A PLC's server as plants ship them, None beside every policy, with a certificate of its
/// own, and the station's store under `pasta` (trusting that certificate or not).
ServidorUA::Opcoes comoAsPlantas(const QTemporaryDir& pasta, bool confiavel) {
    opc::ua::DadosCertificado d;
    d.nome = "plc";
    d.uri = "urn:producao_automatica:test-plc";
    d.dns = {"localhost"};
    d.ips = {"127.0.0.1"};
    const QString certificado = pasta.filePath(QStringLiteral("plc.der"));
    const QString chave = pasta.filePath(QStringLiteral("plc.pem"));
    opc::ua::grava(opc::ua::criaCertificado(d), certificado.toStdString(), chave.toStdString());
    QDir().mkpath(pasta.filePath(QStringLiteral("pki/trusted/certs")));
    if (confiavel) QFile::copy(certificado, pasta.filePath(QStringLiteral("pki/trusted/certs/plc.der")));
    return {{}, false, 0, {QStringLiteral("--all-policies"), QStringLiteral("--cert"), certificado, QStringLiteral("--key"), chave}};
}

// A station upgraded onto a server it does not trust yet: the line runs on None as before,
// and says once how to commission the server.
TEST_F(LinhaOpcTest, LinhaAtualizadaNumServidorNaoComissionadoRodaSemSegurancaEDizComoComissionar) {
    QTemporaryDir certificados;
    const testing_support::VariavelDeAmbiente pki("WTCLIENT_PKI", certificados.filePath(QStringLiteral("pki")).toUtf8());
    clp = std::make_unique<ClpUA>(comoAsPlantas(certificados, false));
    ASSERT_TRUE(clp->erro().isEmpty()) << clp->erro().toStdString();
    tela->cbMonitorar->click();
    const int caixasAntes = caixas();
    clp->caixa(kBoa);
    QPointer<TThreadLeitura> th = inicia();
    ASSERT_TRUE(th);
    ASSERT_TRUE(testing_support::esperaAte([&] { return caixas() == caixasAntes + 1; }, 20000));
    EXPECT_EQ(ua().servidor().comando(QStringLiteral("channels"), QStringLiteral("channels")), QStringLiteral("None:None"));
    EXPECT_EQ(MedidasOPC::segurancaCanal.load(), 1);
    const QString monitor = tela->mmMonitorar->toPlainText();
    EXPECT_EQ(monitor.count(QStringLiteral("Linha sem segurança OPC UA")), 1) << monitor.toStdString();
    EXPECT_TRUE(monitor.contains(QStringLiteral("trusted/certs"))) << monitor.toStdString();
    ASSERT_TRUE(para());
}

// Someone answering in a commissioned server's place, with less security than the station
// used with it: one ERROR_9995 row, no box and no handshake meanwhile, and the line back on
// its own once the real server answers again.
TEST_F(LinhaOpcTest, QuemOfereceMenosSegurancaNoLugarDoServidorERecusadoAteOServidorVoltar) {
    QTemporaryDir certificados;
    const testing_support::VariavelDeAmbiente pki("WTCLIENT_PKI", certificados.filePath(QStringLiteral("pki")).toUtf8());
    clp = std::make_unique<ClpUA>(comoAsPlantas(certificados, true));
    ASSERT_TRUE(clp->erro().isEmpty()) << clp->erro().toStdString();
    tela->cbMonitorar->click();
    testing_support::ProxyUA proxy(ua().servidor().porta());
    ClpUA::aponta(proxy.url());

    const int caixasAntes = caixas();
    const int desde = ultimoRegistro();
    clp->caixa(kBoa);
    QPointer<TThreadLeitura> th = inicia();
    ASSERT_TRUE(th);
    ASSERT_TRUE(testing_support::esperaAte([&] { return caixas() == caixasAntes + 1; }, 20000));
    ASSERT_TRUE(testing_support::esperaAte([&] { return clp->escritas().endsWith(QStringLiteral("Linha01.PLC.DSR=1")); }));
    EXPECT_EQ(ua().servidor().comando(QStringLiteral("channels"), QStringLiteral("channels")),
              QStringLiteral("Aes256_Sha256_RsaPss:SignAndEncrypt"));

    proxy.ataca(testing_support::ProxyUA::Ataque::CortaComErr);
    const QString recusa = QStringLiteral(" | ") + kErro9995;
    ASSERT_TRUE(testing_support::esperaAte([&] { return registros(desde).contains(recusa); }, 30000));
    EXPECT_FALSE(th->EnlaceOPCPronto());
    const int escritas = static_cast<int>(clp->escritas().size());
    clp->caixa(kSegunda);
    const int descobertas = proxy.descobertas();
    ASSERT_TRUE(testing_support::esperaAte([&] { return proxy.descobertas() >= descobertas + 2; }, 30000));
    EXPECT_EQ(caixas(), caixasAntes + 1);
    EXPECT_EQ(clp->escritas().size(), escritas);
    EXPECT_EQ(registros(desde).count(recusa), 1);
    EXPECT_EQ(tela->mmMonitorar->toPlainText().count(QStringLiteral("ofereceu menos segurança")), 1);

    proxy.ataca(testing_support::ProxyUA::Ataque::Nenhum);
    ASSERT_TRUE(testing_support::esperaAte([&] { return caixas() == caixasAntes + 2; }, 30000));
    EXPECT_TRUE(testing_support::esperaAte([&] { return th && th->EnlaceOPCPronto(); }));
    EXPECT_EQ(MedidasOPC::segurancaCanal.load(), 3);
    ASSERT_TRUE(para());
}

}  // namespace
}  // namespace station_test
