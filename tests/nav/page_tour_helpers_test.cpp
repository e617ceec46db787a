// The page tours' own helpers, where they wait on a page that a reply may send away.
#include <gtest/gtest.h>

#include <QPointer>
#include <QProgressBar>
#include <QTimer>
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
} // namespace page_tour_helpers_test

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
