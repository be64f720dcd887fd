// The screen's queries and the templates the reader thread clones.
#include "station/U_ProducaoAutomatizada.h"

namespace station {
namespace {

// Columns of a line, as the screen's line list and the reader thread's line check read them.
const QStringList kColunasLinha{
    QStringLiteral("       l.id_linha_producao,"),
    QStringLiteral("       l.codigo_empresa,"),
    QStringLiteral("       l.descricao,"),
    QStringLiteral("       l.codigo_almoxarifado_producao,"),
    QStringLiteral("       l.FORNECEDOR_ESTEIRA_AUTOMAT,"),
    QStringLiteral("       l.UTILIZA_ESTEIRA_AUTOMATIZADA,"),
    QStringLiteral("       l.ID_LAYOUT_PRE_ETQ_PRODUTO,"),
    QStringLiteral("       l.ID_LAYOUT_PRE_ETQ_QUANTIDADE LAYOUT_PRE_ETQ_QUANTIDADE,"),
    QStringLiteral("       l.TIPO_PROCESSO,"),
    QStringLiteral("       l.CODIGO_FABRICA,"),
    QStringLiteral("       l.DESATIVAR_CONTROLE_PC_PRODUZ,"),
    QStringLiteral("       l.PERMITE_SELECIONAR_OP,"),
    QStringLiteral("       l.LOTE_ABATE_ETIQUETA_OP_DESTINO,"),
    QStringLiteral("       l.INFORMAR_QTDE_PECAS,"),
    QStringLiteral("       l.POSSUI_ETAPAS_PRODUCAO,"),
    QStringLiteral("       l.LOCALIZA_OP_SAID_PROD_CODBARRA,"),
    QStringLiteral("       l.IDENTIFICA_PRODUTO_PRODUZIR,"),
    QStringLiteral("       l.PERMITE_ALT_DT_IMPRES_SD_PRD,"),
    QStringLiteral("       l.ID_LAYOUT_ETQ_ENTRADA_DESOSSA,"),
    QStringLiteral("       l.ID_LAYOUT_PRE_ETQ_ERRO,"),
    QStringLiteral("       l.IMPRIME_ETIQUETA_ERRO,"),
    QStringLiteral("       l.timeout_pesagem,"),
    QStringLiteral("       l.host_automatizacao,"),
    QStringLiteral("       l.port_automatizacao"),
};

// The lines the session's user may run: active, on the automated conveyor, of a
// permitted company and assigned to the user.
const QStringList kLinhasDoUsuario{
    QStringLiteral("  from torva_pcp.linha_producao l"),
    QStringLiteral("  join torva_fis.empresa e on e.codigo_empresa = l.codigo_empresa"),
    QStringLiteral("  join torva_pcp.usuario_linha_producao u on u.id_linha_producao = l.id_linha_producao"),
    QStringLiteral(" where l.ativa = 1"),
    QStringLiteral("   and l.utiliza_esteira_automatizada = 1"),
    QStringLiteral("   and l.codigo_empresa in (select ep.codigo_empresa"),
    QStringLiteral("                              from torva.empresas_permitidas ep"),
    QStringLiteral("                             where ep.usuario = trim(user))"),
    QStringLiteral("   and u.usuario = trim(user)"),
};

// Builds the line list as a union of one made-up row from dual, id 0 and description 'TODAS', with
// the lines the session's user may run. Id 0 is the value that lifts the line filter in
// kMainTable, so choosing this row shows the records of all lines. The user is taken from the
// database session through trim(user), so there is no parameter to bind and the result changes
// with the login.
QStringList sqlEmpresa() {
    // The union pairs columns by position, not by name, so these 24 entries must stay in the same
    // number and order as kColunasLinha: the 7000 in 22nd place stands where the lines give
    // l.timeout_pesagem. The result takes its field names from this first select, which is why
    // every literal and null carries an alias. A column added to kColunasLinha needs its
    // counterpart here, or the server rejects the statement.
    QStringList s{
        QStringLiteral("select 0 id_linha_producao,"),
        QStringLiteral("       1 codigo_empresa,"),
        QStringLiteral("       'TODAS' descricao,"),
        QStringLiteral("       null codigo_almoxarifado_producao,"),
        QStringLiteral("       null FORNECEDOR_ESTEIRA_AUTOMAT,"),
        QStringLiteral("       1 UTILIZA_ESTEIRA_AUTOMATIZADA,"),
        QStringLiteral("       null ID_LAYOUT_PRE_ETQ_PRODUTO,"),
        QStringLiteral("       null LAYOUT_PRE_ETQ_QUANTIDADE,"),
        QStringLiteral("       null TIPO_PROCESSO,"),
        QStringLiteral("       null CODIGO_FABRICA,"),
        QStringLiteral("       null DESATIVAR_CONTROLE_PC_PRODUZ,"),
        QStringLiteral("       null PERMITE_SELECIONAR_OP,"),
        QStringLiteral("       null LOTE_ABATE_ETIQUETA_OP_DESTINO,"),
        QStringLiteral("       null INFORMAR_QTDE_PECAS,"),
        QStringLiteral("       null POSSUI_ETAPAS_PRODUCAO,"),
        QStringLiteral("       null LOCALIZA_OP_SAID_PROD_CODBARRA,"),
        QStringLiteral("       null IDENTIFICA_PRODUTO_PRODUZIR,"),
        QStringLiteral("       null PERMITE_ALT_DT_IMPRES_SD_PRD,"),
        QStringLiteral("       null ID_LAYOUT_ETQ_ENTRADA_DESOSSA,"),
        QStringLiteral("       null ID_LAYOUT_PRE_ETQ_ERRO,"),
        QStringLiteral("       1 IMPRIME_ETIQUETA_ERRO,"),
        QStringLiteral("       7000 timeout_pesagem,"),
        QStringLiteral("       null host_automatizacao,"),
        QStringLiteral("       null port_automatizacao"),
        QStringLiteral("  from dual"),
        QStringLiteral("union"),
        QStringLiteral("select"),
    };
    // The order by closes the whole union, where the alias l no longer exists, so it must name the
    // output column descricao without a prefix. 'TODAS' gets no special place and sorts by its
    // text among the descriptions: it comes after a line called 'SALA 1' and before one called
    // 'ZONA 2'.
    s << kColunasLinha << kLinhasDoUsuario << QStringLiteral(" order by descricao");
    return s;
}

// Selects, from the same set of lines the user may run, those of a single conveyor supplier, with
// just the identification, weighing timeout, host and port. It has no parameters and does not
// include the 'TODAS' row, so each row returned is a real line. An empty result means that the
// user has no active, automated line of that supplier.
QStringList sqlValidaTodasLinhasAplipack() {
    QStringList s{
        QStringLiteral("select l.id_linha_producao,"),
        QStringLiteral("       l.codigo_empresa,"),
        QStringLiteral("       l.descricao,"),
        QStringLiteral("       l.timeout_pesagem,"),
        QStringLiteral("       l.host_automatizacao,"),
        QStringLiteral("       l.port_automatizacao"),
    };
    // kLinhasDoUsuario ends inside its where clause, so a further condition can be appended as
    // another "and", but it has to come before the order by. A line whose supplier is null does
    // not satisfy the equality and is left out.
    s << kLinhasDoUsuario << QStringLiteral("   and l.fornecedor_esteira_automat = 'Aplipack'")
      << QStringLiteral(" order by l.descricao");
    return s;
}

// Reads one line by id with the same columns and the same user conditions as the list from
// sqlEmpresa, so code that reads fields by name can work with either result. It returns no row
// once the line is deactivated, taken off the automated conveyor or no longer assigned to the
// user, even if the screen listed it earlier. The 'TODAS' row is not part of this query.
QStringList sqlLinhaProducao() {
    QStringList s{QStringLiteral("select")};
    // The last entry of kColunasLinha has no trailing comma and kLinhasDoUsuario starts at "from",
    // so the two must be joined in this order. Both are shared constants: appending copies their
    // entries into the local list and leaves them as they were for the other statements.
    s << kColunasLinha << kLinhasDoUsuario << QStringLiteral("   and l.id_linha_producao = :id_linha_producao");
    return s;
}

// General settings of one company. The joins to parametro_numero_etiqueta and empresa are inner,
// so a company lacking a row in either one gets no settings at all, while a missing row in
// torva_pec.parametros only makes habilitado_ue 0. Both hours come as zero-padded 24-hour text, so
// they order correctly as strings: '06:30' is before '14:05'. hora_transacao is the server's clock
// at the moment the query ran and grows stale until it runs again.
const QStringList kParametros{
    QStringLiteral("select nvl(to_char(p.producao), '') producao,"),
    QStringLiteral("       nvl(to_char(p.reprocessamento), '') reprocessamento,"),
    QStringLiteral("       nvl(to_char(p.reclassificacao), '') reclassificacao,"),
    QStringLiteral("       p.miudos,"),
    QStringLiteral("       p.desossa,"),
    QStringLiteral("       to_char(p.hora_inicio_dia, 'HH24:MI') hora_inicio_dia,"),
    QStringLiteral("       to_char(sysdate, 'HH24:MI') hora_transacao,"),
    QStringLiteral("       p.atualiza_tara_embalagem,"),
    QStringLiteral("       p.informar_layout_reprocesso,"),
    QStringLiteral("       p.impressao_automatica_producao,"),
    QStringLiteral("       p.impressao_automatica_miudos,"),
    QStringLiteral("       p.impressao_automatica_tendal,"),
    QStringLiteral("       p.sql_carne_com_osso,"),
    QStringLiteral("       p.utiliza_estocagem_producao,"),
    QStringLiteral("       p.utiliza_estocagem_miudos,"),
    QStringLiteral("       p.tipo_mov_industrializado,"),
    QStringLiteral("       p.tara_carretilha,"),
    QStringLiteral("       p.tara_gancheira,"),
    QStringLiteral("       p.desmontar_pallet_ler_etq_exp,"),
    QStringLiteral("       nvl(pp.habilitado_ue, 0) habilitado_ue,"),
    QStringLiteral("       p.imprime_lote_abate_testeira,"),
    QStringLiteral("       p.utiliza_controle_paradas,"),
    QStringLiteral("       p.id_motivo_estorno,"),
    QStringLiteral("       pne.imprime_empresa,"),
    QStringLiteral("       e.sif"),
    QStringLiteral("  from torva_pcp.parametros p"),
    QStringLiteral("  join torva_pcp.parametro_numero_etiqueta pne on pne.codigo_empresa = p.codigo_empresa"),
    QStringLiteral("  join torva_fis.empresa e on e.codigo_empresa = p.codigo_empresa"),
    QStringLiteral("  left join torva_pec.parametros pp on pp.codigo_empresa = p.codigo_empresa"),
    QStringLiteral(" where p.codigo_empresa = :codigo_empresa"),
};

// Steps of a line whose output weighing is 'M', in sequence. The filter means DESCRICAO_SAIDA
// reads 'Manual' on every row; for the input, any code other than 'A', null included, also reads
// 'Manual'. POSSUI_PROCESSO_IRMAO is a count, not a flag, and it covers the step itself along with
// steps of the same line that the filter leaves out: 1 is a step alone in its group, 2 a step with
// one companion, and 0 a step whose agrupar is null.
const QStringList kProcesso{
    QStringLiteral("select lpp.ID_LINHA_PRODUCAO_PROCESSO,"),
    QStringLiteral("       lpp.ID_LINHA_PRODUCAO,"),
    QStringLiteral("       lpp.ID_PROCESSO,"),
    QStringLiteral("       pr.descricao DESCRICAO_PROCESSO,"),
    QStringLiteral("       lpp.SEQUENCIA,"),
    QStringLiteral("       lpp.PESAGEM_ENTRADA,"),
    QStringLiteral("       decode(lpp.pesagem_entrada, 'A', 'Automática', 'Manual') DESCRICAO_ENTRADA,"),
    QStringLiteral("       decode(lpp.pesagem_saida, 'A', 'Automática', 'Manual') DESCRICAO_SAIDA,"),
    QStringLiteral("       lpp.PESAGEM_SAIDA,"),
    QStringLiteral("       lpp.AGRUPAR,"),
    QStringLiteral("       lpp.IMPRIMIR_ETIQUETA,"),
    QStringLiteral("       lpp.CODIGO_ALMOXARIFADO,"),
    QStringLiteral("       (select count(*)"),
    QStringLiteral("          from torva_pcp.linha_producao_processo irmao"),
    QStringLiteral("         where irmao.id_linha_producao = lpp.id_linha_producao"),
    QStringLiteral("           and irmao.agrupar = lpp.agrupar) POSSUI_PROCESSO_IRMAO"),
    QStringLiteral("  from torva_pcp.linha_producao_processo lpp"),
    QStringLiteral("  join torva_pcp.processo pr on pr.id_processo = lpp.id_processo"),
    QStringLiteral(" where lpp.id_linha_producao = :ID_LINHA_PRODUCAO"),
    QStringLiteral("   and lpp.pesagem_saida = 'M'"),
    QStringLiteral(" order by lpp.SEQUENCIA"),
};

// The day's records of a line (0: every line): a record with a pre-label the plant knows,
// written by the station itself, with its box, pre-label and product; a record without a
// pre-label with nulls in their place. A record whose pre-label the plant does not know is
// not shown, nor counted in the buffer.
// A refresh costs the buffer, not the day's boxes: the day's log rows are sorted newest
// first on their own (an ordered subquery, which the server neither merges nor filters
// inside), the pre-label check runs on them one at a time until the buffer is full, and only
// the buffer's rows are joined.
const QStringList kMainTable{
    QStringLiteral("select reg.id_producao_automatica,"),
    QStringLiteral("       to_char(reg.id_pre_etiqueta) id_pre_etiqueta,"),
    QStringLiteral("       reg.id_linha_producao,"),
    QStringLiteral("       reg.data_criacao,"),
    QStringLiteral("       reg.mensagem_erro mensagem,"),
    QStringLiteral("       le.data_etiqueta,"),
    QStringLiteral("       case when pe.id_pre_etiqueta is not null then nvl(le.id_tabela_pcp, reg.id_tabela_pcp) end op,"),
    QStringLiteral("       le.numero_caixa,"),
    QStringLiteral("       decode(nvl(p.tara_producao, 0), 0, le.tara_total, p.tara_producao) tara,"),
    QStringLiteral("       le.peso + decode(nvl(p.tara_producao, 0), 0, le.tara_total, p.tara_producao) peso,"),
    QStringLiteral("       nvl(le.peso, pe.peso_liquido) peso_liquido,"),
    QStringLiteral("       p.codigo_produto,"),
    QStringLiteral("       p.descricao descproduto,"),
    QStringLiteral("       le.quantidade qtd_pecas,"),
    QStringLiteral("       reg.etiqueta_impressa"),
    QStringLiteral("  from (select dia.*"),
    QStringLiteral("          from (select pa.id_producao_automatica, pa.id_pre_etiqueta, pa.origem_automatica,"),
    QStringLiteral("                       pa.id_linha_producao, pa.data_criacao, pa.mensagem_erro, pa.id_lote_entrada,"),
    QStringLiteral("                       pa.id_tabela_pcp, pa.etiqueta_impressa"),
    QStringLiteral("                  from torva_pcp.producao_automatica pa"),
    QStringLiteral("                 where pa.data_criacao >= trunc(:data_criacao) and pa.data_criacao < trunc(:data_criacao) + 1"),
    QStringLiteral("                   and (:id_linha_producao = 0 or pa.id_linha_producao = :id_linha_producao)"),
    QStringLiteral("                 order by pa.id_producao_automatica desc) dia"),
    QStringLiteral("         where dia.id_pre_etiqueta is null"),
    QStringLiteral("            or dia.origem_automatica = 1"),
    QStringLiteral("               and exists (select 1"),
    QStringLiteral("                             from torva_pcp.pre_etiqueta pe"),
    QStringLiteral("                             join torva_ven.produto p on p.sequencial_produto = pe.sequencial_produto"),
    QStringLiteral("                            where pe.id_pre_etiqueta = dia.id_pre_etiqueta)"),
    QStringLiteral("         order by dia.id_producao_automatica desc"),
    QStringLiteral("         fetch first %1 rows only) reg").arg(kRegistrosGrade),
    QStringLiteral("  left join torva_pcp.pre_etiqueta pe on pe.id_pre_etiqueta = reg.id_pre_etiqueta"),
    QStringLiteral("  left join torva_ven.produto p on p.sequencial_produto = pe.sequencial_produto"),
    QStringLiteral("  left join torva_pcp.lote_entrada le on le.id_lote_entrada = reg.id_lote_entrada and pe.id_pre_etiqueta is not null"),
    QStringLiteral(" order by reg.id_producao_automatica desc"),
};

// The workstation's device row with its default scale item.
const QStringList kParametrosProducao{
    QStringLiteral("SELECT /*ROTINASBALANCA*/ PB.*,"),
    QStringLiteral("       PBI.ID_PARAMETRO_BALANCA_ITEM,"),
    QStringLiteral("       PBI.ID_BALANCA,"),
    QStringLiteral("       PBI.DESCRICAO_BALANCA,"),
    QStringLiteral("       PBI.PADRAO,"),
    QStringLiteral("       PBI.COMUNICACAO,"),
    QStringLiteral("       PBI.IP,"),
    QStringLiteral("       PBI.IP_PORTA,"),
    QStringLiteral("       PBI.DETECTAR_PORTA_SERIAL,"),
    QStringLiteral("       PBI.TAMANHO_BUFFER,"),
    QStringLiteral("       PBI.PORTA PORTA_ITEM,"),
    QStringLiteral("       B.NOME_MODELO_BALANCA,"),
    QStringLiteral("       B.ROTINA"),
    QStringLiteral("  FROM TORVA_PCP.PARAMETRO_BALANCA PB"),
    QStringLiteral("  LEFT JOIN TORVA_PCP.PARAMETRO_BALANCA_ITEM PBI ON PBI.ID_PARAMETRO_BALANCA = PB.ID_PARAMETRO_BALANCA"),
    QStringLiteral("  LEFT JOIN TORVA_PCP.BALANCA B ON B.ID_BALANCA = PBI.ID_BALANCA"),
    QStringLiteral(" WHERE PB.ESTACAO = :NOME_ESTACAO"),
    QStringLiteral("   AND PB.CODIGO_EMPRESA = :CODIGO_EMPRESA"),
    QStringLiteral("   AND NVL(PBI.PADRAO, 1) = 1"),
};

// PLC settings come from the station's device row in parametro_balanca, the table that also heads
// the scale settings. Scale items are not joined, so the settings are found whether or not the
// station has a default scale. The station parameter is called :estacao here but :NOME_ESTACAO in
// the scale queries, so code that fills them must use the name belonging to each one.
const QStringList kParametrosPLC{
    QStringLiteral("select plc_comunicacao,"),
    QStringLiteral("       plc_tag_server,"),
    QStringLiteral("       plc_tag_identificador,"),
    QStringLiteral("       plc_tag_read_item1,"),
    QStringLiteral("       plc_tag_write_item1"),
    QStringLiteral("  from torva_pcp.parametro_balanca"),
    QStringLiteral(" where codigo_empresa = :codigo_empresa"),
    QStringLiteral("   and estacao = :estacao"),
};

// The station's default scale items. INDICE is the position of the item's port
// among the station's ports (serial port, else address and network port).
const QStringList kBalanca{
    QStringLiteral("select i.DESCRICAO_BALANCA, i.ID_BALANCA, i.ID_PARAMETRO_BALANCA_ITEM, i.PORTA,"),
    QStringLiteral("       i.ID_PARAMETRO_BALANCA, i.INDICE, i.PADRAO, i.CODIGO_EMPRESA, i.NOME_MODELO_BALANCA"),
    QStringLiteral("  from (select pbi.descricao_balanca, pbi.id_balanca, pbi.id_parametro_balanca_item, pbi.porta,"),
    QStringLiteral("               pbi.id_parametro_balanca, pbi.padrao, pb.codigo_empresa, b.nome_modelo_balanca,"),
    QStringLiteral("               dense_rank() over (order by pbi.porta nulls last, pbi.ip_porta nulls last,"),
    QStringLiteral("                                           pbi.ip nulls last) - 1 indice"),
    QStringLiteral("          from torva_pcp.parametro_balanca_item pbi"),
    QStringLiteral("          join torva_pcp.parametro_balanca pb on pb.id_parametro_balanca = pbi.id_parametro_balanca"),
    QStringLiteral("          left join torva_pcp.balanca b on b.id_balanca = pbi.id_balanca"),
    QStringLiteral("         where pb.codigo_empresa = :CODIGO_EMPRESA"),
    QStringLiteral("           and pb.estacao = :NOME_ESTACAO) i"),
    QStringLiteral(" where i.PADRAO = 1"),
    QStringLiteral(" order by i.PADRAO desc"),
};

// One row per serial port of the station's scale items, numbered from 0.
const QStringList kListaBalanca{
    QStringLiteral("select row_number() over (order by pbi.porta nulls last) - 1 INDICE,"),
    QStringLiteral("       pbi.PORTA,"),
    QStringLiteral("       min(pbi.id_parametro_balanca_item) ID_PARAMETRO_BALANCA_ITEM"),
    QStringLiteral("  from torva_pcp.parametro_balanca_item pbi"),
    QStringLiteral("  join torva_pcp.parametro_balanca pb on pb.id_parametro_balanca = pbi.id_parametro_balanca"),
    QStringLiteral(" where pb.codigo_empresa = :CODIGO_EMPRESA"),
    QStringLiteral("   and pb.estacao = :NOME_ESTACAO"),
    QStringLiteral(" group by pbi.porta"),
    QStringLiteral(" order by pbi.porta nulls last"),
};

// The station log row; data_criacao and usuario_criacao come from the server. A box's
// row starts with etiqueta_impressa 0 (its label is printed after the row is written);
// other rows leave it null.
const QStringList kInsereProducaoAutomatica{
    QStringLiteral("insert into torva_pcp.producao_automatica"),
    QStringLiteral("  (id_producao_automatica, id_linha_producao, id_pre_etiqueta, id_lote_entrada, data_producao,"),
    QStringLiteral("   data_criacao, usuario_criacao, string_plc, mensagem_erro, id_tabela_pcp, etiqueta_impressa)"),
    QStringLiteral("values"),
    QStringLiteral("  (:id_producao_automatica, :id_linha_producao, :id_pre_etiqueta, :id_lote_entrada, :data_producao,"),
    QStringLiteral("   sysdate, user, :string_plc, :mensagem_erro, :id_tabela_pcp, :etiqueta_impressa)"),
};

// The same records older than a given one, for the grid's next buffer as it scrolls back.
QStringList sqlMainTableAnteriores() {
    // Derives the text from kMainTable, so a change to its columns or joins reaches both queries
    // and their rows keep the same shape. Paging goes by id and not by a row offset, so boxes
    // recorded while the user scrolls do not shift the pages. The comparison is strict: when 500
    // is the last id shown, the next buffer starts at the highest qualifying id below 500, and no
    // row appears twice.
    QStringList sql;
    for (const QString& linha : kMainTable) {
        sql << linha;
        // The leading colon matters: many lines mention id_linha_producao, but a single entry of
        // kMainTable holds the parameter. The condition therefore goes in once, inside the
        // innermost subquery, where the alias pa is visible and before its order by. Being there,
        // it acts ahead of the "fetch first", so the buffer is filled with older rows; applied
        // outside, it would only filter the newest ones. Splitting that entry over two lines that
        // both hold the parameter, or renaming it, breaks this.
        if (linha.contains(QLatin1StringView(":id_linha_producao")))
            sql << QStringLiteral("   and pa.id_producao_automatica < :id_anterior");
    }
    return sql;
}

}  // namespace

// Gives the queries their texts and declares the parameter types of the two grid queries. Nothing
// is opened and no value is bound here, so company, station, line and date must be supplied before
// a query is run. Each text is set before any parameter of that query is looked up by name, and
// that order must be kept.
void TF_ProducaoAutomatizada::ConfiguraConsultas() {
    Q_Empresa.setSql(sqlEmpresa());
    Q_ValidaTodasLinhasAplipack.setSql(sqlValidaTodasLinhasAplipack());
    Q_Parametros.setSql(kParametros);
    Q_Processo.setSql(kProcesso);
    // The tare is the product's tara_producao, or the box's tara_total when that is null or 0, and
    // the gross weight adds it to the box's net weight. With a box of 20, tara_producao 0 and
    // tara_total 1.5, the row shows tara 1.5, peso 21.5 and peso_liquido 20. With no box row, peso
    // is null and peso_liquido falls back to the pre-label's weight. In the subquery's filter
    // "and" binds tighter than "or", so origem_automatica is only tested for records that have a
    // pre-label.
    MainTable.setSql(kMainTable);
    MainTableAnteriores.setSql(sqlMainTableAnteriores());
    // Set outside the loop below because this parameter exists only in the text for older records.
    MainTableAnteriores.paramByName(QStringLiteral("id_anterior")).setDataType(db::FieldType::Integer);
    // The grid reads a buffer at a time: reading the whole day after every box would cost
    // more with each box.
    for (db::TQuery* q : {&MainTable, &MainTableAnteriores}) {
        // The server's trunc takes numbers as well as dates, so the declared type settles which
        // one is meant. The text truncates the value itself, so any time of day will do: 14:30
        // selects from 00:00 of that day up to, but not including, 00:00 of the next.
        q->paramByName(QStringLiteral("data_criacao")).setDataType(db::FieldType::DateTime);
        // A value of 0 makes the first half of the condition true for every record; any other
        // value, such as 7, keeps only the records of that line.
        q->paramByName(QStringLiteral("id_linha_producao")).setDataType(db::FieldType::Integer);
        // The same constant fills the "fetch first" in the text, so the query object's limit and
        // the server's agree; change the constant rather than either use of it.
        q->setMaxRows(kRegistrosGrade);
    }
    // A station without scale items still returns its device row, with the item columns null,
    // because the joins are outer and NVL turns the missing PADRAO into 1. A station that has
    // items, none of them default or with a null PADRAO, returns no row.
    Q_ParametrosProducao.setSql(kParametrosProducao);
    Q_ParametrosPLC.setSql(kParametrosPLC);
    Q_LinhaProducao.setSql(sqlLinhaProducao());
    // INDICE is ranked over all the station's items before the outer filter keeps the default
    // ones, so a default item on COM2 has 1 even when the item on COM1 is not default. Items
    // sharing a port share the number. Moving PADRAO = 1 into the inner query would renumber the
    // ports.
    Q_Balanca.setSql(kBalanca);
    // Grouping happens before the numbering, so two items on COM1 and one on COM2 give two rows, 0
    // and 1. Both scale queries sort null ports last, which keeps network items from shifting the
    // numbers of the serial ports.
    Q_ListaBalanca.setSql(kListaBalanca);
    // The caller supplies the id, and since the grid sorts and pages by it, later records need
    // higher ids to appear as newer. The grid picks its day by data_criacao, the server's clock,
    // not by the data_producao bound here. origem_automatica is not among the inserted columns, so
    // the database determines it, and a record with a pre-label is shown only when it is 1.
    Q_InsereProducao_Automatica.setSql(kInsereProducaoAutomatica);
    ConfiguraConsultasCiclo();
}

}  // namespace station
