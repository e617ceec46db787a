// Every page in a small window (800×600): nothing may need a larger window, no control may lie
// outside the page sideways where no scrolling reaches it, and no text may be cut short. With
// QUORVALE_PAGE_SHOTS set, pictures of every page at 800×600 and 1920×1080 go to /tmp/page_shots
// (or to the folder the variable names, when it is an absolute path).
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <iostream>

#include "page_tour.h"

namespace page_layout_test {
constexpr QSize kSmall{800, 600};
constexpr QSize kLarge{1920, 1080};

QString sizeText(QSize s) { return QString::number(s.width()) + QStringLiteral("×") + QString::number(s.height()); }

// The scroll area w lies in when that area can scroll sideways now, else null.
const QAbstractScrollArea *scrollsSideways(const QWidget *w, const QWidget *page) {
    for (const QWidget *p = w->parentWidget(); p && p != page; p = p->parentWidget()) {
        const auto *area = qobject_cast<const QAbstractScrollArea *>(p->parentWidget());
        if (area && area->viewport() == p && area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff &&
            area->horizontalScrollBar()->maximum() > 0)
            return area;
    }
    return nullptr;
}

// What would stop a person in a window of the page's current size, one line each.
QStringList layoutProblems(QWidget *page) {
    // Widgets a reply has just built are laid out on the event loop's next pass, before anyone
    // sees them; a layout that settles posts a request to the one around it.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QStringList out;
    const QSize room = page->size();
    const QSize least = page->minimumSizeHint().expandedTo(page->minimumSize());
    if (least.width() > room.width() || least.height() > room.height())
        out << QStringLiteral("the page needs at least ") + sizeText(least) + QStringLiteral(" (window ") + sizeText(room) +
                   QLatin1Char(')');
    const QList<QWidget *> all = page->findChildren<QWidget *>();
    for (QWidget *w : all) {
        if (auto *l = qobject_cast<QLabel *>(w); l && l->isVisible() && !l->text().isEmpty()) {
            const QSize needs = l->wordWrap() ? QSize(l->width(), l->heightForWidth(l->width())) : l->minimumSizeHint();
            if (l->width() < needs.width() || l->height() < needs.height())
                out << page_tour::describe(l) + QStringLiteral(" \"") + l->text().left(40) + QStringLiteral("\" is cut: ") +
                           sizeText(l->size()) + QStringLiteral(" shown, ") + sizeText(needs) + QStringLiteral(" needed");
        }
        if (!w->isVisible() || !page_tour::isControl(w) || page_tour::partOfAControl(w) || scrollsSideways(w, page))
            continue;
        // The part of the page's width each ancestor leaves visible.
        const int left = w->mapTo(page, QPoint(0, 0)).x();
        const int right = left + w->width();
        int shownLeft = 0, shownRight = room.width();
        for (const QWidget *p = w->parentWidget(); p && p != page; p = p->parentWidget()) {
            const int x = p->mapTo(page, QPoint(0, 0)).x();
            shownLeft = std::max(shownLeft, x);
            shownRight = std::min(shownRight, x + p->width());
        }
        if (left < shownLeft || right > shownRight)
            out << page_tour::describe(w) + QStringLiteral(" spans x ") + QString::number(left) + QStringLiteral("–") +
                       QString::number(right) + QStringLiteral(", visible x ") + QString::number(shownLeft) +
                       QStringLiteral("–") + QString::number(shownRight);
    }
    return out;
}

// Lets the host take a new size and its pages lay themselves out again.
void resizeHost(QWidget &host, QSize size) {
    host.resize(size);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

QString shotsFolder() {
    const QString v = qEnvironmentVariable("QUORVALE_PAGE_SHOTS");
    if (v.isEmpty())
        return {};
    const QString dir = v.startsWith(QLatin1Char('/')) ? v : QStringLiteral("/tmp/page_shots");
    QDir().mkpath(dir);
    return dir;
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
    const QString shots = shotsFolder();
    QStringList offenders;
    QElapsedTimer clock;
    clock.start();
    const Tour tour = visitEveryPage([&](const QString &label, QWidget *page) {
        ASSERT_EQ(page->size(), kSmall) << label.toStdString();
        QStringList problems = layoutProblems(page);
        if (!problems.isEmpty()) { // a reply may be rebuilding the page just now: what stays is what a person sees
            testutil::waitUntil([] { return false; }, 100);
            problems = layoutProblems(page);
        }
        for (const QString &o : problems)
            offenders << label + QStringLiteral(": ") + o;
        if (shots.isEmpty())
            return;
        host.grab().save(shots + QLatin1Char('/') + shotName(label, kSmall));
        resizeHost(host, kLarge);
        host.grab().save(shots + QLatin1Char('/') + shotName(label, kLarge));
        resizeHost(host, kSmall);
    });
    std::cout << "Pages laid out: " << tour.visited << " in " << clock.elapsed() << " ms\n";
    EXPECT_GT(tour.visited, 100);
    EXPECT_EQ(tour.notVisited.join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_EQ(offenders.join(QLatin1Char('\n')).toStdString(), "");
}
