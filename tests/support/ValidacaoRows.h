#pragma once
// Rows the label validation reads: lot parameters, boxes of an order, deboning
// weighings, slaughtered carcasses and traced receptions.
#include "platform/clock/DateTime.h"
#include "support/PlantDbFixture.h"

namespace testing_support {

void insereParametroLote(PlantDb& plant, int id, const QString& numeroLote);

/// A production line of the given process type ('D' deboning, 'M' slaughter, ...).
void insereLinha(PlantDb& plant, int id, const QString& tipoProcesso);

/// A box record of an order. Only the columns the balances read.
struct CaixaOrdem {
    explicit CaixaOrdem(int idLoteEntrada) : id(idLoteEntrada) {}
    CaixaOrdem& daOrdem(const db::Variant& idTabela, const db::Variant& idItem = {}) {
        tabela = idTabela;
        item = idItem;
        return *this;
    }
    CaixaOrdem& doProduto(int sequencial, int pecas = 0) {
        produto = sequencial;
        quantidade = pecas;
        return *this;
    }
    CaixaOrdem& comPeso(double kg) {
        peso = kg;
        return *this;
    }
    /// Boxed from a traced reception item.
    CaixaOrdem& rastreada(const db::Variant& idRastreio) {
        rastreio = idRastreio;
        return *this;
    }
    /// The reception's own row (ID_ITEM_RECEPCAO_PRODUTO).
    CaixaOrdem& daRecepcao(const db::Variant& idItem) {
        itemRecepcao = idItem;
        return *this;
    }
    /// A returned box (ID_ITEM_LOTE_DEVOLUCAO).
    CaixaOrdem& devolvida(const db::Variant& idItem) {
        itemDevolucao = idItem;
        return *this;
    }

    int id;
    db::Variant tabela, item;
    int produto = 0;
    int quantidade = 0;
    double peso = 0;
    db::Variant rastreio, itemRecepcao, itemDevolucao;
};
void insereCaixa(PlantDb& plant, const CaixaOrdem& caixa);

/// A deboning production order of an order on a line, with `pesagens` weighings of a product.
void insereOrdemProducao(PlantDb& plant, int id, int tabela, int linha);
void inserePesagensDesossa(PlantDb& plant, int ordemProducao, int produto, int pesagens);

/// One carcass weighing of an animal slaughtered on a day for a company, with its
/// register, slaughter lot and cattle purchase order (all keyed by `id`).
void insereCarcaca(PlantDb& plant, int id, platform::DateTime abate, int linha, const QString& resultado,
                   int empresa = 1);

/// A reception of bought-in raw material, and a traced item of it.
void insereRecepcao(PlantDb& plant, int recepcao, platform::DateTime data);
void insereItemRastreado(PlantDb& plant, int item, int recepcao, int produto, bool ignorar = false);

}  // namespace testing_support
