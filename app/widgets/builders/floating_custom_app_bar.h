#pragma once
// A page whose tall header gives way to a slim pinned bar while the content scrolls up: the header
// shrinks from the expanded to the collapsed height and cross-fades between the two header parts;
// the body scrolls under it. Scrolling up first shrinks the header, then scrolls the body; scrolling
// down first brings the body back to its top, then grows the header again.
#include <QColor>
#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;

// The header's layout description: extents, the two header parts and the fill colour.
struct ShrinkingAppBarDelegate {
    qreal minExtent = 0; // collapsed height
    qreal maxExtent = 0; // expanded height
    QWidget *expanded = nullptr;
    QWidget *collapsed = nullptr;
    QColor color;

    // Progress of the collapse for a shrink offset: 0 expanded, 1 collapsed.
    qreal progressFor(qreal shrinkOffset) const;
    // A new description replaces an old one with a redraw only when something drawn differs.
    bool shouldRebuild(const ShrinkingAppBarDelegate &old) const;
};

// The pinned header: both parts stacked on the colour, each faded in its own layer.
class ShrinkingAppBarHeader : public QWidget {
    Q_OBJECT
public:
    explicit ShrinkingAppBarHeader(const ShrinkingAppBarDelegate &delegate, QWidget *parent = nullptr);

    const ShrinkingAppBarDelegate &delegate() const { return m_d; }
    // Replaces the description; returns whether the header was redrawn.
    bool setDelegate(const ShrinkingAppBarDelegate &delegate);
    void setShrinkOffset(qreal s);
    qreal progress() const { return m_t; }
    qreal expandedOpacity() const;
    qreal collapsedOpacity() const;
    // Whether each part takes taps at the current progress.
    bool expandedTakesTaps() const;
    bool collapsedTakesTaps() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void adopt(QWidget *part, QGraphicsOpacityEffect *&effect);
    void apply();

    ShrinkingAppBarDelegate m_d;
    QGraphicsOpacityEffect *m_expandedFx = nullptr;
    QGraphicsOpacityEffect *m_collapsedFx = nullptr;
    qreal m_shrink = 0;
    qreal m_t = 0;
};

class FloatingCustomAppBar : public QWidget {
    Q_OBJECT
public:
    FloatingCustomAppBar(qreal expandedHeight, qreal collapsedHeight, QWidget *expandedHeader, QWidget *collapsedHeader,
                         QWidget *body, const QColor &color, QWidget *parent = nullptr);

    ShrinkingAppBarHeader *header() const { return m_header; }
    QWidget *body() const { return m_body; }
    // How far the header has been pushed up, 0 to expanded - collapsed height.
    qreal shrinkOffset() const { return m_shrink; }
    void setShrinkOffset(qreal s);
    qreal shrinkRange() const;
    int headerHeight() const;

protected:
    void resizeEvent(QResizeEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutParts();
    void watch(QWidget *w);
    bool handleWheel(QWidget *target, qreal dy);

    ShrinkingAppBarHeader *m_header = nullptr;
    QPointer<QWidget> m_body;
    qreal m_shrink = 0;
};
