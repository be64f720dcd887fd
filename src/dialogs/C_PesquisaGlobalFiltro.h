#pragma once
// What the lookups that build their own statement share: the caller's SELECT
// wrapped between fixed lines and two marker comments, a search by column,
// operator and case mode written after the WHERE marker, and sorting by a
// column title written after the ORDER BY marker.
//
// The search value is always a bound parameter; only a column name taken from
// the query's own columns and an operator taken from the fixed list become
// statement text.
#include "dialogs/C_PesquisaGlobal.h"

class QComboBox;

namespace dialogs {

enum pgStyle { pgSingle, pgWordSearch };

/// A search predicate: its statement text and the value bound to it.
struct TPredicado {
    QString texto;
    QString valor;
};

class TF_PesquisaFiltro : public TF_PesquisaGlobalBase {
    Q_OBJECT
public:
    static inline const QString MarcaWhere = QStringLiteral("/* Clausula WHERE */");
    static inline const QString MarcaOrderBy = QStringLiteral("/* Clausula ORDER BY */");
    /// The parameter that carries the search value.
    static inline const QString ParametroValor = QStringLiteral("vValorPesquisa");

    QComboBox* ComboBox1 = nullptr;  // column
    QComboBox* ComboBox2 = nullptr;  // operator
    QRadioButton* RadioMaiuscula = nullptr;
    QRadioButton* RadioMinuscula = nullptr;
    QRadioButton* RadioIdentico = nullptr;

    /// The predicate for an operator of the list on a value (trimmed here).
    /// An operator outside the list is refused.
    static TPredicado Predicado(const QString& operador, const QString& valor);

    void Pesquisar() override;

protected:
    TF_PesquisaFiltro(const QString& objectName, const QString& textoPesquisa, const QStringList& operadores,
                      QWidget* owner);

    /// abertura, the caller's text, fechamento, then the two markers.
    static QStringList Envolve(const QString& sql, const QString& abertura, const QString& fechamento);
    /// Fills ComboBox1 with the query's columns but the excluded ones.
    void PreencheCampos(const QStringList& excluidos = {});
    /// Selects the 1-based entries of the two lists (the first one when out of range).
    void SelecionaPadroes(int defaultField, int defaultOperator);
    /// The search panel for pgWordSearch, else the grid alone; the focus goes with it.
    void AplicaEstilo(pgStyle style);
    /// Prepares a new lookup: empty search word, default case mode.
    void Reinicia();

    /// Conditions joined to the column's; false stops the search and keeps the rows.
    virtual bool CondicoesExtras(QStringList& condicoes);
    /// After a search has reopened the query.
    virtual void AposPesquisar() {}
    void OrdenarPor(const QString& campo) override;

    /// The Open of TF_PesquisaGlobal2 and TF_PesquisaGlobal5.
    db::Variant AbrePesquisa(const QString& sql, int resultField, int defaultField, int defaultOperator,
                             pgStyle style, const QString& orderField);
    /// After the two lists got their default entries.
    virtual void AposSelecionarPadroes() {}
};

}  // namespace dialogs
