#include "views/fees/fee_retry_box.h"

#include <QLabel>
#include <QVBoxLayout>

#include "widgets/buttons/k_button.h"
#include "widgets/settings/settings_ui.h"
#include "widgets/style/material_icons.h"

QWidget *FeeRetryBox::make(const QString &message, const QString &messageName, const QString &retryName,
                           std::function<void()> onRetry, const QColor &iconColour) {
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->addWidget(MaterialIcons::label(MaterialIcons::errorOutline, 40, iconColour, box), 0, Qt::AlignHCenter);
    auto *text = SettingsUi::label(message, 14, QColor(0x0F, 0x17, 0x2A));
    text->setObjectName(messageName);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *retry = new KButton(QStringLiteral("Retry"), {.onTap = std::move(onRetry), .width = 140, .icon = MaterialIcons::refresh});
    retry->setObjectName(retryName);
    retry->setAccessibleName(QStringLiteral("Retry"));
    column->addWidget(retry, 0, Qt::AlignHCenter);
    return box;
}
