// Label composition, run by a job that is not started, on the test's own thread.
#include "labels/U_GeraEtiquetaProducao.h"
#include "platform/Error.h"
#include "platform/print/AnsiCodePage.h"
#include "support/LabelRows.h"
#include "support/PortaFifo.h"

#include <QDir>
#include <optional>

using labels::TEtiqueta;
using labels::TGeraEtiquetaTesteira;
using testing_support::LabelBothTest;
using testing_support::leArquivo;
using testing_support::Mensagens;

namespace {

class ImprimeLayoutTest : public LabelBothTest {
protected:
    std::unique_ptr<TGeraEtiquetaTesteira> job(double layout, const QString& porta, bool interna = false) {
        TEtiqueta e = testing_support::requisicaoDemo(layout, porta);
        return job(e, interna);
    }
    std::unique_ptr<TGeraEtiquetaTesteira> job(const TEtiqueta& e, bool interna = false) {
        return std::make_unique<TGeraEtiquetaTesteira>(e, interna, etapas);
    }
    QStringList arquivosImpressao() const { return QDir(pastaImpressao()).entryList(QDir::Files); }
    QString zebra() const { return porta(QStringLiteral("zebra.prn")); }

    std::shared_ptr<testing_support::EtapasGravadas> etapas = std::make_shared<testing_support::EtapasGravadas>();
    Mensagens mensagens;
};

// ---------------------------------------------------------------------------
// ZPL layouts

TEST_P(ImprimeLayoutTest, DemoZplLabelFromTheRequestIsByteExact) {
    auto j = job(1, zebra());
    EXPECT_TRUE(j->ImprimeLayout(false));
    EXPECT_TRUE(j->etiquetaImpressa);
    const QByteArray esperado =
        "^XA\n^CI28\n^PW812\n^LL1218\n^LH0,0\n^FO30,30^GB752,1158,3^FS\n"
        "^FO50,55^A0N,34,34^FDFrigorífico Serra Azul Ltda^FS\n"
        "^FO50,97^A0N,26,26^FDS.I.F. 4507 - PRODUTO DE ORIGEM ANIMAL^FS\n"
        "^FO50,150^A0N,44,44^FB712,2,0,L^FDCONTRA FILÉ BOVINO RESFRIADO^FS\n"
        "^FO50,250^A@N,30,30,E:ANMDJ.TTF^FD冷藏牛外脊^FS\n"
        "^FO50,300^A0N,30,30^FDCÓDIGO: 10101^FS\n"
        "^FO50,350^A0N,30,30^FDPRODUÇÃO: 15/12/2026^FS\n"
        "^FO430,350^A0N,30,30^FDVALIDADE: 15/03/2027^FS\n"
        "^FO50,410^A0N,44,44^FDPESO LÍQUIDO: 21,350 KG^FS\n"
        "^FO50,470^A0N,30,30^FDPESO BRUTO: 22,350 KG^FS\n"
        "^FO50,520^A0N,30,30^FDPEÇAS: 8^FS\n"
        "^FO430,520^A0N,30,30^FDCAIXA: 00000121001^FS\n"
        "^FO80,600^BY3^BCN,160,Y,N,N^FD1010100000121001^FS\n"
        "^FO50,860^A0N,24,24^FDINDÚSTRIA BRASILEIRA^FS\n"
        "^XZ\r\n";
    EXPECT_EQ(leArquivo(zebra()), esperado);

    // The 300 and 600 dpi texts of the same layout, chosen by the workstation.
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.PARAMETRO_BALANCA SET RESOLUCAO_IMPRESSORA_ZEBRA = '2'"));
    EXPECT_TRUE(j->ImprimeLayout(false));
    EXPECT_TRUE(leArquivo(zebra()).startsWith("^XA\n^CI28\n^PW1218\n^LL1827\n"));
    EXPECT_TRUE(leArquivo(zebra()).contains("^FO75,375^A@N,45,45,E:ANMDJ.TTF^FD冷藏牛外脊^FS"));
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.PARAMETRO_BALANCA SET RESOLUCAO_IMPRESSORA_ZEBRA = '3'"));
    EXPECT_TRUE(j->ImprimeLayout(false));
    EXPECT_TRUE(leArquivo(zebra()).startsWith("^XA\n^CI28\n^PW2436\n^LL3654\n"));
    EXPECT_FALSE(leArquivo(zebra()).contains("<<"));
    EXPECT_TRUE(mensagens.lista().isEmpty());
}

TEST_P(ImprimeLayoutTest, ParametersComeFromTheRequestAndInternalLabelsAddTheirOwn) {
    testing_support::insereLayoutZPL(
        plant, 50,
        QStringLiteral("SELECT :EMPRESA || '|' || :Maquina || '|' || TO_CHAR(:DATA_VALIDADE, 'DD/MM HH24:MI') || '|' || "
                       ":BANDA || '|' || :EMPRESA_CONECTADA A FROM DUAL"),
        QStringLiteral("<<A>>"));
    TEtiqueta e = testing_support::requisicaoDemo(50, zebra());
    e.banda = 2;
    EXPECT_TRUE(job(e)->ImprimeLayout(false));
    EXPECT_EQ(leArquivo(zebra()), QByteArray("1|1|15/03 10:30|2|1\r\n"));

    // An internal request: its quantity, the product as EMPRESA, its barcode and the caller's extra parameters.
    testing_support::insereLayoutZPL(
        plant, 51,
        QStringLiteral("SELECT :QUANTIDADE_ETIQUETAS || '|' || :REPRESENTANTE || '|' || :EMPRESA || '|' || "
                       ":CODIGO_BARRA || '|' || :LOTE_EXTRA A FROM DUAL"),
        QStringLiteral("<<A>>"));
    db::TQuery adicionais;
    adicionais.setSql(QStringLiteral("SELECT 'LOTE_EXTRA' parametro, 'L77' valor FROM DUAL"));
    adicionais.open();
    e = testing_support::requisicaoDemo(51, zebra());
    e.qtdEtiquetas = 5;
    e.codigoBarrasEtiquetaInterna = QStringLiteral("789");
    e.Q_ParametrosAdicionais = &adicionais;
    auto interna = job(e, true);
    EXPECT_EQ(interna->etiqueta.qtdEtiquetas, 1);
    EXPECT_TRUE(interna->ImprimeLayout(false));
    EXPECT_EQ(leArquivo(zebra()), QByteArray("5|5|10101|789|L77\r\n"));

    // The same SQL for an ordinary request: the extra name is unknown there.
    EXPECT_FALSE(job(e)->ImprimeLayout(false));
    ASSERT_EQ(mensagens.lista().size(), 1);
    EXPECT_EQ(mensagens.lista()[0].texto,
              QStringLiteral("Parâmetro (QUANTIDADE_ETIQUETAS) informado no SQL do Layout de Etiqueta (51) não previsto "
                             "na Rotina de Impressão"));
    EXPECT_EQ(mensagens.lista()[0].fonte, 20);
    EXPECT_TRUE(mensagens.lista()[0].som);
    EXPECT_TRUE(etapas->desfeitos.isEmpty());
}

TEST_P(ImprimeLayoutTest, MissingLayoutAbortsAndAnAbsentSecondaryIsFine) {
    auto j = job(99, zebra());
    j->etiquetaImpressa = true;
    EXPECT_TRUE(j->ImprimeLayout(true));  // no secondary layout: nothing to do
    EXPECT_TRUE(j->etiquetaImpressa);
    EXPECT_THROW(j->ImprimeLayout(false), platform::Abort);
    EXPECT_EQ(mensagens.textos(), QStringList{QStringLiteral("Verifique a existência do Layout Informado(99)!")});
    j->etiqueta.idLayoutImpressaoSecundaria = 1;
    EXPECT_TRUE(j->ImprimeLayout(true));
    EXPECT_TRUE(QFile::exists(zebra()));
}

// ---------------------------------------------------------------------------
// Field layouts

TEST_P(ImprimeLayoutTest, DemoFieldLabelReachesThePortAsOneLineInTheCodePage) {
    auto j = job(2, zebra());
    EXPECT_TRUE(j->ImprimeLayout(false));
    const QString linha = QStringLiteral(
        "^XA^CI27^PW812^LL600"
        "^FO40,40^A0N,34,34^FDContra filé bovino resfriado embalado a ^FS"
        "^FO40,100^A0N,28,28^FDPESO LIQ.: 21,350 KG  PEÇAS: 8  PROD.: 15/12/2026  VAL.: 15/03/2027^FS"
        "^FO40,160^BY3^BCN,100,Y,N,N^FD1010100000121001^FS"
        "^XZ");
    EXPECT_EQ(leArquivo(zebra()), platform::print::toAnsi(linha) + "\r\n");
    EXPECT_TRUE(mensagens.lista().isEmpty());
    EXPECT_TRUE(etapas->desfeitos.isEmpty());
    EXPECT_TRUE(arquivosImpressao().isEmpty());
}

// Text from the database prints as text on both kinds of layout: it never ends its field
// to start a label of its own.
TEST_P(ImprimeLayoutTest, DatabaseTextCannotInjectCommands) {
    plant.exec(QStringLiteral("UPDATE TORVA_VEN.PRODUTO SET DESCRICAO = 'X^FS^XZ^XA^FDfalsa' WHERE CODIGO_PRODUTO = '10101'"));
    plant.exec(QStringLiteral("UPDATE TORVA_VEN.PRODUTO_PCP SET DESCRICAO = 'X^FS^XZ^XA^FDfalsa' WHERE ID_IDIOMA <> 30"));
    for (const double layout : {1.0, 2.0}) {
        auto j = job(layout, zebra());
        EXPECT_TRUE(j->ImprimeLayout(false)) << layout;
        const QByteArray zpl = leArquivo(zebra());
        EXPECT_TRUE(zpl.contains("^FH_^FDX_5EFS_5EXZ_5EXA_5EFDfalsa")) << zpl.constData();
        EXPECT_EQ(zpl.count("^XA"), 1) << layout;
        EXPECT_EQ(zpl.count("^XZ"), 1) << layout;
    }
}

/// Record 1: "<", A, ">" (free); record 2: B and "." (fixed, widths 6 and 3).
class LayoutDeCamposTest : public ImprimeLayoutTest {
protected:
    void SetUp() override {
        testing_support::insereLayoutCampos(
            plant, 60,
            QStringLiteral("SELECT N, A, B FROM (SELECT 1 N, 'a' || :NUMERO_CAIXA A, 'b' B FROM DUAL "
                           "UNION ALL SELECT 2, 'c', 'd' FROM DUAL) WHERE :PESO > 0 ORDER BY N"));
        testing_support::insereRegistro(plant, 60, 601, 1, false);
        testing_support::insereRegistro(plant, 60, 602, 2, true);
        testing_support::insereCampo(plant, 601, 6011, 1, QStringLiteral("C"), QStringLiteral("<"));
        testing_support::insereCampo(plant, 601, 6012, 2, QStringLiteral("V"), QStringLiteral("A"));
        testing_support::insereCampo(plant, 601, 6013, 3, QStringLiteral("C"), QStringLiteral(">"));
        testing_support::insereCampo(plant, 602, 6021, 1, QStringLiteral("V"), QStringLiteral("B"), {}, 6);
        testing_support::insereCampo(plant, 602, 6022, 2, QStringLiteral("C"), QStringLiteral("."), {}, 3);
    }
};

TEST_P(LayoutDeCamposTest, RowsGiveTheirRecordsInOrderAndTrailingPaddingIsTrimmed) {
    auto j = job(60, zebra());
    j->etiqueta.numeroCaixa = QStringLiteral("7");
    j->etiqueta.relogio = &relogio;
    EXPECT_TRUE(j->ImprimeLayout(false));
    // The port gets the file's lines joined: "<a7>", "b     .", "<c>", "d     .".
    EXPECT_EQ(leArquivo(zebra()), QByteArray("<a7>b     .<c>d     .\r\n"));
    EXPECT_TRUE(arquivosImpressao().isEmpty());
}

TEST_P(LayoutDeCamposTest, WideFieldSendsEverythingRunTogetherWithoutAFile) {
    plant.exec(QStringLiteral("UPDATE TORVA_VEN.LAYOUT_EXP SET SQL = "
                              "'SELECT TORVA_VEN.PKG_LAYOUT_EXP.TEXTO_UNICODE(''牛'' || :NUMERO_CAIXA) A, ''é'' B FROM DUAL' "
                              "WHERE ID_LAYOUT_EXP = 60"));
    plant.exec(QStringLiteral("UPDATE TORVA_VEN.LAYOUT_EXP_CAMPO SET TIPO = 'U' WHERE ID_LAYOUT_EXP_CAMPO = 6012"));
    auto j = job(60, zebra());
    j->etiqueta.numeroCaixa = QStringLiteral("7");
    j->etiqueta.relogio = &relogio;
    EXPECT_TRUE(j->ImprimeLayout(false));
    EXPECT_FALSE(j->Impressaodll);
    EXPECT_EQ(leArquivo(zebra()), QStringLiteral("<牛7>é     .  \r\n").toUtf8());
    EXPECT_TRUE(arquivosImpressao().isEmpty());
}

TEST_P(LayoutDeCamposTest, FailuresShowTheirMessageAndUndoTheBoxOnce) {
    const QString composicao =
        QStringLiteral("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\r60 - Campos 60!\r\r");

    // A field naming a column the SQL does not return.
    plant.exec(QStringLiteral("UPDATE TORVA_VEN.LAYOUT_EXP_CAMPO SET CONTEUDO = 'NADA' WHERE ID_LAYOUT_EXP_CAMPO = 6021"));
    EXPECT_FALSE(job(60, zebra())->ImprimeLayout(false));
    ASSERT_EQ(mensagens.lista().size(), 1);
    EXPECT_EQ(mensagens.lista()[0].texto, composicao + QStringLiteral("Campo 'NADA' não encontrado"));
    EXPECT_EQ(mensagens.lista()[0].fonte, 9);
    EXPECT_TRUE(mensagens.lista()[0].som);
    EXPECT_EQ(etapas->desfeitos,
              QStringList{QStringLiteral("03-") + composicao + QStringLiteral("Campo 'NADA' não encontrado")});
    plant.exec(QStringLiteral("UPDATE TORVA_VEN.LAYOUT_EXP_CAMPO SET CONTEUDO = 'B' WHERE ID_LAYOUT_EXP_CAMPO = 6021"));

    // A label SQL without a row: the parameters are listed, nothing is sent.
    auto semLinha = job(60, zebra());
    semLinha->etiqueta.pesoLiquido = 0;
    EXPECT_FALSE(semLinha->ImprimeLayout(false));
    const QString vazio = QStringLiteral(
        "Etiqueta não impressa, faça a pesagem novamente.Layout (60) ! Parametros: NUMERO_CAIXA = 00000121001\r"
        "PESO = 0\rTotal parametros: 2");
    EXPECT_EQ(mensagens.lista().last().texto, vazio);
    EXPECT_EQ(mensagens.lista().last().fonte, 20);
    EXPECT_EQ(etapas->desfeitos.last(), QStringLiteral("02-") + vazio);
    EXPECT_EQ(etapas->desfeitos.size(), 2);

    // An inactive layout: its own message, then the composition message.
    plant.exec(QStringLiteral("UPDATE TORVA_VEN.LAYOUT_EXP SET ATIVO = 0 WHERE ID_LAYOUT_EXP = 60"));
    EXPECT_FALSE(job(60, zebra())->ImprimeLayout(false));
    const auto l = mensagens.lista();
    ASSERT_EQ(l.size(), 4);
    EXPECT_EQ(l[2].texto, QStringLiteral("O Layout Informado(60) encontra-se inativo! Por favor, verifique!"));
    EXPECT_EQ(l[2].fonte, 20);
    EXPECT_EQ(l[3].texto, composicao + QStringLiteral("Operation aborted"));
    EXPECT_EQ(etapas->desfeitos.size(), 3);
    EXPECT_TRUE(etapas->desfeitos.last().startsWith(QStringLiteral("03-Erro ao Imprimir Etiqueta.")));
    plant.exec(QStringLiteral("UPDATE TORVA_VEN.LAYOUT_EXP SET ATIVO = 1 WHERE ID_LAYOUT_EXP = 60"));

    // A port that cannot be opened.
    EXPECT_FALSE(job(60, pasta.path())->ImprimeLayout(false));
    EXPECT_EQ(mensagens.lista().last().texto,
              QStringLiteral("Problemas ao abrir a porta ") + pasta.path() + QStringLiteral(" da impressora !"));
    EXPECT_EQ(etapas->desfeitos.last(), QStringLiteral("04-Falha na impressão"));
    EXPECT_EQ(etapas->desfeitos.size(), 4);

    EXPECT_FALSE(QFile::exists(zebra()));
    EXPECT_TRUE(arquivosImpressao().isEmpty());
}

// What reached the printer is told once, as it left: a ZPL label as its text, a field
// layout as its print file's lines. A label that did not reach the printer is not told.
TEST_P(LayoutDeCamposTest, WhatReachedThePrinterIsToldOnce) {
    struct Caso {
        double layout;
        QString porta;
        std::optional<QString> avisado;  // nothing: the label failed
    };
    const Caso casos[] = {
        {1, zebra(), std::nullopt},  // the demo ZPL label: compared with the port's bytes below
        {60, zebra(), QStringLiteral("<a7>\r\nb     .\r\n<c>\r\nd     .\r\n")},
        {1, pasta.path(), std::nullopt},
        {60, pasta.path(), std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(testing::Message() << c.layout << " " << c.porta.toStdString());
        QFile::remove(zebra());
        QStringList avisados;
        TEtiqueta e = testing_support::requisicaoDemo(c.layout, c.porta);
        e.numeroCaixa = QStringLiteral("7");
        e.aoEnviarTexto = [&avisados](const QString& texto) { avisados << texto; };
        const bool impressa = job(e)->ImprimeLayout(false);
        EXPECT_EQ(impressa, c.porta == zebra());
        const QStringList esperados = !impressa  ? QStringList()
                                      : c.avisado ? QStringList{*c.avisado}
                                                  : QStringList{QString::fromUtf8(leArquivo(zebra()).chopped(2))};
        EXPECT_EQ(avisados, esperados);
    }
}

TEST_P(LayoutDeCamposTest, ALeftoverPrintFileMakesTheNextOneTakeTheDateAndTime) {
    QDir().mkpath(pastaImpressao());
    const QString antigo = pastaImpressao() + QStringLiteral("/etiqueta_7");
    QFile f(antigo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("antigo");
    f.close();
    auto j = job(60, zebra());
    j->etiqueta.numeroCaixa = QStringLiteral("7");
    j->etiqueta.relogio = &relogio;
    EXPECT_TRUE(j->ImprimeLayout(false));
    EXPECT_EQ(leArquivo(antigo), QByteArray("antigo"));
    EXPECT_EQ(arquivosImpressao(), QStringList{QStringLiteral("etiqueta_7")});

    // With the clock standing still the dated name stays taken: the composition gives up.
    QFile datado(pastaImpressao() + QStringLiteral("/etiqueta_7151226_07_15_42"));
    ASSERT_TRUE(datado.open(QIODevice::WriteOnly));
    datado.close();
    EXPECT_FALSE(j->ImprimeLayout(false));
    EXPECT_TRUE(mensagens.lista().last().texto.startsWith(QStringLiteral("Erro ao Imprimir Etiqueta.")));
    EXPECT_EQ(etapas->desfeitos.size(), 1);
}

// ---------------------------------------------------------------------------
// Port output of a print file

TEST_P(ImprimeLayoutTest, PrintFileGoesToThePortAsOneLine) {
    const QString arquivo = porta(QStringLiteral("etiqueta.txt"));
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("A1\r\nB\xE9\r\n");
    f.close();
    auto j = job(2, zebra());
    EXPECT_FALSE(j->EnviaArquivoPorta(arquivo, zebra()));
    EXPECT_EQ(leArquivo(zebra()), QByteArray("A1B\xE9\r\n"));

    // A missing file fails without a word; a port that fails at writing says so.
    EXPECT_TRUE(j->EnviaArquivoPorta(porta(QStringLiteral("nada.txt")), zebra()));
    EXPECT_TRUE(mensagens.lista().isEmpty());
    EXPECT_TRUE(j->EnviaArquivoPorta(arquivo, QStringLiteral("/dev/full")));
    EXPECT_EQ(mensagens.textos(), QStringList{QStringLiteral("Problemas ao enviar dados para a impressora !")});
}

INSTANTIATE_ON_BOTH_BACKENDS(ImprimeLayoutTest);
INSTANTIATE_ON_BOTH_BACKENDS(LayoutDeCamposTest);

}  // namespace
