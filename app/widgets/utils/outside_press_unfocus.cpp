/*
 * An event filter on the whole application looks at each mouse press and clears the focus of a
 * text box inside the page when the press lands on a part of the page that is not a field. It
 * returns false on every path, so the press still reaches the widget under it.
 */
#include "outside_press_unfocus.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>

#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/input/k_text_field.h"

namespace outside_press_unfocus_detail {
bool isTextBox(const QWidget *w) {
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w) ||
           qobject_cast<const QAbstractSpinBox *>(w);
}
// The widget or one it lies in, up to the page, is a field (its box and label included).
bool inField(const QWidget *w, const QWidget *page) {
    for (; w && w != page; w = w->parentWidget())
        if (isTextBox(w) || qobject_cast<const QComboBox *>(w) || qobject_cast<const KTextField *>(w) ||
            qobject_cast<const KDropDown *>(w))
            return true;
    return false;
}

class OutsidePressUnfocus : public QObject {
public:
    // The filter sits on the application because a press goes to the child widget under the
    // pointer, and one that accepts it does not pass it on to the page.
    explicit OutsidePressUnfocus(QWidget *page) : QObject(page), m_page(page) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::MouseButtonPress || !m_page)
            return false;
        auto *target = qobject_cast<QWidget *>(watched);
        // The page is compared separately because isAncestorOf() is false for the widget itself.
        // It is also false across windows, which leaves out a pop-up parented to the page.
        if (!target || (target != m_page && !m_page->isAncestorOf(target)) || inField(target, m_page))
            return false;
        QWidget *focused = m_page->window()->focusWidget();
        if (focused && m_page->isAncestorOf(focused) && isTextBox(focused))
            focused->clearFocus();
        return false;
    }

private:
    QPointer<QWidget> m_page;
};
} // namespace outside_press_unfocus_detail

void unfocusOnOutsidePress(QWidget *page) {
    if (page)
        new outside_press_unfocus_detail::OutsidePressUnfocus(page);
}
