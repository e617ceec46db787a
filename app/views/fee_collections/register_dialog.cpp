#include "views/fee_collections/register_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/kit_accessibility.h"
#include "widgets/kit_keyboard.h"
#include "widgets/kit_modal.h"

namespace RegisterDialog {
CollectionsUi::DialogFoot foot(QWidget *dialog, QVBoxLayout *into, const QString &namePrefix, const QString &confirmText,
                               const QString &fill, const QString &disabledFill, std::function<void()> onConfirm) {
    const CollectionsUi::DialogFoot f = CollectionsUi::dialogFoot(into, namePrefix, confirmText, fill, disabledFill);
    QObject::connect(f.cancel, &QPushButton::clicked, dialog, [dialog] { KitModal::close(dialog, false); });
    QObject::connect(f.confirm, &QPushButton::clicked, dialog, std::move(onConfirm));
    return f;
}

void setSubmitting(QWidget *dialog, QPushButton *cancel, QPushButton *confirm, bool on, const QString &confirmText, const QColor &ring) {
    KitModal::setBusy(dialog, on);
    // Pressed from the keyboard, the button going off handed the keyboard on to a field, where the
    // next keys typed into the reason or the invoice id; it waits on the dialog and comes back.
    KitKeyboard::setOffKeepingKeyboard(confirm, on, dialog);
    cancel->setEnabled(!on);
    CollectionsUi::setButtonBusy(confirm, on, confirmText, ring);
}

void showError(QLabel *error, const QString &text) {
    error->setText(text);
    error->show(); // the dialog's frame grows by the error's lines
    KitAccessibility::announce(error); // a screen reader says why nothing was done
}

bool closeWhenAnswered(QWidget *dialog, const PaymentsRegisterController::Outcome &out) {
    if (!out.ok && !out.unknown && !out.leftBehind)
        return false;
    KitModal::close(dialog, out.ok);
    return true;
}

QCoro::Task<bool> show(QWidget *dialog) {
    KitModal::Options o;
    o.dismissible = false;
    o.escapeCloses = true;
    o.maxWidth = 520;
    const QVariant result = co_await KitModal::show(dialog, o);
    co_return result.toBool();
}
} // namespace RegisterDialog
