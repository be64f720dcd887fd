/*
 * Turns an exception into something the operator can act on. Translate reads the raw message and
 * takes one of two paths: text containing CTB_ONLINE starts the accounting-inconsistency run,
 * which may open a list window instead of this dialog, and other text is reworded by the database
 * and shown here modally. The raw text stays in sMensagemTecnica, from which the context menu's
 * copy command builds its clipboard report. Both paths absorb their own database failures.
 */
#include "dialogs/U_Erro.h"

#include "dialogs/U_ProcessarContabilizacaoInconsistencia.h"
#include "platform/Error.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <memory>

namespace dialogs {

TF_Erro::TF_Erro(QWidget* owner) : QDialog(owner, Qt::FramelessWindowHint | Qt::Dialog) {
    setObjectName(QStringLiteral("F_Erro"));
    setFixedSize(479, 208);
    setStyleSheet(QStringLiteral("TF_Erro, QDialog { background: white; }"));

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("Image2"));
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
    icon->setGeometry(16, 12, 32, 32);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFrameStyle(QFrame::NoFrame);
    Memo1->setStyleSheet(QStringLiteral("color: navy; background: transparent;"));
    Memo1->setGeometry(60, 12, 405, 140);
    // The custom policy replaces the editor's built-in menu; the request signal connected at the
    // end of the constructor opens this one instead.
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);

    SpeedButton1 = new QPushButton(QStringLiteral("&OK"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setFlat(true);
    SpeedButton1->setStyleSheet(QStringLiteral("font-weight: bold; color: navy;"));
    SpeedButton1->setGeometry(200, 166, 80, 28);
    connect(SpeedButton1, &QPushButton::clicked, this, &TF_Erro::SpeedButton1Click);

    menu = new QMenu(this);
    QAction* copy = menu->addAction(QStringLiteral("Copiar informações técnicas"));
    copy->setObjectName(QStringLiteral("Copiarinformaestcnicas1"));
    connect(copy, &QAction::triggered, this, &TF_Erro::Copiarinformaestcnicas1Click);
    QAction* close = menu->addAction(QStringLiteral("Fechar"));
    close->setObjectName(QStringLiteral("Fechar1"));
    close->setShortcut(QKeySequence(Qt::Key_Return));
    connect(close, &QAction::triggered, this, &TF_Erro::SpeedButton1Click);
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { menu->exec(Memo1->mapToGlobal(p)); });
}

// The frameless window has no close button, so keys matter here: main and keypad Enter accept, and
// the rest go to QDialog, which rejects on Escape.
void TF_Erro::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        SpeedButton1Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TF_Erro::SpeedButton1Click() { done(QDialog::Accepted); }

void TF_Erro::Copiarinformaestcnicas1Click() {
    // The empty entry becomes a blank line between the text on view and the raw message.
    const QStringList lines{QStringLiteral("****** Mensagem Exibida ******"), Memo1->toPlainText(), QString(),
                            QStringLiteral("****** Mensagem Técnica ******"), sMensagemTecnica};
    QApplication::clipboard()->setText(lines.join(u'\n'));
}

// The match is case-sensitive and may lie anywhere in the message. On that branch sMensagemTecnica
// and Memo1 keep their earlier contents.
void TF_Erro::Translate(QObject* /*sender*/, const std::exception& e) {
    const QString raw = platform::messageOf(e);
    if (raw.contains(QStringLiteral("CTB_ONLINE"))) {
        handleInconsistency();
        return;
    }
    showTranslated(raw);
}

void TF_Erro::showTranslated(const QString& raw) {
    // Stored before the query runs, so the copy command has the raw message even when the
    // rewording fails.
    sMensagemTecnica = raw;
    QString text;
    try {
        db::TQuery q;
        q.setSql(QStringLiteral("select torva.pkg_erro.mensagem_erro(:1) mensagem from dual"));
        // Bound as a parameter, so quotes inside the message cannot break the statement.
        q.paramByName(QStringLiteral("1")).setAsString(raw);
        q.open();
        text = q.fieldByName(QStringLiteral("mensagem")).asString();
    } catch (const std::exception&) {
        // Without the database the operator still gets the message itself; raising
        // from inside the exception handler would lose both.
        text = raw;
    }
    Memo1->setPlainText(text);
    platform::ui::execModal(*this);
}

// Runs in a fixed order: record the inconsistencies, show them, then reset and delete them. If
// recording fails, the outer catch skips both the window and the clean-up.
void TF_Erro::handleInconsistency() {
    auto runBlock = [](const QString& sql) {
        db::TQuery q;
        q.setSql(sql);
        q.execSql();
    };
    try {
        runBlock(QStringLiteral("BEGIN TORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia; END;"));
        try {
            auto window = std::make_unique<TF_ProcessarContabilizacaoInconsistencia>(parentWidget());
            window->reopen();
            // reopen must come first, because the window's constructor only sets the query's text;
            // an empty list opens no window.
            if (!window->Q_Inconsistencia.isEmpty()) platform::ui::execModal(*window);
        } catch (const std::exception&) {
            // the list is a courtesy; the clean-up below must still run
        }
        runBlock(QStringLiteral("BEGIN TORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia; "
                                "DELETE TORVA_FIS.INCONSISTENCIA_CONTABILIZACAO; END;"));
    } catch (const std::exception&) {
        // Nothing is shown on this path; a failing package must not raise from the handler.
    }
}

}  // namespace dialogs
