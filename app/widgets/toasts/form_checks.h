#pragma once
// Required-field checks of a form: the empty fields' labels in an error bar at the top, or in
// a "Whoops" dialog.
#include <QList>
#include <QPair>
#include <QString>

class QLineEdit;
class QDialog;
class QWidget;

namespace FormChecks {
using RequiredFields = QList<QPair<QLineEdit *, QString>>; // field, label; in form order

bool errors(const QLineEdit *field); // true when empty
// The lines for the empty fields ("· Label\n" each), empty when all are filled.
QString missingLines(const RequiredFields &fields);
// True when no listed field is empty; otherwise shows the bar (or, with showPopup, the dialog
// over `parent`) and answers false.
bool errorsValidate(const RequiredFields &fields, bool showPopup = false, QWidget *parent = nullptr);
// The dialog of the last errorsValidate with showPopup (tests), null when none is open.
QDialog *openDialog();
} // namespace FormChecks
