// The box number a job makes for itself: the next value of the box sequence in the
// company's pattern, optionally followed by the line's factory code.
#include "labels/U_EtiquetaZPL.h"
#include "labels/U_GeraEtiquetaProducao.h"
#include "labels/U_GeraEtiquetaProducao_Composicao.h"
#include "platform/db/Query.h"
#include "session/U_Datamodule_Library.h"

namespace labels {

// The two try blocks are independent, so a failed factory code lookup does not stop the numbering.
// An empty result means that no number could be made. As a side effect the first block may replace
// etiqueta.codigoFabricaCodBar, which is also the value that label SQLs receive as CODIGO_FABRICA.
QString TGeraEtiquetaTesteira::GeraNumeroCaixaEtq() {
    try {
        db::TQuery q(dataBaseNameThread);
        q.setSql(QStringLiteral("select /*PRG #8214*/ lp.codigo_fabrica from TORVA_PCP.linha_producao lp "
                                "where lp.id_linha_producao = :id_linha_producao"));
        q.paramByName(QStringLiteral("id_linha_producao")).setAsFloat(static_cast<double>(etiqueta.idLinhaProducao));
        q.open();
        // A line that is not found clears the factory code, while a query that throws leaves the
        // old one in place.
        etiqueta.codigoFabricaCodBar = q.isEmpty() ? QString() : q.field(0).asString();
    } catch (const std::exception&) {
        // The factory code stays as the request brought it.
    }
    try {
        const db::Variant empresa =
            session::BuscaCampo(QStringLiteral("TORVA_PCP.LINHA_PRODUCAO"), QStringLiteral("CODIGO_EMPRESA"),
                                QStringLiteral("ID_LINHA_PRODUCAO"), QString(),
                                static_cast<double>(etiqueta.idLinhaProducao));
        db::TQuery q(dataBaseNameThread);
        q.setSql(QStringLiteral("select /*PRG #8214*/ p.*, e.sif, p.imprime_empresa "
                                "from TORVA_PCP.parametro_numero_etiqueta p, TORVA_FIS.empresa e "
                                "where p.codigo_empresa = e.codigo_empresa and e.codigo_empresa = :codigo_empresa"));
        q.paramByName(QStringLiteral("codigo_empresa")).setValue(empresa);
        q.open();
        // A company without a parameter row, or with a blank pattern, gets eight digits and,
        // without a row, no factory suffix.
        const QString formato = q.isEmpty() ? QString() : q.fieldByName(QStringLiteral("formato_numero_caixa")).asString();
        const qint64 imprimeEmpresa = q.isEmpty() ? 0 : q.fieldByName(QStringLiteral("imprime_empresa")).asInteger();

        const double sequencia = session::ProximoSequencial(QStringLiteral("TORVA_PCP.SQ_NUMERO_CAIXA"));
        // With no pattern, sequence 1234 becomes 00001234; if the company also prints its code and
        // the factory code is 7, the box number is 00001234007.
        QString numero = FormatFloat(formato.isEmpty() ? QStringLiteral("00000000") : formato, sequencia);
        if (imprimeEmpresa == 1)
            numero += FormatFloat(QStringLiteral("000"), db::textToNumber(etiqueta.codigoFabricaCodBar));
        return numero;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace labels
