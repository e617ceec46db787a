// The parents and learners panels through the real widgets: items and what they open, the child
// options with their refusals, the pickup countdown on the test clock, the learner's code with the
// clipboard, the medical aid dialog's "Cancel" and the absence form's default reasons.
#include "answers_util.h"
#include "parent_panel_fixture.h"
#include "test_pictures.h"

#include <QAbstractButton>
#include <functional>
#include <memory>
#include <QAccessible>
#include <QBoxLayout>
#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "controllers/home/miscellaneous_controller.h"
#include "controllers/settings/theme_controller.h"
#include "core/di.h"
#include "dark_stage.h"
#include "controllers/home/panel_config_controller.h"
#include "controllers/home/pickup_countdown.h"
#include "controllers/home/recent_actions_controller.h"
#include "controllers/home/absence_report.h"
#include "core/async.h"
#include "core/clock.h"
#include "controllers/home/home_panel_items.h"
#include "views/home/recent_actions_widget.h"
#include "plugins/i_camera.h"
#include "plugins/i_clipboard.h"
#include "plugins/i_file_picker.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "ui/navigator.h"
#include "ui/page_stack.h"
#include "utils/http_service.h"
#include "services/learners/school_directory.h"
#include "utils/data_cache_manager.h"
#include "views/home/panels/absence_report_form.h"
#include "ui/focus_order.h"
#include "views/home/panels/attendance_page.h"
#include "views/home/panels/classes_page.h"
#include "views/home/panels/complete_profile_dialog.h"
#include "views/home/panels/create_alternate_auth_dialog.h"
#include "views/home/panels/going_home_view.h"
#include "views/home/panels/home_panel_ui.h"
#include "widgets/help/context_help_button.h"
#include "widgets/dialogs/k_popup.h"
#include "views/home/panels/learners_panel.h"
#include "views/home/panels/medical_aid_dialog.h"
#include "views/home/panels/panel_item_views.h"
#include "views/home/panels/panel_tile_grid.h"
#include "widgets/text/kit_text.h"
#include "widgets/buttons/k_button.h"
#include "widgets/buttons/k_button_rows.h"
#include "widgets/input/k_text_field.h"
#include "widgets/qr/k_qr_code.h"
#include "views/home/panels/parents_panel.h"
#include "views/home/panels/pickup_countdown_dialog.h"
#include "views/home/panels/teachers_panel.h"
#include "widgets/cards/k_card_name.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/kit_accessibility.h"
#include "widgets/static/load_failed_view.h"
#include "accessibility_audit.h"
#include "recording_offline_queue.h"
#include "page_column.h"

namespace home_panels_screens_test_detail {
class FakeClipboard : public IClipboard {
public:
    void setText(const QString &t) override { text_ = t; }
    QString text() const override { return text_; }
    QString text_;
};
// Hands out one picture, from the gallery or the camera.
class OnePicture : public IFilePicker, public ICamera {
public:
    explicit OnePicture(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    QCoro::Task<QList<PickedFile>> pickFiles(FilePickRequest) override {
        co_return QList<PickedFile>{PickedFile{QStringLiteral("anna.jpg"), QStringLiteral("/tmp/anna.jpg"), m_bytes.size(), m_bytes}};
    }
    bool isAvailable() const override { return true; }
    QCoro::Task<CapturedImage> takePicture() override { co_return CapturedImage{m_bytes, QStringLiteral("image/jpeg")}; }

private:
    QByteArray m_bytes;
};
template <class T>
T *top() {
    return qobject_cast<T *>(Navigator::instance().topWidget());
}
QAbstractButton *button(QWidget *in, const char *name) { return in ? in->findChild<QAbstractButton *>(name) : nullptr; }
// The line edit of the kit's text field of that name.
QLineEdit *kitLine(const QWidget *within, const char *name) {
    auto *field = within ? within->findChild<KTextField *>(QString::fromLatin1(name)) : nullptr;
    return field ? qobject_cast<QLineEdit *>(field->editor()) : nullptr;
}
} // namespace home_panels_screens_test_detail

class HomePanelsScreensTest : public ParentPanelFixture {
protected:
    void SetUp() override {
        ParentPanelFixture::SetUp();
        showAppOn(host, 900, 800);
        Di::putPermanent<RecentActionsController>();
        fireAndForget(Navigator::instance().offAllNamed("/help"), "start");
        testutil::waitUntil([] { return Navigator::instance().currentPage() != nullptr; });
    }
    MiscellaneousController &misc() { return Di::find<MiscellaneousController>(); }
    // The dialog of type D once it is on top of the pages; the test ends when none comes.
    template <class D>
    static D *dialogOnTop() {
        D *found = nullptr;
        testutil::waitOrEnd([&found] { return (found = qobject_cast<D *>(Navigator::instance().topWidget())) != nullptr; }, "the dialog on top");
        return found;
    }
    // The medical aid dialog of the first child, Anna Botha, open.
    static MedicalAidDialog *openMedicalAid() {
        MedicalAidDialog::show(0, "Anna Botha", {});
        return dialogOnTop<MedicalAidDialog>();
    }
    ParentsPanel *openParents() {
        auto *panel = new ParentsPanel;
        fireAndForget(Navigator::instance().push([panel] { return panel; }), "panel");
        testutil::waitOrEnd([panel] { return panel->grid()->tiles().size() == 14; }, "the parents panel's 14 tiles");
        // The start steps select the first tile after the first frame.
        testutil::waitOrEnd([this] { return misc().selectedMenuItem.get() == 0; }, "the first tile selected");
        return panel;
    }
    // The learner id the Bus Trips item opens its page with (the page closed again); "" when none opened.
    QString busTripsLearner(ParentsPanel *panel) {
        panel->tapItem(11);
        if (!testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/bus-credits"; })) {
            ADD_FAILURE() << "Bus Trips opened nothing";
            return {};
        }
        const RouteCtx *ctx = Navigator::instance().currentCtx();
        const QString id = ctx ? ctx->argString("learnerId") : QString();
        Navigator::instance().back();
        EXPECT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() != "/bus-credits"; }));
        return id;
    }
    // The learner Zoe (7003, SPS7003) signed in as a learner at school 502, her panel shown.
    LearnersPanel *openLearnersPanel() {
        Di::find<UserController>().learnerRecord.set(LearnersModal::fromJson(
            Json{{"ID", "7003"}, {"Name", "Zoe"}, {"FullName", "Zoe Steyn"}, {"Toelatingsnommer", "SPS7003"}}));
        Json s = ChannelsFixture::school("502", "4");
        s["linkToUser"] = "7003";
        Di::find<ChannelController>().selectedChannel.set(ChannelsModel::fromJson(s));
        auto *panel = new LearnersPanel;
        fireAndForget(Navigator::instance().push([panel] { return panel; }), "learners");
        testutil::waitOrEnd([panel] { return panel->isVisible(); }, "the learners panel");
        return panel;
    }
    // The report card and bus items, tapped through `tap` (by place in `items`), say the learner
    // has no valid id and open nothing.
    void itemsByIdOpenNothing(const QList<PanelItemType::PanelItem> &items, const std::function<void(int)> &tap) {
        QWidget *shown = Navigator::instance().topWidget();
        for (const char *item : {"Marks", "Raport", "TrackBus"}) {
            SCOPED_TRACE(item);
            const int at = int(std::find_if(items.begin(), items.end(),
                                            [item](const PanelItemType::PanelItem &p) { return p.first == QLatin1String(item); }) -
                               items.begin());
            ASSERT_LT(at, items.size());
            toaster.shown.clear();
            tap(at);
            EXPECT_TRUE(testutil::waitUntil([this] { return toastTexts().contains("Error: This learner's record has no valid learner id."); }))
                << toastTexts().join("|").toStdString();
            testutil::drainEvents(); // and no page opened meanwhile
            EXPECT_EQ(Navigator::instance().topWidget(), shown);
        }
        EXPECT_EQ(backend.count("bus_getCurrentTrips"), 0);
    }
    QWidget host;
};

TEST_F(HomePanelsScreensTest, ParentsPanelStartsOnTheFirstChildAndOpensItems) {
    using namespace home_panels_screens_test_detail;
    ParentsPanel *panel = openParents();
    EXPECT_EQ(panel->childCards().size(), 2);
    EXPECT_EQ(panel->childCards()[0]->lineTexts(), QStringList({"Anna Botha", "2024015"}));
    // The strip is as wide as its cards: both show whole, with nothing to scroll.
    auto *strip = panel->findChild<QScrollArea *>("childStrip");
    ASSERT_TRUE(strip);
    ASSERT_TRUE(testutil::waitUntil([&] { return strip->widget()->width() > 0 && strip->viewport()->width() > 0; }));
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_GE(strip->viewport()->width(), strip->widget()->sizeHint().width());
    for (KCardName *card : panel->childCards())
        EXPECT_TRUE(strip->viewport()->rect().contains(card->geometry())) << card->geometry().x() << "," << card->geometry().width();
    EXPECT_FALSE(strip->horizontalScrollBar()->isVisible());
    EXPECT_EQ(misc().selectedMenuItem.get(), 0);
    EXPECT_TRUE(panel->grid()->tiles()[0]->isSelected());
    EXPECT_EQ(misc().menuItems.get().size(), 14);
    EXPECT_EQ(panel->grid()->labels().mid(0, 3), QStringList({"Messages", "Books Out", "Daily Activities"}));

    // A route item opens and clears the selection; it is remembered as a recent action.
    panel->grid()->tiles()[0]->click();
    EXPECT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/chat-rooms"; }));
    EXPECT_EQ(misc().selectedMenuItem.get(), -1);
    EXPECT_EQ(Di::find<RecentActionsController>().getRecentForPanel("parents").first().actionId, "parents_ChatMessages");
    Navigator::instance().back();

    // The second child's bus credits carry the child's id and name.
    panel->selectChild(1);
    EXPECT_EQ(misc().selectedMenuItem.get(), -1);
    panel->tapItem(11); // Bus Trips
    EXPECT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/bus-credits"; }));
    const RouteCtx *ctx = Navigator::instance().currentCtx();
    ASSERT_TRUE(ctx);
    EXPECT_EQ(ctx->argString("learnerId"), "7002");
    EXPECT_EQ(ctx->argString("learnerName"), "Ben Botha");
    Navigator::instance().back();

    // Books Out: the item dialog with the books; the tile stays selected.
    backend.reply("getSpecificUserBooks", ok(Json::array({Json{{"Bname", "Maths"}, {"Department", "Maths"}, {"Grade", "7"}, {"ISBN", "1"}}})));
    panel->tapItem(1);
    EXPECT_TRUE(testutil::waitUntil([] { return Navigator::instance().topWidget() &&
                                               Navigator::instance().topWidget()->objectName() == "itemDialog"; }));
    EXPECT_TRUE(testutil::waitUntil([] { return Navigator::instance().topWidget()->findChild<QLabel *>("booksIssued") != nullptr; }));
    EXPECT_EQ(sent("getSpecificUserBooks", "LID"), "7002");
    EXPECT_EQ(misc().selectedMenuItem.get(), 1);
    Navigator::instance().back();

    // No children: nothing opens, the failing conditions are written.
    parents->parentRecord.set(ParentsDetailsModel::fromJson(Json{{"ID", "4001"}}));
    panel->tapItem(0);
    EXPECT_TRUE(consoleHas("Conditions not met for rendering child"));
    EXPECT_TRUE(consoleHas("LiDs is empty"));
    EXPECT_EQ(panel->childCards().size(), 0);
}

// Qt hands a double click to a button as a click and then a second press: a double click on a
// tile taps it once, so the page it opens is pushed once.
// A parent record that could not be read (refused, or no answer) is not a parent without
// children: the panel says so, with Retry, instead of an empty strip. An answer that lists none
// is not a failure.
// A parent who also teaches at the school ("2,3") has the parents panel on the home screen, with
// its items, not an empty grid.
TEST_F(HomePanelsScreensTest, AParentWithAnotherRoleAtTheSchoolGetsTheItems) {
    Json s = ChannelsFixture::school("502", "2,3");
    s["linkToUser"] = "4001";
    Di::find<ChannelController>().selectedChannel.set(ChannelsModel::fromJson(s));
    ParentsPanel *panel = openParents();
    EXPECT_EQ(panel->grid()->labels().mid(0, 2), QStringList({"Messages", "Books Out"}));
    EXPECT_EQ(misc().menuItems.get().size(), 14);
}

TEST_F(HomePanelsScreensTest, ChildrenThatCouldNotBeReadAreSaidSoWithRetry) {
    StandInReply dropped;
    dropped.dropConnection = true;
    const struct {
        const char *name;
        StandInReply reply;
        bool failed;
    } cases[] = {
        {"refused", StandInReply::json(refused("No access")), true},
        {"no answer", dropped, true},
        {"none", StandInReply::json(ok(Json::array())), false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        parents->parentRecord.set(ParentsController::emptyRecord());
        backend.replyWith("getParentDetailsWithMedical", [r = k.reply](const StandInRequest &) { return r; });
        auto *panel = new ParentsPanel;
        fireAndForget(Navigator::instance().push([panel] { return panel; }), "panel");
        ASSERT_TRUE(testutil::waitUntil([panel] { return panel->isVisible(); }));
        await(parents->fetchParentDetailsWithoutRedirect());
        EXPECT_TRUE(panel->childCards().isEmpty());
        EXPECT_EQ(panel->recordFailedView()->isVisible(), k.failed);
        if (k.failed) {
            EXPECT_EQ(panel->recordFailedView()->message(), "Your children could not be loaded.");
            backend.reply("getParentDetailsWithMedical", ok(Json::array({parentJson()})));
            QTest::mouseClick(panel->recordFailedView()->retryButton(), Qt::LeftButton);
            ASSERT_TRUE(testutil::waitUntil([panel] { return panel->childCards().size() == 2; }));
            EXPECT_FALSE(panel->recordFailedView()->isVisible());
        }
        Navigator::instance().back();
        EXPECT_TRUE(testutil::waitForAnswers());
    }
}

// An item dialog opens at its share of the window, whatever its view holds at that moment: it
// took the height of the view as it opened (Books Out's while its books were still being read),
// so the books came into a strip two lines high, and a view of a set height (Going Home's) was
// cut to a third of it.
TEST_F(HomePanelsScreensTest, AnItemDialogOpensAtItsShareOfTheWindow) {
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->addWidget(new QLabel(QStringLiteral("Loading")));
    fireAndForget(HomePanelUi::showItemDialog(QStringLiteral("Books Out"), body, 0.7, 800), "item dialog");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().topWidget() &&
                                               Navigator::instance().topWidget()->objectName() == "itemDialog"; }));
    QWidget *box = Navigator::instance().topWidget();
    for (int i = 0; i < 30; ++i) // the books, read after the dialog opened
        column->addWidget(new QLabel(QStringLiteral("Book %1").arg(i + 1)));
    EXPECT_TRUE(testutil::waitUntil([&] { return box->height() == int(KPopup::screenSize().height() * 0.7); }));
    const int share = int(KPopup::screenSize().height() * 0.7);
    EXPECT_EQ(box->height(), share);
    auto *scroll = box->findChild<QScrollArea *>("itemDialogScroll");
    ASSERT_TRUE(scroll);
    EXPECT_GT(scroll->viewport()->height(), share / 2);
    Navigator::instance().back();
}

// An item dialog keeps its share of the window when the window is resized while it is open: it kept
// the size it opened at, so one opened in a large window stood past the edges of the window made
// smaller (its header's close out of sight), and one opened small stayed small.
TEST_F(HomePanelsScreensTest, AnItemDialogFollowsTheWindowWhenItIsResized) {
    struct Case {
        double share;
        int maxWidth;
    };
    for (const Case c : {Case{0.8, 0}, Case{0.7, 800}}) {
        for (const QSize opened : {QSize(1920, 1080), QSize(800, 600)}) {
            host.resize(opened);
            testutil::drainEvents();
            fireAndForget(HomePanelUi::showItemDialog(QStringLiteral("Books Out"), new QLabel(QStringLiteral("Book 1")), c.share, c.maxWidth),
                          "item dialog");
            ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().topWidget() &&
                                                       Navigator::instance().topWidget()->objectName() == "itemDialog"; }));
            QPointer<QWidget> box = Navigator::instance().topWidget();
            for (const QSize size : {opened, QSize(800, 600), QSize(1920, 1080), opened}) {
                host.resize(size);
                testutil::drainEvents();
                const std::string at = QStringLiteral("share %1, opened at %2x%3, shown at %4x%5")
                                           .arg(c.share).arg(opened.width()).arg(opened.height()).arg(size.width()).arg(size.height())
                                           .toStdString();
                const QRect shown(box->mapTo(&host, QPoint(0, 0)), box->size());
                const int width = c.maxWidth > 0 ? std::min(c.maxWidth, int(size.width() * 0.95)) : int(size.width() * 0.95);
                EXPECT_TRUE(host.rect().contains(shown)) << at;
                EXPECT_EQ(shown.width(), width) << at;
                EXPECT_EQ(shown.height(), int(size.height() * c.share)) << at;
                auto *close = box->findChild<QWidget *>("itemDialogClose");
                ASSERT_TRUE(close);
                EXPECT_TRUE(shown.contains(QRect(close->mapTo(&host, QPoint(0, 0)), close->size()))) << at;
            }
            Navigator::instance().back();
            ASSERT_TRUE(testutil::waitUntil([&] { return !box || !box->isVisible(); }));
        }
    }
}

TEST_F(HomePanelsScreensTest, ADoubleClickOnATileOpensOnePage) {
    const auto doubleClick = [](QWidget *w) {
        const QPoint at = w->rect().center();
        QTest::mouseClick(w, Qt::LeftButton, {}, at);
        QTest::mouseDClick(w, Qt::LeftButton, {}, at);
        QTest::mouseRelease(w, Qt::LeftButton, {}, at);
    };
    ParentsPanel *panel = openParents();
    PanelTile *timetable = panel->grid()->tiles().at(3);
    ASSERT_EQ(timetable->label(), "TimeTable");
    const int depth = Navigator::instance().depth();
    doubleClick(timetable);
    EXPECT_TRUE(testutil::waitUntil([depth] { return Navigator::instance().depth() > depth; }));
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(Navigator::instance().depth(), depth + 1);

    // The tiles of the teachers' panel and the learner info screen.
    int taps = 0;
    TeacherMenuTile tile(TeacherMenuItem{"Timetable", "calendar_today", 0xFF3F51B5, 0xFFE8EAF6, "/x", [&taps] { ++taps; }}, 60);
    tile.resize(tile.sizeHint());
    tile.show();
    doubleClick(&tile);
    EXPECT_EQ(taps, 1);
}

// Dark mode inverts the panels; a tile's icon box keeps its true colours (its tint, its icon), as
// it was drawn in their complements (a blue box orange), while the page around it turns dark: on
// the parents' and learners' panels and on the teachers' panel. The edge a focused box wears stays
// blue with it (a panel tile's turned orange on its true-coloured box).
TEST_F(HomePanelsScreensTest, ATilesIconBoxKeepsItsTrueColoursInDarkMode) {
    auto &theme = Di::putPermanent<ThemeController>();
    const struct {
        const char *name;
        std::function<QWidget *()> make;
        int boxTop;
        QRgb ground;
    } cases[] = {
        {"panel tile", [] { return new PanelTile(PanelItemType::Panel::Learners, ItemType::BooksOut, QStringLiteral("Books Out")); }, 6,
         PanelItemType::tileLook(PanelItemType::Panel::Learners, ItemType::BooksOut, false).background},
        {"teacher tile", [] { return new TeacherMenuTile(TeacherMenuItem{"Timetable", "calendar_today", 0xFF3F51B5, 0xFFE8EAF6, "/x", [] {}}, 60); }, 4,
         0xFFE8EAF6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testutil::DarkStage stage;
        QWidget *tile = c.make();
        stage.column->addWidget(tile, 0, Qt::AlignHCenter);
        stage.show(QSize(200, 200));
        // Inside the box by its left side, clear of the icon.
        const auto boxGround = [&](const QImage &shot) {
            const QPoint at = tile->mapTo(&stage.window, QPoint((tile->width() - 60) / 2 + 4, c.boxTop + 30));
            return shot.pixelColor(at * shot.devicePixelRatio()).name().toStdString();
        };
        const std::string ground = QColor::fromRgba(c.ground).name().toStdString();
        EXPECT_EQ(boxGround(stage.window.grab().toImage()), ground);
        stage.window.activateWindow();
        tile->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(tile->hasFocus());
        const auto edge = [&](const QImage &shot) {
            const QPoint at = tile->mapTo(&stage.window, QPoint((tile->width() - 60) / 2, c.boxTop + 30));
            return shot.pixelColor(at * shot.devicePixelRatio());
        };
        const QColor lightEdge = edge(stage.window.grab().toImage());
        EXPECT_GT(lightEdge.blue(), lightEdge.red() + 60) << lightEdge.name().toStdString();
        theme.themeMode.set(ThemeController::Mode::Dark);
        ASSERT_TRUE(stage.overlay->inverting());
        const QImage dark = stage.window.grab().toImage();
        EXPECT_EQ(boxGround(dark), ground);
        EXPECT_GT(edge(dark).blue(), edge(dark).red() + 60) << edge(dark).name().toStdString(); // still blue
        EXPECT_EQ(stage.pageColour(dark).name().toStdString(), "#000000"); // the page turns dark
        theme.themeMode.set(ThemeController::Mode::Light);
    }
}

// A tile's label may come from a downloaded language file: its tool tip shows it as written.
TEST_F(HomePanelsScreensTest, ATilesToolTipShowsItsLabelAsWritten) {
    for (const QString &label : {QStringLiteral("<b>Books Out</b>"), QStringLiteral("<img src=\"x.png\">"), QStringLiteral("Marks")}) {
        PanelTile tile(PanelItemType::Panel::Learners, ItemType::BooksOut, label);
        EXPECT_EQ(tile.toolTip(), KitText::plainToolTip(label)) << label.toStdString();
        EXPECT_EQ(tile.accessibleName(), label);
    }
}

// The panel's items are moved over with the arrow keys: Up and Down between rows (Down onto the
// short last row's empty place goes to its last item), Left and Right along a row. Up and Down
// went on to the item before or after, as Shift+Tab and Tab do.
TEST_F(HomePanelsScreensTest, TheArrowKeysMoveBetweenItems) {
    QWidget window;
    window.resize(1000, 700);
    auto *grid = new PanelTileGrid(PanelItemType::Panel::Parents, &window);
    (new QVBoxLayout(&window))->addWidget(grid);
    QList<PanelItemType::PanelItem> items;
    for (int i = 0; i < 7; ++i)
        items.append({QStringLiteral("BooksOut"), QStringLiteral("Item %1").arg(i)});
    int tapped = -1;
    grid->setItems(items, [&tapped](int i) { tapped = i; });
    window.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(grid->columns(), 4);
    const QList<PanelTile *> tiles = grid->tiles();
    const struct {
        int from;
        Qt::Key key;
        int to;
    } cases[] = {{1, Qt::Key_Down, 5}, {5, Qt::Key_Up, 1}, {3, Qt::Key_Down, 6}, {1, Qt::Key_Right, 2}, {2, Qt::Key_Left, 1}};
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << "from " << k.from << " key " << k.key);
        tiles[k.from]->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(window.focusWidget(), tiles[k.from]);
        QTest::keyClick(tiles[k.from], k.key);
        EXPECT_EQ(window.focusWidget(), tiles[k.to]);
    }
    tiles[2]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tiles[2], Qt::Key_Down);
    QTest::keyClick(window.focusWidget(), Qt::Key_Space);
    EXPECT_EQ(tapped, 6);
}

// Until the school's rules are read the grid says "Loading..." and offers no tile, rather than
// showing tiles the rules then take away; a read that fails shows every item.
TEST_F(HomePanelsScreensTest, TilesWaitForTheSchoolsRules) {
    const auto shown = [](PanelTileGrid *grid) {
        QStringList out;
        for (PanelTile *t : grid->tiles())
            if (t->isVisible())
                out << t->label();
        return out;
    };
    backend.reply("getPanelConfig", Json{{"success", true},
                                         {"config", Json::array({Json{{"role_id", "3"}, {"item_type", "PayFees"}, {"is_visible", "0"}}})}});
    backend.hold("getPanelConfig"); // each read stays out while the waiting grid is looked at
    auto &rules = Di::putPermanent<PanelConfigController>(); // reads school 502's rules
    ASSERT_TRUE(rules.reading.get());
    auto *panel = new ParentsPanel;
    fireAndForget(Navigator::instance().push([panel] { return panel; }), "panel");
    ASSERT_TRUE(testutil::waitUntil([panel] { return panel->isVisible(); }));
    auto *loading = panel->grid()->findChild<QLabel *>("panelItemsLoading");
    ASSERT_TRUE(loading);
    EXPECT_TRUE(loading->isVisible());
    EXPECT_EQ(shown(panel->grid()), QStringList());
    backend.release("getPanelConfig");
    ASSERT_TRUE(testutil::waitUntil([&rules] { return !rules.reading.get(); }, testutil::scaledWaitMs(3000)));
    EXPECT_FALSE(loading->isVisible());
    EXPECT_EQ(shown(panel->grid()).size(), 13);
    EXPECT_FALSE(shown(panel->grid()).contains("School Fees"));

    // Switched to a school whose rules cannot be read: loading, then all 14.
    backend.reply("getPanelConfig", refused("No access"));
    backend.hold("getPanelConfig");
    Json other = ChannelsFixture::school("503", "3");
    other["linkToUser"] = "4001";
    Di::find<ChannelController>().selectedChannel.set(ChannelsModel::fromJson(other));
    ASSERT_TRUE(testutil::waitUntil([&rules] { return rules.currentSid == "503"; }));
    EXPECT_TRUE(loading->isVisible());
    backend.release("getPanelConfig");
    ASSERT_TRUE(testutil::waitUntil([&rules] { return !rules.reading.get(); }, testutil::scaledWaitMs(3000)));
    EXPECT_EQ(shown(panel->grid()).size(), 14);

    // The learners panel waits the same way.
    backend.reply("getPanelConfig", Json{{"success", true}, {"config", Json::array()}});
    rules.clearConfig();
    backend.hold("getPanelConfig");
    fireAndForget(rules.loadConfig("503"), "rules");
    auto *learners = new LearnersPanel;
    fireAndForget(Navigator::instance().push([learners] { return learners; }), "learners");
    ASSERT_TRUE(testutil::waitUntil([learners] { return learners->isVisible(); }));
    EXPECT_EQ(shown(learners->grid()), QStringList());
    backend.release("getPanelConfig");
    ASSERT_TRUE(testutil::waitUntil([&rules] { return !rules.reading.get(); }, testutil::scaledWaitMs(3000)));
    EXPECT_EQ(shown(learners->grid()).size(), 18);
}

// A school switch builds the tiles again (and hides them while the new school's rules are read):
// the keyboard on a tile went to whatever control came next, not to the same item's new tile.
TEST_F(HomePanelsScreensTest, ATileKeepsTheKeyboardWhenTheTilesAreBuiltAgain) {
    backend.reply("getPanelConfig", Json{{"success", true}, {"config", Json::array()}});
    auto &rules = Di::putPermanent<PanelConfigController>();
    ASSERT_TRUE(testutil::waitUntil([&rules] { return !rules.reading.get(); }, testutil::scaledWaitMs(3000)));
    ParentsPanel *panel = openParents();
    QApplication::setActiveWindow(panel->window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel->window()));
    PanelTile *timetable = panel->grid()->tiles().at(3);
    ASSERT_EQ(timetable->label(), "TimeTable");
    timetable->setFocus();
    ASSERT_TRUE(testutil::waitUntil([timetable] { return timetable->hasFocus(); }));
    backend.hold("getPanelConfig"); // answered once the rules have been seen being read
    Json other = ChannelsFixture::school("503", "3");
    other["linkToUser"] = "4001";
    Di::find<ChannelController>().selectedChannel.set(ChannelsModel::fromJson(other));
    ASSERT_TRUE(testutil::waitUntil([&rules] { return rules.currentSid == "503" && rules.reading.get(); }));
    backend.release("getPanelConfig");
    ASSERT_TRUE(testutil::waitUntil([&rules] { return !rules.reading.get(); }, testutil::scaledWaitMs(3000)));
    ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<PanelTile *>(QApplication::focusWidget()); }));
    QWidget *focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    auto *tile = qobject_cast<PanelTile *>(focus);
    ASSERT_TRUE(tile) << focus->objectName().toStdString();
    EXPECT_EQ(tile->label(), "TimeTable");
    EXPECT_TRUE(panel->grid()->tiles().contains(tile));
}

TEST_F(HomePanelsScreensTest, PickupCallStartsTheCountdownOnlyAfterAConfirmedCall) {
    using namespace home_panels_screens_test_detail;
    ParentsPanel *panel = openParents();
    EXPECT_EQ(panel->optionTitles().size(), 10);
    panel->showLearnerOptionsDialog(0);
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().topWidget() &&
                                               Navigator::instance().topWidget()->objectName() == "learnerOptions"; }));

    backend.reply("parentCallLearner", refused("The gate is closed"));
    button(Navigator::instance().topWidget(), "option_Going Home")->click();
    EXPECT_TRUE(testutil::waitUntil([this] { return backend.count("parentCallLearner") == 1; }));
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(top<LearnerPickupCountdownDialog>(), nullptr);
    EXPECT_EQ(sent("parentCallLearner", "LID"), "2024015");

    backend.reply("parentCallLearner", ok());
    fireAndForget(panel->callLearnerForPickup(0), "call");
    ASSERT_TRUE(testutil::waitUntil([] { return top<LearnerPickupCountdownDialog>() != nullptr; }));
    EXPECT_EQ(top<LearnerPickupCountdownDialog>()->titleText(), "Learner Called for Pickup");
    button(top<LearnerPickupCountdownDialog>(), "pickupClose")->click();
    EXPECT_TRUE(testutil::waitUntil([] { return top<LearnerPickupCountdownDialog>() == nullptr; }));

    // All children, one refused: "Partial Success" and no countdown.
    backend.replySequence("parentCallLearner", {StandInReply::json(ok()), StandInReply::json(refused("No"))});
    fireAndForget(panel->callAllLearnersForPickup(), "call all");
    EXPECT_TRUE(testutil::waitUntil([this] { return toastTexts().contains("Partial Success: 1 learner(s) called successfully, 1 failed"); }))
        << toastTexts().join("|").toStdString();
    EXPECT_EQ(top<LearnerPickupCountdownDialog>(), nullptr);

    // An incomplete profile asks first; "Cancel" makes no call.
    ParentsDetailsModel r = parents->parentRecord.get();
    r.cell = "";
    parents->parentRecord.set(r);
    const int calls = backend.count("parentCallLearner");
    fireAndForget(panel->callLearnerForPickup(0), "call");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().topWidget() &&
                                               Navigator::instance().topWidget()->objectName() == "completeProfileDialog"; }));
    button(Navigator::instance().topWidget(), "completeProfileCancel")->click();
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(backend.count("parentCallLearner"), calls);
    // Escape answers as "Cancel" too.
    fireAndForget(panel->callLearnerForPickup(0), "call");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().topWidget() &&
                                               Navigator::instance().topWidget()->objectName() == "completeProfileDialog"; }));
    QTest::keyClick(button(Navigator::instance().topWidget(), "completeProfileCancel"), Qt::Key_Escape);
    EXPECT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(backend.count("parentCallLearner"), calls);
}

// The spinner over a panel's read took no Escape, so a slow read held the window until it
// answered. Escape now gives up the read of the buses in transit: no bus opens after it and nothing
// is said. A pickup call (a write) is not given up: its wait says what it waits for and stays.
TEST_F(HomePanelsScreensTest, EscapeGivesUpTheBusReadButNotAPickupCall) {
    using namespace home_panels_screens_test_detail;
    ParentsPanel *panel = openParents();
    QWidget *shown = Navigator::instance().topWidget();
    // The wait shown (its name: what it waits for), Escape pressed on it.
    const auto escapeTheWait = [] {
        const auto wait = [] {
            QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
            return top && top->objectName() == QLatin1String("panelProgress") ? top : nullptr;
        };
        if (!testutil::waitUntil([&] { return wait() != nullptr; }))
            return QString();
        const QString name = wait()->accessibleName();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : wait(), Qt::Key_Escape);
        return name;
    };

    backend.reply("bus_getCurrentTrips", ok(Json::array({Json{{"id", 31}, {"bus_id", 12}, {"total_learners", "20"}}})));
    backend.hold("bus_getCurrentTrips"); // answered only once Escape has been pressed
    fireAndForget(HomePanelUi::showBusTrackingPicker(QPointer<QWidget>(panel), "502", 7001), "buses");
    EXPECT_EQ(escapeTheWait(), "Please wait");
    EXPECT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("bus_getCurrentTrips") == 1; }));
    backend.release("bus_getCurrentTrips");
    EXPECT_TRUE(testutil::waitForAnswers());
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(Navigator::instance().topWidget(), shown);
    EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join("|").toStdString();

    backend.reply("parentCallLearner", ok());
    backend.hold("parentCallLearner"); // out until the wait has been seen to stay
    fireAndForget(panel->callLearnerForPickup(0), "call");
    ASSERT_EQ(escapeTheWait(), "Calling Anna Botha for pickup...");
    testutil::waitUntil([] { return false; }, 100);
    ASSERT_TRUE(Navigator::instance().isOverlayOpen());
    EXPECT_EQ(Navigator::instance().topWidget()->objectName(), "panelProgress");
    backend.release("parentCallLearner");
    ASSERT_TRUE(testutil::waitUntil([] { return top<LearnerPickupCountdownDialog>() != nullptr; }, testutil::scaledWaitMs(5000)));
    button(top<LearnerPickupCountdownDialog>(), "pickupClose")->click();
    EXPECT_TRUE(testutil::waitUntil([] { return top<LearnerPickupCountdownDialog>() == nullptr; }));
}

// The profile saved before a call is read again from the school, and the call goes to the child
// the parent chose wherever that reading puts it (the place alone could call another child), or
// to none when the child is no longer on the account.
TEST_F(HomePanelsScreensTest, ACallAfterTheProfileIsCompletedGoesToTheChildChosen) {
    using namespace home_panels_screens_test_detail;
    ParentsPanel *panel = openParents();
    backend.reply("updateParentDetails", ok());
    backend.reply("parentCallLearner", ok());
    const struct {
        const char *why, *names, *numbers, *ids;
        const char *called; // "" when no call goes out
    } cases[] = {
        {"another order", "Ben Botha,Anna Botha", "2022031,2024015", "7002,7001", "2022031"},
        {"the child gone", "Anna Botha", "2024015", "7001", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        ParentsDetailsModel r = ParentsDetailsModel::fromJson(parentJson());
        r.cell = "";
        parents->parentRecord.set(r);
        backend.reply("getParentDetailsWithMedical",
                      Json{{"success", true}, {"data", Json::array({parentWithChildren(c.names, c.numbers, c.ids)})}});
        const int calls = backend.count("parentCallLearner");
        toaster.shown.clear();
        fireAndForget(panel->callLearnerForPickup(1), "call"); // Ben
        ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().topWidget() &&
                                                   Navigator::instance().topWidget()->objectName() == "completeProfileDialog"; }));
        auto *cell = home_panels_screens_test_detail::kitLine(Navigator::instance().topWidget(), "profileCell");
        ASSERT_TRUE(cell);
        cell->setText("0821234567");
        button(Navigator::instance().topWidget(), "completeProfileSave")->click();
        if (*c.called) {
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("parentCallLearner") == calls + 1; }));
            EXPECT_EQ(sent("parentCallLearner", "LID"), c.called);
            ASSERT_TRUE(testutil::waitUntil([] { return top<LearnerPickupCountdownDialog>() != nullptr; }));
            EXPECT_EQ(top<LearnerPickupCountdownDialog>()->findChild<QLabel *>("pickupLearner")->text(), "Ben Botha");
            button(top<LearnerPickupCountdownDialog>(), "pickupClose")->click();
        } else {
            EXPECT_TRUE(testutil::waitUntil([this] { return toastTexts().join("|").contains("This learner is no longer on your account."); }))
                << toastTexts().join("|").toStdString();
            EXPECT_EQ(backend.count("parentCallLearner"), calls);
        }
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    }
}

// The parent's record and the children on it are the school's: a call, photo or removal answered in
// its dialog once another school was chosen sends nothing there, and one answered by the school after
// such a change is not told there.
TEST_F(HomePanelsScreensTest, AChildsActionAnsweredAfterASchoolSwitchIsNeitherSentNorToldThere) {
    using namespace home_panels_screens_test_detail;
    ParentsPanel *panel = openParents();
    backend.reply("updateParentDetails", ok());
    backend.reply("parentCallLearner", ok());
    backend.reply("UPLOAD_IMAGE", Json{{"success", true}, {"message", "Stored"}});
    backend.reply("removeLearnerFromParent", Json{{"success", true}, {"message", "Removed"}});
    backend.reply("getParentDetailsWithMedical", Json{{"success", true}, {"data", Json::array({parentJson()})}});
    const auto picture = std::make_shared<OnePicture>(testutil::pictureBytes(Qt::darkBlue, {400, 300}));
    Plugins::registerPlugin<IFilePicker>(picture);
    Plugins::registerPlugin<ICamera>(picture);
    const auto shown = [](const char *name) {
        return testutil::waitUntil([name] { return button(Navigator::instance().topWidget(), name) != nullptr; });
    };
    const struct {
        const char *what, *action;
        bool whileOut; // the switch while the write is out, else while its dialog is open
        std::function<void()> open;
        const char *answer;
    } cases[] = {
        {"pickup after the profile", "parentCallLearner", false,
         [this, panel] {
             ParentsDetailsModel r = ParentsDetailsModel::fromJson(parentJson());
             r.cell = "";
             parents->parentRecord.set(r);
             fireAndForget(panel->callLearnerForPickup(0), "call");
         },
         "completeProfileSave"},
        {"pickup", "parentCallLearner", true, [panel] { fireAndForget(panel->callLearnerForPickup(0), "call"); }, nullptr},
        {"photo after the picker", "UPLOAD_IMAGE", false, [panel] { fireAndForget(panel->replacePhoto(0), "photo"); }, "pictureFromGallery"},
        {"photo", "UPLOAD_IMAGE", true, [panel] { fireAndForget(panel->replacePhoto(0), "photo"); }, "pictureFromGallery"},
        {"removal after confirming", "removeLearnerFromParent", false, [panel] { fireAndForget(panel->deleteLearner(1), "delete"); },
         "parentsTextDialogAction1"},
        {"removal", "removeLearnerFromParent", true, [panel] { fireAndForget(panel->deleteLearner(1), "delete"); },
         "parentsTextDialogAction1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
        parents->parentRecord.set(ParentsDetailsModel::fromJson(parentJson()));
        toaster.shown.clear();
        const int sentBefore = backend.count(c.action);
        if (c.whileOut)
            backend.hold(c.action); // answered only after the switch
        c.open();
        if (c.answer) {
            ASSERT_TRUE(shown(c.answer));
            if (auto *cell = home_panels_screens_test_detail::kitLine(Navigator::instance().topWidget(), "profileCell"))
                cell->setText("0821234567");
        }
        if (!c.whileOut)
            signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        if (c.answer)
            button(Navigator::instance().topWidget(), c.answer)->click();
        if (c.whileOut) {
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(c.action) == sentBefore + 1; }));
            signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
            backend.release(c.action);
        }
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(backend.count(c.action), sentBefore + (c.whileOut ? 1 : 0));
        EXPECT_EQ(top<LearnerPickupCountdownDialog>(), nullptr);
        EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join("|").toStdString();
        if (auto *countdown = top<LearnerPickupCountdownDialog>())
            button(countdown, "pickupClose")->click();
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    }
}

// The profile dialog's details are the record of the school it was opened at: once another school
// is chosen while it is open, "Save & Continue" closes it and sends nothing; a save answered after
// such a change is not told there, and no call follows.
TEST_F(HomePanelsScreensTest, TheProfileDialogSavesAndTellsOnlyAtTheSchoolItWasOpenedAt) {
    using namespace home_panels_screens_test_detail;
    ParentsPanel *panel = openParents();
    backend.reply("updateParentDetails", ok());
    backend.reply("parentCallLearner", ok());
    for (const bool whileOut : {false, true}) {
        SCOPED_TRACE(whileOut ? "switched while the save is out" : "switched while the dialog is open");
        signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
        ParentsDetailsModel r = ParentsDetailsModel::fromJson(parentJson());
        r.cell = "";
        parents->parentRecord.set(r);
        toaster.shown.clear();
        const int saves = backend.count("updateParentDetails");
        const int calls = backend.count("parentCallLearner");
        if (whileOut)
            backend.hold("updateParentDetails"); // answered only after the switch
        fireAndForget(panel->callLearnerForPickup(0), "call");
        ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().topWidget() &&
                                                   Navigator::instance().topWidget()->objectName() == "completeProfileDialog"; }));
        QWidget *dialog = Navigator::instance().topWidget();
        home_panels_screens_test_detail::kitLine(dialog, "profileCell")->setText("0821234567");
        if (!whileOut)
            signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        button(dialog, "completeProfileSave")->click();
        if (whileOut) {
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("updateParentDetails") == saves + 1; }));
            signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
            backend.release("updateParentDetails");
        }
        EXPECT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(backend.count("updateParentDetails"), saves + (whileOut ? 1 : 0));
        EXPECT_EQ(backend.count("parentCallLearner"), calls);
        EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join("|").toStdString();
        while (Navigator::instance().isOverlayOpen())
            Navigator::instance().back();
    }
}

// A removal confirmed by the school is told once the children are read again: another school chosen
// while that reading is out hears nothing of the last school's child.
TEST_F(HomePanelsScreensTest, ARemovalIsNotToldAtASchoolChosenWhileTheChildrenAreReadAgain) {
    using namespace home_panels_screens_test_detail;
    ParentsPanel *panel = openParents();
    backend.reply("removeLearnerFromParent", Json{{"success", true}, {"message", "Removed"}});
    backend.reply("getParentDetailsWithMedical", Json{{"success", true}, {"data", Json::array({parentJson()})}});
    signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
    parents->parentRecord.set(ParentsDetailsModel::fromJson(parentJson()));
    toaster.shown.clear();
    backend.hold("getParentDetailsWithMedical"); // answered only after the switch
    const int reads = backend.count("getParentDetailsWithMedical");
    fireAndForget(panel->deleteLearner(1), "delete");
    ASSERT_TRUE(testutil::waitUntil([] { return button(Navigator::instance().topWidget(), "parentsTextDialogAction1") != nullptr; }));
    button(Navigator::instance().topWidget(), "parentsTextDialogAction1")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getParentDetailsWithMedical") == reads + 1; }));
    EXPECT_EQ(backend.count("removeLearnerFromParent"), 1);
    signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
    backend.release("getParentDetailsWithMedical");
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join("|").toStdString();
}

// Details kept offline are not yet the school's: the dialog closes with "Saved offline" and no call
// is made as if the profile were complete. Without a reply they may have been saved: the dialog
// stays with what was typed and the parent is told to check, not that the server was unreachable.
TEST_F(HomePanelsScreensTest, CompleteProfileKeptOfflineOrWithoutAReplyMakesNoCall) {
    using namespace home_panels_screens_test_detail;
    ParentsPanel *panel = openParents();
    HttpService::instance().options().receiveTimeoutMs = 300;
    backend.reply("updateParentDetails", ok());
    backend.reply("parentCallLearner", ok());
    const struct {
        const char *why;
        bool offline;
        int delayMs;
        const char *told;
        bool closes;
    } cases[] = {
        {"offline", true, 0, "Saved offline: Your details will be sent once you are back online.", true},
        {"no reply", false, 2000,
         "No reply: No reply came in time: your details may have been saved. Please check them before saving again.", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        ParentsDetailsModel r = ParentsDetailsModel::fromJson(parentJson());
        r.cell = "";
        parents->parentRecord.set(r);
        RecordingOfflineQueue queue;
        backend.delay("updateParentDetails", c.delayMs);
        const int calls = backend.count("parentCallLearner");
        toaster.shown.clear();
        fireAndForget(panel->callLearnerForPickup(1), "call");
        ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().topWidget() &&
                                                   Navigator::instance().topWidget()->objectName() == "completeProfileDialog"; }));
        QPointer<QWidget> dialog = Navigator::instance().topWidget();
        home_panels_screens_test_detail::kitLine(dialog, "profileCell")->setText("0821234567");
        setOnline(!c.offline);
        button(dialog, "completeProfileSave")->click();
        EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().contains(c.told); })) << toastTexts().join("|").toStdString();
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_FALSE(toastTexts().join("|").contains("No response from server"));
        EXPECT_FALSE(toastTexts().join("|").contains("Could not reach the server"));
        EXPECT_EQ(backend.count("parentCallLearner"), calls);
        EXPECT_EQ(queue.endpoints, c.offline ? QStringList{"updateParentDetails"} : QStringList());
        EXPECT_TRUE(parents->parentRecord.get().cell.isEmpty());
        if (c.closes) {
            EXPECT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
        } else {
            ASSERT_TRUE(dialog);
            EXPECT_EQ(home_panels_screens_test_detail::kitLine(dialog, "profileCell")->text(), "0821234567");
            button(dialog, "completeProfileCancel")->click();
            ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
        }
        setOnline(true);
        backend.delay("updateParentDetails", 0);
    }
}

// A pickup call that was not confirmed always leaves one message once the progress closes: the
// gateway's for a refusal with words, else the panel's own; a call with no reply in time may have
// reached the gate, so the parent is told to check rather than to try again.
TEST_F(HomePanelsScreensTest, AnUnconfirmedPickupCallAlwaysSaysWhy) {
    ParentsPanel *panel = openParents();
    StandInReply slow = StandInReply::json(ok());
    slow.delayMs = 2000;
    StandInReply text;
    text.body = "Service busy";
    text.contentType = "text/plain";
    const QString again = QStringLiteral("Error: The call for Ben Botha could not be made. Please try again.");
    const QString check = QStringLiteral("Error: No reply came in time: Ben Botha may have been called. Please check with the school "
                                         "before calling again.");
    struct Case {
        const char *what;
        StandInReply reply;
        QStringList told;
    };
    const std::vector<Case> cases{
        {"refused with words", StandInReply::json(refused("The gate is closed")), {QStringLiteral("Error: The gate is closed")}},
        {"refused without words", StandInReply::json(Json{{"success", false}}), {again}},
        {"not JSON", text, {again}},
        // Answered, but what the school did cannot be read: it may have called the learner.
        {"unreadable JSON", [] { StandInReply r; r.body = "{\"success\": tru"; return r; }(), {check}},
        {"no reply", slow, {check}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        toaster.shown.clear();
        const int before = backend.count("parentCallLearner");
        backend.replySequence("parentCallLearner", {c.reply});
        if (c.reply.delayMs) { // the others are answered however slow the machine
            replyLimitUntilSent("parentCallLearner");
        }
        bool done = false;
        fireAndForget([](ParentsPanel *p, bool *d) -> QCoro::Task<> {
            co_await p->callLearnerForPickup(1);
            *d = true;
        }(panel, &done),
                      "call");
        ASSERT_TRUE(testutil::waitUntil([&done] { return done; }, testutil::scaledWaitMs(3000)));
        EXPECT_EQ(backend.count("parentCallLearner"), before + 1);
        EXPECT_EQ(toastTexts(), c.told) << toastTexts().join("|").toStdString();
        EXPECT_EQ(home_panels_screens_test_detail::top<LearnerPickupCountdownDialog>(), nullptr);
    }
}

// Calling all children when some or all calls were not confirmed: none called is a failure, not a
// "Partial Success" of 0, and a call with no reply in time is told apart from a refusal (it may
// have reached the gate, so the parent checks rather than calling again).
TEST_F(HomePanelsScreensTest, CallingAllSaysWhenNoneWentThroughAndWhichCouldNotBeConfirmed) {
    ParentsPanel *panel = openParents();
    StandInReply lost = StandInReply::json(ok());
    lost.delayMs = 2000;
    const StandInReply refusal = StandInReply::json(Json{{"success", false}});
    const StandInReply called = StandInReply::json(ok());
    struct Case {
        const char *what;
        QList<StandInReply> replies;
        QString told;
    };
    const std::vector<Case> cases{
        {"both refused", {refusal, refusal}, "Error: No learner was called: 2 call(s) failed. Please try again."},
        {"no reply to either", {lost, lost},
         "Error: No reply came in time: 2 learner(s) may have been called. Please check with the school before calling again."},
        {"one refused, one lost", {refusal, lost},
         "Error: No learner was confirmed as called: 1 failed, 1 could not be confirmed (no reply came in time). Please check "
         "with the school before calling again."},
        {"one called, one refused", {called, refusal}, "Partial Success: 1 learner(s) called successfully, 1 failed"},
        {"one called, one lost", {called, lost},
         "Partial Success: 1 learner(s) called successfully, 1 could not be confirmed (no reply came in time: please check "
         "with the school before calling again)"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        toaster.shown.clear();
        const int before = backend.count("parentCallLearner");
        backend.replySequence("parentCallLearner", c.replies);
        // Only a lost call meets the short limit; the others are answered however slow the machine.
        // The calls go one after the other: the next one's limit is set as the backend takes one.
        const auto limitFor = [&c](int call) {
            HttpService::instance().options().receiveTimeoutMs = call < c.replies.size() && c.replies[call].delayMs ? 300 : 30000;
        };
        limitFor(0);
        int taken = 0;
        QObject calling;
        QObject::connect(&backend, &StandInBackend::requestReceived, &calling, [&](const StandInRequest &r) {
            if (r.action == QLatin1String("parentCallLearner"))
                limitFor(++taken);
        });
        bool done = false;
        fireAndForget([](ParentsPanel *p, bool *d) -> QCoro::Task<> {
            co_await p->callAllLearnersForPickup();
            *d = true;
        }(panel, &done),
                      "call all");
        ASSERT_TRUE(testutil::waitUntil([&done] { return done; }, testutil::scaledWaitMs(5000)));
        EXPECT_EQ(backend.count("parentCallLearner"), before + 2);
        EXPECT_EQ(toastTexts(), QStringList{c.told}) << toastTexts().join("|").toStdString();
        EXPECT_EQ(home_panels_screens_test_detail::top<LearnerPickupCountdownDialog>(), nullptr);
    }
}

// A pickup call that cannot be sent says why rather than doing nothing: no school chosen, the
// parent record not loaded, or (calling all) no child with an admission number.
TEST_F(HomePanelsScreensTest, APickupCallThatCannotBeSentSaysWhy) {
    ParentsPanel *panel = openParents();
    const QString noSchool = "Error: No school is selected, so no call was sent. Please choose your school and try again.";
    const QString noRecord = "Error: Your parent details have not loaded yet, so no call was sent. Please try again in a moment.";
    const QString noNumbers = "Error: None of your children has an admission number, so no call was sent.";
    const Json schoolJson = [] {
        Json s = ChannelsFixture::school("502", "3");
        s["linkToUser"] = "4001";
        return s;
    }();
    struct Case {
        const char *what;
        std::function<void()> set;
        QString single, all;
    };
    const std::vector<Case> cases{
        {"no school", [] { Di::find<ChannelController>().selectedChannel.set(ChannelsModel::fromJson(Json::object())); }, noSchool,
         noSchool},
        {"no parent record id",
         [this] {
             Json j = parentJson();
             j["ID"] = "";
             parents->parentRecord.set(ParentsDetailsModel::fromJson(j));
         },
         noRecord, noRecord},
        {"no admission numbers",
         [this] {
             Json j = parentJson();
             j["Toelatingsnommers"] = ",";
             parents->parentRecord.set(ParentsDetailsModel::fromJson(j));
         },
         "Error: This learner has no admission number; the call cannot be made.", noNumbers},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.set();
        toaster.shown.clear();
        await(panel->callLearnerForPickup(0));
        EXPECT_EQ(toastTexts(), QStringList{c.single});
        toaster.shown.clear();
        await(panel->callAllLearnersForPickup());
        EXPECT_EQ(toastTexts(), QStringList{c.all});
        EXPECT_EQ(backend.count("parentCallLearner"), 0);
        Di::find<ChannelController>().selectedChannel.set(ChannelsModel::fromJson(schoolJson));
        parents->parentRecord.set(ParentsDetailsModel::fromJson(parentJson()));
    }
}

// A child without an admission number keeps its place among its siblings: calling it sends
// nothing, and the child after it is called by its own number.
TEST_F(HomePanelsScreensTest, GoingHomeCallsTheChildAtItsOwnPosition) {
    Json j = parentJson();
    j["learnerNames"] = "Anna Botha,Ben Botha,Cara Botha";
    j["Toelatingsnommers"] = "2024015,,2021007";
    j["LIDs"] = "7001,7002,7003";
    parents->parentRecord.set(ParentsDetailsModel::fromJson(j));
    ParentsPanel *panel = openParents();
    ASSERT_EQ(panel->childCards().size(), 3);

    await(panel->callLearnerForPickup(1));
    EXPECT_EQ(backend.count("parentCallLearner"), 0);
    EXPECT_TRUE(toastTexts().contains("Error: This learner has no admission number; the call cannot be made."))
        << toastTexts().join("|").toStdString();

    backend.reply("parentCallLearner", ok());
    fireAndForget(panel->callLearnerForPickup(2), "call");
    EXPECT_TRUE(testutil::waitUntil([this] { return backend.count("parentCallLearner") == 1; }));
    EXPECT_EQ(sent("parentCallLearner", "LID"), "2021007");
}

// "Select All Learners Going Home" calls the children with an admission number; when that is one
// child, the countdown names that child rather than "Multiple Learners".
TEST_F(HomePanelsScreensTest, CallingAllNamesTheOneChildCalled) {
    using namespace home_panels_screens_test_detail;
    Json j = parentJson();
    j["Toelatingsnommers"] = "2024015,";
    parents->parentRecord.set(ParentsDetailsModel::fromJson(j));
    ParentsPanel *panel = openParents();
    backend.reply("parentCallLearner", ok());
    fireAndForget(panel->callAllLearnersForPickup(), "call all");
    ASSERT_TRUE(testutil::waitUntil([] { return top<LearnerPickupCountdownDialog>() != nullptr; }));
    EXPECT_EQ(backend.count("parentCallLearner"), 1);
    auto *dialog = top<LearnerPickupCountdownDialog>();
    EXPECT_EQ(dialog->titleText(), "Learner Called for Pickup");
    auto *name = dialog->findChild<QLabel *>("pickupLearner");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), "Anna Botha");
    button(dialog, "pickupClose")->click();
    ASSERT_TRUE(testutil::waitUntil([] { return top<LearnerPickupCountdownDialog>() == nullptr; }));

    // Both called: the list of both under the plural title.
    parents->parentRecord.set(ParentsDetailsModel::fromJson(parentJson()));
    fireAndForget(panel->callAllLearnersForPickup(), "call all");
    ASSERT_TRUE(testutil::waitUntil([] { return top<LearnerPickupCountdownDialog>() != nullptr; }));
    EXPECT_EQ(top<LearnerPickupCountdownDialog>()->titleText(), "Learners Called for Pickup");
    EXPECT_TRUE(top<LearnerPickupCountdownDialog>()->findChild<QWidget *>("pickupNames"));
    button(top<LearnerPickupCountdownDialog>(), "pickupClose")->click();
}

// The parents' dialogs sized from the window follow it when it is resized while they are open: one
// opened in a small window grew no wider when the window was made larger, and one opened large
// stood past the edges of a window made smaller.
TEST_F(HomePanelsScreensTest, TheParentsDialogsFollowTheWindowWhenItIsResized) {
    Json j = parentJson();
    j["Toelatingsnommers"] = "2024015";
    parents->parentRecord.set(ParentsDetailsModel::fromJson(j));
    ParentsPanel *panel = openParents();
    struct Case {
        const char *name;
        std::function<QWidget *()> open;
        int most;     // widest it is
        double share; // of the window's width at most
    };
    const Case cases[] = {
        {"medical aid", [] { return static_cast<QWidget *>(openMedicalAid()); }, 520, 0.95},
        {"alternate pickup", [panel] {
             panel->runOption("Authorize Alternate Pickup", 0);
             return static_cast<QWidget *>(dialogOnTop<CreateAlternateAuthDialog>());
         }, 500, 0.9},
        {"learner options", [panel] {
             panel->showLearnerOptionsDialog(0);
             testutil::waitUntil([] { return Navigator::instance().topWidget() &&
                                             Navigator::instance().topWidget()->objectName() == "learnerOptions"; });
             return Navigator::instance().topWidget();
         }, 460, 0.95},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host.resize(500, 600);
        testutil::drainEvents();
        QPointer<QWidget> dialog = c.open();
        ASSERT_TRUE(dialog);
        for (const QSize size : {QSize(500, 600), QSize(1280, 900), QSize(420, 600)}) {
            host.resize(size);
            testutil::drainEvents();
            SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
            EXPECT_EQ(dialog->width(), std::min(c.most, int(size.width() * c.share)));
        }
        Navigator::instance().back();
        ASSERT_TRUE(testutil::waitUntil([&] { return !dialog || !dialog->isVisible(); }));
    }
}

// An alternate pickup names the child by admission number: for a child without one (the lists
// differ in length) the form does not open and nothing is sent; a child with one gets the form.
TEST_F(HomePanelsScreensTest, AlternatePickupNeedsTheChildsAdmissionNumber) {
    Json j = parentJson();
    j["Toelatingsnommers"] = "2024015";
    parents->parentRecord.set(ParentsDetailsModel::fromJson(j));
    ParentsPanel *panel = openParents();
    QWidget *under = Navigator::instance().topWidget();
    toaster.shown.clear();
    panel->runOption("Authorize Alternate Pickup", 1);
    EXPECT_TRUE(testutil::waitUntil(
        [this] { return toastTexts().contains("Error: This learner has no admission number; the authorization cannot be made."); }))
        << toastTexts().join("|").toStdString();
    EXPECT_EQ(Navigator::instance().topWidget(), under);
    EXPECT_EQ(backend.count("createAlternatePickupAuth"), 0);
    panel->runOption("Authorize Alternate Pickup", 0);
    EXPECT_TRUE(dialogOnTop<CreateAlternateAuthDialog>());
    Navigator::instance().back();
}

// A child whose stored id is not a number gets no going-home code naming learner 0: its Select
// says so, and Select All codes and lists only the children the gate can call.
TEST_F(HomePanelsScreensTest, GoingHomeCodesNameOnlyChildrenWithAValidId) {
    parents->parentRecord.set(ParentsDetailsModel::fromJson(parentWithChildren("Anna Botha,Ben Botha,Cara Botha",
                                                                               "2024015,2022031,2021007", "7001,12a,7003")));
    GoingHomeView view(7001);
    QList<KButton *> selects;
    for (KButton *b : view.findChildren<KButton *>("goingHomeSelect"))
        selects.append(b);
    ASSERT_EQ(selects.size(), 3);
    toaster.shown.clear();
    KButton *ben = *std::find_if(selects.begin(), selects.end(), [](KButton *b) { return b->accessibleName() == "Select Ben Botha"; });
    ben->click();
    EXPECT_TRUE(testutil::waitUntil([this] { return toastTexts().contains("Error: This learner's record has no valid learner id."); }))
        << toastTexts().join("|").toStdString();
    EXPECT_FALSE(Navigator::instance().isOverlayOpen());

    view.findChild<KButton *>("selectAllLearners")->click();
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().topWidget() &&
                                               Navigator::instance().topWidget()->objectName() == "goingHomeAllQrDialog"; }));
    QWidget *all = Navigator::instance().topWidget();
    const QString code = all->findChild<KQrCode *>("goingHomeQr")->text();
    EXPECT_TRUE(code.startsWith("AllLearners:7001,7003,ParentID:")) << code.toStdString();
    EXPECT_TRUE(all->findChild<QLabel *>("goingHomeCount")->text().startsWith("All Learners (2)"));
    // The code lets the children out at the gate: shown to the parent, never written to the console.
    EXPECT_TRUE(consoleHas("Generated QR code data: ***"));
    EXPECT_FALSE(consoleHasSecret("AllLearners:"));
    Navigator::instance().back();
}

// A signed-in learner (no parent record) opening Going Home in a small window saw "Select
// Learner:" over an empty box: the box spread its two lines over its height, and "No learners
// found" lay below what the item dialog shows. The notice now sits under its caption.
TEST_F(HomePanelsScreensTest, GoingHomeWithoutChildrenSaysSoUnderItsCaption) {
    parents->parentRecord.set(ParentsDetailsModel::fromJson(parentWithChildren("", "", "")));
    GoingHomeView view(7003);
    view.resize(760, 500);
    view.show();
    for (int i = 0; i < 4; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QLabel *caption = view.findChild<QLabel *>("goingHomeCaption");
    const QLabel *none = view.findChild<QLabel *>("noLearnersFound");
    ASSERT_TRUE(caption && none);
    EXPECT_EQ(caption->text(), "Select Learner:");
    // Where each text is drawn: a label shows its line in the middle of its height.
    const auto middle = [&view](const QLabel *l) { return l->mapTo(&view, QPoint(0, l->height() / 2)).y(); };
    const int gap = middle(none) - middle(caption);
    EXPECT_LT(gap, 48) << "the notice lies " << gap << " px under its caption";
}

// Valid Until shows its date in the field: a screen reader is told the date with the field, and
// the new one when another day is picked.
// A field the profile or alternate pickup dialog refuses was said only in the message bar or under
// the field, the keyboard left on the button: the field takes the keyboard and a screen reader
// hears why there. Nothing is sent.
TEST_F(HomePanelsScreensTest, ARefusedChildDialogSendsTheKeyboardToTheFieldRefused) {
    parents->parentRecord.set(ParentsDetailsModel::fromJson(parentJson()));
    LearnersModal anna;
    anna.fullName = "Anna Botha";
    struct Case {
        const char *name;
        std::function<QWidget *()> make;
        std::function<QLineEdit *(QWidget *)> refuse; // empties or spoils a field, gives it
        std::function<void(QWidget *)> press;
        const char *why;
    };
    const QList<Case> cases{
        {"profile: a surname left empty", [] { return new CompleteProfileDialog(false); },
         [](QWidget *d) {
             QLineEdit *surname = static_cast<CompleteProfileDialog *>(d)->field("Surname *");
             surname->clear();
             return surname;
         },
         [this](QWidget *d) { await(static_cast<CompleteProfileDialog *>(d)->saveAndContinue()); }, "Please fill in all required fields"},
        {"alternate pickup: no name", [&] { return new CreateAlternateAuthDialog(anna, "88"); },
         [](QWidget *d) {
             auto *dialog = static_cast<CreateAlternateAuthDialog *>(d);
             QTest::keyClicks(dialog->field("alternateIdNumber"), "8001015009087");
             return dialog->field("alternateName");
         },
         [this](QWidget *d) { await(static_cast<CreateAlternateAuthDialog *>(d)->submit()); }, "Name is required"},
        {"alternate pickup: an ID number short", [&] { return new CreateAlternateAuthDialog(anna, "88"); },
         [](QWidget *d) {
             auto *dialog = static_cast<CreateAlternateAuthDialog *>(d);
             QTest::keyClicks(dialog->field("alternateName"), "Sarah Nkosi");
             QTest::keyClicks(dialog->field("alternateIdNumber"), "80010150");
             return dialog->field("alternateIdNumber");
         },
         [this](QWidget *d) { await(static_cast<CreateAlternateAuthDialog *>(d)->submit()); }, "ID number must be 13 digits"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QWidget> dialog(c.make());
        dialog->resize(700, 600);
        dialog->show();
        QLineEdit *refused = c.refuse(dialog.get());
        ASSERT_TRUE(refused);
        const QString typed = refused->text();
        if (QWidget *button = dialog->findChild<KButton *>())
            button->setFocus();
        c.press(dialog.get());
        EXPECT_EQ(dialog->focusWidget(), refused);
        EXPECT_EQ(refused->accessibleDescription().toStdString(), c.why);
        EXPECT_EQ(refused->text(), typed);
    }
    EXPECT_EQ(backend.count("updateParentDetails"), 0);
    EXPECT_EQ(backend.count("createAlternatePickupAuth"), 0);
}

TEST_F(HomePanelsScreensTest, ValidUntilIsSaidWithItsDate) {
    LearnersModal anna;
    anna.fullName = "Anna Botha";
    CreateAlternateAuthDialog dialog(anna, "88");
    auto *field = dialog.findChild<KTextField *>("alternateExpiry");
    ASSERT_TRUE(field);
    QWidget *expiry = field->editor();
    const auto said = [&] {
        return "Valid Until: " + QLocale(QLocale::English).toString(dialog.expiry().date(), "dddd, d MMMM yyyy") + ", " +
               QString::number(dialog.dayCount()) + " day(s)";
    };
    EXPECT_EQ(expiry->accessibleName(), said());
    dialog.setExpiry(dialog.expiry().date().addDays(9));
    EXPECT_EQ(expiry->accessibleName(), said());
    EXPECT_TRUE(expiry->accessibleName().contains(QLocale(QLocale::English).toString(dialog.expiry().date(), "d MMMM yyyy")));
}

// The day count is of calendar days: the evening before a clock change (a day of 23 or 25 hours)
// counts a picked day as any other evening does.
TEST_F(HomePanelsScreensTest, ValidUntilCountsCalendarDaysOverAClockChange) {
    const testutil::LocalZone zone("Europe/London"); // clocks forward 29 Mar 2026, back 25 Oct 2026
    LearnersModal anna;
    anna.fullName = "Anna Botha";
    const struct {
        QDateTime now;
        QDate picked;
        int days;
    } cases[] = {
        {{{2026, 3, 20}, {23, 30}}, {2026, 3, 22}, 2}, // an evening without a change
        {{{2026, 3, 28}, {23, 30}}, {2026, 3, 30}, 2}, // a day of 23 hours follows
        {{{2026, 10, 25}, {0, 30}}, {2026, 10, 26}, 1}, // a day of 25 hours: not yet a whole one
        {{{2026, 10, 24}, {23, 30}}, {2026, 10, 26}, 2},
        {{{2026, 3, 28}, {23, 30}}, {2026, 3, 28}, 1}, // today
        {{{2026, 3, 28}, {9, 0}}, {2026, 4, 27}, 30}, // the last day offered
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.now.toString(Qt::ISODate).toStdString() + " to " + c.picked.toString(Qt::ISODate).toStdString());
        Clock::setManual(c.now);
        CreateAlternateAuthDialog dialog(anna, "88");
        dialog.setExpiry(c.picked);
        EXPECT_EQ(dialog.dayCount(), c.days);
    }
}

// The options dialog names a child; what it runs is for that child, also when the record was
// reloaded while it was open (a removal's reload landing late moves every later child up).
TEST_F(HomePanelsScreensTest, ChildOptionsActOnTheChildTheyName) {
    using namespace home_panels_screens_test_detail;
    const auto record = [](const char *names, const char *numbers, const char *ids) {
        return ParentsDetailsModel::fromJson(parentWithChildren(names, numbers, ids));
    };
    parents->parentRecord.set(record("Anna Botha,Ben Botha,Cara Botha", "2024015,2022031,2021007", "7001,7002,7003"));
    ParentsPanel *panel = openParents();
    backend.reply("parentCallLearner", ok());
    panel->showLearnerOptionsDialog(1);
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().topWidget() &&
                                               Navigator::instance().topWidget()->accessibleName() == "Options for Ben Botha"; }));
    parents->parentRecord.set(record("Ben Botha,Cara Botha", "2022031,2021007", "7002,7003"));
    button(Navigator::instance().topWidget(), "option_Going Home")->click();
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("parentCallLearner") == 1; }));
    EXPECT_EQ(sent("parentCallLearner", "LID").toStdString(), "2022031"); // Ben, not Cara who moved to his place
    ASSERT_TRUE(testutil::waitUntil([] { return top<LearnerPickupCountdownDialog>() != nullptr; }));
    button(top<LearnerPickupCountdownDialog>(), "pickupClose")->click();
    ASSERT_TRUE(testutil::waitUntil([] { return top<LearnerPickupCountdownDialog>() == nullptr; }));

    // The child named is no longer on the account: nothing is sent for another child.
    panel->showLearnerOptionsDialog(0);
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().topWidget() &&
                                               Navigator::instance().topWidget()->accessibleName() == "Options for Ben Botha"; }));
    parents->parentRecord.set(record("Cara Botha", "2021007", "7003"));
    button(Navigator::instance().topWidget(), "option_Going Home")->click();
    EXPECT_TRUE(testutil::waitUntil([this] { return toastTexts().join("|").contains("This learner is no longer on your account."); }))
        << toastTexts().join("|").toStdString();
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(backend.count("parentCallLearner"), 1);
}

// "Complete Your Profile" starts on the stored title; one outside its five choices is offered
// too, so saving the other details keeps it.
TEST_F(HomePanelsScreensTest, CompleteProfileKeepsAStoredTitleOutsideItsChoices) {
    backend.reply("updateParentDetails", ok());
    backend.reply("getParentDetailsWithMedical", Json{{"success", true}, {"data", Json::array()}});
    const QStringList five{"Mr", "Mrs", "Ms", "Dr", "Prof"};
    const struct {
        const char *stored, *shown;
        bool extra; // offered as a sixth choice
    } cases[] = {{"Mrs", "Mrs", false}, {"Miss", "Miss", true}, {"Rev", "Rev", true}, {"", "Mr", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        ParentsDetailsModel r = ParentsDetailsModel::fromJson(parentJson());
        r.title = QString::fromUtf8(c.stored);
        parents->parentRecord.set(r);
        CompleteProfileDialog dialog(false);
        auto *title = dialog.findChild<KDropDown *>("completeProfileTitle");
        ASSERT_TRUE(title);
        EXPECT_EQ(title->shownValue(), c.shown);
        EXPECT_EQ(title->items().mid(1), c.extra ? five + QStringList{c.shown} : five);
        const int saves = backend.count("updateParentDetails");
        await(dialog.saveAndContinue());
        ASSERT_EQ(backend.count("updateParentDetails"), saves + 1);
        EXPECT_EQ(sent("updateParentDetails", "Title"), c.shown);
        EXPECT_EQ(sent("updateParentDetails", "Name"), "Lindiwe");
    }
}

TEST_F(HomePanelsScreensTest, ChildOptionsRefusalsAreFailures) {
    ParentsPanel *panel = openParents();
    // Unlinking refused: the child stays and the backend's message shows.
    backend.reply("removeLearnerFromParent", Json{{"success", false}, {"message", "Not linked"}});
    fireAndForget(panel->deleteLearner(1), "delete");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().topWidget() &&
                                               Navigator::instance().topWidget()->accessibleName() == "Remove Learner"; }));
    home_panels_screens_test_detail::button(Navigator::instance().topWidget(), "parentsTextDialogAction1")->click();
    EXPECT_TRUE(testutil::waitUntil([this] { return toastTexts().contains("Error: Not linked"); })) << toastTexts().join("|").toStdString();
    EXPECT_EQ(sent("removeLearnerFromParent", "LID"), "7002");
    EXPECT_EQ(sent("removeLearnerFromParent", "PID"), "4001");
    EXPECT_EQ(panel->childCards().size(), 2);
    // A reason the server gave as its "desc" is shown by the gateway, and said once.
    backend.reply("removeLearnerFromParent", Json{{"success", false}, {"desc", "Not linked"}});
    toaster.shown.clear();
    fireAndForget(panel->deleteLearner(1), "delete");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().topWidget() &&
                                               Navigator::instance().topWidget()->accessibleName() == "Remove Learner"; }));
    home_panels_screens_test_detail::button(Navigator::instance().topWidget(), "parentsTextDialogAction1")->click();
    EXPECT_TRUE(testutil::waitUntil([this] { return !toastTexts().isEmpty(); }));
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(toastTexts(), QStringList{"Error: Not linked"});
    EXPECT_EQ(panel->childCards().size(), 2);

    // A child whose record has no id, or an id that is not a number, cannot be unlinked: nothing is sent.
    for (const QStringList &ids : {QStringList{"7001"}, QStringList{"7001", "70O2"}}) {
        SCOPED_TRACE(ids.join(',').toStdString());
        ParentsDetailsModel r = parents->parentRecord.get();
        r.LIDs = ids;
        parents->parentRecord.set(r);
        toaster.shown.clear();
        const int before = backend.count("removeLearnerFromParent");
        fireAndForget(panel->deleteLearner(1), "delete");
        EXPECT_TRUE(testutil::waitUntil([this] { return toastTexts().contains("Error: Could not identify learner or parent"); }));
        EXPECT_NE(Navigator::instance().topWidget()->accessibleName(), "Remove Learner");
        EXPECT_EQ(backend.count("removeLearnerFromParent"), before);
    }
}

// Unlinking and a new photo that failed on the way: no reply in time may have done it (the parent
// checks, the children are read again, nothing is sent twice), and a server's failure is said in
// plain words, never the gateway's own text.
TEST_F(HomePanelsScreensTest, UnlinkAndPhotoFailuresOnTheWaySayWhatMayHaveHappened) {
    using home_panels_screens_test_detail::OnePicture;
    ParentsPanel *panel = openParents();
    backend.reply("getParentDetailsWithMedical", Json{{"success", true}, {"data", Json::array({parentJson()})}});
    StandInReply slow = StandInReply::json(Json{{"success", true}, {"message", "Removed"}});
    slow.delayMs = 2000;
    StandInReply broken;
    broken.status = 500;
    broken.body = "<html>Internal error at 10.0.0.7</html>";
    broken.contentType = "text/html";
    struct Case {
        const char *what;
        StandInReply reply;
        QString unlinkTold, photoTold;
        bool readAgain;
    };
    const std::vector<Case> cases{
        {"no reply", slow,
         QStringLiteral("Error: No reply came in time: Ben Botha may have been removed from your account. Please check your "
                        "children before trying again."),
         QStringLiteral("Error: No reply came in time: the photo of Anna Botha may have been updated. Please check it before "
                        "sending it again."),
         true},
        {"server failed", broken, QStringLiteral("Error: The server had a problem. Please try again later."),
         QStringLiteral("Error: The photo was not updated."), false}};
    const auto picture = std::make_shared<OnePicture>(testutil::pictureBytes(Qt::darkBlue, {400, 300}));
    Plugins::registerPlugin<IFilePicker>(picture);
    Plugins::registerPlugin<ICamera>(picture);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        toaster.shown.clear();
        const int reads = backend.count("getParentDetailsWithMedical");
        const int unlinks = backend.count("removeLearnerFromParent");
        backend.replySequence("removeLearnerFromParent", {c.reply});
        if (c.reply.delayMs) { // the server's failure is answered however slow the machine
            replyLimitUntilSent("removeLearnerFromParent");
        }
        fireAndForget(panel->deleteLearner(1), "delete");
        ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().topWidget() &&
                                                   Navigator::instance().topWidget()->accessibleName() == "Remove Learner"; }));
        home_panels_screens_test_detail::button(Navigator::instance().topWidget(), "parentsTextDialogAction1")->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().contains(c.unlinkTold); }, testutil::scaledWaitMs(3000))) << toastTexts().join("|").toStdString();
        EXPECT_EQ(backend.count("removeLearnerFromParent"), unlinks + 1);
        if (c.readAgain) {
            EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("getParentDetailsWithMedical") > reads; }));
        }
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));

        toaster.shown.clear();
        const int uploads = backend.count("UPLOAD_IMAGE");
        backend.replySequence("UPLOAD_IMAGE", {c.reply});
        if (c.reply.delayMs) {
            replyLimitUntilSent("UPLOAD_IMAGE");
        }
        fireAndForget(panel->replacePhoto(0), "replace photo");
        ASSERT_TRUE(testutil::waitUntil([] { return home_panels_screens_test_detail::button(Navigator::instance().topWidget(), "pictureFromGallery"); }));
        home_panels_screens_test_detail::button(Navigator::instance().topWidget(), "pictureFromGallery")->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().contains(c.photoTold); }, testutil::scaledWaitMs(3000))) << toastTexts().join("|").toStdString();
        EXPECT_EQ(backend.count("UPLOAD_IMAGE"), uploads + 1);
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    }
}

// A new photo that cannot be sent says why in the parent's words, once: no "Error: Error" under
// the title, no picker's own text (a path, a system message).
TEST_F(HomePanelsScreensTest, APhotoThatCannotBeSentSaysWhyInPlainWords) {
    using home_panels_screens_test_detail::OnePicture;
    class BrokenPicker : public IFilePicker {
    public:
        QCoro::Task<QList<PickedFile>> pickFiles(FilePickRequest) override {
            throw PluginError(PluginError::kFailed, QStringLiteral("could not read /home/parent/anna.jpg: Permission denied"));
            co_return QList<PickedFile>{};
        }
    };
    ParentsPanel *panel = openParents();
    const struct {
        const char *what;
        std::shared_ptr<IFilePicker> picker;
        QString told;
    } cases[] = {
        {"not a picture", std::make_shared<OnePicture>(QByteArray("just some words")), "Error: The file is not a picture."},
        {"the picker failed", std::make_shared<BrokenPicker>(), "Error: the picture could not be opened"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Plugins::registerPlugin<IFilePicker>(c.picker);
        toaster.shown.clear();
        fireAndForget(panel->replacePhoto(0), "replace photo");
        ASSERT_TRUE(testutil::waitUntil([] { return home_panels_screens_test_detail::button(Navigator::instance().topWidget(), "pictureFromGallery"); }));
        home_panels_screens_test_detail::button(Navigator::instance().topWidget(), "pictureFromGallery")->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return !toaster.shown.isEmpty(); }, testutil::scaledWaitMs(3000)));
        ASSERT_EQ(toaster.shown.size(), 1);
        EXPECT_EQ(toaster.shown[0].title, ""); // the text says "Error" itself: not twice
        EXPECT_EQ(toaster.shown[0].message, c.told);
        EXPECT_EQ(backend.count("UPLOAD_IMAGE"), 0);
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    }
    // The medical aid card's picker says so in the same words.
    Plugins::registerPlugin<IFilePicker>(std::make_shared<BrokenPicker>());
    MedicalAidDialog *medical = openMedicalAid();
    ASSERT_TRUE(medical);
    toaster.shown.clear();
    await(medical->pickCard(MedicalAidEditor::Side::Front));
    ASSERT_EQ(toaster.shown.size(), 1);
    EXPECT_EQ(toaster.shown[0].title, "");
    EXPECT_EQ(toaster.shown[0].message, "Error selecting image: the picture could not be opened");
    Navigator::instance().back();
}

// A learner's own record that could not be read: a blank card is not what a failed read shows.
TEST_F(HomePanelsScreensTest, ALearnerRecordThatCouldNotBeReadOffersRetry) {
    Json s = ChannelsFixture::school("502", "4");
    s["linkToUser"] = "7003";
    Di::find<ChannelController>().selectedChannel.set(ChannelsModel::fromJson(s));
    auto &users = Di::find<UserController>();
    auto *panel = new LearnersPanel;
    fireAndForget(Navigator::instance().push([panel] { return panel; }), "panel");
    ASSERT_TRUE(testutil::waitUntil([panel] { return panel->isVisible(); }));
    auto *failed = panel->findChild<LoadFailedView *>("learnerRecordFailed");
    ASSERT_TRUE(failed);
    backend.reply("getLearnerDetails", Json::object(), 500);
    await(users.getLearnerDetails());
    EXPECT_TRUE(failed->isVisible());
    backend.reply("getLearnerDetails", ok(Json{{"ID", "7003"}, {"Name", "Zoe"}, {"FullName", "Zoe Steyn"}, {"Toelatingsnommer", "SPS7003"}}));
    failed->retryButton()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return users.learnerRecord.get().fullName == "Zoe Steyn"; }));
    EXPECT_FALSE(failed->isVisible());
}

// After a child is removed the selection stays on the child the parent picked, at its new place,
// or goes to the first child when that one was removed.
TEST_F(HomePanelsScreensTest, RemovingAChildKeepsThePickedChildSelected) {
    using namespace home_panels_screens_test_detail;
    ParentsPanel *panel = openParents();
    const QStringList names{"Anna Botha", "Ben Botha", "Cara Botha"};
    const QStringList numbers{"2024015", "2022031", "2021007"};
    const QStringList ids{"7001", "7002", "7003"};
    auto withChildren = [&](const QList<int> &kept) {
        QStringList n, a, l;
        for (int i : kept) {
            n << names[i];
            a << numbers[i];
            l << ids[i];
        }
        Json j = parentJson();
        j["learnerNames"] = n.join(',');
        j["Toelatingsnommers"] = a.join(',');
        j["LIDs"] = l.join(',');
        return j;
    };
    backend.reply("removeLearnerFromParent", ok());
    const struct {
        int selected, removed;
        QList<int> left;
        int position; // of the picked child after the reload
        const char *learnerId;
    } cases[] = {
        {2, 2, {0, 1}, 0, "7001"}, // the picked (last) child removed: the first one
        {1, 0, {1, 2}, 0, "7002"}, // one before it removed: it moves up
        {2, 0, {1, 2}, 1, "7003"},
        {0, 1, {0, 2}, 0, "7001"}, // one after it removed: it stays
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "selected " << c.selected << ", removed " << c.removed);
        parents->parentRecord.set(ParentsDetailsModel::fromJson(withChildren({0, 1, 2})));
        panel->selectChild(c.selected);
        backend.reply("getParentDetailsWithMedical", Json{{"success", true}, {"data", Json::array({withChildren(c.left)})}});
        const qsizetype toasts = toastTexts().size();
        fireAndForget(panel->deleteLearner(c.removed), "delete");
        ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().topWidget() &&
                                                   Navigator::instance().topWidget()->accessibleName() == "Remove Learner"; }));
        button(Navigator::instance().topWidget(), "parentsTextDialogAction1")->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().size() > toasts; }));
        EXPECT_EQ(toastTexts().last(), "Learner Removed: " + names[c.removed] + " has been removed from your account");
        EXPECT_EQ(sent("removeLearnerFromParent", "LID"), ids[c.removed]);
        ASSERT_EQ(panel->childCards().size(), 2);
        EXPECT_EQ(panel->learnerSelected(), c.position);
        // The items open for that child.
        EXPECT_EQ(busTripsLearner(panel), c.learnerId);
    }
}

// Any new reading of the parent record (another school chosen, a Retry, the reload after a new
// photo) keeps the picked child picked wherever it now is, and picks the first child when it is
// gone: a place beyond the cards left no card picked and every item doing nothing.
TEST_F(HomePanelsScreensTest, TheChildPickedStaysPickedWhenTheRecordIsReadAgain) {
    ParentsPanel *panel = openParents();
    const auto record = [](const char *names, const char *numbers, const char *ids) {
        return ParentsDetailsModel::fromJson(parentWithChildren(names, numbers, ids));
    };
    const struct {
        const char *why, *names, *numbers, *ids;
        int position;
        const char *learnerId;
    } cases[] = {
        {"fewer children (another school)", "Cara Botha", "2021007", "7003", 0, "7003"},
        {"the same children in another order", "Ben Botha,Anna Botha", "2022031,2024015", "7002,7001", 0, "7002"},
        {"one more child before it", "Cara Botha,Anna Botha,Ben Botha", "2021007,2024015,2022031", "7003,7001,7002", 2, "7002"},
        {"the same children", "Anna Botha,Ben Botha", "2024015,2022031", "7001,7002", 1, "7002"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        parents->parentRecord.set(ParentsDetailsModel::fromJson(parentJson()));
        panel->selectChild(1); // Ben
        parents->parentRecord.set(record(c.names, c.numbers, c.ids));
        EXPECT_EQ(panel->learnerSelected(), c.position);
        EXPECT_EQ(busTripsLearner(panel), c.learnerId);
    }
}

TEST_F(HomePanelsScreensTest, CountdownDialogOnTheTestClock) {
    using namespace home_panels_screens_test_detail;
    Clock::setManual(QDateTime(QDate(2025, 3, 3), QTime(14, 0)));
    LearnerPickupCountdownDialog::show("Multiple Learners", {"Anna Botha", "Ben Botha"});
    ASSERT_TRUE(testutil::waitUntil([] { return top<LearnerPickupCountdownDialog>() != nullptr; }));
    auto *d = top<LearnerPickupCountdownDialog>();
    EXPECT_EQ(d->titleText(), "Learners Called for Pickup");
    EXPECT_EQ(d->timeText(), "10:00");
    Clock::advance(539 * 1000);
    EXPECT_EQ(d->timeText(), "01:01");
    EXPECT_FALSE(d->showsLastMinute());
    Clock::advance(1000);
    EXPECT_EQ(d->timeText(), "01:00");
    EXPECT_TRUE(d->showsLastMinute());
    EXPECT_EQ(d->hintText(), "Hurry! Less than 1 minute remaining");
    Clock::advance(61 * 1000);
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().topWidget()->objectName() == "pickupExpired"; }));
    button(Navigator::instance().topWidget(), "pickupExpiredOk")->click();
    EXPECT_TRUE(testutil::waitUntil([] { return top<LearnerPickupCountdownDialog>() == nullptr &&
                                               Navigator::instance().topWidget()->objectName() != "pickupExpired"; }));
    Clock::reset();
}

// Escape on the countdown asks "Close Pickup Timer?": "Cancel" (or Escape again) leaves the
// countdown running where it was, "Close" ends it and no warning follows later.
TEST_F(HomePanelsScreensTest, EscapeOnTheCountdownAsksBeforeItCloses) {
    using namespace home_panels_screens_test_detail;
    Clock::setManual(QDateTime(QDate(2025, 3, 3), QTime(14, 0)));
    LearnerPickupCountdownDialog::show("Anna Botha");
    ASSERT_TRUE(testutil::waitUntil([] { return top<LearnerPickupCountdownDialog>() != nullptr; }));
    QPointer<LearnerPickupCountdownDialog> d = top<LearnerPickupCountdownDialog>();
    const auto topName = [] { return Navigator::instance().topWidget() ? Navigator::instance().topWidget()->objectName() : QString(); };
    const auto escape = [] {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : Navigator::instance().topWidget();
        QTest::keyClick(target, Qt::Key_Escape);
    };
    struct Answer { const char *what; std::function<void()> say; };
    const Answer keep[] = {{"Cancel", [] { button(Navigator::instance().topWidget(), "closePickupTimerCancel")->click(); }},
                           {"Escape", escape}};
    int elapsed = 0;
    for (const Answer &a : keep) {
        SCOPED_TRACE(a.what);
        Clock::advance(100 * 1000);
        elapsed += 100;
        escape();
        ASSERT_TRUE(testutil::waitUntil([&] { return topName() == "closePickupTimer"; })) << topName().toStdString();
        a.say();
        ASSERT_TRUE(testutil::waitUntil([&] { return d && Navigator::instance().topWidget() == d.data(); }));
        EXPECT_EQ(d->timeText(), PickupCountdown::timeText(600 - elapsed));
    }
    escape();
    ASSERT_TRUE(testutil::waitUntil([&] { return topName() == "closePickupTimer"; }));
    button(Navigator::instance().topWidget(), "closePickupTimerClose")->click();
    EXPECT_TRUE(testutil::waitUntil([] { return top<LearnerPickupCountdownDialog>() == nullptr && !Navigator::instance().isOverlayOpen(); }));
    Clock::advance(600 * 1000);
    EXPECT_TRUE(testutil::settle());
    EXPECT_FALSE(Navigator::instance().isOverlayOpen()) << topName().toStdString();
    Clock::reset();
}

// Called for many children the dialog stays within the window: the names scroll, and the title,
// the time, the hint and Close keep their height, none lying over another.
TEST_F(HomePanelsScreensTest, CountdownDialogForManyChildrenFitsTheWindow) {
    struct Row { int children; QSize window; bool scrolls; };
    for (const Row r : {Row{2, {800, 600}, false}, Row{6, {800, 600}, false}, Row{12, {800, 600}, true},
                        Row{12, {1920, 1080}, false}}) {
        SCOPED_TRACE(testing::Message() << r.children << " children at " << r.window.width() << "x" << r.window.height());
        QStringList names;
        for (int i = 0; i < r.children; ++i)
            names << QStringLiteral("Learner %1 Botha").arg(i + 1);
        QWidget window;
        window.resize(r.window);
        auto *dialog = new LearnerPickupCountdownDialog(QStringLiteral("Multiple Learners"), names);
        auto *frame = new OverlayFrame(OverlayFrame::Kind::Dialog, dialog, Qt::transparent, false, false, &window);
        frame->setGeometry(window.rect());
        window.show();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(window.rect().contains(dialog->geometry()));
        QList<QWidget *> parts{dialog->findChild<QLabel *>("pickupTitle"), dialog->findChild<QWidget *>("pickupTimeBox"),
                               dialog->findChild<QLabel *>("pickupHint"), dialog->findChild<QWidget *>("pickupClose")};
        for (QWidget *w : parts) {
            ASSERT_TRUE(w);
            EXPECT_GE(w->height(), w->minimumSizeHint().height()) << w->objectName().toStdString();
        }
        // Each name keeps a whole line of its own (they were squeezed over one another).
        QList<QLabel *> shown;
        for (QLabel *l : dialog->findChild<QWidget *>("pickupNames")->findChildren<QLabel *>())
            if (names.contains(l->text()))
                shown << l;
        ASSERT_EQ(shown.size(), r.children);
        for (qsizetype i = 0; i < shown.size(); ++i) {
            EXPECT_GE(shown[i]->height(), shown[i]->fontMetrics().height()) << i;
            if (i > 0) {
                EXPECT_GE(shown[i]->y(), shown[i - 1]->geometry().bottom()) << i;
            }
        }
        auto *scroll = dialog->findChild<QScrollArea *>("pickupNamesScroll");
        if (scroll)
            parts << scroll;
        for (QWidget *a : parts)
            for (QWidget *b : parts)
                if (a != b) {
                    EXPECT_FALSE(a->geometry().intersects(b->geometry())) << a->objectName().toStdString() << " "
                                                                          << b->objectName().toStdString();
                }
        EXPECT_TRUE(scroll);
        if (scroll) {
            EXPECT_EQ(scroll->verticalScrollBar()->maximum() > 0, r.scrolls);
        }
        dialog->countdown()->stop();
    }
}

// Learners' names come from their records; markup in them is shown, never obeyed.
TEST_F(HomePanelsScreensTest, CountdownDialogShowsTheNamesAsWritten) {
    const QString one = QStringLiteral("<b>Anna</b> Botha"), two = QStringLiteral("Ben<!-- x --> Botha");
    LearnerPickupCountdownDialog single(one);
    LearnerPickupCountdownDialog both(QStringLiteral("Multiple Learners"), {one, two});
    const std::vector<std::pair<QWidget *, QString>> cases{{&single, one}, {&both, one}, {&both, two}};
    for (const auto &[dialog, name] : cases) {
        const QLabel *shown = nullptr;
        for (QLabel *l : dialog->findChildren<QLabel *>())
            if (l->text() == name)
                shown = l;
        ASSERT_TRUE(shown) << name.toStdString();
        EXPECT_EQ(shown->textFormat(), Qt::PlainText) << name.toStdString();
    }
}

TEST_F(HomePanelsScreensTest, ChildDialogsShowTheChildsNameAsWritten) {
    using namespace home_panels_screens_test_detail;
    const QString name = QStringLiteral("<b>Anna</b> <img src=x>");
    Json record = parentJson();
    record["learnerNames"] = (name + ",Ben Botha").toStdString();
    parents->parentRecord.set(ParentsDetailsModel::fromJson(record));
    ParentsPanel *panel = openParents();
    const QString removeText = "Are you sure you want to remove " + name +
                               " from your account?\n\nThis will unlink the learner from your parent account. You can re-add them later if needed.";
    const struct {
        std::function<void()> open;
        QString dialog, text;
    } cases[] = {
        {[panel] { panel->showLearnerOptionsDialog(0); }, "Options for " + name, "Options for " + name},
        {[panel] { panel->runOption("View Profile", 0); }, "Learner Profile: " + name, "Learner Profile: " + name},
        {[panel] { fireAndForget(panel->deleteLearner(0), "delete"); }, "Remove Learner", removeText},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dialog.toStdString());
        c.open();
        ASSERT_TRUE(testutil::waitUntil([&c] { return Navigator::instance().topWidget() &&
                                                      Navigator::instance().topWidget()->accessibleName() == c.dialog; }));
        const QLabel *shown = nullptr;
        for (QLabel *l : Navigator::instance().topWidget()->findChildren<QLabel *>())
            if (l->text() == c.text)
                shown = l;
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->textFormat(), Qt::PlainText);
        Navigator::instance().back();
        testutil::waitUntil([&c] { return !Navigator::instance().topWidget() ||
                                          Navigator::instance().topWidget()->accessibleName() != c.dialog; });
    }
}

TEST_F(HomePanelsScreensTest, LearnersPanelItemsAndTheCodeWithTheClipboard) {
    using namespace home_panels_screens_test_detail;
    auto clipboard = std::make_shared<FakeClipboard>();
    Plugins::registerPlugin<IClipboard>(clipboard);
    LearnersPanel *panel = openLearnersPanel();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->grid()->tiles().size(), 18);
    EXPECT_EQ(panel->grid()->labels().at(3), "Report");

    panel->showCodeDialog();
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().topWidget() &&
                                               Navigator::instance().topWidget()->objectName() == "learnerCodeDialog"; }));
    button(Navigator::instance().topWidget(), "copyCode")->click();
    EXPECT_EQ(clipboard->text_, "SPS7003");
    EXPECT_TRUE(testutil::waitUntil([this] { return toastTexts().contains("Admission Number: Admission Number copied"); }))
        << toastTexts().join("|").toStdString();

    // Bookings opens the marketplace once; Going Home shows the view in the item dialog.
    panel->tapItem(17);
    EXPECT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/appointments/marketplace"; }));
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(Navigator::instance().depth(), 3);
    Navigator::instance().back();
    panel->tapItem(11);
    EXPECT_TRUE(testutil::waitUntil([] { return Navigator::instance().topWidget()->objectName() == "itemDialog"; }));
    auto *caption = Navigator::instance().topWidget()->findChild<QLabel *>("goingHomeCaption");
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->text(), "Or Select Individual Learner:"); // the parent record of the fixture: two children
    Navigator::instance().back();
    EXPECT_TRUE(testutil::waitUntil([this] { return misc().selectedMenuItem.get() == -1; }));

    // A user code outside the learner role.
    Di::find<ChannelController>().selectedChannel.set(ChannelsModel::fromJson(ChannelsFixture::school("502", "2")));
    EXPECT_EQ(LearnersPanel::codeInfo().title, "User Code");
    EXPECT_EQ(LearnersPanel::codeInfo().code, "1001");
    // A learner with another role there too: still the admission number.
    Di::find<ChannelController>().selectedChannel.set(ChannelsModel::fromJson(ChannelsFixture::school("502", "4,9")));
    EXPECT_EQ(LearnersPanel::codeInfo().title, "Admission Number");
    EXPECT_EQ(LearnersPanel::codeInfo().code, "SPS7003");

    // No code to show (the learner record without its number): said, not a press that does nothing.
    Json s = ChannelsFixture::school("502", "4");
    s["linkToUser"] = "7003";
    Di::find<ChannelController>().selectedChannel.set(ChannelsModel::fromJson(s));
    Di::find<UserController>().learnerRecord.set(LearnersModal::fromJson(Json{{"ID", "7003"}, {"FullName", "Zoe Steyn"}}));
    toaster.shown.clear();
    panel->showCodeDialog();
    EXPECT_TRUE(testutil::waitUntil(
        [this] { return toastTexts().contains("Error: Your admission number is not known yet, so there is no code to show."); }))
        << toastTexts().join("|").toStdString();
    EXPECT_FALSE(Navigator::instance().isOverlayOpen());
}

// A card picture sent without a reply may be stored: the dialog says so rather than "Failed",
// keeps what was typed and attaches nothing; a refused upload stays a failure.
TEST_F(HomePanelsScreensTest, MedicalAidCardUploadWithoutAReplyIsNotCalledAFailure) {
    const auto picture = std::make_shared<home_panels_screens_test_detail::OnePicture>(testutil::pictureBytes(Qt::red, {40, 30}));
    Plugins::registerPlugin<IFilePicker>(picture);
    auto *dialog = openMedicalAid();
    ASSERT_TRUE(dialog);
    dialog->field("Medical Aid Name")->setText("Bonitas");
    const struct {
        const char *what;
        StandInReply reply;
        const char *told;
    } cases[] = {{"no reply", [] { StandInReply r = StandInReply::json(Json{{"success", true}}); r.delayMs = 3000; return r; }(),
                  "Error: No reply came in time: the card picture may have been uploaded"},
                 {"refused", StandInReply::json(Json{{"success", false}, {"desc", "Disk full"}}), "Error: Failed to upload the card picture"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        toaster.shown.clear();
        backend.replySequence("universalUpload", {c.reply});
        if (c.reply.delayMs) { // the refusal is answered however slow the machine
            replyLimitUntilSent("universalUpload");
        }
        const int before = backend.count("universalUpload");
        await(dialog->pickCard(MedicalAidEditor::Side::Front));
        EXPECT_EQ(backend.count("universalUpload"), before + 1);
        EXPECT_TRUE(toastTexts().join("|").startsWith(c.told)) << toastTexts().join("|").toStdString();
        EXPECT_EQ(dialog->field("Medical Aid Name")->text(), "Bonitas");
    }
    Navigator::instance().back();
}

// A save that went out and got no reply in time may have been made: the dialog says so rather
// than that it failed, stays open with what was typed, and the children's record is read again
// to show what the school holds. A refusal is still a failure, and the record is not read.
TEST_F(HomePanelsScreensTest, AMedicalAidSaveWithoutAReplyIsNotCalledAFailure) {
    const struct {
        const char *what;
        StandInReply reply;
        const char *told;
        int reads; // of the parent record after the save
    } cases[] = {{"no reply", [] { StandInReply r = StandInReply::json(Json{{"success", true}}); r.delayMs = 3000; return r; }(),
                  "Error: No reply came in time: the medical aid information may have been saved", 1},
                 // A refusal is said once: the school's reason by the gateway, one it has not shown
                 // by the dialog after its own words, and without a reason the dialog's words alone.
                 {"refused", StandInReply::json(Json{{"success", false}, {"desc", "Invalid learner"}}), "Error: Invalid learner", 0},
                 {"refused in other words", StandInReply::json(Json{{"success", false}, {"message", "Invalid learner"}}),
                  "Error: Failed to update medical aid information: Invalid learner", 0},
                 {"refused without a reason", StandInReply::json(Json{{"success", false}}),
                  "Error: Failed to update medical aid information", 0}};
    backend.reply("getParentDetailsWithMedical", Json{{"success", true}, {"data", Json::array({parentJson()})}});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto *dialog = openMedicalAid();
        ASSERT_TRUE(dialog);
        dialog->field("Medical Aid Name")->setText("Bonitas");
        toaster.shown.clear();
        backend.replySequence("updateLearnerMedical", {c.reply});
        if (c.reply.delayMs) { // the refusals and the record read back are answered however slow the machine
            replyLimitUntilSent("updateLearnerMedical");
        }
        const int reads = backend.count("getParentDetailsWithMedical");
        await(dialog->save());
        EXPECT_TRUE(toastTexts().join("|").contains(c.told)) << toastTexts().join("|").toStdString();
        EXPECT_EQ(toastTexts().filter(QRegularExpression("^Error")).size(), 1) << toastTexts().join("|").toStdString();
        ASSERT_EQ(qobject_cast<MedicalAidDialog *>(Navigator::instance().topWidget()), dialog);
        EXPECT_EQ(dialog->field("Medical Aid Name")->text(), "Bonitas");
        EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("getParentDetailsWithMedical") == reads + c.reads; }));
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(backend.count("getParentDetailsWithMedical"), reads + c.reads);
        EXPECT_EQ(parents->parentRecord.get().medical_aid_names, QStringList({"Discovery"}));
        Navigator::instance().back();
        ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<MedicalAidDialog *>(Navigator::instance().topWidget()) == nullptr; }));
    }
}

// The medical aid dialog's child is the record of the school it was opened at: saved once another
// school is chosen it sends nothing and closes; a save answered after such a change (taken, refused
// or without a reply) is neither said there nor written into, nor read again for, that school's record.
TEST_F(HomePanelsScreensTest, AMedicalAidSaveIsSentAndToldOnlyAtTheSchoolItWasOpenedAt) {
    StandInReply noReply = StandInReply::json(Json{{"success", true}});
    noReply.delayMs = 3000;
    const struct {
        const char *what;
        bool whileOut; // the switch while the save is out, else while the dialog is open
        StandInReply reply;
    } cases[] = {
        {"switched while open", false, StandInReply::json(Json{{"success", true}})},
        {"taken", true, StandInReply::json(Json{{"success", true}})},
        {"refused", true, StandInReply::json(Json{{"success", false}})},
        {"no reply", true, noReply},
    };
    backend.reply("getParentDetailsWithMedical", Json{{"success", true}, {"data", Json::array({parentJson()})}});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
        parents->parentRecord.set(ParentsDetailsModel::fromJson(parentJson()));
        QPointer<MedicalAidDialog> dialog = openMedicalAid();
        ASSERT_TRUE(dialog);
        dialog->field("Medical Aid Name")->setText("Bonitas");
        backend.replySequence("updateLearnerMedical", {c.reply});
        // An answer is held until the other school is chosen, however slow the machine; the one
        // with no reply meets a limit well past the switch, and its reply comes later still.
        if (c.reply.delayMs) {
            replyLimitUntilSent("updateLearnerMedical", 1500);
        } else {
            backend.hold("updateLearnerMedical");
        }
        const int saves = backend.count("updateLearnerMedical"), reads = backend.count("getParentDetailsWithMedical");
        if (!c.whileOut)
            signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        toaster.shown.clear();
        fireAndForget(dialog->save(), "save");
        if (c.whileOut) {
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("updateLearnerMedical") == saves + 1; }));
            signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        }
        backend.release("updateLearnerMedical");
        EXPECT_TRUE(testutil::waitUntil([] { return qobject_cast<MedicalAidDialog *>(Navigator::instance().topWidget()) == nullptr; }));
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(backend.count("updateLearnerMedical"), saves + (c.whileOut ? 1 : 0));
        EXPECT_EQ(backend.count("getParentDetailsWithMedical"), reads);
        EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join("|").toStdString();
        EXPECT_EQ(parents->parentRecord.get().medical_aid_names, QStringList({"Discovery"}));
        if (qobject_cast<MedicalAidDialog *>(Navigator::instance().topWidget()))
            Navigator::instance().back();
    }
}

// A card picture is stored under the child of the school the dialog was opened at: picked once
// another school was chosen it went to that school named after this child, and an upload answered
// after such a change said its failure there. Nothing is sent then and the dialog closes; an
// upload out over the change is told nowhere and attaches nothing.
TEST_F(HomePanelsScreensTest, AMedicalAidCardIsSentAndToldOnlyAtTheSchoolItWasOpenedAt) {
    const auto picture = std::make_shared<home_panels_screens_test_detail::OnePicture>(testutil::pictureBytes(Qt::red, {40, 30}));
    Plugins::registerPlugin<IFilePicker>(picture);
    const auto late = [](bool success) {
        StandInReply r = StandInReply::json(Json{{"success", success}, {"data", Json{{"name", "card.png"}}}});
        r.delayMs = 300;
        return r;
    };
    const struct {
        const char *what;
        bool whileOut; // the switch while the upload is out, else while the dialog is open
        StandInReply reply;
    } cases[] = {
        {"switched while open", false, StandInReply::json(Json{{"success", true}, {"data", Json{{"name", "card.png"}}}})},
        {"taken", true, late(true)},
        {"refused", true, late(false)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
        parents->parentRecord.set(ParentsDetailsModel::fromJson(parentJson()));
        QPointer<MedicalAidDialog> dialog = openMedicalAid();
        ASSERT_TRUE(dialog);
        backend.replySequence("universalUpload", {c.reply});
        const int uploads = backend.count("universalUpload");
        if (!c.whileOut)
            signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        toaster.shown.clear();
        fireAndForget(dialog->pickCard(MedicalAidEditor::Side::Front), "card");
        if (c.whileOut) {
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("universalUpload") == uploads + 1; }));
            signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        }
        EXPECT_TRUE(testutil::waitUntil([] { return qobject_cast<MedicalAidDialog *>(Navigator::instance().topWidget()) == nullptr; }));
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(backend.count("universalUpload"), uploads + (c.whileOut ? 1 : 0));
        if (c.whileOut) {
            EXPECT_EQ(backend.last("universalUpload")->field("sid"), "502");
        }
        EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join("|").toStdString();
        if (qobject_cast<MedicalAidDialog *>(Navigator::instance().topWidget()))
            Navigator::instance().back();
    }
}

// While the save is out, Escape, Cancel and a click beside the dialog leave it open, so the
// refusal that follows is said over what was typed; once it is in, Escape closes it again.
TEST_F(HomePanelsScreensTest, AMedicalAidSaveOutHoldsTheDialogOpenUntilItsAnswer) {
    QPointer<MedicalAidDialog> dialog = openMedicalAid();
    ASSERT_TRUE(dialog);
    dialog->field("Medical Aid Name")->setText("Bonitas");
    backend.reply("updateLearnerMedical", refused("Invalid learner"));
    backend.hold("updateLearnerMedical"); // refused only after Escape, Cancel and a click beside it
    toaster.shown.clear();
    fireAndForget(dialog->save(), "save");
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("updateLearnerMedical") == 1; }));
    QTest::keyClick(dialog->field("Medical Aid Name"), Qt::Key_Escape);
    home_panels_screens_test_detail::button(dialog, "medicalAidCancel")->click();
    QWidget *frame = dialog->parentWidget();
    ASSERT_NE(frame, nullptr);
    QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(2, 2));
    backend.release("updateLearnerMedical");
    EXPECT_TRUE(testutil::waitForAnswers());
    ASSERT_EQ(Navigator::instance().topWidget(), dialog.data());
    EXPECT_TRUE(testutil::waitUntil([this] { return toastTexts().contains("Error: Invalid learner"); }))
        << toastTexts().join("|").toStdString();
    ASSERT_EQ(Navigator::instance().topWidget(), dialog.data());
    EXPECT_EQ(dialog->field("Medical Aid Name")->text(), "Bonitas");
    QTest::keyClick(dialog->field("Medical Aid Name"), Qt::Key_Escape);
    EXPECT_TRUE(testutil::waitUntil([] { return qobject_cast<MedicalAidDialog *>(Navigator::instance().topWidget()) == nullptr; }));
}

TEST_F(HomePanelsScreensTest, MedicalAidCancelKeepsTheRecordAndAbsenceFormFallsBackToDefaults) {
    const ParentsDetailsModel original = parents->parentRecord.get();
    auto *dialog = openMedicalAid();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title(), "Edit Medical Aid Information for Anna Botha");
    dialog->field("Medical Aid Name")->setText("Bonitas");
    home_panels_screens_test_detail::button(dialog, "medicalAidCancel")->click();
    EXPECT_TRUE(testutil::waitUntil([] { return qobject_cast<MedicalAidDialog *>(Navigator::instance().topWidget()) == nullptr; }));
    EXPECT_EQ(parents->parentRecord.get(), original);
    EXPECT_EQ(backend.count("updateLearnerMedical"), 0);

    // Reasons that could not be read say so; the backend's refusal is its word that the school
    // has none of its own. Either way the usual reasons are offered.
    for (const bool refusal : {false, true}) {
        if (refusal)
            backend.reply("SAMS_getAbsentReasonsDropdown", refused("No SA-SAMS"));
        else
            backend.reply("SAMS_getAbsentReasonsDropdown", Json{{"message", "Server Error"}}, 500);
        AbsenceReportForm form(7001);
        EXPECT_TRUE(testutil::waitUntil([&form] { return form.report()->reasonsLoaded(); }));
        EXPECT_EQ(form.findChild<QLabel *>("absenceReasonsError") != nullptr, !refusal) << refusal;
        EXPECT_EQ(form.report()->reason(), "Sick");
        EXPECT_EQ(form.findChild<QLabel *>("absenceLearner")->text(), "Learner: Anna Botha");
        // The reasons alone are offered, the first one chosen.
        auto *drop = form.findChild<KDropDown *>("absenceReason");
        ASSERT_TRUE(drop);
        EXPECT_EQ(drop->items(), (QStringList{"Sick", "Doctor Appointment", "Family Emergency"}));
        EXPECT_EQ(drop->shownValue(), "Sick");
    }
}

// The medical aid dialog is built of the kit's labelled fields and buttons, as the child's other
// dialogs are: no bare system line edit beside its kit buttons.
TEST_F(HomePanelsScreensTest, TheMedicalAidDialogIsBuiltOfTheKitsControls) {
    auto *dialog = openMedicalAid();
    ASSERT_TRUE(dialog);
    for (const char *label : {"Medical Aid Name", "Contact Name", "Contact Number", "Schema"}) {
        auto *field = dialog->findChild<KTextField *>(QStringLiteral("medicalAid_") + QString::fromLatin1(label));
        ASSERT_TRUE(field) << label;
        EXPECT_EQ(field->editor()->accessibleName(), label);
        EXPECT_EQ(dialog->field(QString::fromLatin1(label)), field->editor()) << label;
    }
    for (const char *name : {"medicalAidCancel", "medicalAidSave", "uploadFrontCard", "uploadBackCard"})
        EXPECT_TRUE(qobject_cast<KButton *>(dialog->findChild<QAbstractButton *>(QString::fromLatin1(name)))) << name;
    for (QLineEdit *line : dialog->findChildren<QLineEdit *>()) {
        bool inField = false;
        for (QWidget *w = line->parentWidget(); !inField && w && w != dialog; w = w->parentWidget())
            inField = qobject_cast<KTextField *>(w);
        EXPECT_TRUE(inField) << line->objectName().toStdString();
    }
    Navigator::instance().back();
}

// The child's dialogs from the keyboard: Enter in a field of the medical aid or of an alternate
// pickup (or of the profile asked for before a pickup call) goes on to the next field and, from
// the last one, presses the dialog's main button (it did nothing); the sick note's reason and picture upload, built once the reasons came, are met by
// Tab where they stand, before Submit (they came after it).
TEST_F(HomePanelsScreensTest, TheChildsDialogsTakeEnterAndTabInTheirOrder) {
    using home_panels_screens_test_detail::button;
    // A field's line edit: a plain one of that name, or the one in the kit's text field of that name.
    const auto lineOf = [](QWidget *dialog, const QString &name) -> QLineEdit * {
        if (auto *field = dialog->findChild<KTextField *>(name))
            return qobject_cast<QLineEdit *>(field->editor());
        return dialog->findChild<QLineEdit *>(name);
    };
    const auto enterGoesOn = [lineOf](QWidget *dialog, const QStringList &fields, const char *main) {
        QAbstractButton *mainButton = button(dialog, main);
        ASSERT_TRUE(mainButton);
        QSignalSpy pressed(mainButton, &QAbstractButton::clicked);
        for (qsizetype i = 0; i < fields.size(); ++i) {
            SCOPED_TRACE(fields[i].toStdString());
            auto *field = lineOf(dialog, fields[i]);
            ASSERT_TRUE(field);
            field->setFocus(Qt::TabFocusReason);
            QTest::keyClick(field, Qt::Key_Return);
            if (i + 1 < fields.size()) {
                EXPECT_EQ(dialog->window()->focusWidget(), lineOf(dialog, fields[i + 1]));
            }
            EXPECT_EQ(pressed.count(), i + 1 < fields.size() ? 0 : 1);
        }
    };
    QPointer<QWidget> medical = openMedicalAid();
    ASSERT_TRUE(medical);
    enterGoesOn(medical, {"medicalAid_Medical Aid Name", "medicalAid_Contact Name", "medicalAid_Contact Number", "medicalAid_Schema"},
                "medicalAidSave");
    EXPECT_TRUE(testutil::waitForAnswers()); // the save it pressed ends
    if (medical && qobject_cast<MedicalAidDialog *>(Navigator::instance().topWidget()))
        Navigator::instance().back();

    LearnersModal anna;
    anna.fullName = "Anna Botha";
    CreateAlternateAuthDialog alternate(anna, "88");
    alternate.QWidget::show();
    enterGoesOn(&alternate, {"alternateName", "alternateIdNumber", "alternateCell", "alternateNote"}, "alternateCreate");

    // The profile's fields too: Enter in the cell number presses Save & Continue.
    parents->parentRecord.set(ParentsDetailsModel::fromJson(parentJson()));
    backend.reply("updateParentDetails", Json{{"success", true}, {"data", Json{{"success", true}}}});
    fireAndForget(CompleteProfileDialog::ask(false), "profile");
    QPointer<QWidget> profile = dialogOnTop<CompleteProfileDialog>();
    ASSERT_TRUE(profile);
    enterGoesOn(profile, {"profileFirstName", "profileSurname", "profileEmail", "profileCell"}, "completeProfileSave");
    EXPECT_TRUE(testutil::waitUntil([this] { return backend.count("updateParentDetails") == 1; })) << "Enter in the cell number saved nothing";
    testutil::waitUntil([&] { return !profile || !profile->isVisible(); }, 3000);
    if (profile && qobject_cast<CompleteProfileDialog *>(Navigator::instance().topWidget()))
        Navigator::instance().back();

    StandInReply reasons = StandInReply::json(
        Json{{"success", true}, {"data", Json::array({Json{{"ID", "1"}, {"ReasonID", "01"}, {"Reason", "Illness"}, {"Status", "Active"}}})}});
    reasons.delayMs = 200; // the reasons come once the dialog is shown
    backend.replySequence("SAMS_getAbsentReasonsDropdown", {reasons});
    showSickNoteDialog(7001);
    AbsenceReportForm *form = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        QWidget *t = Navigator::instance().topWidget();
        form = t ? t->findChild<AbsenceReportForm *>() : nullptr;
        if (!form || !form->report()->reasonsLoaded())
            return false;
        // The reason and the upload, built as the reasons came, are shown at the next turn of the loop.
        auto *built = form->findChild<QWidget *>("absenceReason");
        auto *upload = button(form, "absenceUpload");
        return built && built->isVisible() && upload && upload->isVisible();
    }));
    auto *reason = form->findChild<QWidget *>("absenceReason");
    ASSERT_TRUE(reason);
    QWidget *frame = Navigator::instance().topWidget(); // the dialog's frame, as Tab goes round it
    while (frame->parentWidget() && !frame->inherits("OverlayFrame"))
        frame = frame->parentWidget();
    const QList<QWidget *> order = FocusOrder::of(frame);
    const auto at = [&](QWidget *w) {
        for (qsizetype i = 0; i < order.size(); ++i)
            if (order[i] == w || w->isAncestorOf(order[i]))
                return i;
        return qsizetype(-1);
    };
    EXPECT_GE(at(reason), 0);
    EXPECT_LT(at(reason), at(form->note()));
    EXPECT_LT(at(form->note()), at(button(form, "absenceUpload")));
    EXPECT_LT(at(button(form, "absenceUpload")), at(button(form, "absenceSubmit")));
    Navigator::instance().back();
}

TEST_F(HomePanelsScreensTest, AbsenceFormMakesThePicturePreviewOnceAtItsShownSize) {
    const QByteArray jpeg = testutil::pictureBytes(Qt::darkYellow);
    backend.reply("SAMS_getAbsentReasonsDropdown", refused("No SA-SAMS"));
    AbsenceReportForm form(7001);
    ASSERT_TRUE(testutil::waitUntil([&form] { return form.report()->reasonsLoaded(); }));
    ASSERT_EQ(form.report()->attach(jpeg, "note.jpg"), "");
    ASSERT_TRUE(testutil::waitUntil([&form] { return !form.preview().isNull(); }));
    EXPECT_EQ(form.preview().size(), QSize(560, 200));
    const qint64 shown = form.preview().cacheKey();
    // Other changes to the form place the same preview again.
    for (const auto &r : form.report()->reasons())
        form.report()->chooseReason(r.reason);
    form.note()->setPlainText("Fever");
    EXPECT_EQ(form.previewDecodes(), 1);
    EXPECT_EQ(form.preview().cacheKey(), shown);
    auto *frame = form.findChild<QLabel *>("absencePicture");
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->pixmap().cacheKey(), shown);
    // Removed and attached again: a new preview.
    form.findChild<QPushButton *>("absenceClearPicture")->click();
    EXPECT_TRUE(form.preview().isNull());
    ASSERT_EQ(form.report()->attach(jpeg, "note.jpg"), "");
    ASSERT_TRUE(testutil::waitUntil([&form] { return !form.preview().isNull(); }));
    EXPECT_EQ(form.previewDecodes(), 2);
}

// The sick note dialog holding the most it shows (the reasons' notice, a long note, a picture), in
// a small window and a large one: each part of the form keeps its height, none drawn over another
// (its fields scroll instead), and the form is 600 high where the window has the room.
TEST_F(HomePanelsScreensTest, SickNoteFormWithEverythingShownScrollsRatherThanSqueezes) {
    const QByteArray jpeg = testutil::pictureBytes(Qt::darkYellow);
    backend.reply("SAMS_getAbsentReasonsDropdown", Json{{"message", "Server Error"}}, 500); // the notice shows
    const struct {
        QSize window;
        bool picture;
    } cases[] = {{{800, 600}, true}, {{1920, 1080}, true}, {{800, 600}, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.window.width() << (c.picture ? " with a picture" : " without"));
        host.resize(c.window);
        testutil::drainEvents();
        showSickNoteDialog(7001);
        AbsenceReportForm *form = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] {
            QWidget *t = Navigator::instance().topWidget();
            form = t ? t->findChild<AbsenceReportForm *>() : nullptr;
            return form && form->report()->reasonsLoaded() && form->findChild<QWidget *>("absenceReasonsError");
        }));
        form->note()->setPlainText("Fever since last night.\nSeen by the doctor this morning.\nBack on Monday.");
        if (c.picture) {
            ASSERT_EQ(form->report()->attach(jpeg, "note.jpg"), "");
            ASSERT_TRUE(testutil::waitUntil([&] { return !form->preview().isNull(); }));
        }
        testutil::waitUntil([] { return false; }, 200);
        if (c.window.height() >= 1000) {
            EXPECT_GE(form->height(), 600);
        }
        QWidget *column = form->findChild<QWidget *>("absenceFieldsColumn");
        ASSERT_TRUE(column && column->layout());
        EXPECT_GE(column->height(), column->minimumSizeHint().height());
        if (c.picture) { // the picture's remove button sits at its top right corner
            auto *frame = form->findChild<QLabel *>("absencePicture");
            auto *clear = form->findChild<QPushButton *>("absenceClearPicture");
            ASSERT_TRUE(frame && clear);
            const QRect at = clear->geometry();
            EXPECT_GT(at.left(), frame->width() / 2);
            EXPECT_LE(frame->width() - 1 - at.right(), 12);
            EXPECT_LE(at.top(), 12);
        }
        QStringList squeezed;
        QRect previous;
        for (int i = 0; i < column->layout()->count(); ++i) {
            QWidget *w = column->layout()->itemAt(i)->widget();
            QList<QWidget *> parts;
            if (w)
                parts << w;
            else if (auto *inner = qobject_cast<QBoxLayout *>(column->layout()->itemAt(i)->layout());
                     inner && inner->direction() == QBoxLayout::TopToBottom) // the reasons' column; not the title row
                for (int k = 0; k < inner->count(); ++k)
                    if (QWidget *x = inner->itemAt(k)->widget())
                        parts << x;
            for (QWidget *p : parts) {
                if (!p->isVisible())
                    continue;
                const QRect r = p->geometry();
                const int least = std::max(p->minimumHeight(), p->minimumSizeHint().height());
                if (r.height() < least || (previous.isValid() && r.top() <= previous.bottom()))
                    squeezed << p->objectName() + "/" + p->metaObject()->className() + " " + QString::number(r.y()) + "+" +
                                    QString::number(r.height());
                previous = r;
            }
        }
        EXPECT_EQ(squeezed.join(", ").toStdString(), "");
        Navigator::instance().back();
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    }
}

// The header, the learner's name and Submit stay in place while the fields between them scroll:
// in an 800x600 window the whole form scrolled, Submit below the fold.
TEST_F(HomePanelsScreensTest, SickNoteSubmitStaysInSightWhileTheFieldsScroll) {
    const QByteArray jpeg = testutil::pictureBytes(Qt::darkYellow);
    backend.reply("SAMS_getAbsentReasonsDropdown", Json{{"message", "Server Error"}}, 500); // the notice shows
    for (const QSize window : {QSize(800, 600), QSize(1920, 1080)}) {
        SCOPED_TRACE(testing::Message() << window.width() << "x" << window.height());
        host.resize(window);
        testutil::drainEvents();
        showSickNoteDialog(7001);
        AbsenceReportForm *form = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] {
            QWidget *t = Navigator::instance().topWidget();
            form = t ? t->findChild<AbsenceReportForm *>() : nullptr;
            return form && form->report()->reasonsLoaded() && form->findChild<QWidget *>("absenceReasonsError");
        }));
        form->note()->setPlainText("Fever since last night.\nSeen by the doctor this morning.\nBack on Monday.");
        ASSERT_EQ(form->report()->attach(jpeg, "note.jpg"), "");
        ASSERT_TRUE(testutil::waitUntil([&] { return !form->preview().isNull(); }));
        testutil::waitUntil([] { return false; }, 200);
        auto *dialogScroll = qobject_cast<QScrollArea *>(form->parentWidget() ? form->parentWidget()->parentWidget() : nullptr);
        ASSERT_TRUE(dialogScroll);
        EXPECT_EQ(dialogScroll->verticalScrollBar()->maximum(), 0); // the dialog itself does not scroll
        const QRect shown(QPoint(0, 0), dialogScroll->viewport()->size());
        const auto inSight = [&](QWidget *w) {
            return w && w->isVisible() && shown.contains(QRect(w->mapTo(dialogScroll->viewport(), QPoint(0, 0)), w->size()));
        };
        EXPECT_TRUE(inSight(form->submitButton()));
        EXPECT_TRUE(inSight(form->findChild<QWidget *>("absenceLearner")));
        EXPECT_TRUE(inSight(form->findChild<ContextHelpButton *>()));
        auto *fields = form->findChild<QScrollArea *>("absenceFields");
        ASSERT_TRUE(fields);
        QScrollBar *bar = fields->verticalScrollBar();
        if (window.height() < 700) {
            EXPECT_GT(bar->maximum(), 0); // the fields scroll between them
        }
        const QPoint submitAt = form->submitButton()->mapTo(&host, QPoint(0, 0));
        bar->setValue(bar->maximum());
        testutil::drainEvents();
        EXPECT_EQ(form->submitButton()->mapTo(&host, QPoint(0, 0)), submitAt);
        EXPECT_TRUE(inSight(form->submitButton()));
        Navigator::instance().back();
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    }
}

TEST_F(HomePanelsScreensTest, AlternatePickupDialogChecksTheIdAndStaysOpenWhenRefused) {
    ParentsPanel *panel = openParents();
    fireAndForget(panel->showAlternatePickupDialog(1), "alternate");
    auto *dialog = dialogOnTop<CreateAlternateAuthDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<QLabel *>("alternateFor")->text(), "For Ben Botha");
    EXPECT_EQ(dialog->dayCount(), 1);
    QLineEdit *id = dialog->field("alternateIdNumber");
    QTest::keyClicks(id, "800101-50090");
    EXPECT_EQ(id->text(), "80010150090");
    EXPECT_EQ(dialog->idError(), "ID number must be 13 digits");
    QTest::keyClicks(id, "88");
    EXPECT_EQ(dialog->idError(), "Invalid ID number");
    id->clear();
    QTest::keyClicks(id, "8001015009087");
    EXPECT_TRUE(dialog->idError().isEmpty());
    QTest::keyClicks(dialog->field("alternateName"), "  Sarah Nkosi ");

    // Escape waits while the authorization is being created.
    backend.reply("createAlternatePickupAuth", refused("Learner not linked"));
    backend.hold("createAlternatePickupAuth"); // refused only after Escape
    fireAndForget(dialog->submit(), "submit");
    QTest::keyClick(dialog->field("alternateName"), Qt::Key_Escape);
    backend.release("createAlternatePickupAuth");
    EXPECT_TRUE(testutil::waitUntil([this] { return toastTexts().contains("Error: Learner not linked"); })) << toastTexts().join("|").toStdString();
    EXPECT_EQ(Navigator::instance().topWidget(), dialog);
    // Said once: the gateway shows the school's words, the dialog adds no copy of them.
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(toastTexts(), QStringList{"Error: Learner not linked"}) << toastTexts().join("|").toStdString();
    EXPECT_EQ(sent("createAlternatePickupAuth", "LID"), "2022031");
    EXPECT_EQ(sent("createAlternatePickupAuth", "alternate_name"), "Sarah Nkosi");
    EXPECT_EQ(sent("createAlternatePickupAuth", "PID"), "4001");

    // An error inside the call is for the console: the parent reads the dialog's own words.
    auto &hooks = HttpService::instance().hooks();
    const auto token = hooks.token;
    hooks.token = []() -> QString { throw std::runtime_error("keychain locked at /run/user/1000"); };
    fireAndForget(dialog->submit(), "submit");
    EXPECT_TRUE(testutil::waitUntil([this] { return toastTexts().contains("Error: Failed to create authorization"); }))
        << toastTexts().join("|").toStdString();
    for (const QString &t : toastTexts())
        EXPECT_FALSE(t.contains("keychain")) << t.toStdString();
    EXPECT_EQ(Navigator::instance().topWidget(), dialog);
    hooks.token = token;

    backend.reply("createAlternatePickupAuth", ok(Json{{"auth_id", 9}}));
    fireAndForget(dialog->submit(), "submit");
    EXPECT_TRUE(testutil::waitUntil([] { return qobject_cast<CreateAlternateAuthDialog *>(Navigator::instance().topWidget()) == nullptr; }));

    // Otherwise Escape answers as "Cancel".
    fireAndForget(panel->showAlternatePickupDialog(1), "alternate");
    dialog = dialogOnTop<CreateAlternateAuthDialog>();
    ASSERT_TRUE(dialog);
    QTest::keyClick(dialog->field("alternateName"), Qt::Key_Escape);
    EXPECT_TRUE(testutil::waitUntil([] { return qobject_cast<CreateAlternateAuthDialog *>(Navigator::instance().topWidget()) == nullptr; }));
    EXPECT_EQ(backend.count("createAlternatePickupAuth"), 2);
}

// The dialog is for a child of the school it opened at: once another school is chosen, Create sends
// nothing for that child, and a reply that comes after the switch is not told at the new school.
TEST_F(HomePanelsScreensTest, AnAuthorizationIsSentAndToldOnlyAtTheSchoolItOpenedAt) {
    ParentsPanel *panel = openParents();
    const QString opened = SchoolDirectory::selectedSid();
    const QString other = opened == "502" ? "501" : "502";
    for (const bool inFlight : {false, true}) {
        SCOPED_TRACE(inFlight ? "switched while it was on its way" : "switched before Create");
        signIn(QString::fromLatin1(kToken), opened);
        toaster.shown.clear();
        fireAndForget(panel->showAlternatePickupDialog(1), "alternate");
        QPointer<CreateAlternateAuthDialog> dialog = dialogOnTop<CreateAlternateAuthDialog>();
        ASSERT_TRUE(dialog);
        QTest::keyClicks(dialog->field("alternateName"), "Sarah Nkosi");
        QTest::keyClicks(dialog->field("alternateIdNumber"), "8001015009087");
        backend.reply("createAlternatePickupAuth", ok(Json{{"auth_id", 9}}));
        if (inFlight)
            backend.hold("createAlternatePickupAuth"); // answered only after the switch
        const int sends = backend.count("createAlternatePickupAuth");
        if (!inFlight)
            signIn(QString::fromLatin1(kToken), other);
        fireAndForget(dialog->submit(), "submit");
        if (inFlight) {
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("createAlternatePickupAuth") == sends + 1; }));
            signIn(QString::fromLatin1(kToken), other);
            backend.release("createAlternatePickupAuth");
        }
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(backend.count("createAlternatePickupAuth"), sends + (inFlight ? 1 : 0));
        for (const QString &t : toastTexts())
            EXPECT_FALSE(t.startsWith("Authorization Created")) << t.toStdString();
        if (!dialog.isNull())
            Navigator::instance().backFrom(dialog);
        ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<CreateAlternateAuthDialog *>(Navigator::instance().topWidget()) == nullptr; }));
    }
}

// An authorization that went out and got no reply in time may be at the school already: the
// parent is told to check before creating it again, not that it failed (which invites a second).
TEST_F(HomePanelsScreensTest, AnAuthorizationWithoutAReplyIsNotReportedAsFailed) {
    ParentsPanel *panel = openParents();
    HttpService::instance().options().receiveTimeoutMs = 300;
    fireAndForget(panel->showAlternatePickupDialog(1), "alternate");
    auto *dialog = dialogOnTop<CreateAlternateAuthDialog>();
    ASSERT_TRUE(dialog);
    QTest::keyClicks(dialog->field("alternateIdNumber"), "8001015009087");
    QTest::keyClicks(dialog->field("alternateName"), "Sarah Nkosi");
    StandInReply slow = StandInReply::json(ok(Json{{"auth_id", 9}}));
    slow.delayMs = 2000;
    backend.replySequence("createAlternatePickupAuth", {slow});
    bool done = false;
    fireAndForget([](CreateAlternateAuthDialog *d, bool *flag) -> QCoro::Task<> {
        co_await d->submit();
        *flag = true;
    }(dialog, &done),
                  "submit");
    ASSERT_TRUE(testutil::waitUntil([&done] { return done; }));
    EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("Error: No reply came in time: the authorization may have been created. "
                                                       "Please check My Authorizations before creating it again.")});
    EXPECT_EQ(backend.count("createAlternatePickupAuth"), 1);
}

// While the authorization is on its way nothing opens over the dialog or closes it: the reply
// closes the dialog and nothing else. Covered by another dialog at the reply, it stays under it
// (the other dialog is not closed in its place) with nothing left to send.
TEST_F(HomePanelsScreensTest, AnAuthorizationOnItsWayClosesOnlyItsOwnDialog) {
    ParentsPanel *panel = openParents();
    struct Case {
        const char *what;
        std::function<void(CreateAlternateAuthDialog *)> meanwhile;
        bool covered;
    };
    QPointer<QWidget> other;
    const std::vector<Case> cases{
        {"Valid Until pressed", [](CreateAlternateAuthDialog *d) { QTest::mouseClick(d->findChild<KTextField *>("alternateExpiry")->editor(), Qt::LeftButton); }, false},
        {"the header's close pressed", [](CreateAlternateAuthDialog *d) { QTest::mouseClick(d->findChild<QPushButton *>("itemDialogClose"), Qt::LeftButton); }, false},
        {"another dialog opened over it", [&other](CreateAlternateAuthDialog *) {
             other = new QLabel("Something else");
             fireAndForget(Navigator::instance().showDialog(other), "other");
         }, true},
    };
    const auto created = [this] {
        for (const QString &t : toastTexts())
            if (t.startsWith("Authorization Created"))
                return true;
        return false;
    };
    int sends = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        toaster.shown.clear();
        fireAndForget(panel->showAlternatePickupDialog(1), "alternate");
        QPointer<CreateAlternateAuthDialog> dialog = dialogOnTop<CreateAlternateAuthDialog>();
        ASSERT_TRUE(dialog);
        QTest::keyClicks(dialog->field("alternateName"), "Sarah Nkosi");
        QTest::keyClicks(dialog->field("alternateIdNumber"), "8001015009087");
        backend.reply("createAlternatePickupAuth", ok(Json{{"auth_id", 9}}));
        backend.hold("createAlternatePickupAuth"); // answered only once the meanwhile has happened
        fireAndForget(dialog->submit(), "submit");
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("createAlternatePickupAuth") == sends + 1; }));
        ++sends;
        c.meanwhile(dialog);
        if (!c.covered) {
            EXPECT_EQ(Navigator::instance().topWidget(), dialog.data());
        }
        backend.release("createAlternatePickupAuth");
        ASSERT_TRUE(testutil::waitUntil(created));
        EXPECT_TRUE(testutil::waitForAnswers());
        if (!c.covered) {
            EXPECT_TRUE(testutil::waitUntil([panel] { return Navigator::instance().topWidget() == panel; }));
            EXPECT_TRUE(dialog.isNull());
        } else {
            EXPECT_EQ(Navigator::instance().topWidget(), other.data());
            ASSERT_FALSE(dialog.isNull());
            fireAndForget(dialog->submit(), "again");
            EXPECT_TRUE(testutil::waitForAnswers());
            EXPECT_TRUE(Navigator::instance().backFrom(other));
            EXPECT_EQ(Navigator::instance().topWidget(), dialog.data());
            EXPECT_TRUE(Navigator::instance().backFrom(dialog));
        }
        EXPECT_EQ(backend.count("createAlternatePickupAuth"), sends);
        EXPECT_EQ(Navigator::instance().currentPage(), panel);
        backend.delay("createAlternatePickupAuth", 0);
    }
}

// Where one click both clicks and activates a row (a desktop set to single-click activation),
// the bus picker closes once: the chosen bus opens over the panel, and neither the bus page nor
// the panel under the picker closes.
TEST_F(HomePanelsScreensTest, OneClickOnABusClosesThePickerOnly) {
    struct SingleClickActivates : QProxyStyle {
        int styleHint(StyleHint hint, const QStyleOption *o, const QWidget *w, QStyleHintReturn *r) const override {
            return hint == SH_ItemView_ActivateItemOnSingleClick ? 1 : QProxyStyle::styleHint(hint, o, w, r);
        }
    };
    ParentsPanel *panel = openParents();
    const int depth = Navigator::instance().depth();
    backend.reply("bus_getCurrentTrips",
                  ok(Json::array({Json{{"id", 31}, {"bus_id", 12}}, Json{{"id", "32"}, {"bus_id", 4}, {"bus_name", "Route B"}}})));
    fireAndForget(HomePanelUi::showBusTrackingPicker(panel, "502", 7001), "bus picker");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().topWidget() &&
                                               Navigator::instance().topWidget()->objectName() == "busPicker"; }));
    auto *list = Navigator::instance().topWidget()->findChild<QListWidget *>("busPickerList");
    ASSERT_TRUE(list);
    SingleClickActivates style;
    list->setStyle(&style);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    list = nullptr;
    EXPECT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/bus-live-map"; }));
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(Navigator::instance().currentRoute(), "/bus-live-map");
    ASSERT_TRUE(Navigator::instance().currentCtx());
    EXPECT_EQ(Navigator::instance().currentCtx()->argString("tripId"), "32");
    EXPECT_EQ(Navigator::instance().depth(), depth + 1);
    EXPECT_TRUE(Navigator::instance().hasPageBelow(Navigator::instance().currentPage()));
    Navigator::instance().back();
    EXPECT_EQ(Navigator::instance().currentPage(), panel);
}

// The bus picker tells a parent whose trips could not be read that they could not, not that no bus
// is running; the backend's refusal is its way of saying none run.
TEST_F(HomePanelsScreensTest, BusTripsThatCouldNotBeReadAreNotNoBuses) {
    ParentsPanel *panel = openParents();
    struct Case {
        const char *what;
        std::function<void()> script;
        const char *toast;
    };
    const std::vector<Case> cases{
        {"no answer",
         [this] {
             StandInReply dropped;
             dropped.dropConnection = true;
             backend.replyWith("bus_getCurrentTrips", [dropped](const StandInRequest &) { return dropped; });
         },
         "Error: Failed to load bus trips"},
        {"server error", [this] { backend.reply("bus_getCurrentTrips", Json(), 500); }, "Error: Failed to load bus trips"},
        {"refused", [this] { backend.reply("bus_getCurrentTrips", refused("No buses")); },
         "No Active Trips: There are no buses currently in transit."},
        {"empty list", [this] { backend.reply("bus_getCurrentTrips", ok(Json::array())); },
         "No Active Trips: There are no buses currently in transit."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        toaster.shown.clear();
        c.script();
        fireAndForget(HomePanelUi::showBusTrackingPicker(panel, "502", 7001), "bus picker");
        ASSERT_TRUE(testutil::waitUntil([this] { return !toaster.shown.isEmpty(); }));
        EXPECT_EQ(toastTexts(), QStringList{c.toast});
        EXPECT_EQ(Navigator::instance().currentPage(), panel);
    }
}

// Buses in transit asked for at one school and answered once another school was chosen are the
// last school's learner's: no bus page opens there and nothing is told. A bus chosen from a picker
// left open over the switch opens nothing either.
TEST_F(HomePanelsScreensTest, BusTripsAnsweredAfterASwitchOpenNothingThere) {
    ParentsPanel *panel = openParents();
    const Json twoBuses = Json::array({Json{{"id", 31}, {"bus_id", 12}}, Json{{"id", "32"}, {"bus_id", 4}, {"bus_name", "Route B"}}});
    struct Case {
        const char *what;
        Json reply;
        int status;
    };
    const std::vector<Case> cases{
        {"one bus", ok(Json::array({Json{{"id", 31}, {"bus_id", 12}}})), 200},
        {"several buses", ok(twoBuses), 200},
        {"none", ok(Json::array()), 200},
        {"server error", Json(), 500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
        toaster.shown.clear();
        backend.reply("bus_getCurrentTrips", c.reply, c.status);
        backend.hold("bus_getCurrentTrips"); // answered only after the switch
        const int asked = backend.count("bus_getCurrentTrips");
        fireAndForget(HomePanelUi::showBusTrackingPicker(panel, "502", 7001), "bus picker");
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("bus_getCurrentTrips") == asked + 1; }));
        signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        backend.release("bus_getCurrentTrips");
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(Navigator::instance().currentPage(), panel) << Navigator::instance().currentRoute().toStdString();
        EXPECT_FALSE(Navigator::instance().isOverlayOpen()) << Navigator::instance().topWidget()->objectName().toStdString();
        EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join("|").toStdString();
        for (int i = 0; i < 3 && (Navigator::instance().currentPage() != panel || Navigator::instance().isOverlayOpen()); ++i)
            Navigator::instance().back();
    }
    signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
    backend.reply("bus_getCurrentTrips", ok(twoBuses));
    fireAndForget(HomePanelUi::showBusTrackingPicker(panel, "502", 7001), "bus picker");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().topWidget() &&
                                               Navigator::instance().topWidget()->objectName() == "busPicker"; }));
    signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
    auto *list = Navigator::instance().topWidget()->findChild<QListWidget *>("busPickerList");
    ASSERT_TRUE(list);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(Navigator::instance().currentPage(), panel) << Navigator::instance().currentRoute().toStdString();
    EXPECT_FALSE(Navigator::instance().isOverlayOpen());
}

// Books Out: a list that could not be read says so, with Retry, rather than "No content found"
// (which a refusal, the backend's "none issued", still shows); Retry reads the list again.
TEST_F(HomePanelsScreensTest, BooksOutThatCouldNotBeReadOffersRetry) {
    StandInReply dropped;
    dropped.dropConnection = true;
    backend.replyWith("getSpecificUserBooks", [dropped](const StandInRequest &) { return dropped; });
    BooksOutView view(7001);
    view.show();
    ASSERT_TRUE(testutil::waitUntil([&view] { return !view.isLoading(); }));
    auto *failed = view.findChild<LoadFailedView *>("booksOutLoadFailed");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->message(), "The books issued could not be loaded.");
    EXPECT_FALSE(view.findChild<QLabel *>("booksIssued"));
    auto *retry = view.findChild<QAbstractButton *>("booksOutRetry");
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->accessibleName(), "Retry loading books");

    const int asked = backend.count("getSpecificUserBooks");
    backend.reply("getSpecificUserBooks", ok(Json::array({Json{{"Bname", "Maths"}, {"Department", "Maths"}, {"Grade", "7"}, {"ISBN", "1"}}})));
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(testutil::waitUntil([&view] { return view.findChild<QLabel *>("booksIssued") != nullptr; }));
    EXPECT_TRUE(view.findChild<QLabel *>("booksIssued")->text().contains("<b>1</b>"));
    EXPECT_EQ(backend.count("getSpecificUserBooks"), asked + 1);

    backend.reply("getSpecificUserBooks", refused("No"));
    BooksOutView none(7001);
    ASSERT_TRUE(testutil::waitUntil([&none] { return !none.isLoading(); }));
    EXPECT_FALSE(none.findChild<LoadFailedView *>("booksOutLoadFailed"));
}

// Books Out with no answer (offline, or the connection dropped): the learner's books last read
// are shown, with a word that they were not just read and how old they are, not "could not be
// loaded"; only to the user who read them and at the school they were read at.
TEST_F(HomePanelsScreensTest, BooksOutWithoutAnAnswerShowsTheLastReadBooksWithTheirAge) {
    Clock::setManual(QDateTime(QDate(2025, 3, 3), QTime(9, 0)));
    backend.reply("getSpecificUserBooks", ok(Json::array({Json{{"Bname", "Maths"}, {"Department", "Maths"}, {"Grade", "7"}, {"ISBN", "1"}},
                                                          Json{{"Bname", "Atlas"}, {"Department", "Geography"}, {"Grade", "7"}, {"ISBN", "2"}}})));
    {
        BooksOutView read(7001);
        ASSERT_TRUE(testutil::waitUntil([&read] { return !read.isLoading(); }));
        ASSERT_TRUE(read.findChild<QLabel *>("booksIssued"));
        EXPECT_FALSE(read.findChild<QLabel *>("booksOutNotice")); // just read: nothing to say
    }
    const QString key = QStringLiteral("user_books_502_L7001_books_page0");
    ASSERT_TRUE(testutil::waitUntil([&key] { return DataCacheManager::getCachedData(key).has_value(); }));
    StandInReply dropped;
    dropped.dropConnection = true;
    backend.replyWith("getSpecificUserBooks", [dropped](const StandInRequest &) { return dropped; });
    struct Case {
        const char *what;
        bool online;
        int minutesLater;
        const char *notice;
    };
    int at = 0;
    for (const Case &c : {Case{"no answer", true, 0, "The books issued could not be refreshed (cached just now)"},
                          Case{"offline", false, 20, "The books issued could not be refreshed (cached 20 min ago)"},
                          Case{"offline, older", false, 45, "This data may be outdated (cached 45 min ago)"},
                          Case{"offline, expired", false, 180, "This data has expired (cached 3 hours ago)"}}) {
        SCOPED_TRACE(c.what);
        setOnline(c.online);
        Clock::advance(qint64(c.minutesLater - at) * 60000);
        at = c.minutesLater;
        BooksOutView view(7001);
        ASSERT_TRUE(testutil::waitUntil([&view] { return !view.isLoading(); }));
        EXPECT_FALSE(view.findChild<LoadFailedView *>("booksOutLoadFailed"));
        ASSERT_TRUE(view.findChild<QLabel *>("booksIssued"));
        EXPECT_TRUE(view.findChild<QLabel *>("booksIssued")->text().contains("<b>2</b>"));
        EXPECT_EQ(view.findChildren<QWidget *>("bookCard").size(), 2);
        auto *notice = view.findChild<QLabel *>("booksOutNotice");
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->text(), c.notice);
    }
    // Another user on this computer, or the same user at another school, has no copy to be shown.
    auto &users = Di::find<UserController>();
    const UserModel first = users.sessionUser.get();
    struct Other {
        const char *what;
        const char *userId;
        const char *school;
    };
    for (const Other &o : {Other{"another user", "1002", "502"}, Other{"another school", "1001", "501"}}) {
        SCOPED_TRACE(o.what);
        Json who = user();
        who["ID"] = o.userId;
        users.sessionUser.set(UserModel::fromJson(who));
        signIn(QString::fromLatin1(kToken), QString::fromLatin1(o.school));
        BooksOutView view(7001);
        ASSERT_TRUE(testutil::waitUntil([&view] { return !view.isLoading(); }));
        EXPECT_FALSE(view.findChild<QWidget *>("bookCard"));
        EXPECT_FALSE(view.findChild<QLabel *>("booksOutNotice"));
        EXPECT_TRUE(view.findChild<LoadFailedView *>("booksOutLoadFailed"));
    }
    users.sessionUser.set(first);
    signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
    // A refusal (the school's "none issued") is said as none, and leaves the copy as it was.
    setOnline(true);
    backend.reply("getSpecificUserBooks", refused("No"));
    BooksOutView none(7001);
    ASSERT_TRUE(testutil::waitUntil([&none] { return !none.isLoading(); }));
    EXPECT_FALSE(none.findChild<QWidget *>("bookCard"));
    const auto kept = DataCacheManager::getCachedData(key);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->data.size(), 2u);
    Clock::reset();
}

// Books Out answered once another school was chosen, or someone else signed in, lists nothing of
// the last school's learner: the view says the books could not be loaded, with Retry.
TEST_F(HomePanelsScreensTest, BooksOutAnsweredAfterASwitchListsNothing) {
    backend.reply("getSpecificUserBooks", ok(Json::array({Json{{"Bname", "Maths"}, {"Department", "Maths"}, {"Grade", "7"}, {"ISBN", "1"}}})));
    struct Case {
        const char *what;
        const char *token;
        const char *school;
    };
    for (const Case &c : {Case{"another school", kToken, "501"}, Case{"another user", "tok-OTHER-0815", "502"}}) {
        SCOPED_TRACE(c.what);
        signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
        const int asked = backend.count("getSpecificUserBooks");
        backend.hold("getSpecificUserBooks"); // answered only after the switch
        BooksOutView view(7001);
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getSpecificUserBooks") == asked + 1; }));
        signIn(QString::fromLatin1(c.token), QString::fromLatin1(c.school));
        backend.release("getSpecificUserBooks");
        ASSERT_TRUE(testutil::waitUntil([&view] { return !view.isLoading(); }));
        EXPECT_FALSE(view.findChild<QLabel *>("booksIssued"));
        EXPECT_FALSE(view.findChild<QWidget *>("bookCard"));
        EXPECT_TRUE(view.findChild<LoadFailedView *>("booksOutLoadFailed"));
        EXPECT_TRUE(view.findChild<QAbstractButton *>("booksOutRetry"));
    }
}

// Books Out in its dialog at the smallest window (95 % of 800 px): a long book title goes on
// over lines in its card instead of making the list scroll sideways, here and at 1920 px.
TEST_F(HomePanelsScreensTest, BooksOutWithALongTitleFitsTheDialog) {
    const QString title = QStringLiteral("Understanding Physical Sciences: Mechanics, Waves, Electricity and Chemical Change for "
                                         "the Further Education and Training Phase, Learner's Book");
    backend.reply("getSpecificUserBooks", ok(Json::array({Json{{"Bname", title}, {"Department", "Physical Sciences"},
                                                               {"Grade", "10"}, {"ISBN", "978-0-636-13902-4"}}})));
    QScrollArea scroll;
    scroll.setWidgetResizable(true);
    auto *view = new BooksOutView(7001);
    scroll.setWidget(view);
    for (const int width : {760, 1824, 760}) {
        scroll.resize(width, 480);
        scroll.show();
        ASSERT_TRUE(testutil::waitUntil([view] { return view->findChild<QLabel *>("booksIssued") != nullptr; }));
        QApplication::processEvents();
        EXPECT_EQ(scroll.horizontalScrollBar()->maximum(), 0) << width;
        EXPECT_LE(view->width(), scroll.viewport()->width()) << width;
        EXPECT_EQ(testutil::cutTexts(&scroll), QStringList{}) << width;
        scroll.grab().save(QStringLiteral("/tmp/books_out_%1.png").arg(width));
    }
}

// A press that reaches a dialog while something else covers it (the countdown's expiry warning
// over "Close Pickup Timer?", another dialog over the others; a screen reader presses buttons
// under a barrier too) closes nothing: neither the entry on top nor the dialog under it.
TEST_F(HomePanelsScreensTest, ACoveredDialogsOwnButtonClosesNothingElse) {
    using namespace home_panels_screens_test_detail;
    ParentsPanel *panel = openParents();
    const auto topNamed = [](const QString &name) {
        return testutil::waitUntil([name] { QWidget *t = Navigator::instance().topWidget();
                                            return t && (t->objectName() == name || t->accessibleName() == name); });
    };
    const auto coverWithDialog = [] {
        auto *other = new QLabel("Something else");
        fireAndForget(Navigator::instance().showDialog(other), "other");
        testutil::waitUntil([other] { return Navigator::instance().topWidget() == other; });
    };
    struct Case {
        const char *what;
        std::function<void()> open;
        const char *dialog;
        std::function<void()> cover;
        const char *press;
    };
    const std::vector<Case> cases{
        {"Close Pickup Timer? under the expiry warning",
         [] {
             Clock::setManual(QDateTime(QDate(2025, 3, 3), QTime(14, 0)));
             LearnerPickupCountdownDialog::show("Anna Botha");
             testutil::waitUntil([] { return top<LearnerPickupCountdownDialog>() != nullptr; });
             top<LearnerPickupCountdownDialog>()->askToClose();
         },
         "closePickupTimer",
         [&topNamed] {
             Clock::advance(601 * 1000);
             topNamed("pickupExpired");
         },
         "closePickupTimerClose"},
        {"Remove Learner", [panel] { fireAndForget(panel->deleteLearner(1), "delete"); }, "Remove Learner", coverWithDialog,
         "parentsTextDialogAction1"},
        {"the picture source", [] { fireAndForget(HomePanelUi::pickPicture("Select photo source", "Take photo", "Choose from gallery"), "pick"); },
         "pictureSource", coverWithDialog, "pictureFromCamera"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.open();
        ASSERT_TRUE(topNamed(QString::fromLatin1(c.dialog)));
        QPointer<QWidget> dialog = Navigator::instance().topWidget();
        c.cover();
        QPointer<QWidget> cover = Navigator::instance().topWidget();
        ASSERT_NE(cover.data(), dialog.data());
        const int depth = Navigator::instance().depth();
        button(dialog, c.press)->click();
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(Navigator::instance().topWidget(), cover.data());
        EXPECT_EQ(Navigator::instance().depth(), depth);
        EXPECT_TRUE(Navigator::instance().backFrom(cover));
        EXPECT_EQ(Navigator::instance().topWidget(), dialog.data());
        EXPECT_TRUE(Navigator::instance().backFrom(dialog));
        if (auto *countdown = top<LearnerPickupCountdownDialog>())
            button(countdown, "pickupClose")->click();
        EXPECT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
        EXPECT_EQ(Navigator::instance().currentPage(), panel);
        Clock::reset();
    }
    EXPECT_EQ(backend.count("removeLearnerFromParent"), 0);
}

// A dialog that opens over a panel's progress dialog while the reply is on its way stays open at
// the reply (what the flow opens then comes over it); the progress dialog, which nobody can
// dismiss, closes once that dialog has gone instead of staying over the panel for good, and so
// does the dialog the flow closes when it is done.
TEST_F(HomePanelsScreensTest, AProgressCoveredAtTheReplyClosesOnceUncovered) {
    using namespace home_panels_screens_test_detail;
    ParentsPanel *panel = openParents();
    struct Case {
        const char *what;
        const char *action;
        std::function<void()> start;
        std::function<bool()> answered;
    };
    const std::vector<Case> cases{
        {"Remove Learner", "removeLearnerFromParent",
         [this, panel] {
             backend.reply("removeLearnerFromParent", Json{{"success", true}, {"message", "Removed"}});
             fireAndForget(panel->deleteLearner(1), "delete");
             testutil::waitUntil([] { return Navigator::instance().topWidget() &&
                                            Navigator::instance().topWidget()->accessibleName() == "Remove Learner"; });
             button(Navigator::instance().topWidget(), "parentsTextDialogAction1")->click();
         },
         [this] { return toastTexts().contains("Learner Removed: Removed"); }},
        {"the pickup call", "parentCallLearner",
         [this, panel] {
             backend.reply("parentCallLearner", ok());
             fireAndForget(panel->callLearnerForPickup(0), "call");
         },
         [] { return top<LearnerPickupCountdownDialog>() != nullptr; }},
        // The sent sick note's form closes too, after its progress: it is not offered again.
        {"the sick note", "addDailyActivity",
         [this] {
             backend.reply("SAMS_getAbsentReasonsDropdown", refused("No SA-SAMS"));
             backend.reply("addDailyActivity", ok());
             showSickNoteDialog(7001);
             testutil::waitUntil([] { QWidget *t = Navigator::instance().topWidget();
                                      auto *form = t ? t->findChild<AbsenceReportForm *>() : nullptr;
                                      return form && form->report()->reasonsLoaded(); });
             button(Navigator::instance().topWidget(), "absenceSubmit")->click();
         },
         [this] { return toastTexts().contains("Success: Sick note submitted successfully"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        backend.hold(c.action); // answered only once the progress is covered
        c.start();
        ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().topWidget() &&
                                                   Navigator::instance().topWidget()->objectName() == "panelProgress"; }));
        QPointer<QWidget> progress = Navigator::instance().topWidget();
        auto *other = new QLabel("Something else");
        fireAndForget(Navigator::instance().showDialog(other), "other");
        ASSERT_TRUE(testutil::waitUntil([other] { return Navigator::instance().topWidget() == other; }));
        QPointer<QWidget> cover(other);
        backend.release(c.action);
        ASSERT_TRUE(testutil::waitUntil(c.answered));
        EXPECT_TRUE(testutil::waitForAnswers());
        // The flow closed nothing of anyone else's.
        EXPECT_FALSE(cover.isNull());
        EXPECT_FALSE(progress.isNull());
        if (auto *countdown = top<LearnerPickupCountdownDialog>())
            button(countdown, "pickupClose")->click();
        EXPECT_EQ(Navigator::instance().topWidget(), cover.data());
        QTest::keyClick(cover, Qt::Key_Escape);
        EXPECT_TRUE(testutil::waitUntil([panel] { return Navigator::instance().topWidget() == panel; }));
        // Closed with the cover (its deferred delete waits for an event loop the test body lacks).
        EXPECT_TRUE(testutil::waitUntil([&progress] { return progress.isNull() || !progress->isVisible(); }));
        backend.delay(c.action, 0);
    }
    EXPECT_EQ(backend.count("addDailyActivity"), 1);
}

// A chip pressed records its item again, which builds the chips anew: the keyboard goes to the new
// chip of that item, and is there again once the page the chip opened is closed.
TEST_F(HomePanelsScreensTest, ARecentChipPressedFromTheKeyboardKeepsTheFocus) {
    ParentsPanel *panel = openParents();
    for (const char *item : {"Marks", "BooksOut"})
        HomePanelItems::track("parents", *PanelItemType::fromName(item), QString::fromLatin1(item));
    auto *strip = panel->findChild<RecentActionsWidget *>();
    ASSERT_TRUE(strip);
    ASSERT_TRUE(testutil::waitUntil([strip] { return strip->chipLabels() == QStringList({"BooksOut", "Marks"}); }));
    QApplication::setActiveWindow(panel->window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel->window()));
    const auto chipOf = [strip](const char *item) -> QWidget * {
        for (QWidget *chip : strip->findChildren<QWidget *>("recentChip"))
            if (chip->isVisibleTo(strip) && chip->accessibleName() == QLatin1String(item))
                return chip;
        return nullptr;
    };
    ASSERT_TRUE(testutil::waitUntil([&chipOf] { return chipOf("Marks") != nullptr; }));
    QPointer<QWidget> pressed = chipOf("Marks");
    pressed->setFocus();
    ASSERT_TRUE(testutil::waitUntil([&pressed] { return pressed && pressed->hasFocus(); }));
    QTest::keyClick(pressed, Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([panel] { return Navigator::instance().currentPage() != panel; }));
    EXPECT_EQ(strip->chipLabels(), QStringList({"Marks", "BooksOut"}));
    Navigator::instance().back();
    ASSERT_TRUE(testutil::waitUntil([panel] { return Navigator::instance().currentPage() == panel; }));
    ASSERT_TRUE(testutil::waitUntil([&chipOf] { return QApplication::focusWidget() && QApplication::focusWidget() == chipOf("Marks"); }));
    QWidget *focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus, chipOf("Marks")) << focus->objectName().toStdString();
}

// A chip's label is at most two lines, the second cut with an ellipsis: a longer one (wrapped to a
// third line) was cut through the middle by the chip's edge.
TEST_F(HomePanelsScreensTest, RecentChipLabelsFitTheirChips) {
    ParentsPanel *panel = openParents();
    const struct {
        const char *item;
        const char *label;
    } cases[] = {{"Marks", "Marks"},
                 {"TimeTable", "Sport TimeTable and Fixtures for the Term"}, // an item the parents' grid offers
                 {"MyForms", "Consentformsandindemnities"}};
    for (const auto &c : cases)
        HomePanelItems::track("parents", *PanelItemType::fromName(c.item), QString::fromLatin1(c.label));
    auto *strip = panel->findChild<RecentActionsWidget *>();
    ASSERT_TRUE(strip);
    ASSERT_TRUE(testutil::waitUntil([strip] { return strip->chipLabels().size() == 3; }));
    const auto shownLabels = [strip] {
        QList<QLabel *> out;
        for (QLabel *label : strip->findChildren<QLabel *>())
            if (label->parentWidget()->objectName() == "recentChip" && label->isVisibleTo(strip) && label->text().size() > 1)
                out.append(label);
        return out;
    };
    ASSERT_TRUE(testutil::waitUntil([&shownLabels] { return shownLabels().size() == 3; }));
    for (QLabel *label : shownLabels()) {
        SCOPED_TRACE(label->parentWidget()->accessibleName().toStdString());
        const int needed = label->hasHeightForWidth() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        EXPECT_LE(needed, label->height());
        EXPECT_LE(label->geometry().bottom(), label->parentWidget()->height());
        EXPECT_LE(label->text().count('\n'), 1);
    }
}

// The items open for the chosen child, shown by its blue border: a screen reader hears it as the
// checked card, and the other children as not checked.
TEST_F(HomePanelsScreensTest, AScreenReaderHearsWhichChildIsChosen) {
    ParentsPanel *panel = openParents();
    auto checkedStates = [panel] {
        QList<bool> out;
        for (KCardName *card : panel->childCards()) {
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(card->card());
            EXPECT_TRUE(a && a->state().checkable);
            out << (a && a->state().checked);
        }
        return out;
    };
    EXPECT_EQ(checkedStates(), (QList<bool>{true, false}));
    panel->childCards()[1]->card()->setFocus();
    QTest::keyClick(panel->childCards()[1]->card(), Qt::Key_Space);
    EXPECT_EQ(checkedStates(), (QList<bool>{false, true}));
}

// A child chosen from the keyboard rebuilds the child cards: the focus stays on that child's card.
TEST_F(HomePanelsScreensTest, AChildChosenFromTheKeyboardKeepsTheFocus) {
    ParentsPanel *panel = openParents();
    ASSERT_EQ(panel->childCards().size(), 2);
    QApplication::setActiveWindow(panel->window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel->window()));
    QWidget *second = panel->childCards()[1]->card();
    second->setFocus();
    ASSERT_TRUE(second->hasFocus());
    QTest::keyClick(second, Qt::Key_Space);
    ASSERT_EQ(panel->childCards().size(), 2);
    EXPECT_EQ(QApplication::focusWidget(), panel->childCards()[1]->card());
    EXPECT_NE(panel->childCards()[1]->card(), second); // the new card, not the old one
}

// A card's press-and-hold (a child's options, the learner's own code) has keyboard roads too,
// Shift+Enter or Shift+Space and the menu key, and a right click: a parent on the keyboard
// could pick a child but never call it to the gate. Enter alone still picks the child.
TEST_F(HomePanelsScreensTest, ACardsOptionsOpenFromTheKeyboardAndARightClick) {
    ParentsPanel *panel = openParents();
    ASSERT_EQ(panel->childCards().size(), 2);
    QApplication::setActiveWindow(panel->window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel->window()));
    const auto optionsOpen = [] {
        return testutil::waitUntil([] { return Navigator::instance().topWidget() &&
                                               Navigator::instance().topWidget()->objectName() == "learnerOptions"; }, 2000);
    };
    const struct {
        const char *how;
        std::function<void(QWidget *)> act;
    } roads[] = {
        {"Shift+Enter", [](QWidget *w) { QTest::keyClick(w, Qt::Key_Return, Qt::ShiftModifier); }},
        {"Shift+Space", [](QWidget *w) { QTest::keyClick(w, Qt::Key_Space, Qt::ShiftModifier); }},
        {"menu key", [](QWidget *w) {
             QContextMenuEvent e(QContextMenuEvent::Keyboard, QPoint(10, 10), w->mapToGlobal(QPoint(10, 10)));
             QCoreApplication::sendEvent(w, &e);
         }},
        {"right click", [](QWidget *w) {
             QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(10, 10), w->mapToGlobal(QPoint(10, 10)));
             QCoreApplication::sendEvent(w, &e);
         }},
    };
    for (const auto &r : roads) {
        SCOPED_TRACE(r.how);
        QWidget *card = panel->childCards()[1]->card();
        card->setFocus();
        r.act(card);
        ASSERT_TRUE(optionsOpen());
        EXPECT_EQ(Navigator::instance().topWidget()->accessibleName(), "Options for Ben Botha");
        Navigator::instance().back();
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    }
    QTest::keyClick(panel->childCards()[1]->card(), Qt::Key_Return);
    EXPECT_EQ(panel->learnerSelected(), 1);
    EXPECT_FALSE(optionsOpen());

    // The learner's own card shows the code.
    LearnersPanel *learners = openLearnersPanel();
    QTest::keyClick(learners->card()->card(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_TRUE(testutil::waitUntil([] { return Navigator::instance().topWidget() &&
                                               Navigator::instance().topWidget()->objectName() == "learnerCodeDialog"; }));
}

// A learner's classes that could not be read (or of another shape) say so (Retry asks again); only
// the school's answer of none reads "No classes found for this learner".
TEST_F(HomePanelsScreensTest, LearnerClassesThatCouldNotBeReadAreNotNone) {
    struct Case {
        const char *what;
        StandInReply reply;
        const char *message;
    };
    const std::vector<Case> cases{
        {"server error", StandInReply::json(Json::object(), 500), "The learner's classes could not be loaded"},
        {"refused", StandInReply::json(Json{{"success", false}, {"desc", "No access"}}), "The learner's classes could not be loaded"},
        // Classes of another shape: each read or skipped, they were "Unknown Class" cards or none.
        {"a map", StandInReply::json(Json{{"success", true}, {"classes", Json{{"class_id", 301}}}}), "The learner's classes could not be loaded"},
        {"numbers", StandInReply::json(Json{{"success", true}, {"classes", Json::array({301, 302})}}), "The learner's classes could not be loaded"},
        {"without their class_id",
         StandInReply::json(Json{{"success", true}, {"classes", Json::array({Json{{"class_name", "10A Maths"}, {"teacher_name", "Mr Dlamini"}}})}}),
         "The learner's classes could not be loaded"},
        {"none", StandInReply::json(Json{{"success", true}, {"classes", Json::array()}}), "No classes found for this learner"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        backend.replySequence("getLearnerClasses", {c.reply});
        ClassesPage page(QStringLiteral("7001"));
        ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading(); }));
        EXPECT_EQ(page.message(), QString::fromLatin1(c.message));
        auto *shown = page.findChild<QLabel *>(QStringLiteral("classesMessage"));
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->text(), QString::fromLatin1(c.message));
        EXPECT_TRUE(page.findChild<QWidget *>(QStringLiteral("classesRetry")));
    }
}

// A child's classes or attendance answered once another school was chosen are the last school's
// child's: neither is shown there; the page says it could not be read, with Retry.
TEST_F(HomePanelsScreensTest, AChildsItemPageAnsweredAfterASwitchShowsNothingOfIt) {
    const QString opened = SchoolDirectory::selectedSid();
    const QString other = opened == "502" ? "501" : "502";
    backend.reply("getLearnerClasses", Json{{"success", true},
                                            {"classes", Json::array({Json{{"class_id", 301}, {"class_name", "10A Maths"}, {"teacher_id", 2001},
                                                                          {"teacher_name", "Mr Dlamini"}}})}});
    backend.reply("getLearnerRollCall", Json{{"success", true}, {"data", Json::array({Json{{"Date", "2024-03-02"}, {"SourceTable", "rollcall"}}})}});
    // Each answered only after the switch.
    backend.hold("getLearnerClasses");
    backend.hold("getLearnerRollCall");
    {
        SCOPED_TRACE("classes");
        signIn(QString::fromLatin1(kToken), opened);
        ClassesPage page(QStringLiteral("7001"));
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getLearnerClasses") == 1; }));
        signIn(QString::fromLatin1(kToken), other);
        backend.release("getLearnerClasses");
        ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading(); }));
        EXPECT_FALSE(page.findChild<QWidget *>(QStringLiteral("chatWithTeacher")));
        EXPECT_EQ(page.message(), "The learner's classes could not be loaded");
        EXPECT_TRUE(page.findChild<QWidget *>(QStringLiteral("classesRetry")));
    }
    {
        SCOPED_TRACE("attendance");
        signIn(QString::fromLatin1(kToken), opened);
        AttendancePage page("7001", "Zoe");
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getLearnerRollCall") == 1; }));
        signIn(QString::fromLatin1(kToken), other);
        backend.release("getLearnerRollCall");
        ASSERT_TRUE(testutil::waitUntil([&] { return page.content()->state() != AttendanceContent::State::Loading; }));
        EXPECT_EQ(page.content()->state(), AttendanceContent::State::Failed);
        EXPECT_TRUE(page.findChild<QAbstractButton *>("attendanceRetry"));
    }
}

// In a wide window a learner's classes stand in a centred page column: across 1920 px a class's
// card and its two chat buttons ran the window's width; a small window keeps the whole width.
TEST_F(HomePanelsScreensTest, ALearnersClassesInAWideWindowStandInACentredColumn) {
    backend.reply("getLearnerClasses", Json{{"success", true},
                                            {"classes", Json::array({Json{{"class_id", 301}, {"class_name", "4A"}, {"teacher_id", 3002},
                                                                          {"teacher_name", "Ms Elize Fourie"}}})}});
    ClassesPage page(QStringLiteral("7003"));
    ASSERT_TRUE(testutil::waitUntil([&page] { return page.findChild<QWidget *>(QStringLiteral("learnerClassCard")); }));
    for (const int width : {1920, 800}) {
        testutil::showAtWidth(&page, width);
        auto *card = page.findChild<QWidget *>(QStringLiteral("learnerClassCard"));
        auto *chat = page.findChild<QWidget *>(QStringLiteral("chatWithTeacher"));
        ASSERT_TRUE(card && chat);
        EXPECT_TRUE(testutil::standsInPageColumn(&page, card));
        EXPECT_LE(chat->width(), 600) << width;
        if (width == 800) {
            EXPECT_GT(card->width(), 700);
        }
    }
}

// Retry on a learner's classes pressed from the keyboard: the button goes with the message while
// the classes are read again, and the keyboard waits on the page's body (not nowhere, where Tab
// began again at the window's top, the bar's Back). Failed again, the new Retry has it; read, it
// still waits on the body, and Tab goes on to the first class. The answers come a while after the
// press, as from a busy server, so the pressed Retry has gone before each answer is drawn.
TEST_F(HomePanelsScreensTest, RetryOnALearnersClassesKeepsTheKeyboard) {
    const Json classes{{"success", true},
                       {"classes", Json::array({Json{{"class_id", 301}, {"class_name", "10A Maths"}, {"teacher_id", 2001},
                                                     {"teacher_name", "Mr Dlamini"}}})}};
    const StandInReply failed = StandInReply::json(Json::object(), 500);
    backend.replySequence("getLearnerClasses", {failed, failed, StandInReply::json(classes)});
    backend.delay("getLearnerClasses", 300);
    ClassesPage page(QStringLiteral("7001"));
    page.resize(800, 600);
    page.show();
    QApplication::setActiveWindow(&page);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.findChild<QAbstractButton *>(QStringLiteral("classesRetry")); }));
    const auto focusName = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nowhere"; };
    // Presses Retry from the keyboard; the page's body while the classes are read, once the
    // pressed Retry has gone and before the answer is drawn.
    QPointer<QWidget> body;
    const auto pressRetry = [&] {
        auto *retry = page.findChild<QAbstractButton *>(QStringLiteral("classesRetry"));
        if (!retry)
            return false;
        retry->setFocus(Qt::TabFocusReason);
        const QPointer<QAbstractButton> pressed(retry);
        backend.hold("getLearnerClasses"); // the answer waits until the page has been looked at, however slow the machine
        QTest::keyClick(retry, Qt::Key_Space);
        auto *spinner = page.findChild<QWidget *>(QStringLiteral("classesSpinner"));
        if (!page.isLoading() || !spinner)
            return false;
        body = spinner->parentWidget();
        if (!testutil::waitUntil([&] { return !pressed; }))
            return false;
        testutil::serveEvents();
        EXPECT_TRUE(page.isLoading()) << "answered before the pressed Retry had gone";
        EXPECT_EQ(QApplication::focusWidget(), body.data()) << focusName();
        backend.release("getLearnerClasses");
        return testutil::waitUntil([&] { return !page.isLoading(); });
    };
    ASSERT_TRUE(pressRetry());
    ASSERT_TRUE(testutil::waitUntil([] {
        return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == QLatin1String("classesRetry");
    })) << focusName();
    ASSERT_TRUE(pressRetry());
    // The classes are drawn shown a turn later (a layout shows what it is given then): a Tab sent
    // before that, as a test can and a person cannot, goes round past them to the bar's Back.
    ASSERT_TRUE(testutil::waitUntil([&page] {
        auto *chat = page.findChild<QWidget *>(QStringLiteral("chatWithTeacher"));
        return chat && chat->isVisible();
    }));
    ASSERT_TRUE(body);
    EXPECT_EQ(QApplication::focusWidget(), body.data()) << focusName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(focusName(), "chatWithTeacher");
}

// A learner's item tapped while the learner's record is not there (still loading, or it could not
// be read) opens nothing; it stayed marked as chosen, and once the record was in, the same tile
// tapped again still opened nothing (the choice had not changed). The choice is let go, so the
// next tap opens it.
TEST_F(HomePanelsScreensTest, ALearnerItemTappedBeforeTheRecordCameOpensOnTheNextTap) {
    LearnersPanel *panel = openLearnersPanel();
    ASSERT_TRUE(panel);
    auto &users = Di::find<UserController>();
    const LearnersModal record = users.learnerRecord.get();
    users.learnerRecord.set(LearnersModal{});
    backend.reply("getSpecificUserBooks", ok(Json::array({Json{{"Bname", "Maths"}, {"Department", "Maths"}, {"Grade", "7"}, {"ISBN", "1"}}})));
    const QList<PanelItemType::PanelItem> items = panel->items();
    const int books = int(std::find_if(items.begin(), items.end(), [](const PanelItemType::PanelItem &p) { return p.first == "BooksOut"; }) -
                          items.begin());
    ASSERT_LT(books, items.size());
    panel->tapItem(books);
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_FALSE(Navigator::instance().isOverlayOpen());
    EXPECT_EQ(Di::find<MiscellaneousController>().selectedMenuItem.get(), -1);
    EXPECT_EQ(backend.count("getSpecificUserBooks"), 0);

    users.learnerRecord.set(record);
    panel->tapItem(books);
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }));
    EXPECT_TRUE(testutil::waitUntil([this] { return backend.count("getSpecificUserBooks") == 1; }));
    EXPECT_EQ(sent("getSpecificUserBooks", "LID"), "7003");
}

// The "Recently Used" chips of a parent's and a learner's panel: a chip of an item the school has
// hidden since (its panel rules) stayed in the strip and opened nothing; only the items the grid
// offers have chips, and a chip comes back when the school shows its item again.
TEST_F(HomePanelsScreensTest, RecentChipsOfItemsTheSchoolHidesAreNotOffered) {
    backend.reply("getPanelConfig", Json{{"success", true}, {"config", Json::array()}});
    auto &rules = Di::putPermanent<PanelConfigController>();
    ASSERT_TRUE(testutil::waitUntil([&rules] { return !rules.reading.get(); }));
    const struct {
        const char *panelSource, *role;
        std::function<QWidget *()> open;
    } panels[] = {{"parents", "3", [this] { return static_cast<QWidget *>(openParents()); }},
                  {"learner", "4", [this] { return static_cast<QWidget *>(openLearnersPanel()); }}};
    for (const auto &p : panels) {
        SCOPED_TRACE(p.panelSource);
        rules.configList.set({});
        QWidget *panel = p.open();
        ASSERT_TRUE(panel);
        for (const char *item : {"Marks", "BooksOut"})
            HomePanelItems::track(QString::fromLatin1(p.panelSource), *PanelItemType::fromName(item), QString::fromLatin1(item));
        auto *strip = panel->findChild<RecentActionsWidget *>();
        ASSERT_TRUE(strip);
        ASSERT_TRUE(testutil::waitUntil([strip] { return strip->chipLabels() == QStringList({"BooksOut", "Marks"}); }));
        rules.configList.set({Json{{"role_id", p.role}, {"item_type", "BooksOut"}, {"is_visible", "0"}}});
        EXPECT_TRUE(testutil::waitUntil([strip] { return strip->chipLabels() == QStringList({"Marks"}); }))
            << strip->chipLabels().join(',').toStdString();
        rules.configList.set({});
        EXPECT_TRUE(testutil::waitUntil([strip] { return strip->chipLabels() == QStringList({"BooksOut", "Marks"}); }))
            << strip->chipLabels().join(',').toStdString();
    }
}

// A sick note that went out and got no reply in time may be at the school already: the parent is
// told so and to check first, rather than "Please try again" (a second submit reports the absence
// twice). A refusal still asks to try again.
TEST_F(HomePanelsScreensTest, ASickNoteWithoutAReplyIsNotOfferedAgainAsFailed) {
    backend.reply("SAMS_getAbsentReasonsDropdown", refused("No SA-SAMS"));
    showSickNoteDialog(7001);
    AbsenceReportForm *form = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&form] {
        QWidget *t = Navigator::instance().topWidget();
        form = t ? t->findChild<AbsenceReportForm *>() : nullptr;
        return form && form->report()->reasonsLoaded();
    }));
    StandInReply slow = StandInReply::json(Json{{"success", true}});
    slow.delayMs = 2000;
    struct Case {
        const char *what;
        StandInReply reply;
        QString told;
    };
    const std::vector<Case> cases{
        {"no reply", slow, GatewayReply::stillRunningText(QStringLiteral("sending the sick note"))},
        // A refusal is said once: the school's reason by the gateway, one it has not shown by the
        // form after its own words, and without a reason the form's words alone.
        {"refused", StandInReply::json(Json{{"success", false}, {"desc", "Closed"}}), QStringLiteral("Closed")},
        {"refused in other words", StandInReply::json(Json{{"success", false}, {"message", "Closed"}}),
         QStringLiteral("Failed to submit sick note: Closed")},
        {"refused without a reason", StandInReply::json(Json{{"success", false}}),
         QStringLiteral("Failed to submit sick note. Please try again.")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        toaster.shown.clear();
        backend.replySequence("addDailyActivity", {c.reply});
        if (c.reply.delayMs) { // the refusals are answered however slow the machine
            replyLimitUntilSent("addDailyActivity");
        }
        home_panels_screens_test_detail::button(form, "absenceSubmit")->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().contains(QStringLiteral("Error: ") + c.told); }))
            << toastTexts().join("|").toStdString();
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(toastTexts().filter(QRegularExpression("^Error")).size(), 1) << toastTexts().join("|").toStdString();
        EXPECT_NE(form->window(), nullptr); // the form stays, as filled in
        EXPECT_TRUE(form->isVisible());
    }
    EXPECT_EQ(backend.count("addDailyActivity"), 4);
}

// The absence form is also opened for a learner record whose id is not a number, or with no learner
// chosen (the learner information screen, the learner's own panel): such an id reads as 0 and
// would report learner "0" absent. Nothing is sent and the reason is said.
TEST_F(HomePanelsScreensTest, AnAbsenceForALearnerWithoutAValidIdIsNotSent) {
    backend.reply("SAMS_getAbsentReasonsDropdown", refused("No SA-SAMS"));
    backend.reply("addDailyActivity", ok());
    for (const qint64 id : {qint64(0), qint64(-4)}) {
        SCOPED_TRACE(id);
        showSickNoteDialog(id);
        QPointer<AbsenceReportForm> form;
        ASSERT_TRUE(testutil::waitUntil([&form] {
            QWidget *t = Navigator::instance().topWidget();
            form = t ? t->findChild<AbsenceReportForm *>() : nullptr;
            return form && form->report()->reasonsLoaded();
        }));
        toaster.shown.clear();
        home_panels_screens_test_detail::button(form, "absenceSubmit")->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().contains("Error: This learner's record has no valid learner id."); }))
            << toastTexts().join("|").toStdString();
        EXPECT_FALSE(await(form->report()->submit()));
        EXPECT_EQ(backend.count("addDailyActivity"), 0);
        Navigator::instance().back();
    }
}

// A sick note kept offline is not at the school yet: the parent is told it will be sent once back
// online, never that it was submitted; the form closes as after a sent one (nothing to send again).
TEST_F(HomePanelsScreensTest, ASickNoteKeptOfflineIsNotCalledSubmitted) {
    backend.reply("SAMS_getAbsentReasonsDropdown", refused("No SA-SAMS"));
    showSickNoteDialog(7001);
    QPointer<AbsenceReportForm> form;
    ASSERT_TRUE(testutil::waitUntil([&form] {
        QWidget *t = Navigator::instance().topWidget();
        form = t ? t->findChild<AbsenceReportForm *>() : nullptr;
        return form && form->report()->reasonsLoaded();
    }));
    RecordingOfflineQueue queue;
    setOnline(false);
    toaster.shown.clear();
    backend.clearRequests();
    home_panels_screens_test_detail::button(form, "absenceSubmit")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().contains("Saved offline: The sick note will be sent once you are back online."); }))
        << toastTexts().join("|").toStdString();
    EXPECT_FALSE(toastTexts().contains("Success: Sick note submitted successfully"));
    EXPECT_EQ(queue.endpoints, QStringList{"addDailyActivity"});
    EXPECT_EQ(backend.count("addDailyActivity"), 0);
    EXPECT_TRUE(testutil::waitUntil([&form] { return !form || !form->isVisible(); }));
    setOnline(true);
}

// A sick note is for the child of the school its form was opened at: submitted once another school
// is chosen it sends nothing and the form closes; one answered after such a change (taken, refused or
// without a reply) is not said there.
TEST_F(HomePanelsScreensTest, ASickNoteIsSentAndToldOnlyAtTheSchoolItsFormWasOpenedAt) {
    backend.reply("SAMS_getAbsentReasonsDropdown", refused("No SA-SAMS"));
    const auto late = [](Json body, int delayMs) {
        StandInReply r = StandInReply::json(std::move(body));
        r.delayMs = delayMs;
        return r;
    };
    const struct {
        const char *what;
        bool whileOut;
        StandInReply reply;
    } cases[] = {
        {"switched while open", false, StandInReply::json(ok())},
        {"taken", true, StandInReply::json(ok())},
        {"refused", true, StandInReply::json(Json{{"success", false}})},
        {"no reply", true, late(ok(), 3000)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
        showSickNoteDialog(7001);
        QPointer<AbsenceReportForm> form;
        ASSERT_TRUE(testutil::waitUntil([&form] {
            QWidget *t = Navigator::instance().topWidget();
            form = t ? t->findChild<AbsenceReportForm *>() : nullptr;
            return form && form->report()->reasonsLoaded();
        }));
        backend.replySequence("addDailyActivity", {c.reply});
        // An answer is held until the other school is chosen, however slow the machine; the one
        // with no reply meets a limit well past the switch, and its reply comes later still.
        if (c.reply.delayMs) {
            replyLimitUntilSent("addDailyActivity", 1500);
        } else {
            backend.hold("addDailyActivity");
        }
        const int sent = backend.count("addDailyActivity");
        if (!c.whileOut)
            signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        toaster.shown.clear();
        home_panels_screens_test_detail::button(form, "absenceSubmit")->click();
        if (c.whileOut) {
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addDailyActivity") == sent + 1; }));
            signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        }
        backend.release("addDailyActivity");
        EXPECT_TRUE(testutil::waitUntil([&form] { return !form || !form->isVisible(); }));
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(backend.count("addDailyActivity"), sent + (c.whileOut ? 1 : 0));
        EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join("|").toStdString();
        if (form)
            Navigator::instance().back();
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    }
}

// A child whose stored learner id is not a number: the items that open the child's report card or
// its bus by id open nothing (they showed learner 0's), as the other id items do.
TEST_F(HomePanelsScreensTest, ReportCardAndBusItemsNeedTheChildsLearnerId) {
    Json j = parentJson();
    j["LIDs"] = "7001,70O2";
    parents->parentRecord.set(ParentsDetailsModel::fromJson(j));
    ParentsPanel *panel = openParents();
    panel->selectChild(1);
    itemsByIdOpenNothing(panel->panelItems(), [panel](int at) { panel->tapItem(at); });
}

// The learner's own record with an id that is not a number: the report card and bus items open
// nothing for learner 0 and say why, as the parent's do.
TEST_F(HomePanelsScreensTest, TheLearnersReportCardAndBusItemsNeedAValidId) {
    LearnersPanel *panel = openLearnersPanel();
    Di::find<UserController>().learnerRecord.set(LearnersModal::fromJson(
        Json{{"ID", "70O3"}, {"Name", "Zoe"}, {"FullName", "Zoe Steyn"}, {"Toelatingsnommer", "SPS7003"}}));
    itemsByIdOpenNothing(HomePanelItems::learnersItems(), [panel](int at) { panel->tapItem(at); });
}

// An unlink kept offline has not happened yet: the parent is told it will be sent once back
// online, never that the child was removed, and the child stays on the strip meanwhile.
TEST_F(HomePanelsScreensTest, AnUnlinkKeptOfflineIsNotCalledRemoved) {
    ParentsPanel *panel = openParents();
    RecordingOfflineQueue queue;
    setOnline(false);
    toaster.shown.clear();
    backend.clearRequests();
    fireAndForget(panel->deleteLearner(1), "delete");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().topWidget() &&
                                               Navigator::instance().topWidget()->accessibleName() == "Remove Learner"; }));
    home_panels_screens_test_detail::button(Navigator::instance().topWidget(), "parentsTextDialogAction1")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !toastTexts().isEmpty(); }));
    EXPECT_EQ(toastTexts().last(), "Saved offline: Ben Botha will be removed from your account once you are back online.")
        << toastTexts().join("|").toStdString();
    for (const QString &t : toastTexts())
        EXPECT_FALSE(t.startsWith("Learner Removed")) << t.toStdString();
    EXPECT_EQ(queue.endpoints, QStringList{"removeLearnerFromParent"});
    EXPECT_EQ(backend.count("removeLearnerFromParent"), 0);
    EXPECT_EQ(panel->childCards().size(), 2);
    setOnline(true);
}

// A replaced photo goes out upright and at most 1024 pixels a side, from the gallery as from the
// camera; the size limit still applies to the picture as picked.
TEST_F(HomePanelsScreensTest, AReplacedPhotoIsSentReducedFromEitherSource) {
    using home_panels_screens_test_detail::OnePicture;
    ParentsPanel *panel = openParents();
    ASSERT_TRUE(panel);
    backend.reply("UPLOAD_IMAGE", ok(Json{{"filename", "2024015.jpg"}}));
    const struct {
        const char *source;
        QSize picked, sent;
    } cases[] = {{"pictureFromGallery", {3000, 2000}, {1024, 682}},
                 {"pictureFromCamera", {1920, 1080}, {1024, 576}},
                 {"pictureFromGallery", {800, 600}, {800, 600}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        const auto picture = std::make_shared<OnePicture>(testutil::pictureBytes(Qt::darkBlue, c.picked));
        Plugins::registerPlugin<IFilePicker>(picture);
        Plugins::registerPlugin<ICamera>(picture);
        const int before = backend.count("UPLOAD_IMAGE");
        fireAndForget(panel->replacePhoto(0), "replace photo");
        ASSERT_TRUE(testutil::waitUntil([&] { return home_panels_screens_test_detail::button(Navigator::instance().topWidget(), c.source); }));
        home_panels_screens_test_detail::button(Navigator::instance().topWidget(), c.source)->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("UPLOAD_IMAGE") == before + 1; }));
        const QImage image = QImage::fromData(QByteArray::fromBase64(sent("UPLOAD_IMAGE", "imageBytes").toLatin1()));
        EXPECT_EQ(image.size(), c.sent);
        EXPECT_EQ(sent("UPLOAD_IMAGE", "userSpesificID"), "2024015");
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    }
}

// The sick note's picture: a camera photo is held (and sent) reduced to 1024 pixels a side; a
// file from the gallery is held and sent exactly as it was picked.
TEST_F(HomePanelsScreensTest, ASickNotesCameraPhotoIsHeldReducedAndAGalleryFileAsPicked) {
    using home_panels_screens_test_detail::OnePicture;
    backend.reply("SAMS_getAbsentReasonsDropdown", refused("No SA-SAMS"));
    const struct {
        const char *source;
        QSize picked, held;
        bool asPicked;
    } cases[] = {{"pictureFromCamera", {3000, 2000}, {1024, 682}, false},
                 {"pictureFromCamera", {1500, 2250}, {682, 1024}, false},
                 {"pictureFromGallery", {3000, 2000}, {3000, 2000}, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " " << c.picked.width() << "x" << c.picked.height());
        const QByteArray bytes = testutil::pictureBytes(Qt::darkBlue, c.picked);
        const auto picture = std::make_shared<OnePicture>(bytes);
        Plugins::registerPlugin<IFilePicker>(picture);
        Plugins::registerPlugin<ICamera>(picture);
        AbsenceReportForm form(7001);
        ASSERT_TRUE(testutil::waitUntil([&form] { return form.report()->reasonsLoaded(); }));
        fireAndForget(form.attachPicture(), "sick note picture");
        ASSERT_TRUE(testutil::waitUntil([&] { return home_panels_screens_test_detail::button(Navigator::instance().topWidget(), c.source); }));
        home_panels_screens_test_detail::button(Navigator::instance().topWidget(), c.source)->click();
        ASSERT_TRUE(testutil::waitUntil([&form] { return form.report()->hasAttachment(); }));
        const QByteArray held = form.report()->attachment();
        EXPECT_EQ(QImage::fromData(held).size(), c.held);
        EXPECT_EQ(held == bytes, c.asPicked);
        const Json map = form.report()->requestMap(Clock::now());
        EXPECT_EQ(QImage::fromData(QByteArray::fromBase64(map["sickNoteImage"].get<QString>().toLatin1())).size(), c.held);
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    }
}

// The parent's and the learner's panels and the dialogs they open, as a screen reader and the
// keyboard meet them (the page tour sees a staff member's home only).
TEST_F(HomePanelsScreensTest, ThePanelsAndTheirDialogsReadWell) {
    KitAccessibility::ensureInstalled();
    // Texts read at 4.5:1 or better, but for the countdown's time (48 px bold, in the blue of its box).
    const auto audit = [this](QWidget *w) {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QStringList problems = testutil::accessibilityProblems(w);
        if (w->objectName() != QLatin1String("pickupCountdownDialog"))
            problems += testutil::faintTexts(&host, w);
        return problems.join("\n").toStdString();
    };
    const auto waitTop = [](const char *name) {
        return testutil::waitUntil([name] { return Navigator::instance().topWidget() &&
                                                   Navigator::instance().topWidget()->objectName() == QLatin1String(name); });
    };
    ParentsPanel *panel = openParents();
    EXPECT_EQ(audit(panel), "");
    panel->showLearnerOptionsDialog(0);
    ASSERT_TRUE(waitTop("learnerOptions"));
    EXPECT_EQ(audit(Navigator::instance().topWidget()), "") << "options";
    Navigator::instance().back();
    GoingHomeView::showGoingHomeQRCode(GoingHomeLearner{"Anna Botha", 7001}, "4001");
    ASSERT_TRUE(waitTop("goingHomeQrDialog"));
    EXPECT_EQ(audit(Navigator::instance().topWidget()), "") << "code";
    Navigator::instance().back();
    panel->runOption("Authorize Alternate Pickup", 0);
    ASSERT_TRUE(waitTop("createAlternateAuthDialog"));
    EXPECT_EQ(audit(Navigator::instance().topWidget()), "") << "alternate pickup";
    Navigator::instance().back();
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    LearnerPickupCountdownDialog::show("Anna Botha");
    ASSERT_TRUE(waitTop("pickupCountdownDialog"));
    EXPECT_EQ(audit(Navigator::instance().topWidget()), "") << "countdown";
    home_panels_screens_test_detail::button(Navigator::instance().topWidget(), "pickupClose")->click();
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));

    LearnersPanel *learners = openLearnersPanel();
    ASSERT_TRUE(testutil::waitUntil([learners] { return learners->grid()->tiles().size() == 18; }));
    EXPECT_EQ(audit(learners), "") << "learners";
    learners->showCodeDialog();
    ASSERT_TRUE(waitTop("learnerCodeDialog"));
    EXPECT_EQ(audit(Navigator::instance().topWidget()), "") << "learner code";
    Navigator::instance().back();
}

// The Calendar page's white background is its own: set on everything inside, it reached the
// calendar's scroll bar, whose handle then drew white on white.
TEST_F(HomePanelsScreensTest, TheCalendarPagesScrollBarShowsItsHandle) {
    CalendarPage page;
    page.resize(800, 600);
    page.show();
    QScrollBar *scroll = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        scroll = page.findChild<QScrollBar *>(QStringLiteral("calendarScroll"));
        return scroll && scroll->isVisible() && scroll->maximum() > 0;
    }));
    QStyleOptionSlider opt;
    opt.initFrom(scroll);
    opt.orientation = scroll->orientation();
    opt.minimum = scroll->minimum();
    opt.maximum = scroll->maximum();
    opt.sliderPosition = opt.sliderValue = scroll->value();
    opt.pageStep = scroll->pageStep();
    opt.singleStep = scroll->singleStep();
    const QRect handle = scroll->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, scroll);
    const QRect groove = scroll->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarGroove, scroll);
    ASSERT_FALSE(handle.isEmpty());
    const QImage img = scroll->grab().toImage();
    const qreal dpr = img.devicePixelRatio();
    // A point of the groove away from the handle, and the handle's middle.
    const QPoint free = handle.top() - groove.top() > groove.bottom() - handle.bottom() ? QPoint(handle.center().x(), (groove.top() + handle.top()) / 2)
                                                                                        : QPoint(handle.center().x(), (handle.bottom() + groove.bottom()) / 2);
    EXPECT_NE(img.pixelColor(handle.center() * dpr), img.pixelColor(free * dpr));
}

// A child's name of one word longer than a dialog's line (a name and surname run together) was cut
// at the edge of the dialogs that name the child (its options, its profile, its removal), its end
// lost. The word is broken where the line ends and shown whole.
TEST_F(HomePanelsScreensTest, AChildsLongNameIsWholeInItsDialogs) {
    const QString name = QStringLiteral("Anna") + QString(120, QChar('b'));
    Json record = parentJson();
    record["learnerNames"] = (name + ",Ben Botha").toStdString();
    parents->parentRecord.set(ParentsDetailsModel::fromJson(record));
    ParentsPanel *panel = openParents();
    const struct {
        std::function<void()> open;
        QString dialog;
    } cases[] = {
        {[panel] { panel->showLearnerOptionsDialog(0); }, "Options for " + name},
        {[panel] { panel->runOption("View Profile", 0); }, "Learner Profile: " + name},
        {[panel] { fireAndForget(panel->deleteLearner(0), "delete"); }, "Remove Learner"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dialog.toStdString());
        c.open();
        ASSERT_TRUE(testutil::waitUntil([&c] { return Navigator::instance().topWidget() &&
                                                      Navigator::instance().topWidget()->accessibleName() == c.dialog; }));
        QWidget *dialog = Navigator::instance().topWidget();
        ASSERT_TRUE(testutil::waitForAnswers()); // what the dialog reads, and its layout
        int naming = 0;
        for (QLabel *l : dialog->findChildren<QLabel *>()) {
            if (!l->isVisible() || !l->text().contains(name))
                continue;
            ++naming;
            EXPECT_LE(l->minimumSizeHint().width(), l->width()) << l->text().toStdString(); // else its word is cut at its edge
            EXPECT_LE(l->mapTo(dialog, QPoint(l->width(), 0)).x(), dialog->width()) << l->text().toStdString();
            EXPECT_GE(l->height(), l->heightForWidth(l->width())) << l->text().toStdString();
        }
        EXPECT_GE(naming, 1);
        EXPECT_EQ(testutil::cutTexts(dialog).join("\n").toStdString(), "");
        Navigator::instance().back();
        testutil::waitUntil([&c] { return !Navigator::instance().topWidget() ||
                                          Navigator::instance().topWidget()->accessibleName() != c.dialog; });
    }
}

// The parents panel's forms ask before Escape, a click outside or the header's close throws away
// what was typed ("Keep Editing" goes back to it, "Discard Changes" closes); untouched, they go at
// once.
TEST_F(HomePanelsScreensTest, TheParentsFormsAskBeforeTypedInputIsDismissed) {
    backend.reply("SAMS_getAbsentReasonsDropdown", refused("No SA-SAMS"));
    ParentsPanel *panel = openParents();
    struct Case {
        const char *what;
        std::function<QWidget *()> open; // the form, once shown
        std::function<void(QWidget *)> type;
    };
    const std::vector<Case> cases{
        {"sick note",
         [] {
             showSickNoteDialog(7001);
             AbsenceReportForm *form = nullptr;
             testutil::waitUntil([&form] {
                 QWidget *t = Navigator::instance().topWidget();
                 form = t ? t->findChild<AbsenceReportForm *>() : nullptr;
                 return form && form->report()->reasonsLoaded();
             });
             return static_cast<QWidget *>(form);
         },
         [](QWidget *form) { QTest::keyClicks(static_cast<AbsenceReportForm *>(form)->note(), "Fever since Sunday"); }},
        {"alternate pickup",
         [panel] {
             fireAndForget(panel->showAlternatePickupDialog(1), "alternate");
             testutil::waitUntil([] { return qobject_cast<CreateAlternateAuthDialog *>(Navigator::instance().topWidget()) != nullptr; });
             return Navigator::instance().topWidget();
         },
         [](QWidget *d) { QTest::keyClicks(static_cast<CreateAlternateAuthDialog *>(d)->field("alternateName"), "Sarah Nkosi"); }},
    };
    const auto question = []() -> KButtonRows * {
        QWidget *top = Navigator::instance().topWidget();
        return top ? top->findChild<KButtonRows *>("discardChangesButtons") : nullptr;
    };
    const auto frameOf = [](QWidget *w) {
        while (w && !w->inherits("OverlayFrame"))
            w = w->parentWidget();
        return w;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QPointer<QWidget> form = c.open();
        ASSERT_TRUE(form);
        QTest::keyClick(form, Qt::Key_Escape);
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); })) << "an untouched form goes at once";
        form = c.open();
        ASSERT_TRUE(form);
        c.type(form);
        const std::vector<std::function<void()>> dismissals{
            [&] { QTest::keyClick(form, Qt::Key_Escape); },
            [&] { QTest::mouseClick(frameOf(form), Qt::LeftButton, {}, QPoint(3, 3)); },
            [&] { frameOf(form)->findChild<QPushButton *>("itemDialogClose")->click(); },
        };
        for (size_t i = 0; i < dismissals.size(); ++i) {
            SCOPED_TRACE(i);
            dismissals[i]();
            // The question comes at once, or not at all where a click outside does not close the form.
            const bool asked = testutil::waitUntil([&] { return question() != nullptr; }, i == 1 ? 300 : 5000);
            if (i == 1 && !asked)
                continue;
            ASSERT_TRUE(asked) << "the typed input went unasked";
            question()->leftButton()->handleTap(); // Keep Editing
            ASSERT_TRUE(testutil::waitUntil([&] { return question() == nullptr; }));
            ASSERT_TRUE(form);
            EXPECT_FALSE(question());
            EXPECT_TRUE(Navigator::instance().topWidget() == form || Navigator::instance().topWidget()->isAncestorOf(form));
        }
        QTest::keyClick(form, Qt::Key_Escape);
        ASSERT_TRUE(testutil::waitUntil([&] { return question() != nullptr; }));
        question()->rightButton()->handleTap(); // Discard Changes
        EXPECT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    }
}

// The bar turning while a child's attendance was read had no name: a screen reader met an unnamed
// element where the days go. It is read as "Loading…" and goes once the answer is in.
TEST_F(HomePanelsScreensTest, TheAttendanceSpinnerIsSaidAsLoading) {
    backend.reply("getLearnerRollCall", Json{{"success", true}, {"data", Json::array({Json{{"Date", "2024-03-02"}, {"SourceTable", "rollcall"}}})}});
    backend.hold("getLearnerRollCall"); // answered once the spinner has been read
    AttendancePage page("7001", "Zoe");
    ASSERT_TRUE(testutil::waitUntil([&] { return page.findChild<QWidget *>("attendanceSpinner"); }));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(page.findChild<QWidget *>("attendanceSpinner"))->text(QAccessible::Name),
              QStringLiteral("Loading…"));
    backend.release("getLearnerRollCall");
    EXPECT_TRUE(testutil::waitUntil([&] { return page.content()->state() != AttendanceContent::State::Loading; }));
}
