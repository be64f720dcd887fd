/*
 * Builds a dialog with a toolbar strip above an empty body, and a descendant that closes through
 * one path and turns Enter into a move to the next field or cell. The base constructor runs first,
 * so the descendant finds ToolBar1 ready as the parent of its button. The button, Esc and the
 * context menu end in B_SairClick, the last two by way of the button itself. Keys other than Enter
 * go on to the base dialog.
 */
#include "dialogs/C_Form5.h"

#include <QAbstractItemView>
#include <QAction>
#include <QFrame>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace dialogs {

TF_Global_Form5::TF_Global_Form5(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("<Inserir um Título>"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Panel_ToolBar = new QFrame(this);
    Panel_ToolBar->setObjectName(QStringLiteral("Panel_ToolBar"));
    Panel_ToolBar->setStyleSheet(QStringLiteral("#Panel_ToolBar { background: white; }"));
    auto* bar = new QHBoxLayout(Panel_ToolBar);
    bar->setContentsMargins(2, 2, 2, 2);
    ToolBar1 = new QToolBar(Panel_ToolBar);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addWidget(ToolBar1);
    layout->addWidget(Panel_ToolBar);
    body_ = new QWidget(this);
    new QVBoxLayout(body_);
    // The stretch factor gives the body the spare height, so the toolbar panel does not grow with
    // the window.
    layout->addWidget(body_, 1);
}

TF_Single_Form5::TF_Single_Form5(QWidget* owner) : TF_Global_Form5(owner) {
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    B_Sair = new QToolButton(ToolBar1);
    B_Sair->setObjectName(QStringLiteral("B_Sair"));
    B_Sair->setText(QStringLiteral("&Sair"));
    B_Sair->setToolTip(QStringLiteral("Fechar a tela"));
    B_Sair->setAutoRaise(true);
    connect(B_Sair, &QToolButton::clicked, this, &TF_Single_Form5::B_SairClick);

    PopupMenu3 = new QMenu(this);
    QAction* sair = PopupMenu3->addAction(QStringLiteral("&Sair"));
    sair->setObjectName(QStringLiteral("Sair1"));
    sair->setShortcut(QKeySequence(Qt::Key_Escape));
    sair->setShortcutContext(Qt::WindowShortcut);
    // Adding the action to the window itself lets Esc work while the popup menu is closed.
    addAction(sair);
    connect(sair, &QAction::triggered, this, &TF_Single_Form5::Sair1Click);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu3->exec(mapToGlobal(p)); });
}

void TF_Single_Form5::B_SairClick() { close(); }

// Goes through the button, so disabling B_Sair also holds back Esc and the menu entry.
void TF_Single_Form5::Sair1Click() { B_Sair->click(); }

void TF_Single_Form5::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        TF_Global_Form5::keyPressEvent(event);
        return;
    }
    QWidget* focused = focusWidget();
    if (qobject_cast<QPlainTextEdit*>(focused) || qobject_cast<QTextEdit*>(focused)) {
        TF_Global_Form5::keyPressEvent(event);  // a memo keeps its Enter
        return;
    }
    if (auto* grid = qobject_cast<QAbstractItemView*>(focused)) {
        const QModelIndex current = grid->currentIndex();
        const int columns = grid->model() ? grid->model()->columnCount() : 0;
        if (columns > 0) {
            // With 3 columns Enter goes 0, 1, 2 and back to 0 within the same row. Without a
            // current cell it starts at column 0, and the row of -1 is raised to 0 below.
            const int next = current.isValid() ? (current.column() + 1) % columns : 0;
            grid->setCurrentIndex(grid->model()->index(std::max(current.row(), 0), next));
        }
        event->accept();
        return;
    }
    // The base handler is not called here, because QDialog would answer Enter by pressing its
    // default button.
    focusNextChild();
    event->accept();
}

}  // namespace dialogs
