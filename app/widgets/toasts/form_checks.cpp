/*
 * Finds the empty required fields of a form and tells the user about them. One helper builds a
 * line of text for each empty field, and no lines at all means the form passes. On failure the
 * validation marks the kit fields, hands the keyboard to the first empty one, then either posts a
 * toast or opens a modal dialog. The dialog is kept in a guarded pointer shared by the open and
 * close calls, which reads null once the widget is destroyed.
 */
#include "widgets/toasts/form_checks.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "core/async.h"
#include "core/toaster.h"
#include "utils/formatters.h"
#include "widgets/buttons/k_button.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_keyboard.h"
#include "widgets/kit_modal.h"
#include "widgets/text/kit_text.h"

namespace form_checks_detail {
QPointer<QWidget> g_dialog;

// The kit field a line edit belongs to, if any.
KTextField *kitFieldOf(QLineEdit *edit) {
    // Starts at the parent and climbs; a null edit, or one with no kit field above it, ends the
    // loop and gives null.
    for (QWidget *w = edit ? edit->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *f = qobject_cast<KTextField *>(w))
            return f;
    return nullptr;
}
} // namespace form_checks_detail

bool FormChecks::isBlank(const QString &text) { return Formatters::nothingToSee(text); }

// A null field counts as missing, so its label is still listed although it cannot take the
// keyboard.
bool FormChecks::errors(const QLineEdit *field) { return !field || isBlank(field->text()); }

QString FormChecks::missingLines(const RequiredFields &fields) {
    QString lines;
    for (const auto &[field, label] : fields) {
        if (!errors(field))
            continue;
        // Raises only the first character: "postal code" becomes "Postal code".
        const QString name = label.isEmpty() ? label : label.left(1).toUpper() + label.mid(1);
        lines += QStringLiteral("· ") + name + QLatin1Char('\n');
    }
    return lines;
}

bool FormChecks::errorsValidate(const RequiredFields &fields, bool showPopup, QWidget *parent) {
    Q_UNUSED(parent);
    const QString lines = missingLines(fields);
    if (lines.isEmpty())
        return true;
    // Filled kit fields are marked too, not just the empty ones.
    for (const auto &field : fields)
        if (auto *kit = form_checks_detail::kitFieldOf(field.first))
            kit->markChecked();
    // The first empty field takes the keyboard (back from the dialog, when it is shown) and says why.
    for (const auto &[field, label] : fields)
        if (errors(field) && field) {
            KitKeyboard::toRefusedField(field, label);
            break;
        }
    if (!showPopup) {
        ToastRequest s;
        s.title = QStringLiteral("Error");
        // Drops the newline that missingLines() puts after the last label.
        s.message = lines.trimmed();
        s.argb = 0xE6EF5350; // red 400 at 90 %
        s.position = ToastRequest::Position::Top;
        s.durationMs = 2000;
        s.replaceShown = true;
        Toaster::post(s);
        return false;
    }
    // The kit's framed dialog: "OK", its close icon and Escape close it; a click outside does not.
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *text = KitText::plainLabel(lines, body);
    text->setObjectName(QStringLiteral("whoopsLines"));
    text->setAlignment(Qt::AlignLeft);
    text->setContentsMargins(24, 0, 24, 0);
    layout->addWidget(text);
    layout->addSpacing(20);
    auto *ok = new KButton(QStringLiteral("OK"), {.onTap = [] { FormChecks::closeDialog(); }, .width = 100, .mainAction = true});
    ok->setObjectName(QStringLiteral("whoopsOk"));
    layout->addWidget(ok, 0, Qt::AlignRight);
    DialogStaticOptions o;
    o.heightShare = 0.5;
    QWidget *frame = KPopup::dialogStatic(body, QStringLiteral("Whoops"), o);
    frame->setObjectName(QStringLiteral("whoopsDialog"));
    // Set before the dialog is shown, because the OK button reaches the dialog through this
    // pointer.
    form_checks_detail::g_dialog = frame;
    fireAndForget(KitModal::show(frame, {.dismissible = false, .escapeCloses = true}), QStringLiteral("Whoops dialog"));
    ok->setFocus(Qt::OtherFocusReason);
    return false;
}

QWidget *FormChecks::openDialog() { return form_checks_detail::g_dialog.data(); }

void FormChecks::closeDialog() {
    if (QWidget *d = form_checks_detail::g_dialog.data())
        KitModal::close(d);
}
