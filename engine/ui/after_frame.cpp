#include "after_frame.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <vector>

namespace after_frame_detail {
struct Pending {
    QPointer<QObject> ctx;
    bool hadCtx;
    std::function<void()> f;
};

void runAll(std::vector<Pending> list) {
    for (auto &p : list)
        if (!p.hadCtx || p.ctx)
            p.f();
}

// One watcher per window; callbacks run in the order they were asked for, after the paint.
class FrameWatcher : public QObject {
public:
    static FrameWatcher *of(QWidget *w) {
        for (QObject *child : w->children())
            if (auto *existing = dynamic_cast<FrameWatcher *>(child))
                return existing;
        return new FrameWatcher(w);
    }
    void add(Pending p) { m_pending.push_back(std::move(p)); }
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (e->type() == QEvent::Paint && !m_pending.empty() && !m_scheduled) {
            m_scheduled = true;
            static_cast<QWidget *>(watched)->setProperty(kAwaitingFirstFrame, false);
            // After the paint has completed, not inside it.
            QTimer::singleShot(0, this, [this] {
                m_scheduled = false;
                runAll(std::exchange(m_pending, {}));
            });
        }
        return false;
    }

private:
    explicit FrameWatcher(QWidget *w) : QObject(w) { w->installEventFilter(this); }
    std::vector<Pending> m_pending;
    bool m_scheduled = false;
};
} // namespace after_frame_detail

void afterFrame(QObject *ctx, std::function<void()> f) {
    using namespace after_frame_detail;
    Pending p{QPointer<QObject>(ctx), ctx != nullptr, std::move(f)};
    QWidget *target = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // A main window held back until its first frame: wait for that frame, not the next turn.
        if (!w->isVisible() && w->property(kAwaitingFirstFrame).toBool()) {
            FrameWatcher::of(w)->add(std::move(p));
            return;
        }
        if (w->isVisible() && !w->isMinimized() && !target)
            target = w;
    }
    if (!target) {
        QTimer::singleShot(0, qApp, [p = std::move(p)]() mutable { runAll({std::move(p)}); });
        return;
    }
    FrameWatcher::of(target)->add(std::move(p));
    target->update();
}
