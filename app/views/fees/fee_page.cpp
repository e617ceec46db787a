#include "views/fees/fee_page.h"

#include <QRect>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "services/fees/fees_wire.h"
#include "widgets/buttons/k_button.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"

namespace FeePage {
QWidget *loadingView(int top) {
    auto *view = new QWidget;
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, top, 0, 0);
    auto *spinner = new LoadingIndicator(32, view);
    spinner->setAccessibleName(QStringLiteral("Loading"));
    layout->addWidget(spinner, 0, Qt::AlignHCenter | Qt::AlignTop);
    layout->addStretch();
    return view;
}

void showView(QStackedWidget *views, QWidget *loadingView, QWidget *errorView, QWidget *dataView, bool loadingFirst, bool failed) {
    if (loadingFirst)
        views->setCurrentWidget(loadingView);
    else if (failed)
        views->setCurrentWidget(errorView);
    else
        views->setCurrentWidget(dataView);
}

KButton *refreshButton(int width, const QString &objectName, std::function<void()> onTap) {
    // On the page's grey the blue icon read at 2.98:1; a darker shade of it reads at the 3:1 an icon needs.
    static const QColor ink = KitColors::darkenedToRead(QColor(0x32, 0x79, 0xB6), KitColors::pageBackground, 3.0);
    auto *reload = new KButton(QString(), {.onTap = std::move(onTap), .color = Qt::transparent, .textColor = ink,
                                           .width = width, .icon = MaterialIcons::refresh});
    reload->setObjectName(objectName);
    reload->setAccessibleName(QStringLiteral("Refresh"));
    reload->setToolTip(QStringLiteral("Refresh"));
    return reload;
}

void keepInView(QScrollArea *page, const QRect &area, int margin, int bottomInset) {
    // ensureVisible keeps the same margin above and below a point: the point is moved down by half
    // the inset and the margin grown by that half, so the area gets `margin` above it and
    // `margin` + `bottomInset` below it.
    const QPoint centre = area.center();
    const int half = bottomInset / 2;
    page->ensureVisible(centre.x(), centre.y() + half, 0, area.height() / 2 + margin + half);
}

void loadSoon(QWidget *page, std::function<void()> load) { QTimer::singleShot(0, page, std::move(load)); }

QCoro::Task<std::optional<Json>> readList(QCoro::Task<Json> call, QString loadedLine, QString errorPrefix) {
    std::optional<Json> reply;
    try {
        reply = co_await std::move(call);
        FeesWire::debug(loadedLine.arg(reply->is_array() ? reply->size() : 0));
    } catch (const std::exception &e) {
        FeesWire::debug(errorPrefix + QString::fromUtf8(e.what()));
    }
    co_return reply;
}
} // namespace FeePage
