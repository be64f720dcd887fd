#include "dialogs/C_PesquisaGlobal.h"

namespace dialogs {

TF_PesquisaGlobalBase::TF_PesquisaGlobalBase(const QString& objectName, QWidget* owner) : QDialog(owner) {
    setObjectName(objectName);
    setWindowTitle(QStringLiteral("Pesquisa "));
}

}  // namespace dialogs
