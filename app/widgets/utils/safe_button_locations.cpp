/*
 * An event filter on a button and its parent works out the button's corner position again from
 * their current sizes at each resize or show, with both insets left at zero.
 */
#include "widgets/utils/safe_button_locations.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace safe_button_locations_detail {
// Repositions its button whenever the page or the button changes size.
class BottomRightPlacer : public QObject {
public:
    explicit BottomRightPlacer(QWidget *button) : QObject(button), m_button(button) {
        button->installEventFilter(this);
        if (QWidget *page = button->parentWidget())
            page->installEventFilter(this);
        place();
    }

    void place() {
        QWidget *page = m_button ? m_button->parentWidget() : nullptr;
        if (!page)
            return;
        SafeButtonLocations::ScaffoldGeometry g;
        g.scaffoldSize = page->size();
        g.contentBottom = page->height();
        g.buttonSize = m_button->size();
        m_button->move(SafeButtonLocations::bottomRight(g));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        Q_UNUSED(watched);
        // Move events are left out, so the move() made by place() does not lead back here.
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            place();
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_button;
};
} // namespace safe_button_locations_detail

QPoint SafeButtonLocations::bottomRight(const ScaffoldGeometry &g) {
    // With no insets, a 56 by 56 button in an 800 by 600 page gets x = 800 - 0 - 16 - 56 = 728 and
    // y = 600 - 0 - 56 - 16 = 528.
    const int x = g.scaffoldSize.width() - g.endInset - kButtonMargin - g.buttonSize.width();
    const int y = g.contentBottom - g.bottomInset - g.buttonSize.height() - kButtonMargin;
    return {x, y};
}

void SafeButtonLocations::placeBottomRight(QWidget *button) {
    if (button)
        new safe_button_locations_detail::BottomRightPlacer(button);
}
