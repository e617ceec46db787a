#pragma once
// The event edit form, shown by the events page in place of its list ("Update Event"); without
// an event id it adds a new event. Roles and allowed teachers travel back as they came; the
// responsible teacher can be typed or picked from the school's teachers. The start and end go
// out as "yyyy-MM-dd HH:mm:00" from the event's own date-times or the picks.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/identity/roles_model.h"
#include "models/learners/teachers_model.h"

class KButton;
class KTextController;
class KTextField;
class QLineEdit;

struct NewEventInput {
    QString eventId; // empty: the form adds an event
    QString eventName;
    std::optional<QDateTime> dateStart;
    std::optional<QDateTime> dateEnd;
    QString place;
    QList<RolesModel> allowedRoles;
    QList<TeachersModel> allowedTeachers;
    QList<TeachersModel> responsibleTeachers;
};

class NewEvent : public QWidget {
    Q_OBJECT
public:
    explicit NewEvent(NewEventInput input, QWidget *parent = nullptr);

    // What the form sends as "responsibleTID", "allowedTID" and "allowedRID".
    QString responsibleTeacherID() const;
    QString allowedTeacherIDs() const;
    QString allowedRoleIDs() const;
    // "yyyy-MM-dd HH:mm:00", empty when none.
    static QString wireDateTime(const std::optional<QDateTime> &dt);

    QCoro::Task<> selectDateTime(bool start);
    QCoro::Task<bool> save();
    bool isSaving() const { return m_saving; }

Q_SIGNALS:
    void saved(bool ok);

private:
    void showDates();
    void clearForm();

    NewEventInput m_in;
    QDateTime m_created;
    std::optional<QDateTime> m_start;
    std::optional<QDateTime> m_end;
    QString m_typedTeacher;
    KTextController *m_name = nullptr;
    KTextController *m_startText = nullptr;
    KTextController *m_endText = nullptr;
    KTextController *m_place = nullptr;
    KTextField *m_nameField = nullptr;
    KTextField *m_startField = nullptr;
    KTextField *m_endField = nullptr;
    QLineEdit *m_teacher = nullptr;
    KButton *m_button = nullptr;
    bool m_saving = false;
};
