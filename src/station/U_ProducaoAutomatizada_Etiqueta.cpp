// The box label request and its layout, the wait for the label job, and the error
// label of a rejected box.
#include "dialogs/U_MensagemPadrao.h"
#include "labels/U_GeraEtiquetaProducao.h"
#include "labels/zpl/RenderizadorZpl.h"
#include "platform/Error.h"
#include "platform/db/Query.h"
#include "session/U_Datamodule_Library.h"
#include "station/U_ProducaoAutomatizada.h"
#include "station/U_ProducaoAutomatizada_Regras.h"
#include "station/U_ProducaoAutomatizada_Thread.h"

#include <QLineEdit>

namespace station {

using namespace session;

namespace {

bool temLinha(const db::TQuery& q) { return q.active() && !q.isEmpty(); }

db::Variant campo(const db::TQuery& q, const char* nome) {
    const QString n = QString::fromLatin1(nome);
    return temLinha(q) && q.hasField(n) ? q.fieldByName(n).value() : db::Variant();
}

}  // namespace

double TThreadLeitura::BuscaLayoutEtiqueta() {
    if (!layout_padrao) return layout_impressao;
    db::TQuery& ordem = *Q_Layout_Ordem;
    db::TQuery& material = *Q_Layout;
    ordem.close();
    material.close();
    const bool detalhes = Q_DetalhesProduto->active();
    material.paramByName(QStringLiteral("CODIGO_PRODUTO"))
        .setValue(detalhes ? campo(*Q_DetalhesProduto, "codigo_produto") : db::Variant());
    if (Operacao != QLatin1StringView("RE")) {
        const bool reprocesso = campo(FTela.Q_Parametros, "informar_layout_reprocesso").toInt() == 1 &&
                                Operacao == QLatin1StringView("RP");
        ordem.paramByName(QStringLiteral("layout_reprocesso")).setAsString(reprocesso ? QStringLiteral("S") : QStringLiteral("N"));
        ordem.paramByName(QStringLiteral("codigo_produto")).setValue(detalhes ? campo(*Q_DetalhesProduto, "codigo_produto") : db::Variant());
        ordem.paramByName(QStringLiteral("id_tabela_pcp")).setValue(detalhes ? campo(*Q_DetalhesProduto, "id_tabela_pcp") : db::Variant());
        // The product's own layout is read with the order's, in one round trip, for when the
        // order names none.
        db::runTogether({{ordem}, {material}});
    } else {
        material.open();
    }
    if (!temLinha(ordem)) {
        if (temLinha(material) && material.fieldByName(QStringLiteral("Ativo")).asInteger() == 0) return 0;
        return campo(material, "ID_LAYOUT_EXP").toDouble();
    }
    return ordem.fieldByName(QStringLiteral("ID_LAYOUT_EXP")).asFloat();
}

void TThreadLeitura::CarregaEtiqueta(labels::TEtiqueta& etq, int qtd, const QString& numeroCaixa) {
    const db::TQuery& det = *Q_DetalhesProduto;
    const db::TQuery& par = FTela.Q_Parametros;
    etq.geraLoteEntrada = false;
    etq.validaTesteira = false;
    etq.imprimeTesteira = true;
    etq.qtdEtiquetas = qtd;
    etq.numeroCaixa = numeroCaixa;
    etq.usaSpoolImpressora = false;
    etq.atualizaPrateleira = false;
    etq.sqlFixaImpressao.clear();
    etq.dataBaseName.clear();
    etq.imprimeCodigoFabricaCodBar = campo(par, "imprime_empresa").toInt() == 1;
    etq.codigoFabricaCodBar = campo(*Q_LinhaProducao, "codigo_fabrica").toString();
    etq.codigoCliente = etq.codigoProdutoSimilar = etq.sequencialProdutoSimilar = etq.idLocalProducao = db::Variant();
    etq.dataProducao = data_producao.toDateTime();
    etq.dataImpressa = p_data;
    etq.OrdemProducaoGenerica = generica == 0;
    etq.utilizaRendimento = utiliza_rendimento.toInt() == 1;
    etq.origemProcessoLinha = v_origem;
    etq.operacaoProcessoTela = Operacao;
    etq.numeroLote = static_cast<double>(NumeroOuZero(numero_lote));
    etq.validaPeso = etq.validaTara = etq.validaPesoMinimoMaximo = etq.validaQtdMinima = etq.validaQtdMaxima = false;
    validaPesoMinimoMaximo = false;
    etq.pesoLiquido = Peso_Gravar;
    etq.pesoPadraoReal = vPesoPadraoReal;
    etq.pesoBruto = Peso_Gravar + taraAgregada;
    etq.qtdPcMinima = static_cast<int>(campo(det, "qtd_minima_pecas").toInt());
    etq.qtdPcMaxima = static_cast<int>(campo(det, "qtd_maxima_pecas").toInt());
    etq.unidadeMedidaProduto = campo(det, "tipo_unidade_medida").toString();
    etq.idIdioma = idioma != 0 ? idioma : idioma_padrao;
    etq.idLayoutImpressao = BuscaLayoutEtiqueta();
    etq.portaImpressora = campo(FTela.Q_ParametrosProducao, "PORTA_IMPRESSORA_1").toString();
    etq.pesoMinimo = peso_minimo;
    etq.pesoMaximo = peso_maximo;
    etq.codigoSif = campo(par, "sif").toString();
    etq.idParametroLote = parametro_lote;
    etq.tipoEmbalagem = 1;

    // Movement type and species: reprocessing and reclassification have their own.
    double tipo = tipo_movimento;
    if (v_especieReprocessamento.isEmpty()) v_especieReprocessamento = QStringLiteral("REP");
    if (v_especieReclassificacao.isEmpty()) v_especieReclassificacao = QStringLiteral("RCL");
    if (reprocessa || operacao_lote == QLatin1StringView("RP")) {
        etq.especieMovimento = v_especieReprocessamento;
        if (!campo(par, "REPROCESSAMENTO").isNull() && !campo(par, "REPROCESSAMENTO").toString().isEmpty())
            tipo = campo(par, "REPROCESSAMENTO").toDouble();
    } else if (reclassifica || operacao_lote == QLatin1StringView("RC")) {
        etq.especieMovimento = v_especieReclassificacao;
        if (!campo(par, "RECLASSIFICACAO").isNull() && !campo(par, "RECLASSIFICACAO").toString().isEmpty())
            tipo = campo(par, "RECLASSIFICACAO").toDouble();
    } else {
        etq.especieMovimento = v_especieMovimento;
    }
    etq.tipoMovimento = tipo;

    etq.tara = TaraEtiqueta(p_tara, p_pesoCarretilha, p_pesoGancheira, peso_embalagem_agregado, taraAgregada);
    etq.taraEmbalagem = tara_embalagem;
    etq.taraCaixa = peso_embalagem_externa;
    etq.idLinhaProducao = vLinhaProducao;
    etq.producao = producao ? 1 : 0;
    etq.reimpressao = reimpressao ? 1 : 0;
    etq.reprocessamento = reprocessa ? 1 : 0;
    etq.reclassificacao = reclassifica ? 1 : 0;
    etq.idLoteAnteriorRep = reprocessa ? db::Variant(id_lote_anterior) : db::Variant();

    // Reprocessing and transfers get a fresh expiry and no slaughter data.
    const bool reOuTransf = Operacao == QLatin1StringView("RE") || Origem == QLatin1StringView("T");
    const double dias = campo(det, "dias_validade").toDouble();
    if (reOuTransf) {
        etq.dataValidade = p_data + dias;
    } else if (!campo(det, "data_validade").isNull()) {
        etq.dataValidade = campo(det, "data_validade").toDateTime();
    } else if (dias > 0) {
        etq.dataValidade = p_data + dias;
    } else {
        etq.dataValidade = p_data + BuscaCampo(QStringLiteral("TORVA_VEN.PRODUTO"), QStringLiteral("DIAS_VALIDADE"),
                                               QStringLiteral("CODIGO_PRODUTO"), QString(), campo(det, "codigo_produto"))
                                        .toDouble();
    }
    etq.dataAbate = !reOuTransf && !campo(det, "data_abate").isNull() ? campo(det, "data_abate") : db::Variant();
    const double congelamento = campo(det, "dias_congelamento").toDouble();
    etq.dataCongelamento = !reOuTransf && congelamento > 0 ? db::Variant(p_data + congelamento) : db::Variant();
    etq.sexo = !reOuTransf ? campo(det, "sexo") : db::Variant();

    etq.idOrdemVenda = campo(det, "ID_ORDEM_VENDA");
    etq.idTabelaPcp = campo(det, "ID_TABELA_PCP");
    etq.idItemTabelaPcp = campo(det, "ID_ITEM_TABELA_PCP");
    etq.sequencialProduto = campo(det, "sequencial_produto").toDouble();
    etq.codigoProduto = campo(det, "codigo_produto").toString();
    etq.qtdPC = static_cast<int>(NumeroOuZero(FPecas));
    etq.validaPcPrdRastreabilidade = utilizaControlePC;
    etq.nomeTerminal = FNomeTerminal;
    etq.idProcesso = campo(FTela.Q_Processo, "ID_PROCESSO").toDouble();
    etq.agruparProcesso = campo(FTela.Q_Processo, "AGRUPAR").toString();
    etq.utilizaProcessoProducao = campo(FTela.Q_Processo, "POSSUI_PROCESSO_IRMAO").toDouble() > 1;
    // The box's label job runs while this thread waits on it (ImprimeEtiqueta): `this` outlives it.
    etq.aoEnviarTexto = [registra = FTela.RegistroEtiqueta(labels::TipoEtiquetaEnviada::Caixa, FNumeroCaixa, numeroCaixa,
                                                           static_cast<qint64>(vIdProducaoAutomatica)),
                         numeroCaixa, this](const QString& texto) {
        registra(texto);
        VerificaGs1Enviado(numeroCaixa, texto);
    };
    etq.relogio = &FTela.Relogio();
    etq.mostraMensagem = dialogs::MostraMensagemPadrao;
}

void TThreadLeitura::VerificaGs1Enviado(const QString& numeroCaixa, const QString& texto) {
    // The label went out as written: a wrong layout is told at its first box, not at the customer's dock.
    const QStringList faltas = labels::zpl::faltasGs1(texto.toUtf8());
    for (const QString& falta : faltas)
        Monitoragem(QStringLiteral("Etiqueta da caixa %1: código de barras GS1-128 fora das regras GS1: %2").arg(numeroCaixa, falta));
    vFaltasGs1 += static_cast<int>(faltas.size());
}

void TThreadLeitura::ImprimeEtiqueta(int qtd, const QString& numeroCaixa) {
    if (FCodigoProduto.trimmed().isEmpty()) return;
    QString porta;
    try {
        labels::TEtiqueta etq;
        CarregaEtiqueta(etq, qtd, numeroCaixa);
        porta = etq.portaImpressora.trimmed();
        Monitoragem(QStringLiteral("Inicio TGeraEtiquetaTesteira.CriarEtq(etq)"));
        try {
            v_gera_etiqueta = CriaEtiqueta ? CriaEtiqueta(etq, false) : labels::TGeraEtiquetaTesteira::CriarEtq(etq, false);
        } catch (const std::exception& e) {
            Monitoragem(platform::messageOf(e));
        }
        Monitoragem(QStringLiteral("Fim TGeraEtiquetaTesteira.CriarEtq(etq)"));
        // The flag is shared with the job, so it outlives the job that frees itself.
        if (!v_gera_etiqueta) throw platform::Error(QStringLiteral("Tarefa de etiqueta não criada"));
        // The job wakes this wait when it ends: a fixed polling period would add up to its
        // length to every box.
        v_gera_etiqueta->wait(false);
        const bool impressa = v_gera_etiqueta->impressa.load();
        v_gera_etiqueta.reset();
        if (!impressa) throw platform::Error(QStringLiteral("Etiqueta da caixa ") + numeroCaixa + QStringLiteral(" não impressa"));
    } catch (const std::exception& e) {
        Monitoragem(platform::messageOf(e));
        const QString onde = porta.isEmpty() ? QStringLiteral("nenhuma porta de impressora configurada para a estação \"%1\"")
                                                   .arg(FNomeTerminal)
                                             : QStringLiteral("porta \"%1\"").arg(porta);
        FTela.AvisoOperador(QStringLiteral("%1: etiqueta da caixa %2 não impressa (%3)").arg(kErro9992.left(10), numeroCaixa, onde));
        vERRO = kErro9992;
        GravaRegistroErro(false);
        return;
    }
    // Until here the box's row says its label is still to print, so that a crash in
    // between leaves a box that a resend can still get its label for.
    if (vIdProducaoAutomatica > 0) {
        db::TQuery& q = Consulta({QStringLiteral("update torva_pcp.producao_automatica"),
                                  QStringLiteral("   set etiqueta_impressa = 1"),
                                  QStringLiteral(" where id_producao_automatica = :id_producao_automatica")});
        q.paramByName(QStringLiteral("id_producao_automatica")).setAsInteger(static_cast<qint64>(vIdProducaoAutomatica));
        q.execSql();
        if (EtiquetaDevida) EtiquetaDevida(static_cast<qint64>(vIdProducaoAutomatica), false);
    }
}

void TThreadLeitura::ReimprimeEtiquetaPendente(double idRegistro, double idLoteEntrada) {
    // Owed whatever this run knew of it: the row may come from before the station's start.
    if (EtiquetaDevida) EtiquetaDevida(static_cast<qint64>(idRegistro), true);
    db::TQuery& q =
        Consulta({QStringLiteral("select le.numero_caixa, le.peso, le.quantidade, le.tara_total, le.tara_embalagem, le.tara_caixa,"),
                  QStringLiteral("       le.data_producao, le.data_validade, le.data_abate, le.data_impressa, le.sexo, le.origem,"),
                  QStringLiteral("       le.id_idioma, le.id_tabela_pcp, le.id_item_tabela_pcp, le.id_parametro_lote,"),
                  QStringLiteral("       le.id_linha_producao, le.peso_padrao_real, le.id_processo, p.codigo_produto"),
                  QStringLiteral("  from torva_pcp.lote_entrada le"),
                  QStringLiteral("  join torva_ven.produto p on p.sequencial_produto = le.sequencial_produto"),
                  QStringLiteral(" where le.id_lote_entrada = :id_lote_entrada")});
    q.paramByName(QStringLiteral("id_lote_entrada")).setAsInteger(static_cast<qint64>(idLoteEntrada));
    q.open();
    if (q.isEmpty()) {
        // The box was taken back since: there is nothing left to label.
        vERRO = kErro0005;
        if (EtiquetaDevida) EtiquetaDevida(static_cast<qint64>(idRegistro), false);
        return;
    }
    auto v = [&q](const char* nome) { return q.fieldByName(QString::fromLatin1(nome)).value(); };
    const QString numero = v("numero_caixa").toString();
    const db::Variant ordem = v("id_tabela_pcp"), item = v("id_item_tabela_pcp");
    FCodigoProduto = v("codigo_produto").toString();
    Peso_Gravar = v("peso").toDouble();
    FPecas = QString::number(v("quantidade").toInt());
    p_tara = v("tara_total").toDouble();
    tara_embalagem = v("tara_embalagem").toDouble();
    peso_embalagem_externa = v("tara_caixa").toDouble();
    p_pesoCarretilha = p_pesoGancheira = peso_embalagem_agregado = taraAgregada = 0;
    data_producao = v("data_producao");
    p_data = data_producao.toDateTime();
    data_Validade = v("data_validade");
    data_abate = v("data_abate");
    data_impressa = v("data_impressa");
    sexo = v("sexo").toString();
    Origem = v("origem").toString();
    idioma_padrao = static_cast<int>(v("id_idioma").toInt());
    parametro_lote = v("id_parametro_lote").toDouble();
    vPesoPadraoReal = v("peso_padrao_real").toDouble();
    vIdProcesso = v("id_processo").toDouble();
    vLinhaProducao = static_cast<int>(v("id_linha_producao").toInt());
    vIdLoteEntrada = idLoteEntrada;
    vIdProducaoAutomatica = idRegistro;
    numero_op = ordem.isNull() ? QString() : QString::number(ordem.toInt());

    if (!LinhaAtiva(vLinhaProducao, false)) return;
    Operacao = Q_LinhaProducao->fieldByName(QStringLiteral("Tipo_Processo")).asString();
    v_origem = Operacao;
    // The product row of the box's own order item, whatever that item's state is now.
    db::TQuery& det = *Q_DetalhesProduto;
    det.close();
    det.paramByName(QStringLiteral("ORDEM_PRODUCAO")).setValue(ordem);
    det.paramByName(QStringLiteral("ID_ITEM_TABELA_PCP")).setValue(item);
    det.paramByName(QStringLiteral("CODIGO_PRODUTO")).setAsString(FCodigoProduto);
    det.paramByName(QStringLiteral("ORIGEM")).setAsString(Origem);
    det.open();

    Monitoragem(QStringLiteral("Caixa gravada sem etiqueta impressa, reimprimindo: ") + numero);
    ImprimeEtiqueta(1, numero);
}

bool TF_ProducaoAutomatizada::ImpressaoErro(int qtd, double idioma, const QString& NumeroCaixa, TThreadLeitura& thread) {
    try {
        labels::TEtiqueta etq;
        etq.portaImpressora = Q_ParametrosProducao.active() && !Q_ParametrosProducao.isEmpty()
                                  ? Q_ParametrosProducao.fieldByName(QStringLiteral("PORTA_IMPRESSORA_1")).asString().trimmed()
                                  : QString();
        // A box rejected before its line was read takes the layout of the line being run.
        etq.idLayoutImpressao = temLinha(*thread.Q_LinhaProducao)
                                    ? thread.Q_LinhaProducao->fieldByName(QStringLiteral("ID_LAYOUT_PRE_ETQ_ERRO")).asFloat()
                                    : CampoLinha(QStringLiteral("ID_LAYOUT_PRE_ETQ_ERRO")).toDouble();
        etq.idLayoutImpressaoSecundaria = 0;
        etq.codigoEmpresa = EmpresaAtual();
        etq.idIdioma = idioma != 0 ? idioma : 14;
        etq.qtdEtiquetas = qtd;
        etq.numeroCaixa = NumeroCaixa;
        etq.dataBaseName = QStringLiteral("data_base");
        etq.nomeTerminal = thread.FNomeTerminal;
        etq.imprimeTesteira = true;
        etq.usaSpoolImpressora = true;
        etq.geraLoteEntrada = etq.validaTesteira = etq.atualizaPrateleira = etq.validaPeso =
            etq.validaPcPrdRastreabilidade = false;
        etq.atualizaLoteAbate = 0;
        // The error label carries its log row's id.
        etq.aoEnviarTexto = RegistroEtiqueta(labels::TipoEtiquetaEnviada::Erro, thread.FNumeroCaixa, NumeroCaixa,
                                             NumeroCaixa.toLongLong());
        etq.relogio = &FRelogio;
        etq.mostraMensagem = dialogs::MostraMensagemPadrao;
        if (thread.CriaEtiqueta) thread.CriaEtiqueta(etq, false);
        else labels::TGeraEtiquetaTesteira::CriarEtq(etq, false);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace station
