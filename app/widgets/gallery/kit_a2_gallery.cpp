// Gallery sections for the shrinking header and the safe and lazy images.
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "widgets/builders/collapsed_app_bar_with_tabs.h"
#include "widgets/builders/floating_custom_app_bar.h"
#include "widgets/builders/k_tab_controller.h"
#include "widgets/custom_snack_bar.h"
#include "widgets/gallery/kit_gallery.h"
#include "widgets/lazy_load_image.h"
#include "widgets/safe_image.h"
#include "widgets/style/app_style.h"

namespace kit_a2_gallery_detail {
// Counts from 1, so the rows read "Home item 1" to "Home item 30". That is long enough to scroll,
// which the shrinking header needs. The list has no parent yet; whoever places it takes it over.
QWidget *sampleList(const QString &prefix) {
    auto *list = new QListWidget;
    list->setAccessibleName(prefix + QStringLiteral(" items"));
    for (int i = 1; i <= 30; ++i)
        list->addItem(QStringLiteral("%1 item %2").arg(prefix).arg(i));
    return list;
}

// The labels are created without a parent and pass to w when its layout takes them. Both use white
// text, so the header needs a dark colour behind it; the caller passes materialBlue to the bar.
QWidget *expandedHeader() {
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(16, 8, 16, 8);
    auto *title = new QLabel(QStringLiteral("Books and media"));
    KTextStyle{QString(), KitColors::white, 20, 500}.applyTo(title);
    auto *line = new QLabel(QStringLiteral("Scroll the list to shrink this header"));
    KTextStyle{QString(), KitColors::withAlpha(KitColors::white, 0.7), 12, 400}.applyTo(line);
    l->addWidget(title);
    l->addWidget(line);
    l->addStretch(1);
    return w;
}
} // namespace kit_a2_gallery_detail

void registerKitA2Gallery() {
    using namespace kit_a2_gallery_detail;
    KitGallery::addSection(QStringLiteral("Floating and collapsed headers"), [] {
        auto *holder = new QWidget;
        // A fixed height gives the lists inside less room than their 30 rows, so there is
        // something to scroll.
        holder->setFixedHeight(360);
        auto *lay = new QVBoxLayout(holder);
        lay->setContentsMargins(0, 0, 0, 0);
        // The 3 has to agree with the number of entries in tabs below. The holder is the
        // controller's parent, so the two are destroyed together.
        auto *tc = new KTabController(3, 0, holder);
        const QList<KTabEntry> tabs{{QStringLiteral("Home"), sampleList(QStringLiteral("Home"))},
                                    {QStringLiteral("Features"), sampleList(QStringLiteral("Feature"))},
                                    {QStringLiteral("Settings"), sampleList(QStringLiteral("Setting"))}};
        auto *collapsed = new CollapsedAppBarWithTabs(tc, tabs, [] { CustomSnackBar::showInfo(QStringLiteral("Menu tapped")); });
        // The collapsed bar and the tab view get the same controller and the same tabs, which
        // keeps the chosen tab in step between them.
        lay->addWidget(new FloatingCustomAppBar(121, 48, expandedHeader(), collapsed, wrapTabBarViewForNestedScroll(tc, tabs),
                                                KitColors::materialBlue));
        return holder;
    });
    KitGallery::addSection(QStringLiteral("Safe and lazy images"), [] {
        auto *row = new QWidget;
        auto *l = new QHBoxLayout(row);
        l->addWidget(SafeImage::asset(QStringLiteral("assets/images/missing.png"), {.width = 80, .height = 80}));
        // The request goes to the local machine, so showing this sample contacts no outside host.
        l->addWidget(SafeImage::network(QStringLiteral("http://127.0.0.1:9/none.png"), {.width = 80, .height = 80}));
        l->addWidget(new LazyLoadImage(QString()));
        l->addStretch(1);
        return row;
    });
}
