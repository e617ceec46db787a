#include "not_available_page.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/navigator.h"

const QString NotAvailablePage::text = QStringLiteral("This page is not available in this version.");

NotAvailablePage::NotAvailablePage(const QString &builderKey, QWidget *parent) : QWidget(parent), m_key(builderKey) {
    setObjectName(QStringLiteral("notAvailablePage"));
    setProperty("builderKey", builderKey);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    auto *back = new QPushButton(QStringLiteral("Back"), this);
    back->setObjectName(QStringLiteral("notAvailableBack"));
    connect(back, &QPushButton::clicked, this, [] { Navigator::instance().back(); });
    layout->addWidget(back, 0, Qt::AlignLeft);
    layout->addStretch(1);
    auto *label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("notAvailableText"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
    layout->addStretch(2);
}

RouteNoticePage::RouteNoticePage(const QString &text, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("routeNoticePage"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("routeNoticeText"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
}
