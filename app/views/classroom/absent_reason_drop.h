#pragma once
// The school's SA-SAMS absent reasons as the classroom's absence forms offer them: by their
// text, a picked one becoming the reason selected in SaSamsController.
#include <QStringList>

class KDropDown;
class QBoxLayout;

namespace AbsentReasonDrop {
// The reasons' texts in the controller's order (none while the controller is absent).
QStringList texts();
// Selects the reason with this text; no reason has it: the selection stays.
void choose(const QString &reason);
// The absence forms' "Reason" drop-down (object name "reasonDrop"): the reasons with the selected
// one shown, filled again when the list changes; a pick selects the reason.
KDropDown *make();
// Adds to `form` the line "Absence reasons could not be loaded" with Retry (object name
// "absentReasonsFailed"), shown while the reasons could not be read and none are held: an unread
// list is not a school without reasons. Retry reads them again.
void addFailedLine(QBoxLayout *form);
} // namespace AbsentReasonDrop
