#pragma once
// A turning ring in a plain button's icon place while its work runs, the button's own icon back
// after it (the kit's KButton has setSpinning for this; this serves QPushButton and QToolButton).
// Assistive technology reads the button as busy while it turns (KitAccessibility::setBusy).
// A turning button is off only so that it is not pressed twice: it is at work, not unavailable.
// It carries kTurningProperty meanwhile, so a sheet that greys an off button keeps a turning one in
// its own colours: QPushButton[ringTurning="true"]:disabled { ... }.
class QAbstractButton;
class QColor;

namespace ButtonRing {
inline constexpr const char *kTurningProperty = "ringTurning";
void setTurning(QAbstractButton *button, bool turning, const QColor &color);
bool isTurning(const QAbstractButton *button);
} // namespace ButtonRing
