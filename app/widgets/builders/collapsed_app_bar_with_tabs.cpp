/*
 * Provides a slim bar with a menu button and a scrolling row of tab pills, plus a matching stack
 * of pages. A shared tab controller links them: a pill click only asks the controller to move, and
 * its indexChanged signal then updates both the pills and the visible page. Bar and stack both
 * skip absent tabs, so their positions agree only when they are given the same tab list. Without a
 * controller the bar still draws its pills, but none is selected and clicks do nothing.
 */
#include "widgets/builders/collapsed_app_bar_with_tabs.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWheelEvent>

#include "widgets/kit_accessibility.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"

namespace collapsed_app_bar_with_tabs_detail {
KTextStyle pillStyle(bool selected) { return KTextStyle{QString(), KitColors::white, 14, selected ? 600 : 400}; }
constexpr int pillPadX = 16;
constexpr int pillPadY = 8;
constexpr qreal pillRadius = 20;

// A sideways strip that also scrolls with the vertical wheel.
class PillStrip : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    void wheelEvent(QWheelEvent *e) override {
        // A sideways wheel value is used only when there is no vertical one.
        const int d = e->angleDelta().y() ? e->angleDelta().y() : e->angleDelta().x();
        QScrollBar *bar = horizontalScrollBar();
        const int before = bar->value();
        // One usual wheel notch of 120 moves the strip by 60 pixels, and turning the wheel up
        // moves it towards the start.
        bar->setValue(before - d / 2);
        // At either end the value no longer changes, so the event is left unaccepted and a
        // scrolling parent can use it.
        e->setAccepted(bar->value() != before);
    }
};
} // namespace collapsed_app_bar_with_tabs_detail


KTabPill::KTabPill(const QString &label, QWidget *parent) : QAbstractButton(parent) {
    // Said as a tab, and which tab is the one shown.
    KitAccessibility::setRole(this, QAccessible::PageTab);
    KitAccessibility::setSelected(this, false);
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFont(collapsed_app_bar_with_tabs_detail::pillStyle(false).font());
    m_anim = new QVariantAnimation(this);
    m_anim->setDuration(200);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_highlight = v.toReal();
        update();
    });
}

// Repeated calls with the same state return early, so refreshing all the pills restarts no
// animation.
void KTabPill::setSelectedPill(bool on) {
    if (on == m_selected)
        return;
    m_selected = on;
    KitAccessibility::setSelected(this, on);
    setFont(collapsed_app_bar_with_tabs_detail::pillStyle(on).font());
    // The selected font is heavier and usually wider, so the row has to ask for the size again.
    updateGeometry();
    m_anim->stop();
    // Starts from the highlight as it is now. A pill deselected at 0.4 fades from 0.4 to 0 instead
    // of jumping to full first.
    m_anim->setStartValue(m_highlight);
    m_anim->setEndValue(on ? 1.0 : 0.0);
    // Hidden pills (and offscreen tests) take the end state at once.
    if (isVisible())
        m_anim->start();
    else
        m_highlight = on ? 1.0 : 0.0;
    update();
}

// Measured with the current font. A label 40 pixels wide and 17 high gives 72 by 33.
QSize KTabPill::sizeHint() const {
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(text()) + 2 * collapsed_app_bar_with_tabs_detail::pillPadX, fm.height() + 2 * collapsed_app_bar_with_tabs_detail::pillPadY};
}

void KTabPill::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the one-pixel outline inside the widget. At a height of 33 the
    // rectangle is 32 high, so the radius is 16 rather than 20 and the ends are half circles.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = std::min(collapsed_app_bar_with_tabs_detail::pillRadius, r.height() / 2);
    p.setBrush(KitColors::withAlpha(KitColors::white, 0.2 * m_highlight));
    p.setPen(m_highlight > 0 ? QPen(KitColors::withAlpha(KitColors::white, 0.3 * m_highlight), 1) : Qt::NoPen);
    p.drawRoundedRect(r, radius, radius);
    p.setPen(KitColors::white);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}

CollapsedAppBarWithTabs::CollapsedAppBarWithTabs(KTabController *tabController, const QList<KTabEntry> &tabs,
                                                 std::function<void()> onMenu, const QColor &background, QWidget *parent)
    : QWidget(parent), m_controller(tabController), m_onMenu(std::move(onMenu)), m_background(background) {
    setObjectName(QStringLiteral("collapsedAppBarWithTabs"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_menu = new QToolButton(this);
    m_menu->setObjectName(QStringLiteral("collapsedMenuButton"));
    m_menu->setAccessibleName(QStringLiteral("Open menu"));
    m_menu->setAutoRaise(true);
    m_menu->setIcon(MaterialIcons::icon(MaterialIcons::menu, KitColors::white));
    m_menu->setIconSize(QSize(24, 24));
    m_menu->setFixedSize(48, 48);
    m_menu->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(m_menu, &QToolButton::clicked, this, [this] {
        if (m_onMenu)
            m_onMenu();
    });
    row->addWidget(m_menu, 0, Qt::AlignVCenter);

    QList<QString> labels;
    // Pill numbers count only the tabs that are present: with A, an absent tab and C, C is number
    // 1, as it is in the page stack. A null label becomes "Tab", while an empty one that is not
    // null stays empty.
    for (const KTabEntry &e : tabs)
        if (!e.absent)
            labels << (e.label.isNull() ? QStringLiteral("Tab") : e.label);
    // With no tabs the menu button stands alone at the left, and neither the strip nor the
    // controller connection is made.
    if (labels.isEmpty()) {
        row->addStretch(1);
        return;
    }

    m_strip = new collapsed_app_bar_with_tabs_detail::PillStrip(this);
    m_strip->setObjectName(QStringLiteral("collapsedTabPills"));
    m_strip->setFrameShape(QFrame::NoFrame);
    m_strip->setWidgetResizable(true);
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setStyleSheet(KitColors::transparentScrollAreaCss());
    auto *inner = new QWidget;
    auto *pillRow = new QHBoxLayout(inner);
    pillRow->setContentsMargins(8, 0, 8, 0);
    pillRow->setSpacing(4);
    for (int i = 0; i < labels.size(); ++i) {
        auto *pill = new KTabPill(labels[i], inner);
        pill->setObjectName(QStringLiteral("tabPill%1").arg(i));
        connect(pill, &QAbstractButton::clicked, this, [this, i] { select(i); });
        pillRow->addWidget(pill, 0, Qt::AlignVCenter);
        m_pills << pill;
    }
    pillRow->addStretch(1);
    m_strip->setWidget(inner);
    row->addWidget(m_strip, 1);

    if (m_controller) {
        const auto follow = [this](int index) {
            for (int i = 0; i < m_pills.size(); ++i)
                m_pills[i]->setSelectedPill(i == index);
        };
        // The signal reports only later changes, so the current tab is marked once by hand.
        follow(m_controller->index());
        connect(m_controller, &KTabController::indexChanged, this, follow);
    }
}

void CollapsedAppBarWithTabs::select(int index) {
    if (!m_controller || m_controller->index() == index)
        return;
    m_controller->animateTo(index);
}

void CollapsedAppBarWithTabs::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), m_background);
}

// The returned stack has no parent, so the caller must place or delete it. It takes ownership of
// the pages added to it. A tab without a page gets a blank widget, which keeps the later positions
// in step with the pills.
QWidget *wrapTabBarViewForNestedScroll(KTabController *tabController, const QList<KTabEntry> &tabs) {
    auto *stack = new QStackedWidget;
    stack->setObjectName(QStringLiteral("nestedTabPages"));
    stack->setContentsMargins(0, 0, 0, 0);
    for (const KTabEntry &e : tabs) {
        if (e.absent)
            continue;
        QWidget *page = e.page ? e.page : new QWidget;
        stack->addWidget(page);
    }
    if (tabController) {
        // The inner maximum keeps the range valid for an empty stack. With three pages, a
        // controller index of 5 opens page 2.
        stack->setCurrentIndex(std::clamp(tabController->index(), 0, std::max(0, stack->count() - 1)));
        // Later indexes outside the stack are ignored and the current page stays. Using the stack
        // as context ends the connection when the stack is destroyed.
        QObject::connect(tabController, &KTabController::indexChanged, stack, [stack](int i) {
            if (i >= 0 && i < stack->count())
                stack->setCurrentIndex(i);
        });
    }
    return stack;
}
