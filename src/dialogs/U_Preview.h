#pragma once
// The report preview window: the pages of a report in a viewer with paging,
// zoom and printing.
//
// A report is anything that paints its pages onto a QPrinter (TRelatorio):
//  - it opens its own QPainter on the printer it is given, and calls
//    printer.newPage() between pages;
//  - it may set the printer's page layout (orientation, size, margins) before it
//    opens the painter; the viewer lays the pages out after it returns;
//  - it is called once to fill the viewer and once more for every print, so it
//    must paint the same pages each time and must not show windows of its own;
//  - an exception escaping it goes to the library's error handler and leaves the
//    pages painted so far.
//
// Use (the caller owns the window for the call):
//     dialogs::TF_Preview preview;
//     preview.Execute([&](QPrinter& printer) { QPainter p(&printer); ... });
#include "dialogs/NumEdit.h"

#include <QDialog>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QMenu;
class QAction;
class QPrinter;
class QPrintPreviewWidget;
class QGraphicsView;
class QToolButton;

namespace dialogs {

using TRelatorio = std::function<void(QPrinter&)>;

class TF_Preview : public QDialog {
    Q_OBJECT
public:
    explicit TF_Preview(QWidget* owner = nullptr);
    ~TF_Preview() override;

    /// Shows the report modally; returns when the window closes.
    void Execute(TRelatorio relatorio);

    /// The printer the report is previewed for and printed on.
    QPrinter& Impressora() { return *FImpressora; }

    /// Whether the report has been rendered into the viewer.
    bool Executed = false;

    QPrintPreviewWidget* ppViewer1 = nullptr;
    QToolButton* B_Sair = nullptr;
    QToolButton* B_Imprime = nullptr;
    QToolButton* SpeedButton3 = nullptr;  // first page
    QToolButton* SpeedButton4 = nullptr;  // previous page
    QToolButton* SpeedButton5 = nullptr;  // next page
    QToolButton* SpeedButton6 = nullptr;  // last page
    TNumEdit* NumEdit1 = nullptr;
    QComboBox* AdrockComboBox1 = nullptr;
    QLabel* L_Status = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Imprime1 = nullptr;
    QAction* IrParaPagina1 = nullptr;
    QAction* Zoom1 = nullptr;
    QAction* Sair1 = nullptr;

    void FormShow();
    void NumEdit1Enter();
    /// Goes to the page the page-number box holds (a whole number, else an error).
    void IrParaPagina();
    void AdrockComboBox1Change(int index);
    void ImprimeClick();
    void PageChange();
    void StatusChange();

    int PaginaAtual() const;
    int TotalPaginas() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paginar(int pagina);
    bool teclaNavegacao(const QKeyEvent& key);
    QGraphicsView* visor() const;
    /// The pages' rectangles in the viewer's scene, top to bottom.
    QList<QRectF> paginas() const;
    void mostraTopo(int pagina);
    void mostraRodape(int pagina);

    std::unique_ptr<QPrinter> FImpressora;
    TRelatorio FRelatorio;
};

}  // namespace dialogs
