#include "widgets/buttons/sheet_close_button.h"

#include <QToolButton>

#include "widgets/kit_env.h"

QToolButton *SheetCloseButton::make(QWidget *parent) {
    auto *close = new QToolButton(parent);
    close->setObjectName(QStringLiteral("close"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setFont(KitIcons::font(22));
    close->setText(QString(QChar(KitIcons::close)));
    close->setAutoRaise(true);
    return close;
}
