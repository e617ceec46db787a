#pragma once
// What the note pages share: the media addresses of a note's files, the category choices and
// colours, filtering and sorting, the stored form of a note's rich text, shortened names and
// the learner list of a new note. Pure functions; nothing here draws.
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include "core/json.h"
#include "models/learners/learners_modal.h"
#include "models/notes/learner_notes_model.h"

class QTextDocument;

namespace NoteRules {
// The categories a note may have, in menu order.
QStringList categories(); // "Homework", "Class Test", "General", "Exam"

// Said under "Saved offline" when a personalised note is kept to be sent later.
inline const QString personalNoteOfflineText = QStringLiteral("The personalized note will be added once you are back online.");
// What a personalised note that was not added says: the school's reason when it gave one the
// gateway has not shown, else that it failed.
inline QString personalNoteFailedText(const QString &reason) {
    return reason.isEmpty() ? QStringLiteral("Failed to add note. Please try again.") : QStringLiteral("Failed to add note: ") + reason;
}
// A note the school sent without its id: a write for it names no note, and the school's "done"
// would say nothing of this one.
inline const QString noteWithoutIdText = QStringLiteral("This note cannot be changed: the school sent it without its id.");

// The selected school's id, "0" without one.
QString schoolId();
// The active host's media address of a file: "/media/<school>/<folder>/<name>", the name
// percent-encoded (a "#" or "?" in it is part of the name).
QString mediaUrl(const QString &folder, const QString &name);

struct Addresses {
    QString primary;
    QString fallback;
};
// Pictures and PDFs: "Notes" first, "News" second. Voice notes: "VoiceNotes", then "Notes".
Addresses fileAddresses(const QString &name);
Addresses voiceAddresses(const QString &name);

// The learner notes page's filter: "All" keeps all; "General" also keeps notes without a
// category; others compare without regard to case. Then by due date.
QList<LearnerNotesModel> filterAndSort(const QList<LearnerNotesModel> &notes, const QString &category, bool newestFirst,
                                       bool generalKeepsUncategorised);
QColor categoryColor(const QString &category); // the learner notes page's badge colours

// The stored form of a note's rich text (NewsRichText::encodeStored of the document's operations).
QString encodeDocument(const QTextDocument &doc);
// The document's plain text, as the note's "description".
QString plainText(const QTextDocument &doc);
// The editor's short description from a stored one: "\\n" (three characters) becomes a line
// break, then each remaining pair of backslashes is dropped.
QString unescapeDescription(const QString &stored);

// ",12,,34," for learners 12 and 34 (each id between commas).
QString learnerIds(const QList<LearnersModal> &learners);

// A long name cut to its first `keep` characters and "..." when longer than `max`.
QString cutName(const QString &name, int max, int keep);
// The first entries of a note's list that are not blank.
QStringList nonBlank(const std::optional<QStringList> &list);
// A note's pictures, PDFs, voice notes, video links and teacher videos, in that order: each kind's
// list as the reply sent it, or, for a kind it sent no list of (none, or a text in its place), the
// entries of that kind in the note's media text (empty ones and "0" left out).
QList<QStringList> mediaLists(const LearnerNotesModel &note);
} // namespace NoteRules
