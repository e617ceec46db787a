#include "widgets/utils/layout_reset.h"

#include <QLayout>
#include <QWidget>

namespace LayoutReset {
void clear(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            clear(inner);
        }
        delete item;
    }
}
} // namespace LayoutReset
