#pragma once
// Going back from the keyboard: Alt+Left (the platform's "Back" sequence) and the Back key press
// the back arrow of the page on top, so the keyboard goes back exactly as the page's own button
// does, with whatever that page asks first. Dialogs and sheets close with Escape instead.
class QWidget;

namespace KeyboardBack {
// Adds the shortcuts to the window.
void install(QWidget *window);
// Presses the visible, enabled back button of the top page; false when no page offers one or a
// dialog or sheet is open over it.
bool pressBack();
} // namespace KeyboardBack
