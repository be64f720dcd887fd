#pragma once
// Message boxes and modal dialogs. Everything the library shows modally goes
// through here, so a test (or the headless host) can observe and answer it
// instead of a person.
#include <QList>
#include <QString>

class QDialog;
class QWidget;

namespace platform::ui {

enum class Icon { None, Information, Warning, Error, Question };

/// Results numbered as the station's message dialogs number them.
enum class Result { None = 0, Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

struct MessageRequest {
    QString caption;
    QString text;
    Icon icon = Icon::None;
    QList<Result> buttons{Result::Ok};
};

/// Shows a message box on the main thread and returns the button pressed.
Result messageBox(const MessageRequest& request, QWidget* parent = nullptr);

/// Shows a dialog modally and returns its result code (QDialog::exec's).
int execModal(QDialog& dialog);

/// Answers dialogs in place of a person. Installed by tests and by the headless host.
class Responder {
public:
    virtual ~Responder() = default;
    virtual Result answerMessage(const MessageRequest& request) = 0;
    /// May inspect and drive the dialog's widgets; returns the dialog's result code.
    virtual int answerDialog(QDialog& dialog) = 0;
};

/// Installs a responder (nullptr: dialogs are shown to the operator again).
void setResponder(Responder* responder);
Responder* responder();

/// Installs a responder for one scope.
class ScopedResponder {
public:
    explicit ScopedResponder(Responder& r) : previous_(responder()) { setResponder(&r); }
    ~ScopedResponder() { setResponder(previous_); }
    ScopedResponder(const ScopedResponder&) = delete;
    ScopedResponder& operator=(const ScopedResponder&) = delete;

private:
    Responder* previous_;
};

}  // namespace platform::ui
