#pragma once
// How the pickers show one learner or teacher as a list row, and their shared texts.
#include <QString>

#include "models/learners/learners_modal.h"
#include "models/learners/teachers_model.h"
#include "widgets/input/person_list_view.h"

namespace PersonRows {
// Name + " " + Surname (an absent part counts as empty).
QString learnerName(const LearnersModal &l);
// The suggestion tile of the learner field: photo, name and the admission/grade/class badges.
KPersonRow learnerSuggestion(const LearnersModal &l, bool last);
// A row of the learner sheet: photo, name and "admission • Gr grade".
KPersonRow learnerSheetRow(const LearnersModal &l);
// A row of the learner search picker: photo, full name and "admission  •  class".
KPersonRow learnerPickerRow(const LearnersModal &l);

// First letters of Name and Surname in upper case, "?" when neither is there.
QString teacherInitials(const TeachersModel &t);
// FullName, or Name + " " + Surname when the record has none.
QString teacherName(const TeachersModel &t);
KPersonRow teacherRow(const TeachersModel &t);

// "1 learner found", "12 learners found".
QString foundText(int count, const QString &noun);
} // namespace PersonRows
