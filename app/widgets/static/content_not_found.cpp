#include "widgets/static/content_not_found.h"

#include <QLabel>

#include "widgets/style/app_style.h"

QWidget *contentNotFound(QWidget *parent) {
    auto *box = new QLabel(QStringLiteral("No content found"), parent);
    box->setObjectName(QStringLiteral("contentNotFound"));
    box->setAlignment(Qt::AlignCenter);
    kTextFieldStyle().applyTo(box);
    box->setContentsMargins(0, 20, 0, 20);
    box->setStyleSheet(QStringLiteral("QLabel#contentNotFound { background: %1; border-radius: 12px; color: %2; }")
                           .arg(KitColors::css(KitColors::amber), KitColors::css(kTextFieldStyle().color)));
    return box;
}
