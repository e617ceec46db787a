/*
 * Paints a whole card by hand (shadow, border, slanted logo, name) and tells a short tap from a
 * long press. A left press starts a timer; if it runs out first, the card tilts and the animation
 * starts, otherwise the release stops the timer and runs the tap. Animation steps just ask for a
 * repaint, and the painting reads the current value through animationValue() and tilt(). The
 * release after a long press flattens the card and plays the animation backwards.
 */
#include "widgets/cards/k_small_student_card.h"

#include "widgets/kit_accessibility.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTransform>
#include <QVariantAnimation>

#include "core/clock.h"
#include "widgets/safe_image.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"

namespace k_small_student_card_detail {
// The packed logo decoded at 120 x 120; null when it is not installed.
const QPixmap &logo() {
    // Decoded on first use and kept, a null result too. The pixmap is on the heap and is not
    // destroyed at exit, when the GUI application it needs may already be gone.
    static const QPixmap &px = *new QPixmap(SafeImage::loadAsset(QStringLiteral("assets/images/only_logo_trans.png"), QSize(120, 120)));
    return px;
}

QEasingCurve easeOut() {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return c;
}

// Perspective: the toolkit's rotation about X/Y projects from 1024 px, close to the 0.001 entry wanted.
} // namespace k_small_student_card_detail

KSmallStudentCard::KSmallStudentCard(const QColor &borderColor, std::function<void()> onTap, const QString &name, QWidget *parent)
    : QWidget(parent), m_border(borderColor), m_onTap(std::move(onTap)), m_name(name) {
    setObjectName(QStringLiteral("kSmallStudentCard"));
    // The whole card (its white ground, border, logo and blue name) keeps its true colours under
    // the dark-mode inversion.
    SafeImage::guard(this);
    setCursor(Qt::PointingHandCursor);
    // The name is painted; the keyboard and screen readers press the card as a tap does.
    setAccessibleName(m_name);
    KitAccessibility::setPressable(this, [this] {
        if (const auto tap = m_onTap)
            tap();
    });
    m_anim = new QVariantAnimation(this);
    m_anim->setDuration(kAnimationMs);
    m_anim->setStartValue(0.0);
    m_anim->setEndValue(1.0);
    m_anim->setEasingCurve(QEasingCurve::Linear);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this] { update(); });
    m_pressTimer = Clock::createTimer(this, kLongPressMs, true);
    connect(m_pressTimer, &ClockTimer::timeout, this, [this] {
        m_inLongPress = true;
        onLongPressStart();
    });
}

QSize KSmallStudentCard::sizeHint() const { return {300, 3 + 10 + 60 + 10 + 3 + 10}; }

qreal KSmallStudentCard::animationValue() const {
    // Zero until the first long press. A finished forward run stays at its end time, so a held
    // card keeps 1; a finished backward run stands at time 0 and gives 0.
    return m_anim->state() == QAbstractAnimation::Running || m_anim->currentTime() > 0 ? m_anim->currentValue().toReal() : 0.0;
}

qreal KSmallStudentCard::tilt() const {
    return m_pressed ? k_small_student_card_detail::easeOut().valueForProgress(animationValue()) : 0.0;
}

qreal KSmallStudentCard::shadowOffset() const { return 3 + 5 * animationValue(); }

void KSmallStudentCard::onLongPressStart() {
    m_pressed = true;
    m_angleX = 8;
    m_angleY = -8;
    m_anim->setDirection(QAbstractAnimation::Forward);
    // start() does nothing on a running animation, so a long press that comes while the card still
    // eases back must stop it first to begin again from 0.
    m_anim->stop();
    m_anim->start();
    update();
}

void KSmallStudentCard::onLongPressEnd() {
    // Flat at once; the border and shadow ease back.
    m_pressed = false;
    m_angleX = 0;
    m_angleY = 0;
    m_anim->setDirection(QAbstractAnimation::Backward);
    // A run still going just turns round: released 150 ms into the 300, it goes back from 0.5. A
    // finished one must be started, and with the direction already set it begins at the end.
    if (m_anim->state() != QAbstractAnimation::Running)
        m_anim->start();
    update();
}

void KSmallStudentCard::mousePressEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton)
        return;
    m_inLongPress = false;
    m_pressTimer->start();
}

void KSmallStudentCard::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton)
        return;
    m_pressTimer->stop();
    // A long press uses up its release wherever the pointer is, so the card flattens and no tap
    // runs.
    if (m_inLongPress) {
        m_inLongPress = false;
        onLongPressEnd();
        return;
    }
    if (rect().contains(e->position().toPoint()) && m_onTap)
        m_onTap();
}

void KSmallStudentCard::paintFlat(QPainter &p, const QRectF &card) const {
    using namespace k_small_student_card_detail;
    const qreal v = animationValue();
    // Shadow: 3 down / blur 5 at rest, 8 down / blur 15 pressed.
    const qreal dy = 3 + 5 * v, blur = 5 + 10 * v;
    for (int i = 3; i >= 1; --i) {
        // Three faint layers, the widest first, spread by 2.5, 1.7 and 0.8 px at rest and by 7.5,
        // 5 and 2.5 when pressed.
        const qreal grow = blur * i / 3.0 / 2.0;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 12));
        p.drawRoundedRect(card.translated(0, dy).adjusted(-grow, -grow, grow, grow), 12 + grow, 12 + grow);
    }
    p.setPen(QPen(m_border, 3));
    p.setBrush(Qt::white);
    p.drawRoundedRect(card.adjusted(1.5, 1.5, -1.5, -1.5), 12, 12);

    // The logo at a fixed slant.
    const QRectF logoBox(card.left() + 3 + 10, card.top() + (card.height() - 60) / 2, 60, 60);
    p.save();
    QTransform slant;
    // Moving the logo's centre to the origin and back makes it turn about its own middle. The
    // angles, -0.15 and 0.05 radians, become about -8.6 and 2.9 degrees, the unit rotate() takes.
    slant.translate(logoBox.center().x(), logoBox.center().y());
    slant.rotate(-0.15 * 180 / M_PI, Qt::YAxis);
    slant.rotate(0.05 * 180 / M_PI, Qt::XAxis);
    slant.translate(-logoBox.center().x(), -logoBox.center().y());
    // Combined with the transform already set, so the logo keeps the tilt of the whole card as
    // well.
    p.setTransform(slant, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 26));
    p.drawRoundedRect(logoBox.translated(2, 2), 8, 8);
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawRoundedRect(logoBox.translated(4, 6).adjusted(2, 2, -2, -2), 8, 8);
    QPainterPath clip;
    clip.addRoundedRect(logoBox, 8, 8);
    p.setClipPath(clip);
    const QPixmap &px = logo();
    if (!px.isNull()) {
        p.drawPixmap(logoBox, px, QRectF(px.rect()));
    } else {
        p.fillRect(logoBox, KitColors::lightBlue);
        p.setFont(MaterialIcons::font(36));
        p.setPen(KitColors::primary);
        p.drawText(logoBox, Qt::AlignCenter, MaterialIcons::glyph(MaterialIcons::school));
    }
    p.restore();

    p.setFont(KTextStyle{QString(), KitColors::primary, 16, 600}.font());
    p.setPen(KitColors::primary);
    // At the hinted width of 300 the card spans 4 to 296, the logo 17 to 77 and the name 97 to
    // 283, so a name wider than 186 px is cut.
    const QRectF textBox(logoBox.right() + 20, card.top(), card.right() - 13 - logoBox.right() - 20, card.height());
    p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(p.font()).elidedText(m_name, Qt::ElideRight, textBox.width()));
}

void KSmallStudentCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF card = QRectF(rect()).adjusted(4, 2, -4, -10);
    const qreal t = tilt();
    if (t > 0) {
        // Perspective tilt about the card's top left corner.
        QTransform tr;
        tr.rotate(m_angleX * t, Qt::XAxis);
        tr.rotate(m_angleY * t, Qt::YAxis);
        p.setTransform(tr);
    }
    paintFlat(p, card);
}
