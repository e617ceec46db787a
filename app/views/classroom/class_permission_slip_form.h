#pragma once
// The permission slip form of the learner dialog and the class menu, for one learner or the
// selected learners: refused (with the names) while a learner is absent or has had no roll call
// today, or when there is nobody; otherwise a reason, a destination and a start time. "Add" marks
// the learners at once and sends one record; when it is not confirmed every learner is put back
// and the form's next opening for them has the reason and destination again. So does a form
// closed without "Add" (Cancel, Escape, a click outside) with a reason or destination typed.
#include <QList>
#include <QTime>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "controllers/classroom/permission_slip.h"
#include "models/learners/learners_modal.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

class ClassPermissionSlipForm : public QWidget {
    Q_OBJECT
public:
    explicit ClassPermissionSlipForm(QList<LearnersModal> learners, QWidget *parent = nullptr);
    ~ClassPermissionSlipForm() override;
    // Closed without Add: what was typed is kept for the next opening for these learners (once;
    // again at its destruction it does nothing).
    void keepUnfinished();

    // Checks the learners and opens the form over the current page; false when refused.
    static bool open(const QList<LearnersModal> &learners);
    // Records the slip: marks, sends, and says so once confirmed; otherwise rolls back and keeps
    // the slip for the next opening. True when confirmed.
    static QCoro::Task<bool> process(QList<LearnersModal> learners, QString reason, QTime start, QString where);

    QString titleText() const;
    QLineEdit *reasonField() const { return m_reason; }
    QLineEdit *whereField() const { return m_where; }
    QPushButton *startField() const { return m_startField; }
    QPushButton *endField() const { return m_endField; }
    QTime startTime() const { return m_start; }
    QTime endTime() const { return m_end; }
    // "Add": checks the two fields, closes the form and starts the recording.
    void add();
    // The time fields' picker.
    QCoro::Task<> pickStart();
    QCoro::Task<> pickEnd();

private:
    void syncBoxes();

    QList<LearnersModal> m_learners;
    // Who opened it, on which class page and at which school: a form closed without Add keeps
    // what was typed for their next opening for these learners.
    PermissionSlip::Sender m_openedBy;
    bool m_settled = false; // added, or kept as unfinished
    QString m_quickReason;
    QString m_quickWhere;
    QTime m_start;
    QTime m_end;
    QLineEdit *m_reason = nullptr;
    QLineEdit *m_where = nullptr;
    QCheckBox *m_needToGo = nullptr;
    QList<QCheckBox *> m_whereBoxes;
    QPushButton *m_startField = nullptr;
    QPushButton *m_endField = nullptr;
};
