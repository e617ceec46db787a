/*
 * Builds the error icon, message and "Retry" button of a failed read in two sizes, with both forms
 * sharing the helpers for the text and the button. Neither form reads anything itself: a tap runs
 * the callback the screen passed in. The widgets are returned without a parent, so the caller has
 * to place them.
 */
#include "views/fees/fee_retry_box.h"

#include <QLabel>
#include <QVBoxLayout>

#include "widgets/buttons/k_button.h"
#include "widgets/kit_keyboard.h"
#include "widgets/settings/settings_ui.h"
#include "widgets/style/material_icons.h"

namespace fee_retry_box_detail {
QLabel *message(const QString &text, int px, const QColor &colour, const QString &name) {
    auto *l = SettingsUi::label(text, px, colour);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    return l;
}

KButton *retry(const QString &name, std::function<void()> onRetry) {
    // The tap handler is set after construction because it needs the button's own pointer.
    auto *b = new KButton(QStringLiteral("Retry"), {.width = 140, .icon = MaterialIcons::refresh});
    // The box goes once the read comes back: the keyboard stays in the screen.
    b->setOnTap([b, onRetry = std::move(onRetry)] {
        // Comes before the callback, since the callback may start a refresh that removes this box
        // and the button with it. An empty callback is allowed and does nothing.
        KitKeyboard::keepOnPageWhenGone(b);
        if (onRetry)
            onRetry();
    });
    b->setObjectName(name);
    b->setAccessibleName(QStringLiteral("Retry"));
    return b;
}
} // namespace fee_retry_box_detail

QWidget *FeeRetryBox::make(const QString &message, const QString &messageName, const QString &retryName,
                           std::function<void()> onRetry, const QColor &iconColour) {
    namespace d = fee_retry_box_detail;
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->addWidget(MaterialIcons::label(MaterialIcons::errorOutline, 40, iconColour, box), 0, Qt::AlignHCenter);
    column->addWidget(d::message(message, 14, QColor(0x0F, 0x17, 0x2A), messageName));
    column->addWidget(d::retry(retryName, std::move(onRetry)), 0, Qt::AlignHCenter);
    return box;
}

// `message` must not be null, as it is written to without a check. The label belongs to the
// returned page, so the pointer is valid only while that page exists.
QWidget *FeeRetryBox::page(QLabel **message, const QString &messageName, const QString &retryName, std::function<void()> onRetry) {
    namespace d = fee_retry_box_detail;
    auto *w = new QWidget;
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(24, 80, 24, 24);
    column->setSpacing(12);
    column->addWidget(MaterialIcons::label(MaterialIcons::errorOutline, 48, QColor(0xDC, 0x26, 0x26), w), 0, Qt::AlignHCenter);
    *message = d::message(QString(), 15, QColor(0x33, 0x41, 0x55), messageName);
    column->addWidget(*message);
    column->addWidget(d::retry(retryName, std::move(onRetry)), 0, Qt::AlignHCenter);
    column->addStretch();
    return w;
}
