#pragma once
// The branded error dialog: a database-worded message for the operator, the raw
// one kept for support staff; and the accounting-inconsistency path.
#include <QDialog>
#include <exception>

class QPlainTextEdit;
class QPushButton;
class QMenu;

namespace dialogs {

class TF_Erro : public QDialog {
    Q_OBJECT
public:
    explicit TF_Erro(QWidget* owner = nullptr);

    /// The library's handler of exceptions that escape its event handlers.
    void Translate(QObject* sender, const std::exception& e);
    void Copiarinformaestcnicas1Click();
    void SpeedButton1Click();

    QString sMensagemTecnica;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* SpeedButton1 = nullptr;
    QMenu* menu = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showTranslated(const QString& raw);
    void handleInconsistency();
};

}  // namespace dialogs
