// The fee dashboard: its painters' geometry, and the screen's figures from golden replies with the
// test clock, its error view and its way to an arrangement.
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include "answers_util.h"
#include "fee_screens_fixture.h"
#include "controllers/settings/theme_controller.h"
#include "dark_stage.h"
#include "views/fees/fee_transaction_list.h"
#include "views/fees/fees_arrangement_plans.h"
#include "views/fees/fees_dashboard.h"
#include "views/fees/fees_dashboard_painters.h"
#include "widgets/buttons/k_button.h"
#include "widgets/style/app_style.h"

TEST(FeeDashboardPainters, RingGeometryAndRepaints) {
    EXPECT_EQ(ProgressRingPainter::radius(QSizeF(78, 78)), 32);
    struct Case {
        double fraction, sweep;
    };
    for (const Case c : {Case{0, 0}, Case{-0.5, 0}, Case{0.25, 90}, Case{1, 360}, Case{3, 360}, Case{std::nan(""), 0}})
        EXPECT_DOUBLE_EQ(ProgressRingPainter(c.fraction).sweepDegrees(), c.sweep) << c.fraction;
    EXPECT_FALSE(ProgressRingPainter(0.5).shouldRepaint(ProgressRingPainter(0.5)));
    EXPECT_TRUE(ProgressRingPainter(0.5).shouldRepaint(ProgressRingPainter(0.4)));
    EXPECT_TRUE(ProgressRingPainter(std::nan("")).shouldRepaint(ProgressRingPainter(std::nan(""))));

    // A quarter: white at three o'clock's side of twelve, faint track at nine o'clock.
    QImage img(78, 78, QImage::Format_ARGB32);
    img.fill(Qt::black);
    {
        QPainter p(&img);
        ProgressRingPainter(0.25).paint(p, QSizeF(78, 78));
    }
    const QPointF c(39, 39);
    const qreal r = 32;
    auto at = [&](double degreesClockwiseFromTwelve) {
        const double a = qDegreesToRadians(degreesClockwiseFromTwelve);
        return QColor(img.pixel(QPoint(int(std::lround(c.x() + r * std::sin(a))), int(std::lround(c.y() - r * std::cos(a))))));
    };
    EXPECT_GT(at(45).red(), 240);   // on the arc
    EXPECT_LT(at(270).red(), 80);   // the track only (white at 20 %)
    EXPECT_GT(at(270).red(), 20);
}

TEST(FeeDashboardPainters, SparklinePoints) {
    const QSizeF size(100, 64);
    auto ys = [&](QList<double> v) {
        QList<qreal> out;
        for (const QPointF &p : SparklinePainter::points(v, size))
            out << p.y();
        return out;
    };
    EXPECT_TRUE(SparklinePainter::points({}, size).isEmpty());
    EXPECT_EQ(SparklinePainter::points({7}, size), (QList<QPointF>{QPointF(100, 59)}));
    EXPECT_EQ(ys({0, 0, 0, 0, 0, 0}), (QList<qreal>{59, 59, 59, 59, 59, 59}));
    EXPECT_EQ(ys({0, 100}), (QList<qreal>{59, 5}));
    EXPECT_EQ(ys({0, 0.5}), (QList<qreal>{59, 64 - 0.5 * 54 - 5}));
    EXPECT_EQ(SparklinePainter::points({1, 2, 3}, size)[1].x(), 50);
    auto list = std::make_shared<const QList<double>>(QList<double>{1, 2});
    EXPECT_FALSE(SparklinePainter(list).shouldRepaint(SparklinePainter(list)));
    EXPECT_TRUE(SparklinePainter(std::make_shared<const QList<double>>(QList<double>{1, 2})).shouldRepaint(SparklinePainter(list)));
    // Nothing at all for no values.
    QImage img(100, 64, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        SparklinePainter(std::make_shared<const QList<double>>()).paint(p, size);
    }
    EXPECT_EQ(img.pixel(50, 32), QColor(Qt::transparent).rgba());
}

// The dot on the last month is drawn whole in the dashboard's trend line: its white centre has the
// dark ring on its right too, inside the widget (the last point lies at the line's right edge).
TEST(FeeDashboardPainters, TheTrendLinesEndDotIsNotCutByItsEdge) {
    for (const QList<double> &values : {QList<double>{0, 300, 1200, 650, 2450, 900}, QList<double>{0, 0, 0, 0, 0, 5000}, QList<double>{7}}) {
        FeeSparkline line;
        line.resize(300, 64);
        line.setValues(values);
        QImage img(line.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        line.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        // The rightmost white pixel: the end dot's centre.
        QPoint centre(-1, -1);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = QColor::fromRgba(img.pixel(x, y));
                if (c.alpha() == 255 && c.red() > 230 && c.green() > 230 && c.blue() > 230 && x > centre.x())
                    centre = QPoint(x, y);
            }
        ASSERT_GE(centre.x(), 0) << values.size();
        bool ringOnTheRight = false;
        for (int x = centre.x() + 1; x < std::min(img.width(), centre.x() + 5); ++x) {
            const QColor c = QColor::fromRgba(img.pixel(x, centre.y()));
            ringOnTheRight = ringOnTheRight || (c.alpha() > 200 && c.red() < 120 && c.blue() > c.red() + 60);
        }
        EXPECT_TRUE(ringOnTheRight) << "end dot centre at x " << centre.x() << " of " << img.width() << ", " << values.size() << " values";
    }
}

class FeeDashboardTest : public FeeScreensTest {};

TEST_F(FeeDashboardTest, FiguresFromGoldenReplies) {
    replyFixture("fees_getFeeDashboardStats", "dashboard_stats.json");
    replyFixture("fees_getStatements", "statements.json");
    auto *page = open<FeesDashboard>("/fees_dashboard");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->transactions().size() == 6; }));
    EXPECT_EQ(page->currentView(), "data");
    EXPECT_EQ(page->outstanding(), Money::fromRand(6000));
    EXPECT_EQ(page->heroText(), "R 6,000.00");
    EXPECT_EQ(page->findChild<QLabel *>("feesHeroCents")->text(), ".00");
    EXPECT_EQ(page->dueText(), "Due 31 Mar");
    // The same invoice seen in a later year is an arrear and says its year.
    Clock::setManual(QDateTime(QDate(2026, 1, 10), QTime(10, 0)));
    EXPECT_EQ(page->dueText(), "Due 31 Mar 2025");
    Clock::setManual(QDateTime(QDate(2025, 6, 15), QTime(10, 0)));
    EXPECT_EQ(page->findChild<FeeProgressRing *>()->percentText(), "48%");
    EXPECT_EQ(page->findChild<KButton *>("feesPayChip")->text(), "Pay R 6,000");
    EXPECT_EQ(page->findChild<KButton *>("feesFloatingPay")->text(), "Pay outstanding R 6,000");
    // The two newest months only: May (2 rows) and April (1 row).
    auto *list = page->findChild<FeeTransactionList *>();
    ASSERT_EQ(list->transactions()->rowCount(), 5);
    EXPECT_EQ(list->transactions()->index(0).data().toString(), "MAY 2025, Net -R 2,000");
    EXPECT_EQ(list->transactions()->index(1).data().toString(), "Payment received, 20 May 2025 · CARD, -R 1,500");
    EXPECT_EQ(list->transactions()->index(3).data().toString(), "APRIL 2025, Net +R 5,500");
    EXPECT_TRUE(page->findChild<QWidget *>("feesTrendCard")->isVisibleTo(page));
    EXPECT_FALSE(page->findChild<QLabel *>("feesRingNote")->isVisibleTo(page));
    EXPECT_FALSE(page->findChild<QLabel *>("feesTrendNote")->isVisibleTo(page));
    EXPECT_EQ(page->trend().months, (QList<Money>{Money::fromRand(4000), Money(), Money(), Money(), Money::fromRand(1500), Money()}));
    EXPECT_EQ(backend.last("fees_getStatements")->field("SID"), "77");

    list->activateRow(1);
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/fees_statements"; }));
}

// An amount owed too large to hold read R 0.00 on the hero and the ring could read paid up: a
// family that owed more than the app can hold was told it owed nothing. It shows a dash.
// In dark mode the fee pages' blue strips (the dashboard's amount owed, the statements' running
// balance) keep the school's blue under their white words: inverted with the page they turned gold
// under black ones.
TEST_F(FeeDashboardTest, TheBlueStripsKeepTheirColoursInDarkMode) {
    auto *theme = Di::tryFind<ThemeController>();
    if (!theme)
        theme = &Di::putPermanent<ThemeController>();
    replyFixture("fees_getFeeDashboardStats", "dashboard_stats.json");
    replyFixture("fees_getStatements", "statements.json");
    testutil::DarkWindow dark(window, QSize(900, 900));
    await(theme->setMode(ThemeController::Mode::Dark));
    const struct {
        const char *route, *strip;
    } cases[] = {{"/fees_dashboard", "feesHero"}, {"/fees_statements", "statementsStrip"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.route);
        fireAndForget(Navigator::instance().offAllNamed(QString::fromLatin1(c.route)), "open");
        QWidget *strip = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] {
            QWidget *page = Navigator::instance().currentPage();
            strip = page ? page->findChild<QWidget *>(QString::fromLatin1(c.strip)) : nullptr;
            return strip && strip->isVisible() && strip->height() > 40;
        }));
        QCoreApplication::processEvents();
        ASSERT_TRUE(dark.overlay->inverting());
        const QColor ground = dark.shownAt(strip, QPoint(6, strip->height() / 2));
        EXPECT_GT(ground.blue(), ground.red() + 60) << ground.name().toStdString();
    }
    await(theme->setMode(ThemeController::Mode::Light));
}

TEST_F(FeeDashboardTest, ABalanceTooLargeToHoldShowsADashNotNothingOwed) {
    backend.reply("fees_getFeeDashboardStats", Json{{"success", true}, {"data", Json{{"outstanding", Json{{"total_balance", "1e20"}}}}}});
    backend.reply("fees_getStatements", Json{{"success", true}, {"data", Json::array()}});
    auto *page = open<FeesDashboard>("/fees_dashboard");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getStatements") == 1 && !page->isLoading(); }));
    EXPECT_TRUE(page->outstandingTooLarge());
    EXPECT_EQ(page->heroText(), "—");
    EXPECT_EQ(page->findChild<QLabel *>("feesHeroWhole")->accessibleName(), "— (The balance is too large to show)");
    EXPECT_NE(page->findChild<FeeProgressRing *>()->percentText(), "100%");
    EXPECT_EQ(page->findChild<KButton *>("feesPayChip")->text(), "Pay outstanding");
    EXPECT_EQ(page->findChild<KButton *>("feesFloatingPay")->text(), "Pay outstanding");

    // A balance that holds again is shown again.
    backend.reply("fees_getFeeDashboardStats", Json{{"success", true}, {"data", Json{{"outstanding", Json{{"total_balance", "1,250.50"}}}}}});
    await(page->loadFeesSummary());
    EXPECT_FALSE(page->outstandingTooLarge());
    EXPECT_EQ(page->heroText(), "R 1,250.50");
}

// A statement row too large to hold was listed as +R 0 and its month's net left it out, and two
// rows that each held but together went past range gave a net that was not their sum: both read
// as a dash now, said as not read.
TEST_F(FeeDashboardTest, RowsAndNetsTooLargeToHoldShowADash) {
    backend.reply("fees_getFeeDashboardStats", Json{{"success", true}, {"data", Json{{"outstanding", Json{{"total_balance", 500}}}}}});
    backend.reply("fees_getStatements", Json{{"success", true}, {"data", parseJson(QByteArray(R"([{"invoices": [
        {"issue_date": "2025-05-02", "net_amount": "1e20"},
        {"issue_date": "2025-04-01", "net_amount": "90,071,992,547,409.92"},
        {"issue_date": "2025-04-02", "net_amount": "90,071,992,547,409.92"}],
      "payments": [{"payment_date": "2025-05-20", "amount": 100}]}])"))}});
    auto *page = open<FeesDashboard>("/fees_dashboard");
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->transactions().size() == 4; }));
    const FeeTransactionModel *rows = page->findChild<FeeTransactionList *>()->transactions();
    QStringList shown;
    for (int i = 0; i < rows->rowCount(); ++i)
        shown << rows->index(i).data().toString();
    EXPECT_EQ(shown, (QStringList{"MAY 2025, Net — (an amount could not be read)", "Payment received, 20 May 2025 · Payment, -R 100",
                                  "School fee invoice, 2 May 2025 · Invoice, — (the amount could not be read)",
                                  "APRIL 2025, Net — (an amount could not be read)",
                                  "School fee invoice, 2 Apr 2025 · Invoice, +R 90,071,992,547,410",
                                  "School fee invoice, 1 Apr 2025 · Invoice, +R 90,071,992,547,410"}));
}

// An invoice or a payment whose amount does not read ("TBC") counted as 0: the ring read 100% paid
// beside R 4,000 owed and the trend drew a month of nothing paid. They are left out, and the page
// says how many; with no amount readable the ring shows a dash and the trend no line.
TEST_F(FeeDashboardTest, UnreadAmountsAreLeftOutOfTheRingAndTheTrendAndSaid) {
    backend.reply("fees_getFeeDashboardStats", Json{{"success", true}, {"data", Json{{"outstanding", Json{{"total_balance", 4000}}}}}});
    backend.reply("fees_getStatements", Json{{"success", true}, {"data", parseJson(QByteArray(R"([{"invoices": [
        {"issue_date": "2025-01-10", "net_amount": 6000},
        {"issue_date": "2025-02-10", "net_amount": "TBC"}],
      "payments": [{"payment_date": "2025-03-20", "amount": 2000},
                   {"payment_date": "2025-05-20", "amount": "R 1 250,50,1"}]}])"))}});
    auto *page = open<FeesDashboard>("/fees_dashboard");
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->transactions().size() == 4; }));
    auto *ring = page->findChild<FeeProgressRing *>();
    EXPECT_EQ(ring->percentText(), "33%"); // R 2,000 paid of R 6,000
    auto *ringNote = page->findChild<QLabel *>("feesRingNote");
    auto *trendNote = page->findChild<QLabel *>("feesTrendNote");
    ASSERT_TRUE(ringNote && trendNote);
    EXPECT_TRUE(ringNote->isVisibleTo(page));
    EXPECT_EQ(ringNote->text(), "2 amounts could not be read and are left out of the paid share");
    EXPECT_TRUE(trendNote->isVisibleTo(page));
    EXPECT_EQ(trendNote->text(), "1 amount could not be read and is left out of the trend");
    auto *line = page->findChild<FeeSparkline *>();
    EXPECT_EQ(*line->painter().values(), (QList<double>{0, 0, 2000, 0, 0, 0}));
    EXPECT_TRUE(line->accessibleName().endsWith(" (1 amount could not be read and is left out of the trend)")) << line->accessibleName().toStdString();
    EXPECT_EQ(page->trend().months, (QList<Money>{Money(), Money(), Money::fromRand(2000), Money(), Money(), Money()}));

    // Nothing owed by the figures, and no statement amount readable: not "100% PAID".
    backend.reply("fees_getFeeDashboardStats", Json{{"success", true}, {"data", Json{{"outstanding", Json{{"total_balance", 0}}}}}});
    backend.reply("fees_getStatements", Json{{"success", true}, {"data", parseJson(QByteArray(R"([{"invoices": [
        {"issue_date": "2025-01-10", "net_amount": "TBC"}],
      "payments": [{"payment_date": "2025-03-20", "amount": "n/a"}, {"payment_date": "2025-05-20", "amount": true}]}])"))}});
    await(page->loadFeesSummary());
    EXPECT_EQ(ring->percentText(), "—");
    EXPECT_EQ(ring->accessibleName(), "Paid share could not be read");
    EXPECT_EQ(ringNote->text(), "No amount on the statement could be read, so no paid share is shown");
    EXPECT_TRUE(line->painter().values()->isEmpty()); // no line, not a flat one of nothing paid
    EXPECT_EQ(line->accessibleName(), "The payments of these months could not be read");
    EXPECT_EQ(trendNote->text(), "The payments of these months could not be read");
    EXPECT_TRUE(trendNote->isVisibleTo(page));
}

TEST_F(FeeDashboardTest, EmptyRepliesAndFailures) {
    backend.reply("fees_getFeeDashboardStats", Json{{"success", true}, {"data", Json{{"yearly_collection", 1}}}});
    backend.reply("fees_getStatements", Json{{"success", true}, {"data", Json::array()}});
    auto *page = open<FeesDashboard>("/fees_dashboard");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getStatements") == 1 && !page->isLoading(); }));
    EXPECT_EQ(page->heroText(), "R 0.00");
    EXPECT_EQ(page->findChild<FeeProgressRing *>()->percentText(), "100%");
    EXPECT_EQ(page->dueText(), "Due No due date");
    EXPECT_TRUE(page->findChild<QWidget *>("feesEmptyActivity")->isVisibleTo(page));
    EXPECT_FALSE(page->findChild<QWidget *>("feesTrendCard")->isVisibleTo(page));
    page->openPlan();
    EXPECT_TRUE(toastTexts().contains("Info: No outstanding invoice is available for an arrangement."));

    // A failed reload shows the error view; Retry that succeeds brings the data back.
    backend.replyRaw("fees_getStatements", 200, "<html>oops</html>");
    await(page->loadFeesSummary());
    EXPECT_EQ(page->currentView(), "error");
    EXPECT_EQ(page->errorText(), "Could not load fee data. Please try again.");
    replyFixture("fees_getStatements", "statements.json");
    replyFixture("fees_getFeeDashboardStats", "dashboard_stats.json");
    page->findChild<KButton *>("feesDashboardRetry")->handleTap();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->currentView() == "data" && page->transactions().size() == 6; }));

    // An outstanding invoice without a usable id cannot be arranged; one with an id opens its plans.
    backend.reply("fees_getStatements",
                  Json{{"success", true}, {"data", Json::array({Json{{"invoices", Json::array({Json{{"balance_due", 10}}})}}})}});
    await(page->loadFeesSummary());
    page->openPlan();
    EXPECT_TRUE(toastTexts().contains("Error: Could not find the invoice for this arrangement."));
    EXPECT_EQ(Navigator::instance().currentRoute(), "/fees_dashboard");
}

// Pulling the dashboard down reads its figures again. On a desktop the refresh button stands in
// for the pull (F5 alone left a mouse user with the figures from before a payment made meanwhile).
TEST_F(FeeDashboardTest, TheRefreshButtonReadsTheFiguresAgain) {
    replyFixture("fees_getFeeDashboardStats", "dashboard_stats.json");
    replyFixture("fees_getStatements", "statements.json");
    auto *page = open<FeesDashboard>("/fees_dashboard");
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->heroText() == "R 6,000.00"; }));
    auto *refresh = page->findChild<KButton *>("feesDashboardRefresh");
    ASSERT_TRUE(refresh);
    EXPECT_TRUE(refresh->isVisibleTo(page));
    EXPECT_EQ(refresh->accessibleName(), "Refresh");
    backend.reply("fees_getFeeDashboardStats", Json{{"success", true}, {"data", Json{{"outstanding", Json{{"total_balance", 4500}}}}}});
    EXPECT_FALSE(refresh->isBusy());
    QTest::mouseClick(refresh, Qt::LeftButton);
    // While it runs the old figures stay, and the button shows the load, as the pull's indicator does.
    EXPECT_TRUE(page->isLoading());
    EXPECT_TRUE(refresh->isBusy());
    EXPECT_EQ(page->currentView(), "data");
    EXPECT_EQ(page->heroText(), "R 6,000.00");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getFeeDashboardStats") == 2 && !page->isLoading(); }));
    EXPECT_FALSE(refresh->isBusy());
    EXPECT_EQ(backend.count("fees_getStatements"), 2);
    EXPECT_EQ(page->currentView(), "data");
    EXPECT_EQ(page->heroText(), "R 4,500.00");
    EXPECT_EQ(page->findChild<KButton *>("feesFloatingPay")->text(), "Pay outstanding R 4,500");
}

// A refused statement read fails the load (not "No statement activity yet" and a 0 % ring beside
// the amount owed); a load overtaken by a newer one (pull, Retry) changes nothing when it ends.
TEST_F(FeeDashboardTest, ARefusedStatementReadOrAnOvertakenLoadShowsNoEmptyAccount) {
    replyFixture("fees_getFeeDashboardStats", "dashboard_stats.json");
    backend.reply("fees_getStatements", Json{{"success", false}, {"desc", "No access"}});
    auto *page = open<FeesDashboard>("/fees_dashboard");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getStatements") == 1 && !page->isLoading(); }));
    EXPECT_EQ(page->currentView(), "error");
    EXPECT_EQ(page->errorText(), "Could not load fee data. Please try again.");

    const StandInReply lateRefusal = StandInReply::json(Json{{"success", false}, {"desc", "Busy"}});
    backend.replySequence("fees_getStatements",
                          {lateRefusal, StandInReply::json(testutil::readFixture("fee_screens/statements.json"))});
    backend.holdNth("fees_getStatements"); // the older read's, answered once the newer is in
    auto older = page->loadFeesSummary();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getStatements") == 2; }));
    await(page->loadFeesSummary());
    backend.release("fees_getStatements");
    await(std::move(older));
    EXPECT_EQ(page->currentView(), "data");
    EXPECT_FALSE(page->isLoading());
    EXPECT_EQ(page->transactions().size(), 6);
    EXPECT_EQ(page->heroText(), "R 6,000.00");
}

// An amount is shown only once it was read: the first frame is the loading view (not R 0.00 owed
// and 100 % paid), and the pay button floating over the loading and error views names no amount.
TEST_F(FeeDashboardTest, NoAmountIsShownThatWasNotRead) {
    {
        FeesDashboard unread;
        EXPECT_EQ(unread.currentView(), "loading");
    }
    backend.reply("fees_getFeeDashboardStats", Json{{"success", false}, {"desc", "No access"}});
    replyFixture("fees_getStatements", "statements.json");
    auto *page = open<FeesDashboard>("/fees_dashboard");
    auto *floating = page->findChild<KButton *>("feesFloatingPay");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->currentView() == "error"; }));
    EXPECT_EQ(floating->text(), "Pay outstanding");
    EXPECT_EQ(floating->accessibleName(), "Pay outstanding");

    replyFixture("fees_getFeeDashboardStats", "dashboard_stats.json");
    page->findChild<KButton *>("feesDashboardRetry")->handleTap();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->currentView() == "data" && !page->isLoading(); }));
    EXPECT_EQ(floating->text(), "Pay outstanding R 6,000");

    // A failed reload hides the last figures behind the error view, the button's too.
    backend.replyRaw("fees_getStatements", 500, "down");
    await(page->loadFeesSummary());
    EXPECT_EQ(page->currentView(), "error");
    EXPECT_EQ(floating->text(), "Pay outstanding");
}

// At 1920x1080 the floating pay button ran across the whole window under a page column of
// 1,200 px, out of line with the figures and buttons above it. It lies under the column, as wide
// as the window at 800x600.
TEST_F(FeeDashboardTest, ThePayButtonLiesUnderThePagesColumn) {
    replyFixture("fees_getFeeDashboardStats", "dashboard_stats.json");
    replyFixture("fees_getStatements", "statements.json");
    auto *page = open<FeesDashboard>("/fees_dashboard");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->currentView() == "data" && !page->isLoading(); }));
    auto *floating = page->findChild<KButton *>("feesFloatingPay");
    auto *hero = page->findChild<QWidget *>("feesHero");
    ASSERT_TRUE(hero);
    for (const QSize size : {QSize(1920, 1080), QSize(800, 600)}) {
        SCOPED_TRACE(size.width());
        window.resize(size);
        // The window hands the page its new size and the page places the button over it.
        testutil::waitUntil([&] {
            const QRect b = floating->geometry();
            const int heroLeft = hero->mapTo(page, QPoint(0, 0)).x();
            return std::abs(b.left() - (page->width() - b.right() - 1)) <= 2 && std::abs(b.left() - heroLeft) <= 40;
        });
        const QRect button = floating->geometry();
        EXPECT_LE(button.width(), KitLayout::maxPageWidth);
        EXPECT_NEAR(button.left(), page->width() - button.right() - 1, 2); // centred
        EXPECT_GE(button.left(), 0);
        EXPECT_LE(button.right(), page->width());
        const QPoint heroLeft = hero->mapTo(page, QPoint(0, 0));
        EXPECT_NEAR(button.left(), heroLeft.x(), 40); // in line with the figures above it
        EXPECT_NEAR(button.right(), heroLeft.x() + hero->width(), 40);
        if (size.width() == 800) {
            EXPECT_EQ(button.width(), page->width() - 16);
        }
    }
}

// The pay button floats over the bottom of the page: what the keyboard reaches there (a row
// moved to with the arrows, "View full statement" reached with Tab) is scrolled clear of it, not
// left behind it.
TEST_F(FeeDashboardTest, WhatTheKeyboardReachesIsNotHiddenBehindThePayButton) {
    replyFixture("fees_getFeeDashboardStats", "dashboard_stats.json");
    Json invoices = Json::array();
    for (int k = 0; k < 14; ++k)
        invoices.push_back(Json{{"invoice_id", k + 1}, {"invoice_number", QString("INV-%1").arg(k + 1)}, {"description", "Tuition"},
                                {"issue_date", QDate(2025, 6, 14).addDays(-k).toString(Qt::ISODate)}, {"net_amount", 100}});
    backend.reply("fees_getStatements", Json{{"success", true}, {"data", Json::array({Json{{"statement_number", "STM-1"}, {"invoices", invoices}}})}});
    window.resize(800, 600);
    auto *page = open<FeesDashboard>("/fees_dashboard");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->currentView() == "data" && page->transactions().size() == 14; }));
    ASSERT_TRUE(testutil::waitForAnswers()); // the rest of the page's reads, and its layout
    auto *floating = page->findChild<KButton *>("feesFloatingPay");
    auto *list = page->findChild<FeeTransactionList *>();
    const auto clear = [&](QWidget *w, QRect r) {
        const QRect shown(w->mapTo(page, r.topLeft()), r.size());
        return shown.bottom() < floating->geometry().top();
    };
    list->setFocus();
    list->setCurrentIndex(list->transactions()->index(1, 0));
    for (int k = 0; k < 15; ++k) {
        QTest::keyClick(list, Qt::Key_Down);
        EXPECT_TRUE(clear(list->viewport(), list->visualRect(list->currentIndex()))) << "down " << k;
    }
    auto *more = page->findChild<KButton *>("feesViewStatement");
    QTest::keyClick(list, Qt::Key_Tab);
    ASSERT_EQ(window.focusWidget(), more);
    EXPECT_TRUE(testutil::waitUntil([&] { return clear(more, more->rect()); }));
}

TEST_F(FeeDashboardTest, PlanOpensTheArrangementOfTheFirstOutstandingInvoice) {
    replyFixture("fees_getFeeDashboardStats", "dashboard_stats.json");
    replyFixture("fees_getStatements", "statements.json");
    backend.reply("fee_arrangements_computePlans", Json{{"success", true}, {"data", Json{{"plans", Json::array()}}}});
    auto *page = open<FeesDashboard>("/fees_dashboard");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->transactions().size() == 6; }));
    page->findChild<KButton *>("feesPlanChip")->handleTap();
    auto *plans = waitForPage<FeesArrangementPlans>();
    ASSERT_TRUE(plans);
    EXPECT_EQ(plans->target().invoiceId, 2);
    EXPECT_EQ(plans->target().invoiceNumber, "INV-2");
    EXPECT_EQ(plans->target().balanceDue, Money::fromRand(250));
    EXPECT_EQ(plans->target().schoolName, "Sample Primary School");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fee_arrangements_computePlans") == 1; }));
    EXPECT_EQ(backend.last("fee_arrangements_computePlans")->field("invoice_id"), "2");
}

// The amount owed is drawn in two sizes (rands, then cents) but is one figure to a screen reader.
TEST_F(FeeDashboardTest, AScreenReaderHearsTheAmountOwedAsOneFigure) {
    backend.reply("fees_getFeeDashboardStats", Json{{"success", true}, {"data", Json{{"outstanding", Json{{"total_balance", "12,345.67"}}}}}});
    replyFixture("fees_getStatements", "statements.json");
    auto *page = open<FeesDashboard>("/fees_dashboard");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->currentView() == "data" && !page->isLoading(); }));
    QAccessibleInterface *whole = QAccessible::queryAccessibleInterface(page->findChild<QLabel *>("feesHeroWhole"));
    QAccessibleInterface *cents = QAccessible::queryAccessibleInterface(page->findChild<QLabel *>("feesHeroCents"));
    ASSERT_TRUE(whole && cents);
    EXPECT_EQ(whole->text(QAccessible::Name), "R 12,345.67");
    EXPECT_TRUE(cents->state().invisible);
    EXPECT_EQ(page->heroText(), "R 12,345.67");
}

// The payment trend is drawn only: a screen reader heard its heading and "On track" and nothing of
// the payments it shows. The line is said with each month's payments.
TEST_F(FeeDashboardTest, AScreenReaderHearsThePaymentTrendsMonths) {
    replyFixture("fees_getFeeDashboardStats", "dashboard_stats.json");
    replyFixture("fees_getStatements", "statements.json");
    auto *page = open<FeesDashboard>("/fees_dashboard");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->currentView() == "data" && page->transactions().size() == 6; }));
    QAccessibleInterface *line = QAccessible::queryAccessibleInterface(page->findChild<QWidget *>("feesSparkline"));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(QAccessible::Name),
              "Payments of the last six months: January 2025 R 4,000, February 2025 R 0, March 2025 R 0, April 2025 R 0, "
              "May 2025 R 1,500, June 2025 R 0");
}

// At 800x600 the payment trend is the page's last card, under the floating pay button, and nothing
// in it took the keyboard: Tab went from "View full statement" to the pay button and the trend
// stayed hidden behind it. The trend now takes the keyboard, and the page brings it clear.
TEST_F(FeeDashboardTest, TheKeyboardBringsThePaymentTrendClearOfThePayButton) {
    replyFixture("fees_getFeeDashboardStats", "dashboard_stats.json");
    replyFixture("fees_getStatements", "statements.json");
    window.resize(800, 600);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto *page = open<FeesDashboard>("/fees_dashboard");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->currentView() == "data" && page->transactions().size() == 6; }));
    ASSERT_TRUE(testutil::waitForAnswers()); // the rest of the page's reads, and its layout
    auto *floating = page->findChild<KButton *>("feesFloatingPay");
    auto *trend = page->findChild<QWidget *>("feesTrendCard");
    auto *more = page->findChild<KButton *>("feesViewStatement");
    more->setFocus(Qt::TabFocusReason);
    QTest::keyClick(more, Qt::Key_Tab);
    QWidget *reached = window.focusWidget();
    ASSERT_TRUE(reached && trend->isAncestorOf(reached)) << (reached ? reached->objectName().toStdString() : "none");
    EXPECT_TRUE(reached->accessibleName().startsWith("Payments of the last six months: ")) << reached->accessibleName().toStdString();
    EXPECT_TRUE(testutil::waitUntil([&] { return trend->mapTo(page, QPoint(0, trend->height())).y() < floating->geometry().top(); }))
        << "the trend ends at " << trend->mapTo(page, QPoint(0, trend->height())).y() << ", the pay button begins at "
        << floating->geometry().top();
    QTest::keyClick(reached, Qt::Key_Tab);
    EXPECT_EQ(window.focusWidget(), floating);
}
