#pragma once
// Required-field checks of a form: the empty fields' labels in an error bar at the top, or in
// a "Whoops" dialog.
#include <QList>
#include <QPair>
#include <QString>

class QLineEdit;
class QWidget;

namespace FormChecks {
using RequiredFields = QList<QPair<QLineEdit *, QString>>; // field, label; in form order

// A required text counts as missing when it is empty or holds only blanks and invisible marks
// (Formatters::nothingToSee).
bool isBlank(const QString &text);
bool errors(const QLineEdit *field); // true when missing (see isBlank)
// The lines for the empty fields ("· Label\n" each), empty when all are filled.
QString missingLines(const RequiredFields &fields);
// True when no listed field is empty; otherwise shows the bar (or, with showPopup, the kit's
// framed "Whoops" dialog) and answers false. The kit's text fields among them then show an empty
// field as an error, and the first empty field takes the keyboard (once the dialog is closed) with
// its label said as the reason (KitKeyboard::toRefusedField).
bool errorsValidate(const RequiredFields &fields, bool showPopup = false, QWidget *parent = nullptr);
// The dialog of the last errorsValidate with showPopup, null when none is open; closeDialog()
// closes it as its "OK" does.
QWidget *openDialog();
void closeDialog();
} // namespace FormChecks
