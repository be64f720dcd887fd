// The label job's box record: the record itself with its companions (reprocessed
// box, internal labels, automatic-production row), the pieces per slaughter lot, the
// carcass classification mark, and the undo that takes a box back when its label
// cannot be produced.
//
// Each step writes as one unit of work on the job's connection, so a failing step
// leaves nothing of itself behind, and the undo removes everything that refers to the
// box in one unit too.
#include "labels/U_GeraEtiquetaProducao_LoteEntrada.h"

#include "labels/U_EtiquetaZPL.h"
#include "labels/U_GeraEtiquetaProducao.h"
#include "labels/U_GeraEtiquetaProducao_Composicao.h"
#include "platform/Error.h"
#include "platform/db/Database.h"
#include "session/U_Datamodule_Library.h"

#include <cmath>

namespace labels {

using db::TQuery;
using db::Variant;

namespace {

const QString kMensagemGravacao = QStringLiteral("Problemas ao gerar Etiqueta Testeira! \r");

// Stores an absent number as NULL: 0 becomes NULL, 7.5 stays 7.5.
Variant nuloSeZero(double v) { return v == 0 ? Variant() : Variant(v); }

// Same rule for a value that may already be null; null and 0 both end as NULL, and other values
// are converted to double.
Variant nuloSeNuloOuZero(const Variant& v) {
    if (v.isNull()) return {};
    return v.toDouble() == 0 ? Variant() : Variant(v.toDouble());
}

// Days are the whole part and the time of day is the fraction, so 100.75 (18:00 on day 100)
// becomes 100.0, midnight of that day.
platform::DateTime truncaData(platform::DateTime d) { return platform::DateTime{std::trunc(d.days)}; }

// -- The box record ---------------------------------------------------------

void InsereCaixa(TGeraEtiquetaTesteira& job) {
    // Writes the main row from the label's fields under the id already drawn into
    // idLoteEntradaGerado. It opens no unit of its own and relies on the one InsereLoteEntrada
    // holds, as do the other helpers that write the companions.
    const TEtiqueta& e = job.etiqueta;
    TQuery q(job.dataBaseNameThread);
    q.setSql(QStringList{
        QStringLiteral("INSERT /*PRG #8214*/ INTO TORVA_PCP.lote_entrada"),
        QStringLiteral("  (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso, tipo_movimento,"),
        QStringLiteral("   especie_movimento, id_parametro_lote, data_validade, quantidade, tipo_embalagem, tara_total,"),
        QStringLiteral("   reimpressao, producao, reprocessamento, tara_embalagem, tara_caixa, id_tabela_pcp, id_idioma,"),
        QStringLiteral("   id_item_tabela_pcp, data_impressa, data_abate, id_lote_anterior, data_congelamento, sexo,"),
        QStringLiteral("   codigo_sif, id_local_producao, id_linha_producao, id_ordem_venda, id_pallet, nome_terminal,"),
        QStringLiteral("   peso_padrao_real, ID_PROCESSO, AGRUPARPROCESSO, UTILIZA_PROCESSO_PRODUCAO, QTDE_VARA,"),
        QStringLiteral("   ID_RECIPIENTE_INDUSTRIAL, TARA_TOTAL_VARA, PESO_RECIPIENTE, ID_RECEPCAO_ORIGEM, ID_RASTREIO_ORIGEM)"),
        QStringLiteral("VALUES"),
        QStringLiteral("  (:id_lote_entrada, :numero_caixa, :data_producao, :sequencial_produto, :peso, :tipo_movimento,"),
        QStringLiteral("   :especie_movimento, :id_parametro_lote, :data_validade, :quantidade, :tipo_embalagem, :tara_total,"),
        QStringLiteral("   :reimpressao, :producao, :reprocessamento, :tara_embalagem, :tara_caixa, :id_tabela_pcp, :id_idioma,"),
        QStringLiteral("   :id_item_tabela_pcp, :data_impressa, :data_abate, :id_lote_anterior, :data_congelamento, :sexo,"),
        QStringLiteral("   :codigo_sif, :id_local_producao, :id_linha_producao, :id_ordem_venda, :id_pallet, :nome_terminal,"),
        QStringLiteral("   :peso_padrao_real, :ID_PROCESSO, :AGRUPARPROCESSO, :UTILIZA_PROCESSO_PRODUCAO, :QTDE_VARA,"),
        QStringLiteral("   :ID_RECIPIENTE_INDUSTRIAL, :TARA_TOTAL_VARA, :PESO_RECIPIENTE, :ID_RECEPCAO_ORIGEM, :ID_RASTREIO_ORIGEM)"),
    });
    auto par = [&q](const char* nome) { return q.paramByName(QString::fromLatin1(nome)); };
    // These two go through the shared binders, which fix the parameter type even when the value is
    // null; par leaves type and value to the line that uses it.
    auto numero = [&q](const char* nome, const Variant& v) { VinculaNumero(q, QString::fromLatin1(nome), v); };
    auto data = [&q](const char* nome, const Variant& v) { VinculaData(q, QString::fromLatin1(nome), v); };

    numero("id_lote_entrada", e.idLoteEntradaGerado);
    par("numero_caixa").setAsString(e.numeroCaixa);
    // Production, validity and print dates are stored without their time of day. The slaughter and
    // freezing dates below are bound as they come, and may be null.
    par("data_producao").setAsDateTime(truncaData(e.dataProducao));
    numero("sequencial_produto", e.sequencialProduto);
    numero("peso", static_cast<double>(e.pesoLiquido));
    numero("tipo_movimento", e.tipoMovimento);
    par("especie_movimento").setAsString(e.especieMovimento);
    numero("id_parametro_lote", e.idParametroLote);
    par("data_validade").setAsDateTime(truncaData(e.dataValidade));
    par("quantidade").setAsInteger(e.qtdPC);
    numero("tipo_embalagem", e.tipoEmbalagem);
    numero("tara_total", static_cast<double>(e.tara));
    par("reimpressao").setAsInteger(e.reimpressao);
    par("producao").setAsInteger(e.producao);
    par("reprocessamento").setAsInteger(e.reprocessamento);
    numero("tara_embalagem", static_cast<double>(e.taraEmbalagem));
    numero("tara_caixa", static_cast<double>(e.taraCaixa));
    par("id_tabela_pcp").setValue(e.idTabelaPcp);
    par("id_idioma").setValue(e.idIdioma);
    par("id_item_tabela_pcp").setValue(e.idItemTabelaPcp);
    par("data_impressa").setAsDateTime(truncaData(e.dataImpressa));
    data("data_abate", e.dataAbate);
    par("id_lote_anterior").setValue(e.idLoteAnteriorRep);
    data("data_congelamento", e.dataCongelamento);
    // The type is set explicitly because the value may be null and would then say nothing about
    // being text.
    par("sexo").setDataType(db::FieldType::String);
    par("sexo").setValue(e.sexo);
    par("codigo_sif").setAsString(e.codigoSif);
    par("id_local_producao").setValue(e.idLocalProducao);
    numero("id_linha_producao", static_cast<double>(e.idLinhaProducao));
    par("id_ordem_venda").setValue(e.idOrdemVenda);
    par("id_pallet").setValue(e.idPallet);
    par("nome_terminal").setAsString(e.nomeTerminal);
    // From here on, several optional numbers arrive as 0 when not given and are stored as NULL, so
    // the row does not refer to a process, container or origin numbered 0.
    numero("peso_padrao_real", nuloSeZero(e.pesoPadraoReal));
    numero("ID_PROCESSO", nuloSeZero(e.idProcesso));
    par("AGRUPARPROCESSO").setAsString(e.agruparProcesso);
    par("UTILIZA_PROCESSO_PRODUCAO").setAsInteger(e.utilizaProcessoProducao ? 1 : 0);
    numero("QTDE_VARA", e.qtdeVara);
    numero("ID_RECIPIENTE_INDUSTRIAL", nuloSeZero(e.idRecipienteIndustrial));
    numero("TARA_TOTAL_VARA", e.taraTotalVara);
    numero("PESO_RECIPIENTE", e.pesoRecipiente);
    numero("ID_RECEPCAO_ORIGEM", nuloSeNuloOuZero(e.idRecepcaoOrigem));
    numero("ID_RASTREIO_ORIGEM", nuloSeNuloOuZero(e.idRastreioOrigem));
    q.execSql();
}

// The box being replaced leaves stock: it is marked reprocessed and cancelled, and its
// current account gets the outgoing movement.
void ReprocessaCaixaAnterior(TGeraEtiquetaTesteira& job) {
    // Works on idLoteAnteriorRep, the box being replaced, not on the new one. The REPROCESSAMENTO
    // and CANCELADO pair set here is what DesfazReprocessamento later tests before it removes the
    // movement, so the two must change together.
    TQuery q(job.dataBaseNameThread);
    q.setSql(QStringList{
        QStringLiteral("DECLARE"),
        QStringLiteral("  CURSOR c_etiqueta IS"),
        QStringLiteral("    SELECT /*PRG #8214*/ l.id_lote_entrada, l.sequencial_produto,"),
        QStringLiteral("           nvl(l.codigo_almoxarifado,m.codigo_almoxarifado) codigo_almoxarifado,"),
        QStringLiteral("           l.numero_caixa, l.data_producao, l.peso, l.tipo_movimento, l.especie_movimento"),
        QStringLiteral("      FROM TORVA_MAT.material m, TORVA_VEN.produto p, TORVA_PCP.lote_entrada l"),
        QStringLiteral("     WHERE l.sequencial_produto = p.sequencial_produto"),
        QStringLiteral("       AND p.codigo_material = m.codigo_material"),
        QStringLiteral("       AND l.id_lote_entrada = :id_lote_entrada;"),
        QStringLiteral("  r c_etiqueta%ROWTYPE;"),
        QStringLiteral("BEGIN"),
        QStringLiteral("  OPEN c_etiqueta;"),
        QStringLiteral("  FETCH c_etiqueta INTO r;"),
        QStringLiteral("  IF c_etiqueta%FOUND THEN"),
        QStringLiteral("    UPDATE TORVA_PCP.lote_entrada SET REPROCESSAMENTO = 1, CANCELADO = 1"),
        QStringLiteral("     WHERE id_lote_entrada = r.id_lote_entrada;"),
        QStringLiteral("    torva_pcp.pkg_conta_corrente_lote.incluir(r.id_lote_entrada, NULL, NULL, NULL, NULL, NULL,"),
        QStringLiteral("      r.sequencial_produto, r.codigo_almoxarifado, r.numero_caixa, r.data_producao, r.peso,"),
        QStringLiteral("      r.id_lote_entrada, r.tipo_movimento, r.especie_movimento, NULL, 'S', 0);"),
        QStringLiteral("  END IF;"),
        QStringLiteral("  CLOSE c_etiqueta;"),
        QStringLiteral("END;"),
    });
    // Same effect without a cursor. Both statements repeat the joins to product and material, so a
    // box that lacks either is neither marked nor given a movement, just as the cursor would not
    // find it. The movement uses the box's own warehouse code, or the material's when the box has
    // none.
    q.setPortableSql(QStringList{
        QStringLiteral("BEGIN"),
        QStringLiteral("  UPDATE /*PRG #8214*/ TORVA_PCP.lote_entrada SET REPROCESSAMENTO = 1, CANCELADO = 1"),
        QStringLiteral("   WHERE id_lote_entrada IN (SELECT l.id_lote_entrada"),
        QStringLiteral("                               FROM TORVA_MAT.material m, TORVA_VEN.produto p, TORVA_PCP.lote_entrada l"),
        QStringLiteral("                              WHERE l.sequencial_produto = p.sequencial_produto"),
        QStringLiteral("                                AND p.codigo_material = m.codigo_material"),
        QStringLiteral("                                AND l.id_lote_entrada = :id_lote_entrada);"),
        QStringLiteral("  SELECT torva_pcp.pkg_conta_corrente_lote.incluir(l.id_lote_entrada, NULL, NULL, NULL, NULL, NULL,"),
        QStringLiteral("         l.sequencial_produto, nvl(l.codigo_almoxarifado,m.codigo_almoxarifado), l.numero_caixa,"),
        QStringLiteral("         l.data_producao, l.peso, l.id_lote_entrada, l.tipo_movimento, l.especie_movimento, NULL, 'S', 0)"),
        QStringLiteral("    FROM TORVA_MAT.material m, TORVA_VEN.produto p, TORVA_PCP.lote_entrada l"),
        QStringLiteral("   WHERE l.sequencial_produto = p.sequencial_produto"),
        QStringLiteral("     AND p.codigo_material = m.codigo_material"),
        QStringLiteral("     AND l.id_lote_entrada = :id_lote_entrada;"),
        QStringLiteral("END;"),
    });
    VinculaNumero(q, QStringLiteral("id_lote_entrada"), job.etiqueta.idLoteAnteriorRep);
    q.execSql();
}

void VinculaEtiquetasInternas(TGeraEtiquetaTesteira& job) {
    // The query belongs to the label, not to this function, and must be open on entry;
    // InsereLoteEntrada checks that before calling.
    TQuery* internas = job.etiqueta.Q_EtiquetaInterna;
    TQuery q(job.dataBaseNameThread);
    q.setSql(QStringLiteral("UPDATE /*PRG #8214*/ TORVA_PCP.ETIQUETA_INTERNA SET ID_LOTE_ENTRADA = :id_lote_entrada "
                            "WHERE ID_ETIQUETA_INTERNA = :ID_ETIQUETA_INTERNA"));
    // The box id is the same for all rows and is bound once; the loop changes just the internal
    // label's id.
    VinculaNumero(q, QStringLiteral("id_lote_entrada"), job.etiqueta.idLoteEntradaGerado);
    for (internas->first(); !internas->eof(); internas->next()) {
        q.paramByName(QStringLiteral("ID_ETIQUETA_INTERNA")).setAsFloat(internas->fieldByName(QStringLiteral("ID")).asFloat());
        q.execSql();
    }
    // Opening again reruns the query, so its next reader starts at the first row and sees the data
    // after the update instead of a cursor left at the end.
    internas->close();
    internas->open();
}

// Writes the log row that ties the new box to its pre-label. ExcluiLoteEntrada later clears the
// box id in this row instead of deleting it.
void InsereProducaoAutomatica(TGeraEtiquetaTesteira& job) {
    const TEtiqueta& e = job.etiqueta;
    TQuery id(job.dataBaseNameThread);
    id.setSql(QStringLiteral("select TORVA_PCP.sq_producao_automatica.nextval id_producao_automatica from dual"));
    id.open();

    TQuery q(job.dataBaseNameThread);
    q.setSql(QStringList{
        QStringLiteral("INSERT /*PRG #8214*/ INTO TORVA_PCP.producao_automatica"),
        QStringLiteral("  (id_producao_automatica, id_linha_producao, id_pre_etiqueta, id_lote_entrada, data_producao,"),
        QStringLiteral("   data_criacao, usuario_criacao, string_plc, mensagem_erro, id_tabela_pcp, origem_automatica)"),
        QStringLiteral("VALUES"),
        QStringLiteral("  (:id_producao_automatica, :id_linha_producao, :id_pre_etiqueta, :id_lote_entrada, :data_producao,"),
        QStringLiteral("   sysdate, user, :string_plc, :mensagem_erro, :id_tabela_pcp, 0)"),
    });
    VinculaNumero(q, QStringLiteral("id_producao_automatica"),
                  id.fieldByName(QStringLiteral("id_producao_automatica")).value());
    VinculaNumero(q, QStringLiteral("id_linha_producao"), static_cast<double>(e.idLinhaProducao));
    VinculaNumero(q, QStringLiteral("id_pre_etiqueta"), e.PreEtiquetaID);
    VinculaNumero(q, QStringLiteral("id_lote_entrada"), e.idLoteEntradaGerado);
    // Unlike in the box record, the production date keeps its time of day here.
    q.paramByName(QStringLiteral("data_producao")).setAsDateTime(e.dataProducao);
    q.paramByName(QStringLiteral("string_plc")).setAsString(StringPlcEtiqueta(e));
    q.paramByName(QStringLiteral("mensagem_erro")).setAsString(QStringLiteral("Gerado Lote Entrada (Saída de Produção)"));
    q.paramByName(QStringLiteral("id_tabela_pcp")).setValue(e.idTabelaPcp);
    q.execSql();
}

// -- Undo -------------------------------------------------------------------

void LiberaPrateleira(const TGeraEtiquetaTesteira& job) {
    // Empties the shelf slot that holds the box. ExcluiLoteEntrada does the same for a box that is
    // deleted; this separate step serves jobs that update the shelf without generating a box
    // record.
    TQuery q(job.dataBaseNameThread);
    q.setSql(QStringLiteral("UPDATE /*PRG #8214*/ TORVA_PCP.item_prateleira SET id_lote_entrada = null "
                            "WHERE id_lote_entrada = :id_lote_entrada"));
    VinculaNumero(q, QStringLiteral("id_lote_entrada"), job.etiqueta.idLoteEntradaGerado);
    q.execSql();
}

void ZeraCancelandoImpressao(const TGeraEtiquetaTesteira& job) {
    TQuery q(job.dataBaseNameThread);
    // The doubled colon yields the assignment sign of PL/SQL; a single colon in this text starts a
    // parameter name, as in :motivo further down. The portable text calls a setter procedure
    // instead of assigning the package variable.
    q.setSql(QStringList{QStringLiteral("BEGIN"),
                         QStringLiteral("  TORVA_PCP.pkg_lote_entrada.v_cancelando_impressao ::= 0;"),
                         QStringLiteral("END;")});
    q.setPortableSql(QStringList{QStringLiteral("BEGIN"),
                                 QStringLiteral("  TORVA_PCP.pkg_lote_entrada.set_v_cancelando_impressao(0);"),
                                 QStringLiteral("END;")});
    q.execSql();
}

// The box goes together with every row that points at it, so that no slot, share or
// internal-label link is left naming a box that no longer exists. Its log row stays as
// the day's record of the attempt, without the box, so that the pre-label reads as
// unused and can be boxed again. The package variables tell the database why the
// record disappears.
void ExcluiLoteEntrada(const TGeraEtiquetaTesteira& job, const QString& motivo) {
    // Shared by both SQL texts below. Rows that point at the box are deleted or cleared first and
    // the box itself goes last; the other way round, they would for a moment refer to a missing
    // row, which a foreign key would refuse.
    static const QStringList kExclusao{
        QStringLiteral("  DELETE /*PRG #8214*/ TORVA_PCP.lote_entrada_lote_abate WHERE id_lote_entrada = :id_lote_entrada;"),
        QStringLiteral("  UPDATE TORVA_PCP.item_prateleira SET id_lote_entrada = null WHERE id_lote_entrada = :id_lote_entrada;"),
        QStringLiteral("  UPDATE TORVA_PCP.etiqueta_interna SET id_lote_entrada = null WHERE id_lote_entrada = :id_lote_entrada;"),
        QStringLiteral("  UPDATE TORVA_PCP.producao_automatica SET id_lote_entrada = null WHERE id_lote_entrada = :id_lote_entrada;"),
        QStringLiteral("  DELETE TORVA_PCP.lote_entrada WHERE id_lote_entrada = :id_lote_entrada;"),
    };
    TQuery q(job.dataBaseNameThread);
    // The flag and the reason have to be in place before the first delete, and the flag returns to
    // 0 afterwards because package variables last as long as the session. The handler resets it
    // after an error too, then raises the error again so that the caller's unit is rolled back.
    q.setSql(QStringList{QStringLiteral("BEGIN"),
                         QStringLiteral("  TORVA_PCP.pkg_lote_entrada.v_cancelando_impressao ::= 1;"),
                         QStringLiteral("  TORVA_PCP.pkg_lote_entrada.v_motivo_nao_impressao ::= :motivo;")} +
             kExclusao +
             QStringList{QStringLiteral("  TORVA_PCP.pkg_lote_entrada.v_cancelando_impressao ::= 0;"),
                         QStringLiteral("EXCEPTION"),
                         QStringLiteral("  WHEN OTHERS THEN"),
                         QStringLiteral("    TORVA_PCP.pkg_lote_entrada.v_cancelando_impressao ::= 0;"),
                         QStringLiteral("    RAISE;"),
                         QStringLiteral("END;")});
    // Has no exception handler of its own, so after an error the flag stays at 1 until the catch
    // block below resets it.
    q.setPortableSql(QStringList{QStringLiteral("BEGIN"),
                                 QStringLiteral("  TORVA_PCP.pkg_lote_entrada.set_v_cancelando_impressao(1);"),
                                 QStringLiteral("  TORVA_PCP.pkg_lote_entrada.set_v_motivo_nao_impressao(:motivo);")} +
                     kExclusao +
                     QStringList{QStringLiteral("  TORVA_PCP.pkg_lote_entrada.set_v_cancelando_impressao(0);"),
                                 QStringLiteral("END;")});
    q.paramByName(QStringLiteral("motivo")).setAsString(motivo);
    VinculaNumero(q, QStringLiteral("id_lote_entrada"), job.etiqueta.idLoteEntradaGerado);
    try {
        q.execSql();
    } catch (...) {
        // Engines without exception handlers in blocks: the session must not go on
        // recording deletions as cancelled prints.
        try {
            // An error in this reset is dropped on purpose of the rethrow below: once the inner
            // handler has ended, the bare throw passes on the failure of the delete, which is the
            // one worth reporting.
            ZeraCancelandoImpressao(job);
        } catch (...) {
        }
        throw;
    }
}

// Only while the earlier box is still marked reprocessed: a reprocessing that was
// rolled back (or never made) has no movement of its own to remove, and the latest
// movement of the day would then be someone else's.
void DesfazReprocessamento(const TGeraEtiquetaTesteira& job) {
    TQuery q(job.dataBaseNameThread);
    // The delete has to run first: its EXISTS test needs both flags still at 1, and the update
    // sets them to 0. The day's window ends at 0.99999 of a day, which is 86399.1 seconds or
    // 23:59:59, so only movements created today qualify, and MAX takes the latest of them.
    q.setSql(QStringList{
        QStringLiteral("BEGIN"),
        QStringLiteral("  DELETE /*PRG #8214*/ TORVA_PCP.conta_corrente_lote"),
        QStringLiteral("   WHERE id_conta_corrente_lote ="),
        QStringLiteral("         (SELECT MAX(c.id_conta_corrente_lote) FROM TORVA_PCP.conta_corrente_lote c"),
        QStringLiteral("           WHERE c.id_lote_entrada = :id_lote_entrada"),
        QStringLiteral("             AND c.data_criacao BETWEEN trunc(SYSDATE) AND trunc(SYSDATE)+0.99999)"),
        QStringLiteral("     AND EXISTS (SELECT 1 FROM TORVA_PCP.lote_entrada l WHERE l.id_lote_entrada = :id_lote_entrada"),
        QStringLiteral("                    AND l.REPROCESSAMENTO = 1 AND l.CANCELADO = 1);"),
        QStringLiteral("  UPDATE TORVA_PCP.lote_entrada SET REPROCESSAMENTO = 0, CANCELADO = 0"),
        QStringLiteral("   WHERE id_lote_entrada = :id_lote_entrada;"),
        QStringLiteral("END;"),
    });
    VinculaNumero(q, QStringLiteral("id_lote_entrada"), job.etiqueta.idLoteAnteriorRep);
    q.execSql();
}

// Puts the common heading before the error's own text, for the message shown to the operator and
// for the reason given to the undo.
QString mensagemGravacao(const std::exception& e) { return kMensagemGravacao + platform::messageOf(e); }

}  // namespace

// ---------------------------------------------------------------------------

db::Connection& ConexaoEtiqueta(const TGeraEtiquetaTesteira& job) {
    // Looks the connection up by the same database name that the job's queries are built with, so
    // a transaction opened on it covers their statements. The database object keeps ownership;
    // callers get a reference. An unknown name throws instead of returning nothing.
    db::TDatabase* base = db::Session::findDatabase(job.dataBaseNameThread);
    if (!base) throw db::DatabaseError(QStringLiteral("Banco de dados '%1' não encontrado").arg(job.dataBaseNameThread));
    return base->connection();
}

void ConfirmaGravacao(const TGeraEtiquetaTesteira& job) {
    // Oracle receives a real COMMIT, after which a rollback can no longer take the step back, so
    // this must be the last statement before tx.commit(). The portable text does nothing and
    // leaves the commit to the transaction object.
    TQuery q(job.dataBaseNameThread);
    q.setSql(QStringList{QStringLiteral("BEGIN"), QStringLiteral("  COMMIT;"), QStringLiteral("END;")});
    q.setPortableSql(QStringList{QStringLiteral("BEGIN"), QStringLiteral("  NULL;"), QStringLiteral("END;")});
    q.execSql();
}

void VinculaNumero(TQuery& q, const QString& nome, const Variant& valor) {
    // Fixes the type as Float before setting the value, so a null is bound as a numeric null.
    // Other values are converted to double, whatever type the Variant held.
    db::TParam p = q.paramByName(nome);
    p.setDataType(db::FieldType::Float);
    p.setValue(valor.isNull() ? Variant() : Variant(valor.toDouble()));
}

void VinculaData(TQuery& q, const QString& nome, const Variant& valor) {
    // The date counterpart of VinculaNumero: null stays a null of type DateTime, and the time of
    // day is kept. Callers that want the day alone must truncate first.
    db::TParam p = q.paramByName(nome);
    p.setDataType(db::FieldType::DateTime);
    p.setValue(valor.isNull() ? Variant() : Variant(valor.toDateTime()));
}

QString StringPlcEtiqueta(const TEtiqueta& e) {
    // Joins reading, piece count and weight with percent signs. The count has at least two digits
    // and the weight is multiplied by 1000: reading "A1", 3 pieces and 12.5 give "A1%03%12500g".
    return e.PreEtiquetasLeitura + u'%' + FormatFloat(QStringLiteral("00"), e.PreEtiquetaQtdePecas) + u'%' +
           TextoNumero(static_cast<double>(e.pesoLiquido * 1000)) + u'g';
}

// Draws the box id, then writes the box and its companions in one unit. A failure is shown, undone
// with a "05-" reason and turned into Abort, so the steps after it do not run for a box that was
// not recorded. A label that did not pass validation is skipped silently.
void TEtapasEtiqueta::InsereLoteEntrada(TGeraEtiquetaTesteira& job) {
    if (!job.validouEtq) return;
    TEtiqueta& e = job.etiqueta;
    // A failure before the new id is drawn must not undo the previous box of the request.
    e.idLoteEntradaGerado = Variant();
    try {
        // Drawn outside the unit, as an Oracle sequence would be: the id is never handed
        // out again, so the undo below can never reach another box.
        e.idLoteEntradaGerado = session::ProximoSequencial(QStringLiteral("torva_pcp.sq_lote_entrada"));
        db::Transaction tx(ConexaoEtiqueta(job));
        // The box goes in first because the internal labels and the log row written after it carry
        // its id.
        InsereCaixa(job);
        if (e.reprocessamento == 1) ReprocessaCaixaAnterior(job);
        // The internal-label query is optional: both a missing query and a closed one mean there
        // is nothing to link.
        if (e.Q_EtiquetaInterna && e.Q_EtiquetaInterna->active()) VinculaEtiquetasInternas(job);
        if (e.geraProducaoAutomatica) InsereProducaoAutomatica(job);
        ConfirmaGravacao(job);
        tx.commit();
    } catch (const std::exception& falha) {
        // The unit is rolled back by now, so the operator's answer holds no lock.
        const QString msg = mensagemGravacao(falha);
        job.Mensagem(msg, 12, true);
        // With no id drawn yet, idLoteEntradaGerado is null and an equality test in the undo's SQL
        // matches no row, so no box is deleted.
        job.DesfazLoteEntrada(QStringLiteral("05-") + msg);
        throw platform::Abort();
    }
}

// Stores how many pieces of the box came from each slaughter lot, all items in one unit. It needs
// the id that InsereLoteEntrada has drawn, as each share refers to that box.
void TEtapasEtiqueta::GravaLoteAbate(TGeraEtiquetaTesteira& job) {
    if (!job.validouEtq) return;
    TEtiqueta& e = job.etiqueta;
    // The job owns the list from here on; whatever happens it is gone after this step.
    std::shared_ptr<TListaLoteAbate> lista = std::move(e.listaLoteAbate);
    e.listaLoteAbate.reset();
    // No list means nothing to record and is no error. A list that exists but is empty passes
    // through the loop without writing a share.
    if (!lista) return;
    try {
        TQuery q(job.dataBaseNameThread);
        // Adds to an existing share or creates it. Two items of the same lot with 3 and 2 pieces
        // end as one row with 5: the first inserts 3, the second finds the row and adds 2.
        q.setSql(QStringList{
            QStringLiteral("BEGIN"),
            QStringLiteral("  UPDATE /*PRG #8214*/ TORVA_PCP.lote_entrada_lote_abate"),
            QStringLiteral("     SET quantidade_peca = quantidade_peca + :quantidade_peca"),
            QStringLiteral("   WHERE id_lote_entrada = :id_lote_entrada AND id_lote_abate = :id_lote_abate;"),
            QStringLiteral("  IF SQL%NOTFOUND THEN"),
            QStringLiteral("    INSERT INTO TORVA_PCP.lote_entrada_lote_abate"),
            QStringLiteral("      (quantidade_peca, id_lote_entrada_lote_abate, id_lote_entrada, id_lote_abate)"),
            QStringLiteral("    VALUES (:quantidade_peca, :id_lote_entrada_lote_abate, :id_lote_entrada, :id_lote_abate);"),
            QStringLiteral("  END IF;"),
            QStringLiteral("END;"),
        });
        // The insert's NOT EXISTS takes the place of the row-count test. When the update has found
        // the pair, the row exists and the insert adds nothing, so the pieces are not counted
        // twice. The order matters: inserting first would let the update add the same pieces
        // again.
        q.setPortableSql(QStringList{
            QStringLiteral("BEGIN"),
            QStringLiteral("  UPDATE /*PRG #8214*/ TORVA_PCP.lote_entrada_lote_abate"),
            QStringLiteral("     SET quantidade_peca = quantidade_peca + :quantidade_peca"),
            QStringLiteral("   WHERE id_lote_entrada = :id_lote_entrada AND id_lote_abate = :id_lote_abate;"),
            QStringLiteral("  INSERT INTO TORVA_PCP.lote_entrada_lote_abate"),
            QStringLiteral("    (quantidade_peca, id_lote_entrada_lote_abate, id_lote_entrada, id_lote_abate)"),
            QStringLiteral("  SELECT :quantidade_peca, :id_lote_entrada_lote_abate, :id_lote_entrada, :id_lote_abate FROM DUAL"),
            QStringLiteral("   WHERE NOT EXISTS (SELECT 1 FROM TORVA_PCP.lote_entrada_lote_abate"),
            QStringLiteral("                      WHERE id_lote_entrada = :id_lote_entrada AND id_lote_abate = :id_lote_abate);"),
            QStringLiteral("END;"),
        });
        db::Transaction tx(ConexaoEtiqueta(job));
        for (TItemLoteAbate& item : *lista) {
            // An item without its object stops the whole step, so the shares already written for
            // earlier items are rolled back with it.
            if (!item.objeto) throw platform::Error(QStringLiteral("Lote de abate não informado"));
            VinculaNumero(q, QStringLiteral("quantidade_peca"), item.objeto->quantidadePeca);
            // A new id is drawn for each item before it is known whether the insert will need it.
            // When the update finds an existing share the number goes unused, so gaps in this
            // sequence are normal.
            VinculaNumero(q, QStringLiteral("id_lote_entrada_lote_abate"),
                          session::ProximoSequencial(QStringLiteral("TORVA_PCP.SQ_LOTE_ENTRADA_LOTE_ABATE")));
            VinculaNumero(q, QStringLiteral("id_lote_entrada"), e.idLoteEntradaGerado);
            VinculaNumero(q, QStringLiteral("id_lote_abate"), item.objeto->idLoteAbate);
            q.execSql();
            // Each lot object is released once its share is written; the list itself is emptied
            // after the commit.
            item.objeto.reset();
        }
        ConfirmaGravacao(job);
        tx.commit();
        lista->clear();
    } catch (const std::exception& falha) {
        // The items are released before the message appears, so nothing of the list is held while
        // the operator answers.
        lista->clear();
        lista.reset();
        const QString msg = mensagemGravacao(falha);
        job.Mensagem(msg, 12, true);
        job.DesfazLoteEntrada(QStringLiteral("06-") + msg);
        throw platform::Abort();
    }
}

void TEtapasEtiqueta::MarcaRegistroAbateImpresso(TGeraEtiquetaTesteira& job, const TEtiqueta& etq) {
    // Selects the animal's rows by the first four characters of the badge, the slaughter date and
    // the company. Badges "12345" and "12349" both reduce to "1234", so on the same date and
    // company they mark the same rows. A null date matches no row.
    static const QString kCarcaca = QStringLiteral(
        "SUBSTR(CRACHA,1,4) = SUBSTR(:CRACHA,1,4) AND DATA_ABATE = :DATA_ABATE AND CODIGO_EMPRESA = :CODIGO_EMPRESA");
    TQuery q(job.dataBaseNameThread);
    if (!etq.seta2ViaImpressa) {
        // A normal print just sets the printed mark; repeating it changes nothing.
        q.setSql(QStringLiteral("UPDATE /*PRG #8214*/ TORVA_PEC.REGISTRO_ABATE SET IMPRIMIU = 1 WHERE ") + kCarcaca);
    } else {
        // A second copy is recorded, with the database user, only on rows already marked as
        // printed. If there are none, this copy counts as the first print and sets IMPRIMIU
        // instead.
        q.setSql(QStringList{
            QStringLiteral("BEGIN"),
            QStringLiteral("  UPDATE /*PRG #8214*/ TORVA_PEC.REGISTRO_ABATE SET SEGUNDA_VIA = 1, USUARIO_SEGUNDA_VIA = TRIM(USER)"),
            QStringLiteral("   WHERE ") + kCarcaca + QStringLiteral(" AND NVL(IMPRIMIU,0) = 1;"),
            QStringLiteral("  IF SQL%ROWCOUNT = 0 THEN"),
            QStringLiteral("    UPDATE TORVA_PEC.REGISTRO_ABATE SET IMPRIMIU = 1 WHERE ") + kCarcaca + u';',
            QStringLiteral("  END IF;"),
            QStringLiteral("END;"),
        });
        // Reaches the same result without a row count. If the first update changed a row, that row
        // has IMPRIMIU = 1 and the NOT EXISTS blocks the second update; if it changed none, no
        // such row exists and the second one sets the first-print mark.
        q.setPortableSql(QStringList{
            QStringLiteral("BEGIN"),
            QStringLiteral("  UPDATE /*PRG #8214*/ TORVA_PEC.REGISTRO_ABATE SET SEGUNDA_VIA = 1, USUARIO_SEGUNDA_VIA = TRIM(USER)"),
            QStringLiteral("   WHERE ") + kCarcaca + QStringLiteral(" AND NVL(IMPRIMIU,0) = 1;"),
            QStringLiteral("  UPDATE TORVA_PEC.REGISTRO_ABATE SET IMPRIMIU = 1 WHERE ") + kCarcaca,
            QStringLiteral("     AND NOT EXISTS (SELECT 1 FROM TORVA_PEC.REGISTRO_ABATE r"),
            QStringLiteral("                      WHERE SUBSTR(r.CRACHA,1,4) = SUBSTR(:CRACHA,1,4) AND r.DATA_ABATE = :DATA_ABATE"),
            QStringLiteral("                        AND r.CODIGO_EMPRESA = :CODIGO_EMPRESA AND NVL(r.IMPRIMIU,0) = 1);"),
            QStringLiteral("END;"),
        });
    }
    q.paramByName(QStringLiteral("CRACHA")).setAsString(etq.cracha);
    // Bound through VinculaData so that a missing slaughter date is still a null of date type.
    VinculaData(q, QStringLiteral("DATA_ABATE"), etq.dataAbate);
    q.paramByName(QStringLiteral("CODIGO_EMPRESA")).setValue(etq.codigoEmpresa);
    q.execSql();
}

void TEtapasEtiqueta::DesfazLoteEntrada(TGeraEtiquetaTesteira& job, const QString& motivo) {
    const TEtiqueta& e = job.etiqueta;
    // Each flag stands for one thing the job may have changed: the shelf, the box record, the
    // earlier box. With none of them set there is nothing to take back, and no unit is opened.
    if (!e.atualizaPrateleira && !e.geraLoteEntrada && e.reprocessamento != 1) return;
    // All parts share one unit, so an error in a later one also rolls back the earlier ones and
    // passes to the caller. The new box goes before the earlier one is put back, and the reason
    // reaches the database only through ExcluiLoteEntrada.
    db::Transaction tx(ConexaoEtiqueta(job));
    if (e.atualizaPrateleira) LiberaPrateleira(job);
    if (e.geraLoteEntrada) ExcluiLoteEntrada(job, motivo);
    if (e.reprocessamento == 1) DesfazReprocessamento(job);
    ConfirmaGravacao(job);
    tx.commit();
}

}  // namespace labels
