// Spool outputs against a CUPS scheduler of the test program's own.
#include "labels/U_EtiquetaZPL.h"
#include "labels/U_GeraEtiquetaProducao.h"
#include "platform/print/Cups.h"
#include "support/LabelRows.h"
#include "support/LocalCups.h"

#include <QProcess>

using labels::TEtiqueta;
using labels::TGeraEtiquetaTesteira;
using testing_support::LabelTest;
using testing_support::LocalCups;
using testing_support::Mensagens;

namespace {

// Sends labels through real print queues and compares the bytes that come out. The queues live as
// long as the test process, so each test starts by emptying them, and a test that changes a
// queue's state has to restore it.
class SpoolTest : public LabelTest {
protected:
    void SetUp() override {
        QString motivo;
        cups = LocalCups::instance(&motivo);
        // Skipping in SetUp also keeps the test body from running, so the bodies can use the
        // pointer without checking it.
        if (!cups) GTEST_SKIP() << "no CUPS scheduler can run here: " << motivo.toStdString();
        // Being static, this adds the queues once per process and keeps the result. A failure here
        // therefore fails the later tests at the assertion too.
        static const bool filas = cups->adicionaFila(QStringLiteral("station_raw"), true) &&
                                  cups->adicionaFila(QStringLiteral("zebra_generic"));
        ASSERT_TRUE(filas);
        cups->limpa(QStringLiteral("station_raw"));
        cups->limpa(QStringLiteral("zebra_generic"));
        // Two fixed records over two rows, as lines of the print file.
        testing_support::insereLayoutCampos(
            plant, 60,
            QStringLiteral("SELECT 1 N, 'a' || :NUMERO_CAIXA A, 'b' B FROM DUAL UNION ALL SELECT 2, 'c', 'd' FROM DUAL "
                           "ORDER BY 1"));
        // Each row of the query prints record 601, then 602. "C" fields print their own text, "V"
        // fields the column they name: row 1 with box 7 gives "<a7>", then "b" padded to six
        // characters and "é".
        testing_support::insereRegistro(plant, 60, 601, 1, false);
        testing_support::insereRegistro(plant, 60, 602, 2, true);
        testing_support::insereCampo(plant, 601, 6011, 1, QStringLiteral("C"), QStringLiteral("<"));
        testing_support::insereCampo(plant, 601, 6012, 2, QStringLiteral("V"), QStringLiteral("A"));
        testing_support::insereCampo(plant, 601, 6013, 3, QStringLiteral("C"), QStringLiteral(">"));
        testing_support::insereCampo(plant, 602, 6021, 1, QStringLiteral("V"), QStringLiteral("B"), {}, 6);
        testing_support::insereCampo(plant, 602, 6022, 2, QStringLiteral("C"), QStringLiteral("é"), {}, 3);
    }

    LocalCups* cups = nullptr;
    Mensagens mensagens;
};

TEST_F(SpoolTest, FieldLayoutGoesToTheDefaultPrinterLineByLine) {
    // With the spool switched on, the port name LPT1 is not used as a destination: the text
    // reaches station_raw.
    TEtiqueta e = testing_support::requisicaoDemo(60, QStringLiteral("LPT1"));
    e.numeroCaixa = QStringLiteral("7");
    e.usaSpoolImpressora = true;
    const auto terminado = TGeraEtiquetaTesteira::CriarEtq(e, false);
    // The job runs on its own, and the flag only tells that it has ended. The output of the queue
    // is waited for separately.
    ASSERT_TRUE(testing_support::esperaAte([&] { return terminado->load(); }, 20000));
    // Here "é" leaves as the single byte E9, whereas the text sent to the Generic port below
    // leaves as UTF-8.
    EXPECT_EQ(cups->esperaSaida(QStringLiteral("station_raw"), QByteArray("<a7>\r\nb     \xE9\r\n<c>\r\nd     \xE9\r\n")),
              QByteArray("<a7>\r\nb     \xE9\r\n<c>\r\nd     \xE9\r\n"))
        << cups->registro();
    EXPECT_TRUE(mensagens.lista().isEmpty());
}

TEST_F(SpoolTest, GenericPortPicksThePrinterByNameAndKeepsIt) {
    // "Generic" is no queue's full name. The printer whose name contains it is picked, whatever
    // the case, and stays current, which the TSPRN step below depends on.
    labels::EnviaImpressora(QStringLiteral("^XA^FDcaixa é^FS^XZ"), QStringLiteral("Generic"));
    EXPECT_EQ(cups->esperaSaida(QStringLiteral("zebra_generic"), QStringLiteral("^XA^FDcaixa é^FS^XZ").toUtf8()),
              QStringLiteral("^XA^FDcaixa é^FS^XZ").toUtf8());
    EXPECT_EQ(platform::print::currentPrinter(), QStringLiteral("zebra_generic"));

    // Text lines through the printer's driver go to the current printer.
    labels::EnviaImpressora(QStringLiteral("linha 1\r\nlinha 2"), QStringLiteral("TSPRN"));
    // The CRLF between the lines comes out as a bare LF, and the last line gets one as well.
    EXPECT_EQ(cups->esperaSaida(QStringLiteral("zebra_generic"), QByteArray("linha 1\nlinha 2\n")),
              QByteArray("linha 1\nlinha 2\n"));
}

TEST_F(SpoolTest, SpoolFailuresAreShownWithTheirCode) {
    TGeraEtiquetaTesteira job(testing_support::requisicaoDemo(60, QString()), false);
    const QString arquivo = porta(QStringLiteral("etiqueta.txt"));
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("^XA^XZ\r\n");
    // Closing flushes the text to disk before the spool calls read the file by name.
    f.close();

    EXPECT_NE(job.EnviaArquivoSpool(arquivo, QStringLiteral("nao_existe")), 0);
    ASSERT_EQ(mensagens.lista().size(), 1);
    EXPECT_EQ(mensagens.lista()[0].texto,
              QStringLiteral("Impressora Padrão não localizada !\rCaso não exista impressora Padrão Instale uma ou use "
                             "impressão diretamente para porta da Impressora selecionando por exemplo a porta \"LPT1\"!"));
    EXPECT_EQ(mensagens.lista()[0].fonte, 9);
    EXPECT_TRUE(mensagens.lista()[0].som);

    // The server is named so that the command reaches the tests' own scheduler.
    QProcess::execute(QStringLiteral("cupsreject"), {QStringLiteral("-h"), qEnvironmentVariable("CUPS_SERVER"),
                                                     QStringLiteral("zebra_generic")});
    // The return value is the IPP status for a printer not accepting jobs. The message shows it in
    // decimal: 5 x 256 + 6 = 1286.
    EXPECT_EQ(job.EnviaArquivoSpool(arquivo, QStringLiteral("zebra_generic")), 0x0506);
    // The queue outlives this test, so it must accept jobs again. The check above does not stop
    // the test when it fails, so this line still runs.
    QProcess::execute(QStringLiteral("cupsaccept"), {QStringLiteral("-h"), qEnvironmentVariable("CUPS_SERVER"),
                                                     QStringLiteral("zebra_generic")});
    EXPECT_EQ(mensagens.lista().last().texto,
              QStringLiteral("Problemas ao adicionar a impressão na fila de Impressão!\r\rCódigo Técnico do Erro => 1286"));

    // An empty name means the default printer, and the file's bytes arrive unchanged, CRLF
    // included.
    EXPECT_EQ(job.EnviaArquivoSpool(arquivo, QString()), 0);
    EXPECT_EQ(cups->esperaSaida(QStringLiteral("station_raw"), QByteArray("^XA^XZ\r\n")), QByteArray("^XA^XZ\r\n"));
}

}  // namespace
