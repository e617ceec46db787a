/*
 * Builds a form of three cards and carries it from typed text to a sent event. m_start and m_end
 * are the source for the dates, and the location text for the chips; the setters and the
 * location's change signal end in refresh, which derives the shown texts from them. selectDateTime
 * awaits two pickers and hands the result to a setter. saveEvent validates, locks the button,
 * awaits the controller, reports the outcome and closes the page unless the event was refused. The
 * page can be destroyed during an await, so both coroutines test a QPointer before touching
 * members again.
 */
#include "views/activities/improved_new_event.h"

#include <QHBoxLayout>
#include <algorithm>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QVBoxLayout>
#include <utility>

#include "controllers/activities/activities_controller.h"
#include "controllers/forms/k_text_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "services/app_navigation.h"
#include "ui/navigator.h"
#include "utils/formatters.h"
#include "utils/gateway/sent_for.h"
#include "utils/k_toasties.h"
#include "views/activities/new_event.h"
#include "views/activities/place_names.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/builders/k_flow_layout.h"
#include "widgets/buttons/k_button.h"
#include "widgets/safe_image.h"
#include "widgets/calendar/k_date_pickers.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_keyboard.h"

namespace improved_new_event_detail {
// Constructed during static initialisation, so the route is registered without a call from
// elsewhere. The factory makes a new page and takes nothing from the route's context.
const PageRegistry::Add page(QStringLiteral("/ImprovedNewEvent"), [](const RouteCtx &) { return new ImprovedNewEvent(); });

QString shown(const QDateTime &dt) { return Formatters::formatDateV2_NoYear(dt) + QStringLiteral(" - ") + Formatters::formatTime(dt); }

// The name serves as object name and as style selector, so the white rounded background applies to
// the card itself and is not inherited by the fields inside. Adding the parts to the layout makes
// the card their parent, and so their owner.
QWidget *sectionCard(const QString &icon, const QString &title, QList<QWidget *> parts, const char *name) {
    auto *card = new QWidget;
    card->setObjectName(QString::fromLatin1(name));
    card->setStyleSheet(QStringLiteral("#%1 { background: white; border-radius: 12px; }").arg(QString::fromLatin1(name)));
    auto *l = new QVBoxLayout(card);
    auto *head = new QLabel(icon + QStringLiteral("  ") + title, card);
    head->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 15px; color: #3279B6;"));
    l->addWidget(head);
    for (QWidget *p : parts)
        l->addWidget(p);
    return card;
}

// What became of an event sent: the words for it, and whether they are an error.
std::pair<QString, bool> outcomeOf(const ActivitiesService::EventWrite &w) {
    // Tested before `taken`, so a send without a reply is never worded as a plain refusal. The
    // second value of the pair picks the error toast in tell.
    if (w.outcomeUnknown)
        return {QStringLiteral("No reply came in time: the event may have been created. Please check the events list before "
                               "creating it again."),
                true};
    if (!w.taken)
        return {QStringLiteral("Failed to save event: the event was not saved"), true};
    // Kept offline, it is not created yet: said so, rather than that it was.
    return {w.queued ? QStringLiteral("Saved offline: the event will be created once you are back online.")
                     : QStringLiteral("Event created successfully!"),
            false};
}

void tell(const std::pair<QString, bool> &outcome) {
    if (outcome.second)
        KToasties::error(outcome.first);
    else
        KToasties::successful(outcome.first);
}
} // namespace improved_new_event_detail

// A pressed chip puts its code into the location field as it stands, and refresh compares the two
// exactly. A code added here must be upper case: the field's handler would otherwise change it,
// and its chip would no longer match.
const QStringList &ImprovedNewEvent::commonLocations() {
    static const QStringList codes{"BEREPARK", "SCHOOL_HALL", "SPORTS_FIELD", "CLASSROOM_A", "LIBRARY", "CAFETERIA", "GYM", "AUDITORIUM"};
    return codes;
}

ImprovedNewEvent::ImprovedNewEvent(QWidget *parent) : QWidget(parent) {
    using namespace improved_new_event_detail;
    setObjectName(QStringLiteral("improvedNewEvent"));
    const QDate today = Clock::now().date();
    // The form opens with a valid pair, 9:00 to 17:00 today, shown as "Duration: 8h 0m". The
    // setters rely on the end being after the start and keep it so.
    m_start = QDateTime(today, QTime(9, 0));
    m_end = QDateTime(today, QTime(17, 0));
    m_name = new KTextController({}, this);
    m_description = new KTextController({}, this);
    m_location = new KTextController({}, this);
    m_startText = new KTextController({}, this);
    m_endText = new KTextController({}, this);

    auto *header = new QLabel(QStringLiteral("<b style='font-size:17px'>📅 Create New Activity</b><br>Fill in the details for your school activity"));
    header->setObjectName(QStringLiteral("newEventHeader"));
    header->setStyleSheet(QStringLiteral("background: #3279B6; color: white; border-radius: 12px; padding: 14px;"));
    SafeImage::guard(header); // its blue with white words in dark mode too (inverted: orange, lettered in black)

    auto text = [this](const QString &label, KTextController *c, const char *name, std::function<QString(const QString &)> check = {}) {
        KTextFieldOptions o;
        o.controller = c;
        o.keyboardType = KInputKind::Text;
        o.validator = std::move(check);
        auto *f = new KTextField(label, o, this);
        f->setObjectName(QString::fromLatin1(name));
        return f;
    };
    // A validator returns the words to show, or an empty string when the text is accepted.
    m_nameField = text(QStringLiteral("Event Name *"), m_name, "eventName", [](const QString &t) {
        return Formatters::nothingToSee(t) ? QStringLiteral("Please enter an event name") : QString();
    });
    KTextField *description = text(QStringLiteral("Description (Optional)"), m_description, "eventDescription");

    // The callbacks below hold this guarded pointer rather than `this`, so one that runs after the
    // page is gone does nothing.
    QPointer<ImprovedNewEvent> self(this);
    // Typing is disabled in these fields: a click starts selectDateTime, and the text is written
    // by refresh. `start` tells which of the two dates the field stands for.
    auto dateField = [this, self](const QString &label, KTextController *c, bool start, const char *name) {
        KTextFieldOptions o;
        o.controller = c;
        o.keyboardType = KInputKind::Text;
        o.disbaleEditing = true;
        o.prefixIcon = 0xe916;
        o.onClick = [self, start] {
            if (self)
                fireAndForget(self->selectDateTime(start), QStringLiteral("event date"));
        };
        auto *f = new KTextField(label, o, this);
        f->setObjectName(QString::fromLatin1(name));
        return f;
    };
    auto *dates = new QWidget;
    auto *dl = new QHBoxLayout(dates);
    dl->setContentsMargins(0, 0, 0, 0);
    dl->addWidget(dateField(QStringLiteral("Start Date & Time *"), m_startText, true, "eventStart"));
    m_endField = dateField(QStringLiteral("End Date & Time *"), m_endText, false, "eventEnd");
    dl->addWidget(m_endField);
    m_duration = new QLabel;
    m_duration->setObjectName(QStringLiteral("eventDuration"));

    KTextFieldOptions lo;
    lo.controller = m_location;
    lo.keyboardType = KInputKind::Text;
    lo.validator = [](const QString &t) { return t.trimmed().isEmpty() ? QStringLiteral("Please enter a location code") : QString(); };
    lo.onChange = [self](const QString &) {
        if (self)
            self->refresh();
    };
    m_locationField = new KTextField(QStringLiteral("Location Code (for QR scanning) *"), lo, this);
    m_locationField->setObjectName(QStringLiteral("eventLocation"));
    // Always upper case, the cursor at the end.
    connect(m_location, &KTextController::textChanged, this, [this](const QString &t) {
        // The comparison ends the recursion: "gym" is replaced by "GYM", and a signal from that
        // replacement finds nothing left to change.
        if (t != t.toUpper())
            m_location->setText(t.toUpper());
        refresh();
    });
    auto *chips = new QWidget;
    auto *flow = new KFlowLayout(chips);
    for (const QString &code : commonLocations()) {
        // The chip reads as words; the code it stands for is what goes into the field.
        auto *chip = new QPushButton(PlaceNames::shown(code), chips);
        chip->setObjectName(QStringLiteral("locationChip_") + code);
        // The chip's text is the readable name, so refresh needs the code kept separately to match
        // it against the field.
        chip->setProperty("code", code);
        chip->setCheckable(true);
        chip->setAccessibleName(QStringLiteral("Location ") + chip->text());
        chip->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #3279B6; border-radius: 12px; padding: 4px 10px; }"
                                           "QPushButton:checked { background: #3279B6; color: white; }"));
        connect(chip, &QPushButton::clicked, this, [this, code] { m_location->setText(code); });
        flow->addWidget(chip);
        m_chips << chip;
    }
    auto *note = new QLabel(QStringLiteral("▣ Learners will scan QR codes with this location code to check in"));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #57607A;"));

    auto *buttons = new QWidget;
    auto *bl = new QHBoxLayout(buttons);
    bl->setContentsMargins(0, 0, 0, 0);
    KButtonOptions cancel;
    cancel.color = QColor::fromRgb(0x57607A);
    cancel.onTap = [] { AppNavigation::back(); };
    auto *cancelButton = new KButton(QStringLiteral("Cancel"), cancel, buttons);
    cancelButton->setObjectName(QStringLiteral("cancelEvent"));
    KButtonOptions save;
    save.mainAction = true;
    save.onTap = [self] {
        if (self)
            fireAndForget(self->saveEvent(), QStringLiteral("save event"));
    };
    m_save = new KButton(QStringLiteral("Create Event"), save, buttons);
    m_save->setObjectName(QStringLiteral("createEvent"));
    bl->addWidget(cancelButton, 1);
    bl->addWidget(m_save, 2);

    auto *chipsLabel = new QLabel(QStringLiteral("Common Locations:"));
    CustomAppBarOptions o;
    o.children = QList<QWidget *>{
        header,
        sectionCard(QStringLiteral("ℹ"), QStringLiteral("Event Information"), {m_nameField, description}, "eventInfoCard"),
        sectionCard(QStringLiteral("🕘"), QStringLiteral("Date & Time"), {dates, m_duration}, "eventDateCard"),
        sectionCard(QStringLiteral("📍"), QStringLiteral("Location & QR Code"), {m_locationField, chipsLabel, chips, note}, "eventPlaceCard"),
        buttons};
    auto *frame = new CustomAppBar(QStringLiteral("Create New Event"), o, this);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(frame);
    // First fill of the date texts and the duration. It has to come after m_duration and the
    // controllers are made, as refresh uses them without a check.
    refresh();
}

// Whole minutes are split into hours and a rest, and seconds are dropped. Hours are not folded
// into days: 1530 minutes read "25h 30m".
QString ImprovedNewEvent::durationText() const {
    const qint64 minutes = m_start.secsTo(m_end) / 60;
    return QStringLiteral("Duration: %1h %2m").arg(minutes / 60).arg(minutes % 60);
}

void ImprovedNewEvent::refresh() {
    m_startText->setText(improved_new_event_detail::shown(m_start));
    m_endText->setText(improved_new_event_detail::shown(m_end));
    m_duration->setText(durationText());
    const QString code = m_location->text();
    // The chips are not an exclusive group, so this loop is what unchecks the one pressed before.
    // A code typed by hand checks its chip too, and a text that matches none leaves them all
    // unchecked.
    for (QPushButton *chip : m_chips)
        chip->setChecked(chip->property("code").toString() == code);
}

void ImprovedNewEvent::setStart(const QDateTime &dt) {
    forgetEndRefused();
    m_start = dt;
    // An end equal to the start counts as too early as well. With the end at 17:00, a start of
    // 10:00 leaves it alone, 17:00 moves it to 19:00 and 18:00 to 20:00.
    if (!(m_end > m_start))
        m_end = m_start.addSecs(2 * 3600);
    refresh();
}

bool ImprovedNewEvent::setEnd(const QDateTime &dt) {
    // A refusal returns before m_end is assigned, so the earlier end stays both stored and shown.
    if (!(dt > m_start)) {
        const QString problem = QStringLiteral("End date must be after start date");
        KToasties::error(problem);
        KitKeyboard::toRefusedField(m_endField, problem); // said until another date is taken
        return false;
    }
    forgetEndRefused();
    m_end = dt;
    refresh();
    return true;
}

// The end's text is set from the dates, never typed: a date taken puts right a refused end.
void ImprovedNewEvent::forgetEndRefused() {
    if (QWidget *end = m_endField ? m_endField->editor() : nullptr)
        end->setAccessibleDescription(QString());
}

QCoro::Task<> ImprovedNewEvent::selectDateTime(bool start) {
    QPointer<ImprovedNewEvent> alive(this);
    const QDateTime now = Clock::now();
    // Copied before the first await, so the time picker later opens on the value the date picker
    // started from.
    const QDateTime current = start ? m_start : m_end;
    const QDate first = now.addSecs(-24 * 3600).date();
    const QDate last = now.addDays(365).date();
    // The pickable days run from yesterday to 365 days ahead, but the current date may lie outside
    // them: a start on the last day at 23:00 pushes the end to 01:00 on the day after. Clamping
    // gives the picker a day within its range.
    const std::optional<QDate> day = co_await KTextField::pickDate(first, std::clamp(current.date(), first, last), last);
    if (!alive || !day)
        co_return;
    // Nothing is stored until both pickers have answered, so cancelling here drops the day chosen
    // as well.
    const std::optional<QTime> time = co_await KDatePickers::pickTime(current.time());
    if (!alive || !time)
        co_return;
    // Built from hour and minute alone, so the seconds are zero.
    const QDateTime picked(*day, QTime(time->hour(), time->minute()));
    if (start)
        setStart(picked);
    else
        setEnd(picked);
}

// Gives true when the event was taken, including one queued offline, even if the page has gone
// meanwhile. While the page is still there, an unknown outcome gives false.
QCoro::Task<bool> ImprovedNewEvent::saveEvent() {
    QPointer<ImprovedNewEvent> alive(this);
    // Stops a second press from sending the event twice while the first is awaited.
    if (m_saving)
        co_return false;
    // The dates need no check here, since setStart and setEnd already keep the end after the
    // start.
    if (!KTextField::validateForm({m_nameField, m_locationField}))
        co_return false;
    // Looked up before m_saving is set, so returning without a controller does not leave the
    // button busy.
    auto *events = Di::tryFind<ActivitiesController>();
    if (!events)
        co_return false;
    // Turned off with the keyboard on it, the button handed the keyboard on round to the first
    // field, so after a refusal the next Space went into the event's name, not to the button.
    if (window()->focusWidget() == m_save)
        m_keyboard.note();
    m_saving = true;
    m_save->setBusy(true);
    m_save->setDisabledState(true);
    m_save->setText(QStringLiteral("Saving..."));
    // What is sent is read into locals before the await, so edits made while the event is out do
    // not alter it.
    const QString name = m_name->text().trimmed();
    const QString from = NewEvent::wireDateTime(m_start);
    const QString to = NewEvent::wireDateTime(m_end);
    const QString place = m_location->text().trimmed().toUpper();
    // Stands in the places of the responsible teacher, the allowed teachers and the allowed roles,
    // for which this page has no fields.
    const QString none = QStringLiteral("");
    // The description typed goes with the event rather than being dropped.
    const QString description = m_description->text().trimmed();
    // Must be taken before the await: it records whom the event is sent for, and stillHere
    // compares that with the state after the reply.
    const SentFor sentFor = SentFor::now();
    const ActivitiesService::EventWrite w = co_await events->addActivityWrite(name, from, to, none, place, none, none, description);
    const bool ok = w.taken;
    const std::pair<QString, bool> outcome = improved_new_event_detail::outcomeOf(w);
    // Left (Back, Cancel) while the event was out: it went all the same, so what became of it is
    // still said; unsaid, a refused event passed for created and one taken was made again. The page
    // shown or not, only to the user and school it was sent for: at the school chosen since it
    // would read as one of that school's events.
    if (sentFor.stillHere())
        improved_new_event_detail::tell(outcome);
    // Up to here only locals are used after the await; everything below touches members and needs
    // the page alive.
    if (!alive)
        co_return ok;
    m_saving = false;
    m_save->setBusy(false);
    m_save->setDisabledState(false);
    m_save->setText(QStringLiteral("Create Event"));
    // Comes after the button is enabled again, because a disabled widget cannot take the keyboard
    // focus.
    m_keyboard.restore();
    if (w.outcomeUnknown) {
        // The event may be stored already: no kept form to create it a second time.
        Navigator::instance().closeWhenOnTop(this);
        co_return false;
    }
    if (!ok)
        co_return false; // everything typed stays for another try
    Navigator::instance().backFrom(this); // only this page, never what was opened over it meanwhile
    co_return true;
}
