#pragma once
// The learner sheet of the learner management page: one learner's photo or initials, name, grade
// and status, three figures, the action grid, the secondary actions and the week's activity, with
// "View full profile" below. Every action but "Replace Photo" closes the sheet and runs 100 ms
// later. Also the forms and questions those actions open (absences, back in class, back at school,
// sign-out at the office, permission slip, removal from a class).
#include <QDate>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTime>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

#include "controllers/classroom/learner_sheet_actions.h"
#include "models/activities/daily_activities_model.h"
#include "models/learners/learners_modal.h"
#include "utils/gateway/sent_for.h"
#include "widgets/utils/write_in_flight.h"

class KDropDown;
class KTextController;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace LearnerSheet {
// Opens the sheet for the learner (not while the app is busy); makes it the selected learner.
void showLearnerManagementDialog(const LearnersModal &learner);
// Closes the top route (the sheet) and runs the action 100 ms later.
void closeSheetThen(std::function<void()> action);

// The actions, one learner each.
void showAbsentChoices(const LearnersModal &l);
void absentWithoutReasonInManagement(const LearnersModal &l);
QCoro::Task<> absentWithReasonInManagement(LearnersModal l);
void handleRollCallAction(const LearnersModal &l);
void backInClassInManagement(const LearnersModal &l);
void backAtSchoolInManagement(const LearnersModal &l);
QCoro::Task<> signOutAtOfficeInManagement(LearnersModal l);
void permissionSlipInManagement(const LearnersModal &l);
QCoro::Task<> addDemeritInManagement(LearnersModal l, QString defaultNotes = {});
QCoro::Task<> addMeritInManagement(LearnersModal l);
void addNotesInManagement(const LearnersModal &l);
QCoro::Task<> contactParentsInManagement(LearnersModal l);
void viewLearnerDetailsInManagement(const LearnersModal &l);
void editDetailsInManagement(const LearnersModal &l);
void enrollFaceFromCamera(const LearnersModal &l);
void enrollFaceFromPhoto(const LearnersModal &l);
QCoro::Task<> removeLearnerInManagement(LearnersModal l);
void confirmAndRemoveFromClass(const LearnersModal &l, const QString &classId, const QString &className);
void activateLearnerInManagement(const LearnersModal &l);
void quickLinkParentInManagement(const LearnersModal &l);
void replacePhotoInManagement(const LearnersModal &l);
} // namespace LearnerSheet

// The sheet's content.
class LearnerSheetView : public QWidget {
    Q_OBJECT
public:
    explicit LearnerSheetView(LearnersModal learner, QWidget *parent = nullptr);
    const LearnersModal &learner() const { return m_learner; }
    QString statusText() const { return m_status; }
    // The week's activity: loads once; entries shown afterwards.
    QCoro::Task<> loadHistory();
    bool historyLoaded() const { return m_loaded; }
    const QList<DailyActivitiesModel> &history() const { return m_entries; }

private:
    void showHistory();

    LearnersModal m_learner;
    QString m_status;
    QVBoxLayout *m_historyColumn = nullptr;
    QList<DailyActivitiesModel> m_entries;
    bool m_loaded = false;
    bool m_historyFailed = false; // the week's activity could not be loaded: not "none"
    bool m_loading = false;
};

// Absent without a reason (period and day), absent with a reason and sign-out at the office
// (period, day, dates and an SA-SAMS reason).
class SheetAttendanceForm : public QWidget {
    Q_OBJECT
public:
    enum class Kind { AbsentWithoutReason, AbsentWithReason, SignOutAtOffice };
    SheetAttendanceForm(LearnersModal learner, Kind kind, QWidget *parent = nullptr);
    KDropDown *periodDrop() const { return m_period; }
    KDropDown *dayDrop() const { return m_day; }
    KDropDown *reasonDrop() const { return m_reasonDrop; }
    QPushButton *startField() const { return m_startField; }
    QPushButton *endField() const { return m_endField; }
    QString startDate() const { return m_startDate; }
    QString endDate() const { return m_endDate; }
    void setPeriod(const QString &p) { m_periodValue = p; }
    void setDay(const QString &d) { m_dayValue = d; }
    void chooseReason(const QString &reason);
    QCoro::Task<> pickStartDate();
    QCoro::Task<> pickEndDate();
    // "Add" / the confirm button: checks, then sends; the sheet stays open and busy until the
    // answer and closes only when the backend took it (a refusal leaves what was chosen).
    void confirm();
    bool isSending() const { return m_sending.running(); }
    // The first field left empty, in the form's order (the reason given as chosen): what a refusal
    // of an incomplete form sends the keyboard to. Null when none is.
    QWidget *firstEmpty(const QString &reason) const;

private:
    void showDates();
    LearnersModal m_learner;
    Kind m_kind;
    LearnerSheetActions::SignOutTexts m_texts;
    QString m_periodValue, m_dayValue, m_startDate, m_endDate;
    QDate m_startBound;
    KDropDown *m_period = nullptr;
    KDropDown *m_day = nullptr;
    KDropDown *m_reasonDrop = nullptr;
    QPushButton *m_startField = nullptr;
    QPushButton *m_endField = nullptr;
    WriteInFlight m_sending;
    // The learner is the record of the school the form was opened at: once another school is
    // chosen (or another user signs in), the form closes rather than send it there.
    SentFor m_openedFor = SentFor::now();
};

// The permission slip dialog: reason and place (each with its quick choices) and the times.
class PermissionSlipForm : public QWidget {
    Q_OBJECT
public:
    explicit PermissionSlipForm(LearnersModal learner, QWidget *parent = nullptr);
    QLineEdit *reasonField() const { return m_reason; }
    QLineEdit *whereField() const { return m_where; }
    QTime startTime() const { return m_start; }
    QPushButton *startField() const { return m_startField; }
    void setStartTime(const QTime &t);
    // A quick choice ticked: its text goes into its field.
    void tick(const QString &choice);
    QCoro::Task<> pickTime(bool start);
    // "Add": checks, then updates and sends; the dialog stays open and busy until the answer and
    // closes only when the backend took the slip (a refusal leaves what was typed).
    void add();
    bool isSending() const { return m_sending.running(); }

private:
    void refreshBoxes();
    LearnersModal m_learner;
    QLineEdit *m_reason = nullptr;
    QLineEdit *m_where = nullptr;
    QPushButton *m_startField = nullptr;
    QPushButton *m_endField = nullptr;
    QString m_reasonChoice, m_whereChoice;
    QList<QCheckBox *> m_boxes;
    QTime m_start, m_end;
    WriteInFlight m_sending;
    // The learner is the record of the school the form was opened at: once another school is
    // chosen (or another user signs in), the form closes rather than send it there.
    SentFor m_openedFor = SentFor::now();
};
