#pragma once
// The marks screens' texts that follow the user's language (English, Afrikaans, isiZulu).
#include <QString>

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
// What a screen reader calls a task (criterion): its description, "Untitled task" when it has none.
QString taskName(const QString &description);
// A save refused because another school (or user) is selected than the page was opened for.
QString otherSchoolNotSaved();
} // namespace MarksTexts
