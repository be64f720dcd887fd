// The ZPL renderer: labels compared with reference pictures checked by eye once, and
// barcodes read back by a barcode reader (zbarimg), so a wrong symbol is caught by a
// reader rather than by a picture. STATION_ZPL_REFERENCES=1 rewrites the references.
#include "labels/U_EtiquetaZPL.h"
#include "labels/U_GeraEtiquetaProducao.h"
#include "labels/zpl/RenderizadorZpl.h"
#include "support/LabelRows.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using labels::zpl::renderiza;
using testing_support::LabelTest;
using testing_support::leArquivo;

namespace {

QString referencia(const QString& nome) {
    return QStringLiteral(STATION_SOURCE_DIR "/tests/labels/zpl/") + nome + QStringLiteral(".png");
}

/// Dots that differ between the picture and its reference, or -1 when the sizes differ.
/// Font rasterisation may move a few dots from one machine to another.
qint64 dotsDiferentes(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return -1;
    const QImage x = a.convertToFormat(QImage::Format_Grayscale8), y = b.convertToFormat(QImage::Format_Grayscale8);
    qint64 n = 0;
    for (int l = 0; l < x.height(); ++l) {
        const uchar* p = x.constScanLine(l);
        const uchar* q = y.constScanLine(l);
        for (int c = 0; c < x.width(); ++c) n += (p[c] < 128) != (q[c] < 128);
    }
    return n;
}

/// The picture matches the committed reference within 0.5% of its dots.
void comparaComReferencia(const QImage& imagem, const QString& nome) {
    ASSERT_FALSE(imagem.isNull()) << nome.toStdString();
    const QString arquivo = referencia(nome);
    if (qEnvironmentVariableIntValue("STATION_ZPL_REFERENCES") == 1) {
        ASSERT_TRUE(imagem.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither).save(arquivo));
        return;
    }
    const QImage esperada(arquivo);
    ASSERT_FALSE(esperada.isNull()) << "sem referência: " << arquivo.toStdString();
    const qint64 diferentes = dotsDiferentes(imagem, esperada);
    EXPECT_GE(diferentes, 0) << nome.toStdString() << ": tamanho " << imagem.width() << "x" << imagem.height();
    EXPECT_LE(diferentes, qint64(imagem.width()) * imagem.height() / 200) << nome.toStdString();
}

/// What a barcode reader reads in the picture, one symbol a line.
QStringList leCodigos(const QImage& imagem) {
    QTemporaryDir pasta;
    const QString png = pasta.filePath(QStringLiteral("etiqueta.png"));
    if (!imagem.save(png)) return {QStringLiteral("(imagem não gravada)")};
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png});
    if (!zbar.waitForFinished(20000)) return {QStringLiteral("(zbarimg não terminou)")};
    return QString::fromUtf8(zbar.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// ---------------------------------------------------------------------------
// Small labels, one behaviour each

struct Trecho {
    const char* nome;
    const char* zpl;
    const char* lido;  // what a reader reads; nullptr: no symbol it reads
};

const Trecho kTrechos[] = {
    {"code128", "^XA^PW400^LL200^FO30,30^BY2^BCN,100,Y,N,N^FD12345ABC^FS^XZ", "12345ABC"},
    // The subset invocation is the printer's, not data.
    {"code128_subconjunto_c", "^XA^PW400^LL200^FO30,30^BY2^BCN,80,N,N,N^FD>;123456^FS^XZ", "123456"},
    // Twelve digits: the check digit is the printer's to add.
    {"ean13", "^XA^PW400^LL200^FO60,30^BY2^BEN,100,Y,N^FD400638133393^FS^XZ", "4006381333931"},
    {"interleaved2of5", "^XA^PW400^LL200^FO40,30^BY2^B2N,100,Y,N,N^FD1234567890^FS^XZ", "1234567890"},
    {"code39", "^XA^PW500^LL200^FO30,30^BY2^B3N,N,100,Y,N^FDSTATION-1^FS^XZ", "STATION-1"},
    {"qr", "^XA^PW300^LL300^FO40,40^BQN,2,5^FDQA,https://plant.example/caixa/00000121001^FS^XZ",
     "https://plant.example/caixa/00000121001"},
    {"datamatrix", "^XA^PW300^LL300^FO60,60^BXN,8,200^FDCAIXA 00000121001^FS^XZ", nullptr},
    // Rotated text and a rotated barcode with its line on the left.
    {"rotacao", "^XA^PW400^LL400^FO40,40^A0R,40,40^FDROTADO^FS^FO200,40^BY2^BCR,80,Y,N,N^FD12345^FS^XZ", "12345"},
    {"invertida", "^XA^PW400^LL300^FO40,40^A0I,40,40^FDINVERTIDO^FS^FO40,150^A0B,30,30^FDBAIXO^FS^XZ", nullptr},
    // Reversed: white where it covers the box, black past it.
    {"reverso", "^XA^PW400^LL200^FO20,20^GB150,100,100^FS^FO40,50^FR^A0N,50,50^FDREVERSO^FS^XZ", nullptr},
    {"bloco",
     "^XA^PW400^LL300^FO20,20^A0N,30,30^FB360,3,4,C^FDUM TEXTO LONGO QUE QUEBRA EM LINHAS CENTRADAS NO BLOCO^FS"
     "^FO20,150^A0N,24,24^FB360,3,0,L,30^FDRECUO PENDENTE NAS LINHAS SEGUINTES DESTE BLOCO DE TEXTO^FS"
     "^FO20,240^A0N,24,24^FB360,1,0,R^FDA DIREITA^FS^XZ",
     nullptr},
    {"graficos",
     "^XA^PW400^LL300^FO20,20^GB150,100,4,B,3^FS^FO200,20^GC100,6^FS^FO20,150^GD150,120,8,B,R^FS"
     "^FO200,150^GD150,120,8,B,L^FS^XZ",
     nullptr},
    // ^LH moves every origin; ^FT sets the baseline of text and the bottom of bars.
    {"base_e_origem", "^XA^PW400^LL200^LH20,10^FT0,60^A0N,40,40^FDBASE^FS^FO0,80^GB360,2,2^FS^FT0,160^BY2^BCN,60,N^FD999^FS^XZ",
     "999"},
    // Both lines read "AÇÃO": hexadecimal UTF-8, then UTF-8 itself; ^CF gives the font.
    {"acentos", "^XA^PW400^LL200^CI28^CF0,40^FO20,20^FH^FDA_C3_87_C3_83O^FS^FO20,80^FDAÇÃO^FS^XZ", nullptr},
};

TEST(RenderizadorZpl, SmallLabelsMatchTheirReferencesAndReadBack) {
    for (const Trecho& t : kTrechos) {
        SCOPED_TRACE(t.nome);
        const auto r = renderiza(QByteArray(t.zpl));
        EXPECT_TRUE(r.ignorados.isEmpty()) << r.ignorados.join(u' ').toStdString();
        comparaComReferencia(r.imagem, QString::fromLatin1(t.nome));
        if (t.lido) {
            EXPECT_EQ(leCodigos(r.imagem), QStringList{QString::fromUtf8(t.lido)});
        }
    }
}

// The code page decides what a byte is: the same bytes print other letters under ^CI28.
TEST(RenderizadorZpl, CodePageDecidesTheLetters) {
    const QByteArray utf8 = "^XA^PW300^LL100^FO10,10^A0N,40,40^FDAÇÃO^FS^XZ";
    QByteArray cp1252 = utf8;
    cp1252.replace("AÇÃO", "A\xC7\xC3O");
    const QImage comoUtf8 = renderiza(QByteArray(utf8).replace("^XA", "^XA^CI28")).imagem;
    EXPECT_EQ(dotsDiferentes(renderiza(cp1252).imagem, comoUtf8), 0);
    EXPECT_EQ(dotsDiferentes(renderiza(QByteArray(cp1252).replace("^XA", "^XA^CI27")).imagem, comoUtf8), 0);
    // UTF-8 read as single bytes is other text.
    EXPECT_GT(dotsDiferentes(renderiza(utf8).imagem, comoUtf8), 0);
    // Bytes that are no UTF-8 under ^CI28 still make a QR symbol, of the bytes themselves.
    const QImage qr = renderiza("^XA^CI28^PW200^LL200^FO40,40^BQN,2,4^FDQA,\xff\xfe^FS^XZ").imagem;
    EXPECT_GT(dotsDiferentes(qr, renderiza("^XA^PW200^LL200^XZ").imagem), 0);
}

TEST(RenderizadorZpl, SizeComesFromTheLabelOrIsFourBySixInches) {
    struct Caso {
        const char* zpl;
        int dpmm;
        QSize tamanho;
    } casos[] = {
        {"^XA^FO0,0^GB10,10,10^FS^XZ", 8, {812, 1219}},
        {"^XA^XZ", 12, {1219, 1828}},
        {"^XA^XZ", 7, {812, 1219}},  // an unknown resolution is taken as 8 dots/mm
        // ^PW and ^LL wherever they are in the label, and only the first label counts.
        {"^XA^FO0,0^FDx^FS^PW320^LL240^XZ^XA^PW100^LL100^XZ", 8, {320, 240}},
        // Hostile sizes are capped, not allocated.
        {"^XA^PW999999999^LL99999999999^XZ", 8, {4000, 8000}},
    };
    for (const Caso& c : casos) EXPECT_EQ(renderiza(c.zpl, c.dpmm).imagem.size(), c.tamanho) << c.zpl;
}

// Whatever arrives, the renderer answers: a picture or none, and what it skipped.
TEST(RenderizadorZpl, MalformedTextIsDrawnAsFarAsItGoesAndSkippedCommandsAreListed) {
    static const char kBinario[] = "^XA\0^\x01\x02^FO\xff,\xfe^FD\0\xff^FS^B";
    struct Caso {
        QByteArray zpl;
        bool imagem;
        QStringList ignorados;
    } casos[] = {
        {"", false, {}},
        {"texto sem etiqueta ^FDnada^FS", false, {}},
        {"^XA^FO10,10^A0N,30,30^FDsem fim", true, {}},
        {"~SD20^XA^MD10^PR4^FO10,10^XY^MD5^FDx^FS^XZ^XA^ZZ^XZ", true, {"~SD", "^MD", "^PR", "^XY"}},
        {"^XA^FO99999,-5^A0N,99999,99999^FDX^FS^GB99999999,99999999,99999999^FS^GC99999,99999^FS"
         "^BY999,99,99999^FO1,1^BCN,99999,Y,Y,Y,D^FD(01)123^FS^BQN,2,99^FDQA,^FS^FB-5,-5,-5,X,-5^FDx y z^FS^XZ",
         true, {}},
        {QByteArray(kBinario, sizeof kBinario - 1), true, {"^??"}},
        {"^XA^BEN,50^FDabc^FS^B2N^FD^FS^B3^FD\xc3^FS^BXN,0^FD^FS^FH^FD_^FS^FR^FR^FS^XZ", true, {}},
        {"^XA^A", true, {}},
    };
    for (const Caso& c : casos) {
        const auto r = renderiza(c.zpl);
        EXPECT_EQ(!r.imagem.isNull(), c.imagem) << c.zpl.toStdString();
        EXPECT_EQ(r.ignorados, c.ignorados) << c.zpl.toStdString();
    }
}

// ---------------------------------------------------------------------------
// The demo plant's labels as the station prints them

class RenderizaEtiquetaDemo : public LabelTest {
protected:
    QByteArray imprime(double layout) {
        const QString zebra = porta(QStringLiteral("zebra.prn"));
        labels::TGeraEtiquetaTesteira job(testing_support::requisicaoDemo(layout, zebra), false,
                                          std::make_shared<testing_support::EtapasGravadas>());
        EXPECT_TRUE(job.ImprimeLayout(false));
        return leArquivo(zebra);
    }
    testing_support::Mensagens mensagens;
};

TEST_F(RenderizaEtiquetaDemo, BoxLabelsOfBothKindsOfLayout) {
    struct Caso {
        double layout;
        const char* referencia;
    } casos[] = {{1, "demo_caixa"}, {2, "demo_caixa_campos"}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.referencia);
        const auto r = renderiza(imprime(c.layout));
        EXPECT_TRUE(r.ignorados.isEmpty()) << r.ignorados.join(u' ').toStdString();
        comparaComReferencia(r.imagem, QString::fromLatin1(c.referencia));
        EXPECT_EQ(leCodigos(r.imagem), QStringList{QStringLiteral("1010100000121001")});
    }
    EXPECT_TRUE(mensagens.lista().isEmpty());
}

// The same layout at 300 dpi on a 12 dots/mm printer: the whole label, the same barcode.
TEST_F(RenderizaEtiquetaDemo, BoxLabelAtTwelveDotsPerMillimetre) {
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.PARAMETRO_BALANCA SET RESOLUCAO_IMPRESSORA_ZEBRA = '2'"));
    const auto r = renderiza(imprime(1), 12);
    EXPECT_EQ(r.imagem.size(), QSize(1218, 1827));
    EXPECT_TRUE(r.ignorados.isEmpty());
    EXPECT_EQ(leCodigos(r.imagem), QStringList{QStringLiteral("1010100000121001")});
}

// The error label of a rejected box, with a message long enough to wrap in its block.
TEST_F(RenderizaEtiquetaDemo, ErrorLabel) {
    const QString layout = plant.scalar(QStringLiteral("SELECT LAYOUT_ETIQUETA FROM TORVA_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = 3"))
                               .toString();
    const QString zpl = labels::SubstituiMarcadores(
        layout,
        {"ID_PRODUCAO_AUTOMATICA", "MENSAGEM_ERRO", "STRING_PLC", "DATA_CRIACAO", "LINHA"},
        {"4711", "Peso fora da tolerância do produto: 31,200 kg lidos, limite 25,000 kg. Caixa separada para conferência.",
         "0101;10101;31200", "15/12/2026 07:30:00", "Linha 01 - Desossa Resfriados (Asuan)"});
    const auto r = renderiza(zpl.toUtf8());
    EXPECT_TRUE(r.ignorados.isEmpty());
    comparaComReferencia(r.imagem, QStringLiteral("demo_erro"));
    EXPECT_EQ(leCodigos(r.imagem), QStringList{QStringLiteral("4711")});
}

}  // namespace
