/*
 * Builds and paints the splash picture with plain Qt Widgets. build() stacks the logo, texts and
 * ring in one centred column on a widget the caller supplies, and paintBackground() is meant to be
 * called from that widget's own paint event. The ring keeps itself turning with a timer it owns,
 * so nobody has to drive it and it stops when the picture is destroyed.
 */
#include "views/home/splash_picture.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace splash_picture_detail {
QLabel *whiteText(const QString &text, int px, int alphaPercent, QFont::Weight weight, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText); // this library links Qt Widgets only, not the kit
    QFont f = l->font();
    f.setPixelSize(px);
    f.setWeight(weight);
    l->setFont(f);
    l->setAlignment(Qt::AlignCenter);
    // A style sheet takes alpha from 0 to 255, so the percentage is scaled in whole numbers: 95
    // gives 95 * 255 / 100 = 242.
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
            // Fifteen steps of 24 make a full turn, so one turn takes 750 ms; the modulo keeps the
            // angle below 360.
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
        // Qt counts arc angles in sixteenths of a degree, anticlockwise when positive, so the
        // minus sign turns the 270 degree arc clockwise. The 1 pixel inset keeps the 2 pixel
        // stroke inside the widget.
        p.drawArc(QRectF(rect()).adjusted(1, 1, -1, -1), -m_angle * 16, 270 * 16);
    }

private:
    int m_angle = 0;
};
} // namespace splash_picture_detail

void SplashPicture::build(QWidget *picture, QWidget *logo, const QString &loadingText) {
    using namespace splash_picture_detail;
    auto *col = new QVBoxLayout(picture);
    col->setSpacing(0);
    // This stretch and the equal one at the end share the spare height, which keeps the column in
    // the middle.
    col->addStretch();
    col->addWidget(logo, 0, Qt::AlignHCenter);
    col->addSpacing(30);
    auto *name = whiteText(QStringLiteral("Quorvale"), 40, 100, QFont::Bold, picture);
    QFont nf = name->font();
    nf.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    name->setFont(nf);
    col->addWidget(name);
    col->addSpacing(10);
    col->addWidget(whiteText(QStringLiteral("School Management System"), 18, 95, QFont::Normal, picture));
    col->addSpacing(50);
    col->addWidget(new Ring(picture), 0, Qt::AlignHCenter);
    col->addSpacing(20);
    auto *loading = whiteText(loadingText, 16, 90, QFont::Normal, picture);
    loading->setObjectName(QStringLiteral("splashLoadingText"));
    col->addWidget(loading);
    col->addSpacing(10);
    col->addWidget(whiteText(QStringLiteral("v1.9.62+434"), 14, 70, QFont::Light, picture));
    col->addStretch();
}

void SplashPicture::paintBackground(QWidget *picture) {
    QPainter p(picture);
    const QColor top = QColor::fromRgba(0xFF0175C2);
    p.fillRect(picture->rect(), top);
    QLinearGradient g(0, 0, 0, picture->height());
    g.setColorAt(0, top);
    QColor bottom = top;
    bottom.setAlphaF(0.8);
    g.setColorAt(1, bottom);
    p.fillRect(picture->rect(), g);
}
