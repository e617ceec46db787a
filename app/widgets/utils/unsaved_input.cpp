#include "widgets/utils/unsaved_input.h"

#include <QHash>
#include <QObject>

namespace unsaved_input_detail {
QHash<QObject *, std::function<bool()>> &watched() {
    static QHash<QObject *, std::function<bool()>> pages;
    return pages;
}
} // namespace unsaved_input_detail

namespace UnsavedInput {
void watch(QObject *page, std::function<bool()> has) {
    if (!page || !has)
        return;
    if (!unsaved_input_detail::watched().contains(page))
        QObject::connect(page, &QObject::destroyed, [page] { unsaved_input_detail::watched().remove(page); });
    unsaved_input_detail::watched().insert(page, std::move(has));
}

bool any() {
    for (const std::function<bool()> &has : std::as_const(unsaved_input_detail::watched()))
        if (has())
            return true;
    return false;
}
} // namespace UnsavedInput
