// Every page of the route table, opened the way the program opens it (by name, through the
// navigator, its binding run) for a signed-in staff member of a selected school: each control a
// person can press or type into that a screen reader would reach without a name is listed, with
// what the shared audit finds (an icon read out, a tappable part the keyboard cannot reach, a
// container in the Tab order), and the controls said alike.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <iostream>

#include "accessibility_audit.h"
#include "page_tour.h"

namespace page_accessibility_test {
class PageAccessibilityTest : public page_tour::PageTourTest {};
} // namespace page_accessibility_test

using namespace page_accessibility_test;

TEST_F(PageAccessibilityTest, EveryControlOfEveryPageHasAName) {
    QStringList offenders;
    QElapsedTimer clock;
    clock.start();
    const Tour tour = visitEveryPage([&](const QString &label, QWidget *page) {
        for (const QString &o : page_tour::unnamedControls(page))
            offenders << label + QStringLiteral(": ") + o;
        for (const QString &o : testutil::accessibilityProblems(page))
            offenders << label + QStringLiteral(" (audit): ") + o;
        for (const QString &o : testutil::alikeNamedControls(page))
            offenders << label + QStringLiteral(" (said alike): ") + o;
    });
    std::cout << "Pages audited: " << tour.visited << " in " << clock.elapsed() << " ms; skipped: "
              << std::size(page_tour::kSkipped) << "\n";
    EXPECT_GT(tour.visited, 100);
    EXPECT_EQ(tour.notVisited.join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_EQ(offenders.join(QLatin1Char('\n')).toStdString(), "");
}
