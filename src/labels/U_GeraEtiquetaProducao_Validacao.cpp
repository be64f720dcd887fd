// The job's validation of a box against its order, product, stock parameters and
// traced raw material. The first check that fails shows its message and leaves the
// box invalid; the later checks are then skipped.
#include "labels/U_EtiquetaZPL.h"
#include "labels/U_GeraEtiquetaProducao.h"
#include "labels/U_GeraEtiquetaProducao_Composicao.h"
#include "labels/U_RastreioOrigem.h"
#include "platform/Error.h"
#include "platform/db/Query.h"
#include "session/U_Datamodule_Library.h"
#include "session/U_Peso.h"

namespace labels {

namespace {

// Line break inside the operator messages, kept as a QChar so that it joins the QString pieces
// with +.
const QChar CR(u'\r');

// Pieces still available to the order item: the heads that entered the order,
// converted by the item's traceability factor, less the pieces already boxed for
// the product, for other products of its group and for its compositions.
const QStringList kPecasRestantes{
    QStringLiteral("SELECT /*PRG #8214*/"),
    QStringLiteral("       ROUND(X.QUANTIDADE_PC_ENTRADA_CONV - (X.QUANTIDADE_PC_SAIDA_PRODUTO + X.QUANTIDADE_PC_SAIDA_GRUPO"),
    QStringLiteral("                                            + X.QUANTIDADE_PC_COMPOSICAO), 2) QUANTIDADE_PC_RESTANTE,"),
    QStringLiteral("       X.QUANTIDADE_CABECA_ENTRADA,"),
    QStringLiteral("       X.QUANTIDADE_PC_ENTRADA_CONV,"),
    QStringLiteral("       X.QUANTIDADE_PC_SAIDA_PRODUTO,"),
    QStringLiteral("       X.QUANTIDADE_PC_SAIDA_GRUPO,"),
    QStringLiteral("       X.QUANTIDADE_PC_COMPOSICAO"),
    QStringLiteral("  FROM (SELECT B.QUANTIDADE_CABECA_ENTRADA,"),
    QStringLiteral("               B.QUANTIDADE_CABECA_ENTRADA * B.FATOR QUANTIDADE_PC_ENTRADA_CONV,"),
    QStringLiteral("               B.QUANTIDADE_PC_SAIDA_PRODUTO,"),
    QStringLiteral("               ROUND(B.SAIDA_GRUPO * B.FATOR, 2) QUANTIDADE_PC_SAIDA_GRUPO,"),
    QStringLiteral("               B.COMPOSICAO_GRUPO + B.COMPOSICAO_PRODUTO QUANTIDADE_PC_COMPOSICAO"),
    QStringLiteral("          FROM (SELECT NVL(I.FATOR_RASTREABILIDADE_DESOSSA, 1) FATOR,"),
    // Deboning weighings of the order's production orders: raw material of the group, then the rest.
    QStringLiteral("                       NVL((SELECT COUNT(1)"),
    QStringLiteral("                              FROM TORVA_PEC.PESAGEM_DESOSSA PD, TORVA_PCP.ORDEM_PRODUCAO OP,"),
    QStringLiteral("                                   TORVA_PCP.LINHA_PRODUCAO LD"),
    QStringLiteral("                             WHERE OP.ID_ORDEM_PRODUCAO = PD.ID_ORDEM_PRODUCAO"),
    QStringLiteral("                               AND LD.ID_LINHA_PRODUCAO = OP.ID_LINHA_PRODUCAO"),
    QStringLiteral("                               AND LD.TIPO_PROCESSO = 'D'"),
    QStringLiteral("                               AND OP.ID_TABELA_PCP = I.ID_TABELA_PCP"),
    QStringLiteral("                               AND PD.SEQUENCIAL_PRODUTO IN (SELECT GM.SEQUENCIAL_PRODUTO"),
    QStringLiteral("                                                               FROM TORVA_PCP.GRUPO_MATERIA_PRIMA GM"),
    QStringLiteral("                                                              WHERE GM.ID_GRUPO = P.ID_GRUPO))"),
    QStringLiteral("                          + (SELECT COUNT(1)"),
    QStringLiteral("                               FROM TORVA_PEC.PESAGEM_DESOSSA PD, TORVA_PCP.ORDEM_PRODUCAO OP,"),
    QStringLiteral("                                    TORVA_PCP.LINHA_PRODUCAO LD"),
    QStringLiteral("                              WHERE OP.ID_ORDEM_PRODUCAO = PD.ID_ORDEM_PRODUCAO"),
    QStringLiteral("                                AND LD.ID_LINHA_PRODUCAO = OP.ID_LINHA_PRODUCAO"),
    QStringLiteral("                                AND LD.TIPO_PROCESSO = 'D'"),
    QStringLiteral("                                AND OP.ID_TABELA_PCP = I.ID_TABELA_PCP"),
    QStringLiteral("                                AND PD.SEQUENCIAL_PRODUTO NOT IN (SELECT GM.SEQUENCIAL_PRODUTO"),
    QStringLiteral("                                                                    FROM TORVA_PCP.GRUPO_MATERIA_PRIMA GM"),
    QStringLiteral("                                                                   WHERE GM.ID_GRUPO = P.ID_GRUPO))"),
    // Carcasses slaughtered for the order's day and company: an item with a sales order takes
    // those its destination's traceability model accepts.
    QStringLiteral("                          + (SELECT COUNT(1)"),
    QStringLiteral("                               FROM TORVA_PEC.CARCACA_PESAGEM CP, TORVA_PEC.REGISTRO_ABATE RA,"),
    QStringLiteral("                                    TORVA_PEC.LOTE_ABATE LA, TORVA_PEC.ORDEM_COMPRA_GADO OC,"),
    QStringLiteral("                                    TORVA_PCP.LINHA_PRODUCAO LM, TORVA_PCP.TABELA_PCP T,"),
    QStringLiteral("                                    TORVA_VEN.ORDEM_VENDA OV, TORVA_PEC.DESTINO_ABATE DA"),
    QStringLiteral("                              WHERE RA.ID_REGISTRO_ABATE = CP.ID_REGISTRO_ABATE"),
    QStringLiteral("                                AND LA.ID_LOTE_ABATE = RA.ID_LOTE_ABATE"),
    QStringLiteral("                                AND OC.ID_ORDEM_COMPRA_GADO = LA.ID_ORDEM_COMPRA_GADO"),
    QStringLiteral("                                AND LM.ID_LINHA_PRODUCAO = CP.ID_LINHA_PRODUCAO"),
    QStringLiteral("                                AND LM.TIPO_PROCESSO = 'M'"),
    QStringLiteral("                                AND T.ID_TABELA_PCP = I.ID_TABELA_PCP"),
    QStringLiteral("                                AND TRUNC(RA.DATA_ABATE) = TRUNC(T.DATA_PROGRAMACAO)"),
    QStringLiteral("                                AND OC.CODIGO_EMPRESA = T.CODIGO_EMPRESA"),
    QStringLiteral("                                AND OV.ID_ORDEM_VENDA = I.ID_ORDEM_VENDA"),
    QStringLiteral("                                AND DA.ID_DESTINO_ABATE = OV.ID_DESTINO_ABATE"),
    QStringLiteral("                                AND ((DA.MODELO_RASTREABILIDADE = 'N'"),
    QStringLiteral("                                      AND RA.RESULTADO_CLASSIFICACAO IN ('EX', 'NR'))"),
    QStringLiteral("                                  OR (DA.MODELO_RASTREABILIDADE IN ('S', 'B')"),
    QStringLiteral("                                      AND RA.RESULTADO_CLASSIFICACAO = 'EX')))"),
    // An item without a sales order takes every carcass of the day, once, when the plant
    // has a default domestic destination.
    QStringLiteral("                          + (SELECT COUNT(1)"),
    QStringLiteral("                               FROM TORVA_PEC.CARCACA_PESAGEM CP, TORVA_PEC.REGISTRO_ABATE RA,"),
    QStringLiteral("                                    TORVA_PEC.LOTE_ABATE LA, TORVA_PEC.ORDEM_COMPRA_GADO OC,"),
    QStringLiteral("                                    TORVA_PCP.LINHA_PRODUCAO LM, TORVA_PCP.TABELA_PCP T"),
    QStringLiteral("                              WHERE RA.ID_REGISTRO_ABATE = CP.ID_REGISTRO_ABATE"),
    QStringLiteral("                                AND LA.ID_LOTE_ABATE = RA.ID_LOTE_ABATE"),
    QStringLiteral("                                AND OC.ID_ORDEM_COMPRA_GADO = LA.ID_ORDEM_COMPRA_GADO"),
    QStringLiteral("                                AND LM.ID_LINHA_PRODUCAO = CP.ID_LINHA_PRODUCAO"),
    QStringLiteral("                                AND LM.TIPO_PROCESSO = 'M'"),
    QStringLiteral("                                AND T.ID_TABELA_PCP = I.ID_TABELA_PCP"),
    QStringLiteral("                                AND TRUNC(RA.DATA_ABATE) = TRUNC(T.DATA_PROGRAMACAO)"),
    QStringLiteral("                                AND OC.CODIGO_EMPRESA = T.CODIGO_EMPRESA"),
    QStringLiteral("                                AND I.ID_ORDEM_VENDA IS NULL"),
    QStringLiteral("                                AND EXISTS (SELECT 1"),
    QStringLiteral("                                              FROM TORVA_PEC.DESTINO_ABATE DM"),
    QStringLiteral("                                             WHERE DM.MERCADO_INTERNO = 1"),
    QStringLiteral("                                               AND DM.TIPO_DESTINO = 'D')), 0) QUANTIDADE_CABECA_ENTRADA,"),
    // Boxes of the order.
    QStringLiteral("                       NVL((SELECT SUM(L.QUANTIDADE)"),
    QStringLiteral("                              FROM TORVA_PCP.LOTE_ENTRADA L"),
    QStringLiteral("                             WHERE L.ID_TABELA_PCP = I.ID_TABELA_PCP"),
    QStringLiteral("                               AND L.SEQUENCIAL_PRODUTO = P.SEQUENCIAL_PRODUTO), 0) QUANTIDADE_PC_SAIDA_PRODUTO,"),
    QStringLiteral("                       NVL((SELECT SUM(DECODE(NVL(IG.FATOR_RASTREABILIDADE_DESOSSA, 1), 0, LG.QUANTIDADE,"),
    QStringLiteral("                                              LG.QUANTIDADE / NVL(IG.FATOR_RASTREABILIDADE_DESOSSA, 1)))"),
    QStringLiteral("                              FROM TORVA_PCP.LOTE_ENTRADA LG, TORVA_VEN.PRODUTO PG, TORVA_PCP.ITEM_TABELA_PCP IG"),
    QStringLiteral("                             WHERE PG.SEQUENCIAL_PRODUTO = LG.SEQUENCIAL_PRODUTO"),
    QStringLiteral("                               AND PG.ID_GRUPO = P.ID_GRUPO"),
    QStringLiteral("                               AND PG.CODIGO_PRODUTO <> P.CODIGO_PRODUTO"),
    QStringLiteral("                               AND LG.ID_TABELA_PCP = I.ID_TABELA_PCP"),
    QStringLiteral("                               AND IG.ID_TABELA_PCP = LG.ID_TABELA_PCP"),
    QStringLiteral("                               AND IG.SEQUENCIAL_PRODUTO = LG.SEQUENCIAL_PRODUTO"),
    QStringLiteral("                               AND IG.ID_ITEM_TABELA_PCP = LG.ID_ITEM_TABELA_PCP), 0) SAIDA_GRUPO,"),
    // The busiest product of the groups that consume this product (an inline view may not
    // see the outer row in Oracle, hence the parameters).
    QStringLiteral("                       NVL((SELECT MAX(C.QUANTIDADE)"),
    QStringLiteral("                              FROM (SELECT SUM(LC.QUANTIDADE) QUANTIDADE"),
    QStringLiteral("                                      FROM TORVA_PCP.LOTE_ENTRADA LC, TORVA_VEN.PRODUTO PC,"),
    QStringLiteral("                                           TORVA_PCP.ITEM_TABELA_PCP IC, TORVA_VEN.PRODUTO PP"),
    QStringLiteral("                                     WHERE IC.ID_ITEM_TABELA_PCP = :ID_ITEM_TABELA_PCP"),
    QStringLiteral("                                       AND PP.SEQUENCIAL_PRODUTO = IC.SEQUENCIAL_PRODUTO"),
    QStringLiteral("                                       AND PP.CODIGO_PRODUTO = :CODIGO_PRODUTO"),
    QStringLiteral("                                       AND LC.ID_TABELA_PCP = IC.ID_TABELA_PCP"),
    QStringLiteral("                                       AND PC.SEQUENCIAL_PRODUTO = LC.SEQUENCIAL_PRODUTO"),
    QStringLiteral("                                       AND PC.ID_GRUPO IN (SELECT FC.ID_GRUPO"),
    QStringLiteral("                                                             FROM TORVA_PCP.FAMILIA_COMPOSICAO_PRODUTO FC"),
    QStringLiteral("                                                            WHERE FC.SEQUENCIAL_PRODUTO = PP.SEQUENCIAL_PRODUTO)"),
    QStringLiteral("                                     GROUP BY LC.SEQUENCIAL_PRODUTO) C), 0) COMPOSICAO_GRUPO,"),
    QStringLiteral("                       NVL((SELECT SUM(LX.QUANTIDADE)"),
    QStringLiteral("                              FROM TORVA_PCP.LOTE_ENTRADA LX"),
    QStringLiteral("                             WHERE LX.ID_TABELA_PCP = I.ID_TABELA_PCP"),
    QStringLiteral("                               AND LX.SEQUENCIAL_PRODUTO IN (SELECT FC.SEQUENCIAL_PRODUTO"),
    QStringLiteral("                                                               FROM TORVA_PCP.FAMILIA_COMPOSICAO_PRODUTO FC"),
    QStringLiteral("                                                              WHERE FC.ID_GRUPO = P.ID_GRUPO)), 0) COMPOSICAO_PRODUTO"),
    QStringLiteral("                  FROM TORVA_PCP.ITEM_TABELA_PCP I, TORVA_VEN.PRODUTO P"),
    QStringLiteral("                 WHERE P.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO"),
    QStringLiteral("                   AND I.ID_ITEM_TABELA_PCP = :ID_ITEM_TABELA_PCP"),
    QStringLiteral("                   AND P.CODIGO_PRODUTO = :CODIGO_PRODUTO) B) X"),
};

// Ties the order item to the product code, so an item that belongs to another product yields no
// row. SituacaoItem takes that case as nothing to object to.
const QStringList kSituacaoItem{
    QStringLiteral("select /*PRG #8214*/ i.situacao, i.quantidade_produzida"),
    QStringLiteral("  from TORVA_PCP.item_tabela_pcp i, TORVA_VEN.produto p"),
    QStringLiteral(" where p.sequencial_produto = i.sequencial_produto"),
    QStringLiteral("   and i.id_item_tabela_pcp = :id_item_tabela_pcp"),
    QStringLiteral("   and p.codigo_produto = :codigo_produto"),
};

// Counts and weighs the boxes already booked for the item, beside a target widened by the
// tolerance percentage: 1000 to produce with a tolerance of 5 gives 1000 + 1000 * 5 / 100 = 1050,
// and a null tolerance adds nothing. Because of the inner join to lote_entrada, no row comes back
// while the item has no box booked. OrdemGenerica adds the box under validation on top of these
// sums.
const QStringList kProducaoGenerica{
    QStringLiteral("select /*PRG #8214*/ COUNT(1) quantidade, SUM(l.peso) peso, i.situacao,"),
    QStringLiteral("       i.quantidade_produzir + ((i.quantidade_produzir * nvl(i.tolerancia, 0)) / 100) quantidade_produzir"),
    QStringLiteral("  from TORVA_VEN.produto p, TORVA_PCP.lote_entrada l, TORVA_PCP.item_tabela_pcp i"),
    QStringLiteral(" where p.sequencial_produto = i.sequencial_produto"),
    QStringLiteral("   and l.sequencial_produto = i.sequencial_produto"),
    QStringLiteral("   and l.id_item_tabela_pcp = i.id_item_tabela_pcp"),
    QStringLiteral("   and l.id_tabela_pcp = :id_tabela_pcp"),
    QStringLiteral("   and i.id_item_tabela_pcp = :id_item_tabela_pcp"),
    QStringLiteral("   and p.codigo_produto = :codigo_produto"),
    QStringLiteral(" group by i.situacao, i.quantidade_produzir, i.tolerancia"),
};

// Writes the state that SituacaoItem refuses as concluded, so later boxes of the item that reach
// that check are turned away.
const QStringList kConcluiItem{
    QStringLiteral("update /*PRG #8214*/ TORVA_PCP.item_tabela_pcp set situacao = 'C'"),
    QStringLiteral(" where id_item_tabela_pcp = :id_item_tabela_pcp"),
    QStringLiteral("   and sequencial_produto = :sequencial_produto"),
};

// The parameter belongs to a company, so it is reached from the product through its warehouse. A
// null setting counts as 0 days, which makes today the latest production date. A company without a
// parameter row gives no row at all, and HorizonteEstoque then sets no limit.
const QStringList kDiasFuturosEstoque{
    QStringLiteral("select /*PRG #8214*/ NVL(p.dias_futuros_estoque, 0) dias_futuros_estoque"),
    QStringLiteral("  from TORVA_VEN.produto pr, TORVA_MAT.almoxarifado a, TORVA_MAT.parametro_materiais p"),
    QStringLiteral(" where p.codigo_empresa = a.codigo_empresa"),
    QStringLiteral("   and a.codigo_almoxarifado = pr.codigo_almoxarifado"),
    QStringLiteral("   and pr.codigo_produto = :codigo_produto"),
};

// The order's state is computed by a package function rather than read from a column, and
// selecting it from dual gives one row. OrdemIniciada compares this text literally, so the
// function's wording is part of the check.
const QStringList kSituacaoOrdem{
    QStringLiteral("select /*PRG #8214*/ substr(TORVA_PCP.pkg_historico_horas_tabela_pcp.situacao_tabela_pcp(:id_tabela_pcp), 1, 30) situacao"),
    QStringLiteral("  from dual"),
};

// Existence test that goes from the product to its group, the group's family and the family's raw
// materials, keeping those whose material is also registered as a product. Several rows may match,
// and ParametroRendimento looks no further than whether there is one. A missing link along the
// path reads as no parameter.
const QStringList kParametroRendimento{
    QStringLiteral("select /*PRG #8214*/ 1"),
    QStringLiteral("  from TORVA_VEN.produto p, TORVA_PCP.grupo g, TORVA_PCP.familia f,"),
    QStringLiteral("       TORVA_PCP.familia_materia_prima mp, TORVA_MAT.material m, TORVA_VEN.produto pmp"),
    QStringLiteral(" where p.sequencial_produto = :sequencial_produto"),
    QStringLiteral("   and g.id_grupo = p.id_grupo"),
    QStringLiteral("   and f.id_familia = g.id_familia"),
    QStringLiteral("   and mp.id_familia = f.id_familia"),
    QStringLiteral("   and m.codigo_material = mp.codigo_material"),
    QStringLiteral("   and m.codigo_material = pmp.codigo_material"),
};

/// A request's key as a floating-point parameter; Null stays Null.
void vinculaNumero(db::TParam parametro, const db::Variant& valor) {
    // The type is stated explicitly because a Null brings no number to infer it from.
    parametro.setDataType(db::FieldType::Float);
    // In SQL a Null key equals nothing, so the item queries find no row and each check falls to
    // its own empty-result branch: PecasRastreadas is left with 0 pieces, while SituacaoItem and
    // OrdemGenerica return without objection.
    parametro.setValue(valor.isNull() ? db::Variant() : db::Variant(valor.toDouble()));
}

// One validation run over one job. The checks return nothing; a refusal is reported by clearing
// job_.validouEtq, which is what stops the later ones. Database failures are not treated alike:
// PecasRastreadas, OrdemLoteProduto, SituacaoItem and Idioma invalidate the box, HorizonteEstoque,
// OrdemIniciada and ParametroRendimento let it pass, OrdemGenerica ignores them, and SaldoRecepcao
// lets the exception out to the caller. Keep the matching behaviour when changing a catch block.
class TValidacaoEtiqueta {
public:
    // Keeps references and queries nothing, so the job has to outlive this object, and agora_
    // holds no server time until executa runs.
    explicit TValidacaoEtiqueta(TGeraEtiquetaTesteira& job) : job_(job), etq_(job.etiqueta) {}

    // Does not set validouEtq to true itself. The caller has to do that beforehand, since a flag
    // that arrives false ends the run with no check made. A flag still true at the end means that
    // the box passed.
    void executa() {
        // The server's clock is read once, so HorizonteEstoque and Validade judge the box against
        // the same instant, whatever the local machine's clock says.
        agora_ = session::DataHoraServidor();
        using Passo = void (TValidacaoEtiqueta::*)();
        // The position in this table decides which message is shown when a box fails several
        // checks: an expired box of an order not yet started gets the message of Validade, because
        // OrdemIniciada comes later. A new check needs the same signature, without parameters or
        // result, and an entry here.
        static constexpr Passo passos[] = {
            &TValidacaoEtiqueta::PecasRastreadas,  &TValidacaoEtiqueta::DadosDaCaixa,
            &TValidacaoEtiqueta::HorizonteEstoque, &TValidacaoEtiqueta::Validade,
            &TValidacaoEtiqueta::OrdemIniciada,    &TValidacaoEtiqueta::ParametroRendimento,
            &TValidacaoEtiqueta::SaldoRecepcao,
        };
        for (Passo passo : passos) {
            // Tested before each step, the first included, so a check may rely on no earlier one
            // having refused the box.
            if (!job_.validouEtq) return;
            (this->*passo)();
        }
    }

private:
    // Clears the flag before showing the message, so the box is already invalid while Mensagem
    // runs. It does not end the calling check; callers therefore reach it as their last action, in
    // an else-if chain, or with a return right after it.
    void recusa(const QString& texto, int tamanhoFonte) {
        job_.validouEtq = false;
        job_.Mensagem(texto, tamanhoFonte, true);
    }

    // Compares the pieces of this box with what kPecasRestantes says is left for the order item,
    // when traceability validation is switched on. The order's raw material limits the boxes here,
    // not the planned quantity.
    void PecasRastreadas() {
        if (!etq_.validaPcPrdRastreabilidade) return;
        // Stays 0 when the query finds no row, so a box with a positive piece count is then
        // refused.
        double restante = 0;
        try {
            db::TQuery q(job_.dataBaseNameThread);
            q.setSql(kPecasRestantes);
            q.paramByName(QStringLiteral("CODIGO_PRODUTO")).setAsString(etq_.codigoProduto);
            vinculaNumero(q.paramByName(QStringLiteral("ID_ITEM_TABELA_PCP")), etq_.idItemTabelaPcp);
            q.open();
            // An item that is not the product's has nothing left to box.
            if (!q.isEmpty()) restante = q.fieldByName(QStringLiteral("QUANTIDADE_PC_RESTANTE")).asFloat();
        } catch (const std::exception&) {
            // Without a known balance the box cannot be accepted. The flag is cleared directly and
            // not through recusa, so this path shows no message from here.
            job_.validouEtq = false;
            return;
        }
        // The comparison is strict, so a box may use up the balance exactly: with 7 pieces left, a
        // box of 7 passes and a box of 8 is refused. The balance may also be negative when more
        // was boxed than the raw material accounts for.
        if (restante < etq_.qtdPC)
            recusa(QStringLiteral("Rastreabilidade Ativada para esta OP!") + CR + CR +
                       QStringLiteral("Quantidade de Peças informada (") + QString::number(etq_.qtdPC) +
                       QStringLiteral(") ultrapassou a quantidade restante possível(") + TextoNumero(restante) +
                       QStringLiteral(") em Relação a Matéria Prima que Entrou na Produção!"),
                   18);
    }

    // Chooses how much of the box's own data is checked. Origin "T" needs at most a factory code,
    // the operations "RE" and "RP" need nothing here, and other boxes go through the five checks
    // listed below. Returning early ends this step alone; executa still goes on to the stock
    // horizon, validity and later checks.
    void DadosDaCaixa() {
        if (etq_.origemProcessoLinha == QLatin1StringView("T")) {
            // The factory code matters when it is to be printed in the barcode, so an empty one is
            // accepted while that option is off.
            if (etq_.imprimeCodigoFabricaCodBar && etq_.codigoFabricaCodBar.isEmpty())
                recusa(QStringLiteral("É necessário parametrizar o Código de Fábrica no Cadastro de Linhas de Produção! "
                                      "Linha código => ") +
                           TextoNumero(static_cast<double>(etq_.idLinhaProducao)),
                       20);
            // Leaves before the order, lot and weight checks, which a box of this origin does not
            // go through, whether or not the factory code was accepted.
            return;
        }
        if (etq_.operacaoProcessoTela == QLatin1StringView("RE") || etq_.operacaoProcessoTela == QLatin1StringView("RP"))
            return;
        // The order counts. OrdemLoteProduto first makes sure that there is an order, a lot and a
        // product for the later queries to work on, and SituacaoItem turns away a paused or
        // concluded item before OrdemGenerica can conclude it.
        for (auto passo : {&TValidacaoEtiqueta::OrdemLoteProduto, &TValidacaoEtiqueta::SituacaoItem,
                           &TValidacaoEtiqueta::OrdemGenerica, &TValidacaoEtiqueta::Idioma,
                           &TValidacaoEtiqueta::FaixaPeso}) {
            // executa tests the flag between its own steps, so this inner sequence needs its own
            // test to keep a refused box from reaching the next check and showing a second
            // message.
            if (!job_.validouEtq) return;
            (this->*passo)();
        }
    }

    // Looks the key up by itself, asking for the same field that it filters on, so a non-null
    // answer means that the row exists.
    static bool existe(const QString& tabela, const QString& campo, const db::Variant& valor) {
        try {
            return !session::BuscaCampo(tabela, campo, campo, QString(), valor).isNull();
        } catch (const std::exception&) {
            // A failed lookup counts as a missing row, so OrdemLoteProduto then reports the order
            // or the lot as not informed and the box is refused.
            return false;
        }
    }

    // Checks that the basic data is present and then that the amounts are within limits. The
    // else-if chain shows one message at most, for the first problem in its order.
    void OrdemLoteProduto() {
        // The order and the lot are looked up in their tables instead of being tested for a value,
        // so a key that matches no row is refused like an absent one.
        const bool ordem = existe(QStringLiteral("TORVA_PCP.TABELA_PCP"), QStringLiteral("ID_TABELA_PCP"), etq_.idTabelaPcp);
        const bool lote = existe(QStringLiteral("TORVA_PCP.PARAMETRO_LOTE"), QStringLiteral("Numero_Lote"), etq_.numeroLote);
        // Order, lot, product and a nonzero piece count are required in each case, while tare,
        // weight and the quantity limits are tested under their own switches. The net weight is
        // judged after conversion by session::Gramas, so what counts as zero is decided there. The
        // quantity limits are inclusive: with a minimum of 10 and a maximum of 12, boxes of 10 and
        // 12 pass and boxes of 9 and 13 are refused.
        if (!ordem)
            recusa(QStringLiteral("Ordem de Produção não informada!") + CR + QStringLiteral("É necessário Informar!"), 24);
        else if (!lote)
            recusa(QStringLiteral("Informe o Lote!"), 35);
        else if (etq_.codigoProduto.trimmed().isEmpty())
            recusa(QStringLiteral("Informe o Produto!"), 35);
        else if (etq_.qtdPC == 0)
            recusa(QStringLiteral("Informe a Quantidade de Peças!"), 35);
        else if (etq_.validaTara && !(etq_.tara >= 0))
            recusa(QStringLiteral("Tara inválida, não pode ser negativa!"), 30);
        else if (etq_.validaPeso && session::Gramas(static_cast<double>(etq_.pesoLiquido)) == 0)
            recusa(QStringLiteral("Peso inválido!") + CR + QStringLiteral("Peso 0(zerado)!"), 30);
        else if (etq_.validaQtdMinima && etq_.qtdPC < etq_.qtdPcMinima)
            recusa(QStringLiteral("Quantidade inferior à quantidade mínima exigida para cada caixa!") + CR +
                       QStringLiteral("( Mínimo: ") + QString::number(etq_.qtdPcMinima) + QStringLiteral(" )"),
                   20);
        else if (etq_.validaQtdMaxima && etq_.qtdPC > etq_.qtdPcMaxima)
            recusa(QStringLiteral("Quantidade superior à quantidade máxima permitida para cada caixa! ( Máximo: ") +
                       QString::number(etq_.qtdPcMaxima) + QStringLiteral(" )"),
                   20);
    }

    // Refuses a box whose order item is paused, concluded or already has a produced quantity
    // entered by hand. The values are copied out inside the try block, and the decision is taken
    // after it, once the query is closed.
    void SituacaoItem() {
        QString situacao;
        double produzida = 0;
        try {
            db::TQuery q(job_.dataBaseNameThread);
            q.setSql(kSituacaoItem);
            vinculaNumero(q.paramByName(QStringLiteral("id_item_tabela_pcp")), etq_.idItemTabelaPcp);
            q.paramByName(QStringLiteral("codigo_produto")).setAsString(etq_.codigoProduto);
            q.open();
            // No row means that the item and product do not match or the key is Null; this check
            // raises no objection then.
            if (q.isEmpty()) return;
            situacao = q.fieldByName(QStringLiteral("situacao")).asString();
            produzida = q.fieldByName(QStringLiteral("quantidade_produzida")).asFloat();
        } catch (const std::exception& e) {
            // The database's own text is shown to the operator, in a small font since it may be
            // long, and the box is refused because the item's state is unknown.
            recusa(platform::messageOf(e), 12);
            return;
        }
        // The state is tested before the quantity, so a concluded item with manual production is
        // reported as concluded.
        if (situacao == QLatin1StringView("P"))
            recusa(QStringLiteral("Item em Pausa!"), 35);
        else if (situacao == QLatin1StringView("C"))
            recusa(QStringLiteral("Item já concluído!"), 35);
        else if (produzida > 0)
            recusa(QStringLiteral("Operação não permitida! Já existe lançamento de produção manual para este produto ") +
                       etq_.codigoProduto + QStringLiteral(" e OP ") + TextoValor(etq_.idTabelaPcp) + QStringLiteral(" !"),
                   18);
    }

    /// A generic order's item is concluded by the box that takes it past its target and
    /// tolerance; the box itself stays valid.
    void OrdemGenerica() {
        // Orders that are not generic keep their item's state, however much has been produced.
        if (!etq_.OrdemProducaoGenerica) return;
        try {
            db::TQuery q(job_.dataBaseNameThread);
            q.setSql(kProducaoGenerica);
            vinculaNumero(q.paramByName(QStringLiteral("id_tabela_pcp")), etq_.idTabelaPcp);
            vinculaNumero(q.paramByName(QStringLiteral("id_item_tabela_pcp")), etq_.idItemTabelaPcp);
            q.paramByName(QStringLiteral("codigo_produto")).setAsString(etq_.codigoProduto);
            q.open();
            // Nothing to conclude when no box is booked for the item yet, or when its state is
            // other than "A".
            if (q.isEmpty() || q.fieldByName(QStringLiteral("situacao")).asString() != QLatin1StringView("A")) return;
            // Adds this box to what is booked, in the measure of the target: net weight, or one
            // box when the product's unit is "U". With 109 boxes booked the total becomes 110.
            const double produzido = etq_.unidadeMedidaProduto != QLatin1StringView("U")
                                         ? q.fieldByName(QStringLiteral("peso")).asFloat() +
                                               static_cast<double>(etq_.pesoLiquido)
                                         : q.fieldByName(QStringLiteral("quantidade")).asFloat() + 1;
            // The item stays open until the total goes beyond the widened target, and reaching it
            // is not enough. With 100 to produce and a tolerance of 10 the target is 110: a total
            // of 110 leaves the item open, and 111 concludes it.
            if (!session::PesoMenor(q.fieldByName(QStringLiteral("quantidade_produzir")).asFloat(), produzido)) return;
            // A second query object, because q is still open on the totals.
            db::TQuery u(job_.dataBaseNameThread);
            u.setSql(kConcluiItem);
            vinculaNumero(u.paramByName(QStringLiteral("id_item_tabela_pcp")), etq_.idItemTabelaPcp);
            u.paramByName(QStringLiteral("sequencial_produto")).setAsFloat(etq_.sequencialProduto);
            u.execSql();
        } catch (const std::exception&) {
            // Closing the order is bookkeeping; the box does not depend on it.
        }
    }

    // Requires the product to have a description in the label's language, when that validation is
    // switched on.
    void Idioma() {
        if (!etq_.validaIdiomaProduto) return;
        // Stays Null when the lookup throws, so a failure, an unregistered language and an empty
        // description column all end in the same refusal below.
        db::Variant descricao;
        try {
            // The language goes into the condition as a number, never as the request's text.
            const QString idioma = db::numberToText(etq_.idIdioma.toDouble());
            // Searches by product, with the language as the extra condition, so both must match
            // the same row.
            descricao = session::BuscaCampo(QStringLiteral("TORVA_VEN.PRODUTO_PCP"), QStringLiteral("DESCRICAO"),
                                            QStringLiteral("SEQUENCIAL_PRODUTO"), QStringLiteral("ID_IDIOMA = ") + idioma,
                                            etq_.sequencialProduto);
        } catch (const std::exception&) {
        }
        if (descricao.isNull()) recusa(QStringLiteral("Idioma não cadastrado para o produto selecionado!"), 20);
    }

    // Refuses a net weight outside the product's range. The limits themselves are accepted: with
    // 10.000 to 12.000 Kg, a box of 12.000 passes. The comparison goes through the session weight
    // functions rather than plain operators, as in the other weight checks, so the same rule
    // decides equality.
    void FaixaPeso() {
        if (!etq_.validaPesoMinimoMaximo) return;
        const auto peso = static_cast<double>(etq_.pesoLiquido);
        if (session::PesoMaior(peso, static_cast<double>(etq_.pesoMaximo)) ||
            session::PesoMenor(peso, static_cast<double>(etq_.pesoMinimo)))
            recusa(QStringLiteral("Peso inválido!") + CR + QStringLiteral("Deve estar entre ") +
                       FormatFloat(QStringLiteral("0.000 Kg"), static_cast<double>(etq_.pesoMinimo)) +
                       QStringLiteral(" e ") +
                       FormatFloat(QStringLiteral("0.000 Kg"), static_cast<double>(etq_.pesoMaximo)),
                   23);
    }

    // Keeps the production date from lying further ahead than the materials parameter allows. The
    // limit is the server's current day plus the configured days: on day 10 with a parameter of 2,
    // production on day 12 passes and on day 13 is refused.
    void HorizonteEstoque() {
        if (!etq_.validarDataValidade) return;
        platform::DateTime limite;
        try {
            db::TQuery q(job_.dataBaseNameThread);
            q.setSql(kDiasFuturosEstoque);
            q.paramByName(QStringLiteral("codigo_produto")).setAsString(etq_.codigoProduto);
            q.open();
            // Without a parameter row there is no horizon to enforce.
            if (q.isEmpty()) return;
            // The time of day is dropped before adding, so the limit does not shift with the hour
            // at which the label is made.
            limite = agora_.dateOnly() + q.field(0).asFloat();
        } catch (const std::exception&) {
            // A horizon that cannot be read does not hold the box back.
            return;
        }
        // Both sides are reduced to their dates, so a production time late on the last permitted
        // day is still accepted.
        if (limite.dateOnly() < etq_.dataProducao.dateOnly())
            recusa(QStringLiteral("Data de Produção(") + platform::dateToStr(etq_.dataProducao) +
                       QStringLiteral(") inválida!!") + CR +
                       QStringLiteral("A maior data possível setada nos parâmetros de Materiais (parâmetro \"Dias "
                                      "Futuro Estoque\") é ") +
                       platform::dateToStr(limite) + u'.' + CR +
                       QStringLiteral("Altere o parâmetro ou modifique a data de produção na Ordem de Produção."),
                   20);
    }

    void Validade() {
        // No switch turns this check off. The time of day counts here, unlike in HorizonteEstoque:
        // a validity stored as midnight of the current day is already behind agora_, so such a box
        // is refused on its last date.
        if (etq_.dataValidade < agora_)
            recusa(QStringLiteral("Data de Validade(") + platform::dateToStr(etq_.dataValidade) +
                       QStringLiteral(") inválida!!"),
                   20);
    }

    // Requires the order to have been started in production control. It applies when yield control
    // is on and the line's origin is "D", and the operation "RE" is exempt.
    void OrdemIniciada() {
        if (!etq_.utilizaRendimento || etq_.origemProcessoLinha != QLatin1StringView("D") ||
            etq_.operacaoProcessoTela == QLatin1StringView("RE"))
            return;
        QString situacao;
        try {
            db::TQuery q(job_.dataBaseNameThread);
            q.setSql(kSituacaoOrdem);
            vinculaNumero(q.paramByName(QStringLiteral("id_tabela_pcp")), etq_.idTabelaPcp);
            q.open();
            // An empty text differs from the expected state, so an order without a known state is
            // refused as not started.
            situacao = q.isEmpty() ? QString() : q.field(0).asString();
        } catch (const std::exception&) {
            // The state could not be read, so the check is passed over instead of reporting the
            // order as not started.
            return;
        }
        // An exact, case-sensitive match with the text returned by the package function.
        if (situacao != QLatin1StringView("Iniciada"))
            recusa(QStringLiteral("Ordem de Produção não Iniciada pelo Controle de Produção!"), 25);
    }

    // Requires the product's family to have a raw material registered for yield. The conditions
    // differ from those of OrdemIniciada: producao must be 1, and the operation "RE" is not
    // exempt.
    void ParametroRendimento() {
        if (!etq_.utilizaRendimento || etq_.origemProcessoLinha != QLatin1StringView("D") || etq_.producao != 1) return;
        bool cadastrado = false;
        try {
            db::TQuery q(job_.dataBaseNameThread);
            q.setSql(kParametroRendimento);
            q.paramByName(QStringLiteral("sequencial_produto")).setAsFloat(etq_.sequencialProduto);
            q.open();
            // The rows carry no data of interest; finding one is the answer.
            cadastrado = !q.isEmpty();
        } catch (const std::exception&) {
            // Returns before the test below, since cadastrado is still false here and would
            // otherwise report a parameter as missing when the query merely failed.
            return;
        }
        if (!cadastrado)
            recusa(QStringLiteral("Rendimento ativado!!!") + CR + QStringLiteral("Produto ") + etq_.codigoProduto.trimmed() +
                       QStringLiteral(" não possui \"parâmetro de rendimento\" cadastrado.") + CR +
                       QStringLiteral("Processo abortado!"),
                   25);
    }

    // Keeps a box from taking more weight than is left of the traced reception item. The limit is
    // enforced for products measured in KG, compared without regard to case. With 500 received and
    // 480 produced, 20 is left: a box of 20 passes and one of 20.5 is refused.
    void SaldoRecepcao() {
        // A box without a traced origin has no reception balance to respect.
        if (etq_.idRastreioOrigem.isNull()) return;
        TRastreioOrigem rastreio;
        // There is no try block around this call, so a database failure leaves executa as an
        // exception and the caller of ValidaEtiqueta has to deal with it.
        BuscaRastreioOrigem(rastreio, etq_.idRastreioOrigem.toDouble());
        // The balance is a difference of sums: an exact balance is enough.
        if (session::PesoMaior(static_cast<double>(etq_.pesoLiquido), rastreio.saldoProduzir) &&
            rastreio.unidadeMedida.toUpper() == QLatin1StringView("KG"))
            recusa(QStringLiteral("Atenção! Saldo a produzir insuficiente! Quantidade recepcionada: ") +
                       FormatFloat(QStringLiteral("#####0.00"), rastreio.pesoRecepcionado) +
                       QStringLiteral(" Kg, Quantidade Produzida ") +
                       FormatFloat(QStringLiteral("#####0.00"), rastreio.pesoProduzido) +
                       QStringLiteral(" Kg. Ordem de Recebimento ") + TextoNumero(rastreio.idOrdemRecebimento) +
                       QStringLiteral(" de ") + platform::dateToStr(rastreio.dataRecebimento) +
                       QStringLiteral(" ID. Rastreio: ") + TextoNumero(rastreio.idRastreioOrigem),
                   18);
    }

    // The checks use the job for its connection name, its validouEtq flag and its messages.
    TGeraEtiquetaTesteira& job_;
    // Refers to the job's own label and is const, so the checks can read the box but not alter it.
    const TEtiqueta& etq_;
    // Server time of this run, set at the start of executa and read by HorizonteEstoque and
    // Validade.
    platform::DateTime agora_;
};

}  // namespace

// Hands out the same statement that PecasRastreadas runs, which needs the item and the product
// code bound. Example of its sum: 10 heads with factor 2 give 20 pieces; 6 are boxed for the
// product; 8 boxed for another product of the group with factor 4 are 8 / 4 = 2 heads, or 4 pieces
// at this item's factor; 3 went to compositions, so 20 - (6 + 4 + 3) = 7 remain. A null factor
// counts as 1, and a factor of 0 leaves the group's quantity undivided.
const QStringList& SqlPecasRestantes() { return kPecasRestantes; }

// The validator lives for this one call, and the outcome is left in job.validouEtq, which must be
// true on entry for the checks to run.
void TEtapasEtiqueta::ValidaEtiqueta(TGeraEtiquetaTesteira& job) { TValidacaoEtiqueta(job).executa(); }

}  // namespace labels
