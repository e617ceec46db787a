#pragma once
// The learner dialog of the class management page (a long press on a learner card): the
// learner's status and register class, then three sections: the roll-call actions, the options
// and the links about the learner. Also the sheets and pop-ups it opens: back in class, the two
// absence forms, the discipline question and the parents' contacts.
#include <QDate>
#include <QList>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "models/identity/parents_details_model.h"
#include "models/learners/learners_modal.h"

class KDropDown;
class KTextController;

namespace LearnerDialog {
// The dialog's title: the full name, or "Unknown Learner".
QString titleFor(const LearnersModal &l);
// The header's status lines: the status text, the slip's four lines, or "Absent" and the reason.
QStringList statusLines(const LearnersModal &l);
// "HH:MM AM" of a slip's start time ("Unknown" when none).
QString formatTime(const QDateTime &t);

// Makes the learner the current one and opens the dialog.
void showLearnerDialog(const LearnersModal &learner);
// The dialog's content (the pop-up frame is the caller's).
QWidget *buildContent(const LearnersModal &learner);

// The groups of buttons (also used by the class menu for the selected learners).
QList<QWidget *> rollCallButtons(const LearnersModal &learner);
QList<QWidget *> optionButtons(const LearnersModal &learner);
QList<QWidget *> aboutButtons(const LearnersModal &learner);
QList<QWidget *> listButtons(const QList<LearnersModal> &learners);
QWidget *signOutButton(const QList<LearnersModal> &learners, const QString &title);

// The sheets.
void openBackInClassSheet(const QString &learnerId);
void openAbsentWithoutReason(const QString &learnerId);
void openAbsentWithReason(const QString &learnerId);
void openDisciplineQuestion(const LearnersModal &learner);
void openContactParents(const LearnersModal &learner);
QWidget *contactParentsContent(const QList<ParentsDetailsModel> &parents);
// Merits or demerits for learners (the caller's classes notify after a recorded one).
void openMerits(const QList<LearnersModal> &learners, bool merit);

// Forgets an absence kept from a form the school did not confirm.
void resetForTests();
} // namespace LearnerDialog

// The two absence forms' content, built in a sheet.
class AbsenceForm : public QWidget {
    Q_OBJECT
public:
    AbsenceForm(QString learnerId, bool withReason, QWidget *parent = nullptr);
    KDropDown *periodDrop() const { return m_period; }
    KDropDown *dayDrop() const { return m_day; }
    KDropDown *reasonDrop() const { return m_reason; }
    KTextController *startDate() const;
    KTextController *endDate() const;
    void setPeriod(const QString &p) { m_periodValue = p; }
    void setDay(const QString &d) { m_dayValue = d; }
    void chooseReason(const QString &reason);
    // "Add": checks, marks and sends (the sheet closes when the form may be sent).
    void add();
    // The date pickers of the form with a reason (a tap on the date fields). A picked start date
    // clears the end date and becomes the end picker's first day; the end picker offers no day
    // before it (before the day the form opened while no start date was picked).
    QCoro::Task<> pickStartDate();
    QCoro::Task<> pickEndDate();

private:
    QString m_learnerId;
    bool m_withReason;
    QDate m_endFirst;
    QString m_periodValue, m_dayValue;
    KDropDown *m_period = nullptr;
    KDropDown *m_day = nullptr;
    KDropDown *m_reason = nullptr;
};
