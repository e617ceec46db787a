#include "widgets/utils/unsaved_input.h"

#include <QHash>
#include <QObject>

namespace {
QHash<QObject *, std::function<bool()>> &watched() {
    static QHash<QObject *, std::function<bool()>> pages;
    return pages;
}
} // namespace

namespace UnsavedInput {
void watch(QObject *page, std::function<bool()> has) {
    if (!page || !has)
        return;
    if (!watched().contains(page))
        QObject::connect(page, &QObject::destroyed, [page] { watched().remove(page); });
    watched().insert(page, std::move(has));
}

bool any() {
    for (const std::function<bool()> &has : std::as_const(watched()))
        if (has())
            return true;
    return false;
}
} // namespace UnsavedInput
