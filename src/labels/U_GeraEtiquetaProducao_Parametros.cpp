/*
 * Answers the parameter names that a label SQL uses with values from one request. One table,
 * kSuportados, drives both entry points: MontaParametrosZPL walks the table and appends records to
 * a list, while VinculaParametrosCampos walks the names of the prepared query and binds them in
 * place. Both build a short-lived Valores, which reads the request and remembers its two session
 * lookups. A new name needs a row in the table and a matching branch in Valores::valor, otherwise
 * it is passed as an empty value.
 */
#include "labels/U_GeraEtiquetaProducao_Parametros.h"

#include "labels/U_GeraEtiquetaProducao.h"
#include "platform/db/Query.h"
#include "session/U_Datamodule_Library.h"

#include <optional>

namespace labels {
namespace {

using db::Variant;

// Says for which kind of request a row counts when a ZPL list is built: Externa rows are skipped
// for internal labels and Interna rows for the others. This lets EMPRESA stand in the table twice,
// with a different type and value on either side. Field layouts do not look at the reach, only at
// the campos flag.
enum class Alcance { Todas, Externa, Interna };

// Names are written in upper case here and matched against the SQL without regard to case. Two
// rows that share a name must differ in reach, or a ZPL list would get the parameter twice.
struct Suportado {
    const char* nome;
    quint8 tipo;
    bool campos;  // also bound for field layouts
    Alcance alcance;
};

// In the order the list is built.
const Suportado kSuportados[] = {
    {"ID_LOTE_ENTRADA", tipo::Float, true, Alcance::Todas},
    {"NUMERO_CAIXA", tipo::String, true, Alcance::Todas},
    {"ID_IDIOMA", tipo::Float, true, Alcance::Todas},
    {"MAQUINA", tipo::String, true, Alcance::Todas},
    {"DATA_IMPRESSA", tipo::DateTime, true, Alcance::Todas},
    {"DATA_PRODUCAO", tipo::DateTime, true, Alcance::Todas},
    {"DATA", tipo::DateTime, false, Alcance::Todas},
    {"PESO", tipo::Float, true, Alcance::Todas},
    {"NUMERO_LOTE", tipo::Float, true, Alcance::Todas},
    {"DATA_VALIDADE", tipo::DateTime, true, Alcance::Todas},
    {"QUANTIDADE", tipo::Float, true, Alcance::Todas},
    {"CODIGO_PRODUTO", tipo::String, true, Alcance::Todas},
    {"TARA_CAIXA", tipo::Float, true, Alcance::Todas},
    {"TARA_EMBALAGEM", tipo::Float, true, Alcance::Todas},
    {"PESO_BRUTO", tipo::Float, true, Alcance::Todas},
    {"PESO_LIQUIDO", tipo::Float, true, Alcance::Todas},
    {"SEQUENCIAL_PRODUTO", tipo::Float, true, Alcance::Todas},
    {"CODIGO_EMPRESA", tipo::Float, true, Alcance::Todas},
    {"EMPRESA", tipo::Float, true, Alcance::Externa},
    {"CLIENTE", tipo::Float, true, Alcance::Todas},
    {"CODIGO_FABRICA", tipo::String, true, Alcance::Todas},
    {"PRODUTO_SIMILAR", tipo::String, true, Alcance::Todas},
    {"SEQUENCIAL_PRODUTO_SIMILAR", tipo::Float, true, Alcance::Todas},
    {"ID_CARCACA_PESAGEM", tipo::Float, true, Alcance::Todas},
    {"CRACHA", tipo::String, true, Alcance::Todas},
    {"DATA_ABATE", tipo::DateTime, true, Alcance::Todas},
    {"EMPRESA_CONECTADA", tipo::Float, true, Alcance::Todas},
    {"ID_PALLET", tipo::Float, true, Alcance::Todas},
    {"ID_GANCHEIRA", tipo::Float, true, Alcance::Todas},
    {"BANDA", tipo::Integer, true, Alcance::Todas},
    {"RASTREABILIDADE", tipo::String, false, Alcance::Todas},
    {"ID_TABELA_PCP", tipo::Float, false, Alcance::Todas},
    {"ID_ITEM_TABELA_PCP", tipo::Float, false, Alcance::Todas},
    {"REPRESENTANTE", tipo::Integer, false, Alcance::Interna},
    {"QUANTIDADE_ETIQUETAS", tipo::Integer, false, Alcance::Interna},
    {"EMPRESA", tipo::String, false, Alcance::Interna},
    {"CODIGO_BARRA", tipo::String, false, Alcance::Interna},
};

/// The request's values by parameter name; each database lookup runs at most once.
class Valores {
public:
    // Keeps a reference to the request, not a copy, so the object must not outlive it; both
    // callers hold it as a local variable.
    Valores(const TEtiqueta& etq, int quantidadeInternas) : e_(etq), internas_(quantidadeInternas) {}

    // The comparisons are exact because the name comes from the table and not from the SQL. The
    // first match wins, and a name without a branch yields an empty Variant.
    Variant valor(const Suportado& s, bool layoutCampos) {
        const QLatin1StringView n(s.nome);
        const auto is = [&](const char* nome) { return n == QLatin1StringView(nome); };
        if (is("ID_LOTE_ENTRADA")) return e_.idLoteEntrada;
        if (is("NUMERO_CAIXA")) return e_.numeroCaixa;
        if (is("ID_IDIOMA")) return e_.idIdioma;
        if (is("MAQUINA")) return maquina();
        if (is("DATA_IMPRESSA")) return e_.dataImpressa;
        if (is("DATA_PRODUCAO") || is("DATA")) return e_.dataProducao;
        if (is("PESO") || is("PESO_LIQUIDO")) return static_cast<double>(e_.pesoLiquido);
        if (is("NUMERO_LOTE")) return e_.numeroLote;
        // A field layout gets the expiry date without its time of day, a ZPL list gets the full
        // value.
        if (is("DATA_VALIDADE")) return layoutCampos ? e_.dataValidade.dateOnly() : e_.dataValidade;
        if (is("QUANTIDADE")) return static_cast<qint64>(e_.qtdPC);
        if (is("CODIGO_PRODUTO")) return e_.codigoProduto;
        if (is("TARA_CAIXA")) return static_cast<double>(e_.taraCaixa);
        if (is("TARA_EMBALAGEM")) return static_cast<double>(e_.taraEmbalagem);
        if (is("PESO_BRUTO")) return static_cast<double>(e_.pesoBruto);
        if (is("SEQUENCIAL_PRODUTO")) return e_.sequencialProduto;
        // Has to stay ahead of the next test: the internal EMPRESA row is a string filled from the
        // product code, and would otherwise receive the company of the line.
        if (is("EMPRESA") && s.alcance == Alcance::Interna) return e_.codigoProduto;
        if (is("CODIGO_EMPRESA") || is("EMPRESA")) return empresa(layoutCampos);
        if (is("CLIENTE")) return e_.codigoCliente;
        if (is("CODIGO_FABRICA")) return e_.codigoFabricaCodBar;
        if (is("PRODUTO_SIMILAR")) return e_.codigoProdutoSimilar;
        if (is("SEQUENCIAL_PRODUTO_SIMILAR")) return e_.sequencialProdutoSimilar;
        if (is("ID_CARCACA_PESAGEM")) return e_.idCarcacaPesagem;
        if (is("CRACHA")) return e_.cracha;
        if (is("DATA_ABATE")) return e_.dataAbate;
        if (is("EMPRESA_CONECTADA")) return session::EmpresaAtual();
        if (is("ID_PALLET")) return e_.idPallet;
        if (is("ID_GANCHEIRA")) return e_.idGancheira;
        if (is("BANDA")) return e_.banda;
        if (is("RASTREABILIDADE")) return e_.rastreabilidade;
        if (is("ID_TABELA_PCP")) return e_.idTabelaPcp;
        if (is("ID_ITEM_TABELA_PCP")) return e_.idItemTabelaPcp;
        // Both rows are internal and closed to field layouts, so the 0 that
        // VinculaParametrosCampos passes as the count is not read there.
        if (is("REPRESENTANTE") || is("QUANTIDADE_ETIQUETAS")) return internas_;
        if (is("CODIGO_BARRA")) return e_.codigoBarrasEtiquetaInterna;
        return {};
    }

private:
    // Both sides of the search are in upper case, so the station is found however its name was
    // typed. The stored optional also remembers an empty answer, which keeps a station without a
    // row from being looked up again.
    Variant maquina() {
        if (!maquina_)
            maquina_ = session::BuscaCampo(QStringLiteral("TORVA_PCP.PARAMETRO_BALANCA"),
                                           QStringLiteral("ID_PARAMETRO_BALANCA"), QStringLiteral("upper(ESTACAO)"),
                                           QString(), session::NomeEstacao().toUpper());
        return *maquina_;
    }

    // The company of the request's line; field layouts fall back to the request's own
    // company also when the line has none.
    Variant empresa(bool layoutCampos) {
        if (e_.idLinhaProducao == 0) return e_.codigoEmpresa;
        if (!empresaLinha_)
            empresaLinha_ = session::BuscaCampo(QStringLiteral("TORVA_PCP.LINHA_PRODUCAO"),
                                                QStringLiteral("CODIGO_EMPRESA"), QStringLiteral("ID_LINHA_PRODUCAO"),
                                                QString(), static_cast<double>(e_.idLinhaProducao));
        if (layoutCampos && EmBranco(TextoValor(*empresaLinha_))) return e_.codigoEmpresa;
        return *empresaLinha_;
    }

    const TEtiqueta& e_;
    int internas_;
    // An unset optional means not looked up yet, which a Null Variant alone could not tell apart
    // from a lookup that found nothing.
    std::optional<Variant> maquina_;
    std::optional<Variant> empresaLinha_;
};

bool usa(const QStringList& nomes, const char* nome) {
    for (const QString& n : nomes)
        if (n.compare(QLatin1StringView(nome), Qt::CaseInsensitive) == 0) return true;
    return false;
}

}  // namespace

// Appends to the list without clearing it, so records already there stay in front.
void MontaParametrosZPL(const TEtiqueta& etq, int quantidadeEtiquetasInternas, const QStringList& nomesSql,
                        TParametrosEtiquetaList& lista) {
    Valores valores(etq, quantidadeEtiquetasInternas);
    for (const Suportado& s : kSuportados) {
        if (s.alcance == Alcance::Externa && etq.etiquetaInterna) continue;
        if (s.alcance == Alcance::Interna && !etq.etiquetaInterna) continue;
        // Tested before valor is called, so an SQL that does not mention MAQUINA or the company
        // costs no database lookup.
        if (!usa(nomesSql, s.nome)) continue;
        lista.Add(std::make_unique<TParametrosEtiqueta>(
            TParametrosEtiqueta{QString::fromLatin1(s.nome), valores.valor(s, false), s.tipo}));
    }
    if (!etq.etiquetaInterna || !etq.Q_ParametrosAdicionais) return;
    db::TQuery& adicionais = *etq.Q_ParametrosAdicionais;
    // Starts from the first row wherever the caller's query stood, and leaves it at the end.
    for (adicionais.first(); !adicionais.eof(); adicionais.next()) {
        const QString nome = adicionais.fieldByName(QStringLiteral("parametro")).asString();
        // The Latin-1 bytes are a temporary that lives until the call returns, so the pointer must
        // not be kept. An additional name that is also in kSuportados gets a second record behind
        // the built-in one.
        if (!usa(nomesSql, nome.toLatin1().constData())) continue;
        lista.Add(std::make_unique<TParametrosEtiqueta>(TParametrosEtiqueta{
            nome, adicionais.fieldByName(QStringLiteral("valor")).asString(), tipo::String}));
    }
}

// Preparing the query yields the names it uses, so this has to come before the binding. The values
// are resolved as for a field layout, which affects the expiry date and the company.
void VinculaParametrosCampos(const TEtiqueta& etq, db::TQuery& dados) {
    Valores valores(etq, 0);
    for (const QString& nome : dados.prepare()) {
        for (const Suportado& s : kSuportados) {
            // The campos test also settles the double EMPRESA: the internal row is passed over and
            // the numeric one is bound, after which the search for this name ends.
            if (!s.campos || nome.compare(QLatin1StringView(s.nome), Qt::CaseInsensitive) != 0) continue;
            VinculaParametro(dados.paramByName(nome), s.tipo, valores.valor(s, true));
            break;
        }
    }
}

}  // namespace labels
