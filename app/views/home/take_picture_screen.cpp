/*
 * Shows a fixed notice with a desktop glyph under a "Camera" app bar, and registers the page as a
 * route. The route creates it without a callback; one passed in directly is only stored.
 */
#include "take_picture_screen.h"

#include <QLabel>
#include <QVBoxLayout>

#include "routes/page_registry.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/style/material_icons.h"

namespace take_picture_screen_detail {
const PageRegistry::Add page(QStringLiteral("/TakePictureScreen"), [](const RouteCtx &) { return new TakePictureScreen(); });
} // namespace take_picture_screen_detail

const QString TakePictureScreen::text = QStringLiteral("Camera is not available on desktop");

TakePictureScreen::TakePictureScreen(std::function<void(const QByteArray &)> onImageCaptured, QWidget *parent)
    : QWidget(parent), m_onImageCaptured(std::move(onImageCaptured)) {
    setObjectName(QStringLiteral("takePictureScreen"));
    // Created without a parent because it is handed to the app bar through its options; the glyph
    // and label are children of this widget and move with it.
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    auto *glyph = MaterialIcons::label(MaterialIcons::byName(QStringLiteral("desktop_windows")), 64, QColor(Qt::gray), body);
    glyph->setAlignment(Qt::AlignCenter);
    col->addWidget(glyph, 0, Qt::AlignHCenter);
    auto *label = new QLabel(text, body);
    label->setObjectName(QStringLiteral("cameraUnavailable"));
    QFont f = label->font();
    f.setPointSize(18);
    label->setFont(f);
    label->setAlignment(Qt::AlignCenter);
    col->addWidget(label, 0, Qt::AlignHCenter);
    CustomAppBarOptions o;
    o.children = QList<QWidget *>{body};
    o.alignBody = Qt::AlignCenter; // in the middle of the page, below the bar
    auto *outer = new QVBoxLayout(this);
    // Without margins the app bar reaches the edges of the page, since the bar also carries the
    // body.
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new CustomAppBar(QStringLiteral("Camera"), std::move(o), this));
}
