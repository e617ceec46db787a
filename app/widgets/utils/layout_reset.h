#pragma once
// Empties a layout a page rebuilds: its widgets leave the page at once (so nothing finds or
// shows them) and are deleted from the event loop, a few hundred a turn so that a long list does
// not hold the window, which keeps a widget whose own signal started the rebuild alive until its
// handler has returned. The keyboard, when one of them had it, is parked on the layout's widget
// (KitKeyboard::parkOn).
#include <QList>

class QLayout;
class QWidget;

namespace LayoutReset {
void clear(QLayout *layout);
// Takes `widget`, already out of its parent's layout, out of the page and its window at once, in
// one move whatever it holds, and deletes it from the event loop, a part a turn, as clear() does.
// The keyboard, when inside, is parked on the parent.
void discard(QWidget *widget);
// Widgets built into a page that is already laid out join the Tab order at its end, after the
// page's own buttons; this puts them, in the order given, just before `before`.
void tabBefore(const QList<QWidget *> &widgets, QWidget *before);
}
