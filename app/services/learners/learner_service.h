#pragma once
// Backend operations about one learner: the learner behind a user account, the learner's classes,
// the full profile and its updates, the medical-aid details, notes and merits, and the notes a
// parent sees. Stateless; none throws. Reads answer none when the request failed or was refused.
#include <QList>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "models/learners/learner_class_model.h"
#include "models/learners/learners_modal.h"
#include "models/notes/learner_merits_model.h"
#include "models/notes/learner_notes_model.h"

// What the medical-aid dialog saves ("updateLearnerMedical").
struct LearnerMedicalAid {
    QString learnerId;
    QString name;          // "medical_aid_name"
    QString number;        // "medical_aid_number"
    QString schema;
    QString cardFront;
    QString cardBack;
    QString contactNumber;
    QString contactName;
    std::optional<QString> houseDoctorNumber; // sent only when edited
};

// The answer of "updateLearnerFull_v2".
struct LearnerUpdateResult {
    bool success = false;
    QString desc;
    Json toJson() const { return Json{{"success", success}, {"desc", desc}}; }
};

// A learner write's answer (notes, names, medical aid): `ok` when confirmed or kept offline;
// `outcomeUnknown` when it went out in full and no reply came in time, so it may be stored already.
struct LearnerNoteUpdate {
    bool ok = false;
    bool outcomeUnknown = false;
    bool queued = false; // offline: kept to be sent once back online, not yet with the school
    bool refusalShown = false; // refused with the school's reason, which the gateway has shown
    QString reason; // a refusal's own words ("desc", else "message"); empty when it gave none
};

// A learner looked up by a user's account: the record, none when no learner is linked (a refusal
// says so), and `failed` when no answer came (the backend could not be reached).
struct LearnerLookup {
    std::optional<Json> learner;
    bool failed = false;
};

class LearnerService {
public:
    // "getLearnerByUserId": the learner's raw record, or none.
    static QCoro::Task<std::optional<Json>> fetchLearnerByUserId(qint64 userId, qint64 schoolId);
    // The same, telling no answer from no learner.
    static QCoro::Task<LearnerLookup> lookUpLearnerByUserId(qint64 userId, qint64 schoolId);
    // "getLearnerClasses": the classes with their chat rooms; unreadable items (a class without its
    // class_id among them) are skipped; none when the request failed or was refused, or when the
    // reply holds items and not one class.
    static QCoro::Task<std::optional<QList<LearnerClassModel>>> loadLearnerClasses(QString learnerId, QString schoolId);
    // The same, with an empty list for a failed request.
    static QCoro::Task<QList<LearnerClassModel>> fetchLearnerClasses(QString learnerId, QString schoolId);
    // "getLearnerFullDetails_v2" for the selected school.
    static QCoro::Task<std::optional<LearnersModal>> fetchLearnerFullDetails(QString learnerId);
    // "updateLearnerFull_v2" with the map unchanged. A refusal is a failure with the reply's "desc".
    static QCoro::Task<LearnerUpdateResult> updateLearnerFull(Json params);
    // "updateLearner": true when the backend confirmed.
    static QCoro::Task<bool> updateLearner(Json params);
    // The same, telling a change not taken from one that went out and got no reply in time
    // (`outcomeUnknown`: it may have been made).
    static QCoro::Task<LearnerNoteUpdate> sendUpdateLearner(Json params);
    // "updateLearnerMedical": true when the backend confirmed.
    static QCoro::Task<bool> updateLearnerMedical(LearnerMedicalAid aid);
    // The same, telling a save not taken from one that went out and got no reply in time.
    static QCoro::Task<LearnerNoteUpdate> sendLearnerMedical(LearnerMedicalAid aid);
    // "getLearnerNotesV3": newest due date first. `classType` is sent when known. None when
    // refused, failed, or the notes are no list or one cannot be read.
    static QCoro::Task<std::optional<QList<LearnerNotesModel>>> fetchLearnerNotesModel(QString learnerId, QString classId,
                                                                                      QString teacherId,
                                                                                      std::optional<QString> classType);
    // "updateLearnerNotesV3": true when the backend confirmed, or the write is kept offline to be sent.
    static QCoro::Task<bool> updateLearnerNotesModel(Json params);
    // The same, telling a write kept offline (`queued`) and one that got no reply in time.
    static QCoro::Task<LearnerNoteUpdate> sendLearnerNotesUpdate(Json params);
    // "getParentLearnerNotesV3": the notes of one child ("LID" unless empty or "0") or all
    // children; none as for getLearnerNotesV3.
    static QCoro::Task<std::optional<QList<LearnerNotesModel>>> fetchParentLearnerNotes(QString dateFrom, QString dateTo,
                                                                                       QString learnerId = {});
    // "getLearnerMerits": 200 merits of a learner; none when refused, failed or one cannot be read.
    static QCoro::Task<std::optional<QList<LearnerMeritsModel>>> fetchLearnerMerits(QString learnerId,
                                                                                  std::optional<QString> classType);
};
