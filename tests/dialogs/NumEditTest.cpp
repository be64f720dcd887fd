// The numeric edit driven by real key events, in the plants' comma locale.
#include "dialogs/NumEdit.h"

#include <QApplication>
#include <QLocale>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using dialogs::TNumEdit;

namespace {

class NumEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        anterior = QLocale();
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        QObject::connect(&edit, &TNumEdit::beeped, [this] { ++bipes; });
    }
    void TearDown() override { QLocale::setDefault(anterior); }

    /// Text and caret as they stand; the selection cleared.
    void prepara(const QString& texto, int caret) {
        edit.setText(texto);
        edit.setCursorPosition(caret);
    }

    QLocale anterior;
    TNumEdit edit;
    int bipes = 0;
};

TEST_F(NumEditTest, TypingRules) {
    struct Caso {
        const char* texto;
        int caret;
        int decimais;
        char tecla;
        const char* esperado;
        int caretFinal;
        bool bipa;
    };
    const Caso casos[] = {
        {"12,50", 1, 2, '-', "-12,50", 2, false},    // sign toggles, caret on the same digit
        {"-12,50", 3, 2, '-', "12,50", 2, false},
        {"0,00", 2, 2, '-', "0,00", 2, false},       // zero keeps no sign
        {"12,50", 5, 2, '3', "12,50", 5, true},      // decimals full at the end
        {"12,50", 3, 2, '7', "12,75", 4, false},     // inside full decimals: last one gives way
        {"12,50", 5, 2, '\b', "12,5", 4, false},     // backspace is never refused there
        {"12,50", 1, 2, 'a', "12,50", 1, true},
        {"12,50", 1, 2, ',', "12,50", 3, false},     // onto the existing separator
        {"12,50", 1, 2, '.', "12,50", 3, false},     // a dot is the decimal separator too
        {"1234", 1, 2, '.', "1,23", 2, false},       // the tail is cut to the decimals
        {"1234", 2, 0, ',', "1234", 2, true},        // no decimals, no separator
        {"-12,50", 0, 2, '5', "-12,50", 0, true},    // before the sign only "-" goes
        {"-12,50", 0, 2, '-', "12,50", 0, false},
        {"12,50", 2, 2, '9', "129,50", 3, false},
    };
    for (const Caso& c : casos) {
        edit.setDecimals(c.decimais);
        prepara(QString::fromUtf8(c.texto), c.caret);
        bipes = 0;
        QTest::keyClick(&edit, c.tecla);
        EXPECT_EQ(edit.text(), QString::fromUtf8(c.esperado)) << c.texto << " + '" << c.tecla << "'";
        EXPECT_EQ(edit.cursorPosition(), c.caretFinal) << c.texto << " + '" << c.tecla << "'";
        EXPECT_EQ(bipes > 0, c.bipa) << c.texto << " + '" << c.tecla << "'";
    }
}

TEST_F(NumEditTest, ValueReadsDigitsAndTheFirstSeparatorOnly) {
    const struct {
        const char* texto;
        double valor;
    } casos[] = {{"1.234,5x", 1234.5}, {"-12,50", -12.5}, {"1,2,3", 1.23}, {"", 0}, {"-", 0}, {"abc", 0}};
    for (const auto& c : casos) {
        edit.setText(QString::fromUtf8(c.texto));
        EXPECT_DOUBLE_EQ(edit.Value(), c.valor) << c.texto;
    }
    edit.setObjectName(QStringLiteral("NumEdit7"));
    edit.setText(QStringLiteral("NumEdit7"));  // its design-time default reads as 0
    EXPECT_DOUBLE_EQ(edit.Value(), 0);
}

TEST_F(NumEditTest, DisplayAndClipboardKeys) {
    edit.setValue(1234567.5);
    EXPECT_EQ(edit.text(), QStringLiteral("1234567,50"));
    EXPECT_EQ(edit.TextoExibido(), QStringLiteral("1.234.567,50"));
    edit.setShowSeparator(false);
    EXPECT_EQ(edit.TextoExibido(), QStringLiteral("1234567,50"));
    edit.setDecimals(0);
    EXPECT_EQ(edit.text(), QStringLiteral("1234568"));

    // Ctrl+C / Ctrl+V pass, other control keys are refused.
    edit.setDecimals(2);
    edit.setValue(42);
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_C, Qt::ControlModifier);
    edit.setText(QString());
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("42,00"));
    EXPECT_EQ(bipes, 0);
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(bipes, 1);
}

TEST_F(NumEditTest, FocusSelectsFixedTextAndLeavingOutOfRangeKeepsIt) {
    QWidget janela;
    auto* layout = new QVBoxLayout(&janela);
    auto* num = new TNumEdit(&janela);
    auto* outro = new QLineEdit(&janela);
    layout->addWidget(num);
    layout->addWidget(outro);
    janela.show();
    janela.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&janela));

    num->MinValue = 1;
    num->MaxValue = 10;
    num->setValue(5);
    outro->setFocus();
    num->setFocus();
    EXPECT_EQ(num->selectedText(), QStringLiteral("5,00"));
    int saidas = 0;
    int bipesNum = 0;
    QObject::connect(num, &TNumEdit::OnExit, [&] { ++saidas; });
    QObject::connect(num, &TNumEdit::beeped, [&] { ++bipesNum; });

    num->setText(QStringLiteral("20"));
    outro->setFocus();
    QTRY_VERIFY(num->hasFocus());  // taken back
    EXPECT_EQ(bipesNum, 1);        // no handler: a beep
    EXPECT_EQ(saidas, 0);
    EXPECT_EQ(num->selectedText(), QStringLiteral("20,00"));

    int foraDaFaixa = 0;
    QObject::connect(num, &TNumEdit::OnOutOfRange, [&] { ++foraDaFaixa; });
    outro->setFocus();
    QTRY_VERIFY(num->hasFocus());
    EXPECT_EQ(foraDaFaixa, 1);
    EXPECT_EQ(bipesNum, 1);

    num->setText(QStringLiteral("7"));
    outro->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(outro->hasFocus());
    EXPECT_EQ(saidas, 1);
    EXPECT_DOUBLE_EQ(num->Value(), 7);
}

}  // namespace
