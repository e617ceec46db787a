#include "first_frame.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "ui/after_frame.h"

namespace first_frame_detail {
class FirstPaintWatcher : public QObject {
public:
    FirstPaintWatcher(QWidget *w, std::function<void()> f) : QObject(w), m_f(std::move(f)) { w->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (e->type() == QEvent::Paint && !m_fired) {
            m_fired = true;
            watched->removeEventFilter(this);
            // After the paint has completed, not inside it.
            QTimer::singleShot(0, this, [this] {
                auto f = std::move(m_f);
                deleteLater();
                if (f)
                    f();
            });
        }
        return false;
    }

private:
    std::function<void()> m_f;
    bool m_fired = false;
};
} // namespace first_frame_detail

void FirstFrame::after(QWidget *window, std::function<void()> f) {
    if (!window) {
        QTimer::singleShot(0, [f = std::move(f)] { f(); });
        return;
    }
    if (window->isVisible()) {
        afterFrame(window, std::move(f));
        return;
    }
    new first_frame_detail::FirstPaintWatcher(window, std::move(f));
}
