/*
 * Raises a button's minimum width by the extra room its text needs in a given weight over its
 * current font. The measuring object is the button's child, so it goes with the button; it
 * measures once when made and again from its event filter.
 */
#include "widgets/utils/checked_label_room.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetricsF>
#include <QtMath>

namespace checked_label_room_detail {
class Keeper : public QObject {
public:
    Keeper(QAbstractButton *button, QFont::Weight weight) : QObject(button), m_button(button), m_weight(weight) {
        button->installEventFilter(this);
        apply();
    }

    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
            apply();
        return false;
    }

private:
    void apply() {
        QFont heavier = m_button->font();
        heavier.setWeight(m_weight);
        const QString text = m_button->text();
        const qreal extra = QFontMetricsF(heavier).horizontalAdvance(text) - QFontMetricsF(m_button->font()).horizontalAdvance(text);
        // A weight that comes out narrower adds nothing, and part pixels round up: 80.0 against
        // 76.4 adds 4.
        m_button->setMinimumWidth(m_button->sizeHint().width() + qCeil(qMax<qreal>(0, extra)));
    }

    QAbstractButton *m_button;
    QFont::Weight m_weight;
};
} // namespace checked_label_room_detail

namespace CheckedLabelRoom {
void keep(QAbstractButton *button, QFont::Weight weight) {
    if (button)
        new checked_label_room_detail::Keeper(button, weight);
}
} // namespace CheckedLabelRoom
