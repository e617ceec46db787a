// Every page in a small window (800×600): nothing may need a larger window, no control may lie
// outside the page sideways where no scrolling reaches it, and no text may be cut short; in a
// large one (1920×1080) nothing may be cut or out of reach either. With
// QUORVALE_PAGE_SHOTS set, pictures of every page at 800×600 and 1920×1080 go to /tmp/page_shots
// (or to the folder the variable names, when it is an absolute path).
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <iostream>

#include "page_tour.h"

namespace page_layout_test {
constexpr QSize kSmall{800, 600};
constexpr QSize kLarge{1920, 1080};


// Lets the host take a new size and its pages lay themselves out again.
void resizeHost(QWidget &host, QSize size) {
    host.resize(size);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}


QString shotName(const QString &label, QSize size) {
    QString stem = label;
    stem.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
    stem.remove(QRegularExpression(QStringLiteral("^_+|_+$")));
    return (stem.isEmpty() ? QStringLiteral("root") : stem) + QLatin1Char('-') + QString::number(size.width()) +
           QLatin1Char('x') + QString::number(size.height()) + QStringLiteral(".png");
}

class PageLayoutTest : public page_tour::PageTourTest {
protected:
    void SetUp() override {
        hostSize = kSmall;
        PageTourTest::SetUp();
    }
};
} // namespace page_layout_test

using namespace page_layout_test;

TEST_F(PageLayoutTest, EveryPageFitsASmallWindow) {
    const QString shots = page_tour::shotsFolderOf("QUORVALE_PAGE_SHOTS", QStringLiteral("/tmp/page_shots"));
    QStringList offenders, waiting;
    QElapsedTimer clock;
    clock.start();
    const Tour tour = visitEveryPage([&](const QString &label, QWidget *page) {
        ASSERT_EQ(page->size(), kSmall) << label.toStdString();
        const QPointer<QWidget> alive(page); // a late reply may send the page away while it is looked at
        QStringList problems = page_tour::settledLayoutProblems(page);
        if (!alive)
            return;
        problems += page_tour::shortcutMarkProblems(page) + page_tour::missingGlyphProblems(page) + page_tour::offCentreIcons(page);
        for (const QString &o : problems)
            offenders << label + QStringLiteral(": ") + o;
        for (const QString &o : page_tour::settledSpinners(page))
            waiting << label + QStringLiteral(": ") + o;
        if (!alive)
            return;
        if (!shots.isEmpty())
            host.grab().save(shots + QLatin1Char('/') + shotName(label, kSmall));
        // The same page in a large window: nothing cut or out of reach there either.
        resizeHost(host, kLarge);
        for (const QString &o : page_tour::settledLayoutProblems(page))
            offenders << label + QStringLiteral(" at 1920×1080: ") + o;
        if (!shots.isEmpty())
            host.grab().save(shots + QLatin1Char('/') + shotName(label, kLarge));
        resizeHost(host, kSmall);
    });
    std::cout << "Pages laid out: " << tour.visited << " in " << clock.elapsed() << " ms\n";
    EXPECT_GT(tour.visited, 100);
    EXPECT_EQ(tour.notVisited.join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_EQ(offenders.join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_EQ(waiting.join(QLatin1Char('\n')).toStdString(), "");
}

namespace page_layout_test {
// The same pages when the backend turns down everything beyond the session itself, with a reason
// (a refusal), with a server error or with a transfer that breaks off: each page still opens, its
// error state fits the window and nothing goes on spinning.
class RefusingBackendLayoutTest : public PageLayoutTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        PageLayoutTest::SetUp();
        StandInReply no = StandInReply::json(
            Json{{"success", false}, {"code", GetParam()}, {"desc", "The service is not available just now."}},
            GetParam() > 0 ? GetParam() : 200);
        no.truncate = GetParam() == 0; // 0: the transfer breaks off, a transport failure
        backend.setDefaultReply(no);
    }
};
} // namespace page_layout_test

TEST_P(RefusingBackendLayoutTest, EveryPageOpensAndFitsWhenTheBackendSaysNo) {
    QStringList offenders, waiting;
    const Tour tour = visitEveryPage([&](const QString &label, QWidget *page) {
        for (const QString &o : page_tour::settledLayoutProblems(page))
            offenders << label + QStringLiteral(": ") + o;
        // A refusal ends the wait as an answer does.
        for (const QString &o : page_tour::settledSpinners(page))
            waiting << label + QStringLiteral(": ") + o;
    });
    EXPECT_GT(tour.visited, 100);
    EXPECT_EQ(tour.notVisited.join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_EQ(offenders.join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_EQ(waiting.join(QLatin1Char('\n')).toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(RefusalServerErrorAndBrokenTransfer, RefusingBackendLayoutTest, ::testing::Values(200, 500, 0));

namespace page_layout_test {
// A slow backend: every page is left before its replies come back, which then land on a page that
// is gone, or answer with a refusal after it is gone. The waiting state fits the window; a late
// reply neither brings a page back nor opens a window over the one a person has moved on to.
class SlowBackendTourTest : public PageLayoutTest, public ::testing::WithParamInterface<bool> {
protected:
    static constexpr int kDelayMs = 300;
    void SetUp() override {
        PageLayoutTest::SetUp();
        StandInReply r = GetParam()
                             ? StandInReply::json(Json{{"success", false}, {"code", 200}, {"desc", "The service is not available just now."}})
                             : StandInReply::json(Json{{"success", true}, {"desc", ""}, {"data", Json::array()}});
        r.delayMs = kDelayMs;
        backend.setDefaultReply(r);
    }
};
} // namespace page_layout_test

TEST_P(SlowBackendTourTest, LateRepliesLandQuietlyOnPagesAlreadyLeft) {
    QStringList offenders;
    const Tour tour = visitEveryPage([&](const QString &label, QWidget *page) {
        for (const QString &o : page_tour::settledLayoutProblems(page))
            offenders << label + QStringLiteral(" (waiting): ") + o;
    });
    // The last replies come back, and the calls some of them lead to; a page left behind that
    // goes on calling (a timer of its own still running) keeps the backend from falling quiet.
    QElapsedTimer clock;
    clock.start();
    qsizetype heard = -1;
    QStringList lastHeard;
    while (heard != backend.requests().size() && clock.elapsed() < 20 * kDelayMs) {
        const QList<StandInRequest> all = backend.requests();
        lastHeard.clear();
        for (qsizetype i = std::max<qsizetype>(heard, 0); i < all.size(); ++i)
            lastHeard << all.at(i).action;
        heard = all.size();
        testutil::waitUntil([] { return false; }, 3 * kDelayMs);
    }
    EXPECT_EQ(heard, backend.requests().size()) << "still calling: " << lastHeard.join(QLatin1Char(' ')).toStdString();
    EXPECT_GT(tour.visited, 100);
    EXPECT_EQ(tour.notVisited.join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_EQ(offenders.join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_EQ(Navigator::instance().currentRoute().toStdString(), "/tourBase");
    QStringList windows;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != &host && w->isVisible())
            windows << page_tour::describe(w) + QStringLiteral(" \"") + w->windowTitle() + QLatin1Char('"');
    EXPECT_EQ(windows.join(QLatin1Char('\n')).toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(EmptyAndRefused, SlowBackendTourTest, ::testing::Bool());

// Every button of every page pressed once while the backend turns everything down: what each
// press opens is closed again, and nothing may crash, hang or stay open.
TEST_F(PageLayoutTest, EveryButtonCanBePressedWhenTheBackendSaysNo) {
    backend.setDefaultReply(StandInReply::json(Json{{"success", false}, {"desc", "The service is not available just now."}}));
    pressEveryButtonOnEveryPage();
}
