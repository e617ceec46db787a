#include "widgets/utils/free_room.h"

#include <QBoxLayout>
#include <QSizePolicy>
#include <QVariant>
#include <QWidget>

namespace free_room_detail {
// Marks the parts given a stretch here, so that giving the room back leaves a stretch a page set
// itself as it was.
constexpr const char *kTaken = "freeRoomTaken";
} // namespace free_room_detail

void FreeRoom::take(QWidget *part, bool take) {
    using namespace free_room_detail;
    // Up through the column layouts that hold it, to the scrolled page (whose parent, the scroll
    // area's viewport, has no layout): such layouts share their free room by these stretches.
    for (QWidget *w = part; w && !w->isWindow(); w = w->parentWidget()) {
        QSizePolicy policy = w->sizePolicy();
        if (take && policy.verticalStretch() == 0) {
            // The largest stretch a size policy holds: beside the room a page keeps after its list
            // (a stretch of 1) it takes nearly all.
            policy.setVerticalStretch(255);
            w->setSizePolicy(policy);
            w->setProperty(kTaken, true);
        } else if (!take && w->property(kTaken).toBool()) {
            policy.setVerticalStretch(0);
            w->setSizePolicy(policy);
            w->setProperty(kTaken, QVariant());
        }
        const QWidget *parent = w->parentWidget();
        if (!parent || !qobject_cast<const QBoxLayout *>(parent->layout()))
            break;
    }
}
