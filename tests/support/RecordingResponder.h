#pragma once
// Answers the station's message boxes and dialogs in place of an operator, and keeps
// what was asked for the checks.
#include "platform/ui/Dialogs.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <functional>

namespace testing_support {

/// Records every request and answers from a script of results.
class RecordingResponder : public platform::ui::Responder {
public:
    QList<platform::ui::MessageRequest> messages;
    QList<QString> dialogs;  // class names of the dialogs shown
    QList<platform::ui::Result> messageAnswers;  // taken in order; Ok when exhausted
    std::function<int(QDialog&)> onDialog;

    platform::ui::Result answerMessage(const platform::ui::MessageRequest& request) override {
        messages.append(request);
        return messageAnswers.isEmpty() ? platform::ui::Result::Ok : messageAnswers.takeFirst();
    }
    int answerDialog(QDialog& dialog) override {
        dialogs.append(QString::fromLatin1(dialog.metaObject()->className()));
        return onDialog ? onDialog(dialog) : QDialog::Accepted;
    }
};

}  // namespace testing_support
