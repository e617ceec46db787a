// The page tours' own helpers, where they wait on a page that a reply may send away.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <cstring>

#include "page_tour.h"

namespace page_tour_helpers_test {
// A page whose memory is kept and scribbled over when it is deleted: a look at it afterwards fails
// at once, where freed memory would often still read as an empty page.
class ScribbledPage : public QWidget {
public:
    static void *operator new(std::size_t size) { return ::operator new(size); }
    static void operator delete(void *p, std::size_t size) {
        std::memset(p, 0xA5, size);
        kept = p;
    }
    static inline void *kept = nullptr;
};

// The tour world on its own, before any page of it has been built.
class TourWorldTest : public page_tour::PageTourTest {};
} // namespace page_tour_helpers_test

using page_tour_helpers_test::TourWorldTest;

// A page replaced while its spinner is waited for (a finance dashboard giving way to the accounting
// setup wizard on a loaded machine) ends the wait, and nothing of it is read afterwards: the tour
// went on reading the deleted page's children and crashed.
TEST(PageTourHelpers, APageSentAwayWhileItSpinsEndsTheWaitForItsSpinners) {
    using page_tour_helpers_test::ScribbledPage;
    auto *page = new ScribbledPage;
    auto *spinner = new QProgressBar(page);
    spinner->setRange(0, 0);
    page->resize(200, 100);
    page->show();
    ASSERT_EQ(page_tour::waitingSpinners(page).size(), 1);
    const QPointer<QWidget> alive(page);
    QTimer::singleShot(30, page, [page] { page->deleteLater(); });
    EXPECT_EQ(page_tour::settledSpinners(page), QStringList());
    EXPECT_FALSE(alive);
    delete alive.data(); // the wait ran out first: not left for the next test
    ::operator delete(std::exchange(ScribbledPage::kept, nullptr));
}

// The tour world is set up as the program is by the time anyone can press a key: Enter presses the
// focused button, a plain one (a page's Options menu button) too, with no kit control built yet.
// Without it the tours' Enter on such buttons did nothing and what is behind them went unseen.
TEST_F(TourWorldTest, EnterPressesTheFocusedPlainButtonAsInTheProgram) {
    QToolButton button(&host);
    button.setFocusPolicy(Qt::StrongFocus);
    button.show();
    QSignalSpy pressed(&button, &QToolButton::clicked);
    host.activateWindow();
    ASSERT_TRUE(testutil::waitUntil([&] { return QApplication::activeWindow() == &host; }));
    button.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(button.hasFocus());
    QTest::keyClick(&button, Qt::Key_Return);
    EXPECT_EQ(pressed.count(), 1);
}
