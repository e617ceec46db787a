#include "not_available_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/di.h"
#include "ui/navigator.h"

const QString NotAvailablePage::text = QStringLiteral("This page is not available in this version.");

NotAvailablePage::NotAvailablePage(const QString &builderKey, QWidget *parent)
    : NotAvailablePage(builderKey, QString(), text, parent) {}

NotAvailablePage::NotAvailablePage(const QString &builderKey, const QString &heading, const QString &message, QWidget *parent)
    : QWidget(parent), m_key(builderKey) {
    setObjectName(QStringLiteral("notAvailablePage"));
    setProperty("builderKey", builderKey);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    auto *row = new QHBoxLayout;
    m_back = new QPushButton(QStringLiteral("Back"), this);
    m_back->setObjectName(QStringLiteral("notAvailableBack"));
    connect(m_back, &QPushButton::clicked, this, [] { Navigator::instance().back(); });
    row->addWidget(m_back);
    m_logOut = new QPushButton(QStringLiteral("Log Out"), this);
    m_logOut->setObjectName(QStringLiteral("notAvailableLogOut"));
    connect(m_logOut, &QPushButton::clicked, this, [] {
        if (auto *users = Di::tryFind<UserController>())
            fireAndForget(users->logOutUser(), QStringLiteral("Sign-out"));
        else
            fireAndForget(Navigator::instance().offAllNamed(QStringLiteral("/loginScreen")), QStringLiteral("Sign-out"));
    });
    row->addWidget(m_logOut);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
    if (!heading.isEmpty()) {
        auto *title = new QLabel(heading, this);
        title->setObjectName(QStringLiteral("notAvailableHeading"));
        title->setTextFormat(Qt::PlainText);
        title->setAlignment(Qt::AlignCenter);
        QFont f = title->font();
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() * 1.25);
        title->setFont(f);
        layout->addWidget(title);
    }
    auto *label = new QLabel(message, this);
    label->setObjectName(QStringLiteral("notAvailableText"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
    layout->addStretch(2);
    updateWayOut();
}

void NotAvailablePage::showEvent(QShowEvent *e) {
    updateWayOut();
    QWidget::showEvent(e);
}

void NotAvailablePage::updateWayOut() {
    const bool canGoBack = Navigator::instance().hasPageBelow(this);
    m_back->setVisible(canGoBack);
    m_logOut->setVisible(!canGoBack);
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
