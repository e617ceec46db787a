#pragma once
// How the kit's own dialogs and bottom sheets are shown: as entries of the navigator, so that
// "close the top route" closes them, each resolving with the value it was closed with (null when
// dismissed).
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/rx.h"

namespace KitModal {
struct Options {
    bool dismissible = true;   // a click outside closes with null
    bool sheet = false;        // bottom sheet instead of a centred dialog
    double heightFraction = 0; // sheets: share of the window height (0 = as tall as the content)
    int heightGap = -1;        // sheets: as tall as the window less this many pixels (-1: unused)
    // Sheets with a share of the height: dragging `dragHandle` (a part of the content, its top
    // strip) up or down makes the sheet taller or shorter, between these shares of the window.
    QWidget *dragHandle = nullptr;
    double minHeightFraction = 0;
    double maxHeightFraction = 0;
    int maxWidth = 0;          // dialogs: 0 for no limit
    // Escape closes with null, as the content's close or cancel would; unset: as dismissible.
    // Contents with a close icon or a cancel set it.
    std::optional<bool> escapeCloses{};
};

// Shows the content and completes with the value it was closed with.
QCoro::Task<QVariant> show(QWidget *content, Options o = {});
// Closes the entry holding the content with a result.
void close(QWidget *content, const QVariant &result = {});
// Closes the entry holding the content as Escape would: a content holding unsaved input
// (UnsavedInput) asks first.
void dismiss(QWidget *content);
// A close icon's press: dismiss() for the dialog or sheet holding `inside` when it is the top
// entry; otherwise the top entry closes, as the icons always did.
void closeFromIcon(QWidget *inside);
// While a content's write runs, its entry ignores Escape and clicks outside, so the dialog stays
// to hear the write's end (its message and the caller's follow-up); close() still closes it.
// Does nothing for a content that is not shown in an entry.
void setBusy(QWidget *content, bool busy);
// A write a dialog runs while it stays open, so that a refusal leaves what was typed. Shared
// between the content and whoever awaits show(): the content may be dismissed while it runs.
struct ConfirmedWrite {
    bool running = false;
    QVariant confirmed; // the answer of the write that was confirmed; null until then
    Notifier finished;  // each write's end
};
// Awaits `write`; `settled(ok)` runs after it, then a confirmed write closes `content` (when it is
// still open) with `answer`. An exception is passed on after the state is settled.
QCoro::Task<> runConfirmedWrite(std::shared_ptr<ConfirmedWrite> state, QPointer<QWidget> content, QCoro::Task<bool> write,
                                QVariant answer, std::function<void(bool ok)> settled);
// What show() gave, or when the content was dismissed while a write ran, that write's confirmed
// answer (null when it failed): a success is not lost because the dialog went away first.
QCoro::Task<QVariant> answerAfterWrite(std::shared_ptr<ConfirmedWrite> state, QVariant shown);

// The share of the window's height a sheet given one has now (0 for other contents).
double heightFraction(QWidget *content);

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
