#pragma once
// What the parents panel does for one child (by position in the parent record's parallel lists):
// the child's values, the pickup calls, the alternate-pickup record, the photo replacement and
// the unlinking. The dialogs around them belong to the panel; these steps check their input and
// send nothing for a bad entry (a position beyond the lists, ids that are not numbers).
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "models/learners/learners_modal.h"
#include "services/signout/learner_signout_service.h"

struct ParentsDetailsModel;

struct ParentChild {
    int index = -1;
    QString name;            // "" when the names list is shorter
    QString admissionNumber; // "" when the admission numbers list is shorter
    QString learnerId;       // "" when the ids list is shorter
};

class ParentChildOptions {
public:
    // The number of child cards: the length of the names list.
    static int childCount(const ParentsDetailsModel &record);
    static ParentChild childAt(const ParentsDetailsModel &record, int index);
    // Where `child` (as read earlier) is in `record` now: its old position when it is still
    // there, else the position of the same child (name, admission number and id); -1 when gone.
    static int positionOf(const ParentsDetailsModel &record, const ParentChild &child);

    // The ids these options use: the parent record's "ID" (pickup calls), the selected school's
    // "linkToUser" (alternate pickup, removal, going-home codes) and its "ChannelID".
    static QString parentRecordId();
    static QString linkedParentId();
    static QString schoolId();

    // Why a pickup call cannot be sent for want of the parent record's id or the school's; empty
    // when both are known.
    static QString missingIdText(const QString &parentRecordId, const QString &schoolId);

    // Whole numbers only (digits with an optional "-"); none otherwise.
    static std::optional<qint64> wholeNumber(const QString &text);

    // One call: false (nothing sent) without an admission number or with a parent or school id
    // that is not a number; otherwise whether the backend confirmed the call.
    static QCoro::Task<bool> callLearner(QString admissionNumber, QString parentRecordId, QString schoolId);
    // The same call, with what the parent is still to be told when it was not confirmed.
    static QCoro::Task<LearnerSignoutService::CallOutcome> callLearnerOutcome(QString admissionNumber, QString parentRecordId,
                                                                              QString schoolId);

    struct CallAllResult {
        int successes = 0;
        int failures = 0;    // calls not confirmed, the unconfirmed ones included
        int unconfirmed = 0; // of the failures, those with no readable reply: the child may have been called
        QStringList calledNames; // the children with an admission number, in list order
    };
    // Every child with an admission number, one call after another.
    static QCoro::Task<CallAllResult> callAll(QList<ParentChild> children, QString parentRecordId, QString schoolId);
    // Some called, some not: "N learner(s) called successfully, M failed", with the calls that
    // could not be confirmed named apart (the parent checks before calling those again).
    static QString partialSuccessText(const CallAllResult &r);
    // None called: what failed, and whether some calls may have gone through after all.
    static QString noneCalledText(const CallAllResult &r);

    // The learner record the alternate-pickup dialog is given: the first word of the name as
    // Name, the rest as Surname, the admission number and the whole name.
    static LearnersModal alternatePickupRecord(const ParentChild &child);
};
