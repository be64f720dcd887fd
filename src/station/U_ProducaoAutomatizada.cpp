#include "station/U_ProducaoAutomatizada.h"

#include <QCloseEvent>

namespace station {

TF_ProducaoAutomatizada::TF_ProducaoAutomatizada(QWidget* owner) : QDialog(owner, Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("F_ProducaoAutomatizada"));
    setWindowTitle(QStringLiteral("Produção Automática"));
    resize(1024, 700);
}

TF_ProducaoAutomatizada::~TF_ProducaoAutomatizada() = default;

void TF_ProducaoAutomatizada::closeEvent(QCloseEvent* event) {
    if (!podeFechar()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

}  // namespace station
