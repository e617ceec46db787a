#pragma once
// The timetable day last read, for the day pages. Registered at start-up for the whole run; found
// with Di::find<TimeTableController>().
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "core/controller.h"
#include "core/rx.h"
#include "models/learners/time_table_model.h"

class TimeTableController : public Controller {
    Q_OBJECT
public:
    Rx<QList<TimeTableModel>> entries;

    // One day (1-based, as text) of a learner's ("learners") or a teacher's ("teachers")
    // timetable; kept in `entries`. Overlapping fetches: the one asked last is kept, whichever
    // finishes last (a quick change of day).
    QCoro::Task<QList<TimeTableModel>> fetchLearnerTimeTable(QString lid, QString selectedDay, QString whose);
    // The same, nullopt when the day could not be read (`entries` then holds none).
    QCoro::Task<std::optional<QList<TimeTableModel>>> loadLearnerTimeTable(QString lid, QString selectedDay, QString whose);

protected:
    void onInit() override;

private:
    // The day held is the last school's or user's: forgotten, and a read asked for before is not kept.
    void forget();
    quint64 m_forgets = 0;
    quint64 m_daysAsked = 0; // reads of a day so far: only the newest one's answer is kept
};
