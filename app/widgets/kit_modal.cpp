#include "widgets/kit_modal.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QPointer>
#include <exception>

#include "core/async.h"
#include "ui/navigator.h"
#include "ui/page_stack.h"

namespace kit_modal_detail {
QList<QPointer<QWidget>> &open() {
    static QList<QPointer<QWidget>> w;
    return w;
}

// Keeps a sheet at its share of the host's height while it is open, the window resized or not: a
// height taken once left a sheet opened in a tall window running off a smaller one.
class SheetHeight : public QObject {
public:
    SheetHeight(QWidget *content, QWidget *host, double fraction) : QObject(content), m_content(content), m_fraction(fraction) {
        host->installEventFilter(this);
        apply(host->height());
    }
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Resize)
            apply(static_cast<QWidget *>(watched)->height());
        return QObject::eventFilter(watched, event);
    }

private:
    void apply(int hostHeight) { m_content->setFixedHeight(int(hostHeight * m_fraction)); }
    QWidget *m_content; // the parent: this goes with it
    double m_fraction;
};

// The last mouse press anywhere in the application.
struct Press {
    bool seen = false;
    quint64 timestamp = 0;
    QPointF global;
};
Press &lastPress() {
    static Press p;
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

// A double-click's first press opens a dialog; its second lands on the new dialog's barrier, which
// took it for a click outside and closed the dialog at once (a double-click on a drop-down or a
// date field showed its list or calendar for an instant). That second press (and its double-click
// event) is held back from the barrier; any later click outside dismisses as before.
class SecondPressGuard : public QObject {
public:
    SecondPressGuard(QWidget *frame, QWidget *content, const Press &opening)
        : QObject(frame), m_content(content), m_opening(opening) {
        frame->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override {
        const auto type = event->type();
        if (!m_armed || watched != parent())
            return false;
        if (type == QEvent::MouseButtonRelease) {
            m_armed = false; // the end of the second click, or of a click of its own
            return false;
        }
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
            return false;
        const auto *m = static_cast<QMouseEvent *>(event);
        const QStyleHints *hints = QGuiApplication::styleHints();
        const bool second = m->timestamp() >= m_opening.timestamp &&
                            m->timestamp() - m_opening.timestamp <= quint64(hints->mouseDoubleClickInterval()) &&
                            (m->globalPosition() - m_opening.global).manhattanLength() <= hints->startDragDistance();
        if (!second) {
            m_armed = false;
            return false;
        }
        const auto *frame = static_cast<QWidget *>(watched);
        return !m_content || !m_content->geometry().contains(frame->mapFromGlobal(m->globalPosition()).toPoint());
    }

private:
    QPointer<QWidget> m_content;
    Press m_opening;
    bool m_armed = true;
};

// Guards the frame the content was just put in against the rest of the double-click that opened it.
void guardSecondPress(QWidget *content) {
    QWidget *frame = content ? content->parentWidget() : nullptr;
    if (lastPress().seen && frame && frame->inherits("OverlayFrame"))
        new SecondPressGuard(frame, content, lastPress());
}
} // namespace kit_modal_detail

namespace KitModal {
using kit_modal_detail::guardSecondPress;
using kit_modal_detail::open;

void watchPresses() {
    static QPointer<QObject> watch;
    if (watch || !qApp)
        return;
    watch = new kit_modal_detail::PressWatch;
    watch->setParent(qApp);
    qApp->installEventFilter(watch);
}

QCoro::Task<QVariant> show(QWidget *content, Options o) {
    watchPresses();
    Navigator &nav = Navigator::instance();
    QPointer<QWidget> c(content);
    open().append(c);
    QVariant result;
    if (o.sheet) {
        if (o.heightFraction > 0) {
            if (QWidget *host = nav.host())
                new kit_modal_detail::SheetHeight(content, host, o.heightFraction);
            else
                content->setFixedHeight(int(600 * o.heightFraction));
        }
        SheetOptions so;
        so.dismissible = o.dismissible;
        so.escapeCloses = o.escapeCloses;
        so.fullHeight = o.heightFraction > 0.56;
        auto shown = nav.showBottomSheet(content, so);
        guardSecondPress(content);
        result = co_await std::move(shown);
    } else {
        if (o.maxWidth > 0)
            content->setMaximumWidth(o.maxWidth);
        DialogOptions dopt;
        dopt.dismissible = o.dismissible;
        dopt.escapeCloses = o.escapeCloses;
        auto shown = nav.showDialog(content, dopt);
        guardSecondPress(content);
        result = co_await std::move(shown);
    }
    open().removeAll(c);
    open().removeAll(nullptr);
    co_return result;
}

void close(QWidget *content, const QVariant &result) {
    Navigator &nav = Navigator::instance();
    // Only the top entry (or the frame a caller put the content in) can be closed; a content that
    // is no longer shown is left alone.
    QWidget *top = nav.isOverlayOpen() ? nav.topWidget() : nullptr;
    if (content && top && (top == content || top->isAncestorOf(content)))
        nav.back(result);
}

void setBusy(QWidget *content, bool busy) {
    for (QWidget *w = content; w; w = w->parentWidget())
        if (auto *frame = qobject_cast<OverlayFrame *>(w)) {
            frame->setHeldOpen(busy);
            return;
        }
}

QList<QWidget *> openContents() {
    QList<QWidget *> out;
    for (auto &w : open())
        if (w)
            out.append(w);
    return out;
}
QCoro::Task<> runConfirmedWrite(std::shared_ptr<ConfirmedWrite> state, QPointer<QWidget> content, QCoro::Task<bool> write,
                                QVariant answer, std::function<void(bool ok)> settled) {
    state->running = true;
    bool ok = false;
    std::exception_ptr failure;
    try {
        ok = co_await std::move(write);
    } catch (...) {
        failure = std::current_exception();
    }
    state->running = false;
    if (ok)
        state->confirmed = answer;
    if (settled)
        settled(ok);
    if (ok && content)
        close(content, answer);
    state->finished.notify();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<QVariant> answerAfterWrite(std::shared_ptr<ConfirmedWrite> state, QVariant shown) {
    if (shown.isValid() || !state->running)
        co_return shown;
    co_await qCoro(&state->finished, &Notifier::changed);
    co_return state->confirmed;
}
} // namespace KitModal
