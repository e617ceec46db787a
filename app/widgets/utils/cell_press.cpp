#include "widgets/utils/cell_press.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <memory>

#include "widgets/kit_accessibility.h"

namespace cell_press_detail {
// Lives as the view's child: the box forgets it when the view goes.
class Steer : public QObject {
public:
    explicit Steer(QAbstractItemView *view) : QObject(view), m_view(view) {}

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::KeyPress || !m_view || !m_view->model())
            return QObject::eventFilter(watched, event);
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() != Qt::NoModifier && key->modifiers() != Qt::KeypadModifier)
            return false;
        // Only a list the user can see is steered (a hidden list or another page of a stack is not).
        if (!m_view->isVisibleTo(m_view->window()))
            return false;
        QAbstractItemModel *model = m_view->model();
        const QModelIndex root = m_view->rootIndex();
        const int rows = model->rowCount(root);
        const QModelIndex current = m_view->currentIndex();
        switch (key->key()) {
        case Qt::Key_Down:
        case Qt::Key_Up: {
            if (rows == 0)
                return false;
            const bool down = key->key() == Qt::Key_Down;
            int row = current.isValid() ? current.row() + (down ? 1 : -1) : (down ? 0 : rows - 1);
            row = qBound(0, row, rows - 1);
            const QModelIndex next = model->index(row, 0, root);
            m_view->setCurrentIndex(next);
            m_view->scrollTo(next);
            m_view->viewport()->update();
            // The view says its current row only while it has the focus itself; steered from the
            // box, the row would change unheard.
            if (!m_view->hasFocus())
                KitAccessibility::sayCurrentRow(m_view, next);
            return true;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!current.isValid())
                return false;
            if (!key->isAutoRepeat()) // held down, it presses once
                Q_EMIT m_view->activated(current);
            return true;
        default:
            return false;
        }
    }

private:
    QPointer<QAbstractItemView> m_view;
};
} // namespace cell_press_detail

namespace CellPress {
void connect(QAbstractItemView *view, std::function<void(const QModelIndex &)> f) {
    struct Last {
        QPersistentModelIndex index;
        QElapsedTimer since;
    };
    auto last = std::make_shared<Last>();
    auto run = [last, f = std::move(f)](const QModelIndex &index) {
        if (last->since.isValid() && last->index == index && last->since.elapsed() < 500)
            return;
        last->index = index;
        last->since.start();
        f(index);
    };
    QObject::connect(view, &QAbstractItemView::clicked, view, run);
    QObject::connect(view, &QAbstractItemView::activated, view, run);
}

void steerFrom(QWidget *box, QAbstractItemView *view) {
    if (!box || !view)
        return;
    // Installed once the current event is handled: a list is often made from inside one of the
    // box's own filters (its focus), and a filter installed there would run that filter again.
    auto *steer = new cell_press_detail::Steer(view);
    QMetaObject::invokeMethod(
        steer, [steer, box = QPointer<QWidget>(box)] {
            if (box)
                box->installEventFilter(steer);
        },
        Qt::QueuedConnection);
}
} // namespace CellPress
