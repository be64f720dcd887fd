/*
 * Runs a lookup by editing the lines of its own statement in place. AbrePesquisa wraps the
 * caller's SELECT with Envolve, opens it, prepares the panel and shows the dialog; from then on
 * Pesquisar and OrdenarPor change the lines held in Query and reopen it. The two marker lines are
 * the state they share: Pesquisar replaces what stands between them and OrdenarPor what follows
 * the second, so a search keeps the current order and a sort keeps the current filter. Both throw
 * when the markers they need are absent, so a statement has to carry them before either runs.
 */
#include "dialogs/C_PesquisaGlobalFiltro.h"

#include "platform/Error.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>

namespace dialogs {
namespace {

// Ties the wait cursor to a scope, so an exception from the query still restores the pointer. Qt
// stacks override cursors, and a copy would pop one more than was pushed; hence no copying.
struct CursorEspera {
    CursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CursorEspera() { QApplication::restoreOverrideCursor(); }
    CursorEspera(const CursorEspera&) = delete;
    CursorEspera& operator=(const CursorEspera&) = delete;
};

}  // namespace

TF_PesquisaFiltro::TF_PesquisaFiltro(const QString& objectName, const QString& textoPesquisa,
                                     const QStringList& operadores, QWidget* owner)
    : TF_PesquisaGlobalBase(objectName, textoPesquisa, owner) {
    ComboBox1 = new QComboBox(PainelPesquisa);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ComboBox2 = new QComboBox(PainelPesquisa);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->addItems(operadores);
    RadioMaiuscula = new QRadioButton(QStringLiteral("&Maiúsculas"), PainelPesquisa);
    RadioMaiuscula->setObjectName(QStringLiteral("RadioMaiuscula"));
    RadioMinuscula = new QRadioButton(QStringLiteral("Mi&núsculas"), PainelPesquisa);
    RadioMinuscula->setObjectName(QStringLiteral("RadioMinuscula"));
    RadioIdentico = new QRadioButton(QStringLiteral("&Idêntico"), PainelPesquisa);
    RadioIdentico->setObjectName(QStringLiteral("RadioIdentico"));
    RadioMaiuscula->setChecked(true);

    auto* linha = new QHBoxLayout;
    linha->addWidget(ComboBox1);
    linha->addWidget(ComboBox2);
    linha->addWidget(Word_Search, 1);
    linha->addWidget(B_Pesquisa);
    auto* modos = new QHBoxLayout;
    modos->addWidget(RadioMaiuscula);
    modos->addWidget(RadioMinuscula);
    modos->addWidget(RadioIdentico);
    modos->addStretch();
    LayoutPainel->addLayout(linha);
    LayoutPainel->addLayout(modos);

    // Without a word neither the button nor the menu entry can start a search. The direct call
    // after the connection sets the initial state, because textChanged has not fired yet.
    auto habilita = [this] {
        const bool comPalavra = !Word_Search->text().isEmpty();
        B_Pesquisa->setEnabled(comPalavra);
        MenuLocalizar->setEnabled(comPalavra);
    };
    connect(Word_Search, &QLineEdit::textChanged, this, habilita);
    habilita();
}

// The markers go last, after the caller's text, which is why they are later looked up with
// lastIndexOf: the same comment inside the caller's SELECT is not taken for ours. The text is
// split so that each entry of the list is one line.
QStringList TF_PesquisaFiltro::Envolve(const QString& sql, const QString& abertura, const QString& fechamento) {
    QStringList linhas{abertura};
    linhas << sql.split(u'\n');
    linhas << fechamento << MarcaWhere << MarcaOrderBy;
    return linhas;
}

// The wildcards go into the bound value, not into the text: "Contendo" with " ana " gives LIKE
// :vValorPesquisa and the value %ana%, while ">=" binds the trimmed value as it is.
TPredicado TF_PesquisaFiltro::Predicado(const QString& operador, const QString& valor) {
    const QString v = valor.trimmed();
    const QString parametro = u':' + ParametroValor;
    if (operador == QLatin1StringView("Contendo")) return {QStringLiteral("LIKE ") + parametro, u'%' + v + u'%'};
    if (operador == QLatin1StringView("Iniciado")) return {QStringLiteral("LIKE ") + parametro, v + u'%'};
    if (operador == QLatin1StringView("Finalizado")) return {QStringLiteral("LIKE ") + parametro, u'%' + v};
    static const QStringList comparacoes{QStringLiteral("="),  QStringLiteral("<"),  QStringLiteral("<="),
                                         QStringLiteral(">"),  QStringLiteral(">="), QStringLiteral("<>")};
    if (comparacoes.contains(operador)) return {operador + u' ' + parametro, v};
    throw platform::Error(QStringLiteral("Operador de pesquisa inválido: %1").arg(operador));
}

// Excluded names take no place in the list, so a default entry counts without them: for SEL,
// Codigo, Nome with SEL excluded, entry 2 is Nome.
void TF_PesquisaFiltro::PreencheCampos(const QStringList& excluidos) {
    ComboBox1->clear();
    for (const QString& campo : Modelo->campos())
        if (!excluidos.contains(campo, Qt::CaseInsensitive)) ComboBox1->addItem(campo);
}

void TF_PesquisaFiltro::SelecionaPadroes(int defaultField, int defaultOperator) {
    auto seleciona = [](QComboBox* lista, int entrada) {
        // Entry 3 selects index 2; 0, a negative number or one past the end falls back to index 0.
        const int i = entrada - 1;
        lista->setCurrentIndex(i >= 0 && i < lista->count() ? i : 0);
    };
    seleciona(ComboBox1, defaultField);
    seleciona(ComboBox2, defaultOperator);
}

void TF_PesquisaFiltro::AplicaEstilo(pgStyle style) {
    WordSearch = style == pgWordSearch;
    PainelPesquisa->setVisible(WordSearch);
    if (WordSearch)
        Word_Search->setFocus(Qt::OtherFocusReason);
    else
        Grid->setFocus(Qt::OtherFocusReason);
}

void TF_PesquisaFiltro::Reinicia() {
    Word_Search->clear();
    RadioMaiuscula->setChecked(true);
}

bool TF_PesquisaFiltro::CondicoesExtras(QStringList&) { return true; }

// Both sides of the comparison get the same case: in upper mode "ana" is bound as %ANA% and
// compared with Upper() of the column, while RadioIdentico leaves both untouched.
void TF_PesquisaFiltro::Pesquisar() {
    QStringList condicoes;
    std::optional<TPredicado> predicado;
    const QString campo = ComboBox1->currentText();
    // An empty word lists every row: a LIKE '%%' would drop the rows whose column is empty.
    if (!Word_Search->text().trimmed().isEmpty() && !campo.isEmpty()) {
        QString coluna = aspas(campo);
        QString valor = Word_Search->text();
        if (RadioMaiuscula->isChecked()) {
            coluna = QStringLiteral("Upper(") + coluna + u')';
            valor = valor.toUpper();
        } else if (RadioMinuscula->isChecked()) {
            coluna = QStringLiteral("Lower(") + coluna + u')';
            valor = valor.toLower();
        }
        predicado = Predicado(ComboBox2->currentText(), valor);
        condicoes << coluna + u' ' + predicado->texto;
    }
    // Asked before the statement is touched, so a refusal leaves Query and its rows as they were.
    if (!CondicoesExtras(condicoes)) return;

    QStringList sql = Query.sql();
    const qsizetype onde = sql.lastIndexOf(MarcaWhere);
    const qsizetype ordem = sql.lastIndexOf(MarcaOrderBy);
    // The second test also catches a missing ORDER BY marker, since -1 is below any valid position
    // of the first.
    if (onde < 0 || ordem < onde) throw platform::Error(QStringLiteral("Instrução da pesquisa sem suas marcas"));
    sql.erase(sql.begin() + onde, sql.begin() + ordem);
    QStringList clausula{MarcaWhere};
    if (!condicoes.isEmpty()) clausula << QStringLiteral("WHERE ") + condicoes.join(QStringLiteral(" AND "));
    for (qsizetype i = 0; i < clausula.size(); ++i) sql.insert(onde + i, clausula[i]);
    Query.setSql(sql);
    // The parameter is in the statement only when a word was given, so it is bound under the same
    // condition, and after setSql has put it there.
    if (predicado) Query.paramByName(ParametroValor).setAsString(predicado->valor);
    AbreQuery();
    AposPesquisar();
}

void TF_PesquisaFiltro::OrdenarPor(const QString& campo) {
    CursorEspera espera;
    QStringList sql = Query.sql();
    const qsizetype ordem = sql.lastIndexOf(MarcaOrderBy);
    if (ordem < 0) throw platform::Error(QStringLiteral("Instrução da pesquisa sem suas marcas"));
    // Cuts the marker and any earlier ORDER BY after it, so one sort column is in force at a time.
    sql = sql.mid(0, ordem);
    sql << MarcaOrderBy << QStringLiteral("ORDER BY ") + aspas(campo);
    Query.setSql(sql);  // the search value stays bound: its parameter keeps its name
    AbreQuery();
}

db::Variant TF_PesquisaFiltro::AbrePesquisa(const QString& sql, int resultField, int defaultField,
                                            int defaultOperator, pgStyle style, const QString& orderField) {
    // Calls Fecha on every way out, cancelling and exceptions included. The return value is built
    // before this destructor runs, so the current row can still be read in the return statement.
    struct Fechamento {
        TF_PesquisaFiltro& f;
        ~Fechamento() { f.Fecha(); }
    } fechamento{*this};
    Query.close();
    ResultField = resultField;
    Reinicia();
    QStringList linhas = Envolve(sql, QStringLiteral("SELECT * FROM ("), QStringLiteral(")"));
    // Stands after the ORDER BY marker like a sort by title, so a later OrdenarPor replaces it and
    // a search keeps it.
    if (!orderField.trimmed().isEmpty()) linhas << QStringLiteral("ORDER BY ") + aspas(orderField.trimmed());
    Query.setSql(linhas);
    AbreQuery();
    if (style == pgWordSearch) {
        PreencheCampos();
        SelecionaPadroes(defaultField, defaultOperator);
        AposSelecionarPadroes();
    }
    AplicaEstilo(style);
    if (!Exibir({})) return {};
    return ValorLinhaAtual(ResultField);
}

}  // namespace dialogs
