#pragma once
// A turning ring in a plain button's icon place while its work runs, the button's own icon back
// after it (the kit's KButton has setSpinning for this; this serves QPushButton and QToolButton).
// Assistive technology reads the button as busy while it turns (KitAccessibility::setBusy).
class QAbstractButton;
class QColor;

namespace ButtonRing {
void setTurning(QAbstractButton *button, bool turning, const QColor &color);
bool isTurning(const QAbstractButton *button);
} // namespace ButtonRing
