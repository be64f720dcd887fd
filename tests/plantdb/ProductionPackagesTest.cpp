#include "support/PlantDbFixture.h"

using platform::DateTime;
using testing_support::PlantDbBothTest;

namespace {

class ProductionPackages : public PlantDbBothTest {
protected:
    void SetUp() override {
        // Shifts hold only a time of day: 06:00-15:00 and 21:36-04:48 of the day-number origin.
        plant.exec(QStringLiteral("INSERT INTO TORVA_PCP.TURNO (ID_TURNO, HORA_INICIO, HORA_FIM) VALUES (1, :1, :2), (2, :3, :4)"),
                   {DateTime{0.25}, DateTime{0.625}, DateTime{0.9}, DateTime{0.2}});
        plant.exec(QStringLiteral("INSERT INTO TORVA_PCP.TABELA_PCP (ID_TABELA_PCP, ID_TURNO) VALUES (10, NULL), (11, 1), (12, 2)"));
    }
    QString situacao(int ordem) {
        return plant.scalar(QStringLiteral("SELECT TORVA_PCP.PKG_HISTORICO_HORAS_TABELA_PCP.situacao_tabela_pcp(:1) FROM DUAL"), {ordem})
            .toString();
    }
};

TEST_P(ProductionPackages, AnOrderIsVisibleOnlyDuringItsShift) {
    struct Case {
        int hour;
        int ordem;
        int visible;
    };
    for (const Case& c : {Case{3, 10, 1}, Case{7, 11, 1}, Case{16, 11, 0}, Case{23, 12, 1}, Case{2, 12, 1}, Case{12, 12, 0}}) {
        plant.freezeClock(DateTime::fromDate(2026, 12, 15, c.hour));
        EXPECT_EQ(plant.scalar(QStringLiteral("SELECT NVL(TORVA_PCP.pkg_linha_producao.visualizaOpTurno(:1, 1, 'I'), 1) FROM DUAL"),
                               {c.ordem})
                      .toInt(),
                  c.visible)
            << c.hour << "h order " << c.ordem;
    }
}

TEST_P(ProductionPackages, OrderStateFollowsItsLatestHistoryEntry) {
    EXPECT_EQ(situacao(10), QStringLiteral("Não Iniciada"));
    plant.exec(QStringLiteral("INSERT INTO TORVA_PCP.HISTORICO_HORAS_TABELA_PCP (ID_TABELA_PCP, SITUACAO, DATA_INICIO) VALUES (10, 'A', :1)"),
               {DateTime{46000}});
    EXPECT_EQ(situacao(10), QStringLiteral("Iniciada"));
    plant.exec(QStringLiteral("INSERT INTO TORVA_PCP.HISTORICO_HORAS_TABELA_PCP (ID_TABELA_PCP, SITUACAO, DATA_INICIO) VALUES (10, 'F', :1)"),
               {DateTime{46001}});
    EXPECT_EQ(situacao(10), QStringLiteral("Finalizada"));
    EXPECT_EQ(plant.scalar(QStringLiteral("SELECT TORVA_PCP.PKG_HISTORICO_HORAS_TABELA_PCP.situacao_historico(10) FROM DUAL")).toString(),
              QStringLiteral("F"));
}

TEST_P(ProductionPackages, GrossWeightAddsPackagingAndPlasticPerPiece) {
    plant.exec(QStringLiteral("INSERT INTO TORVA_VEN.EMBALAGEM (ID_EMBALAGEM, PESO, UTILIZA_EMBALAGEM_PLASTICA, PESO_EMBALAGEM_PLASTICA) VALUES (1, 0.8, 1, 0.02)"));
    plant.exec(QStringLiteral("INSERT INTO TORVA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, PESO_LIQUIDO, ID_EMBALAGEM) VALUES (5, '101', 20, 1)"));
    EXPECT_DOUBLE_EQ(plant.scalar(QStringLiteral("SELECT TORVA_VEN.peso_bruto_produto(5, 0, 10, 1, 0) FROM DUAL")).toDouble(), 21.0);
    EXPECT_DOUBLE_EQ(plant.scalar(QStringLiteral("SELECT TORVA_VEN.peso_bruto_produto(5, 0, 10, 1, 1.5) FROM DUAL")).toDouble(), 21.7);
}

INSTANTIATE_ON_BOTH_BACKENDS(ProductionPackages);

}  // namespace
