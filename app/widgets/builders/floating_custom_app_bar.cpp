#include "widgets/builders/floating_custom_app_bar.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QChildEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

namespace floating_custom_app_bar_detail {
// Pixels scrolled by one wheel notch without a pixel delta (lines per notch x 20).
qreal wheelPixels(const QWheelEvent *e) {
    if (!e->pixelDelta().isNull())
        return e->pixelDelta().y();
    return e->angleDelta().y() / 120.0 * QApplication::wheelScrollLines() * 20;
}

// The scroll area whose viewport `w` is, or null.
QAbstractScrollArea *areaOfViewport(QObject *w) {
    auto *area = qobject_cast<QAbstractScrollArea *>(w ? w->parent() : nullptr);
    return area && area->viewport() == w ? area : nullptr;
}
} // namespace floating_custom_app_bar_detail


qreal ShrinkingAppBarDelegate::progressFor(qreal shrinkOffset) const {
    const qreal range = maxExtent - minExtent;
    // Equal extents never shrink: the expanded part stays (and no division by zero).
    if (range <= 0)
        return 0;
    return std::clamp(shrinkOffset / range, 0.0, 1.0);
}

bool ShrinkingAppBarDelegate::shouldRebuild(const ShrinkingAppBarDelegate &old) const {
    return maxExtent != old.maxExtent || minExtent != old.minExtent || expanded != old.expanded ||
           collapsed != old.collapsed || color != old.color;
}

ShrinkingAppBarHeader::ShrinkingAppBarHeader(const ShrinkingAppBarDelegate &delegate, QWidget *parent)
    : QWidget(parent), m_d(delegate) {
    setObjectName(QStringLiteral("shrinkingAppBarHeader"));
    adopt(m_d.expanded, m_expandedFx);
    adopt(m_d.collapsed, m_collapsedFx);
    apply();
}

void ShrinkingAppBarHeader::adopt(QWidget *part, QGraphicsOpacityEffect *&effect) {
    effect = nullptr;
    if (!part)
        return;
    part->setParent(this);
    // The effect renders the part once into its own layer; changing the opacity only blends it.
    effect = new QGraphicsOpacityEffect(part);
    part->setGraphicsEffect(effect);
    part->setGeometry(rect());
    part->show();
}

bool ShrinkingAppBarHeader::setDelegate(const ShrinkingAppBarDelegate &delegate) {
    if (!delegate.shouldRebuild(m_d))
        return false;
    const ShrinkingAppBarDelegate old = m_d;
    m_d = delegate;
    if (old.expanded != m_d.expanded) {
        delete old.expanded;
        adopt(m_d.expanded, m_expandedFx);
    }
    if (old.collapsed != m_d.collapsed) {
        delete old.collapsed;
        adopt(m_d.collapsed, m_collapsedFx);
    }
    if (m_d.collapsed)
        m_d.collapsed->raise();
    apply();
    update();
    return true;
}

void ShrinkingAppBarHeader::setShrinkOffset(qreal s) {
    m_shrink = s;
    apply();
}

qreal ShrinkingAppBarHeader::expandedOpacity() const { return 1 - m_t; }
qreal ShrinkingAppBarHeader::collapsedOpacity() const { return m_t; }
bool ShrinkingAppBarHeader::expandedTakesTaps() const { return m_t <= 0.5; }
bool ShrinkingAppBarHeader::collapsedTakesTaps() const { return m_t >= 0.5; }

void ShrinkingAppBarHeader::apply() {
    m_t = m_d.progressFor(m_shrink);
    if (m_d.expanded) {
        m_expandedFx->setOpacity(expandedOpacity());
        m_d.expanded->setAttribute(Qt::WA_TransparentForMouseEvents, !expandedTakesTaps());
    }
    if (m_d.collapsed) {
        m_collapsedFx->setOpacity(collapsedOpacity());
        m_d.collapsed->setAttribute(Qt::WA_TransparentForMouseEvents, !collapsedTakesTaps());
    }
}

void ShrinkingAppBarHeader::resizeEvent(QResizeEvent *) {
    for (QWidget *part : {m_d.expanded, m_d.collapsed})
        if (part)
            part->setGeometry(rect());
}

void ShrinkingAppBarHeader::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), m_d.color);
}

FloatingCustomAppBar::FloatingCustomAppBar(qreal expandedHeight, qreal collapsedHeight, QWidget *expandedHeader,
                                           QWidget *collapsedHeader, QWidget *body, const QColor &color, QWidget *parent)
    : QWidget(parent), m_body(body) {
    setObjectName(QStringLiteral("floatingCustomAppBar"));
    // A collapsed height above the expanded one would make the header grow while it "shrinks".
    const qreal minExtent = std::max<qreal>(0, collapsedHeight);
    const qreal maxExtent = std::max(minExtent, expandedHeight);
    // The body first, so the header stays above it.
    if (m_body) {
        m_body->setParent(this);
        m_body->show();
        watch(m_body);
    }
    m_header = new ShrinkingAppBarHeader({minExtent, maxExtent, expandedHeader, collapsedHeader, color}, this);
    m_header->show();
    layoutParts();
}

qreal FloatingCustomAppBar::shrinkRange() const {
    return m_header->delegate().maxExtent - m_header->delegate().minExtent;
}

int FloatingCustomAppBar::headerHeight() const { return qRound(m_header->delegate().maxExtent - m_shrink); }

void FloatingCustomAppBar::setShrinkOffset(qreal s) {
    s = std::clamp<qreal>(s, 0, std::max<qreal>(0, shrinkRange()));
    if (s == m_shrink)
        return;
    m_shrink = s;
    m_header->setShrinkOffset(s);
    layoutParts();
}

void FloatingCustomAppBar::layoutParts() {
    const int h = headerHeight();
    m_header->setGeometry(0, 0, width(), h);
    if (m_body)
        m_body->setGeometry(0, h, width(), std::max(0, height() - h));
}

void FloatingCustomAppBar::resizeEvent(QResizeEvent *) { layoutParts(); }

void FloatingCustomAppBar::watch(QWidget *w) {
    w->installEventFilter(this);
    for (QWidget *child : w->findChildren<QWidget *>())
        child->installEventFilter(this);
}

bool FloatingCustomAppBar::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::ChildAdded) {
        // Pages built later (lazy tabs, lists filled on arrival) join the nested scrolling.
        auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child());
        if (child)
            watch(child);
        return false;
    }
    if (event->type() != QEvent::Wheel)
        return false;
    auto *target = qobject_cast<QWidget *>(watched);
    // Decide at the innermost scroll area's viewport, or at the body for what no list took.
    if (!target || (target != m_body && !floating_custom_app_bar_detail::areaOfViewport(target)))
        return false;
    auto *wheel = static_cast<QWheelEvent *>(event);
    if (wheel->angleDelta().y() == 0 && wheel->pixelDelta().y() == 0)
        return false;
    return handleWheel(target, floating_custom_app_bar_detail::wheelPixels(wheel));
}

bool FloatingCustomAppBar::handleWheel(QWidget *target, qreal dy) {
    if (dy < 0) {
        // Content moving up: the header shrinks first.
        if (m_shrink >= shrinkRange())
            return false;
        setShrinkOffset(m_shrink - dy);
        return true;
    }
    // Content moving down: every list between the pointer and the body must be at its top first.
    if (m_shrink <= 0)
        return false;
    for (QWidget *w = target; w && w != this; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w)) {
            const QScrollBar *bar = area->verticalScrollBar();
            if (bar && bar->value() > bar->minimum())
                return false;
        }
    }
    setShrinkOffset(m_shrink - dy);
    return true;
}
