#include "widgets/dialogs/custom_popup.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/page_stack.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/dialogs/window_fit.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_modal.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"

CustomPopup::CustomPopup(const QString &title, QList<QWidget *> children, int maxWidth, std::optional<int> maxHeight,
                         bool closeButton, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("customPopup"));
    KitAccessibility::setDialogTitle(this, title);
    setMaximumWidth(maxWidth);
    if (maxHeight)
        setMaximumHeight(*maxHeight);
    else // 80 % of the window it is in, as that window is now: taken once, it stood past a smaller one
        new WindowFit(this, [this](QSize window) { setMaximumHeight(KPopup::maxHeight(window.height())); });
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("customPopupHeader"));
    auto *bl = new QHBoxLayout(bar);
    bl->setContentsMargins(24, 16, 24, 16);
    auto *t = KitText::plainLabel(title, bar);
    t->setWordWrap(true); // a long title (a member's name) goes on below, within the pop-up's width
    KTextStyle{QString(), Qt::white, 18, 700}.applyTo(t);
    bl->addWidget(t, 1);
    if (closeButton) {
        auto *c = new QToolButton(bar);
        c->setAutoRaise(true);
        c->setAccessibleName(QStringLiteral("Close"));
        c->setFont(MaterialIcons::font(24));
        c->setText(MaterialIcons::glyph(MaterialIcons::close));
        c->setStyleSheet(QStringLiteral("QToolButton { color: white; border: none; background: transparent; }"));
        OverlayFrame::passOverAtOpening(c); // the pop-up opens on its own controls
        // Closes the pop-up as Escape would: a form in it holding unsaved input asks first.
        connect(c, &QToolButton::clicked, this, [this] { KitModal::closeFromIcon(this); });
        bl->addWidget(c);
        m_close = c;
    }
    lay->addWidget(bar);
    auto *inner = new QWidget;
    auto *il = new QVBoxLayout(inner);
    il->setContentsMargins(24, 24, 24, 24);
    // Left-aligned children keep their own width; one whose height follows its width (wrapped
    // text, a row holding some) takes the column's, or it would wrap narrower than the column
    // laid it out for and lose its second line. So does one that asks to grow sideways (a text
    // field, a scrolling list): kept at its own width it stood as a narrow box in a wide form.
    for (QWidget *w : children)
        if (w) {
            const bool fills = w->hasHeightForWidth() || (w->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag);
            il->addWidget(w, 0, fills ? Qt::Alignment() : Qt::AlignLeft);
        }
    il->addStretch(1);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    KPopup::keepButtonsInSight(inner); // its rows scroll above its buttons
    scroll->setWidget(inner);
    lay->addWidget(scroll, 1);
}

void CustomPopup::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath all;
    all.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(all, Qt::white);
    if (auto *bar = findChild<QWidget *>(QStringLiteral("customPopupHeader"))) {
        QPainterPath head;
        head.addRoundedRect(QRectF(0, 0, width(), bar->height() + 10), 10, 10);
        p.setClipRect(QRect(0, 0, width(), bar->height()));
        p.fillPath(head, KitColors::green);
    }
}
