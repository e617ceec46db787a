#pragma once
// Where a part of a page stands across the page's width: in a wide window the page's centred
// column (at most 1200 px, as far from either side), in a small one the whole width.
#include <QPoint>
#include <QWidget>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "test_util.h"

namespace testutil {
constexpr int kPageColumnWidth = 1200;

// The page shown at `width` (1080 high) and drawn.
inline void showAtWidth(QWidget *page, int width) {
    page->resize(width, 1080);
    page->show();
    drainEvents();
}

// `part` is no wider than the page column and stands as far from the page's left as from its
// right (within 40 px).
inline ::testing::AssertionResult standsInPageColumn(const QWidget *page, const QWidget *part) {
    const int width = page->width();
    const int left = part->mapTo(page, QPoint(0, 0)).x(), right = width - left - part->width();
    const std::string at = " (" + part->objectName().toStdString() + " in a page " + std::to_string(width) + " px wide)";
    if (part->width() > kPageColumnWidth)
        return ::testing::AssertionFailure() << part->width() << " px wide" << at;
    if (std::abs(left - right) > 40)
        return ::testing::AssertionFailure() << left << " px from the left, " << right << " px from the right" << at;
    return ::testing::AssertionSuccess();
}
} // namespace testutil
