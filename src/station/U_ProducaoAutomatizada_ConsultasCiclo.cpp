// The box cycle's template queries: order and product resolution, the box record,
// the label layouts, the remaining raw material, the separation lots and pre-labels.
#include "labels/U_GeraEtiquetaProducao.h"
#include "station/U_ProducaoAutomatizada.h"

namespace station {
namespace {

// Orders may be produced only inside their shift.
const QString kTurno =
    QStringLiteral("   and nvl(torva_pcp.pkg_linha_producao.visualizaOpTurno(t.id_tabela_pcp, t.id_linha_producao, 'I'), 1) = 1");
// Process 0 takes every item.
const QString kProcesso =
    QStringLiteral("   and nvl(i.id_processo, 0) = decode(:id_processo, 0, nvl(i.id_processo, 0), :id_processo)");

QStringList controleProducao(const QString& nvlControle, const QString& situacoes) {
    return {
        QStringLiteral("   and (%1 = 0").arg(nvlControle),
        QStringLiteral("        or (%1 = 1").arg(nvlControle),
        QStringLiteral("            and torva_pcp.pkg_historico_horas_tabela_pcp.situacao_tabela_pcp(t.id_tabela_pcp) = 'Iniciada'"),
        QStringLiteral("            and torva_pcp.pkg_historico_horas_tabela_pcp.situacao_historico(t.id_tabela_pcp) %1))").arg(situacoes),
    };
}

const QStringList kColunasOrdemDefault{
    QStringLiteral("       to_char(t.id_tabela_pcp, '000000000') id_tabela_pcp,"),
    QStringLiteral("       i.id_item_tabela_pcp,"),
    QStringLiteral("       decode(t.data_programacao, null, 1, 0) generica,"),
    QStringLiteral("       t.id_linha_producao,"),
    QStringLiteral("       i.data_etiqueta,"),
    QStringLiteral("       t.prioridade,"),
    QStringLiteral("       i.prioridade_producao"),
};

QStringList sqlOrdemProducaoDefault() {
    QStringList s{QStringLiteral("--Ordem de produção padrão"), QStringLiteral("select /*PRG# 4902*/")};
    s << kColunasOrdemDefault
      << QStringList{
             QStringLiteral("  from torva_pcp.parametros p"),
             QStringLiteral("  join torva_pcp.tabela_pcp t on p.id_tabela_pcp = t.id_tabela_pcp"),
             QStringLiteral("  join torva_pcp.item_tabela_pcp i on i.id_tabela_pcp = t.id_tabela_pcp"),
             QStringLiteral("  join torva_ven.produto pr on pr.sequencial_produto = i.sequencial_produto"),
             QStringLiteral(" where p.codigo_empresa = :codigo_empresa"),
             QStringLiteral("   and (pr.codigo_produto = :codigo_produto or :codigo_produto = '0')"),
             QStringLiteral("   and i.situacao not in ('C', 'P')"),
             QStringLiteral("   and i.situacao = 'A'"),
             QStringLiteral("   and t.situacao = 'A'"),
             QStringLiteral("   and t.id_linha_producao = :id_linha_producao"),
             kProcesso,
         }
      << controleProducao(QStringLiteral("p.utiliza_controle_producao"), QStringLiteral("= 'S'"))
      << QStringLiteral("union all") << QStringLiteral("--Ordem de Produção programada para a data")
      << QStringLiteral("select") << kColunasOrdemDefault
      << QStringList{
             QStringLiteral("  from torva_ven.produto pr"),
             QStringLiteral("  join torva_pcp.item_tabela_pcp i on i.sequencial_produto = pr.sequencial_produto"),
             QStringLiteral("  join torva_pcp.tabela_pcp t on t.id_tabela_pcp = i.id_tabela_pcp"),
             QStringLiteral("  join torva_pcp.linha_producao lp on lp.id_linha_producao = t.id_linha_producao"),
             QStringLiteral("  join torva_pcp.parametros p on p.codigo_empresa = lp.codigo_empresa"),
             QStringLiteral(" where (pr.codigo_produto = :codigo_produto or :codigo_produto = '0')"),
             QStringLiteral("   and i.situacao not in ('C', 'P')"),
             QStringLiteral("   and i.situacao = 'A'"),
             QStringLiteral("   and t.situacao = 'A'"),
             QStringLiteral("   and t.id_linha_producao = :id_linha_producao"),
             QStringLiteral("   and t.data_programacao = :data"),
             kProcesso,
         }
      << controleProducao(QStringLiteral("nvl(p.utiliza_controle_producao, 0)"), QStringLiteral("in ('A', 'S')"))
      << QStringLiteral(" order by prioridade, prioridade_producao");
    return s;
}

QStringList sqlPrioridadeOP() {
    QStringList s{
        QStringLiteral("select /*PRG# 4902*/ to_char(t.id_tabela_pcp, '000000000') id_tabela_pcp,"),
        QStringLiteral("       t.prioridade,"),
        QStringLiteral("       nvl(trunc(i.Data_Etiqueta), trunc(SYSDATE)) data_ordem,"),
        QStringLiteral("       i.id_item_tabela_pcp,"),
        QStringLiteral("       decode(t.data_programacao, null, 1, 0) generica,"),
        QStringLiteral("       i.data_etiqueta,"),
        QStringLiteral("       t.descricao"),
        QStringLiteral("  from torva_pcp.tabela_pcp t"),
        QStringLiteral("  join torva_pcp.linha_producao lp on lp.id_linha_producao = t.id_linha_producao"),
        QStringLiteral("  join torva_pcp.item_tabela_pcp i on i.id_tabela_pcp = t.id_tabela_pcp"),
        QStringLiteral("  join torva_ven.produto pr on pr.sequencial_produto = i.sequencial_produto"),
        QStringLiteral("  left join torva_pcp.parametros p on p.codigo_empresa = lp.codigo_empresa"),
        QStringLiteral(" where i.situacao = 'A'"),
        QStringLiteral("   and t.situacao = 'A'"),
        QStringLiteral("   and pr.codigo_produto = :codigo_produto"),
        QStringLiteral("   and t.id_linha_producao = :id_linha_producao"),
        kProcesso,
        kTurno,
    };
    s << controleProducao(QStringLiteral("nvl(p.utiliza_controle_producao, 0)"), QStringLiteral("in ('A', 'S')"))
      << QStringLiteral(" order by t.prioridade, i.prioridade_producao, nvl(trunc(i.Data_Etiqueta), trunc(SYSDATE))");
    return s;
}

const QStringList kOrdemProducao{
    QStringLiteral("select t.id_tabela_pcp,"),
    QStringLiteral("       t.id_tabela_pcp || ' - ' || t.descricao descricao,"),
    QStringLiteral("       t.operacao,"),
    QStringLiteral("       it.id_item_tabela_pcp,"),
    QStringLiteral("       it.situacao,"),
    QStringLiteral("       it.codigo_produto,"),
    QStringLiteral("       it.prioridade_producao,"),
    QStringLiteral("       it.id_tabela_pcp id_tabela_pcp_item,"),
    QStringLiteral("       it.codigo_almoxarifado,"),
    QStringLiteral("       it.imprime_etiqueta_pallet,"),
    QStringLiteral("       it.id_layout_etiqueta_pallet,"),
    QStringLiteral("       it.quantidade_produzida_pallet,"),
    QStringLiteral("       it.unidade_produzida_pallet,"),
    QStringLiteral("       it.enderecar_automaticamente,"),
    QStringLiteral("       it.id_endereco_almoxarifado,"),
    QStringLiteral("       it.pallet_distinto,"),
    QStringLiteral("       it.exige_etiqueta_interna"),
    QStringLiteral("  from torva_pcp.tabela_pcp t"),
    QStringLiteral("  left join (select i.id_item_tabela_pcp,"),
    QStringLiteral("                    i.situacao,"),
    QStringLiteral("                    p.codigo_produto,"),
    QStringLiteral("                    i.prioridade_producao,"),
    QStringLiteral("                    i.id_tabela_pcp,"),
    QStringLiteral("                    m.codigo_almoxarifado,"),
    QStringLiteral("                    i.imprime_etiqueta_pallet,"),
    QStringLiteral("                    i.id_layout_etiqueta_pallet,"),
    QStringLiteral("                    i.quantidade_produzida_pallet,"),
    QStringLiteral("                    decode(i.unidade_produzida_pallet, 'C', 'Cx', 'Kg') unidade_produzida_pallet,"),
    QStringLiteral("                    nvl(i.enderecar_automaticamente, 0) enderecar_automaticamente,"),
    QStringLiteral("                    i.id_endereco_almoxarifado,"),
    QStringLiteral("                    i.pallet_distinto,"),
    QStringLiteral("                    da.exige_etiqueta_interna,"),
    QStringLiteral("                    l.permite_selecionar_op,"),
    QStringLiteral("                    row_number() over (order by t2.prioridade, i.prioridade_producao) ordem"),
    QStringLiteral("               from torva_pcp.item_tabela_pcp i"),
    QStringLiteral("               join torva_ven.produto p on p.sequencial_produto = i.sequencial_produto"),
    QStringLiteral("               join torva_mat.material m on m.codigo_material = p.codigo_material"),
    QStringLiteral("               join torva_pcp.tabela_pcp t2 on t2.id_tabela_pcp = i.id_tabela_pcp"),
    QStringLiteral("               join torva_pcp.linha_producao l on l.id_linha_producao = t2.id_linha_producao"),
    QStringLiteral("               left join torva_ven.ordem_venda ov on ov.id_ordem_venda = i.id_ordem_venda"),
    QStringLiteral("               left join torva_pec.destino_abate da on da.id_destino_abate = ov.id_destino_abate"),
    QStringLiteral("              where p.codigo_produto = :codigo_produto"),
    QStringLiteral("                and i.situacao <> 'C'"),
    QStringLiteral("                and i.id_tabela_pcp in (select cast(numero as integer) from torva.clausula_in where chave = 9)) it"),
    QStringLiteral("    on it.id_tabela_pcp = t.id_tabela_pcp"),
    QStringLiteral("   and (it.ordem = 1 or it.permite_selecionar_op = 1)"),
    // The scratch list's numbers as integers: an order is then found by its key, and the shift
    // check runs for the candidate orders only, not for every order the plant ever had.
    QStringLiteral(" where t.id_tabela_pcp in (select cast(numero as integer) from torva.clausula_in where chave = 9)"),
    kTurno,
    QStringLiteral(" order by t.prioridade"),
};

const QStringList kDetalhesProduto{
    QStringLiteral("select /*PRG# 4902*/ distinct"),
    QStringLiteral("       p.sequencial_produto, p.codigo_produto, p.descricao, p.codigo_barra, p.id_embalagem,"),
    QStringLiteral("       p.permite_peso_padrao, p.tipo_peso_padrao, p.especie_volume, p.tipo_classificacao,"),
    QStringLiteral("       p.utiliza_gancheira, p.tara_gancheira, p.tara_carretilha, p.valida_producao_peso_padrao,"),
    QStringLiteral("       p.variacao_peso_padrao_minimo, p.variacao_peso_padrao_maximo,"),
    QStringLiteral("       nvl(p.quantidade_embalagem, 0) quantidade_embalagem,"),
    QStringLiteral("       nvl(p.embalagem_individual, 0) embalagem_individual,"),
    QStringLiteral("       nvl(p.embalagem_coletiva, 0) embalagem_coletiva,"),
    QStringLiteral("       nvl(p.peso_liquido, 0) peso_liquido,"),
    QStringLiteral("       nvl(p.peso_bruto, 0) peso_bruto,"),
    QStringLiteral("       m.id_layout_exp,"),
    QStringLiteral("       l.origem,"),
    QStringLiteral("       op.id_tabela_pcp, op.id_item_tabela_pcp, op.data_producao, op.operacao, op.numero_lote,"),
    QStringLiteral("       op.operacao_lote, op.id_parametro_lote, op.data_etiqueta, op.data_abate, op.dias_congelamento, op.sexo,"),
    QStringLiteral("       nvl(op.id_ordem_venda_ordem, op.id_ordem_venda) id_ordem_venda,"),
    QStringLiteral("       nvl(op.qtd_minima_pecas, 0) qtd_minima_pecas,"),
    QStringLiteral("       nvl(op.qtd_maxima_pecas, 0) qtd_maxima_pecas,"),
    QStringLiteral("       nvl(op.limite_minimo_peso, 0) limite_minimo_peso,"),
    QStringLiteral("       nvl(op.limite_maximo_peso, 0) limite_maximo_peso,"),
    QStringLiteral("       nvl(op.tara_ordem_producao, 0) tara_ordem_producao,"),
    QStringLiteral("       nvl(op.quantidade_produzir, 0) + nvl(op.quantidade_produzir, 0) * nvl(op.tolerancia, 0) / 100 quantidade_produzir,"),
    QStringLiteral("       nvl(op.dias_validade, p.dias_validade) dias_validade,"),
    QStringLiteral("       nvl(op.tipo_unidade_medida, 'U') tipo_unidade_medida,"),
    QStringLiteral("       nvl(op.id_idioma, le.id_idioma) id_idioma,"),
    QStringLiteral("       decode(nvl(p.calcula_validade_sobre, 'E'), 'E',"),
    QStringLiteral("              op.data_etiqueta + nvl(op.dias_validade, p.dias_validade),"),
    QStringLiteral("              op.data_abate + nvl(op.dias_validade, p.dias_validade)) data_validade,"),
    QStringLiteral("       nvl(op.imprime_validade, 1) imprime_validade,"),
    QStringLiteral("       op.tara_embalagem tara_embalagem_Ordem,"),
    QStringLiteral("       case when nvl(p.peso_bruto, 0) = 0 then 0"),
    QStringLiteral("            when l.origem = 'T' then p.peso_bruto - p.peso_bruto * 0.9"),
    QStringLiteral("            when op.id_item_tabela_pcp is not null then"),
    QStringLiteral("                 nvl(op.limite_minimo_peso, p.peso_bruto - p.peso_bruto * nvl(op.percentual_variacao_embalagem, 0) / 100)"),
    QStringLiteral("            else p.peso_bruto - p.peso_bruto * 0.7 end limite_peso,"),
    QStringLiteral("       le.ativo,"),
    QStringLiteral("       nvl(op.lote_abate_etiqueta, 0) LOTE_ABATE_ETIQUETA,"),
    QStringLiteral("       case when op.operacao = 'P'"),
    QStringLiteral("             and (p.exige_etiqueta_interna = 1 or op.exige_etiqueta_interna_destino = 1) then 1"),
    QStringLiteral("            else 0 end EXIGE_ETIQUETA_INTERNA"),
    QStringLiteral("  from torva_ven.produto p"),
    QStringLiteral("  join torva_ven.linha l on l.id_linha = p.id_linha"),
    QStringLiteral("  join torva_mat.material m on m.codigo_material = p.codigo_material"),
    QStringLiteral("  left join torva_ven.layout_exp le on le.id_layout_exp = m.id_layout_exp"),
    QStringLiteral("  left join (select i.id_item_tabela_pcp, i.sequencial_produto, t.id_tabela_pcp, i.data_producao,"),
    QStringLiteral("                    t.operacao, pl.numero_lote, pl.operacao_lote, i.id_parametro_lote, i.data_etiqueta,"),
    QStringLiteral("                    i.data_abate, i.dias_congelamento, i.sexo, t.id_ordem_venda id_ordem_venda_ordem,"),
    QStringLiteral("                    i.id_ordem_venda, i.qtd_minima_pecas, i.qtd_maxima_pecas, i.limite_minimo_peso,"),
    QStringLiteral("                    i.limite_maximo_peso, i.tara_ordem_producao, i.quantidade_produzir, i.tolerancia,"),
    QStringLiteral("                    i.dias_validade, i.tipo_unidade_medida, i.id_idioma, i.imprime_validade, i.tara_embalagem,"),
    QStringLiteral("                    i.percentual_variacao_embalagem, t.origem, t.lote_abate_etiqueta,"),
    QStringLiteral("                    da.exige_etiqueta_interna exige_etiqueta_interna_destino"),
    QStringLiteral("               from torva_pcp.item_tabela_pcp i"),
    QStringLiteral("               left join torva_pcp.parametro_lote pl on pl.id_parametro_lote = i.id_parametro_lote"),
    QStringLiteral("               left join torva_pcp.tabela_pcp t on t.id_tabela_pcp = i.id_tabela_pcp"),
    QStringLiteral("                                               and t.id_tabela_pcp = :ordem_producao"),
    QStringLiteral("               left join torva_ven.ordem_venda ov on ov.id_ordem_venda = t.id_ordem_venda"),
    QStringLiteral("               left join torva_pec.destino_abate da on da.id_destino_abate = ov.id_destino_abate"),
    QStringLiteral("              where i.id_item_tabela_pcp = :id_item_tabela_pcp) op"),
    QStringLiteral("    on op.sequencial_produto = p.sequencial_produto"),
    QStringLiteral(" where p.codigo_produto = :codigo_produto"),
    QStringLiteral("   and nvl(op.origem, l.origem) = :origem"),
};

const QStringList kTara{
    QStringLiteral("select /*PRG# 4902*/ nvl(emb.utiliza_embalagem_plastica, 0) utiliza_embalagem_plastica,"),
    QStringLiteral("       nvl(emb.peso_embalagem_plastica, 0) peso_embalagem_plastica,"),
    QStringLiteral("       case when nvl(i.tara_ordem_producao, 0) <> 0 then i.tara_ordem_producao"),
    QStringLiteral("            else nvl(emb.peso, 0) end peso_embalagem,"),
    QStringLiteral("       nvl(p.quantidade_embalagem, 0) quantidade_embalagem,"),
    QStringLiteral("       nvl(p.embalagem_individual, 0) embalagem_individual,"),
    QStringLiteral("       nvl(p.embalagem_coletiva, 0) embalagem_coletiva,"),
    QStringLiteral("       nvl(i.tara_embalagem, 0) + nvl(i.tara_ordem_producao, 0) tara_embalagem_prg,"),
    QStringLiteral("       nvl(i.tara_embalagem,"),
    QStringLiteral("           torva_ven.peso_bruto_produto(p.sequencial_produto, 0, :p_qtd_pc, 1, i.tara_ordem_producao)"),
    QStringLiteral("           - case when nvl(i.tara_ordem_producao, 0) <> 0 then i.tara_ordem_producao"),
    QStringLiteral("                  else nvl(emb.peso, 0) end) tara_embalagem,"),
    QStringLiteral("       torva_ven.peso_bruto_produto(p.sequencial_produto, 0, :p_qtd_pc, 1, 0) tara_total"),
    QStringLiteral("  from torva_ven.produto p"),
    QStringLiteral("  left join torva_ven.embalagem emb on emb.id_embalagem = p.id_embalagem"),
    QStringLiteral("  left join torva_pcp.item_tabela_pcp i on i.sequencial_produto = p.sequencial_produto"),
    QStringLiteral("                                       and i.id_item_tabela_pcp = :id_item_tabela_pcp"),
    QStringLiteral(" where p.codigo_produto = :codigo_produto"),
};

const QStringList kLayoutOrdem{
    QStringLiteral("select decode(:layout_reprocesso, 'S', i.id_layout_exp_reprocesso, i.id_layout_exp) id_layout_exp,"),
    QStringLiteral("       decode(:layout_reprocesso, 'S', lr.ativo, l.ativo) ativo"),
    QStringLiteral("  from torva_pcp.item_tabela_pcp i"),
    QStringLiteral("  join torva_ven.produto p on p.sequencial_produto = i.sequencial_produto"),
    QStringLiteral("  left join torva_ven.layout_exp l on l.id_layout_exp = i.id_layout_exp"),
    QStringLiteral("  left join torva_ven.layout_exp lr on lr.id_layout_exp = i.id_layout_exp_reprocesso"),
    QStringLiteral(" where p.codigo_produto = :codigo_produto"),
    QStringLiteral("   and i.id_tabela_pcp = :id_tabela_pcp"),
    QStringLiteral("   and decode(:layout_reprocesso, 'S', i.id_layout_exp_reprocesso, i.id_layout_exp) is not null"),
};

const QStringList kLayout{
    QStringLiteral("SELECT M.ID_LAYOUT_EXP, LE.ID_IDIOMA, LE.ATIVO"),
    QStringLiteral("  FROM TORVA_VEN.PRODUTO P"),
    QStringLiteral("  JOIN TORVA_MAT.MATERIAL M ON M.CODIGO_MATERIAL = P.CODIGO_MATERIAL"),
    QStringLiteral("  LEFT JOIN TORVA_VEN.LAYOUT_EXP LE ON LE.ID_LAYOUT_EXP = M.ID_LAYOUT_EXP"),
    QStringLiteral(" WHERE P.CODIGO_PRODUTO = :CODIGO_PRODUTO"),
};

const QStringList kDestinoOP{
    QStringLiteral("select /*PRG# 4902*/ da.id_destino_abate,"),
    QStringLiteral("       da.sigla,"),
    QStringLiteral("       nvl(da.utiliza_separacao_lote, 0) utiliza_separacao_lote,"),
    QStringLiteral("       nvl(da.qtde_maxima_kg_lote, 0) qtde_maxima_kg_lote,"),
    QStringLiteral("       da.formatacao_lote,"),
    QStringLiteral("       nvl(da.tempo_parada_lote, 0) tempo_parada_lote,"),
    QStringLiteral("       nvl(da.coleta_primeira_caixa_lote, 0) coleta_primeira_caixa_lote,"),
    QStringLiteral("       nvl(da.coleta_aleatoria_caixa_lote, 0) coleta_aleatoria_caixa_lote,"),
    QStringLiteral("       nvl(da.qtde_caixa_coleta_lote, 0) qtde_caixa_coleta_lote,"),
    QStringLiteral("       nvl(da.coleta_ultima_caixa_lote, 0) coleta_ultima_caixa_lote,"),
    QStringLiteral("       nvl(da.utiliza_coleta_lote, 0) utiliza_coleta_lote,"),
    QStringLiteral("       nvl(da.controle_lote_por_op, 0) controle_lote_por_op,"),
    QStringLiteral("       g.id_familia,"),
    QStringLiteral("       decode(i.tipo_unidade_medida, 'P', nvl(i.quantidade_produzir, 0),"),
    QStringLiteral("              nvl(i.quantidade_produzir, 0) * nvl(p.peso_liquido, 0)) quantidade_produzir"),
    QStringLiteral("  from torva_pcp.item_tabela_pcp i"),
    QStringLiteral("  join torva_pcp.tabela_pcp t on t.id_tabela_pcp = i.id_tabela_pcp"),
    QStringLiteral("  join torva_ven.produto p on p.sequencial_produto = i.sequencial_produto"),
    QStringLiteral("  left join torva_pcp.grupo g on g.id_grupo = p.id_grupo"),
    QStringLiteral("  join torva_ven.ordem_venda ov on ov.id_ordem_venda = nvl(i.id_ordem_venda, t.id_ordem_venda)"),
    QStringLiteral("  join torva_pec.destino_abate da on da.id_destino_abate = ov.id_destino_abate"),
    QStringLiteral(" where i.id_tabela_pcp = :id_tabela_pcp"),
    QStringLiteral("   and i.sequencial_produto = :sequencial_produto"),
};

const QStringList kLoteSeparacao{
    QStringLiteral("select l.id_lote_separacao, l.codigo_empresa, l.data_lote, l.sequencial_produto, l.sequencia_lote,"),
    QStringLiteral("       nvl(l.peso_limite_lote, 0) peso_limite_lote, nvl(l.peso_produzido, 0) peso_produzido,"),
    QStringLiteral("       nvl(l.total_amostras, 0) total_amostras, l.situacao"),
    QStringLiteral("  from torva_pcp.lote_separacao l"),
    QStringLiteral(" where (:ID_LOTE_SEPARACAO = 0"),
    QStringLiteral("        and l.id_lote_separacao = (select max(x.id_lote_separacao)"),
    QStringLiteral("                                     from torva_pcp.lote_separacao x"),
    QStringLiteral("                                    where x.data_lote = :DATA_PRODUCAO"),
    QStringLiteral("                                      and x.sequencial_produto = :SEQUENCIAL_PRODUTO))"),
    QStringLiteral("    or l.id_lote_separacao = :ID_LOTE_SEPARACAO"),
};

const QStringList kPreEtiquetaQtdAmostra{
    QStringLiteral("select count(*) QTD_AMOSTRAS"),
    QStringLiteral("  from torva_pcp.pre_etiqueta pe"),
    QStringLiteral(" where pe.id_lote_separacao = :ID_LOTE_SEPARACAO"),
    QStringLiteral("   and pe.amostra = 'S'"),
};

const QStringList kPreEtiqueta{
    QStringLiteral("select pe.id_pre_etiqueta, pe.id_lote_separacao, pe.sequencia_etiqueta, pe.DATA_CRIACAO,"),
    QStringLiteral("       pe.amostra, pe.AMOSTRA_AUTOMATICA, pe.DATA_SEPARACAO_AMOSTRA, pe.USER_SEPARACAO_AMOSTRA,"),
    QStringLiteral("       pe.peso_liquido, pe.ultima_etiqueta_lote, ls.sequencia_lote, ls.peso_limite_lote,"),
    QStringLiteral("       ls.situacao situacao_lote, p.codigo_produto, p.descricao,"),
    QStringLiteral("       (select nvl(sum(x.peso_liquido), 0) from torva_pcp.pre_etiqueta x"),
    QStringLiteral("         where x.id_lote_separacao = pe.id_lote_separacao) TOTAL_PESO_LIQUIDO,"),
    QStringLiteral("       (select nvl(max(x.sequencia_etiqueta), 0) from torva_pcp.pre_etiqueta x"),
    QStringLiteral("         where x.id_lote_separacao = pe.id_lote_separacao) ULTIMA_SEQUENCIA,"),
    QStringLiteral("       (select count(*) from torva_pcp.pre_etiqueta x"),
    QStringLiteral("         where x.id_lote_separacao = pe.id_lote_separacao and x.amostra_automatica = 1) TOTAL_AMOSTRA_AUTOMATICA,"),
    QStringLiteral("       (select round(nvl(sum(x.peso_liquido), 0) / count(*), 2) from torva_pcp.pre_etiqueta x"),
    QStringLiteral("         where x.id_lote_separacao = pe.id_lote_separacao) MEDIA_PESO_LIQUIDO"),
    QStringLiteral("  from torva_pcp.pre_etiqueta pe"),
    QStringLiteral("  join torva_pcp.lote_separacao ls on ls.id_lote_separacao = pe.id_lote_separacao"),
    QStringLiteral("  join torva_ven.produto p on p.sequencial_produto = pe.sequencial_produto"),
    QStringLiteral(" where pe.sequencial_produto = :SEQUENCIAL_PRODUTO"),
    QStringLiteral("   and (:ID_PRE_ETIQUETA = 0 or pe.id_pre_etiqueta = :ID_PRE_ETIQUETA)"),
    QStringLiteral("   and (:ID_TABELA_PCP = 0 or pe.id_tabela_pcp = :ID_TABELA_PCP)"),
    // The lots of the production day, as the current lot is found: a night shift's boxes
    // after midnight belong to the day the shift began, not to their calendar day.
    QStringLiteral("   and ls.data_lote = :DATA_PRODUCAO and ls.sequencial_produto = :SEQUENCIAL_PRODUTO"),
    QStringLiteral(" order by pe.id_lote_separacao desc, pe.sequencia_etiqueta desc"),
};

const QStringList kBuscaOPAtiva{
    QStringLiteral("select t.ID_TABELA_PCP,"),
    QStringLiteral("       i.id_item_tabela_pcp,"),
    QStringLiteral("       nvl(p.peso_liquido, 0) peso_liquido,"),
    QStringLiteral("       nvl(da.qtde_maxima_kg_lote, 0)"),
    QStringLiteral("       - nvl((select sum(pe.peso_liquido) from torva_pcp.pre_etiqueta pe"),
    QStringLiteral("               where pe.id_tabela_pcp = t.id_tabela_pcp"),
    QStringLiteral("                 and pe.sequencial_produto = i.sequencial_produto"),
    QStringLiteral("                 and pe.id_lote_separacao is not null), 0) RESTANTE"),
    QStringLiteral("  from torva_pcp.tabela_pcp t"),
    QStringLiteral("  join torva_pcp.item_tabela_pcp i on i.id_tabela_pcp = t.id_tabela_pcp"),
    QStringLiteral("  join torva_ven.produto p on p.sequencial_produto = i.sequencial_produto"),
    QStringLiteral("  join torva_ven.ordem_venda ov on ov.id_ordem_venda = nvl(i.id_ordem_venda, t.id_ordem_venda)"),
    QStringLiteral("  join torva_pec.destino_abate da on da.id_destino_abate = ov.id_destino_abate"),
    QStringLiteral(" where i.sequencial_produto = :sequencial_produto"),
    QStringLiteral("   and t.situacao = 'A'"),
    QStringLiteral("   and t.id_linha_producao = :id_linha_producao"),
    QStringLiteral("   and da.id_destino_abate = :id_destino_abate"),
    QStringLiteral("   and t.data_programacao = :data_producao"),
    QStringLiteral("   and not exists (select 1 from torva_pcp.pre_etiqueta u"),
    QStringLiteral("                    where u.id_tabela_pcp = t.id_tabela_pcp"),
    QStringLiteral("                      and u.ultima_etiqueta_lote = 1)"),
    QStringLiteral(" order by t.prioridade, t.id_tabela_pcp"),
};

const QStringList kInsereLoteSeparacao{
    QStringLiteral("insert into torva_pcp.lote_separacao"),
    QStringLiteral("  (id_lote_separacao, codigo_empresa, data_lote, sequencial_produto, sequencia_lote,"),
    QStringLiteral("   peso_limite_lote, peso_produzido, total_amostras, situacao)"),
    QStringLiteral("values"),
    QStringLiteral("  (:ID_LOTE_SEPARACAO, :CODIGO_EMPRESA, :DATA_LOTE, :SEQUENCIAL_PRODUTO, :SEQUENCIA_LOTE,"),
    QStringLiteral("   :PESO_LIMITE_LOTE, :PESO_PRODUZIDO, :TOTAL_AMOSTRAS, :SITUACAO)"),
};

const QStringList kAlteraPreEtiqueta{
    QStringLiteral("update torva_pcp.pre_etiqueta"),
    QStringLiteral("   set peso_liquido = :PESO_LIQUIDO,"),
    QStringLiteral("       tara = :TARA,"),
    QStringLiteral("       pecas = :PECAS,"),
    QStringLiteral("       id_lote_separacao = :ID_LOTE_SEPARACAO,"),
    QStringLiteral("       data_criacao = :DATA_CRIACAO,"),
    QStringLiteral("       sequencia_etiqueta = :SEQUENCIA_ETIQUETA,"),
    QStringLiteral("       amostra = :AMOSTRA,"),
    QStringLiteral("       amostra_automatica = :AMOSTRA_AUTOMATICA,"),
    QStringLiteral("       user_separacao_amostra = :USER_SEPARACAO_AMOSTRA,"),
    QStringLiteral("       data_separacao_amostra = :DATA_SEPARACAO_AMOSTRA,"),
    QStringLiteral("       ultima_etiqueta_lote = :ULTIMA_ETIQUETA_LOTE,"),
    QStringLiteral("       id_tabela_pcp = :id_tabela_pcp"),
    QStringLiteral(" where id_pre_etiqueta = :ID_PRE_ETIQUETA"),
};

const QStringList kInsereLoteEntrada{
    QStringLiteral("insert into torva_pcp.lote_entrada"),
    QStringLiteral("  (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso, tipo_movimento,"),
    QStringLiteral("   especie_movimento, data_validade, quantidade, tipo_embalagem, tara_total, estorno, segunda_via,"),
    QStringLiteral("   reprocessamento, reimpressao, producao, liberado, codigo_almoxarifado, tara_embalagem, tara_caixa,"),
    QStringLiteral("   data_etiqueta, usuario_criacao, id_idioma, data_impressa, sexo, origem, nome_terminal,"),
    QStringLiteral("   id_tabela_pcp, id_item_tabela_pcp, id_parametro_lote, id_linha_producao, codigo_sif,"),
    QStringLiteral("   utiliza_processo_producao, peso_recipiente, qtde_vara, tara_total_vara, id_ordem_venda,"),
    QStringLiteral("   data_abate, peso_padrao_real, id_processo)"),
    QStringLiteral("values"),
    QStringLiteral("  (:id_lote_entrada, :numero_caixa, :data_producao, :sequencial_produto, :peso, :tipo_movimento,"),
    QStringLiteral("   :especie_movimento, :data_validade, :quantidade, :tipo_embalagem, :tara_total, 0, 0,"),
    QStringLiteral("   :reprocessamento, :reimpressao, 1, 0, :codigo_almoxarifado, :tara_embalagem, :tara_caixa,"),
    QStringLiteral("   :data_etiqueta, user, :id_idioma, :data_impressa, :sexo, :origem, :nome_terminal,"),
    QStringLiteral("   :id_tabela_pcp, :id_item_tabela_pcp, :id_parametro_lote, :id_linha_producao, :codigo_sif,"),
    QStringLiteral("   0, 0, 0, 0, :id_ordem_venda,"),
    QStringLiteral("   :data_abate, :peso_padrao_real, :id_processo)"),
};

}  // namespace

void TF_ProducaoAutomatizada::ConfiguraConsultasCiclo() {
    Q_OrdemProducaoDefault.setSql(sqlOrdemProducaoDefault());
    Q_OrdemProducaoDefault.paramByName(QStringLiteral("data")).setDataType(db::FieldType::DateTime);
    Q_Prioridade_OP.setSql(sqlPrioridadeOP());
    Q_OrdemProducao.setSql(kOrdemProducao);
    Q_DetalhesProduto.setSql(kDetalhesProduto);
    Q_Tara.setSql(kTara);
    Q_Layout_Ordem.setSql(kLayoutOrdem);
    Q_Layout.setSql(kLayout);
    // The label job counts the raw material left to an item the same way.
    Q_ValidarEtiqueta.setSql(labels::SqlPecasRestantes());
    Q_DestinoOP.setSql(kDestinoOP);
    Q_LoteSeparacao.setSql(kLoteSeparacao);
    Q_PreEtiquetaQtdAmostra.setSql(kPreEtiquetaQtdAmostra);
    Q_PreEtiqueta.setSql(kPreEtiqueta);
    Q_BuscaOPAtiva.setSql(kBuscaOPAtiva);
    Q_InsereLoteSeparacao.setSql(kInsereLoteSeparacao);
    Q_AlteraPreEtiqueta.setSql(kAlteraPreEtiqueta);
    Q_InsereLoteEntrada.setSql(kInsereLoteEntrada);
}

}  // namespace station
