#pragma once
// The list of accounting inconsistencies left by an automatic posting, with its report.
#include "dialogs/C_Form5.h"
#include "platform/db/Query.h"

class QTableView;
class QLabel;
class QToolButton;
class QPagedPaintDevice;

namespace platform::ui {
class QueryTableModel;
}

namespace dialogs {

class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_ProcessarContabilizacaoInconsistencia(QWidget* owner = nullptr);

    db::TQuery Q_Inconsistencia;
    QToolButton* B_Imprime = nullptr;
    QTableView* grid = nullptr;
    QLabel* footer = nullptr;
    QString sEmpresaContabil;
    QString sPeriodoContabil;

    /// Reopens the query and refills the grid.
    void reopen();
    /// Prints the report on the default printer.
    void B_ImprimeClick();
    /// Paints the report onto any paged device (printer, PDF); returns the page count.
    int paintRelatorio(QPagedPaintDevice& device);

private:
    platform::ui::QueryTableModel* model_ = nullptr;
};

}  // namespace dialogs
