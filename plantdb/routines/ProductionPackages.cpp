// Production-control routines the station's order search calls: the shift an order
// belongs to, the start/stop state of an order, and a product's gross weight.
#include "plantdb/PlantDatabase.h"
#include "plantdb/routines/Routine.h"

#include <cmath>

namespace plantdb {
namespace {

using db::Variant;

/// Whether a time of day (fraction of a day) lies in a shift that may pass midnight.
bool inShift(double time, double start, double end) {
    if (start <= end) return time >= start && time < end;
    return time >= start || time < end;
}

double fraction(double days) { return days - std::floor(days); }

}  // namespace

void installProductionPackages(sqlite3* db, const std::shared_ptr<SessionState>& s) {
    // 1 when the order may be produced now: it has no shift, or the server's time of day
    // lies in its shift. The mode argument ('I' for the station) is accepted as given.
    defineRoutine(db, "TORVA_PCP__PKG_LINHA_PRODUCAO__VISUALIZAOPTURNO", 3, s, [](Call& c) {
        const Variant turno = querySingle(
            c.database(), QStringLiteral("SELECT ID_TURNO FROM TORVA_PCP__TABELA_PCP WHERE ID_TABELA_PCP = ?1"), {c.arg(0)});
        if (turno.isNull()) return c.result(qint64(1));
        const Variant inicio = querySingle(
            c.database(), QStringLiteral("SELECT HORA_INICIO FROM TORVA_PCP__TURNO WHERE ID_TURNO = ?1"), {turno});
        const Variant fim = querySingle(
            c.database(), QStringLiteral("SELECT HORA_FIM FROM TORVA_PCP__TURNO WHERE ID_TURNO = ?1"), {turno});
        if (inicio.isNull() || fim.isNull()) return c.result(qint64(1));
        const double now = fraction(c.session.serverClock().days);
        c.result(qint64(inShift(now, fraction(inicio.toDouble()), fraction(fim.toDouble())) ? 1 : 0));
    });

    // The order's production-control state from its latest history entry.
    defineRoutine(db, "TORVA_PCP__PKG_HISTORICO_HORAS_TABELA_PCP__SITUACAO_TABELA_PCP", 1, s, [](Call& c) {
        const Variant situacao = querySingle(
            c.database(),
            QStringLiteral("SELECT SITUACAO FROM TORVA_PCP__HISTORICO_HORAS_TABELA_PCP WHERE ID_TABELA_PCP = ?1 "
                           "ORDER BY DATA_INICIO DESC, ID_HISTORICO_HORAS_TABELA_PCP DESC LIMIT 1"),
            {c.arg(0)});
        const QString s = situacao.toString();
        if (situacao.isNull()) return c.result(QStringLiteral("Não Iniciada"));
        if (s == QLatin1StringView("A") || s == QLatin1StringView("S")) return c.result(QStringLiteral("Iniciada"));
        if (s == QLatin1StringView("F")) return c.result(QStringLiteral("Finalizada"));
        c.result(QStringLiteral("Não Iniciada"));
    });
    // The letter of the latest history entry: 'A' running, 'S' paused, 'F' finished; Null without history.
    defineRoutine(db, "TORVA_PCP__PKG_HISTORICO_HORAS_TABELA_PCP__SITUACAO_HISTORICO", 1, s, [](Call& c) {
        c.result(querySingle(c.database(),
                             QStringLiteral("SELECT SITUACAO FROM TORVA_PCP__HISTORICO_HORAS_TABELA_PCP WHERE ID_TABELA_PCP = ?1 "
                                            "ORDER BY DATA_INICIO DESC, ID_HISTORICO_HORAS_TABELA_PCP DESC LIMIT 1"),
                             {c.arg(0)}));
    });

    // peso_bruto_produto(product sequence, net weight, pieces, boxes, order tare): the gross weight
    // of a box: the net weight given (or the product's nominal one when 0), the packaging (the
    // order's tare when set, else the packaging's weight) and the plastic packing of each piece.
    defineRoutine(db, "TORVA_VEN__PESO_BRUTO_PRODUTO", 5, s, [](Call& c) {
        const Variant liquidoProduto = querySingle(
            c.database(), QStringLiteral("SELECT PESO_LIQUIDO FROM TORVA_VEN__PRODUTO WHERE SEQUENCIAL_PRODUTO = ?1"),
            {c.arg(0)});
        const Variant embalagem = querySingle(
            c.database(),
            QStringLiteral("SELECT E.PESO FROM TORVA_VEN__PRODUTO P JOIN TORVA_VEN__EMBALAGEM E ON E.ID_EMBALAGEM = P.ID_EMBALAGEM "
                           "WHERE P.SEQUENCIAL_PRODUTO = ?1"),
            {c.arg(0)});
        const Variant plastica = querySingle(
            c.database(),
            QStringLiteral("SELECT CASE WHEN E.UTILIZA_EMBALAGEM_PLASTICA = 1 THEN E.PESO_EMBALAGEM_PLASTICA ELSE 0 END "
                           "FROM TORVA_VEN__PRODUTO P JOIN TORVA_VEN__EMBALAGEM E ON E.ID_EMBALAGEM = P.ID_EMBALAGEM "
                           "WHERE P.SEQUENCIAL_PRODUTO = ?1"),
            {c.arg(0)});
        const double liquido = c.arg(1).toDouble() != 0 ? c.arg(1).toDouble() : liquidoProduto.toDouble();
        const double caixas = c.isNull(3) ? 1 : c.arg(3).toDouble();
        const double tara = c.arg(4).toDouble() != 0 ? c.arg(4).toDouble() : embalagem.toDouble();
        c.result(liquido * caixas + tara * caixas + plastica.toDouble() * c.arg(2).toDouble());
    });
}

}  // namespace plantdb
