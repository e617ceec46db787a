#include "views/learners/time_table_manual_page.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "controllers/channels/channel_controller.h"
#include "controllers/learners/class_controller.h"
#include "controllers/procurement/veziziz_controller.h"
#include "core/async.h"
#include "core/console.h"
#include "core/di.h"
#include "routes/app_pages.h"
#include "routes/page_registry.h"
#include "routes/route_access.h"
#include "services/learners/class_service.h"
#include "services/learners/school_directory.h"
#include "services/learners/time_table_service.h"
#include "utils/gateway/sent_for.h"
#include "utils/k_toasties.h"
#include "utils/type_util.h"
#include "views/learners/timetable_dialogs.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/learners/room_menu.h"
#include "widgets/settings/settings_ui.h"
#include "widgets/learners/timetable_grid.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"

namespace time_table_manual_page_detail {
const PageRegistry::Add page(QStringLiteral("/TimeTableManualPage"), [](const RouteCtx &) { return new TimeTableManualPage(); });

const QColor kBlue(0x21, 0x96, 0xF3);
QString orEmpty(const QString &s) { return s.isNull() ? QStringLiteral("") : s; }

QFrame *card() {
    auto *f = new QFrame();
    f->setObjectName(QStringLiteral("manualCard"));
    f->setStyleSheet(QStringLiteral("#manualCard { background: white; border: 1px solid #E0E0E0; border-radius: 8px; }"));
    return f;
}

const QColor kText(0x21, 0x21, 0x21);
QLabel *label(const QString &text, int px, int weight = 400) { return SettingsUi::label(text, px, kText, weight); }

QWidget *legendItem(char16_t icon, QColor colour, const QString &text) {
    auto *w = new QWidget();
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 12, 0);
    row->setSpacing(8);
    row->addWidget(MaterialIcons::label(icon, 18, colour));
    auto *t = label(text, 12);
    t->setWordWrap(false);
    t->setObjectName(QStringLiteral("legendText"));
    row->addWidget(t);
    return w;
}

ClassController *classes() { return Di::tryFind<ClassController>(); }

// The page's route, asked of the selected school's role. The school controller is there from
// start-up on; without it (a page built on its own) the route's guard is the check.
RouteCtx asRoute() {
    RouteCtx asked;
    asked.name = QStringLiteral("/TimeTableManualPage");
    asked.builderKey = asked.name;
    return asked;
}
bool refused() { return Di::tryFind<ChannelController>() && RouteAccess::refusal(asRoute()).has_value(); }
// The notice the route shows a role it refuses; null for one it lets in.
QWidget *refusalNotice() { return refused() ? permissionNeededPage(asRoute()) : nullptr; }
// What became of a slot's add or removal: the school's refusal or the editor's own text, or the
// school's words of success when it gave any.
template <typename Outcome> void tellSlotWrite(const Outcome &outcome, bool adding) {
    if (!outcome.ok)
        KToasties::error(outcome.outcomeUnknown      ? TimetableDialog::noReplyText(adding)
                         : !outcome.message.isEmpty() ? outcome.message
                         : adding                     ? QStringLiteral("Failed to add entry")
                                                      : QStringLiteral("Failed to remove entry"));
    else if (!outcome.message.isEmpty())
        KToasties::successful(outcome.message);
}

// Whether the page's add or remove of a slot was taken, its outcome told. No reply may still mean
// the school did it, and a refusal (a text only comes with the school's answer) may be for a slot
// filled or changed elsewhere meanwhile: the grid is read again, so the slot shows what the school
// holds and is not offered for a second add or remove. One that never reached the school leaves
// the grid as it is.
template <typename Outcome> bool slotWriteTaken(TimeTableManualPage *page, const Outcome &outcome, bool adding) {
    tellSlotWrite(outcome, adding);
    if (outcome.ok)
        return true;
    if (outcome.outcomeUnknown || !outcome.message.isEmpty())
        fireAndForget(page->loadTimetableData(), QStringLiteral("Teacher Timetable"));
    return false;
}
} // namespace time_table_manual_page_detail

TimeTableManualPage::TimeTableManualPage(QWidget *parent) : QWidget(parent) {
    using namespace time_table_manual_page_detail;
    setObjectName(QStringLiteral("timeTableManualPage"));
    if (auto *cc = classes())
        m_class = cc->selectedClass.get();

    auto *content = new QWidget();
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(12);

    m_addingCard = card();
    auto *addingRow = new QHBoxLayout(m_addingCard);
    addingRow->addWidget(MaterialIcons::label(MaterialIcons::info, 22, kBlue));
    m_addingText = label(QString(), 14, 500);
    m_addingText->setObjectName(QStringLiteral("addingForText"));
    addingRow->addWidget(m_addingText, 1);
    col->addWidget(m_addingCard);

    auto *schedule = card();
    auto *scheduleCol = new QVBoxLayout(schedule);
    scheduleCol->addWidget(label(QStringLiteral("Weekly Schedule"), 18, 700));
    m_stack = new QStackedWidget();
    auto *spinnerBox = new QWidget();
    spinnerBox->setFixedHeight(150);
    auto *spinnerCol = new QVBoxLayout(spinnerBox);
    spinnerCol->addWidget(new LoadingIndicator(32), 0, Qt::AlignCenter);
    m_stack->addWidget(spinnerBox);
    m_grid = new TimetableGrid();
    connect(m_grid, &TimetableGrid::cellTapped, this, &TimeTableManualPage::onCellTapped);
    m_stack->addWidget(m_grid);
    // A load that stopped (no teacher, an error) says so here rather than spinning on, with Retry.
    LoadFailedOptions failed;
    failed.objectName = QStringLiteral("timetableFailureView");
    failed.messageName = QStringLiteral("timetableFailure");
    failed.retryName = QStringLiteral("timetableRetry");
    failed.retryAccessibleName = QStringLiteral("Retry the timetable");
    failed.fill = true;
    failed.onRetry = [this] { fireAndForget(loadTimetableData(), QStringLiteral("Teacher Timetable")); };
    m_failureView = new LoadFailedView(QString(), failed);
    m_failureView->setMinimumHeight(150);
    m_stack->addWidget(m_failureView);
    scheduleCol->addWidget(m_stack);
    col->addWidget(schedule);

    auto *legend = card();
    auto *legendCol = new QVBoxLayout(legend);
    legendCol->addWidget(label(QStringLiteral("Legend"), 16, 700));
    auto *legendRow = new QHBoxLayout();
    legendRow->addWidget(legendItem(MaterialIcons::byName(QStringLiteral("class")), KitColors::materialBlue, QStringLiteral("Your Class")));
    legendRow->addWidget(legendItem(MaterialIcons::add, QColor(0x9E, 0x9E, 0x9E), QStringLiteral("Add Entry")));
    legendRow->addWidget(legendItem(MaterialIcons::byName(QStringLiteral("touch_app")), QColor(0xE5, 0x39, 0x35), QStringLiteral("Tap to Remove")));
    legendRow->addWidget(legendItem(MaterialIcons::byName(QStringLiteral("free_breakfast")), QColor(0x9E, 0x9E, 0x9E), QStringLiteral("Break")));
    legendRow->addStretch(1);
    legendCol->addLayout(legendRow);
    col->addWidget(legend);
    col->addStretch(1);

    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    CustomAppBarOptions o;
    o.children = QList<QWidget *>{content};
    m_frame = new CustomAppBar(QStringLiteral("Teacher Timetable - ") + teacherFullName(), o, this);
    l->addWidget(m_frame);
    setStyleSheet(QStringLiteral("#timeTableManualPage { background: white; }"));

    // The page edits a teacher's timetable: opened however, for a role the route refuses (a
    // learner, a parent) it shows the route's notice in place of the editor and reads nothing.
    if (QWidget *notice = refusalNotice()) {
        m_frame->hide();
        l->addWidget(notice);
        m_loading = false;
        return;
    }
    if (auto *channels = Di::tryFind<ChannelController>())
        connect(channels, &Notifier::changed, this, &TimeTableManualPage::apply);
    apply();
    QPointer<TimeTableManualPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            fireAndForget(self->loadTimetableData(), QStringLiteral("Teacher Timetable"));
    });
}

QString TimeTableManualPage::teacherId() const {
    auto *cc = time_table_manual_page_detail::classes();
    return cc ? cc->selectedTeacher.get().id : QString();
}

QString TimeTableManualPage::teacherFullName() const {
    auto *cc = time_table_manual_page_detail::classes();
    const QString name = cc ? cc->selectedTeacher.get().fullName : QString();
    return name.isEmpty() ? QStringLiteral("Teacher") : name;
}

bool TimeTableManualPage::isOwn() const { return !m_class.tid.isNull() && m_class.tid == teacherId(); }

QString TimeTableManualPage::titleText() const { return m_frame->titleLabel() ? m_frame->titleLabel()->text() : QString(); }
QString TimeTableManualPage::failureText() const { return m_stack->currentWidget() == m_failureView ? m_failureView->message() : QString(); }
QAbstractButton *TimeTableManualPage::retryButton() const { return m_failureView->retryButton(); }
QString TimeTableManualPage::addingForText() const { return m_addingCard->isVisibleTo(this) ? m_addingText->text() : QString(); }

QString TimeTableManualPage::slotText(int day, int period) const {
    if (day < 1 || period < 1 || day > m_slots.size() || period > m_slots[day - 1].size())
        return QString();
    return m_slots[day - 1][period - 1];
}

QCoro::Task<> TimeTableManualPage::loadTimetableData() {
    QPointer<TimeTableManualPage> alive(this);
    // A load started earlier and answered late (the reloads after adds and removes) shows nothing.
    const int generation = ++m_loadGeneration;
    auto superseded = [&alive, this, generation] { return !alive || generation != m_loadGeneration; };
    if (time_table_manual_page_detail::refused()) { // the role changed since the page opened
        m_loading = false;
        co_return;
    }
    m_loading = true;
    m_failure.clear();
    apply();
    if (auto *veziziz = Di::tryFind<VezizizController>()) {
        co_await veziziz->fetchVezizizAdmin();
        if (superseded())
            co_return;
        if (auto *again = Di::tryFind<VezizizController>()) {
            m_settings = again->adminPanelSettings.get();
            m_settingsHeld = again->holdsSelectedSchool();
        }
    }
    const QString tid = teacherId();
    if (tid.isEmpty()) {
        m_loading = false;
        m_failure = QStringLiteral("No teacher selected");
        apply();
        KToasties::error(m_failure);
        co_return;
    }
    try {
        const std::optional<Json> meta = co_await TimeTableService::loadTimetableWithMeta(tid);
        if (superseded())
            co_return;
        if (!meta) {
            // Empty slots drawn now would hide the real ones: no grid is offered for editing.
            m_loading = false;
            m_built = false;
            m_entries.clear();
            m_failure = QStringLiteral("Could not load the timetable");
            apply();
            KToasties::error(m_failure);
            co_return;
        }
        const TimeTableGrid::Meta read = TimeTableGrid::readMeta(*meta);
        const QList<TimeTableModel> &entries = read.entries;
        // Settings that could never be read are no word of the school's: a grid of ten days and ten
        // periods offered days and periods the school does not have, and a class placed on one was
        // on no one's timetable. The timetable's own counts stand in for them.
        m_days = TimeTableGrid::boundedCount(m_settingsHeld ? m_settings.timeTableDays.value_or(10) : read.days, TimeTableGrid::kMaxDays);
        m_periods = TimeTableGrid::boundedCount(m_settingsHeld ? m_settings.timeTablePeriods.value_or(10) : read.periods,
                                                TimeTableGrid::kMaxPeriods);
        m_loading = false;
        m_weekdayFormat = read.weekdayFormat;
        m_slots = QList<QStringList>(std::max(0, m_days), QStringList(std::max(0, m_periods)));
        m_entries = entries;
        m_breaks = TimeTableGrid::breakPeriods(entries);
        for (const TimeTableModel &e : entries) {
            const int d = e.dae.value_or(0), p = e.periode.value_or(0);
            if (d >= 1 && d <= m_days && p >= 1 && p <= m_periods)
                m_slots[d - 1][p - 1] = time_table_manual_page_detail::orEmpty(e.vakPrefix);
        }
        m_built = true;
        apply();
    } catch (const std::exception &e) {
        if (superseded())
            co_return;
        m_loading = false;
        m_built = false; // an entry it cannot read would be shown as an empty slot
        m_entries.clear();
        // An entry in a form it cannot read: the reader's own text is for the console.
        Console::line(QStringLiteral("Error loading timetable: ") + QString::fromUtf8(e.what()));
        m_failure = QStringLiteral("Error loading timetable: an entry could not be read. Please try again.");
        apply();
        KToasties::error(m_failure);
    }
}

void TimeTableManualPage::apply() {
    using namespace time_table_manual_page_detail;
    m_addingCard->setVisible(!m_class.id.isNull());
    m_addingText->setText(QStringLiteral("Adding entries for: ") +
                          (m_class.vakPrefix.isNull() ? QStringLiteral("Unknown Class") : m_class.vakPrefix));
    m_failureView->setMessage(m_failure);
    // Without a teacher there is nothing to read again: the teacher is chosen on the class page.
    m_failureView->retryButton()->setVisible(m_failure != QLatin1String("No teacher selected"));
    m_stack->setCurrentIndex(m_loading ? 0 : m_built ? 1 : m_failure.isEmpty() ? 0 : 2);
    if (!m_built)
        return;
    TimetableShape s;
    s.days = m_days;
    s.periods = m_periods;
    s.breakPeriods = m_breaks;
    s.periodHeaders = TimeTableGrid::periodLabels(m_periods, m_breaks);
    for (int d = 1; d <= m_days; ++d) {
        const QString l = TimeTableGrid::dayLabel(d, m_weekdayFormat, m_days);
        s.dayHeaders << (!l.isEmpty() ? l : (m_weekdayFormat ? QStringLiteral("D") : QStringLiteral("Day ")) + QString::number(d));
    }
    if (m_selectedSlot)
        s.tintedPeriod = m_selectedSlot->second;
    m_grid->setShape(s);
    for (int d = 1; d <= m_days; ++d) {
        for (int p = 1; p <= m_periods; ++p) {
            if (m_breaks.contains(p))
                continue;
            TimetableCell c;
            const QString text = slotText(d, p);
            const bool chosen = m_selectedSlot && *m_selectedSlot == qMakePair(d, p);
            c.kind = text.isEmpty() ? TimetableCell::Kind::Empty : TimetableCell::Kind::Filled;
            c.text = text;
            if (!text.isEmpty())
                c.fill = KitColors::withAlpha(kBlue, 0.2);
            c.border = chosen ? kBlue : QColor(0xE0, 0xE0, 0xE0);
            c.borderWidth = chosen ? 2 : 1;
            c.textColor = QColor(0x0D, 0x47, 0xA1);
            c.textSize = 12;
            m_grid->setCell(d, p, c);
        }
    }
    const QSize table = m_grid->tableSize();
    m_grid->setMinimumWidth(std::min(table.width() + 4, 600));
    m_grid->setFixedHeight(table.height() + 20);
}

void TimeTableManualPage::onCellTapped(int day, int period, QPoint globalPos) {
    if (!m_built || m_breaks.contains(period))
        return;
    if (m_slotsWriting.contains(qMakePair(day, period))) {
        // The slot looks as it did until its write is answered: one add or remove at a time.
        KToasties::warning(QStringLiteral("This slot is still being saved"));
        return;
    }
    const bool filled = !slotText(day, period).isEmpty();
    const bool own = isOwn();
    if (filled && own)
        fireAndForget(askRemove(day, period), QStringLiteral("Teacher Timetable"));
    else if (filled)
        KToasties::error(QStringLiteral("You can only modify time slots for your own classes"));
    else if (own)
        fireAndForget(showClassroomSelectionMenu(day, period, globalPos), QStringLiteral("Teacher Timetable"));
    else
        KToasties::error(QStringLiteral("You can only add time slots for your own classes"));
}

QCoro::Task<> TimeTableManualPage::showClassroomSelectionMenu(int day, int period, QPoint globalPos) {
    QPointer<TimeTableManualPage> alive(this);
    bool roomsFailed = false;
    auto *held = time_table_manual_page_detail::classes();
    QList<ClassLokaal> rooms = held ? held->classLokaalList.get() : QList<ClassLokaal>();
    // Rooms read for a school left while they were out are not kept by the class controller (nor
    // are they this school's): they are read again for the school chosen now, a few times at most.
    for (int tries = 0; held && rooms.isEmpty() && tries < 3; ++tries) {
        roomsFailed = true; // until a read for this school answers
        const SentFor askedFor = SentFor::now();
        const std::optional<QList<ClassLokaal>> read = co_await held->loadAllClassLokaal(QStringLiteral(""));
        if (!alive || !askedFor.sameSession())
            co_return;
        held = time_table_manual_page_detail::classes();
        if (askedFor.stillHere()) {
            roomsFailed = !read;
            rooms = read.value_or(QList<ClassLokaal>());
            break;
        }
    }
    if (rooms.isEmpty()) {
        KToasties::error(roomsFailed ? QStringLiteral("The classrooms could not be loaded. Tap the slot again to try again.")
                                     : QStringLiteral("No classrooms available"));
        co_return;
    }
    if (m_roomMenu)
        m_roomMenu->deleteLater();
    m_roomMenu = RoomMenu::popup(this, RoomMenu::sorted(rooms), globalPos, [alive, day, period](const ClassLokaal &room) {
        if (alive)
            fireAndForget(alive->addTimeTableEntry(day, period, room), QStringLiteral("Teacher Timetable"));
    });
}

QCoro::Task<> TimeTableManualPage::addTimeTableEntry(int day, int period, ClassLokaal room) {
    QPointer<TimeTableManualPage> alive(this);
    if (time_table_manual_page_detail::refused())
        co_return;
    if (m_class.id.isEmpty()) {
        KToasties::error(QStringLiteral("Please select a class first"));
        co_return;
    }
    if (!isOwn()) {
        KToasties::error(QStringLiteral("You can only add time slots for your own classes"));
        co_return;
    }
    // Held until the add is answered: a second tap on the slot sends nothing.
    const auto writing = m_slotsWriting.start(qMakePair(day, period));
    if (!writing)
        co_return;
    TimeTableGrid::Slot slot;
    slot.klasId = m_class.id;
    slot.dae = day;
    slot.periode = period;
    slot.klasLokaalId = room.id;
    slot.channelId = SchoolDirectory::selectedSid();
    slot.vakPrefix = time_table_manual_page_detail::orEmpty(m_class.vakPrefix);
    auto *cc = time_table_manual_page_detail::classes();
    slot.teacherFullName = time_table_manual_page_detail::orEmpty(cc ? cc->selectedTeacher.get().fullName : QString());
    Json params = TimeTableGrid::slotParams(slot);
    const SentFor sender = SentFor::now();
    const ClassService::Sent outcome = co_await ClassService::sendTimeTableClassAllocated(std::move(params));
    if (!alive) {
        if (sender.stillHere()) // the page has gone, the outcome is still the user's to know
            time_table_manual_page_detail::tellSlotWrite(outcome, true);
        co_return;
    }
    if (!sender.stillHere())
        co_return; // another school chosen, or another user signed in: the outcome is not theirs
    if (!time_table_manual_page_detail::slotWriteTaken(this, outcome, true))
        co_return;
    m_selectedSlot = qMakePair(day, period);
    if (day <= m_slots.size() && period <= m_slots[day - 1].size())
        m_slots[day - 1][period - 1] = time_table_manual_page_detail::orEmpty(m_class.vakPrefix);
    apply();
    fireAndForget(loadTimetableData(), QStringLiteral("Teacher Timetable"));
}

// A slot is cleared only once the user confirms: a stray tap would otherwise take a class off the
// timetable with no way back.
QCoro::Task<> TimeTableManualPage::askRemove(int day, int period) {
    QPointer<TimeTableManualPage> alive(this);
    const TimeTableModel asked = shownEntry(day, period);
    const QString vak = asked.vakPrefix;
    QString dayText = TimeTableGrid::dayLabel(day, m_weekdayFormat, m_days);
    if (dayText.isEmpty())
        dayText = (m_weekdayFormat ? QStringLiteral("D") : QStringLiteral("Day ")) + QString::number(day);
    const QString text = QStringLiteral("Remove ") + (vak.isEmpty() ? QStringLiteral("this class") : vak) + QStringLiteral(" from ") +
                         dayText + QStringLiteral(", Period ") + QString::number(period) + QLatin1Char('?');
    const SentFor sender = SentFor::now();
    const QVariant answer = co_await TimetableDialog::confirmRemove(text);
    // Confirmed after another school was chosen: the entry is the first school's, not sent at this one.
    if (!alive || !answer.isValid() || !answer.toBool() || !sender.stillHere())
        co_return;
    // The grid may have been reloaded while the dialog was open: the slot is removed only when it
    // still shows the entry the user confirmed.
    if (!m_built || slotText(day, period).isEmpty() || !isOwn() || shownEntry(day, period).id != asked.id)
        co_return;
    co_await removeTimeTableEntry(day, period);
}

TimeTableModel TimeTableManualPage::shownEntry(int day, int period) const {
    TimeTableModel shown;
    for (const TimeTableModel &e : m_entries)
        if (e.dae == day && e.periode == period && !e.isBreak())
            shown = e;
    return shown;
}

QCoro::Task<> TimeTableManualPage::removeTimeTableEntry(int day, int period) {
    QPointer<TimeTableManualPage> alive(this);
    if (time_table_manual_page_detail::refused())
        co_return;
    // The entry the slot shows, so the class removed is the class the teacher tapped.
    const TimeTableModel entry = shownEntry(day, period);
    if (entry.id.isEmpty()) {
        KToasties::error(QStringLiteral("Could not find timetable entry to remove"));
        co_return;
    }
    if (!isOwn()) {
        KToasties::error(QStringLiteral("You can only remove time slots for your own classes"));
        co_return;
    }
    const auto writing = m_slotsWriting.start(qMakePair(day, period));
    if (!writing)
        co_return; // its remove is out already
    TimeTableGrid::Slot slot;
    slot.id = entry.id;
    slot.klasId = entry.klasId;
    slot.dae = day;
    slot.periode = period;
    slot.klasLokaalId = entry.klasLokaalId;
    slot.channelId = SchoolDirectory::selectedSid();
    slot.vakPrefix = time_table_manual_page_detail::orEmpty(entry.vakPrefix);
    auto *cc = time_table_manual_page_detail::classes();
    slot.teacherFullName = time_table_manual_page_detail::orEmpty(cc ? cc->selectedTeacher.get().fullName : QString());
    Json params = TimeTableGrid::slotParams(slot);
    const SentFor sender = SentFor::now();
    const WriteOutcome outcome = co_await ClassService::removeTimeTableClassAllocatedService(std::move(params));
    if (!alive) {
        if (sender.stillHere()) // the page has gone, the outcome is still the user's to know
            time_table_manual_page_detail::tellSlotWrite(outcome, false);
        co_return;
    }
    if (!sender.stillHere())
        co_return; // another school chosen, or another user signed in: the outcome is not theirs
    if (!time_table_manual_page_detail::slotWriteTaken(this, outcome, false))
        co_return;
    m_selectedSlot = qMakePair(day, period);
    // Only the entry removed leaves the slot: another class placed in it too is shown in its place
    // (and is the one a further tap asks about), not an empty slot.
    m_entries.removeIf([&](const TimeTableModel &e) {
        return e.dae == day && e.periode == period && !e.isBreak() && e.id == entry.id;
    });
    QString left;
    for (const TimeTableModel &e : m_entries)
        if (e.dae == day && e.periode == period)
            left = time_table_manual_page_detail::orEmpty(e.vakPrefix);
    if (day <= m_slots.size() && period <= m_slots[day - 1].size())
        m_slots[day - 1][period - 1] = left;
    apply();
    // Kept offline, the grid could not be read again: the slot stays as the teacher left it.
    if (!outcome.queued)
        fireAndForget(loadTimetableData(), QStringLiteral("Teacher Timetable"));
}
