/*
 * Shows toasts over a window in two ways: queued bars, one at a time at the top or bottom, and
 * stacked bars piled up from the bottom edge. The host registers with Toaster, and show() sends a
 * request either to the queue, from which showNext() builds the current bar and starts the shared
 * timer, or to showStacked(), where each bar gets its own timeout. A timeout, a swipe, the action
 * button or the owner's end leads to dismissCurrent(), which moves on to the next. Window events
 * keep bars placed and raised; focus changes decide how long an expired bar stays.
 */
#include "widgets/toasts/toast_host.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/clock.h"
#include "widgets/kit_accessibility.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"

namespace toast_host_detail {
// A toast's title or message: plain text wrapped to the bar's width, between words and, for a word
// longer than the width (an address, a reference), inside the word. A word-wrapped QLabel would
// ask for the longest word's width and be cut off by the bar.
class WrapLabel : public QLabel {
public:
    WrapLabel(const QString &text, QColor ink, QWidget *parent) : QLabel(text, parent), m_ink(ink) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Without this flag a parent layout would not ask heightForWidth(), and wrapped lines
        // could be cut off.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        const QMargins m = contentsMargins();
        // The margins come off the width before the text is measured and go back onto the height.
        // The width is kept at 1 or more, and the null painter means measure only.
        return layOut(std::max(1, w - m.left() - m.right()), nullptr) + m.top() + m.bottom();
    }
    QSize sizeHint() const override {
        const QMargins m = contentsMargins();
        const int natural = QFontMetrics(font()).horizontalAdvance(text()) + 1 + m.left() + m.right();
        // With no margins, a text 250 px wide asks for 251, while one of 900 px asks for 600 and
        // the height it wraps to there.
        const int w = std::min(natural, 600);
        return {w, heightForWidth(w)};
    }
    QSize minimumSizeHint() const override {
        const QFontMetrics fm(font());
        // Deliberately small and independent of the text, so that a long word cannot force the bar
        // wider than the window.
        return {fm.averageCharWidth() * 4, fm.height()};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setPen(m_ink);
        // Painting goes through the same routine as measuring, so the lines break where the
        // reported height assumed.
        layOut(contentsRect().width(), &p);
    }

private:
    // Lays the text out at the width; paints it when given a painter. Returns the height used.
    int layOut(int width, QPainter *p) const {
        const QFontMetricsF fm(font());
        const QPointF origin = contentsRect().topLeft();
        qreal y = 0;
        // QTextLayout does not start a new line at a newline character, so each paragraph gets a
        // layout of its own. An empty paragraph still yields one line and keeps its height.
        const QStringList paragraphs = text().split(QLatin1Char('\n'));
        for (const QString &para : paragraphs) {
            QTextLayout layout(para, font());
            QTextOption opt;
            opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(opt);
            layout.beginLayout();
            while (true) {
                // Becomes invalid once the paragraph's text is used up, which ends the loop.
                QTextLine line = layout.createLine();
                if (!line.isValid())
                    break;
                line.setLineWidth(width);
                line.setPosition(QPointF(0, y));
                // y runs on across paragraphs, so the next one starts below the last line of this
                // one.
                y += fm.lineSpacing();
            }
            layout.endLayout();
            if (p)
                layout.draw(p, origin);
        }
        // Rounded up so the last line is not clipped: three lines of 18.4 make 55.2, returned as
        // 56.
        return int(std::ceil(y));
    }

    QColor m_ink;
};

// A stacked snack bar: an icon, the title and the message on a rounded bar.
class StackedBar : public QWidget {
public:
    StackedBar(const ToastRequest &toast, QWidget *host) : QWidget(host), m_bg(QColor::fromRgba(toast.argb)) {
        setObjectName(QStringLiteral("snackBar"));
        // The text colour given with the request, else the one that reads on the bar.
        const QColor ink = toast.textArgb ? QColor::fromRgba(toast.textArgb) : KitColors::readableTextOn(m_bg);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(12);
        if (toast.icon)
            row->addWidget(MaterialIcons::label(toast.icon, 24, ink, this), 0, Qt::AlignVCenter);
        auto *col = new QVBoxLayout;
        col->setSpacing(2);
        auto *t = new WrapLabel(toast.title, ink, this);
        t->setObjectName(QStringLiteral("snackBarTitle"));
        KTextStyle{QString(), ink, 15, 700}.applyTo(t);
        auto *m = new WrapLabel(toast.message, ink, this);
        m->setObjectName(QStringLiteral("snackBarMessage"));
        KTextStyle{QString(), ink, 14, 400}.applyTo(m);
        col->addWidget(t);
        col->addWidget(m);
        row->addLayout(col, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, m_bg);
    }

private:
    QColor m_bg;
};
} // namespace toast_host_detail

ToastBar::ToastBar(const ToastRequest &toast, QWidget *parent) : QFrame(parent), m_request(toast) {
    setObjectName(QStringLiteral("toastBar"));
    setAttribute(Qt::WA_TranslucentBackground);
    // The text colour given with the toast, else the one that reads on its background.
    const QColor ink = toast.textArgb ? QColor::fromRgba(toast.textArgb) : KitColors::readableTextOn(QColor::fromRgba(toast.argb));
    const QString inkCss = QStringLiteral("color: %1; background: transparent;").arg(KitColors::css(ink));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    // The spinner takes the icon's place: a busy toast shows no icon even if it has one.
    if (toast.busy) {
        auto *spinner = new LoadingIndicator(20, this);
        spinner->setObjectName(QStringLiteral("toastProgress"));
        spinner->setColor(ink);
        row->addWidget(spinner, 0, Qt::AlignVCenter);
        m_progress = spinner;
    } else if (toast.icon) {
        QLabel *icon = MaterialIcons::label(toast.icon, 24, ink, this);
        icon->setObjectName(QStringLiteral("toastIcon"));
        row->addWidget(icon, 0, Qt::AlignVCenter);
    }
    auto *layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    row->addLayout(layout, 1);
    if (!toast.title.isEmpty()) {
        m_title = new toast_host_detail::WrapLabel(toast.title, ink, this);
        m_title->setObjectName(QStringLiteral("toastTitle"));
        QFont f = m_title->font();
        f.setBold(true);
        m_title->setFont(f);
        m_title->setStyleSheet(inkCss);
        layout->addWidget(m_title);
    }
    m_message = new toast_host_detail::WrapLabel(toast.message, ink, this);
    m_message->setObjectName(QStringLiteral("toastMessage"));
    m_message->setStyleSheet(inkCss);
    layout->addWidget(m_message);
    if (!toast.actionLabel.isEmpty()) {
        m_action = new QPushButton(toast.actionLabel, this);
        m_action->setObjectName(QStringLiteral("toastAction"));
        m_action->setAccessibleName(toast.actionLabel);
        m_action->setFlat(true);
        m_action->setCursor(Qt::PointingHandCursor);
        m_action->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: bold; background: transparent; border: none; "
                                               "padding: 4px 8px; }").arg(ink.name()));
        layout->addWidget(m_action, 0, Qt::AlignRight);
        connect(m_action, &QPushButton::clicked, this, [this] {
            // Taken into a local before the signal, since actionPressed makes the host dismiss
            // this bar. The action runs last, when this bar is no longer the current one, so a
            // toast it posts is not taken for a follower of this one.
            const auto action = m_request.onAction; // the bar goes away first
            Q_EMIT actionPressed();
            if (action)
                action();
        });
    }
}

void ToastBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect(), 4, 4);
    p.fillPath(path, QColor::fromRgba(m_request.argb));
}

// How far the pointer has moved since the press, with vertical movement kept only towards the
// bar's own edge. For a top bar a move of (10, 25) becomes (10, 0), while (10, -25) stays as it
// is; a bottom bar does the reverse. Sideways movement is free. Without a recorded press the
// result is zero.
QPoint ToastBar::dragOf(const QPoint &globalPos) const {
    QPoint d = globalPos - m_pressedAt.value_or(globalPos);
    if (m_request.position == ToastRequest::Position::Top)
        d.setY(std::min(d.y(), 0));
    else
        d.setY(std::max(d.y(), 0));
    return d;
}

void ToastBar::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return QFrame::mousePressEvent(event);
    m_pressedAt = event->globalPosition().toPoint();
    // Kept so that a drag that falls short can put the bar back.
    m_restsAt = pos();
    event->accept();
}

void ToastBar::mouseMoveEvent(QMouseEvent *event) {
    if (!m_pressedAt)
        return QFrame::mouseMoveEvent(event);
    move(m_restsAt + dragOf(event->globalPosition().toPoint())); // the bar follows the pointer
    event->accept();
}

void ToastBar::mouseReleaseEvent(QMouseEvent *event) {
    if (!m_pressedAt || event->button() != Qt::LeftButton)
        return QFrame::mouseReleaseEvent(event);
    // Must be read before the press point is reset, or the distance would be zero. 32 px towards
    // the edge dismisses the bar; sideways it takes a quarter of the width but at least 48 px, so
    // a bar 400 px wide goes at 100 and one 160 px wide at 48.
    const QPoint d = dragOf(event->globalPosition().toPoint());
    m_pressedAt.reset();
    event->accept();
    // A click, or a short slip of the hand, leaves it where it was.
    if (std::abs(d.y()) >= 32 || std::abs(d.x()) >= std::max(48, width() / 4)) {
        Q_EMIT swipedAway();
        return;
    }
    move(m_restsAt);
}

ToastHost::ToastHost(QWidget *window) : QObject(window), m_window(window) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ToastHost::timeUp);
    // This signal covers the whole application, so keyboardMoved() has to work out for itself
    // whether the bar is involved.
    connect(qApp, &QApplication::focusChanged, this, &ToastHost::keyboardMoved);
    if (window)
        window->installEventFilter(this);
    Toaster::install(this);
}

ToastHost::~ToastHost() {
    // Unregisters only itself; if another host has been installed since, that one stays.
    if (Toaster::installed() == this)
        Toaster::install(nullptr);
}

// Takes a request in: drops it, stacks it, or queues it and shows it at once when no bar is up.
// Throws when the window is gone. A toast with no owner set passes the owner check; one whose
// owner was set and has since been destroyed is dropped.
void ToastHost::show(const ToastRequest &toast) {
    if (!m_window)
        throw std::runtime_error("no main window");
    if (toast.owner && !*toast.owner)
        return; // what it told of has passed
    if (toast.stacked) {
        showStacked(toast);
        return;
    }
    if (toast.replaceShown) {
        // The queue is emptied first, because dismissCurrent() would otherwise bring up the next
        // waiting toast ahead of this one.
        m_queue.clear();
        dismissCurrent();
    }
    // The same words again right after themselves say nothing new (a refusal's text is often
    // posted by the gateway and again by the screen that asked): shown once.
    const auto same = [&toast](const ToastRequest &o) {
        // Only the words are compared, not colour, icon or position. A button on either toast
        // makes them different, as its action may differ.
        return o.title == toast.title && o.message == toast.message && o.actionLabel.isEmpty() && toast.actionLabel.isEmpty();
    };
    // Compares with the last one waiting, or with the bar on show when none waits. So A, A gives
    // one toast, but A, B, A gives three.
    if (m_queue.isEmpty() ? m_current && same(m_current->toast()) : same(m_queue.last()))
        return;
    // Each toast shows for its 2 s: a burst (many calls failing at once) would otherwise keep the
    // window showing old news for minutes. Beyond a few waiting, the oldest one without a button
    // makes room.
    if (m_queue.size() >= kMaxWaiting) {
        const auto plain = std::find_if(m_queue.begin(), m_queue.end(), [](const ToastRequest &o) { return o.actionLabel.isEmpty(); });
        // When every waiting toast has a button, the oldest goes all the same, so the queue never
        // grows past kMaxWaiting.
        m_queue.erase(plain != m_queue.end() ? plain : m_queue.begin());
    }
    m_queue.append(toast);
    if (toast.owner)
        connect(toast.owner->data(), &QObject::destroyed, this, [this](QObject *gone) {
            // While the owner is being destroyed its guarded pointer may already read null, so an
            // entry goes if its owner is null or is the object that is going.
            m_queue.removeIf([gone](const ToastRequest &t) { return t.owner && (t.owner->isNull() || t.owner->data() == gone); });
        });
    if (!m_current)
        showNext();
}

// Clears everything, stacked and queued. Unlike dismissCurrent() it brings up no next toast.
void ToastHost::cancelAll() {
    for (auto &b : m_stacked)
        if (b)
            b->deleteLater();
    m_stacked.clear();
    m_queue.clear();
    m_timer.stop();
    m_timeUp = false;
    ToastBar *bar = m_current;
    // Cleared before the keyboard is handed back, for the same reason as in dismissCurrent().
    m_current = nullptr;
    if (bar) {
        giveKeyboardBack(bar);
        bar->hide();
        bar->deleteLater();
    }
}

void ToastHost::dismissCurrent() {
    // The timer is shared by successive bars; left running, it would cut the next one short.
    m_timer.stop();
    m_timeUp = false;
    ToastBar *bar = m_current;
    m_current = nullptr; // first: the keyboard given back below must not dismiss it again
    if (bar) {
        giveKeyboardBack(bar);
        bar->hide();
        // Deleted later, not at once, because this can run inside a signal the bar itself is
        // emitting, from its button or a swipe.
        bar->deleteLater();
    }
    if (!m_queue.isEmpty())
        showNext();
}

// Returns the focus to the widget that had it before the bar, but only if the focus is still
// inside the bar; a user who has moved on is left alone. The remembered widget is forgotten either
// way, and is used only when visible, enabled and outside the bar.
void ToastHost::giveKeyboardBack(ToastBar *bar) {
    QWidget *focus = m_window ? m_window->window()->focusWidget() : nullptr;
    QWidget *back = m_keyboardBefore;
    m_keyboardBefore = nullptr;
    if (!focus || !bar->isAncestorOf(focus))
        return;
    if (back && back->isVisible() && back->isEnabled() && !bar->isAncestorOf(back))
        back->setFocus(Qt::OtherFocusReason);
}

// A bar holding the keyboard is not taken away under the user: the expiry is noted in m_timeUp,
// and keyboardMoved() dismisses the bar when the focus leaves it.
void ToastHost::timeUp() {
    QWidget *focus = m_window ? m_window->window()->focusWidget() : nullptr;
    if (m_current && focus && m_current->isAncestorOf(focus)) {
        m_timeUp = true;
        return;
    }
    dismissCurrent();
}

void ToastHost::keyboardMoved(QWidget *old, QWidget *now) {
    if (!m_current)
        return;
    // Moves between two widgets inside the bar make both flags true and do nothing. A null new
    // widget counts as leaving, so an expired bar also goes when the focus ends up nowhere.
    const bool into = now && m_current->isAncestorOf(now);
    const bool from = old && m_current->isAncestorOf(old);
    if (into && !from)
        m_keyboardBefore = old;
    else if (from && !into && m_timeUp)
        dismissCurrent();
}

// Expects no current bar: show() checks for that and dismissCurrent() clears it first. Otherwise
// the old bar would lose its only reference here and stay on the window.
void ToastHost::showNext() {
    // A waiting bar whose screen has gone says nothing any more.
    while (!m_queue.isEmpty() && m_queue.first().owner && !*m_queue.first().owner)
        m_queue.removeFirst();
    if (m_queue.isEmpty() || !m_window)
        return;
    const ToastRequest toast = m_queue.takeFirst();
    m_keyboardBefore = nullptr;
    m_current = new ToastBar(toast, m_window);
    connect(m_current, &ToastBar::actionPressed, this, &ToastHost::dismissCurrent);
    connect(m_current, &ToastBar::swipedAway, this, &ToastHost::dismissCurrent);
    if (toast.owner) {
        QPointer<ToastBar> bar(m_current);
        // The bar is the connection's context, so the link ends with it. A dismissed bar lives on
        // until its deferred deletion, hence the check that it is still the current one; without
        // it the owner's end could dismiss its successor.
        connect(toast.owner->data(), &QObject::destroyed, m_current, [this, bar] {
            if (bar && m_current == bar)
                dismissCurrent();
        });
    }
    // Placed before it is shown, so it does not appear first at another size or spot.
    place();
    m_current->show();
    m_current->raise();
    KitAccessibility::announce(m_current); // a screen reader says it
    // A duration of zero or less falls back to 2 s.
    m_timer.start(toast.durationMs > 0 ? toast.durationMs : 2000);
}

// Width comes first, because the wrapped height depends on it. In a window of 400 by 300 the bar
// is 384 wide; if it needs 60 in height, a top bar sits at y 8 and a bottom one at 300 - 8 - 60 =
// 232.
void ToastHost::place() {
    if (!m_current || !m_window)
        return;
    const int margin = 8;
    const int width = qMax(0, m_window->width() - 2 * margin);
    m_current->setFixedWidth(width);
    m_current->adjustSize();
    // The height the wrapped title and message need at this width.
    const int wanted = m_current->hasHeightForWidth() ? m_current->heightForWidth(width) : m_current->sizeHint().height();
    // A very long message is capped at the window's height less both margins.
    const int height = qMin(wanted, qMax(0, m_window->height() - 2 * margin));
    m_current->setFixedHeight(height);
    const int y = m_current->toast().position == ToastRequest::Position::Top ? margin : m_window->height() - margin - height;
    m_current->move(margin, y);
}

void ToastHost::showStacked(const ToastRequest &toast) {
    // A burst would otherwise stack bars past the top of the window, each hiding the page for 3 s.
    m_stacked.removeAll(nullptr);
    // Makes room before the new bar is added, oldest first, so at most kMaxStacked are up
    // afterwards.
    while (m_stacked.size() >= kMaxStacked) {
        if (QWidget *oldest = m_stacked.takeFirst()) {
            oldest->hide();
            oldest->deleteLater();
        }
    }
    auto *bar = new toast_host_detail::StackedBar(toast, m_window);
    m_stacked.append(bar);
    bar->show();
    placeStacked();
    KitAccessibility::announce(bar);
    QPointer<QWidget> guard(bar);
    QPointer<ToastHost> self(this);
    if (toast.owner)
        connect(toast.owner->data(), &QObject::destroyed, bar, [guard, self] {
            if (!guard)
                return;
            guard->hide();
            guard->deleteLater();
            if (self) {
                // deleteLater() leaves the guard non-null for now, so the bar must be taken off
                // the list by hand, or placeStacked() would still keep a gap for it.
                self->m_stacked.removeAll(guard);
                self->placeStacked();
            }
        });
    // Each stacked bar times out by itself, 3 s by default, and the older ones above it then move
    // down.
    Clock::singleShot(toast.durationMs > 0 ? toast.durationMs : 3000, bar, [guard, self] {
        if (!guard)
            return;
        guard->deleteLater();
        if (self) {
            self->m_stacked.removeAll(guard);
            self->placeStacked();
        }
    });
}

void ToastHost::placeStacked() {
    m_stacked.removeAll(nullptr);
    if (!m_window)
        return;
    int bottomOffset = 16;
    // Newest at the bottom, older ones pushed up.
    for (auto it = m_stacked.rbegin(); it != m_stacked.rend(); ++it) {
        QWidget *b = *it;
        const int w = std::max(100, m_window->width() - 32);
        // Where no height for this width is given, the result is not positive and the size hint is
        // used.
        const int h = b->heightForWidth(w) > 0 ? b->heightForWidth(w) : b->sizeHint().height();
        b->setGeometry(16, m_window->height() - bottomOffset - h, w, h);
        b->raise();
        bottomOffset += h + 8;
    }
}

// Lists the bars still alive, oldest first.
QList<QWidget *> ToastHost::stackedBars() const {
    QList<QWidget *> out;
    for (const auto &b : m_stacked)
        if (b)
            out << b;
    return out;
}

bool ToastHost::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_window && event->type() == QEvent::Resize) {
        place();
        // The positions are worked out from the window's size, so both kinds of bar must be placed
        // again after a resize.
        placeStacked();
    }
    if (watched == m_window && event->type() == QEvent::ChildAdded && m_current)
        m_current->raise(); // stays above pages and dialogs opened inside the window
    return QObject::eventFilter(watched, event);
}
