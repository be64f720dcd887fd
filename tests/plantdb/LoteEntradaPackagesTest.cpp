// The lot current account and the record of boxes deleted while a print is cancelled.
#include "plantdb/PlantDatabase.h"
#include "support/PlantDbFixture.h"

using platform::DateTime;
using testing_support::PlantDbBothTest;

namespace {

class LoteEntradaPackages : public PlantDbBothTest {
protected:
    void SetUp() override {
        plant.freezeClock(DateTime::fromDate(2026, 12, 15, 8));
        plant.exec(QStringLiteral("INSERT INTO TORVA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, PESO) "
                                  "VALUES (1, 'CX1', 1, 20.5)"));
    }
    void inclui(const db::Variant& lote, const QString& es) {
        plant.exec(QStringLiteral("SELECT TORVA_PCP.pkg_conta_corrente_lote.incluir(:1, NULL, NULL, NULL, NULL, NULL, 1, 10, "
                                  "'CX1', :3, 20.5, :1, 101, 'REP', NULL, :2, 0) FROM DUAL"),
                   {lote, es, DateTime::fromDate(2026, 12, 14)});
    }
};

TEST_P(LoteEntradaPackages, CurrentAccountMovementIsNumberedAndStamped) {
    inclui(1, QStringLiteral("S"));
    inclui(1, QStringLiteral("E"));
    for (int id : {1, 2})
        EXPECT_EQ(plant.scalar(QStringLiteral("SELECT ID_CONTA_CORRENTE_LOTE || ENTRADA_SAIDA || ESPECIE_MOVIMENTO || "
                                              "USUARIO_CRIACAO FROM TORVA_PCP.CONTA_CORRENTE_LOTE WHERE ID_CONTA_CORRENTE_LOTE = :1"),
                               {id})
                      .toString(),
                  id == 1 ? QStringLiteral("1SREPTORVA") : QStringLiteral("2EREPTORVA"));
    EXPECT_EQ(plant.scalar(QStringLiteral("SELECT MAX(DATA_CRIACAO) FROM TORVA_PCP.CONTA_CORRENTE_LOTE")).toDateTime(),
              DateTime::fromDate(2026, 12, 15, 8));

    struct Caso {
        db::Variant lote;
        const char* es;
        const char* erro;
    } casos[] = {{db::Variant(), "S", "ORA-20001"}, {1, "X", "ORA-20002"}, {99, "S", "ORA-20003"}};
    for (const Caso& c : casos) {
        try {
            inclui(c.lote, QString::fromLatin1(c.es));
            ADD_FAILURE() << c.erro << " expected";
        } catch (const platform::Error& e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromLatin1(c.erro))) << e.message().toStdString();
        }
    }
    EXPECT_EQ(plant.count(QStringLiteral("TORVA_PCP.CONTA_CORRENTE_LOTE")), 2);
}

TEST_P(LoteEntradaPackages, DeletingWhileCancellingAPrintRecordsTheReason) {
    plant.exec(QStringLiteral("INSERT INTO TORVA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA) VALUES (2, 'CX2')"));
    plant.exec(QStringLiteral("DELETE FROM TORVA_PCP.LOTE_ENTRADA WHERE ID_LOTE_ENTRADA = 2"));
    EXPECT_EQ(plant.count(QStringLiteral("TORVA_PCP.LOTE_ENTRADA_NAO_IMPRESSO")), 0);

    plant.exec(QStringLiteral("BEGIN TORVA_PCP.pkg_lote_entrada.set_v_cancelando_impressao(1); "
                              "TORVA_PCP.pkg_lote_entrada.set_v_motivo_nao_impressao('04-Falha na impressão'); "
                              "DELETE TORVA_PCP.LOTE_ENTRADA WHERE ID_LOTE_ENTRADA = 1; "
                              "TORVA_PCP.pkg_lote_entrada.set_v_cancelando_impressao(0); END;"));
    EXPECT_EQ(plant.scalar(QStringLiteral("SELECT ID_LOTE_ENTRADA || '|' || NUMERO_CAIXA || '|' || PESO || '|' || MOTIVO "
                                          "FROM TORVA_PCP.LOTE_ENTRADA_NAO_IMPRESSO"))
                  .toString(),
              QStringLiteral("1|CX1|20.5|04-Falha na impressão"));
    EXPECT_EQ(plant.scalar(QStringLiteral("SELECT TORVA_PCP.pkg_lote_entrada.v_cancelando_impressao FROM DUAL")).toInt(), 0);
}

INSTANTIATE_ON_BOTH_BACKENDS(LoteEntradaPackages);

}  // namespace
