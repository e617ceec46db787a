#include "widgets/utils/cell_press.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <memory>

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
} // namespace CellPress
