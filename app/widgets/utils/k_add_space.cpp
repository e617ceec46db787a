/*
 * Makes fixed-size blank widgets that let mouse events through to what lies beneath them and
 * belong to `parent` when one is given.
 */
#include "widgets/utils/k_add_space.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

namespace k_add_space_detail {
QWidget *spacer(int width, int height, QWidget *parent) {
    auto *w = new QWidget(parent);
    w->setObjectName(QStringLiteral("kAddSpace"));
    w->setFixedSize(width, height);
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    return w;
}
// Rounds to the nearest pixel and stops at 0: 0.3 gives 2, 1.5 gives 12, -1 gives 0.
int gridPixels(double factor) { return std::max(0, int(std::lround(factor * 8.0))); }
} // namespace k_add_space_detail

QWidget *kAddSpace(double factor, QWidget *parent) {
    const int side = k_add_space_detail::gridPixels(factor);
    return k_add_space_detail::spacer(side, side, parent);
}

QWidget *kAddHorizontalSpace(double factor, QWidget *parent) {
    return k_add_space_detail::spacer(k_add_space_detail::gridPixels(factor), 0, parent);
}
