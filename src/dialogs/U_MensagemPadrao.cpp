/*
 * Shows a large red message, modally and on top of other windows, and can sound an alarm as it
 * appears. MostraMensagemPadrao builds the dialog, fills in text, font size and sound flag, and
 * runs it; showing it leads through showEvent to FormShow, which plays the sound. The flag
 * therefore has to be set before the dialog is shown.
 */
#include "dialogs/U_MensagemPadrao.h"

#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace dialogs {

// CustomizeWindowHint with only the title hint leaves out the system menu and close button. The
// three buttons end the dialog with platform::ui::Result codes, so the caller can tell them apart.
TF_MensagemPadrao::TF_MensagemPadrao(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("F_MensagemPadrao"));
    setWindowTitle(QStringLiteral("Mensagem"));
    setFixedSize(710, 295);

    lblMsg = new QLabel(this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setAlignment(Qt::AlignCenter);
    lblMsg->setWordWrap(true);
    QFont f(QStringLiteral("Verdana"));
    f.setBold(true);
    lblMsg->setFont(f);
    lblMsg->setStyleSheet(QStringLiteral("color: red;"));

    btnOk = new QPushButton(QStringLiteral("Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, [this] { done(static_cast<int>(platform::ui::Result::Ok)); });
    btnSim = new QPushButton(QStringLiteral("&Sim"), this);
    btnSim->setObjectName(QStringLiteral("btnSim"));
    connect(btnSim, &QPushButton::clicked, this, [this] { done(static_cast<int>(platform::ui::Result::Yes)); });
    btnNao = new QPushButton(QStringLiteral("&Não"), this);
    btnNao->setObjectName(QStringLiteral("btnNao"));
    connect(btnNao, &QPushButton::clicked, this, [this] { done(static_cast<int>(platform::ui::Result::No)); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSim);
    buttons->addWidget(btnNao);
    buttons->addWidget(btnOk);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblMsg, 1);
    layout->addLayout(buttons);
}

void TF_MensagemPadrao::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TF_MensagemPadrao::FormShow() {
    if (DisparaSomErro) TocaSomErro();
    // Lets pending paint events through, so the message can be drawn before control returns to the
    // caller.
    QApplication::processEvents();
}

// An empty STATION_ERROR_SOUND counts as unset and gives the default path.
QString arquivoSomErro() {
    const QString configured = qEnvironmentVariable("STATION_ERROR_SOUND");
    return configured.isEmpty() ? QStringLiteral("c:\\work\\Erro.wav") : configured;
}

// The catch-all keeps a sound problem from hiding the message it accompanies; an exception also
// ends in false.
bool TocaSomErro() {
    try {
        const QString file = arquivoSomErro();
        if (QFileInfo::exists(file)) {
            // Played by the desktop's player without waiting; a missing player is no error.
            QProcess::startDetached(QStringLiteral("aplay"), {QStringLiteral("-q"), file});
            return true;
        }
        QApplication::beep();
    } catch (...) {
    }
    return false;
}

void MostraMensagemPadrao(const QString& texto, int tamanhoFonte, bool somErro) {
    auto dialog = std::make_unique<TF_MensagemPadrao>();
    QFont f = dialog->lblMsg->font();
    // A size of 24 is used as given; zero or a negative size keeps the one the label's font
    // already has.
    f.setPointSize(tamanhoFonte > 0 ? tamanhoFonte : f.pointSize());
    dialog->lblMsg->setFont(f);
    dialog->lblMsg->setText(texto.trimmed());
    dialog->DisparaSomErro = somErro;
    dialog->btnSim->hide();
    dialog->btnNao->hide();
    dialog->btnOk->show();
    // A responder answering in place of a person still hears the sound.
    if (platform::ui::responder() && somErro) dialog->FormShow();
    platform::ui::execModal(*dialog);
}

}  // namespace dialogs
