#pragma once
// A learner's attendance history: a summary of present and absent records with the attendance
// rate above the records grouped by month, newest first. Each record expands to its details.
#include <QList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "models/home/attendance_record.h"

class QLabel;
class QVBoxLayout;

// The content part: loads the history when built and shows spinner, error, empty or records.
class AttendanceContent : public QWidget {
    Q_OBJECT
public:
    AttendanceContent(QString learnerId, QString learnerName, QWidget *parent = nullptr);
    enum class State { Loading, Failed, Empty, Records };
    State state() const { return m_state; }
    QString message() const;
    QList<AttendanceRecord> records() const { return m_records; }
    QCoro::Task<> load();

private:
    void showRecords();
    QString m_learnerId;
    QString m_learnerName;
    State m_state = State::Loading;
    QString m_message;
    QList<AttendanceRecord> m_records;
    QVBoxLayout *m_layout = nullptr;
};

class AttendancePage : public QWidget {
    Q_OBJECT
public:
    AttendancePage(QString learnerId, QString learnerName, QWidget *parent = nullptr);
    AttendanceContent *content() const { return m_content; }
    static QString title(const QString &learnerName);

private:
    AttendanceContent *m_content = nullptr;
};
