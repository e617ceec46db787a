/*
 * Builds the learner's home panel and turns a tap on a tile or a recent-action chip into a page,
 * route, picker or dialog. The chosen tile is kept outside the panel, as a position in
 * MiscellaneousController::selectedMenuItem, and its change signal drives onSelection. tapItem
 * sets that selection and then calls handleItemTap, so one tap passes through two switches that
 * share the item types between them. The selection returns to -1 once an item has opened or its
 * dialog has closed, which lets the same tile be tapped again. Changes of the learner record
 * rebuild the card; changes of the channel or the panel rules rebuild the grid.
 */
#include "learners_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "controllers/home/menu_access.h"
#include "controllers/home/panel_config_controller.h"
#include "controllers/channels/channel_controller.h"
#include "controllers/home/home_panel_items.h"
#include "controllers/home/miscellaneous_controller.h"
#include "controllers/home/parent_child_options.h"
#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/di.h"
#include "plugins/i_clipboard.h"
#include "plugins/plugins.h"
#include "ui/navigator.h"
#include "utils/type_util.h"
#include "views/home/panels/absence_report_form.h"
#include "views/home/panels/going_home_view.h"
#include "views/home/panels/home_panel_ui.h"
#include "views/home/panels/panel_dialog_box.h"
#include "views/home/panels/panel_item_views.h"
#include "views/home/panels/panel_tile_grid.h"
#include "views/home/recent_actions_widget.h"
#include "views/identity/my_profile.h"
#include "views/learners/time_table_page.h"
#include "widgets/buttons/k_button.h"
#include "widgets/cards/k_card_name.h"
#include "widgets/safe_image.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/material_icons.h"
#include "widgets/style/app_style.h"

namespace learners_panel_detail {
MiscellaneousController *misc() { return Di::tryFind<MiscellaneousController>(); }
// With no UserController registered an empty record comes back, so callers test me.id for
// emptiness instead of handling a null pointer.
LearnersModal learner() {
    auto *users = Di::tryFind<UserController>();
    return users ? users->learnerRecord.get() : LearnersModal{};
}
ChannelsModel school() {
    auto *channels = Di::tryFind<ChannelController>();
    return channels ? channels->selectedChannel.get() : ChannelsModel{};
}
// Setting -1 fires the same change signal as a tap does. onSelection then stops at its range
// check, so clearing from inside onSelection or handleItemTap opens nothing.
void clearSelection() {
    if (auto *m = misc())
        m->selectedMenuItem.set(-1);
}
qint64 idOf(const QString &text) { return TypeUtil::toInt(Json(text.isNull() ? QString() : text)); }
// The learner's report card and bus are read by id: without a valid one they would be learner 0's.
bool hasValidId(const LearnersModal &me) {
    // Text that gives no number, zero and negatives are all refused: 12 passes, 0 does not. The
    // message is shown here, so a caller only has to stop.
    const std::optional<qint64> id = ParentChildOptions::wholeNumber(me.id);
    if (id && *id > 0)
        return true;
    HomePanelUi::snackError(QStringLiteral("Error"), QStringLiteral("This learner's record has no valid learner id."));
    return false;
}
} // namespace learners_panel_detail

// The two rebuild calls need m_cardSlot, m_recent and m_grid, so they come after the layout is
// complete. The controllers have to be registered before the panel is built if their changes are
// to reach it, as the connections are made only here.
LearnersPanel::LearnersPanel(QWidget *parent) : QWidget(parent) {
    using namespace learners_panel_detail;
    setObjectName(QStringLiteral("learnersPanel"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *l = new QVBoxLayout(content);
    // A layout of its own keeps the card's place at the top, so rebuildCard can swap the card
    // without touching the widgets below it.
    m_cardSlot = new QVBoxLayout;
    l->addLayout(m_cardSlot);
    LoadFailedOptions failed;
    failed.form = LoadFailedOptions::Form::Inline;
    failed.objectName = QStringLiteral("learnerRecordFailed");
    failed.retryName = QStringLiteral("learnerRecordRetry");
    failed.retryAccessibleName = QStringLiteral("Retry loading your details");
    // Retry only starts the read again. Whether this view shows is decided by learnerRecordFailed,
    // connected further down.
    failed.onRetry = [] {
        if (auto *users = Di::tryFind<UserController>())
            fireAndForget(users->getLearnerDetails(), QStringLiteral("Learner record"));
    };
    m_recordFailed = new LoadFailedView(QStringLiteral("Your details could not be loaded."), failed, content);
    m_recordFailed->hide();
    l->addWidget(m_recordFailed, 0, Qt::AlignHCenter);
    // The callbacks handed to other widgets hold this guarded pointer, so one that runs after the
    // panel is deleted does nothing.
    QPointer<LearnersPanel> self(this);
    m_recent = new RecentActionsWidget(QStringLiteral("learner"), [self](const RecentActionModel &a) {
        if (self)
            self->onRecentActionTap(a);
    }, content);
    // Only chips of the items the grid offers: one the school hides would open nothing.
    m_recent->setOffered([self](const RecentActionModel &a) { return self && HomePanelItems::offers(a, self->m_items); });
    l->addWidget(m_recent);
    m_grid = new PanelTileGrid(PanelItemType::Panel::Learners, content);
    l->addWidget(m_grid);
    l->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    rebuildCard();
    rebuildDisplayItems();
    if (auto *channels = Di::tryFind<ChannelController>())
        connect(&channels->selectedChannel, &Notifier::changed, this, &LearnersPanel::rebuildDisplayItems);
    if (auto *rules = Di::tryFind<PanelConfigController>()) { // the school's rules may come after the panel
        connect(&rules->configList, &Notifier::changed, this, &LearnersPanel::rebuildDisplayItems);
        connect(&rules->reading, &Notifier::changed, this, &LearnersPanel::rebuildDisplayItems);
    }
    if (auto *users = Di::tryFind<UserController>()) {
        connect(&users->learnerRecord, &Notifier::changed, this, &LearnersPanel::rebuildCard);
        QPointer<UserController> source(users);
        auto showFailed = [self, source] {
            if (self && source)
                self->m_recordFailed->setVisible(source->learnerRecordFailed.get());
        };
        connect(&users->learnerRecordFailed, &Notifier::changed, this, showFailed);
        // Called once by hand because the read may have failed before this panel existed, and the
        // connection reports later changes only.
        showFailed();
    }
    if (auto *m = misc())
        connect(&m->selectedMenuItem, &Notifier::changed, this, [this] {
            auto *mm = learners_panel_detail::misc();
            const int i = mm ? mm->selectedMenuItem.get() : -1;
            // The highlight has to come before onSelection, which may clear the selection and so
            // re-enter this handler with -1. In the other order the outer call would mark tile i
            // again after the inner one had unmarked it.
            m_grid->setSelected(i);
            onSelection(i);
        });
}

// Makes a new card each time, so its name, number and accessible name come from one reading of the
// record. It also runs before the record has come; the name is then empty and the card is
// announced as "Learner card".
void LearnersPanel::rebuildCard() {
    using namespace learners_panel_detail;
    // deleteLater keeps the old card alive until control is back in the event loop, so a handler
    // of that card that is still running does not lose its object. Its layout entry goes when it
    // is deleted.
    if (m_card)
        m_card->deleteLater();
    const LearnersModal me = learner();
    QPointer<LearnersPanel> self(this);
    const QString number = me.toelatingsnommer.isNull() ? QString() : me.toelatingsnommer;
    const auto showCode = [self] {
        if (self)
            self->showCodeDialog();
    };
    m_card = HomePanelUi::learnerCard(QColor(0x32, 0x79, 0xB6), me.fullName, number, number, showCode, this);
    m_card->setObjectName(QStringLiteral("learnerCard"));
    m_card->setAccessibleName(me.fullName.isEmpty() ? QStringLiteral("Learner card") : me.fullName);
    m_card->setToolTip(QStringLiteral("Press and hold, or Shift+Enter, to show your code"));
    m_cardSlot->addWidget(m_card, 0, Qt::AlignHCenter);
}

// m_items has to be replaced before the strip is refreshed, because the filter given to setOffered
// reads it to decide which chips to keep.
void LearnersPanel::rebuildDisplayItems() {
    m_items = HomePanelItems::learnersItems();
    m_recent->refresh();
    QPointer<LearnersPanel> self(this);
    m_grid->setItems(m_items, [self](int index) {
        if (self)
            self->tapItem(index);
    });
    m_grid->setWaiting(HomePanelItems::rulesPending());
    auto *m = learners_panel_detail::misc();
    // The stored selection is put back on the new tiles. This sets the highlight alone and does
    // not pass through onSelection, so a rebuild opens nothing.
    m_grid->setSelected(m ? m->selectedMenuItem.get() : -1);
}

// A tap on tile 2 sets the selection to 2, which runs onSelection(2) through the change signal,
// and then runs handleItemTap for the same item. If 2 was still selected there is no change to
// signal and only handleItemTap runs. Without the controller onSelection is called directly.
void LearnersPanel::tapItem(int index) {
    if (index < 0 || index >= m_items.size())
        return;
    // A copy, so handleItemTap still gets the tapped item if m_items is replaced while the
    // selection handlers run.
    const PanelItemType::PanelItem item = m_items.at(index);
    // Lowered before the selection is set, since onSelection may raise it during that very call.
    m_bookingsOpened = false;
    if (auto *m = learners_panel_detail::misc())
        m->selectedMenuItem.set(index);
    else
        onSelection(index);
    if (const std::optional<ItemType> t = PanelItemType::fromName(item.first))
        handleItemTap(*t, item.second);
}

// The second half of a tap. It opens the types that onSelection passes over and then clears the
// selection. Types onSelection has dealt with end in the default branch, which leaves the
// selection alone because an item dialog clears it itself on closing.
void LearnersPanel::handleItemTap(ItemType type, const QString &label) {
    using namespace learners_panel_detail;
    const LearnersModal me = learner();
    if (me.id.isEmpty()) {
        // Nothing opens without the learner's record; the choice is let go, or the same tile
        // tapped again once the record is in would change nothing and open nothing.
        clearSelection();
        return;
    }
    HomePanelItems::track(QStringLiteral("learner"), type, label);
    switch (type) {
    case ItemType::Marks:
    case ItemType::Raport: {
        if (!hasValidId(me))
            break;
        const QString sid = school().ChannelID;
        if (sid.isEmpty()) {
            HomePanelUi::snackError(QString(), QStringLiteral("Error: Channel ID not found"), 4000); // no title: the text says "Error"
            return;
        }
        // The report card page gets the learner id as a number, which is why the id is validated
        // first; MeritsPage below gets the record's text unchanged.
        HomePanelUi::openPage(QStringLiteral("ReportCardPage"), Json{{"learnerId", idOf(me.id)}, {"schoolId", sid}});
        break;
    }
    case ItemType::TimeTable: {
        // The id is copied into the lambda, so building the page does not depend on this
        // function's local record.
        const QString lid = me.id;
        fireAndForget(Navigator::instance().push([lid] { return new TimeTablePage(lid); }), QStringLiteral("TimeTablePage"));
        break;
    }
    case ItemType::SportTimeTable:
        fireAndForget(Navigator::instance().push([] { return HomePanelUi::sportTimeTablePage(); }), QStringLiteral("SportTimeTablePage"));
        break;
    case ItemType::Merits:
        HomePanelUi::openPage(QStringLiteral("MeritsPage"), Json{{"learnerId", me.id}});
        break;
    case ItemType::ChatMessages:
        HomePanelUi::openRoute(QStringLiteral("/chat-rooms"));
        break;
    case ItemType::Elections:
        HomePanelUi::openRoute(QStringLiteral("/elections"));
        break;
    case ItemType::Bookings:
        // When the selection changed, onSelection has already opened the marketplace within this
        // same tap and a second call would open it twice. The flag is still false if the tile was
        // selected before the tap and no change was signalled; the route is then opened here.
        if (!m_bookingsOpened)
            HomePanelUi::openRoute(QStringLiteral("/appointments/marketplace"));
        break;
    default:
        return;
    }
    clearSelection();
}

// Runs on a change of the selection, whoever made it, so it has to accept -1 and positions past
// the end of the current items. The first group of types returns with the selection kept, for
// handleItemTap to open and clear.
void LearnersPanel::onSelection(int index) {
    using namespace learners_panel_detail;
    if (index < 0 || index >= m_items.size())
        return;
    const std::optional<ItemType> type = PanelItemType::fromName(m_items.at(index).first);
    if (!type)
        return;
    const LearnersModal me = learner();
    switch (*type) {
    case ItemType::ChatMessages:
    case ItemType::Marks:
    case ItemType::Raport:
    case ItemType::TimeTable:
    case ItemType::SportTimeTable:
    case ItemType::Merits:
    case ItemType::Elections:
        return;
    case ItemType::ActivityScan:
        HomePanelUi::openRoute(QStringLiteral("/ActivityQRScannerPageV2"));
        break;
    case ItemType::KoshuisEtes:
        HomePanelUi::openRoute(QStringLiteral("/mealBooking"));
        break;
    case ItemType::BusTrips:
        HomePanelUi::openRoute(QStringLiteral("/bus-credits"),
                               Json{{"learnerId", me.id.isNull() ? QString() : me.id},
                                    {"learnerName", me.name.isEmpty() ? QStringLiteral("Learner") : me.name}});
        break;
    case ItemType::Bookings:
        m_bookingsOpened = true;
        HomePanelUi::openRoute(QStringLiteral("/appointments/marketplace"));
        break;
    case ItemType::TrackBus:
        // Cleared before the id is checked, so the tile is free again whether the id is refused or
        // the picker opens, and the selection is not held while the picker is up.
        clearSelection();
        if (hasValidId(me))
            fireAndForget(HomePanelUi::showBusTrackingPicker(this, school().ChannelID, idOf(me.id)), QStringLiteral("Bus tracking"));
        return;
    default:
        // The selection must still stand here, because showItemDialog reads the index from it and
        // not from a parameter.
        showItemDialog();
        return;
    }
    clearSelection();
}

// Builds the body for the selected item and shows it. The dialog bodies take the id as a number,
// while the notes and attendance pages take the record's text.
void LearnersPanel::showItemDialog() {
    using namespace learners_panel_detail;
    auto *m = misc();
    const int index = m ? m->selectedMenuItem.get() : -1;
    if (index < 0 || index >= m_items.size())
        return;
    const LearnersModal me = learner();
    if (me.id.isEmpty())
        return;
    const qint64 id = idOf(me.id);
    const std::optional<ItemType> type = PanelItemType::fromName(m_items.at(index).first);
    QWidget *body = nullptr;
    QString title;
    // A name without an ItemType is treated as Calendar, which has no case here, so it falls to
    // the default branch and opens nothing.
    switch (type.value_or(ItemType::Calendar)) {
    case ItemType::BooksOut:
        title = QStringLiteral("Books Out");
        body = new BooksOutView(id);
        break;
    case ItemType::DailyActivities:
        title = QStringLiteral("Daily Activities");
        body = PanelItemViews::dailyActivitiesView(id);
        break;
    case ItemType::GoingHome:
        title = QStringLiteral("Going Home");
        body = new GoingHomeView(id);
        break;
    case ItemType::Absent: {
        title = QStringLiteral("Absent");
        auto *form = new AbsenceReportForm(id);
        // The form stores this callback itself, so the callback holds a guarded pointer that turns
        // null if the form is gone by the time it runs.
        QPointer<AbsenceReportForm> f(form);
        form->setOnSubmitted([f] { HomePanelUi::closeDialogOfOnceUncovered(f); });
        body = form;
        break;
    }
    case ItemType::LearnerNotes:
        // Notes and attendance are pages, not dialogs: nothing waits for them to close, so the
        // selection is cleared at once.
        HomePanelUi::openPage(QStringLiteral("LearnerNotesPage"), Json{{"learnerId", me.id}});
        clearSelection();
        return;
    case ItemType::Attendance:
        HomePanelUi::openPage(QStringLiteral("AttendancePage"),
                              Json{{"learnerId", me.id}, {"name", me.name.isEmpty() ? QStringLiteral("Learner") : me.name}});
        clearSelection();
        return;
    default:
        return;
    }
    // Title and view are passed as parameters because a coroutine keeps its parameters in its own
    // frame. Captures would belong to the temporary lambda, which is destroyed at the end of this
    // statement while the dialog is still open. Nothing of the panel is used after the wait, so
    // the panel may be gone when the dialog closes.
    fireAndForget([](QString t, QWidget *view) -> QCoro::Task<> {
        co_await HomePanelUi::showItemDialog(t, view, 0.7, 800);
        learners_panel_detail::clearSelection();
    }(title, body),
                  QStringLiteral("Item dialog"));
}

void LearnersPanel::onRecentActionTap(const RecentActionModel &action) {
    if (HomePanelItems::rulesPending()) // the item may be one the school's rules hide
        return;
    // The action is turned into a position in the current grid and then handled as a tap on that
    // tile. An action whose item is not in m_items has no position and does nothing.
    const std::optional<int> at = HomePanelItems::positionOf(action, m_items);
    if (!at)
        return;
    tapItem(*at);
}

// The code comes back empty while the learner record or the session user is missing, so a caller
// has to check it before drawing anything.
LearnersPanel::CodeInfo LearnersPanel::codeInfo() {
    using namespace learners_panel_detail;
    // A learner also holding another role at the school ("4,9") is still shown their admission number.
    if (HomeTabs::rolesOf(school().roleId).contains(QStringLiteral("4"))) {
        const QString n = learner().toelatingsnommer;
        return {n.isNull() ? QString() : n, QStringLiteral("Admission Number"), QStringLiteral("Scan this code for admission verification")};
    }
    auto *users = Di::tryFind<UserController>();
    const QString id = users ? users->sessionUser.get().id : QString();
    return {id.isNull() ? QString() : id, QStringLiteral("User Code"), QStringLiteral("Scan this code for user identification")};
}

void LearnersPanel::showCodeDialog() {
    const CodeInfo info = codeInfo();
    if (info.code.isEmpty()) {
        // Said rather than nothing opening: the record has not come (or holds no number).
        HomePanelUi::snackError(QStringLiteral("Error"), QStringLiteral("Your ") + info.title.toLower() +
                                                             QStringLiteral(" is not known yet, so there is no code to show."));
        return;
    }
    auto *box = new PanelDialogBox;
    box->setObjectName(QStringLiteral("learnerCodeDialog"));
    box->setAccessibleName(info.title);
    box->setFixedWidth(340);
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(20, 20, 20, 12);
    auto *title = new QLabel(info.title, box);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    l->addWidget(title);
    l->addWidget(qrWithCode(info.code));
    auto *caption = new QLabel(info.caption, box);
    caption->setAlignment(Qt::AlignCenter);
    caption->setStyleSheet(QStringLiteral("color: %1;").arg(KitColors::mutedText.name()));
    l->addWidget(caption);
    auto *row = new QHBoxLayout;
    KButtonOptions copy;
    copy.icon = MaterialIcons::byName(QStringLiteral("content_copy"));
    // info is copied because this function has returned by the time the button is tapped. box can
    // stay a plain pointer, as the button is its child and goes with it.
    copy.onTap = [info, box] {
        if (auto clipboard = Plugins::get<IClipboard>())
            clipboard->setText(info.code);
        HomePanelUi::snackSuccess(info.title, info.title + QStringLiteral(" copied"));
        Navigator::instance().backFrom(box);
    };
    auto *copyButton = new KButton(QStringLiteral("Copy Code"), copy, box);
    copyButton->setObjectName(QStringLiteral("copyCode"));
    copyButton->setAccessibleName(QStringLiteral("Copy Code"));
    row->addWidget(copyButton);
    row->addWidget(HomePanelUi::textButton(QStringLiteral("Close"), QStringLiteral("closeCode"), [box] { Navigator::instance().backFrom(box); }, box));
    l->addLayout(row);
    DialogOptions o;
    o.name = info.title;
    fireAndForget(Navigator::instance().showDialog(box, o), QStringLiteral("Learner code"));
}
