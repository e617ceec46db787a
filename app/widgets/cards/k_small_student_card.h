#pragma once
// A compact card with the app's logo and a name that tilts in 3-D while it is long-pressed
// (only tilts: a long press runs nothing of the caller's). A short tap runs `onTap`.
#include <QColor>
#include <QWidget>
#include <functional>

class ClockTimer;
class QVariantAnimation;

class KSmallStudentCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;
    static constexpr int kAnimationMs = 300;

    KSmallStudentCard(const QColor &borderColor, std::function<void()> onTap, const QString &name, QWidget *parent = nullptr);

    bool isPressed() const { return m_pressed; }
    qreal angleX() const { return m_angleX; }
    qreal angleY() const { return m_angleY; }
    qreal animationValue() const;  // 0..1, linear
    qreal tilt() const;            // the eased value the drawing uses, 0 while not pressed
    qreal shadowOffset() const;    // 3 at rest, 8 pressed, animated between
    QString name() const { return m_name; }

    void onLongPressStart();
    void onLongPressEnd();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    void paintFlat(class QPainter &p, const QRectF &card) const;

    QColor m_border;
    std::function<void()> m_onTap;
    QString m_name;
    QVariantAnimation *m_anim = nullptr;
    ClockTimer *m_pressTimer = nullptr;
    bool m_pressed = false;
    bool m_inLongPress = false;
    qreal m_angleX = 0;
    qreal m_angleY = 0;
};
