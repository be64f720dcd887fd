// Export boxes: weight-limited separation lots per product and day, the programmed
// weight of each order, and the sample boxes pulled out of each lot.
#include "platform/Error.h"
#include "session/U_Datamodule_Library.h"
#include "session/U_Peso.h"
#include "station/U_ProducaoAutomatizada.h"
#include "station/U_ProducaoAutomatizada_Regras.h"
#include "station/U_ProducaoAutomatizada_Thread.h"

namespace station {

using namespace session;

namespace {

double real(const db::TQuery& q, const char* campo) {
    return q.isEmpty() ? 0 : q.fieldByName(QString::fromLatin1(campo)).asFloat();
}

}  // namespace

bool TThreadLeitura::AmostraDeVolta() {
    db::TQuery& q = Consulta({QStringLiteral(" select id_lote_separacao, nvl(peso_liquido, 0) peso_liquido"),
                              QStringLiteral("   from torva_pcp.pre_etiqueta"),
                              QStringLiteral("  where id_pre_etiqueta = :id_pre_etiqueta"),
                              QStringLiteral("    and amostra = 'S' and data_coleta_amostra is not null"),
                              QStringLiteral("    and id_lote_separacao is not null")});
    q.paramByName(QStringLiteral("id_pre_etiqueta")).setAsInteger(NumeroOuZero(FNumeroCaixa));
    q.open();
    if (q.isEmpty()) return false;
    // Back from its sample collection: the box keeps the lot and the place it was given, and
    // the lot counts its weight once, as it is weighed now (the sample took some of it).
    const qint64 lote = q.fieldByName(QStringLiteral("id_lote_separacao")).asInteger();
    const double antes = q.fieldByName(QStringLiteral("peso_liquido")).asFloat();
    db::TQuery& l = Consulta({QStringLiteral(" UPDATE TORVA_PCP.LOTE_SEPARACAO "),
                              QStringLiteral("    SET PESO_PRODUZIDO = PESO_PRODUZIDO + :DIFERENCA"),
                              QStringLiteral("  WHERE ID_LOTE_SEPARACAO = :ID_LOTE_SEPARACAO")});
    l.paramByName(QStringLiteral("DIFERENCA")).setAsFloat(Peso_Gravar - antes);
    l.paramByName(QStringLiteral("ID_LOTE_SEPARACAO")).setAsInteger(lote);
    l.execSql();
    db::TQuery& p = Consulta({QStringLiteral(" UPDATE TORVA_PCP.PRE_ETIQUETA "),
                              QStringLiteral("    SET PESO_LIQUIDO = :PESO_LIQUIDO, TARA = :TARA, PECAS = :PECAS"),
                              QStringLiteral("  WHERE ID_PRE_ETIQUETA = :ID_PRE_ETIQUETA")});
    p.paramByName(QStringLiteral("PESO_LIQUIDO")).setAsFloat(Peso_Gravar);
    p.paramByName(QStringLiteral("TARA")).setAsFloat(p_tara);
    p.paramByName(QStringLiteral("PECAS")).setAsInteger(NumeroOuZero(FPecas));
    p.paramByName(QStringLiteral("ID_PRE_ETIQUETA")).setAsInteger(NumeroOuZero(FNumeroCaixa));
    p.execSql();
    return true;
}

void TThreadLeitura::RetiraDoLote() {
    // Placed in a lot by an earlier reading that was then rejected (a sample not collected)
    // and sent again by the line: it is placed again as any box, so its lot no longer counts
    // it, and a lot's produced weight stays the sum of its boxes.
    db::TQuery& q = Consulta({QStringLiteral(" select id_lote_separacao, nvl(peso_liquido, 0) peso_liquido"),
                              QStringLiteral("   from torva_pcp.pre_etiqueta"),
                              QStringLiteral("  where id_pre_etiqueta = :id_pre_etiqueta"),
                              QStringLiteral("    and id_lote_separacao is not null")});
    q.paramByName(QStringLiteral("id_pre_etiqueta")).setAsInteger(NumeroOuZero(FNumeroCaixa));
    q.open();
    if (q.isEmpty()) return;
    const qint64 lote = q.fieldByName(QStringLiteral("id_lote_separacao")).asInteger();
    const double peso = q.fieldByName(QStringLiteral("peso_liquido")).asFloat();
    Monitoragem(QStringLiteral("Pré-etiqueta já colocada no lote %1: recolocada").arg(lote));
    db::TQuery& l = Consulta({QStringLiteral(" UPDATE TORVA_PCP.LOTE_SEPARACAO "),
                              QStringLiteral("    SET PESO_PRODUZIDO = PESO_PRODUZIDO - :PESO_CAIXA"),
                              QStringLiteral("  WHERE ID_LOTE_SEPARACAO = :ID_LOTE_SEPARACAO")});
    l.paramByName(QStringLiteral("PESO_CAIXA")).setAsFloat(peso);
    l.paramByName(QStringLiteral("ID_LOTE_SEPARACAO")).setAsInteger(lote);
    l.execSql();
    db::TQuery& p = Consulta({QStringLiteral(" UPDATE TORVA_PCP.PRE_ETIQUETA "),
                              QStringLiteral("    SET ID_LOTE_SEPARACAO = NULL, SEQUENCIA_ETIQUETA = NULL"),
                              QStringLiteral("  WHERE ID_PRE_ETIQUETA = :ID_PRE_ETIQUETA")});
    p.paramByName(QStringLiteral("ID_PRE_ETIQUETA")).setAsInteger(NumeroOuZero(FNumeroCaixa));
    p.execSql();
}

void TThreadLeitura::SeparaLoteAmostra() {
    if (!vERRO.isEmpty()) return;
    const qint64 ordem = Q_DetalhesProduto->paramByName(QStringLiteral("ORDEM_PRODUCAO")).value().toInt();
    // Read with the item's lock (ReverificaItemSobTrava).
    const db::TQuery& destino = *Q_DestinoOP;
    if (!destino.active()) throw platform::Error(QStringLiteral("Q_DestinoOP: Cannot perform this operation on a closed dataset"));
    if (destino.isEmpty() || real(destino, "UTILIZA_SEPARACAO_LOTE") != 1) return;
    // The lot a box joins, its place in the lot and the samples follow from the boxes of its
    // product and day: the other stations' boxes of that product and day wait here until this
    // one is written, and everything below reads what they committed. Boxes of other products
    // and days do not wait, except for the day's lot numbers while a lot is opened (below).
    const platform::DateTime dia = data_producao.toDateTime().dateOnly();
    const auto trava = [&](qint64 produto) {
        db::TQuery& q = Consulta({QStringLiteral(" BEGIN TORVA_PCP.PKG_LOTE_SEPARACAO.TRAVA_LOTE(:SEQUENCIAL_PRODUTO, :DATA_LOTE); END;")});
        q.paramByName(QStringLiteral("SEQUENCIAL_PRODUTO")).setAsInteger(produto);
        q.paramByName(QStringLiteral("DATA_LOTE")).setAsDateTime(dia);
        q.execSql();
    };
    trava(NumeroOuZero(FSequencialProduto));
    if (AmostraDeVolta()) return;
    RetiraDoLote();

    const double quantidadeProduzir = real(destino, "QUANTIDADE_PRODUZIR");
    const bool controlePorOP = real(destino, "CONTROLE_LOTE_POR_OP") == 1;

    db::TQuery& lote = *Q_LoteSeparacao;
    lote.close();
    lote.paramByName(QStringLiteral("SEQUENCIAL_PRODUTO")).setAsString(FSequencialProduto);
    lote.paramByName(QStringLiteral("ID_LOTE_SEPARACAO")).setAsInteger(0);
    lote.paramByName(QStringLiteral("DATA_PRODUCAO")).setAsDateTime(dia);
    lote.open();
    const qint64 loteAtual = lote.isEmpty() ? 0 : lote.fieldByName(QStringLiteral("id_lote_separacao")).asInteger();

    db::TQuery& amostras = *Q_PreEtiquetaQtdAmostra;
    amostras.close();
    amostras.paramByName(QStringLiteral("ID_LOTE_SEPARACAO")).setAsInteger(loteAtual);
    amostras.open();
    const int qtdAmostras = static_cast<int>(real(amostras, "QTD_AMOSTRAS"));

    db::TQuery& pre = *Q_PreEtiqueta;
    pre.close();
    pre.paramByName(QStringLiteral("SEQUENCIAL_PRODUTO")).setAsString(FSequencialProduto);
    pre.paramByName(QStringLiteral("ID_PRE_ETIQUETA")).setAsInteger(0);
    pre.paramByName(QStringLiteral("ID_TABELA_PCP")).setAsInteger(ordem);
    pre.paramByName(QStringLiteral("DATA_PRODUCAO")).setAsDateTime(dia);
    pre.open();
    const double media = real(pre, "MEDIA_PESO_LIQUIDO");
    const double totalLote = real(pre, "TOTAL_PESO_LIQUIDO");

    if (controlePorOP) {
        if (loteAtual != 0 && PesoMaior(totalLote + Peso_Gravar, quantidadeProduzir)) vERRO = kErro0021;
        if (vERRO.isEmpty()) {
            db::TQuery& ativas = *Q_BuscaOPAtiva;
            ativas.close();
            ativas.paramByName(QStringLiteral("ID_DESTINO_ABATE")).setValue(destino.fieldByName(QStringLiteral("id_destino_abate")).value());
            ativas.paramByName(QStringLiteral("id_linha_producao")).setAsInteger(vLinhaProducao);
            ativas.paramByName(QStringLiteral("sequencial_produto")).setAsString(FSequencialProduto);
            ativas.paramByName(QStringLiteral("data_producao")).setAsDateTime(dia);
            ativas.open();
            for (ativas.first(); !ativas.eof(); ativas.next())
                if (ativas.fieldByName(QStringLiteral("ID_TABELA_PCP")).asInteger() == ordem &&
                    PesoMenor(ativas.fieldByName(QStringLiteral("RESTANTE")).asFloat(), Peso_Gravar)) {
                    vERRO = kErro0021;
                    break;
                }
            if (vERRO.isEmpty()) {
                for (ativas.first(); !ativas.eof(); ativas.next()) {
                    const double restante = ativas.fieldByName(QStringLiteral("RESTANTE")).asFloat();
                    const qint64 outra = ativas.fieldByName(QStringLiteral("ID_TABELA_PCP")).asInteger();
                    if (PesoMaior(restante, media) && ativas.fieldByName(QStringLiteral("peso_liquido")).asFloat() > 0 && outra != ordem)
                        vERRO = QStringLiteral("ERROR_0022: Operação não permitida! A O.P ( ") + QString::number(outra) +
                                QStringLiteral(" ), falta pesar ") + FormataKg(restante) +
                                QStringLiteral(" Kg, é necessário concluir a mesma!");
                }
            }
        }
        if (!vERRO.isEmpty()) return;
    }

    // The lot row as read before this box.
    double pesoProduzido = real(lote, "PESO_PRODUZIDO");
    double pesoLimite = real(lote, "PESO_LIMITE_LOTE");
    TLoteAtual atual;
    atual.totalPesoLiquido = totalLote;
    atual.pesoLimite = pesoLimite;
    atual.totalAmostras = static_cast<int>(real(lote, "TOTAL_AMOSTRAS"));
    atual.qtdAmostras = qtdAmostras;
    atual.tempoParada = real(destino, "TEMPO_PARADA_LOTE");
    const platform::DateTime agora = DataHoraCaixa();
    if (!pre.isEmpty() && !pre.fieldByName(QStringLiteral("DATA_CRIACAO")).isNull())
        atual.diasDesdeUltimaCaixa = agora - pre.fieldByName(QStringLiteral("DATA_CRIACAO")).asDateTime();

    qint64 idLote = 0;
    int sequencia = 1;
    int automaticas = 0;
    if (loteAtual != 0 && PermaneceNoLote(atual, Peso_Gravar)) {
        idLote = loteAtual;
        sequencia = static_cast<int>(real(pre, "ULTIMA_SEQUENCIA")) + 1;
        automaticas = static_cast<int>(real(pre, "TOTAL_AMOSTRA_AUTOMATICA"));
        const double total = totalLote + Peso_Gravar;
        // Added where it is stored: a total is never written back from an earlier read.
        db::TQuery& u = Consulta({QStringLiteral(" UPDATE TORVA_PCP.LOTE_SEPARACAO "),
                                  QStringLiteral("    SET PESO_PRODUZIDO = PESO_PRODUZIDO + :PESO_CAIXA,"),
                                  QStringLiteral("        SITUACAO = :SITUACAO"),
                                  QStringLiteral("  WHERE ID_LOTE_SEPARACAO = :ID_LOTE_SEPARACAO")});
        u.paramByName(QStringLiteral("PESO_CAIXA")).setAsFloat(Peso_Gravar);
        u.paramByName(QStringLiteral("SITUACAO")).setAsString(PesoMenor(pesoLimite, total + media) ? QStringLiteral("F") : QStringLiteral("A"));
        u.paramByName(QStringLiteral("ID_LOTE_SEPARACAO")).setAsInteger(idLote);
        u.execSql();
    } else {
        if (loteAtual != 0) {
            db::TQuery& f = Consulta({QStringLiteral(" UPDATE TORVA_PCP.LOTE_SEPARACAO SET SITUACAO = 'F'"),
                                      QStringLiteral("  WHERE ID_LOTE_SEPARACAO = :ID_LOTE_SEPARACAO")});
            f.paramByName(QStringLiteral("ID_LOTE_SEPARACAO")).setAsInteger(loteAtual);
            f.execSql();
        }
        // A lot's number counts the day's lots of every product: the lots opened today take
        // turns (product 0 is the whole day), always after their product's turn.
        trava(0);
        db::TQuery& m = Consulta({QStringLiteral(" select max(l.sequencia_lote) sequencia_lote from torva_pcp.lote_separacao l"),
                                  QStringLiteral("  where l.data_lote = :data_lote")});
        m.paramByName(QStringLiteral("data_lote")).setAsDateTime(dia);
        m.open();
        const qint64 numero = (m.isEmpty() ? 0 : m.fieldByName(QStringLiteral("sequencia_lote")).asInteger()) + 1;
        idLote = static_cast<qint64>(ProximoSequencial(QStringLiteral("TORVA_PCP.SQ_LOTE_SEPARACAO")));
        const int totalAmostras = static_cast<int>(real(destino, "QTDE_CAIXA_COLETA_LOTE") +
                                                   real(destino, "COLETA_PRIMEIRA_CAIXA_LOTE") +
                                                   real(destino, "COLETA_ULTIMA_CAIXA_LOTE"));
        pesoLimite = controlePorOP ? quantidadeProduzir : real(destino, "QTDE_MAXIMA_KG_LOTE");
        db::TQuery& ins = *Q_InsereLoteSeparacao;
        ins.close();
        ins.paramByName(QStringLiteral("ID_LOTE_SEPARACAO")).setAsInteger(idLote);
        ins.paramByName(QStringLiteral("CODIGO_EMPRESA")).setValue(vCodigoEmpresaCaixa);
        ins.paramByName(QStringLiteral("DATA_LOTE")).setValue(data_producao);
        ins.paramByName(QStringLiteral("SEQUENCIAL_PRODUTO")).setAsString(FSequencialProduto);
        ins.paramByName(QStringLiteral("SEQUENCIA_LOTE")).setAsInteger(numero);
        ins.paramByName(QStringLiteral("PESO_LIMITE_LOTE")).setAsFloat(pesoLimite);
        ins.paramByName(QStringLiteral("PESO_PRODUZIDO")).setAsFloat(Peso_Gravar);
        ins.paramByName(QStringLiteral("TOTAL_AMOSTRAS")).setAsInteger(totalAmostras);
        ins.paramByName(QStringLiteral("SITUACAO")).setAsString(QStringLiteral("A"));
        ins.execSql();
        lote.close();
        lote.paramByName(QStringLiteral("ID_LOTE_SEPARACAO")).setAsInteger(idLote);
        lote.open();
        pesoProduzido = real(lote, "PESO_PRODUZIDO");
        pesoLimite = real(lote, "PESO_LIMITE_LOTE");
    }

    // The pre-label's own sampling state, unless this box is chosen now.
    pre.close();
    pre.paramByName(QStringLiteral("ID_PRE_ETIQUETA")).setAsInteger(NumeroOuZero(FNumeroCaixa));
    pre.paramByName(QStringLiteral("ID_TABELA_PCP")).setAsInteger(0);
    pre.open();
    db::Variant amostraAutomatica, dataSeparacao, usuarioSeparacao;
    if (!pre.isEmpty()) {
        amostraAutomatica = pre.fieldByName(QStringLiteral("AMOSTRA_AUTOMATICA")).value();
        dataSeparacao = pre.fieldByName(QStringLiteral("DATA_SEPARACAO_AMOSTRA")).value();
        usuarioSeparacao = pre.fieldByName(QStringLiteral("USER_SEPARACAO_AMOSTRA")).value();
    }
    QString amostra = QStringLiteral("N");
    if (real(destino, "UTILIZA_COLETA_LOTE") == 1) {
        TColeta c;
        c.primeira = real(destino, "COLETA_PRIMEIRA_CAIXA_LOTE") == 1;
        c.ultima = real(destino, "COLETA_ULTIMA_CAIXA_LOTE") == 1;
        c.aleatoria = real(destino, "COLETA_ALEATORIA_CAIXA_LOTE") == 1;
        c.qtdeCaixaColeta = static_cast<int>(real(destino, "QTDE_CAIXA_COLETA_LOTE"));
        TEntradaAmostra e;
        e.sequencia = sequencia;
        e.pesoProduzido = pesoProduzido;
        e.pesoLimite = pesoLimite;
        e.media = media;
        e.quantidadeProduzir = quantidadeProduzir;
        e.amostrasAutomaticas = automaticas;
        switch (SelecionaAmostra(c, e)) {
        case TAmostra::Seleciona:
            amostra = QStringLiteral("S");
            amostraAutomatica = 1;
            dataSeparacao = agora;
            usuarioSeparacao = UsuarioBanco();
            vERRO = kErro0020;
            break;
        case TAmostra::NaoRealizada: vERRO = kErro0018; break;
        case TAmostra::Nao: break;
        }
    }
    const bool ultima = UltimaEtiquetaLote(qtdAmostras, static_cast<int>(real(lote, "TOTAL_AMOSTRAS")), pesoProduzido,
                                           media, quantidadeProduzir);

    db::TQuery& alt = *Q_AlteraPreEtiqueta;
    alt.close();
    alt.paramByName(QStringLiteral("PESO_LIQUIDO")).setAsFloat(Peso_Gravar);
    alt.paramByName(QStringLiteral("TARA")).setAsFloat(p_tara);
    alt.paramByName(QStringLiteral("PECAS")).setAsInteger(NumeroOuZero(FPecas));
    alt.paramByName(QStringLiteral("ID_LOTE_SEPARACAO")).setAsInteger(idLote);
    alt.paramByName(QStringLiteral("DATA_CRIACAO")).setAsDateTime(agora);
    alt.paramByName(QStringLiteral("SEQUENCIA_ETIQUETA")).setAsInteger(sequencia);
    alt.paramByName(QStringLiteral("id_tabela_pcp")).setAsInteger(ordem);
    alt.paramByName(QStringLiteral("AMOSTRA")).setAsString(amostra);
    alt.paramByName(QStringLiteral("AMOSTRA_AUTOMATICA")).setValue(amostraAutomatica);
    alt.paramByName(QStringLiteral("DATA_SEPARACAO_AMOSTRA")).setValue(dataSeparacao);
    alt.paramByName(QStringLiteral("USER_SEPARACAO_AMOSTRA")).setValue(usuarioSeparacao);
    alt.paramByName(QStringLiteral("ULTIMA_ETIQUETA_LOTE")).setAsInteger(ultima ? 1 : 0);
    alt.paramByName(QStringLiteral("ID_PRE_ETIQUETA")).setAsInteger(NumeroOuZero(FNumeroCaixa));
    alt.execSql();
}

}  // namespace station
