#include "dialog_closed.h"

#include <QPointer>
#include <memory>

#include "core/async.h"

QCoro::Task<int> dialogClosed(QDialog *dialog) {
    const QPointer<QDialog> open(dialog);
    if (!open)
        co_return QDialog::Rejected;
    // The waiting is done on a latch of our own: a signal awaited on the dialog itself resumes
    // through the dialog's event queue, which is lost when the dialog goes first.
    auto latch = std::make_unique<async_detail::Latch>();
    int result = QDialog::Rejected;
    QObject::connect(dialog, &QDialog::finished, latch.get(), [&result, l = latch.get()](int r) {
        if (!l->done)
            result = r;
        l->fire();
    });
    QObject::connect(dialog, &QObject::destroyed, latch.get(), [l = latch.get()] { l->fire(); });
    dialog->open();
    if (!latch->done)
        co_await qCoro(latch.get(), &async_detail::Latch::fired);
    co_return result;
}
