#include "page_stack.h"

#include "ui/focus_order.h"

#include <QGraphicsOpacityEffect>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleHints>
#include <QVariantAnimation>

namespace page_stack_detail {
constexpr const char *kPassedAtOpening = "overlayPassedAtOpening";
// The last mouse press anywhere in the application: a frame opened by a press's click knows it.
OverlayFrame::Press &lastPress() {
    static OverlayFrame::Press p;
    return p;
}
class PressWatch : public QObject {
public:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto *m = static_cast<QMouseEvent *>(event);
            lastPress() = {true, m->timestamp(), m->globalPosition()};
        }
        return false;
    }
};
void watchPresses() {
    static QPointer<QObject> watch;
    if (watch || !qApp)
        return;
    watch = new PressWatch;
    watch->setParent(qApp);
    qApp->installEventFilter(watch);
}
} // namespace page_stack_detail

OverlayFrame::OverlayFrame(Kind kind, QWidget *content, QColor barrier, bool dismissible, bool fullHeight, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_content(content), m_barrier(barrier), m_dismissible(dismissible),
      m_fullHeight(fullHeight) {
    setObjectName(kind == Kind::Dialog ? QStringLiteral("navDialog") : QStringLiteral("navSheet"));
    page_stack_detail::watchPresses();
    m_opening = page_stack_detail::lastPress();
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    // The window's own focus: the application has none while the window is not the active one.
    m_returnFocus = parent ? parent->window()->focusWidget() : QApplication::focusWidget();
    if (content) {
        // The control the content gave the focus to while it was built (Qt forgets it on the move
        // into the frame): the frame's first focus goes there.
        m_firstFocus = content->focusWidget();
        content->setParent(this);
        if (!content->autoFillBackground() && content->styleSheet().isEmpty())
            content->setAutoFillBackground(true);
        content->show();
    }
}

bool OverlayFrame::event(QEvent *e) {
    // The content's size hint changed after it was placed (a line shown or hidden, a text that
    // grew): Qt tells its parent with a layout request. Placing it again at the same size changes
    // nothing, so this settles.
    if (e->type() == QEvent::LayoutRequest)
        place();
    if (e->type() == QEvent::MouseButtonRelease)
        m_opening.seen = false; // the end of the opening double-click's second click, or of a click of its own
    return QWidget::event(e);
}

void OverlayFrame::setBarrierInverted(bool on) {
    if (m_barrierInverted == on)
        return;
    m_barrierInverted = on;
    update();
}

void OverlayFrame::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QColor shade = m_barrierInverted
                             ? QColor(255 - m_barrier.red(), 255 - m_barrier.green(), 255 - m_barrier.blue(), m_barrier.alpha())
                             : m_barrier;
    p.fillRect(rect(), shade);
}

void OverlayFrame::mousePressEvent(QMouseEvent *e) {
    place(); // the geometry may have changed while hidden, without a resize event
    if (m_content && m_content->geometry().contains(e->position().toPoint()))
        return;
    e->accept();
    // A double-click's first press opened the frame; its second lands on the barrier and is not a
    // click outside (a double-click on a drop-down or a date field would show its list for an
    // instant). Also its double-click event, which comes here through mouseDoubleClickEvent.
    if (m_opening.seen) {
        const QStyleHints *hints = QGuiApplication::styleHints();
        const bool second = e->timestamp() >= m_opening.timestamp &&
                            e->timestamp() - m_opening.timestamp <= quint64(hints->mouseDoubleClickInterval()) &&
                            (e->globalPosition() - m_opening.global).manhattanLength() <= hints->startDragDistance();
        if (second)
            return;
        m_opening.seen = false;
    }
    if (m_dismissible && !m_heldOpen)
        Q_EMIT dismissRequested();
}

void OverlayFrame::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        if (m_escapeCloses && !m_heldOpen)
            Q_EMIT dismissRequested();
        return;
    }
    QWidget::keyPressEvent(e);
}

QList<QWidget *> OverlayFrame::focusables() const { return m_content ? FocusOrder::of(m_content) : QList<QWidget *>(); }

void OverlayFrame::takeFocus() {
    const QList<QWidget *> all = focusables();
    QWidget *want = m_content ? m_content->focusWidget() : nullptr;
    if (!want)
        want = m_firstFocus;
    if (want && !all.contains(want))
        want = nullptr;
    for (QWidget *w : all)
        if (!want && (qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w)))
            want = w;
    for (QWidget *w : all)
        if (!want && !w->property(page_stack_detail::kPassedAtOpening).toBool())
            want = w;
    if (!want && !all.isEmpty())
        want = all.first();
    if (want)
        want->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

void OverlayFrame::passOverAtOpening(QWidget *control) {
    if (control)
        control->setProperty(page_stack_detail::kPassedAtOpening, true);
}

bool OverlayFrame::focusNextPrevChild(bool next) {
    // A frame going away (Qt asks it for the next control as it hides) keeps no focus inside.
    if (!isVisible())
        return QWidget::focusNextPrevChild(next);
    const QList<QWidget *> all = focusables();
    if (all.isEmpty()) {
        setFocus(Qt::OtherFocusReason);
        return true;
    }
    qsizetype at = all.indexOf(QApplication::focusWidget());
    if (at < 0)
        at = next ? -1 : 0;
    const qsizetype n = all.size();
    const qsizetype to = ((next ? at + 1 : at - 1) % n + n) % n;
    all[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void OverlayFrame::resizeEvent(QResizeEvent *) { place(); }
void OverlayFrame::showEvent(QShowEvent *) { place(); }

void OverlayFrame::place() {
    if (!m_content)
        return;
    const QRect r = rect();
    QSize hint = m_content->sizeHint().expandedTo(m_content->minimumSizeHint());
    if (m_kind == Kind::Dialog) {
        // Centred, at most 90% of the stack in each direction.
        const QSize room(int(r.width() * 0.9), int(r.height() * 0.9));
        QSize s = hint.boundedTo(room).expandedTo(QSize(qMin(280, room.width()), 0));
        // Centred at the size it will have: its own minimum (and maximum) win over the room, as
        // they do in setGeometry, so one asking for more than its natural width is not pushed right.
        s.setWidth(qBound(m_content->minimumWidth(), s.width(), m_content->maximumWidth()));
        if (m_content->hasHeightForWidth())
            s.setHeight(qMin(room.height(), m_content->heightForWidth(s.width())));
        s.setHeight(qBound(m_content->minimumHeight(), s.height(), m_content->maximumHeight()));
        m_content->setGeometry(QRect(QPoint(r.center().x() - s.width() / 2, r.center().y() - s.height() / 2), s));
    } else {
        const int maxH = m_fullHeight ? r.height() : r.height() * 9 / 16;
        int h = m_content->hasHeightForWidth() ? m_content->heightForWidth(r.width()) : hint.height();
        // Placed at the height it will have: a content of a set height (a share of the window)
        // placed by its hint stood that much lower, its foot below the window.
        h = qBound(m_content->minimumHeight(), h, m_content->maximumHeight());
        h = qBound(0, h, maxH);
        m_content->setGeometry(0, r.height() - h, r.width(), h);
    }
}

bool PageStack::focusNextPrevChild(bool next) {
    QWidget *focused = window()->focusWidget();
    QWidget *page = focused;
    while (page && page->parentWidget() != this)
        page = page->parentWidget();
    // Only Tab and Shift+Tab from a control on screen. Qt also asks for the next control when the
    // focused one is hidden or disabled (a page leaving the stack): Qt's own choice then takes the
    // focus out of the part going away, where this order would keep it inside.
    const bool onScreen = page && page->isVisible() && focused->isVisible() && focused->isEnabled();
    if (onScreen && FocusOrder::move(page, focused, next))
        return true;
    return QWidget::focusNextPrevChild(next);
}

PageStack::PageStack(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pageStack"));
    // Presses are watched from the start: the press of a double-click that opens the run's first
    // dialog comes before any dialog exists, and the dialog would take the second press for a
    // click outside and close as it opened.
    page_stack_detail::watchPresses();
}

PageStack::~PageStack() {
    // QWidget's destructor would delete the pages and dialogs after this one has run, leaving
    // them a parent that is no longer a stack; a page that moves the focus as it goes (the chat
    // page closing its room) would then have the navigator look at a stack half taken down.
    while (auto *w = findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        delete w;
}

void PageStack::resizeEvent(QResizeEvent *) {
    for (QObject *o : children())
        if (auto *w = qobject_cast<QWidget *>(o)) {
            w->setGeometry(rect());
            if (auto *f = qobject_cast<OverlayFrame *>(w))
                f->place();
        }
}

void PageStack::enter(QWidget *w, Transition t, int durationMs, std::function<void()> done) {
    w->setParent(this);
    w->setGeometry(rect());
    if (auto *f = qobject_cast<OverlayFrame *>(w))
        f->place();
    w->show();
    w->raise();
    animate(w, t, durationMs, true, std::move(done));
}

void PageStack::leave(QWidget *w, Transition t, int durationMs) {
    if (!w)
        return;
    w->raise();
    animate(w, t, durationMs, false, [w] { w->deleteLater(); });
}

QWidget *PageStack::snapshot(QWidget *w) {
    auto *shot = new QLabel(this);
    shot->setObjectName(QStringLiteral("pageSnapshot"));
    shot->setPixmap(w->grab());
    shot->setGeometry(w->geometry());
    shot->show();
    shot->raise();
    m_stills.append(shot);
    return shot;
}

void PageStack::settle(const QList<QWidget *> &visible) {
    for (QObject *o : children()) {
        auto *w = qobject_cast<QWidget *>(o);
        if (!w || visible.contains(w))
            continue;
        bool moving = false;
        for (const auto &a : m_animating)
            moving = moving || a == w;
        for (const auto &a : m_stills)
            moving = moving || a == w;
        if (!moving)
            w->hide();
    }
    for (QWidget *w : visible) {
        w->show();
        w->raise();
    }
    // Widgets still animating stay above the settled ones.
    for (const auto &a : m_animating)
        if (a)
            a->raise();
    m_stills.removeAll(QPointer<QWidget>());
}

void PageStack::animate(QWidget *w, Transition t, int durationMs, bool forward, std::function<void()> done) {
    if (t == Transition::None || t == Transition::Default || durationMs <= 0) {
        w->move(0, 0);
        if (done)
            done();
        return;
    }
    auto *effect = new QGraphicsOpacityEffect(w);
    w->setGraphicsEffect(effect);
    QPointer<QWidget> guard(w);
    m_animating.append(guard);
    auto *anim = new QVariantAnimation(this);
    anim->setDuration(durationMs);
    anim->setStartValue(forward ? 0.0 : 1.0);
    anim->setEndValue(forward ? 1.0 : 0.0);
    anim->setEasingCurve(forward ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    auto apply = [guard, effect, t, this](const QVariant &v) {
        if (!guard)
            return;
        const double k = v.toDouble();
        switch (t) {
        case Transition::Fade: // fades in while rising a quarter of the height
            effect->setOpacity(k);
            guard->move(0, int((1.0 - k) * height() * 0.25));
            break;
        case Transition::FadeIn:
            effect->setOpacity(k);
            break;
        case Transition::SlideRight:
            effect->setOpacity(1.0);
            guard->move(int((1.0 - k) * width()), 0);
            break;
        default:
            break;
        }
    };
    apply(anim->startValue());
    connect(anim, &QVariantAnimation::valueChanged, w, apply);
    connect(anim, &QVariantAnimation::finished, this, [this, guard, done = std::move(done)] {
        m_animating.removeAll(guard);
        m_animating.removeAll(QPointer<QWidget>());
        if (guard) {
            guard->setGraphicsEffect(nullptr);
            guard->move(0, 0);
        }
        if (done)
            done();
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}
