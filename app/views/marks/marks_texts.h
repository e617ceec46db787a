#pragma once
// The marks screens' texts that follow the user's language (English, Afrikaans, isiZulu).
#include <QString>

#include "utils/gateway/sent_for.h"

struct MarksWrite;

namespace MarksTexts {
QString loading();      // "Loading"
QString marks();        // "Marks"
QString save();         // "Save"
QString saveMarks();    // "Save Marks"
QString termWord();     // "Term"
QString noActivity();   // "No Activity"
QString total();        // "Total"
QString weight();       // "Weight"
QString inactive();     // "Learner account is inactive"
QString marksLabel();   // "Marks"
QString noData();       // "No data"
QString search();       // "Search"
QString discardQuestion(); // the question asked before pending marks are discarded
// A learner row's label: "<admission number> - <full name>", just the name when there is no number.
QString learnerLabel(const QString &admissionNumber, const QString &fullName);
// A write kept on this computer to be sent later (the school does not have it yet), in the
// offline queue's own words: "Saved locally. Will sync when online."
QString savedOffline();
// Says so in the top bar: "Saved offline" with the text above.
void tellSavedOffline();
// A write the user would otherwise take as done: kept offline is said so; not done is said with the
// school's reason (`failed` when it gave none), unless the gateway has shown that reason already.
void tellUndone(const MarksWrite &o, const QString &failed);
// A write not done is said with the school's reason (`failed` when it gave none), unless the
// gateway has shown that reason already; a done one says nothing here.
void tellFailed(const MarksWrite &o, const QString &failed);
// What a screen reader calls a task (criterion): its description, "Untitled task" when it has none.
QString taskName(const QString &description);
// A save refused because another school (or user) is selected than the page was opened for.
QString otherSchoolNotSaved();
// A page's task, sub-task or subject change (or its class's subjects) asked for once another school
// is selected, or another user signed in, than the page was opened for: the page's tasks, subjects
// and class are the first school's, and sent now the change would be made at the school selected.
// Then nothing is to be sent: the top bar says so and false is returned.
bool changeStillHere(const SentFor &openedFor);
} // namespace MarksTexts
