#include "views/home/keyboard_back.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include "ui/navigator.h"

namespace keyboard_back_detail {
// A back arrow by its spoken name, or a plain "Back" button (whose text is its spoken name).
bool isBackButton(const QAbstractButton *b) {
    const QString name = b->accessibleName().isEmpty() ? b->text() : b->accessibleName();
    return name == QLatin1String("Back") || name == QLatin1String("Go back");
}
} // namespace keyboard_back_detail

bool KeyboardBack::pressBack() {
    Navigator &nav = Navigator::instance();
    if (nav.isOverlayOpen())
        return false;
    QWidget *page = nav.currentPage();
    if (!page || !page->isVisible())
        return false;
    const QList<QAbstractButton *> buttons = page->findChildren<QAbstractButton *>();
    for (QAbstractButton *b : buttons) {
        if (keyboard_back_detail::isBackButton(b) && b->isVisible() && b->isEnabled()) {
            b->click();
            return true;
        }
    }
    return false;
}

void KeyboardBack::install(QWidget *window) {
    for (const QKeySequence &keys : {QKeySequence(QKeySequence::Back), QKeySequence(Qt::Key_Back)}) {
        if (keys.isEmpty())
            continue;
        auto *shortcut = new QShortcut(keys, window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, window, [] { KeyboardBack::pressBack(); });
    }
}
