/*
 * Extends the single-row lookup to return a list of values, with optional marking of several rows
 * and a filter on active and inactive ones. Open reads parametrosPesquisa, opens the statement
 * once to learn its columns, and decides from them which panels to show. It then searches with the
 * default filter and collects the answer in escolhidos. FMultipla and FCampoAtivo carry those
 * decisions to the hooks that run on later searches, so they must be settled before the layout is
 * final. Marks live in the model's SEL column.
 */
#include "dialogs/C_PesquisaGlobal5Report.h"

#include "platform/Error.h"
#include "platform/ui/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace dialogs {
namespace {

// Name of the column that holds the marks; a row counts as marked when its text is "1".
const QString kSel = QStringLiteral("SEL");

QToolButton* botao(QWidget* parent, const QString& nome, const QString& texto) {
    auto* b = new QToolButton(parent);
    b->setObjectName(nome);
    b->setText(texto);
    return b;
}

/// The column's own name, as the query reports it: "T.ATIVO" or "\"ATIVO\"" name ATIVO.
QString nomeDaColuna(const QString& campo) {
    QString nome = campo.section(u'.', -1).trimmed();
    if (nome.size() >= 2 && nome.startsWith(u'"') && nome.endsWith(u'"')) nome = nome.mid(1, nome.size() - 2);
    return nome;
}

}  // namespace

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(QWidget* owner)
    : TF_PesquisaGlobal5(QStringLiteral("F_PesquisaGlobal5Report"), owner) {
    PainelSelecao = new QFrame(this);
    PainelSelecao->setObjectName(QStringLiteral("PainelSelecao"));
    B_SelecionarTodos = botao(PainelSelecao, QStringLiteral("B_SelecionarTodos"), QStringLiteral("Selecionar Todos"));
    B_DesmarcarTodos = botao(PainelSelecao, QStringLiteral("B_DesmarcarTodos"), QStringLiteral("Desmarcar Todos"));
    B_InverterSelecao = botao(PainelSelecao, QStringLiteral("B_InverterSelecao"), QStringLiteral("Inverter Seleção"));
    auto* selecao = new QHBoxLayout(PainelSelecao);
    selecao->setContentsMargins(0, 0, 0, 0);
    selecao->addWidget(B_SelecionarTodos);
    selecao->addWidget(B_DesmarcarTodos);
    selecao->addWidget(B_InverterSelecao);
    selecao->addStretch();

    PainelAtivo = new QFrame(this);
    PainelAtivo->setObjectName(QStringLiteral("PainelAtivo"));
    CheckAtivos = new QCheckBox(QStringLiteral("Ativos"), PainelAtivo);
    CheckAtivos->setObjectName(QStringLiteral("CheckAtivos"));
    CheckInativos = new QCheckBox(QStringLiteral("Inativos"), PainelAtivo);
    CheckInativos->setObjectName(QStringLiteral("CheckInativos"));
    auto* ativo = new QHBoxLayout(PainelAtivo);
    ativo->setContentsMargins(0, 0, 0, 0);
    ativo->addWidget(CheckAtivos);
    ativo->addWidget(CheckInativos);
    ativo->addStretch();

    // The status panel goes just above the grid, at the position the grid held; the marking
    // buttons go below it.
    LayoutPrincipal->insertWidget(LayoutPrincipal->indexOf(Grid), PainelAtivo);
    LayoutPrincipal->addWidget(PainelSelecao);

    // The chosen row white on dark blue, whether or not the window is active.
    QPalette cores = Grid->palette();
    for (QPalette::ColorGroup grupo : {QPalette::Active, QPalette::Inactive}) {
        cores.setColor(grupo, QPalette::Highlight, QColor(0x0A, 0x24, 0x6A));
        cores.setColor(grupo, QPalette::HighlightedText, Qt::white);
    }
    Grid->setPalette(cores);

    connect(B_SelecionarTodos, &QToolButton::clicked, this, [this] { SelecionarTodos(); });
    connect(B_DesmarcarTodos, &QToolButton::clicked, this, [this] { DesmarcarTodos(); });
    connect(B_InverterSelecao, &QToolButton::clicked, this, [this] { InverterSelecao(); });
}

// Returns nullopt on a cancel, and an empty list when the user confirms with nothing marked among
// several rows. Callers can thus tell the two apart.
std::optional<QStringList> TF_PesquisaGlobal5Report::Open() {
    // Resets the parameters on each way out, so a caller has to fill them in again before the next
    // Open and inherits nothing from the last one. The returned list is built before the model is
    // emptied.
    struct Fechamento {
        TF_PesquisaGlobal5Report& f;
        ~Fechamento() {
            f.parametrosPesquisa = TParametrosPesquisa{};
            f.Fecha();
        }
    } fechamento{*this};
    const TParametrosPesquisa p = parametrosPesquisa;

    Query.close();
    ResultField = p.ResultField;
    Reinicia();
    // AbreQuery below calls AposAbrir, which reads this flag; a value left from the previous
    // lookup would show SEL before its presence is known.
    FMultipla = false;
    FCampoAtivo = p.nomeCampoAtivo.trimmed();
    const bool ativoPresumido = FCampoAtivo.isEmpty() && p.Sql.toUpper().contains(QStringLiteral("ATIVO"));
    if (ativoPresumido) FCampoAtivo = QStringLiteral("ATIVO");

    // The caller's statement becomes a derived table named T, so conditions can refer to its
    // result columns.
    Query.setSql(Envolve(p.Sql, QStringLiteral("SELECT T.*  FROM ("), QStringLiteral(") T ")));
    AbreQuery();
    // "ATIVO" is only presumed from the statement's text: a statement that merely
    // filters on it (or on a longer name) has no such column to filter the rows by.
    if (ativoPresumido && Modelo->indiceDe(FCampoAtivo) < 0) FCampoAtivo.clear();
    // Marking needs both the caller's request and a SEL column in the rows; without the column the
    // lookup falls back to a single choice.
    FMultipla = p.utilizaMultiplasSelecao && Modelo->indiceDe(kSel) >= 0;
    PainelSelecao->setVisible(FMultipla);
    PainelAtivo->setVisible(!FCampoAtivo.isEmpty());
    // The layout made by AbreQuery used provisional values of FMultipla and FCampoAtivo, so it is
    // done again now that both are final.
    MostraColunas();

    QStringList excluidos{QStringLiteral("ROWID"), kSel};
    if (!FCampoAtivo.isEmpty()) excluidos << nomeDaColuna(FCampoAtivo);
    PreencheCampos(excluidos);
    SelecionaPadroes(p.DefaultField, p.DefaultOperator);
    AplicaEstilo(p.Style);

    const bool confirmado = Exibir([this] {
        Word_Search->setFocus(Qt::OtherFocusReason);
        // The boxes are set before the search because CondicoesExtras reads them; the first list
        // thus holds active rows only, where the panel is shown.
        CheckAtivos->setChecked(true);
        CheckInativos->setChecked(false);
        Pesquisar();
    });
    if (!confirmado) return std::nullopt;
    return escolhidos(p.ResultField);
}

// Without marking, the answer is the current row's value, or an empty list without rows. With
// marking, it is one value per marked row, in row order.
QStringList TF_PesquisaGlobal5Report::escolhidos(int resultField) const {
    QStringList valores;
    if (!FMultipla) {
        if (LinhaAtual() >= 0) valores << TPesquisaModelo::texto(ValorLinhaAtual(resultField));
        return valores;
    }
    const int sel = Modelo->indiceDe(kSel);
    // When marking, resultField counts from the column after SEL: with SEL at 0, a resultField of
    // 2 reads model column 2. Without marking it counts from the first column of the model.
    const int coluna = sel + resultField;
    if (resultField < 1 || coluna >= Modelo->columnCount())
        throw platform::Error(QStringLiteral("A pesquisa não tem a coluna %1").arg(resultField));
    // A single row is taken whether marked or not, so a search that finds one row can confirm it
    // without a mark.
    if (Modelo->rowCount() == 1) {
        valores << TPesquisaModelo::texto(Modelo->valor(0, coluna));
        return valores;
    }
    for (int linha = 0; linha < Modelo->rowCount(); ++linha)
        if (TPesquisaModelo::texto(Modelo->valor(linha, sel)).trimmed() == QLatin1StringView("1"))
            valores << TPesquisaModelo::texto(Modelo->valor(linha, coluna));
    return valores;
}

int TF_PesquisaGlobal5Report::colunaAtivo() const {
    return FCampoAtivo.isEmpty() ? -1 : Modelo->indiceDe(nomeDaColuna(FCampoAtivo));
}

void TF_PesquisaGlobal5Report::AposAbrir() {
    TF_PesquisaGlobal5::AposAbrir();
    QHeaderView* titulos = Grid->horizontalHeader();
    // The header keeps sections where an earlier opening moved them, so they are first put back in
    // the model's order. Moving changes the display alone; the column numbers used with Modelo
    // stay the same.
    for (int i = 0; i < Modelo->columnCount(); ++i) titulos->moveSection(titulos->visualIndex(i), i);

    const int sel = Modelo->indiceDe(kSel);
    // -1 tells the model that there is no marking column, even if the statement has a SEL.
    Modelo->colunaSelecao = FMultipla ? sel : -1;
    if (sel >= 0) {
        Grid->setColumnHidden(sel, !FMultipla);
        titulos->moveSection(titulos->visualIndex(sel), 0);
    }
    const int ativo = colunaAtivo();
    Modelo->colunaAtivo = ativo;
    Modelo->colorirInativos = ativo >= 0;
    if (ativo >= 0) titulos->moveSection(titulos->visualIndex(ativo), Modelo->columnCount() - 1);

    // Counted after the hiding above. Three visible columns are stretched over the grid; a fourth
    // switches to adjustable widths.
    int visiveis = 0;
    for (int i = 0; i < Modelo->columnCount(); ++i)
        if (!Grid->isColumnHidden(i)) ++visiveis;
    // A few columns fill the grid; more keep the widths of their contents.
    titulos->setSectionResizeMode(visiveis > 3 ? QHeaderView::Interactive : QHeaderView::Stretch);
    titulos->setStretchLastSection(visiveis <= 3);
}

// Adds the status condition to the search. One box checked gives "= 1" or "= 0"; both checked add
// no condition, so rows with another value or Null are not shut out either. With neither checked
// the user is warned and false is returned.
bool TF_PesquisaGlobal5Report::CondicoesExtras(QStringList& condicoes) {
    if (FCampoAtivo.isEmpty() || PainelAtivo->isHidden()) return true;
    const bool ativos = CheckAtivos->isChecked();
    const bool inativos = CheckInativos->isChecked();
    if (!ativos && !inativos) {
        platform::ui::messageBox({QStringLiteral("Pesquisa "),
                                  QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"),
                                  platform::ui::Icon::Warning,
                                  {platform::ui::Result::Ok}},
                                 this);
        return false;
    }
    if (ativos && !inativos) condicoes << FCampoAtivo + QStringLiteral(" = 1 ");
    if (inativos && !ativos) condicoes << FCampoAtivo + QStringLiteral(" = 0 ");
    return true;
}

void TF_PesquisaGlobal5Report::GridDblClick() {
    const int linha = LinhaAtual();
    // The row is marked before confirming because escolhidos reads the marks when there are
    // several rows. Rows marked earlier stay marked and are returned along with it.
    if (FMultipla && linha >= 0) Modelo->defineValor(linha, Modelo->indiceDe(kSel), db::Variant(1));
    OKClick();
}

void TF_PesquisaGlobal5Report::marca(Marca modo) {
    const int sel = Modelo->indiceDe(kSel);
    if (!FMultipla || sel < 0) return;
    for (int linha = 0; linha < Modelo->rowCount(); ++linha) {
        bool marcado = modo == Marca::Todos;
        // Whatever is not "1", an empty value included, counts as unmarked and becomes 1, while
        // "1" becomes 0.
        if (modo == Marca::Inverte)
            marcado = TPesquisaModelo::texto(Modelo->valor(linha, sel)).trimmed() != QLatin1StringView("1");
        Modelo->defineValor(linha, sel, db::Variant(marcado ? 1 : 0));
    }
}

void TF_PesquisaGlobal5Report::SelecionarTodos() { marca(Marca::Todos); }
void TF_PesquisaGlobal5Report::DesmarcarTodos() { marca(Marca::Nenhum); }
void TF_PesquisaGlobal5Report::InverterSelecao() { marca(Marca::Inverte); }

}  // namespace dialogs
