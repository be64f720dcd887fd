// GS1-128 barcodes of a layout: the data checked against the GS1 rules, each fault named
// by its AI, and the symbol drawn as GS1-128 in both ways a layout writes it.
#include "labels/zpl/Gs1.h"
#include "labels/zpl/RenderizadorZpl.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray etiqueta(char modo, const QByteArray& dados) {
    return "^XA^PW1000^LL300^FO20,20^BY2^BCN,150,Y,N,N," + QByteArray(1, modo) + "^FD" + dados + "^FS^XZ";
}

/// The AIs the faults name, in order.
QStringList ais(const QStringList& faltas) {
    QStringList r;
    for (const QString& f : faltas) r << f.section(u')', 0, 0).section(u'(', 1);
    return r;
}

/// What zbarimg reads in the picture, FNC1 separators as <GS>.
QString le(const QImage& imagem) {
    QTemporaryDir pasta;
    const QString png = pasta.filePath(QStringLiteral("gs1.png"));
    if (!imagem.save(png)) return QStringLiteral("(imagem não gravada)");
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png});
    if (!zbar.waitForFinished(20000)) return QStringLiteral("(zbarimg não terminou)");
    return QString::fromLatin1(zbar.readAllStandardOutput()).trimmed().replace(QChar(0x1d), QStringLiteral("<GS>"));
}

TEST(Gs1, EachFaultIsNamedByItsAiAndTheBarcodeStillPrints) {
    struct Caso {
        const char* nome;
        char modo;
        QByteArray dados;
        QStringList ais;  // of the faults
        const char* motivo;  // in the first fault
    };
    const Caso casos[] = {
        {"good, in parentheses", 'D', "(01)19501101530000(3102)001234(10)L151226(21)000121", {}, ""},
        {"good, after FNC1", 'N', ">;>80119501101530000310200123410L151226>821000121", {}, ""},
        {"bad check digit", 'D', "(01)19501101530001(3102)001234", {"01"}, "dígito verificador"},
        {"short weight field", 'D', "(01)19501101530000(3102)1234", {"3102"}, "tamanho do campo"},
        {"invalid date", 'N', ">;>8011950110153000013261315", {"13"}, "data inválida"},
        {"unknown AI", 'N', ">;>8011950110153000089123", {"89"}, "AI desconhecido"},
        {"missing FNC1 after a lot", 'N', ">;>80119501101530000" "10LOTE2026121521000000121", {"10"}, "falta o FNC1"},
        {"49 characters", 'D', "(01)19501101530000(3102)001234(13)261215(10)ABCDEFGHIJKLM", {"10"}, "48 caracteres"},
        {"two faults", 'D', "(01)19501101530001(3102)1234(13)261215", {"01", "3102"}, "dígito verificador"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const labels::zpl::Renderizacao r = labels::zpl::renderiza(etiqueta(c.modo, c.dados));
        EXPECT_EQ(ais(r.faltasGs1), c.ais) << r.faltasGs1.join(u'\n').toStdString();
        if (!c.ais.isEmpty()) {
            EXPECT_TRUE(r.faltasGs1.value(0).contains(QString::fromUtf8(c.motivo))) << r.faltasGs1.value(0).toStdString();
        }
        // As written: printed all the same, GS1 or plain.
        EXPECT_FALSE(le(r.imagem).isEmpty());
    }
}

// Both forms make the same GS1-128 symbol: FNC1 first, and one after each variable-length
// field another follows, which a reader hands on as <GS>.
TEST(Gs1, BothFormsDrawTheSameGs1Symbol) {
    const QString esperado = QStringLiteral("0119501101530000310200123410L151226<GS>21000121");
    const auto d = labels::zpl::renderiza(etiqueta('D', "(01)19501101530000(3102)001234(10)L151226(21)000121"));
    const auto n = labels::zpl::renderiza(etiqueta('N', ">;>801195011015300003102001234" "10L151226>821000121"));
    ASSERT_TRUE(d.faltasGs1.isEmpty() && n.faltasGs1.isEmpty());
    EXPECT_EQ(le(d.imagem), esperado);
    EXPECT_EQ(le(n.imagem), esperado);
    EXPECT_EQ(d.imagem, n.imagem);
}

}  // namespace
