#pragma once
// Input a page alone holds (a note being written, marks typed and not saved): closing the window
// asks before it goes with the page, as the page's Back does.
#include <functional>

class QObject;

namespace UnsavedInput {
// `page` holds unsaved input while `has()` is true; forgotten when `page` is destroyed.
void watch(QObject *page, std::function<bool()> has);
// True while a watched page holds unsaved input.
bool any();
} // namespace UnsavedInput
