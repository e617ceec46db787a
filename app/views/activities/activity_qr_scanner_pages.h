#pragma once
// The learner's activity check-in: "/ActivityQRScannerPageV2" ("Activity Check-In": today's
// activities, a selection dialog, then the location code) and "/ActivityQRScannerPage"
// ("Activity Scanner": the drop-down and the scanner view on the page). A location code that
// matches the chosen activity's place records the learner's attendance of it.
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "models/activities/activities_model.h"
#include "models/learners/learners_modal.h"
#include "utils/gateway/sent_for.h"
#include "widgets/utils/keyboard_keeper.h"

class QVBoxLayout;

class ActivityCheckInBase : public QWidget {
    Q_OBJECT
public:
    const QList<ActivitiesModel> &todayActivities() const { return m_today; }
    const std::optional<ActivitiesModel> &selectedActivity() const { return m_selected; }
    bool isLoading() const { return m_loading; }
    const QString &admissionNumber() const { return m_admission; }
    const QList<Json> &recentCheckIns() const { return m_recent; }
    // Chooses the activity offered under that label (see activityNames); "Unknown Activity"
    // chooses nothing.
    bool chooseByName(const QString &name);
    // The learner record checked in: the selected learner's id, else the signed-in user's own
    // learner record; empty when neither is known, or while the one held is the last school's
    // (a change of school, before the learner is forgotten) or the last user's.
    QString learnerId() const;
    // Handles a scanned (or typed) location code for the selected activity.
    QCoro::Task<bool> handleCode(QString code);
    QCoro::Task<> loadTodayActivities();
    // Today's activities read afresh (another school, a new day): the choice and its dialog go.
    void startOver();

protected:
    ActivityCheckInBase(bool strictYears, QWidget *parent);
    virtual void render() = 0;
    // Today's activities as offered: the name ("Unknown Activity" without one), with the place
    // after it when another of today's has the same name.
    QStringList activityNames() const;
    // The activity offered under `label`; none for an unknown label or an activity without a name.
    static std::optional<ActivitiesModel> offeredAs(const QList<ActivitiesModel> &today, const QStringList &labels,
                                                    const QString &label);
    // The selected learner while it is still the one of the school and user shown; else none.
    LearnersModal heldSelectedLearner() const;

    QList<ActivitiesModel> m_today;
    std::optional<ActivitiesModel> m_selected;
    bool m_loading = true;
    bool m_loadFailed = false; // the newest read of the activities failed or was refused
    QString m_admission;
    QString m_learnerName;
    QList<Json> m_recent;
    bool m_strictYears;
    quint64 m_loadsAsked = 0;        // reads of today's activities so far, and school switches
    // "learner|activity" of the check-ins made (or kept offline) on this page, and of those on their way.
    QMap<QString, bool> m_checkedIn; // the value: kept offline to be sent later
    QSet<QString> m_checkingIn;
    QPointer<QWidget> m_picker;      // the activity selection dialog shown, if any
    // Whom the selected learner and the user's own learner record were held for when last set.
    SentFor m_selectedLearnerFor = SentFor::now();
    SentFor m_learnerRecordFor = SentFor::now();
    class ClockTimer *m_newDay = nullptr; // reads the activities again at midnight
    // The page is built again on every choice and reply: the keyboard stays on the control it was on.
    KeyboardKeeper m_keyboard{this};
};

class ActivityQRScannerPageV2 : public ActivityCheckInBase {
    Q_OBJECT
public:
    explicit ActivityQRScannerPageV2(QWidget *parent = nullptr);
    void showActivitySelectionDialog();
    QCoro::Task<> openQRScanner();
    void resetAndReload();

protected:
    void render() override;

private:
    void loadCurrentLearner();
    QVBoxLayout *m_body = nullptr;
};

class ActivityQRScannerPage : public ActivityCheckInBase {
    Q_OBJECT
public:
    explicit ActivityQRScannerPage(QWidget *parent = nullptr);
    QCoro::Task<> loadCurrentLearner();

protected:
    void render() override;

private:
    QVBoxLayout *m_body = nullptr;
    quint64 m_learnerAsked = 0; // lookups of the learner so far: only the newest one's answer is kept
};
