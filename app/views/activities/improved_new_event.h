#pragma once
// "/ImprovedNewEvent": creates a school event with its dates and the location code learners
// scan to check in. The page closes with "Event created successfully!" only when the backend
// took the event; otherwise it stays filled.
#include <QDateTime>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "widgets/utils/keyboard_keeper.h"

class KButton;
class KTextController;
class KTextField;
class QLabel;
class QPushButton;

class ImprovedNewEvent : public QWidget {
    Q_OBJECT
public:
    explicit ImprovedNewEvent(QWidget *parent = nullptr);

    static const QStringList &commonLocations();
    QDateTime start() const { return m_start; }
    QDateTime end() const { return m_end; }
    QString durationText() const;
    // Sets the start (moving the end two hours past it when the end is now before it) or the end
    // (refused with "End date must be after start date" unless after the start).
    void setStart(const QDateTime &dt);
    bool setEnd(const QDateTime &dt);
    QCoro::Task<> selectDateTime(bool start);
    QCoro::Task<bool> saveEvent();
    bool isSaving() const { return m_saving; }

private:
    void refresh();
    void forgetEndRefused();

    KTextController *m_name = nullptr;
    KTextController *m_description = nullptr;
    KTextController *m_location = nullptr;
    KTextController *m_startText = nullptr;
    KTextController *m_endText = nullptr;
    KTextField *m_nameField = nullptr;
    KTextField *m_locationField = nullptr;
    KTextField *m_endField = nullptr;
    QLabel *m_duration = nullptr;
    QList<QPushButton *> m_chips;
    KButton *m_save = nullptr;
    QDateTime m_start;
    QDateTime m_end;
    bool m_saving = false;
    // "Create Event" pressed from the keyboard is off while the event is sent: the keyboard waits
    // on the page meanwhile and goes back to the button.
    KeyboardKeeper m_keyboard{this};
};
