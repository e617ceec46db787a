#include "after_frame.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {
class PaintWatcher : public QObject {
public:
    PaintWatcher(QWidget *w, QObject *ctx, std::function<void()> f) : m_ctx(ctx), m_hadCtx(ctx), m_f(std::move(f)) {
        w->installEventFilter(this);
        setParent(w);
    }
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint && !m_fired) {
            m_fired = true;
            // Run after the paint completes, not inside it.
            QTimer::singleShot(0, this, [this] {
                if (!m_hadCtx || m_ctx)
                    m_f();
                deleteLater();
            });
        }
        return false;
    }

private:
    QPointer<QObject> m_ctx;
    bool m_hadCtx;
    std::function<void()> m_f;
    bool m_fired = false;
};
} // namespace

void afterFrame(QObject *ctx, std::function<void()> f) {
    QWidget *shown = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->isMinimized()) {
            shown = w;
            break;
        }
    if (!shown) {
        QPointer<QObject> guard(ctx);
        const bool hadCtx = ctx != nullptr;
        QTimer::singleShot(0, qApp, [guard, hadCtx, f = std::move(f)] {
            if (!hadCtx || guard)
                f();
        });
        return;
    }
    new PaintWatcher(shown, ctx, std::move(f));
    shown->update();
}
