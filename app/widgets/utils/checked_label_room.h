#pragma once
// Room for a label that a style sheet draws bolder while the button is checked. A styled button
// takes its size from its unchecked look, so the bolder label is cut at both ends once checked.
#include <QFont>

class QAbstractButton;

namespace CheckedLabelRoom {
// Keeps the button wide enough for its text in that weight, again after its font or style
// changes (its text is read then, so set the text first).
void keep(QAbstractButton *button, QFont::Weight weight = QFont::DemiBold);
} // namespace CheckedLabelRoom
