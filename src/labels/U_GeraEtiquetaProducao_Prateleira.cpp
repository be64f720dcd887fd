// The shelf slot of a labelled box: the product's shelves ("P") or the loose ones
// ("A") fill slot order by slot order across all shelves; once any shelf has its last
// slot taken, boxes go to the lowest free slot left, corridor by corridor.
#include "labels/U_GeraEtiquetaProducao.h"
#include "labels/U_GeraEtiquetaProducao_LoteEntrada.h"
#include "platform/Error.h"

namespace labels {

namespace {

// The shelves of the request's type, for a shelf alias and its slot alias.
QString escolhidas(const QString& p) {
    // The condition is repeated in the nested selects so that they all look at the same set of
    // shelves; if one differed, the fill level would be measured on other shelves than the slot is
    // taken from. A type other than P or A satisfies neither half and matches no shelf.
    return QStringLiteral("((:tipo_prateleira = 'P' AND %1.sequencial_produto = :sequencial_produto) OR "
                          "(:tipo_prateleira = 'A' AND %1.sequencial_produto IS NULL))")
        .arg(p);
}

QStringList sqlOracle() {
    // Counts the shelves whose last slot is taken. Last means the highest id_item_prateleira under
    // one shelf number, not the highest ordem, so the two agree only where slots were numbered in
    // the order they are filled.
    const QString cheia = QStringLiteral(
                              "SELECT COUNT(*) INTO v_cheia FROM TORVA_PCP.prateleira p, TORVA_PCP.item_prateleira i "
                              "WHERE i.id_prateleira = p.id_prateleira AND %1 AND i.id_lote_entrada IS NOT NULL "
                              "AND i.id_item_prateleira = (SELECT MAX(i2.id_item_prateleira) "
                              "FROM TORVA_PCP.prateleira p2, TORVA_PCP.item_prateleira i2 "
                              "WHERE i2.id_prateleira = p2.id_prateleira AND %2 "
                              "AND p2.numero_prateleira = p.numero_prateleira);")
                              .arg(escolhidas(QStringLiteral("p")), escolhidas(QStringLiteral("p2")));
    // The block first picks a slot into v_item and then writes the box to it. Cursors are used
    // because fetching from an empty one leaves v_item Null, where a SELECT INTO would raise an
    // error; the Null then skips the update. v_ordem must be set before c_ordem_livre is opened,
    // since a cursor takes its variables at that moment. The slot id at the end of both sort
    // orders decides between otherwise equal slots.
    return {
        QStringLiteral("DECLARE"),
        QStringLiteral("  v_cheia NUMBER;"),
        QStringLiteral("  v_ordem NUMBER;"),
        QStringLiteral("  v_item  NUMBER;"),
        QStringLiteral("  CURSOR c_menor_livre IS"),
        QStringLiteral("    SELECT /*PRG #8214*/ i.id_item_prateleira FROM TORVA_PCP.prateleira p, TORVA_PCP.item_prateleira i"),
        QStringLiteral("     WHERE i.id_prateleira = p.id_prateleira AND ") + escolhidas(QStringLiteral("p")),
        QStringLiteral("       AND i.id_lote_entrada IS NULL"),
        QStringLiteral("       AND i.ordem = (SELECT MIN(i3.ordem) FROM TORVA_PCP.prateleira p3, TORVA_PCP.item_prateleira i3"),
        QStringLiteral("                       WHERE i3.id_prateleira = p3.id_prateleira AND ") +
            escolhidas(QStringLiteral("p3")),
        QStringLiteral("                         AND i3.id_lote_entrada IS NULL AND p3.numero_prateleira = p.numero_prateleira)"),
        QStringLiteral("     ORDER BY p.corredor, p.numero_prateleira, i.ordem, i.id_item_prateleira;"),
        QStringLiteral("  CURSOR c_ordem_livre IS"),
        QStringLiteral("    SELECT i.id_item_prateleira FROM TORVA_PCP.prateleira p, TORVA_PCP.item_prateleira i"),
        QStringLiteral("     WHERE i.id_prateleira = p.id_prateleira AND ") + escolhidas(QStringLiteral("p")),
        QStringLiteral("       AND i.id_lote_entrada IS NULL AND i.ordem = v_ordem"),
        QStringLiteral("     ORDER BY p.corredor, p.numero_prateleira, i.id_item_prateleira;"),
        QStringLiteral("BEGIN"),
        QStringLiteral("  IF :tipo_prateleira IN ('P', 'A') THEN"),
        QStringLiteral("    ") + cheia,
        QStringLiteral("    IF v_cheia > 0 THEN"),
        QStringLiteral("      OPEN c_menor_livre; FETCH c_menor_livre INTO v_item; CLOSE c_menor_livre;"),
        QStringLiteral("    ELSE"),
        QStringLiteral("      SELECT NVL(MAX(i.ordem), 0) + 1 INTO v_ordem"),
        QStringLiteral("        FROM TORVA_PCP.prateleira p, TORVA_PCP.item_prateleira i"),
        QStringLiteral("       WHERE i.id_prateleira = p.id_prateleira AND ") + escolhidas(QStringLiteral("p")),
        QStringLiteral("         AND i.id_lote_entrada IS NOT NULL;"),
        QStringLiteral("      OPEN c_ordem_livre; FETCH c_ordem_livre INTO v_item; CLOSE c_ordem_livre;"),
        QStringLiteral("    END IF;"),
        QStringLiteral("    IF v_item IS NOT NULL THEN"),
        QStringLiteral("      UPDATE TORVA_PCP.item_prateleira"),
        QStringLiteral("         SET id_lote_entrada = (SELECT MAX(l.id_lote_entrada) FROM TORVA_PCP.lote_entrada l"),
        QStringLiteral("                                 WHERE l.numero_caixa = :numero_caixa)"),
        QStringLiteral("       WHERE id_item_prateleira = v_item;"),
        QStringLiteral("    END IF;"),
        QStringLiteral("  END IF;"),
        QStringLiteral("END;"),
    };
}

// One statement: the slot is chosen and taken in the same step, so two jobs never
// pick the same slot.
QStringList sqlPortavel() {
    // Ends in AND, so a condition must follow wherever this piece is inserted; the two aliases
    // keep the nested selects apart.
    const QString livres = QStringLiteral("TORVA_PCP.prateleira %1, TORVA_PCP.item_prateleira %2 "
                                          "WHERE %2.id_prateleira = %1.id_prateleira AND ");
    // The two halves of the OR mirror the two Oracle cursors and must stay exact opposites, so
    // that one rule applies at a time. Take shelves 10 and 20 in one corridor, with slots 1 to 3
    // and ids rising with ordem. On empty shelves the highest taken order is 0, so the first box
    // gets order 1 on shelf 10, and the next two get 2 and 3. Now shelf 10 has its last slot
    // taken, and the fourth box goes to the lowest free slot, order 1 on shelf 20.
    return {
        QStringLiteral("UPDATE /*PRG #8214*/ TORVA_PCP.item_prateleira"),
        QStringLiteral("   SET id_lote_entrada = (SELECT MAX(l.id_lote_entrada) FROM TORVA_PCP.lote_entrada l"),
        QStringLiteral("                           WHERE l.numero_caixa = :numero_caixa)"),
        QStringLiteral(" WHERE id_item_prateleira ="),
        QStringLiteral("   (SELECT i.id_item_prateleira FROM ") + livres.arg(QStringLiteral("p"), QStringLiteral("i")) +
            escolhidas(QStringLiteral("p")),
        QStringLiteral("       AND i.id_lote_entrada IS NULL"),
        QStringLiteral("       AND ((EXISTS (SELECT 1 FROM ") + livres.arg(QStringLiteral("pc"), QStringLiteral("ic")) +
            escolhidas(QStringLiteral("pc")),
        QStringLiteral("                        AND ic.id_lote_entrada IS NOT NULL"),
        QStringLiteral("                        AND ic.id_item_prateleira = (SELECT MAX(iu.id_item_prateleira) FROM ") +
            livres.arg(QStringLiteral("pu"), QStringLiteral("iu")) + escolhidas(QStringLiteral("pu")),
        QStringLiteral("                                                      AND pu.numero_prateleira = pc.numero_prateleira))"),
        QStringLiteral("             AND i.ordem = (SELECT MIN(im.ordem) FROM ") +
            livres.arg(QStringLiteral("pm"), QStringLiteral("im")) + escolhidas(QStringLiteral("pm")),
        QStringLiteral("                             AND im.id_lote_entrada IS NULL AND pm.numero_prateleira = p.numero_prateleira))"),
        QStringLiteral("         OR (NOT EXISTS (SELECT 1 FROM ") + livres.arg(QStringLiteral("pc"), QStringLiteral("ic")) +
            escolhidas(QStringLiteral("pc")),
        QStringLiteral("                            AND ic.id_lote_entrada IS NOT NULL"),
        QStringLiteral("                            AND ic.id_item_prateleira = (SELECT MAX(iu.id_item_prateleira) FROM ") +
            livres.arg(QStringLiteral("pu"), QStringLiteral("iu")) + escolhidas(QStringLiteral("pu")),
        QStringLiteral("                                                          AND pu.numero_prateleira = pc.numero_prateleira))"),
        QStringLiteral("             AND i.ordem = (SELECT NVL(MAX(io.ordem), 0) + 1 FROM ") +
            livres.arg(QStringLiteral("po"), QStringLiteral("io")) + escolhidas(QStringLiteral("po")),
        QStringLiteral("                             AND io.id_lote_entrada IS NOT NULL)))"),
        QStringLiteral("     ORDER BY p.corredor, p.numero_prateleira, i.ordem, i.id_item_prateleira"),
        QStringLiteral("     LIMIT 1)"),
    };
}

}  // namespace

// Needs the box's lote_entrada record to be written already, because the slot is filled with the
// highest id_lote_entrada found for the box number; without a record the slot would receive Null
// and remain free. Finding no suitable slot is not a failure: nothing is updated and the result is
// still true. With a highest taken order of 4, for instance, and no free slot of order 5, the box
// stays without a shelf unless some shelf already has its last slot taken.
bool TEtapasEtiqueta::OcupaPrateleira(TGeraEtiquetaTesteira& job) {
    try {
        db::TQuery q(job.dataBaseNameThread);
        q.setSql(sqlOracle());
        // Both texts use the same three parameter names, so the bindings below serve whichever one
        // runs.
        q.setPortableSql(sqlPortavel());
        // Requests with a type other than P or A pass through here too; the statement then changes
        // no slot.
        q.paramByName(QStringLiteral("tipo_prateleira")).setAsString(job.etiqueta.tipoPrateleira);
        q.paramByName(QStringLiteral("sequencial_produto")).setAsFloat(job.etiqueta.sequencialProduto);
        q.paramByName(QStringLiteral("numero_caixa")).setAsString(job.etiqueta.numeroCaixa);
        // Declared inside the try block, so when a statement throws, the transaction object and
        // the query are destroyed before the handler calls DesfazLoteEntrada.
        db::Transaction tx(ConexaoEtiqueta(job));
        q.execSql();
        // Must come after the update and before tx.commit: on Oracle this block makes the slot
        // permanent, elsewhere it does nothing and the following commit does.
        ConfirmaGravacao(job);
        tx.commit();
        return true;
    } catch (const std::exception& falha) {
        job.DesfazLoteEntrada(QStringLiteral("01-") + platform::messageOf(falha));
        return false;
    }
}

}  // namespace labels
