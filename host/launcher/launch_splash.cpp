#include "launch_splash.h"

#include <QEvent>
#include <QImageReader>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace launch_splash_detail {
QLabel *whiteText(const QString &text, int px, int alphaPercent, QFont::Weight weight, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setWeight(weight);
    l->setFont(f);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("color: rgba(255,255,255,%1); background: transparent;").arg(alphaPercent * 255 / 100));
    return l;
}

// The white progress ring: 40 by 40 with a 2-pixel stroke, turning 24 degrees every 50 ms.
class Ring : public QWidget {
public:
    explicit Ring(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("splashProgress"));
        setFixedSize(40, 40);
        auto *timer = new QTimer(this);
        timer->setInterval(50);
        QObject::connect(timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 24) % 360;
            update();
        });
        timer->start();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(Qt::white, 2);
        pen.setCapStyle(Qt::SquareCap);
        p.setPen(pen);
        p.drawArc(QRectF(rect()).adjusted(1, 1, -1, -1), -m_angle * 16, 270 * 16);
    }

private:
    int m_angle = 0;
};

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
    auto *col = new QVBoxLayout(this);
    col->setSpacing(0);
    col->addStretch();
    col->addWidget(new Logo(this), 0, Qt::AlignHCenter);
    col->addSpacing(30);
    auto *name = whiteText(QStringLiteral("Quorvale"), 40, 100, QFont::Bold, this);
    QFont nf = name->font();
    nf.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    name->setFont(nf);
    col->addWidget(name);
    col->addSpacing(10);
    col->addWidget(whiteText(QStringLiteral("School Management System"), 18, 95, QFont::Normal, this));
    col->addSpacing(50);
    col->addWidget(new Ring(this), 0, Qt::AlignHCenter);
    col->addSpacing(20);
    // The language is not known before the settings are read: the start-up picture is in English.
    auto *loading = whiteText(QStringLiteral("Loading application..."), 16, 90, QFont::Normal, this);
    loading->setObjectName(QStringLiteral("splashLoadingText"));
    col->addWidget(loading);
    col->addSpacing(10);
    col->addWidget(whiteText(QStringLiteral("v1.9.62+434"), 14, 70, QFont::Light, this));
    col->addStretch();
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

void LaunchSplash::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QColor top = QColor::fromRgba(0xFF0175C2);
    p.fillRect(rect(), top);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, top);
    QColor bottom = top;
    bottom.setAlphaF(0.8);
    g.setColorAt(1, bottom);
    p.fillRect(rect(), g);
}
