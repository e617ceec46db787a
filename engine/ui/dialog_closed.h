#pragma once
#include <QDialog>
#include <qcoro/qcorotask.h>

// Opens the dialog window-modally and waits, without blocking the event loop, until it is closed;
// gives its result (QDialog::Rejected when the dialog was destroyed while open, say with its
// window). The dialog is left alive for the caller to read and delete: do not give it
// Qt::WA_DeleteOnClose, which would delete it before a waiting coroutine is resumed.
QCoro::Task<int> dialogClosed(QDialog *dialog);
