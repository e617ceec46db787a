#pragma once
// A part of a scrolling page that stands in for content still to come (a loading ring): it, and
// each part around it up to the scrolled page, take that page's free room, so what it centres
// stands in the middle of the room the content will fill, not at its top. Given back (false),
// they take only what they need again.
class QWidget;

namespace FreeRoom {
void take(QWidget *part, bool take = true);
}
