#pragma once
// Learner data for the screens: the selected school's learners (with an offline copy in the data
// cache), the learner a screen opened for editing, and one learner's notes and merits. Registered
// at start-up for the whole run; found with Di::find<LearnerController>(). A school switch and a
// sign-out empty all of it, and a load asked for before either changes nothing held.
#include <QList>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/controller.h"
#include "core/rx.h"
#include "models/learners/learners_modal.h"
#include "models/notes/learner_merits_model.h"
#include "models/notes/learner_notes_model.h"

struct LearnerNoteUpdate;

class LearnerController : public Controller {
    Q_OBJECT
public:
    static constexpr int kCacheTtlMinutes = 120;

    Rx<QList<LearnerNotesModel>> learnerNotes;
    Rx<QList<LearnerMeritsModel>> learnerMerits;
    Rx<LearnersModal> selectedLearner;
    Rx<QList<LearnersModal>> channelLearners;
    Rx<std::optional<QString>> offlineMessage; // why the list may not be current; none when it is
    Rx<bool> isLoading{false};

    void onInit() override;

    // The school's learners ("getChannelLearners"), cached under "learners_" + SID for 120 minutes;
    // offline, or when the request failed, was refused, held a learner it cannot read or held
    // learners that are no list, the cached copy (however old) with its staleness warning, else
    // none and "No learner data available offline". A load answered after the school changed or
    // the user signed out changes nothing. Never fails.
    QCoro::Task<> fetchLearners();
    // A learner's notes (newest first) into learnerNotes; an empty list when the request failed.
    QCoro::Task<QList<LearnerNotesModel>> fetchLearnerNotesModel(QString learnerId, QString teacherId, QString KID = {});
    // The same, nullopt when the notes could not be loaded (learnerNotes is then left as it was).
    QCoro::Task<std::optional<QList<LearnerNotesModel>>> loadLearnerNotesModel(QString learnerId, QString teacherId, QString KID = {});
    // Sets a note's personalised text ({"notes", "ID"} and "notesTID" when given).
    QCoro::Task<bool> updateLearnerNotesModel(QString noteId, QString text, std::optional<QString> notesTID = std::nullopt);
    // The same, telling a refusal from a write that got no reply (and may be stored).
    QCoro::Task<LearnerNoteUpdate> updateLearnerNotesWrite(QString noteId, QString text,
                                                           std::optional<QString> notesTID = std::nullopt);
    QCoro::Task<QList<LearnerMeritsModel>> fetchLearnerMerits(QString learnerId);
    // The same, nullopt when the merits could not be loaded (learnerMerits is then left as it was).
    QCoro::Task<std::optional<QList<LearnerMeritsModel>>> loadLearnerMerits(QString learnerId);
    // Renames a learner; an empty name or surname is left as it is. Saved when the backend took
    // the change; NoReply when it went out and no reply came, so it may have been made; Queued
    // when it was kept offline to be sent later.
    // Refused: the school said no with its reason, which the gateway has shown.
    enum class LearnerUpdate { Saved, NotSaved, Refused, NoReply, Queued };
    QCoro::Task<LearnerUpdate> updateLearner(QString learnerId, QString name, QString surname);

    static QString cacheKey(const QString &sid) { return QStringLiteral("learners_") + sid; }

    // The school changed or the user signed out: what is held belongs to the previous one.
    void forgetSchool();

private:
    // The id of the class type chosen on My Classes (the shared tab), when there is one.
    static std::optional<QString> selectedClassType();

    quint64 m_forgets = 0; // calls of forgetSchool so far: a load asked for before one is dropped
};
