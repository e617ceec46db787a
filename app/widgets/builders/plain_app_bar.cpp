#include "widgets/builders/plain_app_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include "ui/navigator.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/kit_accessibility.h"
#include "widgets/safe_image.h"
#include "widgets/text/k_elided_label.h"

PlainAppBar::PlainAppBar(const QString &title, bool back, QList<QWidget *> actions, QWidget *parent)
    : QWidget(parent), m_backFlag(back) {
    setFixedHeight(56);
    // In true colours under the dark-mode inversion, as the page frame's header: the app's blue
    // with its white title and arrow, not orange lettered in black.
    SafeImage::guard(this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 8, 0);
    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("plainAppBarBack"));
    m_back->setAccessibleName(QStringLiteral("Back"));
    m_back->setAutoRaise(true);
    m_back->setFont(MaterialIcons::font(24));
    m_back->setText(MaterialIcons::glyph(MaterialIcons::arrowBack));
    m_back->setStyleSheet(QStringLiteral("QToolButton { color: white; border: none; background: transparent; }"));
    m_back->setFixedSize(48, 48);
    connect(m_back, &QToolButton::clicked, this, [] {
        Navigator &nav = Navigator::instance();
        if (nav.depth() > 1)
            nav.back();
    });
    row->addWidget(m_back);
    m_title = new KElidedLabel(title, this); // cut to its place: the bar fits the window, its actions on it
    m_title->setAlignment(Qt::AlignCenter);
    KitAccessibility::setRole(m_title, QAccessible::Heading); // screen readers jump between headings and read the page by it
    KTextStyle{QString(), Qt::white, 20, 500}.applyTo(m_title);
    row->addWidget(m_title, 1);
    auto *right = new QWidget(this);
    auto *rl = new QHBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    for (QWidget *a : actions) {
        if (a) {
            a->setParent(right);
            rl->addWidget(a);
        }
    }
    right->setMinimumWidth(48);
    row->addWidget(right);
}

void PlainAppBar::showEvent(QShowEvent *) {
    // Without the back flag the usual rule applies: a back arrow when there is a page to go back to.
    m_back->setVisible(m_backFlag || Navigator::instance().depth() > 1);
}

void PlainAppBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), KitColors::primary);
}
