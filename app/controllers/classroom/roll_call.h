#pragma once
// Manual roll call of the selected class (ClassController::selectedClass): the class as loaded,
// the learners marked present, the search over the shown cards and the request for the present
// learners. Also the sign-out at the office that the reporting panel records itself at schools
// that report to SA-SAMS directly. The page draws a RollCallSession; nothing here needs a window.
//
// Marks follow the teacher: a reload of the class keeps every learner's mark as the teacher left
// it and marks only learners it did not hold before (unless the backend reports them absent);
// the search only narrows the cards shown.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "core/rx.h"
#include "models/learners/classes_model.h"
#include "models/learners/learners_modal.h"
#include "services/learners/class_service.h"
#include "utils/gateway/sent_for.h"

class RollCallSession : public Notifier {
    Q_OBJECT
public:
    explicit RollCallSession(QObject *parent = nullptr);

    const QList<LearnersModal> &classLearners() const { return m_classLearners; }
    const QList<LearnersModal> &rollcallList() const { return m_rollcall; }
    // The class learners whose name or admission number holds the search text (all without one).
    QList<LearnersModal> shown() const;
    QString searchText() const { return m_search; }
    void setSearch(const QString &text);
    bool isMarked(const QString &learnerId) const;
    int markedCount() const { return int(m_rollcall.size()); }
    int totalCount() const { return int(m_classLearners.size()); }
    bool loaded() const { return m_loaded; }
    // The last load failed or was refused (the class as last loaded, if ever, is kept).
    bool loadFailed() const { return m_loadFailed; }

    // Loads the class's learners (page 0) and merges them (applyLoaded); nothing while a load runs.
    QCoro::Task<> load();
    // The first load marks every learner the backend does not report absent; later loads keep the
    // marks and mark only learners that are new to the page (again unless reported absent).
    // Learners without an id are shown but never marked (no request can name them).
    void applyLoaded(const QList<LearnersModal> &loaded);
    // A tap on a card: marks the learner present (status change "marked present") or removes the
    // mark (status change "mark removed").
    void toggle(const LearnersModal &learner);
    // Marks every class learner with an id present.
    void selectAll();
    // The page was left without "Done": the class's learners get back the statuses the taps
    // changed, so the class page does not show a roll call that was never sent.
    void undoUnsent();
    // "Done" took the marks: they are the class's now.
    void keepMarks() { m_before.clear(); }

    // "Done": the class learners without a mark and without a status already.
    QList<LearnersModal> learnersToReport() const;
    // The ids of the marked learners, each followed by "," ("" when none).
    QString presentIds() const;
    // The same for the marked learners the school has not taken from this page yet (Done pressed
    // again after coming back from the absence page sends only those marked since).
    QString presentIdsToSend() const;
    int toSendCount() const;
    // The roll call of these ids is on its way to the school (or, offline, kept on the device).
    void noteTaken(const QString &presentIds);
    // Their send failed: Done sends them again.
    void forgetTaken(const QString &presentIds);
    // Sends the marked learners ("addLearnersRollCall", no period and no day). `ok` when nothing
    // was to be sent, the backend confirmed or, offline, the roll call was kept to be sent later
    // (`queued`); otherwise the failure toast, the class page asked to reload (the device's marks
    // may be ahead of the backend), and not `ok`.
    QCoro::Task<ClassService::Sent> addLearnerRollCall();
    // The same request for ids taken earlier (for callers that may be gone when it completes).
    static QCoro::Task<ClassService::Sent> sendPresent(QString presentIds, int count);
    // What "Done" says when the roll call was kept offline rather than taken by the school.
    static QString savedOfflineText();

private:
    static bool hasStatus(const LearnersModal &l);
    // Shows `isPresent` for the learner, remembering the status it had before the first change.
    void markShown(const QString &learnerId, bool isPresent);
    QHash<QString, LearnersModal> m_before; // learner id -> the class list's record before the taps
    QSet<QString> m_taken;                  // ids whose roll call the school has from this page, or is on its way
    QList<LearnersModal> m_classLearners;
    QList<LearnersModal> m_rollcall;
    QString m_search;
    bool m_loaded = false;
    bool m_loading = false;
    bool m_loadFailed = false;
};

namespace RollCallReporting {
// The school whose classes report sign-outs straight to SA-SAMS from the reporting panel.
inline const QString kSasamsSchoolId = QStringLiteral("42");
bool reportsToSasams(const ClassesModel &cls);

// The ids of the learners joined by "," (no trailing comma); learners without an id are left out.
QString absentLIDs(const QList<LearnersModal> &learners);

// Records a sign-out at the office with an SA-SAMS reason: the learners (those with an id) are
// signed out on the device at once, "Signed out at office" is shown, the class activity is
// recorded, the class management page replaces the current one and the daily activity for all of
// them follows. When the backend does not confirm it, the teacher is told which learners were not
// recorded (or, after no reply in time, may have been); either way the class page reloads.
void rollcallAbsentWithReason(int reasonId, const QString &startTime, const QString &learnerIds,
                              const QList<LearnersModal> &learnersToReport, const QString &reason,
                              const QString &endTime);
// Raises the class page's reload flag so that its listeners see a change even when it was up.
void requestClassReload();
// The message naming the learners whose sign-out was not recorded.
QString notRecordedText(const QList<LearnersModal> &learners);
// The same after no reply in time: the sign-out may be recorded, so the teacher checks first.
QString noReplyText(const QList<LearnersModal> &learners);

// The school (and session) a roll call write was sent at, to word its answer once it comes: after
// a school switch a success is not shown over the next school, and a failure names the school it
// was for; after a sign-out the next user is told nothing of it.
struct SentAt {
    QString id;
    QString name;
    SentFor sentFor;
    static SentAt now();
    bool sameUser() const;    // the same session is signed in, at whichever school
    bool stillChosen() const; // the same session, at the same school
    // The text while the school is still chosen, else "<school>: " and the text.
    QString named(const QString &text) const;
};
} // namespace RollCallReporting
