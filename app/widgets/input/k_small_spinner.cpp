/*
 * Draws a 270-degree arc and turns it 30 degrees every 60 ms, a full turn in 720 ms. The timer
 * runs only from a show event to the next hide event, so a hidden spinner does not tick.
 */
#include "widgets/input/k_small_spinner.h"

#include "widgets/kit_accessibility.h"

#include <QPainter>
#include <QTimer>

#include "widgets/style/app_style.h"

KSmallSpinner::KSmallSpinner(int size, const QColor &color, QWidget *parent)
    : QWidget(parent), m_color(color.isValid() ? color : KitColors::primary), m_timer(new QTimer(this)) {
    setFixedSize(size, size);
    // Painted: read as a progress bar named "Loading".
    KitAccessibility::setRole(this, QAccessible::ProgressBar);
    setAccessibleName(QStringLiteral("Loading"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer->setInterval(60);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void KSmallSpinner::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = qMax<qreal>(2, width() / 8.0);
    QPen pen(m_color, stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // The pen is centred on the arc, so the inset keeps it from being clipped: size 16 gives
    // stroke 2 and a 12-px arc box.
    const QRectF r = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    // Angles are in sixteenths of a degree, counter-clockwise; the minus turns it clockwise.
    p.drawArc(r, -m_angle * 16, 270 * 16);
}

void KSmallSpinner::showEvent(QShowEvent *) { m_timer->start(); }
void KSmallSpinner::hideEvent(QHideEvent *) { m_timer->stop(); }
