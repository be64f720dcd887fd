/*
 * Writes shelves, internal labels and carcass records into a test plant, builds slaughter-lot
 * lists in memory, and reads back which tables still mention a box. The writers go through
 * PlantDb::exec() with bound values and use company 1 where a table asks for one. Shelf functions
 * share slotPrateleira(), so ocupaSlot() finds by arithmetic the slot that inserePrateleira()
 * created.
 */
#include "support/LoteEntradaRows.h"

namespace testing_support {

void inserePrateleira(PlantDb& plant, int idPrateleira, int numero, int corredor, const db::Variant& produto,
                      int vagas) {
    plant.exec(QStringLiteral("INSERT INTO TORVA_PCP.PRATELEIRA (ID_PRATELEIRA, CODIGO_EMPRESA, NUMERO_PRATELEIRA, "
                              "CORREDOR, SEQUENCIAL_PRODUTO) VALUES (:1, 1, :2, :3, :4)"),
               {idPrateleira, numero, corredor, produto});
    // Shelf 7 with three vagas gets slots 701, 702 and 703; zero vagas gives a shelf without
    // slots. Order 101 of shelf 7 would be 801, which is order 1 of shelf 8, so keep shelves to
    // 100 vagas.
    for (int ordem = 1; ordem <= vagas; ++ordem)
        plant.exec(QStringLiteral("INSERT INTO TORVA_PCP.ITEM_PRATELEIRA (ID_ITEM_PRATELEIRA, ID_PRATELEIRA, ORDEM) "
                                  "VALUES (:1, :2, :3)"),
                   {slotPrateleira(idPrateleira, ordem), idPrateleira, ordem});
}

// Only updates, so the shelf must already have that slot. For an unknown one the statement matches
// no row and raises no error.
void ocupaSlot(PlantDb& plant, int idPrateleira, int ordem, int idLoteEntrada) {
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.ITEM_PRATELEIRA SET ID_LOTE_ENTRADA = :1 WHERE ID_ITEM_PRATELEIRA = :2"),
               {idLoteEntrada, slotPrateleira(idPrateleira, ordem)});
}

std::shared_ptr<labels::TListaLoteAbate> listaLoteAbate(const std::vector<std::pair<int, double>>& itens) {
    auto lista = std::make_shared<labels::TListaLoteAbate>();
    for (const auto& [lote, pecas] : itens) {
        auto objeto = std::make_unique<labels::TLoteAbate>();
        objeto->idLoteAbate = lote;
        objeto->quantidadePeca = pecas;
        lista->push_back({QString::number(lote), std::move(objeto)});
    }
    return lista;
}

// `:1` serves twice, as the id and in the barcode, so id 5 gets INT5. The default Null box leaves
// the label unlinked.
void insereEtiquetaInterna(PlantDb& plant, int id, const db::Variant& idLoteEntrada) {
    plant.exec(QStringLiteral("INSERT INTO TORVA_PCP.ETIQUETA_INTERNA (ID_ETIQUETA_INTERNA, ID_LOTE_ENTRADA, "
                              "SEQUENCIAL_PRODUTO, CODIGO_BARRA) VALUES (:1, :2, 1, 'INT' || :1)"),
               {id, idLoteEntrada});
}

platform::DateTime dataAbateDemo() { return platform::DateTime::fromDate(2026, 12, 13); }

void insereRegistroAbate(PlantDb& plant, int id, const QString& cracha, int imprimiu) {
    plant.exec(QStringLiteral("INSERT INTO TORVA_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, CODIGO_EMPRESA, DATA_ABATE, "
                              "CRACHA, IMPRIMIU) VALUES (:1, 1, :2, :3, :4)"),
               {id, dataAbateDemo(), cracha, imprimiu});
}

QStringList vestigiosDaCaixa(PlantDb& plant, const db::Variant& idLoteEntrada) {
    struct Referencia {
        const char* tabela;
        const char* coluna;
    };
    static const Referencia kReferencias[] = {
        {"TORVA_PCP.LOTE_ENTRADA", "ID_LOTE_ENTRADA"},
        {"TORVA_PCP.LOTE_ENTRADA_LOTE_ABATE", "ID_LOTE_ENTRADA"},
        {"TORVA_PCP.ITEM_PRATELEIRA", "ID_LOTE_ENTRADA"},
        {"TORVA_PCP.ETIQUETA_INTERNA", "ID_LOTE_ENTRADA"},
        {"TORVA_PCP.PRODUCAO_AUTOMATICA", "ID_LOTE_ENTRADA"},
        {"TORVA_PCP.CONTA_CORRENTE_LOTE", "ID_LOTE_ENTRADA"},
    };
    QStringList out;
    // `= NULL` matches no row in SQL, so a Null id is answered without asking the tables.
    if (idLoteEntrada.isNull()) return out;
    for (const Referencia& r : kReferencias) {
        const QString tabela = QString::fromLatin1(r.tabela);
        // Table and column names cannot be bound as parameters, so they are put into the text from
        // the fixed list above; only the id is bound.
        const int n = plant.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = :1").arg(tabela, QString::fromLatin1(r.coluna)),
                                   {idLoteEntrada})
                          .toInt();
        // Tables without a match leave no line, so an empty list means no listed table mentions
        // the box. Two shares give "TORVA_PCP.LOTE_ENTRADA_LOTE_ABATE: 2".
        if (n > 0) out << QStringLiteral("%1: %2").arg(tabela).arg(n);
    }
    return out;
}

}  // namespace testing_support
