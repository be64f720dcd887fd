// One box through the station: decoding, the pre-label and line checks, the product
// rules, the box record with its log row, the label, and the answer to the line.
#include "platform/Error.h"
#include "platform/clock/Clock.h"
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/ports/Sockets.h"
#include "session/U_Datamodule_Library.h"
#include "session/U_Peso.h"
#include "station/U_ProducaoAutomatizada.h"
#include "station/U_ProducaoAutomatizada_Regras.h"
#include "station/U_ProducaoAutomatizada_Thread.h"

#include <optional>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTextStream>
#include <QThread>

namespace station {

using namespace session;

namespace {

db::Variant nuloSeZero(double v) { return v > 0 ? db::Variant(v) : db::Variant(); }

db::Connection& conexao() {
    db::TDatabase* base = db::Session::findDatabase(QStringLiteral("Data_Base"));
    if (!base) throw platform::Error(QStringLiteral("Banco de dados \"Data_Base\" não encontrado"));
    return base->connection();
}

}  // namespace

db::TQuery& TThreadLeitura::Consulta(const QStringList& sql) {
    Q_Aux->close();
    Q_Aux->setSql(sql);
    return *Q_Aux;
}

db::TQuery& TThreadLeitura::ConsultaJunto(const QStringList& sql) {
    Q_AuxJunto.databaseName = Q_Aux->databaseName;
    Q_AuxJunto.close();
    Q_AuxJunto.setSql(sql);
    return Q_AuxJunto;
}

void TThreadLeitura::ProcessaCaixaPadrao() {
    QPointer<TThreadLeitura> eu(this);
    if (FRetorno.isEmpty()) {
        // A read that produced only an error.
        ProcessaErro();
        return;
    }
    Monitoragem(QStringLiteral("Valor Retorno GetValue(PLC) valido: ") + FRetorno);
    if (vEsteira == QLatin1StringView("Asuan")) EscreveDsr(QStringLiteral("0"));
    Queue([eu] {
        if (eu) eu->Sincronizar();
    });
    if (vEsteira == QLatin1StringView("Asuan")) FStringAnterior = FRetorno;
    Monitoragem(QStringLiteral("Alimento String Anterior: ") + FStringAnterior);

    const TStringLinha linha = TStringLinha::Decodifica(FRetorno);
    // A box the read already rejected is not decoded: its text need not be a line string.
    if (vERRO.isEmpty()) {
        FCodigoProduto = CodigoProdutoDaLinha(linha.produto);
        if (FCodigoProduto.isEmpty() || FCodigoProduto == QLatin1StringView("0")) vERRO = kErro0001;
    }
    if (vERRO.isEmpty()) {
        FNumeroCaixa = linha.preEtiqueta;
        if (!SoDigitos(FNumeroCaixa) || FNumeroCaixa == QLatin1StringView("0000000000")) vERRO = kErro0001;
    }
    QString amostra;
    db::Variant coletaAmostra;
    bool achouPreEtiqueta = false;
    double registroSemEtiqueta = 0, caixaSemEtiqueta = 0;
    // The pre-label is read with the look for its box in one round trip, wanted or not.
    db::TQuery& pre = ConsultaJunto({QStringLiteral("select pe.id_pre_etiqueta, pe.id_linha_producao, pe.amostra,"),
                                     QStringLiteral("       pe.data_coleta_amostra, l.codigo_empresa"),
                                     QStringLiteral("  from torva_pcp.pre_Etiqueta pe"),
                                     QStringLiteral("  join torva_pcp.linha_producao l on l.id_linha_producao = pe.id_linha_producao"),
                                     QStringLiteral(" where pe.id_pre_etiqueta = :id_pre_etiqueta")});
    if (vERRO.isEmpty()) {
        db::TQuery& q = Consulta({QStringLiteral(" select pa.id_lote_entrada, pa.id_producao_automatica, pa.etiqueta_impressa,"),
                                  QStringLiteral("        le.nome_terminal"),
                                  QStringLiteral("   from torva_pcp.producao_automatica pa"),
                                  QStringLiteral("   left join torva_pcp.lote_entrada le on le.id_lote_entrada = pa.id_lote_entrada"),
                                  QStringLiteral("  where pa.id_pre_etiqueta = :id_pre_etiqueta"),
                                  QStringLiteral("  and pa.id_lote_entrada is not null")});
        q.paramByName(QStringLiteral("id_pre_etiqueta")).setAsInteger(NumeroOuZero(FNumeroCaixa));
        pre.paramByName(QStringLiteral("id_pre_etiqueta")).setAsInteger(NumeroOuZero(FNumeroCaixa));
        db::runTogether({{q}, {pre}});
        // A box recorded whose label never printed (the station stopped, or the printer
        // failed, in between) is not used up: its resend gets the label. Only from the
        // station that recorded it: at another station the same row is a box whose label
        // is printing right now.
        for (q.first(); !q.eof(); q.next()) {
            const db::Variant impressa = q.fieldByName(QStringLiteral("etiqueta_impressa")).value();
            if (impressa.isNull() || impressa.toInt() != 0) continue;
            if (q.fieldByName(QStringLiteral("nome_terminal")).asString() != FNomeTerminal) continue;
            registroSemEtiqueta = q.fieldByName(QStringLiteral("id_producao_automatica")).asFloat();
            caixaSemEtiqueta = q.fieldByName(QStringLiteral("id_lote_entrada")).asFloat();
        }
        if (!q.isEmpty() && registroSemEtiqueta == 0) vERRO = kErro0005;
    }
    if (registroSemEtiqueta > 0) {
        ReimprimeEtiquetaPendente(registroSemEtiqueta, caixaSemEtiqueta);
        if (vERRO.isEmpty()) {
            if (vEsteira == QLatin1StringView("Torfresma")) RespondeEsteira(QStringLiteral("200: Transação OK"));
            AguardaEAtualiza();
        }
        ProcessaErro();
        return;
    }
    // What the log row of a box found used carries, should another station take the
    // pre-label between this read and this box's transaction.
    const int linhaLida = vLinhaProducao;
    if (vERRO.isEmpty()) {
        const db::TQuery& q = pre;
        if (q.isEmpty()) {
            vERRO = kErro0004;
        } else {
            achouPreEtiqueta = true;
            vLinhaProducao = static_cast<int>(q.fieldByName(QStringLiteral("id_linha_producao")).asInteger());
            vCodigoEmpresaCaixa = q.fieldByName(QStringLiteral("codigo_empresa")).value();
            amostra = q.fieldByName(QStringLiteral("amostra")).asString();
            coletaAmostra = q.fieldByName(QStringLiteral("data_coleta_amostra")).value();
            LinhaAtiva(vLinhaProducao, false);
        }
    }
    // A box pulled for sampling stays out until its sample is collected, whatever else is wrong.
    if (achouPreEtiqueta && amostra == QLatin1StringView("S") && coletaAmostra.isNull()) vERRO = kErro0018;

    if (vERRO.isEmpty()) {
        FTemperatura = linha.temperatura;
        FTipoLinha = linha.tipoLinha;
        FPeso = linha.peso;
        const std::optional<double> kg = PesoEmKg(FPeso);
        Peso_Gravar = kg.value_or(0);
        if (!linha.pesoEmGramas || !kg || Peso_Gravar <= 0) vERRO = kErro0002;
        FPecas = linha.pecas;
        if (vERRO.isEmpty() && vEsteira == QLatin1StringView("Asuan") &&
            (FPecas.trimmed().isEmpty() || FPecas == QLatin1StringView("00")))
            vERRO = kErro0010;
        // A count that is not a number was not read, on any line.
        if (vERRO.isEmpty() && !SoDigitos(FPecas.trimmed())) vERRO = kErro0010;
    }

    if (vERRO.isEmpty()) {
        Operacao = Q_LinhaProducao->fieldByName(QStringLiteral("Tipo_Processo")).asString();
        v_origem = Operacao;
        if (const auto o = OrigemDoProcesso(v_origem)) Origem = *o;
        const db::Variant almoxProcesso = FTela.Q_Processo.active() && !FTela.Q_Processo.isEmpty()
                                              ? FTela.Q_Processo.fieldByName(QStringLiteral("CODIGO_ALMOXARIFADO")).value()
                                              : db::Variant();
        const db::Variant almoxLinha = Q_LinhaProducao->fieldByName(QStringLiteral("codigo_almoxarifado_producao")).value();
        if (almoxProcesso.toDouble() > 0) codigo_almoxarifado = almoxProcesso;
        else if (!almoxLinha.isNull()) codigo_almoxarifado = almoxLinha;
        else if (Q_OrdemProducao->active() && !Q_OrdemProducao->isEmpty())
            codigo_almoxarifado = Q_OrdemProducao->fieldByName(QStringLiteral("codigo_almoxarifado")).value();
        producao = reprocessa = reimpressao = false;
        if (utiliza_rendimento.isNull() || utiliza_rendimento.toString().isEmpty()) {
            utiliza_rendimento = BuscaConfiguracao(QStringLiteral("utiliza_rendimento"));
            if (utiliza_rendimento.isNull()) utiliza_rendimento = 0;
        }
        Monitoragem(QStringLiteral("Inicio procedure BuscaProduto - CodigoProduto: ") + FCodigoProduto);
        BuscaProduto(FCodigoProduto);
        Monitoragem(QStringLiteral("Fim procedure BuscaProduto - CodigoProduto: ") + FCodigoProduto);
    }

    if (vERRO.isEmpty()) {
        bool ok = false;
        const double pecas = FPecas.trimmed().toDouble(&ok);
        if (!ok) throw platform::Error(QStringLiteral("'%1' não é um valor inteiro válido").arg(FPecas));
        vERRO = VerificaPecas(pecas, peca_minima, peca_maxima);
    }
    if (vERRO.isEmpty()) {
        Peso_Gravar = Peso_Gravar - p_tara;
        TProdutoPeso p;
        const bool temProduto = Q_DetalhesProduto->active() && !Q_DetalhesProduto->isEmpty();
        if (temProduto) {
            p.pesoPadrao = Q_DetalhesProduto->fieldByName(QStringLiteral("permite_peso_padrao")).asInteger() == 1 &&
                           Q_DetalhesProduto->fieldByName(QStringLiteral("tipo_peso_padrao")).asString() == QLatin1StringView("V");
            p.pesoLiquido = Q_DetalhesProduto->fieldByName(QStringLiteral("peso_liquido")).asFloat();
            p.variacaoMinima = Q_DetalhesProduto->fieldByName(QStringLiteral("variacao_peso_padrao_minimo")).asFloat();
            p.variacaoMaxima = Q_DetalhesProduto->fieldByName(QStringLiteral("variacao_peso_padrao_maximo")).asFloat();
        }
        p.pesoMinimo = peso_minimo;
        p.pesoMaximo = peso_maximo;
        const TResultadoPeso r = VerificaPeso(Peso_Gravar, p);
        if (p.pesoPadrao) {
            vPesoPadraoReal = r.pesoPadraoReal;
            pesopadraoMinimo = p.pesoLiquido - p.variacaoMinima;
            pesopadraoMaximo = p.pesoLiquido + p.variacaoMaxima;
        }
        Peso_Gravar = r.pesoGravar;
        vERRO = r.erro;
    }
    if (vERRO.isEmpty()) VerificaPecasRestantes();

    // The box's lot share and pre-label, its record and the log row that marks the pre-label
    // as used stand or fall together: a box without its row would be boxed again at the next
    // reading, a lot share without its box would count weight never produced. A box the lot
    // takes as a sample keeps the writes of the lot and the pre-label.
    std::optional<db::Transaction> tx;
    if (vERRO.isEmpty()) {
        tx.emplace(conexao());
        ReivindicaPreEtiqueta();
        if (!vERRO.isEmpty()) {
            tx.reset();
            // The log row as a station writes it that finds the pre-label so at its first read
            // (only a pre-label held for its sample has its line read by then).
            if (vERRO != kErro0018) vLinhaProducao = linhaLida;
            numero_op.clear();
            data_producao = db::Variant();
        } else {
            ReverificaItemSobTrava();
            if (!vERRO.isEmpty()) tx.reset();
        }
    }
    QString numero;
    bool gravou = false;
    try {
        Monitoragem(QStringLiteral("Inicio Processo se utiliza exportação EUA"));
        if (vERRO.isEmpty()) SeparaLoteAmostra();
        Monitoragem(QStringLiteral("Fim Processo se utiliza exportação EUA"));
        if (vERRO.isEmpty()) {
            numero = GravaCaixa();
            gravou = true;
            Monitoragem(QStringLiteral("Producao Automatizada Gerado"));
        }
        if (tx) {
            try {
                tx->commit();
            } catch (const db::CommitUncertain& e) {
                // The link failed with COMMIT on its way: the box's own log row, whose key was
                // drawn before, says from a new session whether the box is in.
                tx.reset();
                Monitoragem(QStringLiteral("Erro: ") + platform::messageOf(e));
                if (!gravou || !CaixaGravada(vIdProducaoAutomatica)) throw;
                Monitoragem(QStringLiteral("Caixa gravada apesar da falha na confirmação"));
            }
        }
    } catch (...) {
        // Rolled back: no row may point at the box that is not there (it would read as used).
        vIdLoteEntrada = 0;
        vIdProducaoAutomatica = 0;
        FIdPesagem = 0;
        throw;
    }

    if (gravou) {
        if (EtiquetaDevida) EtiquetaDevida(static_cast<qint64>(vIdProducaoAutomatica), true);
        Monitoragem(QStringLiteral("Entrando na Rotina Impressão"));
        ImprimeEtiqueta(1, numero);
        Monitoragem(QStringLiteral("Saiu da Rotina Impressão"));
        if (vEsteira == QLatin1StringView("Torfresma")) RespondeEsteira(QStringLiteral("200: Transação OK"));
        AguardaEAtualiza();
    }
    ProcessaErro();
}

void TThreadLeitura::ReivindicaPreEtiqueta() {
    // The checks above read without locking, so another station may have taken the
    // pre-label since. Its row lock makes stations take turns (one SQLite file has one
    // writer anyway); the state is read again once the lock is held, by a new statement
    // that sees what the previous holder committed.
    // The read goes with the lock in one round trip: the server runs it once the lock is held.
    db::TQuery& trava = Consulta({QStringLiteral(" select id_pre_etiqueta from torva_pcp.pre_etiqueta"),
                                  QStringLiteral("  where id_pre_etiqueta = :id_pre_etiqueta for update")});
    trava.paramByName(QStringLiteral("id_pre_etiqueta")).setAsInteger(NumeroOuZero(FNumeroCaixa));
    db::TQuery& q = ConsultaJunto({QStringLiteral(" select pe.amostra, pe.data_coleta_amostra,"),
                                   QStringLiteral("        (select count(*) from torva_pcp.producao_automatica pa"),
                                   QStringLiteral("          where pa.id_pre_etiqueta = pe.id_pre_etiqueta"),
                                   QStringLiteral("            and pa.id_lote_entrada is not null) caixas"),
                                   QStringLiteral("   from torva_pcp.pre_etiqueta pe"),
                                   QStringLiteral("  where pe.id_pre_etiqueta = :id_pre_etiqueta")});
    q.paramByName(QStringLiteral("id_pre_etiqueta")).setAsInteger(NumeroOuZero(FNumeroCaixa));
    db::runTogether({{trava}, {q}});
    if (q.isEmpty()) {
        vERRO = kErro0004;
    } else if (q.fieldByName(QStringLiteral("caixas")).asInteger() > 0) {
        vERRO = kErro0005;
    } else if (q.fieldByName(QStringLiteral("amostra")).asString() == QLatin1StringView("S") &&
               q.fieldByName(QStringLiteral("data_coleta_amostra")).isNull()) {
        vERRO = kErro0018;
    }
}

void TThreadLeitura::ReverificaItemSobTrava() {
    const db::Variant item = Q_DetalhesProduto->paramByName(QStringLiteral("ID_ITEM_TABELA_PCP")).value();
    // Read by the lots and the box number further on; they wait for no answer of the box's.
    db::TQuery& destino = *Q_DestinoOP;
    destino.close();
    destino.paramByName(QStringLiteral("id_tabela_pcp"))
        .setAsInteger(Q_DetalhesProduto->paramByName(QStringLiteral("ORDEM_PRODUCAO")).value().toInt());
    destino.paramByName(QStringLiteral("sequencial_produto")).setAsString(FSequencialProduto);
    // The line's plant code and its company's number format, in one query.
    db::TQuery& formato = Q_FormatoNumeroCaixa;
    formato.databaseName = Q_Aux->databaseName;
    formato.setSql({QStringLiteral("select l.codigo_fabrica, n.formato_numero_caixa, n.imprime_empresa"),
                    QStringLiteral("  from torva_pcp.linha_producao l"),
                    QStringLiteral("  left join torva_pcp.parametro_numero_etiqueta n on n.codigo_empresa = l.codigo_empresa"),
                    QStringLiteral(" where l.id_linha_producao = :id_linha_producao")});
    formato.paramByName(QStringLiteral("id_linha_producao")).setAsInteger(vLinhaProducao);
    if (item.isNull()) {
        db::runTogether({{destino}, {formato}});
        return;
    }
    // The item's state and its remaining pieces were read without a lock, so another station
    // may have closed it or taken its last pieces since. Every box of the item takes this
    // row's lock before it counts; the locking read returns the row as its last holder left
    // it, and what is read after it (in the same round trip, run once the lock is held) sees
    // that holder's boxes.
    db::TQuery& trava = Consulta({QStringLiteral(" select situacao from torva_pcp.item_tabela_pcp"),
                                  QStringLiteral("  where id_item_tabela_pcp = :id_item_tabela_pcp for update")});
    trava.paramByName(QStringLiteral("id_item_tabela_pcp")).setValue(item);
    db::TQuery* pecas = PreparaPecasRestantes();
    if (pecas) db::runTogether({{trava}, {*pecas}, {destino}, {formato}});
    else db::runTogether({{trava}, {destino}, {formato}});
    if (!trava.isEmpty() && trava.fieldByName(QStringLiteral("situacao")).asString() == QLatin1StringView("C")) {
        vERRO = kErro0016;
        return;
    }
    if (pecas) AvaliaPecasRestantes();
}

db::TQuery* TThreadLeitura::PreparaPecasRestantes() {
    if (FCodigoProduto.trimmed().isEmpty() || !utilizaControlePC) return nullptr;
    db::TQuery& q = *Q_ValidarEtiqueta;
    q.close();
    q.paramByName(QStringLiteral("CODIGO_PRODUTO")).setAsString(FCodigoProduto.trimmed());
    q.paramByName(QStringLiteral("ID_ITEM_TABELA_PCP"))
        .setValue(Q_DetalhesProduto->fieldByName(QStringLiteral("id_item_tabela_pcp")).value());
    return &q;
}

void TThreadLeitura::AvaliaPecasRestantes() {
    const db::TQuery& q = *Q_ValidarEtiqueta;
    const double restante = q.isEmpty() ? 0 : q.fieldByName(QStringLiteral("QUANTIDADE_PC_RESTANTE")).asFloat();
    if (FPecas.trimmed().toDouble() > restante) vERRO = kErro0017;
}

void TThreadLeitura::VerificaPecasRestantes() {
    db::TQuery* q = PreparaPecasRestantes();
    if (!q) return;
    q->open();
    AvaliaPecasRestantes();
}

bool TThreadLeitura::CaixaGravada(double idProducaoAutomatica) {
    // The server may be on its way back (a restart, a failover): a few tries, each within the
    // connection's own bounds, before the box is taken as not recorded.
    constexpr int kTentativas = 4;
    for (int tentativa = 1;; ++tentativa) {
        try {
            db::TQuery& q = Consulta({QStringLiteral(" select count(*) registros from torva_pcp.producao_automatica"),
                                      QStringLiteral("  where id_producao_automatica = :id_producao_automatica")});
            q.paramByName(QStringLiteral("id_producao_automatica")).setAsInteger(static_cast<qint64>(idProducaoAutomatica));
            q.open();
            return q.fieldByName(QStringLiteral("registros")).asInteger() > 0;
        } catch (const db::ConnectionLost& e) {
            Monitoragem(QStringLiteral("Erro: ") + platform::messageOf(e));
            if (tentativa >= kTentativas || Terminated()) throw;
            QThread::msleep(500);
        }
    }
}

QString TThreadLeitura::GravaCaixa() {
    const TFormatoNumeroCaixa formato = FormatoNumeroCaixa();
    // The box's keys, its number and its log row's key in one statement.
    db::TQuery& chaves = Consulta({QStringLiteral(" select torva_pcp.sq_lote_entrada.nextval id_lote_entrada,"),
                                   QStringLiteral("        torva_pcp.sq_numero_caixa.nextval numero_caixa,"),
                                   QStringLiteral("        torva_pcp.sq_producao_automatica.nextval id_producao_automatica"),
                                   QStringLiteral("   from dual")});
    try {
        chaves.open();
    } catch (const std::exception&) {
        throw platform::Error(QStringLiteral("Sequence TORVA_PCP.sq_lote_entrada, TORVA_PCP.SQ_NUMERO_CAIXA, "
                                             "torva_pcp.sq_producao_automatica não existe!"));
    }
    vIdLoteEntrada = chaves.fieldByName(QStringLiteral("id_lote_entrada")).asFloat();
    const auto n = chaves.fieldByName(QStringLiteral("numero_caixa")).asInteger();
    const db::Variant id = chaves.fieldByName(QStringLiteral("id_producao_automatica")).value();
    const db::Variant tipo = FTela.Q_Parametros.fieldByName(QStringLiteral("producao")).value();
    auto especie = FEspeciePorTipo.constFind(tipo.toString());
    if (especie == FEspeciePorTipo.constEnd())
        especie = FEspeciePorTipo.insert(tipo.toString(),
                                         BuscaCampo(QStringLiteral("TORVA_MAT.TIPO_MOVIMENTACAO"), QStringLiteral("CODIGO_ESPECIE"),
                                                    QStringLiteral("CODIGO_TIPO_MOVIMENTACAO"), QString(), tipo)
                                             .toString());
    v_especieMovimento = *especie;
    Monitoragem(QStringLiteral("Gerando Numero Caixa"));
    QString numero = FormataNumero(n, formato.formato.isEmpty() ? QStringLiteral("00000000") : formato.formato);
    if (formato.imprimeEmpresa) numero += FormataNumero(formato.fabrica, QStringLiteral("000"));
    Monitoragem(QStringLiteral("Gerado Numero Caixa:") + numero);
    Monitoragem(QStringLiteral("Gerando Lote Entrada"));
    db::TQuery& q = *Q_InsereLoteEntrada;
    q.close();
    auto par = [&q](const char* nome) { return q.paramByName(QString::fromLatin1(nome)); };
    par("id_lote_entrada").setAsFloat(vIdLoteEntrada);
    par("numero_caixa").setAsString(numero);
    par("data_producao").setValue(data_producao);
    par("sequencial_produto").setAsString(FSequencialProduto);
    par("peso").setAsFloat(Peso_Gravar);
    par("tipo_movimento").setValue(FTela.Q_Parametros.fieldByName(QStringLiteral("producao")).value());
    par("especie_movimento").setAsString(v_especieMovimento);
    par("data_validade").setValue(data_Validade);
    par("quantidade").setAsInteger(NumeroOuZero(FPecas));
    par("tipo_embalagem").setAsString(QStringLiteral("1"));
    par("tara_total").setAsFloat(p_tara);
    par("reprocessamento").setAsInteger(reprocessa ? 1 : 0);
    par("reimpressao").setAsInteger(reimpressao ? 1 : 0);
    par("codigo_almoxarifado").setValue(codigo_almoxarifado);
    par("tara_embalagem").setAsFloat(tara_embalagem);
    par("tara_caixa").setAsFloat(peso_embalagem_externa);
    par("data_etiqueta").setAsDateTime(DataHoraCaixa());
    par("id_idioma").setAsInteger(idioma != 0 ? idioma : idioma_padrao);
    par("data_impressa").setValue(data_impressa);
    par("sexo").setValue(sexo.isEmpty() ? db::Variant() : db::Variant(sexo));
    par("origem").setAsString(Origem);
    par("nome_terminal").setAsString(FNomeTerminal);
    par("id_tabela_pcp").setValue(Q_DetalhesProduto->paramByName(QStringLiteral("ORDEM_PRODUCAO")).value());
    par("id_item_tabela_pcp").setValue(Q_DetalhesProduto->paramByName(QStringLiteral("ID_ITEM_TABELA_PCP")).value());
    par("id_parametro_lote").setValue(nuloSeZero(parametro_lote));
    par("id_linha_producao").setAsInteger(vLinhaProducao);
    par("codigo_sif").setValue(FTela.Q_Parametros.fieldByName(QStringLiteral("sif")).value());
    par("id_ordem_venda").setValue(Q_DetalhesProduto->active() && !Q_DetalhesProduto->isEmpty()
                                       ? Q_DetalhesProduto->fieldByName(QStringLiteral("id_ordem_venda")).value()
                                       : db::Variant());
    par("data_abate").setValue(data_abate);
    par("peso_padrao_real").setValue(nuloSeZero(vPesoPadraoReal));
    par("id_processo").setValue(nuloSeZero(vIdProcesso));

    db::TQuery& r = *Q_InsereProducao_Automatica;
    for (auto& p : r.params()) p.value = db::Variant();
    r.paramByName(QStringLiteral("id_producao_automatica")).setValue(id);
    r.paramByName(QStringLiteral("id_pre_etiqueta")).setAsInteger(NumeroOuZero(FNumeroCaixa));
    r.paramByName(QStringLiteral("id_lote_entrada")).setAsFloat(vIdLoteEntrada);
    r.paramByName(QStringLiteral("data_producao")).setValue(data_producao);
    r.paramByName(QStringLiteral("id_linha_producao")).setAsInteger(vLinhaProducao);
    r.paramByName(QStringLiteral("string_plc")).setAsString(FRetorno);
    r.paramByName(QStringLiteral("mensagem_erro")).setAsString(kGeradoLoteEntrada);
    r.paramByName(QStringLiteral("id_tabela_pcp")).setValue(numero_op.isEmpty() ? db::Variant() : db::Variant(numero_op));
    r.paramByName(QStringLiteral("etiqueta_impressa")).setAsInteger(0);
    // The box record, the count that may close its order item and the log row wait for no
    // answer of each other: one round trip. The item is closed after them, in the same
    // transaction, under the item's lock the box holds.
    db::TQuery* produzido = vEsteira != QLatin1StringView("Asuan") ? PreparaQuantidadeProduzida() : nullptr;
    if (produzido) db::runTogether({{q, db::Together::ExecSql}, {*produzido}, {r, db::Together::ExecSql}});
    else db::runTogether({{q, db::Together::ExecSql}, {r, db::Together::ExecSql}});
    GravaPesagem(id);
    Monitoragem(QStringLiteral("Lote Entrada Gerado"));
    if (produzido) FechaItemProduzido(*produzido);
    Monitoragem(QStringLiteral("Gerando Producao Automatizada"));
    vIdProducaoAutomatica = id.toDouble();
    return numero;
}

void TThreadLeitura::ProcessaErro() {
    if (vERRO.isEmpty()) return;
    Monitoragem(QStringLiteral("Processo de ERRO"));
    Monitoragem(QStringLiteral("Gerando Producao Automatica"));
    const double id = GravaRegistroErro(true);
    Monitoragem(QStringLiteral("Producao Automatica Gerado"));
    if (vImprimiEtiquetaErro == 1) {
        Monitoragem(QStringLiteral("Inicio Impressao Erro"));
        FTela.ImpressaoErro(1, idioma_padrao, QString::number(static_cast<qint64>(id)), *this);
        Monitoragem(QStringLiteral("Fim Impressao Erro"));
    }
    if (vEsteira == QLatin1StringView("Torfresma")) RespondeEsteira(QStringLiteral("400: ") + vERRO);
    AguardaEAtualiza();
}

double TThreadLeitura::GravaRegistroErro(bool semPreEtiquetaSeErro0004) {
    // A weighed box's row and its weighing go in together.
    std::optional<db::Transaction> tx;
    if (FPesagem && FIdPesagem == 0) tx.emplace(conexao());
    db::TQuery& s = Consulta({QStringLiteral(" select torva_pcp.sq_producao_automatica.nextval id_producao_automatica from dual")});
    s.open();
    const db::Variant id = s.fieldByName(QStringLiteral("id_producao_automatica")).value();
    db::TQuery& q = *Q_InsereProducao_Automatica;
    for (auto& p : q.params()) p.value = db::Variant();
    q.paramByName(QStringLiteral("id_producao_automatica")).setValue(id);
    q.paramByName(QStringLiteral("id_linha_producao")).setValue(vLinhaProducao != 0 ? db::Variant(vLinhaProducao) : db::Variant());
    q.paramByName(QStringLiteral("string_plc")).setAsString(FRetorno);
    q.paramByName(QStringLiteral("id_tabela_pcp")).setValue(numero_op.isEmpty() ? db::Variant() : db::Variant(numero_op));
    q.paramByName(QStringLiteral("mensagem_erro")).setAsString(vERRO);
    const bool semPreEtiqueta = FNumeroCaixa.isEmpty() || (semPreEtiquetaSeErro0004 && vERRO == kErro0004);
    q.paramByName(QStringLiteral("id_pre_etiqueta"))
        .setValue(semPreEtiqueta ? db::Variant() : db::Variant(NumeroOuZero(FNumeroCaixa)));
    q.paramByName(QStringLiteral("id_lote_entrada")).setValue(nuloSeZero(vIdLoteEntrada));
    q.paramByName(QStringLiteral("data_producao")).setValue(data_producao);
    q.execSql();
    if (tx) {
        GravaPesagem(id);
        try {
            tx->commit();
        } catch (...) {
            FIdPesagem = 0;
            throw;
        }
    }
    return id.toDouble();
}

void TThreadLeitura::GravaPesagem(const db::Variant& idProducaoAutomatica) {
    if (!FPesagem || FIdPesagem != 0) return;
    const devices::TJanelaPesagem& j = *FPesagem;
    db::TQuery& s = Consulta({QStringLiteral(" select torva_pcp.sq_pesagem_caixa.nextval id_pesagem_caixa from dual")});
    s.open();
    const db::Variant id = s.fieldByName(QStringLiteral("id_pesagem_caixa")).value();
    const bool rede = parametroPeriferico.balancaComunicacao == QLatin1StringView("I");
    const QString porta = rede ? QStringLiteral("%1:%2").arg(parametroPeriferico.balancaIP).arg(parametroPeriferico.balancaIpPorta)
                               : parametroPeriferico.PortaComunicacao;
    const std::optional<devices::TLeituraBalanca>& lida = j.Registrada();
    db::TQuery& q = Consulta({
        QStringLiteral("insert into torva_pcp.pesagem_caixa"),
        QStringLiteral("  (id_pesagem_caixa, id_producao_automatica, estacao, porta_balanca, inicio_janela, fim_janela,"),
        QStringLiteral("   quantidade_leituras, quantidade_estaveis, leitura_bruta, peso, estavel, somente_peso_estavel,"),
        QStringLiteral("   resultado, data_criacao)"),
        QStringLiteral("values (:id_pesagem_caixa, :id_producao_automatica, :estacao, :porta_balanca, :inicio_janela,"),
        QStringLiteral("   :fim_janela, :quantidade_leituras, :quantidade_estaveis, :leitura_bruta, :peso, :estavel,"),
        QStringLiteral("   :somente_peso_estavel, :resultado, sysdate)"),
    });
    q.paramByName(QStringLiteral("id_pesagem_caixa")).setValue(id);
    q.paramByName(QStringLiteral("id_producao_automatica")).setValue(idProducaoAutomatica);
    q.paramByName(QStringLiteral("estacao")).setAsString(session::NomeEstacao());
    q.paramByName(QStringLiteral("porta_balanca")).setAsString(porta);
    q.paramByName(QStringLiteral("inicio_janela")).setAsDateTime(j.Inicio());
    q.paramByName(QStringLiteral("fim_janela")).setAsDateTime(j.Fim());
    q.paramByName(QStringLiteral("quantidade_leituras")).setAsInteger(j.Leituras());
    q.paramByName(QStringLiteral("quantidade_estaveis")).setAsInteger(j.Estaveis());
    q.paramByName(QStringLiteral("leitura_bruta")).setValue(lida ? db::Variant(lida->bruto.left(200)) : db::Variant());
    q.paramByName(QStringLiteral("peso")).setValue(lida && !lida->texto.isEmpty() ? db::Variant(lida->peso) : db::Variant());
    q.paramByName(QStringLiteral("estavel")).setValue(lida ? db::Variant(qint64(lida->estavel ? 1 : 0)) : db::Variant());
    q.paramByName(QStringLiteral("somente_peso_estavel")).setAsInteger(j.SomenteEstavel() ? 1 : 0);
    q.paramByName(QStringLiteral("resultado")).setAsString(devices::CodigoResultado(j.Resultado()));
    q.execSql();
    FIdPesagem = id.toDouble();
}

void TThreadLeitura::TrataFalhaCaixa(const std::exception& falha) {
    Monitoragem(QStringLiteral("Erro: ") + platform::messageOf(falha));
    if (vERRO.isEmpty()) vERRO = kErro9999;
    Monitoragem(QStringLiteral("Processo de ERRO"));
    try {
        GravaRegistroErro(false);
        Monitoragem(QStringLiteral("Producao Automatica Gerado"));
    } catch (const std::exception& e) {
        // The database itself is what failed: the monitor log keeps the trace.
        Monitoragem(QStringLiteral("Erro: ") + platform::messageOf(e));
    }
    try {
        if (vEsteira == QLatin1StringView("Torfresma")) RespondeEsteira(QStringLiteral("400: ") + vERRO);
    } catch (const std::exception& e) {
        Monitoragem(QStringLiteral("Erro: ") + platform::messageOf(e));
    }
    AguardaEAtualiza();
}

void TThreadLeitura::RespondeEsteira(const QString& texto) {
    Monitoragem(QStringLiteral("Resposta Esteira: ") + texto);
    if (RespostaEsteira) {
        RespostaEsteira(texto);
        return;
    }
    if (!ssServerAutomatizacao) return;
    // The answer belongs to the connection the box came from, never to whichever is first.
    const int enviado = FConexaoEsteira != 0 ? ssServerAutomatizacao->SendTextToClient(FConexaoEsteira, texto)
                                             : ssServerAutomatizacao->SendTextToConnection(0, texto);
    if (enviado < 0) Monitoragem(QStringLiteral("Resposta não entregue: a conexão da esteira foi encerrada"));
}

void TThreadLeitura::AguardaEAtualiza() {
    if (vEsteira == QLatin1StringView("Asuan")) EscreveDsr(QStringLiteral("1"));
    QPointer<TThreadLeitura> eu(this);
    Queue([eu] {
        if (eu) {
            eu->Aguardando();
            eu->ExecutaBotaoAtualizar();
        }
    });
    Monitoragem(QStringLiteral("Refresh Atualiza Tela"));
}

TThreadLeitura::TFormatoNumeroCaixa TThreadLeitura::FormatoNumeroCaixa() {
    // Read with the item's lock (ReverificaItemSobTrava). A failure fails the box: no box goes
    // on with an empty number.
    const db::TQuery& q = Q_FormatoNumeroCaixa;
    if (!q.active()) throw platform::Error(QStringLiteral("Formato do número da caixa não lido"));
    const QString codigoFabrica = q.isEmpty() ? QString() : q.fieldByName(QStringLiteral("codigo_fabrica")).asString();
    const QString formato = q.isEmpty() ? QString() : q.fieldByName(QStringLiteral("formato_numero_caixa")).asString();
    const bool imprimeEmpresa = !q.isEmpty() && q.fieldByName(QStringLiteral("imprime_empresa")).asInteger() == 1;
    // The number names the factory: without a factory code of the line there is no number,
    // and the box is refused rather than recorded under a factory that is not the plant's.
    bool numerico = false;
    const qint64 fabrica = codigoFabrica.trimmed().toLongLong(&numerico);
    if (imprimeEmpresa && (!numerico || fabrica < 0)) {
        vERRO = kErro9999 + QStringLiteral(": código de fábrica da linha %1 %2: o número da caixa não pode ser gerado")
                                .arg(vLinhaProducao)
                                .arg(codigoFabrica.trimmed().isEmpty() ? QStringLiteral("não informado")
                                                                       : QStringLiteral("\"%1\" não é um número").arg(codigoFabrica));
        throw platform::Error(vERRO);
    }
    return {formato, fabrica, imprimeEmpresa};
}

db::TQuery* TThreadLeitura::PreparaQuantidadeProduzida() {
    const db::Variant item = Q_DetalhesProduto->paramByName(QStringLiteral("ID_ITEM_TABELA_PCP")).value();
    // Boxes of the item written by other stations at the same time count too: this box holds
    // the item's row lock since its transaction began (ReverificaItemSobTrava), theirs wait on
    // it, and the count below is a new statement that sees what the holders before committed,
    // and this box's record that goes before it.
    db::TQuery& q = ConsultaJunto({
        QStringLiteral("select nvl(i.quantidade_produzir, 0) quantidade_produzir, i.sequencial_produto,"),
        QStringLiteral("       (select decode(nvl(i.tipo_unidade_medida, 'U'), 'U', count(*), nvl(sum(le.peso), 0))"),
        QStringLiteral("          from torva_pcp.lote_entrada le"),
        QStringLiteral("         where le.id_item_tabela_pcp = i.id_item_tabela_pcp"),
        QStringLiteral("           and le.producao = 1) produzido"),
        QStringLiteral("  from torva_pcp.item_tabela_pcp i"),
        QStringLiteral("  join torva_ven.produto p on p.sequencial_produto = i.sequencial_produto"),
        QStringLiteral(" where i.id_item_tabela_pcp = :id_item_tabela_pcp"),
        QStringLiteral("   and p.codigo_produto = :codigo_produto"),
    });
    q.paramByName(QStringLiteral("id_item_tabela_pcp")).setValue(item);
    q.paramByName(QStringLiteral("codigo_produto")).setAsString(FCodigoProduto);
    return &q;
}

void TThreadLeitura::FechaItemProduzido(const db::TQuery& q) {
    if (q.isEmpty()) return;
    const db::Variant item = Q_DetalhesProduto->paramByName(QStringLiteral("ID_ITEM_TABELA_PCP")).value();
    if (PesoMaior(q.fieldByName(QStringLiteral("quantidade_produzir")).asFloat(), q.fieldByName(QStringLiteral("produzido")).asFloat()))
        return;
    const db::Variant sequencial = q.fieldByName(QStringLiteral("sequencial_produto")).value();
    db::TQuery& u = Consulta({QStringLiteral(" update /*PRG# 4902*/ torva_pcp.item_tabela_pcp "),
                              QStringLiteral("    set situacao = 'C'"),
                              QStringLiteral("  where id_item_tabela_pcp = :id_item_tabela_pcp"),
                              QStringLiteral("    and sequencial_produto = :sequencial_produto")});
    u.paramByName(QStringLiteral("id_item_tabela_pcp")).setValue(item);
    u.paramByName(QStringLiteral("sequencial_produto")).setValue(sequencial);
    u.execSql();
}

QString TThreadLeitura::SalvaLogMonitor() { return FLogMonitor.Encerra(); }

}  // namespace station
