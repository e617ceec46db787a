#include "views/identity/identity_ui.h"

#include <QColor>
#include <QLabel>

#include "widgets/buttons/k_button.h"
#include "widgets/style/app_style.h"
#include "widgets/text/kit_text.h"

namespace IdentityUi {
KButton *button(const QString &text, quint32 argb, const QString &name, std::function<void()> onTap, char16_t icon) {
    KButtonOptions o;
    o.color = QColor::fromRgba(argb);
    o.icon = icon;
    // The kit labels most fills in white: a fill too light for it (the plain green, red, grey, teal
    // and orange, at 2.2 to 3.7:1) takes the darker shade of its colour that reads at 4.5:1.
    if (KButton::labelColorFor(o) == QColor(Qt::white))
        o.color = KitColors::darkenedToRead(o.color, Qt::white);
    o.onTap = std::move(onTap);
    auto *b = new KButton(text, o);
    b->setObjectName(name);
    b->setAccessibleName(text);
    return b;
}

QLabel *text(const QString &t, const QString &style) {
    auto *l = KitText::plainLabel(t);
    l->setWordWrap(true);
    if (!style.isEmpty())
        l->setStyleSheet(style);
    return l;
}
} // namespace IdentityUi
