#pragma once
// The station screen.
#include <QDialog>

namespace station {

class TF_ProducaoAutomatizada : public QDialog {
    Q_OBJECT
public:
    explicit TF_ProducaoAutomatizada(QWidget* owner = nullptr);
    ~TF_ProducaoAutomatizada() override;

    /// False while the line is running: the window then refuses to close.
    virtual bool podeFechar() const { return true; }

protected:
    void closeEvent(QCloseEvent* event) override;
};

}  // namespace station
