/*
 * Works out how much of a traced reception item is still free to be produced, by comparing the
 * weight received with the weight already boxed from it. A single grouped query gathers both sums
 * from the box rows, and its row is copied into the caller's structure.
 */
#include "labels/U_RastreioOrigem.h"

#include "platform/db/Query.h"

namespace labels {

namespace {

// The reception itself is booked as box rows carrying the reception item; boxes
// produced from it carry the order instead, and returns do not count as produced.
const QStringList kRastreioOrigem{
    QStringLiteral("SELECT r.id_recepcao_produto,"),
    QStringLiteral("       i.id_recepcao_item_rastreado,"),
    QStringLiteral("       r.data_recepcao,"),
    QStringLiteral("       NVL(SUM(CASE WHEN l.id_item_recepcao_produto IS NOT NULL THEN l.peso END), 0) peso_recepcionado,"),
    QStringLiteral("       NVL(SUM(CASE WHEN l.id_item_recepcao_produto IS NULL"),
    QStringLiteral("                     AND l.id_tabela_pcp IS NOT NULL"),
    QStringLiteral("                     AND l.id_item_lote_devolucao IS NULL THEN l.peso END), 0) peso_produzido,"),
    QStringLiteral("       pr.codigo_unidade_medida"),
    QStringLiteral("  FROM TORVA_PCP.recepcao_item_rastreado i,"),
    QStringLiteral("       TORVA_VEN.recepcao_produto r,"),
    QStringLiteral("       TORVA_VEN.produto pr,"),
    QStringLiteral("       TORVA_PCP.lote_entrada l"),
    QStringLiteral(" WHERE r.id_recepcao_produto = i.id_recepcao_produto"),
    QStringLiteral("   AND pr.sequencial_produto = i.sequencial_produto"),
    QStringLiteral("   AND l.id_rastreio_origem = i.id_recepcao_item_rastreado"),
    QStringLiteral("   AND nvl(i.ignorar_recepcao, 0) = 0"),
    QStringLiteral("   AND i.id_recepcao_item_rastreado = :id_recepcao_item_rastreado"),
    QStringLiteral(" GROUP BY i.id_recepcao_item_rastreado, r.id_recepcao_produto, r.data_recepcao, pr.codigo_unidade_medida"),
};

}  // namespace

// The result comes back through rastreio, and a database failure leaves as an exception.
void BuscaRastreioOrigem(TRastreioOrigem& rastreio, double idRastreioOrigem) {
    // Reset first, so a reused structure keeps nothing from an earlier search when no row is
    // found.
    rastreio = TRastreioOrigem();
    db::TQuery q;
    q.setSql(kRastreioOrigem);
    q.paramByName(QStringLiteral("id_recepcao_item_rastreado")).setAsFloat(idRastreioOrigem);
    q.open();
    // Also the case for an item marked to be ignored or one with no box rows, since the joins are
    // inner.
    if (q.isEmpty()) return;
    rastreio.idOrdemRecebimento = q.fieldByName(QStringLiteral("id_recepcao_produto")).asFloat();
    rastreio.idRastreioOrigem = q.fieldByName(QStringLiteral("id_recepcao_item_rastreado")).asFloat();
    rastreio.dataRecebimento = q.fieldByName(QStringLiteral("data_recepcao")).asDateTime();
    rastreio.pesoRecepcionado = q.fieldByName(QStringLiteral("peso_recepcionado")).asFloat();
    rastreio.pesoProduzido = q.fieldByName(QStringLiteral("peso_produzido")).asFloat();
    // With 500 received and 480 produced this gives 20, and it turns negative once production
    // exceeds the reception.
    rastreio.saldoProduzir = rastreio.pesoRecepcionado - rastreio.pesoProduzido;
    rastreio.unidadeMedida = q.fieldByName(QStringLiteral("codigo_unidade_medida")).asString();
}

}  // namespace labels
