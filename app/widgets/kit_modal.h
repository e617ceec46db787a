#pragma once
// How the kit's own dialogs and bottom sheets are shown: as entries of the navigator, so that
// "close the top route" closes them, each resolving with the value it was closed with (null when
// dismissed).
#include <QList>
#include <QVariant>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

namespace KitModal {
struct Options {
    bool dismissible = true;   // a click outside closes with null
    bool sheet = false;        // bottom sheet instead of a centred dialog
    double heightFraction = 0; // sheets: share of the window height (0 = as tall as the content)
    int maxWidth = 0;          // dialogs: 0 for no limit
    // Escape closes with null, as the content's close or cancel would; unset: as dismissible.
    // Contents with a close icon or a cancel set it.
    std::optional<bool> escapeCloses{};
};

// Shows the content and completes with the value it was closed with.
QCoro::Task<QVariant> show(QWidget *content, Options o = {});
// Closes the entry holding the content with a result.
void close(QWidget *content, const QVariant &result = {});
// The contents open now, oldest first (tests find and drive them here).
QList<QWidget *> openContents();
// The newest open content of type T, or null.
template <class T>
T *top() {
    const auto all = openContents();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (auto *t = qobject_cast<T *>(*it))
            return t;
    return nullptr;
}
} // namespace KitModal
