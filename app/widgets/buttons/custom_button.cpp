#include "widgets/buttons/custom_button.h"
#include "widgets/kit_keyboard.h"

#include <QPainter>
#include <QTimerEvent>

CustomButton::CustomButton(const QString &text, std::function<void()> onPressed, QColor color, bool isLoading,
                           QWidget *parent)
    : QAbstractButton(parent), m_color(color) {
    KitKeyboard::ensureInstalled();
    setText(text);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this, onPressed = std::move(onPressed)] {
        if (!m_loading && onPressed)
            onPressed();
    });
    setLoading(isLoading);
}

void CustomButton::setLoading(bool loading) {
    m_loading = loading;
    if (loading && !m_timer)
        m_timer = startTimer(50);
    if (!loading && m_timer) {
        killTimer(m_timer);
        m_timer = 0;
    }
    update();
}

void CustomButton::timerEvent(QTimerEvent *e) {
    if (e->timerId() == m_timer) {
        m_angle = (m_angle + 30) % 360;
        update();
    }
}

QSize CustomButton::sizeHint() const {
    QFont f = font();
    f.setBold(true);
    return {QFontMetrics(f).horizontalAdvance(text()) + 48, 44};
}

void CustomButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(2, 1, -2, -3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawRoundedRect(box.translated(0, 2), 8, 8);
    p.setBrush(m_color);
    p.drawRoundedRect(box, 8, 8);
    if (m_loading) {
        const QRectF r(box.center().x() - 10, box.center().y() - 10, 20, 20);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        p.drawArc(r.adjusted(1, 1, -1, -1), -m_angle * 16, 270 * 16);
        return;
    }
    QFont f = font();
    f.setWeight(QFont::Bold);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, text());
}
