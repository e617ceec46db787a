#include "widgets/kit_modal.h"

#include <QEvent>
#include <QMouseEvent>
#include <algorithm>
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
// height taken once left a sheet opened in a tall window running off a smaller one. With a drag
// handle, a drag on it changes that share within its bounds.
class SheetHeight : public QObject {
public:
    SheetHeight(QWidget *content, QWidget *host, double fraction, int gap = -1)
        : QObject(content), m_content(content), m_host(host), m_fraction(fraction), m_gap(gap) {
        setObjectName(QStringLiteral("kitSheetHeight"));
        host->installEventFilter(this);
        apply();
    }
    void setDragRange(QWidget *handle, double least, double most) {
        m_least = least;
        m_most = most;
        handle->installEventFilter(this);
        handle->setCursor(Qt::SizeVerCursor);
        m_handle = handle;
    }
    double fraction() const { return m_fraction; }
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == m_host && event->type() == QEvent::Resize)
            apply();
        if (watched == m_handle && m_host && drag(event))
            return true;
        return QObject::eventFilter(watched, event);
    }

private:
    // True when the event is the drag's.
    bool drag(QEvent *event) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *e = static_cast<QMouseEvent *>(event);
            if (e->button() != Qt::LeftButton)
                return false;
            m_dragFrom = e->globalPosition().y();
            m_dragFraction = m_fraction;
            m_dragging = true;
            e->accept();
            return true;
        }
        case QEvent::MouseMove: {
            auto *e = static_cast<QMouseEvent *>(event);
            if (!m_dragging || m_host->height() <= 0)
                return false;
            // Up makes the sheet taller: it stands on the window's foot.
            const double moved = (m_dragFrom - e->globalPosition().y()) / m_host->height();
            m_fraction = std::clamp(m_dragFraction + moved, m_least, m_most);
            apply();
            return true;
        }
        case QEvent::MouseButtonRelease: {
            const bool was = m_dragging;
            m_dragging = false;
            return was;
        }
        default:
            return false;
        }
    }
    void apply() {
        if (m_host)
            m_content->setFixedHeight(m_gap >= 0 ? std::max(0, m_host->height() - m_gap) : int(m_host->height() * m_fraction));
    }
    QWidget *m_content; // the parent: this goes with it
    QPointer<QWidget> m_host;
    QPointer<QWidget> m_handle;
    double m_fraction;
    int m_gap; // >= 0: the window's height less this, in place of the share
    double m_least = 0, m_most = 0;
    bool m_dragging = false;
    double m_dragFrom = 0, m_dragFraction = 0;
};
} // namespace kit_modal_detail

namespace KitModal {
using kit_modal_detail::open;

QCoro::Task<QVariant> show(QWidget *content, Options o) {
    Navigator &nav = Navigator::instance();
    QPointer<QWidget> c(content);
    open().append(c);
    QVariant result;
    if (o.sheet) {
        if (o.heightGap >= 0) {
            if (QWidget *host = nav.host())
                new kit_modal_detail::SheetHeight(content, host, 0, o.heightGap);
        } else if (o.heightFraction > 0) {
            if (QWidget *host = nav.host()) {
                auto *height = new kit_modal_detail::SheetHeight(content, host, o.heightFraction);
                if (o.dragHandle && o.maxHeightFraction > o.minHeightFraction)
                    height->setDragRange(o.dragHandle, o.minHeightFraction, o.maxHeightFraction);
            } else {
                content->setFixedHeight(int(600 * o.heightFraction));
            }
        }
        SheetOptions so;
        so.dismissible = o.dismissible;
        so.escapeCloses = o.escapeCloses;
        so.fullHeight = o.heightGap >= 0 || std::max(o.heightFraction, o.maxHeightFraction) > 0.56;
        result = co_await nav.showBottomSheet(content, so);
    } else {
        if (o.maxWidth > 0)
            content->setMaximumWidth(o.maxWidth);
        DialogOptions dopt;
        dopt.dismissible = o.dismissible;
        dopt.escapeCloses = o.escapeCloses;
        result = co_await nav.showDialog(content, dopt);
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

void dismiss(QWidget *content) {
    if (content)
        Navigator::instance().dismiss(content);
}

void closeFromIcon(QWidget *inside) {
    Navigator &nav = Navigator::instance();
    QWidget *top = nav.isOverlayOpen() ? nav.topWidget() : nullptr;
    if (inside && top && (top == inside || top->isAncestorOf(inside)))
        nav.dismiss(inside);
    else
        nav.back();
}

void setBusy(QWidget *content, bool busy) {
    for (QWidget *w = content; w; w = w->parentWidget())
        if (auto *frame = qobject_cast<OverlayFrame *>(w)) {
            frame->setHeldOpen(busy);
            return;
        }
}

double heightFraction(QWidget *content) {
    QObject *found = content ? content->findChild<QObject *>(QStringLiteral("kitSheetHeight"), Qt::FindDirectChildrenOnly) : nullptr;
    auto *height = dynamic_cast<kit_modal_detail::SheetHeight *>(found);
    return height ? height->fraction() : 0;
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
