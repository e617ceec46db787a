#pragma once
// Empties a layout a page rebuilds: its widgets leave the page at once (so nothing finds or
// shows them) and are deleted once control returns to the event loop, which keeps a widget
// whose own signal started the rebuild alive until its handler has returned.
class QLayout;

namespace LayoutReset {
void clear(QLayout *layout);
}
