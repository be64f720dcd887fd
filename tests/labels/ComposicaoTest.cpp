/*
 * Checks how a label layout's fields become the columns of a SELECT, and how box numbers are
 * formatted. TipoDaColuna finds a column's type from an open query, and MontaColunaLayout combines
 * such a type with a CampoLayout into the SQL text of one aliased column. RegistroDaColuna goes
 * the other way, from a column name to its record part. Only the TipoDaColuna test needs a
 * database, and it runs on both backends; the others work on plain values.
 */
#include "labels/U_GeraEtiquetaProducao_Composicao.h"
#include "platform/db/Query.h"
#include "support/PlantDbFixture.h"

using labels::CampoLayout;
using labels::MontaColunaLayout;
using labels::TipoColuna;

namespace {

// Applied to both the expected and the built text, so the spacing of the SQL doesn't matter to the
// comparison.
QString semBrancos(QString s) { return s.remove(u' '); }

TEST(MontaColunaLayout, SixteenFormsByRecordTrimKindAndType) {
    // Inside an SQL literal a doubled quote stands for one, so the database reads ',.' here: comma
    // for decimals, point for groups. Only the Numero forms carry this argument.
    const QString nls = QStringLiteral("'NLS_NUMERIC_CHARACTERS='',.'''");
    struct Caso {
        bool fixo;
        bool elimina;
        const char* tipo;
        TipoColuna coluna;
        QString esperado;
    } casos[] = {
        {true, false, "C", TipoColuna::Texto, QStringLiteral("RPAD('It''s', 10) AS X3")},
        {true, true, "C", TipoColuna::Texto, QStringLiteral("TRIM('It''s') AS X3")},
        {true, false, "V", TipoColuna::Numero, QStringLiteral("RPAD(TRIM(TO_CHAR(\"PESO\", '990D0', %1)), 10) AS X3").arg(nls)},
        {true, true, "V", TipoColuna::Numero, QStringLiteral("TRIM(TO_CHAR(\"PESO\", '990D0', %1)) AS X3").arg(nls)},
        {true, false, "V", TipoColuna::DataHora, QStringLiteral("RPAD(TO_CHAR(\"PESO\", '990D0'), 10) AS X3")},
        {true, true, "V", TipoColuna::DataHora, QStringLiteral("TRIM(TO_CHAR(\"PESO\", '990D0')) AS X3")},
        {true, false, "V", TipoColuna::Texto, QStringLiteral("RPAD(\"PESO\", 10) AS X3")},
        {true, true, "V", TipoColuna::Texto, QStringLiteral("TRIM(\"PESO\") AS X3")},
        {false, false, "C", TipoColuna::Texto, QStringLiteral("'It''s' AS X3")},
        {false, true, "C", TipoColuna::Texto, QStringLiteral("TRIM('It''s') AS X3")},
        {false, false, "V", TipoColuna::Numero, QStringLiteral("TO_CHAR(\"PESO\", '990D0', %1) AS X3").arg(nls)},
        {false, true, "V", TipoColuna::Numero, QStringLiteral("TRIM(TO_CHAR(\"PESO\", '990D0', %1)) AS X3").arg(nls)},
        {false, false, "V", TipoColuna::DataHora, QStringLiteral("TO_CHAR(\"PESO\", '990D0') AS X3")},
        {false, true, "V", TipoColuna::DataHora, QStringLiteral("TRIM(TO_CHAR(\"PESO\", '990D0')) AS X3")},
        {false, false, "V", TipoColuna::Texto, QStringLiteral("\"PESO\" AS X3")},
        {false, true, "V", TipoColuna::Texto, QStringLiteral("TRIM(\"PESO\") AS X3")},
        // Kind U names its column with UNICODE; a column of another type gives nothing.
        {true, false, "U", TipoColuna::Texto, QStringLiteral("RPAD(\"PESO\", 10) AS X3UNICODE")},
        {false, false, "V", TipoColuna::Outro, QString()},
    };
    for (const Caso& c : casos) {
        CampoLayout campo;
        // The record number makes the alias: 3 gives X3, or X3UNICODE for kind U.
        campo.ordemRegistro = 3;
        campo.fixo = c.fixo;
        campo.eliminaEspaco = c.elimina;
        campo.tipo = QString::fromLatin1(c.tipo);
        // Kind C holds literal text, whose quote must come out doubled as 'It''s'. The other kinds
        // hold a column name, which comes out in double quotes.
        campo.conteudo = campo.tipo == QLatin1StringView("C") ? QStringLiteral("It's") : QStringLiteral("PESO");
        campo.formato = QStringLiteral("990D0");
        // The width shows up only in the RPAD forms, where fixo is set and eliminaEspaco is not;
        // with both set, trimming wins and nothing is padded.
        campo.tamanho = 10;
        EXPECT_EQ(semBrancos(MontaColunaLayout(campo, c.coluna)), semBrancos(c.esperado))
            << c.fixo << c.elimina << c.tipo << static_cast<int>(c.coluna);
    }
}

TEST(MontaColunaLayout, RecordOfAColumnIsItsNameUpToTheFirstUnderscore) {
    EXPECT_EQ(labels::RegistroDaColuna(QStringLiteral("X12")), QStringLiteral("X12"));
    EXPECT_EQ(labels::RegistroDaColuna(QStringLiteral("X1_2")), QStringLiteral("X1"));
    // The cut is at the underscore alone, so the UNICODE suffix remains part of the record.
    EXPECT_EQ(labels::RegistroDaColuna(QStringLiteral("X1UNICODE_1")), QStringLiteral("X1UNICODE"));
}

class TipoDaColunaTest : public testing_support::PlantDbBothTest {};
INSTANTIATE_ON_BOTH_BACKENDS(TipoDaColunaTest);

TEST_P(TipoDaColunaTest, FirstValueDecidesAndDateColumnsAreDates) {
    db::TQuery q;
    q.setSql(QStringLiteral("SELECT NULL N, 'a' T, 1 I, 2.5 F, NULL Z FROM DUAL "
                            "UNION ALL SELECT 7, 'b', 2, 3.5, NULL FROM DUAL"));
    q.open();
    // N is null in the first row and 7 in the second, yet counts as a number: nulls are passed
    // over until a value is found. Z has no value at all and falls back to text.
    const TipoColuna esperados[] = {TipoColuna::Numero, TipoColuna::Texto, TipoColuna::Numero, TipoColuna::Numero,
                                    TipoColuna::Texto};
    for (int c = 0; c < q.fieldCount(); ++c) EXPECT_EQ(labels::TipoDaColuna(q, c), esperados[c]) << c;
    q.setSql(QStringLiteral("SELECT DATA_PRODUCAO FROM TORVA_PCP.LOTE_ENTRADA"));
    // The row goes in after setSql but before open, which is when the query runs and can see it.
    plant.exec(QStringLiteral("INSERT INTO TORVA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, DATA_PRODUCAO) VALUES (1, :1)"),
               {db::Variant(platform::DateTime::fromDate(2025, 12, 9))});
    q.open();
    EXPECT_EQ(labels::TipoDaColuna(q, 0), TipoColuna::DataHora);
}

TEST(FormatFloat, PatternsOfBoxNumbers) {
    struct Caso {
        const char* formato;
        double valor;
        const char* esperado;
    } casos[] = {
        {"00000000", 123, "00000123"}, {"000000", 123, "000123"},   {"000", 7, "007"},
        {"######", 123, "123"},        {"#", 0, ""},                {"0", 0, "0"},
        {"00", 12345, "12345"},        {"#,##0.00", 1234.5, "1.234,50"}, {"0.##", 5, "5"},
        {"0.##", 5.5, "5,5"},          {"\"CX\"000000", 42, "CX000042"}, {"0;(0)", -5, "(5)"},
        {"000", -7, "-007"},           {"0000-00", 12345, "0123-45"},
    };
    // Digits fill a pattern from the right: 12345 in 0000-00 puts 45 after the dash and 0123
    // before it. Digits beyond the pattern are kept, as 12345 in 00 shows. A negative value uses
    // the section after the semicolon without a minus sign, so -5 gives (5); with no such section
    // the sign goes in front, as in -007.
    for (const Caso& c : casos)
        EXPECT_EQ(labels::FormatFloat(QString::fromUtf8(c.formato), c.valor), QString::fromUtf8(c.esperado)) << c.formato;
}

}  // namespace
