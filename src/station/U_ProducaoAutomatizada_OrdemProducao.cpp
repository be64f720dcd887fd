// Which production order a box belongs to, and with it the product's limits, dates and tares.
#include "platform/Error.h"
#include "session/U_Datamodule_Library.h"
#include "station/U_ProducaoAutomatizada.h"
#include "station/U_ProducaoAutomatizada_Regras.h"
#include "station/U_ProducaoAutomatizada_Thread.h"

#include <QLocale>
#include <deque>
#include <vector>

namespace station {

using namespace session;

namespace {

bool temLinha(const db::TQuery& q) { return q.active() && !q.isEmpty(); }

/// The candidate orders of a choosing query, in its order, under scratch key 9, and the order
/// query that reads them, made ready: written and read in one round trip.
void ListaCandidatasEAbre(db::TQuery& q, db::TQuery& ordem) {
    std::deque<db::TQuery> escritas(1);
    PreparaLimpaClausulaIn(escritas.front(), 9);
    for (q.first(); !q.eof(); q.next()) {
        const db::TField f = q.fieldByName(QStringLiteral("id_tabela_pcp"));
        if (!f.isNull()) PreparaInsereClausulaIn(escritas.emplace_back(), 9, db::Variant(NumeroOuZero(f.asString())));
    }
    q.first();
    std::vector<db::Together> grupo;
    for (db::TQuery& e : escritas) grupo.push_back({e, db::Together::ExecSql});
    grupo.push_back({ordem});
    db::runTogether(grupo);
}

platform::DateTime DiaProducaoAtual(db::TQuery& parametros, const platform::DateTime& agora) {
    const bool p = temLinha(parametros);
    return DiaProducao(agora,
                       p ? parametros.fieldByName(QStringLiteral("hora_inicio_dia")).asString() : QString(),
                       p ? parametros.fieldByName(QStringLiteral("hora_transacao")).asString() : QString());
}

}  // namespace

void TThreadLeitura::BuscaOrdemProducao(const QString& codigo) {
    if (Operacao == QLatin1StringView("RE")) return;
    const db::Variant empresa = FTela.Q_Empresa.fieldByName(QStringLiteral("codigo_empresa")).value();
    const db::Variant processo = temLinha(FTela.Q_Processo)
                                     ? FTela.Q_Processo.fieldByName(QStringLiteral("id_processo")).value()
                                     : db::Variant(0);
    db::TQuery& def = *Q_OrdemProducaoDefault;
    Q_Prioridade_OP->close();
    def.close();
    def.paramByName(QStringLiteral("codigo_empresa")).setValue(empresa);
    def.paramByName(QStringLiteral("codigo_produto"))
        .setAsString(!FCodigoProduto.isEmpty() && !codigo.isEmpty() ? codigo : QStringLiteral("0"));

    // Every box sees the plant parameters as they are now; the box's time is read with them.
    FTela.Q_Parametros.close();
    FTela.Q_Parametros.paramByName(QStringLiteral("codigo_empresa")).setValue(empresa);
    if (FDataHoraCaixa) {
        FTela.Q_Parametros.open();
    } else {
        db::TQuery& agora = ConsultaJunto({});
        PreparaDataHoraServidor(agora);
        db::runTogether({{FTela.Q_Parametros}, {agora}});
        FDataHoraCaixa = DataHoraServidor(agora);
    }

    def.paramByName(QStringLiteral("data")).setAsDateTime(DiaProducaoAtual(FTela.Q_Parametros, DataHoraCaixa()));
    def.paramByName(QStringLiteral("id_linha_producao")).setAsInteger(vLinhaProducao);
    def.paramByName(QStringLiteral("id_processo")).setValue(processo);
    def.open();

    db::TQuery& op = *Q_OrdemProducao;
    op.close();
    op.paramByName(QStringLiteral("CODIGO_PRODUTO")).setAsString(FCodigoProduto);

    if (!def.isEmpty() && !def.fieldByName(QStringLiteral("id_tabela_pcp")).isNull() &&
        Q_LinhaProducao->fieldByName(QStringLiteral("tipo_processo")).asString() != QLatin1StringView("I")) {
        generica = def.fieldByName(QStringLiteral("generica")).asFloat();
        ListaCandidatasEAbre(def, op);
    } else {
        db::TQuery& pri = *Q_Prioridade_OP;
        pri.close();
        pri.paramByName(QStringLiteral("id_linha_producao")).setAsInteger(vLinhaProducao);
        pri.paramByName(QStringLiteral("codigo_produto")).setAsString(FCodigoProduto);
        pri.paramByName(QStringLiteral("id_processo")).setValue(processo);
        pri.open();
        pri.first();
        if (!pri.isEmpty() && !pri.fieldByName(QStringLiteral("id_tabela_pcp")).isNull())
            generica = pri.fieldByName(QStringLiteral("generica")).asFloat();
        else
            BuscaPrioridadeOP();
        ListaCandidatasEAbre(pri, op);
    }
    op.first();
    if (op.isEmpty() || op.fieldByName(QStringLiteral("ID_TABELA_PCP")).asInteger() == 0) vERRO = kErro0006;
}

void TThreadLeitura::BuscaPrioridadeOP() {
    db::TQuery& pri = *Q_Prioridade_OP;
    pri.close();
    pri.paramByName(QStringLiteral("id_linha_producao")).setAsInteger(vLinhaProducao);
    pri.paramByName(QStringLiteral("codigo_produto")).setAsString(FCodigoProduto.trimmed());
    pri.paramByName(QStringLiteral("id_processo"))
        .setValue(temLinha(FTela.Q_Processo) ? FTela.Q_Processo.fieldByName(QStringLiteral("id_processo")).value()
                                              : db::Variant(0));
    pri.open();
    pri.first();
    if (!pri.isEmpty() && !pri.fieldByName(QStringLiteral("id_tabela_pcp")).isNull())
        generica = pri.fieldByName(QStringLiteral("generica")).asFloat();
}

void TThreadLeitura::BuscaProduto(const QString& codigo) {
    if (codigo.isEmpty() || codigo == QLatin1StringView("0")) return;
    BuscaOrdemProducao(codigo);
    db::TQuery& det = *Q_DetalhesProduto;
    det.close();
    db::TQuery& op = *Q_OrdemProducao;
    // On a reprocessing line no order is searched: whatever the last box found stands.
    if (!op.active()) throw platform::Error(QStringLiteral("Q_OrdemProducao: Cannot perform this operation on a closed dataset"));
    const qint64 ordem = op.isEmpty() ? 0 : op.fieldByName(QStringLiteral("ID_TABELA_PCP")).asInteger();
    if (ordem == 0) {
        det.paramByName(QStringLiteral("ORDEM_PRODUCAO")).setAsInteger(0);
        vERRO = kErro0006;
        return;
    }
    det.paramByName(QStringLiteral("ORDEM_PRODUCAO")).setAsInteger(ordem);
    numero_op = QString::number(ordem);
    vERRO.clear();
    det.paramByName(QStringLiteral("ID_ITEM_TABELA_PCP")).setAsInteger(op.fieldByName(QStringLiteral("ID_ITEM_TABELA_PCP")).asInteger());
    det.paramByName(QStringLiteral("CODIGO_PRODUTO")).setAsString(codigo);
    det.paramByName(QStringLiteral("ORIGEM")).setAsString(Origem);
    det.open();
    const bool produto = !det.isEmpty();

    db::TQuery& sit = Consulta({QStringLiteral("select i.situacao, i.quantidade_produzida, i.id_processo"),
                                QStringLiteral("  from torva_pcp.item_tabela_pcp i"),
                                QStringLiteral("  join torva_ven.produto p on p.sequencial_produto = i.sequencial_produto"),
                                QStringLiteral(" where i.id_item_tabela_pcp = :id_item_tabela_pcp")});
    sit.paramByName(QStringLiteral("id_item_tabela_pcp"))
        .setAsInteger(produto ? det.fieldByName(QStringLiteral("id_item_tabela_pcp")).asInteger() : 0);
    // The item's state, the box's tares and whether the order's destination counts pieces
    // wait only for the product row: one round trip, whether or not the item turns out closed.
    const bool contaPecas = produto && det.fieldByName(QStringLiteral("OPERACAO")).asString() == QLatin1StringView("P");
    db::TQuery& destino = ConsultaJunto({});
    if (contaPecas) {
        const db::Variant ordemVenda = det.fieldByName(QStringLiteral("ID_ORDEM_VENDA")).value();
        destino.setSql(ordemVenda.isNull()
                           ? QStringList{QStringLiteral("SELECT /*PRG# 4902*/ DA.UTILIZA_CONTROLE_PECA"),
                                         QStringLiteral("  FROM TORVA_PEC.DESTINO_ABATE DA"),
                                         QStringLiteral(" WHERE DA.MERCADO_INTERNO = 1"),
                                         QStringLiteral("   AND DA.TIPO_DESTINO = 'D'")}
                           : QStringList{QStringLiteral("SELECT /*PRG# 4902*/ DA.UTILIZA_CONTROLE_PECA"),
                                         QStringLiteral("  FROM TORVA_PEC.DESTINO_ABATE DA"),
                                         QStringLiteral("  JOIN TORVA_VEN.ORDEM_VENDA OV ON OV.ID_DESTINO_ABATE = DA.ID_DESTINO_ABATE"),
                                         QStringLiteral(" WHERE OV.ID_ORDEM_VENDA = :ID_ORDEM_VENDA")});
        if (!ordemVenda.isNull()) destino.paramByName(QStringLiteral("ID_ORDEM_VENDA")).setValue(ordemVenda);
    }
    std::vector<db::Together> grupo{{sit}};
    if (db::TQuery* tara = PreparaTara()) grupo.push_back({*tara});
    if (contaPecas) grupo.push_back({destino});
    db::runTogether(grupo);
    if (!sit.isEmpty() && sit.fieldByName(QStringLiteral("situacao")).asString() == QLatin1StringView("C")) {
        vERRO = kErro0016;
        return;
    }
    vIdProcesso = sit.isEmpty() ? 0 : sit.fieldByName(QStringLiteral("id_processo")).asFloat();

    idioma_padrao = produto ? static_cast<int>(det.fieldByName(QStringLiteral("id_idioma")).asInteger()) : 0;
    FSequencialProduto = produto ? det.fieldByName(QStringLiteral("sequencial_produto")).asString() : QString();
    if (produto) {
        if (Operacao != QLatin1StringView("RE") && v_origem != QLatin1StringView("T") &&
            !det.fieldByName(QStringLiteral("id_parametro_lote")).isNull()) {
            parametro_lote = det.fieldByName(QStringLiteral("id_parametro_lote")).asFloat();
            operacao_lote = det.fieldByName(QStringLiteral("operacao_lote")).asString();
            numero_lote = det.fieldByName(QStringLiteral("numero_lote")).asString();
        }
        const TFaixaPeso faixa = FaixaPeso(det.fieldByName(QStringLiteral("limite_minimo_peso")).asFloat(),
                                           det.fieldByName(QStringLiteral("limite_maximo_peso")).asFloat(),
                                           det.fieldByName(QStringLiteral("peso_bruto")).asFloat());
        peso_minimo = faixa.minimo;
        peso_maximo = faixa.maximo;
        peca_minima = det.fieldByName(QStringLiteral("qtd_minima_pecas")).asFloat();
        peca_maxima = det.fieldByName(QStringLiteral("qtd_maxima_pecas")).asFloat();
        CalculaDataProducao();

        const db::TField dias = det.fieldByName(QStringLiteral("dias_validade"));
        const db::TField validade = det.fieldByName(QStringLiteral("data_validade"));
        if (Operacao == QLatin1StringView("RE") || Origem == QLatin1StringView("T")) {
            data_Validade = p_data + dias.asFloat();
        } else if (!validade.isNull()) {
            data_Validade = validade.value();
        } else if (dias.asFloat() > 0) {
            data_Validade = p_data + dias.asFloat();
        } else {
            const db::Variant diasProduto =
                BuscaCampo(QStringLiteral("TORVA_VEN.PRODUTO"), QStringLiteral("DIAS_VALIDADE"), QStringLiteral("CODIGO_PRODUTO"),
                           QString(), det.fieldByName(QStringLiteral("CODIGO_PRODUTO")).value());
            data_Validade = diasProduto.isNull() ? db::Variant() : db::Variant(p_data + diasProduto.toDouble());
        }
        sexo = det.fieldByName(QStringLiteral("sexo")).asString();
    }
    AvaliaTara();

    utilizaControlePC = false;
    if (contaPecas) {
        // The database failing failed the box above, never a box without piece control; a
        // destination read that lacks the field leaves the box without it.
        try {
            const db::TQuery& d = destino;
            utilizaControlePC =
                !d.isEmpty() && d.fieldByName(QStringLiteral("UTILIZA_CONTROLE_PECA")).asInteger() == 1 &&
                Q_LinhaProducao->fieldByName(QStringLiteral("DESATIVAR_CONTROLE_PC_PRODUZ")).asInteger() == 0;
        } catch (const std::exception&) {
            utilizaControlePC = false;
        }
    }
}

void TThreadLeitura::CalculaDataProducao() {
    tipo_movimento = FTela.Q_Parametros.fieldByName(QStringLiteral("producao")).asFloat();
    platform::DateTime dia = DiaProducaoAtual(FTela.Q_Parametros, DataHoraCaixa());
    data_producao = dia;
    const db::TQuery& det = *Q_DetalhesProduto;
    if (temLinha(det) && !det.fieldByName(QStringLiteral("data_producao")).isNull())
        data_producao = det.fieldByName(QStringLiteral("data_producao")).value();
    const db::TField abate = det.fieldByName(QStringLiteral("DATA_ABATE"));
    data_abate = abate.isNull() ? db::Variant(DataHoraCaixa()) : abate.value();
    const db::TField etiqueta = det.fieldByName(QStringLiteral("data_etiqueta"));
    data_impressa = etiqueta.isNull() ? data_producao : etiqueta.value();
    p_data = data_producao.toDateTime();
}

db::TQuery* TThreadLeitura::PreparaTara() {
    db::TQuery& t = *Q_Tara;
    t.close();
    const db::TQuery& det = *Q_DetalhesProduto;
    if (!det.active()) return nullptr;
    if (!FPecas.isEmpty() && FPecas != QLatin1StringView("0")) {
        bool ok = false;
        const double pecas = QLocale(QLocale::Portuguese, QLocale::Brazil).toDouble(FPecas.trimmed(), &ok);
        if (!ok) throw platform::Error(QStringLiteral("'%1' não é um valor de ponto flutuante válido").arg(FPecas));
        t.paramByName(QStringLiteral("p_qtd_pc")).setAsFloat(pecas);
    }
    t.paramByName(QStringLiteral("codigo_produto"))
        .setValue(det.isEmpty() ? db::Variant() : det.fieldByName(QStringLiteral("CODIGO_PRODUTO")).value());
    t.paramByName(QStringLiteral("ID_ITEM_TABELA_PCP"))
        .setValue(temLinha(*Q_OrdemProducao) ? Q_OrdemProducao->fieldByName(QStringLiteral("id_item_tabela_pcp")).value()
                                             : db::Variant());
    return &t;
}

void TThreadLeitura::AvaliaTara() {
    p_pesoCarretilha = p_pesoGancheira = peso_embalagem_externa = tara_embalagem = taraAgregada = peso_embalagem_agregado =
        p_tara = 0;
    const db::TQuery& t = *Q_Tara;
    const db::TQuery& det = *Q_DetalhesProduto;
    if (!det.active() || !t.active() || t.isEmpty()) return;
    TEntradaTara e;
    vUtilizaEmbalagemPlastica = t.fieldByName(QStringLiteral("utiliza_embalagem_plastica")).asFloat();
    e.embalagemPlastica = vUtilizaEmbalagemPlastica == 1;
    e.pesoEmbalagem = t.fieldByName(QStringLiteral("PESO_EMBALAGEM")).asFloat();
    e.pesoEmbalagemPlastica = t.fieldByName(QStringLiteral("peso_embalagem_plastica")).asFloat();
    e.taraEmbalagemPrg = t.fieldByName(QStringLiteral("tara_embalagem_prg")).asFloat();
    e.taraTotal = t.fieldByName(QStringLiteral("TARA_TOTAL")).asFloat();
    if (!det.isEmpty()) {
        e.classificacaoCCO = det.fieldByName(QStringLiteral("tipo_classificacao")).asString() == QLatin1StringView("CCO");
        e.utilizaGancheira = det.fieldByName(QStringLiteral("utiliza_gancheira")).asInteger() == 1;
        e.taraCarretilhaProduto = det.fieldByName(QStringLiteral("tara_carretilha")).asFloat();
        e.taraGancheiraProduto = det.fieldByName(QStringLiteral("tara_gancheira")).asFloat();
    }
    if (temLinha(FTela.Q_Parametros)) {
        e.taraCarretilhaPlanta = FTela.Q_Parametros.fieldByName(QStringLiteral("tara_carretilha")).asFloat();
        e.taraGancheiraPlanta = FTela.Q_Parametros.fieldByName(QStringLiteral("tara_gancheira")).asFloat();
    }
    peso_embalagem_externa = e.pesoEmbalagem;
    tara_embalagem = t.fieldByName(QStringLiteral("tara_embalagem")).asFloat();
    const TTara r = CalculaTara(e);
    peso_embalagem_agregado = r.pesoEmbalagemAgregado;
    taraAgregada = r.taraAgregada;
    p_pesoCarretilha = r.carretilha;
    p_pesoGancheira = r.gancheira;
    p_tara = r.pTara;
}

}  // namespace station
