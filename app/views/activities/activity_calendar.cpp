/*
 * Books activities on a school's locations: a filter panel picks the activity type and location, a
 * day or week calendar draws the bookings, and a dialog stores a new one. The three meet in the
 * one LaravelActivitiesController: the panel sets the selected type and location there, the
 * calendar redraws on their change signals and on those of the bookings, and the dialog reads the
 * location and writes the field share. A tap on the calendar opens the dialog at once for a free
 * hour, else by way of a pop-up listing what is booked. The coroutines keep a QPointer to their
 * widget and test it after a wait, since the widget may be deleted meanwhile. On a school change
 * the panel and the calendar read again, and the dialog drops its choice and closes unless a
 * booking is out.
 */
#include "views/activities/activity_calendar.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QIcon>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include "controllers/activities/laravel_activities_controller.h"
#include "controllers/channels/channel_controller.h"
#include "controllers/forms/k_text_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "services/app_navigation.h"
#include "ui/navigator.h"
#include "utils/formatters.h"
#include "utils/k_toasties.h"
#include "widgets/buttons/k_button.h"
#include "widgets/calendar/k_calendar_controller.h"
#include "widgets/calendar/k_calendar_view.h"
#include "widgets/calendar/k_date_pickers.h"
#include "widgets/cards/more_info_cards.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/input/fixed_auto_complete.h"
#include "widgets/kit_keyboard.h"
#include "widgets/kit_modal.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/layout_reset.h"
#include "widgets/utils/unsaved_input.h"
#include "widgets/static/loading_indicator.h"

namespace activity_calendar_detail {
// Constructing these two static objects is what registers the widgets under their keys; the
// factories run when a page is built by that key.
const PageRegistry::Add component(QStringLiteral("CalendarComponent"), [](const RouteCtx &) { return new CalendarComponent(); });
const PageRegistry::Add filters(QStringLiteral("SportCalendar"), [](const RouteCtx &) { return new SportCalendar(); });

// Falls back to registering a controller when none is found, so callers use the result without a
// null test.
LaravelActivitiesController *ctrl() {
    if (auto *c = Di::tryFind<LaravelActivitiesController>())
        return c;
    return &Di::put<LaravelActivitiesController>();
}

QMap<QString, QString> row(const QString &title, const QString &desc) {
    return {{QStringLiteral("title"), title}, {QStringLiteral("desc"), desc}};
}

// The label keeps Qt's automatic text format, so a string such as "<b>Types</b>" is drawn as
// markup. Text that comes from stored data and goes inside tags has to be made fit for HTML first,
// as the constructor of AddActivityDialog does with the location's name. The label has no parent
// until it is put into a layout.
QLabel *text(const QString &t, const char *name = nullptr) {
    auto *l = new QLabel(t);
    l->setWordWrap(true);
    if (name)
        l->setObjectName(QString::fromLatin1(name));
    return l;
}

// One name serves as both object name and accessible name, so rewording what a screen reader says
// also changes the name the field is found by.
QLineEdit *readOnly(const QString &value, const QString &name) {
    auto *e = new QLineEdit(value);
    e->setReadOnly(true);
    e->setObjectName(name);
    e->setAccessibleName(name);
    return e;
}

// A click on a read-only field opens its picker, as the button beside it does.
class ClickOpens : public QObject {
public:
    // The field is the parent, so the filter goes when the field does. The button is held by a
    // QPointer because it may be deleted first.
    ClickOpens(QWidget *field, QAbstractButton *opener) : QObject(field), m_opener(opener) { field->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override {
        // Acts on the release of the left button, as a button's own click does. click() does
        // nothing on a disabled button, so the field follows the button's state.
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton && m_opener)
            m_opener->click();
        // The event is passed on, so the field still gets its focus and text selection from the
        // click.
        return false;
    }

private:
    QPointer<QAbstractButton> m_opener;
};

// An hour after the start, kept within the start's day (a start at 23:00 ends at 23:59).
QTime defaultEnd(const QTime &start) {
    // QTime wraps at midnight: a start at 23:30 plus an hour would give 00:30, an end before the
    // start. From 23:30 to 23:59 is 1740 seconds, less than 3600, so 23:59 is taken. A start at
    // 22:59 has exactly 3600 seconds left and gets 23:59 by the addition.
    const QTime lastMinute(23, 59);
    return start.secsTo(lastMinute) < 3600 ? lastMinute : start.addSecs(3600);
}
} // namespace activity_calendar_detail

// ---- Following8Dates ----

QList<QDate> Following8Dates::getNextOccurrences(QDate date) {
    // Steps a day at a time and keeps the days that share the weekday of the date given. That date
    // is the first of the eight, and the last is 49 days after it. An invalid date still ends the
    // loop: its weekday is 0 and it stays invalid when days are added, so eight invalid dates come
    // back.
    QList<QDate> out;
    for (QDate d = date; out.size() < 8; d = d.addDays(1))
        if (d.dayOfWeek() == date.dayOfWeek())
            out << d;
    return out;
}

Following8Dates::Following8Dates(QDate date, std::function<void(QDate)> onChanged, QWidget *parent)
    : QComboBox(parent), m_occurrences(getNextOccurrences(date)), m_onChanged(std::move(onChanged)) {
    setObjectName(QStringLiteral("following8Dates"));
    setAccessibleName(QStringLiteral("Valid Untill"));
    for (const QDate &d : m_occurrences)
        addItem(d.toString(QStringLiteral("dddd, MMM d, yyyy")));
    // Connected after the items are added: the first item added becomes the current one and emits
    // this signal, which would report the first date a second time beside the call below.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0 && i < m_occurrences.size() && m_onChanged)
            m_onChanged(m_occurrences.at(i));
    });
    // The first date is already current, so no signal will report it. The callback runs here,
    // while the box and whoever is creating it are still being constructed, and must not rely on
    // either being complete.
    if (m_onChanged && !m_occurrences.isEmpty())
        m_onChanged(m_occurrences.first());
}

// With nothing selected the index is -1, for which value() gives an invalid date.
QDate Following8Dates::selectedDate() const { return m_occurrences.value(currentIndex()); }

// ---- SportCalendar ----

SportCalendar::SportCalendar(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sportCalendar"));
    m_body = new QVBoxLayout(this);
    // Drawn before the read as well, from whatever the controller already holds, so the panel is
    // not blank while the replies are out.
    render();
    fireAndForget(load(), QStringLiteral("sport calendar filters"));
    // At a switch the controller forgets the last school's types and locations: "All" alone would
    // stand for a school without them, so the school chosen since is read.
    ChannelController::onSchoolChanged(this, [this] {
        render();
        fireAndForget(load(), QStringLiteral("sport calendar filters"));
    });
}

// Reads the types, then the locations, and draws once after both. A failed read needs no handling
// here, since render() finds it in the controller's flags. Two loads may overlap (Retry during a
// school change) because each ends by drawing the controller's state at that moment, not a result
// of its own.
QCoro::Task<> SportCalendar::load() {
    QPointer<SportCalendar> alive(this);
    co_await activity_calendar_detail::ctrl()->fetchActivityTypes();
    if (!alive)
        co_return;
    co_await activity_calendar_detail::ctrl()->fetchLocations();
    if (!alive)
        co_return;
    render();
}

// The names made from the key are tied to render(), which sends the keyboard from "typesRetry" to
// "typeFilter" and from "locationsRetry" to "locationFilter". A changed key or suffix must be
// changed there too.
QWidget *SportCalendar::filterLoadFailed(const QString &key, const QString &what) {
    // "typesLoadFailed", "typesRetry", ...: the read of both lists is offered again.
    QPointer<SportCalendar> self(this);
    LoadFailedOptions failed;
    failed.form = LoadFailedOptions::Form::Inline;
    failed.objectName = key + QStringLiteral("LoadFailed");
    failed.messageName = key + QStringLiteral("LoadFailedText");
    failed.retryName = key + QStringLiteral("Retry");
    failed.retryAccessibleName = QStringLiteral("Retry loading ") + what;
    // Holds the panel by QPointer, so a press that comes after the panel is gone starts no read.
    failed.onRetry = [self] {
        if (self)
            fireAndForget(self->load(), QStringLiteral("sport calendar filters"));
    };
    return new LoadFailedView(QStringLiteral("The ") + what + QStringLiteral(" could not be loaded."), failed);
}

// Throws away the controls and builds them anew from the controller's state, so nothing may keep a
// pointer to one of them across a call. The order matters: the focus is noted while the old
// controls exist, they are cleared, and the new ones are built before the focus is restored.
void SportCalendar::render() {
    using namespace activity_calendar_detail;
    // Without this the keyboard went with the controls (Retry, "View in Calendar"), and Tab began
    // again at the page's top.
    m_keyboard.note();
    // Runs when the function is left, by which time the new controls are in the layout and can
    // take the keyboard. The pairs cover a Retry that was pressed and has been replaced by the
    // filter it loaded.
    const auto restore = qScopeGuard([this] {
        m_keyboard.restore({{QStringLiteral("typesRetry"), QStringLiteral("typeFilter")},
                            {QStringLiteral("locationsRetry"), QStringLiteral("locationFilter")}});
    });
    LayoutReset::clear(m_body);
    LaravelActivitiesController *c = ctrl();
    QPointer<SportCalendar> self(this);
    // The failure flag is tested before the list, so after a failed read Retry is shown even if
    // the list still holds entries. An empty list without a failure leaves the whole section out.
    if (c->typesReadFailed.get()) {
        // Not a school without types: the filter is offered again once they are read.
        m_body->addWidget(text(QStringLiteral("<b>Types</b>")));
        m_body->addWidget(filterLoadFailed(QStringLiteral("types"), QStringLiteral("activity types")));
    } else if (!c->activityTypes.get().isEmpty()) {
        m_body->addWidget(text(QStringLiteral("<b>Types</b>")));
        auto *types = new QComboBox;
        types->setObjectName(QStringLiteral("typeFilter"));
        types->setAccessibleName(QStringLiteral("Types"));
        for (const ActivityType &t : c->activityTypes.get()) {
            // A type with no colour, or with one that cannot be read, is listed by its name
            // without a dot.
            const std::optional<quint32> colour = t.actColor.isEmpty() ? std::nullopt : Formatters::hexToColor(t.actColor);
            if (colour) {
                QPixmap dot(12, 12);
                // A new pixmap has undefined contents; without the fill the corners around the
                // circle would show whatever was in memory.
                dot.fill(Qt::transparent);
                QPainter p(&dot);
                p.setRenderHint(QPainter::Antialiasing);
                p.setBrush(QColor::fromRgba(*colour));
                p.setPen(Qt::NoPen);
                p.drawEllipse(0, 0, 12, 12);
                types->addItem(QIcon(dot), t.actTypeName);
            } else {
                types->addItem(t.actTypeName);
            }
        }
        // Picks the item with this text; when there is none, the box stays on its first item.
        // Setting it from code does not emit textActivated, which comes from a choice by the user,
        // so a redraw does not write back to the controller.
        types->setCurrentText(c->selectedActivityType.get().actTypeName);
        // The name is looked up in the list as it is when the user chooses, not as it was when the
        // box was filled. A name no longer listed changes nothing.
        connect(types, &QComboBox::textActivated, this, [](const QString &name) {
            LaravelActivitiesController *lc = ctrl();
            for (const ActivityType &t : lc->activityTypes.get())
                if (t.actTypeName == name) {
                    lc->selectedActivityType.set(t);
                    return;
                }
        });
        m_body->addWidget(types);
    }
    if (c->locationsReadFailed.get()) {
        // Not a school without fields: a booking needs a location, so the read is offered again.
        m_body->addWidget(text(QStringLiteral("<hr><b>Locations</b>")));
        m_body->addWidget(filterLoadFailed(QStringLiteral("locations"), QStringLiteral("locations")));
    } else if (c->locations.get().isEmpty()) {
        // An empty list without a failed read counts as still being read here, unlike the types
        // above, which show nothing in that state.
        m_body->addWidget(LoadingIndicator::forPage(QStringLiteral("locationsLoading")), 0, Qt::AlignHCenter);
    } else {
        m_body->addWidget(text(QStringLiteral("<hr><b>Locations</b>")));
        auto *locations = new QComboBox;
        locations->setObjectName(QStringLiteral("locationFilter"));
        locations->setAccessibleName(QStringLiteral("Locations"));
        for (const LocationModel &l : c->locations.get())
            locations->addItem(l.locName);
        locations->setCurrentText(c->selectedLocation.get().locName);
        connect(locations, &QComboBox::textActivated, this, [](const QString &name) {
            LaravelActivitiesController *lc = ctrl();
            for (const LocationModel &l : lc->locations.get())
                if (l.locName == name) {
                    // Setting the location makes a CalendarComponent draw its entries again
                    // through the changed signal; no bookings are read for it. The same value
                    // decides which location AddActivityDialog books.
                    lc->selectedLocation.set(l);
                    return;
                }
        });
        m_body->addWidget(locations);
    }
    KButtonOptions view;
    // Nothing chosen here is passed along in the context: the type and location are already in the
    // shared controller.
    view.onTap = [] {
        fireAndForget(Navigator::instance().push([] {
            RouteCtx ctx;
            ctx.builderKey = QStringLiteral("CalendarPage");
            return PageRegistry::build(QStringLiteral("CalendarPage"), ctx);
        }), QStringLiteral("CalendarPage"));
    };
    auto *b = new KButton(QStringLiteral("View in Calendar"), view);
    b->setObjectName(QStringLiteral("viewInCalendar"));
    m_body->addWidget(b);
    // Takes up the spare height, so the controls stay together at the top.
    m_body->addStretch(1);
}

// ---- CalendarComponent ----

CalendarComponent::CalendarComponent(QWidget *parent) : QWidget(parent), m_validUntil(Clock::now().date()) {
    setObjectName(QStringLiteral("calendarComponent"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    auto *modes = new QHBoxLayout;
    m_controller = new KCalendarController(this);
    m_controller->setView(CalendarViewMode::Day);
    m_controller->setDisplayDate(m_validUntil); // today: the same reading, so the two agree across midnight
    // The view shown is the checked button, for the eye and for a screen reader alike. Kept one at
    // a time by hand: in an exclusive group Tab reached the checked button alone, the other only by
    // the arrows, which nothing tells a screen reader's user.
    QList<QPair<QPushButton *, CalendarViewMode>> viewButtons;
    for (const auto &[label, mode] : QList<QPair<QString, CalendarViewMode>>{{"Day", CalendarViewMode::Day}, {"Week", CalendarViewMode::Week}}) {
        auto *b = new QPushButton(label, this);
        b->setObjectName(QStringLiteral("bookingView") + label);
        b->setAccessibleName(label + QStringLiteral(" view"));
        b->setCheckable(true);
        b->setChecked(m_controller->view() == mode);
        modes->addWidget(b);
        viewButtons.append({b, mode});
    }
    // Holds its own copy of the button list, as it is called long after the constructor has
    // returned. setChecked() does not emit clicked, so marking a button does not set the view
    // again.
    const auto markView = [viewButtons](CalendarViewMode v) {
        for (const auto &[button, mode] : viewButtons)
            button->setChecked(mode == v);
    };
    for (const auto &[button, mode] : viewButtons) {
        const CalendarViewMode m = mode;
        // A checkable button has already flipped itself when clicked arrives, so pressing "Day" in
        // the day view has just unchecked it. The marks are therefore set from the controller's
        // view here, without waiting for viewChanged.
        connect(button, &QPushButton::clicked, this, [this, m, markView] {
            m_controller->setView(m);
            markView(m_controller->view()); // pressing the view shown keeps it shown
        });
    }
    // Covers a change of view that did not come from these buttons.
    connect(m_controller, &KCalendarController::viewChanged, this, markView);
    modes->addStretch(1);
    l->addLayout(modes);
    // Empty hours after a failed read are not free hours: said above the calendar, with Retry.
    LoadFailedOptions failed;
    failed.form = LoadFailedOptions::Form::Inline;
    failed.objectName = QStringLiteral("bookingsLoadFailed");
    failed.messageName = QStringLiteral("bookingsLoadFailedText");
    failed.retryName = QStringLiteral("bookingsRetry");
    failed.retryAccessibleName = QStringLiteral("Retry loading bookings");
    // Asks without dates, unlike onVisibleDates(), and so leaves the days to be read to the
    // controller.
    failed.onRetry = [] { fireAndForget(activity_calendar_detail::ctrl()->fetchActivitiesPerLocation(), QStringLiteral("booking schedules")); };
    m_readFailed = new LoadFailedView(QStringLiteral("The bookings could not be loaded."), failed, this);
    l->addWidget(m_readFailed);
    m_calendar = new KCalendarView(m_controller, this);
    m_calendar->setObjectName(QStringLiteral("bookingCalendar"));
    l->addWidget(m_calendar, 1);
    LaravelActivitiesController *c = activity_calendar_detail::ctrl();
    // The signal tells of later changes only, so the state at opening is shown by the direct call
    // that follows.
    connect(&c->schedulesReadFailed, &Notifier::changed, this, &CalendarComponent::showReadFailed);
    showReadFailed();
    // A change of any of these three filters and draws the bookings again from what the controller
    // holds. New days are read only through onVisibleDates() or Retry.
    connect(&c->meetings, &Notifier::changed, this, &CalendarComponent::showMeetings);
    connect(&c->selectedLocation, &Notifier::changed, this, &CalendarComponent::showMeetings);
    connect(&c->selectedActivityType, &Notifier::changed, this, &CalendarComponent::showMeetings);
    connect(c, &LaravelActivitiesController::conflictsFound, this, &CalendarComponent::showConflicts);
    connect(m_calendar, &KCalendarView::tapped, this, &CalendarComponent::onTap);
    connect(m_calendar, &KCalendarView::visibleDatesChanged, this,
            [this](const QList<QDate> &dates) { fireAndForget(onVisibleDates(dates), QStringLiteral("booking schedules")); });
    // At a switch the controller forgets the last school's bookings: the days shown are read again
    // for the school chosen since, not left empty as if nothing were booked.
    ChannelController::onSchoolChanged(this, [this] {
        fireAndForget(onVisibleDates(m_calendar->visibleDates()), QStringLiteral("booking schedules"));
    });
    // Draws the bookings already held, then starts the read of the days shown. Its result comes
    // back through the changed signal of meetings, connected above.
    showMeetings();
    fireAndForget(onVisibleDates(m_calendar->visibleDates()), QStringLiteral("booking schedules"));
}

QList<CalendarEntry> CalendarComponent::entriesOf(const QList<Meeting> &meetings) {
    QList<CalendarEntry> out;
    int i = 0;
    for (const Meeting &m : meetings) {
        CalendarEntry e;
        // The ID is the booking's place in this list ("0", "1", ...): unique within one set of
        // entries, but the same booking may get another number after the next filter or read, so
        // it must not be kept.
        e.id = QString::number(i++);
        e.start = m.from;
        e.end = m.to;
        e.subject = m.eventName;
        e.color = QColor::fromRgba(m.background);
        out << e;
    }
    return out;
}

void CalendarComponent::showReadFailed() {
    m_readFailed->setVisible(activity_calendar_detail::ctrl()->schedulesReadFailed.get());
}

void CalendarComponent::showMeetings() {
    LaravelActivitiesController *c = activity_calendar_detail::ctrl();
    // The same filter is applied in onTap(), so a tap finds the bookings that are drawn. Changing
    // it in one place alone would make a drawn booking look free, or the other way round.
    m_calendar->setEntries(entriesOf(c->checkValidActivityPerLocation(c->meetings.get())));
}

// Takes the list by value, because the caller's list may be gone once the coroutine is suspended.
// The first and last entries are used as the range, so the dates must be in ascending order; an
// empty list has neither and reads nothing.
QCoro::Task<> CalendarComponent::onVisibleDates(QList<QDate> dates) {
    QPointer<CalendarComponent> alive(this);
    if (dates.isEmpty())
        co_return;
    co_await activity_calendar_detail::ctrl()->fetchActivitiesPerLocation(dates.first(), dates.last());
    if (!alive)
        co_return;
}

// Finds the bookings that touch the hour from slotStart. For 10:00 to 11:00, one from 10:30 to
// 12:00 counts, while one from 09:00 to 10:00 or from 11:00 to 12:00 merely borders on the hour
// and does not. The two equality tests add what the overlap test misses: a booking of no length at
// exactly 10:00 or 11:00.
QList<Meeting> CalendarComponent::existingIn(const QList<Meeting> &filtered, const QDateTime &slotStart) {
    const QDateTime slotEnd = slotStart.addSecs(3600);
    QList<Meeting> out;
    for (const Meeting &m : filtered)
        if ((m.from < slotEnd && m.to > slotStart) || m.from == slotStart || m.to == slotEnd)
            out << m;
    return out;
}

void CalendarComponent::onTap(const CalendarTap &tap) {
    if (!tap.dateTime.isValid())
        return;
    // Drops the seconds: 10:15:42 becomes 10:15, so the comparisons in existingIn(), the pop-up's
    // title and the dialog work with whole minutes.
    const QDateTime start(tap.dateTime.date(), QTime(tap.dateTime.time().hour(), tap.dateTime.time().minute()));
    LaravelActivitiesController *c = activity_calendar_detail::ctrl();
    const QList<Meeting> existing = existingIn(c->checkValidActivityPerLocation(c->meetings.get()), start);
    if (existing.isEmpty()) {
        openAddActivity(start);
        return;
    }
    showExisting(start, existing);
}

void CalendarComponent::showExisting(const QDateTime &tapped, const QList<Meeting> &existing) {
    using namespace activity_calendar_detail;
    QList<QWidget *> cards;
    for (const Meeting &m : existing) {
        KButtonOptions team;
        team.disabled = true;
        auto *go = new KButton(QStringLiteral("Go To Team (Coming Soon)"), team);
        go->setObjectName(QStringLiteral("goToTeam"));
        const ValidSchedule &s = m.schedule;
        auto *card = new MoreInfoCards({row(QStringLiteral("Event Name"), m.eventName),
                                        row(QStringLiteral("Location"), s.location.locName),
                                        row(QStringLiteral("Location Usage"),
                                            (s.locationUsage ? QString::number(*s.locationUsage) : QStringLiteral("null")) + QStringLiteral("%")),
                                        row(QStringLiteral("Valid Untill"), s.actValidUntill)},
                                       {}, {}, {go});
        card->setObjectName(QStringLiteral("existingActivity"));
        cards << card;
    }
    KButtonOptions append;
    QPointer<CalendarComponent> self(this);
    // The list is closed before the dialog opens, so the dialog does not lie on top of it. It
    // closes even when the calendar behind it is already gone; only the dialog needs the calendar.
    append.onTap = [self, tapped] {
        KPopup::closeTop();
        if (self)
            self->openAddActivity(tapped);
    };
    auto *appendButton = new KButton(QStringLiteral("Append to this activity list"), append);
    appendButton->setObjectName(QStringLiteral("appendActivity"));
    cards << appendButton;
    // Names the same hour that existingIn() searched: a tap at 10:15 is shown as 10:15 to 11:15.
    const QString title = Formatters::formatDateV2_NoYear(tapped) + QStringLiteral(" (") + tapped.toString(QStringLiteral("HH:mm")) +
                          QStringLiteral(" -  ") + tapped.addSecs(3600).toString(QStringLiteral("HH:mm")) + QStringLiteral(")");
    fireAndForget(KPopup::popUp(title, cards), QStringLiteral("existing activities"));
}

void CalendarComponent::openAddActivity(const QDateTime &tapped) {
    // Checked before the dialog opens, because the dialog shows the selected location but offers
    // no way to change it.
    if (!activity_calendar_detail::ctrl()->selectedLocation.get().locId) {
        KToasties::error(QStringLiteral("Please select a location first"));
        return;
    }
    auto *dialog = new AddActivityDialog(tapped);
    fireAndForget(KPopup::popUp(QStringLiteral("Add Activity"), {dialog}), QStringLiteral("add activity"));
}

void CalendarComponent::showConflicts(const QList<ValidSchedule> &conflicts) {
    using namespace activity_calendar_detail;
    // Each living calendar hears the shared controller's signal; one that is not visible stays
    // quiet, so it does not put up a second pop-up for the same clashes.
    if (!isVisible())
        return;
    QList<QWidget *> cards;
    for (const ValidSchedule &s : conflicts) {
        auto *card = new MoreInfoCards({row(QStringLiteral("Activity Name"), s.activity.actName),
                                        row(QStringLiteral("Activity Type"), s.activity.activityType.actTypeName),
                                        row(QStringLiteral("Start Time"), s.startTime), row(QStringLiteral("End Time"), s.endTime),
                                        row(QStringLiteral("Location Usage"), s.locationUsage ? QString::number(*s.locationUsage) : QStringLiteral("null")),
                                        row(QStringLiteral("Valid Untill"), s.actValidUntill.isNull() ? QStringLiteral("null") : s.actValidUntill)});
        card->setObjectName(QStringLiteral("conflictCard"));
        cards << card;
    }
    fireAndForget(KPopup::popUp(QStringLiteral("Conflicting Schedules"), cards), QStringLiteral("conflicting schedules"));
}

// ---- AddActivityDialog ----

AddActivityDialog::AddActivityDialog(QDateTime tapped, QWidget *parent)
    : QWidget(parent), m_tapped(tapped), m_start(QTime(tapped.time().hour(), tapped.time().minute())),
      m_end(activity_calendar_detail::defaultEnd(m_start)), m_validUntil(tapped.date()) {
    using namespace activity_calendar_detail;
    // The end is worked out from m_start in the initialisers above, and members are initialised in
    // the order the class declares them, so m_start must stay declared before m_end. A tap at
    // 10:15 gives 10:15 to 11:15.
    setObjectName(QStringLiteral("addActivityDialog"));
    LaravelActivitiesController *c = ctrl();
    auto *l = new QVBoxLayout(this);
    l->addWidget(text(QStringLiteral("Select an activity to be assigned to the selected dates")));
    auto *name = new KTextController({}, this);
    QPointer<AddActivityDialog> self(this);
    // Typed text goes to the controller's search; a pick goes to chooseActivity(), which looks the
    // label up in the controller's activities.
    auto *search = new FixedAutoComplete(
        name, [self](const QString &picked) {
            if (self)
                self->chooseActivity(picked);
        },
        KSearchLoader([](QString typed) { return ctrl()->searchActivities(std::move(typed)); }), QStringLiteral("Activity Name"),
        true, 1000, this);
    search->setObjectName(QStringLiteral("activityNameSearch"));
    // An activity picked and then cleared or typed over is no longer the one chosen: the field shows another.
    connect(name, &KTextController::textChanged, this, [this](const QString &typed) {
        // Text equal to the chosen label is let through, so the picked label appearing in the
        // field does not undo the choice it stands for.
        if (m_chosen.actId && typed != m_chosenLabel) {
            m_chosen = Activity{};
            m_chosenLabel.clear();
            refresh();
        }
    });
    l->addWidget(search);
    auto *dates = new QHBoxLayout;
    dates->addWidget(text(QStringLiteral("Start Date")));
    // The start is fixed by the tap. This field and the next only show it; reserve() takes the day
    // and time from m_tapped and m_start.
    dates->addWidget(readOnly(m_tapped.date().toString(QStringLiteral("yyyy-MM-dd")), QStringLiteral("Start Date")));
    dates->addWidget(text(QStringLiteral("Start Time")));
    dates->addWidget(readOnly(m_start.toString(QStringLiteral("HH:mm")), QStringLiteral("Start Time")));
    l->addLayout(dates);
    l->addWidget(text(QStringLiteral("Specify the end time of this activity")));
    auto *endRow = new QHBoxLayout;
    endRow->addWidget(text(QStringLiteral("End Time")));
    m_endField = readOnly(m_end.toString(QStringLiteral("HH:mm")), QStringLiteral("End Time"));
    auto *pickEnd = new QPushButton(this);
    m_pickEnd = pickEnd;
    MaterialIcons::setButtonIcon(pickEnd, MaterialIcons::byName(QStringLiteral("schedule")), QColor(0x32, 0x79, 0xB6));
    pickEnd->setToolTip(QStringLiteral("Pick the end time"));
    pickEnd->setObjectName(QStringLiteral("pickEndTime"));
    pickEnd->setAccessibleName(QStringLiteral("Pick the end time"));
    connect(pickEnd, &QPushButton::clicked, this, [self] {
        if (!self)
            return;
        // The dialog is handed over as a parameter, not captured: parameters are copied into the
        // coroutine's frame, while captures live in the lambda object, which is gone by the time
        // the picker answers.
        fireAndForget([](QPointer<AddActivityDialog> d) -> QCoro::Task<> {
            if (!d)
                co_return;
            const std::optional<QTime> t = co_await KDatePickers::pickTime(d->endTime());
            // No time comes back when the picker is left without a choice, and the dialog may have
            // been closed while it was open.
            if (d && t)
                d->pickEnd(*t);
        }(self), QStringLiteral("end time"));
    });
    new ClickOpens(m_endField, pickEnd);
    endRow->addWidget(m_endField, 1);
    endRow->addWidget(pickEnd);
    l->addLayout(endRow);
    l->addWidget(text(QStringLiteral("Specify the amount in % of the field this activity would use")));
    auto *usageRow = new QHBoxLayout;
    QLabel *place = text(QStringLiteral("<b>") + KitText::breakableHtml(c->selectedLocation.get().locName) + QStringLiteral("</b>"));
    // Set outright, so the label does not have to guess from the text whether it is markup.
    place->setTextFormat(Qt::RichText);
    place->setObjectName(QStringLiteral("bookedFieldName"));
    usageRow->addWidget(place);
    usageRow->addWidget(text(QStringLiteral("Field Usage %")));
    // Opens with the share held by the controller, so one entered in an earlier dialog is offered
    // again.
    m_usage = new QLineEdit(QString::number(c->locationUsage.get()), this);
    m_usage->setObjectName(QStringLiteral("fieldUsage"));
    m_usage->setAccessibleName(QStringLiteral("Field Usage %"));
    m_usage->setMaxLength(3);
    // Goes up to 999 although 100 is the most allowed: the number can then be typed in full, and
    // setUsage() refuses it with a reason.
    m_usage->setValidator(new QIntValidator(0, 999, m_usage));
    // textEdited follows the user's typing and not setText(), so putting the old share back in
    // setUsage() does not call it again.
    connect(m_usage, &QLineEdit::textEdited, this, &AddActivityDialog::setUsage);
    usageRow->addWidget(m_usage);
    l->addLayout(usageRow);
    auto *validRow = new QHBoxLayout;
    validRow->addWidget(text(QStringLiteral("Valid Untill")));
    // The box reports its first date while it is being constructed, so setValidUntil() runs at
    // this point, before m_reserve is made. It must not lead to refresh(), which uses that button.
    validRow->addWidget(new Following8Dates(m_tapped.date(), [self](QDate d) {
        if (self)
            self->setValidUntil(d);
    }, this), 1);
    l->addLayout(validRow);
    KButtonOptions reserve;
    reserve.disabled = true;
    reserve.mainAction = true; // Enter in the field usage reserves, once an activity is chosen
    reserve.onTap = [self] {
        if (self)
            fireAndForget(self->reserve(), QStringLiteral("reserve"));
    };
    m_reserve = new KButton(QStringLiteral("Reserve"), reserve, this);
    m_reserve->setObjectName(QStringLiteral("reserveActivity"));
    l->addWidget(m_reserve);
    // Needs both m_endField and m_reserve, so it comes after they are made.
    refresh();
    // Escape, a click beside the dialog or its cross dropped a usage (or an activity name) typed
    // without a word: typed in, it asks first; untouched, or put back as it opened, it closes at once.
    UnsavedInput::watchFields(this, {search, m_usage}, [self] { return self && self->m_saving; });
    // The activity and location chosen are the last school's: nothing is booked with them at the
    // school chosen since. A booking already out keeps the dialog until it is answered.
    ChannelController::onSchoolChanged(this, [this] {
        // Cleared even while a booking is out, which is not affected: reserve() has taken the
        // activity's ID already. The button then stays off after the answer.
        m_chosen = Activity{};
        m_chosenLabel.clear();
        refresh();
        if (!m_saving)
            KitModal::close(this);
    });
}

void AddActivityDialog::chooseActivity(const QString &name) {
    // Activities of one name (each type's "U16 A") are offered apart, so the one picked is booked.
    const QList<Activity> found = activity_calendar_detail::ctrl()->activities.get();
    // A label's position is used as the activity's position, so the labels must be made from the
    // same copy of the list, in the same order. Reading the controller's list twice could pair a
    // label with another activity.
    const qsizetype at = LaravelActivitiesController::activityLabels(found).indexOf(name);
    Activity picked;
    // A name that matches no label is kept as an activity without an ID, for which refresh()
    // leaves "Reserve" off.
    picked.actName = name;
    if (at >= 0)
        picked = found.at(at);
    m_chosen = picked;
    m_chosenLabel = name;
    refresh();
}

bool AddActivityDialog::pickEnd(const QTime &time) {
    if (time.hour() < m_end.hour())
        return false;
    // Seconds are dropped as for the start, so what the field shows is what is booked. Whether the
    // end lies after the start is checked in reserve().
    m_end = QTime(time.hour(), time.minute());
    if (m_pickEnd)
        m_pickEnd->setAccessibleDescription(QString()); // a refused end is said until another is picked
    refresh();
    return true;
}

void AddActivityDialog::setUsage(const QString &text) {
    // An emptied field leaves the last share in the controller, so that a new number can be typed;
    // reserve() refuses to book while the field is empty.
    if (text.isEmpty())
        return;
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok)
        return;
    if (v > 100) {
        const QString problem = QStringLiteral("Can't exceed 100%");
        KToasties::error(problem);
        // The field shows what "Reserve" would book, not the refused number, and says why.
        const QString kept = QString::number(activity_calendar_detail::ctrl()->locationUsage.get());
        if (m_usage && m_usage->text() != kept)
            m_usage->setText(kept);
        KitKeyboard::toRefusedField(m_usage, problem);
        return;
    }
    // Kept in the controller, not in the dialog: reserve() passes no share to the store, and the
    // value outlasts a dialog that is cancelled.
    activity_calendar_detail::ctrl()->locationUsage.set(v);
}

QString AddActivityDialog::reserveLabel() const {
    return m_chosen.actId ? QStringLiteral("Reserve (") + m_chosenLabel + QStringLiteral(")") : QStringLiteral("Reserve");
}

// Must follow every change to m_end, m_chosen, m_chosenLabel or m_saving, as the end field and the
// button's text and state are set here and not by the changes themselves.
void AddActivityDialog::refresh() {
    m_endField->setText(m_end.toString(QStringLiteral("HH:mm")));
    m_reserve->setText(reserveLabel());
    m_reserve->setDisabledState(!m_chosen.actId || m_saving);
}

// Checks the choices, stores the booking and closes the pop-up unless the answer leaves something
// to correct. A refusal before the store returns false and changes none of the choices.
QCoro::Task<bool> AddActivityDialog::reserve() {
    QPointer<AddActivityDialog> alive(this);
    if (!m_chosen.actId || m_saving)
        co_return false;
    // A refusal takes the keyboard to what puts it right: the end time's picker, the share.
    if (m_end <= m_start) {
        const QString problem = QStringLiteral("End time must be after start time");
        KToasties::error(problem);
        KitKeyboard::toRefusedField(m_pickEnd, problem);
        co_return false;
    }
    // An emptied field would book the share last taken (the whole field at first) while it shows none.
    if (m_usage->text().trimmed().isEmpty()) {
        const QString problem = QStringLiteral("Please enter the amount in % of the field this activity would use");
        KToasties::error(problem);
        KitKeyboard::toRefusedField(m_usage, problem);
        co_return false;
    }
    // Turned off with the keyboard on it, the button handed the keyboard on round to the first
    // field, so after a refusal the next Space went into the activity's name, not to "Reserve".
    if (window()->focusWidget() == m_reserve)
        m_keyboard.note();
    // Set before the wait: it turns the button off, makes a second call return at once and keeps a
    // school change from closing the dialog while the answer is out.
    m_saving = true;
    refresh();
    const QDate day = m_tapped.date();
    const QDate today = Clock::now().date();
    // Both times are put on today's date; the day that was tapped goes to the store separately, as
    // day.
    const QDateTime endAt(today, m_end);
    const QDateTime startAt(today, m_start);
    // Copied before the wait, since a school change during it clears m_chosen.
    const int activityId = *m_chosen.actId;
    const LaravelActivitiesController::StoreResult r =
        co_await activity_calendar_detail::ctrl()->storeActivitiesPerLocation(day, m_validUntil, activityId, endAt, day, startAt);
    // With the dialog gone its members may not be touched, so the result is returned before
    // anything is reset.
    if (!alive)
        co_return r.stored;
    m_saving = false;
    refresh();
    // Comes after refresh(), because a button that is still disabled cannot take the keyboard.
    m_keyboard.restore();
    // Only a booking said to be added closes the pop-up: one answered with clashes (marked or not)
    // keeps it, with the choices, for another time or activity. One answered after a school switch
    // closes it too: its activity and location are the last school's.
    if (r.added || r.outcomeUnknown || r.leftBehind)
        KitModal::close(this); // only while this pop-up is still the one shown
    // An unknown outcome closes the pop-up as well, yet gives false here: true means the booking
    // was reported as added.
    co_return r.added;
}
