#pragma once
// The school's events ("/actEvents", also "/actEventsDebug"): the paged list "All Events" with
// "Create New Event", each event's card with "View Task" and "Create Ticket Sale", and the edit
// form shown in place of the list ("Update Event").
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/keys_in_flight.h"
#include "models/activities/activities_model.h"
#include "views/activities/new_event.h"
#include "widgets/builders/k_pagination_with_custom_app_bar.h"
#include "widgets/utils/write_in_flight.h"

class NewEvent;
class QStackedLayout;
class QVBoxLayout;

class ActEvents : public QWidget {
    Q_OBJECT
public:
    explicit ActEvents(QWidget *parent = nullptr);

    // The list loader: the school's events, the first page only (the search filters by name).
    // Only the newest first-page call's reply changes the events the cards are drawn from.
    QCoro::Task<std::optional<QVariantList>> loadPage(int pageSize, int pageIndex, QString search, int listIndex);
    QWidget *buildItem(int index, const QVariantList &records);
    // Opens the event in the edit form (what it lacks left empty); false for the placeholder card.
    bool openEdit(const ActivitiesModel &event);
    void closeEdit();
    void openTasks(const ActivitiesModel &event);
    void showAddTaskDialog(const QString &actId);
    NewEvent *editForm() const { return m_form; }
    KPagiantionWithCustomAppBar *list() const { return m_list; }

    // The edit form's input made from an event (roles from the catalogue, teacher ids by name position).
    static NewEventInput editInputOf(const ActivitiesModel &event);

private:
    void showList();
    QWidget *taskPanel(const QString &actId);
    QCoro::Task<> toggleTask(QString actId, QString taskId, QString newStatus);
    QCoro::Task<> addTask(QString actId, QString title, QString description, QString teacherId, QPointer<QWidget> dialog,
                          QString school);

    QStackedLayout *m_stack = nullptr;
    QPointer<KPagiantionWithCustomAppBar> m_list;
    QPointer<QWidget> m_editFrame;
    QPointer<NewEvent> m_form;
    QList<ActivitiesModel> m_events; // the cards shown, in order
    QList<ActivitiesModel> m_held;   // the school's events as last read, which a search looks through
    int m_readsOut = 0;
    bool m_loadedOnce = false;
    quint64 m_loadSerial = 0; // first-page calls of loadPage so far
    WriteInFlight m_addingTask; // the Add Task dialog stays open while its task is added
    KeysInFlight<QString> m_togglingTasks; // tasks whose done/open change is out
    QPointer<QWidget> m_taskPopup;     // the "View Task" panel shown, if any
    QPointer<QWidget> m_addTaskDialog; // the "Add Task" dialog shown, if any
};
