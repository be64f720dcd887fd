/*
 * Runs a lookup: a query's rows are loaded into a grid, the user picks one, and a value of it goes
 * back to the caller. TF_PesquisaGlobalBase holds the widgets, the query and the modal display,
 * and leaves searching and sorting to its variants. In TF_PesquisaGlobal, Open resets the panel
 * and Exibir runs a first Pesquisar before the window appears; later searches and column sorts
 * reload the grid through AbreQuery. FEscolhido and FEmExibicao tell OKClick whether the window is
 * on display or still being prepared. The chosen row must be read before Fecha empties the model.
 */
#include "dialogs/C_PesquisaGlobal.h"

#include "platform/Error.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace dialogs {
namespace {

QToolButton* botao(QWidget* parent, const QString& nome, const QString& texto) {
    auto* b = new QToolButton(parent);
    b->setObjectName(nome);
    b->setText(texto);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

QAction* acao(QMenu* menu, const QString& nome, const QString& texto, const QKeySequence& tecla) {
    // The keys are handled by the grid and the search word themselves; the menu shows them.
    auto* a = menu->addAction(texto);
    a->setObjectName(nome);
    a->setShortcut(tecla);
    a->setShortcutVisibleInContextMenu(true);
    return a;
}

bool teclaEnter(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// TF_PesquisaGlobalBase

TF_PesquisaGlobalBase::TF_PesquisaGlobalBase(const QString& objectName, const QString& textoPesquisa,
                                             QWidget* owner)
    : QDialog(owner) {
    setObjectName(objectName);
    setWindowTitle(QStringLiteral("Pesquisa "));
    resize(640, 420);

    B_OK = botao(this, QStringLiteral("B_OK"), QStringLiteral("&OK"));
    B_Cancela = botao(this, QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"));
    B_Tabela = botao(this, QStringLiteral("B_Tabela"), QStringLiteral("&Tabela"));
    auto* barra = new QHBoxLayout;
    barra->addWidget(B_OK);
    barra->addWidget(B_Cancela);
    barra->addWidget(B_Tabela);
    barra->addStretch();

    PainelPesquisa = new QFrame(this);
    PainelPesquisa->setObjectName(QStringLiteral("PainelPesquisa"));
    PainelPesquisa->setFrameShape(QFrame::StyledPanel);
    LayoutPainel = new QVBoxLayout(PainelPesquisa);
    LayoutPainel->setContentsMargins(6, 4, 6, 4);
    Word_Search = new QLineEdit(PainelPesquisa);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    B_Pesquisa = botao(PainelPesquisa, QStringLiteral("B_Pesquisa"), textoPesquisa);

    // The model must exist before the grid takes it, and Grid before the connections below use it.
    Modelo = new TPesquisaModelo(this);
    Grid = new QTableView(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setModel(Modelo);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSortingEnabled(false);  // sorting is the statement's
    Grid->verticalHeader()->hide();
    Grid->horizontalHeader()->setSectionsClickable(true);
    Grid->horizontalHeader()->setStretchLastSection(true);

    LayoutPrincipal = new QVBoxLayout(this);
    LayoutPrincipal->addLayout(barra);
    LayoutPrincipal->addWidget(PainelPesquisa);
    LayoutPrincipal->addWidget(Grid, 1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    MenuOK = acao(PopupMenu1, QStringLiteral("MenuOK"), QStringLiteral("OK"), QKeySequence(Qt::Key_Return));
    MenuCancela = acao(PopupMenu1, QStringLiteral("MenuCancela"), QStringLiteral("Cancela"), QKeySequence(Qt::Key_Escape));
    MenuPesquisa = acao(PopupMenu1, QStringLiteral("MenuPesquisa"), textoPesquisa, QKeySequence(Qt::Key_F3));
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    MenuLocalizar = acao(PopupMenu2, QStringLiteral("MenuLocalizar"),
                         textoPesquisa == QLatin1StringView("&Localizar") ? QStringLiteral("Localizar")
                                                                           : QStringLiteral("&Localizar"),
                         QKeySequence(Qt::Key_Return));

    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu1->popup(Grid->viewport()->mapToGlobal(p)); });
    Word_Search->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Word_Search, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu2->popup(Word_Search->mapToGlobal(p)); });

    connect(B_OK, &QToolButton::clicked, this, [this] { OKClick(); });
    connect(MenuOK, &QAction::triggered, this, [this] { OKClick(); });
    connect(B_Cancela, &QToolButton::clicked, this, [this] { CancelaClick(); });
    connect(MenuCancela, &QAction::triggered, this, [this] { CancelaClick(); });
    connect(B_Tabela, &QToolButton::clicked, this, [this] { guardado([this] { TabelaClick(); }); });
    connect(B_Pesquisa, &QToolButton::clicked, this, [this] { guardado([this] { Pesquisar(); }); });
    // This entry starts no search: it takes the user to the word and selects it, so that typing
    // replaces it. With the panel hidden there is no word to go to.
    connect(MenuPesquisa, &QAction::triggered, this, [this] {
        if (PainelPesquisa->isHidden()) return;
        Word_Search->setFocus(Qt::ShortcutFocusReason);
        Word_Search->selectAll();
    });
    connect(MenuLocalizar, &QAction::triggered, this, [this] { LocalizarClick(); });
    connect(Word_Search, &QLineEdit::returnPressed, this, [this] { LocalizarClick(); });
    connect(Grid, &QAbstractItemView::doubleClicked, this, [this] { guardado([this] { GridDblClick(); }); });
    // The header reports the column's logical index, which is also its place in campos(). An index
    // without a field name yields an empty string and is ignored.
    connect(Grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int coluna) {
        const QString campo = Modelo->campos().value(coluna);
        if (!campo.isEmpty()) guardado([&] { OrdenarPor(campo); });
    });
    // The grid would otherwise see Enter, Esc and F3 first; the filter turns them into the menu's
    // actions.
    Grid->installEventFilter(this);
}

TF_PesquisaGlobalBase::~TF_PesquisaGlobalBase() = default;

void TF_PesquisaGlobalBase::guardado(const std::function<void()>& corpo) { platform::ui::guarded(this, corpo); }

// Quotes a column name as an SQL identifier, doubling the quotes inside it: A"B becomes "A""B". It
// works on a copy because replace changes the string in place.
QString TF_PesquisaGlobalBase::aspas(const QString& campo) {
    QString nome = campo;
    return u'"' + nome.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// While the modal loop runs this ends it with Accepted. Before that there is nothing to end, so
// the choice is noted in FEscolhido for Exibir to find.
void TF_PesquisaGlobalBase::OKClick() {
    if (FEmExibicao)
        accept();
    else
        FEscolhido = true;  // chosen while the window was being prepared
}

void TF_PesquisaGlobalBase::CancelaClick() {
    // Unlike a confirmation, a cancel that arrives before the window is on display is dropped.
    if (FEmExibicao) reject();
}

void TF_PesquisaGlobalBase::TabelaClick() {
    // TableForm is a QPointer, so it turns null by itself if the caller's window is destroyed
    // while the lookup is open.
    if (!TableForm) return;
    // A dialog is run modally on top of this one and control returns when it closes; another kind
    // of window is just shown and brought to the front.
    if (auto* dialogo = qobject_cast<QDialog*>(TableForm.data())) {
        platform::ui::execModal(*dialogo);
        return;
    }
    TableForm->show();
    TableForm->raise();
    TableForm->activateWindow();
}

void TF_PesquisaGlobalBase::LocalizarClick() {
    // Enter in the word and the menu entry arrive here without passing through the button, so its
    // disabled state has to be checked by hand.
    if (!B_Pesquisa->isEnabled() || PainelPesquisa->isHidden()) return;
    guardado([this] { Pesquisar(); });
    // With the grid focused after the search, the next Enter accepts the current row.
    Grid->setFocus(Qt::OtherFocusReason);
}

void TF_PesquisaGlobalBase::GridDblClick() { OKClick(); }

// aoMostrar prepares the window, usually with a first search, and may already confirm through
// OKClick. In that case the modal loop is skipped and true is returned at once. An exception from
// aoMostrar leaves FEmExibicao false, as it is set only afterwards.
bool TF_PesquisaGlobalBase::Exibir(const std::function<void()>& aoMostrar) {
    FEscolhido = false;
    B_Tabela->setEnabled(!TableForm.isNull());
    if (aoMostrar) aoMostrar();
    if (FEscolhido) {
        FEscolhido = false;
        // No modal loop ran to set the dialog's result, so it is set here to agree with the return
        // value.
        setResult(QDialog::Accepted);
        return true;
    }
    FEmExibicao = true;
    int resultado = QDialog::Rejected;
    // The flag must be cleared on a failure too. Left true, an OKClick during the next preparation
    // would call accept instead of recording the choice, and the window would still open.
    try {
        resultado = platform::ui::execModal(*this);
    } catch (...) {
        FEmExibicao = false;
        throw;
    }
    FEmExibicao = false;
    return resultado == QDialog::Accepted;
}

// The order matters: the query is opened, its rows are copied to the model, and the columns are
// laid out before the current cell is chosen, because the layout decides which columns are hidden.
void TF_PesquisaGlobalBase::AbreQuery() {
    Query.open();
    Modelo->carrega(Query);
    MostraColunas();
    if (Modelo->rowCount() > 0) {
        // Looks for the first visible column: with column 0 hidden the cell becomes (0, 1). The
        // search stops at the last column even if that one is hidden, so the index stays within
        // the model.
        int coluna = 0;
        while (coluna < Modelo->columnCount() - 1 && Grid->isColumnHidden(coluna)) ++coluna;
        Grid->setCurrentIndex(Modelo->index(0, coluna));
    }
}

void TF_PesquisaGlobalBase::MostraColunas() {
    // The grid keeps its hidden flags by position, and the statement just opened may have other
    // columns there. They are shown again first, then AposAbrir hides what the variant wants
    // hidden, and the widths are fitted last.
    for (int c = 0; c < Modelo->columnCount(); ++c) Grid->setColumnHidden(c, false);
    AposAbrir();
    Grid->resizeColumnsToContents();
}

void TF_PesquisaGlobalBase::Fecha() {
    Query.close();
    Modelo->limpa();
}

int TF_PesquisaGlobalBase::LinhaAtual() const {
    // Callers use -1 to tell an empty grid from row 0, which is also the answer when rows exist
    // but none is current.
    if (Modelo->rowCount() == 0) return -1;
    const QModelIndex atual = Grid->currentIndex();
    return atual.isValid() ? atual.row() : 0;
}

db::Variant TF_PesquisaGlobalBase::ValorLinhaAtual(int coluna) const {
    const int linha = LinhaAtual();
    if (linha < 0) return {};
    // The column is checked after the rows, so an empty grid gives Null even for a column out of
    // range. Column 1 here is column 0 of the model.
    if (coluna < 1 || coluna > Modelo->columnCount())
        throw platform::Error(QStringLiteral("A pesquisa não tem a coluna %1").arg(coluna));
    return Modelo->valor(linha, coluna - 1);
}

bool TF_PesquisaGlobalBase::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Grid && event->type() == QEvent::KeyPress) {
        auto* tecla = static_cast<QKeyEvent*>(event);
        if (teclaEnter(tecla)) {
            // Triggering the menu action keeps key and menu on one path, and returning true stops
            // the grid from handling the key as well.
            MenuOK->trigger();
            return true;
        }
        if (tecla->key() == Qt::Key_Escape) {
            MenuCancela->trigger();
            return true;
        }
        if (tecla->key() == Qt::Key_F3) {
            MenuPesquisa->trigger();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// TF_PesquisaGlobal

TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget* owner)
    : TF_PesquisaGlobalBase(QStringLiteral("F_PesquisaGlobal"), QStringLiteral("&Pesquisar"), owner) {
    auto* rotulo = new QLabel(QStringLiteral("Modo de Pesquisa:"), PainelPesquisa);
    RadioButton1 = new QRadioButton(QStringLiteral("Conteúdo"), PainelPesquisa);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setToolTip(QStringLiteral("Considera o conteúdo do campo para executar a pesquisa"));
    RadioButton2 = new QRadioButton(QStringLiteral("Iniciado por"), PainelPesquisa);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton2->setToolTip(QStringLiteral("Considera o início do campo para executar a pesquisa"));
    RadioButton3 = new QRadioButton(QStringLiteral("Finalizado por"), PainelPesquisa);
    RadioButton3->setObjectName(QStringLiteral("RadioButton3"));
    RadioButton3->setToolTip(QStringLiteral("Considera o final do campo para executar a pesquisa"));
    // The three buttons share a parent, so Qt keeps them exclusive and checking this one clears
    // the others.
    RadioButton1->setChecked(true);
    Word_Search->setText(QStringLiteral("%"));

    auto* modos = new QHBoxLayout;
    modos->addWidget(rotulo);
    modos->addWidget(RadioButton1);
    modos->addWidget(RadioButton2);
    modos->addWidget(RadioButton3);
    modos->addStretch();
    auto* palavra = new QHBoxLayout;
    palavra->addWidget(Word_Search, 1);
    palavra->addWidget(B_Pesquisa);
    LayoutPainel->addLayout(modos);
    LayoutPainel->addLayout(palavra);
}

// Prepares the window, runs the first search inside Exibir, and on confirmation copies the whole
// row to Results before returning one value of it. A cancel leaves Results empty, so GetResults
// then throws for whatever column is asked.
db::Variant TF_PesquisaGlobal::Open() {
    Results.clear();
    // The destructor closes the query on each way out, exceptions included. The return value is
    // built before it runs, so the model still holds the rows when ValorLinhaAtual reads them.
    struct Fechamento {
        TF_PesquisaGlobal& f;
        ~Fechamento() { f.Fecha(); }
    } fechamento{*this};
    // One window serves every caller: each lookup starts afresh, listing everything.
    Word_Search->setText(QStringLiteral("%"));
    RadioButton1->setChecked(true);
    PainelPesquisa->setVisible(WordSearch);
    // The word is still "%" at this first search, which makes the parameter "%%%", a LIKE pattern
    // matching text of whatever content.
    const bool confirmado = Exibir([this] {
        Pesquisar();
        if (WordSearch)
            Word_Search->setFocus(Qt::OtherFocusReason);
        else
            Grid->setFocus(Qt::OtherFocusReason);
    });
    if (!confirmado) return {};
    const int linha = LinhaAtual();
    if (linha >= 0)
        for (int c = 0; c < Modelo->columnCount(); ++c) Results << Modelo->valor(linha, c);
    return ValorLinhaAtual(ResultField);
}

db::Variant TF_PesquisaGlobal::GetResults(int coluna) const {
    if (coluna < 1 || coluna > Results.size())
        throw platform::Error(QStringLiteral("A pesquisa não tem a coluna %1").arg(coluna));
    return Results[coluna - 1];
}

// Turns the word into a LIKE pattern by the chosen mode. Typing " abc " gives %ABC% for content,
// ABC% for a beginning and %ABC for an ending. The word is put in upper case, so the caller's
// statement has to compare it with upper-case text.
void TF_PesquisaGlobal::Pesquisar() {
    const QString palavra = Word_Search->text().toUpper().trimmed();
    QString valor = u'%' + palavra + u'%';
    if (RadioButton2->isChecked()) valor = palavra + u'%';
    if (RadioButton3->isChecked()) valor = u'%' + palavra;
    // A statement without the parameter is run as it stands, and the word then has no effect.
    if (Query.prepare().contains(QStringLiteral("WordSearch"), Qt::CaseInsensitive))
        Query.paramByName(QStringLiteral("WordSearch")).setAsString(valor);
    AbreQuery();
}

// Sorts by rewriting the statement: the text is cut at its where and order by, put together again
// with the new ordering, and reopened. On a failure the former statement and parameter values are
// put back and reopened.
void TF_PesquisaGlobal::OrdenarPor(const QString& campo) {
    const QStringList sqlAnterior = Query.sql();
    // This has to be a copy, since Query.params() is the live list that a new statement may
    // replace.
    const std::vector<db::Param> parametrosAnteriores = Query.params();
    // Matches by name, ignoring case, and fills the parameters Query has at the time of the call.
    // It therefore belongs after setSql and before AbreQuery.
    auto devolveParametros = [this, &parametrosAnteriores] {
        for (const db::Param& anterior : parametrosAnteriores)
            for (db::Param& p : Query.params())
                if (p.name.compare(anterior.name, Qt::CaseInsensitive) == 0) {
                    p.dataType = anterior.dataType;
                    p.value = anterior.value;
                }
    };
    try {
        const QString texto = sqlAnterior.join(u'\n');
        static const QRegularExpression where(QStringLiteral("\\bwhere\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression orderBy(QStringLiteral("\\border\\s+by\\b"),
                                                QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch mw = where.match(texto);
        const QRegularExpressionMatch mo = orderBy.match(texto);
        qsizetype w = mw.hasMatch() ? mw.capturedStart() : -1;
        const qsizetype o = mo.hasMatch() ? mo.capturedStart() : -1;
        if (o >= 0 && w > o) w = -1;  // a "where" after the ordering is no condition of the statement
        // The part before the condition ends at the where, failing that at the order by, failing
        // that at the end of the text.
        const qsizetype fimAntes = w >= 0 ? w : (o >= 0 ? o : texto.size());
        QString novo = texto.left(fimAntes);
        if (w >= 0) {
            const qsizetype inicio = mw.capturedEnd();
            // The condition runs from after the where to the order by or the end. For "select *
            // from T where X = 1 order by B" it is "X = 1" once trimmed.
            const QString condicao = texto.mid(inicio, (o >= 0 ? o : texto.size()) - inicio);
            novo += QStringLiteral(" where ") + condicao.trimmed();
        }
        const QString ordenacao = o >= 0 ? texto.mid(mo.capturedEnd()) : QString();
        const QString coluna = aspas(campo);
        const QString asc = QStringLiteral(" ASC /* ORDER ASC */");
        // The ordering written by an earlier click is recognized by its exact text, comment
        // included. A first click on A adds "A" ASC, a second finds that text and writes DESC, and
        // a third no longer finds it and returns to ASC. Changing the spacing or the comment in
        // one place only would break the alternation.
        const bool descendente = texto.contains(QStringLiteral(" order by ") + coluna + asc, Qt::CaseInsensitive);
        if (ordenacao.trimmed() != coluna)
            novo += QStringLiteral(" order by ") + coluna +
                    (descendente ? QStringLiteral(" DESC /* ORDER DESC */") : asc);
        Query.setSql(novo);
        devolveParametros();
        AbreQuery();
    } catch (const platform::Abort&) {
        // Abort passes through without the message below.
        throw;
    } catch (const std::exception&) {
        platform::ui::messageBox({QStringLiteral("Pesquisa "), QStringLiteral("Erro no filtro!"),
                                  platform::ui::Icon::Error, {platform::ui::Result::Ok}},
                                 this);
        // The message comes first, then the former statement is reopened so that the grid has rows
        // again.
        Query.setSql(sqlAnterior);
        devolveParametros();
        AbreQuery();
        // The user has already seen the message, so Abort is thrown in place of the original
        // exception.
        throw platform::Abort();
    }
}

}  // namespace dialogs
