#include "views/activities/act_events.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <memory>
#include <stdexcept>

#include "controllers/activities/activities_controller.h"
#include "controllers/channels/channel_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "services/activities/activities_service.h"
#include "services/app_navigation.h"
#include "ui/navigator.h"
#include "utils/distinct_labels.h"
#include "utils/formatters.h"
#include "utils/gateway/sent_for.h"
#include "utils/top_snack_bar.h"
#include "views/activities/create_ticket_dialog.h"
#include "views/activities/event_task_list.h"
#include "views/activities/new_event.h"
#include "views/activities/place_names.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/builders/k_pagination_with_custom_app_bar.h"
#include "widgets/buttons/k_button.h"
#include "widgets/cards/more_info_cards.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/input/k_auto_complete.h"
#include "widgets/kit_keyboard.h"
#include "widgets/kit_modal.h"
#include "widgets/utils/unsaved_input.h"
#include "widgets/dialogs/window_fit.h"

namespace act_events_detail {
const PageRegistry::Add page(QStringLiteral("/actEvents"), [](const RouteCtx &) { return new ActEvents(); });
const PageRegistry::Add debugPage(QStringLiteral("/actEventsDebug"), [](const RouteCtx &) { return new ActEvents(); });

QString orEmpty(const QString &s) { return s.isNull() ? QStringLiteral("") : s; }

KButton *button(const QString &text, const char *name, std::function<void()> onTap, quint32 argb = 0xFF3279B6) {
    KButtonOptions o;
    o.onTap = std::move(onTap);
    o.color = QColor::fromRgba(argb);
    auto *b = new KButton(text, o);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// Teachers from parallel name and id lists: each name gets the id at its own position, so two
// teachers of one name keep their own ids. Past the end of the id list a name takes the id at the
// position where it first occurs, else "0".
QList<TeachersModel> teachersOf(const QStringList &names, const QStringList &ids) {
    QList<TeachersModel> out;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const qsizetype at = i < ids.size() ? i : names.indexOf(names.at(i));
        TeachersModel t;
        t.name = names.at(i);
        t.id = at < ids.size() ? ids.at(at) : QStringLiteral("0");
        out << t;
    }
    return out;
}

QString nowText(const QDateTime &dt) { return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")); }

// An event's start as people read it ("January 1, 2027 - 08:00"), not the stored text.
QString startText(const QDateTime &dt) {
    return Formatters::formatDateV2(dt) + QStringLiteral(" - ") + Formatters::formatTimeOfDay24(dt.toLocalTime().time());
}

// What became of a task's change or a task added. The writes go without the gateway's pop-up, so a
// refusal would otherwise say nothing; without a reply the task may be stored.
void tellTaskChange(const ActivitiesService::EventWrite &w) {
    if (w.outcomeUnknown)
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("No reply came in time: the task may have been updated. Please "
                                                                   "check the event's tasks before changing it again."));
    else if (!w.taken)
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("The task was not updated"));
    else if (w.queued) // kept offline: the icon keeps the state the school still holds
        TopSnackBar::success(QStringLiteral("Saved offline"), QStringLiteral("The task's change will be sent once you are back online."));
}

void tellTaskAdded(const ActivitiesService::EventWrite &w) {
    if (w.outcomeUnknown)
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("No reply came in time: the task may have been added. Please check "
                                                                   "the event's tasks before adding it again."));
    else if (!w.taken)
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Failed to add task: the task was not saved"));
    else if (w.queued) // kept offline, it is not added yet
        TopSnackBar::success(QStringLiteral("Saved offline"), QStringLiteral("The task will be added once you are back online."));
    else
        TopSnackBar::success(QStringLiteral("Success"), QStringLiteral("Task added successfully!"));
}
// The events whose name holds the search (all for none), in the order read.
QList<ActivitiesModel> found(const QList<ActivitiesModel> &events, const QString &search) {
    const QString needle = search.trimmed();
    if (needle.isEmpty())
        return events;
    QList<ActivitiesModel> out;
    for (const ActivitiesModel &e : events)
        if (e.name.contains(needle, Qt::CaseInsensitive))
            out << e;
    return out;
}
// The list's records for the cards: each card's place among them.
QVariantList rows(const QList<ActivitiesModel> &shown) {
    QVariantList out;
    for (int i = 0; i < shown.size(); ++i)
        out << i;
    return out;
}
} // namespace act_events_detail

ActEvents::ActEvents(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("actEvents"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // Another school's events (and an event of the last school open in the form) are not this
    // school's: the list starts again, and replies still out change nothing.
    ChannelController::onSchoolChanged(this, [this] {
        ++m_loadSerial;
        m_events.clear();
        m_held.clear();
        m_loadedOnce = false;
        closeEdit();
        // The last school's event tasks are not added to under the school chosen since; a task
        // already on its way keeps its dialog until it is answered.
        if (m_taskPopup)
            KitModal::close(m_taskPopup);
        if (m_addTaskDialog && !m_addingTask.running())
            KitModal::close(m_addTaskDialog);
    });
    showList();
}

void ActEvents::showList() {
    if (m_editFrame) {
        m_stack->removeWidget(m_editFrame);
        m_editFrame->deleteLater();
    }
    if (m_list) {
        m_stack->removeWidget(m_list);
        m_list->deleteLater();
    }
    QPointer<ActEvents> self(this);
    // The list is this page's child: it never calls the loader after the page is gone.
    KPageLoader loader = [this](int size, int index, QString search, int list) { return loadPage(size, index, std::move(search), list); };
    KPageItemBuilder item = [self](int index, const QVariantList &records) -> QWidget * {
        return self ? self->buildItem(index, records) : new QWidget;
    };
    m_list = new KPagiantionWithCustomAppBar({loader}, {item}, QString::fromLatin1(ActivitiesController::kRefreshMarker), {}, this);
    m_list->setObjectName(QStringLiteral("eventsList"));
    m_stack->addWidget(m_list);
    m_stack->setCurrentWidget(m_list);
}

QCoro::Task<std::optional<QVariantList>> ActEvents::loadPage(int, int pageIndex, QString search, int) {
    QPointer<ActEvents> alive(this);
    // Every event comes with the first page; later pages would only repeat them.
    if (pageIndex > 0)
        co_return QVariantList{};
    // A search typed (its first page comes as the list's next page, after the typing pause) looks
    // through the events read, which are the school's all: reading them all again told nothing
    // new. A first load, a reload and a Retry read them, as does a search while a read is out.
    if (m_loadedOnce && m_readsOut == 0 && m_list && !m_list->isFirstLoadRunning()) {
        ++m_loadSerial;
        m_events = act_events_detail::found(m_held, search);
        co_return act_events_detail::rows(m_events);
    }
    Json params{{"SID", ActivitiesController::schoolId()}};
    const quint64 asked = ++m_loadSerial;
    const auto eraNow = [] {
        auto *c = Di::tryFind<ActivitiesController>();
        return c ? c->schoolEra() : quint64(0);
    };
    const quint64 era = eraNow();
    ++m_readsOut;
    const std::optional<QList<ActivitiesModel>> loaded = co_await ActivitiesService::fetchActivities(std::move(params));
    if (!alive)
        co_return QVariantList{};
    --m_readsOut;
    auto *events = Di::tryFind<ActivitiesController>();
    if (events && events->schoolEra() != era)
        co_return QVariantList{}; // the school (or user) left meanwhile: its events are no one's here
    if (!loaded && asked == m_loadSerial) {
        // A failed read says nothing about the school's events: the events the attendance page
        // offers stay, and the list says it could not read them, with Retry.
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Could not load the events. Please try again."));
        co_return std::nullopt;
    }
    const QList<ActivitiesModel> loadedEvents = loaded.value_or(QList<ActivitiesModel>{});
    QList<ActivitiesModel> shown = act_events_detail::found(loadedEvents, search);
    if (shown.isEmpty() && !m_loadedOnce && search.trimmed().isEmpty())
        shown << ActivitiesModel{}; // the placeholder that carries "Create New Event"
    const QVariantList out = act_events_detail::rows(shown);
    // A newer search or reload was asked for meanwhile: its reply decides what the cards show
    // (the list drops this older page).
    if (asked != m_loadSerial)
        co_return out;
    if (events) {
        events->activitiesReadFailed = false;
        events->activityList.set(loadedEvents);
    }
    m_events = shown;
    m_held = loadedEvents;
    m_loadedOnce = true;
    co_return out;
}

QWidget *ActEvents::buildItem(int index, const QVariantList &records) {
    using namespace act_events_detail;
    const int at = records.value(index).toInt();
    const ActivitiesModel e = at < m_events.size() ? m_events.at(at) : ActivitiesModel{};
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 4, 0, 4);
    QPointer<ActEvents> self(this);
    if (index == 0)
        l->addWidget(button(QStringLiteral("Create New Event"), "createNewEvent", [] {
            fireAndForget(AppNavigation::toNamed(QStringLiteral("/ImprovedNewEvent")), QStringLiteral("/ImprovedNewEvent"));
        }));
    auto *buttons = new QWidget;
    auto *bl = new QHBoxLayout(buttons);
    bl->setContentsMargins(0, 0, 0, 0);
    KButton *tasks = button(QStringLiteral("View Task"), "viewTask", [self, e] {
        if (self)
            self->openTasks(e);
    });
    KButton *tickets = button(QStringLiteral("Create Ticket Sale"), "createTicketSale", [e] {
        fireAndForget(CreateTicketDialog::open(e), QStringLiteral("ticket sale"));
    }, 0xFF4CAF50);
    // The placeholder card of a school without events is no event: tasks or a ticket sale made
    // from it would belong to none.
    if (e.actId.isEmpty()) {
        tasks->setDisabledState(true);
        tickets->setDisabledState(true);
    }
    bl->addWidget(tasks);
    bl->addWidget(tickets);
    QList<QMap<QString, QString>> rows;
    const QString start = e.dateStart ? act_events_detail::startText(*e.dateStart) : QString();
    for (const auto &[title, value] : QList<QPair<QString, QString>>{{"Name", e.name}, {"Place", PlaceNames::shown(e.place)}, {"Total", e.total},
                                                                     {"Start", start}})
        rows << QMap<QString, QString>{{QStringLiteral("title"), title}, {QStringLiteral("desc"), orEmpty(value)}};
    auto *card = new MoreInfoCards(rows, [self, e] {
        if (self)
            self->openEdit(e);
    }, {}, {buttons});
    card->setObjectName(QStringLiteral("eventCard"));
    // The card's values sit side by side: without a gap of their own one's text runs into the next
    // one's ("Main sports field1250").
    for (QWidget *block : card->findChildren<QWidget *>(QStringLiteral("block")))
        if (QLayout *bl = block->layout())
            bl->setContentsMargins(0, 0, 24, 8);
    l->addWidget(card);
    return w;
}

NewEventInput ActEvents::editInputOf(const ActivitiesModel &e) {
    NewEventInput in;
    in.eventId = e.actId;
    in.eventName = e.name;
    in.dateStart = e.dateStart;
    in.dateEnd = e.dateEnd;
    in.place = e.place;
    // The stored roles go back as they are: the form has no roles control, and the school's role
    // catalogue (only a source of names here) may not be loaded.
    const QList<RolesModel> known = [] {
        auto *channels = Di::tryFind<ChannelController>();
        return channels ? channels->gAllRoles.get() : QList<RolesModel>{};
    }();
    for (const QString &id : e.allowedRID) {
        if (id.isEmpty())
            continue;
        RolesModel role;
        role.RoleID = id;
        for (const RolesModel &r : known)
            if (r.RoleID == id)
                role = r;
        in.allowedRoles << role;
    }
    in.allowedTeachers = act_events_detail::teachersOf(e.allowedTDetails, e.allowedTID);
    in.responsibleTeachers = act_events_detail::teachersOf(e.responsibleTDetails, e.responsibleTID);
    return in;
}

bool ActEvents::openEdit(const ActivitiesModel &e) {
    // The placeholder card of a school without events is no event to edit. A real event without a
    // start or end (the backend's zero date) opens with those fields empty to be filled: pressing
    // its card did nothing and said nothing.
    if (e.actId.isEmpty())
        return false;
    m_form = new NewEvent(editInputOf(e));
    QPointer<ActEvents> self(this);
    CustomAppBarOptions o;
    o.children = QList<QWidget *>{m_form};
    o.leftActionFunction = [self] {
        if (self)
            self->closeEdit();
    };
    auto *frame = new CustomAppBar(QStringLiteral("Update Event"), o, this);
    frame->setObjectName(QStringLiteral("updateEventFrame"));
    m_editFrame = frame;
    m_stack->addWidget(frame);
    m_stack->setCurrentWidget(frame);
    if (auto *c = Di::tryFind<ActivitiesController>())
        fireAndForget(c->fetchActivitiesTask(e.actId), QStringLiteral("event tasks"));
    return true;
}

void ActEvents::closeEdit() {
    if (auto *c = Di::tryFind<ActivitiesController>()) {
        c->allowedRoles.clear();
        c->allowedTeachers.clear();
        c->responsibleTeachers.clear();
    }
    showList();
}

void ActEvents::openTasks(const ActivitiesModel &e) {
    if (auto *c = Di::tryFind<ActivitiesController>())
        fireAndForget(c->fetchActivitiesTask(e.actId), QStringLiteral("event tasks"));
    const QSize screen = KPopup::screenSize();
    QWidget *panel = KPopup::taskPopupWrapper({taskPanel(e.actId)}, int(screen.height() * 0.8), int(screen.width() * 0.9));
    // Its shares of the window follow the window when it is resized.
    new WindowFit(panel, [panel](QSize window) { panel->setMaximumSize(int(window.width() * 0.9), int(window.height() * 0.8)); });
    panel->setObjectName(QStringLiteral("taskPopup"));
    m_taskPopup = panel;
    fireAndForget(KPopupStateful::popUp(panel), QStringLiteral("task popup"));
}

QWidget *ActEvents::taskPanel(const QString &actId) {
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("taskPanel"));
    auto *outer = new QVBoxLayout(panel);
    QPointer<ActEvents> self(this);
    auto *list = new EventTaskList(actId, [self, actId](const QString &taskId, const QString &next) {
        if (self)
            fireAndForget(self->toggleTask(actId, taskId, next), QStringLiteral("toggle task"));
    }, panel);
    list->setObjectName(QStringLiteral("taskList"));
    outer->addWidget(list);
    auto *add = act_events_detail::button(QStringLiteral("Add Subtask"), "addSubtask", [self, actId] {
        if (self)
            self->showAddTaskDialog(actId);
    });
    list->setTabBefore(add);
    outer->addWidget(add);
    return panel;
}

QCoro::Task<> ActEvents::toggleTask(QString actId, QString taskId, QString newStatus) {
    QPointer<ActEvents> alive(this);
    auto *c = Di::tryFind<ActivitiesController>();
    // A press while the task's change is out sends nothing: the icon shows the old state until
    // the tasks are read back.
    if (!c)
        co_return;
    std::optional<KeysInFlight<QString>::Run> toggling = m_togglingTasks.start(taskId);
    if (!toggling)
        co_return;
    const SentFor sentFor = SentFor::now();
    const ActivitiesService::EventWrite w = co_await c->completeActivityTaskWrite(actId, taskId, newStatus);
    // Left while the change (or the tasks read after it) was out, what became of it is still said;
    // the page shown or not, only to the user and school it was sent for: at the school chosen
    // since (its task pop-up closed) it would read as one of that school's tasks.
    if (sentFor.stillHere())
        act_events_detail::tellTaskChange(w);
    if (!alive)
        co_return;
    toggling.reset();
    // Without a reply it may be stored: the tasks are read back and show what the backend has.
    update();
}

void ActEvents::showAddTaskDialog(const QString &actId) {
    using namespace act_events_detail;
    KPopup::closeTop();
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("addTaskDialog"));
    auto *l = new QVBoxLayout(box);
    auto *title = new QLineEdit(box);
    title->setObjectName(QStringLiteral("taskTitle"));
    title->setPlaceholderText(QStringLiteral("Task Title"));
    title->setAccessibleName(QStringLiteral("Task Title"));
    auto *description = new QLineEdit(box);
    description->setObjectName(QStringLiteral("taskDescription"));
    description->setPlaceholderText(QStringLiteral("Task Description"));
    description->setAccessibleName(QStringLiteral("Task Description"));
    l->addWidget(title);
    l->addWidget(description);
    QList<TeachersModel> teachers;
    if (auto *channels = Di::tryFind<ChannelController>())
        for (const TeachersModel &t : channels->channelTeachers.get())
            if (!t.fullName.isEmpty())
                teachers << t;
    QList<DistinctLabels::Entry> entries;
    for (const TeachersModel &t : teachers)
        entries.append({t.fullName, t.afkorting});
    const QStringList names = DistinctLabels::of(entries); // one per teacher, in order
    auto *picker = new KAutoComplete(names, QStringLiteral("Responsible Teacher"), nullptr, true, box);
    picker->setObjectName(QStringLiteral("taskTeacher"));
    // In the warning colour only while the field names no teacher with an ID (picked, not cleared).
    QObject::connect(picker->inlineEdit(), &QLineEdit::textChanged, picker, [picker, teachers, names] {
        const qsizetype at = names.indexOf(picker->value());
        picker->setRequired(at < 0 || teachers.at(at).id.isEmpty());
    });
    l->addWidget(picker);
    auto *row = new QHBoxLayout;
    row->addWidget(button(QStringLiteral("Cancel"), "cancelTask", [] { KPopup::closeTop(); }, 0xFF57607A));
    QPointer<ActEvents> self(this);
    QPointer<QWidget> dialog(box);
    m_addTaskDialog = box;
    const QString school = ActivitiesController::schoolId();
    QPointer<KAutoComplete> teacherField(picker);
    KButton *add = button(QStringLiteral("Add"), "addTask", [self, actId, title, description, teacherField, teachers, names, dialog, school] {
        if (!self || !dialog || !teacherField)
            return;
        // The teacher the field shows now: one picked and then cleared or typed over is not kept.
        const QString shown = teacherField->value();
        const qsizetype at = names.indexOf(shown);
        const QString teacherId = at >= 0 && !teachers.at(at).id.isNull() ? teachers.at(at).id : QString();
        // Blanks alone are no title or description: the task would be listed as "Untitled Task".
        // The first field left empty, in the dialog's order, takes the keyboard and says why.
        QWidget *refused = Formatters::nothingToSee(title->text())     ? static_cast<QWidget *>(title)
                           : Formatters::nothingToSee(description->text()) ? static_cast<QWidget *>(description)
                           : teacherId.isEmpty()                      ? static_cast<QWidget *>(teacherField.data())
                                                                      : nullptr;
        if (refused) {
            const QString problem = QStringLiteral("Please fill in all fields: title, description, and responsible teacher.");
            TopSnackBar::warning(QStringLiteral("Validation Error"), problem);
            KitKeyboard::toRefusedField(refused, problem);
            return;
        }
        fireAndForget(self->addTask(actId, title->text(), description->text(), teacherId, dialog, school), QStringLiteral("add task"));
    });
    m_addingTask.showOn(add);
    // Enter in the last field adds the task, as Add does (it was pressed by no key).
    KitKeyboard::setMainButton(add);
    row->addWidget(add);
    l->addLayout(row);
    // Escape or a click outside asks before the task typed goes (Cancel is meant).
    UnsavedInput::watchFields(box, {title, description}, [adding = m_addingTask] { return adding.running(); });
    fireAndForget(KPopup::popUp(QStringLiteral("Add Task"), {box}), QStringLiteral("add task dialog"));
}

QCoro::Task<> ActEvents::addTask(QString actId, QString title, QString description, QString teacherId, QPointer<QWidget> dialog,
                                  QString school) {
    QPointer<ActEvents> alive(this);
    if (ActivitiesController::schoolId() != school) {
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Another school was chosen since this event was listed; the task was not added."));
        co_return;
    }
    // A second press while the task is added would add it twice.
    const std::optional<WriteInFlight::Run> run = m_addingTask.start();
    if (!run)
        co_return;
    auto *c = Di::tryFind<ActivitiesController>();
    if (!c)
        co_return;
    const QDateTime now = Clock::now();
    const QString from = act_events_detail::nowText(now);
    const QString to = act_events_detail::nowText(now.addDays(1));
    const SentFor sentFor = SentFor::now();
    const ActivitiesService::EventWrite w = co_await c->addActivityTaskWrite(title, from, to, description, teacherId, actId);
    if (!alive) {
        // Left while the task (or the tasks read after it) was out: what became of it is still
        // said, to the user and school it was sent for.
        if (sentFor.stillHere())
            act_events_detail::tellTaskAdded(w);
        co_return;
    }
    if (w.outcomeUnknown) {
        // The task may be stored already: no kept dialog to add it a second time.
        if (dialog)
            Navigator::instance().closeWhenOnTop(dialog);
    } else if (w.taken) {
        Navigator::instance().backFrom(dialog); // only the task's own dialog, while it is on top
    } // refused: the dialog stays open with everything typed
    // Answered once another school was chosen (the page still shown), it would read as a task of
    // that school's event: told only to the user and school it was sent for.
    if (sentFor.stillHere())
        act_events_detail::tellTaskAdded(w);
}
