#pragma once
// The pieces the payment register's one-write dialogs share (applying a credit, reversing a
// payment): the foot whose Cancel closes with false, the buttons while the request runs, the
// closing once it is answered, and the modal they show in.
#include <QColor>
#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

#include "controllers/fee_collections/payments_register_controller.h"
#include "views/fee_collections/collections_ui.h"

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace RegisterDialog {
// CollectionsUi::dialogFoot added to `into`; Cancel closes the dialog with false and the confirm
// button runs `onConfirm`.
CollectionsUi::DialogFoot foot(QWidget *dialog, QVBoxLayout *into, const QString &namePrefix, const QString &confirmText,
                               const QString &fill, const QString &disabledFill, std::function<void()> onConfirm);
// While `on`, Escape and clicks outside wait for the answer, both buttons are off and a small ring
// in `ring` turns in the confirm button in place of `confirmText`.
void setSubmitting(QWidget *dialog, QPushButton *cancel, QPushButton *confirm, bool on, const QString &confirmText, const QColor &ring);
void showError(QLabel *error, const QString &text);
// Closes the dialog (true when the write was done) when the write was confirmed or its outcome is
// unknown (the register's notice says so, over the reloaded list), or answered once another school
// was chosen (nothing said); false when it stays open.
bool closeWhenAnswered(QWidget *dialog, const PaymentsRegisterController::Outcome &out);
// Shows the dialog, which a click outside does not dismiss; true when the write was done.
QCoro::Task<bool> show(QWidget *dialog);
} // namespace RegisterDialog
