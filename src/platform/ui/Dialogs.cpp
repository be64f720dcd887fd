/*
 * Shows message boxes and modal dialogs, or lets an installed Responder answer them without
 * showing anything. Both entry points ask for the responder first, on each call. The pointer is
 * atomic but not owned, so a responder must stay alive for as long as it is installed.
 */
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <atomic>

namespace platform::ui {
namespace {

std::atomic<Responder*> gResponder{nullptr};

QMessageBox::Icon toQt(Icon i) {
    switch (i) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Error: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    default: return QMessageBox::NoIcon;
    }
}

QString buttonText(Result r) {
    switch (r) {
    case Result::Ok: return QStringLiteral("OK");
    case Result::Cancel: return QStringLiteral("Cancelar");
    case Result::Abort: return QStringLiteral("Abortar");
    case Result::Retry: return QStringLiteral("Repetir");
    case Result::Ignore: return QStringLiteral("Ignorar");
    case Result::Yes: return QStringLiteral("&Sim");
    case Result::No: return QStringLiteral("&Não");
    default: return {};
    }
}

}  // namespace

void setResponder(Responder* r) { gResponder = r; }
Responder* responder() { return gResponder.load(); }

Result messageBox(const MessageRequest& request, QWidget* parent) {
    // The responder gets the request as the caller wrote it, with its CR line breaks unchanged.
    if (Responder* r = responder()) return r->answerMessage(request);
    // The station's texts break lines with CR as well; Qt shows only LF as a break.
    QString shown = request.text;
    // The pair goes first: replacing single CRs first would turn one CR LF into two line breaks.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QMessageBox box(toQt(request.icon), request.caption, shown, QMessageBox::NoButton, parent);
    QList<QPair<QAbstractButton*, Result>> map;
    // The buttons share one role because the answer is found by the button's pointer, not by its
    // role or by what exec() returns.
    for (Result res : request.buttons) map.append({box.addButton(buttonText(res), QMessageBox::AcceptRole), res});
    box.exec();
    for (const auto& [button, res] : map)
        if (box.clickedButton() == button) return res;
    // Reached when no listed button was clicked. The last one then counts as the answer, so {Yes,
    // No} gives No; with an empty list the answer is Ok.
    return request.buttons.isEmpty() ? Result::Ok : request.buttons.last();
}

int execModal(QDialog& dialog) {
    if (Responder* r = responder()) return r->answerDialog(dialog);
    return dialog.exec();
}

}  // namespace platform::ui
