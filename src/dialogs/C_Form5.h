#pragma once
// The base forms: a titled window with a white toolbar, and its single-record
// descendant with a close button, Esc to close and Enter to move on.
#include <QDialog>

class QFrame;
class QToolBar;
class QToolButton;
class QMenu;

namespace dialogs {

class TF_Global_Form5 : public QDialog {
    Q_OBJECT
public:
    explicit TF_Global_Form5(QWidget* owner = nullptr);
    QFrame* Panel_ToolBar = nullptr;
    QToolBar* ToolBar1 = nullptr;

protected:
    /// Where descendants put their content, below the toolbar.
    QWidget* body() const { return body_; }

private:
    QWidget* body_ = nullptr;
};

class TF_Single_Form5 : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_Single_Form5(QWidget* owner = nullptr);
    QToolButton* B_Sair = nullptr;
    QMenu* PopupMenu3 = nullptr;

    void B_SairClick();
    void Sair1Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace dialogs
