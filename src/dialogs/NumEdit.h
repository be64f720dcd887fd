#pragma once
// A single-line edit for one real number. While focused it holds the value in
// fixed notation and filters what is typed; unfocused it paints the value itself,
// grouped by thousands. Numbers follow the process's locale (QLocale()).
#include <QLineEdit>

namespace dialogs {

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

class TNumEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TNumEdit(QWidget* parent = nullptr);

    /// The value of the text: only its digits and its first decimal separator count,
    /// negative when it starts with "-"; the control's own name reads as 0.
    double Value() const;
    void setValue(double value);

    int Decimals() const { return FDecimals; }
    void setDecimals(int decimals);

    TAlignment Alignment() const { return FAlignment; }
    void setAlignmentMode(TAlignment alignment);

    bool ShowSeparator() const { return FShowSeparator; }
    void setShowSeparator(bool show);

    /// No range check while both are 0.
    double MinValue = 0;
    double MaxValue = 0;

    /// The text painted while the control is not focused.
    QString TextoExibido() const;

signals:
    /// Leaving with a value outside MinValue..MaxValue; the focus stays.
    void OnOutOfRange();
    /// The focus left and the value was accepted.
    void OnExit();
    /// The control took the focus.
    void OnEnter();
    /// The control refused a key audibly.
    void beeped();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QString fixed(double value) const;
    void Beep();
    /// Applies the typing rules to one character; true when the key was handled here.
    bool typed(QChar key);
    void rewrite();

    int FDecimals = 2;
    TAlignment FAlignment = taRightJustify;
    bool FShowSeparator = true;
};

}  // namespace dialogs
