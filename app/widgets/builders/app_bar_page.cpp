/*
 * Makes a CustomAppBar the only item in a page's margin-free layout; the page must not have a
 * layout yet, and the content overload wraps its widget as the options' only child.
 */
#include "widgets/builders/app_bar_page.h"

#include <QVBoxLayout>

namespace AppBarPage {
CustomAppBar *fill(QWidget *page, const QString &title, CustomAppBarOptions options) {
    auto *frame = new CustomAppBar(title, std::move(options), page);
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    return frame;
}

CustomAppBar *fill(QWidget *page, const QString &title, QWidget *content) {
    CustomAppBarOptions o;
    o.children = QList<QWidget *>{content};
    return fill(page, title, std::move(o));
}
} // namespace AppBarPage
