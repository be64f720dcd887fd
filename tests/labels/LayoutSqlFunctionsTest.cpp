// The Oracle built-ins that generated layout SQL runs on the plant database.
#include "support/PlantDbFixture.h"

using testing_support::PlantDbBothTest;

namespace {

class LayoutSqlFunctionsTest : public PlantDbBothTest {
protected:
    QString texto(const QString& expressao) {
        const db::Variant v = plant.scalar(QStringLiteral("SELECT ") + expressao + QStringLiteral(" FROM DUAL"));
        return v.isNull() ? QStringLiteral("<null>") : v.toString();
    }
};
INSTANTIATE_ON_BOTH_BACKENDS(LayoutSqlFunctionsTest);

struct Caso {
    const char* expressao;
    const char* esperado;
};

TEST_P(LayoutSqlFunctionsTest, NumberModelsAsTheServerWritesThem) {
    const QString nls = QStringLiteral("'NLS_NUMERIC_CHARACTERS='',.'''");
    const Caso casos[] = {
        {"TO_CHAR(20.35, '990D000', %1)", "  20,350"},
        {"TO_CHAR(0.5, '990D000', %1)", "   0,500"},
        {"TO_CHAR(-5, '990D00', %1)", "  -5,00"},
        {"TO_CHAR(20.35, 'FM990D000', %1)", "20,350"},
        {"TO_CHAR(20.3, 'FM990D999', %1)", "20,3"},
        {"TO_CHAR(20, 'FM990D999', %1)", "20,"},
        {"TO_CHAR(1234567.891, '9G999G990D00', %1)", " 1.234.567,89"},
        {"TO_CHAR(123, '9G999', %1)", "   123"},
        {"TO_CHAR(5, '0G000', %1)", " 0.005"},
        {"TO_CHAR(123, '00000000', %1)", " 00000123"},
        {"TO_CHAR(0, '999', %1)", "   0"},
        {"TO_CHAR(0.5, '999D99', %1)", "    ,50"},
        {"TO_CHAR(12345, '990D00', %1)", "#######"},
        {"TO_CHAR(1.005, '0D00', %1)", " 1,01"},
        {"TO_CHAR(2.5, '9', %1)", " 3"},
        {"TO_CHAR(1234.5, '9,990.00', %1)", " 1,234.50"},
        {"TO_CHAR(5, 'S999', %1)", "  +5"},
        {"TO_CHAR(-5, '999MI', %1)", "  5-"},
        {"TO_CHAR(5, '999MI', %1)", "  5 "},
        {"TO_CHAR(-0.001, '990D00', %1)", "   0,00"},
        {"TO_CHAR(21.35, '990D000', 'NLS_NUMERIC_CHARACTERS=''.,''')", "  21.350"},
        {"TO_CHAR(21.35, '990D000')", "  21,350"},
        {"TO_CHAR(8, NULL, %1)", "<null>"},
        {"TO_CHAR(8, '', %1)", "<null>"},
        {"TO_CHAR(NULL, '990', %1)", "<null>"},
        {"TO_CHAR(0.5)", ",5"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(texto(QString::fromUtf8(c.expressao).replace(QStringLiteral("%1"), nls)), QString::fromUtf8(c.esperado))
            << c.expressao;
}

TEST_P(LayoutSqlFunctionsTest, DateModelsInPortuguese) {
    // 2026-12-15 07:05:09, a Tuesday.
    const QString d = QStringLiteral("TO_DATE('2026-12-15 07:05:09', 'YYYY-MM-DD HH24:MI:SS')");
    const Caso casos[] = {
        {"DD/MM/YYYY", "15/12/2026"},
        {"DD/MM/YY HH24:MI:SS", "15/12/26 07:05:09"},
        {"YYMMDD", "261215"},
        {"YDDD", "6349"},
        {"DD-MON-YYYY", "15-DEZ-2026"},
        {"Mon", "Dez"},
        {"MONTH", "DEZEMBRO "},
        {"FMMONTH", "DEZEMBRO"},
        {"DY", "TER"},
        {"FMDay", "Terça-feira"},
        {"D", "3"},
        {"J", "2461390"},
        {"HH:MI AM", "07:05 AM"},
        {"FMDD/FMMM", "15/12"},
        {"\"Lote \"YYYYMMDD", "Lote 20261215"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(texto(QStringLiteral("TO_CHAR(%1, '%2')").arg(d, QString::fromUtf8(c.expressao))),
                  QString::fromUtf8(c.esperado))
            << c.expressao;
}

// '' is Null on the plant's Oracle: what pads or trims to nothing is Null on both plants.
TEST_P(LayoutSqlFunctionsTest, PaddingAndTrimFollowTheServer) {
    const Caso casos[] = {
        {"RPAD('ABC', 6) || '|'", "ABC   |"},
        {"RPAD('ABCDEF', 3)", "ABC"},
        {"RPAD('7', 4, '0')", "7000"},
        {"LPAD('7', 4, '0')", "0007"},
        {"RPAD('', 5)", "<null>"},
        {"RPAD(NULL, 5)", "<null>"},
        {"RPAD('A', 0)", "<null>"},
        {"RPAD(1.5, 5) || '|'", "1,5  |"},
        {"'|' || TRIM('  A B  ') || '|'", "|A B|"},
        {"TRIM('    ')", "<null>"},
        {"TRIM(NULL)", "<null>"},
        {"TRIM(2.5)", "2,5"},
        {"TRIM('xxAxx', 'x')", "A"},
        {"NVL(TRIM('   '), 'vazio')", "vazio"},
        {"LPAD(7, 3, '0')", "007"},
        {"RPAD('7', 3, '')", "<null>"},
    };
    for (const Caso& c : casos) EXPECT_EQ(texto(QString::fromUtf8(c.expressao)), QString::fromUtf8(c.esperado)) << c.expressao;
}

TEST_P(LayoutSqlFunctionsTest, AnUnreadableNlsArgumentIsAnError) {
    EXPECT_THROW(texto(QStringLiteral("TO_CHAR(5, '99', 'NLS_NUMERIC_CHARACTERS=''x''')")), db::DatabaseError);
}

TEST_P(LayoutSqlFunctionsTest, WideTextIsHexadecimalUtf16LowByteFirst) {
    EXPECT_EQ(texto(QStringLiteral("TORVA_VEN.PKG_LAYOUT_EXP.TEXTO_UNICODE('Aé牛')")), QStringLiteral("4100E9005B72"));
    EXPECT_EQ(texto(QStringLiteral("TORVA_VEN.PKG_LAYOUT_EXP.TEXTO_UNICODE(NULL)")), QStringLiteral("<null>"));
}

// A carton's (01): the trade item's digits behind indicator 9, with the check digit worked out again.
TEST_P(LayoutSqlFunctionsTest, VariableMeasureGtinFromTheProductsGtin) {
    const struct {
        const char* codigo;
        const char* gtin;
    } casos[] = {
        {"'7891234101041'", "97891234101047"},   // GTIN-13
        {"'17891234101048'", "97891234101047"},  // GTIN-14 of another indicator
        {"'4006381333931'", "94006381333934"},
        {"'789123410104'", "<null>"},            // not a GTIN-13
        {"'78912341010A1'", "<null>"},
        {"NULL", "<null>"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(texto(QStringLiteral("TORVA_VEN.PKG_LAYOUT_EXP.GTIN_PESO_VARIAVEL(%1)").arg(QLatin1StringView(c.codigo))),
                  QLatin1StringView(c.gtin))
            << c.codigo;
}

}  // namespace
