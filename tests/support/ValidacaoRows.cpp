/*
 * Inserts rows straight into the plant's tables, with fixed values for the columns a caller does
 * not choose. Keys come from the caller, and apart from insereCarcaca the helpers do not create
 * the rows they refer to, so a test builds an order, line or reception itself. Placeholders are
 * numbered, and one value serves each use of its number.
 */
#include "support/ValidacaoRows.h"

namespace testing_support {

namespace {

// Passes the moment on as it is: no time of day is cut off here.
db::Variant dia(platform::DateTime d) { return db::Variant(d); }

}  // namespace

void insereParametroLote(PlantDb& plant, int id, const QString& numeroLote) {
    plant.exec(QStringLiteral("INSERT INTO TORVA_PCP.PARAMETRO_LOTE (ID_PARAMETRO_LOTE, CODIGO_EMPRESA, NUMERO_LOTE, "
                              "DESCRICAO) VALUES (:1, 1, :2, :3)"),
               {id, numeroLote, QStringLiteral("Lote ") + numeroLote});
}

void insereLinha(PlantDb& plant, int id, const QString& tipoProcesso) {
    // The id also makes the description: 7 gives 'Linha 7'. The company is fixed at 1.
    plant.exec(QStringLiteral("INSERT INTO TORVA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, "
                              "TIPO_PROCESSO) VALUES (:1, 1, 'Linha ' || :1, :2)"),
               {id, tipoProcesso});
}

void insereCaixa(PlantDb& plant, const CaixaOrdem& c) {
    // The values follow the placeholder order, not the field order of CaixaOrdem, so a new column
    // needs its place in both lists. Box 12 gets the number 'CX12', and PRODUCAO is fixed at 1.
    plant.exec(QStringLiteral("INSERT INTO TORVA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, ID_TABELA_PCP, "
                              "ID_ITEM_TABELA_PCP, SEQUENCIAL_PRODUTO, QUANTIDADE, PESO, ID_RASTREIO_ORIGEM, "
                              "ID_ITEM_RECEPCAO_PRODUTO, ID_ITEM_LOTE_DEVOLUCAO, PRODUCAO) "
                              "VALUES (:1, 'CX' || :1, :2, :3, :4, :5, :6, :7, :8, :9, 1)"),
               {c.id, c.tabela, c.item, c.produto, c.quantidade, c.peso, c.rastreio, c.itemRecepcao, c.itemDevolucao});
}

void insereOrdemProducao(PlantDb& plant, int id, int tabela, int linha) {
    plant.exec(QStringLiteral("INSERT INTO TORVA_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO, ID_TABELA_PCP, "
                              "ID_LINHA_PRODUCAO, CODIGO_EMPRESA, SITUACAO) VALUES (:1, :2, :3, 1, 'A')"),
               {id, tabela, linha});
}

void inserePesagensDesossa(PlantDb& plant, int ordemProducao, int produto, int pesagens) {
    // Each weighing is 12.5 with one piece, so 4 weighings of a product add up to 50.0 and 4
    // pieces. Zero inserts nothing.
    for (int i = 0; i < pesagens; ++i)
        plant.exec(QStringLiteral("INSERT INTO TORVA_PEC.PESAGEM_DESOSSA (ID_ORDEM_PRODUCAO, SEQUENCIAL_PRODUTO, PESO, "
                                  "QUANTIDADE_PECAS) VALUES (:1, :2, 12.5, 1)"),
                   {ordemProducao, produto});
}

void insereCarcaca(PlantDb& plant, int id, platform::DateTime abate, int linha, const QString& resultado,
                   int empresa) {
    // The four rows go in from parent to child, each child pointing at its parent through the same
    // id. A test therefore needs a different id for each carcass, also across companies.
    plant.exec(QStringLiteral("INSERT INTO TORVA_PEC.ORDEM_COMPRA_GADO (ID_ORDEM_COMPRA_GADO, CODIGO_EMPRESA, "
                              "QUANTIDADE_CABECAS) VALUES (:1, :2, 1)"),
               {id, empresa});
    plant.exec(QStringLiteral("INSERT INTO TORVA_PEC.LOTE_ABATE (ID_LOTE_ABATE, ID_ORDEM_COMPRA_GADO, CODIGO_EMPRESA, "
                              "DATA_ABATE) VALUES (:1, :1, :2, :3)"),
               {id, empresa, dia(abate)});
    // The badge comes from the id, so 5 gives 'C5'. The classification result is kept on this row,
    // not on the weighing.
    plant.exec(QStringLiteral("INSERT INTO TORVA_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, ID_LOTE_ABATE, CODIGO_EMPRESA, "
                              "DATA_ABATE, CRACHA, RESULTADO_CLASSIFICACAO) VALUES (:1, :1, :2, :3, 'C' || :1, :4)"),
               {id, empresa, dia(abate), resultado});
    // The weighing names no company: that is found through its register. Its date is the slaughter
    // moment, so both fall on the same day; side 1 and weight 130.0 are fixed.
    plant.exec(QStringLiteral("INSERT INTO TORVA_PEC.CARCACA_PESAGEM (ID_CARCACA_PESAGEM, ID_REGISTRO_ABATE, "
                              "ID_LINHA_PRODUCAO, BANDA, PESO, DATA_PESAGEM) VALUES (:1, :1, :2, 1, 130.0, :3)"),
               {id, linha, dia(abate)});
}

void insereRecepcao(PlantDb& plant, int recepcao, platform::DateTime data) {
    plant.exec(QStringLiteral("INSERT INTO TORVA_VEN.RECEPCAO_PRODUTO (ID_RECEPCAO_PRODUTO, CODIGO_EMPRESA, "
                              "DATA_RECEPCAO) VALUES (:1, 1, :2)"),
               {recepcao, dia(data)});
}

void insereItemRastreado(PlantDb& plant, int item, int recepcao, int produto, bool ignorar) {
    // The item has no date or company of its own; those are on the reception row with the id
    // `recepcao`. The flag is stored as 1 or 0.
    plant.exec(QStringLiteral("INSERT INTO TORVA_PCP.RECEPCAO_ITEM_RASTREADO (ID_RECEPCAO_ITEM_RASTREADO, "
                              "ID_RECEPCAO_PRODUTO, SEQUENCIAL_PRODUTO, IGNORAR_RECEPCAO) VALUES (:1, :2, :3, :4)"),
               {item, recepcao, produto, ignorar ? 1 : 0});
}

}  // namespace testing_support
