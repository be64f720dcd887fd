/*
 * Previews a report by letting its paint function draw into a Qt print-preview widget, and prints
 * by running that function again on the same printer object. Execute stores the function, FormShow
 * resets the window, and NumEdit1Enter renders once per showing, guarded by Executed. Buttons, the
 * page box and the navigation keys move the viewer, after which PageChange and StatusChange copy
 * its page number back into the box and the status line. Keyboard focus is kept on the page box,
 * whose event filter turns navigation keys into scrolling.
 */
#include "dialogs/U_Preview.h"

#include "platform/Error.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace dialogs {
namespace {

QToolButton* botao(QWidget* parent, const QString& nome, const QString& texto, const QString& dica) {
    auto* b = new QToolButton(parent);
    b->setObjectName(nome);
    b->setText(texto);
    b->setToolTip(dica);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    return b;
}

// Adding the control to the layout makes the new box its parent, so the box then owns it along
// with the caption.
QWidget* comTitulo(QWidget* parent, const QString& titulo, QWidget* controle) {
    auto* caixa = new QWidget(parent);
    auto* layout = new QVBoxLayout(caixa);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(1);
    auto* rotulo = new QLabel(titulo, caixa);
    rotulo->setAlignment(Qt::AlignHCenter);
    layout->addWidget(rotulo);
    layout->addWidget(controle);
    return caixa;
}

// Rounding of the view's transform may leave a page edge a pixel off.
constexpr int kTolerancia = 1;
// Page Up and Page Down move by this many scroll-bar single steps, or less when the page's edge is
// nearer.
constexpr int kPassosPagina = 10;

}  // namespace

// The printer is created in the initializer list because the viewer built below keeps a pointer to
// it.
TF_Preview::TF_Preview(QWidget* owner)
    : QDialog(owner), FImpressora(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    setObjectName(QStringLiteral("F_Preview"));
    setWindowTitle(QStringLiteral("Visualização"));
    setWindowState(Qt::WindowMaximized);

    B_Sair = botao(this, QStringLiteral("B_Sair"), QStringLiteral("&Sair"), QStringLiteral("Fechar a janela"));
    B_Imprime = botao(this, QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"),
                      QStringLiteral("Imprimir o relatório"));
    SpeedButton3 = botao(this, QStringLiteral("SpeedButton3"), QStringLiteral("|<"), QStringLiteral("Primeira página"));
    SpeedButton4 = botao(this, QStringLiteral("SpeedButton4"), QStringLiteral("<"), QStringLiteral("Página anterior"));
    SpeedButton5 = botao(this, QStringLiteral("SpeedButton5"), QStringLiteral(">"), QStringLiteral("Próxima página"));
    SpeedButton6 = botao(this, QStringLiteral("SpeedButton6"), QStringLiteral(">|"), QStringLiteral("Última página"));

    NumEdit1 = new TNumEdit(this);
    NumEdit1->setObjectName(QStringLiteral("NumEdit1"));
    NumEdit1->setToolTip(QStringLiteral("Ir para a página ..."));
    NumEdit1->setAlignmentMode(taCenter);
    NumEdit1->setDecimals(0);
    NumEdit1->setValue(1);
    NumEdit1->setFixedWidth(60);

    AdrockComboBox1 = new QComboBox(this);
    AdrockComboBox1->setObjectName(QStringLiteral("AdrockComboBox1"));
    // The order of these entries is a contract with AdrockComboBox1Change, which switches on the
    // index and not on the text. They are added before the change signal is connected, so filling
    // the list does not run that handler.
    AdrockComboBox1->addItems({QStringLiteral("Largura da Página"), QStringLiteral("Página Inteira"),
                               QStringLiteral("Tamanho Normal"), QStringLiteral("10%"), QStringLiteral("25%"),
                               QStringLiteral("50%"), QStringLiteral("75%"), QStringLiteral("100%"),
                               QStringLiteral("150%")});

    ppViewer1 = new QPrintPreviewWidget(FImpressora.get(), this);
    ppViewer1->setObjectName(QStringLiteral("ppViewer1"));
    ppViewer1->setZoomMode(QPrintPreviewWidget::FitToWidth);
    if (QGraphicsView* v = visor()) v->setBackgroundBrush(palette().color(QPalette::Shadow));

    L_Status = new QLabel(this);
    L_Status->setObjectName(QStringLiteral("L_Status"));

    auto* barra = new QHBoxLayout;
    barra->setContentsMargins(2, 2, 2, 2);
    barra->addWidget(B_Sair);
    barra->addWidget(B_Imprime);
    barra->addSpacing(12);
    barra->addWidget(SpeedButton3);
    barra->addWidget(SpeedButton4);
    barra->addWidget(comTitulo(this, QStringLiteral("Paginação"), NumEdit1));
    barra->addWidget(SpeedButton5);
    barra->addWidget(SpeedButton6);
    barra->addSpacing(12);
    barra->addWidget(comTitulo(this, QStringLiteral("Zoom"), AdrockComboBox1));
    barra->addStretch();

    auto* rodape = new QHBoxLayout;
    rodape->setContentsMargins(4, 2, 4, 2);
    rodape->addWidget(L_Status, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(barra);
    layout->addWidget(ppViewer1, 1);
    layout->addLayout(rodape);

    // The page-number box comes first, so that it takes the focus as the window opens.
    setTabOrder(NumEdit1, AdrockComboBox1);
    // Clicking a button must not take the focus from the page box: that would fire its exit
    // handling and send later navigation keys past the event filter.
    for (QToolButton* b : {B_Sair, B_Imprime, SpeedButton3, SpeedButton4, SpeedButton5, SpeedButton6})
        b->setFocusPolicy(Qt::NoFocus);
    ppViewer1->setFocusPolicy(Qt::NoFocus);
    if (QGraphicsView* v = visor()) v->setFocusPolicy(Qt::NoFocus);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto acao = [this](const QString& nome, const QString& texto, const QKeySequence& tecla) {
        auto* a = PopupMenu1->addAction(texto);
        a->setObjectName(nome);
        a->setShortcut(tecla);
        a->setShortcutContext(Qt::WindowShortcut);
        // Adding the action to the window as well makes its shortcut work while the popup menu is
        // closed.
        addAction(a);
        return a;
    };
    Imprime1 = acao(QStringLiteral("Imprime1"), QStringLiteral("Imprime"), QKeySequence(Qt::CTRL | Qt::Key_P));
    IrParaPagina1 =
        acao(QStringLiteral("IrParaPagina1"), QStringLiteral("Ir para página ..."), QKeySequence(Qt::CTRL | Qt::Key_G));
    Zoom1 = acao(QStringLiteral("Zoom1"), QStringLiteral("Zoom"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    Sair1 = acao(QStringLiteral("Sair1"), QStringLiteral("Sair"), QKeySequence(Qt::Key_Escape));
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu1->popup(mapToGlobal(p)); });

    // Wraps a body so that it runs through platform::ui::guarded; the body is captured by copy
    // because the connection outlives this constructor.
    auto guardado = [this](auto&& corpo) { return [this, corpo] { platform::ui::guarded(this, corpo); }; };
    connect(B_Sair, &QToolButton::clicked, this, &QDialog::reject);
    connect(Sair1, &QAction::triggered, this, &QDialog::reject);
    connect(B_Imprime, &QToolButton::clicked, this, guardado([this] { ImprimeClick(); }));
    connect(Imprime1, &QAction::triggered, this, guardado([this] { ImprimeClick(); }));
    connect(IrParaPagina1, &QAction::triggered, this, [this] { NumEdit1->setFocus(Qt::ShortcutFocusReason); });
    connect(Zoom1, &QAction::triggered, this, [this] { AdrockComboBox1->setFocus(Qt::ShortcutFocusReason); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { paginar(1); });
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { paginar(PaginaAtual() - 1); });
    connect(SpeedButton5, &QToolButton::clicked, this, [this] { paginar(PaginaAtual() + 1); });
    connect(SpeedButton6, &QToolButton::clicked, this, [this] { paginar(TotalPaginas()); });
    connect(AdrockComboBox1, &QComboBox::currentIndexChanged, this,
            guardado([this] { AdrockComboBox1Change(AdrockComboBox1->currentIndex()); }));
    connect(NumEdit1, &TNumEdit::OnEnter, this, guardado([this] { NumEdit1Enter(); }));
    // Leaving the box and pressing Enter share this handler. PageChange sits outside the guarded
    // call so that it runs after a rejected number too.
    auto irParaPagina = [this] {
        platform::ui::guarded(this, [this] { IrParaPagina(); });
        PageChange();  // a refused number gives way to the page on view
    };
    connect(NumEdit1, &TNumEdit::OnExit, this, irParaPagina);
    connect(NumEdit1, &QLineEdit::returnPressed, this, irParaPagina);
    NumEdit1->installEventFilter(this);

    connect(ppViewer1, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* printer) {
        // The viewer can ask for pages before Execute has supplied a report, and calling an empty
        // std::function would throw.
        if (!FRelatorio || !printer) return;
        platform::ui::guarded(this, [&] { FRelatorio(*printer); });
    });
    connect(ppViewer1, &QPrintPreviewWidget::previewChanged, this, [this] {
        PageChange();
        StatusChange();
    });
}

// Members are destroyed before the QObject base deletes its children, so without the explicit
// delete the viewer would outlive FImpressora.
TF_Preview::~TF_Preview() {
    // The viewer refers to the printer: it goes first.
    delete ppViewer1;
    ppViewer1 = nullptr;
}

void TF_Preview::Execute(TRelatorio relatorio) {
    // Must precede FormShow, which renders at once and calls the stored function through
    // paintRequested.
    FRelatorio = std::move(relatorio);
    FormShow();
    platform::ui::execModal(*this);
}

void TF_Preview::FormShow() {
    // Clearing the flag first lets a window used a second time render its new report.
    Executed = false;
    AdrockComboBox1->setCurrentIndex(0);
    // On a visible window this can already render through the OnEnter signal; the direct call
    // below then returns at once because Executed is set.
    NumEdit1->setFocus(Qt::OtherFocusReason);
    // A window not on screen receives no focus event: render here all the same.
    NumEdit1Enter();
}

void TF_Preview::NumEdit1Enter() {
    if (Executed) return;
    // Set before rendering, so a focus change during updatePreview cannot start a second
    // rendering.
    Executed = true;
    ppViewer1->updatePreview();
    PageChange();
    StatusChange();
}

int TF_Preview::PaginaAtual() const { return ppViewer1->currentPage(); }

int TF_Preview::TotalPaginas() const { return ppViewer1->pageCount(); }

// Callers may pass a page outside the range. Previous on page 1 asks for 0 and stays on 1; Next on
// page 5 of 5 asks for 6 and stays on 5. The early return also protects std::clamp, whose lower
// bound must not exceed its upper one.
void TF_Preview::paginar(int pagina) {
    const int total = TotalPaginas();
    if (total < 1) return;
    ppViewer1->setCurrentPage(std::clamp(pagina, 1, total));
    PageChange();
    StatusChange();
}

void TF_Preview::IrParaPagina() {
    const double v = NumEdit1->Value();
    if (v != std::floor(v))
        throw platform::Error(QStringLiteral("'%1' não é um número de página válido").arg(NumEdit1->text()));
    const int total = TotalPaginas();
    // The limits are applied while the value is still a double, because converting one too large
    // for int is undefined. With 12 pages, 0 gives 1, 7 gives 7 and 1e12 gives 12; with no pages,
    // paginar ignores the request.
    paginar(v < 1 ? 1 : (v > total ? total : static_cast<int>(v)));
}

// The indexes follow the list filled in the constructor: 5 is "50%" and sets 0.50, while 2 and 7
// both mean actual size. An index outside the list leaves the zoom alone.
void TF_Preview::AdrockComboBox1Change(int index) {
    switch (index) {
    case 0: ppViewer1->setZoomMode(QPrintPreviewWidget::FitToWidth); break;
    case 1: ppViewer1->setZoomMode(QPrintPreviewWidget::FitInView); break;
    case 2:
    case 7: ppViewer1->setZoomFactor(1.0); break;
    case 3: ppViewer1->setZoomFactor(0.10); break;
    case 4: ppViewer1->setZoomFactor(0.25); break;
    case 5: ppViewer1->setZoomFactor(0.50); break;
    case 6: ppViewer1->setZoomFactor(0.75); break;
    case 8: ppViewer1->setZoomFactor(1.50); break;
    default: break;
    }
    // Hands the focus back to the page box, so the navigation keys work again right after a zoom
    // is chosen.
    NumEdit1->setFocus(Qt::OtherFocusReason);
}

void TF_Preview::ImprimeClick() {
    QPrintDialog dialogo(FImpressora.get(), this);
    // The dialog edits the printer the viewer was built with, so its choices apply to print(),
    // which emits paintRequested and paints the report again.
    if (platform::ui::execModal(dialogo) == QDialog::Accepted) ppViewer1->print();
}

// With no pages the box keeps its number.
void TF_Preview::PageChange() {
    if (TotalPaginas() > 0) NumEdit1->setValue(PaginaAtual());
}

void TF_Preview::StatusChange() {
    const int total = TotalPaginas();
    L_Status->setText(total > 0 ? QStringLiteral("Página %1 de %2").arg(PaginaAtual()).arg(total) : QString());
}

// QPrintPreviewWidget does not expose its inner graphics view, so it is looked up among the
// children. Callers must accept null.
QGraphicsView* TF_Preview::visor() const { return ppViewer1 ? ppViewer1->findChild<QGraphicsView*>() : nullptr; }

QList<QRectF> TF_Preview::paginas() const {
    QList<QRectF> rects;
    QGraphicsView* v = visor();
    if (!v || !v->scene()) return rects;
    for (const QGraphicsItem* item : v->scene()->items())
        if (!item->parentItem()) rects << item->sceneBoundingRect();
    // The scene returns items in stacking order. Sorting by top edge makes index n - 1 hold page
    // n, on which the scrolling code relies.
    std::sort(rects.begin(), rects.end(), [](const QRectF& a, const QRectF& b) { return a.top() < b.top(); });
    return rects;
}

void TF_Preview::mostraTopo(int pagina) {
    QGraphicsView* v = visor();
    const QList<QRectF> rects = paginas();
    if (!v || pagina < 1 || pagina > rects.size()) return;
    QScrollBar* barra = v->verticalScrollBar();
    // mapFromScene gives the page top relative to the viewport, so adding it brings that top to
    // the upper edge. With the bar at 500 and the top at -40, the bar moves to 460.
    barra->setValue(barra->value() + v->mapFromScene(rects[pagina - 1].topLeft()).y());
}

void TF_Preview::mostraRodape(int pagina) {
    QGraphicsView* v = visor();
    const QList<QRectF> rects = paginas();
    if (!v || pagina < 1 || pagina > rects.size()) return;
    QScrollBar* barra = v->verticalScrollBar();
    // Aligns the page's bottom with the viewport's lower edge: a bottom at 900 in a viewport 700
    // high scrolls down by 200.
    barra->setValue(barra->value() + v->mapFromScene(rects[pagina - 1].bottomLeft()).y() - v->viewport()->height());
}

// Handles one key for the viewer and returns true if it was used, which keeps it from the page
// box; false lets digits and other keys reach the box. While pages exist, the horizontal arrows,
// Home and End therefore scroll the page and do not move the text cursor.
bool TF_Preview::teclaNavegacao(const QKeyEvent& tecla) {
    QGraphicsView* v = visor();
    const QList<QRectF> rects = paginas();
    const int pagina = PaginaAtual();
    // Also guards the rects[pagina - 1] lookups below.
    if (!v || rects.isEmpty() || pagina < 1 || pagina > rects.size()) return false;
    QScrollBar* vertical = v->verticalScrollBar();
    QScrollBar* horizontal = v->horizontalScrollBar();
    const bool ctrl = tecla.modifiers() & Qt::ControlModifier;
    switch (tecla.key()) {
    case Qt::Key_PageUp: {
        const int topo = v->mapFromScene(rects[pagina - 1].topLeft()).y();
        // Once the page's top is in view, the key turns to the previous page and shows its foot,
        // so reading backwards stays continuous. On page 1 nothing moves, yet the key still counts
        // as handled.
        if (topo >= -kTolerancia) {
            if (pagina > 1) {
                ppViewer1->setCurrentPage(pagina - 1);
                mostraRodape(pagina - 1);
            }
        } else {
            // Stops at the page's top. With a single step of 20, a top 350 pixels above the view
            // scrolls by 200, and one 150 above scrolls by only 150.
            vertical->setValue(vertical->value() - std::min(kPassosPagina * vertical->singleStep(), -topo));
        }
        break;
    }
    case Qt::Key_PageDown: {
        const int base = v->mapFromScene(rects[pagina - 1].bottomLeft()).y();
        const int altura = v->viewport()->height();
        // The mirror of Page Up: when the bottom is visible, go on to the top of the next page,
        // otherwise scroll down without passing the bottom. With a bottom at 760, a viewport of
        // 700 and a single step of 20, it scrolls 60 and not 200.
        if (base <= altura + kTolerancia) {
            if (pagina < rects.size()) {
                ppViewer1->setCurrentPage(pagina + 1);
                mostraTopo(pagina + 1);
            }
        } else {
            vertical->setValue(vertical->value() + std::min(kPassosPagina * vertical->singleStep(), base - altura));
        }
        break;
    }
    case Qt::Key_Home:
        // Ctrl makes Home and End act on the whole report; alone they stay within the current
        // page.
        if (ctrl) paginar(1);
        else mostraTopo(pagina);
        break;
    case Qt::Key_End:
        if (ctrl) paginar(static_cast<int>(rects.size()));
        else mostraRodape(pagina);
        break;
    case Qt::Key_Up: vertical->setValue(vertical->value() - vertical->singleStep()); break;
    case Qt::Key_Down: vertical->setValue(vertical->value() + vertical->singleStep()); break;
    case Qt::Key_Left: horizontal->setValue(horizontal->value() - horizontal->singleStep()); break;
    case Qt::Key_Right: horizontal->setValue(horizontal->value() + horizontal->singleStep()); break;
    default: return false;
    }
    // Scrolling alone can bring another page into view, so the box and status line are refreshed
    // after every handled key.
    PageChange();
    StatusChange();
    return true;
}

bool TF_Preview::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses on the page box are intercepted; with the focus in the zoom list, keys keep
    // their usual meaning there.
    if (watched == NumEdit1 && event->type() == QEvent::KeyPress)
        return teclaNavegacao(*static_cast<QKeyEvent*>(event));
    return QDialog::eventFilter(watched, event);
}

}  // namespace dialogs
