#include "support/PlantDbFixture.h"

#include "plantdb/pg/PlantServer.h"

using testing_support::Backend;
using testing_support::PlantDb;
using testing_support::PlantDbBothTest;

namespace {

struct Case {
    const char* expression;  // Oracle SQL expression, evaluated FROM DUAL
    const char* expected;    // its text; "<null>" for Null
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.expression; }

class Builtins : public ::testing::TestWithParam<std::tuple<Backend, Case>> {};

// One plant per backend for the whole table: the cases only read.
PlantDb& plantOf(Backend b) {
    static PlantDb sqlite(Backend::Sqlite, false);
    static PlantDb server(Backend::Postgres, false);
    return b == Backend::Sqlite ? sqlite : server;
}

TEST_P(Builtins, EvaluateAsOracleWould) {
    const auto& [backend, c] = GetParam();
    PlantDb& plant = plantOf(backend);
    plant.freezeClock(platform::DateTime::fromDate(2026, 12, 15, 14, 5, 9));
    const db::Variant v = plant.scalar(QStringLiteral("SELECT ") + QString::fromUtf8(c.expression) + QStringLiteral(" FROM DUAL"));
    EXPECT_EQ(v.isNull() ? QStringLiteral("<null>") : v.toString(), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Oracle, Builtins,
    ::testing::Combine(::testing::Values(Backend::Sqlite, Backend::Postgres), ::testing::Values(
        Case{"NVL(NULL, 5)", "5"}, Case{"NVL('a', 'b')", "a"}, Case{"NVL2(NULL, 1, 2)", "2"},
        Case{"DECODE(2, 1, 'um', 2, 'dois', 'outro')", "dois"}, Case{"DECODE(9, 1, 'um', 'outro')", "outro"},
        Case{"DECODE(NULL, NULL, 'nulo', 'x')", "nulo"}, Case{"DECODE(3, 1, 'um')", "<null>"},
        Case{"TRUNC(12.789, 1)", "12.7"}, Case{"TRUNC(-2.5)", "-2"},
        Case{"TO_CHAR(TRUNC(SYSDATE), 'DD/MM/YYYY HH24:MI')", "15/12/2026 00:00"},
        Case{"TO_CHAR(SYSDATE, 'DD/MM/YY HH24:MI:SS')", "15/12/26 14:05:09"},
        Case{"TO_CHAR(SYSDATE, 'DDD')", "349"}, Case{"TO_CHAR(SYSDATE, 'Mon')", "Dez"},
        Case{"TO_CHAR(1234.5, 'FM999G990D00')", "1.234,50"}, Case{"TO_CHAR(0.5, '990D000')", "   0,500"},
        Case{"TO_CHAR(12.3456, 'FM990D000', 'NLS_NUMERIC_CHARACTERS=''.,''')", "12.346"},
        Case{"TO_CHAR(-7, 'FM000')", "-007"}, Case{"TO_CHAR(12345, '999')", "####"},
        Case{"TO_CHAR(0.5)", ",5"}, Case{"TO_CHAR(42)", "42"},
        Case{"TO_CHAR(TO_DATE('31/01/2026', 'DD/MM/YYYY'), 'YYYY-MM-DD')", "2026-01-31"},
        Case{"TO_NUMBER('12,5')", "12.5"}, Case{"LPAD('7', 3, '0')", "007"}, Case{"RPAD('ab', 4)", "ab  "},
        Case{"RPAD('abcdef', 3)", "abc"}, Case{"LEAST(3, 1, 2)", "1"}, Case{"GREATEST('a', 'c', 'b')", "c"},
        Case{"MOD(10, 3)", "1"}, Case{"UPPER('ação')", "AÇÃO"}, Case{"LOWER('ÇÃO')", "ção"},
        Case{"CASE WHEN 'Abc' LIKE 'a%' THEN 1 ELSE 0 END", "0"}, Case{"TO_CHAR(ADD_MONTHS(TO_DATE('31/01/2026', 'DD/MM/YYYY'), 1), 'DD/MM')", "28/02"},
        Case{"TO_CHAR(LAST_DAY(SYSDATE), 'DD')", "31"}, Case{"TO_CHAR(SYSDATE + 1, 'DD/MM HH24:MI')", "16/12 14:05"},
        Case{"TO_CHAR(SYSDATE - 0.5, 'DD/MM HH24:MI')", "15/12 02:05"}, Case{"ROUND((SYSDATE - TRUNC(SYSDATE)) * 24)", "14"},
        Case{"TO_CHAR(TRUNC(SYSDATE, 'MM'), 'DD/MM')", "01/12"}, Case{"NVL((SELECT COUNT(*) FROM DUAL), 0)", "1"},
        Case{"DECODE(1.0, 1, 'um', 'outro')", "um"})));

class Plant : public PlantDbBothTest {};
INSTANTIATE_ON_BOTH_BACKENDS(Plant);

TEST_P(Plant, SequencesAdvanceAndUnknownOnesFailWithOracleCode) {
    const auto a = plant.scalar(QStringLiteral("SELECT TORVA_PCP.SQ_LOTE_ENTRADA.NEXTVAL FROM DUAL")).toInt();
    EXPECT_EQ(plant.scalar(QStringLiteral("SELECT TORVA_PCP.SQ_LOTE_ENTRADA.NEXTVAL FROM DUAL")).toInt(), a + 1);
    EXPECT_EQ(plant.scalar(QStringLiteral("SELECT TORVA_PCP.SQ_LOTE_ENTRADA.CURRVAL FROM DUAL")).toInt(), a + 1);
    try {
        plant.scalar(QStringLiteral("SELECT TORVA_PCP.SQ_NADA.NEXTVAL FROM DUAL"));
        FAIL();
    } catch (const db::DatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("ORA-02289")));
    }
}

TEST_P(Plant, ErrorWordingKnownCodesApplicationErrorsAndRawText) {
    struct W {
        const char* raw;
        const char* shown;
    };
    for (const W& w : {W{"ORA-00001: unique constraint (X) violated", "Registro já cadastrado. Verifique os dados informados."},
                       W{"UNIQUE constraint failed: TORVA_PCP__LOTE_ENTRADA.ID", "Registro já cadastrado. Verifique os dados informados."},
                       W{"duplicate key value violates unique constraint \"lote_entrada_pkey\"",
                         "Registro já cadastrado. Verifique os dados informados."},
                       W{"ORA-20005: Lote fechado para a data de produção\nORA-06512: at line 1", "Lote fechado para a data de produção"},
                       W{"algo inesperado", "algo inesperado"}})
        EXPECT_EQ(plant.scalar(QStringLiteral("select torva.pkg_erro.mensagem_erro(:1) mensagem from dual"),
                               {QString::fromUtf8(w.raw)})
                      .toString(),
                  QString::fromUtf8(w.shown));
}

TEST(PlantDatabase, DemoDataLoadsAndScratchRowsBelongToTheirSession) {
    testing_support::PlantDb one(true);
    testing_support::PlantDb other;
    EXPECT_GT(one.count(QStringLiteral("TORVA_PCP__LINHA_PRODUCAO")), 3);
    one.exec(QStringLiteral("INSERT INTO TORVA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (9, 1)"));
    EXPECT_EQ(one.count(QStringLiteral("TORVA__CLAUSULA_IN")), 1);
    EXPECT_EQ(other.count(QStringLiteral("TORVA__CLAUSULA_IN")), 0);
}

}  // namespace
