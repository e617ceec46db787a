#pragma once
// Recording several learners absent (or signed out at the office) in one go: an SA-SAMS reason per
// learner or one for all, a start and an end date for everyone, and one "addDailyActivity" per
// learner, all sent together. Only a run in which every learner was recorded counts as done; the
// learners whose record failed stay on the form so that they can be sent again.
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/rx.h"
#include "models/learners/learners_modal.h"
#include "models/learners/sasams_absent_reasons_model.h"

class MarkAbsentForm : public Notifier {
    Q_OBJECT
public:
    // `signOut`: record the learners as signed out at the office instead of absent.
    MarkAbsentForm(QList<LearnersModal> learners, bool signOut, std::optional<QString> period = std::nullopt,
                   std::optional<QString> day = std::nullopt, QObject *parent = nullptr);

    const QList<LearnersModal> &learnerList() const { return m_learners; }
    bool signOut() const { return m_signOut; }
    bool submitting() const { return m_submitting; }

    // Reasons: the SA-SAMS list of SaSamsController; a learner without an id gets none.
    QList<SasamsAbsentReasonsModel> reasons() const;
    std::optional<SasamsAbsentReasonsModel> reasonFor(const QString &learnerId) const;
    int assignedCount() const;
    // The first reason of the list with that ReasonID (nothing when none has it).
    void assign(const QString &learnerId, const QString &reasonId);
    void applyToAll(const QString &reasonId);
    void clearAll();

    // Dates: both start as now; the picker offers 30 days either side of today.
    QDateTime startDate() const { return m_start; }
    QDateTime endDate() const { return m_end; }
    QDate firstPickable() const;
    QDate lastPickable() const;
    // A start date after the end date moves the end date with it; an end date is taken as picked.
    void pickStart(const QDate &d);
    void pickEnd(const QDate &d);

    // What the teacher picked, kept by the page that opened the form: back there and on to a new
    // form, the reasons (of the learners it still lists) and the dates are not picked again.
    struct Picks {
        QMap<QString, SasamsAbsentReasonsModel> reasons; // learner id -> reason
        std::optional<QDate> start;
        std::optional<QDate> end;
        // Learners a form recorded (or kept offline to send): not handed over again after Back.
        QSet<QString> recorded;
    };
    // Starts from `picks` and keeps every later pick in it.
    void keepPicksIn(std::shared_ptr<Picks> picks);

    // Loads the reasons when SaSamsController holds none yet.
    QCoro::Task<> loadReasons();

    // The request of one learner (the form's reason, dates, mode, period and day).
    struct Entry {
        QString learnerId;
        QString reason;
        int absentId = 0;
    };
    QList<Entry> entries() const;

    struct Outcome {
        bool sent = false; // false: nothing to send (no learner with an id), already submitting or refused
        std::optional<QString> refused; // the check's message when the form may not be sent
        int recorded = 0;
        int failed = 0;  // not recorded, the records without a reply included
        int noReply = 0; // of those, the records that got no reply in time (they may be recorded)
        int queued = 0;  // of the recorded, those kept offline to be sent once back online
        bool allRecorded() const { return sent && failed == 0; }
    };
    // Sends every learner's record together and waits for all. Recorded learners leave the form;
    // the failed ones stay with their reasons. The class page is asked to reload when any was
    // recorded or got no reply. An end date before the start date is refused ("End date cannot be before start
    // date") and nothing is sent.
    QCoro::Task<Outcome> submit();

    // Texts.
    QString title() const;           // "Absent" / "Sign out at Office", localised
    QString where() const;           // "Roll Call" / "Sign out at Office", localised
    static QString selectedText(int n);                 // "<n> learner<s> selected"
    static QString buttonText(int n);                   // "Mark <n> Learner<s> Absent"
    static QString successText(bool signOut, int k);    // "Signed out <k> learner<s>" / "Marked <k> learner<s> as absent"
    // All recorded, `queued` of them kept offline: what the school has and what waits to be sent.
    static QString savedOfflineText(bool signOut, int recorded, int queued);
    // The count that was not recorded, after the success text of those that were (when any);
    // records without a reply may be with the school, so the teacher checks before sending again.
    static QString failureText(bool signOut, int recorded, int failed, int noReply = 0);
    static QString badgeText(int assigned, int n);      // "<a> / <n>"

private:
    QList<LearnersModal> m_learners;
    bool m_signOut = false;
    std::optional<QString> m_period;
    std::optional<QString> m_day;
    QMap<QString, std::optional<SasamsAbsentReasonsModel>> m_reasons;
    QDateTime m_start;
    QDateTime m_end;
    bool m_submitting = false;
    std::shared_ptr<Picks> m_picks;
    void storePicks();
};
