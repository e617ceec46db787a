/*
 * Shows one learner's information screen: a card for the selected learner, chips of recent actions
 * and a grid of items whose contents depend on the user's role at the school. State is shared
 * through notifiers: ClassController holds the learner, MiscellaneousController the menu items and
 * the selected index, and a change of any of them builds the grid again. A tile or chip sets the
 * selected index, and onChildChange reads it back, checks the learner's id and opens a page or a
 * dialog. While an item dialog is open the grid shows a spinner, which setBusy must lift again on
 * every path. A long press on the card opens a second set of actions, namely the going home code
 * and medical aid for a parent, and the profile and medical aid details for staff.
 */
#include "learner_info.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "controllers/channels/channel_controller.h"
#include "controllers/home/home_panel_items.h"
#include "controllers/home/menu_access.h"
#include "controllers/home/miscellaneous_controller.h"
#include "controllers/home/parent_child_options.h"
#include "controllers/identity/parents_controller.h"
#include "controllers/learners/class_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "core/toaster.h"
#include "models/home/going_home_codes.h"
#include "routes/page_registry.h"
#include "ui/navigator.h"
#include "utils/top_snack_bar.h"
#include "utils/type_util.h"
#include "views/home/panels/absence_report_form.h"
#include "views/home/panels/going_home_view.h"
#include "views/home/panels/home_panel_ui.h"
#include "views/home/panels/medical_aid_dialog.h"
#include "views/home/panels/panel_dialog_box.h"
#include "views/home/panels/panel_item_views.h"
#include "views/home/panels/teachers_panel.h"
#include "views/home/recent_actions_widget.h"
#include "views/learners/time_table_page.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/builders/k_network_fade_image.h"
#include "widgets/buttons/k_button.h"
#include "widgets/cards/k_card_name.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/kit_env.h"
#include "widgets/qr/k_qr_code.h"
#include "widgets/safe_image.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/layout_reset.h"
#include "widgets/utils/grid_arrows.h"

namespace learner_info_detail {
// Registered during static initialisation. The route context is ignored, since the screen takes
// its learner from ClassController and not from route arguments.
const PageRegistry::Add page(QStringLiteral("/LearnerInfo"), [](const RouteCtx &) { return new LearnerInfo(); });

// Read afresh at each call, so callers see the learner selected now. Without a controller the
// result is a default model, which learnerId and the id checks then have to deal with.
LearnersModal learner() {
    auto *c = Di::tryFind<ClassController>();
    return c ? c->selectedLearner.get() : LearnersModal{};
}
ChannelsModel school() {
    auto *c = Di::tryFind<ChannelController>();
    return c ? c->selectedChannel.get() : ChannelsModel{};
}
// Puts the controller in place on first use, so that the reference is valid even when no other
// screen has made one.
MiscellaneousController &misc() {
    if (auto *m = Di::tryFind<MiscellaneousController>())
        return *m;
    return Di::put<MiscellaneousController>();
}
// The three texts are UTF-8 and in a fixed order: English, Afrikaans, Zulu.
QString loc(const char *en, const char *af, const char *zu) {
    return KitEnv::localized(QString::fromUtf8(en), QString::fromUtf8(af), QString::fromUtf8(zu));
}
// How an item's tile is drawn: the name of its icon, and the icon and background colours as
// 0xAARRGGBB.
struct Look {
    const char *icon;
    QRgb colour, background;
};
Look look(ItemType t) {
    switch (t) {
    case ItemType::BooksOut: return {"book", 0xff6d4c41, 0xffefebe9};
    case ItemType::DailyActivities: return {"calendar_today", 0xff00acc1, 0xffe0f7fa};
    case ItemType::TimeTable: return {"schedule", 0xff43a047, 0xffe8f5e9};
    case ItemType::LearnerNotes: return {"note", 0xff00897b, 0xffe0f2f1};
    case ItemType::Merits: return {"star", 0xffffa000, 0xfffff8e1};
    case ItemType::SportTimeTable: return {"sports", 0xfffb8c00, 0xfffff3e0};
    case ItemType::Marks: return {"grade", 0xff8e24aa, 0xfff3e5f5};
    case ItemType::Raport: return {"assignment", 0xff3949ab, 0xffe8eaf6};
    case ItemType::KoshuisEtes: return {"restaurant", 0xffe53935, 0xffffebee};
    case ItemType::GoingHome: return {"home", 0xff43a047, 0xffe8f5e9};
    case ItemType::Absent: return {"person_off", 0xff757575, 0xfffafafa};
    case ItemType::Attendance: return {"circle", 0xffd81b60, 0xfffce4ec};
    // The first tile of every role: a plain grey dot read as an icon gone missing.
    case ItemType::Classes: return {"class", 0xff00897b, 0xffe0f2f1};
    // Also the look of an item whose name is not recognised: rebuildGrid turns that into Calendar,
    // which has no case here.
    default: return {"circle", 0xff757575, 0xfffafafa};
    }
}
// The items whose page or view is the selected learner's own (the rest take no learner, or check it themselves).
bool readsLearner(ItemType t) {
    switch (t) {
    case ItemType::Marks:
    case ItemType::Raport:
    case ItemType::TimeTable:
    case ItemType::Merits:
    case ItemType::Classes:
    case ItemType::LearnerNotes:
    case ItemType::BooksOut:
    case ItemType::DailyActivities: return true;
    default: return false;
    }
}
// Builds the frame of the small dialogs with only the title in it; the caller adds the rest.
// Callers cast the layout to QVBoxLayout without a check, and showMedicalAidInfo finds the title
// by its object name, so neither may change here alone.
QWidget *dialogBox(const QString &title) {
    auto *box = new PanelDialogBox;
    box->setObjectName(QStringLiteral("learnerInfoDialog"));
    box->setAccessibleName(title);
    box->setFixedWidth(400);
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(20, 20, 20, 12);
    QLabel *t = KitText::plainLabel(title, box);
    t->setObjectName(QStringLiteral("dialogTitle"));
    t->setWordWrap(true);
    t->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
    l->addWidget(t);
    return box;
}
void closeIfTop(QWidget *box) { Navigator::instance().backFrom(box); }
// Does not wait for the dialog to close; what follows a choice has to run from the buttons' own
// callbacks. The name serves both the dialog and the label of the detached task.
void showBox(QWidget *box, const QString &name) {
    DialogOptions o;
    o.name = name;
    fireAndForget(Navigator::instance().showDialog(box, o), name);
}
} // namespace learner_info_detail

// The limits belong to the smaller count: a width of 600 gives 3 columns and 601 gives 4, 800
// still gives 4 and 801 gives 5.
int LearnerInfo::columnsFor(int width) { return width > 800 ? 5 : width > 600 ? 4 : 3; }

// Each pair is the item's fixed name and then its label. The name is what lookups, recent actions
// and keyboard focus go by, so a label may be translated freely without breaking them.
QList<QPair<QString, QString>> LearnerInfo::itemsForRole(const QString &role) {
    using namespace learner_info_detail;
    auto item = [](ItemType t, const QString &label) { return QPair<QString, QString>{PanelItemType::name(t), label}; };
    const QString report = loc("Report", "Verslag", "Umbiko");
    const QString timetable = loc("Timetable", "Rooster", "Isikhathi Sokufunda");
    // A user may hold several roles at the school: staff among them (a teacher who is also a
    // parent there, "3,2") see the staff items, which hold the parent's.
    const QStringList roles = HomeTabs::rolesOf(role);
    const bool staff = roles.contains(QStringLiteral("1")) || roles.contains(QStringLiteral("2"));
    // A parent who is not staff gets 8 items, without sport, going home and absence. Going home is
    // reached through the long press on the card instead.
    if (!staff && roles.contains(QStringLiteral("3")))
        return {item(ItemType::Classes, QStringLiteral("Classes")), item(ItemType::Marks, QStringLiteral("Marks")),
                item(ItemType::Raport, report), item(ItemType::TimeTable, timetable),
                item(ItemType::DailyActivities, QStringLiteral("Daily Activities")), item(ItemType::LearnerNotes, QStringLiteral("Notes")),
                item(ItemType::Merits, QStringLiteral("Merits")), item(ItemType::BooksOut, QStringLiteral("Books Out"))};
    if (staff)
        return {item(ItemType::Classes, QStringLiteral("Classes")),
                item(ItemType::Marks, QStringLiteral("Marks")),
                item(ItemType::Raport, report),
                item(ItemType::TimeTable, timetable),
                item(ItemType::SportTimeTable, loc("Sport Timetable", "Sportrooster", "Isikhathi Sezemidlalo")),
                item(ItemType::DailyActivities, QStringLiteral("Daily Activities")),
                item(ItemType::LearnerNotes, QStringLiteral("Notes")),
                item(ItemType::Merits, QStringLiteral("Merits")),
                item(ItemType::BooksOut, QStringLiteral("Books Out")),
                item(ItemType::GoingHome, loc("Going Home", "Gaan Huis Toe", "Ukuya Ekhaya")),
                item(ItemType::Absent, loc("Absent", "Afwesig", "Akekho"))};
    // A role that is neither staff nor parent has no items, and rebuildGrid then shows its message
    // in place of tiles.
    return {};
}

LearnerInfo::LearnerInfo(QWidget *parent) : QWidget(parent) {
    using namespace learner_info_detail;
    setObjectName(QStringLiteral("learnerInfo"));
    // The parent's options for a parent; staff with a child at the school have the staff ones.
    const QStringList roles = HomeTabs::rolesOf(school().roleId);
    // The same rule as in itemsForRole, but settled once at construction. It decides which options
    // a long press on the card offers.
    m_parent = roles.contains(QStringLiteral("3")) && !roles.contains(QStringLiteral("1")) && !roles.contains(QStringLiteral("2"));
    misc();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget;
    auto *l = new QVBoxLayout(body);
    l->setContentsMargins(16, 16, 16, 16);
    m_cardSlot = new QVBoxLayout;
    l->addLayout(m_cardSlot);
    QPointer<LearnerInfo> self(this);
    auto *recent = new RecentActionsWidget(QStringLiteral("learner"), [self](const RecentActionModel &a) {
        if (self)
            self->onRecentActionTap(a);
    }, body);
    // Only chips of the items this screen offers (a learner's own panel records others, Going
    // Home or Chat Messages): one it does not have would open nothing.
    recent->setOffered([](const RecentActionModel &a) {
        // A chip's iconName is compared with the item's name, the first of the pair, and not with
        // the label the user reads.
        for (const QPair<QString, QString> &item : learner_info_detail::misc().menuItems.get())
            if (item.first == a.iconName)
                return true;
        return false;
    });
    l->addWidget(recent);
    m_gridBox = new QWidget(body);
    m_grid = new QGridLayout(m_gridBox);
    // Both are passed as functions because rebuildGrid replaces the tiles and may change the
    // column count; a copy taken here would soon point to old tiles.
    GridArrows::install(m_gridBox, [this] { return QList<QWidget *>(m_tiles.cbegin(), m_tiles.cend()); }, [this] { return m_columns; });
    m_grid->setSpacing(16);
    l->addWidget(m_gridBox);
    CustomAppBarOptions o;
    o.children = QList<QWidget *>{body};
    outer->addWidget(new CustomAppBar(QStringLiteral("Learner Information"), std::move(o), this));

    // The first build uses whatever the shared controller already holds; the role's own items
    // follow from the deferred call below.
    rebuildCard();
    rebuildGrid();
    // The same screen object stays in use when another learner is selected, so the card and the
    // grid both have to be built again for the new one.
    if (auto *c = Di::tryFind<ClassController>())
        connect(&c->selectedLearner, &Notifier::changed, this, [this] {
            rebuildCard();
            rebuildGrid();
        });
    MiscellaneousController &m = misc();
    connect(&m.menuItems, &Notifier::changed, this, &LearnerInfo::rebuildGrid);
    // The chips are filtered by the menu items, so a new menu can make a chip appear or drop out.
    connect(&m.menuItems, &Notifier::changed, recent, [recent] { recent->refresh(); });
    connect(&m.selectedMenuItem, &Notifier::changed, this, &LearnerInfo::rebuildGrid);
    // Put off until the constructor has returned, because setting the menu notifies its listeners,
    // and they rebuild widgets. The going home reasons are filled here too, so they are empty
    // until this has run.
    Clock::singleShot(0, this, [self] {
        if (!self)
            return;
        self->initializeMenuItems();
        self->initializeGoingHomeOptions();
    });
}

// "0" stands for no learner. It still parses as a number, so code that must have a real learner
// tests the raw id with wholeNumber instead of calling this.
QString LearnerInfo::learnerId() const {
    const QString id = learner_info_detail::learner().id;
    return id.isEmpty() ? QStringLiteral("0") : id;
}

// Setting the list notifies the grid and the chips, so no rebuild is called here. After a failure
// the list is emptied, and the screen shows that there are no items rather than those of an
// earlier role.
void LearnerInfo::initializeMenuItems() {
    try {
        learner_info_detail::misc().menuItems.set(itemsForRole(learner_info_detail::school().roleId));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error initializing menu items: ") + QString::fromUtf8(e.what()));
        learner_info_detail::misc().menuItems.set({});
    }
}

void LearnerInfo::initializeGoingHomeOptions() {
    using learner_info_detail::loc;
    m_reasons = {loc("Going Home", "Gaan Huis Toe", "Ukuya Ekhaya"), loc("Doctor", "Dokter", "Udokotela"),
                 loc("Private", "Privaat", "Okwangasese"), loc("Coming Back", "Kom Terug", "Ukubuya")};
    // The first reason is the drop-down's starting value until the user picks another, which
    // chooseGoingHomeReason then stores here.
    m_reason = m_reasons.first();
}

// Each true needs a later false: while m_busy is set the grid holds only the spinner, and no tile
// can be tapped.
void LearnerInfo::setBusy(bool on) {
    m_busy = on;
    rebuildGrid();
}

void LearnerInfo::rebuildCard() {
    using namespace learner_info_detail;
    // deleteLater and not delete, so that a handler of the old card that is still running can
    // finish before the card goes.
    if (m_card)
        m_card->deleteLater();
    const LearnersModal me = learner();
    QPointer<LearnerInfo> self(this);
    const QString number = me.toelatingsnommer;
    const QString name = me.fullName.isEmpty() ? QStringLiteral("N/A") : me.fullName;
    const auto options = [self] {
        if (self)
            self->showLearnerOptionsDialog();
    };
    // The text shown and the number for the photo are passed apart: with no admission number the
    // card reads "N/A", while the photo lookup gets the empty number and loads none.
    KCardName *card = HomePanelUi::learnerCard(QColor::fromRgba(0xfff2f2f2), name, number.isEmpty() ? QStringLiteral("N/A") : number,
                                               number, options, this);
    card->setObjectName(QStringLiteral("learnerInfoCard"));
    card->setAccessibleName(name);
    card->setToolTip(QStringLiteral("Press and hold, or Shift+Enter, for the learner's options"));
    m_card = card;
    m_cardSlot->addWidget(card, 0, Qt::AlignHCenter);
}

// Builds one of three contents from scratch: the spinner while busy, a message when the menu is
// empty, or the tiles. It is called from many places and reads all its state anew, so calling it
// once too often does no more than repeat the work.
void LearnerInfo::rebuildGrid() {
    // A tile pressed is built again (its selection, the busy spinner, the grid after its dialog):
    // the keyboard goes to its new self.
    m_keyboard.note();
    LayoutReset::clear(m_grid);
    // Emptied together with the layout, since the arrow keys' function hands out these pointers
    // and must not return tiles that have been cleared away.
    m_tiles.clear();
    if (m_busy) {
        auto *spinner = new QProgressBar(m_gridBox);
        spinner->setObjectName(QStringLiteral("learnerInfoSpinner"));
        spinner->setAccessibleName(QStringLiteral("Loading…"));
        spinner->setRange(0, 0);
        spinner->setMaximumWidth(200);
        m_grid->addWidget(spinner, 0, 0, Qt::AlignCenter);
        return;
    }
    const MiscellaneousController &m = learner_info_detail::misc();
    const QList<QPair<QString, QString>> items = m.menuItems.get();
    if (items.isEmpty()) {
        auto *none = new QLabel(QStringLiteral("No menu items available"), m_gridBox);
        none->setObjectName(QStringLiteral("noMenuItems"));
        none->setAlignment(Qt::AlignCenter);
        m_grid->addWidget(none, 0, 0, Qt::AlignCenter);
        return;
    }
    // The width can still be 0 before the first layout; 800 is then assumed, which gives 4
    // columns.
    const int w = width() > 0 ? width() : 800;
    m_columns = columnsFor(w);
    // The division is in whole numbers and comes first. A width of 400 gives 3 columns, 400 / 3 =
    // 133, and 133 * 0.45 cut to 59. A width of 300 gives 45, raised to 48, and one of 800 gives
    // 90, lowered to 70.
    const int tileSize = std::clamp(int(w / m_columns * 0.45), 48, 70);
    QPointer<LearnerInfo> self(this);
    for (int i = 0; i < items.size(); ++i) {
        const std::optional<ItemType> type = PanelItemType::fromName(items[i].first);
        const learner_info_detail::Look look = learner_info_detail::look(type.value_or(ItemType::Calendar));
        // The tap carries the position in the list, not the tile, because the tile itself is
        // replaced when the selection changes. onChildChange checks the position against the list
        // as it is then.
        TeacherMenuItem item{items[i].second, QString::fromLatin1(look.icon), look.colour, look.background, items[i].first,
                             [self, i] {
                                 if (self)
                                     self->tapItem(i);
                             }};
        auto *tile = new TeacherMenuTile(item, tileSize, m_gridBox);
        tile->setObjectName(QStringLiteral("learnerInfoTile"));
        // This screen's labels are 12 in a window wider than 800 and 11 otherwise; its icons 45 %
        // of the tile, between 20 and 32.
        tile->setTextSizes(w > 800 ? 12 : 11, std::clamp(int(tileSize * 0.45), 20, 32));
        // The item's name marks the tile, so that the keyboard can find the same item among the
        // new tiles.
        tile->setProperty(KeyboardKeeper::kKey, items[i].first);
        tile->setSelected(i == m.selectedMenuItem.get());
        // Filled row by row: with 4 columns, item 5 goes to row 1, column 1.
        m_grid->addWidget(tile, i / m_columns, i % m_columns);
        tile->show(); // now rather than by the layout's queued show: a hidden tile would not take the keyboard
        m_tiles.append(tile);
    }
    // Only reached once there are tiles; the spinner and the empty message return earlier, as they
    // have nothing to take the keyboard back.
    m_keyboard.restore();
}

void LearnerInfo::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // Going from 610 to 790 keeps 4 columns and builds nothing, while going on to 801 needs 5 and
    // builds the grid again. This spares a rebuild at each step of a drag.
    if (columnsFor(e->size().width()) != m_columns)
        rebuildGrid();
}

// The one way in for tiles and recent chips. The index has to be set first, because onChildChange
// takes no argument and reads it from the controller.
void LearnerInfo::tapItem(int index) {
    learner_info_detail::misc().selectedMenuItem.set(index);
    onChildChange();
}

// Opens the selected item in a fixed order: bounds, learner id, busy, tracking, then the page or
// dialog. Pages lift the busy state before they are pushed; dialogs leave it to showItemDialog,
// which lifts it when they close.
void LearnerInfo::onChildChange() {
    using namespace learner_info_detail;
    MiscellaneousController &m = misc();
    const int index = m.selectedMenuItem.get();
    const QList<QPair<QString, QString>> items = m.menuItems.get();
    // The index is -1 when nothing is selected, and it may lie beyond a menu that has since become
    // shorter.
    if (index < 0 || index >= items.size())
        return;
    const QPair<QString, QString> item = items[index];
    const std::optional<ItemType> type = PanelItemType::fromName(item.first);
    // The learner's pages and views read it by id: without a valid one (none chosen, an id that is
    // not a number) they would show learner "0" as having no classes, books, notes or marks.
    const std::optional<qint64> validId = ParentChildOptions::wholeNumber(learner().id);
    if (readsLearner(type.value_or(ItemType::Calendar)) && (!validId || *validId <= 0)) {
        // The selection is cleared so that the refused tile does not stay highlighted.
        m.selectedMenuItem.set(-1);
        HomePanelUi::snackError(QStringLiteral("Error"), QStringLiteral("This learner's record has no valid learner id."));
        return;
    }
    setBusy(true);
    const QString lid = learnerId();
    // The id is kept in two forms, a number for the views and the report card and text for the
    // other pages. Keep each call's form when changing its arguments.
    const qint64 id = TypeUtil::parseInt(Json(lid)).value_or(0);
    if (type) {
        // Recording the recent action is secondary: if it throws, the error is logged and the item
        // still opens.
        try {
            HomePanelItems::track(QStringLiteral("learner"), *type, item.second);
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("Error tracking action: ") + QString::fromUtf8(e.what()));
        }
    }
    switch (type.value_or(ItemType::Calendar)) {
    case ItemType::Marks:
    // Marks and the report share one page, with the same arguments. The selection is cleared
    // afterwards, unlike for the other pages, whose tiles stay selected.
    case ItemType::Raport:
        setBusy(false);
        HomePanelUi::openPage(QStringLiteral("ReportCardPage"), Json{{"learnerId", id}, {"schoolId", school().ChannelID}});
        m.selectedMenuItem.set(-1);
        return;
    case ItemType::TimeTable:
        setBusy(false);
        // The id is captured by value, so the builder does not depend on this function's locals
        // when it runs.
        fireAndForget(Navigator::instance().push([lid] { return new TimeTablePage(lid); }), QStringLiteral("TimeTablePage"));
        return;
    case ItemType::SportTimeTable:
        setBusy(false);
        fireAndForget(Navigator::instance().push([] { return HomePanelUi::sportTimeTablePage(); }), QStringLiteral("SportTimeTablePage"));
        return;
    case ItemType::Merits:
        setBusy(false);
        HomePanelUi::openPage(QStringLiteral("MeritsPage"), Json{{"learnerId", lid}});
        return;
    case ItemType::Classes:
        setBusy(false);
        HomePanelUi::openPage(QStringLiteral("ClassesPage"), Json{{"learnerId", lid}});
        return;
    case ItemType::LearnerNotes: {
        setBusy(false);
        QPointer<LearnerInfo> self(this);
        // The lambda captures nothing and takes its data as parameters. Parameters are copied into
        // the coroutine's frame, whereas captures would live in the temporary lambda, which is
        // gone by the time the coroutine resumes.
        fireAndForget([](QPointer<LearnerInfo> screen, QString learner) -> QCoro::Task<> {
            RouteCtx ctx;
            ctx.name = QStringLiteral("LearnerNotesPage");
            ctx.builderKey = ctx.name;
            ctx.arguments = Json{{"learnerId", learner}};
            // Named: a capturing lambda made inside a co_await expression has its captures
            // destroyed twice by GCC 12.
            const auto build = [ctx] { return PageRegistry::build(ctx); };
            co_await Navigator::instance().push(build, Transition::SlideRight);
            // When the wait is over the menu is set again for the role, on a later turn of the
            // event loop. The screen is tested twice, since it can go during the wait and again
            // before the timer fires.
            if (screen)
                Clock::singleShot(0, screen, [screen] {
                    if (screen)
                        screen->initializeMenuItems();
                });
        }(self, lid),
                      QStringLiteral("LearnerNotesPage"));
        return;
    }
    case ItemType::BooksOut:
        showItemDialog(QStringLiteral("Books Out"), new BooksOutView(id));
        return;
    case ItemType::DailyActivities:
        showItemDialog(QStringLiteral("Daily Activities"), PanelItemViews::dailyActivitiesView(id));
        return;
    case ItemType::GoingHome:
        showItemDialog(loc("Going Home", "Gaan Huis Toe", "Ukuya Ekhaya"), new GoingHomeView(id));
        return;
    case ItemType::Absent: {
        auto *form = new AbsenceReportForm(id);
        QPointer<AbsenceReportForm> f(form);
        // The form is held weakly, as the submission may end after the dialog and the form in it
        // have gone.
        form->setOnSubmitted([f] { HomePanelUi::closeDialogOfOnceUncovered(f); });
        showItemDialog(QStringLiteral("Absent"), form);
        return;
    }
    default:
        // An unrecognised name gets an empty, untitled dialog. It still goes through
        // showItemDialog, which is what ends the busy state.
        showItemDialog(QString(), new QWidget);
        return;
    }
}

// Shows the view at up to 0.8 of the window's height and brings the tiles back once the dialog has
// closed, in whatever way. The screen may be gone by then, so it is held weakly and tested.
void LearnerInfo::showItemDialog(const QString &title, QWidget *body) {
    QPointer<LearnerInfo> self(this);
    fireAndForget([](QPointer<LearnerInfo> screen, QString t, QWidget *view) -> QCoro::Task<> {
        co_await HomePanelUi::showItemDialog(t, view, 0.8);
        if (screen)
            screen->setBusy(false);
    }(self, title, body),
                  QStringLiteral("Item dialog"));
}

void LearnerInfo::onRecentActionTap(const RecentActionModel &action) {
    try {
        const std::optional<ItemType> type = PanelItemType::fromName(action.iconName);
        // Thrown only to reach the handler below, so that an unknown name is logged like any other
        // failure.
        if (!type)
            throw std::runtime_error("no item is named " + action.iconName.toStdString());
        const QList<QPair<QString, QString>> items = learner_info_detail::misc().menuItems.get();
        // The chip stores a name, and the position is looked up in the present menu because it
        // differs by role: Daily Activities is at 4 for a parent and at 5 for staff. An item that
        // is not in the menu opens nothing.
        for (int i = 0; i < items.size(); ++i)
            if (items[i].first == PanelItemType::name(*type)) {
                tapItem(i);
                return;
            }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error handling recent action: ") + QString::fromUtf8(e.what()));
    }
}

void LearnerInfo::showLearnerOptionsDialog() {
    using namespace learner_info_detail;
    const QString fullName = learner().fullName;
    QWidget *box = dialogBox(QStringLiteral("Options for ") + fullName);
    auto *l = static_cast<QVBoxLayout *>(box->layout());
    QPointer<LearnerInfo> self(this);
    auto option = [box, l](const QString &text, const char *name, std::function<void()> act) {
        l->addWidget(HomePanelUi::textButton(text, QString::fromLatin1(name), [box, act] {
            // The options box closes before the action runs. The action may open a dialog of its
            // own, and the box would then no longer be the top one.
            closeIfTop(box);
            act();
        }, box));
    };
    if (m_parent) {
        option(loc("Going Home", "Gaan Huis Toe", "Ukuya Ekhaya"), "optionGoingHome", [self] {
            if (self)
                self->chooseGoingHomeReason();
        });
        option(QStringLiteral("Edit Medical Aid"), "optionEditMedicalAid", [self] {
            if (self)
                self->openMedicalAidEditor();
        });
    } else {
        option(QStringLiteral("View Learner Profile"), "optionProfile", [self] {
            if (self)
                self->viewLearnerProfile();
        });
        option(QStringLiteral("View Medical Aid Information"), "optionMedicalAid", [self] {
            if (self)
                fireAndForget(self->showMedicalAidInfo(), QStringLiteral("Medical aid"));
        });
    }
    showBox(box, QStringLiteral("Options"));
}

void LearnerInfo::chooseGoingHomeReason() {
    using namespace learner_info_detail;
    // The code names the learner by id: without a valid one (none chosen, an id that is not a
    // number) it would be a code for nobody at the sign-out point.
    const std::optional<qint64> id = ParentChildOptions::wholeNumber(learner().id);
    // Zero and negative numbers are refused as well as text that is no number, so the "0" of
    // learnerId cannot get into a code.
    if (!id || *id <= 0) {
        HomePanelUi::snackError(QStringLiteral("Error"), QStringLiteral("This learner's record has no valid learner id."));
        return;
    }
    QWidget *box = dialogBox(QStringLiteral("Reason for going home"));
    QPointer<LearnerInfo> self(this);
    auto *drop = new KDropDown(m_reasons, [self, box](const QString &reason) {
        // The drop-down can also report an empty text or its placeholder; neither is a reason, so
        // the dialog stays open.
        if (!self || reason.isEmpty() || reason == KDropDown::placeholder)
            return;
        // Kept as the starting value for the next time the dialog opens on this screen.
        self->m_reason = reason;
        closeIfTop(box);
        self->showQRCode(reason);
    }, m_reason, QString(), box);
    drop->setObjectName(QStringLiteral("goingHomeReason"));
    drop->setAccessibleName(QStringLiteral("Reason for going home"));
    box->layout()->addWidget(drop);
    showBox(box, QStringLiteral("Reason for going home"));
}

// Expects chooseGoingHomeReason to have checked the learner's id, and does not test it again. The
// present time goes into the code, so it is made anew each time the dialog is opened.
void LearnerInfo::showQRCode(const QString &reason) {
    using namespace learner_info_detail;
    const QString code = GoingHomeCodes::learnerInfoCode(learner().id, reason, school().ChannelID, Clock::nowMs());
    QWidget *box = dialogBox(QStringLiteral("Scan QR Code"));
    auto *l = static_cast<QVBoxLayout *>(box->layout());
    auto *qr = new KQrCode(code, box);
    qr->setObjectName(QStringLiteral("goingHomeCode"));
    qr->setFixedSize(200, 200);
    l->addWidget(qr, 0, Qt::AlignHCenter);
    l->addWidget(new QLabel(QStringLiteral("Please scan this QR code to confirm sign out"), box));
    auto *r = new QLabel(QStringLiteral("Reason: ") + reason, box);
    r->setStyleSheet(QStringLiteral("font-weight: bold;"));
    l->addWidget(r);
    l->addWidget(HomePanelUi::textButton(QStringLiteral("Close"), QString(), [box] { closeIfTop(box); }, box), 0, Qt::AlignRight);
    showBox(box, QStringLiteral("Scan QR Code"));
}

// Waits for nothing: it builds the summary from the parent record already in memory, or from an
// empty one when there is no ParentsController. Whatever it throws is left to the retry in
// showMedicalAidInfo.
MedicalAidSummary LearnerInfo::fetchMedicalAidInfo() const {
    const LearnersModal me = learner_info_detail::learner();
    const qint64 lid = TypeUtil::parseInt(Json(learnerId())).value_or(0);
    auto *parents = Di::tryFind<ParentsController>();
    const ParentsDetailsModel record = parents ? parents->parentRecord.get() : ParentsDetailsModel{};
    return MedicalAidInfo::fromParent(record, lid, me.fullName);
}

// Opens the dialog at once with a spinner, waits for the summary, then fills the same box with the
// details or an error. The user may close the dialog or leave the screen during the wait.
QCoro::Task<> LearnerInfo::showMedicalAidInfo() {
    QPointer alive(this);
    using namespace learner_info_detail;
    Console::line(QStringLiteral("Showing medical aid info for selected learner"));
    QWidget *box = dialogBox(QStringLiteral("Loading"));
    auto *l = static_cast<QVBoxLayout *>(box->layout());
    auto *title = box->findChild<QLabel *>(QStringLiteral("dialogTitle"));
    auto *spinner = new QProgressBar(box);
    spinner->setAccessibleName(QStringLiteral("Loading…"));
    spinner->setRange(0, 0);
    l->addWidget(spinner);
    QPointer<QWidget> dialog(box);
    showBox(box, QStringLiteral("Medical Aid Information"));
    QPointer<LearnerInfo> self(this);
    std::optional<MedicalAidSummary> summary;
    try {
        // Named: a capturing lambda made inside a co_await expression has its captures destroyed
        // twice by GCC 12.
        const auto attempt = [self]() -> MedicalAidSummary {
            // A closed screen counts as a failed attempt, so the lambda never calls into a
            // destroyed object.
            if (!self)
                throw std::runtime_error("the screen was closed");
            return self->fetchMedicalAidInfo();
        };
        summary = co_await MedicalAidInfo::retryFuture(attempt);
    } catch (const std::exception &) {
        // An empty summary is what tells the code below to show the error.
        summary.reset();
    }
    // Both have to be alive after the wait. The raw pointers to the layout, title and spinner
    // belong to the box and dangle once it has been closed.
    if (!alive || !dialog)
        co_return;
    // Deleted at once rather than later, so that it leaves the layout before the lines are added.
    delete spinner;
    if (!summary) {
        title->setText(QStringLiteral("Error"));
        l->addWidget(new QLabel(QStringLiteral("Failed to load medical aid information. Please try again."), box));
        l->addWidget(HomePanelUi::textButton(QStringLiteral("OK"), QString(), [box] { closeIfTop(box); }, box), 0, Qt::AlignRight);
        co_return;
    }
    title->setText(QStringLiteral("Medical Aid Information"));
    const QList<QPair<QString, QString>> lines{{QStringLiteral("Learner Name: "), summary->learnerName},
                                               {QStringLiteral("Medical Aid Name: "), summary->medicalAidName},
                                               {QStringLiteral("Contact Name: "), summary->medicalAidContactName},
                                               {QStringLiteral("Contact Number: "), summary->medicalAidContactNumber},
                                               {QStringLiteral("Schema: "), summary->medicalAidSchema}};
    for (const auto &[label, value] : lines) {
        auto *line = KitText::plainLabel(label + value, box);
        line->setObjectName(QStringLiteral("medicalAidLine"));
        l->addWidget(line);
    }
    const QList<QPair<QString, QString>> cards{{QStringLiteral("Medical Aid Card Front:"), summary->medicalAidCardFront},
                                               {QStringLiteral("Medical Aid Card Back:"), summary->medicalAidCardBack}};
    for (const auto &[label, url] : cards) {
        l->addWidget(new QLabel(label, box));
        KNetworkFadeImageOptions o;
        o.fallback = [] {
            SafeImageOptions so;
            so.fit = Qt::KeepAspectRatio;
            so.width = 200;
            return static_cast<QWidget *>(SafeImage::asset(QStringLiteral("assets/images/only_logo_trans.png"), so));
        };
        // A side of the card with no picture address asks for the logo by file name instead, and
        // the fallback draws the logo from the app's own assets.
        auto *image = new KNetworkFadeImage(url.isEmpty() ? QStringLiteral("/only_logo_trans.png") : url, o, box);
        image->setObjectName(QStringLiteral("medicalAidCard"));
        image->setFixedSize(200, 100);
        l->addWidget(image, 0, Qt::AlignHCenter);
    }
    l->addWidget(HomePanelUi::textButton(QStringLiteral("Close"), QString(), [box] { closeIfTop(box); }, box), 0, Qt::AlignRight);
}

void LearnerInfo::openMedicalAidEditor() {
    const QString lid = learnerId();
    auto *parents = Di::tryFind<ParentsController>();
    const QStringList lids = parents ? parents->parentRecord.get().LIDs.value_or(QStringList()) : QStringList();
    // The learner's position in the parent's list of ids is what the dialog is given. With ids 12
    // and 34, learner 34 is at 1. An id that does not parse is looked up as 0.
    const qsizetype at = lids.indexOf(QString::number(TypeUtil::parseInt(Json(lid)).value_or(0)));
    if (at < 0) {
        Toaster::post({.message = QStringLiteral("Learner not found in your profile")});
        return;
    }
    QPointer<LearnerInfo> self(this);
    // The dialog is told the child's position and name; after its callback the card and grid are
    // built again, if the screen is still there.
    MedicalAidDialog::show(int(at), learner_info_detail::learner().fullName, [self] {
        if (self) {
            self->rebuildCard();
            self->rebuildGrid();
        }
    });
}

void LearnerInfo::viewLearnerProfile() {
    using namespace learner_info_detail;
    const QString fullName = learner().fullName;
    QWidget *box = dialogBox(QStringLiteral("Learner Profile: ") + fullName);
    auto *l = static_cast<QVBoxLayout *>(box->layout());
    l->addWidget(new QLabel(QStringLiteral("Detailed learner profile information would be displayed here."), box));
    l->addWidget(HomePanelUi::textButton(QStringLiteral("Close"), QString(), [box] { closeIfTop(box); }, box), 0, Qt::AlignRight);
    showBox(box, QStringLiteral("Learner Profile"));
}
