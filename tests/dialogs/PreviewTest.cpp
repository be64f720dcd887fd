// The report preview on a painted three-page report: rendering once, paging by
// buttons, box and keys, zoom entries and printing.
#include "dialogs/U_Preview.h"
#include "platform/Error.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "support/RecordingResponder.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using dialogs::TF_Preview;
using testing_support::RecordingResponder;
using platform::ui::ScopedResponder;

namespace {

// Fixture that hands TF_Preview a callback painting three pages and answers its dialogs through
// the responder, so no user is needed. A test passes its steps to executa, which runs them inside
// Execute while the preview is on screen. The two counters are checked after it returns.
class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));  // the plants' decimal comma
        // The count goes up once per rendering of the whole report, not per page, so a preview
        // leaves 1 and a preview followed by a print leaves 2.
        relatorio = [this](QPrinter& printer) {
            ++pinturas;
            QPainter p(&printer);
            for (int pagina = 1; pagina <= 3; ++pagina) {
                // A QPrinter starts with its first page already open. Calling newPage for page 1
                // as well would put a blank page in front and make the total four.
                if (pagina > 1) printer.newPage();
                p.drawText(100, 100, QStringLiteral("Página %1").arg(pagina));
            }
        };
    }
    void TearDown() override { QLocale::setDefault(anterior); }
    /// Shows the preview and runs the steps while it is on screen.
    void executa(const std::function<void(TF_Preview&)>& passos) {
        // This handler can be entered again while it is still running: a step that clicks
        // B_Imprime opens the print dialog from inside passos, and that dialog is answered here
        // too.
        responder.onDialog = [&](QDialog& d) {
            if (auto* impressao = qobject_cast<QPrintDialog*>(&d)) {
                ++dialogosImpressao;
                (void)impressao;
                return int(QDialog::Accepted);
            }
            // The cast is unchecked, so print dialogs must be answered above, and a test that
            // makes a further kind of dialog open needs its own branch before this line.
            auto& preview = static_cast<TF_Preview&>(d);
            preview.show();
            // Page-width zoom and scrolling depend on the size of the window on screen, so the
            // steps wait until it is exposed.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&preview));
            passos(preview);
            preview.hide();
            return int(QDialog::Rejected);
        };
        // The steps run inside this call, through the handler above, so both counters have their
        // final values once it returns.
        preview.Execute(relatorio);
    }

    // Takes the default locale when the fixture is constructed, which is before SetUp changes it,
    // so TearDown can put it back for later tests.
    QLocale anterior;
    RecordingResponder responder;
    // Declared after responder because members are destroyed in reverse order: scoped goes first
    // and never outlives the responder it refers to.
    ScopedResponder scoped{responder};
    TF_Preview preview;
    dialogs::TRelatorio relatorio;
    int pinturas = 0;
    int dialogosImpressao = 0;
};

TEST_F(PreviewTest, RendersOnceAndPagesByButtonsAndBox) {
    executa([&](TF_Preview& f) {
        EXPECT_TRUE(f.Executed);
        EXPECT_EQ(f.TotalPaginas(), 3);
        EXPECT_EQ(f.AdrockComboBox1->currentIndex(), 0);
        EXPECT_EQ(f.ppViewer1->zoomMode(), QPrintPreviewWidget::FitToWidth);
        EXPECT_EQ(f.L_Status->text(), QStringLiteral("Página 1 de 3"));
        f.SpeedButton5->click();
        EXPECT_EQ(f.PaginaAtual(), 2);
        // The page box has to follow the view when a button moves it.
        EXPECT_DOUBLE_EQ(f.NumEdit1->Value(), 2);
        f.SpeedButton6->click();
        EXPECT_EQ(f.PaginaAtual(), 3);
        EXPECT_EQ(f.L_Status->text(), QStringLiteral("Página 3 de 3"));
        f.SpeedButton5->click();  // stays on the last
        EXPECT_EQ(f.PaginaAtual(), 3);
        f.SpeedButton4->click();
        EXPECT_EQ(f.PaginaAtual(), 2);
        f.SpeedButton3->click();
        EXPECT_EQ(f.PaginaAtual(), 1);

        // The box: Enter goes to its page; beyond the report, the last one.
        f.NumEdit1->setText(QStringLiteral("3"));
        QTest::keyClick(f.NumEdit1, Qt::Key_Return);
        EXPECT_EQ(f.PaginaAtual(), 3);
        f.NumEdit1->setText(QStringLiteral("1"));
        QTest::keyClick(f.NumEdit1, Qt::Key_Return);
        EXPECT_EQ(f.PaginaAtual(), 1);
        f.NumEdit1->setText(QStringLiteral("99"));
        QTest::keyClick(f.NumEdit1, Qt::Key_Return);
        EXPECT_EQ(f.PaginaAtual(), 3);
        // The 99 typed in the box is replaced by the page really shown.
        EXPECT_DOUBLE_EQ(f.NumEdit1->Value(), 3);

        // Focus moving about renders nothing again.
        f.AdrockComboBox1->setFocus();
        f.NumEdit1->setFocus();
        QApplication::processEvents();
    });
    // One painting covers all the paging, box entries and focus changes above.
    EXPECT_EQ(pinturas, 1);
}

TEST_F(PreviewTest, NotAWholePageNumberIsReportedAndTheViewStays) {
    QStringList erros;
    platform::ui::setExceptionHandler(
        [&](QObject*, const std::exception& e) { erros << platform::messageOf(e); });
    executa([&](TF_Preview& f) {
        // Starting from page 2 makes a fall back to the first page visible in the checks below.
        f.SpeedButton5->click();
        f.NumEdit1->setText(QStringLiteral("2,5"));  // pasted: typing refuses the separator here
        QTest::keyClick(f.NumEdit1, Qt::Key_Return);
        EXPECT_EQ(f.PaginaAtual(), 2);
        EXPECT_DOUBLE_EQ(f.NumEdit1->Value(), 2);
    });
    // The handler refers to the local erros, so it is removed before the test ends, and ahead of
    // the ASSERT, which leaves the function at once when it fails.
    platform::ui::setExceptionHandler({});
    ASSERT_EQ(erros.size(), 1);
    EXPECT_TRUE(erros[0].contains(QStringLiteral("2,5")));
}

TEST_F(PreviewTest, ZoomEntries) {
    executa([&](TF_Preview& f) {
        // Picks an entry by its text and returns mode and factor together, so two entries can be
        // compared in one check. findText gives -1 for a text that is not in the list, which would
        // select nothing.
        auto escolhe = [&](const QString& entrada) {
            f.AdrockComboBox1->setCurrentIndex(f.AdrockComboBox1->findText(entrada));
            return std::make_pair(f.ppViewer1->zoomMode(), f.ppViewer1->zoomFactor());
        };
        const auto normal = escolhe(QStringLiteral("Tamanho Normal"));
        // Going to 50% between the two full-size entries means the later 100% comparison can't
        // pass just because the zoom never moved.
        const auto cem = escolhe(QStringLiteral("50%"));
        EXPECT_EQ(cem.first, QPrintPreviewWidget::CustomZoom);
        EXPECT_DOUBLE_EQ(cem.second, 0.5);
        EXPECT_EQ(escolhe(QStringLiteral("100%")), normal);
        EXPECT_DOUBLE_EQ(normal.second, 1.0);
        EXPECT_EQ(escolhe(QStringLiteral("Página Inteira")).first, QPrintPreviewWidget::FitInView);
        EXPECT_EQ(escolhe(QStringLiteral("Largura da Página")).first, QPrintPreviewWidget::FitToWidth);
        // Choosing a zoom gives the focus back to the page box, where the paging keys are handled.
        EXPECT_TRUE(f.NumEdit1->hasFocus());
    });
}

TEST_F(PreviewTest, KeysInTheBoxMoveTheView) {
    executa([&](TF_Preview& f) {
        // With the whole page in view there is nothing to scroll, so each Page Down turns a page:
        // three presses go 1, 2, 3 and then stay on 3.
        f.AdrockComboBox1->setCurrentIndex(f.AdrockComboBox1->findText(QStringLiteral("Página Inteira")));
        QTest::keyClick(f.NumEdit1, Qt::Key_PageDown);
        EXPECT_EQ(f.PaginaAtual(), 2);
        QTest::keyClick(f.NumEdit1, Qt::Key_PageDown);
        QTest::keyClick(f.NumEdit1, Qt::Key_PageDown);
        EXPECT_EQ(f.PaginaAtual(), 3);
        QTest::keyClick(f.NumEdit1, Qt::Key_PageUp);
        EXPECT_EQ(f.PaginaAtual(), 2);
        QTest::keyClick(f.NumEdit1, Qt::Key_Home, Qt::ControlModifier);
        EXPECT_EQ(f.PaginaAtual(), 1);
        QTest::keyClick(f.NumEdit1, Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(f.PaginaAtual(), 3);
        EXPECT_DOUBLE_EQ(f.NumEdit1->Value(), 3);

        // At page width a page is taller than the view: Page Down scrolls within it
        // until its bottom shows, then moves to the next page's top.
        f.AdrockComboBox1->setCurrentIndex(0);
        QTest::keyClick(f.NumEdit1, Qt::Key_Home, Qt::ControlModifier);
        int passos = 0;
        // The limit of 200 presses turns a view that never leaves page 1 into a failed check below
        // instead of an endless loop.
        while (f.PaginaAtual() == 1 && passos < 200) {
            QTest::keyClick(f.NumEdit1, Qt::Key_PageDown);
            ++passos;
        }
        // A count of 1 would mean the first press already turned the page without scrolling.
        EXPECT_GT(passos, 1);
        EXPECT_EQ(f.PaginaAtual(), 2);
        QTest::keyClick(f.NumEdit1, Qt::Key_PageUp);  // at the top: the previous page's bottom
        EXPECT_EQ(f.PaginaAtual(), 1);
        EXPECT_EQ(f.NumEdit1->text(), QStringLiteral("1"));  // the keys typed nothing
    });
}

TEST_F(PreviewTest, PrintsThroughThePrintDialog) {
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("relatorio.pdf"));
    // Format and file name are set on the preview's own printer before it is shown, so accepting
    // the print dialog writes a PDF into the temporary folder.
    preview.Impressora().setOutputFormat(QPrinter::PdfFormat);
    preview.Impressora().setOutputFileName(arquivo);
    executa([&](TF_Preview& f) { f.B_Imprime->click(); });
    EXPECT_EQ(dialogosImpressao, 1);
    EXPECT_EQ(pinturas, 2);  // the preview, then the print
    QFile pdf(arquivo);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // A PDF page tree states its number of pages as /Count, so this shows that all three pages
    // reached the file.
    EXPECT_TRUE(pdf.readAll().contains("/Count 3"));
}

}  // namespace
