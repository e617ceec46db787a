#pragma once
// Back from a marks page: while marks are not saved it asks first, then closes the page.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

namespace MarksLeave {
// With `pending` the discard question is asked and only "Yes" goes on. The page then closes only
// while it is on top (a dialog opened over it meanwhile stays), and the last page stays.
QCoro::Task<> askThenClose(QPointer<QWidget> page, bool pending);
} // namespace MarksLeave
