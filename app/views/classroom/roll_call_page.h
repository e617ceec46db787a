#pragma once
// The manual roll call of the selected class ("/rollCallPage"): the class's learners as cards
// (green border: marked present, red: not), a search that narrows the cards, the marked and
// unmarked counts and "Done", which sends the present learners and hands the others to the mark
// absent page. Given learners, the page is instead the compact reporting panel the learner dialog
// shows in a pop-up to sign learners out at the office.
#include <QList>
#include <QString>
#include <QWidget>
#include <memory>
#include <qcoro/qcorotask.h>

#include "controllers/classroom/mark_absent.h"
#include "models/learners/learners_modal.h"
#include "widgets/utils/keyboard_keeper.h"

class LearnerGridView;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class RollCallSession;

class RollCallPage : public QWidget {
    Q_OBJECT
public:
    explicit RollCallPage(QList<LearnersModal> learners = {}, bool isSignOutAtOffice = false, QWidget *parent = nullptr);
    // Left without "Done", the class's learners get back the statuses the taps changed.
    ~RollCallPage() override;

    bool reportingMode() const { return m_reporting; }
    RollCallSession *session() const { return m_session; }
    LearnerGridView *grid() const { return m_grid; }
    const QList<LearnersModal> &learnersToReport() const { return m_toReport; }
    const QList<LearnersModal> &unselectedLearners() const { return m_unselected; }
    QString recordTime() const { return m_recordTime; }

    void done();
    void openMenu();
    // Reporting panel: a tap on a learner's card adds it to or takes it from the learners to report.
    void toggleReport(const LearnersModal &learner);
    // Reporting panel's button.
    void report();

private:
    void buildListMode();
    void buildReportingPanel();
    void refreshList();
    void refreshReportCards();
    // Builds the report card of the learner again (the choice turned), the other cards left.
    void refreshReportCard(const QString &learnerId);
    QPushButton *reportCard(int index);
    void openReasonSheet();

    RollCallSession *m_session = nullptr;
    bool m_reporting = false;
    bool m_signOut = false;
    QString m_recordTime;
    QList<LearnersModal> m_unselected;
    QList<LearnersModal> m_toReport;
    LearnerGridView *m_grid = nullptr;
    QLineEdit *m_search = nullptr;
    QLabel *m_marked = nullptr;
    QLabel *m_unmarked = nullptr;
    QLabel *m_empty = nullptr;
    QPushButton *m_retry = nullptr;
    QVBoxLayout *m_reportCards = nullptr;
    KeyboardKeeper m_reportKeyboard{nullptr}; // the keyboard stays on a report card built again
    int m_reportCardBuilds = 0;

public:
    // How many report cards were built so far, for tests.
    int reportCardBuilds() const { return m_reportCardBuilds; }
    // The reasons and dates picked on the absence page Done opened, for the next one after Back.
    std::shared_ptr<MarkAbsentForm::Picks> m_absencePicks = std::make_shared<MarkAbsentForm::Picks>();
};
