#pragma once
// Long lists are built a batch at a time as they are scrolled: the next batch is due once the
// view is within two screens of the list's end.
class QScrollArea;

namespace BatchScroll {
bool nearEnd(const QScrollArea *area);
}
