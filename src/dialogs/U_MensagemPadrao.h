#pragma once
// The large red-text message dialog used by the label job, with an optional error sound.
#include <QDialog>

class QLabel;
class QPushButton;

namespace dialogs {

class TF_MensagemPadrao : public QDialog {
    Q_OBJECT
public:
    explicit TF_MensagemPadrao(QWidget* owner = nullptr);

    QLabel* lblMsg = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnSim = nullptr;
    QPushButton* btnNao = nullptr;
    bool DisparaSomErro = false;

    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;
};

/// The error sound's file ("c:\work\Erro.wav" at the plants; a setting here).
QString arquivoSomErro();
/// Plays the error sound, or beeps when its file is missing. Never raises.
/// Returns true when the file was played, false when it beeped.
bool TocaSomErro();

/// Shows the standard message modally with only its OK button.
void MostraMensagemPadrao(const QString& texto, int tamanhoFonte, bool somErro);

}  // namespace dialogs
