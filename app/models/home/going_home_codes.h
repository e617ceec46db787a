#pragma once
// The going-home codes shown at the school's sign-out point, in their three text forms:
//   "LearnerID:<id>,ParentID:<parent>,Reason:Going Home"             one child
//   "AllLearners:<id>,<id>,...,ParentID:<parent>,Reason:Going Home"   all of a parent's children
//   "P_<learner>_<reason>_<SID>_<ms>"                                 the learner-info code
// and the children of a parent record as the Going Home view lists them.
#include <QList>
#include <QString>

struct ParentsDetailsModel;

// One child of the signed-in parent: the name from the record and the id (0 when the stored id
// is not a whole number).
struct GoingHomeLearner {
    QString name;
    qint64 id = 0;
    bool operator==(const GoingHomeLearner &) const = default;
};

namespace GoingHomeCodes {
QString generateGoingHomeQrCode(qint64 learnerId, const QString &parentId);
QString generateMultipleLearnersGoingHomeQrCode(const QList<qint64> &learnerIds, const QString &parentId);
// The reason as displayed, with every blank replaced by "_".
QString learnerInfoCode(const QString &learnerId, const QString &reason, const QString &schoolId, qint64 epochMs);

// The reasons of the learner-info code in one language ("en", "af" or "zu"; English otherwise):
// Going Home, Doctor, Private, Coming Back.
QStringList reasons(const QString &language);

// One entry per stored learner id, in order; a child whose name is missing (the lists differ in
// length) is "Unknown".
QList<GoingHomeLearner> childrenOf(const ParentsDetailsModel &parent);
// The name at the first position whose id reads as `learnerId`; "Unknown" when there is none.
QString currentLearnerName(const ParentsDetailsModel &parent, qint64 learnerId);
// A stored id read as a whole number (digits with an optional leading "-"); 0 otherwise.
qint64 idOf(const QString &storedId);
} // namespace GoingHomeCodes
