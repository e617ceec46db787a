/*
 * Checks a header that shrinks as a list scrolls, and a collapsed bar whose tab pills mirror a
 * shared tab controller. The scrolling tests go through one fixture that puts two buttons and a
 * long list into a floating bar, then either sets the shrink offset directly or sends wheel events
 * to the list. The tab tests change the controller from both sides, by clicking pills and by
 * setting its index, and expect the pills or the page stack to follow.
 */
#include "widgets/builders/collapsed_app_bar_with_tabs.h"
#include "widgets/builders/floating_custom_app_bar.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace kit_a2_headers_test {
// The three widgets are declared before bar because members are initialised in declaration order,
// and bar's constructor receives their pointers. Moving bar above them would pass uninitialised
// pointers.
struct Page {
    QPushButton *expanded = new QPushButton("expanded");
    QPushButton *collapsed = new QPushButton("collapsed");
    QListWidget *list = new QListWidget;
    FloatingCustomAppBar bar;
    explicit Page(qreal expandedHeight = 121, qreal collapsedHeight = 48)
        : bar(expandedHeight, collapsedHeight, expanded, collapsed, list, QColor(0x2196F3)) {
        // Eighty rows overflow the 300 pixel high bar, so the list still has somewhere to scroll
        // once the header has collapsed.
        for (int i = 0; i < 80; ++i)
            list->addItem(QStringLiteral("Item %1").arg(i));
        bar.resize(400, 300);
        bar.show();
    }
    // One wheel notch on the list (negative: content moves up).
    void wheel(int notches) {
        // A scroll area receives its wheel input on the viewport, so the event goes there and not
        // to the list itself.
        QWidget *vp = list->viewport();
        const QPointF pos(vp->width() / 2.0, vp->height() / 2.0);
        QWheelEvent e(pos, vp->mapToGlobal(pos), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        // sendEvent delivers synchronously, so the event can live on the stack and callers can
        // check the result right after wheel() returns.
        QApplication::sendEvent(vp, &e);
    }
    int listValue() const { return list->verticalScrollBar()->value(); }
};
} // namespace kit_a2_headers_test
using kit_a2_headers_test::Page;

TEST(KitFloatingHeader, ProgressIsTheClampedShareOfTheShrink) {
    // The collapsed height comes first, then the expanded one. The shrink range is 121 - 48 = 73,
    // so an offset of 36.5 gives 0.5, while -5 and 500 clamp to 0 and 1.
    const ShrinkingAppBarDelegate d{48, 121, nullptr, nullptr, Qt::blue};
    const struct { qreal s, t; } rows[] = {{-5, 0}, {0, 0}, {36.5, 0.5}, {73, 1}, {500, 1}};
    for (const auto &r : rows)
        EXPECT_DOUBLE_EQ(d.progressFor(r.s), r.t) << r.s;
    // Equal heights never divide by zero: the expanded part stays.
    EXPECT_EQ((ShrinkingAppBarDelegate{60, 60, nullptr, nullptr, Qt::blue}.progressFor(10)), 0);
}

TEST(KitFloatingHeader, HeadersFadeAndHandOverTapsAtTheMiddle) {
    Page page;
    ShrinkingAppBarHeader *h = page.bar.header();
    const QPoint inHeader(200, 20);
    // Exactly at the middle (36.5 of 73) both parts accept taps; at 40, about 0.55, only the
    // collapsed one does.
    const struct { qreal s; bool expandedTaps, collapsedTaps; } rows[] = {
        {0, true, false}, {36.5, true, true}, {40, false, true}, {73, false, true}};
    for (const auto &r : rows) {
        page.bar.setShrinkOffset(r.s);
        EXPECT_EQ(h->expandedTakesTaps(), r.expandedTaps) << r.s;
        EXPECT_EQ(h->collapsedTakesTaps(), r.collapsedTaps) << r.s;
        EXPECT_DOUBLE_EQ(h->expandedOpacity() + h->collapsedOpacity(), 1.0);
        // The widget a click at the header lands on.
        QWidget *hit = page.bar.childAt(inHeader);
        // In the middle row both accept taps, yet the hit must be the collapsed button, so this
        // also pins which of the two lies on top.
        EXPECT_EQ(hit, r.collapsedTaps ? static_cast<QWidget *>(page.collapsed) : page.expanded) << r.s;
    }
    page.bar.setShrinkOffset(0);
    EXPECT_EQ(h->expandedOpacity(), 1);
    EXPECT_EQ(h->collapsedOpacity(), 0);
}

TEST(KitFloatingHeader, WheelShrinksTheHeaderBeforeTheListAndRestoresItAfter) {
    Page page;
    EXPECT_EQ(page.bar.headerHeight(), 121);
    EXPECT_EQ(page.list->geometry().top(), 121);

    page.wheel(-1);
    EXPECT_GT(page.bar.shrinkOffset(), 0);
    EXPECT_EQ(page.listValue(), 0); // the header takes the scroll first
    // Together the three notches must cover the full 73 pixel range.
    page.wheel(-1);
    page.wheel(-1);
    EXPECT_EQ(page.bar.headerHeight(), 48); // pinned at the collapsed height
    EXPECT_EQ(page.list->geometry().top(), 48);
    page.wheel(-3);
    EXPECT_GT(page.listValue(), 0);
    EXPECT_EQ(page.bar.headerHeight(), 48);
    EXPECT_EQ(page.bar.header()->progress(), 1);

    // Scrolling back: the list returns to its top before the header grows.
    while (page.listValue() > 0) {
        // The loop ends only because each notch moves the list closer to 0; the header must stay
        // collapsed even on the notch that reaches the top.
        page.wheel(1);
        EXPECT_EQ(page.bar.headerHeight(), 48);
    }
    page.wheel(1);
    page.wheel(1);
    page.wheel(1);
    EXPECT_EQ(page.bar.headerHeight(), 121);
    EXPECT_EQ(page.bar.shrinkOffset(), 0);
}

TEST(KitFloatingHeader, CollapsedTallerThanExpandedNeverShrinks) {
    // With 40 expanded and 60 collapsed, the taller collapsed height wins and no shrink range is
    // left, so an offset of 30 changes nothing.
    Page page(40, 60);
    EXPECT_EQ(page.bar.headerHeight(), 60);
    page.bar.setShrinkOffset(30);
    EXPECT_EQ(page.bar.headerHeight(), 60);
    EXPECT_EQ(page.bar.header()->progress(), 0);
}

TEST(KitFloatingHeader, RedrawOnlyWhenTheDescriptionChanges) {
    auto *a = new QWidget;
    auto *b = new QWidget;
    ShrinkingAppBarHeader h({48, 121, a, b, Qt::blue});
    // Each call is compared with the description set before it, so the order matters: the later
    // calls change just the colour, then the expanded height, then the expanded widget.
    EXPECT_FALSE(h.setDelegate({48, 121, a, b, Qt::blue}));
    EXPECT_TRUE(h.setDelegate({48, 121, a, b, Qt::red}));
    EXPECT_TRUE(h.setDelegate({48, 130, a, b, Qt::red}));
    auto *c = new QWidget;
    EXPECT_TRUE(h.setDelegate({48, 130, c, b, Qt::red}));
    // The header becomes the parent of a newly given widget, and so deletes it along with itself.
    EXPECT_EQ(c->parentWidget(), &h);
}

TEST(KitCollapsedTabs, PillsFollowTheControllerAndSelectOtherTabs) {
    KTabController tc(2);
    int menus = 0;
    // An absent entry gives nothing; an entry without a label reads "Tab".
    CollapsedAppBarWithTabs bar(&tc, {{"Home", nullptr}, KTabEntry::none(), {QString(), nullptr}}, [&] { ++menus; });
    ASSERT_EQ(bar.pills().size(), 2);
    EXPECT_EQ(bar.pills()[0]->text(), "Home");
    EXPECT_EQ(bar.pills()[1]->text(), "Tab");
    EXPECT_TRUE(bar.pills()[0]->isSelectedPill());
    EXPECT_EQ(bar.pills()[0]->font().weight(), QFont::DemiBold);
    EXPECT_EQ(bar.pills()[1]->font().weight(), QFont::Normal);

    // The spy starts after the bar is built, so it counts only changes caused by the clicks below.
    QSignalSpy changes(&tc, &KTabController::indexChanged);
    bar.pills()[0]->click(); // already selected: nothing
    EXPECT_EQ(changes.count(), 0);
    bar.pills()[1]->click();
    EXPECT_EQ(tc.index(), 1);
    EXPECT_TRUE(bar.pills()[1]->isSelectedPill());
    EXPECT_FALSE(bar.pills()[0]->isSelectedPill());
    tc.setIndex(0); // the page selects: the pills follow
    EXPECT_TRUE(bar.pills()[0]->isSelectedPill());

    bar.menuButton()->click();
    EXPECT_EQ(menus, 1);
}

TEST(KitCollapsedTabs, NoTabsShowsOnlyTheMenuButton) {
    KTabController tc(0);
    CollapsedAppBarWithTabs bar(&tc, {}, [] {});
    EXPECT_TRUE(bar.pills().isEmpty());
    EXPECT_EQ(bar.pillStrip(), nullptr);
    EXPECT_NE(bar.menuButton(), nullptr);
}

TEST(KitCollapsedTabs, NestedTabPagesFollowTheControllerWithoutTopInset) {
    KTabController tc(2);
    auto *one = new QWidget;
    auto *two = new QWidget;
    // The empty entry takes no index: page two sits at 1, matching the controller's two tabs. The
    // stack owns both pages, so releasing body frees them.
    std::unique_ptr<QWidget> body(wrapTabBarViewForNestedScroll(&tc, {{"A", one}, KTabEntry::none(), {"B", two}}));
    auto *stack = qobject_cast<QStackedWidget *>(body.get());
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->count(), 2);
    EXPECT_EQ(stack->contentsMargins().top(), 0);
    EXPECT_EQ(stack->currentWidget(), one);
    tc.setIndex(1);
    EXPECT_EQ(stack->currentWidget(), two);
}
