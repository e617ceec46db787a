/*
 * Builds the two plain notice pages that stand where a route's own page cannot be shown. Both take
 * their button row from wayOutRow and leave the choice of button to showWayOut, which asks the
 * navigator whether anything lies below. That choice is made in the constructor and again at each
 * show event, since the page's place in the stack can differ between the two. Leaving goes through
 * the navigator, or through the user controller when one is registered.
 */
#include "not_available_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/di.h"
#include "ui/navigator.h"

namespace not_available_page_detail {
// "Back" and "Log Out" in a row; the page shows the one that fits (see updateWayOut).
QHBoxLayout *wayOutRow(QWidget *page, const QString &prefix, QPushButton *&back, QPushButton *&logOut) {
    // Fills back and logOut, which showWayOut dereferences, so the row must be made first. The
    // prefix keeps object names apart: "notAvailable" gives "notAvailableBack" and
    // "notAvailableLogOut".
    auto *row = new QHBoxLayout;
    back = new QPushButton(QStringLiteral("Back"), page);
    back->setObjectName(prefix + QStringLiteral("Back"));
    // With page as the context object, the connection ends when the page is destroyed, so the
    // captured pointer is not used after that.
    QObject::connect(back, &QPushButton::clicked, page, [page] { Navigator::instance().backFrom(page); });
    row->addWidget(back);
    logOut = new QPushButton(QStringLiteral("Log Out"), page);
    logOut->setObjectName(prefix + QStringLiteral("LogOut"));
    QObject::connect(logOut, &QPushButton::clicked, page, [] {
        // Without a registered user controller there is no session call to make, so the button
        // goes straight to the sign-in route.
        if (auto *users = Di::tryFind<UserController>())
            fireAndForget(users->logOutUser(), QStringLiteral("Sign-out"));
        else
            fireAndForget(Navigator::instance().offAllNamed(QStringLiteral("/loginScreen")), QStringLiteral("Sign-out"));
    });
    row->addWidget(logOut);
    row->addStretch(1);
    return row;
}

void showWayOut(QWidget *page, QPushButton *back, QPushButton *logOut) {
    // The notice may stand inside a page of the stack (one that shows it in place of its own).
    bool canGoBack = false;
    // Starts at the page itself and climbs through its parents, stopping at the first widget with
    // a page below it; reaching the top without one leaves Log Out.
    for (const QWidget *w = page; w && !canGoBack; w = w->parentWidget())
        canGoBack = Navigator::instance().hasPageBelow(w);
    back->setVisible(canGoBack);
    logOut->setVisible(!canGoBack);
}
} // namespace not_available_page_detail

const QString NotAvailablePage::text = QStringLiteral("This page is not available in this version.");

NotAvailablePage::NotAvailablePage(const QString &builderKey, QWidget *parent)
    : NotAvailablePage(builderKey, QString(), text, parent) {}

NotAvailablePage::NotAvailablePage(const QString &builderKey, const QString &heading, const QString &message, QWidget *parent)
    : QWidget(parent), m_key(builderKey) {
    // The default name: permissionNeededPage puts its own in place of it, and recheckTop knows a
    // refusal page by that one.
    setObjectName(QStringLiteral("notAvailablePage"));
    setProperty("builderKey", builderKey);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addLayout(not_available_page_detail::wayOutRow(this, QStringLiteral("notAvailable"), m_back, m_logOut));
    // One part of the spare height goes above the texts and two below: with 300 pixels spare, 100
    // and 200.
    layout->addStretch(1);
    m_pageName = new QLabel(this);
    m_pageName->setObjectName(QStringLiteral("notAvailablePageName"));
    // Names come from the school's menu, so any markup in them is shown as typed.
    m_pageName->setTextFormat(Qt::PlainText);
    m_pageName->setAlignment(Qt::AlignCenter);
    m_pageName->setWordWrap(true);
    {
        QFont f = m_pageName->font();
        f.setBold(true);
        // Scaled from the inherited font: at 10 points the name is 15 and the heading below 12.5.
        f.setPointSizeF(f.pointSizeF() * 1.5);
        m_pageName->setFont(f);
    }
    m_pageName->hide();
    layout->addWidget(m_pageName);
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

// An empty name hides the label again and clears the accessible name.
void NotAvailablePage::setPageName(const QString &name) {
    m_pageName->setText(name);
    m_pageName->setVisible(!name.isEmpty());
    setAccessibleName(name);
}

void NotAvailablePage::showEvent(QShowEvent *e) {
    updateWayOut();
    QWidget::showEvent(e);
}

void NotAvailablePage::updateWayOut() { not_available_page_detail::showWayOut(this, m_back, m_logOut); }

RouteNoticePage::RouteNoticePage(const QString &text, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("routeNoticePage"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    // The same way out as the not-available page: the notice alone left nothing to press.
    layout->addLayout(not_available_page_detail::wayOutRow(this, QStringLiteral("routeNotice"), m_back, m_logOut));
    auto *label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("routeNoticeText"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // The label takes all the height under the buttons, so its text is centred in that space.
    layout->addWidget(label, 1);
    not_available_page_detail::showWayOut(this, m_back, m_logOut);
}

void RouteNoticePage::showEvent(QShowEvent *e) {
    not_available_page_detail::showWayOut(this, m_back, m_logOut);
    QWidget::showEvent(e);
}
