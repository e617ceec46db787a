/*
 * Holds back a window's close while writes are out or input is unsaved, and asks the user first.
 * An event filter swallows the close event and starts a coroutine that shows the question. If the
 * answer is to close anyway, the coroutine sets a flag and closes the window again, and the filter
 * lets that second close through.
 */
#include "startup/close_guard.h"

#include <QCloseEvent>
#include <QPointer>
#include <QWidget>

#include "core/async.h"
#include "utils/http_service.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/kit_modal.h"
#include "widgets/utils/unsaved_input.h"

namespace close_guard_detail {
class Guard : public QObject {
public:
    Guard(QWidget *window, std::function<int()> writesOut) : QObject(window), m_window(window), m_writesOut(std::move(writesOut)) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != m_window || event->type() != QEvent::Close || m_closing)
            return false;
        const bool writing = m_writesOut() > 0;
        if (!writing && !UnsavedInput::any())
            return false;
        event->ignore();
        // Another close while the question is open is swallowed without opening a second one; a
        // dialog that still exists but is no longer open does not count.
        if (!m_dialog || !KitModal::openContents().contains(m_dialog.data()))
            fireAndForget(ask(writing), QStringLiteral("close guard"));
        return true;
    }

private:
    QCoro::Task<> ask(bool writing) {
        QPointer<Guard> alive(this);
        QWidget *dialog = KPopup::leaveQuestion(
            writing ? QStringLiteral("Still saving") : QStringLiteral("Unsaved changes"),
            writing ? QStringLiteral("A change is still being saved. If you close Quorvale now, it may not be saved.")
                    : QStringLiteral("You have changes that are not saved. If you close Quorvale now, they will be lost."),
            QStringLiteral("Keep Open"), QStringLiteral("Close Anyway"), QStringLiteral("closeGuard"));
        m_dialog = dialog;
        const QVariant answer = co_await KitModal::show(dialog, {.dismissible = false, .escapeCloses = true});
        // The guard is a child of the window and can be destroyed while the question is open, so
        // no member may be touched before this test.
        if (!alive)
            co_return;
        if (answer.toBool() && m_window) {
            // Set before close(), which sends its event through this same filter at once;
            // otherwise the question would come back.
            m_closing = true;
            m_window->close();
        }
    }

    QPointer<QWidget> m_window;
    std::function<int()> m_writesOut;
    QPointer<QWidget> m_dialog; // the question, while it is open
    bool m_closing = false;
};
} // namespace close_guard_detail

namespace CloseGuard {
void install(QWidget *window, std::function<int()> writesOut) {
    if (!window)
        return;
    if (!writesOut)
        writesOut = [] { return HttpService::instance().writesOut(); };
    new close_guard_detail::Guard(window, std::move(writesOut));
}
} // namespace CloseGuard
