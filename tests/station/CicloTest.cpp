// The box cycle on the demo plant: boxes accepted and rejected, the order chosen, the
// separation lot, the label request, the answers to the line, and the faults (database
// failing between the box and its log row, label job failing). The reader thread is
// built for the PLC line against the tag server simulator and its box step is run here.
#include "labels/U_GeraEtiquetaProducao.h"
#include "labels/zpl/RenderizadorZpl.h"
#include "sim/core/ConveyorSim.h"
#include "sim/core/PlcTagServer.h"
#include "station/StationFixture.h"
#include "station/U_ProducaoAutomatizada_Regras.h"
#include "support/Ambiente.h"
#include "support/FalhaNaGravacao.h"
#include "support/ValidacaoRows.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <optional>

namespace station_test {
namespace {

using namespace station;

const QString kCaixa = QStringLiteral("0000101010000100002R1008%21350g");

class CicloTest : public StationBothTest {
protected:
    sim::PlcTagServer plc{configDemo()};
    std::unique_ptr<TThreadLeitura> t;
    std::vector<labels::TEtiqueta> etiquetas;
    QStringList respostasLinha;
    bool falhaEtiqueta = false;
    bool etiquetaNaoImpressa = false;  // the job ends without a printed label
    QString textoEnviado;              // what the job sends to the printer (empty: nothing)
    std::optional<testing_support::VariavelDeAmbiente> endereco, prazo;

    void SetUp() override {
        StationTest::SetUp();
        const quint16 porta = plc.listen();
        ASSERT_NE(porta, 0);
        endereco.emplace("WTCLIENT_ENDPOINT", QByteArray("127.0.0.1:") + QByteArray::number(porta));
        prazo.emplace("WTCLIENT_TIMEOUT_MS", "300");
        escolheLinha(1);
    }
    void TearDown() override {
        if (t) t->DesconectarThread();
        t.reset();
        StationTest::TearDown();
        prazo.reset();
        endereco.reset();
    }

    /// The reader thread of the selected line, its label jobs and line answers recorded.
    TThreadLeitura& thread(const QString& esteira = QStringLiteral("Asuan")) {
        t = std::make_unique<TThreadLeitura>(*tela, tela->edtprogresso);
        t->vEsteira = esteira;
        t->CriaEtiqueta = [this](const labels::TEtiqueta& e, bool) {
            if (falhaEtiqueta) throw platform::Error(QStringLiteral("impressora fora de linha"));
            etiquetas.push_back(e);
            if (!textoEnviado.isEmpty() && e.aoEnviarTexto) e.aoEnviarTexto(textoEnviado);
            auto fim = std::make_shared<labels::TTerminoEtiqueta>();
            fim->impressa = !etiquetaNaoImpressa;
            fim->store(true);
            return fim;
        };
        t->RespostaEsteira = [this](const QString& r) { respostasLinha << r; };
        return *t;
    }

    /// The database refusing an accepted box's record row (the box's last write).
    std::unique_ptr<testing_support::FalhaNaGravacao> falhaNoRegistroDaCaixa() {
        return std::make_unique<testing_support::FalhaNaGravacao>(plant, QStringLiteral("INSERT"), QStringLiteral("TORVA_PCP"),
                                                                  QStringLiteral("PRODUCAO_AUTOMATICA"),
                                                                  QStringLiteral("NEW.MENSAGEM_ERRO = 'Gerado Lote Entrada'"));
    }

    /// The statements of a case, separated by ';' (none of them holds one in a literal).
    void executa(const char* sql) {
        if (!sql) return;
        for (const QString& s : QString::fromUtf8(sql).split(u';', Qt::SkipEmptyParts)) plant.exec(s.trimmed());
    }

    void processa(const QString& linha) {
        t->ZeraVariaveisThread();
        t->FRetorno = linha;
        t->ProcessaCaixaPadrao();
    }

    int caixas() { return plant.count(QStringLiteral("TORVA_PCP.LOTE_ENTRADA")); }
    int registros() { return plant.count(QStringLiteral("TORVA_PCP.PRODUCAO_AUTOMATICA")); }
    db::Variant ultimo(const QString& coluna) {
        return plant.scalar(QStringLiteral("SELECT %1 FROM TORVA_PCP.PRODUCAO_AUTOMATICA ORDER BY ID_PRODUCAO_AUTOMATICA DESC LIMIT 1")
                                .arg(coluna));
    }
    db::Variant caixa(const QString& coluna) {
        return plant.scalar(QStringLiteral("SELECT %1 FROM TORVA_PCP.LOTE_ENTRADA ORDER BY ID_LOTE_ENTRADA DESC LIMIT 1").arg(coluna));
    }
};

TEST_P(CicloTest, CaixaAceitaGravaCaixaRegistroEtiquetaEResposta) {
    TThreadLeitura& th = thread(QStringLiteral("Torfresma"));
    const int antes = caixas();
    processa(kCaixa);
    ASSERT_EQ(th.vERRO, QString());
    ASSERT_EQ(caixas(), antes + 1);
    const platform::DateTime dia = platform::DateTime::fromDate(2026, 12, 15);
    EXPECT_EQ(caixa(QStringLiteral("NUMERO_CAIXA")).toString(), QStringLiteral("00000121001"));
    EXPECT_NEAR(caixa(QStringLiteral("PESO")).toDouble(), 20.35, 1e-9);  // 21,350 less the 1,000 tare
    EXPECT_NEAR(caixa(QStringLiteral("TARA_TOTAL")).toDouble(), 1.0, 1e-9);
    EXPECT_EQ(caixa(QStringLiteral("QUANTIDADE")).toInt(), 8);
    EXPECT_EQ(caixa(QStringLiteral("ID_TABELA_PCP")).toInt(), 1001);
    EXPECT_EQ(caixa(QStringLiteral("ID_ITEM_TABELA_PCP")).toInt(), 10011);
    EXPECT_EQ(caixa(QStringLiteral("DATA_PRODUCAO")).toDouble(), dia.days);
    EXPECT_EQ(caixa(QStringLiteral("DATA_VALIDADE")).toDouble(), (dia + 90).days);
    EXPECT_EQ(caixa(QStringLiteral("TIPO_MOVIMENTO")).toInt(), 101);
    EXPECT_EQ(caixa(QStringLiteral("ORIGEM")).toString(), QStringLiteral("P"));
    EXPECT_EQ(caixa(QStringLiteral("USUARIO_CRIACAO")).toString(), QStringLiteral("TORVA"));
    EXPECT_EQ(caixa(QStringLiteral("CODIGO_ALMOXARIFADO")).toInt(), 10);
    EXPECT_TRUE(caixa(QStringLiteral("PESO_PADRAO_REAL")).isNull());
    EXPECT_EQ(caixa(QStringLiteral("ID_PROCESSO")).toInt(), 1);

    EXPECT_EQ(ultimo(QStringLiteral("MENSAGEM_ERRO")).toString(), kGeradoLoteEntrada);
    EXPECT_EQ(ultimo(QStringLiteral("ID_PRE_ETIQUETA")).toInt(), 100002);
    EXPECT_EQ(ultimo(QStringLiteral("ID_LOTE_ENTRADA")).toInt(), caixa(QStringLiteral("ID_LOTE_ENTRADA")).toInt());
    EXPECT_EQ(ultimo(QStringLiteral("STRING_PLC")).toString(), kCaixa);
    EXPECT_EQ(ultimo(QStringLiteral("ID_TABELA_PCP")).toInt(), 1001);
    EXPECT_EQ(ultimo(QStringLiteral("ETIQUETA_IMPRESSA")).toInt(), 1);

    ASSERT_EQ(etiquetas.size(), 1u);
    const labels::TEtiqueta& e = etiquetas[0];
    EXPECT_EQ(e.numeroCaixa, QStringLiteral("00000121001"));
    EXPECT_EQ(e.qtdEtiquetas, 1);
    EXPECT_FALSE(e.geraLoteEntrada);
    EXPECT_TRUE(e.imprimeTesteira);
    EXPECT_EQ(e.idLayoutImpressao, 1);
    EXPECT_NEAR(static_cast<double>(e.pesoLiquido), 20.35, 1e-9);
    EXPECT_NEAR(static_cast<double>(e.tara), 1.0, 1e-9);
    EXPECT_EQ(e.especieMovimento, QStringLiteral("PRD"));
    EXPECT_EQ(e.dataValidade, dia + 90);
    EXPECT_EQ(e.sexo.toString(), QStringLiteral("M"));
    EXPECT_EQ(e.portaImpressora, impressoraDemo());
    EXPECT_EQ(e.codigoProduto, QStringLiteral("10101"));
    EXPECT_EQ(e.idTabelaPcp.toInt(), 1001);
    EXPECT_EQ(respostasLinha, QStringList{QStringLiteral("200: Transação OK")});

    // The same pre-label again: already boxed.
    processa(kCaixa);
    EXPECT_EQ(th.vERRO, kErro0005);
    EXPECT_EQ(caixas(), antes + 1);
    EXPECT_EQ(ultimo(QStringLiteral("ID_PRE_ETIQUETA")).toInt(), 100002);
    EXPECT_EQ(respostasLinha.last(), QStringLiteral("400: ") + kErro0005);
}

// A transfer line's label carries no slaughter date, freezing date or sex, and its expiry
// counts from the production day, whatever the order row says.
TEST_P(CicloTest, EtiquetaDeTransferenciaSemDatasDoAbateNemSexo) {
    thread();
    processa(kCaixa);
    ASSERT_EQ(etiquetas.size(), 1u);
    EXPECT_EQ(etiquetas[0].dataAbate.toDateTime(), platform::DateTime::fromDate(2026, 12, 13));
    EXPECT_EQ(etiquetas[0].sexo.toString(), QStringLiteral("M"));

    plant.exec(QStringLiteral("UPDATE TORVA_PCP.LINHA_PRODUCAO SET TIPO_PROCESSO = 'T' WHERE ID_LINHA_PRODUCAO = 1"));
    plant.exec(QStringLiteral("UPDATE TORVA_VEN.LINHA SET ORIGEM = 'T'"));
    plant.exec(QStringLiteral("UPDATE TORVA_VEN.PRODUTO SET DIAS_VALIDADE = 30 WHERE CODIGO_PRODUTO = '10101'"));
    processa(QStringLiteral("0000101010000100003R1008%21350g"));
    ASSERT_EQ(t->vERRO, QString());
    ASSERT_EQ(etiquetas.size(), 2u);
    const labels::TEtiqueta& e = etiquetas[1];
    EXPECT_TRUE(e.dataAbate.isNull());
    EXPECT_TRUE(e.dataCongelamento.isNull());
    EXPECT_TRUE(e.sexo.isNull());
    EXPECT_EQ(e.dataValidade, platform::DateTime::fromDate(2026, 12, 15) + 30);
}

// A reprocessing box of a plant that asks for it takes the order item's reprocessing
// layout; any other box, or a plant that does not ask, the item's own.
TEST_P(CicloTest, ReprocessoUsaOLayoutDeReprocessoDoItem) {
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.ITEM_TABELA_PCP SET ID_LAYOUT_EXP_REPROCESSO = 2 WHERE ID_ITEM_TABELA_PCP = 10011"));
    TThreadLeitura& th = thread();
    processa(kCaixa);  // leaves the box's product and order in place
    ASSERT_EQ(th.vERRO, QString());
    struct Caso {
        int informar;
        const char* operacao;
        double layout;
    };
    for (const Caso c : {Caso{1, "RP", 2}, Caso{0, "RP", 1}, Caso{1, "P", 1}}) {
        plant.exec(QStringLiteral("UPDATE TORVA_PCP.PARAMETROS SET INFORMAR_LAYOUT_REPROCESSO = :1"), {c.informar});
        tela->Q_Parametros.close();
        tela->Q_Parametros.open();
        th.Operacao = QString::fromLatin1(c.operacao);
        EXPECT_EQ(th.BuscaLayoutEtiqueta(), c.layout) << c.informar << c.operacao;
    }
}

TEST_P(CicloTest, CaixasRejeitadasGravamSoOErro) {
    TThreadLeitura& th = thread();
    struct Caso {
        const char* linha;
        QString erro;
        bool comPreEtiqueta;
    };
    const Caso casos[] = {
        {"0000000000000100002R1008%21350g", kErro0001, false},
        {"0000101010000000000R1008%21350g", kErro0001, true},  // recorded as pre-label 0
        {"0000101010000199999R1008%21350g", kErro0004, false},
        {"0000101010000100001R1008%21350g", kErro0005, true},
        {"0000101010000100002R1008%00000g", kErro0002, true},
        {"0000101010000100002R1008%abcg", kErro0002, true},
        {"0000101010000100002R1000%21350g", kErro0010, true},
        {"0000101010000100002R1005%21350g", kErro0011, true},
        {"0000101010000100002R1013%21350g", kErro0012, true},
        {"0000101010000100002R1008%15999g", kErro0008, true},  // net 14,999
        {"0000101010000100002R1008%26001g", kErro0009, true},  // net 25,001
        {"0000999990000100002R1008%21350g", kErro0006, true},
        {"0000103010000300004R1004%28410g", kErro0018, true},  // pulled for sampling, not collected
    };
    const int caixasAntes = caixas();
    for (const Caso& c : casos) {
        const int antes = registros();
        processa(QString::fromLatin1(c.linha));
        EXPECT_EQ(th.vERRO, c.erro) << c.linha;
        EXPECT_EQ(registros(), antes + 1) << c.linha;
        EXPECT_EQ(ultimo(QStringLiteral("MENSAGEM_ERRO")).toString(), c.erro) << c.linha;
        EXPECT_EQ(ultimo(QStringLiteral("ID_PRE_ETIQUETA")).isNull(), !c.comPreEtiqueta) << c.linha;
        EXPECT_TRUE(ultimo(QStringLiteral("ID_LOTE_ENTRADA")).isNull()) << c.linha;
        EXPECT_EQ(ultimo(QStringLiteral("STRING_PLC")).toString(), QString::fromLatin1(c.linha));
    }
    EXPECT_EQ(caixas(), caixasAntes);
    EXPECT_EQ(etiquetas.size(), std::size(casos));  // error labels only
    for (const labels::TEtiqueta& e : etiquetas) {
        EXPECT_EQ(e.idLayoutImpressao, 3);  // the line's error layout
        EXPECT_TRUE(e.usaSpoolImpressora);
    }
}

// The net weight is the read weight less the tare in binary floating point (5,2 - 0,1 is
// a hair above 5,1): a box on a limit to the gram is accepted, on either side.
TEST_P(CicloTest, PesoNoLimiteDepoisDaTaraEAceito) {
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.ITEM_TABELA_PCP SET LIMITE_MINIMO_PESO = 1.1, LIMITE_MAXIMO_PESO = 5.1, "
                              "TARA_EMBALAGEM = 0.1, TARA_ORDEM_PRODUCAO = 0 WHERE ID_ITEM_TABELA_PCP = 10011"));
    plant.exec(QStringLiteral("INSERT INTO TORVA_PCP.PRE_ETIQUETA (ID_PRE_ETIQUETA, ID_ALFA, ID_LINHA_PRODUCAO, "
                              "SEQUENCIAL_PRODUTO, ID_TABELA_PCP, DATA_CRIACAO, USUARIO_CRIACAO, ULTIMA_ETIQUETA_LOTE, AMOSTRA, "
                              "AMOSTRA_AUTOMATICA) SELECT 100010, 'A100010', ID_LINHA_PRODUCAO, SEQUENCIAL_PRODUTO, ID_TABELA_PCP, "
                              "DATA_CRIACAO, USUARIO_CRIACAO, 0, 'N', 0 FROM TORVA_PCP.PRE_ETIQUETA WHERE ID_PRE_ETIQUETA = 100002"));
    TThreadLeitura& th = thread();
    struct Caso {
        const char* linha;
        QString erro;
        double peso;  // recorded net weight of an accepted box
    };
    const Caso casos[] = {
        {"0000101010000100002R1008%5201g", kErro0009, 0},
        {"0000101010000100002R1008%1199g", kErro0008, 0},
        {"0000101010000100002R1008%5200g", {}, 5.1},
        {"0000101010000100010R1008%1200g", {}, 1.1},
    };
    for (const Caso& c : casos) {
        processa(QString::fromLatin1(c.linha));
        EXPECT_EQ(th.vERRO, c.erro) << c.linha;
        if (c.erro.isEmpty()) {
            EXPECT_EQ(ultimo(QStringLiteral("STRING_PLC")).toString(), QString::fromLatin1(c.linha));
            EXPECT_NEAR(caixa(QStringLiteral("PESO")).toDouble(), c.peso, 1e-9) << c.linha;
            EXPECT_NEAR(caixa(QStringLiteral("TARA_TOTAL")).toDouble(), 0.1, 1e-9) << c.linha;
        }
    }
}

TEST_P(CicloTest, EtiquetaDeErroLevaOIdDoRegistro) {
    TThreadLeitura& th = thread();
    processa(QStringLiteral("0000101010000199999R1008%21350g"));
    ASSERT_EQ(th.vERRO, kErro0004);
    ASSERT_EQ(etiquetas.size(), 1u);
    EXPECT_EQ(etiquetas[0].numeroCaixa, ultimo(QStringLiteral("ID_PRODUCAO_AUTOMATICA")).toString());
    EXPECT_EQ(etiquetas[0].idIdioma.toInt(), 14);
    // A line that prints no error labels.
    th.vImprimiEtiquetaErro = 0;
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.LINHA_PRODUCAO SET IMPRIME_ETIQUETA_ERRO = 0"));
    processa(QStringLiteral("0000101010000100002R1005%21350g"));
    EXPECT_EQ(th.vERRO, kErro0011);
    EXPECT_EQ(etiquetas.size(), 1u);
}

TEST_P(CicloTest, FalhaEntreACaixaEORegistroNaoDeixaCaixaSemRegistro) {
    TThreadLeitura& th = thread();
    auto falha = falhaNoRegistroDaCaixa();
    const int antes = caixas();
    const int registrosAntes = registros();
    EXPECT_ANY_THROW(processa(kCaixa));
    EXPECT_EQ(caixas(), antes);
    EXPECT_EQ(registros(), registrosAntes);
    EXPECT_TRUE(etiquetas.empty());
    // The pre-label still reads as unused: once the database is back, the box is taken.
    falha.reset();
    processa(kCaixa);
    EXPECT_EQ(th.vERRO, QString());
    EXPECT_EQ(caixas(), antes + 1);
}

// A box weighed through a window: its weighing row goes in with its box record and log
// row or not at all. A box whose transaction failed is recorded rejected with its weighing
// when the database allows; a label that then fails adds a row but no second weighing.
TEST_P(CicloTest, PesagemGravadaNaTransacaoDaCaixa) {
    TThreadLeitura& th = thread();
    const platform::DateTime inicio = platform::DateTime::fromDate(2026, 12, 15, 7, 0, 0);
    const auto pesa = [&](const QString& linha) {
        th.ZeraVariaveisThread();
        th.FRetorno = linha;
        th.FPesagem.emplace(true, QString());
        th.FPesagem->Abre(inicio);
        th.FPesagem->Leitura(QStringLiteral("I 021.100 kg"), devices::TLeituraBalanca{{}, QStringLiteral("21,1"), 21.1, false});
        th.FPesagem->Leitura(QStringLiteral("E 021.350 kg"), devices::TLeituraBalanca{{}, QStringLiteral("21,35"), 21.35, true});
        th.FPesagem->Fecha(inicio + 1.0 / 86400);
        try {
            th.ProcessaCaixaPadrao();
        } catch (const std::exception& e) {
            th.TrataFalhaCaixa(e);
            return false;
        }
        return true;
    };
    const auto pesagens = [&] { return plant.count(QStringLiteral("TORVA_PCP.PESAGEM_CAIXA")); };
    // The weighing rows, each with the log row and the box record it belongs to.
    const auto donos = [&] {
        return plant.rows(QStringLiteral("SELECT pa.MENSAGEM_ERRO, le.ID_LOTE_ENTRADA FROM TORVA_PCP.PESAGEM_CAIXA p "
                                         "JOIN TORVA_PCP.PRODUCAO_AUTOMATICA pa ON pa.ID_PRODUCAO_AUTOMATICA = p.ID_PRODUCAO_AUTOMATICA "
                                         "LEFT JOIN TORVA_PCP.LOTE_ENTRADA le ON le.ID_LOTE_ENTRADA = pa.ID_LOTE_ENTRADA "
                                         "ORDER BY p.ID_PESAGEM_CAIXA"));
    };
    struct Falha {
        const char* tabela;
        const char* condicao;
        bool registroDeErro;  // the rejection's row (with the weighing) can still be written
    };
    const Falha falhas[] = {
        {"PESAGEM_CAIXA", "", false},
        {"PRODUCAO_AUTOMATICA", "NEW.MENSAGEM_ERRO = 'Gerado Lote Entrada'", true},
        {"LOTE_ENTRADA", "", true},
    };
    for (const Falha& f : falhas) {
        SCOPED_TRACE(f.tabela);
        plant.exec(QStringLiteral("DELETE FROM TORVA_PCP.PESAGEM_CAIXA"));
        const int antes = caixas(), registrosAntes = registros();
        testing_support::FalhaNaGravacao falha(plant, QStringLiteral("INSERT"), QStringLiteral("TORVA_PCP"),
                                               QString::fromLatin1(f.tabela), QString::fromLatin1(f.condicao));
        EXPECT_FALSE(pesa(kCaixa));
        EXPECT_EQ(caixas(), antes);
        EXPECT_EQ(registros(), registrosAntes + (f.registroDeErro ? 1 : 0));
        EXPECT_EQ(donos(), f.registroDeErro ? QStringList{kErro9999 + QStringLiteral("|NULL")} : QStringList{});
    }
    plant.exec(QStringLiteral("DELETE FROM TORVA_PCP.PESAGEM_CAIXA"));
    ASSERT_TRUE(pesa(kCaixa));
    ASSERT_EQ(th.vERRO, QString());
    const QString registrada = caixa(QStringLiteral("ID_LOTE_ENTRADA")).toString();
    EXPECT_EQ(donos(), QStringList{QStringLiteral("Gerado Lote Entrada|") + registrada});
    EXPECT_EQ(plant.rows(QStringLiteral("SELECT LEITURA_BRUTA, PESO, ESTAVEL, QUANTIDADE_LEITURAS, QUANTIDADE_ESTAVEIS, RESULTADO, "
                                        "SOMENTE_PESO_ESTAVEL FROM TORVA_PCP.PESAGEM_CAIXA")),
              QStringList{QStringLiteral("E 021.350 kg|21.35|1|2|1|ESTAVEL|1")});
    EXPECT_EQ(plant.scalar(QStringLiteral("SELECT COUNT(*) FROM TORVA_PCP.PESAGEM_CAIXA WHERE INICIO_JANELA = :1 AND FIM_JANELA > :1"),
                           {inicio})
                  .toInt(),
              1);

    // The same pre-label again: rejected (used), its weighing with its error row.
    ASSERT_TRUE(pesa(kCaixa));
    EXPECT_EQ(th.vERRO, kErro0005);
    EXPECT_EQ(pesagens(), 2);
    // A box whose label fails gets a second log row, not a second weighing.
    etiquetaNaoImpressa = true;
    plant.exec(QStringLiteral("INSERT INTO TORVA_PCP.PRE_ETIQUETA (ID_PRE_ETIQUETA, ID_LINHA_PRODUCAO, SEQUENCIAL_PRODUTO, "
                              "ID_TABELA_PCP) VALUES (100009, 1, 1, 1001)"));
    ASSERT_TRUE(pesa(QStringLiteral("0000101010000100009R1008%21350g")));
    EXPECT_EQ(th.vERRO, kErro9992);
    EXPECT_EQ(pesagens(), 3);
}

// A box label whose GS1-128 data breaks the GS1 rules goes out as written; the monitor
// names each fault at that box, and the box counts them.
TEST_P(CicloTest, EtiquetaComGs1ForaDasRegrasSaiEOMonitorDiz) {
    TThreadLeitura& th = thread();
    tela->cbMonitorar->click();
    textoEnviado = QStringLiteral("^XA^FO20,20^BCN,100,Y,N,N,D^FD(01)19501101530001(3102)1234^FS^XZ");
    processa(kCaixa);
    EXPECT_EQ(th.vERRO, QString());
    EXPECT_EQ(ultimo(QStringLiteral("MENSAGEM_ERRO")).toString(), QStringLiteral("Gerado Lote Entrada"));
    EXPECT_EQ(th.vFaltasGs1, 2);
    const QString monitor = tela->mmMonitorar->toPlainText();
    const QString numero = caixa(QStringLiteral("NUMERO_CAIXA")).toString();
    for (const char* falta : {"AI (01): dígito verificador errado", "AI (3102): tamanho do campo errado"})
        EXPECT_TRUE(monitor.contains(QStringLiteral("Etiqueta da caixa %1: código de barras GS1-128 fora das regras GS1: %2")
                                         .arg(numero, QString::fromUtf8(falta))))
            << monitor.right(800).toStdString();
    // A label without GS1 data says nothing of it.
    textoEnviado = QStringLiteral("^XA^FO20,20^BCN,100,Y,N,N^FD12345^FS^XZ");
    plant.exec(QStringLiteral("INSERT INTO TORVA_PCP.PRE_ETIQUETA (ID_PRE_ETIQUETA, ID_LINHA_PRODUCAO, SEQUENCIAL_PRODUTO, "
                              "ID_TABELA_PCP) VALUES (100009, 1, 1, 1001)"));
    processa(QStringLiteral("0000101010000100009R1008%21350g"));
    ASSERT_EQ(th.vERRO, QString());
    EXPECT_EQ(th.vFaltasGs1, 0);
}

// A job that could not be started and a job that ended without printing are the same
// to the line: the box stays recorded, its label is owed.
TEST_P(CicloTest, FalhaDaEtiquetaGravaErro9992EMantemACaixa) {
    TThreadLeitura& th = thread(QStringLiteral("Torfresma"));
    struct Caso {
        bool naoCriada;
        const char* linha;
    };
    int n = 0;
    for (const Caso c : {Caso{true, "0000101010000100002R1008%21350g"}, Caso{false, "0000101010000100003R1008%21350g"}}) {
        ++n;
        falhaEtiqueta = c.naoCriada;
        etiquetaNaoImpressa = !c.naoCriada;
        respostasLinha.clear();
        const int antes = caixas();
        processa(QString::fromLatin1(c.linha));
        EXPECT_EQ(th.vERRO, kErro9992) << c.linha;
        EXPECT_EQ(caixas(), antes + 1) << c.linha;
        EXPECT_EQ(linhasLog(kGeradoLoteEntrada), 1 + n);  // the demo's box and these
        // The label's own error record and the error path's one, both on the box.
        EXPECT_EQ(linhasLog(kErro9992), 2 * n);
        EXPECT_EQ(ultimo(QStringLiteral("ID_LOTE_ENTRADA")).toInt(), caixa(QStringLiteral("ID_LOTE_ENTRADA")).toInt());
        EXPECT_EQ(respostasLinha, (QStringList{QStringLiteral("200: Transação OK"), QStringLiteral("400: ") + kErro9992}));
        EXPECT_EQ(plant.scalar(QStringLiteral("SELECT ETIQUETA_IMPRESSA FROM TORVA_PCP.PRODUCAO_AUTOMATICA "
                                              "WHERE MENSAGEM_ERRO = 'Gerado Lote Entrada' AND ID_LOTE_ENTRADA = :1"),
                               {caixa(QStringLiteral("ID_LOTE_ENTRADA"))})
                      .toInt(),
                  0)
            << c.linha;
    }
}

// The station stopping after a box was committed and before its label: the box's row
// still says its label is owed. The resend prints that box's label from its record (not
// from the new reading, not from the order as it is now) and is accepted once.
TEST_P(CicloTest, CaixaGravadaSemEtiquetaReimprimeNoReenvio) {
    TThreadLeitura& th = thread(QStringLiteral("Torfresma"));
    processa(kCaixa);
    ASSERT_EQ(th.vERRO, QString());
    const db::Variant id = ultimo(QStringLiteral("ID_PRODUCAO_AUTOMATICA"));
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.PRODUCAO_AUTOMATICA SET ETIQUETA_IMPRESSA = 0 WHERE ID_PRODUCAO_AUTOMATICA = :1"), {id});
    // Meanwhile the order item was concluded; the line weighs the box again a little lighter.
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.ITEM_TABELA_PCP SET SITUACAO = 'C' WHERE ID_ITEM_TABELA_PCP = 10011"));
    const int antes = caixas();
    const int registrosAntes = registros();
    respostasLinha.clear();
    processa(QStringLiteral("0000101010000100002R1008%21000g"));
    EXPECT_EQ(th.vERRO, QString());
    EXPECT_EQ(caixas(), antes);
    ASSERT_EQ(etiquetas.size(), 2u);
    const labels::TEtiqueta& e = etiquetas[1];
    EXPECT_EQ(e.numeroCaixa, etiquetas[0].numeroCaixa);
    EXPECT_NEAR(static_cast<double>(e.pesoLiquido), 20.35, 1e-9);
    EXPECT_EQ(e.qtdPC, 8);
    EXPECT_EQ(e.codigoProduto, QStringLiteral("10101"));
    EXPECT_EQ(e.idLayoutImpressao, 1);
    EXPECT_EQ(e.dataValidade, etiquetas[0].dataValidade);
    EXPECT_EQ(e.portaImpressora, etiquetas[0].portaImpressora);
    EXPECT_EQ(respostasLinha, QStringList{QStringLiteral("200: Transação OK")});
    EXPECT_EQ(registros(), registrosAntes);
    EXPECT_EQ(plant.scalar(QStringLiteral("SELECT ETIQUETA_IMPRESSA FROM TORVA_PCP.PRODUCAO_AUTOMATICA WHERE ID_PRODUCAO_AUTOMATICA = :1"), {id}).toInt(), 1);

    // Its label printed: the next resend is a used box again.
    processa(kCaixa);
    EXPECT_EQ(th.vERRO, kErro0005);
    EXPECT_EQ(etiquetas.size(), 3u);  // the error label
    EXPECT_EQ(respostasLinha.last(), QStringLiteral("400: ") + kErro0005);
}

// Another station's box whose label is still owed is, seen from here, a box whose label
// is printing there right now: used, and its label stays that station's to print.
TEST_P(CicloTest, CaixaDeOutraEstacaoComEtiquetaDevidaEstaUsada) {
    TThreadLeitura& th = thread(QStringLiteral("Torfresma"));
    processa(kCaixa);
    ASSERT_EQ(th.vERRO, QString());
    const db::Variant id = ultimo(QStringLiteral("ID_PRODUCAO_AUTOMATICA"));
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.PRODUCAO_AUTOMATICA SET ETIQUETA_IMPRESSA = 0 WHERE ID_PRODUCAO_AUTOMATICA = :1"), {id});
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.LOTE_ENTRADA SET NOME_TERMINAL = 'ESTACAO_VIZINHA'"));
    const int antes = caixas();
    const size_t etiquetasAntes = etiquetas.size();
    respostasLinha.clear();
    processa(kCaixa);
    EXPECT_EQ(th.vERRO, kErro0005);
    EXPECT_EQ(caixas(), antes);
    EXPECT_EQ(respostasLinha, QStringList{QStringLiteral("400: ") + kErro0005});
    EXPECT_EQ(ultimo(QStringLiteral("MENSAGEM_ERRO")).toString(), kErro0005);
    // Only the error label: no second label of that box.
    ASSERT_EQ(etiquetas.size(), etiquetasAntes + 1);
    EXPECT_NE(etiquetas.back().numeroCaixa, etiquetas.front().numeroCaixa);
    EXPECT_EQ(plant.scalar(QStringLiteral("SELECT ETIQUETA_IMPRESSA FROM TORVA_PCP.PRODUCAO_AUTOMATICA WHERE ID_PRODUCAO_AUTOMATICA = :1"), {id}).toInt(), 0);
}

// A reprint whose label fails again keeps the box owed and says so to the line.
TEST_P(CicloTest, ReimpressaoQueFalhaContinuaPendente) {
    TThreadLeitura& th = thread(QStringLiteral("Torfresma"));
    etiquetaNaoImpressa = true;
    processa(kCaixa);
    ASSERT_EQ(th.vERRO, kErro9992);
    const int antes = caixas();
    respostasLinha.clear();
    processa(kCaixa);
    EXPECT_EQ(th.vERRO, kErro9992);
    EXPECT_EQ(caixas(), antes);
    EXPECT_EQ(respostasLinha, QStringList{QStringLiteral("400: ") + kErro9992});
    etiquetaNaoImpressa = false;
    respostasLinha.clear();
    processa(kCaixa);
    EXPECT_EQ(th.vERRO, QString());
    EXPECT_EQ(respostasLinha, QStringList{QStringLiteral("200: Transação OK")});
    EXPECT_EQ(plant.count(QStringLiteral("TORVA_PCP.PRODUCAO_AUTOMATICA"), QStringLiteral("ETIQUETA_IMPRESSA = 0")), 0);
}

TEST_P(CicloTest, OrdemEscolhidaPelaPrioridadeEDiaDeProducao) {
    // A second order of the day for the product, with a smaller priority number.
    plant.exec(QStringLiteral("INSERT INTO TORVA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, DESCRICAO, ID_LINHA_PRODUCAO, "
                              "SITUACAO, DATA_PROGRAMACAO, PRIORIDADE, OPERACAO) SELECT 1005, 1, 'Urgente', 1, 'A', "
                              "DATA_PROGRAMACAO, 0, 'P' FROM TORVA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = 1001"));
    plant.exec(QStringLiteral("INSERT INTO TORVA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, "
                              "SITUACAO, PRIORIDADE_PRODUCAO, ID_PROCESSO, ID_IDIOMA, ID_LAYOUT_EXP, QUANTIDADE_PRODUZIR, "
                              "TIPO_UNIDADE_MEDIDA, QTD_MINIMA_PECAS, QTD_MAXIMA_PECAS, LIMITE_MINIMO_PESO, LIMITE_MAXIMO_PESO, "
                              "TARA_EMBALAGEM, TARA_ORDEM_PRODUCAO) VALUES (10051, 1005, 1, 'A', 1, 1, 14, 1, 100, 'P', 1, 20, "
                              "10, 30, 0.1, 0.9)"));
    TThreadLeitura& th = thread();
    processa(kCaixa);
    ASSERT_EQ(th.vERRO, QString());
    EXPECT_EQ(caixa(QStringLiteral("ID_TABELA_PCP")).toInt(), 1005);
    EXPECT_EQ(caixa(QStringLiteral("ID_ITEM_TABELA_PCP")).toInt(), 10051);
    EXPECT_EQ(plant.count(QStringLiteral("TORVA.CLAUSULA_IN"), QStringLiteral("CHAVE = 9")), 2);

    // The order's item concluded: rejected although an order was found.
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.ITEM_TABELA_PCP SET SITUACAO = 'C' WHERE ID_ITEM_TABELA_PCP = 10051"));
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.TABELA_PCP SET SITUACAO = 'C' WHERE ID_TABELA_PCP = 1001"));
    processa(QStringLiteral("0000101010000100004R1008%21350g"));
    EXPECT_EQ(th.vERRO, kErro0006);

    // Before the plant's day starts (05:00), boxes belong to the previous day; the generic
    // priority search still finds the open order.
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.TABELA_PCP SET SITUACAO = 'A' WHERE ID_TABELA_PCP = 1001"));
    plant.freezeClock(platform::DateTime::fromDate(2026, 12, 15, 3, 10, 0));
    processa(QStringLiteral("0000101010000100004R1008%21350g"));
    ASSERT_EQ(th.vERRO, QString());
    EXPECT_EQ(caixa(QStringLiteral("ID_TABELA_PCP")).toInt(), 1001);
    EXPECT_EQ(caixa(QStringLiteral("DATA_PRODUCAO")).toDouble(), platform::DateTime::fromDate(2026, 12, 14).days);
}

TEST_P(CicloTest, LoteDeSeparacaoEAmostra) {
    TThreadLeitura& th = thread(QStringLiteral("Torfresma"));
    // Export box in the open lot 1 (27,4 kg, one sample so far): stays in it as box 2.
    processa(QStringLiteral("0000103010000300002R1004%28410g"));
    ASSERT_EQ(th.vERRO, QString());
    EXPECT_EQ(plant.scalar(QStringLiteral("SELECT ID_LOTE_SEPARACAO FROM TORVA_PCP.PRE_ETIQUETA WHERE ID_PRE_ETIQUETA = 300002")).toInt(), 1);
    EXPECT_EQ(plant.scalar(QStringLiteral("SELECT SEQUENCIA_ETIQUETA FROM TORVA_PCP.PRE_ETIQUETA WHERE ID_PRE_ETIQUETA = 300002")).toInt(), 2);
    EXPECT_EQ(plant.scalar(QStringLiteral("SELECT AMOSTRA FROM TORVA_PCP.PRE_ETIQUETA WHERE ID_PRE_ETIQUETA = 300002")).toString(), QStringLiteral("N"));
    EXPECT_NEAR(plant.scalar(QStringLiteral("SELECT PESO_PRODUZIDO FROM TORVA_PCP.LOTE_SEPARACAO WHERE ID_LOTE_SEPARACAO = 1")).toDouble(), 54.8, 1e-9);
    EXPECT_EQ(caixa(QStringLiteral("ID_TABELA_PCP")).toInt(), 1003);

    // The next day's first box opens lot 1 of that day and is pulled as the first sample.
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.TABELA_PCP SET DATA_PROGRAMACAO = DATA_PROGRAMACAO + 1 WHERE ID_TABELA_PCP = 1003"));
    plant.freezeClock(platform::DateTime::fromDate(2026, 12, 16, 7, 0, 0));
    const int antes = caixas();
    processa(QStringLiteral("0000103010000300003R1004%28410g"));
    EXPECT_EQ(th.vERRO, kErro0020);
    EXPECT_EQ(caixas(), antes);
    EXPECT_EQ(plant.scalar(QStringLiteral("SELECT AMOSTRA FROM TORVA_PCP.PRE_ETIQUETA WHERE ID_PRE_ETIQUETA = 300003")).toString(), QStringLiteral("S"));
    EXPECT_EQ(plant.scalar(QStringLiteral("SELECT SEQUENCIA_ETIQUETA FROM TORVA_PCP.PRE_ETIQUETA WHERE ID_PRE_ETIQUETA = 300003")).toInt(), 1);
    EXPECT_EQ(plant.scalar(QStringLiteral("SELECT USER_SEPARACAO_AMOSTRA FROM TORVA_PCP.PRE_ETIQUETA WHERE ID_PRE_ETIQUETA = 300003")).toString(), QStringLiteral("TORVA"));
    const db::Variant lote = plant.scalar(QStringLiteral("SELECT ID_LOTE_SEPARACAO FROM TORVA_PCP.PRE_ETIQUETA WHERE ID_PRE_ETIQUETA = 300003"));
    EXPECT_EQ(lote.toInt(), 2);
    EXPECT_EQ(plant.scalar(QStringLiteral("SELECT SEQUENCIA_LOTE FROM TORVA_PCP.LOTE_SEPARACAO WHERE ID_LOTE_SEPARACAO = 2")).toInt(), 1);
    EXPECT_EQ(plant.scalar(QStringLiteral("SELECT TOTAL_AMOSTRAS FROM TORVA_PCP.LOTE_SEPARACAO WHERE ID_LOTE_SEPARACAO = 2")).toInt(), 4);
    EXPECT_EQ(respostasLinha.last(), QStringLiteral("400: ") + kErro0020);
    // Next reading of that pre-label: still waiting for its sample.
    processa(QStringLiteral("0000103010000300003R1004%28410g"));
    EXPECT_EQ(th.vERRO, kErro0018);
}

// A sample box comes back once its sample is collected: it is boxed in the lot and place it
// was given, and its lot counts its weight once, as weighed now.
TEST_P(CicloTest, AmostraQueVoltaDaColetaContaUmaVezNoLote) {
    TThreadLeitura& th = thread(QStringLiteral("Torfresma"));
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.PRE_ETIQUETA SET DATA_COLETA_AMOSTRA = SYSDATE WHERE ID_PRE_ETIQUETA = 300004"));
    const int antes = caixas();
    processa(QStringLiteral("0000103010000300004R1004%28110g"));
    EXPECT_EQ(th.vERRO, QString());
    EXPECT_EQ(caixas(), antes + 1);
    EXPECT_EQ(plant.scalar(QStringLiteral("SELECT SEQUENCIA_ETIQUETA FROM TORVA_PCP.PRE_ETIQUETA WHERE ID_PRE_ETIQUETA = 300004")).toInt(), 1);
    EXPECT_NEAR(plant.scalar(QStringLiteral("SELECT PESO_PRODUZIDO FROM TORVA_PCP.LOTE_SEPARACAO WHERE ID_LOTE_SEPARACAO = 1")).toDouble(),
                plant.scalar(QStringLiteral("SELECT SUM(PESO_LIQUIDO) FROM TORVA_PCP.PRE_ETIQUETA WHERE ID_LOTE_SEPARACAO = 1")).toDouble(),
                1e-9);
}

// A box rejected because its lot's sample was not collected has been placed in the lot; sent
// again by the line (as it is, or weighed again), it is placed once: the lot's produced
// weight stays the sum of its boxes.
TEST_P(CicloTest, CaixaSemColetaReenviadaContaUmaVezNoLote) {
    plant.exec(QStringLiteral("UPDATE TORVA_PEC.DESTINO_ABATE SET COLETA_PRIMEIRA_CAIXA_LOTE = 0, COLETA_ULTIMA_CAIXA_LOTE = 0, "
                              "COLETA_ALEATORIA_CAIXA_LOTE = 0 WHERE ID_DESTINO_ABATE = 2"));
    plant.exec(QStringLiteral("INSERT INTO TORVA_PCP.PRE_ETIQUETA (ID_PRE_ETIQUETA, ID_LINHA_PRODUCAO, SEQUENCIAL_PRODUTO, "
                              "ID_TABELA_PCP) VALUES (300200, 3, 6, 1003)"));
    TThreadLeitura& th = thread(QStringLiteral("Torfresma"));
    const auto lotesForaDaSoma = [&] {
        return plant.scalar(QStringLiteral("SELECT COUNT(*) FROM TORVA_PCP.LOTE_SEPARACAO ls WHERE ABS(ls.PESO_PRODUZIDO - "
                                           "(SELECT COALESCE(SUM(pe.PESO_LIQUIDO), 0) FROM TORVA_PCP.PRE_ETIQUETA pe "
                                           "WHERE pe.ID_LOTE_SEPARACAO = ls.ID_LOTE_SEPARACAO)) > 0.0005"))
            .toInt();
    };
    ASSERT_EQ(lotesForaDaSoma(), 0);
    for (const char* linha : {"0000103010000300200R1004%28410g", "0000103010000300200R1004%28410g", "0000103010000300200R1004%28110g"}) {
        SCOPED_TRACE(linha);
        processa(QString::fromLatin1(linha));
        EXPECT_EQ(th.vERRO, kErro0018);
        EXPECT_EQ(lotesForaDaSoma(), 0);
        EXPECT_EQ(plant.scalar(QStringLiteral("SELECT COUNT(*) FROM TORVA_PCP.PRE_ETIQUETA WHERE ID_LOTE_SEPARACAO = 1 "
                                              "AND SEQUENCIA_ETIQUETA = 2")).toInt(), 1);
    }
    EXPECT_NEAR(plant.scalar(QStringLiteral("SELECT PESO_LIQUIDO FROM TORVA_PCP.PRE_ETIQUETA WHERE ID_PRE_ETIQUETA = 300200")).toDouble(),
                27.1, 1e-9);
}

// The box number ends in the line's factory code where the company's numbering asks for it.
// A line whose factory code is missing or no number then has no box number: its box is
// refused on the failure path, never recorded under a factory that is not the plant's.
TEST_P(CicloTest, NumeroDaCaixaComOCodigoDeFabricaDaLinha) {
    struct Caso {
        const char* fabrica;
        int imprimeEmpresa;
        const char* sufixo;  // nullptr: refused
    };
    const Caso casos[] = {{"7", 1, "007"}, {"7", 0, ""},  {nullptr, 1, nullptr},
                          {nullptr, 0, ""}, {"A1", 1, nullptr}, {"A1", 0, ""}};
    TThreadLeitura& th = thread(QStringLiteral("Torfresma"));
    int pre = 100300;
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.fabrica ? c.fabrica : "null") + " / " + std::to_string(c.imprimeEmpresa));
        plant.exec(QStringLiteral("UPDATE TORVA_PCP.LINHA_PRODUCAO SET CODIGO_FABRICA = :1 WHERE ID_LINHA_PRODUCAO = 1"),
                   {c.fabrica ? db::Variant(QString::fromLatin1(c.fabrica)) : db::Variant()});
        plant.exec(QStringLiteral("UPDATE TORVA_PCP.PARAMETRO_NUMERO_ETIQUETA SET IMPRIME_EMPRESA = :1 WHERE CODIGO_EMPRESA = 1"),
                   {c.imprimeEmpresa});
        ++pre;
        plant.exec(QStringLiteral("INSERT INTO TORVA_PCP.PRE_ETIQUETA (ID_PRE_ETIQUETA, ID_LINHA_PRODUCAO, SEQUENCIAL_PRODUTO, "
                                  "ID_TABELA_PCP) VALUES (:1, 1, 1, 1001)"),
                   {pre});
        const int antes = caixas();
        const int registrosAntes = registros();
        try {
            processa(QStringLiteral("000010101%1R1008%21350g").arg(pre, 10, 10, QLatin1Char('0')));
        } catch (const std::exception& e) {
            th.TrataFalhaCaixa(e);
        }
        if (c.sufixo) {
            EXPECT_EQ(th.vERRO, QString());
            ASSERT_EQ(caixas(), antes + 1);
            const QString numero = caixa(QStringLiteral("NUMERO_CAIXA")).toString();
            EXPECT_EQ(numero.size(), 8 + static_cast<qsizetype>(std::strlen(c.sufixo))) << numero.toStdString();
            EXPECT_TRUE(numero.endsWith(QLatin1StringView(c.sufixo))) << numero.toStdString();
        } else {
            EXPECT_TRUE(th.vERRO.startsWith(kErro9999 + QStringLiteral(": código de fábrica da linha 1 "))) << th.vERRO.toStdString();
            EXPECT_EQ(caixas(), antes);
            EXPECT_EQ(registros(), registrosAntes + 1);
            EXPECT_EQ(ultimo(QStringLiteral("MENSAGEM_ERRO")).toString(), th.vERRO);
            EXPECT_TRUE(ultimo(QStringLiteral("ID_LOTE_ENTRADA")).isNull());
            EXPECT_EQ(respostasLinha.last(), QStringLiteral("400: ") + th.vERRO);
        }
    }
}

// A box whose record fails takes its lot share and pre-label update back with it: the
// lot would otherwise count weight never produced.
TEST_P(CicloTest, FalhaNoRegistroDesfazAParteDoLoteEAPreEtiqueta) {
    thread(QStringLiteral("Torfresma"));
    auto estado = [&] {
        return plant.rows(QStringLiteral("SELECT ID_LOTE_SEPARACAO, PESO_PRODUZIDO, SITUACAO FROM TORVA_PCP.LOTE_SEPARACAO "
                                         "ORDER BY ID_LOTE_SEPARACAO")) +
               plant.rows(QStringLiteral("SELECT ID_LOTE_SEPARACAO, PESO_LIQUIDO, SEQUENCIA_ETIQUETA FROM TORVA_PCP.PRE_ETIQUETA "
                                         "WHERE ID_PRE_ETIQUETA = 300002"));
    };
    const QStringList antes = estado();
    auto falha = falhaNoRegistroDaCaixa();
    EXPECT_ANY_THROW(processa(QStringLiteral("0000103010000300002R1004%28410g")));
    EXPECT_EQ(estado(), antes);
    falha.reset();
    processa(QStringLiteral("0000103010000300002R1004%28410g"));
    EXPECT_NE(estado(), antes);
}

TEST_P(CicloTest, ControlePorOrdemExigeConcluirAOrdemMaisAntiga) {
    plant.exec(QStringLiteral("UPDATE TORVA_PEC.DESTINO_ABATE SET CONTROLE_LOTE_POR_OP = 1, UTILIZA_COLETA_LOTE = 0 WHERE ID_DESTINO_ABATE = 2"));
    // An older order of the day for the same export product, with 1.234,5 kg still to weigh.
    plant.exec(QStringLiteral("INSERT INTO TORVA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, DESCRICAO, ID_LINHA_PRODUCAO, "
                              "SITUACAO, DATA_PROGRAMACAO, PRIORIDADE, OPERACAO, ID_ORDEM_VENDA) SELECT 1000, 1, 'Anterior', 3, 'A', "
                              "DATA_PROGRAMACAO, 2, 'P', 7001 FROM TORVA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = 1003"));
    plant.exec(QStringLiteral("INSERT INTO TORVA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, "
                              "SITUACAO, QUANTIDADE_PRODUZIR, TIPO_UNIDADE_MEDIDA) VALUES (10001, 1000, 6, 'A', 5000, 'P')"));
    plant.exec(QStringLiteral("UPDATE TORVA_PEC.DESTINO_ABATE SET QTDE_MAXIMA_KG_LOTE = 1234.5 WHERE ID_DESTINO_ABATE = 2"));
    TThreadLeitura& th = thread(QStringLiteral("Torfresma"));
    processa(QStringLiteral("0000103010000300002R1004%28410g"));
    EXPECT_EQ(th.vERRO, QStringLiteral("ERROR_0022: Operação não permitida! A O.P ( 1000 ), falta pesar 1.234,50 Kg, é necessário concluir a mesma!"));
    // Nothing placed: the pre-label is untouched.
    EXPECT_TRUE(plant.scalar(QStringLiteral("SELECT ID_LOTE_SEPARACAO FROM TORVA_PCP.PRE_ETIQUETA WHERE ID_PRE_ETIQUETA = 300002")).isNull());

    // The order's own programmed weight reached.
    plant.exec(QStringLiteral("DELETE FROM TORVA_PCP.ITEM_TABELA_PCP WHERE ID_ITEM_TABELA_PCP = 10001"));
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.ITEM_TABELA_PCP SET QUANTIDADE_PRODUZIR = 40 WHERE ID_ITEM_TABELA_PCP = 10032"));
    processa(QStringLiteral("0000103010000300002R1004%28410g"));
    EXPECT_EQ(th.vERRO, kErro0021);
}

// The box that brings an order to its programmed weight to the gram is taken: lot 1 holds
// 27,4 kg and this box nets 32,09 - 1,01 = 31,08 kg, 58,48 kg in all, though in binary the
// sum is a hair above and the order's remainder a hair below.
TEST_P(CicloTest, ControlePorOrdemAceitaACaixaQueCompletaOPesoProgramado) {
    plant.exec(QStringLiteral("UPDATE TORVA_PEC.DESTINO_ABATE SET CONTROLE_LOTE_POR_OP = 1, UTILIZA_COLETA_LOTE = 0, "
                              "QTDE_MAXIMA_KG_LOTE = 58.48 WHERE ID_DESTINO_ABATE = 2"));
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.ITEM_TABELA_PCP SET QUANTIDADE_PRODUZIR = 58.48, LIMITE_MAXIMO_PESO = 35 "
                              "WHERE ID_ITEM_TABELA_PCP = 10032"));
    TThreadLeitura& th = thread(QStringLiteral("Torfresma"));
    processa(QStringLiteral("0000103010000300002R1004%32100g"));
    EXPECT_EQ(th.vERRO, kErro0021);  // 10 g over
    processa(QStringLiteral("0000103010000300002R1004%32090g"));
    EXPECT_EQ(th.vERRO, QString());
    EXPECT_NEAR(caixa(QStringLiteral("PESO")).toDouble(), 31.08, 1e-9);
}

// The whole station on the PLC line: the thread reads boxes from the simulator, the real
// label job prints into a file, the PLC gets its handshake, and the stop saves the log.
TEST_P(CicloTest, EstacaoDePontaAPontaNaLinhaPLC) {
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    const QString arquivo = pasta.filePath(QStringLiteral("zebra.prn"));
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.PARAMETRO_BALANCA SET PORTA_IMPRESSORA_1 = :1"), {arquivo});
    tela->Q_ParametrosProducao.close();
    tela->Q_ParametrosProducao.open();
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.LINHA_PRODUCAO SET IMPRIME_ETIQUETA_ERRO = 0"));
    const testing_support::VariavelDeAmbiente tmpdir("TMPDIR", QFile::encodeName(pasta.path()));
    escolheLinha(1);
    tela->cbMonitorar->click();
    plc.enqueue(kCaixa);
    plc.enqueue(QStringLiteral("0000101010000199999R1008%21350g"));
    const int antes = caixas();
    TThreadLeitura* th = inicia();
    ASSERT_NE(th, nullptr);
    ASSERT_TRUE(testing_support::esperaAte([&] { return linhasLog(kErro0004) == 2; }, 10000));  // the demo's and this one
    EXPECT_EQ(caixas(), antes + 1);
    ASSERT_TRUE(testing_support::esperaAte([&] { return QFile(arquivo).size() > 0; }, 5000));
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray zpl = f.readAll();
    EXPECT_TRUE(zpl.contains("00000121001")) << zpl.left(300).constData();
    // Busy while a box is handled, available after each.
    ASSERT_TRUE(testing_support::esperaAte([&] { return plc.writes().size() >= 5; }));
    EXPECT_EQ(plc.writes().mid(0, 5),
              (QStringList{QStringLiteral("Linha01.PLC.DSR=1"), QStringLiteral("Linha01.PLC.DSR=0"), QStringLiteral("Linha01.PLC.DSR=1"),
                           QStringLiteral("Linha01.PLC.DSR=0"), QStringLiteral("Linha01.PLC.DSR=1")}));
    ASSERT_TRUE(para());
    const QStringList logs = QDir(pasta.path()).entryList({QStringLiteral("logEsteira*.doc")});
    ASSERT_EQ(logs.size(), 1);
    QFile log(pasta.filePath(logs[0]));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString texto = QString::fromUtf8(log.readAll());
    for (const char* l : {"Inicio Processo - Execute ", "Gerando Numero Caixa", "Lote Entrada Gerado",
                          "Producao Automatizada Gerado", "Saiu da Rotina Impressão", "Processo de ERRO", "Refresh Atualiza Tela"})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(l))) << l;
}

// The database failing mid-box on the running station: the box is undone, recorded
// with the general error and handed back to the PLC, and the next box is taken.
TEST_P(CicloTest, FalhaDoBancoNoMeioDaCaixaRejeitaACaixaEASeguinteEntra) {
    auto falha = falhaNoRegistroDaCaixa();
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.LINHA_PRODUCAO SET IMPRIME_ETIQUETA_ERRO = 0"));
    QTemporaryDir pasta;
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.PARAMETRO_BALANCA SET PORTA_IMPRESSORA_1 = :1"),
               {pasta.filePath(QStringLiteral("zebra.prn"))});
    tela->Q_ParametrosProducao.close();
    tela->Q_ParametrosProducao.open();
    escolheLinha(1);
    const int antes = caixas();
    const int registrosAntes = registros();
    plc.enqueue(kCaixa);
    QPointer<TThreadLeitura> th = inicia();
    ASSERT_TRUE(testing_support::esperaAte([&] { return linhasLog(kErro9999) == 1; }, 10000));
    EXPECT_EQ(caixas(), antes);
    EXPECT_EQ(registros(), registrosAntes + 1);  // the failure's own row
    EXPECT_EQ(ultimo(QStringLiteral("STRING_PLC")).toString(), kCaixa);
    EXPECT_TRUE(ultimo(QStringLiteral("ID_LOTE_ENTRADA")).isNull());
    // The PLC is told the box is done with (busy, then available again).
    ASSERT_TRUE(testing_support::esperaAte([&] { return plc.writes().size() >= 3; }));
    EXPECT_EQ(plc.writes().mid(0, 3), (QStringList{QStringLiteral("Linha01.PLC.DSR=1"), QStringLiteral("Linha01.PLC.DSR=0"),
                                                   QStringLiteral("Linha01.PLC.DSR=1")}));

    falha.reset();
    plc.enqueue(QStringLiteral("0000101020000100003R1012%15800g"));
    ASSERT_TRUE(testing_support::esperaAte([&] { return caixas() == antes + 1; }, 10000));
    EXPECT_FALSE(th.isNull());
    EXPECT_FALSE(tela->vErroThread);
    ASSERT_TRUE(para());
}

// The line dropping its connection between two boxes: the station keeps running and
// takes the next box once the PLC is back.
TEST_P(CicloTest, LinhaQueCaiEVoltaNaoPerdeACaixaSeguinte) {
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.LINHA_PRODUCAO SET IMPRIME_ETIQUETA_ERRO = 0"));
    QTemporaryDir pasta;
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.PARAMETRO_BALANCA SET PORTA_IMPRESSORA_1 = :1"),
               {pasta.filePath(QStringLiteral("zebra.prn"))});
    tela->Q_ParametrosProducao.close();
    tela->Q_ParametrosProducao.open();
    const int antes = caixas();
    plc.enqueue(kCaixa);
    QPointer<TThreadLeitura> th = inicia();
    ASSERT_TRUE(testing_support::esperaAte([&] { return caixas() == antes + 1; }, 10000));
    plc.dropConnections();
    ASSERT_TRUE(testing_support::esperaAte([&] { return plc.connections() == 1; }, 10000));  // the station is back
    plc.enqueue(QStringLiteral("0000101020000100003R1012%15800g"));
    ASSERT_TRUE(testing_support::esperaAte([&] { return caixas() == antes + 2; }, 10000));
    EXPECT_FALSE(th.isNull());
    EXPECT_FALSE(tela->vErroThread);
    ASSERT_TRUE(para());
}

// The conveyor line over real sockets: the conveyor connects to the station, sends its
// boxes and reads the station's answer to each.
class CicloTorfresmaTest : public StationBothTest {
protected:
    sim::ConveyorSim esteira{sim::ConveyorSim::Config{QStringLiteral("127.0.0.1"), 0, 20, 3000, {}}};
    QTemporaryDir pasta;
    QString arquivo = pasta.filePath(QStringLiteral("zebra.prn"));

    void SetUp() override {
        StationTest::SetUp();
        preparaLinhaEsteira(0, arquivo);
    }
    int caixas() { return plant.count(QStringLiteral("TORVA_PCP.LOTE_ENTRADA")); }
};

TEST_P(CicloTorfresmaTest, CaixaAceitaERejeitadaComRespostaAEsteira) {
    TThreadLeitura* t = inicia();
    ASSERT_NE(t, nullptr);
    esteira.start(portaDaEstacao());
    ASSERT_TRUE(testing_support::esperaAte([&] { return esteira.connected(); }));
    const int antes = caixas();
    const int erros = linhasLog(kErro0004);
    esteira.enqueue(QStringLiteral("0000101010000300001R1008%21350g"));
    esteira.enqueue(QStringLiteral("0000101010000399999R1008%21350g"));
    ASSERT_TRUE(testing_support::esperaAte([&] { return esteira.answers().size() == 2; }, 10000));
    EXPECT_EQ(esteira.answers(),
              (QStringList{QStringLiteral("200: Transação OK"), QStringLiteral("400: ") + kErro0004}));
    EXPECT_EQ(caixas(), antes + 1);
    EXPECT_EQ(plant.scalar(QStringLiteral("SELECT ID_TABELA_PCP FROM TORVA_PCP.LOTE_ENTRADA ORDER BY ID_LOTE_ENTRADA DESC LIMIT 1")).toInt(), 1003);
    EXPECT_EQ(plant.count(QStringLiteral("TORVA_PCP.PRODUCAO_AUTOMATICA"),
                          QStringLiteral("ID_PRE_ETIQUETA = 300001 AND MENSAGEM_ERRO = 'Gerado Lote Entrada'")),
              1);
    EXPECT_EQ(linhasLog(kErro0004), erros + 1);
    ASSERT_TRUE(testing_support::esperaAte([&] { return QFile(arquivo).size() > 0; }, 5000));
    ASSERT_TRUE(para());
}

// The demo's EU export carton label, as the station printed it for a maminha box: its
// GS1-128 barcodes keep the GS1 rules, a reader reads them as GS1 data, and each AI holds
// what the plant recorded of the box.
TEST_P(CicloTorfresmaTest, EtiquetaDeExportacaoDaDemoTemOsAisDaCaixaGravada) {
    TThreadLeitura* t = inicia();
    ASSERT_NE(t, nullptr);
    esteira.start(portaDaEstacao());
    ASSERT_TRUE(testing_support::esperaAte([&] { return esteira.connected(); }));
    esteira.enqueue(QStringLiteral("0000101040000300013R1008%21150g"));
    ASSERT_TRUE(testing_support::esperaAte([&] { return esteira.answers().size() == 1; }, 10000));
    ASSERT_EQ(esteira.answers(), QStringList{QStringLiteral("200: Transação OK")});
    ASSERT_TRUE(testing_support::esperaAte([&] { return QFile(arquivo).size() > 0; }, 5000));
    ASSERT_TRUE(para());

    QFile impresso(arquivo);
    ASSERT_TRUE(impresso.open(QIODevice::ReadOnly));
    const labels::zpl::Renderizacao r = labels::zpl::renderiza(impresso.readAll());
    ASSERT_FALSE(r.imagem.isNull());
    EXPECT_TRUE(r.faltasGs1.isEmpty()) << r.faltasGs1.join(u'\n').toStdString();
    QTemporaryDir imagens;
    const QString png = imagens.filePath(QStringLiteral("etiqueta.png"));
    ASSERT_TRUE(r.imagem.save(png));
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png});
    ASSERT_TRUE(zbar.waitForFinished(20000));
    QStringList lidos = QString::fromLatin1(zbar.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    lidos.sort();

    const QStringList caixa = plant.rows(QStringLiteral("SELECT ROUND(PESO * 100), TO_CHAR(DATA_PRODUCAO, 'YYMMDD'), ID_TABELA_PCP, "
                                                        "NUMERO_CAIXA FROM TORVA_PCP.LOTE_ENTRADA WHERE ID_LOTE_ENTRADA = "
                                                        "(SELECT MAX(ID_LOTE_ENTRADA) FROM TORVA_PCP.LOTE_ENTRADA)"));
    ASSERT_EQ(caixa.size(), 1);
    const QStringList c = caixa[0].split(u'|');
    // (01) product 7's GTIN-13 7891234101041 with indicator 9 and its own check digit.
    const QString gs = QString(QChar(0x1d));
    QStringList esperados{QStringLiteral("0197891234101047") + QStringLiteral("3102%1").arg(c[0].toInt(), 6, 10, QLatin1Char('0')) +
                              QStringLiteral("13") + c[1],
                          QStringLiteral("10") + c[2] + gs + QStringLiteral("21") + c[3]};
    esperados.sort();
    EXPECT_EQ(lidos, esperados);
    EXPECT_EQ(c[2], QStringLiteral("1006"));
}

// A printer port that cannot be opened: the box is recorded, its label owed, and the line
// is told. Once the port is there, the box sent again gets its label and is accepted,
// without being recorded a second time.
TEST_P(CicloTorfresmaTest, PortaDaImpressoraInacessivelDaErro9992EOReenvioImprime) {
    const QString falta = pasta.filePath(QStringLiteral("falta"));
    const QString impressora = falta + QStringLiteral("/zebra.prn");
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.PARAMETRO_BALANCA SET PORTA_IMPRESSORA_1 = :1"), {impressora});
    tela->Q_ParametrosProducao.close();
    tela->Q_ParametrosProducao.open();
    ASSERT_NE(inicia(), nullptr);
    esteira.start(portaDaEstacao());
    ASSERT_TRUE(testing_support::esperaAte([&] { return esteira.connected(); }));
    const int antes = caixas();
    const QString caixa = QStringLiteral("0000101010000300001R1008%21350g");
    // The answers carry no terminator: two sent back to back may arrive as one text.
    auto respostasEsteira = [&] { return esteira.answers().join(QString()); };
    const QString primeira = QStringLiteral("200: Transação OK") + QStringLiteral("400: ") + kErro9992;
    esteira.enqueue(caixa);
    ASSERT_TRUE(testing_support::esperaAte([&] { return respostasEsteira() == primeira; }, 10000))
        << respostasEsteira().toStdString();
    EXPECT_EQ(caixas(), antes + 1);
    EXPECT_EQ(linhasLog(kErro9992), 2);
    // The operator sees which port failed, "Monitorar" on or off.
    EXPECT_TRUE(testing_support::esperaAte([&] {
        return tela->mmMonitorar->toPlainText().contains(QStringLiteral("não impressa (porta \"%1\")").arg(impressora));
    })) << tela->mmMonitorar->toPlainText().toStdString();
    const QString devida = QStringLiteral("ID_PRE_ETIQUETA = 300001 AND ETIQUETA_IMPRESSA = 0");
    EXPECT_EQ(plant.count(QStringLiteral("TORVA_PCP.PRODUCAO_AUTOMATICA"), devida), 1);
    EXPECT_FALSE(QFile::exists(impressora));

    ASSERT_TRUE(QDir().mkpath(falta));
    esteira.enqueue(QStringLiteral("0000101010000399999R1008%21350g"));  // the line sends no text twice in a row
    esteira.enqueue(caixa);
    const QString todas = primeira + QStringLiteral("400: ") + kErro0004 + QStringLiteral("200: Transação OK");
    ASSERT_TRUE(testing_support::esperaAte([&] { return respostasEsteira() == todas; }, 10000))
        << respostasEsteira().toStdString();
    EXPECT_EQ(caixas(), antes + 1);
    EXPECT_EQ(plant.count(QStringLiteral("TORVA_PCP.PRODUCAO_AUTOMATICA"), devida), 0);
    const QString numero =
        plant.scalar(QStringLiteral("SELECT NUMERO_CAIXA FROM TORVA_PCP.LOTE_ENTRADA ORDER BY ID_LOTE_ENTRADA DESC LIMIT 1")).toString();
    ASSERT_TRUE(testing_support::esperaAte([&] { return QFile(impressora).size() > 0; }, 5000));
    QFile f(impressora);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains(numero.toUtf8()));
    ASSERT_TRUE(para());
}

// A workstation the plant's device parameters do not know: named at the start, and each
// label that fails for it says that no printer port is configured for it.
TEST_P(CicloTorfresmaTest, EstacaoSemParametrosDeDispositivoDizPorQueAEtiquetaFalha) {
    const testing_support::VariavelDeAmbiente estacaoNova("ClientName", "ESTACAO_NOVA");
    tela->FormShow();
    releLinhas();
    ASSERT_TRUE(tela->Q_ParametrosProducao.isEmpty());
    auto monitor = [&] { return tela->mmMonitorar->toPlainText(); };
    EXPECT_TRUE(monitor().contains(QStringLiteral("a estação \"ESTACAO_NOVA\" não tem parâmetros de dispositivo")))
        << monitor().toStdString();
    ASSERT_NE(inicia(), nullptr);
    esteira.start(portaDaEstacao());
    ASSERT_TRUE(testing_support::esperaAte([&] { return esteira.connected(); }));
    esteira.enqueue(QStringLiteral("0000101010000300001R1008%21350g"));
    ASSERT_TRUE(testing_support::esperaAte([&] { return esteira.answers().join(QString()).contains(kErro9992); }, 10000))
        << esteira.answers().join(u'|').toStdString();
    EXPECT_TRUE(testing_support::esperaAte([&] {
        return monitor().contains(QStringLiteral("não impressa (nenhuma porta de impressora configurada para a estação "
                                                 "\"ESTACAO_NOVA\")"));
    })) << monitor().toStdString();
    ASSERT_TRUE(para());
}

// Piece control on the EU order of line 03 (demo: six maminha weighings, factor 2). What
// entered is the order's carcasses of its day and the deboning weighings, times the
// item's factor; what left is the product's boxes and, scaled the same way, its group's.
TEST_P(CicloTest, CaixaComMaisPecasQueAMateriaPrimaRestanteERecusada) {
    const platform::DateTime dia = platform::DateTime::fromDate(2026, 12, 15);
    testing_support::insereLinha(plant, 9, QStringLiteral("M"));
    testing_support::insereCarcaca(plant, 1, dia, 9, QStringLiteral("EX"));
    testing_support::insereCarcaca(plant, 2, dia, 9, QStringLiteral("EX"));
    testing_support::insereCarcaca(plant, 3, dia, 9, QStringLiteral("NR"));     // not traced for the EU
    testing_support::insereCarcaca(plant, 4, dia - 1, 9, QStringLiteral("EX"));  // another day
    // Three pieces of another maminha cut boxed for the order, its item counting one to one.
    plant.exec(QStringLiteral("INSERT INTO TORVA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, CODIGO_MATERIAL, "
                              "ID_LINHA, ID_GRUPO, ID_EMBALAGEM, PESO_LIQUIDO, PESO_BRUTO) "
                              "VALUES (8, '10105', 'Maminha em bifes', 50104, 1, 4, 1, 10, 11)"));
    plant.exec(QStringLiteral("INSERT INTO TORVA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, "
                              "SITUACAO, FATOR_RASTREABILIDADE_DESOSSA) VALUES (10062, 1006, 8, 'A', 1)"));
    testing_support::insereCaixa(plant, testing_support::CaixaOrdem(4001).daOrdem(1006, 10062).doProduto(8, 3));
    escolheLinha(3);
    TThreadLeitura& th = thread(QStringLiteral("Torfresma"));

    // (6 weighings + 2 carcasses) x 2 - 3 x 2 = 10 pieces left: a box of 10 takes them all.
    processa(QStringLiteral("0000101040000300013R1010%21150g"));
    ASSERT_EQ(th.vERRO, QString());
    EXPECT_TRUE(th.utilizaControlePC);
    EXPECT_EQ(caixa(QStringLiteral("QUANTIDADE")).toInt(), 10);
    EXPECT_EQ(caixa(QStringLiteral("ID_ITEM_TABELA_PCP")).toInt(), 10061);

    const int antes = caixas();
    processa(QStringLiteral("0000101040000300014R1002%21150g"));
    EXPECT_EQ(th.vERRO, kErro0017);
    EXPECT_EQ(caixas(), antes);
    EXPECT_EQ(ultimo(QStringLiteral("MENSAGEM_ERRO")).toString(), kErro0017);
    EXPECT_EQ(ultimo(QStringLiteral("ID_PRE_ETIQUETA")).toInt(), 300014);
    EXPECT_EQ(ultimo(QStringLiteral("ID_TABELA_PCP")).toInt(), 1006);
    EXPECT_EQ(respostasLinha.last(), QStringLiteral("400: ") + kErro0017);
}

// Whether a box's pieces are checked against the raw material: its sales order's
// destination, or the domestic default one without a sales order; never on a line that
// switches it off or for an order that is not production.
TEST_P(CicloTest, ControleDePecasPeloDestinoLinhaEOperacao) {
    escolheLinha(3);
    TThreadLeitura& th = thread(QStringLiteral("Torfresma"));
    // Too light: rejected after the order is resolved, so each pre-label serves again.
    const QString maminha = QStringLiteral("0000101040000300013R1004%05000g");
    const QString contraFile = QStringLiteral("0000101010000300001R1008%05000g");
    const QString costela = QStringLiteral("0000103010000300002R1004%05000g");
    struct Caso {
        const char* nome;
        const char* sql;
        const QString& caixa;
        bool controla;
    };
    const Caso casos[] = {
        {"sales order to a destination that controls pieces", nullptr, maminha, true},
        {"the line switches it off",
         "UPDATE TORVA_PCP.LINHA_PRODUCAO SET DESATIVAR_CONTROLE_PC_PRODUZ = 1 WHERE ID_LINHA_PRODUCAO = 3", maminha, false},
        {"an order that is not production",
         "UPDATE TORVA_PCP.LINHA_PRODUCAO SET DESATIVAR_CONTROLE_PC_PRODUZ = NULL WHERE ID_LINHA_PRODUCAO = 3; "
         "UPDATE TORVA_PCP.TABELA_PCP SET OPERACAO = 'RP' WHERE ID_TABELA_PCP = 1006",
         maminha, false},
        {"back to production", "UPDATE TORVA_PCP.TABELA_PCP SET OPERACAO = 'P' WHERE ID_TABELA_PCP = 1006", maminha, true},
        {"no sales order, domestic default destination without control", nullptr, contraFile, false},
        {"no sales order, domestic default destination with control",
         "UPDATE TORVA_PEC.DESTINO_ABATE SET UTILIZA_CONTROLE_PECA = 1 WHERE ID_DESTINO_ABATE = 1", contraFile, true},
        {"a sales order's destination without control, whatever the domestic one says", nullptr, costela, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        executa(c.sql);
        processa(c.caixa);
        EXPECT_EQ(th.vERRO, kErro0008);
        EXPECT_EQ(th.utilizaControlePC, c.controla);
    }
}

// The demo's EU order on the conveyor: the first maminha box takes 8 of the 12 pieces
// deboned for it, the next one asks for 6 and is refused.
TEST_P(CicloTorfresmaTest, CaixaAlemDaMateriaPrimaDaOrdemRecusadaComResposta) {
    TThreadLeitura* t = inicia();
    ASSERT_NE(t, nullptr);
    esteira.start(portaDaEstacao());
    ASSERT_TRUE(testing_support::esperaAte([&] { return esteira.connected(); }));
    const int antes = caixas();
    esteira.enqueue(QStringLiteral("0000101040000300013R1008%21150g"));
    esteira.enqueue(QStringLiteral("0000101040000300014R1006%19870g"));
    ASSERT_TRUE(testing_support::esperaAte([&] { return esteira.answers().size() == 2; }, 10000));
    EXPECT_EQ(esteira.answers(), (QStringList{QStringLiteral("200: Transação OK"), QStringLiteral("400: ") + kErro0017}));
    EXPECT_EQ(caixas(), antes + 1);
    ASSERT_TRUE(para());
}

// The company's default order takes the boxes of a day without scheduled orders, where
// the priority search would take the line's first order. With production control on it
// counts only once production control has started and paused it; a line of process type
// I never takes it.
TEST_P(CicloTest, OrdemPadraoDaEmpresaEControleDeProducao) {
    plant.exec(QStringLiteral("INSERT INTO TORVA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, DESCRICAO, ID_LINHA_PRODUCAO, "
                              "SITUACAO, DATA_PROGRAMACAO, PRIORIDADE, OPERACAO) VALUES (1007, 1, 'Padrão', 1, 'A', NULL, 9, 'P')"));
    plant.exec(QStringLiteral("INSERT INTO TORVA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, "
                              "SITUACAO, PRIORIDADE_PRODUCAO, ID_PROCESSO, QTD_MINIMA_PECAS, QTD_MAXIMA_PECAS, "
                              "LIMITE_MINIMO_PESO, LIMITE_MAXIMO_PESO) VALUES (10071, 1007, 1, 'A', 1, 1, 1, 20, 10, 30)"));
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.PARAMETROS SET ID_TABELA_PCP = 1007"));
    // The day after the demo day, for which order 1001 is scheduled.
    plant.freezeClock(platform::DateTime::fromDate(2026, 12, 16, 7, 0, 0));
    TThreadLeitura& th = thread();
    struct Caso {
        const char* nome;
        const char* sql;
        const char* ordem;
    };
    const Caso casos[] = {
        {"default order", nullptr, "1007"},
        {"production control on, default order never started",
         "UPDATE TORVA_PCP.PARAMETROS SET UTILIZA_CONTROLE_PRODUCAO = 1", "1001"},
        {"default order started and paused",
         "INSERT INTO TORVA_PCP.HISTORICO_HORAS_TABELA_PCP (ID_HISTORICO_HORAS_TABELA_PCP, ID_TABELA_PCP, SITUACAO, "
         "DATA_INICIO) VALUES (11, 1007, 'S', TO_DATE('2026-12-15 07:12:00', 'YYYY-MM-DD HH24:MI:SS'))",
         "1007"},
        {"default order running", "UPDATE TORVA_PCP.HISTORICO_HORAS_TABELA_PCP SET SITUACAO = 'A' WHERE ID_TABELA_PCP = 1007",
         "1001"},
        {"production control off, line of process type I",
         "UPDATE TORVA_PCP.PARAMETROS SET UTILIZA_CONTROLE_PRODUCAO = 0; "
         "UPDATE TORVA_PCP.LINHA_PRODUCAO SET TIPO_PROCESSO = 'I' WHERE ID_LINHA_PRODUCAO = 1",
         "1001"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        executa(c.sql);
        // Too light: the order is resolved and the pre-label stays unused for the next case.
        processa(QStringLiteral("0000101010000100002R1008%05000g"));
        EXPECT_EQ(th.numero_op, QString::fromLatin1(c.ordem));
        EXPECT_EQ(ultimo(QStringLiteral("ID_TABELA_PCP")).toString(), QString::fromLatin1(c.ordem));
    }
}

// The order item's own production and label dates win over the computed ones (the label
// date also starts the expiry); without a slaughter date the server's time is taken; an
// item whose shelf life is 0 takes the product's, and without one anywhere there is no expiry.
TEST_P(CicloTest, DatasDoItemEValidadeDoProduto) {
    using platform::DateTime;
    TThreadLeitura& th = thread();
    struct Caso {
        const char* nome;
        const char* sql;
        DateTime producao, impressa, abate;
        std::optional<DateTime> validade;
    };
    const DateTime hoje = DateTime::fromDate(2026, 12, 15);
    const Caso casos[] = {
        {"item's own dates",
         "UPDATE TORVA_PCP.ITEM_TABELA_PCP SET DATA_PRODUCAO = TO_DATE('2026-12-14', 'YYYY-MM-DD'), "
         "DATA_ETIQUETA = TO_DATE('2026-12-13', 'YYYY-MM-DD') WHERE ID_ITEM_TABELA_PCP = 10011",
         DateTime{46370}, DateTime{46369}, DateTime::fromDate(2026, 12, 13), DateTime{46369 + 90}},
        {"computed dates, no slaughter date",
         "UPDATE TORVA_PCP.ITEM_TABELA_PCP SET DATA_PRODUCAO = NULL, DATA_ETIQUETA = NULL, DATA_ABATE = NULL "
         "WHERE ID_ITEM_TABELA_PCP = 10011",
         hoje, hoje, DateTime::fromDate(2026, 12, 15, 7, 0, 0), hoje + 90},
        {"item's shelf life 0",
         "UPDATE TORVA_PCP.ITEM_TABELA_PCP SET DIAS_VALIDADE = 0 WHERE ID_ITEM_TABELA_PCP = 10011; "
         "UPDATE TORVA_VEN.PRODUTO SET DIAS_VALIDADE = 30 WHERE SEQUENCIAL_PRODUTO = 1",
         hoje, hoje, DateTime::fromDate(2026, 12, 15, 7, 0, 0), hoje + 30},
        {"no shelf life anywhere", "UPDATE TORVA_VEN.PRODUTO SET DIAS_VALIDADE = NULL WHERE SEQUENCIAL_PRODUTO = 1", hoje, hoje,
         DateTime::fromDate(2026, 12, 15, 7, 0, 0), std::nullopt},
    };
    ASSERT_EQ(DateTime::fromDate(2026, 12, 14).days, 46370);
    int preEtiqueta = 100100;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        executa(c.sql);
        ++preEtiqueta;
        plant.exec(QStringLiteral("INSERT INTO TORVA_PCP.PRE_ETIQUETA (ID_PRE_ETIQUETA, ID_LINHA_PRODUCAO, SEQUENCIAL_PRODUTO, "
                                  "ID_TABELA_PCP) VALUES (:1, 1, 1, 1001)"),
                   {preEtiqueta});
        processa(QStringLiteral("000010101%1R1008%21350g").arg(preEtiqueta, 10, 10, QLatin1Char('0')));
        ASSERT_EQ(th.vERRO, QString());
        EXPECT_DOUBLE_EQ(caixa(QStringLiteral("DATA_PRODUCAO")).toDouble(), c.producao.days);
        EXPECT_DOUBLE_EQ(caixa(QStringLiteral("DATA_IMPRESSA")).toDouble(), c.impressa.days);
        EXPECT_NEAR(caixa(QStringLiteral("DATA_ABATE")).toDouble(), c.abate.days, 1e-6);
        if (c.validade) {
            EXPECT_DOUBLE_EQ(caixa(QStringLiteral("DATA_VALIDADE")).toDouble(), c.validade->days);
        } else {
            EXPECT_TRUE(caixa(QStringLiteral("DATA_VALIDADE")).isNull());
        }
    }
}

// A lot untouched for longer than its destination's stop time, counted from its newest
// box, is closed and the box opens the day's next lot (and, being its first, is sampled).
TEST_P(CicloTest, LoteParadoAlemDoTempoEFechadoEAbreOutro) {
    using platform::DateTime;
    plant.exec(QStringLiteral("UPDATE TORVA_PEC.DESTINO_ABATE SET TEMPO_PARADA_LOTE = 1.0 / 24 WHERE ID_DESTINO_ABATE = 2"));
    TThreadLeitura& th = thread(QStringLiteral("Torfresma"));
    auto daPreEtiqueta = [&](int id, const char* coluna) {
        return plant.scalar(QStringLiteral("SELECT %1 FROM TORVA_PCP.PRE_ETIQUETA WHERE ID_PRE_ETIQUETA = :1")
                                .arg(QLatin1StringView(coluna)),
                            {id});
    };
    // Lot 1's newest box is from 06:52:30.
    plant.freezeClock(DateTime::fromDate(2026, 12, 15, 7, 50, 0));
    processa(QStringLiteral("0000103010000300002R1004%28410g"));
    ASSERT_EQ(th.vERRO, QString());
    EXPECT_EQ(daPreEtiqueta(300002, "ID_LOTE_SEPARACAO").toInt(), 1);
    EXPECT_EQ(daPreEtiqueta(300002, "SEQUENCIA_ETIQUETA").toInt(), 2);

    plant.freezeClock(DateTime::fromDate(2026, 12, 15, 8, 51, 0));
    processa(QStringLiteral("0000103010000300003R1004%28410g"));
    EXPECT_EQ(th.vERRO, kErro0020);
    EXPECT_EQ(plant.scalar(QStringLiteral("SELECT SITUACAO FROM TORVA_PCP.LOTE_SEPARACAO WHERE ID_LOTE_SEPARACAO = 1")).toString(),
              QStringLiteral("F"));
    EXPECT_EQ(daPreEtiqueta(300003, "ID_LOTE_SEPARACAO").toInt(), 2);
    EXPECT_EQ(daPreEtiqueta(300003, "SEQUENCIA_ETIQUETA").toInt(), 1);
    EXPECT_EQ(plant.scalar(QStringLiteral("SELECT SEQUENCIA_LOTE || '/' || SITUACAO FROM TORVA_PCP.LOTE_SEPARACAO "
                                          "WHERE ID_LOTE_SEPARACAO = 2"))
                  .toString(),
              QStringLiteral("2/A"));
}

// Interval sampling in the demo's export lot (limit 1000 kg, first, last and two boxes
// between: one every 333 kg produced) and the mark of a lot's last box. The lot holds the
// demo's sample box of 27,4 kg; each case reads a new 27,4 kg box into it.
TEST_P(CicloTest, AmostraPorIntervaloEUltimaCaixaDoLote) {
    TThreadLeitura& th = thread(QStringLiteral("Torfresma"));
    struct Caso {
        const char* nome;
        double produzido;  // PESO_PRODUZIDO of the lot before the box
        int totalAmostras;
        double produzir;  // the order item's quantity
        const char* amostra;
        QString erro;
        int ultima;
    };
    const Caso casos[] = {
        {"short of the first interval", 332, 4, 5000, "N", QString(), 0},
        {"first interval reached", 333.4, 4, 5000, "S", kErro0020, 0},
        {"the order's last box", 320, 4, 340, "S", kErro0020, 1},
        {"every sample of the lot taken", 320, 1, 5000, "N", QString(), 1},
    };
    int preEtiqueta = 300100;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        plant.exec(QStringLiteral("UPDATE TORVA_PCP.PRE_ETIQUETA SET ID_LOTE_SEPARACAO = NULL "
                                  "WHERE ID_LOTE_SEPARACAO = 1 AND ID_PRE_ETIQUETA <> 300004"));
        plant.exec(QStringLiteral("UPDATE TORVA_PCP.LOTE_SEPARACAO SET PESO_PRODUZIDO = :1, TOTAL_AMOSTRAS = :2, SITUACAO = 'A' "
                                  "WHERE ID_LOTE_SEPARACAO = 1"),
                   {c.produzido, c.totalAmostras});
        plant.exec(QStringLiteral("UPDATE TORVA_PCP.ITEM_TABELA_PCP SET QUANTIDADE_PRODUZIR = :1 WHERE ID_ITEM_TABELA_PCP = 10032"),
                   {c.produzir});
        ++preEtiqueta;
        plant.exec(QStringLiteral("INSERT INTO TORVA_PCP.PRE_ETIQUETA (ID_PRE_ETIQUETA, ID_LINHA_PRODUCAO, SEQUENCIAL_PRODUTO, "
                                  "ID_TABELA_PCP) VALUES (:1, 3, 6, 1003)"),
                   {preEtiqueta});
        processa(QStringLiteral("000010301%1R1004%28410g").arg(preEtiqueta, 10, 10, QLatin1Char('0')));
        EXPECT_EQ(th.vERRO, c.erro);
        const QString pre = plant.scalar(QStringLiteral("SELECT ID_LOTE_SEPARACAO || '/' || SEQUENCIA_ETIQUETA || '/' || AMOSTRA "
                                                        "|| '/' || ULTIMA_ETIQUETA_LOTE FROM TORVA_PCP.PRE_ETIQUETA "
                                                        "WHERE ID_PRE_ETIQUETA = :1"),
                                         {preEtiqueta})
                                .toString();
        EXPECT_EQ(pre, QStringLiteral("1/2/%1/%2").arg(QLatin1StringView(c.amostra)).arg(c.ultima));
    }
}

// Order control: a box that would take its order past what the destination allows per
// order (less the weight already placed for the order) is refused; one that fits is taken.
TEST_P(CicloTest, ControlePorOrdemRecusaACaixaAlemDoRestanteDaOrdem) {
    plant.exec(QStringLiteral("UPDATE TORVA_PEC.DESTINO_ABATE SET CONTROLE_LOTE_POR_OP = 1, UTILIZA_COLETA_LOTE = 0 "
                              "WHERE ID_DESTINO_ABATE = 2"));
    TThreadLeitura& th = thread(QStringLiteral("Torfresma"));
    struct Caso {
        double maximoKg;
        QString erro;
    };
    // 27,4 kg of the order already placed (the demo's sample box); this box is 27,4 kg.
    for (const Caso& c : {Caso{50, kErro0021}, Caso{55, QString()}}) {
        plant.exec(QStringLiteral("UPDATE TORVA_PEC.DESTINO_ABATE SET QTDE_MAXIMA_KG_LOTE = :1 WHERE ID_DESTINO_ABATE = 2"),
                   {c.maximoKg});
        processa(QStringLiteral("0000103010000300002R1004%28410g"));
        EXPECT_EQ(th.vERRO, c.erro) << c.maximoKg;
    }
    EXPECT_EQ(caixa(QStringLiteral("ID_TABELA_PCP")).toInt(), 1003);
}

// A product code with blanks around it finds no order of priority as it is and is
// tried once more without them.
TEST_P(CicloTest, CodigoComBrancosProcuraAOrdemOutraVezSemEles) {
    TThreadLeitura& th = thread();
    processa(QStringLiteral("0000101010000100002R1008%05000g"));  // leaves the line's query open on line 1
    // The day after the demo day: no scheduled order, the search by priority decides.
    plant.freezeClock(platform::DateTime::fromDate(2026, 12, 16, 7, 0, 0));
    th.ZeraVariaveisThread();
    th.FCodigoProduto = QStringLiteral("10101 ");
    th.BuscaOrdemProducao(th.FCodigoProduto);
    EXPECT_EQ(th.vERRO, QString());
    EXPECT_EQ(th.Q_OrdemProducao->fieldByName(QStringLiteral("ID_TABELA_PCP")).asInteger(), 1001);
    EXPECT_EQ(plant.count(QStringLiteral("TORVA.CLAUSULA_IN"), QStringLiteral("CHAVE = 9")), 1);
}

INSTANTIATE_ON_BOTH_BACKENDS(CicloTest);
INSTANTIATE_ON_BOTH_BACKENDS(CicloTorfresmaTest);

}  // namespace
}  // namespace station_test
