#include "widgets/utils/free_room.h"

#include <QBoxLayout>
#include <QSizePolicy>
#include <QWidget>

void FreeRoom::take(QWidget *part, bool take) {
    // The largest stretch a size policy holds: beside the room a page keeps after its list (a
    // stretch of 1) it takes nearly all.
    const int stretch = take ? 255 : 0;
    // Up through the column layouts that hold it, to the scrolled page (whose parent, the scroll
    // area's viewport, has no layout): such layouts share their free room by these stretches.
    for (QWidget *w = part; w && !w->isWindow(); w = w->parentWidget()) {
        QSizePolicy policy = w->sizePolicy();
        if (policy.verticalStretch() != stretch) {
            policy.setVerticalStretch(stretch);
            w->setSizePolicy(policy);
        }
        const QWidget *parent = w->parentWidget();
        if (!parent || !qobject_cast<const QBoxLayout *>(parent->layout()))
            break;
    }
}
