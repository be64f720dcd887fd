// The PLC line end to end on the running station, with its PLC behind an OPC UA server
// (node-opcua) and, for comparison, behind the tag server simulator: the same boxes give
// the same rows, labels and handshake on both.
#include "sim/core/PlcTagServer.h"
#include "station/StationFixture.h"
#include "station/U_ProducaoAutomatizada_OPC.h"
#include "station/U_ProducaoAutomatizada_Regras.h"
#include "support/ServidorUA.h"

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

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
        sim::PlcTagServer::Config c;
        c.servidor = QStringLiteral("Kepware.KEPServerEX.V6");
        c.tagDtr = QStringLiteral("Linha01.PLC.DTR");
        c.tagDsr = QStringLiteral("Linha01.PLC.DSR");
        c.tagDados = QStringLiteral("Linha01.PLC.Dados");
        plc_ = std::make_unique<sim::PlcTagServer>(c);
        qputenv("WTCLIENT_ENDPOINT", QByteArray("127.0.0.1:") + QByteArray::number(plc_->listen()));
    }
    void caixa(const QString& linha) override { plc_->enqueue(linha); }
    QStringList escritas() override { return plc_->writes(); }

private:
    std::unique_ptr<sim::PlcTagServer> plc_;
};

class ClpUA : public Clp {
public:
    explicit ClpUA(quint16 porta = 0) : servidor_(ServidorUA::Opcoes{{}, false, porta}) { aponta(servidor_.url()); }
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

enum class Transporte { Tags, OpcUa };

class AsuanOpcUaTest : public StationTest, public ::testing::WithParamInterface<Transporte> {
protected:
    std::unique_ptr<Clp> clp;
    QTemporaryDir pasta;
    QString impressora;

    void SetUp() override {
        StationTest::SetUp();
        qputenv("WTCLIENT_TIMEOUT_MS", "2000");
        if (GetParam() == Transporte::Tags) clp = std::make_unique<ClpTags>();
        else clp = std::make_unique<ClpUA>();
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
        for (const char* v : {"WTCLIENT_ENDPOINTS", "WTCLIENT_ENDPOINT", "WTCLIENT_TIMEOUT_MS"}) qunsetenv(v);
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
    ASSERT_TRUE(para());
    EXPECT_EQ(clp->escritas().last(), QStringLiteral("Linha01.PLC.DSR=0"));
}

INSTANTIATE_TEST_SUITE_P(ServidorDeTagsEOpcUa, AsuanOpcUaTest, ::testing::Values(Transporte::Tags, Transporte::OpcUa),
                         [](const auto& info) { return info.param == Transporte::Tags ? "Tags" : "OpcUa"; });

class AsuanOpcUaFalhas : public AsuanOpcUaTest {};

TEST_P(AsuanOpcUaFalhas, ServidorParadoDaERROR_9995ETagAusenteERROR_9996) {
    ClpUA::aponta(QStringLiteral("opc.tcp://127.0.0.1:1"));
    QPointer<TThreadLeitura> t = inicia();
    ASSERT_FALSE(respostas.messages.isEmpty());
    EXPECT_EQ(respostas.messages[0].text, kErro9995);
    EXPECT_EQ(linhasLog(kErro9996), 3);  // nothing connected: every item fails until the first read item
    EXPECT_EQ(linhasLog(kErro9993), 1);
    ASSERT_TRUE(testing_support::esperaAte([&] { return t.isNull(); }));
    respostas.messages.clear();

    auto& ua = static_cast<ClpUA&>(*clp);
    ClpUA::aponta(ua.servidor().url());
    plant.exec(QStringLiteral("UPDATE TORVA_PCP__PARAMETRO_BALANCA SET PLC_TAG_READ_ITEM1 = 'Linha01.PLC.Outros'"));
    t = inicia();
    EXPECT_TRUE(respostas.messages.isEmpty());  // connected
    EXPECT_EQ(linhasLog(kErro9996), 3 + 1);  // the first read item, then registration stops
    EXPECT_EQ(linhasLog(kErro9993), 1 + 1);
    ASSERT_TRUE(testing_support::esperaAte([&] { return t.isNull(); }));
    EXPECT_EQ(tela->btnInicio->text(), QStringLiteral("Iniciar"));
}

TEST_P(AsuanOpcUaFalhas, ServidorMortoNoMeioNaoDeixaMeiaCaixaEAEstacaoSeRecupera) {
    auto& ua = static_cast<ClpUA&>(*clp);
    const quint16 porta = ua.servidor().porta();
    const int caixasAntes = caixas();
    const int desde = ultimoRegistro();
    ua.caixa(kBoa);
    QPointer<TThreadLeitura> th = inicia();
    ASSERT_TRUE(th);
    ASSERT_TRUE(testing_support::esperaAte([&] { return caixas() == caixasAntes + 1; }, 20000));

    ua.servidor().mata();  // while the station polls the data-ready tag
    testing_support::serveEventos(1500);
    EXPECT_EQ(caixas(), caixasAntes + 1);
    for (const QString& r : registros(desde))  // whole boxes and read failures, never a box from half a string
        EXPECT_TRUE(r.startsWith(kBoa) || r.startsWith(QStringLiteral(" | ERROR_999"))) << r.toStdString();

    clp = std::make_unique<ClpUA>(porta);
    ASSERT_TRUE(clp->erro().isEmpty()) << clp->erro().toStdString();
    clp->caixa(kSegunda);
    ASSERT_TRUE(testing_support::esperaAte([&] { return caixas() == caixasAntes + 2; }, 30000));
    EXPECT_TRUE(para());
}

INSTANTIATE_TEST_SUITE_P(OpcUa, AsuanOpcUaFalhas, ::testing::Values(Transporte::OpcUa),
                         [](const auto&) { return std::string("OpcUa"); });

}  // namespace
}  // namespace station_test
