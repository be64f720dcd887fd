// Box-record routines: the lot current account (stock movements of a box) and the
// session variables of pkg_lote_entrada that tell the database why a box record is
// being deleted.
#include "plantdb/PlantDatabase.h"
#include "plantdb/routines/Routine.h"

#include "platform/Error.h"

namespace plantdb {
namespace {

using db::Variant;

const QString kCancelando = QStringLiteral("PKG_LOTE_ENTRADA.V_CANCELANDO_IMPRESSAO");
const QString kMotivo = QStringLiteral("PKG_LOTE_ENTRADA.V_MOTIVO_NAO_IMPRESSAO");

}  // namespace

void installLoteEntradaPackages(sqlite3* db, const std::shared_ptr<SessionState>& s) {
    // pkg_conta_corrente_lote.incluir: one movement of a box in its current account.
    // Arguments in order: box, pallet, sales order, load, invoice, invoice item, product,
    // store, box number, production date, weight, origin box, movement type, movement
    // kind, remark, 'E' in / 'S' out, quantity. Returns the movement's id.
    defineRoutine(db, "TORVA_PCP__PKG_CONTA_CORRENTE_LOTE__INCLUIR", 17, s, [](Call& c) {
        if (c.isNull(0)) throw platform::Error(QStringLiteral("ORA-20001: Lote de entrada não informado"));
        const QString es = c.arg(15).toString();
        if (es != QLatin1StringView("E") && es != QLatin1StringView("S"))
            throw platform::Error(QStringLiteral("ORA-20002: Tipo de movimento inválido (E/S): ") + es);
        if (querySingle(c.database(),
                        QStringLiteral("SELECT 1 FROM TORVA_PCP__LOTE_ENTRADA WHERE ID_LOTE_ENTRADA = ?1"), {c.arg(0)})
                .isNull())
            throw platform::Error(QStringLiteral("ORA-20003: Lote de entrada %1 não existe").arg(c.arg(0).toString()));
        runSql(c.database(),
               QStringLiteral("UPDATE PLANT_SEQUENCES SET LAST_VALUE = LAST_VALUE + INCREMENT_BY "
                              "WHERE NAME = 'TORVA_PCP__SQ_CONTA_CORRENTE_LOTE'"));
        const Variant id = querySingle(
            c.database(),
            QStringLiteral("SELECT LAST_VALUE FROM PLANT_SEQUENCES WHERE NAME = 'TORVA_PCP__SQ_CONTA_CORRENTE_LOTE'"));
        std::vector<Variant> args{id};
        for (int i = 0; i < 17; ++i) args.push_back(c.arg(i));
        args.push_back(c.session.serverClock());
        args.push_back(c.session.user);
        runSql(c.database(),
               QStringLiteral("INSERT INTO TORVA_PCP__CONTA_CORRENTE_LOTE (ID_CONTA_CORRENTE_LOTE, ID_LOTE_ENTRADA, "
                              "ID_PALLET, ID_ORDEM_VENDA, ID_CARGA, ID_NOTA_FISCAL, ID_ITEM_NOTA_FISCAL, "
                              "SEQUENCIAL_PRODUTO, CODIGO_ALMOXARIFADO, NUMERO_CAIXA, DATA_PRODUCAO, PESO, "
                              "ID_LOTE_ENTRADA_ORIGEM, TIPO_MOVIMENTO, ESPECIE_MOVIMENTO, OBSERVACAO, ENTRADA_SAIDA, "
                              "QUANTIDADE, DATA_CRIACAO, USUARIO_CRIACAO) "
                              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, "
                              "?19, ?20)"),
               args);
        c.result(id);
    });

    // Package variables of pkg_lote_entrada, read by the box record's delete trigger.
    // Oracle code assigns them directly; other engines go through the setters.
    defineRoutine(db, "TORVA_PCP__PKG_LOTE_ENTRADA__V_CANCELANDO_IMPRESSAO", 0, s, [](Call& c) {
        c.result(c.session.packageVariables.value(kCancelando, Variant(qint64(0))));
    });
    defineRoutine(db, "TORVA_PCP__PKG_LOTE_ENTRADA__V_MOTIVO_NAO_IMPRESSAO", 0, s,
                  [](Call& c) { c.result(c.session.packageVariables.value(kMotivo)); });
    defineRoutine(db, "TORVA_PCP__PKG_LOTE_ENTRADA__SET_V_CANCELANDO_IMPRESSAO", 1, s, [](Call& c) {
        c.session.packageVariables.insert(kCancelando, Variant(c.arg(0).toInt()));
        c.result(Variant());
    });
    defineRoutine(db, "TORVA_PCP__PKG_LOTE_ENTRADA__SET_V_MOTIVO_NAO_IMPRESSAO", 1, s, [](Call& c) {
        c.session.packageVariables.insert(kMotivo, c.arg(0));
        c.result(Variant());
    });
    // pkg_lote_separacao.trava_lote(product, day): the boxes of one product and day take
    // turns at their separation lot. The file's one writer already makes every box wait.
    defineRoutine(db, "TORVA_PCP__PKG_LOTE_SEPARACAO__TRAVA_LOTE", 2, s, [](Call& c) { c.result(Variant()); });
}

}  // namespace plantdb
