/*
 * Edits a decimal number whose only store is the text of the edit itself. Value parses that text
 * and fixed writes it back without group separators, so the number is as precise as the decimals
 * in the text. Keys pass through keyPressEvent to typed, which either deals with them or leaves
 * them to QLineEdit. Gaining the focus rewrites and selects the text; losing it checks the limits,
 * and paintEvent then draws a grouped form that never enters the text.
 */
#include "dialogs/NumEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMetaMethod>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

namespace dialogs {
namespace {

QString decimalSeparator() { return QLocale().decimalPoint(); }

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

Qt::Alignment toQt(TAlignment a) {
    switch (a) {
    case taLeftJustify: return Qt::AlignLeft;
    case taCenter: return Qt::AlignHCenter;
    default: return Qt::AlignRight;
    }
}

bool isClipboardKey(const QKeyEvent* e) {
    return e->matches(QKeySequence::Copy) || e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut);
}

}  // namespace

TNumEdit::TNumEdit(QWidget* parent) : QLineEdit(parent) {
    QLineEdit::setAlignment(toQt(FAlignment));
    setText(fixed(0));
}

double TNumEdit::Value() const {
    const QString t = text();
    // A text equal to the object's name counts as 0; otherwise the digit in a name such as Edit1
    // would be read as 1.
    if (!t.isEmpty() && t == objectName()) return 0;
    const QString sep = decimalSeparator();
    QString number;
    bool separatorSeen = false;
    // Characters that are neither a digit nor the first separator are skipped. With a decimal
    // comma, "-1.234,56" becomes 1234.56 here and gets its sign at the end; "1,2,3" becomes 1.23.
    // The separator is matched as a string because a locale may use more than one character.
    for (qsizetype i = 0; i < t.size();) {
        if (isAsciiDigit(t[i])) {
            number += t[i];
            ++i;
        } else if (!separatorSeen && QStringView(t).mid(i).startsWith(sep)) {
            number += u'.';
            separatorSeen = true;
            i += sep.size();
        } else {
            ++i;
        }
    }
    bool ok = false;
    const double v = number.toDouble(&ok);  // C locale: the separator became a dot above
    // An empty text, or a lone separator or minus, is 0. Testing v as well keeps "-0" from
    // returning a negative zero.
    if (!ok || v == 0) return 0;
    return t.startsWith(u'-') ? -v : v;
}

void TNumEdit::setValue(double value) {
    setText(fixed(value));
    update();
}

void TNumEdit::setDecimals(int decimals) {
    const double v = Value();
    // Fewer decimals round the text for good: 1.26 at one decimal becomes 1.3, and going back to
    // two gives 1.30. A negative count is taken as 0.
    FDecimals = std::max(0, decimals);
    setText(fixed(v));
    update();
}

void TNumEdit::setAlignmentMode(TAlignment alignment) {
    FAlignment = alignment;
    QLineEdit::setAlignment(toQt(alignment));
    update();
}

void TNumEdit::setShowSeparator(bool show) {
    FShowSeparator = show;
    update();
}

QString TNumEdit::fixed(double value) const {
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    // The comparison turns a negative zero into a plain one, which would otherwise be written with
    // a minus.
    return locale.toString(value == 0 ? 0.0 : value, 'f', FDecimals);
}

QString TNumEdit::TextoExibido() const {
    if (!FShowSeparator) return fixed(Value());
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    const double v = Value();
    return locale.toString(v == 0 ? 0.0 : v, 'f', FDecimals);
}

void TNumEdit::Beep() {
    QApplication::beep();
    emit beeped();
}

bool TNumEdit::event(QEvent* e) {
    // Control combinations other than the clipboard's belong to the window's
    // shortcuts (the preview's Ctrl+Z is its zoom entry, not an undo).
    if (e->type() == QEvent::ShortcutOverride) {
        auto* ke = static_cast<QKeyEvent*>(e);
        // Ctrl+Home and Ctrl+End stay with the edit, as caret movement.
        if (!isClipboardKey(ke) && (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
            ke->key() != Qt::Key_Home && ke->key() != Qt::Key_End) {
            e->ignore();
            return false;
        }
    }
    return QLineEdit::event(e);
}

void TNumEdit::keyPressEvent(QKeyEvent* event) {
    // Must come before typed: the text of Ctrl+C is a control character, which typed would refuse
    // with a beep. Pasted text is not filtered here; Value skips what it cannot read.
    if (isClipboardKey(event)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        QLineEdit::keyPressEvent(event);  // returnPressed: the owner decides what Enter means
        return;
    case Qt::Key_Escape:
        event->ignore();  // the window's to close
        return;
    case Qt::Key_Backspace:
        // Goes through typed only for the check on a caret before the minus sign; the deletion
        // itself is QLineEdit's.
        if (!typed(u'\b')) QLineEdit::keyPressEvent(event);
        return;
    case Qt::Key_Delete:
        QLineEdit::keyPressEvent(event);
        return;
    default: break;
    }
    const QString t = event->text();
    if (t.isEmpty()) {
        // Caret movement and other keys without a character are the edit's own.
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (!typed(t.front())) QLineEdit::keyPressEvent(event);
}

// True means the key is finished with, whether applied, ignored or refused with a beep; false lets
// QLineEdit insert or delete in its usual way.
bool TNumEdit::typed(QChar key) {
    const bool isSeparator = key == u',' || key == u'.';
    const bool isMinus = key == u'-';
    const bool isBackspace = key == u'\b';
    if (!isAsciiDigit(key) && !isSeparator && !isMinus && !isBackspace) {
        Beep();
        return true;
    }
    const QString sep = decimalSeparator();
    const QString t = text();
    const int pos = cursorPosition();
    const bool selected = hasSelectedText();
    const bool allSelected = selected && selectionStart() == 0 && selectedText().size() == t.size();

    // A digit before the sign would turn "-12" into "5-12", which Value reads as 512 because the
    // minus no longer leads.
    if (Value() < 0 && pos == 0 && !selected && !isMinus) {
        Beep();
        return true;
    }

    if (isSeparator) {
        if (FDecimals == 0) {
            Beep();
            return true;
        }
        const qsizetype existing = t.indexOf(sep);
        // A second separator is not inserted; the key moves the caret to the first decimal. Comma
        // and dot both work, whatever the locale uses.
        if (existing >= 0 && !allSelected) {
            setCursorPosition(static_cast<int>(existing + sep.size()));
            return true;
        }
        QString s = t;
        int caret = pos;
        if (selected) {
            // The caret may be at either end of a selection, so the insertion point is the
            // selection's start.
            caret = selectionStart();
            s.remove(caret, selectedText().size());
        }
        // Digits after the caret become decimals, cut to FDecimals: "12345" with the caret after 2
        // and two decimals gives "12,34".
        s = s.left(caret) + sep + s.mid(caret).left(FDecimals);
        setText(s);
        setCursorPosition(caret + static_cast<int>(sep.size()));
        return true;
    }

    if (isMinus) {
        if (allSelected) return false;  // replaces the whole text
        // The minus key toggles the sign wherever the caret is: "12,5" becomes "-12,5", and
        // pressing it again removes the sign. Zero has no sign to change.
        const double v = Value();
        if (v == 0) return true;
        // Saved before setText, which drops the selection and moves the caret; delta then shifts
        // both by the sign added or removed.
        const int selStart = selected ? selectionStart() : -1;
        const int selLength = selected ? static_cast<int>(selectedText().size()) : 0;
        int delta = 0;
        if (v > 0) {
            setText(u'-' + t);
            delta = 1;
        } else {
            setText(t.mid(1));
            delta = -1;
        }
        if (selected)
            setSelection(std::max(0, selStart + delta), selLength);
        else
            setCursorPosition(std::max(0, pos + delta));
        return true;
    }

    // Digits and backspace: the decimals are full and the caret is among them.
    const qsizetype separatorAt = t.indexOf(sep);
    if (!selected && !isBackspace && separatorAt >= 0 && pos >= separatorAt + sep.size() &&
        t.size() - (separatorAt + sep.size()) >= FDecimals) {
        if (pos >= t.size()) {
            Beep();
            return true;
        }
        // The new digit pushes the later ones right and the last drops out: in "12,34" with the
        // caret after the comma, 9 gives "12,93". The number of decimals stays the same.
        QString s = t;
        s.chop(1);
        s.insert(pos, key);
        setText(s);
        setCursorPosition(pos + 1);
        return true;
    }
    return false;
}

void TNumEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    setText(fixed(Value()));
    // Follows setText, which would clear the selection; the first digit typed then replaces the
    // old number.
    selectAll();
    update();
    emit OnEnter();
}

void TNumEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A menu or another window taking the focus for a while is not leaving.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) return;
    const double v = Value();
    // Both limits at 0 mean no check. Once either differs, both apply, bounds included: with 0 and
    // 100, 100 passes and 100.5 does not.
    if ((MinValue != 0 || MaxValue != 0) && (v < MinValue || v > MaxValue)) {
        if (isSignalConnected(QMetaMethod::fromSignal(&TNumEdit::OnOutOfRange)))
            emit OnOutOfRange();
        else
            Beep();
        // The focus cannot be kept from inside its own loss: take it back next.
        QTimer::singleShot(0, this, [this] {
            setFocus(Qt::OtherFocusReason);
            selectAll();
        });
        // A refused value does not count as leaving, so OnExit is not emitted.
        return;
    }
    update();
    emit OnExit();
}

void TNumEdit::paintEvent(QPaintEvent* event) {
    // While editing, the plain text is painted by QLineEdit, so caret positions match what is
    // seen. Without the focus the frame and number are drawn here.
    if (hasFocus()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame option;
    initStyleOption(&option);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
    const QRect area = style()
                           ->subElementRect(QStyle::SE_LineEditContents, &option, this)
                           .marginsRemoved(textMargins())
                           .adjusted(2, 0, -2, 0);
    painter.setPen(isEnabled() ? palette().color(QPalette::Active, QPalette::Text) : QColor(Qt::gray));
    painter.drawText(area, static_cast<int>(toQt(FAlignment) | Qt::AlignVCenter), TextoExibido());
}

}  // namespace dialogs
