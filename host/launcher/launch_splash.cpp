#include "launch_splash.h"

#include <QEvent>
#include <QImageReader>
#include <QPainter>

#include "views/home/splash_picture.h"

namespace launch_splash_detail {
// The logo, 80 by 80, drawn whole in the middle of its box. Read as PNG straight away: left to
// guess, Qt would load every image-format plug-in first.
class Logo : public QWidget {
public:
    explicit Logo(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("splashLogo"));
        setFixedSize(80, 80);
        QImageReader reader(QStringLiteral(":/quorvale/splash/logo.png"), "png");
        reader.setAutoDetectImageFormat(false);
        reader.setAutoTransform(true);
        m_logo = QPixmap::fromImageReader(&reader);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (m_logo.isNull())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        const QSizeF box = size();
        const QSizeF drawn = m_logo.deviceIndependentSize().scaled(box, Qt::KeepAspectRatio);
        const QRectF target(QPointF((box.width() - drawn.width()) / 2, (box.height() - drawn.height()) / 2), drawn);
        p.setClipRect(rect());
        p.drawPixmap(target, m_logo, QRectF(QPointF(0, 0), m_logo.size()));
    }

private:
    QPixmap m_logo;
};
} // namespace launch_splash_detail

LaunchSplash::LaunchSplash(QWidget *window) : QWidget(window) {
    using namespace launch_splash_detail;
    setObjectName(QStringLiteral("startupSplash"));
    // The language is not known before the settings are read: the start-up picture is in English.
    SplashPicture::build(this, new Logo(this), QStringLiteral("Loading application..."));
    if (window) {
        setGeometry(window->rect());
        window->installEventFilter(this);
    }
}

bool LaunchSplash::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Resize && watched == parent())
        setGeometry(static_cast<QWidget *>(watched)->rect());
    return false;
}

void LaunchSplash::paintEvent(QPaintEvent *) { SplashPicture::paintBackground(this); }
