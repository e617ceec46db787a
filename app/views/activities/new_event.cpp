#include "views/activities/new_event.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <algorithm>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStringListModel>
#include <QVBoxLayout>

#include "controllers/activities/activities_controller.h"
#include "controllers/channels/channel_controller.h"
#include "controllers/forms/k_text_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/di.h"
#include "services/activities/activities_service.h"
#include "utils/formatters.h"
#include "utils/gateway/sent_for.h"
#include "utils/top_snack_bar.h"
#include "widgets/buttons/k_button.h"
#include "widgets/calendar/k_date_pickers.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_keyboard.h"
#include "widgets/toasts/form_checks.h"

namespace new_event_detail {
QLineEdit *lineOf(KTextField *f) { return f ? qobject_cast<QLineEdit *>(f->editor()) : nullptr; }

// Enter in the teacher's field presses the form's main button, as from the last of the kit's
// fields. Enter on the open list of suggestions only picks the teacher: the list takes that key
// and hands it to the field itself, past this filter, so it never saves as well.
class EnterSubmits : public QObject {
public:
    explicit EnterSubmits(QLineEdit *field) : QObject(field), m_field(field) { field->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (watched != m_field || e->type() != QEvent::KeyPress)
            return false;
        auto *k = static_cast<QKeyEvent *>(e);
        if ((k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) ||
            (k->modifiers() != Qt::NoModifier && k->modifiers() != Qt::KeypadModifier))
            return false;
        if (const QCompleter *c = m_field->completer(); c && c->popup() && c->popup()->isVisible())
            return false;
        if (!k->isAutoRepeat()) // a held Enter saves once
            KitKeyboard::submitFrom(m_field);
        return true;
    }

private:
    QLineEdit *m_field;
};

QStringList teacherNames() {
    QStringList out;
    if (auto *c = Di::tryFind<ChannelController>())
        for (const TeachersModel &t : c->channelTeachers.get())
            if (!t.fullName.isEmpty())
                out << t.fullName;
    return out;
}

QString joinedIds(const QStringList &ids) {
    QStringList kept;
    for (const QString &id : ids)
        if (!id.isEmpty())
            kept << id;
    return kept.join(QLatin1Char(','));
}

// Says what became of an event (or its changes) sent.
void tell(const ActivitiesService::EventWrite &w, bool update) {
    const QString error = QStringLiteral("Error");
    if (w.outcomeUnknown && update)
        TopSnackBar::error(error, QStringLiteral("No reply came in time: the changes may have been saved. "
                                                 "Please check the events list before saving them again."));
    else if (w.outcomeUnknown)
        TopSnackBar::error(error, QStringLiteral("No reply came in time: the event may have been created. "
                                                 "Please check the events list before creating it again."));
    else if (!w.taken)
        TopSnackBar::error(error, QStringLiteral("Failed to save event: the event was not saved"));
    else if (w.queued) // kept offline, it is not stored yet: said so, rather than that it was
        TopSnackBar::success(QStringLiteral("Saved offline"), update ? QStringLiteral("The changes will be saved once you are back online.")
                                                                     : QStringLiteral("The event will be created once you are back online."));
    else
        TopSnackBar::success(QStringLiteral("Success"),
                             update ? QStringLiteral("Event updated successfully!") : QStringLiteral("Event created successfully!"));
}
} // namespace new_event_detail

NewEvent::NewEvent(NewEventInput input, QWidget *parent) : QWidget(parent), m_in(std::move(input)), m_created(Clock::now()) {
    using namespace new_event_detail;
    setObjectName(QStringLiteral("newEventForm"));
    auto *l = new QVBoxLayout(this);
    l->setSpacing(8);
    m_name = new KTextController(m_in.eventName, this);
    m_startText = new KTextController({}, this);
    m_endText = new KTextController({}, this);
    m_place = new KTextController(m_in.place, this);
    m_start = m_in.dateStart;
    m_end = m_in.dateEnd;

    KTextFieldOptions name;
    name.controller = m_name;
    name.keyboardType = KInputKind::Text;
    m_nameField = new KTextField(QStringLiteral("Add Event Name"), name, this);
    m_nameField->setObjectName(QStringLiteral("eventNameField"));
    l->addWidget(m_nameField);

    auto dateField = [this](const QString &label, KTextController *c, bool start) {
        KTextFieldOptions o;
        o.controller = c;
        o.keyboardType = KInputKind::Text;
        o.disbaleEditing = true;
        o.prefixIcon = 0xe916; // calendar
        QPointer<NewEvent> self(this);
        o.onClick = [self, start] {
            if (self)
                fireAndForget(self->selectDateTime(start), QStringLiteral("event date"));
        };
        auto *f = new KTextField(label, o, this);
        f->setObjectName(start ? QStringLiteral("eventStartField") : QStringLiteral("eventEndField"));
        return f;
    };
    m_startField = dateField(QStringLiteral("Add Start Date"), m_startText, true);
    m_endField = dateField(QStringLiteral("Add End Date"), m_endText, false);
    l->addWidget(m_startField);
    l->addWidget(m_endField);

    KTextFieldOptions place;
    place.controller = m_place;
    place.keyboardType = KInputKind::Text;
    auto *placeField = new KTextField(QStringLiteral("Event Location"), place, this);
    placeField->setObjectName(QStringLiteral("eventPlaceField"));
    l->addWidget(placeField);

    m_teacher = new QLineEdit(this);
    m_teacher->setObjectName(QStringLiteral("responsibleTeacherField"));
    m_teacher->setPlaceholderText(QStringLiteral("Responsible Teacher ID"));
    m_teacher->setAccessibleName(QStringLiteral("Responsible Teacher ID"));
    m_teacher->setMinimumHeight(40);
    auto *completer = new QCompleter(teacherNames(), m_teacher);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    m_teacher->setCompleter(completer);
    // The suggestions are the teachers the school holds now, also those read after the form opened.
    if (auto *channels = Di::tryFind<ChannelController>())
        connect(&channels->channelTeachers, &Notifier::changed, completer, [completer] {
            if (auto *names = qobject_cast<QStringListModel *>(completer->model()))
                names->setStringList(teacherNames());
        });
    connect(m_teacher, &QLineEdit::textChanged, this, [this](const QString &t) { m_typedTeacher = t; });
    connect(completer, qOverload<const QString &>(&QCompleter::activated), this, [this](const QString &t) { m_typedTeacher = t; });
    new EnterSubmits(m_teacher);
    l->addWidget(m_teacher);

    KButtonOptions b;
    b.mainAction = true;
    QPointer<NewEvent> self(this);
    b.onTap = [self] {
        if (self)
            fireAndForget(self->save(), QStringLiteral("save event"));
    };
    m_button = new KButton(m_in.eventId.isEmpty() ? QStringLiteral("Add") : QStringLiteral("Update"), b, this);
    m_button->setObjectName(QStringLiteral("saveEventButton"));
    l->addWidget(m_button);
    l->addStretch(1);

    // This event's selections replace whatever the controller still holds, empty ones included:
    // an event edited before must not lend its roles or teachers to this one.
    if (auto *events = Di::tryFind<ActivitiesController>()) {
        events->allowedRoles = m_in.allowedRoles;
        events->allowedTeachers = m_in.allowedTeachers;
        events->responsibleTeachers = m_in.responsibleTeachers;
    }
    showDates();
}

void NewEvent::showDates() {
    m_startText->setText(m_start ? Formatters::formatDateTime(*m_start) : QString());
    m_endText->setText(m_end ? Formatters::formatDateTime(*m_end) : QString());
}

QString NewEvent::wireDateTime(const std::optional<QDateTime> &dt) {
    if (!dt)
        return QString();
    const QDateTime local = dt->toLocalTime();
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral(":00");
}

QString NewEvent::responsibleTeacherID() const {
    if (!m_typedTeacher.isEmpty()) {
        if (auto *c = Di::tryFind<ChannelController>())
            for (const TeachersModel &t : c->channelTeachers.get())
                if (t.fullName == m_typedTeacher)
                    return t.id.isEmpty() ? m_typedTeacher : t.id;
        return m_typedTeacher;
    }
    QStringList ids;
    if (auto *events = Di::tryFind<ActivitiesController>())
        for (const TeachersModel &t : events->responsibleTeachers)
            ids << t.id;
    return new_event_detail::joinedIds(ids);
}

QString NewEvent::allowedTeacherIDs() const {
    QStringList ids;
    if (auto *events = Di::tryFind<ActivitiesController>())
        for (const TeachersModel &t : events->allowedTeachers)
            ids << t.id;
    return new_event_detail::joinedIds(ids);
}

QString NewEvent::allowedRoleIDs() const {
    QStringList ids;
    if (auto *events = Di::tryFind<ActivitiesController>())
        for (const RolesModel &r : events->allowedRoles)
            ids << r.RoleID;
    return new_event_detail::joinedIds(ids);
}

QCoro::Task<> NewEvent::selectDateTime(bool start) {
    QPointer<NewEvent> alive(this);
    const QDate today = Clock::now().date();
    const QDate first(today.addMonths(-1).year(), today.addMonths(-1).month(), 1);
    const QDate last(today.year() + 1, 1, 1);
    QDate initial = m_created.date();
    initial = std::clamp(initial, first, last);
    const std::optional<QDate> day = co_await KTextField::pickDate(first, initial, last);
    if (!alive || !day)
        co_return;
    const std::optional<QTime> time = co_await KDatePickers::pickTime(Clock::now().time());
    if (!alive || !time)
        co_return;
    const QDateTime picked(*day, QTime(time->hour(), time->minute()));
    // A date picked (its text is set, never typed) puts right an end refused before the start.
    if (QWidget *end = m_endField->editor())
        end->setAccessibleDescription(QString());
    if (start)
        m_start = picked;
    else
        m_end = picked;
    showDates();
}

QCoro::Task<bool> NewEvent::save() {
    QPointer<NewEvent> alive(this);
    if (m_saving)
        co_return false;
    using namespace new_event_detail;
    FormChecks::RequiredFields required{{lineOf(m_nameField), QStringLiteral("Please add a name for your event.")},
                                        {lineOf(m_startField), QStringLiteral("Please add a start date for your event.")},
                                        {lineOf(m_endField), QStringLiteral("Please add an end date for your event.")}};
    if (!FormChecks::errorsValidate(required, true, this))
        co_return false;
    // The pickers open on today and the time of day, so a new start easily lands after the end
    // kept; an event that ends before it starts is never listed as running.
    if (m_start && m_end && !(*m_end > *m_start)) {
        const QString problem = QStringLiteral("End date must be after start date");
        TopSnackBar::error(QStringLiteral("Error"), problem);
        KitKeyboard::toRefusedField(m_endField, problem); // said until another date is picked
        co_return false;
    }
    if (!Di::tryFind<ActivitiesController>())
        co_return false;
    m_saving = true;
    m_button->setBusy(true);
    const bool update = !m_in.eventId.isEmpty();
    const QString name = m_name->text().trimmed();
    const QString place = m_place->text().trimmed();
    const QString from = wireDateTime(m_start);
    const QString to = wireDateTime(m_end);
    const QString responsible = responsibleTeacherID();
    const QString teachers = allowedTeacherIDs();
    const QString roles = allowedRoleIDs();
    const SentFor sentFor = SentFor::now();
    ActivitiesService::EventWrite w;
    if (update) {
        w = co_await Di::find<ActivitiesController>().updateActivityWrite(m_in.eventId, name, from, to, responsible, place, teachers,
                                                                          roles);
    } else {
        w = co_await Di::find<ActivitiesController>().addActivityWrite(name, from, to, responsible, place, teachers, roles);
    }
    const bool ok = w.taken;
    // Left (Back) while the event was out: it went all the same, so what became of it is still
    // said; unsaid, refused changes passed for saved. The form shown or not, only to the user and
    // school it was sent for: at the school chosen since it would read as one of that school's events.
    if (sentFor.stillHere())
        tell(w, update);
    if (!alive)
        co_return ok;
    m_saving = false;
    m_button->setBusy(false);
    // One without a reply may be stored (the events list is read again). Changes stay typed, as
    // saving them again only stores the same changes; a new event's form is emptied rather than
    // kept for a second Add that would make it twice. A refused one keeps everything typed.
    if (!update && (w.outcomeUnknown || ok))
        clearForm();
    Q_EMIT saved(ok);
    co_return ok;
}

void NewEvent::clearForm() {
    m_name->clear();
    m_place->clear();
    m_start.reset();
    m_end.reset();
    showDates();
    m_teacher->clear();
    m_typedTeacher.clear();
    if (auto *events = Di::tryFind<ActivitiesController>()) {
        events->allowedTeachers.clear();
        events->responsibleTeachers.clear();
        events->allowedRoles.clear();
    }
}
