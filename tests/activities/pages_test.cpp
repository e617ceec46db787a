// The events, check-in, calendar and gym screens: the main paths, the mends and the bad input.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <memory>

#include "answers_util.h"
#include "dark_stage.h"
#include "controllers/settings/theme_controller.h"
#include "core/di.h"
#include "activities_world.h"
#include "controllers/activities/activity_check_in.h"
#include "controllers/activities/school_calendar_sources.h"
#include "controllers/learners/learner_controller.h"
#include "controllers/news/news_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "plugins/i_nfc.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "recording_offline_queue.h"
#include "school_switch.h"
#include "services/media/form_data_storage.h"
#include "ui/navigator.h"
#include "utils/formatters.h"
#include "views/activities/gym_visits_view.h"
#include "utils/type_util.h"
#include "views/activities/access_control_admin_page.h"
#include "views/activities/access_control_page.h"
#include "views/activities/act_attendance.h"
#include "views/activities/act_events.h"
#include "views/activities/activity_calendar.h"
#include "views/activities/activity_qr_scanner_pages.h"
#include "views/activities/create_activity_screens.h"
#include "views/activities/create_ticket_dialog.h"
#include "views/activities/event_task_list.h"
#include "views/activities/improved_new_event.h"
#include "views/activities/new_event.h"
#include "views/activities/place_names.h"
#include "views/activities/tabbed_calendar_view.h"
#include "views/home/home.h"
#include "views/media/qr_scanner.h"
#include "widgets/buttons/k_button.h"
#include "widgets/buttons/k_expandable_fab_class.h"
#include "widgets/buttons/k_button_rows.h"
#include "widgets/calendar/k_calendar_controller.h"
#include "widgets/calendar/k_calendar_view.h"
#include "widgets/calendar/k_date_pickers.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/input/fixed_auto_complete.h"
#include "widgets/input/k_auto_complete.h"
#include "widgets/input/k_text_field.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/toasts/form_checks.h"
#include "support/accessibility_audit.h"
#include "support/scroll_util.h"
#include "turn_watch.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/loading_widget.h"

namespace pages_test_detail {
class Reader : public INfc {
public:
    explicit Reader(bool present) : m_present(present) {}
    QCoro::Task<bool> isAvailable() override {
        if (!m_present)
            throw PluginError::unavailable(QStringLiteral("NFC"));
        co_return true;
    }
    void startSession(std::function<void(const Json &)>, std::function<void(const QString &)>) override {}
    void stopSession(const QString &) override {}

private:
    bool m_present;
};

Json event(const char *id, const char *name, const char *start, const char *end, const char *place = "HALL") {
    return Json{{"act_id", id}, {"name", name}, {"date_start", start}, {"date_end", end}, {"place", place}};
}
// Types `picked` into a suggestion field and picks it, then (unless `typed` is null) types `typed`
// over it, as a user who changes their mind after a pick.
void pickThenTypeOver(QLineEdit *field, const QString &picked, const std::function<void()> &pick, const char *typed) {
    QTest::keyClicks(field, picked);
    pick();
    if (!typed)
        return;
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, typed);
}
} // namespace pages_test_detail

class ActivityPages : public ActivitiesWorld {
protected:
    void TearDown() override {
        KDatePickers::setTimePicker({});
        FormDataStorage::instance().clear();
        ActivitiesWorld::TearDown();
    }
    void pickDateTime(QDate day, QTime time) {
        KTextField::setDatePicker([day](QDate, QDate, QDate) -> QCoro::Task<std::optional<QDate>> { co_return day; });
        KDatePickers::setTimePicker([time](QTime) -> QCoro::Task<std::optional<QTime>> { co_return time; });
    }
    // The school's one teacher, whom the forms offer: Thandi Mokoena (3001).
    static void offerThandiAsTeacher() {
        TeachersModel teacher;
        teacher.id = "3001";
        teacher.fullName = "Thandi Mokoena";
        Di::find<ChannelController>().channelTeachers.set({teacher});
    }
    // Adds the task "Chairs" ("Fifty", Thandi Mokoena responsible) through event 12's add-task
    // dialog and waits for the dialog to close.
    void addChairsTask(ActEvents &page, QWidget &host) {
        QWidget *dialog = openAddTaskDialog(page, host);
        ASSERT_TRUE(dialog);
        fillChairsTask(dialog);
        dialog->findChild<KButton *>("addTask")->click();
        EXPECT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    }
    // Fills the add-task dialog with "Chairs" ("Fifty", Thandi Mokoena picked) and gives its teacher field.
    static KAutoComplete *fillChairsTask(QWidget *dialog) {
        dialog->findChild<QLineEdit *>("taskTitle")->setText("Chairs");
        dialog->findChild<QLineEdit *>("taskDescription")->setText("Fifty");
        auto *picker = dialog->findChild<KAutoComplete *>("taskTeacher");
        picker->chooseInline("Thandi Mokoena");
        return picker;
    }
    // The edit form's input for event 12, "Gala" at the hall on 5 March 2026, 14:30 to 16:00.
    static NewEventInput galaEdit() {
        NewEventInput in;
        in.eventId = "12";
        in.eventName = "Gala";
        in.dateStart = QDateTime(QDate(2026, 3, 5), QTime(14, 30));
        in.dateEnd = QDateTime(QDate(2026, 3, 5), QTime(16, 0));
        in.place = "HALL";
        return in;
    }
    // Field A (location 3) chosen for bookings, which the school takes, reading the days back empty.
    void bookAtFieldA() {
        LocationModel field;
        field.locId = 3;
        field.locName = "Field A";
        scheduling->selectedLocation.set(field);
        backend.reply(rest("/activity-schedules"), ok(Json()));
        backend.reply(rest("/activity/valid/schedules"), ok(Json::array()));
    }
    // The real navigator drawing its pages and pop-ups in `host`, shown at 900x700.
    void showWithNavigator(QWidget &host) {
        useRealNavigator();
        hostPages(host);
    }
    // The navigator's pages and pop-ups drawn in `host`, shown at `size`, without animations.
    static void hostPages(QWidget &host, QSize size = QSize(900, 700)) {
        host.resize(size);
        host.show();
        Navigator::setAnimationsEnabled(false);
        Navigator::instance().setHost(&host);
    }
    // Field A (location 3) chosen and "Rugby 16/o" (activity 5) the one activity to book there.
    void rugbyAtFieldA() {
        LocationModel fieldA;
        fieldA.locId = 3;
        scheduling->selectedLocation.set(fieldA);
        Activity rugby;
        rugby.actId = 5;
        rugby.actName = "Rugby 16/o";
        scheduling->activities.set({rugby});
    }
    // Opens the calendar's booking pop-up for 4 March 2026 at 10:00; null when it did not open.
    AddActivityDialog *openBookingPopUp(CalendarComponent *calendar) {
        calendar->openAddActivity(QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
        AddActivityDialog *dialog = nullptr;
        testutil::waitUntil([&] {
            QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
            return (dialog = top ? top->findChild<AddActivityDialog *>() : nullptr) != nullptr;
        });
        return dialog;
    }
    // Opens the event's add-task dialog in a shown window (`host`); null when it did not open.
    QWidget *openAddTaskDialog(ActEvents &page, QWidget &host) {
        hostPages(host);
        page.showAddTaskDialog("12");
        QWidget *dialog = nullptr;
        testutil::waitUntil([&] {
            QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
            return (dialog = top ? top->findChild<QWidget *>("addTaskDialog") : nullptr) != nullptr;
        });
        return dialog;
    }
};

TEST_F(ActivityPages, EditFormSendsDateTimesInTheCreateFormsShape) {
    backend.reply("updateActivities", ok(Json::array()));
    NewEventInput in;
    in.eventId = "12";
    in.eventName = "Gala";
    in.dateStart = QDateTime(QDate(2026, 3, 5), QTime(14, 30, 12));
    in.dateEnd = QDateTime(QDate(2026, 3, 5), QTime(16, 0));
    in.place = "HALL";
    TeachersModel withId, withoutId;
    withId.id = "3001";
    in.responsibleTeachers = {withId, withoutId};
    NewEvent form(in);
    EXPECT_TRUE(await(form.save()));
    auto sent = backend.last("updateActivities");
    EXPECT_EQ(sent->field("date_start"), "2026-03-05 14:30:00");
    EXPECT_EQ(sent->field("date_end"), "2026-03-05 16:00:00");
    EXPECT_EQ(sent->field("responsibleTID"), "3001");
    EXPECT_EQ(sent->field("allowedTID"), "");
    EXPECT_EQ(sent->field("aID"), "12");
    // A pick replaces the start; the end keeps the event's own.
    pickDateTime(QDate(2026, 3, 5), QTime(7, 45));
    await(form.selectDateTime(true));
    backend.reply("updateActivities", refused("Not allowed"));
    toaster.shown.clear();
    EXPECT_FALSE(await(form.save()));
    sent = backend.last("updateActivities");
    EXPECT_EQ(sent->field("date_start"), "2026-03-05 07:45:00");
    EXPECT_EQ(sent->field("date_end"), "2026-03-05 16:00:00");
    EXPECT_FALSE(toastTexts().join('|').contains("Event updated successfully!"));
    // A start picked after the end kept (or on it) is refused before anything is sent.
    for (const QTime start : {QTime(16, 30), QTime(16, 0)}) {
        pickDateTime(QDate(2026, 3, 5), start);
        await(form.selectDateTime(true));
        backend.clearRequests();
        toaster.shown.clear();
        EXPECT_FALSE(await(form.save()));
        EXPECT_EQ(backend.count("updateActivities"), 0);
        EXPECT_EQ(toastTexts(), QStringList{"Error: End date must be after start date"});
    }
    // A later end makes it savable again.
    backend.reply("updateActivities", ok(Json::array()));
    pickDateTime(QDate(2026, 3, 5), QTime(18, 0));
    await(form.selectDateTime(false));
    EXPECT_TRUE(await(form.save()));
    EXPECT_EQ(backend.last("updateActivities")->field("date_end"), "2026-03-05 18:00:00");
}

// An end before the start, refused by the event edit form's Add or by the create page's end pick,
// was said only in the message bar, the keyboard left on the button: the end's field takes the
// keyboard and a screen reader hears why there, until a later end is picked.
TEST_F(ActivityPages, AnEventsEndBeforeItsStartTakesTheKeyboard) {
    Clock::setManual(QDateTime(QDate(2026, 3, 5), QTime(8, 0)));
    const QString why = "End date must be after start date";
    const auto shown = [](QWidget *form) {
        form->resize(700, 700);
        form->show();
        form->activateWindow();
        return QTest::qWaitForWindowActive(form);
    };
    struct Case {
        const char *name;
        std::function<QWidget *()> make;
        const char *button, *end;
        std::function<void(QWidget *)> refuse; // with the keyboard on the button
        std::function<void(QWidget *)> pickLater;
    };
    const QList<Case> cases{
        {"edit form's Add", [] {
             NewEventInput in;
             in.eventId = "12";
             in.eventName = "Gala";
             in.dateStart = QDateTime(QDate(2026, 3, 5), QTime(14, 0));
             in.dateEnd = QDateTime(QDate(2026, 3, 5), QTime(13, 0));
             return static_cast<QWidget *>(new NewEvent(in));
         },
         "saveEventButton", "eventEndField", [this](QWidget *w) { EXPECT_FALSE(await(static_cast<NewEvent *>(w)->save())); },
         [this](QWidget *w) {
             pickDateTime(QDate(2026, 3, 5), QTime(18, 0));
             await(static_cast<NewEvent *>(w)->selectDateTime(false));
         }},
        {"create page's end pick", [] { return static_cast<QWidget *>(new ImprovedNewEvent()); }, "createEvent", "eventEnd",
         [this](QWidget *w) {
             pickDateTime(QDate(2026, 3, 5), QTime(8, 30));
             await(static_cast<ImprovedNewEvent *>(w)->selectDateTime(false));
         },
         [this](QWidget *w) {
             pickDateTime(QDate(2026, 3, 5), QTime(18, 0));
             await(static_cast<ImprovedNewEvent *>(w)->selectDateTime(false));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QWidget> form(c.make());
        ASSERT_TRUE(shown(form.get()));
        form->findChild<KButton *>(c.button)->setFocus();
        toaster.shown.clear();
        c.refuse(form.get());
        EXPECT_EQ(toastTexts().join('|'), "Error: " + why);
        QWidget *end = form->findChild<KTextField *>(c.end)->editor();
        EXPECT_EQ(form->window()->focusWidget(), end);
        EXPECT_EQ(end->accessibleDescription(), why);
        c.pickLater(form.get());
        EXPECT_EQ(end->accessibleDescription(), QString());
    }
    EXPECT_EQ(backend.count("updateActivities") + backend.count("addActivities"), 0);
}

// The new event page's blue heading card, "Create New Activity" in white, turned orange lettered in
// black in dark mode; it keeps its blue and white while the page around it turns dark.
TEST_F(ActivityPages, TheNewEventHeadingKeepsItsBlueInDarkMode) {
    auto &theme = Di::putPermanent<ThemeController>();
    testutil::DarkStage stage;
    auto *page = new ImprovedNewEvent();
    stage.column->addWidget(page, 1);
    stage.show(QSize(800, 600));
    QCoreApplication::processEvents();
    QWidget *heading = page->findChild<QWidget *>(QStringLiteral("newEventHeader"));
    ASSERT_TRUE(heading);
    const auto fill = [&](const QImage &shot) {
        return shot.pixelColor(heading->mapTo(&stage.window, QPoint(heading->width() - 16, heading->height() / 2)) * shot.devicePixelRatio());
    };
    EXPECT_EQ(fill(stage.window.grab().toImage()).name().toStdString(), "#3279b6");
    theme.themeMode.set(ThemeController::Mode::Dark);
    ASSERT_TRUE(stage.overlay->inverting());
    EXPECT_EQ(fill(stage.window.grab().toImage()).name().toStdString(), "#3279b6");
    theme.themeMode.set(ThemeController::Mode::Light);
}

TEST_F(ActivityPages, EventsListOpensEditForEveryEventButThePlaceholder) {
    Clock::setManual(QDateTime(QDate(2026, 3, 5), QTime(8, 0))); // the list's own first load waits
    backend.reply("getActivities", ok(Json::array({pages_test_detail::event("1", "Gala", "2026-03-05 14:00:00", "2026-03-05 16:00:00"),
                                                   Json{{"act_id", "2"}, {"name", "Zero"}, {"date_start", "0000-00-00"}}})));
    ActEvents page;
    const QVariantList rows = *await(page.loadPage(20, 0, QString(), 0));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(backend.last("getActivities")->field("SID"), "77");
    EXPECT_TRUE(await(page.loadPage(20, 1, QString(), 0))->isEmpty()); // later pages would only repeat
    EXPECT_EQ(await(page.loadPage(20, 0, QStringLiteral("gal"), 0))->size(), 1);
    EXPECT_FALSE(page.openEdit(ActivitiesModel{})); // the card of a school without events
    EXPECT_FALSE(page.editForm());
    EXPECT_TRUE(page.openEdit(ActivitiesModel::fromJson(pages_test_detail::event("1", "Gala", "2026-03-05 14:00:00", "2026-03-05 16:00:00"))));
    EXPECT_TRUE(page.editForm());
    // Teachers by name position: the second name has no id.
    const NewEventInput in = ActEvents::editInputOf(
        ActivitiesModel::fromJson(Json{{"allowedTDetails", "Ann,Ben,Ann"}, {"allowedTID", "7"}}));
    ASSERT_EQ(in.allowedTeachers.size(), 3);
    EXPECT_EQ(in.allowedTeachers[0].id, "7");
    EXPECT_EQ(in.allowedTeachers[1].id, "0");
    EXPECT_EQ(in.allowedTeachers[2].id, "7");
}

// An event stored without a date (the backend's zero date) could not be opened: its card's Edit
// did nothing and said nothing. It opens with the dates empty; once picked they are sent.
TEST_F(ActivityPages, AnEventWithoutDatesOpensForEditingWithTheDatesToFill) {
    Clock::setManual(QDateTime(QDate(2026, 3, 5), QTime(8, 0))); // the list's own first load waits
    backend.reply("getActivities", ok(Json::array({Json{{"act_id", "4"}, {"name", "Parents' Evening"}, {"place", "CLASSROOM_A"},
                                                        {"date_start", "0000-00-00 00:00:00"}, {"date_end", "0000-00-00 00:00:00"}}})));
    backend.reply("getActivitiesTasks", ok(Json::array()));
    backend.reply("updateActivities", ok(Json::array()));
    ActEvents page;
    const QVariantList rows = *await(page.loadPage(20, 0, QString(), 0));
    ASSERT_EQ(rows.size(), 1);
    std::unique_ptr<QWidget> item(page.buildItem(0, rows));
    // The card's Edit, in the fan its open button unfolds.
    item->show();
    auto *fan = item->findChild<KExpandableFabClass *>();
    ASSERT_TRUE(fan);
    QAbstractButton *edit = nullptr;
    for (QAbstractButton *b : item->findChildren<QAbstractButton *>())
        if (b != fan->openButton() && b->accessibleName().startsWith("Edit"))
            edit = b;
    ASSERT_TRUE(edit);
    fan->openButton()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return edit->isVisible(); }));
    edit->click();
    NewEvent *form = page.editForm();
    ASSERT_TRUE(form);
    EXPECT_TRUE(page.findChild<QWidget *>("updateEventFrame"));
    for (const char *name : {"eventStartField", "eventEndField"}) {
        auto *field = form->findChild<KTextField *>(name);
        ASSERT_TRUE(field) << name;
        for (const QLineEdit *line : field->findChildren<QLineEdit *>())
            EXPECT_TRUE(line->text().isEmpty()) << name;
    }
    EXPECT_EQ(form->findChild<KTextField *>("eventNameField")->findChild<QLineEdit *>()->text(), "Parents' Evening");
    pickDateTime(QDate(2026, 3, 12), QTime(18, 0));
    await(form->selectDateTime(true));
    pickDateTime(QDate(2026, 3, 12), QTime(20, 0));
    await(form->selectDateTime(false));
    EXPECT_TRUE(await(form->save()));
    const auto sent = backend.last("updateActivities");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->field("aID"), "4");
    EXPECT_EQ(sent->field("date_start"), "2026-03-12 18:00:00");
    EXPECT_EQ(sent->field("date_end"), "2026-03-12 20:00:00");
}

TEST_F(ActivityPages, EditingAnEventSendsItsStoredRolesBackWhateverTheRoleCatalogueHolds) {
    // Each event is opened straight after the one before, without leaving the edit form.
    Clock::setManual(QDateTime(QDate(2026, 3, 5), QTime(8, 0))); // the list's own first load waits
    backend.reply("updateActivities", ok(Json::array()));
    RolesModel parent;
    parent.RoleID = "3";
    parent.RolDesc = "Parent";
    struct Case {
        QList<RolesModel> catalogue;
        const char *stored; // nullptr: the event has no "allowedRID"
        const char *sent;
    };
    const QList<Case> cases{{{}, "3,4", "3,4"},        // the catalogue was never loaded
                            {{parent}, "4,3", "4,3"},  // it names only some of the roles
                            {{parent}, nullptr, ""},   // none: the event before lends none
                            {{}, ",4,", "4"}};
    auto &channels = Di::find<ChannelController>();
    ActEvents page;
    int id = 0;
    for (const Case &c : cases) {
        channels.gAllRoles.set(c.catalogue);
        Json e = pages_test_detail::event(std::to_string(++id).c_str(), "Gala", "2026-03-05 14:00:00", "2026-03-05 16:00:00");
        if (c.stored)
            e["allowedRID"] = c.stored;
        ASSERT_TRUE(page.openEdit(ActivitiesModel::fromJson(e)));
        ASSERT_TRUE(page.editForm());
        EXPECT_TRUE(await(page.editForm()->save()));
        const auto sent = backend.last("updateActivities");
        EXPECT_EQ(sent->field("aID"), QString::number(id));
        EXPECT_EQ(sent->field("allowedRID"), c.sent) << (c.stored ? c.stored : "(none)");
    }
}

TEST_F(ActivityPages, EditingAnEventKeepsEachOfTwoSameNamedTeachers) {
    Clock::setManual(QDateTime(QDate(2026, 3, 5), QTime(8, 0))); // the list's own first load waits
    backend.reply("updateActivities", ok(Json::array()));
    Json e = pages_test_detail::event("1", "Gala", "2026-03-05 14:00:00", "2026-03-05 16:00:00");
    e["allowedTDetails"] = "Ann Smith,Ann Smith,Cole";
    e["allowedTID"] = "7,9,11";
    e["responsibleTDetails"] = "Ben Dube,Ben Dube";
    e["responsibleTID"] = "12,15";
    ActEvents page;
    ASSERT_TRUE(page.openEdit(ActivitiesModel::fromJson(e)));
    ASSERT_TRUE(page.editForm());
    EXPECT_TRUE(await(page.editForm()->save()));
    const auto sent = backend.last("updateActivities");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->field("allowedTID"), "7,9,11");
    EXPECT_EQ(sent->field("responsibleTID"), "12,15");
}

TEST_F(ActivityPages, EventCardsFollowTheNewestSearchWhenAnOlderOneIsAnsweredLate) {
    Clock::setManual(QDateTime(QDate(2026, 3, 5), QTime(8, 0))); // the list's own first load waits
    const Json school = Json::array({pages_test_detail::event("1", "Gala", "2026-03-05 14:00:00", "2026-03-05 16:00:00"),
                                     pages_test_detail::event("2", "Swim meet", "2026-03-06 14:00:00", "2026-03-06 16:00:00")});
    StandInReply slow = StandInReply::json(ok(school));
    slow.delayMs = 400;
    backend.replySequence("getActivities", {slow, StandInReply::json(ok(school))});
    ActEvents page;
    auto gala = page.loadPage(20, 0, QStringLiteral("gala"), 0);
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("getActivities") == 1; }, testutil::scaledWaitMs(5000)));
    const QVariantList swim = *await(page.loadPage(20, 0, QStringLiteral("swim"), 0));
    ASSERT_EQ(swim.size(), 1);
    EXPECT_EQ(await(std::move(gala))->size(), 1);
    // The list shows the rows of "swim"; their card is drawn from the events that came with them.
    std::unique_ptr<QWidget> card(page.buildItem(0, swim));
    QStringList texts;
    for (const QLabel *l : card->findChildren<QLabel *>())
        texts << l->text();
    EXPECT_TRUE(texts.contains("Swim meet")) << texts.join('|').toStdString();
    EXPECT_FALSE(texts.contains("Gala"));
}

// A search typed in the events list read every event of the school again after the typing pause,
// though every event comes with the first read and the search is made here. It looks through the
// events read; a reload still reads them again.
TEST_F(ActivityPages, AnEventsSearchLooksThroughTheEventsReadWithoutReadingThemAgain) {
    Clock::setManual(QDateTime(QDate(2026, 3, 5), QTime(8, 0)));
    backend.reply("getActivities", ok(Json::array({pages_test_detail::event("1", "Gala", "2026-03-05 14:00:00", "2026-03-05 16:00:00"),
                                                   pages_test_detail::event("2", "Swim gala", "2026-03-06 14:00:00", "2026-03-06 16:00:00")})));
    ActEvents page;
    KPagiantionWithCustomAppBar *list = page.list();
    ASSERT_TRUE(list);
    const auto settled = [list] { return !list->isFirstLoadRunning() && !list->isNextPageLoading() && !list->isSearchWaiting(); };
    Clock::advance(KPagiantionWithCustomAppBar::searchDelayMs); // the list's own first load
    ASSERT_TRUE(testutil::waitUntil([&] { return settled() && list->records().size() == 2; }));
    ASSERT_EQ(backend.count("getActivities"), 1);
    const auto cardNames = [&] {
        QStringList names;
        for (int i = 0; i < list->records().size(); ++i) {
            std::unique_ptr<QWidget> card(page.buildItem(i, list->records()));
            for (const QLabel *l : card->findChildren<QLabel *>())
                if (l->text() == "Gala" || l->text() == "Swim gala")
                    names << l->text();
        }
        return names.join(QLatin1Char('|')).toStdString();
    };
    const struct {
        const char *typed;
        const char *cards;
    } searches[] = {{"swim", "Swim gala"}, {"GAL", "Gala|Swim gala"}, {"zz", ""}, {" gala ", "Gala|Swim gala"}};
    for (const auto &k : searches) {
        SCOPED_TRACE(k.typed);
        list->onSearchChanged(QString::fromLatin1(k.typed));
        Clock::advance(KPagiantionWithCustomAppBar::searchDelayMs);
        ASSERT_TRUE(testutil::waitUntil(settled));
        EXPECT_EQ(cardNames(), k.cards);
        EXPECT_EQ(backend.count("getActivities"), 1);
    }
    list->reload();
    ASSERT_TRUE(testutil::waitUntil([&] { return settled() && backend.count("getActivities") == 2; }));
    EXPECT_EQ(cardNames(), "Gala|Swim gala");
}

TEST_F(ActivityPages, TheMemberPopupHoldsTheLastPickedMembersRecord) {
    // Sipho is picked and his membership answered late, after Anna, picked next: Anna's record stays.
    gym->members.set({UserModel::fromJson(Json{{"ID", "5"}, {"FullName", "Sipho Dlamini"}}),
                      UserModel::fromJson(Json{{"ID", "6"}, {"FullName", "Anna Smit"}})});
    StandInReply sipho = StandInReply::json(ok(Json{{"ID", "17"}, {"Status", "1"}, {"pdfs_signed_path", "sipho.pdf"}}));
    sipho.delayMs = 400;
    backend.replySequence("gymMember",
                          {sipho, StandInReply::json(ok(Json{{"ID", "18"}, {"Status", "1"}, {"pdfs_signed_path", "anna.pdf"}}))});
    AccessControlAdminPage page;
    auto first = page.pickMember(QStringLiteral("Sipho Dlamini"));
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("gymMember") == 1; }, testutil::scaledWaitMs(5000)));
    await(page.pickMember(QStringLiteral("Anna Smit")));
    await(std::move(first));
    EXPECT_EQ(page.selectedUser().id, "6");
    EXPECT_EQ(page.selectedMembership().ID, "18"); // "Add Visit" records Anna's visit
    EXPECT_EQ(page.selectedMembership().pdfsSignedPath, "anna.pdf");
}

// The gym administrator's mode shown is the checked one of "Qr Scanner" and "Manual", as a screen
// reader reads it: they were told apart by their green alone.
TEST_F(ActivityPages, TheGymAdministratorsModeShownIsChecked) {
    AccessControlAdminPage page;
    const auto modes = [&page] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return page.findChild<KButtonRows *>("gymAdminModes");
    };
    ASSERT_TRUE(modes());
    EXPECT_TRUE(modes()->leftButton()->isChecked());
    EXPECT_FALSE(modes()->rightButton()->isChecked());
    for (int pressed = 0; pressed < 2; ++pressed) { // pressing the mode shown again keeps it shown
        modes()->rightButton()->click();
        ASSERT_TRUE(modes());
        EXPECT_FALSE(modes()->leftButton()->isChecked());
        EXPECT_TRUE(modes()->rightButton()->isChecked());
    }
}

TEST_F(ActivityPages, EventCardsShowTheStartAsADateAndKeepTheirValuesApart) {
    Clock::setManual(QDateTime(QDate(2026, 12, 20), QTime(8, 0)));
    Json athletics = pages_test_detail::event("1", "Inter-house athletics", "2027-01-01 08:00:00", "2027-01-01 15:00:00",
                                              "Main sports field");
    athletics["total"] = "1250";
    backend.reply("getActivities", ok(Json::array({athletics})));
    ActEvents page;
    const QVariantList rows = *await(page.loadPage(20, 0, QString(), 0));
    ASSERT_EQ(rows.size(), 1);
    for (const QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
        QWidget host;
        auto *lay = new QVBoxLayout(&host);
        lay->addWidget(page.buildItem(0, rows));
        lay->addStretch();
        host.resize(size);
        host.show();
        QApplication::processEvents();
        host.grab().save(QStringLiteral("/tmp/events_card_%1.png").arg(size.width()));
        const QList<QWidget *> blocks = host.findChildren<QWidget *>("block");
        ASSERT_EQ(blocks.size(), 4);
        EXPECT_EQ(blocks[3]->findChild<QLabel *>("blockDesc")->text(), "January 1, 2027 - 08:00") << size.width();
        EXPECT_EQ(testutil::cutTexts(&host), QStringList{}) << size.width();
        // Values side by side stand a clear gap apart, not run into each other.
        const auto textEnd = [&host](QWidget *block) {
            int end = 0;
            for (QLabel *l : block->findChildren<QLabel *>())
                end = std::max(end, l->mapTo(&host, QPoint(l->width(), 0)).x());
            return end;
        };
        for (int i = 1; i < blocks.size(); ++i)
            if (blocks[i]->y() == blocks[i - 1]->y()) {
                EXPECT_GE(blocks[i]->mapTo(&host, QPoint()).x() - textEnd(blocks[i - 1]), 16) << size.width() << " block " << i;
            }
    }
}

TEST_F(ActivityPages, AnEmptySchoolShowsThePlaceholderOnce) {
    Clock::setManual(QDateTime(QDate(2026, 3, 5), QTime(8, 0)));
    backend.reply("getActivities", ok(Json::array()));
    ActEvents page;
    const QVariantList rows = *await(page.loadPage(20, 0, QString(), 0));
    EXPECT_EQ(rows.size(), 1);
    // Its card offers neither tasks nor a ticket sale: they would belong to no event.
    std::unique_ptr<QWidget> card(page.buildItem(0, rows));
    for (const char *name : {"viewTask", "createTicketSale"}) {
        auto *b = card->findChild<KButton *>(name);
        ASSERT_TRUE(b) << name;
        EXPECT_TRUE(b->options().disabled) << name;
        b->handleTap();
    }
    EXPECT_FALSE(testutil::waitUntil([this] { return backend.count("getActivitiesTasks") > 0; }, testutil::scaledWaitMs(300)));
    EXPECT_FALSE(Navigator::instance().isOverlayOpen());
    EXPECT_TRUE(await(page.loadPage(20, 0, QString(), 0))->isEmpty());
}

TEST_F(ActivityPages, EventsOfASchoolLeftWhileTheyLoadAreShownNowhere) {
    using namespace pages_test_detail;
    Clock::setManual(QDateTime(QDate(2026, 3, 5), QTime(8, 0))); // the list's own first load waits
    StandInReply lastSchool = StandInReply::json(ok(Json::array({event("5", "Gala", "2026-03-04 08:00:00", "2026-03-04 12:00:00")})));
    lastSchool.delayMs = 400;
    backend.replySequence("getActivities", {lastSchool, StandInReply::json(ok(Json::array()))});
    ActEvents page;
    auto late = page.loadPage(20, 0, QString(), 0);
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("getActivities") == 1; }, testutil::scaledWaitMs(5000)));
    auto &channels = Di::find<ChannelController>();
    ChannelsModel next = channels.selectedChannel.get();
    next.ChannelID = QStringLiteral("78");
    channels.selectedChannel.set(next);
    const QVariantList rows = *await(std::move(late));
    // School 77's Gala is neither the attendance page's event nor a card of school 78's list.
    EXPECT_TRUE(events->activityList.get().isEmpty());
    EXPECT_TRUE(rows.isEmpty());
    std::unique_ptr<QWidget> card(page.buildItem(0, QVariantList{0}));
    for (const QLabel *l : card->findChildren<QLabel *>())
        EXPECT_NE(l->text(), "Gala");
    // The new school's list is read for the new school; an empty one offers "Create New Event".
    const QVariantList fresh = *await(page.loadPage(20, 0, QString(), 0));
    ASSERT_TRUE(backend.last("getActivities"));
    EXPECT_EQ(backend.last("getActivities")->field("SID"), "78");
    EXPECT_EQ(fresh.size(), 1);
}

TEST_F(ActivityPages, AFailedEventsReadKeepsTheEventsAndSaysSo) {
    using namespace pages_test_detail;
    Clock::setManual(QDateTime(QDate(2026, 3, 5), QTime(8, 0))); // the list's own first load waits
    const Json gala = event("5", "Gala", "2026-03-04 08:00:00", "2026-03-04 12:00:00");
    events->activityList.set({ActivitiesModel::fromJson(gala)}); // read by the attendance page
    backend.replySequence("getActivities", {StandInReply::json(refused("")), StandInReply::json(ok(Json::array({gala}))),
                                            StandInReply::json(refused(""))});
    ActEvents page;
    auto cardTexts = [&page](const QVariantList &rows) {
        std::unique_ptr<QWidget> card(page.buildItem(0, rows));
        QStringList texts;
        for (const QLabel *l : card->findChildren<QLabel *>())
            texts << l->text();
        return texts;
    };
    // Nothing read yet: the page is not read (no "Create New Event" over events that may exist),
    // the failure is said, the events held stay.
    EXPECT_EQ(await(page.loadPage(20, 0, QString(), 0)), std::nullopt);
    EXPECT_TRUE(toastTexts().join('|').contains("Could not load the events")) << toastTexts().join('|').toStdString();
    ASSERT_EQ(events->activityList.get().size(), 1);
    EXPECT_EQ(events->activityList.get().first().actId, "5");
    // Read once: a later failure is no page either; the cards shown (the list keeps its rows) stay.
    const std::optional<QVariantList> read = await(page.loadPage(20, 0, QString(), 0));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 1);
    EXPECT_TRUE(cardTexts(*read).contains("Gala"));
    EXPECT_EQ(await(page.loadPage(20, 0, QString(), 0)), std::nullopt);
    EXPECT_TRUE(cardTexts(*read).contains("Gala"));
    EXPECT_EQ(events->activityList.get().size(), 1);
}

TEST_F(ActivityPages, CreateFormSavesOnlyWhenTakenAndKeepsTheEndAfterTheStart) {
    Clock::setManual(QDateTime(QDate(2026, 3, 5), QTime(8, 0)));
    ImprovedNewEvent page;
    EXPECT_EQ(page.durationText(), "Duration: 8h 0m");
    page.setStart(QDateTime(QDate(2026, 3, 5), QTime(18, 0)));
    EXPECT_EQ(page.end(), QDateTime(QDate(2026, 3, 5), QTime(20, 0)));
    {
        // A start on the end itself moves the end on too: an event that ends as it begins is none.
        ImprovedNewEvent same;
        same.setStart(same.end());
        EXPECT_EQ(same.end(), QDateTime(QDate(2026, 3, 5), QTime(19, 0)));
    }
    EXPECT_FALSE(page.setEnd(QDateTime(QDate(2026, 3, 5), QTime(18, 0))));
    EXPECT_TRUE(toastTexts().contains("Error: End date must be after start date"));
    // Missing name and code: nothing sent.
    EXPECT_FALSE(await(page.saveEvent()));
    EXPECT_EQ(backend.count("addActivities"), 0);
    QTest::keyClicks(page.findChild<KTextField *>("eventName")->findChild<QLineEdit *>(), "  Gala  ");
    QTest::keyClicks(page.findChild<KTextField *>("eventLocation")->findChild<QLineEdit *>(), "gym ");
    backend.reply("addActivities", refused("Duplicate"));
    EXPECT_FALSE(await(page.saveEvent()));
    EXPECT_FALSE(toastTexts().contains("Success: Event created successfully!"));
    EXPECT_FALSE(backend.last("addActivities")->hasField("description")); // none typed, none sent
    // The description typed goes with the event, not dropped.
    QTest::keyClicks(page.findChild<KTextField *>("eventDescription")->findChild<QLineEdit *>(), " Bring water ");
    backend.reply("addActivities", ok(Json::array()));
    EXPECT_TRUE(await(page.saveEvent()));
    EXPECT_TRUE(toastTexts().contains("Success: Event created successfully!"));
    const auto sent = backend.last("addActivities");
    EXPECT_EQ(sent->field("description"), "Bring water");
    EXPECT_EQ(sent->field("eventName"), "Gala");
    EXPECT_EQ(sent->field("place"), "GYM");
    EXPECT_EQ(sent->field("date_start"), "2026-03-05 18:00:00");
    EXPECT_EQ(sent->field("date_end"), "2026-03-05 20:00:00");
    for (const char *k : {"responsibleTID", "allowedTID", "allowedRID"})
        EXPECT_TRUE(sent->hasField(k) && sent->field(k).isEmpty()) << k;
}

// Places are stored as location codes; the events list, the check-in and the create form's chips
// show them as words, while the create form still puts the code in its field and sends it.
TEST_F(ActivityPages, PlacesReadAsWordsWhileTheirCodesAreSent) {
    const std::pair<const char *, const char *> cases[] = {
        {"SPORTS_FIELD", "Sports Field"}, {"CLASSROOM_A", "Classroom A"}, {"BEREPARK", "Berepark"},
        {"IT_LAB 2", "IT Lab 2"},         {"B12", "B12"},                 {"Main sports field", "Main sports field"},
        {"", ""},                         {"  GYM ", "Gym"}};
    for (const auto &[place, words] : cases)
        EXPECT_EQ(PlaceNames::shown(QString::fromUtf8(place)), QString::fromUtf8(words)) << place;

    Clock::setManual(QDateTime(QDate(2026, 12, 20), QTime(8, 0)));
    backend.reply("getActivities", ok(Json::array({pages_test_detail::event("1", "Athletics", "2027-01-01 08:00:00",
                                                                            "2027-01-01 15:00:00", "SPORTS_FIELD")})));
    ActEvents events;
    const QVariantList rows = *await(events.loadPage(20, 0, QString(), 0));
    ASSERT_EQ(rows.size(), 1);
    std::unique_ptr<QWidget> card(events.buildItem(0, rows));
    QStringList shown;
    for (QLabel *l : card->findChildren<QLabel *>("blockDesc"))
        shown << l->text();
    EXPECT_TRUE(shown.contains("Sports Field")) << shown.join(" | ").toStdString();
    EXPECT_FALSE(shown.join(" ").contains("SPORTS_FIELD")) << shown.join(" | ").toStdString();

    ImprovedNewEvent form;
    auto *chip = form.findChild<QPushButton *>("locationChip_SCHOOL_HALL");
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->text(), "School Hall");
    EXPECT_EQ(chip->accessibleName(), "Location School Hall");
    chip->click();
    EXPECT_EQ(form.findChild<KTextField *>("eventLocation")->findChild<QLineEdit *>()->text(), "SCHOOL_HALL");
    EXPECT_TRUE(chip->isChecked());
    QTest::keyClicks(form.findChild<KTextField *>("eventName")->findChild<QLineEdit *>(), "Prize giving");
    backend.reply("addActivities", ok(Json::array()));
    EXPECT_TRUE(await(form.saveEvent()));
    EXPECT_EQ(backend.last("addActivities")->field("place"), "SCHOOL_HALL");
}

TEST_F(ActivityPages, TicketSaleStaysOpenWhenRefusedAndChecksItsFields) {
    struct Price {
        const char *text;
        bool ok;
    };
    for (const Price &p : {Price{"25.50", true}, Price{"25", true}, Price{"0", true}, Price{"25,50", false}, Price{"", false},
                           Price{"abc", false}, Price{"-50", false}, Price{"+20", false}, Price{"1e3", false}, Price{"25.505", false},
                           Price{".5", false}})
        EXPECT_EQ(CreateTicketDialog::priceError(QString::fromLatin1(p.text)).isEmpty(), p.ok) << p.text;
    for (const Price &t : {Price{"3", true}, Price{"0", false}, Price{"2.5", false}, Price{"many", false}})
        EXPECT_EQ(CreateTicketDialog::ticketsError(QString::fromLatin1(t.text)).isEmpty(), t.ok) << t.text;
    CreateTicketDialog dialog(ActivitiesModel::fromJson(Json{{"act_id", "1"}, {"name", "Gala"}}));
    const Json params = dialog.productParams();
    EXPECT_EQ(params["name"], "Gala - Tickets");
    EXPECT_EQ(params["product_type"], "tickets");
    EXPECT_EQ(params["location"], "");
    EXPECT_TRUE(params["end_date"].is_null());
    EXPECT_EQ(params["event_type"], "event");
    QTest::keyClicks(dialog.findChild<KTextField *>("ticketPrice")->findChild<QLineEdit *>(), "25.50");
    QTest::keyClicks(dialog.findChild<KTextField *>("ticketCount")->findChild<QLineEdit *>(), "40");
    // A reason the gateway has shown is said once, by it; one in other words by the dialog.
    backend.reply("marketplace_admin_createProduct", refused("Marketplace closed"));
    toaster.shown.clear();
    EXPECT_FALSE(await(dialog.createTicket()));
    ASSERT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(toastTexts(), QStringList{"Error: Marketplace closed"});
    EXPECT_FALSE(dialog.isSaving());
    backend.reply("marketplace_admin_createProduct", Json{{"success", false}, {"message", "Marketplace closed"}});
    toaster.shown.clear();
    EXPECT_FALSE(await(dialog.createTicket()));
    EXPECT_EQ(toastTexts(), QStringList{"Error: Failed to create ticket sale: Marketplace closed"});
    backend.replyRaw("marketplace_admin_createProduct", 403, "<html><title>403 Forbidden</title></html>", "text/html");
    toaster.shown.clear();
    EXPECT_FALSE(await(dialog.createTicket()));
    EXPECT_EQ(toastTexts(), QStringList{"Error: Failed to create ticket sale: The product was not created"});
    const auto sent = backend.last("marketplace_admin_createProduct");
    EXPECT_EQ(sent->field("price"), "25.50");
    EXPECT_EQ(sent->field("SID"), "77");
}

// A price or count with blanks around it or a sign before it passes its check; it goes out as the
// plain number the check read, the stock the marketplace keeps and counts down.
TEST_F(ActivityPages, TicketSaleSendsThePriceAndCountItChecked) {
    struct Row {
        const char *price, *count, *sentPrice, *sentCount;
    };
    for (const Row &r : {Row{" 25.50 ", " 40 ", "25.50", "40"}, Row{"25", "+40", "25", "40"}, Row{"0", "007", "0", "7"}}) {
        SCOPED_TRACE(r.count);
        CreateTicketDialog dialog(ActivitiesModel::fromJson(Json{{"act_id", "1"}, {"name", "Gala"}}));
        QTest::keyClicks(dialog.findChild<KTextField *>("ticketPrice")->findChild<QLineEdit *>(), r.price);
        QTest::keyClicks(dialog.findChild<KTextField *>("ticketCount")->findChild<QLineEdit *>(), r.count);
        backend.reply("marketplace_admin_createProduct", ok(Json{{"product_id", 9}}));
        const int before = backend.count("marketplace_admin_createProduct");
        await(dialog.createTicket());
        ASSERT_EQ(backend.count("marketplace_admin_createProduct"), before + 1);
        const auto sent = backend.last("marketplace_admin_createProduct");
        EXPECT_EQ(sent->field("price"), r.sentPrice);
        EXPECT_EQ(sent->field("stock_quantity"), r.sentCount);
    }
}

// "Create Event", "Create Ticket Sale" and "Reserve" pressed from the keyboard are off while their
// write is out, and the keyboard went on to another control: after a refusal the next Space
// pressed that one. The keyboard waits on the form and is back on the button.
TEST_F(ActivityPages, SaveButtonsPressedFromTheKeyboardKeepItThroughARefusal) {
    const auto type = [](QWidget *form, const char *field, const char *text) {
        QTest::keyClicks(form->findChild<KTextField *>(field)->findChild<QLineEdit *>(), text);
    };
    struct Case {
        const char *button;
        QString action;
        std::function<std::unique_ptr<QWidget>()> make;
    };
    const QList<Case> cases{
        {"createEvent", "addActivities",
         [&type] {
             auto page = std::make_unique<ImprovedNewEvent>();
             type(page.get(), "eventName", "Gala");
             type(page.get(), "eventLocation", "GYM");
             return std::unique_ptr<QWidget>(std::move(page));
         }},
        {"createTicket", "marketplace_admin_createProduct",
         [&type] {
             auto dialog = std::make_unique<CreateTicketDialog>(ActivitiesModel::fromJson(Json{{"act_id", "1"}, {"name", "Gala"}}));
             type(dialog.get(), "ticketPrice", "25");
             type(dialog.get(), "ticketCount", "40");
             return std::unique_ptr<QWidget>(std::move(dialog));
         }},
        {"reserveActivity", rest("/activity-schedules"),
         [this] {
             bookAtFieldA();
             Activity rugby;
             rugby.actId = 5;
             rugby.actName = "Rugby 16/o";
             scheduling->activities.set({rugby});
             auto dialog = std::make_unique<AddActivityDialog>(QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
             dialog->chooseActivity("Rugby 16/o");
             return std::unique_ptr<QWidget>(std::move(dialog));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        const std::unique_ptr<QWidget> form = c.make();
        backend.reply(c.action, refused("Not now"));
        backend.delay(c.action, 100);
        form->resize(700, 600);
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        auto *button = form->findChild<KButton *>(c.button);
        ASSERT_TRUE(button && button->isEnabled());
        button->setFocus();
        ASSERT_EQ(form->focusWidget(), button);
        const int before = backend.count(c.action);
        QTest::keyClick(button, Qt::Key_Space);
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(c.action) == before + 1; }));
        ASSERT_TRUE(testutil::waitUntil([&] { return button->isEnabled(); }));
        ASSERT_TRUE(testutil::settle());
        ASSERT_TRUE(form->focusWidget());
        EXPECT_EQ(form->focusWidget()->objectName().toStdString(), c.button);
    }
}

// An event type or description of blanks alone is none: the sale would be listed without it.
TEST_F(ActivityPages, TicketSaleRefusesAnEventTypeOrDescriptionOfBlanks) {
    struct Case {
        const char *field;
        const char *message;
    };
    for (const Case &c : {Case{"ticketEventType", "Please enter an event type"}, Case{"ticketDescription", "Please enter a description"}}) {
        SCOPED_TRACE(c.field);
        CreateTicketDialog dialog(ActivitiesModel::fromJson(Json{{"act_id", "1"}, {"name", "Gala"}}));
        QTest::keyClicks(dialog.findChild<KTextField *>("ticketPrice")->findChild<QLineEdit *>(), "25");
        QTest::keyClicks(dialog.findChild<KTextField *>("ticketCount")->findChild<QLineEdit *>(), "40");
        auto *field = dialog.findChild<KTextField *>(c.field);
        if (auto *line = qobject_cast<QLineEdit *>(field->editor()))
            line->setText("   ");
        else
            qobject_cast<QPlainTextEdit *>(field->editor())->setPlainText("  \n ");
        EXPECT_FALSE(await(dialog.createTicket()));
        EXPECT_EQ(backend.count("marketplace_admin_createProduct"), 0);
        EXPECT_EQ(field->validate().toStdString(), c.message);
    }
}

// The day a ticket sale names is the event's day on the device's calendar, as everywhere else,
// also for a time sent in UTC or with an offset that falls on another UTC day.
TEST_F(ActivityPages, TicketSaleNamesTheEventsLocalDay) {
    const testutil::LocalZone zone("Africa/Johannesburg"); // UTC+2 all year
    const std::pair<const char *, const char *> cases[] = {
        {"2026-03-09T22:30:00Z", "2026-03-10"},      // the next day here
        {"2026-03-10T00:30:00+02:00", "2026-03-10"}, // the same moment
        {"2026-03-10 08:00:00", "2026-03-10"},       // clock time stays as it is
    };
    for (const auto &[sent, day] : cases) {
        CreateTicketDialog dialog(ActivitiesModel::fromJson(Json{{"act_id", "1"}, {"name", "Gala"}, {"date_start", sent}}));
        EXPECT_TRUE(jsonString(dialog.productParams()["description"]).endsWith(QStringLiteral("\nDate: ") + QLatin1String(day))) << sent;
        EXPECT_TRUE(dialog.findChild<QLabel *>("ticketEventBox")->text().endsWith(QStringLiteral("Date: ") + QLatin1String(day))) << sent;
    }
}

// The responsible teacher's field is in the warning colour only while the task has no teacher's
// ID: a teacher picked turns it to the kit's blue, a text typed over the pick (or a teacher
// without an ID) back to the warning colour. It stayed red whatever was picked.
TEST_F(ActivityPages, AddTasksTeacherFieldWarnsOnlyWhileNoTeacherIsPicked) {
    TeachersModel thandi, noId;
    thandi.id = "3001";
    thandi.fullName = "Thandi Mokoena";
    noId.fullName = "Sipho Dlamini";
    Di::find<ChannelController>().channelTeachers.set({thandi, noId});
    QWidget host;
    ActEvents page;
    QWidget *dialog = openAddTaskDialog(page, host);
    ASSERT_TRUE(dialog);
    auto *picker = dialog->findChild<KAutoComplete *>("taskTeacher");
    ASSERT_TRUE(picker);
    auto *box = picker->findChild<QWidget *>("inlineBox");
    const auto warns = [&] {
        EXPECT_EQ(box->styleSheet().contains(KitColors::css(picker->borderColor())), true);
        return picker->borderColor() == KitColors::red;
    };
    EXPECT_TRUE(warns());
    picker->chooseInline("Thandi Mokoena");
    EXPECT_FALSE(warns());
    picker->inlineEdit()->setText("Thandi");
    EXPECT_TRUE(warns());
    picker->chooseInline("Sipho Dlamini");
    EXPECT_TRUE(warns());
    picker->chooseInline("Thandi Mokoena");
    EXPECT_FALSE(warns());
    Navigator::instance().resetForTests();
}

TEST_F(ActivityPages, AddTaskPressedAgainWhileItIsOutAddsItOnce) {
    offerThandiAsTeacher();
    backend.reply("addActivitiesTasks", refused("Not allowed"));
    backend.delay("addActivitiesTasks", 300);
    QWidget host;
    ActEvents page;
    QWidget *dialog = openAddTaskDialog(page, host);
    ASSERT_TRUE(dialog);
    fillChairsTask(dialog);
    auto *add = dialog->findChild<KButton *>("addTask");
    // Pressed again while the first is out: one request; after the refusal, Add sends again.
    for (const int sent : {1, 2}) {
        toaster.shown.clear();
        add->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addActivitiesTasks") == sent; }));
        EXPECT_TRUE(add->isBusy());
        add->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().join('|').contains("Failed to add task"); }));
        EXPECT_EQ(backend.count("addActivitiesTasks"), sent);
        EXPECT_FALSE(add->isBusy());
        EXPECT_TRUE(Navigator::instance().isOverlayOpen());
    }
    Navigator::instance().resetForTests();
}

// Enter went on from the title to the description and the teacher, but in the teacher, the last
// field, it did nothing: the task was added only by pressing Add. Enter there adds it now.
TEST_F(ActivityPages, EnterInTheAddTaskDialogsLastFieldAddsTheTask) {
    offerThandiAsTeacher();
    backend.reply("addActivitiesTasks", ok(Json::array()));
    QWidget host;
    ActEvents page;
    QWidget *dialog = openAddTaskDialog(page, host);
    ASSERT_TRUE(dialog);
    host.activateWindow();
    KAutoComplete *picker = fillChairsTask(dialog);
    auto *title = dialog->findChild<QLineEdit *>("taskTitle");
    title->setFocus();
    ASSERT_TRUE(testutil::waitUntil([&] { return title->hasFocus(); }));
    QTest::keyClick(title, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), dialog->findChild<QLineEdit *>("taskDescription"));
    EXPECT_EQ(backend.count("addActivitiesTasks"), 0);
    QLineEdit *teacherLine = picker->findChild<QLineEdit *>();
    ASSERT_TRUE(teacherLine);
    teacherLine->setFocus();
    QTest::keyClick(teacherLine, Qt::Key_Return);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addActivitiesTasks") == 1; }));
    EXPECT_EQ(backend.last("addActivitiesTasks")->field("tID"), "3001");
    EXPECT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
}

// A task title or description of blanks alone is none: the task would be listed as "Untitled
// Task" (or with "No description"); Add asks for it and sends nothing.
TEST_F(ActivityPages, AddTaskRefusesATitleOrDescriptionOfBlanks) {
    offerThandiAsTeacher();
    backend.reply("addActivitiesTasks", ok(Json::array()));
    QWidget host;
    ActEvents page;
    for (const char *field : {"taskTitle", "taskDescription"}) {
        SCOPED_TRACE(field);
        QWidget *dialog = openAddTaskDialog(page, host);
        ASSERT_TRUE(dialog);
        fillChairsTask(dialog);
        dialog->findChild<QLineEdit *>(field)->setText("   ");
        toaster.shown.clear();
        dialog->findChild<KButton *>("addTask")->click();
        EXPECT_TRUE(toastTexts().join('|').contains("Please fill in all fields: title, description, and responsible teacher."));
        EXPECT_EQ(backend.count("addActivitiesTasks"), 0);
        EXPECT_TRUE(Navigator::instance().isOverlayOpen());
        Navigator::instance().resetForTests();
    }
}

// A refusal in the field booking, the task and the ticket sale dialogs was said only in the message
// bar, the keyboard left on the button: the field refused takes the keyboard and a screen reader
// hears why there, until it is changed; what was typed stays and nothing is sent.
TEST_F(ActivityPages, ARefusedDialogSendsTheKeyboardToTheFieldRefused) {
    bookAtFieldA();
    scheduling->locationUsage.set(40);
    Activity rugby;
    rugby.actId = 5;
    rugby.actName = "Rugby 16/o";
    scheduling->activities.set({rugby});
    offerThandiAsTeacher();
    const auto shown = [](QWidget *form) {
        form->resize(700, 600);
        form->show();
        form->activateWindow();
        return QTest::qWaitForWindowActive(form);
    };
    const auto focusOn = [](QWidget *form) { return form->window()->focusWidget(); };
    const QString usageTooBig = "Can't exceed 100%", endBeforeStart = "End time must be after start time",
                  noUsage = "Please enter the amount in % of the field this activity would use";
    {
        SCOPED_TRACE("booking: a share over 100, typed twice");
        AddActivityDialog dialog(QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
        ASSERT_TRUE(shown(&dialog));
        auto *usage = dialog.findChild<QLineEdit *>("fieldUsage");
        usage->setFocus();
        usage->selectAll();
        QTest::keyClicks(usage, "15");
        for (int i = 0; i < 2; ++i) {
            QTest::keyClicks(usage, "0"); // 150: refused, the field back at 15
            EXPECT_EQ(usage->text(), "15");
            EXPECT_EQ(usage->accessibleDescription(), usageTooBig);
        }
        EXPECT_EQ(focusOn(&dialog), usage);
        QTest::keyClick(usage, Qt::Key_Backspace);
        EXPECT_EQ(usage->accessibleDescription(), QString());
    }
    {
        SCOPED_TRACE("booking: an end before the start");
        AddActivityDialog dialog(QDateTime(QDate(2026, 3, 4), QTime(23, 30))); // ends 23:59
        ASSERT_TRUE(shown(&dialog));
        dialog.chooseActivity("Rugby 16/o");
        ASSERT_TRUE(dialog.pickEnd(QTime(23, 0)));
        auto *reserve = dialog.findChild<KButton *>("reserveActivity");
        reserve->setFocus();
        EXPECT_FALSE(await(dialog.reserve()));
        auto *pick = dialog.findChild<QPushButton *>("pickEndTime");
        EXPECT_EQ(focusOn(&dialog), pick);
        EXPECT_EQ(pick->accessibleDescription(), endBeforeStart);
        ASSERT_TRUE(dialog.pickEnd(QTime(23, 45)));
        EXPECT_EQ(pick->accessibleDescription(), QString());
    }
    {
        SCOPED_TRACE("booking: no share");
        AddActivityDialog dialog(QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
        ASSERT_TRUE(shown(&dialog));
        dialog.chooseActivity("Rugby 16/o");
        auto *usage = dialog.findChild<QLineEdit *>("fieldUsage");
        usage->clear();
        dialog.findChild<KButton *>("reserveActivity")->setFocus();
        EXPECT_FALSE(await(dialog.reserve()));
        EXPECT_EQ(focusOn(&dialog), usage);
        EXPECT_EQ(usage->accessibleDescription(), noUsage);
    }
    EXPECT_EQ(backend.count(rest("/activity-schedules")), 0);
    {
        SCOPED_TRACE("ticket sale: a count that is no number");
        CreateTicketDialog dialog(ActivitiesModel::fromJson(Json{{"act_id", "1"}, {"name", "Gala"}}));
        ASSERT_TRUE(shown(&dialog));
        QTest::keyClicks(dialog.findChild<KTextField *>("ticketPrice")->findChild<QLineEdit *>(), "25");
        QTest::keyClicks(dialog.findChild<KTextField *>("ticketCount")->findChild<QLineEdit *>(), "many");
        dialog.findChild<KButton *>("createTicket")->setFocus();
        EXPECT_FALSE(await(dialog.createTicket()));
        QWidget *count = dialog.findChild<KTextField *>("ticketCount")->editor();
        EXPECT_EQ(focusOn(&dialog), count);
        EXPECT_EQ(count->accessibleDescription(), "Please enter a valid positive number");
        EXPECT_EQ(backend.count("marketplace_admin_createProduct"), 0);
    }
    // The add-task dialog: the first of its fields left empty, in its order.
    QWidget host;
    ActEvents page;
    for (const char *field : {"taskTitle", "taskDescription", "taskTeacher"}) {
        SCOPED_TRACE(field);
        QWidget *dialog = openAddTaskDialog(page, host);
        ASSERT_TRUE(dialog);
        KAutoComplete *picker = fillChairsTask(dialog);
        if (QString(field) == "taskTeacher")
            picker->inlineEdit()->setText("Someone else");
        else
            dialog->findChild<QLineEdit *>(field)->setText(" ");
        auto *add = dialog->findChild<KButton *>("addTask");
        add->setFocus();
        add->click();
        QWidget *focus = focusOn(dialog);
        ASSERT_TRUE(focus);
        QWidget *refused = dialog->findChild<QWidget *>(field);
        EXPECT_TRUE(focus == refused || refused->isAncestorOf(focus)) << focus->objectName().toStdString();
        EXPECT_EQ(focus->accessibleDescription(), "Please fill in all fields: title, description, and responsible teacher.");
        EXPECT_EQ(backend.count("addActivitiesTasks"), 0);
        Navigator::instance().resetForTests();
    }
}

// An event's tasks that could not be read are said to be so, with Retry, not "No tasks
// available." (the event may well have tasks); an event the backend gives none still says that.
TEST_F(ActivityPages, TasksThatCouldNotBeReadAreNotNoTasks) {
    using namespace pages_test_detail;
    QWidget host;
    hostPages(host);
    backend.reply("getActivitiesTasks", Json(), 500);
    ActEvents page;
    page.openTasks(ActivitiesModel::fromJson(event("12", "Gala", "2026-03-04 08:00:00", "2026-03-04 12:00:00")));
    const auto panel = [] {
        QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        return top ? top->findChild<QWidget *>("taskPanel") : nullptr;
    };
    const auto shown = [&panel](const char *name) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return panel() && panel()->findChild<QWidget *>(name) != nullptr;
    };
    ASSERT_TRUE(testutil::waitUntil([&] { return shown("tasksLoadFailed"); }));
    EXPECT_FALSE(shown("noTasks"));
    auto *retry = panel()->findChild<QAbstractButton *>("tasksRetry");
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->accessibleName(), "Retry loading tasks");

    backend.reply("getActivitiesTasks", ok(Json::array({Json{{"ID", "1"}, {"title", "Chairs"}, {"status", "1"}}})));
    retry->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return shown("taskRow"); }));
    EXPECT_FALSE(shown("tasksLoadFailed"));
    EXPECT_EQ(backend.last("getActivitiesTasks")->field("aID"), "12");

    backend.reply("getActivitiesTasks", ok(Json::array()));
    ASSERT_EQ(await(events->fetchActivitiesTask("13")).size(), 0);
    EXPECT_FALSE(events->tasksReadFailed);
    Navigator::instance().resetForTests();
}

// Each task ends in its state's mark: a green filled check circle when done, a red cancel mark when
// open (they were a plain tick and cross drawn as text); a task without ID offers no hand to press.
TEST_F(ActivityPages, TaskTogglesShowACheckCircleOrACancelMark) {
    QWidget host;
    hostPages(host);
    backend.reply("getActivitiesTasks", ok(Json::array({Json{{"ID", "1"}, {"title", "Chairs"}, {"status", "1"}},
                                                        Json{{"ID", "2"}, {"title", "Sound"}, {"status", "0"}},
                                                        Json{{"title", "Flowers"}}})));
    ActEvents page;
    page.openTasks(ActivitiesModel::fromJson(pages_test_detail::event("12", "Gala", "2026-03-04 08:00:00", "2026-03-04 12:00:00")));
    QList<QToolButton *> toggles;
    ASSERT_TRUE(testutil::waitUntil([&] {
        QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        toggles = top ? top->findChildren<QToolButton *>("taskToggle") : QList<QToolButton *>{};
        return toggles.size() == 3;
    }));
    const auto image = [](const QIcon &icon) { return icon.pixmap(26, 26).toImage().convertToFormat(QImage::Format_ARGB32); };
    const QImage done = image(MaterialIcons::icon(MaterialIcons::byName("check_circle"), QColor(0x2E, 0x7D, 0x32), 26));
    const QImage open = image(MaterialIcons::icon(MaterialIcons::byName("cancel"), QColor(0xD3, 0x2F, 0x2F), 26));
    ASSERT_NE(done, open);
    EXPECT_EQ(image(toggles[0]->icon()), done);
    EXPECT_EQ(image(toggles[1]->icon()), open);
    EXPECT_EQ(image(toggles[2]->icon()), open);
    for (QToolButton *t : toggles)
        EXPECT_TRUE(t->text().isEmpty());
    EXPECT_EQ(toggles[0]->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(toggles[2]->isEnabled());
    EXPECT_NE(toggles[2]->cursor().shape(), Qt::PointingHandCursor);
    Navigator::instance().resetForTests();
}

// A task's done/open toggle pressed again while its change is out sends it once, and a change the
// backend did not take is said (it is sent without the gateway's pop-up); a taken one is read back.
TEST_F(ActivityPages, ATaskToggleSendsOnceAndSaysWhenNotTaken) {
    using namespace pages_test_detail;
    QWidget host;
    hostPages(host);
    backend.reply("getActivitiesTasks", ok(Json::array({Json{{"ID", "1"}, {"title", "Chairs"}, {"status", "0"}}})));
    ActEvents page;
    page.openTasks(ActivitiesModel::fromJson(event("12", "Gala", "2026-03-04 08:00:00", "2026-03-04 12:00:00")));
    const auto toggle = [] {
        QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return top ? top->findChild<QToolButton *>("taskToggle") : nullptr;
    };
    ASSERT_TRUE(testutil::waitUntil([&] { return toggle() != nullptr; }));
    backend.reply("completeActivitiesTasks", refused("Not yours"));
    backend.delay("completeActivitiesTasks", 300);
    toggle()->click();
    toggle()->click();
    ASSERT_TRUE(testutil::waitUntil([this] { return toastTexts().contains("Error: The task was not updated"); }));
    EXPECT_EQ(backend.count("completeActivitiesTasks"), 1);
    EXPECT_EQ(backend.last("completeActivitiesTasks")->field("Status"), "1");

    toaster.shown.clear();
    const int reads = backend.count("getActivitiesTasks");
    backend.reply("completeActivitiesTasks", ok(Json::object()));
    backend.delay("completeActivitiesTasks", 0);
    toggle()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getActivitiesTasks") == reads + 1; }));
    EXPECT_EQ(backend.count("completeActivitiesTasks"), 2);
    EXPECT_TRUE(toastTexts().isEmpty());

    // A change whose reply was lost may be stored: not "not updated", and the tasks are read back.
    StandInReply brokenOff = StandInReply::json(ok(Json::object()));
    brokenOff.truncate = true;
    backend.replySequence("completeActivitiesTasks", {brokenOff});
    // Pressed until it goes: the change before may still be finishing (its press is then ignored).
    ASSERT_TRUE(testutil::waitUntil([&] {
        if (backend.count("completeActivitiesTasks") < 3 && toggle())
            toggle()->click();
        return backend.count("completeActivitiesTasks") == 3;
    }));
    EXPECT_TRUE(testutil::waitUntil([this] { return toastTexts().join('|').contains("No reply came in time: the task may have been updated."); }))
        << toastTexts().join('|').toStdString();
    EXPECT_EQ(backend.count("getActivitiesTasks"), reads + 2);
    EXPECT_EQ(backend.count("completeActivitiesTasks"), 3);
    EXPECT_FALSE(toastTexts().contains("Error: The task was not updated"));

    // Kept offline, the change is not made yet: said so, rather than nothing while the icon stays.
    RecordingOfflineQueue queue;
    setOnline(false);
    toaster.shown.clear();
    ASSERT_TRUE(testutil::waitUntil([&] {
        if (queue.endpoints.isEmpty() && toggle())
            toggle()->click();
        return !queue.endpoints.isEmpty();
    }));
    EXPECT_TRUE(testutil::waitUntil([this] {
        return toastTexts().contains("Saved offline: The task's change will be sent once you are back online.");
    })) << toastTexts().join('|').toStdString();
    EXPECT_EQ(queue.endpoints, QStringList{"completeActivitiesTasks"});
    EXPECT_EQ(backend.count("completeActivitiesTasks"), 3);
    setOnline(true);
    Navigator::instance().resetForTests();
}

// The events page left (Back) while a task's change or a task added is out, or while the event's
// tasks are read back after it: what became of it is still said, and nothing once the session that
// sent it has ended or another school is chosen (the page left or still shown).
TEST_F(ActivityPages, ATaskChangeOutWhenTheEventsPageIsLeftStillSaysWhatBecameOfIt) {
    using namespace pages_test_detail;
    QWidget host;
    hostPages(host);
    offerThandiAsTeacher();
    const Json tasks = ok(Json::array({Json{{"ID", "1"}, {"title", "Chairs"}, {"status", "0"}}}));
    enum Then { Stays, SignedOut, OtherSchool, OtherSchoolPageShown };
    struct Case {
        bool add;         // a task added, else a task's toggle
        Json reply;       // the write's
        bool slowRead;    // the write answers at once, the tasks read after it is the slow step
        Then then;
        const char *said; // nullptr: nothing is said
    } cases[] = {
        {false, refused("Not yours"), false, Stays, "Error: The task was not updated"},
        {false, refused("Not yours"), false, SignedOut, nullptr},
        {false, refused("Not yours"), false, OtherSchool, nullptr},
        {false, refused("Not yours"), false, OtherSchoolPageShown, nullptr},
        {true, refused("Closed"), false, Stays, "Error: Failed to add task: the task was not saved"},
        {true, ok(Json::object()), false, Stays, "Success: Task added successfully!"},
        {true, ok(Json::object()), true, Stays, "Success: Task added successfully!"},
        {true, ok(Json::object()), false, SignedOut, nullptr},
        {true, ok(Json::object()), true, OtherSchool, nullptr},
        {true, ok(Json::object()), false, OtherSchoolPageShown, nullptr},
        {true, refused("Closed"), false, OtherSchoolPageShown, nullptr},
        {true, ok(Json::object()), true, OtherSchoolPageShown, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.add ? "add " : "toggle ") + (c.said ? c.said : "signed out or another school"));
        signIn();
        Navigator::instance().resetForTests();
        const QString action = c.add ? "addActivitiesTasks" : "completeActivitiesTasks";
        backend.reply("getActivitiesTasks", tasks);
        backend.delay("getActivitiesTasks", 0);
        backend.reply(action, c.reply);
        backend.delay(action, c.slowRead ? 0 : 300);
        const int readsBefore = backend.count("getActivitiesTasks");
        auto page = std::make_unique<ActEvents>();
        page->openTasks(ActivitiesModel::fromJson(event("12", "Gala", "2026-03-04 08:00:00", "2026-03-04 12:00:00")));
        const auto toggle = [] {
            QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return top ? top->findChild<QToolButton *>("taskToggle") : nullptr;
        };
        ASSERT_TRUE(testutil::waitUntil([&] { return toggle() != nullptr; }));
        // The last case's tasks show at once: the popup's own read may not have reached the school yet.
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getActivitiesTasks") == readsBefore + 1; }));
        const int sent = backend.count(action), reads = backend.count("getActivitiesTasks");
        if (c.slowRead)
            backend.delay("getActivitiesTasks", 300);
        if (c.add) {
            QWidget *dialog = openAddTaskDialog(*page, host);
            ASSERT_TRUE(dialog);
            fillChairsTask(dialog);
            dialog->findChild<KButton *>("addTask")->click();
        } else {
            toggle()->click();
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(action) == sent + 1; }));
        if (c.slowRead) {
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getActivitiesTasks") == reads + 1; }));
        }
        toaster.shown.clear();
        if (c.then != OtherSchoolPageShown)
            page.reset(); // Back: the page goes while the write (or the read after it) is out
        if (c.then == SignedOut)
            signIn(QStringLiteral("another-session"));
        if (c.then == OtherSchool || c.then == OtherSchoolPageShown)
            signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
        if (c.said) {
            EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().contains(c.said); })) << toastTexts().join('|').toStdString();
            ASSERT_TRUE(testutil::waitForAnswers()); // every notice the answer brought
            EXPECT_EQ(toastTexts().count(c.said), 1) << toastTexts().join('|').toStdString();
        } else {
            ASSERT_TRUE(testutil::waitForAnswers()); // the answer, come after the change
            EXPECT_FALSE(toastTexts().join('|').contains("ask")) << toastTexts().join('|').toStdString();
        }
    }
    Navigator::instance().resetForTests();
}

// The task pop-up opens before its tasks are read: sized then to "No tasks available.", it kept
// that height, so at 800x600 the tasks read in scrolled in a strip and "Add Subtask" was out of
// sight. It now takes the height the tasks need, within its share of the window.
TEST_F(ActivityPages, TheTaskPopupGrowsToTheTasksReadAfterItOpened) {
    using namespace pages_test_detail;
    QWidget host;
    showWithNavigator(host);
    host.resize(800, 600);
    Json tasks = Json::array();
    for (const char *id : {"1", "2"})
        tasks.push_back(Json{{"ID", id}, {"aID", "12"}, {"title", "Chairs"}, {"description", "Fifty chairs for the hall"}, {"status", "0"}});
    backend.reply("getActivitiesTasks", ok(tasks));
    backend.delay("getActivitiesTasks", 300);
    ActEvents page;
    page.openTasks(ActivitiesModel::fromJson(event("12", "Gala", "2026-03-04 08:00:00", "2026-03-04 12:00:00")));
    QWidget *popup = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        popup = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        return popup && popup->findChildren<QWidget *>("taskRow").size() == 2;
    }));
    auto *add = popup->findChild<KButton *>("addSubtask");
    ASSERT_TRUE(add);
    const auto wholeInSight = [](QWidget *w) { return w->isVisible() && w->visibleRegion().boundingRect().size() == w->size(); };
    EXPECT_TRUE(testutil::waitUntil([&] { return wholeInSight(add); })) << add->visibleRegion().boundingRect().height();
    for (QWidget *row : popup->findChildren<QWidget *>("taskRow"))
        EXPECT_TRUE(wholeInSight(row));
    EXPECT_LE(popup->height(), 480); // within 80 % of the window
    Navigator::instance().resetForTests();
}

// The event's task list builds only the rows whose task changed: each signal of the events
// controller (a read of the events, a step of a task's change) built every row again.
TEST_F(ActivityPages, TheTaskListBuildsOnlyTheRowsWhoseTaskChanged) {
    using namespace pages_test_detail;
    QWidget host;
    hostPages(host);
    const auto tasks = [](std::initializer_list<const char *> states) {
        Json list = Json::array();
        int id = 0;
        for (const char *state : states) {
            const std::string n = std::to_string(++id);
            list.push_back(Json{{"ID", n}, {"aID", "12"}, {"title", "Task " + n}, {"status", state}});
        }
        return ok(list);
    };
    backend.reply("getActivitiesTasks", tasks({"0", "0", "0"}));
    ActEvents page;
    page.openTasks(ActivitiesModel::fromJson(event("12", "Gala", "2026-03-04 08:00:00", "2026-03-04 12:00:00")));
    EventTaskList *list = nullptr;
    const auto toggles = [&] { // in the list's order
        QList<QToolButton *> out;
        for (int i = 0; i < list->layout()->count(); ++i)
            if (QWidget *row = list->layout()->itemAt(i)->widget(); row && row->objectName() == "taskRow")
                out << row->findChild<QToolButton *>("taskToggle");
        return out;
    };
    ASSERT_TRUE(testutil::waitUntil([&] {
        QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        list = top ? top->findChild<EventTaskList *>("taskList") : nullptr;
        return list && toggles().size() == 3;
    }));
    EXPECT_EQ(list->rowBuilds(), 3);
    const QList<QToolButton *> shown = toggles();
    const QList<QPointer<QToolButton>> before(shown.cbegin(), shown.cend());
    // Signals that change no task: the events read again, the controller's own update.
    backend.reply("getActivities", ok(Json::array({event("12", "Gala", "2026-03-04 08:00:00", "2026-03-04 12:00:00")})));
    await(events->fetchActivities());
    events->update();
    await(events->fetchActivitiesTask("12"));
    EXPECT_EQ(list->rowBuilds(), 3);
    // The second task done: its row alone is built again, the bar counts it.
    backend.reply("getActivitiesTasks", tasks({"0", "1", "0"}));
    await(events->fetchActivitiesTask("12"));
    EXPECT_EQ(list->rowBuilds(), 4);
    QList<QToolButton *> now = toggles();
    ASSERT_EQ(now.size(), 3);
    EXPECT_EQ(now[0], before[0].data());
    EXPECT_NE(now[1], before[1].data());
    EXPECT_EQ(now[2], before[2].data());
    EXPECT_EQ(now[1]->accessibleName(), "Mark task open Task 2");
    EXPECT_EQ(list->findChild<QProgressBar *>("taskProgress")->value(), 1);
    // A task gone takes its row with it; one added gets a row of its own, in Tab order before "Add Subtask".
    backend.reply("getActivitiesTasks", tasks({"0", "1"}));
    await(events->fetchActivitiesTask("12"));
    EXPECT_EQ(list->rowBuilds(), 4);
    EXPECT_EQ(toggles().size(), 2);
    backend.reply("getActivitiesTasks", tasks({"0", "1", "0", "0"}));
    await(events->fetchActivitiesTask("12"));
    EXPECT_EQ(list->rowBuilds(), 6);
    now = toggles();
    ASSERT_EQ(now.size(), 4);
    EXPECT_EQ(now[1]->nextInFocusChain(), now[2]);
    EXPECT_EQ(now[3]->nextInFocusChain(), list->parentWidget()->findChild<KButton *>("addSubtask"));
    EXPECT_EQ(list->findChild<QProgressBar *>("taskProgress")->maximum(), 4);
    Navigator::instance().resetForTests();
}

// A task gone from the event's list while the keyboard was on its toggle: the keyboard went to the
// first task's toggle, at the top of the list, wherever the task had stood. It goes to the next
// task's (the one before when it was the last), and to "Add Subtask" when none is left.
TEST_F(ActivityPages, TheKeyboardOnAGoneTasksToggleGoesToItsNeighbour) {
    using namespace pages_test_detail;
    QWidget host;
    hostPages(host);
    const auto tasks = [](std::initializer_list<int> ids) {
        Json list = Json::array();
        for (int id : ids)
            list.push_back(Json{{"ID", std::to_string(id)}, {"aID", "12"}, {"title", "Task " + std::to_string(id)}, {"status", "0"}});
        return ok(list);
    };
    struct Case {
        const char *name;
        int focused;                      // the task whose toggle has the keyboard
        std::initializer_list<int> after; // the tasks read next
        QString expected;                 // the toggle's task, or the button, that has it then
    };
    const QList<Case> cases{
        {"the last gone", 4, {1, 2, 3}, "Mark task done Task 3"},
        {"one in the middle gone", 2, {1, 3, 4}, "Mark task done Task 3"},
        {"it and the next gone", 2, {1, 4}, "Mark task done Task 4"},
        {"the first gone", 1, {2, 3, 4}, "Mark task done Task 2"},
        {"all gone", 3, {}, "addSubtask"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.reply("getActivitiesTasks", tasks({1, 2, 3, 4}));
        ActEvents page;
        page.openTasks(ActivitiesModel::fromJson(event("12", "Gala", "2026-03-04 08:00:00", "2026-03-04 12:00:00")));
        EventTaskList *list = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] {
            QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
            list = top ? top->findChild<EventTaskList *>("taskList") : nullptr;
            return list && list->findChildren<QToolButton *>("taskToggle").size() == 4;
        }));
        for (QToolButton *t : list->findChildren<QToolButton *>("taskToggle"))
            if (t->property(KeyboardKeeper::kKey).toString() == QString::number(c.focused))
                t->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(testutil::waitUntil([&] { return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == "taskToggle"; }));
        backend.reply("getActivitiesTasks", tasks(c.after));
        await(events->fetchActivitiesTask("12"));
        EXPECT_TRUE(testutil::waitUntil([&] {
            QWidget *f = QApplication::focusWidget();
            return f && (f->objectName() == "addSubtask" ? f->objectName() : f->accessibleName()) == c.expected;
        })) << (QApplication::focusWidget() ? QApplication::focusWidget()->accessibleName().toStdString() : "none");
        Navigator::instance().resetForTests();
        Navigator::instance().setHost(&host);
    }
}

// Choosing today's activity shows its place and time in the selection dialog: the dialog kept the
// height it opened at, so "Cancel" and "Start Scanning" were half scrolled out of sight.
TEST_F(ActivityPages, TheCheckInSelectionDialogGrowsWithTheChosenActivitysDetails) {
    QWidget host;
    showWithNavigator(host);
    Clock::setManual(QDateTime(QDate(2026, 3, 5), QTime(8, 0)));
    backend.reply("getActivities", ok(Json::array({pages_test_detail::event("1", "Rugby", "2026-03-05 07:00:00", "2026-03-05 10:00:00", "FIELD_A")})));
    for (const QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        host.resize(size);
        ActivityQRScannerPageV2 page;
        ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.todayActivities().size() == 1; }));
        page.showActivitySelectionDialog();
        QWidget *dialog = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] {
            dialog = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
            return dialog && dialog->findChild<KDropDown *>("activityDropDown");
        }));
        dialog->findChild<KDropDown *>("activityDropDown")->pick("Rugby");
        for (const char *name : {"cancelCheckIn", "startScanning", "chosenActivityDetails"}) {
            auto *w = dialog->findChild<QWidget *>(name);
            ASSERT_TRUE(w) << name;
            EXPECT_TRUE(testutil::waitUntil([w] { return w->isVisible() && w->visibleRegion().boundingRect().size() == w->size(); }))
                << name << " " << w->visibleRegion().boundingRect().height() << " of " << w->height();
        }
        Navigator::instance().resetForTests();
        Navigator::instance().setHost(&host);
    }
}

// A task toggled from the keyboard is built again with the tasks read back, and the keyboard goes
// to its new toggle (it went with the old one, and the next Space did nothing).
TEST_F(ActivityPages, TheKeyboardStaysOnATaskToggled) {
    using namespace pages_test_detail;
    QWidget host;
    host.resize(900, 700);
    host.show();
    QApplication::setActiveWindow(&host);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    Navigator::setAnimationsEnabled(false);
    Navigator::instance().setHost(&host);
    const auto tasks = [](const char *second) {
        return ok(Json::array({Json{{"ID", "1"}, {"title", "Chairs"}, {"status", "0"}}, Json{{"ID", "2"}, {"title", "Sound"}, {"status", second}}}));
    };
    backend.reply("getActivitiesTasks", tasks("0"));
    backend.reply("completeActivitiesTasks", ok(Json::object()));
    ActEvents page;
    page.openTasks(ActivitiesModel::fromJson(event("12", "Gala", "2026-03-04 08:00:00", "2026-03-04 12:00:00")));
    const auto sound = [] {
        QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        if (top)
            for (QToolButton *b : top->findChildren<QToolButton *>("taskToggle"))
                if (b->accessibleName().endsWith("Sound") && b->isVisible())
                    return b;
        return static_cast<QToolButton *>(nullptr);
    };
    ASSERT_TRUE(testutil::waitUntil([&] { return sound() != nullptr; }));
    QPointer<QToolButton> old = sound();
    old->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(testutil::waitUntil([&] { return old && old->hasFocus(); }));
    backend.reply("getActivitiesTasks", tasks("1"));
    QTest::keyClick(old, Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("completeActivitiesTasks") == 1 && sound() && sound() != old; }));
    EXPECT_TRUE(testutil::waitUntil([&] { return QApplication::focusWidget() && QApplication::focusWidget() == sound(); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : std::string("none"));
    EXPECT_EQ(sound()->accessibleName(), "Mark task open Sound");
    KPopup::closeTop();
}

// Each task's done/open toggle is said with its task's title, so moving by Tab a screen reader
// tells which task each one turns.
TEST_F(ActivityPages, TaskTogglesAreSaidWithTheirTask) {
    using namespace pages_test_detail;
    QWidget host;
    hostPages(host);
    backend.reply("getActivitiesTasks", ok(Json::array({Json{{"ID", "1"}, {"title", "Chairs"}, {"status", "1"}},
                                                        Json{{"ID", "2"}, {"title", "Sound"}, {"status", "0"}},
                                                        Json{{"ID", "3"}, {"status", "0"}}})));
    ActEvents page;
    page.openTasks(ActivitiesModel::fromJson(event("12", "Gala", "2026-03-04 08:00:00", "2026-03-04 12:00:00")));
    const auto names = [] {
        QStringList out;
        QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (top)
            for (QToolButton *b : top->findChildren<QToolButton *>("taskToggle"))
                out << b->accessibleName();
        return out;
    };
    EXPECT_TRUE(testutil::waitUntil([&] { return names().size() == 3; }));
    EXPECT_EQ(names(), (QStringList{"Mark task open Chairs", "Mark task done Sound", "Mark task done Untitled Task"}));
    KPopup::closeTop();
}

// A form or dialog whose write is confirmed after the user opened a dialog over it closes
// nothing: not that dialog, and not the form under it (it closes itself only while on top).
TEST_F(ActivityPages, AWriteConfirmedLateClosesNothingOpenedOverItsForm) {
    useRealNavigator();
    QWidget window;
    showNavigatorOn(window, 900, 700);
    Navigator &nav = Navigator::instance();
    offerThandiAsTeacher();
    const auto pushed = [&nav](QWidget *page) {
        fireAndForget(nav.push([page] { return page; }), "form");
        EXPECT_TRUE(testutil::waitUntil([&] { return nav.currentPage() == page; }));
        return page;
    };
    const auto typeInto = [](QWidget *in, const char *field, const char *text) {
        QTest::keyClicks(in->findChild<KTextField *>(field)->findChild<QLineEdit *>(), text);
    };
    struct Case {
        const char *name;
        QString action; // the write whose reply is on its way while the dialog opens
        Json reply;
        std::function<QWidget *()> start; // opens the form, starts the write; answers the form
        const char *done;                 // the toast that says the write was confirmed
    } cases[] = {
        {"activity type", rest("/activity-types"), ok(Json::object()),
         [&] {
             auto *page = pushed(new CreateActivityType());
             typeInto(page, "activityTypeName", "Hockey");
             page->findChild<KButton *>("createActivityTypeButton")->click();
             return page;
         },
         "Success: Activity Type addded successfully"},
        {"event", "addActivities", ok(Json::array()),
         [&] {
             auto *page = qobject_cast<ImprovedNewEvent *>(pushed(new ImprovedNewEvent()));
             typeInto(page, "eventName", "Gala");
             typeInto(page, "eventLocation", "gym");
             fireAndForget(page->saveEvent(), "save event");
             return page;
         },
         "Success: Event created successfully!"},
        {"task", "addActivitiesTasks", ok(Json::object()),
         [&]() -> QWidget * {
             auto *page = qobject_cast<ActEvents *>(pushed(new ActEvents()));
             fireAndForget(nav.showDialog(new QLabel("tasks")), "task popup"); // Add Task closes it first
             page->showAddTaskDialog("12");
             QWidget *dialog = nullptr;
             testutil::waitUntil([&] { return (dialog = nav.topWidget()->findChild<QWidget *>("addTaskDialog")) != nullptr; });
             if (!dialog)
                 return nullptr;
             dialog->findChild<QLineEdit *>("taskTitle")->setText("Chairs");
             dialog->findChild<QLineEdit *>("taskDescription")->setText("Fifty");
             dialog->findChild<KAutoComplete *>("taskTeacher")->chooseInline("Thandi Mokoena");
             dialog->findChild<KButton *>("addTask")->click();
             return dialog;
         },
         "Success: Task added successfully!"},
        {"ticket sale", "marketplace_admin_createProduct", ok(Json{{"id", 5}}),
         [&]() -> QWidget * {
             fireAndForget(CreateTicketDialog::open(ActivitiesModel::fromJson(Json{{"act_id", "1"}, {"name", "Gala"}})), "ticket");
             QWidget *dialog = nullptr;
             testutil::waitUntil([&] { return (dialog = nav.topWidget()->findChild<QWidget *>("createTicketDialog")) != nullptr; });
             if (!dialog)
                 return nullptr;
             typeInto(dialog, "ticketPrice", "25.50");
             typeInto(dialog, "ticketCount", "40");
             dialog->findChild<KButton *>("createTicket")->click();
             return dialog;
         },
         "Success: Ticket sale created successfully! Tickets are now available in the marketplace."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(nav.depth(), 1);
        toaster.shown.clear();
        backend.reply(c.action, c.reply);
        backend.hold(c.action); // confirmed only once a dialog is over the form
        const int sent = backend.count(c.action);
        QPointer<QWidget> form(c.start());
        ASSERT_TRUE(form);
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(c.action) == sent + 1; }));
        const int depth = nav.depth();
        auto *over = new QLabel("over");
        QPointer<QWidget> overShown(over);
        fireAndForget(nav.showDialog(over), "dialog over");
        ASSERT_TRUE(testutil::waitUntil([&] { return nav.topWidget() == over; }));
        backend.release(c.action);
        ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().contains(c.done); })) << toastTexts().join('|').toStdString();
        ASSERT_TRUE(testutil::settle());
        EXPECT_TRUE(overShown) << "the dialog over the form stays";
        EXPECT_TRUE(form) << "the form under it stays";
        EXPECT_EQ(nav.depth(), depth + 1);
        while (nav.depth() > 1)
            nav.back();
        ASSERT_TRUE(testutil::settle());
    }
}

// Two members or two teachers of one name are listed apart, and picking the second one takes the
// second record, not the first of that name.
TEST_F(ActivityPages, SameNamedMembersAndTeachersAreToldApart) {
    backend.reply("gymMembers", ok(Json::array({Json{{"ID", "5"}, {"FullName", "Sipho Dlamini"}, {"Email", "sipho@a.test"}},
                                                Json{{"ID", "6"}, {"FullName", "Anna Smit"}},
                                                Json{{"ID", "7"}, {"FullName", "Sipho Dlamini"}, {"Email", "sipho@b.test"}}})));
    const QStringList labels = await(gym->fetchGymMembers("s"));
    EXPECT_EQ(labels, (QStringList{"Sipho Dlamini · sipho@a.test", "Anna Smit", "Sipho Dlamini · sipho@b.test"}));
    backend.reply("gymMember", ok(Json{{"ID", "18"}, {"Status", "1"}}));
    AccessControlAdminPage members;
    await(members.pickMember(labels.at(2)));
    EXPECT_EQ(members.selectedUser().id, "7");

    QList<TeachersModel> teachers;
    for (const char *id : {"3001", "3002"}) {
        TeachersModel t;
        t.id = id;
        t.fullName = "Thandi Mokoena";
        teachers << t;
    }
    teachers[1].afkorting = "TMK";
    Di::find<ChannelController>().channelTeachers.set(teachers);
    backend.reply("addActivitiesTasks", ok(Json::object()));
    QWidget host;
    ActEvents page;
    QWidget *dialog = openAddTaskDialog(page, host);
    ASSERT_TRUE(dialog);
    auto *picker = dialog->findChild<KAutoComplete *>("taskTeacher");
    // One code is missing, so the two are told apart by their place.
    EXPECT_EQ(picker->inlineOptions("Thandi"), (QStringList{"Thandi Mokoena · 1 of 2", "Thandi Mokoena · 2 of 2"}));
    dialog->findChild<QLineEdit *>("taskTitle")->setText("Chairs");
    dialog->findChild<QLineEdit *>("taskDescription")->setText("Fifty");
    picker->chooseInline("Thandi Mokoena · 2 of 2");
    dialog->findChild<KButton *>("addTask")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addActivitiesTasks") == 1; }));
    EXPECT_EQ(backend.last("addActivitiesTasks")->field("tID"), "3002");
    Navigator::instance().resetForTests();
}

// The responsible teacher is the one the field shows when Add is pressed: a name picked and then
// cleared or typed over does not stay chosen behind the field's back.
TEST_F(ActivityPages, AddTaskSendsTheTeacherTheFieldShows) {
    QList<TeachersModel> teachers;
    for (const auto &[id, name] : {std::pair{"3001", "Thandi Mokoena"}, std::pair{"3002", "Sipho Dlamini"}}) {
        TeachersModel t;
        t.id = id;
        t.fullName = name;
        teachers << t;
    }
    Di::find<ChannelController>().channelTeachers.set(teachers);
    backend.reply("addActivitiesTasks", ok(Json::object()));
    struct Case {
        const char *typedAfterPick; // the field's text when Add is pressed
        const char *sentId;         // nullptr: nothing is sent
    };
    for (const Case &c : {Case{"", nullptr}, Case{"Thandi", nullptr}, Case{"Sipho Dlamini", "3002"},
                          Case{"Thandi Mokoena", "3001"}}) {
        toaster.shown.clear();
        const int before = backend.count("addActivitiesTasks");
        QWidget host;
        ActEvents page;
        QWidget *dialog = openAddTaskDialog(page, host);
        ASSERT_TRUE(dialog);
        fillChairsTask(dialog)->inlineEdit()->setText(QString::fromLatin1(c.typedAfterPick));
        dialog->findChild<KButton *>("addTask")->click();
        if (c.sentId) {
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addActivitiesTasks") == before + 1; })) << c.typedAfterPick;
            EXPECT_EQ(backend.last("addActivitiesTasks")->field("tID"), c.sentId) << c.typedAfterPick;
        } else {
            ASSERT_TRUE(testutil::settle());
            EXPECT_EQ(backend.count("addActivitiesTasks"), before) << c.typedAfterPick;
            EXPECT_TRUE(toastTexts().join('|').contains("responsible teacher")) << c.typedAfterPick;
            EXPECT_TRUE(Navigator::instance().isOverlayOpen()) << c.typedAfterPick;
        }
        Navigator::instance().resetForTests();
    }
}

// The activity type is the one the type field shows: a type picked and then cleared or typed over
// is not the new activity's type behind the field's back.
TEST_F(ActivityPages, CreateActivityUsesOnlyTheTypeTheFieldShows) {
    ActivityType rugby;
    rugby.actTypeId = 1;
    rugby.actTypeName = "Rugby";
    backend.reply(rest("/activities"), ok(Json::object()), 201);
    // The text typed over the pick; nullptr leaves the pick as it is.
    for (const char *typed : {"", "Hockey", "Rugbyy", static_cast<const char *>(nullptr)}) {
        SCOPED_TRACE(typed ? typed : "(untouched)");
        scheduling->foundActivityTypes.set({rugby});
        const int before = backend.count(rest("/activities"));
        CreateActivity create;
        QLineEdit *type = create.findChild<FixedAutoComplete *>("activityTypeSearch")->findChild<QLineEdit *>();
        ASSERT_TRUE(type);
        pages_test_detail::pickThenTypeOver(type, "Rugby", [&] { create.chooseType("Rugby"); }, typed);
        QTest::keyClicks(create.findChild<KTextField *>("activityName")->findChild<QLineEdit *>(), "U16 A");
        const bool kept = !typed;
        EXPECT_EQ(create.chosenType().actTypeId.has_value(), kept);
        EXPECT_EQ(await(create.create()), kept);
        EXPECT_EQ(backend.count(rest("/activities")), before + (kept ? 1 : 0));
    }
}

// Create Activity with a name but no type picked: the Whoops dialog's line is the type's, and the
// type's search field (not a hidden stand-in, which left the keyboard on Create) takes the keyboard
// once the dialog closes and says why; with the name missing too, the name's field takes it.
TEST_F(ActivityPages, CreateActivityWithoutAPickedTypeGivesTheTypeFieldTheKeyboard) {
    QWidget host;
    showWithNavigator(host);
    Navigator &nav = Navigator::instance();
    struct Case {
        const char *name;      // typed into the activity's name
        const char *typed;     // typed into the type's search, never picked
        const char *refused;   // the field that takes the keyboard
        const char *why;
    } cases[] = {
        {"U16 A", "", "activityTypeSearch", "Please enter 'Activity'"},
        {"U16 A", "Rugb", "activityTypeSearch", "Please enter 'Activity'"},
        {"", "Rugb", "activityName", "Please enter 'Name'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.typed);
        auto *page = new CreateActivity();
        fireAndForget(nav.push([page] { return page; }), "form");
        ASSERT_TRUE(testutil::waitUntil([&] { return nav.currentPage() == page; }));
        QTest::keyClicks(page->findChild<KTextField *>("activityName")->findChild<QLineEdit *>(), c.name);
        QLineEdit *type = page->findChild<FixedAutoComplete *>("activityTypeSearch")->findChild<QLineEdit *>();
        QTest::keyClicks(type, c.typed);
        auto *create = page->findChild<KButton *>("createActivityButton");
        create->setFocus();
        EXPECT_FALSE(await(page->create()));
        ASSERT_TRUE(FormChecks::openDialog());
        FormChecks::closeDialog();
        QWidget *refused = page->findChild<QWidget *>(c.refused);
        ASSERT_TRUE(testutil::waitUntil([&] { return !FormChecks::openDialog(); }));
        QWidget *focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        EXPECT_TRUE(refused->isAncestorOf(focus)) << focus->objectName().toStdString();
        EXPECT_EQ(focus->accessibleDescription(), c.why);
        EXPECT_EQ(backend.count(rest("/activities")), 0);
        nav.resetForTests();
        Navigator::instance().setHost(&host);
    }
}

// The booking dialog books the activity its field shows: one picked and then cleared or typed over
// is no longer reserved behind the field's back.
TEST_F(ActivityPages, TheBookingDialogReservesOnlyTheActivityTheFieldShows) {
    bookAtFieldA();
    Activity rugby;
    rugby.actId = 5;
    rugby.actName = "Rugby 16/o";
    // The text typed over the pick; nullptr leaves the pick as it is.
    for (const char *typed : {"", "Hockey", "Rugby 16/oo", static_cast<const char *>(nullptr)}) {
        SCOPED_TRACE(typed ? typed : "(untouched)");
        scheduling->activities.set({rugby});
        const int before = backend.count(rest("/activity-schedules"));
        AddActivityDialog dialog(QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
        QLineEdit *name = dialog.findChild<FixedAutoComplete *>("activityNameSearch")->findChild<QLineEdit *>();
        ASSERT_TRUE(name);
        pages_test_detail::pickThenTypeOver(name, "Rugby 16/o", [&] { dialog.chooseActivity("Rugby 16/o"); }, typed);
        const bool kept = !typed;
        EXPECT_EQ(dialog.chosen().actId.has_value(), kept);
        EXPECT_EQ(dialog.reserveLabel(), kept ? "Reserve (Rugby 16/o)" : "Reserve");
        EXPECT_EQ(await(dialog.reserve()), kept);
        EXPECT_EQ(backend.count(rest("/activity-schedules")), before + (kept ? 1 : 0));
    }
}

// "Field Usage %" emptied booked the share last taken (100 % at first, the whole field) while the
// field showed none; Reserve now asks for the share, and a share typed again books that.
TEST_F(ActivityPages, AnEmptiedFieldUsageBooksNothing) {
    bookAtFieldA();
    scheduling->locationUsage.set(100);
    Activity rugby;
    rugby.actId = 5;
    rugby.actName = "Rugby 16/o";
    scheduling->activities.set({rugby});
    AddActivityDialog dialog(QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
    dialog.chooseActivity("Rugby 16/o");
    auto *usage = dialog.findChild<QLineEdit *>("fieldUsage");
    ASSERT_TRUE(usage);
    usage->selectAll();
    QTest::keyClick(usage, Qt::Key_Backspace);
    ASSERT_TRUE(usage->text().isEmpty());
    EXPECT_FALSE(await(dialog.reserve()));
    EXPECT_EQ(backend.count(rest("/activity-schedules")), 0);
    EXPECT_TRUE(toastTexts().join('|').contains("Please enter the amount in % of the field this activity would use"))
        << toastTexts().join('|').toStdString();
    QTest::keyClicks(usage, "40");
    EXPECT_TRUE(await(dialog.reserve()));
    const auto sent = backend.last(rest("/activity-schedules"));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->field("location_usage"), "40");
}

TEST_F(ActivityPages, ScanNfcIsOfferedOnlyWithAReader) {
    for (bool present : {true, false}) {
        Plugins::registerPlugin<INfc>(std::make_shared<pages_test_detail::Reader>(present));
        backend.reply("getActivities", ok(Json::array()));
        ActAttendance page;
        await(page.checkNfc());
        EXPECT_EQ(page.nfcAvailable(), present);
        EXPECT_EQ(page.findChild<KButton *>("scanNfc")->isVisibleTo(&page), present);
        // Without a chosen activity neither road opens anything.
        await(page.scanQr());
        EXPECT_TRUE(toastTexts().join('|').contains("Please select an activity"));
    }
}

// A scan pressed before an activity was chosen said "Please select an activity" in the message bar
// only, with the keyboard left on the scan button: the activities' box takes it and says why.
TEST_F(ActivityPages, AScanWithoutAnActivitySendsTheKeyboardToTheActivities) {
    using namespace pages_test_detail;
    backend.reply("getActivities", ok(Json::array({event("5", "Gala", "2026-03-04 08:00:00", "2026-03-04 12:00:00")})));
    QWidget host;
    hostPages(host);
    auto *page = new ActAttendance;
    fireAndForget(Navigator::instance().push([page] { return page; }), "attendance");
    host.activateWindow();
    KAutoComplete *picker = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (picker = page->findChild<KAutoComplete *>("attendanceActivities")) && picker->isVisible(); }));
    QWidget *scan = page->findChild<QWidget *>("scanQr");
    ASSERT_TRUE(scan);
    scan->setFocus();
    await(page->scanQr());
    EXPECT_TRUE(toastTexts().join('|').contains("Please select an activity"));
    auto *line = picker->findChild<QLineEdit *>();
    ASSERT_TRUE(line);
    EXPECT_EQ(host.focusWidget(), line);
    EXPECT_EQ(line->accessibleDescription(), "Please select an activity");
    Navigator::instance().resetForTests();
}

TEST_F(ActivityPages, AttendanceForgetsTheLastSchoolsEventsAndTheirLateReplyAtASwitchOrSignOut) {
    using namespace pages_test_detail;
    struct Case {
        const char *name;
        std::function<void()> leave;
    } cases[] = {
        {"school switch",
         [] {
             auto &channels = Di::find<ChannelController>();
             ChannelsModel next = channels.selectedChannel.get();
             next.ChannelID = next.ChannelID == QLatin1String("602") ? QStringLiteral("603") : QStringLiteral("602");
             channels.selectedChannel.set(next);
         }},
        {"sign-out", [] { Di::find<UserController>().clearLoginData(); }},
    };
    for (const Case &c : cases) {
        toaster.shown.clear();
        backend.delay("getActivities", 0);
        backend.reply("getActivities", ok(Json::array({event("5", "Gala", "2026-03-04 08:00:00", "2026-03-04 12:00:00")})));
        backend.reply("getActivitiesTasks", ok(Json::array({Json{{"ID", "1"}, {"status", "1"}}})));
        await(events->fetchActivitiesTask("5"));
        ActAttendance page;
        ASSERT_TRUE(testutil::waitUntil([&] { return page.chooseActivity("Gala"); })) << c.name;
        ASSERT_EQ(page.selected()->actId, "5") << c.name;
        // The events asked for again, answered after leaving.
        backend.clearRequests();
        backend.delay("getActivities", 300);
        auto late = events->fetchActivities();
        ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("getActivities") == 1; })) << c.name;
        c.leave();
        auto nothingLeft = [&] {
            EXPECT_TRUE(events->activityList.get().isEmpty()) << c.name;
            EXPECT_TRUE(events->activityTasks.get().isEmpty()) << c.name;
            EXPECT_FALSE(page.selected().has_value()) << c.name;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_FALSE(page.findChild<KAutoComplete *>("attendanceActivities")) << c.name;
            EXPECT_TRUE(page.findChild<QLabel *>("noActivitiesNotice")) << c.name;
        };
        nothingLeft();
        // A scan before the next school's events arrive records nothing.
        await(page.scanQr());
        EXPECT_TRUE(toastTexts().join('|').contains("Please select an activity")) << c.name;
        EXPECT_EQ(await(std::move(late)), QStringList{QString()}) << c.name;
        nothingLeft();
        EXPECT_EQ(backend.count("actAddAttendance"), 0) << c.name;
    }
}

TEST_F(ActivityPages, AttendanceSaysWhenTheEventsCouldNotBeRead) {
    using namespace pages_test_detail;
    backend.reply("getActivities", refused(""));
    ActAttendance page;
    ASSERT_TRUE(testutil::waitUntil([&] { return page.findChild<QLabel *>("activitiesLoadFailed") != nullptr; }));
    // Not "create events first": the school may well have events.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page.findChild<QLabel *>("noActivitiesNotice"));
    backend.reply("getActivities", ok(Json::array({event("5", "Gala", "2026-03-04 08:00:00", "2026-03-04 12:00:00")})));
    page.findChild<QToolButton *>("refreshActivities")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.chooseActivity("Gala"); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page.findChild<QLabel *>("activitiesLoadFailed"));
    // A school without events still says so.
    backend.reply("getActivities", ok(Json::array()));
    page.findChild<QToolButton *>("refreshActivities")->click();
    ASSERT_TRUE(testutil::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return page.findChild<QLabel *>("noActivitiesNotice") != nullptr;
    }));
    EXPECT_FALSE(page.findChild<QLabel *>("activitiesLoadFailed"));
}

// The attendance page built its whole event drop-down again at every signal of the events
// controller: with a school's 2,000 events each change of the tasks held the window and dropped
// the drop-down the user had open. It is built again only when the events offered change.
TEST_F(ActivityPages, AttendanceBuildsItsEventsAgainOnlyWhenTheyChange) {
    auto eventsOf = [](int count, int skip) {
        Json list = Json::array();
        for (int i = 1; i <= count; ++i)
            if (i != skip) {
                const QByteArray id = QByteArray::number(i);
                const QByteArray name = "Event " + id;
                list.push_back(pages_test_detail::event(id.constData(), name.constData(), "2026-03-04 08:00:00", "2026-03-04 12:00:00"));
            }
        return list;
    };
    backend.reply("getActivities", ok(eventsOf(2000, 0)));
    ActAttendance page;
    ASSERT_TRUE(testutil::waitUntil([&] { return page.chooseActivity("Event 7"); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QPointer<KAutoComplete> picker = page.findChild<KAutoComplete *>("attendanceActivities");
    ASSERT_TRUE(picker);
    const int builds = page.buildCount();
    struct Case {
        const char *name;
        std::function<void()> change;
        int rebuilds;
    } cases[] = {
        {"tasks read", [this] {
             backend.reply("getActivitiesTasks", ok(Json::array({Json{{"ID", "1"}, {"status", "1"}}})));
             await(events->fetchActivitiesTask("7"));
         }, 0},
        {"controller signal", [this] { events->notify(); }, 0},
        {"same events read again", [this] { await(events->fetchActivities()); }, 0},
        {"one event fewer", [&] {
             backend.reply("getActivities", ok(eventsOf(2000, 1999)));
             await(events->fetchActivities());
         }, 1},
    };
    int expected = builds;
    for (const Case &c : cases) {
        c.change();
        expected += c.rebuilds;
        EXPECT_EQ(page.buildCount(), expected) << c.name;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (c.rebuilds == 0) {
            EXPECT_TRUE(picker) << c.name << ": the drop-down was built again";
        }
        // The chosen event stays chosen while it is still offered.
        ASSERT_TRUE(page.selected()) << c.name;
        EXPECT_EQ(page.selected()->actId, "7") << c.name;
        ASSERT_TRUE(page.findChild<QLabel *>("selectedActivity")) << c.name;
        EXPECT_EQ(page.findChild<QLabel *>("selectedActivity")->text(), "Selected: Event 7") << c.name;
    }
}

TEST_F(ActivityPages, TodaysActivitiesFollowTheDates) {
    const QDateTime now(QDate(2026, 3, 5), QTime(12, 0));
    const QList<ActivitiesModel> events{
        ActivitiesModel::fromJson(pages_test_detail::event("1", "Yesterday to today", "2026-03-04 08:00:00", "2026-03-05 10:00:00")),
        ActivitiesModel::fromJson(pages_test_detail::event("2", "Across", "2026-03-02 08:00:00", "2026-03-07 10:00:00")),
        ActivitiesModel::fromJson(pages_test_detail::event("3", "Ended", "2026-03-03 08:00:00", "2026-03-04 10:00:00")),
        ActivitiesModel::fromJson(pages_test_detail::event("4", "Tomorrow", "2026-03-06 08:00:00", "2026-03-06 10:00:00")),
        ActivitiesModel::fromJson(pages_test_detail::event("5", "Old", "1999-03-06 08:00:00", "2026-03-05 10:00:00")),
        ActivitiesModel::fromJson(Json{{"act_id", "6"}, {"name", "Zero"}, {"date_start", "0000-00-00"}}),
    };
    auto ids = [](const QList<ActivitiesModel> &l) {
        QStringList out;
        for (const auto &e : l)
            out << e.actId;
        return out;
    };
    EXPECT_EQ(ids(ActivityCheckIn::todayActivities(events, now, true)), (QStringList{"1", "2"}));
    EXPECT_EQ(ids(ActivityCheckIn::todayActivities(events, now, false)), (QStringList{"1", "2", "5"}));
    EXPECT_EQ(ActivityCheckIn::countLine(1), "1 activity available today");
    EXPECT_EQ(ActivityCheckIn::countLine(2), "2 activities available today");
    EXPECT_TRUE(ActivityCheckIn::codeMatches(" gym ", ActivitiesModel::fromJson(Json{{"place", "GYM"}})));
    EXPECT_FALSE(ActivityCheckIn::codeMatches("HALL", ActivitiesModel::fromJson(Json{{"place", "GYM"}})));
}

// The venue sits inside the details line's markup; it is shown as written, never read as markup.
TEST_F(ActivityPages, TheCheckInDetailsShowTheVenueAsWritten) {
    Clock::setManual(QDateTime(QDate(2026, 3, 5), QTime(8, 0)));
    for (const char *place : {"Field <B>", "Hall <!-- x --> 2", "<b>Gym</b>"}) {
        SCOPED_TRACE(place);
        backend.reply("getActivities",
                      ok(Json::array({pages_test_detail::event("1", "Rugby", "2026-03-05 07:00:00", "2026-03-05 10:00:00", place)})));
        ActivityQRScannerPage page;
        ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading(); }));
        ASSERT_TRUE(page.chooseByName("Rugby"));
        auto *details = page.findChild<QLabel *>("selectedActivityDetails");
        ASSERT_TRUE(details);
        QTextDocument shown;
        shown.setHtml(details->text());
        EXPECT_TRUE(shown.toPlainText().startsWith(QStringLiteral("📍 ") + QString::fromUtf8(place) + QLatin1Char('\n')))
            << shown.toPlainText().toStdString();
    }
}

// While today's activities are read both check-in pages turn a ring over "Loading activities..."
// in their middle (they showed the words alone); the page's content takes its place once they are in.
TEST_F(ActivityPages, TheCheckInPagesTurnARingWhileTodaysActivitiesAreRead) {
    Clock::setManual(QDateTime(QDate(2026, 3, 5), QTime(8, 0)));
    backend.reply("getActivities", ok(Json::array({pages_test_detail::event("2", "Rugby", "2026-03-05 07:00:00", "2026-03-05 10:00:00", "FIELD")})));
    const struct {
        const char *name;
        std::function<ActivityCheckInBase *()> make;
    } cases[] = {{"check-in", [] { return new ActivityQRScannerPageV2; }}, {"scanner", [] { return new ActivityQRScannerPage; }}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.hold("getActivities"); // the read stays out until the ring is looked at, however slow the machine
        std::unique_ptr<ActivityCheckInBase> page(c.make());
        page->resize(700, 800);
        page->show();
        LoadingWidget *wait = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] { return (wait = page->findChild<LoadingWidget *>("checkInLoading")) && wait->isVisible(); }));
        EXPECT_EQ(wait->message(), "Loading activities...");
        auto *ring = wait->findChild<LoadingIndicator *>();
        ASSERT_TRUE(ring);
        EXPECT_TRUE(ring->isSpinning());
        EXPECT_NEAR(ring->mapTo(page.get(), ring->rect().center()).x(), page->width() / 2, 30);
        backend.release("getActivities");
        ASSERT_TRUE(testutil::waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !page->isLoading() && !page->findChild<QWidget *>("checkInLoading");
        }));
    }
}

// An activity that began on another day (or ends on one) is said with its days, not as running
// from (or to) that hour today: "March 4, 05:00 PM" for a camp that began yesterday evening.
TEST_F(ActivityPages, TheCheckInTimesOfAnotherDaySayTheirDay) {
    Clock::setManual(QDateTime(QDate(2026, 3, 5), QTime(8, 0)));
    backend.reply("getActivities", ok(Json::array({pages_test_detail::event("1", "Camp", "2026-03-04 17:00:00", "2026-03-06 10:00:00", "CAMP"),
                                                   pages_test_detail::event("2", "Rugby", "2026-03-05 07:00:00", "2026-03-05 10:00:00", "FIELD")})));
    struct Case {
        const char *name, *start, *span;
    } cases[] = {{"Camp", "March 4, 05:00 PM", "March 4, 05:00 PM - March 6, 10:00 AM"}, {"Rugby", "07:00 AM", "07:00 AM - 10:00 AM"}};
    ActivityQRScannerPage v1;
    ActivityQRScannerPageV2 v2;
    ASSERT_TRUE(testutil::waitUntil([&] { return !v1.isLoading() && !v2.isLoading() && v2.todayActivities().size() == 2; }));
    QWidget host;
    showWithNavigator(host);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(v1.chooseByName(c.name));
        QTextDocument shown;
        shown.setHtml(v1.findChild<QLabel *>("selectedActivityDetails")->text());
        EXPECT_TRUE(shown.toPlainText().endsWith(QStringLiteral("🕘 ") + QString::fromUtf8(c.start))) << shown.toPlainText().toStdString();
        v2.showActivitySelectionDialog();
        QWidget *top = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] {
            top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
            return top && top->findChild<KDropDown *>("activityDropDown");
        }));
        top->findChild<KDropDown *>("activityDropDown")->pick(QString::fromUtf8(c.name));
        shown.setHtml(top->findChild<QLabel *>("chosenActivityDetails")->text());
        EXPECT_TRUE(shown.toPlainText().endsWith(QStringLiteral("🕘 ") + QString::fromUtf8(c.span))) << shown.toPlainText().toStdString();
        KPopup::closeTop();
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    }
    Navigator::instance().resetForTests();
}

// While a tab's entries are read the calendar area turns a ring in its middle, read out as
// "Loading…" (it showed a grey line of text); the calendar takes its place once they are in.
TEST_F(ActivityPages, TheCalendarAreaTurnsARingWhileItsTabIsRead) {
    backend.reply("sports_getEvents", Json{{"success", true}, {"events", Json::array()}});
    backend.hold("sports_getEvents"); // out until the ring is looked at, however slow the machine
    backend.reply("/api_web/services/scoreboard/fixtures/list_fixtures.php", Json{{"success", true}, {"fixtures", Json::array()}});
    backend.reply("/api_web/services/scoreboard/games.php", Json{{"success", true}, {"games", Json::array()}});
    Di::find<UserController>().isLoggedIn.set(false); // the feed does not load on its own
    Di::putPermanent<NewsController>();
    TabbedCalendarView view([] {});
    view.resize(900, 700);
    view.show();
    auto *ring = view.findChild<LoadingIndicator *>("calendarLoading");
    ASSERT_TRUE(ring);
    ASSERT_TRUE(testutil::waitUntil([ring] { return ring->isVisible(); }));
    EXPECT_TRUE(ring->isSpinning());
    EXPECT_EQ(ring->accessibleName(), "Loading…");
    const QPoint middle = ring->mapTo(&view, ring->rect().center());
    EXPECT_NEAR(middle.x(), view.width() / 2, 30);
    backend.release("sports_getEvents");
    ASSERT_TRUE(testutil::waitUntil([&view] { return view.calendar()->isVisible(); }));
    EXPECT_FALSE(ring->isVisible());
}

// The school calendar's month boxes, and the boxes of its day and week grids, shaped (and cut)
// their lines again at every repaint: with a year of news (eight a day) each repaint of a month
// held the window about 15 ms, and of a week 18 ms, most of it in the news sign's colour glyph.
// Each line is laid out once and drawn again as laid out.
TEST_F(ActivityPages, TheSchoolCalendarLaysOutItsLinesOnce) {
    backend.reply("sports_getEvents", Json{{"success", true}, {"events", Json::array()}});
    backend.reply("/api_web/services/scoreboard/fixtures/list_fixtures.php", Json{{"success", true}, {"fixtures", Json::array()}});
    backend.reply("/api_web/services/scoreboard/games.php", Json{{"success", true}, {"games", Json::array()}});
    Di::find<UserController>().isLoggedIn.set(false); // the feed does not load on its own
    auto &news = Di::putPermanent<NewsController>();
    QList<NewsModel> articles;
    const QDate today = Clock::now().date();
    for (int i = 0; i < 8 * 42; ++i) {
        NewsModel a;
        a.id = QStringLiteral("n%1").arg(i);
        a.title = QStringLiteral("School notice %1").arg(i);
        a.category = "2";
        a.publishingDate = QDateTime(today.addDays(i / 8 - 21), QTime(8 + i % 8, 0));
        articles << a;
    }
    news.gNewsChannels.set(articles);
    news.newsCategories.set({NewsCategory{2, "Events"}});
    int before = TabbedCalendarView::entryLabelsMade();
    TabbedCalendarView view([] {}); // in the month view
    view.resize(1000, 800);
    view.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return view.calendar()->entries().size() == articles.size(); }));
    for (CalendarViewMode mode : {CalendarViewMode::Month, CalendarViewMode::Week, CalendarViewMode::Day}) {
        SCOPED_TRACE(int(mode));
        if (mode != CalendarViewMode::Month)
            before = TabbedCalendarView::entryLabelsMade();
        view.setViewMode(mode);
        view.calendar()->repaint();
        const int made = TabbedCalendarView::entryLabelsMade() - before;
        EXPECT_GT(made, 0) << "no entry drawn";
        EXPECT_LE(made, int(articles.size()));
        for (int i = 0; i < 3; ++i)
            view.calendar()->repaint();
        EXPECT_EQ(TabbedCalendarView::entryLabelsMade() - before, made) << "a repaint laid the lines out again";
    }
}

TEST_F(ActivityPages, CalendarTabsLoadOnceAndSourcesFailAlone) {
    // Sport: events fail with HTML, fixtures answer, games fail with 500.
    backend.replyRaw("sports_getEvents", 200, "<html>oops</html>", "text/html");
    backend.reply("/api_web/services/scoreboard/fixtures/list_fixtures.php",
                  Json{{"success", true},
                       {"fixtures", Json::array({Json{{"id", 7}, {"sport", "Rugby"}, {"home_team_name", "A"}, {"away_team_name", "B"},
                                                      {"fixture_date", "2026-03-06 14:00:00"}, {"venue", "Field"}}})}});
    backend.replyRaw("/api_web/services/scoreboard/games.php", 500, "error", "text/plain");
    Di::find<UserController>().isLoggedIn.set(false); // the feed does not load on its own
    auto &news = Di::putPermanent<NewsController>();
    NewsModel article;
    article.id = "n1";
    article.title = "Open day";
    article.category = "2";
    article.publishingDate = QDateTime(QDate(2026, 3, 5), QTime(8, 0));
    article.expiresOn = article.publishingDate;
    news.gNewsChannels.set({article});
    news.newsCategories.set({NewsCategory{2, "Events"}});
    TabbedCalendarView view([] {});
    SchoolCalendarLoad *all = view.tabs()->loadFor(SchoolCalendarSources::Tab::All);
    ASSERT_TRUE(testutil::waitUntil([all] { return all->done; }));
    QStringList ids;
    for (const auto &e : all->entries)
        ids << e.id;
    EXPECT_EQ(ids, (QStringList{"n1", "sport_fixture_7"}));
    EXPECT_EQ(all->entries[0].subject, "📰 Open day");
    EXPECT_EQ(all->entries[1].notes, "Rugby • Field");
    EXPECT_EQ(backend.count("getParentLearnerNotesV3"), 0); // a teacher has no notes
    // Coming back to a tab or changing the view loads nothing again.
    view.setViewMode(CalendarViewMode::Day);
    view.selectTab(SchoolCalendarSources::Tab::Sport);
    view.selectTab(SchoolCalendarSources::Tab::All);
    EXPECT_EQ(view.tabs()->loadFor(SchoolCalendarSources::Tab::All), all);
    EXPECT_EQ(view.tabs()->loadsStarted(), 2);
    EXPECT_EQ(view.calendar()->entries().size(), 2);
}

// Choosing a tab again while its load was out added another listener to the load, so its reply
// was handled once for each choice. Only the last choice's listener is left: one the test adds
// between the choices hears the reply before the view has handled it, and the view handles it after.
TEST_F(ActivityPages, ATabChosenAgainWhileItLoadsHandlesItsReplyOnce) {
    backend.reply("sports_getEvents", Json{{"success", true}, {"events", Json::array()}});
    backend.delay("sports_getEvents", 300);
    backend.reply("/api_web/services/scoreboard/fixtures/list_fixtures.php",
                  Json{{"success", true},
                       {"fixtures", Json::array({Json{{"id", 7}, {"sport", "Rugby"}, {"home_team_name", "A"}, {"away_team_name", "B"},
                                                      {"fixture_date", "2026-03-06 14:00:00"}, {"venue", "Field"}}})}});
    backend.reply("/api_web/services/scoreboard/games.php", Json{{"success", true}, {"games", Json::array()}});
    Di::find<UserController>().isLoggedIn.set(false); // the feed does not load on its own
    Di::putPermanent<NewsController>();
    TabbedCalendarView view([] {}); // on All, its load out
    view.resize(900, 700);
    view.show();
    SchoolCalendarLoad *all = view.tabs()->loadFor(SchoolCalendarSources::Tab::All);
    ASSERT_FALSE(all->done);
    view.selectTab(SchoolCalendarSources::Tab::Culture);
    qsizetype shownWhenHeard = -1;
    QObject::connect(all, &SchoolCalendarLoad::finished, &view, [&] {
        shownWhenHeard = view.calendar()->entries().size();
        view.calendar()->setEntries({});
    });
    view.selectTab(SchoolCalendarSources::Tab::All);
    ASSERT_FALSE(all->done);
    ASSERT_TRUE(testutil::waitUntil([all] { return all->done; }));
    EXPECT_EQ(shownWhenHeard, 0) << "handled before the last choice's listener";
    EXPECT_EQ(view.calendar()->entries().size(), 1);
    EXPECT_TRUE(view.calendar()->isVisible());
    backend.delay("sports_getEvents", 0);
}

// A parent's calendar moved to another month reads that month's notes, and the reply still out for
// the month left never lands on the one shown; a day inside the month read asks nothing again.
TEST_F(ActivityPages, TheSchoolCalendarReadsTheNotesOfTheMonthShown) {
    Clock::setManual(QDateTime(QDate(2026, 3, 5), QTime(8, 0)));
    Home::isParent = true;
    const auto asTeacher = qScopeGuard([] { Home::isParent = false; });
    Di::find<UserController>().learnerRecord.set(LearnersModal::fromJson(Json{{"ID", "12"}}));
    const auto notes = [](const char *id, const char *due) {
        return StandInReply::json(ok(Json::array({Json{{"id", id}, {"title", "Test"}, {"category", "test"}, {"dueDate", due},
                                                       {"LID", "12"}, {"learnerFullName", "Zoe Steyn"}}})));
    };
    StandInReply march = notes("1", "2026-03-20");
    march.delayMs = 400;
    backend.replySequence("getParentLearnerNotesV3", {march, notes("2", "2026-04-14")});
    backend.reply("sports_getEvents", Json{{"success", true}, {"events", Json::array()}});
    backend.reply("/api_web/services/scoreboard/fixtures/list_fixtures.php", Json{{"success", true}, {"fixtures", Json::array()}});
    backend.reply("/api_web/services/scoreboard/games.php", Json{{"success", true}, {"games", Json::array()}});
    Di::find<UserController>().isLoggedIn.set(false); // the feed does not load on its own
    Di::putPermanent<NewsController>();
    TabbedCalendarView view([] {});
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getParentLearnerNotesV3") == 1; }));
    view.calendar()->controller()->forward(); // April, while March's notes are still out
    const auto shownIds = [&view] {
        QStringList ids;
        for (const CalendarEntry &e : view.calendar()->entries())
            ids << e.id;
        return ids;
    };
    EXPECT_TRUE(testutil::waitUntil([&] { return shownIds() == QStringList{"note_2_lid_12"}; })) << shownIds().join(',').toStdString();
    EXPECT_EQ(backend.last("getParentLearnerNotesV3")->field("date_from"), "2026-04-01");
    EXPECT_EQ(backend.last("getParentLearnerNotesV3")->field("date_to"), "2026-04-30");
    EXPECT_TRUE(testutil::waitForAnswers()); // March's reply is in by now
    EXPECT_EQ(shownIds(), QStringList{"note_2_lid_12"});
    view.setViewMode(CalendarViewMode::Day);
    EXPECT_EQ(backend.count("getParentLearnerNotesV3"), 2);
}

// Notes that could not be read are not a month without notes: the Academic tab says they could not
// be loaded (and reads them again when chosen again), the All tab says so over its sport.
TEST_F(ActivityPages, SchoolCalendarNotesThatCouldNotBeReadAreNotNoNotes) {
    Clock::setManual(QDateTime(QDate(2026, 3, 5), QTime(8, 0)));
    Home::isParent = true;
    const auto asTeacher = qScopeGuard([] { Home::isParent = false; });
    Di::find<UserController>().learnerRecord.set(LearnersModal::fromJson(Json{{"ID", "12"}}));
    backend.reply("getParentLearnerNotesV3", refused("Database error"));
    backend.reply("sports_getEvents", Json{{"success", true}, {"events", Json::array()}});
    backend.reply("/api_web/services/scoreboard/fixtures/list_fixtures.php",
                  Json{{"success", true},
                       {"fixtures", Json::array({Json{{"id", 7}, {"sport", "Rugby"}, {"home_team_name", "A"}, {"away_team_name", "B"},
                                                      {"fixture_date", "2026-03-06 14:00:00"}}})}});
    backend.reply("/api_web/services/scoreboard/games.php", Json{{"success", true}, {"games", Json::array()}});
    Di::find<UserController>().isLoggedIn.set(false); // the feed does not load on its own
    Di::putPermanent<NewsController>();
    TabbedCalendarView view([] {});
    SchoolCalendarLoad *all = view.tabs()->loadFor(SchoolCalendarSources::Tab::All);
    ASSERT_TRUE(testutil::waitUntil([all] { return all->done; }));
    ASSERT_EQ(all->entries.size(), 1);
    EXPECT_EQ(all->entries[0].id, "sport_fixture_7");
    EXPECT_TRUE(toastTexts().join('|').contains("The notes could not be loaded.")) << toastTexts().join('|').toStdString();

    auto *area = view.findChild<QStackedWidget *>();
    auto *error = view.findChild<QLabel *>("calendarError");
    view.selectTab(SchoolCalendarSources::Tab::Academic);
    EXPECT_TRUE(testutil::waitUntil([&] { return area->currentWidget() == error; }));
    EXPECT_EQ(error->text(), "Error loading calendar: The notes could not be loaded.");

    backend.reply("getParentLearnerNotesV3", ok(Json::array({Json{{"id", "1"}, {"title", "Test"}, {"category", "test"},
                                                                  {"dueDate", "2026-03-20"}, {"LID", "12"}}})));
    view.selectTab(SchoolCalendarSources::Tab::Culture);
    view.selectTab(SchoolCalendarSources::Tab::Academic);
    EXPECT_TRUE(testutil::waitUntil([&] { return area->currentWidget() == view.calendar() && view.calendar()->entries().size() == 1; }));
    // All, shown before without its notes, reads them again when chosen again: kept, it showed the
    // month without them once the message had gone, as if there were none.
    view.selectTab(SchoolCalendarSources::Tab::All);
    EXPECT_TRUE(testutil::waitUntil([&] { return area->currentWidget() == view.calendar() && view.calendar()->entries().size() == 2; }));
    EXPECT_EQ(backend.count("getParentLearnerNotesV3"), 4); // All, Academic twice, All again
}

// The event types' legend: every run of its text, the small grey explanations included, reads at
// 4.5:1 on the menu it opens in.
TEST_F(ActivityPages, CalendarLegendTextsRead) {
    TabbedCalendarView view([] {});
    view.resize(800, 600);
    view.show();
    QTest::mouseClick(view.findChild<QPushButton *>(QStringLiteral("calendarLegend")), Qt::LeftButton);
    QMenu *menu = view.findChild<QMenu *>();
    ASSERT_TRUE(menu);
    auto *box = menu->findChild<QLabel *>(QStringLiteral("calendarLegendBox"));
    ASSERT_TRUE(box);
    const QColor behind = menu->palette().color(QPalette::Window);
    QTextDocument doc;
    doc.setHtml(box->text());
    QStringList faint;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.hasProperty(QTextFormat::ForegroundBrush) && KitColors::contrastRatio(f.foreground().color(), behind) < 4.5)
                faint << it.fragment().text();
        }
    EXPECT_EQ(faint.join(QStringLiteral(" | ")).toStdString(), "");
    menu->close();
    EXPECT_EQ(testutil::faintTexts(&view).join(QStringLiteral(" | ")).toStdString(), ""); // the view buttons not chosen too
    SchoolCalendarLoad *all = view.tabs()->loadFor(SchoolCalendarSources::Tab::All);
    EXPECT_TRUE(testutil::waitUntil([all] { return all->done; })); // nothing of this view's left for the next test
}

// The school calendar's view and tab shown are its checked buttons, as a screen reader reads them:
// they told them apart by colour alone.
// The view and tab buttons of both calendars were exclusive groups: Tab reached the checked one of
// each row alone ("Month view", "All"), the others only by the arrows, which nothing told a screen
// reader's user; each is reached with Tab now, and pressing one still checks it alone.
TEST_F(ActivityPages, EveryCalendarViewAndTabButtonIsReachedWithTab) {
    backend.reply(rest("/activity/valid/schedules"), ok(Json::array()));
    TabbedCalendarView school([] {});
    CalendarComponent booking;
    // Each page with its rows of buttons, one checked at a time in each row.
    const QList<QPair<QWidget *, QList<QStringList>>> cases{
        {&school, {{"calendarModeDay", "calendarModeWeek", "calendarModeMonth", "calendarModeSchedule"},
                   {"calendarTabAll", "calendarTabAcademic", "calendarTabCulture", "calendarTabSport"}}},
        {&booking, {{"bookingViewDay", "bookingViewWeek"}}},
    };
    for (const auto &[page, rows] : cases) {
        SCOPED_TRACE(page->objectName().toStdString());
        page->resize(800, 600);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
        for (const QString &problem : testutil::accessibilityProblems(page))
            EXPECT_FALSE(problem.contains(QLatin1String("not reached with Tab"))) << problem.toStdString();
        for (const QStringList &row : rows)
            for (const QString &name : row) {
                auto *b = page->findChild<QPushButton *>(name);
                ASSERT_TRUE(b) << name.toStdString();
                EXPECT_TRUE(b->focusPolicy() & Qt::TabFocus) << name.toStdString();
                // Pressed, it is the one checked of its row; pressed again, it stays so.
                b->click();
                b->click();
                for (const QString &other : row)
                    EXPECT_EQ(page->findChild<QPushButton *>(other)->isChecked(), other == name)
                        << name.toStdString() << " pressed, " << other.toStdString();
            }
    }
    for (SchoolCalendarSources::Tab tab : {SchoolCalendarSources::Tab::All, SchoolCalendarSources::Tab::Academic,
                                           SchoolCalendarSources::Tab::Culture, SchoolCalendarSources::Tab::Sport}) {
        SchoolCalendarLoad *load = school.tabs()->loadFor(tab);
        EXPECT_TRUE(testutil::waitUntil([load] { return load->done; })); // nothing of this view's left for the next test
    }
}

TEST_F(ActivityPages, CalendarViewAndTabShownAreChecked) {
    TabbedCalendarView view([] {});
    const auto checked = [&view](const char *name) {
        auto *b = view.findChild<QPushButton *>(QString::fromLatin1(name));
        EXPECT_TRUE(b && b->isCheckable()) << name;
        return b && b->isChecked();
    };
    const auto press = [&view](const char *name) { view.findChild<QPushButton *>(QString::fromLatin1(name))->click(); };
    EXPECT_TRUE(checked("calendarModeMonth"));
    EXPECT_FALSE(checked("calendarModeDay"));
    EXPECT_TRUE(checked("calendarTabAll"));
    EXPECT_FALSE(checked("calendarTabSport"));
    press("calendarModeDay");
    press("calendarTabSport");
    press("calendarTabSport"); // the tab shown pressed again stays shown
    EXPECT_TRUE(checked("calendarModeDay"));
    EXPECT_FALSE(checked("calendarModeMonth"));
    EXPECT_TRUE(checked("calendarTabSport"));
    EXPECT_FALSE(checked("calendarTabAll"));
    for (SchoolCalendarLoad *load : {view.tabs()->loadFor(SchoolCalendarSources::Tab::All), view.tabs()->loadFor(SchoolCalendarSources::Tab::Sport)})
        EXPECT_TRUE(testutil::waitUntil([load] { return load->done; })); // nothing of this view's left for the next test
}

// The school calendar's tab chips are pills of 16-px corners: a chip whose sign's glyph came out
// lower ("📅 All", "📰 Culture") was under 32 px tall and drawn as a plain square button, as though
// it were another kind of control, and stood off the others' line.
TEST_F(ActivityPages, CalendarTabChipsAreOnePillHeightOnOneLine) {
    TabbedCalendarView view([] {});
    view.resize(800, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const auto *all = view.findChild<QPushButton *>(QStringLiteral("calendarTabAll"));
    ASSERT_TRUE(all);
    for (const char *name : {"calendarTabAll", "calendarTabAcademic", "calendarTabCulture", "calendarTabSport"}) {
        const auto *chip = view.findChild<QPushButton *>(QString::fromLatin1(name));
        ASSERT_TRUE(chip) << name;
        EXPECT_GE(chip->height(), 32) << name;
        EXPECT_EQ(chip->geometry().top(), all->geometry().top()) << name;
        EXPECT_EQ(chip->height(), all->height()) << name;
    }
    for (SchoolCalendarSources::Tab tab : {SchoolCalendarSources::Tab::All})
        EXPECT_TRUE(testutil::waitUntil([load = view.tabs()->loadFor(tab)] { return load->done; })); // nothing of this view's left for the next test
}

TEST_F(ActivityPages, CalendarEntryRules) {
    using namespace SchoolCalendarSources;
    const auto paused = gameEntry(Json{{"id", 3}, {"sport", "Hockey"}, {"home_team", "A"}, {"away_team", "B"}, {"status", "paused"},
                                       {"match_date", "2026-03-05 10:00:00"}});
    ASSERT_TRUE(paused);
    EXPECT_EQ(paused->subject, "🔴 A vs B");
    // Each kind's sign is drawn once before the subject, whether the reader put it there or not.
    const Json fixture{{"id", 7}, {"home_team_name", "A"}, {"away_team_name", "B"}, {"fixture_date", "2026-03-06 14:00:00"}};
    const Json event{{"id", 1}, {"event_name", "Festival"}, {"sport", "rugby"}, {"start_date", "2026-03-10"}, {"end_date", "2026-03-10"}};
    CalendarEntry bare;
    bare.id = QStringLiteral("note_5_lid_12");
    bare.subject = QStringLiteral("Essay");
    const std::pair<CalendarEntry, QString> lines[] = {
        {TabbedCalendarView::toEntry(fixtureEntry(fixture)), QStringLiteral("🏟️ A vs B")},
        {TabbedCalendarView::toEntry(sportEventEntry(event)), QStringLiteral("🏆 Festival (Rugby)")},
        {TabbedCalendarView::toEntry(*paused), QStringLiteral("🔴 A vs B")},
        {bare, QStringLiteral("📝 Essay")},
    };
    for (const auto &[entry, line] : lines)
        EXPECT_EQ(TabbedCalendarView::entryLine(entry).toStdString(), line.toStdString());
    EXPECT_EQ(paused->id, "sport_game_hockey_3");
    const auto done = gameEntry(Json{{"id", 4}, {"home_team", "A"}, {"status", "completed"}, {"match_date", "2026-03-05 10:00:00"}});
    EXPECT_EQ(done->subject, "✅ A (0-0)");
    EXPECT_EQ(done->notes, "Sport");
    EXPECT_FALSE(gameEntry(Json{{"id", 5}, {"match_date", "null"}, {"last_updated", ""}}));
    const SchoolCalendarEntry rugby = sportEventEntry(Json{{"id", 1}, {"event_name", "Festival"}, {"sport", "rugby"},
                                                           {"start_date", "2026-03-10"}, {"end_date", "2026-03-10"}});
    EXPECT_EQ(rugby.subject, "🏆 Festival (Rugby)");
    EXPECT_EQ(rugby.end, QDateTime(QDate(2026, 3, 10), QTime(23, 59)));
    // A fixture without a readable date sits at the program's clock.
    const QDateTime now(QDate(2019, 7, 1), QTime(9, 30));
    Clock::setManual(now);
    for (const Json &date : {Json("soon"), Json(), Json("0000-00-00 00:00:00")}) {
        const SchoolCalendarEntry fixture = fixtureEntry(Json{{"id", 8}, {"fixture_date", date}});
        EXPECT_EQ(fixture.start, now) << TypeUtil::textForm(date).toStdString();
        EXPECT_EQ(fixture.end, now.addSecs(2 * 3600));
    }
    LearnerNotesModel note;
    note.id = "9";
    note.title = "Essay";
    note.category = "Homework";
    note.dueDate = QDateTime(QDate(2026, 3, 6), QTime(0, 0));
    EXPECT_TRUE(noteEntry(note).id.endsWith("_lid_0"));
    EXPECT_TRUE(noteEntry(note).subject.endsWith("(Unknown)"));
    note.LID = "";
    EXPECT_TRUE(noteEntry(note).id.endsWith("_lid_"));
    note.LID = " ,15,16";
    EXPECT_TRUE(noteEntry(note).id.endsWith("_lid_15"));
    EXPECT_EQ(noteColor("EXAM"), 0xFFD32F2Fu);
    EXPECT_EQ(firstId(" , 12 ,15"), "12");
    EXPECT_EQ(rangeOf(QDate(2026, 3, 5), Range::Week), std::make_pair(QString("2026-03-02"), QString("2026-03-08")));
    EXPECT_EQ(rangeOf(QDate(2026, 2, 5), Range::Month), std::make_pair(QString("2026-02-01"), QString("2026-02-28")));
}

TEST_F(ActivityPages, NotesOfAParentUseTheFirstLearnerId) {
    backend.reply("getParentLearnerNotesV3", ok(Json::array({Json{{"id", "1"}, {"title", "Test"}, {"category", "test"},
                                                                  {"dueDate", "2026-03-06"}, {"LID", "12"}, {"learnerFullName", "Zoe Steyn"}}})));
    const QList<SchoolCalendarEntry> notes =
        await(SchoolCalendarSources::academicEntries(true, QStringLiteral("12,15"), QDate(2026, 3, 5), SchoolCalendarSources::Range::Day));
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].subject, "📝 Test (Zoe Steyn)");
    const auto sent = backend.last("getParentLearnerNotesV3");
    EXPECT_EQ(sent->field("LID"), "12");
    EXPECT_EQ(sent->field("date_from"), "2026-03-05");
}

// A note whose due date is missing or does not read was shown as due at this moment, a day long:
// a parent saw homework due today that had no date at all.
TEST_F(ActivityPages, SchoolCalendarNotesWithoutADueDateAreNotShownAsDueNow) {
    Clock::setManual(QDateTime(QDate(2026, 3, 5), QTime(9, 30)));
    const auto note = [](const char *id, Json due) {
        Json n{{"id", id}, {"title", "Essay"}, {"category", "homework"}, {"LID", "12"}};
        if (!due.is_null())
            n["dueDate"] = std::move(due);
        return n;
    };
    backend.reply("getParentLearnerNotesV3",
                  ok(Json::array({note("1", "2026-03-06"), note("2", Json()), note("3", "soon"), note("4", "")})));
    const QList<SchoolCalendarEntry> notes =
        await(SchoolCalendarSources::academicEntries(true, QStringLiteral("12"), QDate(2026, 3, 5), SchoolCalendarSources::Range::Month));
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].id, "note_1_lid_12");
    EXPECT_EQ(notes[0].start, QDateTime(QDate(2026, 3, 6), QTime(0, 0)));
}

// A fixture whose date is missing or does not read was shown as a match at this very moment, so a
// parent saw a fixture today that had no date at all; it is left out, and said on the console.
TEST_F(ActivityPages, SchoolCalendarFixturesWithoutADateAreNotShownAsNow) {
    Clock::setManual(QDateTime(QDate(2026, 3, 5), QTime(9, 30)));
    const auto fixture = [](int id, Json date) {
        Json f{{"id", id}, {"sport", "Rugby"}, {"home_team_name", "A"}, {"away_team_name", "B"}};
        if (!date.is_null())
            f["fixture_date"] = std::move(date);
        return f;
    };
    backend.reply("sports_getEvents", Json{{"success", true}, {"events", Json::array()}});
    backend.reply("/api_web/services/scoreboard/fixtures/list_fixtures.php",
                  Json{{"success", true},
                       {"fixtures", Json::array({fixture(7, "2026-03-06 14:00:00"), fixture(8, Json()), fixture(9, "soon"), fixture(10, "")})}});
    backend.reply("/api_web/services/scoreboard/games.php", Json{{"success", true}, {"games", Json::array()}});
    const QList<SchoolCalendarEntry> sport = await(SchoolCalendarSources::sportEntries(QStringLiteral("77"), {}));
    ASSERT_EQ(sport.size(), 1);
    EXPECT_EQ(sport[0].id, "sport_fixture_7");
    EXPECT_EQ(sport[0].start, QDateTime(QDate(2026, 3, 6), QTime(14, 0)));
    EXPECT_EQ(capture->lines().filter("Error fetching fixtures for calendar: ").size(), 3) << capture->lines().join('|').toStdString();
}

// A schedule until 00:00 (or past it) was a moment at its start: drawn as nothing and, on a tap at
// one of its evening hours, counted as no booking, so the slot was offered as free.
TEST_F(ActivityPages, AScheduleUntilMidnightOccupiesItsEveningHours) {
    struct Case {
        const char *from, *to;
        QDateTime end;
        QTime tapped; // an hour it occupies
    };
    const Case cases[] = {
        {"18:00:00", "00:00:00", QDateTime(QDate(2026, 3, 5), QTime(0, 0)), QTime(23, 0)},
        {"22:00:00", "01:30:00", QDateTime(QDate(2026, 3, 5), QTime(1, 30)), QTime(23, 0)},
        {"14:30:00", "16:00:00", QDateTime(QDate(2026, 3, 4), QTime(16, 0)), QTime(15, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.to);
        const std::optional<Meeting> m = Meeting::fromSchedule(ValidSchedule::fromJson(
            Json{{"activity_date", "2026-03-04"}, {"start_time", c.from}, {"end_time", c.to}, {"location_id", 3},
                 {"activity", Json{{"act_id", 1}, {"act_name", "Evening nets"}}}}));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->from.date(), QDate(2026, 3, 4));
        EXPECT_EQ(m->to, c.end);
        EXPECT_EQ(CalendarComponent::existingIn({*m}, QDateTime(QDate(2026, 3, 4), c.tapped)).size(), 1);
        const QList<CalendarEntry> drawn = CalendarComponent::entriesOf({*m});
        ASSERT_EQ(drawn.size(), 1);
        EXPECT_GT(drawn[0].start.secsTo(drawn[0].end), 3600);
    }
}

TEST_F(ActivityPages, BookingSlotsAndDialog) {
    auto meeting = [](QTime from, QTime to) {
        Meeting m;
        m.from = QDateTime(QDate(2026, 3, 4), from);
        m.to = QDateTime(QDate(2026, 3, 4), to);
        return m;
    };
    const QDateTime ten(QDate(2026, 3, 4), QTime(10, 0));
    EXPECT_EQ(CalendarComponent::existingIn({meeting(QTime(10, 30), QTime(11, 30))}, ten).size(), 1);
    EXPECT_TRUE(CalendarComponent::existingIn({meeting(QTime(9, 0), QTime(10, 0))}, ten).isEmpty());
    const QList<QDate> wednesdays = Following8Dates::getNextOccurrences(QDate(2026, 3, 4));
    ASSERT_EQ(wednesdays.size(), 8);
    EXPECT_EQ(wednesdays.last(), QDate(2026, 4, 22));

    // A fresh dialog has no chosen activity; an unknown name keeps "Reserve" disabled.
    Activity rugby;
    rugby.actId = 5;
    rugby.actName = "Rugby 16/o";
    scheduling->activities.set({rugby});
    AddActivityDialog first(ten);
    EXPECT_EQ(first.reserveLabel(), "Reserve");
    first.chooseActivity("Rugby 16/o");
    EXPECT_EQ(first.reserveLabel(), "Reserve (Rugby 16/o)");
    AddActivityDialog second(ten);
    EXPECT_EQ(second.reserveLabel(), "Reserve");
    second.chooseActivity("Soccer");
    EXPECT_EQ(second.reserveLabel(), "Reserve");
    EXPECT_FALSE(await(second.reserve()));
    EXPECT_EQ(backend.count(rest("/activity-schedules")), 0);
    // End time: an earlier hour is ignored.
    EXPECT_FALSE(first.pickEnd(QTime(10, 45)));
    EXPECT_TRUE(first.pickEnd(QTime(11, 5)));
    EXPECT_EQ(first.endTime(), QTime(11, 5));
    // A click on the End Time field opens its picker, as the button beside it does.
    KDatePickers::setTimePicker([](QTime) -> QCoro::Task<std::optional<QTime>> { co_return QTime(12, 30); });
    auto *endField = first.findChild<QLineEdit *>("End Time");
    ASSERT_TRUE(endField);
    QTest::mouseClick(endField, Qt::LeftButton);
    EXPECT_TRUE(testutil::waitUntil([&] { return first.endTime() == QTime(12, 30); }));
    EXPECT_EQ(endField->text(), "12:30");
    // Typed key by key, "150" is 1, 15, then refused: the field goes back to the 15 that "Reserve" books.
    auto *usage = first.findChild<QLineEdit *>("fieldUsage");
    ASSERT_TRUE(usage);
    usage->clear();
    QTest::keyClicks(usage, "150");
    EXPECT_EQ(scheduling->locationUsage.get(), 15);
    EXPECT_EQ(usage->text(), "15");
    first.setUsage("0");
    EXPECT_EQ(scheduling->locationUsage.get(), 0);
}

TEST_F(ActivityPages, AConfirmedBookingClosesOnlyItsOwnPopUp) {
    QWidget host;
    showWithNavigator(host);
    rugbyAtFieldA();
    backend.reply(rest("/activity-schedules"), ok(Json()));
    backend.reply(rest("/activity/valid/schedules"), ok(Json::array()));
    fireAndForget(Navigator::instance().push([] { return new QWidget; }), "below");
    auto *calendar = new CalendarComponent();
    fireAndForget(Navigator::instance().push([calendar] { return calendar; }), "calendar");
    ASSERT_TRUE(testutil::waitUntil([&] { return Navigator::instance().currentPage() == calendar; }));
    const int depth = Navigator::instance().depth();
    for (const bool escaped : {false, true}) {
        SCOPED_TRACE(escaped ? "Escape while out" : "left open");
        toaster.shown.clear();
        backend.clearRequests();
        backend.hold(rest("/activity-schedules")); // answered only after Escape, or with the pop-up left open
        AddActivityDialog *dialog = openBookingPopUp(calendar);
        ASSERT_TRUE(dialog);
        dialog->chooseActivity("Rugby 16/o");
        dialog->findChild<KButton *>("reserveActivity")->click();
        ASSERT_TRUE(testutil::waitUntil([this] { return backend.count(rest("/activity-schedules")) == 1; }));
        if (escaped) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            ASSERT_FALSE(Navigator::instance().isOverlayOpen());
        }
        backend.release(rest("/activity-schedules"));
        ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().contains("Success: Successfully Added"); }));
        EXPECT_FALSE(Navigator::instance().isOverlayOpen());
        EXPECT_EQ(Navigator::instance().currentPage(), calendar);
        EXPECT_EQ(Navigator::instance().depth(), depth);
    }
    Navigator::instance().resetForTests();
}

// A reservation answered with schedules under "conflicting_schedules", none of them marked, closed
// the booking pop-up without a word, as a booking made; it is not booked, and the pop-up stays.
TEST_F(ActivityPages, AReservationAnsweredWithUnmarkedClashesKeepsItsPopUp) {
    QWidget host;
    showWithNavigator(host);
    rugbyAtFieldA();
    const Json clash{{"act_sched_id", 8}, {"activity_date", "2026-03-04"}, {"start_time", "10:00:00"}, {"end_time", "11:00:00"},
                     {"location_id", 3}, {"activity", Json{{"act_id", 6}, {"act_name", "Hockey 1st"}}}};
    backend.reply(rest("/activity-schedules"), Json{{"success", true}, {"conflicting_schedules", Json::array({clash})}});
    backend.reply(rest("/activity/valid/schedules"), ok(Json::array()));
    auto *calendar = new CalendarComponent();
    fireAndForget(Navigator::instance().push([calendar] { return calendar; }), "calendar");
    ASSERT_TRUE(testutil::waitUntil([&] { return Navigator::instance().currentPage() == calendar; }));
    QPointer<AddActivityDialog> dialog = openBookingPopUp(calendar);
    ASSERT_TRUE(dialog);
    dialog->chooseActivity("Rugby 16/o");
    dialog->findChild<KButton *>("reserveActivity")->click();
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count(rest("/activity-schedules")) == 1; }));
    EXPECT_TRUE(testutil::waitUntil([this] {
        return toastTexts().join('|').contains("Unable to add the schedule: it clashes with other bookings at this location");
    })) << toastTexts().join('|').toStdString();
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_FALSE(toastTexts().contains("Success: Successfully Added"));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(Navigator::instance().isOverlayOpen());
    EXPECT_EQ(dialog->reserveLabel(), "Reserve (Rugby 16/o)"); // the choice kept for another try
    Navigator::instance().resetForTests();
}

// Escape dropped a field usage typed in the booking pop-up without a word. Untouched, or put back
// as it opened, it closes at once; typed in, it asks first, and Keep Editing keeps the usage.
TEST_F(ActivityPages, EscapeAsksBeforeATypedFieldUsageIsDropped) {
    QWidget host;
    showWithNavigator(host);
    host.activateWindow();
    rugbyAtFieldA();
    backend.reply(rest("/activity/valid/schedules"), ok(Json::array()));
    auto *calendar = new CalendarComponent();
    fireAndForget(Navigator::instance().push([calendar] { return calendar; }), "calendar");
    ASSERT_TRUE(testutil::waitUntil([&] { return Navigator::instance().currentPage() == calendar; }));
    const auto question = [] {
        QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        return top ? top->findChild<QWidget *>(QStringLiteral("discardChangesMessage")) : nullptr;
    };
    const struct {
        const char *name;
        const char *typed; // over the usage shown; nullptr: nothing typed
        bool asks;
    } cases[] = {{"untouched", nullptr, false}, {"typed and put back", "100", false}, {"a usage typed", "40", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<AddActivityDialog> dialog = openBookingPopUp(calendar);
        ASSERT_TRUE(dialog);
        auto *usage = dialog->findChild<QLineEdit *>("fieldUsage");
        ASSERT_TRUE(usage);
        ASSERT_EQ(usage->text(), "100");
        ASSERT_TRUE(testutil::giveKeyboard(usage));
        if (c.typed) {
            usage->selectAll();
            QTest::keyClick(usage, Qt::Key_Backspace);
            QTest::keyClicks(usage, QString::fromLatin1(c.typed));
        }
        QTest::keyClick(usage, Qt::Key_Escape);
        if (!c.asks) {
            EXPECT_TRUE(testutil::waitUntil([&] { return !Navigator::instance().isOverlayOpen(); }));
            EXPECT_FALSE(question());
            continue;
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return question() != nullptr; }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); // on the question: Keep Editing
        ASSERT_TRUE(testutil::waitUntil([&] { return !question(); }));
        ASSERT_TRUE(dialog);
        EXPECT_EQ(usage->text(), QString::fromLatin1(c.typed));
        Navigator::instance().backFrom(dialog);
        ASSERT_TRUE(testutil::waitUntil([&] { return !Navigator::instance().isOverlayOpen(); }));
    }
    Navigator::instance().resetForTests();
}

// Enter in the booking pop-up's field usage, its last field, did nothing; it reserves as Reserve
// does: nothing while no activity is chosen, else one booking for a quick second Enter.
TEST_F(ActivityPages, EnterInTheFieldUsageReservesOnceAnActivityIsChosen) {
    QWidget host;
    showWithNavigator(host);
    rugbyAtFieldA();
    backend.reply(rest("/activity-schedules"), Json{{"success", false}, {"message", "Closed"}});
    backend.reply(rest("/activity/valid/schedules"), ok(Json::array()));
    backend.delay(rest("/activity-schedules"), 300);
    auto *calendar = new CalendarComponent();
    fireAndForget(Navigator::instance().push([calendar] { return calendar; }), "calendar");
    ASSERT_TRUE(testutil::waitUntil([&] { return Navigator::instance().currentPage() == calendar; }));
    QPointer<AddActivityDialog> dialog = openBookingPopUp(calendar);
    ASSERT_TRUE(dialog);
    auto *usage = dialog->findChild<QLineEdit *>("fieldUsage");
    for (const char *chosen : {"", "Rugby 16/o"}) {
        SCOPED_TRACE(chosen);
        const int booked = *chosen ? 1 : 0;
        if (booked)
            dialog->chooseActivity(chosen);
        usage->setFocus(Qt::TabFocusReason);
        usage->selectAll();
        QTest::keyClicks(usage, "40");
        QTest::keyClick(usage, Qt::Key_Return);
        QTest::keyClick(usage, Qt::Key_Return);
        if (booked) {
            ASSERT_TRUE(testutil::waitUntil([this] { return backend.count(rest("/activity-schedules")) == 1; }));
        }
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(backend.count(rest("/activity-schedules")), booked);
        ASSERT_TRUE(dialog);
    }
    Navigator::instance().resetForTests();
}

TEST_F(ActivityPages, AnActivityFromTheLastHourEndsOnItsOwnDay) {
    LocationModel fieldA;
    fieldA.locId = 3;
    scheduling->selectedLocation.set(fieldA);
    backend.reply(rest("/activity-schedules"), ok(Json()));
    backend.reply(rest("/activity/valid/schedules"), ok(Json::array()));
    Activity rugby;
    rugby.actId = 5;
    rugby.actName = "Rugby 16/o";
    scheduling->activities.set({rugby});
    struct Case {
        QTime tapped;
        QTime end;
        const char *sentEnd; // "" when Reserve is refused
    } cases[] = {{QTime(22, 0), QTime(23, 0), "23:00:00"}, {QTime(23, 0), QTime(23, 59), "23:59:00"},
                 {QTime(23, 59), QTime(23, 59), ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tapped.toString().toStdString());
        backend.clearRequests();
        toaster.shown.clear();
        AddActivityDialog dialog(QDateTime(QDate(2026, 3, 4), c.tapped));
        EXPECT_EQ(dialog.endTime(), c.end);
        EXPECT_EQ(dialog.findChild<QLineEdit *>("End Time")->text(), c.end.toString("HH:mm"));
        dialog.chooseActivity("Rugby 16/o");
        const bool stored = await(dialog.reserve());
        if (*c.sentEnd) {
            EXPECT_TRUE(stored);
            ASSERT_EQ(backend.count(rest("/activity-schedules")), 1);
            EXPECT_EQ(backend.last(rest("/activity-schedules"))->field("end_time"), c.sentEnd);
        } else {
            EXPECT_FALSE(stored);
            EXPECT_EQ(backend.count(rest("/activity-schedules")), 0);
            EXPECT_EQ(toastTexts(), QStringList{"Error: End time must be after start time"});
        }
    }
}

TEST_F(ActivityPages, ActivityTypeScreenSendsEightDigitsAndStaysWhenRefused) {
    CreateActivityType page;
    EXPECT_EQ(page.colourText(), "FF443A49");
    page.changeColor(QColor::fromRgba(0x0A112233));
    EXPECT_EQ(page.colourText(), "0A112233");
    QTest::keyClicks(page.findChild<KTextField *>("activityTypeName")->findChild<QLineEdit *>(), "Hockey");
    backend.reply(rest("/activity-types"), refused("Exists"));
    EXPECT_FALSE(await(page.create()));
    EXPECT_TRUE(routes.isEmpty() || routes.last() != "back");
    EXPECT_EQ(backend.last(rest("/activity-types"))->field("act_color"), "0A112233");
}

TEST_F(ActivityPages, GymApplicationViewsAndEndDate) {
    Clock::setManual(QDateTime(QDate(2026, 1, 20), QTime(9, 0)));
    backend.reply("gymMember", refused("none"));
    backend.reply("gymPackages", ok(Json::array({Json{{"ID", "1"}, {"Description", "Monthly"}, {"Duration", "1"}, {"cost", "250"},
                                                      {"pdf_required", "Indemnity"}}})));
    backend.reply("gymVisits", ok(Json::array()));
    AccessControlPage page;
    ASSERT_TRUE(testutil::waitUntil([this] { return gym->packages.get().size() == 1; }));
    EXPECT_TRUE(testutil::waitUntil([&page] { return page.findChild<QWidget *>("gymApplyView") != nullptr; }));
    page.choosePackage("Monthly");
    page.setStartDate(QDate(2026, 1, 31));
    EXPECT_EQ(page.endDate(), QDate(2026, 2, 28));
    EXPECT_FALSE(page.formsComplete());
    EXPECT_FALSE(await(page.apply()));
    EXPECT_EQ(backend.count("applyMember"), 0);
    FormDataStorage::instance().store("Indemnity", QByteArray("%PDF-1.4 signed"));
    EXPECT_TRUE(page.formsComplete());
    // A refused application is named and nothing is uploaded.
    backend.reply("applyMember", refused("Package full"));
    EXPECT_FALSE(await(page.apply()));
    EXPECT_TRUE(toastTexts().join('|').contains("Package full"));
    EXPECT_EQ(backend.count("addPdfsToMember"), 0);
    // One that did not get through is said in the page's words, never with a proxy's page.
    backend.replyRaw("applyMember", 403, "<html><title>403 Forbidden</title></html>", "text/html");
    toaster.shown.clear();
    EXPECT_FALSE(await(page.apply()));
    EXPECT_EQ(toastTexts(), QStringList{"Error: The application was not accepted."});
    // Taken: the forms go up named after the membership; a refused upload is named.
    backend.reply("applyMember", ok(Json::array()));
    backend.reply("gymMember", ok(Json{{"ID", "31"}, {"Status", "0"}}));
    backend.reply("addPdfsToMember", refused("Too big"));
    EXPECT_FALSE(await(page.apply()));
    EXPECT_EQ(backend.last("addPdfsToMember")->field("name"), "Indemnity_31");
    EXPECT_TRUE(toastTexts().join('|').contains("These signed forms were not sent: Indemnity"));
    EXPECT_TRUE(testutil::waitUntil([&page] { return page.findChild<QWidget *>("gymPendingView") != nullptr; }));
}

// The gym page is built again only when what it shows changed: it was built again at each of the
// controller's signals (every read, a search of the gym desk), and the Apply button with it
// when an application came back refused, which built the whole application again.
TEST_F(ActivityPages, TheGymPageIsBuiltAgainOnlyWhenWhatItShowsChanged) {
    Clock::setManual(QDateTime(QDate(2026, 3, 20), QTime(9, 0)));
    backend.reply("gymMember", ok(Json{{"ID", "17"}, {"Status", "1"}}));
    Json visits = Json::array();
    for (int day = 1; day <= 19; ++day)
        visits.push_back(Json{{"ID", std::to_string(day)}, {"date_in", QDate(2026, 3, day).toString("yyyy-MM-dd").toStdString()}, {"time_in", "07:10"}});
    backend.reply("gymVisits", ok(visits));
    AccessControlPage page;
    const auto shownVisits = [&page] {
        auto *list = page.findChild<GymVisitsView *>("gymVisits");
        return list ? list->count() : 0;
    };
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("gymVisits") == 1 && shownVisits() == 19; }));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("gymMember") == 1 && gym->ownMemberRead(); }));
    const int built = page.buildCount();
    const Json month{{"pageIndex", 0}, {"month", "3"}, {"year", "2026"}};
    await(gym->fetchGymVisits(month));
    backend.reply("gymMembers", ok(Json::array({Json{{"ID", "5"}, {"FullName", "Sipho Dlamini"}}})));
    await(gym->searchGymMembers("Sip"));
    gym->update();
    EXPECT_EQ(page.buildCount(), built);
    visits.push_back(Json{{"ID", "20"}, {"date_in", "2026-03-20"}, {"time_in", "06:55"}});
    backend.reply("gymVisits", ok(visits));
    await(gym->fetchGymVisits(month));
    EXPECT_EQ(page.buildCount(), built + 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shownVisits(), 20);
}

// The visits are rows of one list, painted, not a rich-text label each: a member of many visits
// was slow to show. Each row says its date and time, and the list scrolls past its height.
TEST_F(ActivityPages, TheGymVisitsAreRowsOfOnePaintedList) {
    Clock::setManual(QDateTime(QDate(2026, 3, 20), QTime(9, 0)));
    backend.reply("gymMember", ok(Json{{"ID", "17"}, {"Status", "1"}}));
    Json visits = Json::array();
    for (int i = 0; i < 400; ++i)
        visits.push_back(Json{{"ID", std::to_string(i)}, {"date_in", "2026-03-02"}, {"time_in", "07:10"}});
    backend.reply("gymVisits", ok(visits));
    AccessControlPage page;
    page.resize(800, 900);
    page.show();
    GymVisitsView *list = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (list = page.findChild<GymVisitsView *>("gymVisits")) && list->count() == 400; }));
    EXPECT_TRUE(page.findChildren<QLabel *>("gymVisit").isEmpty());
    EXPECT_EQ(list->rowText(0), "Date: " + Formatters::formatDateV2(QDateTime(QDate(2026, 3, 2), QTime(0, 0))) + ", Time: 07:10");
    EXPECT_EQ(list->accessibleName(), "Recent Visits");
    testutil::drainEvents();
    EXPECT_LE(list->height(), GymVisitsView::kMaxHeight);
    EXPECT_TRUE(list->verticalScrollBar()->isVisible());
    const QRect first = list->visualRect(list->model()->index(0, 0));
    EXPECT_EQ(list->viewport()->grab().toImage().pixelColor(first.center().x(), first.center().y() - first.height() / 2 + 6), QColor(Qt::white));
}

// An application out and refused turns Apply busy and back on the same button: the rest of the
// application is not built again.
TEST_F(ActivityPages, ARefusedGymApplicationKeepsTheApplicationAsItWas) {
    Clock::setManual(QDateTime(QDate(2026, 1, 20), QTime(9, 0)));
    backend.reply("gymMember", refused("none"));
    backend.reply("gymPackages", ok(Json::array({Json{{"ID", "1"}, {"Description", "Monthly"}, {"Duration", "1"}, {"cost", "250"},
                                                      {"pdf_required", "Indemnity"}}})));
    backend.reply("gymVisits", ok(Json::array()));
    FormDataStorage::instance().store("Indemnity", QByteArray("%PDF-1.4 signed"));
    AccessControlPage page;
    ASSERT_TRUE(testutil::waitUntil([this] { return gym->packages.get().size() == 1; }));
    page.choosePackage("Monthly");
    page.setStartDate(QDate(2026, 1, 31));
    QPointer<KButton> apply = page.findChild<KButton *>("gymApply");
    ASSERT_TRUE(apply && apply->isEnabled());
    const int built = page.buildCount();
    backend.reply("applyMember", refused("Package full"));
    backend.hold("applyMember");
    auto applying = page.apply();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("applyMember") == 1; }));
    EXPECT_TRUE(apply->isBusy());
    gym->update();
    backend.release("applyMember");
    EXPECT_FALSE(await(std::move(applying)));
    EXPECT_EQ(page.buildCount(), built);
    EXPECT_EQ(page.findChild<KButton *>("gymApply"), apply.data());
    EXPECT_TRUE(apply->isEnabled());
    EXPECT_FALSE(apply->isBusy());
}

// The application view stands in its parts: a divider under the start date and package, and
// another between the signed forms and Apply, as the page lays them out.
TEST_F(ActivityPages, TheGymApplicationIsDividedUnderItsChoicesAndAboveApply) {
    Clock::setManual(QDateTime(QDate(2026, 1, 20), QTime(9, 0)));
    backend.reply("gymMember", refused("none"));
    backend.reply("gymPackages", ok(Json::array({Json{{"ID", "1"}, {"Description", "Monthly"}, {"Duration", "1"}, {"cost", "250"},
                                                      {"pdf_required", "Indemnity"}}})));
    backend.reply("gymVisits", ok(Json::array()));
    AccessControlPage page;
    ASSERT_TRUE(testutil::waitUntil([this] { return gym->packages.get().size() == 1; }));
    ASSERT_TRUE(testutil::waitUntil([&page] { return page.findChild<QWidget *>("gymApplyView") != nullptr; }));
    const auto view = [&page] { return page.findChild<QWidget *>("gymApplyView"); };
    const auto at = [&view](const char *name) {
        QWidget *w = view()->findChild<QWidget *>(name);
        return w ? view()->layout()->indexOf(w) : -1;
    };
    QList<QFrame *> rules = view()->findChildren<QFrame *>("gymApplyDivider");
    ASSERT_EQ(rules.size(), 1);
    EXPECT_EQ(view()->layout()->indexOf(rules[0]), 2); // under "Apply" and the row of start date and package
    page.choosePackage("Monthly");
    page.setStartDate(QDate(2026, 2, 2));
    rules = view()->findChildren<QFrame *>("gymApplyDivider");
    ASSERT_EQ(rules.size(), 2);
    const int under = view()->layout()->indexOf(rules[0]), above = view()->layout()->indexOf(rules[1]);
    EXPECT_EQ(under, 2);
    EXPECT_LT(under, at("gymCostsCard"));
    EXPECT_LT(at("gymForm_Indemnity"), above);
    EXPECT_EQ(above + 1, at("gymApply"));
}

// The application's start date shows its calendar mark at the field's end, and a click on the mark
// opens the date picker as a click on the field does.
TEST_F(ActivityPages, TheGymStartDateIsPickedFromTheCalendarMarkAtItsEnd) {
    Clock::setManual(QDateTime(QDate(2026, 1, 20), QTime(9, 0)));
    backend.reply("gymMember", refused("none"));
    backend.reply("gymPackages", ok(Json::array({Json{{"ID", "1"}, {"Description", "Monthly"}, {"Duration", "1"}, {"cost", "250"}}})));
    backend.reply("gymVisits", ok(Json::array()));
    AccessControlPage page;
    page.resize(700, 700);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    ASSERT_TRUE(testutil::waitUntil([&page] { return page.findChild<QWidget *>("gymApplyView") != nullptr; }));
    auto *field = page.findChild<KTextField *>("gymStartDate");
    ASSERT_TRUE(field);
    auto *mark = field->findChild<QWidget *>("gymStartDatePick");
    ASSERT_TRUE(mark);
    EXPECT_TRUE(mark->isVisible());
    EXPECT_EQ(mark->accessibleName(), "Pick the start date");
    EXPECT_GT(mark->mapTo(field, QPoint(0, 0)).x(), field->editor()->mapTo(field, QPoint(0, 0)).x()); // after the text
    const QWidget *prefix = field->findChild<QWidget *>("prefixIcon");
    EXPECT_TRUE(!prefix || !prefix->isVisible());
    pickDateTime(QDate(2026, 2, 2), QTime(0, 0));
    QTest::mouseClick(mark, Qt::LeftButton);
    const auto startShown = [&page] {
        auto *shown = page.findChild<KTextField *>("gymStartDate");
        auto *line = shown ? qobject_cast<QLineEdit *>(shown->editor()) : nullptr;
        return line ? line->text() : QString();
    };
    EXPECT_TRUE(testutil::waitUntil([&] { return startShown() == "2026-02-02"; })) << startShown().toStdString();
    ASSERT_TRUE(testutil::waitUntil([this] { return gym->packages.get().size() == 1; }));
    page.choosePackage("Monthly");
    EXPECT_EQ(page.endDate(), QDate(2026, 3, 2));
}

// A signed form whose upload got no reply in time may be with the gym: it is named apart from the
// forms that were refused, never as "not sent".
TEST_F(ActivityPages, AGymFormWithoutAReplyIsNotCalledNotSent) {
    Clock::setManual(QDateTime(QDate(2026, 1, 20), QTime(9, 0)));
    backend.reply("gymMember", refused("none"));
    backend.reply("gymPackages", ok(Json::array({Json{{"ID", "1"}, {"Description", "Monthly"}, {"Duration", "1"}, {"cost", "250"},
                                                      {"pdf_required", "Indemnity,Medical"}}})));
    backend.reply("gymVisits", ok(Json::array()));
    AccessControlPage page;
    ASSERT_TRUE(testutil::waitUntil([this] { return gym->packages.get().size() == 1; }));
    page.choosePackage("Monthly");
    page.setStartDate(QDate(2026, 1, 20));
    FormDataStorage::instance().store("Indemnity", QByteArray("%PDF-1.4 signed"));
    FormDataStorage::instance().store("Medical", QByteArray("%PDF-1.4 signed"));
    backend.reply("applyMember", ok(Json::array()));
    backend.reply("gymMember", ok(Json{{"ID", "31"}, {"Status", "0"}}));
    backend.replyWith("addPdfsToMember", [](const StandInRequest &r) {
        if (r.field("name") == "Medical_31")
            return StandInReply::json(refused("Too big"));
        StandInReply brokenOff = StandInReply::json(ok(Json::array()));
        brokenOff.truncate = true;
        return brokenOff;
    });
    EXPECT_FALSE(await(page.apply()));
    EXPECT_EQ(backend.count("addPdfsToMember"), 2);
    const QString shown = toastTexts().join('|');
    EXPECT_TRUE(shown.contains("No reply came in time: these signed forms may have been received: Indemnity.")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("These signed forms were not sent: Medical")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("not sent: Indemnity")) << shown.toStdString();
}

// Each request takes the school selected when it leaves: once the user moved to another school
// while the application was out, its membership read and uploads would reach that school's gym.
TEST_F(ActivityPages, AGymApplicationOvertakenByASchoolSwitchSendsNoForms) {
    Clock::setManual(QDateTime(QDate(2026, 1, 20), QTime(9, 0)));
    backend.reply("gymVisits", ok(Json::array()));
    backend.reply("applyMember", ok(Json::array()));
    backend.reply("addPdfsToMember", ok(Json::array()));
    auto &channels = Di::find<ChannelController>();
    const ChannelsModel first = channels.selectedChannel.get();
    for (const char *outWhenSwitched : {"applyMember", "gymMember"}) {
        SCOPED_TRACE(outWhenSwitched);
        channels.selectedChannel.set(first);
        gym->packages.set({});
        backend.reply("gymMember", refused("none"));
        backend.reply("gymPackages", ok(Json::array({Json{{"ID", "1"}, {"Description", "Monthly"}, {"Duration", "1"},
                                                          {"cost", "250"}, {"pdf_required", "Indemnity,Medical"}}})));
        AccessControlPage page;
        ASSERT_TRUE(testutil::waitUntil([this] { return gym->packages.get().size() == 1; }));
        page.choosePackage("Monthly");
        page.setStartDate(QDate(2026, 1, 31));
        FormDataStorage::instance().store("Indemnity", QByteArray("%PDF-1.4 signed"));
        FormDataStorage::instance().store("Medical", QByteArray("%PDF-1.4 signed"));
        ASSERT_TRUE(page.formsComplete());
        backend.reply("gymMember", ok(Json{{"ID", "31"}, {"Status", "0"}})); // the next school's membership
        backend.clearRequests();
        toaster.shown.clear();
        backend.hold(outWhenSwitched); // answered only after the switch
        auto applying = page.apply();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(outWhenSwitched) == 1; }));
        ChannelsModel next = first;
        next.ChannelID = QStringLiteral("78");
        channels.selectedChannel.set(next);
        backend.release(outWhenSwitched);
        EXPECT_FALSE(await(std::move(applying)));
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(backend.count("addPdfsToMember"), 0);
        EXPECT_TRUE(toastTexts().join('|').contains("These signed forms were not sent: Indemnity, Medical"));
    }
}

// Back pressed while a gym application is out lets it go on: its signed forms still go up once it
// is taken, and what became of it is said; nothing goes on, and nothing is said, once the session
// that sent it has ended.
TEST_F(ActivityPages, AGymApplicationLeftWhileOutStillSendsItsForms) {
    Clock::setManual(QDateTime(QDate(2026, 1, 20), QTime(9, 0)));
    backend.reply("gymVisits", ok(Json::array()));
    backend.reply("gymPackages", ok(Json::array({Json{{"ID", "1"}, {"Description", "Monthly"}, {"Duration", "1"}, {"cost", "250"},
                                                      {"pdf_required", "Indemnity,Medical"}}})));
    backend.reply("addPdfsToMember", ok(Json::array()));
    struct Case {
        Json reply;
        bool sessionEnds;
        int uploads;
        const char *said; // nullptr: nothing is said
    } cases[] = {
        {ok(Json::array()), false, 2, "Success: Your gym application was made."},
        // Said once: by the gateway when it has shown the reason, else by the page.
        {refused("Package full"), false, 0, "Error: Package full"},
        {Json{{"success", false}, {"message", "Package full"}}, false, 0, "Error: The application was not accepted: Package full"},
        {ok(Json::array()), true, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.said ? c.said : "session ended");
        signIn();
        gym->packages.set({});
        backend.reply("gymMember", refused("none"));
        auto *page = new AccessControlPage;
        QPointer<AccessControlPage> shown(page);
        ASSERT_TRUE(testutil::waitUntil([this] { return gym->packages.get().size() == 1; }));
        page->choosePackage("Monthly");
        page->setStartDate(QDate(2026, 1, 20));
        FormDataStorage::instance().store("Indemnity", QByteArray("%PDF-1.4 signed"));
        FormDataStorage::instance().store("Medical", QByteArray("%PDF-1.4 signed"));
        ASSERT_TRUE(page->formsComplete());
        backend.reply("gymMember", ok(Json{{"ID", "31"}, {"Status", "0"}}));
        backend.reply("applyMember", c.reply);
        backend.hold("applyMember"); // answered only once the page has gone (and the session, where it ends)
        backend.clearRequests();
        toaster.shown.clear();
        fireAndForget(page->apply(), "gym apply");
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("applyMember") == 1; }));
        delete page; // Back: the page goes while the application is out
        if (c.sessionEnds)
            signIn(QStringLiteral("another-session"));
        backend.release("applyMember");
        if (c.said) {
            EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().join('|').contains(c.said); })) << toastTexts().join('|').toStdString();
        }
        EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("addPdfsToMember") == c.uploads; }, testutil::scaledWaitMs(2000)));
        ASSERT_TRUE(testutil::settle());
        EXPECT_EQ(backend.count("addPdfsToMember"), c.uploads);
        if (c.uploads > 0) {
            const auto last = backend.last("addPdfsToMember");
            ASSERT_TRUE(last);
            EXPECT_EQ(last->field("name"), "Medical_31");
        }
        if (!c.said) {
            EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join('|').toStdString();
        } else if (c.uploads == 0) {
            EXPECT_EQ(toastTexts(), QStringList{QString::fromLatin1(c.said)});
        }
    }
}

// A package's "pdf_required" may be "" (no forms) or hold blank pieces: a blank piece is no form
// to sign, so it neither draws a button nor holds "Apply" back, and nothing is uploaded for it.
TEST_F(ActivityPages, BlankFormNamesOfAGymPackageAreNoForms) {
    Clock::setManual(QDateTime(QDate(2026, 1, 20), QTime(9, 0)));
    struct Case {
        const char *required;
        QStringList buttons;
    };
    const Case cases[] = {{"", {}}, {" ,Indemnity,, ", {"gymForm_Indemnity"}}};
    backend.reply("gymVisits", ok(Json::array()));
    FormDataStorage::instance().store("Indemnity", QByteArray("%PDF-1.4 signed"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.required);
        backend.clearRequests();
        gym->packages.set({});
        backend.reply("gymMember", refused("No gym membership"));
        backend.reply("gymPackages", ok(Json::array({Json{{"ID", "3"}, {"Description", "Learner year"}, {"Duration", "12"},
                                                          {"cost", "0"}, {"pdf_required", c.required}}})));
        AccessControlPage page;
        ASSERT_TRUE(testutil::waitUntil([this] { return gym->packages.get().size() == 1; }));
        page.choosePackage("Learner year");
        page.setStartDate(QDate(2026, 2, 1));
        QStringList buttons;
        for (const KButton *b : page.findChildren<KButton *>())
            if (b->objectName().startsWith("gymForm_")) {
                buttons << b->objectName();
                EXPECT_FALSE(b->text().trimmed().isEmpty());
            }
        EXPECT_EQ(buttons, c.buttons);
        const QList<QLabel *> labels = page.findChildren<QLabel *>();
        const bool heading = std::any_of(labels.begin(), labels.end(), [](const QLabel *l) { return l->text() == "Pdfs that needs to be signed"; });
        EXPECT_EQ(heading, !c.buttons.isEmpty());
        EXPECT_TRUE(page.formsComplete());
        auto *apply = page.findChild<KButton *>("gymApply");
        ASSERT_TRUE(apply);
        EXPECT_FALSE(apply->options().disabled);
        backend.reply("applyMember", ok(Json::array()));
        backend.reply("gymMember", ok(Json{{"ID", "31"}, {"Status", "0"}}));
        backend.reply("addPdfsToMember", ok(Json::array()));
        EXPECT_TRUE(await(page.apply()));
        EXPECT_EQ(backend.count("applyMember"), 1);
        EXPECT_EQ(backend.count("addPdfsToMember"), c.buttons.size());
        if (!c.buttons.isEmpty()) {
            EXPECT_EQ(backend.last("addPdfsToMember")->field("name"), "Indemnity_31");
        }
    }
}

// A check-in is recorded against the learner record (what "/actAttendance" sends too), never the
// admission number or the user's own id the page shows; without a learner record nothing is sent.
TEST_F(ActivityPages, ACheckInIsRecordedForTheLearnerRecord) {
    Clock::setManual(QDateTime(QDate(2026, 3, 5), QTime(8, 0)));
    auto &learners = Di::putPermanent<LearnerController>();
    auto &users = Di::find<UserController>();
    struct Case {
        const char *name;
        const char *selectedId, *selectedAdmission, *ownRecord;
        const char *sent; // nullptr: nothing is sent
        const char *studentNumber;
    } cases[] = {
        {"signed-in learner", "", "", "4001", "4001", "1001"},
        {"selected learner", "4100", "A123", "4001", "4100", "A123"},
        {"no learner record", "", "", "", nullptr, ""},
    };
    backend.reply("getActivities", ok(Json::array({pages_test_detail::event("1", "Rugby", "2026-03-05 07:00:00", "2026-03-05 10:00:00", "GYM")})));
    backend.reply("actAddAttendance", ok(Json::array()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearRequests();
        toaster.shown.clear();
        learners.selectedLearner.mutate([&](LearnersModal &l) {
            l.id = c.selectedId;
            l.toelatingsnommer = c.selectedAdmission;
        });
        users.learnerRecord.mutate([&](LearnersModal &l) { l.id = c.ownRecord; });
        ActivityQRScannerPageV2 page;
        ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading(); }));
        ASSERT_TRUE(page.chooseByName("Rugby"));
        EXPECT_EQ(await(page.handleCode(" gym ")), c.sent != nullptr);
        if (c.sent) {
            ASSERT_EQ(backend.count("actAddAttendance"), 1);
            EXPECT_EQ(backend.last("actAddAttendance")->field("uniqueID"), c.sent);
            EXPECT_EQ(backend.last("actAddAttendance")->field("aID"), "1");
            ASSERT_EQ(page.recentCheckIns().size(), 1);
            EXPECT_EQ(TypeUtil::textForm(page.recentCheckIns().first()["studentNumber"]), c.studentNumber);
        } else {
            EXPECT_EQ(backend.count("actAddAttendance"), 0);
            EXPECT_TRUE(toastTexts().join('|').contains("Unable to identify current learner"));
            EXPECT_TRUE(page.recentCheckIns().isEmpty());
        }
    }
}

// The location code scanned again, or while its check-in is on its way, records the learner once:
// the second scan says so and sends nothing.
TEST_F(ActivityPages, ALearnerIsCheckedInToAnActivityOnce) {
    Clock::setManual(QDateTime(QDate(2026, 3, 5), QTime(8, 0)));
    Di::find<UserController>().learnerRecord.mutate([](LearnersModal &l) { l.id = "4001"; });
    backend.reply("getActivities", ok(Json::array({pages_test_detail::event("1", "Rugby", "2026-03-05 07:00:00", "2026-03-05 10:00:00", "FIELD_A")})));
    backend.reply("actAddAttendance", ok(Json::array()));
    backend.delay("actAddAttendance", 300);
    ActivityQRScannerPageV2 page;
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.todayActivities().size() == 1; }));
    ASSERT_TRUE(page.chooseByName("Rugby"));
    QCoro::Task<bool> first = page.handleCode("field_a");
    EXPECT_FALSE(await(page.handleCode("FIELD_A")));
    EXPECT_TRUE(await(std::move(first)));
    EXPECT_FALSE(await(page.handleCode("field_a")));
    EXPECT_EQ(backend.count("actAddAttendance"), 1);
    EXPECT_EQ(page.recentCheckIns().size(), 1);
    const QString shown = toastTexts().join('|');
    EXPECT_TRUE(shown.contains("The check-in to Rugby is already being recorded.")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Already checked in to Rugby")) << shown.toStdString();
}

// A check-in page left open past midnight kept offering yesterday's activities (and yesterday's
// check-ins as made, so a daily practice could not be checked in to again): the new day's are read.
TEST_F(ActivityPages, ACheckInPageOpenPastMidnightOffersTheNewDaysActivities) {
    Clock::setManual(QDateTime(QDate(2026, 3, 5), QTime(23, 58)));
    Di::find<UserController>().learnerRecord.mutate([](LearnersModal &l) { l.id = "4001"; });
    const Json practice = pages_test_detail::event("1", "Rugby", "2026-03-05 07:00:00", "2026-03-05 10:00:00", "FIELD_A");
    const Json nextPractice = pages_test_detail::event("1", "Rugby", "2026-03-06 07:00:00", "2026-03-06 10:00:00", "FIELD_A");
    backend.reply("getActivities", ok(Json::array({practice, nextPractice})));
    backend.reply("actAddAttendance", ok(Json::array()));
    ActivityQRScannerPageV2 page;
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.todayActivities().size() == 1; }));
    EXPECT_EQ(page.todayActivities()[0].dateStart->date(), QDate(2026, 3, 5));
    ASSERT_TRUE(page.chooseByName("Rugby"));
    EXPECT_TRUE(await(page.handleCode("FIELD_A")));
    const int reads = backend.count("getActivities");
    Clock::advance(60 * 1000);
    EXPECT_EQ(backend.count("getActivities"), reads); // still the same day
    Clock::advance(70 * 1000);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getActivities") == reads + 1 && !page.isLoading(); }));
    ASSERT_EQ(page.todayActivities().size(), 1);
    EXPECT_EQ(page.todayActivities()[0].dateStart->date(), QDate(2026, 3, 6));
    EXPECT_FALSE(page.selectedActivity()); // yesterday's choice is not today's
    ASSERT_TRUE(page.chooseByName("Rugby"));
    EXPECT_TRUE(await(page.handleCode("FIELD_A")));
    EXPECT_EQ(backend.count("actAddAttendance"), 2);
}

// Offline the ticket sale fails and the dialog keeps it for another try; nothing waits in the
// offline queue to put a second product on sale when the connection is back.
TEST_F(ActivityPages, ATicketSaleMadeOfflineIsNeverQueued) {
    RecordingOfflineQueue queue;
    setOnline(false);
    backend.dropConnection("marketplace_admin_createProduct");
    CreateTicketDialog dialog(ActivitiesModel::fromJson(Json{{"act_id", "1"}, {"name", "Gala"}}));
    QTest::keyClicks(dialog.findChild<KTextField *>("ticketPrice")->findChild<QLineEdit *>(), "25.50");
    QTest::keyClicks(dialog.findChild<KTextField *>("ticketCount")->findChild<QLineEdit *>(), "40");
    EXPECT_FALSE(await(dialog.createTicket()));
    EXPECT_TRUE(queue.endpoints.isEmpty()) << queue.endpoints.join(',').toStdString();
    const QString shown = toastTexts().join('|');
    EXPECT_TRUE(shown.contains("Failed to create ticket sale")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("Saved locally")) << shown.toStdString();
    EXPECT_FALSE(dialog.isSaving());
    setOnline(true);
}

// An application the backend took is in, whether or not its forms went up: the page names the
// forms not sent and opens afresh (its membership read again), never offering "Apply" a second time.
TEST_F(ActivityPages, AnApplicationTakenWithoutItsFormsIsNotOfferedAgain) {
    Clock::setManual(QDateTime(QDate(2026, 1, 20), QTime(9, 0)));
    backend.reply("gymPackages", ok(Json::array({Json{{"ID", "1"}, {"Description", "Monthly"}, {"Duration", "1"}, {"cost", "250"},
                                                      {"pdf_required", "Indemnity"}}})));
    backend.reply("gymVisits", ok(Json::array()));
    backend.reply("applyMember", ok(Json::array()));
    backend.reply("addPdfsToMember", ok(Json::array()));
    const StandInReply readFails = StandInReply::json(Json{{"x", 1}}, 500);
    const StandInReply uploadRefused = StandInReply::json(refused("Too big"));
    QWidget window;
    showNavigatorOn(window, 900, 800);
    for (const bool readFailed : {true, false}) {
        SCOPED_TRACE(readFailed ? "membership read failed" : "upload refused");
        backend.reply("gymMember", refused("none"));
        // On the navigator, as the page always is: opening it afresh replaces this page only.
        auto *shown = new AccessControlPage();
        fireAndForget(Navigator::instance().push([shown] { return shown; }), "gym page");
        AccessControlPage &page = *shown;
        ASSERT_TRUE(testutil::waitUntil([this] { return gym->packages.get().size() == 1; }));
        page.choosePackage("Monthly");
        page.setStartDate(QDate(2026, 1, 31));
        FormDataStorage::instance().store("Indemnity", QByteArray("%PDF-1.4 signed"));
        if (readFailed)
            backend.replyWith("gymMember", [readFails](const StandInRequest &) { return readFails; });
        else {
            backend.reply("gymMember", ok(Json{{"ID", "31"}, {"Status", ""}}));
            backend.replyWith("addPdfsToMember", [uploadRefused](const StandInRequest &) { return uploadRefused; });
        }
        routes.clear();
        toaster.shown.clear();
        backend.clearRequests();
        EXPECT_FALSE(await(page.apply()));
        EXPECT_EQ(backend.count("applyMember"), 1);
        EXPECT_TRUE(toastTexts().join('|').contains("These signed forms were not sent: Indemnity")) << toastTexts().join('|').toStdString();
        EXPECT_EQ(routes, QStringList{"replace /accessControlPage"});
        Navigator::instance().backFrom(shown);
    }
}

// The application is taken while something lies over the gym page (a dialog, or a page the user
// went on to, such as a signed form): the page opened afresh never takes that entry's place, only
// the gym page's once it is on top again; meanwhile Apply stays off.
TEST_F(ActivityPages, AnApplicationReopensOnlyTheGymPage) {
    Clock::setManual(QDateTime(QDate(2026, 1, 20), QTime(9, 0)));
    backend.reply("gymPackages", ok(Json::array({Json{{"ID", "1"}, {"Description", "Monthly"}, {"Duration", "1"}, {"cost", "250"},
                                                      {"pdf_required", ""}}})));
    backend.reply("gymVisits", ok(Json::array()));
    QWidget window;
    showNavigatorOn(window, 900, 800);
    Navigator &nav = Navigator::instance();
    for (const bool dialog : {true, false}) {
        SCOPED_TRACE(dialog ? "a dialog over it" : "a page opened from it");
        backend.reply("gymMember", refused("none"));
        auto *page = new AccessControlPage();
        fireAndForget(nav.push([page] { return page; }), "gym page");
        ASSERT_TRUE(testutil::waitUntil([this] { return gym->packages.get().size() == 1; }));
        page->choosePackage("Monthly");
        page->setStartDate(QDate(2026, 1, 31));
        backend.reply("applyMember", ok(Json::array()));
        backend.delay("applyMember", 300);
        backend.reply("gymMember", ok(Json{{"ID", "31"}, {"Status", ""}}));
        routes.clear();
        auto applying = page->apply();
        QPointer<QWidget> cover;
        if (dialog)
            fireAndForget(nav.showDialog(cover = new QLabel("over")), "cover");
        else
            fireAndForget(nav.push([&cover] { return cover = new QLabel("next"); }), "cover");
        EXPECT_TRUE(await(std::move(applying)));
        ASSERT_TRUE(testutil::settle());
        EXPECT_TRUE(routes.isEmpty()) << routes.join(",").toStdString();
        EXPECT_EQ(nav.topWidget(), cover.data());
        auto *apply = page->findChild<KButton *>("gymApply");
        ASSERT_TRUE(apply);
        EXPECT_TRUE(apply->options().disabled);
        nav.back();
        ASSERT_TRUE(testutil::waitUntil([&] { return !routes.isEmpty(); }));
        EXPECT_EQ(routes, QStringList{"replace /accessControlPage"});
        nav.backFrom(page);
        backend.delay("applyMember", 0);
    }
}

// Apply pressed again while the application is out sends nothing more and says it is at work; a
// refusal brings Apply back with the package and dates kept, and is said once.
TEST_F(ActivityPages, ApplyPressedAgainWhileTheApplicationIsOutSendsOnce) {
    Clock::setManual(QDateTime(QDate(2026, 1, 20), QTime(9, 0)));
    backend.reply("gymMember", refused("none"));
    backend.reply("gymPackages", ok(Json::array({Json{{"ID", "1"}, {"Description", "Monthly"}, {"Duration", "1"}, {"cost", "250"},
                                                      {"pdf_required", ""}}})));
    backend.reply("gymVisits", ok(Json::array()));
    backend.reply("applyMember", refused("Applications are closed"));
    backend.delay("applyMember", 300);
    AccessControlPage page;
    ASSERT_TRUE(testutil::waitUntil([this] { return gym->packages.get().size() == 1; }));
    page.choosePackage("Monthly");
    page.setStartDate(QDate(2026, 1, 31));
    auto *apply = page.findChild<KButton *>("gymApply");
    ASSERT_TRUE(apply);
    toaster.shown.clear();
    apply->handleTap();
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("applyMember") == 1; }));
    EXPECT_TRUE(apply->isBusy());
    apply->handleTap();
    EXPECT_FALSE(await(page.apply()));
    ASSERT_TRUE(testutil::waitForAnswers());
    apply = page.findChild<KButton *>("gymApply");
    ASSERT_TRUE(apply);
    EXPECT_TRUE(testutil::waitUntil([apply] { return !apply->isBusy(); }));
    EXPECT_EQ(backend.count("applyMember"), 1);
    EXPECT_EQ(toastTexts().size(), 1) << toastTexts().join('|').toStdString();
    EXPECT_TRUE(toastTexts().join('|').contains("Applications are closed")) << toastTexts().join('|').toStdString();
    EXPECT_FALSE(apply->options().disabled);
    EXPECT_TRUE(page.formsComplete());
    backend.delay("applyMember", 0);
    apply->handleTap();
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("applyMember") == 2; }));
    ASSERT_TRUE(testutil::waitForAnswers());
}

// An application needs the member id read back before its signed forms can go up: one kept
// offline for later sent none of them and left "Apply" ready to keep a second application.
TEST_F(ActivityPages, AGymApplicationMadeOfflineIsNeverQueued) {
    Clock::setManual(QDateTime(QDate(2026, 1, 20), QTime(9, 0)));
    backend.reply("gymMember", refused("none"));
    backend.reply("gymPackages", ok(Json::array({Json{{"ID", "1"}, {"Description", "Monthly"}, {"Duration", "1"}, {"cost", "250"},
                                                      {"pdf_required", "Indemnity"}}})));
    backend.reply("gymVisits", ok(Json::array()));
    AccessControlPage page;
    ASSERT_TRUE(testutil::waitUntil([this] { return gym->packages.get().size() == 1; }));
    page.choosePackage("Monthly");
    page.setStartDate(QDate(2026, 1, 31));
    FormDataStorage::instance().store("Indemnity", QByteArray("%PDF-1.4 signed"));
    ASSERT_TRUE(page.formsComplete());
    RecordingOfflineQueue queue;
    setOnline(false);
    backend.dropConnection("applyMember");
    toaster.shown.clear();
    EXPECT_FALSE(await(page.apply()));
    EXPECT_TRUE(queue.endpoints.isEmpty()) << queue.endpoints.join(',').toStdString();
    const QString shown = toastTexts().join('|');
    // The connection closes after the request was read: the application may be in.
    EXPECT_TRUE(shown.contains("the application may have been made")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("Saved locally")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("signed forms were not sent")) << shown.toStdString();
    EXPECT_EQ(backend.count("addPdfsToMember"), 0);
    setOnline(true);
}

// A membership read that fails offers no application: the user may be an active or pending
// member, and applying again would replace that membership. Retry reads it again.
TEST_F(ActivityPages, AFailedMembershipReadOffersNoApplication) {
    backend.reply("gymVisits", ok(Json::array()));
    backend.reply("gymPackages", ok(Json::array({Json{{"ID", "1"}, {"Description", "Monthly"}, {"Duration", "1"}}})));
    backend.reply("gymMember", Json{{"x", 1}}, 500);
    AccessControlPage page;
    ASSERT_TRUE(testutil::waitUntil([&page] { return page.findChild<QWidget *>("gymMemberFailed") != nullptr; }));
    EXPECT_EQ(page.findChild<QLabel *>("gymMemberFailedText")->text(), "Could not load your membership");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page.findChild<QWidget *>("gymApplyView"));
    EXPECT_EQ(backend.count("gymPackages"), 0);
    backend.reply("gymMember", ok(Json{{"ID", "17"}, {"Status", "1"}}));
    page.findChild<KButton *>("gymMemberRetry")->click();
    ASSERT_TRUE(testutil::waitUntil([&page] { return page.findChild<QWidget *>("gymActiveView") != nullptr; }));
    // Read once, a later failure leaves the membership shown.
    backend.reply("gymMember", Json{{"x", 1}}, 500);
    await(page.loadMember());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.findChild<QWidget *>("gymActiveView"));
    EXPECT_FALSE(page.findChild<QWidget *>("gymMemberFailed"));
    EXPECT_EQ(gym->member.get().memberCode(), "GYM_17");
}

// The member's gym code opens the door: the pop-up shows it, the console only notes the press.
TEST_F(ActivityPages, TheGymCodeIsShownButNeverWrittenToTheConsole) {
    QWidget host;
    hostPages(host);
    backend.reply("gymVisits", ok(Json::array()));
    backend.reply("gymMember", ok(Json{{"ID", "17"}, {"Status", "1"}}));
    AccessControlPage page;
    ASSERT_TRUE(testutil::waitUntil([&page] { return page.findChild<QPushButton *>("gymMemberCode") != nullptr; }));
    page.findChild<QPushButton *>("gymMemberCode")->click();
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }));
    QStringList shown;
    for (QLabel *l : Navigator::instance().topWidget()->findChildren<QLabel *>())
        shown << l->text();
    EXPECT_TRUE(shown.join('|').contains("GYM_17")) << shown.join('|').toStdString();
    EXPECT_TRUE(consoleHas("Gym user code pressed: ***"));
    EXPECT_FALSE(consoleHasSecret("GYM_17"));
    KPopup::closeTop();
}

// "Add Visit" for a member whose membership could not be read, or who has none, says so.
TEST_F(ActivityPages, AddVisitWithoutAMembershipSaysWhy) {
    gym->members.set({UserModel::fromJson(Json{{"ID", "5"}, {"FullName", "Sipho Dlamini"}})});
    struct Case {
        StandInReply reply;
        const char *shown;
    } cases[] = {{StandInReply::json(Json{{"x", 1}}, 500), "Error: The membership could not be loaded; the visit was not recorded."},
                 {StandInReply::json(refused("No gym membership")), "Error: This member has no gym membership; the visit was not recorded."}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        toaster.shown.clear();
        backend.replyWith("gymMember", [r = c.reply](const StandInRequest &) { return r; });
        QHash<QWidget *, QPointer<QWidget>> before; // a deleted one clears: the pop-up may take its address
        for (QWidget *w : QApplication::allWidgets())
            before.insert(w, w);
        AccessControlAdminPage page;
        await(page.pickMember(QStringLiteral("Sipho Dlamini")));
        // The pop-up lists no document without a name.
        QWidget *popup = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] {
            for (QWidget *w : QApplication::allWidgets())
                if (w->objectName() == "gymUserPopup" && !before.value(w))
                    popup = w;
            return popup != nullptr;
        }));
        EXPECT_TRUE(popup->findChildren<KButton *>("signedPdf").isEmpty());
        EXPECT_FALSE(await(page.addVisit()));
        EXPECT_TRUE(toastTexts().contains(c.shown)) << toastTexts().join('|').toStdString();
        EXPECT_EQ(backend.count("addVisitIn"), 0);
    }
}

// A member found at one school is not the next school's: the member's pop-up closes on a school
// switch, a pick still out then shows nothing, and "Add Visit" records nothing under the new school.
TEST_F(ActivityPages, AGymMemberFoundBeforeASchoolSwitchGetsNoVisitAtTheNextSchool) {
    QWidget host;
    showWithNavigator(host);
    gym->members.set({UserModel::fromJson(Json{{"ID", "5"}, {"FullName", "Sipho Dlamini"}})});
    backend.reply("gymMember", ok(Json{{"ID", "17"}, {"Status", "1"}}));
    backend.reply("addVisitIn", ok(Json::array()));
    const auto switchSchool = [](const char *id) {
        auto &channels = Di::find<ChannelController>();
        ChannelsModel next = channels.selectedChannel.get();
        next.ChannelID = QString::fromLatin1(id);
        channels.selectedChannel.set(next);
    };
    const auto popupOpen = [] {
        QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        return top && (top->objectName() == "gymUserPopup" || top->findChild<QWidget *>("gymUserPopup"));
    };
    AccessControlAdminPage page;
    await(page.pickMember(QStringLiteral("Sipho Dlamini")));
    ASSERT_TRUE(testutil::waitUntil(popupOpen));
    switchSchool("78");
    EXPECT_TRUE(testutil::waitUntil([&] { return !popupOpen(); }));
    EXPECT_FALSE(await(page.addVisit()));
    EXPECT_TRUE(toastTexts().contains("Error: Another school was chosen since this member was found; the visit was not recorded."))
        << toastTexts().join('|').toStdString();
    EXPECT_EQ(backend.count("addVisitIn"), 0);

    // A pick whose membership answers after the switch shows no pop-up.
    gym->members.set({UserModel::fromJson(Json{{"ID", "5"}, {"FullName", "Sipho Dlamini"}})}); // found again at this school
    backend.hold("gymMember"); // answered only after the switch
    auto late = page.pickMember(QStringLiteral("Sipho Dlamini"));
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("gymMember") == 2; }));
    switchSchool("79");
    backend.release("gymMember");
    await(std::move(late));
    EXPECT_FALSE(testutil::waitUntil(popupOpen, testutil::scaledWaitMs(300)));

    // Picked at this school, the visit goes out.
    gym->members.set({UserModel::fromJson(Json{{"ID", "5"}, {"FullName", "Sipho Dlamini"}})});
    await(page.pickMember(QStringLiteral("Sipho Dlamini")));
    ASSERT_TRUE(testutil::waitUntil(popupOpen));
    EXPECT_TRUE(await(page.addVisit()));
    EXPECT_EQ(backend.last("addVisitIn")->field("MID"), "GYM_17");
}

// A visit answered after a move to another school is not told there, the admin page still shown:
// 'The visit was not recorded.' read as the new school's member's visit.
TEST_F(ActivityPages, AGymVisitAnsweredAfterASchoolSwitchIsNotToldThere) {
    gym->members.set({UserModel::fromJson(Json{{"ID", "5"}, {"FullName", "Sipho Dlamini"}})});
    backend.reply("gymMember", ok(Json{{"ID", "17"}, {"Status", "1"}}));
    backend.reply("addVisitIn", Json{{"success", false}, {"desc", ""}});
    for (const bool switched : {false, true}) {
        SCOPED_TRACE(switched ? "another school" : "same school");
        signIn();
        AccessControlAdminPage page;
        await(page.pickMember(QStringLiteral("Sipho Dlamini")));
        Navigator::instance().resetForTests(); // the member's pop-up
        toaster.shown.clear();
        const int sent = backend.count("addVisitIn");
        backend.hold("addVisitIn"); // answered only after the switch, where there is one
        QCoro::Task<bool> visit = page.addVisit();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addVisitIn") == sent + 1; }));
        if (switched)
            signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
        backend.release("addVisitIn");
        EXPECT_FALSE(await(std::move(visit)));
        EXPECT_EQ(toastTexts().contains("Error: The visit was not recorded."), !switched) << toastTexts().join('|').toStdString();
    }
}

// Staff go on scanning without waiting; an attendance the backend did not take is said, naming
// the learner, so it can be recorded again.
TEST_F(ActivityPages, AnAttendanceThatWasNotRecordedIsSaid) {
    QWidget host;
    showWithNavigator(host);
    backend.reply("getActivities", ok(Json::array({pages_test_detail::event("5", "Gala", "2026-03-04 08:00:00", "2026-03-04 12:00:00")})));
    auto *page = new ActAttendance;
    fireAndForget(Navigator::instance().push([page] { return page; }), "attendance");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->chooseActivity("Gala"); }));
    StandInReply brokenOff = StandInReply::json(ok(Json::array()));
    brokenOff.truncate = true;
    struct Case {
        StandInReply reply;
        bool said;
        // Said instead: a reply lost may have recorded it, and "not recorded" had it scanned twice.
        const char *unknown = nullptr;
    } cases[] = {{StandInReply::json(Json{{"x", 1}}, 500), true},
                 {StandInReply::json(refused("Already recorded")), true},
                 {StandInReply::json(ok(Json::array())), false},
                 {brokenOff, false, "Error: No reply came in time: attendance for learner 12 may have been recorded."}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply.status);
        toaster.shown.clear();
        backend.clearRequests();
        backend.replyWith("actAddAttendance", [r = c.reply](const StandInRequest &) { return r; });
        fireAndForget(page->scanQr(), "scan");
        QRScanner *scanner = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] { return (scanner = qobject_cast<QRScanner *>(Navigator::instance().currentPage())) != nullptr; }));
        QTest::keyClicks(scanner->findChild<KTextField *>("manualCode")->findChild<QLineEdit *>(), "12");
        scanner->confirmManualCode();
        ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("actAddAttendance") == 1; }));
        EXPECT_EQ(backend.last("actAddAttendance")->field("uniqueID"), "12");
        EXPECT_EQ(backend.last("actAddAttendance")->field("aID"), "5");
        const QString error = "Error: Attendance was not recorded for learner 12";
        if (c.unknown) {
            EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().join('|').contains(c.unknown); }))
                << toastTexts().join('|').toStdString();
        }
        if (c.said) {
            EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().contains(error); })) << toastTexts().join('|').toStdString();
        } else {
            EXPECT_FALSE(testutil::waitUntil([&] { return toastTexts().contains(error); }, testutil::scaledWaitMs(300)));
        }
    }
    Navigator::instance().resetForTests();
}

// Staff scan on without waiting, so an attendance is answered late: once the user has signed out
// (or another has signed in) or moved to another school, its outcome is no longer told there.
TEST_F(ActivityPages, AnAttendanceAnsweredAfterASignOutOrASchoolSwitchIsNotTold) {
    enum Then { Stays, SignedOut, OtherSchool };
    const struct Case {
        Then then;
        const char *said; // nullptr: nothing is said
    } cases[] = {{Stays, "Error: Attendance was not recorded for learner 12"}, {SignedOut, nullptr}, {OtherSchool, nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.said ? c.said : "signed out or another school");
        signIn();
        backend.reply("actAddAttendance", refused("Already recorded"));
        backend.hold("actAddAttendance"); // answered only after the change, where there is one
        const int sent = backend.count("actAddAttendance");
        fireAndForget(ActAttendance::recordAttendance("12", "5"), "attendance");
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("actAddAttendance") == sent + 1; }));
        toaster.shown.clear();
        if (c.then == SignedOut)
            signIn(QStringLiteral("another-session"));
        if (c.then == OtherSchool)
            signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
        backend.release("actAddAttendance");
        if (c.said) {
            EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().contains(c.said); })) << toastTexts().join('|').toStdString();
        } else {
            ASSERT_TRUE(testutil::waitForAnswers()); // the answer, come after the change
            EXPECT_FALSE(toastTexts().join('|').contains("learner 12")) << toastTexts().join('|').toStdString();
        }
    }
}

// This year's and last year's "Sports Day" share a name: the list tells them apart by their start,
// and attendance taken for the second is recorded for the second, not the first of that name.
TEST_F(ActivityPages, AttendanceForOneOfTwoSameNamedEventsIsRecordedForThatEvent) {
    QWidget host;
    showWithNavigator(host);
    backend.reply("getActivities", ok(Json::array({pages_test_detail::event("5", "Sports Day", "2025-03-04 08:00:00", "2025-03-04 12:00:00"),
                                                   pages_test_detail::event("9", "Sports Day", "2026-03-03 08:00:00", "2026-03-03 12:00:00"),
                                                   pages_test_detail::event("11", "Gala", "2026-05-01 18:00:00", "2026-05-01 21:00:00")})));
    backend.reply("actAddAttendance", ok(Json::array()));
    auto *page = new ActAttendance;
    fireAndForget(Navigator::instance().push([page] { return page; }), "attendance");
    ASSERT_TRUE(testutil::waitUntil([this] { return events->activityList.get().size() == 3; }));
    auto *picker = page->findChild<KAutoComplete *>("attendanceActivities");
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->inlineOptions("a"), (QStringList{"Sports Day · 2025-03-04 08:00", "Sports Day · 2026-03-03 08:00", "Gala"}));
    EXPECT_FALSE(page->chooseActivity("Sports Day")); // the bare name is no longer offered
    picker->chooseInline("Sports Day · 2026-03-03 08:00");
    ASSERT_TRUE(page->selected());
    EXPECT_EQ(page->selected()->actId, "9");
    auto *chosen = page->findChild<QLabel *>("selectedActivity");
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->text(), "Selected: Sports Day · 2026-03-03 08:00");
    fireAndForget(page->scanQr(), "scan");
    QRScanner *scanner = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (scanner = qobject_cast<QRScanner *>(Navigator::instance().currentPage())) != nullptr; }));
    QTest::keyClicks(scanner->findChild<KTextField *>("manualCode")->findChild<QLineEdit *>(), "12");
    scanner->confirmManualCode();
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("actAddAttendance") == 1; }));
    EXPECT_EQ(backend.last("actAddAttendance")->field("aID"), "9");
    ASSERT_TRUE(page->chooseActivity("Gala"));
    EXPECT_EQ(page->selected()->actId, "11");
    Navigator::instance().resetForTests();
}

// Two types each have an activity "U16 A": the suggestions tell them apart by type, and the one
// picked is the one booked (the first of that name was booked whichever was picked).
TEST_F(ActivityPages, TheBookingDialogBooksThePickedOfTwoSameNamedActivities) {
    auto activity = [](int id, const char *name, int type, const char *typeName) {
        return Json{{"act_id", id}, {"act_name", name}, {"activity_types_id", type}, {"school_id", 77},
                    {"activity_type", Json{{"act_type_id", type}, {"act_type_name", typeName}}}};
    };
    backend.reply(rest("/activities"), ok(Json::array({activity(5, "U16 A", 1, "Rugby"), activity(6, "U16 A", 2, "Hockey"),
                                                       activity(7, "Chess club", 3, "Chess")})));
    EXPECT_EQ(await(scheduling->getActivitiesList("a")), (QStringList{"U16 A · Rugby", "U16 A · Hockey", "Chess club"}));
    bookAtFieldA();
    AddActivityDialog dialog(QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
    dialog.chooseActivity("U16 A · Hockey");
    EXPECT_EQ(dialog.chosen().actId, 6);
    EXPECT_EQ(dialog.reserveLabel(), "Reserve (U16 A · Hockey)");
    EXPECT_TRUE(await(dialog.reserve()));
    EXPECT_EQ(backend.last(rest("/activity-schedules"))->field("activity_id"), "6");
    dialog.chooseActivity("Chess club");
    EXPECT_EQ(dialog.chosen().actId, 7);
    EXPECT_EQ(dialog.reserveLabel(), "Reserve (Chess club)");
}

// Today's "Rugby" practice runs at two fields: both check-in pages offer them apart by place, and
// the one picked is the one whose location code checks in (the first was always taken, so the
// second field's code was refused).
TEST_F(ActivityPages, CheckInSaysWhenTodaysActivitiesCouldNotBeRead) {
    Clock::setManual(QDateTime(QDate(2026, 3, 5), QTime(8, 0)));
    backend.reply("getActivities", refused(""));
    ActivityQRScannerPageV2 v2;
    ActivityQRScannerPage v1;
    for (ActivityCheckInBase *page : std::initializer_list<ActivityCheckInBase *>{&v2, &v1}) {
        SCOPED_TRACE(page->objectName().toStdString());
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading(); }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Not "no activities today": the day may well have some, and the learner is to try again.
        EXPECT_FALSE(page->findChild<QLabel *>("noActivitiesToday"));
        ASSERT_TRUE(page->findChild<QWidget *>("activitiesLoadFailed"));
    }
    backend.reply("getActivities", ok(Json::array({pages_test_detail::event("1", "Rugby", "2026-03-05 07:00:00", "2026-03-05 10:00:00", "FIELD_A")})));
    for (ActivityCheckInBase *page : std::initializer_list<ActivityCheckInBase *>{&v2, &v1}) {
        SCOPED_TRACE(page->objectName().toStdString());
        page->findChild<KButton *>("retryActivities")->handleTap();
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->todayActivities().size() == 1; }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(page->findChild<QWidget *>("activitiesLoadFailed"));
    }
}

// A package, an event or an activity chosen with the keyboard builds the page (or its part) again,
// and the keyboard was left on the page: Tab began again at its top. It stays on the field it
// chose with, which is built anew.
TEST_F(ActivityPages, AChoiceMadeWithTheKeyboardKeepsItOnTheFieldBuiltAgain) {
    Clock::setManual(QDateTime(QDate(2026, 3, 5), QTime(8, 0)));
    backend.reply("gymMember", refused("none"));
    backend.reply("gymPackages", ok(Json::array({Json{{"ID", "1"}, {"Description", "Monthly"}, {"Duration", "1"}},
                                                 Json{{"ID", "2"}, {"Description", "Yearly"}, {"Duration", "12"}}})));
    backend.reply("gymVisits", ok(Json::array()));
    backend.reply("getActivities", ok(Json::array({pages_test_detail::event("1", "Rugby", "2026-03-05 07:00:00", "2026-03-05 10:00:00", "FIELD_A"),
                                                   pages_test_detail::event("2", "Chess", "2026-03-05 07:00:00", "2026-03-05 10:00:00", "LIBRARY")})));
    struct Case {
        const char *field;  // the kit field chosen with
        const char *editor; // its control that has the keyboard
        std::function<std::unique_ptr<QWidget>()> make;
        std::function<void(QWidget *page, QWidget *editor)> choose;
    };
    const auto keyDown = [](QWidget *, QWidget *editor) { QTest::keyClick(editor, Qt::Key_Down); };
    const QList<Case> cases{
        {"gymPackages", "combo", [] { return std::unique_ptr<QWidget>(std::make_unique<AccessControlPage>()); }, keyDown},
        {"activityDropDown", "combo", [] { return std::unique_ptr<QWidget>(std::make_unique<ActivityQRScannerPage>()); }, keyDown},
        {"attendanceActivities", "input", [] { return std::unique_ptr<QWidget>(std::make_unique<ActAttendance>()); },
         [](QWidget *page, QWidget *) { static_cast<ActAttendance *>(page)->chooseActivity("Chess"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        const std::unique_ptr<QWidget> page = c.make();
        page->resize(900, 700);
        page->show();
        page->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
        // Ready to choose: shown, and a drop-down with its entries.
        QWidget *field = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] {
            field = page->findChild<QWidget *>(c.field);
            auto *combo = field ? field->findChild<QComboBox *>(c.editor) : nullptr;
            return field && field->isVisible() && (!combo || combo->count() > 2);
        }));
        QWidget *editor = field->findChild<QWidget *>(c.editor);
        ASSERT_TRUE(editor);
        editor->setFocus();
        ASSERT_EQ(page->focusWidget(), editor);
        c.choose(page.get(), editor);
        ASSERT_TRUE(testutil::waitUntil([&] { return page->findChild<QWidget *>(c.field) != field; })); // built again
        ASSERT_TRUE(testutil::settle());
        QWidget *focus = page->focusWidget();
        ASSERT_TRUE(focus);
        EXPECT_EQ(focus->objectName().toStdString(), c.editor);
        const QWidget *again = page->findChild<QWidget *>(c.field);
        EXPECT_TRUE(again && again->isAncestorOf(focus));
    }
}

TEST_F(ActivityPages, CheckInTellsApartTodaysSameNamedActivities) {
    Clock::setManual(QDateTime(QDate(2026, 3, 5), QTime(8, 0)));
    Di::find<UserController>().learnerRecord.mutate([](LearnersModal &l) { l.id = "4001"; });
    backend.reply("getActivities", ok(Json::array({pages_test_detail::event("1", "Rugby", "2026-03-05 07:00:00", "2026-03-05 10:00:00", "FIELD_A"),
                                                   pages_test_detail::event("2", "Rugby", "2026-03-05 07:00:00", "2026-03-05 10:00:00", "FIELD_B"),
                                                   pages_test_detail::event("3", "Chess", "2026-03-05 07:00:00", "2026-03-05 10:00:00", "LIBRARY")})));
    backend.reply("actAddAttendance", ok(Json::array()));
    ActivityQRScannerPageV2 v2;
    ActivityQRScannerPage v1;
    for (ActivityCheckInBase *page : std::initializer_list<ActivityCheckInBase *>{&v2, &v1}) {
        SCOPED_TRACE(page->objectName().toStdString());
        backend.clearRequests();
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->todayActivities().size() == 3; }));
        EXPECT_FALSE(page->chooseByName("Rugby"));
        ASSERT_TRUE(page->chooseByName("Rugby · Field B"));
        EXPECT_EQ(page->selectedActivity()->actId, "2");
        EXPECT_TRUE(await(page->handleCode("field_b")));
        EXPECT_EQ(backend.last("actAddAttendance")->field("aID"), "2");
        ASSERT_TRUE(page->chooseByName("Chess"));
        EXPECT_EQ(page->selectedActivity()->actId, "3");
    }
    // The scanner page's own pick list offers the two apart, shows the one chosen and takes a pick.
    v1.chooseByName("Rugby · Field A");
    auto *drop = v1.findChild<KDropDown *>("activityDropDown");
    ASSERT_TRUE(drop);
    EXPECT_TRUE(drop->items().contains("Rugby · Field B"));
    EXPECT_EQ(drop->shownValue(), "Rugby · Field A");
    drop->pick("Rugby · Field B");
    EXPECT_EQ(v1.selectedActivity()->actId, "2");

    // The second page's selection dialog does the same before its scanner opens.
    QWidget host;
    showWithNavigator(host);
    v2.chooseByName("Chess");
    v2.showActivitySelectionDialog();
    QWidget *top = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        return top && top->findChild<KDropDown *>("activityDropDown");
    }));
    top->findChild<KDropDown *>("activityDropDown")->pick("Rugby · Field B");
    auto *details = top->findChild<QLabel *>("chosenActivityDetails");
    ASSERT_TRUE(details);
    EXPECT_TRUE(details->text().contains("Field B")) << details->text().toStdString();
    top->findChild<KButton *>("startScanning")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return v2.selectedActivity() && v2.selectedActivity()->actId == "2"; }));
    Navigator::instance().resetForTests();
}

// A type, activity or gym member search that could not be made says so under its field (the kit's
// "Could not search" with Try again): its empty suggestions looked like a school without such a
// name. Try again answered clears it, and a screen opened afresh does not carry an earlier failure.
// The gym's refusal is its word that no member matches: none found, no failure.
TEST_F(ActivityPages, AFailedNameSearchIsSaidUnderItsField) {
    struct Case {
        QString path;
        const char *field;
        std::function<QWidget *()> screen;
        std::function<QCoro::Task<std::optional<QStringList>>(QString)> search;
        Json found;
        bool refusalIsNone = false;
    };
    const Case cases[] = {
        {rest("/activity-types"), "activityTypeSearch", [] { return new CreateActivity(); },
         [this](QString t) { return scheduling->searchActivityTypes(std::move(t)); },
         Json::array({Json{{"act_type_id", 1}, {"act_type_name", "Rugby"}}})},
        {rest("/activities"), "activityNameSearch", [] { return new AddActivityDialog(QDateTime(QDate(2026, 3, 4), QTime(10, 0))); },
         [this](QString t) { return scheduling->searchActivities(std::move(t)); },
         Json::array({Json{{"act_id", 1}, {"act_name", "U16 A"}}})},
        {"gymMembers", "gymMemberSearch", [] { return new AccessControlAdminPage(); },
         [this](QString t) { return gym->searchGymMembers(std::move(t)); },
         Json::array({Json{{"ID", "5"}, {"FullName", "Sipho Dlamini"}}}), true},
    };
    const StandInReply failures[] = {StandInReply::json(refused("No access")), StandInReply::json(Json{{"message", "Server Error"}}, 500)};
    for (const Case &c : cases) {
        for (const StandInReply &failure : failures) {
            SCOPED_TRACE(std::string(c.field) + " " + std::to_string(failure.status));
            std::unique_ptr<QWidget> screen(c.screen());
            auto *field = screen->findChild<FixedAutoComplete *>(c.field);
            ASSERT_NE(field, nullptr);
            EXPECT_FALSE(field->searchFailed());
            backend.replyWith(c.path, [failure](const StandInRequest &) { return failure; });
            if (c.refusalIsNone && failure.status == 200) {
                EXPECT_EQ(await(c.search(QStringLiteral("ru"))), QStringList{});
                field->retry();
                ASSERT_TRUE(testutil::waitUntil([&] { return !field->isLoading(); }));
                EXPECT_FALSE(field->searchFailed());
                continue;
            }
            EXPECT_EQ(await(c.search(QStringLiteral("ru"))), std::nullopt);
            field->retry();
            ASSERT_TRUE(testutil::waitUntil([&] { return field->searchFailed(); }));
            EXPECT_TRUE(field->suggestions().isEmpty());
            // The next screen starts without it.
            std::unique_ptr<QWidget> next(c.screen());
            EXPECT_FALSE(next->findChild<FixedAutoComplete *>(c.field)->searchFailed());
            backend.reply(c.path, ok(c.found));
            const std::optional<QStringList> found = await(c.search(QStringLiteral("ru")));
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(found->size(), 1);
            field->retry();
            ASSERT_TRUE(testutil::waitUntil([&] { return field->suggestions().size() == 1; }));
            EXPECT_FALSE(field->searchFailed());
        }
    }
}
// Members that came back of another shape (one member's map, numbers, members without their ID)
// are a search that could not be read, not "no member matches": the member field says it could
// not search, with Try again. An empty list is still no match.
TEST_F(ActivityPages, GymMembersOfAnotherShapeAreAFailedSearch) {
    AccessControlAdminPage page;
    auto *field = page.findChild<FixedAutoComplete *>("gymMemberSearch");
    ASSERT_NE(field, nullptr);
    const Json wrong[] = {Json{{"ID", "5"}, {"FullName", "Sipho Dlamini"}}, Json::array({5, 6}),
                          Json::array({Json{{"ID", "5"}, {"FullName", "Sipho Dlamini"}}, Json{{"FullName", "Anna Smit"}}})};
    for (const Json &members : wrong) {
        SCOPED_TRACE(dumpJsonText(members).toStdString());
        backend.reply("gymMembers", ok(members));
        EXPECT_EQ(await(gym->searchGymMembers("s")), std::nullopt);
        field->retry();
        ASSERT_TRUE(testutil::waitUntil([&] { return !field->isLoading(); }));
        EXPECT_TRUE(field->searchFailed());
        EXPECT_TRUE(field->suggestions().isEmpty());
    }
    for (const Json &none : {Json::array(), Json()}) {
        SCOPED_TRACE(dumpJsonText(none).toStdString());
        backend.reply("gymMembers", ok(none));
        EXPECT_EQ(await(gym->searchGymMembers("s")), QStringList{});
        field->retry();
        ASSERT_TRUE(testutil::waitUntil([&] { return !field->isLoading(); }));
        EXPECT_FALSE(field->searchFailed());
    }
}

// An event's ticket sale, task list or task dialog left open over a school switch no longer puts
// the last school's event on sale (or adds to its tasks) under the school chosen since: the
// dialog closes, and one that stayed (something lay over it) sends nothing and says why.
TEST_F(ActivityPages, AnEventsDialogsSendNothingUnderASchoolChosenSince) {
    QWidget host;
    showWithNavigator(host);
    int school = 77;
    const auto switchSchool = [&school] {
        auto &channels = Di::find<ChannelController>();
        ChannelsModel next = channels.selectedChannel.get();
        next.ChannelID = QString::number(++school);
        channels.selectedChannel.set(next);
    };
    const auto shown = [](const char *name) {
        QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        return top && (top->objectName() == QLatin1String(name) || top->findChild<QWidget *>(name));
    };
    const ActivitiesModel gala = ActivitiesModel::fromJson(Json{{"act_id", "1"}, {"name", "Gala"}});
    ActEvents page;
    const std::function<void()> opens[] = {[&] { fireAndForget(CreateTicketDialog::open(gala), "ticket sale"); },
                                           [&] { page.openTasks(gala); }, [&] { page.showAddTaskDialog("1"); }};
    const char *names[] = {"createTicketDialog", "taskPanel", "addTaskDialog"};
    for (int i = 0; i < 3; ++i) {
        opens[i]();
        ASSERT_TRUE(testutil::waitUntil([&] { return shown(names[i]); })) << names[i];
        switchSchool();
        EXPECT_TRUE(testutil::waitUntil([&] { return !Navigator::instance().isOverlayOpen(); })) << names[i];
    }

    // Under another dialog at the switch, the task dialog stays; its Add then sends nothing.
    offerThandiAsTeacher();
    page.showAddTaskDialog("1");
    ASSERT_TRUE(testutil::waitUntil([&] { return shown("addTaskDialog"); }));
    QWidget *dialog = Navigator::instance().topWidget()->findChild<QWidget *>("addTaskDialog");
    fireAndForget(KPopup::popUp("Over it", {new QLabel("over")}), "over");
    ASSERT_TRUE(testutil::waitUntil([&] { return !shown("addTaskDialog"); }));
    switchSchool();
    KPopup::closeTop();
    ASSERT_TRUE(testutil::waitUntil([&] { return shown("addTaskDialog"); }));
    dialog->findChild<QLineEdit *>("taskTitle")->setText("Chairs");
    dialog->findChild<QLineEdit *>("taskDescription")->setText("Fifty");
    dialog->findChild<KAutoComplete *>("taskTeacher")->chooseInline("Thandi Mokoena");
    toaster.shown.clear();
    dialog->findChild<KButton *>("addTask")->click();
    EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().join('|').contains("the task was not added"); }))
        << toastTexts().join('|').toStdString();
    EXPECT_EQ(backend.count("addActivitiesTasks"), 0);

    // A ticket dialog kept over the switch creates nothing.
    CreateTicketDialog kept(gala);
    QTest::keyClicks(kept.findChild<KTextField *>("ticketPrice")->findChild<QLineEdit *>(), "25.50");
    QTest::keyClicks(kept.findChild<KTextField *>("ticketCount")->findChild<QLineEdit *>(), "40");
    switchSchool();
    EXPECT_FALSE(await(kept.createTicket()));
    EXPECT_EQ(backend.count("marketplace_admin_createProduct"), 0);
    EXPECT_TRUE(toastTexts().join('|').contains("the ticket sale was not created")) << toastTexts().join('|').toStdString();
    Navigator::instance().resetForTests();
}
// While this month's visits are read the visit list turns a ring, read out as "Loading…" (it
// showed a grey line of text); the visits take its place once they are in.
TEST_F(ActivityPages, GymVisitsTurnARingWhileTheyAreRead) {
    backend.reply("gymMember", ok(Json{{"ID", "17"}, {"Status", "1"}}));
    backend.reply("gymVisits", ok(Json::array({Json{{"ID", "1"}, {"date_in", "2026-03-02"}, {"time_in", "07:10"}}})));
    backend.hold("gymVisits"); // out until the ring is looked at, however slow the machine
    AccessControlPage page;
    page.resize(700, 800);
    page.show();
    LoadingIndicator *ring = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (ring = page.findChild<LoadingIndicator *>("gymVisitsLoading")) && ring->isVisible(); }));
    EXPECT_TRUE(ring->isSpinning());
    EXPECT_EQ(ring->accessibleName(), "Loading…");
    EXPECT_FALSE(page.findChild<GymVisitsView *>("gymVisits"));
    backend.release("gymVisits");
    ASSERT_TRUE(testutil::waitUntil([&page] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return page.findChild<GymVisitsView *>("gymVisits") && !page.findChild<QWidget *>("gymVisitsLoading");
    }));
}
// This month's visits that could not be read (no answer, an error status, a reply of another shape:
// one visit's map, numbers, a text) are said to be so, with Retry; the page said "No visits recorded
// yet", as for a member who has never come, or listed blank visits. The gym's refusal is its word
// that there are none.
TEST_F(ActivityPages, GymVisitsThatCouldNotBeReadAreNotNoVisits) {
    backend.reply("gymMember", ok(Json{{"ID", "17"}, {"Status", "1"}}));
    const StandInReply failures[] = {
        StandInReply::json(Json{{"x", 1}}, 500),
        StandInReply::json(ok(Json{{"ID", "1"}, {"date_in", "2026-03-02"}, {"time_in", "07:10"}})),
        StandInReply::json(ok(Json::array({1, 2}))),
        StandInReply::json(ok(Json("Query failed")))};
    for (const StandInReply &failure : failures) {
        SCOPED_TRACE(failure.body.toStdString());
        backend.replyWith("gymVisits", [failure](const StandInRequest &) { return failure; });
        AccessControlPage page;
        ASSERT_TRUE(testutil::waitUntil([&page] { return page.findChild<QWidget *>("gymVisitsFailed") != nullptr; })) << failure.status;
        EXPECT_FALSE(page.findChild<GymVisitsView *>("gymVisits"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(page.findChild<QLabel *>("gymVisitsFailedText")->text(), "The visits could not be loaded.");
        EXPECT_FALSE(page.findChild<QWidget *>("noGymVisits"));
        backend.reply("gymVisits", ok(Json::array({Json{{"ID", "1"}, {"date_in", "2026-03-02"}, {"time_in", "07:10"}}})));
        page.findChild<KButton *>("gymVisitsRetry")->click();
        ASSERT_TRUE(testutil::waitUntil([&page] { return page.findChild<GymVisitsView *>("gymVisits") != nullptr; })) << failure.status;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(page.findChild<QWidget *>("gymVisitsFailed"));
        gym->visits.set({});
    }
    // A month the backend confirms empty, or refuses, still says so.
    for (const Json &none : {ok(Json::array()), refused("No visits")}) {
        backend.reply("gymVisits", none);
        AccessControlPage page;
        ASSERT_TRUE(testutil::waitUntil([&page] { return page.findChild<QWidget *>("noGymVisits") != nullptr; }));
        EXPECT_FALSE(page.findChild<QWidget *>("gymVisitsFailed"));
    }
}
// The packages offered to the role that could not be read (an error status, a reply of another
// shape: one package's map, numbers, a package without its ID) are said to be so, with Retry, not an
// empty "Choose Package" that leaves nothing to apply for and says nothing, nor blank packages; a
// role offered none says so.
TEST_F(ActivityPages, GymPackagesThatCouldNotBeReadAreNotNoPackages) {
    backend.reply("gymMember", refused("No gym membership"));
    backend.reply("gymVisits", ok(Json::array()));
    const StandInReply failures[] = {
        StandInReply::json(Json{{"x", 1}}, 500),
        StandInReply::json(ok(Json{{"ID", "1"}, {"Description", "Monthly"}, {"Duration", "1"}})),
        StandInReply::json(ok(Json::array({1, 2}))),
        StandInReply::json(ok(Json::array({Json{{"ID", "1"}, {"Description", "Monthly"}}, Json{{"Description", "Yearly"}}})))};
    for (const StandInReply &failure : failures) {
        SCOPED_TRACE(failure.body.toStdString());
        gym->clearForSignOut();
        backend.replyWith("gymPackages", [failure](const StandInRequest &) { return failure; });
        AccessControlPage page;
        ASSERT_TRUE(testutil::waitUntil([&page] { return page.findChild<QWidget *>("gymPackagesFailed") != nullptr; }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(page.findChild<QLabel *>("gymPackagesFailedText")->text(), "The packages could not be loaded.");
        EXPECT_EQ(page.findChild<KButton *>("gymPackagesRetry")->accessibleName(), "Retry loading packages");
        EXPECT_FALSE(page.findChild<QWidget *>("noGymPackages"));
        backend.reply("gymPackages", ok(Json::array({Json{{"ID", "1"}, {"Description", "Monthly"}, {"Duration", "1"}}})));
        page.findChild<KButton *>("gymPackagesRetry")->click();
        ASSERT_TRUE(testutil::waitUntil([this] { return gym->packages.get().size() == 1; }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(page.findChild<QWidget *>("gymPackagesFailed"));
        EXPECT_FALSE(page.findChild<QWidget *>("noGymPackages"));
    }
    for (const Json &none : {ok(Json::array()), refused("No packages")}) {
        gym->clearForSignOut();
        backend.reply("gymPackages", none);
        AccessControlPage page;
        ASSERT_TRUE(testutil::waitUntil([&page] { return page.findChild<QWidget *>("noGymPackages") != nullptr; }));
        EXPECT_FALSE(page.findChild<QWidget *>("gymPackagesFailed"));
    }
}

// Offline a ticket sale is not sent at all and says a connection is needed (it went out to fail
// at the connection); a sale whose reply was lost closes with a word to check the marketplace,
// instead of staying open to put the same tickets on sale a second time.
// A ticket sale dialog closed (its close icon) while the sale is out lets it go on: what became of
// it is still said, once (a reason the gateway has shown is not said again), and nothing once the
// session that sent it has ended.
TEST_F(ActivityPages, ATicketSaleSentBeforeItsDialogWasClosedStillSaysWhatBecameOfIt) {
    QWidget host;
    showWithNavigator(host);
    struct Case {
        Json reply;
        bool sessionEnds;
        const char *said; // nullptr: nothing is said
    } cases[] = {
        {ok(Json{{"id", 5}}), false, "Success: Ticket sale created successfully!"},
        {refused("Marketplace closed"), false, "Error: Marketplace closed"},
        {Json{{"success", false}, {"message", "Marketplace closed"}}, false, "Error: Failed to create ticket sale: Marketplace closed"},
        {ok(Json{{"id", 6}}), true, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.said ? c.said : "session ended");
        signIn();
        toaster.shown.clear();
        backend.reply("marketplace_admin_createProduct", c.reply);
        backend.hold("marketplace_admin_createProduct"); // answered only once the dialog has gone (and the session, where it ends)
        const int sent = backend.count("marketplace_admin_createProduct");
        fireAndForget(CreateTicketDialog::open(ActivitiesModel::fromJson(Json{{"act_id", "1"}, {"name", "Gala"}})), "ticket sale");
        QPointer<CreateTicketDialog> dialog;
        ASSERT_TRUE(testutil::waitUntil([&] {
            QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
            return (dialog = top ? top->findChild<CreateTicketDialog *>("createTicketDialog") : nullptr) != nullptr;
        }));
        QTest::keyClicks(dialog->findChild<KTextField *>("ticketPrice")->findChild<QLineEdit *>(), "25.50");
        QTest::keyClicks(dialog->findChild<KTextField *>("ticketCount")->findChild<QLineEdit *>(), "40");
        dialog->findChild<KButton *>("createTicket")->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("marketplace_admin_createProduct") == sent + 1; }));
        auto *close = Navigator::instance().topWidget()->findChild<QToolButton *>("dialogClose");
        ASSERT_TRUE(close);
        close->click();
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(dialog) << "the dialog has gone while its sale is out";
        if (c.sessionEnds)
            signIn(QStringLiteral("another-session"));
        backend.release("marketplace_admin_createProduct");
        if (c.said) {
            EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().join('|').contains(c.said); })) << toastTexts().join('|').toStdString();
            ASSERT_TRUE(testutil::waitForAnswers()); // every notice the answer brought
            EXPECT_EQ(toastTexts().size(), 1) << toastTexts().join('|').toStdString(); // said once
        } else {
            ASSERT_TRUE(testutil::waitForAnswers()); // the answer, come after the change
            EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join('|').toStdString();
        }
    }
    Navigator::instance().resetForTests();
}

TEST_F(ActivityPages, ATicketSaleOfflineOrWithoutAReplyIsNotSentAgain) {
    QWidget host;
    showWithNavigator(host);
    fireAndForget(CreateTicketDialog::open(ActivitiesModel::fromJson(Json{{"act_id", "1"}, {"name", "Gala"}})), "ticket sale");
    QPointer<CreateTicketDialog> dialog;
    ASSERT_TRUE(testutil::waitUntil([&] {
        QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        return (dialog = top ? top->findChild<CreateTicketDialog *>("createTicketDialog") : nullptr) != nullptr;
    }));
    QTest::keyClicks(dialog->findChild<KTextField *>("ticketPrice")->findChild<QLineEdit *>(), "25.50");
    QTest::keyClicks(dialog->findChild<KTextField *>("ticketCount")->findChild<QLineEdit *>(), "40");
    setOnline(false);
    EXPECT_FALSE(await(dialog->createTicket()));
    EXPECT_EQ(backend.count("marketplace_admin_createProduct"), 0);
    EXPECT_TRUE(toastTexts().contains("Error: Failed to create ticket sale: This action requires an internet connection. Please "
                                      "connect to the internet and try again."))
        << toastTexts().join('|').toStdString();
    EXPECT_TRUE(Navigator::instance().isOverlayOpen());
    setOnline(true);

    StandInReply brokenOff = StandInReply::json(Json{{"success", true}, {"data", Json{{"id", 9}}}});
    brokenOff.truncate = true;
    backend.replySequence("marketplace_admin_createProduct", {brokenOff});
    toaster.shown.clear();
    EXPECT_FALSE(await(dialog->createTicket()));
    EXPECT_EQ(backend.count("marketplace_admin_createProduct"), 1);
    EXPECT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    EXPECT_TRUE(toastTexts().join('|').contains("the ticket sale may have been created")) << toastTexts().join('|').toStdString();
    EXPECT_FALSE(toastTexts().join('|').contains("Failed to create ticket sale")) << toastTexts().join('|').toStdString();
    Navigator::instance().resetForTests();
}
// The check-in pages left open over a school switch no longer offer (or check in to) the last
// school's activities: the choice goes, a read still out for the last school is dropped when it
// is answered, and the new school's activities are read.
TEST_F(ActivityPages, CheckInFollowsASchoolSwitch) {
    Clock::setManual(QDateTime(QDate(2026, 3, 5), QTime(8, 0)));
    backend.replyWith("getActivities", [](const StandInRequest &r) {
        const bool last = r.field("SID") == "77";
        StandInReply reply = StandInReply::json(ok(Json::array({pages_test_detail::event(
            last ? "1" : "2", last ? "Rugby" : "Chess", "2026-03-05 07:00:00", "2026-03-05 10:00:00", last ? "FIELD_A" : "HALL")})));
        reply.delayMs = last ? 300 : 0;
        return reply;
    });
    ActivityQRScannerPageV2 v2;
    ActivityQRScannerPage v1;
    const QList<ActivityCheckInBase *> pages{&v2, &v1};
    for (ActivityCheckInBase *page : pages) {
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->todayActivities().size() == 1; }));
        ASSERT_TRUE(page->chooseByName("Rugby"));
    }
    const int asked = backend.count("getActivities");
    for (ActivityCheckInBase *page : pages)
        fireAndForget(page->loadTodayActivities(), "today's activities");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getActivities") == asked + 2; }));
    auto &channels = Di::find<ChannelController>();
    ChannelsModel next = channels.selectedChannel.get();
    next.ChannelID = QStringLiteral("78");
    channels.selectedChannel.set(next);
    const auto chessOnly = [](ActivityCheckInBase *page) {
        return !page->isLoading() && page->todayActivities().size() == 1 && page->todayActivities().first().name == "Chess";
    };
    for (ActivityCheckInBase *page : pages) {
        SCOPED_TRACE(page->objectName().toStdString());
        EXPECT_TRUE(testutil::waitUntil([&] { return chessOnly(page); }));
        EXPECT_FALSE(page->selectedActivity().has_value());
    }
    // The last school's reads are answered by now; they changed nothing.
    EXPECT_TRUE(testutil::waitForAnswers());
    for (ActivityCheckInBase *page : pages) {
        SCOPED_TRACE(page->objectName().toStdString());
        EXPECT_TRUE(chessOnly(page));
        toaster.shown.clear();
        // The code scanned for the last school's activity records nothing, and says so.
        EXPECT_FALSE(await(page->handleCode("FIELD_A")));
        EXPECT_TRUE(toastTexts().join('|').contains("The activity is no longer selected; the check-in was not recorded."))
            << toastTexts().join('|').toStdString();
    }
    EXPECT_EQ(backend.count("actAddAttendance"), 0);
}
// The school calendar left open over a school switch no longer shows the last school's sport:
// the tabs are read again for the school chosen, and a read still out for the last one shows
// nowhere when it is answered.
TEST_F(ActivityPages, TheSchoolCalendarIsReadAgainAfterASchoolSwitch) {
    const auto fixtures = [](int id) {
        return Json{{"success", true},
                    {"fixtures", Json::array({Json{{"id", id}, {"sport", "Rugby"}, {"home_team_name", "A"}, {"away_team_name", "B"},
                                                   {"fixture_date", "2026-03-06 14:00:00"}, {"venue", "Field"}}})}};
    };
    const QString fixturesPath = QStringLiteral("/api_web/services/scoreboard/fixtures/list_fixtures.php");
    backend.replyRaw("sports_getEvents", 200, "<html>oops</html>", "text/html");
    backend.replyRaw("/api_web/services/scoreboard/games.php", 500, "error", "text/plain");
    StandInReply late = StandInReply::json(fixtures(7));
    late.delayMs = 300;
    backend.replySequence(fixturesPath, {late});
    Di::find<UserController>().isLoggedIn.set(false); // the feed does not load on its own
    Di::putPermanent<NewsController>();
    TabbedCalendarView view([] {});
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(fixturesPath) == 1; }));
    backend.reply(fixturesPath, fixtures(8));
    auto &channels = Di::find<ChannelController>();
    ChannelsModel next = channels.selectedChannel.get();
    next.ChannelID = QStringLiteral("78");
    channels.selectedChannel.set(next);
    const auto shownIds = [&view] {
        QStringList ids;
        for (const CalendarEntry &e : view.calendar()->entries())
            ids << e.id;
        return ids;
    };
    EXPECT_TRUE(testutil::waitUntil([&] { return shownIds() == QStringList{"sport_fixture_8"}; })) << shownIds().join(',').toStdString();
    EXPECT_TRUE(testutil::waitForAnswers()); // the last school's read is answered by now
    EXPECT_EQ(shownIds(), QStringList{"sport_fixture_8"});
    EXPECT_EQ(view.tabs()->loadFor(SchoolCalendarSources::Tab::All)->entries.size(), 1);
}

// The school calendar open when another school was entered (a full switch) was read again as the
// school changed, with the news still held then: the last school's articles stayed on its All tab
// beside the next school's sport, after the switch had forgotten them. Once the switch has ended
// the tabs are read again: school 501 plays fixture 7 and has the article "n1", school 502 plays
// fixture 8.
TEST_F(ActivityPages, TheSchoolCalendarOpenOverASchoolSwitchShowsTheNextSchools) {
    auto &channels = testutil::followSelectedSchool();
    const QString fixturesPath = QStringLiteral("/api_web/services/scoreboard/fixtures/list_fixtures.php");
    bool hold = false; // school 501's fixtures answered after the switch
    backend.replyWith(fixturesPath, [&hold](const StandInRequest &r) {
        const bool first = r.field("school_id") == "501";
        StandInReply reply = StandInReply::json(
            Json{{"success", true},
                 {"fixtures", Json::array({Json{{"id", first ? 7 : 8}, {"sport", "Rugby"}, {"home_team_name", "A"}, {"away_team_name", "B"},
                                                {"fixture_date", "2026-03-06 14:00:00"}, {"venue", "Field"}}})}});
        reply.delayMs = first && hold ? 400 : 0;
        return reply;
    });
    backend.reply("sports_getEvents", Json{{"success", true}, {"events", Json::array()}});
    backend.reply("/api_web/services/scoreboard/games.php", Json{{"success", true}, {"games", Json::array()}});
    Di::find<UserController>().isLoggedIn.set(false); // the feed does not load on its own
    auto &news = Di::putPermanent<NewsController>();
    for (const bool overTheSwitch : {true, false}) {
        SCOPED_TRACE(overTheSwitch ? "answered after the switch" : "read before it");
        hold = false;
        await(channels.addSelectedChannel(ChannelsModel::fromJson(Json{{"ChannelID", "501"}, {"roleId", "1"}})));
        NewsModel article;
        article.id = "n1";
        article.title = "Open day";
        article.publishingDate = QDateTime(QDate(2026, 3, 5), QTime(8, 0));
        article.expiresOn = article.publishingDate;
        news.gNewsChannels.set({article});
        hold = overTheSwitch;
        const int asked = backend.count(fixturesPath);
        TabbedCalendarView view([] {});
        const auto shownIds = [&view] {
            QStringList ids;
            for (const CalendarEntry &e : view.calendar()->entries())
                ids << e.id;
            return ids.join(',');
        };
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(fixturesPath) == asked + 1; }));
        if (!overTheSwitch) {
            ASSERT_TRUE(testutil::waitUntil([&] { return shownIds() == "n1,sport_fixture_7"; })) << shownIds().toStdString();
        }
        await(channels.addSelectedChannel(ChannelsModel::fromJson(Json{{"ChannelID", "502"}, {"roleId", "1"}})));
        EXPECT_TRUE(testutil::waitUntil([&] { return shownIds() == "sport_fixture_8"; }, testutil::scaledWaitMs(3000))) << shownIds().toStdString();
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(shownIds(), "sport_fixture_8");
        EXPECT_EQ(backend.last(fixturesPath)->field("school_id"), "502");
        SchoolCalendarLoad *all = view.tabs()->loadFor(SchoolCalendarSources::Tab::All);
        EXPECT_TRUE(testutil::waitUntil([all] { return all->done; })); // nothing of this view's left for the next case
    }
}

// A calendar closed, or switched to another school, while its sport is still being read asks
// nothing more for it: the fixtures and games of the last school are not fetched after it.
TEST_F(ActivityPages, ACalendarNoLongerShownAsksNoMoreOfItsSport) {
    const QString fixturesPath = QStringLiteral("/api_web/services/scoreboard/fixtures/list_fixtures.php");
    const QString gamesPath = QStringLiteral("/api_web/services/scoreboard/games.php");
    backend.reply(fixturesPath, Json{{"success", true}, {"fixtures", Json::array()}});
    backend.reply(gamesPath, Json{{"success", true}, {"games", Json::array()}});
    backend.reply("sports_getEvents", Json{{"success", true}, {"events", Json::array()}});
    backend.hold("sports_getEvents"); // answered only once the view has gone
    Di::find<UserController>().isLoggedIn.set(false); // the feed does not load on its own
    Di::putPermanent<NewsController>();
    {
        TabbedCalendarView closed([] {});
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("sports_getEvents") == 1; }));
    }
    backend.release("sports_getEvents");
    EXPECT_TRUE(testutil::waitForAnswers()); // the closed view's events are answered by now
    EXPECT_EQ(backend.count(fixturesPath), 0);
    EXPECT_EQ(backend.count(gamesPath), 0);

    backend.clearRequests();
    backend.hold("sports_getEvents"); // answered only after the switch
    TabbedCalendarView view([] {});
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("sports_getEvents") == 1; }));
    auto &channels = Di::find<ChannelController>();
    ChannelsModel next = channels.selectedChannel.get();
    next.ChannelID = QStringLiteral("78");
    channels.selectedChannel.set(next);
    backend.release("sports_getEvents");
    SchoolCalendarLoad *all = view.tabs()->loadFor(SchoolCalendarSources::Tab::All);
    ASSERT_TRUE(testutil::waitUntil([all] { return all->done; }));
    EXPECT_TRUE(testutil::waitForAnswers());
    QStringList schools;
    for (const StandInRequest &r : backend.requests())
        if (r.action == fixturesPath || r.action == gamesPath)
            schools << r.field("school_id");
    EXPECT_EQ(schools, (QStringList{"78", "78"}));
}

// A new event whose reply was lost (it may be stored) no longer says it failed and keeps the form
// for a second press that created it twice: the page closes with a word to check the events
// list, and the list is marked to be read again.
TEST_F(ActivityPages, ANewEventWithoutAReplyIsNotCreatedAgain) {
    QWidget host;
    showWithNavigator(host);
    fireAndForget(Navigator::instance().push([] { return new QWidget; }), "home");
    fireAndForget(Navigator::instance().push([] { return new ImprovedNewEvent; }), "new event");
    QPointer<ImprovedNewEvent> page;
    ASSERT_TRUE(testutil::waitUntil([&] { return (page = qobject_cast<ImprovedNewEvent *>(Navigator::instance().topWidget())) != nullptr; }));
    const int depth = Navigator::instance().depth();
    QTest::keyClicks(page->findChild<KTextField *>("eventName")->findChild<QLineEdit *>(), "Gala");
    QTest::keyClicks(page->findChild<KTextField *>("eventLocation")->findChild<QLineEdit *>(), "GYM");
    StandInReply brokenOff = StandInReply::json(ok(Json::array()));
    brokenOff.truncate = true;
    backend.replySequence("addActivities", {brokenOff});
    Di::find<MiscellaneousController>().pagesToRefresh.set({});
    EXPECT_FALSE(await(page->saveEvent()));
    EXPECT_EQ(backend.count("addActivities"), 1);
    EXPECT_TRUE(testutil::waitUntil([&] { return Navigator::instance().depth() == depth - 1; }));
    const QString shown = toastTexts().join('|');
    EXPECT_TRUE(shown.contains("the event may have been created")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("Failed to save event")) << shown.toStdString();
    EXPECT_TRUE(Di::find<MiscellaneousController>().pagesToRefresh.get().contains("All Events"));
    Navigator::instance().resetForTests();
}

// Back pressed while a new event or an event's changes are out lets them go on: once the form has
// gone, what became of them is still said (taken, or refused in red), and nothing once the session
// that sent them has ended.
TEST_F(ActivityPages, AnEventSentBeforeItsFormWasLeftStillSaysWhatBecameOfIt) {
    QWidget host;
    showWithNavigator(host);
    fireAndForget(Navigator::instance().push([] { return new QWidget; }), "home");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().depth() == 1; }));
    Clock::setManual(QDateTime(QDate(2026, 3, 5), QTime(8, 0))); // the events list's own first load waits
    struct Form {
        const char *name;
        const char *action;
        std::function<QPointer<QWidget>()> sendThenLeave; // sends the form's event, then leaves the form
    };
    std::unique_ptr<ActEvents> events;
    const Form forms[] = {
        {"new event", "addActivities",
         [] {
             fireAndForget(Navigator::instance().push([] { return new ImprovedNewEvent; }), "new event");
             QPointer<ImprovedNewEvent> page;
             testutil::waitUntil([&] { return (page = qobject_cast<ImprovedNewEvent *>(Navigator::instance().topWidget())) != nullptr; });
             if (!page)
                 return QPointer<QWidget>();
             QTest::keyClicks(page->findChild<KTextField *>("eventName")->findChild<QLineEdit *>(), "Gala");
             QTest::keyClicks(page->findChild<KTextField *>("eventLocation")->findChild<QLineEdit *>(), "GYM");
             fireAndForget(page->saveEvent(), "save event");
             Navigator::instance().back();
             return QPointer<QWidget>(page);
         }},
        {"event's changes", "updateActivities",
         [&events] {
             events = std::make_unique<ActEvents>();
             if (!events->openEdit(ActivitiesModel::fromJson(pages_test_detail::event("12", "Gala", "2026-03-05 14:00:00", "2026-03-05 16:00:00"))))
                 return QPointer<QWidget>();
             QPointer<QWidget> form(events->editForm());
             fireAndForget(events->editForm()->save(), "save event");
             events->closeEdit();
             return form;
         }},
    };
    struct Reply {
        Json body;
        bool sessionEnds;
        const char *said; // nullptr: nothing is said
    };
    const Reply replies[] = {
        {ok(Json::array()), false, "Success"},
        {Json{{"success", false}, {"desc", ""}}, false, "Failed to save event: the event was not saved"},
        {ok(Json::array()), true, nullptr},
    };
    for (const Form &f : forms)
        for (const Reply &r : replies) {
            SCOPED_TRACE(std::string(f.name) + " / " + (r.said ? r.said : "session ended"));
            signIn();
            toaster.shown.clear();
            backend.reply(f.action, r.body);
            backend.hold(f.action); // answered only once the form has gone (and the session, where it ends)
            const int sent = backend.count(f.action);
            QPointer<QWidget> form = f.sendThenLeave();
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(f.action) == sent + 1; }));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ASSERT_FALSE(form) << "the form has gone while its event is out";
            if (r.sessionEnds)
                signIn(QStringLiteral("another-session"));
            backend.release(f.action);
            if (r.said) {
                EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().join('|').contains(r.said); }))
                    << toastTexts().join('|').toStdString();
            } else {
                ASSERT_TRUE(testutil::waitForAnswers()); // the answer, come after the change
                EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join('|').toStdString();
            }
        }
    Navigator::instance().resetForTests();
}

// The responsible teacher's suggestions are the school's teachers as held now: those read after
// the form opened are offered too, found by any part of the name in either case.
TEST_F(ActivityPages, TheEditFormSuggestsTheTeachersHeldNow) {
    Di::find<ChannelController>().channelTeachers.set({});
    NewEvent form(galaEdit());
    auto *teacher = form.findChild<QLineEdit *>("responsibleTeacherField");
    ASSERT_TRUE(teacher && teacher->completer());
    QCompleter *suggestions = teacher->completer();
    suggestions->setCompletionPrefix("mokoena");
    EXPECT_EQ(suggestions->completionCount(), 0);
    offerThandiAsTeacher();
    suggestions->setCompletionPrefix("mokoena");
    EXPECT_EQ(suggestions->completionCount(), 1);
    EXPECT_EQ(suggestions->currentCompletion(), "Thandi Mokoena");
}

// Enter in the event form goes on from field to field; in the responsible teacher, its last
// field, it saves the event, once for a quick second Enter. Enter on the teacher's open list of
// suggestions only picks the teacher: nothing is sent until Enter is pressed in the field again.
TEST_F(ActivityPages, EnterInTheEventFormGoesOnAndSavesFromTheTeacher) {
    offerThandiAsTeacher();
    backend.reply("updateActivities", ok(Json::array()));
    backend.delay("updateActivities", 200);
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    auto *form = new NewEvent(galaEdit(), &host);
    layout->addWidget(form);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    const auto line = [form](const char *name) { return form->findChild<KTextField *>(name)->findChild<QLineEdit *>(); };
    auto *teacher = form->findChild<QLineEdit *>("responsibleTeacherField");
    ASSERT_TRUE(teacher && teacher->completer());
    QAbstractItemView *suggestions = teacher->completer()->popup();
    const struct Case {
        const char *what;
        QLineEdit *field;
        const char *typed;
        bool onSuggestions; // Enter goes to the open list, as the keyboard does while it is shown
        int enters;
        QWidget *focusAfter;
        int sent;
    } cases[] = {
        {"the name goes on", line("eventNameField"), " Day", false, 1, nullptr, 0},
        {"the place goes on to the teacher", line("eventPlaceField"), "", false, 1, teacher, 0},
        {"a suggestion picked", teacher, "thandi", true, 1, teacher, 0},
        {"the teacher saves once", teacher, "", false, 2, teacher, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        backend.clearRequests();
        c.field->setFocus(Qt::TabFocusReason);
        c.field->end(false);
        QTest::keyClicks(c.field, c.typed);
        QWidget *target = c.field;
        if (c.onSuggestions) {
            ASSERT_TRUE(testutil::waitUntil([&] { return suggestions->isVisible(); }));
            QTest::keyClick(suggestions, Qt::Key_Down);
            target = suggestions;
        }
        for (int i = 0; i < c.enters; ++i)
            QTest::keyClick(target, Qt::Key_Return);
        if (c.sent) {
            ASSERT_TRUE(testutil::waitUntil([&] { return !form->isSaving() && backend.count("updateActivities") > 0; }));
        } else {
            EXPECT_TRUE(testutil::waitForAnswers());
        }
        EXPECT_EQ(backend.count("updateActivities"), c.sent);
        QWidget *focus = QApplication::focusWidget();
        if (c.focusAfter)
            EXPECT_EQ(focus, c.focusAfter) << (focus ? focus->accessibleName().toStdString() : "none");
        else
            EXPECT_NE(focus, c.field) << "Enter left the keyboard where it was";
        EXPECT_FALSE(suggestions->isVisible());
    }
    EXPECT_EQ(teacher->text(), "Thandi Mokoena");
    const auto sent = backend.last("updateActivities");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->field("eventName"), "Gala Day");
    EXPECT_EQ(sent->field("responsibleTID"), "3001");
}

// An update whose reply was lost may be stored: it is not called "not saved", the events list is
// marked to be read again, and the form keeps the changes.
TEST_F(ActivityPages, AnUpdateWithoutAReplyIsNotCalledNotSaved) {
    NewEvent form(galaEdit());
    StandInReply brokenOff = StandInReply::json(ok(Json::array()));
    brokenOff.truncate = true;
    backend.replySequence("updateActivities", {brokenOff});
    Di::find<MiscellaneousController>().pagesToRefresh.set({});
    EXPECT_FALSE(await(form.save()));
    EXPECT_EQ(backend.count("updateActivities"), 1);
    const QString shown = toastTexts().join('|');
    EXPECT_TRUE(shown.contains("No reply came in time: the changes may have been saved.")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("not saved")) << shown.toStdString();
    EXPECT_TRUE(Di::find<MiscellaneousController>().pagesToRefresh.get().contains("All Events"));
    EXPECT_EQ(form.findChild<KTextField *>("eventNameField")->findChild<QLineEdit *>()->text(), "Gala");
}

// An event (or its changes) answered after a move to another school, the form still shown, is not
// told there: 'Failed to save event' or 'Event created successfully!' read as the new school's event.
TEST_F(ActivityPages, AnEventAnsweredAfterASchoolSwitchIsNotToldThere) {
    struct Form {
        const char *name, *action;
        std::function<QCoro::Task<bool>()> save;
    };
    std::unique_ptr<ImprovedNewEvent> page;
    std::unique_ptr<NewEvent> form;
    const Form forms[] = {
        {"new event", "addActivities",
         [&page] {
             page = std::make_unique<ImprovedNewEvent>();
             QTest::keyClicks(page->findChild<KTextField *>("eventName")->findChild<QLineEdit *>(), "Gala");
             QTest::keyClicks(page->findChild<KTextField *>("eventLocation")->findChild<QLineEdit *>(), "GYM");
             return page->saveEvent();
         }},
        {"event's changes", "updateActivities",
         [&form] {
             form = std::make_unique<NewEvent>(galaEdit());
             return form->save();
         }},
    };
    const struct Reply {
        Json body;
        const char *said;
    } replies[] = {{ok(Json::array()), "successfully!"}, {Json{{"success", false}, {"desc", ""}}, "Failed to save event: the event was not saved"}};
    for (const Form &f : forms)
        for (const Reply &r : replies)
            for (const bool switched : {false, true}) {
                SCOPED_TRACE(std::string(f.name) + " / " + r.said + (switched ? " / another school" : " / same school"));
                signIn();
                backend.reply(f.action, r.body);
                backend.hold(f.action); // answered only after the switch, where there is one
                const int sent = backend.count(f.action);
                QCoro::Task<bool> saving = f.save();
                ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(f.action) == sent + 1; }));
                toaster.shown.clear();
                if (switched)
                    signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
                backend.release(f.action);
                await(std::move(saving));
                EXPECT_EQ(toastTexts().join('|').contains(r.said), !switched) << toastTexts().join('|').toStdString();
            }
    Navigator::instance().resetForTests();
}

// A learner's code entered on the scanner page after the school was switched (the event chosen is
// the last school's) records nothing and says so; it was recorded for the last school's event
// under the school chosen since.
TEST_F(ActivityPages, AScanEndedAfterASchoolSwitchRecordsNoAttendance) {
    QWidget host;
    showWithNavigator(host);
    backend.reply("getActivities", ok(Json::array({pages_test_detail::event("9", "Sports Day", "2026-03-03 08:00:00", "2026-03-03 12:00:00")})));
    backend.reply("actAddAttendance", ok(Json::array()));
    auto *page = new ActAttendance;
    fireAndForget(Navigator::instance().push([page] { return page; }), "attendance");
    ASSERT_TRUE(testutil::waitUntil([this] { return events->activityList.get().size() == 1; }));
    ASSERT_TRUE(page->chooseActivity("Sports Day"));
    fireAndForget(page->scanQr(), "scan");
    QRScanner *scanner = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (scanner = qobject_cast<QRScanner *>(Navigator::instance().currentPage())) != nullptr; }));
    backend.reply("getActivities", ok(Json::array()));
    auto &channels = Di::find<ChannelController>();
    ChannelsModel next = channels.selectedChannel.get();
    next.ChannelID = QStringLiteral("78");
    channels.selectedChannel.set(next);
    QTest::keyClicks(scanner->findChild<KTextField *>("manualCode")->findChild<QLineEdit *>(), "12");
    scanner->confirmManualCode();
    EXPECT_TRUE(testutil::waitUntil([this] { return toastTexts().join('|').contains("the attendance was not recorded"); }))
        << toastTexts().join('|').toStdString();
    EXPECT_EQ(backend.count("actAddAttendance"), 0);
    Navigator::instance().resetForTests();
}

// A long event name or place wraps in the ticket sale dialog: in the smallest window (800×600) it
// showed on one line, cut off at the dialog's edge.
TEST_F(ActivityPages, ALongEventNameIsNotCutInTheTicketSale) {
    useRealNavigator();
    QWidget host;
    hostPages(host, QSize(800, 600));
    const std::string longText = "Grade twelve farewell gala dinner, prize giving and awards evening for parents, learners and staff";
    fireAndForget(Navigator::instance().push([] { return new QWidget; }), "home");
    fireAndForget(CreateTicketDialog::open(ActivitiesModel::fromJson(pages_test_detail::event(
                      "9", longText.c_str(), "2026-03-03 08:00:00", "2026-03-03 12:00:00", longText.c_str()))),
                  "ticket sale");
    QLabel *box = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        return (box = top ? top->findChild<QLabel *>("ticketEventBox") : nullptr) != nullptr && box->isVisible();
    }));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // All of it within the dialog, at most 500 wide: the box needs no more than its width.
    QTextDocument doc;
    doc.setHtml(box->text());
    ASSERT_TRUE(doc.toPlainText().contains(QString::fromStdString(longText)));
    EXPECT_LE(box->minimumSizeHint().width(), box->width());
    EXPECT_LE(box->width(), 500);
    Navigator::instance().resetForTests();
}

// The ticket sale with a long event name and place stood taller than an 800x600 window's dialog
// room and scrolled whole, "Create Ticket Sale" below the fold. Its fields scroll between the title
// and the buttons, which stay in sight, in a window made small or large while it is open.
TEST_F(ActivityPages, TheTicketSaleKeepsItsButtonsInSightInASmallWindow) {
    useRealNavigator();
    QWidget host;
    hostPages(host, QSize(800, 600));
    const std::string longText = "Grade twelve farewell gala dinner, prize giving and awards evening for parents, learners and staff";
    fireAndForget(Navigator::instance().push([] { return new QWidget; }), "home");
    fireAndForget(CreateTicketDialog::open(ActivitiesModel::fromJson(pages_test_detail::event(
                      "9", longText.c_str(), "2026-03-03 08:00:00", "2026-03-03 12:00:00", longText.c_str()))),
                  "ticket sale");
    QWidget *frame = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        frame = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        return frame && frame->findChild<CreateTicketDialog *>() && frame->isVisible();
    }));
    for (const QSize size : {QSize(800, 600), QSize(1920, 1080), QSize(800, 600)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        host.resize(size);
        ASSERT_TRUE(testutil::settle());
        EXPECT_TRUE(host.rect().contains(QRect(frame->mapTo(&host, QPoint()), frame->size())));
        const QList<QScrollArea *> scrolling = testutil::scrollingAreas(frame);
        if (size.height() == 600) {
            EXPECT_FALSE(scrolling.isEmpty()) << "the fields do not scroll";
        } else {
            EXPECT_TRUE(scrolling.isEmpty()) << "it scrolls in a window with room for it all";
        }
        for (const char *name : {"dialogTitle", "cancelTicket", "createTicket"})
            EXPECT_TRUE(testutil::standsInSight(frame, frame->findChild<QWidget *>(name), scrolling)) << name;
    }
    Navigator::instance().resetForTests();
}

// One long word in a record (an event's name or place, a field's name, a member's name, a venue)
// broke nowhere in these rich-text boxes and held the dialog or page wider than the window.
TEST_F(ActivityPages, ALongWordInARecordBreaksInTheActivityBoxes) {
    Clock::setManual(QDateTime(QDate(2026, 3, 5), QTime(8, 0)));
    const std::string word = "Nomthandazo" + std::string(96, 'm');
    const QString written = QString::fromStdString(word);
    QWidget host;
    showWithNavigator(host);
    host.resize(800, 600);

    CreateTicketDialog ticket(ActivitiesModel::fromJson(
        pages_test_detail::event("9", word.c_str(), "2026-03-05 08:00:00", "2026-03-05 12:00:00", word.c_str())));
    backend.reply("getActivities",
                  ok(Json::array({pages_test_detail::event("1", "Rugby", "2026-03-05 07:00:00", "2026-03-05 10:00:00", word.c_str())})));
    ActivityQRScannerPage checkIn;
    ASSERT_TRUE(testutil::waitUntil([&] { return !checkIn.isLoading(); }));
    ASSERT_TRUE(checkIn.chooseByName("Rugby"));
    bookAtFieldA();
    LocationModel field = scheduling->selectedLocation.get();
    field.locName = written;
    scheduling->selectedLocation.set(field);
    AddActivityDialog booking(QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
    gym->members.set({UserModel::fromJson(Json{{"ID", "5"}, {"FullName", word}})});
    backend.reply("gymMember", ok(Json{{"ID", "17"}, {"Status", "1"}}));
    AccessControlAdminPage members;
    await(members.pickMember(written));
    QLabel *memberName = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        return (memberName = top ? top->findChild<QLabel *>("gymMemberName") : nullptr) != nullptr;
    }));

    const std::pair<const char *, QLabel *> boxes[] = {{"ticketEventBox", ticket.findChild<QLabel *>("ticketEventBox")},
                                                      {"selectedActivityDetails", checkIn.findChild<QLabel *>("selectedActivityDetails")},
                                                      {"bookedFieldName", booking.findChild<QLabel *>("bookedFieldName")},
                                                      {"gymMemberName", memberName}};
    for (const auto &[name, box] : boxes) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(box);
        QTextDocument doc;
        doc.setHtml(box->text());
        EXPECT_TRUE(doc.toPlainText().remove(QChar(0x200B)).contains(written, Qt::CaseInsensitive)) << doc.toPlainText().toStdString();
        // The word alone is over 800 wide in this font; broken, the box needs a fraction of that.
        EXPECT_LE(box->minimumSizeHint().width(), 400);
    }
    Navigator::instance().resetForTests();
}

// A package and start date chosen before a school switch no longer apply at the school chosen
// since (Apply sent the last school's package there): the choices go, and the page reads the new
// school's membership and packages.
TEST_F(ActivityPages, AGymPackageChosenBeforeASchoolSwitchIsNotAppliedFor) {
    Clock::setManual(QDateTime(QDate(2026, 1, 20), QTime(9, 0)));
    backend.reply("gymMember", refused("none"));
    backend.reply("gymPackages", ok(Json::array({Json{{"ID", "1"}, {"Description", "Monthly"}, {"Duration", "1"}, {"cost", "250"}}})));
    backend.reply("gymVisits", ok(Json::array()));
    AccessControlPage page;
    ASSERT_TRUE(testutil::waitUntil([this] { return gym->packages.get().size() == 1; }));
    page.choosePackage("Monthly");
    page.setStartDate(QDate(2026, 1, 31));
    ASSERT_TRUE(page.findChild<QWidget *>("gymApply"));
    const int reads = backend.count("gymMember");
    backend.reply("gymPackages", ok(Json::array({Json{{"ID", "7"}, {"Description", "Term"}, {"Duration", "3"}, {"cost", "600"}}})));
    auto &channels = Di::find<ChannelController>();
    ChannelsModel next = channels.selectedChannel.get();
    next.ChannelID = QStringLiteral("78");
    channels.selectedChannel.set(next);
    EXPECT_TRUE(page.chosenPackage().ID.isEmpty());
    EXPECT_FALSE(page.startDate());
    EXPECT_FALSE(await(page.apply()));
    EXPECT_EQ(backend.count("applyMember"), 0);
    EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("gymMember") > reads && gym->packages.get().size() == 1 &&
                                                  gym->packages.get().first().ID == "7"; }));
}

// An activity type picked on Create Activity, or an activity picked in the booking dialog, before
// a school switch is the last school's: nothing is made or booked with it at the school chosen
// since (the picks went out with the new school's id). The pick goes, and the booking dialog closes.
TEST_F(ActivityPages, ActivityPicksOfTheLastSchoolAreNotUsedAfterASchoolSwitch) {
    QWidget host;
    showWithNavigator(host);
    int school = 77;
    const auto switchSchool = [&school] {
        auto &channels = Di::find<ChannelController>();
        ChannelsModel next = channels.selectedChannel.get();
        next.ChannelID = QString::number(++school);
        channels.selectedChannel.set(next);
    };
    backend.reply(rest("/activity-types"), ok(Json::array({Json{{"act_type_id", 1}, {"act_type_name", "Rugby"}}})));
    backend.reply(rest("/activities"), ok(Json::array({Json{{"act_id", 4}, {"act_name", "U16 A"}}})));
    CreateActivity create;
    ASSERT_EQ(await(scheduling->getActivityTypesList("ru")).size(), 1);
    create.chooseType("Rugby");
    ASSERT_EQ(create.chosenType().actTypeId, 1);
    QTest::keyClicks(create.findChild<KTextField *>("activityName")->findChild<QLineEdit *>(), "U16 A");
    switchSchool();
    EXPECT_FALSE(create.chosenType().actTypeId);
    EXPECT_FALSE(await(create.create()));
    EXPECT_EQ(backend.count(rest("/activities")), 0);
    Navigator::instance().resetForTests();
    Navigator::instance().setHost(&host);

    LocationModel field;
    field.locId = 3;
    field.locName = "Field A";
    for (const bool shown : {true, false}) {
        scheduling->selectedLocation.set(field);
        auto *dialog = new AddActivityDialog(QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
        std::unique_ptr<AddActivityDialog> kept(shown ? nullptr : dialog);
        if (shown)
            fireAndForget(KPopup::popUp("Add Activity", {dialog}), "add activity");
        ASSERT_EQ(await(scheduling->getActivitiesList("u")).size(), 1);
        dialog->chooseActivity("U16 A");
        ASSERT_EQ(dialog->chosen().actId, 4);
        if (shown) {
            ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }));
        }
        switchSchool();
        if (shown) {
            EXPECT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
            continue;
        }
        EXPECT_FALSE(dialog->chosen().actId);
        EXPECT_FALSE(await(dialog->reserve()));
    }
    EXPECT_EQ(backend.count(rest("/activity-schedules")), 0);
    Navigator::instance().resetForTests();
}

// A task whose reply was lost (it may be stored) no longer says it failed and keeps the dialog for
// a second Add that added it twice: the dialog closes with a word to check the event's tasks.
TEST_F(ActivityPages, ATaskWithoutAReplyIsNotAddedAgain) {
    useRealNavigator();
    offerThandiAsTeacher();
    StandInReply brokenOff = StandInReply::json(ok(Json::array()));
    brokenOff.truncate = true;
    backend.replySequence("addActivitiesTasks", {brokenOff});
    QWidget host;
    ActEvents page;
    addChairsTask(page, host);
    EXPECT_EQ(backend.count("addActivitiesTasks"), 1);
    const QString shown = toastTexts().join('|');
    EXPECT_TRUE(shown.contains("the task may have been added")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("Failed to add task")) << shown.toStdString();
    Navigator::instance().resetForTests();
}

// Offline an event, an event's changes or a task is kept for later, not yet stored: each form says
// it was saved offline and will be sent once back online, never that it was created, updated or added.
TEST_F(ActivityPages, AnEventOrTaskKeptOfflineIsNotCalledDone) {
    useRealNavigator();
    RecordingOfflineQueue queue;
    offerThandiAsTeacher();
    struct Case {
        const char *action, *said, *notSaid;
        std::function<void()> save;
    };
    QWidget host;
    ActEvents events;
    const Case cases[] = {
        {"addActivities", "Saved offline: the event will be created once you are back online.", "Event created successfully!",
         [this] {
             ImprovedNewEvent page;
             QTest::keyClicks(page.findChild<KTextField *>("eventName")->findChild<QLineEdit *>(), "Gala");
             QTest::keyClicks(page.findChild<KTextField *>("eventLocation")->findChild<QLineEdit *>(), "GYM");
             EXPECT_TRUE(await(page.saveEvent()));
         }},
        {"updateActivities", "Saved offline: The changes will be saved once you are back online.", "Event updated successfully!",
         [this] {
             NewEvent form(galaEdit());
             EXPECT_TRUE(await(form.save()));
         }},
        {"addActivitiesTasks", "Saved offline: The task will be added once you are back online.", "Task added successfully!",
         [&] { addChairsTask(events, host); }},
    };
    setOnline(false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        toaster.shown.clear();
        queue.endpoints.clear();
        c.save();
        EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().join('|').contains(c.said); })) << toastTexts().join('|').toStdString();
        EXPECT_FALSE(toastTexts().join('|').contains(c.notSaid));
        EXPECT_EQ(queue.endpoints, QStringList{c.action});
    }
    setOnline(true);
    Navigator::instance().resetForTests();
}

// Offline a gym visit, an event attendance or an activity check-in is kept for later, not yet
// recorded: each says it was saved offline, never nothing (the desk pressed "Add Visit" again, the
// learner was scanned again) nor "Checked in to", and the check-in is not listed as made.
TEST_F(ActivityPages, AVisitAttendanceOrCheckInKeptOfflineIsSaidSo) {
    useRealNavigator();
    QWidget host;
    showNavigatorOn(host, 900, 700);
    Clock::setManual(QDateTime(QDate(2026, 3, 5), QTime(8, 0)));
    Di::find<UserController>().learnerRecord.mutate([](LearnersModal &l) { l.id = "4001"; });
    gym->members.set({UserModel::fromJson(Json{{"ID", "5"}, {"FullName", "Sipho Dlamini"}})});
    backend.reply("gymMember", ok(Json{{"ID", "17"}, {"Status", "1"}}));
    backend.reply("getActivities", ok(Json::array({pages_test_detail::event("1", "Rugby", "2026-03-05 07:00:00", "2026-03-05 10:00:00", "FIELD_A")})));
    AccessControlAdminPage admin;
    await(admin.pickMember(QStringLiteral("Sipho Dlamini")));
    KPopup::closeTop();
    auto *attendance = new ActAttendance;
    fireAndForget(Navigator::instance().push([attendance] { return attendance; }), "attendance");
    ASSERT_TRUE(testutil::waitUntil([&] { return attendance->chooseActivity("Rugby"); }));
    ActivityQRScannerPageV2 checkIn;
    ASSERT_TRUE(testutil::waitUntil([&] { return !checkIn.isLoading() && checkIn.todayActivities().size() == 1; }));
    ASSERT_TRUE(checkIn.chooseByName("Rugby"));

    RecordingOfflineQueue queue;
    setOnline(false);
    struct Case {
        const char *action, *said, *notSaid;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"addVisitIn", "Saved offline: The visit will be recorded once you are back online.", "Error",
         [&] { EXPECT_TRUE(await(admin.addVisit())); }},
        {"actAddAttendance", "Saved offline: Attendance for learner 12 will be recorded once you are back online.", "Error",
         [&] {
             fireAndForget(attendance->scanQr(), "scan");
             QRScanner *scanner = nullptr;
             ASSERT_TRUE(testutil::waitUntil([&] { return (scanner = qobject_cast<QRScanner *>(Navigator::instance().currentPage())) != nullptr; }));
             QTest::keyClicks(scanner->findChild<KTextField *>("manualCode")->findChild<QLineEdit *>(), "12");
             scanner->confirmManualCode();
         }},
        {"actAddAttendance", "Saved offline: the check-in to Rugby will be sent once you are back online.", "Checked in to",
         [&] {
             EXPECT_TRUE(await(checkIn.handleCode("field_a")));
             EXPECT_TRUE(checkIn.recentCheckIns().isEmpty());
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.said);
        toaster.shown.clear();
        queue.endpoints.clear();
        backend.clearRequests();
        c.write();
        EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().join('|').contains(c.said); })) << toastTexts().join('|').toStdString();
        EXPECT_FALSE(toastTexts().join('|').contains(c.notSaid)) << toastTexts().join('|').toStdString();
        EXPECT_EQ(queue.endpoints, QStringList{c.action});
        EXPECT_EQ(backend.count(c.action), 0);
    }
    setOnline(true);
    Navigator::instance().resetForTests();
}

// The edit form without an event id adds one. When that add's reply was lost (it may be stored) it
// no longer says it failed and keeps everything for a second Add that made the event twice: the
// form is emptied with a word to check the events list, and the list is marked to be read again.
TEST_F(ActivityPages, TheEditFormsAddWithoutAReplyIsNotSentAgain) {
    NewEventInput in;
    in.eventName = "Gala";
    in.dateStart = QDateTime(QDate(2026, 3, 5), QTime(14, 30));
    in.dateEnd = QDateTime(QDate(2026, 3, 5), QTime(16, 0));
    in.place = "HALL";
    NewEvent form(in);
    StandInReply brokenOff = StandInReply::json(ok(Json::array()));
    brokenOff.truncate = true;
    backend.replySequence("addActivities", {brokenOff});
    Di::find<MiscellaneousController>().pagesToRefresh.set({});
    EXPECT_FALSE(await(form.save()));
    EXPECT_EQ(backend.count("addActivities"), 1);
    EXPECT_EQ(backend.last("addActivities")->field("eventName"), "Gala");
    const QString shown = toastTexts().join('|');
    EXPECT_TRUE(shown.contains("the event may have been created")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("Failed to save event")) << shown.toStdString();
    EXPECT_TRUE(Di::find<MiscellaneousController>().pagesToRefresh.get().contains("All Events"));
    // Nothing is left to add a second time: Add meets the empty name.
    EXPECT_TRUE(form.findChild<KTextField *>("eventNameField")->findChild<QLineEdit *>()->text().isEmpty());
    EXPECT_FALSE(await(form.save()));
    EXPECT_EQ(backend.count("addActivities"), 1);
}

// An activity type or an activity whose reply was lost (it may be stored) no longer says it could
// not be added and keeps the page for a second Create that added it twice: the page closes with a
// word to check before adding it again.
TEST_F(ActivityPages, ActivityTypesAndActivitiesWithoutAReplyAreNotAddedAgain) {
    QWidget host;
    showWithNavigator(host);
    Navigator &nav = Navigator::instance();
    fireAndForget(nav.push([] { return new QWidget; }), "home");
    ASSERT_TRUE(testutil::waitUntil([&] { return nav.depth() >= 1; }));
    ActivityType rugby;
    rugby.actTypeId = 1;
    rugby.actTypeName = "Rugby";
    struct Case {
        const char *name;
        QString path;
        std::function<QWidget *()> make;
        const char *field;
        const char *button;
        const char *said;
        const char *refusedText;
    } cases[] = {
        {"activity type", rest("/activity-types"), [] { return new CreateActivityType(); }, "activityTypeName",
         "createActivityTypeButton", "the activity type may have been added", "Unable to add activity type"},
        {"activity", rest("/activities"),
         [] {
             auto *page = new CreateActivity();
             page->chooseType("Rugby");
             return page;
         },
         "activityName", "createActivityButton", "the activity may have been added", "Unable to add activity"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        toaster.shown.clear();
        scheduling->foundActivityTypes.set({rugby});
        StandInReply brokenOff = StandInReply::json(ok(Json::object()));
        brokenOff.truncate = true;
        backend.replySequence(c.path, {brokenOff});
        const int depth = nav.depth();
        QWidget *page = c.make();
        fireAndForget(nav.push([page] { return page; }), "form");
        ASSERT_TRUE(testutil::waitUntil([&] { return nav.currentPage() == page; }));
        QTest::keyClicks(page->findChild<KTextField *>(c.field)->findChild<QLineEdit *>(), "U16 A");
        page->findChild<KButton *>(c.button)->click();
        EXPECT_TRUE(testutil::waitUntil([&] { return nav.depth() == depth; }));
        EXPECT_EQ(backend.count(c.path), 1);
        const QString shown = toastTexts().join('|');
        EXPECT_TRUE(shown.contains(c.said)) << shown.toStdString();
        EXPECT_FALSE(shown.contains(c.refusedText)) << shown.toStdString();
    }
    nav.resetForTests();
}

// A coach's Create Activity Type and Create Activity against a backend that holds its refusal: while
// the write is out the window goes on handling events, the button shows it waits and a second press
// sends nothing more; the refusal says so, the page stays with the name as typed, and Create tried
// again sends it once more and closes the page when taken.
TEST_F(ActivityPages, ACreateRefusedSlowlyKeepsTheNameTypedForAnotherTry) {
    QWidget host;
    showWithNavigator(host);
    Navigator &nav = Navigator::instance();
    fireAndForget(nav.push([] { return new QWidget; }), "home");
    ASSERT_TRUE(testutil::waitUntil([&] { return nav.depth() >= 1; }));
    ActivityType rugby;
    rugby.actTypeId = 1;
    rugby.actTypeName = "Rugby";
    struct Case {
        const char *name;
        QString path;
        std::function<QWidget *()> make;
        const char *field;
        const char *button;
        const char *refusedText;
    } cases[] = {
        {"activity type", rest("/activity-types"), [] { return new CreateActivityType(); }, "activityTypeName",
         "createActivityTypeButton", "Unable to add activity type: The name is taken"},
        {"activity", rest("/activities"),
         [] {
             auto *page = new CreateActivity();
             page->chooseType("Rugby");
             return page;
         },
         "activityName", "createActivityButton", "Unable to add activity: The name is taken"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        toaster.shown.clear();
        scheduling->foundActivityTypes.set({rugby});
        backend.replySequence(c.path, {StandInReply::json(Json{{"success", false}, {"message", "The name is taken"}}),
                                       StandInReply::json(ok(Json::object()))});
        backend.hold(c.path); // the refusal stays out until both presses are made, however slow the machine
        const int depth = nav.depth();
        QWidget *page = c.make();
        fireAndForget(nav.push([page] { return page; }), "form");
        ASSERT_TRUE(testutil::waitUntil([&] { return nav.currentPage() == page; }));
        QLineEdit *line = page->findChild<KTextField *>(c.field)->findChild<QLineEdit *>();
        QTest::keyClicks(line, "U16 A");
        auto *create = page->findChild<KButton *>(c.button);
        create->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(c.path) == 1; }));
        // The window answers while the reply is out.
        bool ticked = false;
        QTimer::singleShot(50, &host, [&] { ticked = true; });
        EXPECT_TRUE(testutil::waitUntil([&] { return ticked; })); // the reply is held: a frozen window never ticks
        EXPECT_TRUE(create->isBusy());
        create->click();
        EXPECT_FALSE(toastTexts().join('|').contains(c.refusedText)); // not before the reply
        backend.release(c.path);
        EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().join('|').contains(c.refusedText); }, testutil::scaledWaitMs(5000)))
            << toastTexts().join('|').toStdString();
        EXPECT_EQ(backend.count(c.path), 1);
        EXPECT_EQ(nav.currentPage(), page);
        EXPECT_FALSE(create->isBusy());
        EXPECT_EQ(line->text(), QStringLiteral("U16 A"));
        create->click();
        EXPECT_TRUE(testutil::waitUntil([&] { return nav.depth() == depth; }));
        EXPECT_EQ(backend.count(c.path), 2);
    }
    nav.resetForTests();
}

// A reservation whose reply was lost (it may be booked) no longer says it could not be added and
// keeps the booking dialog for a second Reserve that booked the slot twice: the dialog closes with
// a word to check the calendar, and the schedules are read again.
TEST_F(ActivityPages, AReservationWithoutAReplyIsNotMadeAgain) {
    QWidget host;
    showWithNavigator(host);
    LocationModel field;
    field.locId = 3;
    field.locName = "Field A";
    scheduling->selectedLocation.set(field);
    scheduling->rangeFrom = QDate(2026, 3, 1);
    scheduling->rangeTo = QDate(2026, 3, 31);
    Activity rugby;
    rugby.actId = 5;
    rugby.actName = "Rugby 16/o";
    scheduling->activities.set({rugby});
    StandInReply brokenOff = StandInReply::json(ok(Json()));
    brokenOff.truncate = true;
    backend.replySequence(rest("/activity-schedules"), {brokenOff});
    backend.reply(rest("/activity/valid/schedules"), ok(Json::array()));
    auto *dialog = new AddActivityDialog(QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
    fireAndForget(KPopup::popUp("Add Activity", {dialog}), "add activity");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }));
    dialog->chooseActivity("Rugby 16/o");
    const int reads = backend.count(rest("/activity/valid/schedules"));
    dialog->findChild<KButton *>("reserveActivity")->click();
    EXPECT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    EXPECT_EQ(backend.count(rest("/activity-schedules")), 1);
    EXPECT_TRUE(testutil::waitUntil([&] { return backend.count(rest("/activity/valid/schedules")) == reads + 1; }));
    const QString shown = toastTexts().join('|');
    EXPECT_TRUE(shown.contains("the activity may have been reserved")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("Unable to add the schedule")) << shown.toStdString();
    Navigator::instance().resetForTests();
}

// A gym application whose reply was lost (it may be in) no longer says it was not accepted and
// keeps Apply for a second application: it says to check the membership, and the page is opened
// afresh, which reads the membership as the gym holds it.
TEST_F(ActivityPages, AGymApplicationWithoutAReplyIsNotMadeAgain) {
    Clock::setManual(QDateTime(QDate(2026, 1, 20), QTime(9, 0)));
    backend.reply("gymPackages", ok(Json::array({Json{{"ID", "1"}, {"Description", "Monthly"}, {"Duration", "1"}, {"cost", "250"},
                                                      {"pdf_required", ""}}})));
    backend.reply("gymVisits", ok(Json::array()));
    backend.reply("gymMember", refused("none"));
    QWidget window;
    showNavigatorOn(window, 900, 800);
    auto *page = new AccessControlPage();
    fireAndForget(Navigator::instance().push([page] { return page; }), "gym page");
    ASSERT_TRUE(testutil::waitUntil([this] { return gym->packages.get().size() == 1; }));
    page->choosePackage("Monthly");
    page->setStartDate(QDate(2026, 1, 31));
    StandInReply brokenOff = StandInReply::json(ok(Json::array()));
    brokenOff.truncate = true;
    backend.replySequence("applyMember", {brokenOff});
    routes.clear();
    toaster.shown.clear();
    backend.clearRequests();
    EXPECT_FALSE(await(page->apply()));
    EXPECT_EQ(backend.count("applyMember"), 1);
    const QString shown = toastTexts().join('|');
    EXPECT_TRUE(shown.contains("the application may have been made")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("The application was not accepted")) << shown.toStdString();
    EXPECT_EQ(routes, QStringList{"replace /accessControlPage"});
    Navigator::instance().backFrom(page);
}

// A visit whose reply was lost (it may be recorded) no longer says it was not recorded, which had
// the desk record it a second time: it says to check the member's visits first.
TEST_F(ActivityPages, AGymVisitWithoutAReplySaysItMayBeRecorded) {
    gym->members.set({UserModel::fromJson(Json{{"ID", "5"}, {"FullName", "Sipho Dlamini"}})});
    backend.reply("gymMember", ok(Json{{"ID", "17"}, {"Status", "1"}}));
    StandInReply brokenOff = StandInReply::json(ok(Json::array()));
    brokenOff.truncate = true;
    backend.replySequence("addVisitIn", {brokenOff});
    AccessControlAdminPage page;
    await(page.pickMember(QStringLiteral("Sipho Dlamini")));
    toaster.shown.clear();
    EXPECT_FALSE(await(page.addVisit()));
    EXPECT_EQ(backend.count("addVisitIn"), 1);
    const QString shown = toastTexts().join('|');
    EXPECT_TRUE(shown.contains("the visit may have been recorded")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("The visit was not recorded")) << shown.toStdString();
}

// Back pressed while a member's visit is out lets it go on: what became of it is still said, and
// nothing once the session that sent it has ended.
TEST_F(ActivityPages, AGymVisitSentBeforeThePageWasLeftStillSaysWhatBecameOfIt) {
    gym->members.set({UserModel::fromJson(Json{{"ID", "5"}, {"FullName", "Sipho Dlamini"}})});
    backend.reply("gymMember", ok(Json{{"ID", "17"}, {"Status", "1"}}));
    StandInReply refusedVisit = StandInReply::json(Json{{"success", false}, {"desc", ""}});
    StandInReply refusedWithReason = StandInReply::json(refused("Membership expired"));
    StandInReply brokenOff = StandInReply::json(ok(Json::array()));
    brokenOff.truncate = true;
    struct Case {
        StandInReply reply;
        bool sessionEnds;
        const char *said; // nullptr: nothing is said
    } cases[] = {
        {refusedVisit, false, "Error: The visit was not recorded."},
        {refusedWithReason, false, "Error: Membership expired"}, // said once, by the gateway
        {brokenOff, false, "the visit may have been recorded"},
        {refusedVisit, true, nullptr},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.said ? c.said : "session ended");
        signIn();
        c.reply.delayMs = 300;
        backend.replySequence("addVisitIn", {c.reply});
        auto *page = new AccessControlAdminPage;
        await(page->pickMember(QStringLiteral("Sipho Dlamini")));
        Navigator::instance().resetForTests(); // the member's pop-up
        toaster.shown.clear();
        const int sent = backend.count("addVisitIn");
        fireAndForget(page->addVisit(), "add visit");
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addVisitIn") == sent + 1; }));
        delete page; // Back: the page goes while the visit is out
        if (c.sessionEnds)
            signIn(QStringLiteral("another-session"));
        if (c.said) {
            EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().join('|').contains(c.said); })) << toastTexts().join('|').toStdString();
            ASSERT_TRUE(testutil::waitForAnswers()); // every notice the answer brought
            EXPECT_EQ(toastTexts().size(), 1) << toastTexts().join('|').toStdString(); // said once
        } else {
            ASSERT_TRUE(testutil::waitForAnswers()); // the answer, come after the change
            EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join('|').toStdString();
        }
    }
}

// Back pressed while a check-in is out lets it go on: what became of it is still said, and nothing
// once the session that sent it has ended. The page still shown at another school neither tells
// nor lists the last school's check-in.
TEST_F(ActivityPages, ACheckInSentBeforeThePageWasLeftStillSaysWhatBecameOfIt) {
    Clock::setManual(QDateTime(QDate(2026, 3, 5), QTime(8, 0)));
    Di::find<UserController>().learnerRecord.mutate([](LearnersModal &l) { l.id = "4001"; });
    backend.reply("getActivities", ok(Json::array({pages_test_detail::event("1", "Rugby", "2026-03-05 07:00:00", "2026-03-05 10:00:00", "FIELD_A")})));
    enum Then { Left, LeftSignedOut, ShownOtherSchool };
    struct Case {
        Json reply;
        Then then;
        const char *said; // nullptr: nothing is said
    } cases[] = {
        {ok(Json::array()), Left, "Success: Checked in to Rugby"},
        {Json{{"success", false}, {"desc", ""}}, Left, "Error: Check-in failed for Rugby"},
        {ok(Json::array()), LeftSignedOut, nullptr},
        {ok(Json::array()), ShownOtherSchool, nullptr},
        {Json{{"success", false}, {"desc", ""}}, ShownOtherSchool, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.said ? c.said : "session ended or another school");
        signIn();
        auto page = std::make_unique<ActivityQRScannerPageV2>();
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->todayActivities().size() == 1; }));
        ASSERT_TRUE(page->chooseByName("Rugby"));
        backend.reply("actAddAttendance", c.reply);
        backend.hold("actAddAttendance"); // answered only once the page or school is left (and the session, where it ends)
        const int sent = backend.count("actAddAttendance");
        toaster.shown.clear();
        fireAndForget(page->handleCode("field_a"), "check in");
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("actAddAttendance") == sent + 1; }));
        if (c.then == ShownOtherSchool)
            signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
        else
            page.reset(); // Back: the page goes while the check-in is out
        if (c.then == LeftSignedOut)
            signIn(QStringLiteral("another-session"));
        backend.release("actAddAttendance");
        if (c.said) {
            EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().join('|').contains(c.said); })) << toastTexts().join('|').toStdString();
        } else {
            ASSERT_TRUE(testutil::waitForAnswers()); // the answer, come after the change
            EXPECT_FALSE(toastTexts().join('|').contains("Rugby")) << toastTexts().join('|').toStdString();
        }
        if (page) {
            EXPECT_TRUE(page->recentCheckIns().isEmpty());
        }
    }
}

// A check-in whose reply was lost (it may be recorded) no longer says it failed, which had the
// learner scan the code again and check in twice: it says to check before checking in again.
TEST_F(ActivityPages, ACheckInWithoutAReplySaysItMayBeRecorded) {
    Clock::setManual(QDateTime(QDate(2026, 3, 5), QTime(8, 0)));
    Di::find<UserController>().learnerRecord.mutate([](LearnersModal &l) { l.id = "4001"; });
    backend.reply("getActivities", ok(Json::array({pages_test_detail::event("1", "Rugby", "2026-03-05 07:00:00", "2026-03-05 10:00:00", "FIELD_A")})));
    StandInReply brokenOff = StandInReply::json(ok(Json::array()));
    brokenOff.truncate = true;
    backend.replySequence("actAddAttendance", {brokenOff});
    ActivityQRScannerPageV2 v2;
    ActivityQRScannerPage v1;
    for (ActivityCheckInBase *page : std::initializer_list<ActivityCheckInBase *>{&v2, &v1}) {
        SCOPED_TRACE(page->objectName().toStdString());
        backend.clearRequests();
        toaster.shown.clear();
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->todayActivities().size() == 1; }));
        ASSERT_TRUE(page->chooseByName("Rugby"));
        EXPECT_FALSE(await(page->handleCode("field_a")));
        EXPECT_EQ(backend.count("actAddAttendance"), 1);
        const QString shown = toastTexts().join('|');
        EXPECT_TRUE(shown.contains("the check-in to Rugby may have been recorded")) << shown.toStdString();
        EXPECT_FALSE(shown.contains("Check-in failed")) << shown.toStdString();
    }
}

// The Activity Scanner looks its learner up at the school selected: an answer that comes after
// the school changed (or another signed in) is not this page's learner, and a school chosen on
// the page's own selector has the learner looked up there again.
TEST_F(ActivityPages, TheScannersLearnerIsTheOneOfTheSchoolShown) {
    enum Then { Stays, GatewayOtherSchool, SchoolChosen };
    const struct Case {
        Then then;
        const char *admission; // the admission number shown at the end
    } cases[] = {{Stays, "A-77"}, {GatewayOtherSchool, ""}, {SchoolChosen, "B-78"}};
    auto &channels = Di::find<ChannelController>();
    const ChannelsModel first = channels.selectedChannel.get();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.admission);
        signIn();
        channels.selectedChannel.set(first);
        backend.replySequence("getLearnerByUserId", {StandInReply::json(ok(Json{{"ID", "4001"}, {"admission_number", "A-77"}})),
                                                     StandInReply::json(ok(Json{{"ID", "4002"}, {"admission_number", "B-78"}}))});
        backend.hold("getLearnerByUserId"); // answered only after the change, where there is one
        backend.clearRequests();
        ActivityQRScannerPage page;
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getLearnerByUserId") == 1; }));
        if (c.then == GatewayOtherSchool)
            signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
        if (c.then != SchoolChosen)
            backend.release("getLearnerByUserId");
        if (c.then == SchoolChosen) {
            signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
            ChannelsModel other = first;
            other.ChannelID = QStringLiteral("78");
            channels.selectedChannel.set(other);
            backend.release("getLearnerByUserId");
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getLearnerByUserId") == 2; }));
            EXPECT_EQ(sent("getLearnerByUserId", "SID"), "78");
        }
        ASSERT_TRUE(testutil::waitForAnswers()); // every read asked, answered
        EXPECT_EQ(page.admissionNumber(), QString::fromLatin1(c.admission));
    }
    channels.selectedChannel.set(first);
}

// A parent's selected child gives the scanner its admission number: once the school changed and
// the last school's learner was forgotten, that number is no longer the one shown.
TEST_F(ActivityPages, TheScannerForgetsTheLastSchoolsSelectedLearner) {
    auto &learners = Di::putPermanent<LearnerController>();
    LearnersModal child;
    child.id = QStringLiteral("4001");
    child.toelatingsnommer = QStringLiteral("A-77");
    learners.selectedLearner.set(child);
    backend.reply("getLearnerByUserId", ok(Json{{"ID", "5001"}, {"admission_number", "B-78"}}));
    ActivityQRScannerPage page;
    ASSERT_EQ(page.admissionNumber(), "A-77");
    learners.selectedLearner.set(LearnersModal());
    EXPECT_TRUE(testutil::waitUntil([&] { return page.admissionNumber() == "B-78"; })) << page.admissionNumber().toStdString();
}

// Without a learner selected the scanner looks the signed-in user's learner up at the school: the
// school's admission number, else the user's id. With no school to ask (none, 0, not a number)
// there is no learner, and the user's id is not shown as one; a user id that is no number is
// asked about nowhere and stands in.
TEST_F(ActivityPages, TheScannerLooksTheLearnerUpOnlyAtASchool) {
    const struct Case {
        const char *school, *user;
        bool asked;
        const char *admission;
    } cases[] = {
        {"77", "1001", true, "A-77"}, {"0", "1001", false, ""}, {"", "1001", false, ""},
        {"abc", "1001", false, ""},   {"77", "u-1", false, "u-1"},
    };
    auto &channels = Di::find<ChannelController>();
    auto &users = Di::find<UserController>();
    const ChannelsModel first = channels.selectedChannel.get();
    const UserModel signedIn = users.sessionUser.get();
    const auto restore = qScopeGuard([&] {
        channels.selectedChannel.set(first);
        users.sessionUser.set(signedIn);
    });
    backend.reply("getLearnerByUserId", ok(Json{{"ID", "4001"}, {"admission_number", "A-77"}}));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.school) + " / " + c.user);
        ChannelsModel school = first;
        school.ChannelID = QString::fromLatin1(c.school);
        channels.selectedChannel.set(school);
        users.sessionUser.mutate([&](UserModel &u) { u.id = QString::fromLatin1(c.user); });
        backend.clearRequests();
        ActivityQRScannerPage page;
        ASSERT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(backend.count("getLearnerByUserId"), c.asked ? 1 : 0);
        EXPECT_EQ(page.admissionNumber(), QString::fromLatin1(c.admission));
    }
}

// A school chosen meanwhile, before the switch forgets the last school's learner: neither check-in
// page checks that learner (a parent's selected child, or the user's own learner record there) in
// to the new school's activity, nor shows its admission number; once the learner is forgotten the
// new school's is read.
TEST_F(ActivityPages, TheCheckInPagesCheckInNoLearnerOfTheLastSchool) {
    Clock::setManual(QDateTime(QDate(2026, 3, 5), QTime(8, 0)));
    auto &learners = Di::putPermanent<LearnerController>();
    auto &users = Di::find<UserController>();
    auto &channels = Di::find<ChannelController>();
    const ChannelsModel first = channels.selectedChannel.get();
    backend.reply("getActivities", ok(Json::array({pages_test_detail::event("1", "Rugby", "2026-03-05 07:00:00", "2026-03-05 10:00:00", "GYM")})));
    backend.reply("actAddAttendance", ok(Json::array()));
    backend.reply("getLearnerByUserId", ok(Json{{"ID", "5001"}, {"admission_number", "B-78"}}));
    const struct Case {
        bool v2;
        bool child; // the learner held is a selected child, else the user's own learner record
    } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.v2 ? "check-in" : "scanner") + (c.child ? ", selected child" : ", own record"));
        signIn();
        channels.selectedChannel.set(first);
        learners.selectedLearner.set(LearnersModal());
        users.learnerRecord.set(LearnersModal());
        if (c.child)
            learners.selectedLearner.mutate([](LearnersModal &l) {
                l.id = "4001";
                l.toelatingsnommer = "A-77";
            });
        else
            users.learnerRecord.mutate([](LearnersModal &l) { l.id = "4001"; });
        std::unique_ptr<ActivityCheckInBase> page;
        if (c.v2)
            page = std::make_unique<ActivityQRScannerPageV2>();
        else
            page = std::make_unique<ActivityQRScannerPage>();
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->todayActivities().size() == 1; }));
        backend.clearRequests();
        toaster.shown.clear();
        signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
        ChannelsModel other = first;
        other.ChannelID = QStringLiteral("78");
        channels.selectedChannel.set(other);
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->todayActivities().size() == 1; }));
        ASSERT_TRUE(page->chooseByName("Rugby"));
        EXPECT_FALSE(await(page->handleCode("GYM")));
        EXPECT_EQ(backend.count("actAddAttendance"), 0);
        EXPECT_TRUE(toastTexts().join('|').contains("Unable to identify current learner")) << toastTexts().join('|').toStdString();
        if (c.child) {
            EXPECT_NE(page->admissionNumber(), "A-77");
            learners.selectedLearner.set(LearnersModal()); // the switch forgets the last school's learner
            EXPECT_TRUE(testutil::waitUntil([&] { return page->admissionNumber() == (c.v2 ? "1001" : "B-78"); }))
                << page->admissionNumber().toStdString();
        }
    }
    channels.selectedChannel.set(first);
}

// An event named with one word longer than the window (a reference or web address for a name),
// once chosen for attendance, held the page that wide as "Selected: ...": an 800x600 window cut
// the page at its right edge. The name is broken where the line ends and shown whole.
TEST_F(ActivityPages, ALongEventNameChosenForAttendanceKeepsThePageInTheWindow) {
    QWidget host;
    showWithNavigator(host);
    host.resize(800, 600);
    const std::string word = "Interhouse" + std::string(200, 'z');
    backend.reply("getActivities", ok(Json::array({pages_test_detail::event("5", word.c_str(), "2026-03-04 08:00:00", "2026-03-04 12:00:00")})));
    auto *page = new ActAttendance;
    fireAndForget(Navigator::instance().push([page] { return page; }), "attendance");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->chooseActivity(QString::fromStdString(word)); }));
    testutil::drainEvents();
    auto *chosen = page->findChild<QLabel *>("selectedActivity");
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->text().toStdString(), "Selected: " + word);
    EXPECT_LE(page->minimumSizeHint().width(), 800);
    EXPECT_LE(chosen->mapTo(&host, QPoint(chosen->width(), 0)).x(), 800);
    EXPECT_EQ(testutil::cutTexts(page).join("\n").toStdString(), "");
    Navigator::instance().resetForTests();
}
