#include "controllers/notes/learner_notes_controller.h"

#include <QPointer>

#include "controllers/identity/user_controller.h"
#include "controllers/learners/learner_controller.h"
#include "core/console.h"
#include "core/di.h"
#include "services/learners/learner_service.h"
#include "utils/gateway/sent_for.h"
#include "utils/notes/note_rules.h"
#include "utils/top_snack_bar.h"

QCoro::Task<> LearnerNotesController::fetchNotes(QString learnerId) {
    QPointer<LearnerNotesController> alive(this);
    const quint64 asked = ++m_loadsAsked;
    if (learnerId.trimmed().isEmpty()) {
        // Asked without a learner, the school would answer every note it holds as this learner's.
        Console::line(QStringLiteral("Learner notes: no learner id, nothing asked"));
        notes.set({});
        isLoading.set(false);
        co_return;
    }
    isLoading.set(true);
    auto *learners = Di::tryFind<LearnerController>();
    if (!learners) {
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Failed to fetch learner notes. Please try again."));
        isLoading.set(false);
        co_return;
    }
    const SentFor askedFor = SentFor::now();
    const std::optional<QList<LearnerNotesModel>> loaded = co_await learners->loadLearnerNotesModel(learnerId, QString(), QString());
    if (!alive || asked != m_loadsAsked)
        co_return;
    // Answered after a sign-out, another sign-in or a change of school: those notes are not
    // shown here, nor any read before.
    if (!askedFor.unchanged()) {
        notesFor = askedFor;
        dropNotesFromBefore();
        isLoading.set(false);
        co_return;
    }
    if (loaded) {
        notes.set(*loaded);
        notesFor = askedFor;
    }
    loadFailed.set(!loaded);
    isLoading.set(false);
    update();
}

bool LearnerNotesController::dropNotesFromBefore() {
    if (notesFor.unchanged())
        return false;
    Console::line(QStringLiteral("Learner notes: read for another session or school, not kept"));
    loadFailed.set(true); // before the notes, whose change redraws the page
    notes.set({});
    update();
    return true;
}

QCoro::Task<bool> LearnerNotesController::addNote(QString noteId, QString text) {
    QPointer<LearnerNotesController> alive(this);
    // Its id is a note of the school the notes were read at: nothing goes out under another.
    if (dropNotesFromBefore())
        co_return false;
    QString learnerId;
    // A note without an id cannot be told from the others: nothing is sent for it.
    if (!noteId.isEmpty()) {
        for (const LearnerNotesModel &n : notes.get()) {
            if (n.id == noteId) {
                learnerId = n.LID;
                break;
            }
        }
    }
    auto *learners = Di::tryFind<LearnerController>();
    if (learnerId.isEmpty() || !learners) {
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Failed to add note. Please try again."));
        co_return false;
    }
    // Sent with its teacher, as from the class notes: without, the note kept the teacher of the
    // personalised note it replaces, and was shown as theirs.
    auto *users = Di::tryFind<UserController>();
    const QString teacherId = users ? users->teacherRecord.get().id : QString();
    // The page (and this controller with it) may go while the note is out: how it ended is still
    // said, but only to the user and school it was sent for.
    const SentFor sentFor = SentFor::now();
    const LearnerNoteUpdate sent = co_await learners->updateLearnerNotesWrite(
        noteId, text, teacherId.isEmpty() ? std::nullopt : std::optional<QString>(teacherId));
    const bool ok = sent.ok;
    if (!alive && !sentFor.stillHere())
        co_return ok;
    if (!ok && sent.outcomeUnknown) {
        // It may be stored: "failed" would invite adding it a second time.
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("No reply came in time: the personalized note may have been saved. "
                                                                   "Please check the note before adding it again."));
    } else if (!ok && !sent.refusalShown) {
        // A refusal is a failure: the reload below shows what is stored. A reason the gateway has
        // shown is not said a second time.
        TopSnackBar::error(QStringLiteral("Error"), NoteRules::personalNoteFailedText(sent.reason));
    } else if (sent.queued) {
        // Kept to be sent as typed; the school does not have it yet, so there is nothing new to read.
        TopSnackBar::success(QStringLiteral("Saved offline"), NoteRules::personalNoteOfflineText);
        co_return true;
    }
    if (!alive)
        co_return ok; // the notes went with the page: nothing to read again
    co_await fetchNotes(learnerId);
    co_return ok;
}
