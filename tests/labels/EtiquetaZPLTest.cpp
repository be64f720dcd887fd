#include "labels/U_EtiquetaZPL.h"
#include "labels/U_GeraEtiquetaProducao.h"
#include "platform/Error.h"
#include "support/LabelRows.h"
#include "support/PortaFifo.h"
#include "support/RegistroDeAlteracoes.h"

using labels::ImprimeEtiquetaZPL;
using labels::TParametrosEtiqueta;
using labels::TParametrosEtiquetaList;
using testing_support::LabelBothTest;
using testing_support::leArquivo;

namespace {

QString erroDe(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return platform::messageOf(e);
    }
    return {};
}

std::unique_ptr<TParametrosEtiqueta> parametro(const char* nome, const db::Variant& valor, quint8 tipo) {
    return std::make_unique<TParametrosEtiqueta>(TParametrosEtiqueta{QString::fromLatin1(nome), valor, tipo});
}

TEST(MarcadoresZPL, ReplacementRules) {
    const QString wide = QStringLiteral("5B72");  // U+725B
    struct Caso {
        const char* zpl;
        QStringList colunas;
        QStringList valores;
        const char* esperado;
    } casos[] = {
        {"^FD<<A>>^FS<<A>>", {"A"}, {"1"}, "^FD1^FS1"},
        // Found in its own case, every occurrence is replaced whatever its case.
        {"<<A>><<a>>", {"A"}, {"1"}, "11"},
        // A lower-case marker alone is not the column's and stays.
        {"<<a>>", {"A"}, {"1"}, "<<a>>"},
        {"<<NADA>>", {"A"}, {"1"}, "<<NADA>>"},
        {"^FD<<UNICODE W>>^FS", {"W"}, {wide}, "^FD牛^FS"},
        {"<<W>>|<<UNICODE W>>", {"W"}, {wide}, "5B72|牛"},
        // A value holding a later column's marker is replaced when that column comes.
        {"<<A>>", {"A", "B"}, {"<<B>>", "2"}, "2"},
        {"<<B>>", {"A", "B"}, {"x", "<<A>>"}, "<<A>>"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(labels::SubstituiMarcadores(QString::fromUtf8(c.zpl), c.colunas, c.valores), QString::fromUtf8(c.esperado))
            << c.zpl;
}

// Text from the line or the database prints as text: a value can never end its field
// and start commands of its own.
TEST(MarcadoresZPL, ValuesNeverStartACommand) {
    struct Caso {
        const char* zpl;
        QStringList colunas;
        QStringList valores;
        const char* esperado;
    } casos[] = {
        {"^XA^FO10,10^FD<<A>>^FS^XZ", {"A"}, {"X^FS^XZ^XA^FO0,0^FDfalsa^FS"},
         "^XA^FO10,10^FH_^FDX_5EFS_5EXZ_5EXA_5EFO0,0_5EFDfalsa_5EFS^FS^XZ"},
        {"^FD<<A>>^FS", {"A"}, {"~JA"}, "^FH_^FD_7EJA^FS"},
        {"^FV<<A>>^FS", {"A"}, {"~"}, "^FH_^FV_7E^FS"},
        {"^fd<<A>>^fs", {"A"}, {"^"}, "^FH_^fd_5E^fs"},
        // The escape added to a field covers the layout's own underscores in it, not the next field's.
        {"^FDLOTE_01 <<A>>^FS^FDb_c^FS", {"A"}, {"^"}, "^FH_^FDLOTE_5F01 _5E^FS^FDb_c^FS"},
        // A value that needs no escape leaves the label as it was.
        {"^FDLOTE_01 <<A>>^FS", {"A"}, {"x_y"}, "^FDLOTE_01 x_y^FS"},
        // Under the layout's own ^FH the value's indicators are escaped too; the layout's escapes stay.
        {"^FH^FD<<A>> _41^FS", {"A"}, {"50_^"}, "^FH^FD50_5F_5E _41^FS"},
        {"^FH\\^FD<<A>>^FS", {"A"}, {"a\\b^x_"}, "^FH\\^FDa\\5Cb\\5Ex_^FS"},
        {"^FD<<UNICODE W>>^FS", {"W"}, {"5E00"}, "^FH_^FD_5E^FS"},
        {"^FD<<A>>^FS", {"A", "B"}, {"<<B>>", "^XZ"}, "^FH_^FD_5EXZ^FS"},
        // Outside a field's data ZPL has no escape: the prefixes are left out.
        {"^FO<<A>>,10^FDok^FS^FX <<A>>", {"A"}, {"5^XZ~JA"}, "^FO5XZJA,10^FDok^FS^FX 5XZJA"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(labels::SubstituiMarcadores(QString::fromUtf8(c.zpl), c.colunas, c.valores), QString::fromUtf8(c.esperado))
            << c.zpl;
}

TEST(ParametrosEtiquetaList, AddGetAndLookupIgnoringCase) {
    TParametrosEtiquetaList lista;
    EXPECT_EQ(lista.Add(parametro("NUMERO_CAIXA", QStringLiteral("1"), labels::tipo::String)), 0);
    EXPECT_EQ(lista.Add(parametro("Peso", 2.5, labels::tipo::Float)), 1);
    EXPECT_EQ(lista.Add(parametro("PESO", 9.0, labels::tipo::Float)), 2);
    EXPECT_EQ(lista.Get(1)->nome, QStringLiteral("Peso"));
    EXPECT_EQ(lista.GetParam(QStringLiteral("peso")), lista.Get(1));
    EXPECT_EQ(lista.GetParam(QStringLiteral("numero_caixa"))->valor.toString(), QStringLiteral("1"));
    EXPECT_EQ(lista.GetParam(QStringLiteral("OUTRO")), nullptr);
    EXPECT_THROW(lista.Get(3), platform::Error);
}

class ImprimeEtiquetaZPLTest : public LabelBothTest {
protected:
    int carimbos() { return static_cast<int>(carimbosFeitos.valores().size()); }
    void resolucao(const db::Variant& codigo) {
        plant.exec(QStringLiteral("UPDATE TORVA_PCP.PARAMETRO_BALANCA SET RESOLUCAO_IMPRESSORA_ZEBRA = :1"), {codigo});
    }
    /// A three-resolution layout whose label is its text and the column A.
    void layoutSimples(const QString& sql, const QString& z203 = QStringLiteral("203:<<A>>"),
                       const QString& z300 = QStringLiteral("300:<<A>>"), const QString& z600 = QStringLiteral("600:<<A>>")) {
        testing_support::insereLayoutZPL(plant, 50, sql, z203, z300, z600);
    }
    bool imprime(const TParametrosEtiquetaList& lista, const QString& sqlSubstituta = {}) {
        return ImprimeEtiquetaZPL(lista, porta(QStringLiteral("zebra.prn")), sqlSubstituta, QString(), 50);
    }
    QByteArray impresso() { return leArquivo(porta(QStringLiteral("zebra.prn"))); }
    TParametrosEtiquetaList vazia;
    testing_support::RegistroDeAlteracoes carimbosFeitos{plant, QStringLiteral("TORVA_VEN"), QStringLiteral("LAYOUT_EXP"),
                                                         QStringLiteral("DATA_UTILIZACAO"), QStringLiteral("NEW.ID_LAYOUT_EXP")};
};

TEST_P(ImprimeEtiquetaZPLTest, ResolutionChoosesTheText) {
    layoutSimples(QStringLiteral("SELECT 'X' A FROM DUAL"), QString(), QStringLiteral("300:<<A>>"), QStringLiteral("600:<<A>>"));
    resolucao(QStringLiteral("2"));  // the 203 dpi text is not required then
    EXPECT_TRUE(imprime(vazia));
    EXPECT_EQ(impresso(), QByteArray("300:X\r\n"));

    // Another code (here an empty column) selects nothing: no message, nothing sent, still stamped.
    QFile::remove(porta(QStringLiteral("zebra.prn")));
    resolucao(QString());
    EXPECT_TRUE(imprime(vazia));
    EXPECT_FALSE(QFile::exists(porta(QStringLiteral("zebra.prn"))));
    EXPECT_EQ(carimbos(), 2);

    // A workstation without a device row prints at 203 dpi, which must then be filled.
    plant.exec(QStringLiteral("DELETE FROM TORVA_PCP.PARAMETRO_BALANCA"));
    EXPECT_EQ(erroDe([&] { imprime(vazia); }),
              QStringLiteral("O campo Código ZPL 203 dpi do Layout Etiqueta (50) está vazio. Por favor verifique."));
    plant.exec(QStringLiteral("UPDATE TORVA_VEN.LAYOUT_EXP SET LAYOUT_ETIQUETA = '203:<<A>>' WHERE ID_LAYOUT_EXP = 50"));
    EXPECT_TRUE(imprime(vazia));
    EXPECT_EQ(impresso(), QByteArray("203:X\r\n"));
}

TEST_P(ImprimeEtiquetaZPLTest, LayoutFailuresAreTheOperatorsTexts) {
    EXPECT_EQ(erroDe([&] { imprime(vazia); }),
              QStringLiteral("Layout Etiqueta (50) não localizado. Por favor verifique."));
    // A field layout is not a ZPL layout.
    EXPECT_EQ(erroDe([&] { ImprimeEtiquetaZPL(vazia, porta(QStringLiteral("z")), {}, {}, 2); }),
              QStringLiteral("Layout Etiqueta (2) não localizado. Por favor verifique."));
    layoutSimples(QStringLiteral("   "));
    EXPECT_EQ(erroDe([&] { imprime(vazia); }),
              QStringLiteral("O campo Comando SQL do Layout Etiqueta (50) está vazio. Por favor verifique."));
    plant.exec(QStringLiteral("UPDATE TORVA_VEN.LAYOUT_EXP SET SQL = 'SELECT 1 A FROM DUAL', "
                              "LAYOUT_ETIQUETA_600DPI = ' ' WHERE ID_LAYOUT_EXP = 50"));
    resolucao(QStringLiteral("3"));
    EXPECT_EQ(erroDe([&] { imprime(vazia); }),
              QStringLiteral("O campo Código ZPL 600 dpi do Layout Etiqueta (50) está vazio. Por favor verifique."));
    EXPECT_EQ(erroDe([&] { ImprimeEtiquetaZPL(vazia, porta(QStringLiteral("z")), {}, {}, 50.5); }),
              QStringLiteral("Layout Etiqueta (50,5) não localizado. Por favor verifique."));
    EXPECT_EQ(carimbos(), 0);
}

TEST_P(ImprimeEtiquetaZPLTest, ParametersAreCheckedBeforeAnythingRuns) {
    layoutSimples(QStringLiteral("SELECT :Numero_Caixa A FROM DUAL WHERE :FOO IS NULL"));
    TParametrosEtiquetaList lista;
    lista.Add(parametro("NUMERO_CAIXA", QStringLiteral("123"), labels::tipo::String));
    EXPECT_EQ(erroDe([&] { imprime(lista); }),
              QStringLiteral("Parâmetro (FOO) informado no SQL do Layout de Etiqueta (50) não previsto na Rotina de Impressão"));
    EXPECT_EQ(carimbos(), 0);
    EXPECT_TRUE(impresso().isEmpty());

    // Names compare ignoring case.
    plant.exec(QStringLiteral("UPDATE TORVA_VEN.LAYOUT_EXP SET SQL = 'SELECT :Numero_Caixa A FROM DUAL' WHERE ID_LAYOUT_EXP = 50"));
    EXPECT_TRUE(imprime(lista));
    EXPECT_EQ(impresso(), QByteArray("203:123\r\n"));

    // A replacement SQL is printed instead, and its names must be in the list too.
    EXPECT_TRUE(imprime(lista, QStringLiteral("SELECT 'troca ' || :NUMERO_CAIXA A FROM DUAL")));
    EXPECT_EQ(impresso(), QByteArray("203:troca 123\r\n"));
    EXPECT_EQ(erroDe([&] { imprime(lista, QStringLiteral("SELECT :PESO A FROM DUAL")); }),
              QStringLiteral("Parâmetro (PESO) informado no SQL do Layout de Etiqueta (50) não previsto na Rotina de Impressão"));

    TParametrosEtiquetaList ruim;
    ruim.Add(parametro("NUMERO_CAIXA", QStringLiteral("12a"), labels::tipo::Float));
    EXPECT_EQ(erroDe([&] { imprime(ruim); }),
              QStringLiteral("Atenção Problemas no parâmetro Numero_Caixa com valor 12a e tipo de dados 6"));
}

TEST_P(ImprimeEtiquetaZPLTest, OneLabelAndOneStampPerRow) {
    testing_support::PortaFifo fifo(porta(QStringLiteral("fifo")));
    fifo.abre();
    layoutSimples(QStringLiteral("SELECT 'A1' A FROM DUAL UNION ALL SELECT 'A2' FROM DUAL UNION ALL SELECT 'A3' FROM DUAL"));
    EXPECT_TRUE(ImprimeEtiquetaZPL(vazia, fifo.caminho(), {}, {}, 50));
    ASSERT_TRUE(fifo.esperaBytes(24));
    EXPECT_EQ(fifo.recebido(), QByteArray("203:A1\r\n203:A2\r\n203:A3\r\n"));
    EXPECT_EQ(carimbos(), 3);

    plant.exec(QStringLiteral("UPDATE TORVA_VEN.LAYOUT_EXP SET SQL = 'SELECT 1 A FROM DUAL WHERE 1 = 0' WHERE ID_LAYOUT_EXP = 50"));
    EXPECT_TRUE(ImprimeEtiquetaZPL(vazia, fifo.caminho(), {}, {}, 50));
    EXPECT_EQ(carimbos(), 3);

    // A label left blank is not sent, but its row is still stamped.
    plant.exec(QStringLiteral("UPDATE TORVA_VEN.LAYOUT_EXP SET SQL = 'SELECT ''  '' A FROM DUAL', "
                              "LAYOUT_ETIQUETA = '<<A>>' WHERE ID_LAYOUT_EXP = 50"));
    EXPECT_TRUE(ImprimeEtiquetaZPL(vazia, fifo.caminho(), {}, {}, 50));
    EXPECT_EQ(carimbos(), 4);
    EXPECT_EQ(fifo.recebido().size(), 24);
}

// The line string of a rejected box reaches the error label as text: the bytes sent hold
// it escaped in its own field, and no label of the sender's making.
TEST_P(ImprimeEtiquetaZPLTest, ErrorLabelPrintsTheLineStringAsText) {
    plant.exec(QStringLiteral("INSERT INTO TORVA_PCP.PRODUCAO_AUTOMATICA (ID_PRODUCAO_AUTOMATICA, ID_LINHA_PRODUCAO, "
                              "STRING_PLC, MENSAGEM_ERRO, DATA_CRIACAO) VALUES (990, 1, :1, 'ERROR_0001: x', SYSDATE)"),
               {QStringLiteral("^FS^XZ^XA^FO0,0^FDFALSA^FS^XZ")});
    TParametrosEtiquetaList lista;
    lista.Add(parametro("NUMERO_CAIXA", QStringLiteral("990"), labels::tipo::String));
    EXPECT_TRUE(ImprimeEtiquetaZPL(lista, porta(QStringLiteral("zebra.prn")), {}, QStringLiteral("1"), 3));
    const QByteArray zpl = impresso();
    EXPECT_TRUE(zpl.contains("^FH_^FDLEITURA: _5EFS_5EXZ_5EXA_5EFO0,0_5EFDFALSA_5EFS_5EXZ^FS")) << zpl.constData();
    EXPECT_EQ(zpl.count("^XA"), 1);
    EXPECT_EQ(zpl.count("^XZ"), 1);
    EXPECT_FALSE(zpl.contains("^FDFALSA"));
}

TEST_P(ImprimeEtiquetaZPLTest, PortFailuresAreTheOperatorsTexts) {
    using labels::EnviaImpressora;
    EXPECT_EQ(erroDe([&] { EnviaImpressora(QStringLiteral("^XA^XZ"), pasta.path()); }),
              QStringLiteral("Problemas ao abrir a porta ") + pasta.path() + QStringLiteral(" da impressora !"));
    EXPECT_EQ(erroDe([&] { EnviaImpressora(QStringLiteral("^XA^XZ"), QStringLiteral("/dev/full")); }),
              QStringLiteral("Problemas ao enviar dados para a impressora !"));
    // Nothing is opened for a blank text.
    EXPECT_EQ(erroDe([&] { EnviaImpressora(QStringLiteral(" \r\n"), pasta.path()); }), QString());
    // No printer to take a GENERIC label: reported, not taken for printed.
    testing_support::ServidorCups semCups(porta(QStringLiteral("sem-cups.sock")));
    EXPECT_EQ(erroDe([&] { EnviaImpressora(QStringLiteral("^XA^XZ"), QStringLiteral("generic")); }),
              QStringLiteral("Problemas ao abrir conexão com a porta generic da impressora !"));
}

INSTANTIATE_ON_BOTH_BACKENDS(ImprimeEtiquetaZPLTest);

}  // namespace
