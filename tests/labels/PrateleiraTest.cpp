// The shelf slot a labelled box takes.
#include "dialogs/U_MensagemPadrao.h"
#include "labels/U_GeraEtiquetaProducao.h"
#include "support/FalhaNaGravacao.h"
#include "support/LoteEntradaRows.h"
#include "support/PlantDbFixture.h"

#include <functional>

using labels::TEtiqueta;
using labels::TGeraEtiquetaTesteira;
using testing_support::inserePrateleira;
using testing_support::ocupaSlot;
using testing_support::slotPrateleira;

namespace {

class DesfazRegistrado : public labels::TEtapasEtiqueta {
public:
    QStringList desfeitos;
    void DesfazLoteEntrada(TGeraEtiquetaTesteira&, const QString& motivo) override { desfeitos << motivo; }
};

class PrateleiraTest : public testing_support::PlantDbBothTest {
protected:
    void SetUp() override {
        plant.exec(QStringLiteral("INSERT INTO TORVA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO) "
                                  "VALUES (7001, 'CX1', 1)"));
    }
    bool ocupa(const QString& tipo) {
        TEtiqueta e;
        e.mostraMensagem = dialogs::MostraMensagemPadrao;
        e.tipoPrateleira = tipo;
        e.sequencialProduto = 1;
        e.numeroCaixa = QStringLiteral("CX1");
        e.atualizaPrateleira = true;
        TGeraEtiquetaTesteira job(e, false, etapas);
        return job.OcupaPrateleira();
    }
    /// The slot holding the box, 0 when none.
    int slotDaCaixa() {
        return plant.scalar(QStringLiteral("SELECT NVL(MAX(ID_ITEM_PRATELEIRA), 0) FROM TORVA_PCP.ITEM_PRATELEIRA "
                                           "WHERE ID_LOTE_ENTRADA = 7001"))
            .toInt();
    }
    std::shared_ptr<DesfazRegistrado> etapas = std::make_shared<DesfazRegistrado>();
};

TEST_P(PrateleiraTest, BoxTakesTheNextSlotOfItsShelves) {
    // Shelves 1 and 2 of product 1 in corridor 1, three slots each; other boxes are 9xxx.
    auto produto = [](testing_support::PlantDb& p) {
        inserePrateleira(p, 1, 1, 1, 1, 3);
        inserePrateleira(p, 2, 2, 1, 1, 3);
    };
    struct Caso {
        const char* nome;
        const char* tipo;
        std::function<void(testing_support::PlantDb&)> prepara;
        int esperado;  // slot id, 0 for none
    };
    const Caso casos[] = {
        {"empty shelves: first slot", "P", produto, slotPrateleira(1, 1)},
        {"after the highest occupied order", "P",
         [&](auto& p) { produto(p); ocupaSlot(p, 1, 1, 9001); }, slotPrateleira(1, 2)},
        {"the order after the highest, not the lowest free", "P",
         [&](auto& p) { produto(p); ocupaSlot(p, 1, 1, 9001); ocupaSlot(p, 1, 2, 9002); }, slotPrateleira(1, 3)},
        {"a full shelf sends the box to the lowest free slot", "P",
         [&](auto& p) { produto(p); for (int o = 1; o <= 3; ++o) ocupaSlot(p, 1, o, 9000 + o); }, slotPrateleira(2, 1)},
        {"still full: lowest free slot of the next shelf", "P",
         [&](auto& p) {
             produto(p);
             for (int o = 1; o <= 3; ++o) ocupaSlot(p, 1, o, 9000 + o);
             ocupaSlot(p, 2, 1, 9004);
         },
         slotPrateleira(2, 2)},
        {"full: the first corridor wins over the shelf number", "P",
         [](auto& p) {
             inserePrateleira(p, 3, 1, 2, 1, 2);
             inserePrateleira(p, 4, 9, 1, 1, 2);
             ocupaSlot(p, 3, 2, 9001);
         },
         slotPrateleira(4, 1)},
        {"loose shelves for type A", "A",
         [&](auto& p) { produto(p); inserePrateleira(p, 5, 7, 3, db::Variant(), 2); }, slotPrateleira(5, 1)},
        {"another type does nothing", "X", produto, 0},
        {"every slot taken", "P",
         [&](auto& p) {
             produto(p);
             for (int s = 1; s <= 2; ++s)
                 for (int o = 1; o <= 3; ++o) ocupaSlot(p, s, o, 9000 + s * 10 + o);
         },
         0},
        {"another product's shelves are not used", "P",
         [](auto& p) { inserePrateleira(p, 6, 1, 1, 2, 3); }, 0},
    };
    for (const Caso& c : casos) {
        plant.exec(QStringLiteral("DELETE FROM TORVA_PCP.ITEM_PRATELEIRA"));
        plant.exec(QStringLiteral("DELETE FROM TORVA_PCP.PRATELEIRA"));
        c.prepara(plant);
        EXPECT_TRUE(ocupa(QString::fromLatin1(c.tipo))) << c.nome;
        EXPECT_EQ(slotDaCaixa(), c.esperado) << c.nome;
    }
    EXPECT_TRUE(etapas->desfeitos.isEmpty());
}

TEST_P(PrateleiraTest, FailingShelfStatementUndoesTheBoxAndReportsIt) {
    inserePrateleira(plant, 1, 1, 1, 1, 3);
    const testing_support::FalhaNaGravacao falha(plant, QStringLiteral("UPDATE"), QStringLiteral("TORVA_PCP"),
                                                 QStringLiteral("ITEM_PRATELEIRA"), {}, QStringLiteral("prateleira bloqueada"));
    EXPECT_FALSE(ocupa(QStringLiteral("P")));
    EXPECT_EQ(etapas->desfeitos, QStringList{QStringLiteral("01-prateleira bloqueada")});
    EXPECT_EQ(slotDaCaixa(), 0);
}

INSTANTIATE_ON_BOTH_BACKENDS(PrateleiraTest);

}  // namespace
