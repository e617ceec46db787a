#include "splash_view.h"

#include <QLabel>

#include "views/home/splash_picture.h"
#include "widgets/kit_env.h"
#include "widgets/safe_image.h"
#include "widgets/utils/relabel_on_language.h"

namespace splash_view_detail {
// The logo in true colours, or a white rounded box with a school glyph when it cannot be shown.
QWidget *logoWidget() {
    SafeImageOptions o;
    o.width = 80;
    o.height = 80;
    o.fit = Qt::KeepAspectRatio;
    o.errorBuilder = [](const QString &) -> QWidget * {
        auto *box = new QLabel;
        box->setObjectName(QStringLiteral("splashLogoFallback"));
        box->setAlignment(Qt::AlignCenter);
        box->setStyleSheet(QStringLiteral("background: white; border-radius: 10px; color: #0175C2;"));
        box->setFont(KitIcons::font(50));
        box->setText(QString(QChar(0xe80c))); // school
        return box;
    };
    auto *logo = SafeImage::asset(QStringLiteral("assets/images/only_logo.png"), o);
    logo->setObjectName(QStringLiteral("splashLogo"));
    return logo;
}

QString loadingText() {
    return KitEnv::localized(QStringLiteral("Loading application..."), QStringLiteral("Laai toepassing..."),
                             QStringLiteral("Kulayisha uhlelo..."));
}
} // namespace splash_view_detail

SplashView::SplashView(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SplashView"));
    SplashPicture::build(this, splash_view_detail::logoWidget(), splash_view_detail::loadingText());
    // The stored language is applied while the splash is up: its loading line follows.
    if (auto *loading = findChild<QLabel *>(QStringLiteral("splashLoadingText")))
        relabelOnLanguageChange(loading, [loading] { loading->setText(splash_view_detail::loadingText()); });
}

void SplashView::paintEvent(QPaintEvent *) { SplashPicture::paintBackground(this); }
