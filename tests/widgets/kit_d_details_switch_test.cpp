// The paged list page's "Details" switch shows and hides the block under the search row.
#include <QAbstractButton>
#include <QLabel>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "core/clock.h"
#include "widgets/builders/k_pagination_with_custom_app_bar.h"
#include "widgets/builders/page_frame_env.h"
#include "widgets/input/k_switch.h"

TEST(KitPagedListDetails, TheSwitchShowsAndHidesTheBlock) {
    Clock::setManual(QDateTime(QDate(2025, 3, 1), QTime(9, 0)));
    PageFrameEnv::resetForTests();
    {
        auto *block = new QLabel("Totals: 12 learners");
        KPaginationOptions o;
        o.underNeathSearch = KUnderneathBlock{60, {block}};
        KPagiantionWithCustomAppBar page({[](int, int, QString, int) -> QCoro::Task<std::optional<QVariantList>> { co_return QVariantList{}; }},
                                         {[](int, const QVariantList &) { return new QLabel; }}, "Learners", o);
        page.resize(700, 600);
        page.show();
        auto *sw = page.findChild<KSwitch *>("paginationDetails");
        ASSERT_TRUE(sw);
        EXPECT_EQ(sw->knob()->accessibleName(), "Details");
        EXPECT_TRUE(sw->shown());
        EXPECT_TRUE(block->isVisibleTo(&page));
        QTest::mouseClick(sw->knob(), Qt::LeftButton);
        EXPECT_FALSE(sw->shown());
        EXPECT_FALSE(block->isVisibleTo(&page));
        QTest::mouseClick(sw->knob(), Qt::LeftButton);
        EXPECT_TRUE(sw->shown());
        EXPECT_TRUE(block->isVisibleTo(&page));
    }
    PageFrameEnv::resetForTests();
    Clock::reset();
}

// The block under the search row lies on the header's gradient as the search row does: its
// scroll area drew a light grey band across the header.
TEST(KitPagedListDetails, TheBlockLiesOnTheHeadersGradient) {
    Clock::setManual(QDateTime(QDate(2025, 3, 1), QTime(9, 0)));
    PageFrameEnv::resetForTests();
    {
        auto *block = new QLabel("Totals: 12 learners");
        KPaginationOptions o;
        o.underNeathSearch = KUnderneathBlock{60, {block}};
        KPagiantionWithCustomAppBar page({[](int, int, QString, int) -> QCoro::Task<std::optional<QVariantList>> { co_return QVariantList{}; }},
                                         {[](int, const QVariantList &) { return new QLabel; }}, "Learners", o);
        page.resize(700, 600);
        page.show();
        QCoreApplication::processEvents();
        auto *under = page.findChild<QWidget *>("paginationUnderneath");
        ASSERT_TRUE(under);
        const QImage shot = page.grab().toImage();
        // A point of the block clear of its text: right of the label, in the block's middle.
        const QPoint at = under->mapTo(&page, QPoint(under->width() - 20, under->height() / 2)) * shot.devicePixelRatio();
        const QColor c = shot.pixelColor(at);
        EXPECT_GT(c.hsvSaturationF(), 0.3) << c.name().toStdString(); // the blue-to-green, not grey
    }
    PageFrameEnv::resetForTests();
    Clock::reset();
}
