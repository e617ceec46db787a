#pragma once
// One learner's notes for the learner notes page: loads them and saves a personalised note on
// one of them. One instance per open page, registered under "learner_notes_" + learner id.
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "core/controller.h"
#include "core/rx.h"
#include "models/notes/learner_notes_model.h"
#include "utils/gateway/sent_for.h"

class LearnerNotesController : public Controller {
    Q_OBJECT
public:
    static QString tagOf(const QString &learnerId) { return QStringLiteral("learner_notes_") + learnerId; }

    Rx<QList<LearnerNotesModel>> notes;
    Rx<bool> isLoading{false};
    // The newest load failed (refused or no answer); `notes` keeps what was loaded before.
    Rx<bool> loadFailed{false};
    // The session and school `notes` were read for.
    SentFor notesFor;
    // The notes held were read for another session or school than the one now current: they are
    // dropped (the page then says they could not be loaded, with Retry) and true is answered.
    bool dropNotesFromBefore();

    // The learner's notes through the learner controller's loader; a failed load keeps the notes.
    // Nothing is asked without a learner id (the school would answer all its notes).
    // Only the newest load's reply is kept, and only it ends the loading state: an earlier one
    // answered late (a pull-to-refresh before a save's reload, say) changes nothing.
    QCoro::Task<> fetchNotes(QString learnerId);
    // Saves `text` as the note's personalised note, then reloads the notes of the note's learner.
    // True also when it was kept offline to be sent later (said as "Saved offline"; no reload).
    // False when the backend refused (shown as "Failed to add note. Please try again."), when no
    // reply came (said so: it may be stored) or the note is not among the loaded ones.
    QCoro::Task<bool> addNote(QString noteId, QString text);

private:
    quint64 m_loadsAsked = 0;
};
