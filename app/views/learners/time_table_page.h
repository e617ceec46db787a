#pragma once
// The read-only day timetables: a learner's (TimeTablePage) or a teacher's (TeacherTimeTablePage,
// route "/teacherTimeTablePage"), one day of the cycle at a time chosen with "Day N" buttons, and
// the school's sport timetable (SportTimeTablePage). The chosen day is the class controller's
// selectedTimetableDay, shared by both day pages.
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

#include "models/learners/time_table_model.h"

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class LoadFailedView;
class QStackedWidget;
class QVBoxLayout;

class TimeTablePage : public QWidget {
    Q_OBJECT
public:
    // A learner's timetable; opens on the first day.
    explicit TimeTablePage(QString lid, QWidget *parent = nullptr);

    QString lid() const { return m_lid; }
    // Shows the selected day afresh (every rebuild of the page reads the day again).
    void reload();
    // As a tap on "Day <index + 1>".
    void chooseDay(int index);

    // Parts for tests.
    QList<QAbstractButton *> dayButtons() const;
    bool isWaiting() const;
    bool showsEmpty() const;
    QString emptyText() const;
    // The day could not be read (no reply, an error status, a reply it cannot read): its message,
    // with Retry (or a notice without it); empty while the page shows anything else.
    QString failureText() const;
    QAbstractButton *retryButton() const;
    // Per row: "BREAK TIME" rows as "start|BREAK TIME|end", cards as "number|start|end|VakPrefix|teacher".
    QStringList rowTexts() const;
    QString titleText() const;

    // The number each teaching entry shows: teaching periods counted 1, 2, 3 over the day.
    static QList<QString> displayNumbers(const QList<TimeTableModel> &entries);

protected:
    // An empty `lid`: the page waits (spinning) until setLid gives it one. `title` is read again
    // when the language changes.
    TimeTablePage(QString lid, QString whose, std::function<QString()> title, bool firstDay, QWidget *parent);
    void setLid(const QString &lid);
    // Shows the failure block with `message`; its Retry runs `retry` (else reads the day again).
    void showFailure(const QString &message, std::function<void()> retry);
    // The failure block's place with `message` and no Retry: nothing could be read by asking again.
    void showNotice(const QString &message);
    void showWaiting();

private:
    void build();
    // The texts in the language in force (the day shown stays as it is).
    void relabel();
    // True when the day chosen was past the day count and is now the first day.
    bool rebuildDayButtons();
    void onDayCountChanged();
    QCoro::Task<> fetchDay();
    void showEntries(const QList<TimeTableModel> &received);

    QString m_lid;
    QString m_whose;
    std::function<QString()> m_titleText;
    int m_generation = 0;
    QLabel *m_title = nullptr;
    QHBoxLayout *m_buttons = nullptr;
    QStackedWidget *m_stack = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QLabel *m_empty = nullptr;
    LoadFailedView *m_failed = nullptr;
    std::function<void()> m_retry; // what the failure block's Retry runs; none: read the day again
};

class TeacherTimeTablePage : public TimeTablePage {
    Q_OBJECT
public:
    // A teacher's timetable; opens on the day chosen last.
    explicit TeacherTimeTablePage(QString lid, QWidget *parent = nullptr);
    // The signed-in teacher's timetable: their teacher record's "ID" as a whole number, asked for
    // first when the record is not loaded yet (nothing is read for no teacher; a record that
    // cannot be had is a failure with Retry).
    static TeacherTimeTablePage *forSignedInTeacher();

private:
    QCoro::Task<> loadTeacher();
    // The signed-in teacher's record of the school selected now: that teacher's day is read.
    void followSignedInTeacher();
};

// The school's sport timetable: the sport calendar in a bordered white box.
class SportTimeTablePage : public QWidget {
    Q_OBJECT
public:
    // `calendar` is the sport calendar part (owned by the page); none leaves the box empty.
    explicit SportTimeTablePage(QWidget *calendar = nullptr, QWidget *parent = nullptr);
};
