#pragma once
// A corner button that fans out a small set of action buttons. It fills the area its parent
// gives it; the buttons fan from its top-right corner, the first to the left, the last straight
// down, over 250 ms.
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QGraphicsOpacityEffect;
class QVariantAnimation;

class KExpandableFabClass : public QWidget {
    Q_OBJECT
public:
    KExpandableFabClass(double distance, QList<QWidget *> children, QWidget *parent = nullptr);
    // How far in from its right edge the closed fan's open button reaches, and how far down:
    // what lies under the fan's corner keeps clear of this.
    static constexpr int kCornerWidth = 65;
    static constexpr int kCornerHeight = 48;

    bool isOpen() const { return m_open; }
    double progress() const { return m_progress; }
    void toggle();
    // Where child i stands, relative to the top-right corner, when fully open: (left, down).
    QPointF fanOffset(int i) const;
    // The direction of child i in degrees (0 = left of the corner, 90 = straight down).
    double directionOf(int i) const;
    QAbstractButton *openButton() const { return m_openBtn; }
    QAbstractButton *closeButton() const { return m_closeBtn; }
    const QList<QWidget *> &fanned() const { return m_children; }

protected:
    void resizeEvent(QResizeEvent *) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void setProgress(double p);
    void layoutChildren();

    double m_distance;
    QList<QWidget *> m_children;
    QList<QGraphicsOpacityEffect *> m_effects;
    QAbstractButton *m_openBtn = nullptr;
    QAbstractButton *m_closeBtn = nullptr;
    QGraphicsOpacityEffect *m_openEffect = nullptr;
    Qt::FocusPolicy m_openFocus = Qt::TabFocus; // the open button's own, while the fan is closed
    QVariantAnimation *m_anim = nullptr;
    bool m_open = false;
    double m_progress = 0;
};
