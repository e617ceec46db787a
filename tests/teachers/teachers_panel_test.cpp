// The teachers panel: its tiles per role, what the tiles of a teacher without a usable ID open,
// the published item list with the panel rules, the profile photo check and the presence
// sentence through the real widget, and the classes of each class type against the sample school.
#include "answers_util.h"
#include "teachers_fixture.h"
#include "test_pictures.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include "controllers/home/panel_config_controller.h"
#include "core/settings.h"
#include "sample_backend_process.h"
#include "utils/urls.h"
#include "ui/navigator.h"
#include "views/home/panels/teachers_panel.h"
#include "widgets/kit_env.h"
#include "widgets/static/load_failed_view.h"

class TeachersPanelTest : public TeachersFixture {
protected:
    static QStringList titles(const QList<TeacherMenuItem> &items) {
        QStringList out;
        for (const TeacherMenuItem &i : items)
            out << i.title;
        return out;
    }
    static QString opens(const QList<TeacherMenuItem> &items, const QString &title) {
        for (const TeacherMenuItem &i : items)
            if (i.title == title)
                return i.opens;
        return QStringLiteral("<no tile>");
    }
};

TEST_F(TeachersPanelTest, TilesPerRole) {
    const QStringList always{"Teacher Roll Call", "Roll Call Scan", "Learner Sign-out", "Signed Out Today", "Learner Management",
                             "Timetable", "Set Timetable", "My Class Notes", "My Yard Duty", "My Classes", "Marks Overview",
                             "Marks Analytics"};
    struct Case {
        const char *role;
        QStringList extra;
    };
    const Case cases[] = {
        {"1", {"Appointments", "Link a Teacher", "Invite Teacher", "Bus Check-in"}},
        {"2", {"Appointments", "Invite Teacher", "Bus Check-in"}},
        {"9", {"Bus Check-in"}},
        {"4", {}},
        {"", {}},
        // Several roles at the school: each of them counts.
        {"2,1", {"Appointments", "Link a Teacher", "Invite Teacher", "Bus Check-in"}},
        {"4,2", {"Appointments", "Invite Teacher", "Bus Check-in"}},
        {"4,9", {"Bus Check-in"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.role);
        const QList<TeacherMenuItem> items = TeachersPanel::menuItemsFor(QString::fromLatin1(c.role), Json("2001"));
        const QStringList expected = always + c.extra + QStringList({"Help & Support", "Emergency SOS"});
        EXPECT_EQ(titles(items), expected);
    }
    EXPECT_EQ(TeachersPanel::menuItemsFor("1", Json("2001")).size(), 18);
    const auto items = TeachersPanel::menuItemsFor("2", Json("2001"));
    EXPECT_EQ(opens(items, "My Classes"), "/teacherClasses");
    EXPECT_EQ(opens(items, "Teacher Roll Call"), "MarkPresentPage");
    EXPECT_EQ(opens(items, "Timetable"), "TeacherTimeTablePage:2001");
    EXPECT_EQ(opens(items, "My Class Notes"), "ClassNotesPage:2001");
}

TEST_F(TeachersPanelTest, TeacherWithoutUsableId) {
    const auto none = TeachersPanel::menuItemsFor("2", Json());
    EXPECT_EQ(opens(none, "Timetable"), "TeacherTimeTablePage:0");
    EXPECT_EQ(opens(none, "My Class Notes"), "ClassNotesPage:0");
    const auto unreadable = TeachersPanel::menuItemsFor("2", Json("T-17"));
    EXPECT_EQ(opens(unreadable, "Timetable"), "TeacherTimeTablePage:0");
    EXPECT_EQ(opens(unreadable, "My Class Notes"), "ClassNotesPage:none");

    // No class list and no photo check without an ID.
    Di::find<UserController>().teacherRecord.set(TeachersModel{});
    auto panel = std::make_unique<TeachersPanel>();
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(backend.count("getClassesTeacher"), 0);
    EXPECT_EQ(backend.count("getTeacherProfileImage"), 0);
    // A photo taken then is not dropped unsaid: the teacher is told it was not uploaded.
    toaster.shown.clear();
    await(panel->uploadPhoto(QByteArray("jpeg")));
    EXPECT_EQ(backend.count("UPLOAD_IMAGE"), 0);
    EXPECT_EQ(toastTexts(), QStringList{"Error: The profile photo was not uploaded: your teacher details have not loaded."});
}

TEST_F(TeachersPanelTest, PublishedItemsFollowTypeAndRules) {
    auto names = [](const QList<QPair<QString, QString>> &items) {
        QStringList out;
        for (const auto &i : items)
            out << i.first;
        return out;
    };
    EXPECT_EQ(names(TeachersPanel::itemsForType(0, 2)), QStringList({"ChatMessages", "BooksOut", "DailyActivities", "TimeTable", "LearnerNotes"}));
    EXPECT_EQ(names(TeachersPanel::itemsForType(1, 2)), QStringList({"Merits"}));
    EXPECT_EQ(names(TeachersPanel::itemsForType(2, 2)), QStringList({"SportTimeTable", "ActivityScan", "PayFees"}));
    EXPECT_TRUE(TeachersPanel::itemsForType(3, 2).isEmpty());

    auto &rules = Di::putPermanent<PanelConfigController>();
    rules.configList.set({Json{{"role_id", "2"}, {"item_type", "ChatMessages"}, {"is_visible", "0"}},
                          Json{{"role_id", "0"}, {"item_type", "ChatMessages"}, {"is_visible", "0"}}});
    EXPECT_EQ(names(TeachersPanel::itemsForType(0, 2)).value(0), "BooksOut");
    EXPECT_EQ(names(TeachersPanel::itemsForType(0, 1)).value(0), "ChatMessages"); // role 1 sees everything

    // A teacher with another role at the school ("4,2") has the teachers' rules; with the
    // administrator among the roles ("2,1"), every item. A role past int's range is no role, not
    // its low bits (4294967297 was read as the administrator's 1).
    auto &misc = Di::find<MiscellaneousController>();
    for (auto [role, first] : {std::pair{"4,2", "BooksOut"}, std::pair{"2,1", "ChatMessages"}, std::pair{"4294967297", "BooksOut"}}) {
        channels->selectedChannel.set(ChannelsModel::fromJson(school("501", role)));
        misc.selectedTab.set(0);
        TeachersPanel::onTypeChange();
        EXPECT_EQ(names(misc.menuItems.get()).value(0), first) << role;
    }
    channels->selectedChannel.set(ChannelsModel::fromJson(school("501", "2")));

    misc.selectedTab.set(1);
    misc.selectedMenuItem.set(3);
    TeachersPanel::onTypeChange();
    EXPECT_EQ(misc.menuItems.get().size(), 1);
    EXPECT_EQ(misc.selectedMenuItem.get(), -1);
    // The first tab's changes above read the classes too, and on a busy machine theirs can still
    // come in after this one: the second tab's read is looked for among them all.
    const auto secondTabsRead = [this]() -> std::optional<StandInRequest> {
        for (const StandInRequest &r : backend.requests("getClassesTeacher"))
            if (r.field("classType") == "1")
                return r;
        return std::nullopt;
    };
    ASSERT_TRUE(testutil::waitUntil([&] { return secondTabsRead().has_value(); }));
    EXPECT_EQ(secondTabsRead()->field("TID"), "2001");
}

TEST_F(TeachersPanelTest, PhotoReplyShapes) {
    const QByteArray png = QByteArray("\x89PNG-bytes", 10);
    const QString b64 = QString::fromLatin1(png.toBase64());
    struct Case {
        const char *name;
        Json value;
        bool custom;
    };
    const Case cases[] = {
        {"data url", Json{{"success", true}, {"data", Json{{"hasCustomImage", true}, {"imageData", "data:image/png;base64," + b64}}}}, true},
        {"plain", Json{{"success", true}, {"data", Json{{"hasCustomImage", true}, {"imageData", b64}}}}, true},
        {"default", Json{{"success", true}, {"data", Json{{"hasCustomImage", false}, {"imageData", b64}}}}, false},
        {"no image", Json{{"success", true}, {"data", Json{{"hasCustomImage", true}}}}, false},
        {"not success", Json{{"success", "1"}, {"data", Json{{"hasCustomImage", true}, {"imageData", b64}}}}, false},
        {"no data", Json{{"success", true}}, false},
        {"not a map", Json::array(), false},
        {"bad base64", Json{{"success", true}, {"data", Json{{"hasCustomImage", true}, {"imageData", "@@not base64@@"}}}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto photo = TeachersPanel::customPhoto(c.value);
        EXPECT_EQ(photo.has_value(), c.custom);
        if (c.custom) {
            EXPECT_EQ(*photo, png);
        }
    }
}

TEST_F(TeachersPanelTest, PanelChecksThePhotoAndShowsThePresence) {
    presence->setPresenceReason(PresenceReason::signOut);
    presence->setPresenceDate("2026-03-06");
    presence->setPresenceTime("15:02:11");
    const QString b64 = QString::fromLatin1(QByteArray("jpeg").toBase64());
    backend.reply("getTeacherProfileImage",
                  Json{{"success", true}, {"data", Json{{"success", true}, {"data", Json{{"hasCustomImage", true}, {"imageData", b64}}}}}});
    TeachersPanel panel;
    EXPECT_EQ(panel.presenceLabel()->text(), "Teacher signed out on 2026-03-06. 15:02:11");
    EXPECT_TRUE(panel.hasDefaultPhoto());
    testutil::waitUntil([&panel] { return !panel.hasDefaultPhoto(); });
    EXPECT_FALSE(panel.hasDefaultPhoto());
    EXPECT_EQ(backend.last("getTeacherProfileImage")->field("teacherId"), "2001");
    EXPECT_EQ(backend.last("getTeacherProfileImage")->field("SID"), "501");
    EXPECT_EQ(Di::find<MiscellaneousController>().menuItems.get().size(), 5);
    EXPECT_EQ(panel.tiles().size(), 17);
    // A custom photo: tapping it offers nothing.
    panel.onPhotoTapped();
    EXPECT_FALSE(Navigator::instance().isOverlayOpen());
}

// A profile photo answered once another school was chosen: "Profile photo updated successfully" (or
// its failure) was said at that school, and the photo shown as its teacher's; nothing is now.
TEST_F(TeachersPanelTest, APhotoAnsweredAtAnotherSchoolIsNotToldOrShownThere) {
    backend.reply("getTeacherProfileImage",
                  Json{{"success", true}, {"data", Json{{"success", true}, {"data", Json{{"hasCustomImage", false}}}}}});
    for (const bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "stored" : "refused");
        signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        TeachersPanel panel;
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getTeacherProfileImage") > 0 && panel.offersNewPhoto(); }));
        backend.reply("UPLOAD_IMAGE", stored ? Json{{"success", true}, {"data", Json{{"filename", "Teacher2001.jpg"}}}}
                                             : Json{{"success", false}});
        backend.hold("UPLOAD_IMAGE"); // answered only after the switch
        const int sent = backend.count("UPLOAD_IMAGE");
        const int checks = backend.count("getTeacherProfileImage");
        toaster.shown.clear();
        auto upload = panel.uploadPhoto(testutil::pictureBytes(Qt::gray, QSize(20, 20)));
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("UPLOAD_IMAGE") == sent + 1; }));
        signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
        backend.release("UPLOAD_IMAGE");
        await(std::move(upload));
        ASSERT_TRUE(testutil::settle());
        EXPECT_TRUE(toastTexts().filter("photo").isEmpty()) << toastTexts().join('|').toStdString();
        EXPECT_TRUE(panel.hasDefaultPhoto());
        EXPECT_EQ(backend.count("getTeacherProfileImage"), checks);
    }
}

// The details' arrow is said by what a press does, and follows each press.
TEST_F(TeachersPanelTest, TheDetailsArrowSaysWhetherItShowsOrHides) {
    TeachersPanel panel;
    auto *toggle = panel.findChild<QToolButton *>("teacherDetailsToggle");
    ASSERT_TRUE(toggle);
    ASSERT_TRUE(panel.detailsExpanded());
    EXPECT_EQ(toggle->accessibleName(), "Hide the teacher details");
    toggle->click();
    EXPECT_FALSE(panel.detailsExpanded());
    EXPECT_EQ(toggle->accessibleName(), "Show the teacher details");
    toggle->click();
    EXPECT_EQ(toggle->accessibleName(), "Hide the teacher details");
}

// A check that failed is not a teacher without a photo of their own: the default picture shows, but
// no selfie is offered to replace what may be their photo; a check that says there is none offers it.
TEST_F(TeachersPanelTest, AFailedPhotoCheckOffersNoSelfieInPlaceOfThePhoto) {
    const struct {
        const char *name;
        StandInReply reply;
        bool offers;
    } cases[] = {
        {"none of their own", StandInReply::json(Json{{"success", true}, {"data", Json{{"success", true}, {"data", Json{{"hasCustomImage", false}}}}}}), true},
        {"server error", StandInReply::json(Json{{"x", 1}}, 500), false},
        {"refused", StandInReply::json(Json{{"success", false}, {"desc", "Try later"}}), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.replyWith("getTeacherProfileImage", [r = c.reply](const StandInRequest &) { return r; });
        const int checks = backend.count("getTeacherProfileImage");
        TeachersPanel panel;
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getTeacherProfileImage") == checks + 1; }));
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_TRUE(panel.hasDefaultPhoto());
        EXPECT_EQ(panel.offersNewPhoto(), c.offers);
        EXPECT_EQ(panel.findChild<QWidget *>("teacherPhotoBadge") != nullptr, c.offers);
        panel.onPhotoTapped();
        EXPECT_EQ(Navigator::instance().isOverlayOpen(), c.offers);
        if (Navigator::instance().isOverlayOpen()) {
            Navigator::instance().back();
            ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
        }
    }
}

// A teacher record that could not be read (a server error, no answer) is not a teacher without
// details: the panel says so with Retry, and a read that comes through takes the notice away.
TEST_F(TeachersPanelTest, ATeacherRecordThatCouldNotBeReadOffersRetry) {
    auto &users = Di::find<UserController>();
    users.teacherRecord.set(TeachersModel{});
    TeachersPanel panel;
    auto *failed = panel.findChild<LoadFailedView *>("teacherRecordFailed");
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->isHidden());
    backend.reply("getTeacherDetails", Json::object(), 500);
    await(users.getTeacherDetails());
    EXPECT_FALSE(failed->isHidden());
    backend.reply("getTeacherDetails",
                  Json{{"success", true}, {"data", Json{{"ID", "2001"}, {"Title", "Mr"}, {"Name", "Sipho"}, {"Surname", "Dlamini"}}}});
    failed->retryButton()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return users.teacherRecord.get().id == "2001"; }));
    EXPECT_TRUE(failed->isHidden());
    EXPECT_EQ(backend.last("getTeacherDetails")->field("TID"), "2001");
    // Another school chosen: its record is not known to have failed.
    backend.reply("getTeacherDetails", Json::object(), 500);
    users.teacherRecord.set(TeachersModel{});
    await(users.getTeacherDetails());
    EXPECT_FALSE(failed->isHidden());
    users.forgetSchoolRecords();
    EXPECT_TRUE(failed->isHidden());
}

// A full-size phone photo is decoded once, at the header's size, not again at every rebuild.
TEST_F(TeachersPanelTest, TheStoredPhotoIsDecodedOnceAtItsShownSize) {
    const QString b64 = QString::fromLatin1(testutil::pictureBytes(Qt::darkRed).toBase64()); // 4000 x 3000
    backend.reply("getTeacherProfileImage",
                  Json{{"success", true}, {"data", Json{{"success", true}, {"data", Json{{"hasCustomImage", true}, {"imageData", b64}}}}}});
    TeachersPanel panel;
    const auto shown = [&panel] {
        auto *photo = panel.findChild<QLabel *>(QStringLiteral("teacherPhoto"));
        return photo ? photo->pixmap() : QPixmap();
    };
    ASSERT_TRUE(testutil::waitUntil([&] { return !shown().isNull(); }));
    EXPECT_EQ(shown().size(), QSize(60, 60));
    const QImage round = shown().toImage();
    EXPECT_GT(round.pixelColor(30, 30).red(), 100); // the photo, in a circle
    EXPECT_LT(round.pixelColor(30, 30).green(), 40);
    EXPECT_EQ(round.pixelColor(0, 0).alpha(), 0);
    auto &users = Di::find<UserController>();
    for (int i = 0; i < 3; ++i) { // the header rebuilt for the same teacher
        users.teacherRecord.mutate([](TeachersModel &t) { t.name += QStringLiteral(" "); });
        EXPECT_EQ(shown().size(), QSize(60, 60));
    }
    EXPECT_EQ(panel.photoDecodes(), 1);
}

// After a sign-in or a restart the teacher record comes after the panel: the photo check runs
// when it comes, once (a teacher with a custom photo was offered a selfie to replace a "default").
TEST_F(TeachersPanelTest, ThePhotoIsCheckedWhenTheTeacherRecordComesLate) {
    const QString b64 = QString::fromLatin1(QByteArray("jpeg").toBase64());
    backend.reply("getTeacherProfileImage",
                  Json{{"success", true}, {"data", Json{{"success", true}, {"data", Json{{"hasCustomImage", true}, {"imageData", b64}}}}}});
    auto &users = Di::find<UserController>();
    const TeachersModel record = users.teacherRecord.get();
    users.teacherRecord.set(TeachersModel{});
    TeachersPanel panel;
    ASSERT_TRUE(testutil::settle()); // the panel's start runs without a record
    EXPECT_EQ(backend.count("getTeacherProfileImage"), 0);
    users.teacherRecord.set(record);
    EXPECT_TRUE(testutil::waitUntil([&panel] { return !panel.hasDefaultPhoto(); }));
    EXPECT_EQ(backend.count("getTeacherProfileImage"), 1);
    users.teacherRecord.mutate([](TeachersModel &t) { t.name += QStringLiteral(" "); }); // the same teacher again
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(backend.count("getTeacherProfileImage"), 1);
}

// Another teacher record (another school chosen) while the last one's photo check was out: the
// late answer of the old check no longer decides the photo shown, and offered to replace, for
// the new one.
TEST_F(TeachersPanelTest, AnOldPhotoCheckAnsweringLateDecidesNothing) {
    const QString b64 = QString::fromLatin1(QByteArray("jpeg").toBase64());
    StandInReply custom =
        StandInReply::json(Json{{"success", true}, {"data", Json{{"success", true}, {"data", Json{{"hasCustomImage", true}, {"imageData", b64}}}}}});
    custom.delayMs = 400;
    const StandInReply none =
        StandInReply::json(Json{{"success", true}, {"data", Json{{"success", true}, {"data", Json{{"hasCustomImage", false}}}}}});
    backend.replySequence("getTeacherProfileImage", {custom, none});
    auto &users = Di::find<UserController>();
    TeachersPanel panel;
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("getTeacherProfileImage") == 1; }));
    users.teacherRecord.mutate([](TeachersModel &t) { t.id = QStringLiteral("2002"); });
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("getTeacherProfileImage") == 2; }));
    EXPECT_EQ(backend.last("getTeacherProfileImage")->field("teacherId"), "2002");
    EXPECT_TRUE(testutil::waitForAnswers()); // both answers are in
    EXPECT_TRUE(panel.hasDefaultPhoto());
}

// A new width class lays the tiles out again: the last ones leave at once (they were still shown
// under the new ones until deleted), and the keyboard stays on the tile it was on.
TEST_F(TeachersPanelTest, TilesLaidOutAgainForANewWidthReplaceTheOldAndKeepTheKeyboard) {
    TeachersPanel panel;
    panel.resize(700, 900);
    panel.show();
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    const auto tileNamed = [&panel](const QString &title) -> TeacherMenuTile * {
        for (TeacherMenuTile *t : panel.tiles())
            if (t->accessibleName() == title)
                return t;
        return nullptr;
    };
    ASSERT_TRUE(tileNamed("Timetable"));
    tileNamed("Timetable")->setFocus(Qt::TabFocusReason);
    panel.resize(1000, 900); // over 800: larger tiles
    QApplication::processEvents();
    int shown = 0;
    for (TeacherMenuTile *t : panel.findChildren<TeacherMenuTile *>())
        shown += t->isVisibleTo(&panel) ? 1 : 0;
    EXPECT_EQ(shown, panel.tiles().size());
    EXPECT_EQ(QApplication::focusWidget(), tileNamed("Timetable"));
}

// Every tile's title stands whole in each language, on the small and the large tiles, and the grid
// still fits the panel: in isiZulu "Ukubizwa Kwamagama Kothisha" and "Ukuskena Kokubizwa
// Kwamagama" were cut to "Ukubizwa Kwamagama K…" and "Ukuskena Kokubizwa Kwa…".
TEST_F(TeachersPanelTest, EveryTileTitleStandsWholeInEachLanguage) {
    for (const KitEnv::Language language : {KitEnv::Language::English, KitEnv::Language::Afrikaans, KitEnv::Language::Zulu}) {
        KitEnv::setLanguageProvider([language] { return language; });
        for (const int width : {640, 780, 1000}) {
            SCOPED_TRACE(testing::Message() << int(language) << " at " << width);
            TeachersPanel panel;
            panel.resize(width, 900);
            panel.show();
            QApplication::processEvents();
            ASSERT_GE(panel.tiles().size(), 9);
            QWidget *grid = panel.tiles().first()->parentWidget();
            EXPECT_LE(grid->mapTo(&panel, QPoint(grid->width(), 0)).x(), width);
            for (const TeacherMenuTile *t : panel.tiles())
                EXPECT_EQ(t->shownTitle().replace(QLatin1Char('\n'), QLatin1Char(' ')), t->item().title);
        }
    }
}

// A tile is as wide as its name needs, and a column took the width of its widest tile, so with a
// long isiZulu name in the first column its tiles' boxes stood farther apart than the others (142,
// 122 and 108 px between them along a row at 800). The columns are as wide as one another: the
// boxes stand evenly along each row, in each language and at each width.
TEST_F(TeachersPanelTest, TheTileColumnsStandEvenlyApart) {
    for (const KitEnv::Language language : {KitEnv::Language::English, KitEnv::Language::Zulu}) {
        KitEnv::setLanguageProvider([language] { return language; });
        for (const int width : {560, 780, 1000}) {
            SCOPED_TRACE(testing::Message() << int(language) << " at " << width);
            TeachersPanel panel;
            panel.resize(width, 900);
            panel.show();
            QApplication::processEvents();
            const QList<TeacherMenuTile *> tiles = panel.tiles();
            ASSERT_GE(tiles.size(), 9);
            QMap<int, QList<int>> rows; // each row's tile middles, left to right
            for (const TeacherMenuTile *t : tiles)
                rows[t->geometry().top()] << t->geometry().center().x();
            for (QList<int> middles : rows) {
                std::sort(middles.begin(), middles.end());
                for (qsizetype k = 2; k < middles.size(); ++k)
                    EXPECT_NEAR(middles[k] - middles[k - 1], middles[1] - middles[0], 1);
            }
            QWidget *grid = tiles.first()->parentWidget();
            EXPECT_LE(grid->mapTo(&panel, QPoint(grid->width(), 0)).x(), width);
        }
    }
}

// The panel's tiles are moved over with the arrow keys as a grid: Down and Up go to the tile below
// and above (they went to the next and previous tile, as Tab does), Left and Right along the row.
TEST_F(TeachersPanelTest, TheArrowKeysMoveBetweenTheRowsOfTiles) {
    TeachersPanel panel;
    panel.resize(700, 900); // four tiles a row
    panel.show();
    QApplication::processEvents();
    const QList<TeacherMenuTile *> tiles = panel.tiles();
    ASSERT_GE(tiles.size(), 9);
    const struct {
        int from;
        Qt::Key key;
        int to;
    } cases[] = {{1, Qt::Key_Down, 5}, {5, Qt::Key_Up, 1}, {4, Qt::Key_Down, 8}, {1, Qt::Key_Right, 2}, {2, Qt::Key_Left, 1}};
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << "from " << k.from << " key " << k.key);
        tiles[k.from]->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(panel.focusWidget(), tiles[k.from]);
        QTest::keyClick(tiles[k.from], k.key);
        EXPECT_EQ(panel.focusWidget(), tiles[k.to]) << (panel.focusWidget() ? panel.focusWidget()->accessibleName().toStdString() : "none");
    }
}

// The panel against the sample school (the sample backend program), signed in as the principal of
// Sample High School looking at Mr Botha's classes: each class type chosen lists that type's.
class TeachersPanelSampleTest : public TeachersFixture {
protected:
    static void SetUpTestSuite() {
        process = new SampleBackendProcess;
        started = process->start();
    }
    static void TearDownTestSuite() {
        delete process;
        process = nullptr;
    }
    void SetUp() override {
        TeachersFixture::SetUp();
        ASSERT_TRUE(started) << process->error().toStdString();
        for (const char *k : {"primary_host", "fallback_host", "laravel_host", "sports_host"})
            Settings::setOverride(QString::fromLatin1(k), process->origin());
        URLS::resetForTests();
        signIn(QStringLiteral("sample-session-principal-1001"), QStringLiteral("501"));
        Di::find<UserController>().teacherRecord.set(
            TeachersModel::fromJson(Json{{"ID", "2004"}, {"Title", "Mr"}, {"Name", "Johan"}, {"Surname", "Botha"}}));
    }
    QStringList listed() const {
        QStringList out;
        for (const ClassesModel &c : classes->classesList.get())
            out << c.vakPrefix;
        return out;
    }
    static inline SampleBackendProcess *process = nullptr;
    static inline bool started = false;
};

TEST_F(TeachersPanelSampleTest, EachClassTypeListsThatTypesClasses) {
    auto &misc = Di::find<MiscellaneousController>();
    // In My Classes' order (the tab value it stores): Academic (his 10A and the register classes he
    // gives lessons to), Sport, Admin (the hostel).
    const QStringList academic{"8A", "8B", "9A", "10A", "11A", "12A"};
    const std::pair<int, QStringList> tabs[] = {
        {0, academic}, {1, {"First Rugby XV"}}, {2, {"Boys' Hostel"}}, {0, academic}};
    for (const auto &[tab, expected] : tabs) {
        SCOPED_TRACE(tab);
        misc.selectedTab.set(tab);
        TeachersPanel::onTypeChange();
        EXPECT_TRUE(testutil::waitUntil([&] { return listed() == expected; }, testutil::scaledWaitMs(10000))) << listed().join(", ").toStdString();
    }
}
