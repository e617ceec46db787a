#include "splash_view.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "widgets/kit_env.h"
#include "widgets/safe_image.h"

namespace splash_view_detail {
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

// The white progress ring: 40 by 40 with a 2-pixel stroke.
class SplashRing : public QWidget {
public:
    explicit SplashRing(QWidget *parent) : QWidget(parent) {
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

} // namespace splash_view_detail

SplashView::SplashView(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SplashView"));
    auto *col = new QVBoxLayout(this);
    col->setSpacing(0);
    col->addStretch();
    col->addWidget(splash_view_detail::logoWidget(), 0, Qt::AlignHCenter);
    col->addSpacing(30);
    auto *name = splash_view_detail::whiteText(QStringLiteral("Quorvale"), 40, 100, QFont::Bold, this);
    QFont nf = name->font();
    nf.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    name->setFont(nf);
    col->addWidget(name);
    col->addSpacing(10);
    col->addWidget(splash_view_detail::whiteText(QStringLiteral("School Management System"), 18, 95, QFont::Normal, this));
    col->addSpacing(50);
    col->addWidget(new splash_view_detail::SplashRing(this), 0, Qt::AlignHCenter);
    col->addSpacing(20);
    auto *loading = splash_view_detail::whiteText(KitEnv::localized(QStringLiteral("Loading application..."), QStringLiteral("Laai toepassing..."),
                                                QStringLiteral("Kulayisha uhlelo...")),
                              16, 90, QFont::Normal, this);
    loading->setObjectName(QStringLiteral("splashLoadingText"));
    col->addWidget(loading);
    col->addSpacing(10);
    col->addWidget(splash_view_detail::whiteText(QStringLiteral("v1.9.62+434"), 14, 70, QFont::Light, this));
    col->addStretch();
}

void SplashView::paintEvent(QPaintEvent *) {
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

