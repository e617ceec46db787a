#pragma once
// One merit or demerit award for several learners, as the merit and demerit dialog collects it:
// the distinct learners (by id), the chosen type, the notes and one signature per signer; the
// checks before "Done", the texts every request carries, and the submission (one
// "addDiscipline" per learner with an admission number, all at once, one outcome message).
//
// A learner whose award failed is named in the outcome ("Not added for ..."), also when every
// award failed; one whose request got no reply in time is named apart, as possibly added.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/learners/learners_modal.h"
#include "models/notes/discipline_model.h"
#include "models/notes/learner_merits_model.h"

struct MeritAwardOutcome {
    QStringList succeeded, duplicates, failed; // full names (admission number when none)
    // Sent, but no reply came in time: the school may have recorded it, so it is neither called
    // failed nor sent again by itself.
    QStringList noReply;
    // Kept offline to be sent later: the school does not have it yet, and it is not sent again.
    QStringList queued;
    QStringList reachedIds; // ids of the learners who have the award now (added, already given, or kept offline)
    QStringList noReplyIds; // ids of those in noReply
    // false when nobody is known to have received it (nor has it kept offline) and somebody failed or got no reply
    bool ok = false;
    // The same session at the same school as when it was sent: only then is the outcome told or acted on.
    bool stillHere = true;
};

class MeritAward {
public:
    MeritAward(QString title, const QList<LearnersModal> &learners, QString defaultNotes = {});

    // The caller's learners without those lacking an id; a repeated id replaces the earlier
    // record in its place.
    static QList<LearnersModal> uniqueLearners(const QList<LearnersModal> &learners);

    QString title() const { return m_title; }
    const QList<LearnersModal> &awardedLearners() const { return m_learners; }
    QStringList signerNames() const;

    DisciplineModel chosen;
    QString notes;
    QList<std::optional<QString>> signatures;
    QList<std::optional<int>> refused;
    QList<std::optional<int>> witnessed;
    bool submitting = false;
    // Ids of learners who already have this award (an earlier attempt reached them): no request
    // goes to them, and they are not counted in the outcome.
    QStringList alreadyGiven;

    // Picks the first type of the list whose description is the text; false when none is.
    bool choose(const QString &description, const QList<DisciplineModel> &types);
    void setSignatures(const QStringList &sigs, const QList<int> &refuse, const QList<int> &witness);
    bool hasSignatures() const { return !signatures.isEmpty(); }

    // "Please select <title>" and "Please add all signatures", each while it fails, in order.
    QStringList validationMessages() const;
    // "Signature needed to assign (<description>) ".
    QString signatureHeading() const;

    QString admissionNumbersText() const; // "1203,1207,"
    QString signaturesText() const;       // each entry followed by ",;,"
    QString refuseText() const;           // "0,1,"
    QString witnessText() const;          // "0,1,"

    // One request per learner with an admission number (the merit words follow `isMerit`), then
    // the outcome message. `classId` and `teacherId` are the selected class and signed-in teacher.
    QCoro::Task<MeritAwardOutcome> submit(QString classId, QString teacherId, bool isMerit) const;

    // The outcome message shown for the counts (title, text); none when nothing is to be said.
    struct Message {
        enum class Kind { Success, Warning, Error } kind = Kind::Success;
        QString title, text;
        int durationMs = 3000;
    };
    static std::optional<Message> outcomeMessage(const MeritAwardOutcome &o, bool isMerit);

private:
    QString m_title;
    QList<LearnersModal> m_learners;
};

// The totals of the merits page: zero and above count as merits, below zero as demerits; a
// points text that is not a whole number counts as 0.
struct MeritTotals {
    int merits = 0;
    int demerits = 0;
    static int points(const LearnerMeritsModel &m);
    static MeritTotals of(const QList<LearnerMeritsModel> &list);
};
