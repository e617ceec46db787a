#pragma once
// Small pieces the identity screens share: the coloured action button and the wrapping text line.
#include <QString>
#include <functional>

class KButton;
class QLabel;

namespace IdentityUi {
// A button of the colour showing `text` (also its accessible name), named for tests; onTap runs on a
// tap. `icon` (a Material Icons code point, 0 for none) stands before the text.
KButton *button(const QString &text, quint32 argb, const QString &name, std::function<void()> onTap, char16_t icon = 0);
// A plain-text label that wraps, styled by `style` when given.
QLabel *text(const QString &t, const QString &style = {});
} // namespace IdentityUi
