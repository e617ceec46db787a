#pragma once
// A page that is its app bar: the bar, with the page's content among its options' children,
// filling the page edge to edge.
#include <QString>

#include "widgets/builders/custom_app_bar.h"

namespace AppBarPage {
CustomAppBar *fill(QWidget *page, const QString &title, CustomAppBarOptions options);
// The bar over one content widget.
CustomAppBar *fill(QWidget *page, const QString &title, QWidget *content);
} // namespace AppBarPage
