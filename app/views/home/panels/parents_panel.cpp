/*
 * Shows a parent's children as cards and the school's menu items as a grid, and opens a tapped
 * item for the chosen child. Notifiers drive it: a changed record leads to rebuildChildren(), a
 * changed channel or rule set to onTypeChange(). A tap on a tile or recent chip sets the shared
 * selectedMenuItem, then onChildChange() reads it back and opens the page or dialog. Holding a
 * card offers options, which runOption() starts. The options that send a request take a guard on
 * the panel and a SentFor before waiting, and test both before telling the outcome.
 */
#include "parents_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "controllers/home/panel_config_controller.h"
#include "controllers/channels/channel_controller.h"
#include "controllers/home/home_panel_items.h"
#include "controllers/home/miscellaneous_controller.h"
#include "controllers/home/parent_child_options.h"
#include "controllers/identity/parents_controller.h"
#include "controllers/learners/class_controller.h"
#include "controllers/learners/learner_photo.h"
#include "core/async.h"
#include "core/console.h"
#include "core/di.h"
#include "services/home/parent_child_service.h"
#include "ui/after_frame.h"
#include "ui/navigator.h"
#include "utils/gateway/sent_for.h"
#include "views/home/panels/absence_report_form.h"
#include "views/home/panels/complete_profile_dialog.h"
#include "views/home/panels/create_alternate_auth_dialog.h"
#include "views/home/panels/home_panel_ui.h"
#include "views/home/panels/medical_aid_dialog.h"
#include "views/home/panels/panel_dialog_box.h"
#include "views/home/panels/panel_item_views.h"
#include "views/home/panels/panel_tile_grid.h"
#include "views/home/panels/pickup_countdown_dialog.h"
#include "views/home/recent_actions_widget.h"
#include "views/learners/time_table_page.h"
#include "widgets/buttons/k_button.h"
#include "widgets/cards/k_card_name.h"
#include "widgets/kit_accessibility.h"
#include "widgets/safe_image.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"

namespace parents_panel_detail {
// Holds plain C strings and a packed colour, so the table below is constant data; the icon is a
// name that is looked up only when a tile is built.
struct Option {
    const char *title;
    const char *subtitle;
    QRgb accent;
    const char *icon;
};
// The title is also the key of the option: optionTitles() and showLearnerOptionsDialog() compare
// it, and runOption() picks its branch by it. A title changed here alone would still get a tile,
// but pressing it would do nothing, as runOption() has no final else. The accent is written as
// alpha, red, green, blue, so 0xFF43A047 is an opaque green.
const Option kOptions[] = {
    {"Going Home", "Call learner for pickup", 0xFF43A047, "directions_walk"},
    {"Select All Learners Going Home", "Call all learners for pickup", 0xFF1E88E5, "groups"},
    {"Authorize Alternate Pickup", "Allow someone else to pick up learner", 0xFFFFB300, "person_add"},
    {"My Authorizations", "View and manage alternate authorizations", 0xFFFFB300, "verified_user"},
    {"Submit Sick Note", "Report absence and upload sick note", 0xFFE53935, "sick"},
    {"Medical Aid Info", "View medical aid information", 0xFF00897B, "medical_services"},
    {"Replace Photo", "Update learner's photo", 0xFF8E24AA, "photo_camera"},
    {"View Profile", "View learner's profile", 0xFF3949AB, "person"},
    {"Edit", "Edit learner's information", 0xFFFB8C00, "edit"},
    {"Delete", "Remove learner", 0xFFE53935, "delete"},
};

// Gives a copy, or a default record when there is no controller. A copy held across a co_await
// stays as it was when taken, so code that needs a child's present position has to call record()
// again after waiting.
ParentsDetailsModel record() {
    auto *parents = Di::tryFind<ParentsController>();
    return parents ? parents->parentRecord.get() : ParentsDetailsModel{};
}
// Null when no such controller is registered, so callers test it before use.
MiscellaneousController *misc() { return Di::tryFind<MiscellaneousController>(); }
QString schoolId() {
    const QString sid = ParentChildOptions::schoolId();
    return sid.isNull() ? QStringLiteral("") : sid;
}

// A small text dialog with actions; resolves with the index of the action pressed.
QCoro::Task<int> textDialog(QString title, QString text, QStringList actions, QList<QRgb> colors) {
    // The arguments are taken by value because this is a coroutine: they live in its frame, while
    // references could point at temporaries of a caller that did not wait.
    auto *box = new PanelDialogBox;
    box->setObjectName(QStringLiteral("parentsTextDialog"));
    box->setAccessibleName(title);
    box->setFixedWidth(400);
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(20, 20, 20, 12);
    QLabel *t = KitText::plainLabel(title, box);
    t->setWordWrap(true);
    t->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    l->addWidget(t);
    QLabel *m = KitText::plainLabel(text, box);
    m->setObjectName(QStringLiteral("parentsTextDialogText"));
    m->setWordWrap(true);
    l->addWidget(m);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    for (int i = 0; i < actions.size(); ++i) {
        KButtonOptions o;
        o.color = Qt::transparent;
        // An action without a colour of its own gets the accent, so the list of colours may be
        // shorter than the list of actions.
        o.textColor = QColor::fromRgba(colors.value(i, HomePanelUi::kAccent));
        // The index of the pressed button is the dialog's answer: with the actions Cancel and
        // Remove, pressing Remove resolves to 1.
        o.onTap = [box, i] { Navigator::instance().backFrom(box, QVariant(i)); };
        auto *b = new KButton(actions[i], o, box);
        b->setObjectName(QStringLiteral("parentsTextDialogAction%1").arg(i));
        b->setAccessibleName(actions[i]);
        row->addWidget(b);
    }
    l->addLayout(row);
    DialogOptions o;
    o.name = title;
    const QVariant answer = co_await Navigator::instance().showDialog(box, o);
    // An answer without a value becomes -1. Callers act only on the index they want, so -1 counts
    // the same as Cancel for them.
    co_return answer.isValid() && !answer.isNull() ? answer.toInt() : -1;
}
} // namespace parents_panel_detail

// Builds the widgets first, then connects the notifiers, then fills the panel by hand, since a
// connection reports only changes that come later. The order matters: rebuildChildren() and
// onTypeChange() use m_strip, m_recordFailed, m_recent and m_grid without testing them for null,
// so they must not run before these exist.
ParentsPanel::ParentsPanel(QWidget *parent) : QWidget(parent) {
    using namespace parents_panel_detail;
    setObjectName(QStringLiteral("parentsPanel"));
    Console::line(QStringLiteral("🏠 ParentsPanel: initState"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("parentsPanelScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *l = new QVBoxLayout(content);

    // A record that could not be read is not a parent without children: an empty strip would say so.
    LoadFailedOptions failed;
    failed.objectName = QStringLiteral("parentRecordLoadFailed");
    failed.retryName = QStringLiteral("parentRecordRetry");
    failed.retryAccessibleName = QStringLiteral("Retry loading your children");
    failed.icon = true;
    // Captures no panel and looks the controller up when pressed. The result of the read comes
    // back through the parentRecord and recordUnread connections made below, not through this
    // handler.
    failed.onRetry = [] {
        if (auto *parents = Di::tryFind<ParentsController>())
            fireAndForget(parents->fetchParentDetailsWithoutRedirect(), QStringLiteral("Parent record"));
    };
    m_recordFailed = new LoadFailedView(QStringLiteral("Your children could not be loaded."), failed, content);
    // Hidden until rebuildChildren() finds that there are no children and that the record is
    // marked unread.
    m_recordFailed->hide();
    l->addWidget(m_recordFailed);

    auto *stripScroll = new QScrollArea(content);
    // rebuildChildren() finds this scroll area by its object name. Renamed here alone, the strip
    // would no longer get its width, nor give way to the load-failed view.
    stripScroll->setObjectName(QStringLiteral("childStrip"));
    stripScroll->setFrameShape(QFrame::NoFrame);
    stripScroll->setWidgetResizable(true);
    // This maximum is also the cap rebuildChildren() applies when it widens the strip to fit its
    // cards.
    stripScroll->setMaximumWidth(800);
    stripScroll->setFixedHeight(230);
    stripScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip = new QWidget;
    m_stripLayout = new QHBoxLayout(m_strip);
    m_stripLayout->setContentsMargins(0, 0, 0, 0);
    stripScroll->setWidget(m_strip);
    l->addWidget(stripScroll, 0, Qt::AlignHCenter);

    m_loading = new QLabel(QStringLiteral("Loading..."), content);
    m_loading->setObjectName(QStringLiteral("parentsItemLoading"));
    m_loading->setAlignment(Qt::AlignCenter);
    m_loading->hide();
    l->addWidget(m_loading);

    // The callbacks given to the child widgets hold the panel weakly, so one that runs late finds
    // a null pointer rather than a deleted panel.
    QPointer<ParentsPanel> self(this);
    m_recent = new RecentActionsWidget(QStringLiteral("parents"), [self](const RecentActionModel &a) {
        if (self)
            self->onRecentActionTap(a);
    }, content);
    // Only chips of the items the grid offers: one the school hides would open nothing.
    m_recent->setOffered([self](const RecentActionModel &a) { return self && HomePanelItems::offers(a, self->m_items); });
    l->addWidget(m_recent);

    m_grid = new PanelTileGrid(PanelItemType::Panel::Parents, content);
    m_grid->setMaximumWidth(700);
    l->addWidget(m_grid, 0, Qt::AlignHCenter);

    KButtonOptions help;
    help.icon = MaterialIcons::byName(QStringLiteral("help_outline"));
    help.onTap = [] { HomePanelUi::openRoute(QStringLiteral("/help")); };
    auto *helpButton = new KButton(QStringLiteral("Help & Support"), help, content);
    helpButton->setObjectName(QStringLiteral("parentsHelp"));
    helpButton->setAccessibleName(QStringLiteral("Help & Support"));
    l->addWidget(helpButton);
    l->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    // Connections are made only here, so a controller that is not registered by now is not
    // listened to later. With `this` as the receiver, Qt drops the connections when the panel is
    // destroyed.
    if (auto *parents = Di::tryFind<ParentsController>()) {
        connect(&parents->parentRecord, &Notifier::changed, this, &ParentsPanel::onRecordChanged);
        connect(&parents->recordUnread, &Notifier::changed, this, &ParentsPanel::rebuildChildren);
    }
    if (auto *channels = Di::tryFind<ChannelController>())
        connect(&channels->selectedChannel, &Notifier::changed, this, &ParentsPanel::onTypeChange);
    if (auto *rules = Di::tryFind<PanelConfigController>()) { // the school's rules may come after the panel
        connect(&rules->configList, &Notifier::changed, this, &ParentsPanel::onTypeChange);
        connect(&rules->reading, &Notifier::changed, this, &ParentsPanel::onTypeChange);
    }
    if (auto *m = misc())
        connect(&m->selectedMenuItem, &Notifier::changed, this, &ParentsPanel::redrawSelection);
    // Fills the panel with what the controllers hold already. start() does this once more after
    // the first show, when it has put the selection back to the first child.
    rebuildChildren();
    onTypeChange();
}

// Qt sends a show event each time the panel becomes visible again. Without m_started, coming back
// to the panel would run start() again and throw the parent's choice of child back to the first
// one.
void ParentsPanel::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    if (m_started)
        return;
    // Set before the step is queued, so that a second show event arriving ahead of the frame does
    // not queue it twice.
    m_started = true;
    // The start steps run once, after the panel's first frame.
    QPointer<ParentsPanel> self(this);
    afterFrame(this, [self] {
        if (self)
            self->start();
    });
    // Asks for a repaint, so that there is a frame for the queued start to follow.
    update();
}

// Chooses the first child, the first tab and the first menu item. Item 0 is only marked as
// selected, not opened, because nothing here calls onChildChange(). onTypeChange() has to come
// after the selection is set: with an empty item list it finds 0 >= 0 and puts the selection to
// -1.
void ParentsPanel::start() {
    using namespace parents_panel_detail;
    m_learnerSelected = 0;
    m_selectedChild = ParentChildOptions::childAt(record(), 0);
    rebuildChildren();
    if (auto *m = misc()) {
        m->selectedTab.set(0);
        m->selectedMenuItem.set(0);
    }
    onTypeChange();
    if (auto *m = misc())
        m->update();
    if (auto *classes = Di::tryFind<ClassController>())
        classes->update();
}

// Replaces the cards with one for each child of the present record, then decides whether the strip
// or the load-failed view is shown. It marks the card at m_learnerSelected but does not correct
// that index, so a caller that changes the choice sets it first.
void ParentsPanel::rebuildChildren() {
    using namespace parents_panel_detail;
    // A child chosen from the keyboard rebuilds the cards: the focus goes to the new card of the
    // same child rather than out of the strip.
    int focused = -1;
    // Stays -1 when no card has the focus; no index below equals that, so the focus is then left
    // where it is.
    for (int i = 0; i < m_cards.size(); ++i)
        if (m_cards[i]->card() && m_cards[i]->card()->hasFocus())
            focused = i;
    // The old cards are deleted later because this can run inside a card's own click, through
    // onClick and selectChild(). They are hidden at once so that the layout leaves them out of the
    // strip's size hint, which is read below before they are really gone.
    for (KCardName *c : m_cards) {
        c->hide();
        c->deleteLater();
    }
    m_cards.clear();
    const ParentsDetailsModel r = record();
    const int count = ParentChildOptions::childCount(r);
    QPointer<ParentsPanel> self(this);
    for (int i = 0; i < count; ++i) {
        const ParentChild child = ParentChildOptions::childAt(r, i);
        SafeImageOptions logo;
        logo.fit = Qt::KeepAspectRatio;
        logo.width = 120;
        auto *placeholder = SafeImage::asset(QStringLiteral("assets/images/only_logo_trans.png"), logo);
        KCardNameOptions o;
        // The handlers keep the position, not the child. That holds because a changed record comes
        // through onRecordChanged(), which builds the cards again with new positions.
        o.onClick = [self, i] {
            if (self)
                self->selectChild(i);
        };
        o.onLongPress = [self, i] {
            if (self)
                self->showLearnerOptionsDialog(i);
        };
        // Without an admission number there is no picture to name, so the path stays empty and the
        // card has its placeholder.
        const QString photo = child.admissionNumber.isEmpty() ? QString() : getLearnerImage(child.admissionNumber);
        auto *card = new KCardName(i == m_learnerSelected ? QColor(0x32, 0x79, 0xB6) : QColor(0xBD, 0xBD, 0xBD),
                                   {{{"title", "Name"}, {"desc", child.name}}, {{"title", "AdminNr"}, {"desc", child.admissionNumber}}},
                                   photo, placeholder, o, m_strip);
        card->setObjectName(QStringLiteral("childCard"));
        card->setAccessibleName(child.name);
        // The items open for the chosen child: a screen reader hears which one that is, as the
        // blue border shows it.
        KitAccessibility::setChecked(card->card(), i == m_learnerSelected);
        KitText::setPlainToolTip(card, child.name + QStringLiteral(" (press and hold, or Shift+Enter, for options)"));
        m_stripLayout->addWidget(card);
        m_cards.append(card);
        // Shown now rather than by the layout's queued show: the strip's width below counts only
        // shown cards, and a hidden widget would not take the focus.
        card->show();
        if (i == focused && card->card())
            card->card()->setFocus(Qt::OtherFocusReason);
    }
    // Centred in the panel, the strip is as wide as its cards (up to its maximum) and scrolls beyond.
    auto *scroll = findChild<QScrollArea *>(QStringLiteral("childStrip"));
    // The narrower of the two wins: cards needing 500 pixels make the strip at least 500 wide,
    // while cards needing 1200 stop at the maximum of 800 and scroll.
    if (scroll)
        scroll->setMinimumWidth(qMin(scroll->maximumWidth(), m_strip->sizeHint().width()));
    auto *parents = Di::tryFind<ParentsController>();
    // A failed read counts only when there are no children to show. Children already known stay on
    // the strip even if a later read of the record fails.
    const bool unread = count == 0 && parents && parents->recordUnread.get();
    m_recordFailed->setVisible(unread);
    if (scroll)
        scroll->setVisible(!unread);
}

// Keeps the choice on the same child rather than on the same position. The whole child is looked
// for first, then its learner id alone, and failing both the first child is chosen. For example,
// with the ids 7, 9 and 12 and the last one chosen, a record that comes back as 9 and 12 moves
// m_learnerSelected from 2 to 1.
void ParentsPanel::onRecordChanged() {
    using namespace parents_panel_detail;
    const ParentsDetailsModel r = record();
    int at = ParentChildOptions::positionOf(r, m_selectedChild);
    if (at < 0 && !m_selectedChild.learnerId.isEmpty()) // the same child under a changed name
        at = int(r.LIDs.value_or(QStringList{}).indexOf(m_selectedChild.learnerId));
    // Not found is -1 and becomes 0. An empty record gives 0 as well, and onChildChange() then
    // stops at its test for an empty LIDs list.
    m_learnerSelected = qMax(at, 0);
    m_selectedChild = ParentChildOptions::childAt(r, m_learnerSelected);
    rebuildChildren();
}

// Takes the items offered for the channel's role into the grid, the recent chips and the shared
// menu. When parentsItems() gives no value, the items and tiles already there are kept and only
// the waiting state and the selection are set again.
void ParentsPanel::onTypeChange() {
    using namespace parents_panel_detail;
    auto *channels = Di::tryFind<ChannelController>();
    const QString role = channels ? channels->selectedChannel.get().roleId : QString();
    if (const std::optional<QList<PanelItemType::PanelItem>> items = HomePanelItems::parentsItems(role)) {
        // The grid's indexes, selectedMenuItem and the chips' positions all refer to this list, so
        // it is replaced before any of them is brought up to date. The refresh() that follows asks
        // the setOffered() callback, which reads m_items.
        m_items = *items;
        m_recent->refresh();
        if (auto *m = misc()) {
            m->menuItems.set(m_items);
            // A selection beyond the new list is dropped: with five items, index 4 stays and index
            // 5 becomes -1.
            if (m->selectedMenuItem.get() >= m_items.size())
                m->selectedMenuItem.set(-1);
        }
        QPointer<ParentsPanel> self(this);
        m_grid->setItems(m_items, [self](int index) {
            if (self)
                self->tapItem(index);
        });
    }
    m_grid->setWaiting(HomePanelItems::rulesPending());
    // setItems() makes new tiles, and these start unselected, so the selection has to be put on
    // them afterwards.
    redrawSelection();
    if (auto *m = misc())
        m->update();
}

void ParentsPanel::redrawSelection() {
    auto *m = parents_panel_detail::misc();
    // No tile has the index -1, so passing it clears the mark from the whole grid.
    m_grid->setSelected(m ? m->selectedMenuItem.get() : -1);
}

// Chooses a child without opening anything: the menu selection goes to -1 and the next tap
// decides. Both the index and the child are stored, since onChildChange() needs the position while
// onRecordChanged() needs the child itself to find it again in a reloaded record.
void ParentsPanel::selectChild(int index) {
    m_learnerSelected = index;
    m_selectedChild = ParentChildOptions::childAt(parents_panel_detail::record(), index);
    if (auto *m = parents_panel_detail::misc()) {
        m->selectedTab.set(0);
        m->selectedMenuItem.set(-1);
    }
    for (int i = 0; i < m_cards.size(); ++i)
        m_cards[i]->setProperty("selectedChild", i == index);
    rebuildChildren();
    onTypeChange();
}

// The selection is set first because onChildChange() takes no argument and reads it back from the
// controller. Without that controller it reads -1 and opens nothing.
void ParentsPanel::tapItem(int index) {
    if (auto *m = parents_panel_detail::misc())
        m->selectedMenuItem.set(index);
    onChildChange();
}

void ParentsPanel::setItemLoading(bool loading) {
    m_itemLoading = loading;
    m_loading->setVisible(loading);
}

// Opens the selected item for the chosen child. The conditions are gathered in a list instead of
// stopping at the first, so the console names all that failed. Once they hold, m_learnerSelected
// and `selected` are valid positions, which the at() calls below depend on.
void ParentsPanel::onChildChange() {
    using namespace parents_panel_detail;
    const ParentsDetailsModel r = record();
    const QStringList lids = r.LIDs.value_or(QStringList{});
    auto *m = misc();
    const int selected = m ? m->selectedMenuItem.get() : -1;
    QStringList failing;
    if (lids.isEmpty())
        failing << QStringLiteral("LiDs is empty");
    if (m_learnerSelected < 0)
        failing << QStringLiteral("learnerSelected < 0");
    if (m_learnerSelected >= lids.size())
        failing << QStringLiteral("learnerSelected >= LiDs.length");
    if (selected < 0)
        failing << QStringLiteral("No menu item selected");
    if (selected >= m_items.size())
        failing << QStringLiteral("No menu item selected");
    if (!failing.isEmpty()) {
        Console::line(QStringLiteral("Conditions not met for rendering child"));
        for (const QString &f : failing)
            Console::line(f);
        return;
    }
    const QString lid = lids.at(m_learnerSelected);
    const PanelItemType::PanelItem item = m_items.at(selected);
    const std::optional<ItemType> type = PanelItemType::fromName(item.first);
    Console::line(QStringLiteral("LIDs: ") + lids.join(QLatin1Char(',')) + QStringLiteral(", selected child: %1").arg(m_learnerSelected) +
                  QStringLiteral(", learner id: ") + lid);
    // An item whose name is not a known type ends here, before the loading line is shown, so there
    // is nothing to take back.
    if (!type)
        return;
    // From here on each way out has to turn the loading line off again: the branches do it
    // themselves, needId() does it when it refuses, and openItemDialog() does it for the two
    // dialogs.
    setItemLoading(true);
    HomePanelItems::track(QStringLiteral("parents"), *type, item.second);
    const std::optional<qint64> id = ParentChildOptions::wholeNumber(lid);
    const ParentChild child = ParentChildOptions::childAt(r, m_learnerSelected);
    // Used by the items that open a page of their own, so that their tile is not left marked when
    // the parent comes back.
    const auto clearSelection = [] {
        if (auto *mm = misc())
            mm->selectedMenuItem.set(-1);
    };
    // Views and pages take the learner id as a whole number: a child whose stored id is not one
    // opens nothing (the route items that take it as text still open).
    const auto needId = [this, &id]() {
        if (id)
            return true;
        setItemLoading(false);
        HomePanelUi::snackError(QStringLiteral("Error"), QStringLiteral("This learner's record has no valid learner id."));
        return false;
    };
    switch (*type) {
    case ItemType::ChatMessages:
    case ItemType::MyForms:
    case ItemType::PayFees:
    case ItemType::Bookings: {
        setItemLoading(false);
        const QString route = *type == ItemType::ChatMessages ? QStringLiteral("/chat-rooms")
                              : *type == ItemType::MyForms    ? QStringLiteral("/my-forms")
                              : *type == ItemType::PayFees    ? QStringLiteral("/ParentPaymentDashboard")
                                                              : QStringLiteral("/appointments/marketplace");
        HomePanelUi::openRoute(route);
        clearSelection();
        return;
    }
    case ItemType::BusTrips:
        setItemLoading(false);
        HomePanelUi::openRoute(QStringLiteral("/bus-credits"), Json{{"learnerId", lid}, {"learnerName", child.name}});
        clearSelection();
        return;
    case ItemType::TimeTable:
        setItemLoading(false);
        // The id is captured by value, so building the page does not depend on this function's
        // variables still being there.
        fireAndForget(Navigator::instance().push([lid] { return new TimeTablePage(lid); }), QStringLiteral("TimeTablePage"));
        clearSelection();
        return;
    case ItemType::LearnerNotes:
    case ItemType::Merits:
    case ItemType::Attendance: {
        if (!needId())
            return;
        setItemLoading(false);
        // These pages get the id as text, made from the parsed number, while ReportCardPage below
        // gets the number itself.
        Json args{{"learnerId", QString::number(*id)}};
        if (*type == ItemType::Attendance)
            args["name"] = "Learner";
        HomePanelUi::openPage(*type == ItemType::LearnerNotes ? QStringLiteral("LearnerNotesPage")
                              : *type == ItemType::Merits     ? QStringLiteral("MeritsPage")
                                                              : QStringLiteral("AttendancePage"),
                              args);
        clearSelection();
        return;
    }
    case ItemType::Marks:
    case ItemType::Raport:
        if (!needId())
            return;
        setItemLoading(false);
        // Marks and Raport lead to the same page with the same arguments, and the tile stays
        // selected afterwards.
        HomePanelUi::openPage(QStringLiteral("ReportCardPage"), Json{{"learnerId", *id}, {"schoolId", schoolId()}});
        return;
    case ItemType::TrackBus:
        if (!needId())
            return;
        setItemLoading(false);
        clearSelection();
        fireAndForget(HomePanelUi::showBusTrackingPicker(this, ParentChildOptions::schoolId(), *id), QStringLiteral("Bus tracking"));
        return;
    case ItemType::BooksOut:
    case ItemType::DailyActivities:
        if (!needId())
            return;
        // The loading line is still on here; openItemDialog() turns it off once the view has been
        // built.
        openItemDialog(*type, *id);
        return;
    default:
        setItemLoading(false);
        return;
    }
}

// The view is made before the dialog is asked for, and BooksOutView starts its read when
// constructed, so the books may already be on their way as the dialog opens.
void ParentsPanel::openItemDialog(ItemType type, qint64 learnerId) {
    QWidget *body = type == ItemType::BooksOut ? static_cast<QWidget *>(new BooksOutView(learnerId))
                                               : PanelItemViews::dailyActivitiesView(learnerId);
    setItemLoading(false);
    QPointer<ParentsPanel> self(this);
    // A coroutine lambda must not use captures here: the lambda is a temporary, gone after this
    // statement, and its captures would go with it while the dialog is still open. What it needs
    // is passed as arguments, which are kept in the coroutine's own frame.
    fireAndForget([](QPointer<ParentsPanel> panel, QString title, QWidget *view) -> QCoro::Task<> {
        co_await HomePanelUi::showItemDialog(title, view, 0.8);
        if (panel)
            panel->setItemLoading(false);
    }(self, PanelItemType::displayName(type), body),
                  QStringLiteral("Item dialog"));
}

void ParentsPanel::onRecentActionTap(const RecentActionModel &action) {
    if (HomePanelItems::rulesPending()) // the item may be one the school's rules hide
        return;
    // A chip carries an action, not a position, so its place is looked up in the items offered
    // now. An item that is no longer among them opens nothing.
    const std::optional<int> at = HomePanelItems::positionOf(action, m_items);
    if (!at)
        return;
    if (auto *m = parents_panel_detail::misc())
        m->selectedMenuItem.set(*at);
    onChildChange();
}

// Gives the titles in the order of kOptions. Calling all children makes sense only with several,
// so that title is left out otherwise: one child gives nine titles, two give ten.
QStringList ParentsPanel::optionTitles() const {
    QStringList out;
    const bool many = ParentChildOptions::childCount(parents_panel_detail::record()) > 1;
    for (const auto &o : parents_panel_detail::kOptions)
        if (many || QLatin1String(o.title) != QLatin1String("Select All Learners Going Home"))
            out.append(QString::fromLatin1(o.title));
    return out;
}

// Builds a button for each title optionTitles() offers and shows the dialog without waiting for an
// answer. The choice does not come back as a dialog result; the button's click handler closes the
// dialog and starts the option itself.
void ParentsPanel::showLearnerOptionsDialog(int index) {
    using namespace parents_panel_detail;
    const ParentChild child = ParentChildOptions::childAt(record(), index);
    auto *box = new PanelDialogBox;
    box->setObjectName(QStringLiteral("learnerOptions"));
    box->setAccessibleName(QStringLiteral("Options for ") + child.name);
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(16, 16, 16, 12);
    auto *head = new QHBoxLayout;
    auto *gear = MaterialIcons::label(MaterialIcons::settings, 20, Qt::white, box);
    gear->setFixedSize(32, 32);
    gear->setAlignment(Qt::AlignCenter);
    gear->setStyleSheet(QStringLiteral("background: #3279B6; border-radius: 8px;"));
    head->addWidget(gear);
    QLabel *title = KitText::plainLabel(QStringLiteral("Options for ") + child.name, box);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    title->setWordWrap(true);
    head->addWidget(title, 1);
    l->addLayout(head);
    auto *scroll = new QScrollArea(box);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Shares of the window as it is now, and again when it is resized.
    box->fitToWindow([box, scroll](QSize window) {
        // A window 400 pixels wide gives a box of 380, and one 1000 wide gives 460, since 950 is
        // over the cap. The list's minimum height works the same way: 420 in a window 700 high,
        // and never more than 520.
        box->setFixedWidth(std::min(460, int(window.width() * 0.95)));
        scroll->setMinimumHeight(std::min(520, int(window.height() * 0.6)));
    });
    auto *tiles = new QWidget;
    auto *tl = new QVBoxLayout(tiles);
    QPointer<ParentsPanel> self(this);
    const QStringList titles = optionTitles();
    for (const auto &o : kOptions) {
        const QString t = QString::fromLatin1(o.title);
        if (!titles.contains(t))
            continue;
        const QColor accent = QColor::fromRgba(o.accent);
        const bool danger = t == QLatin1String("Delete");
        auto *tile = new QPushButton(tiles);
        tile->setObjectName(QStringLiteral("option_") + t);
        tile->setAccessibleName(t);
        tile->setAccessibleDescription(QString::fromLatin1(o.subtitle));
        tile->setCursor(Qt::PointingHandCursor);
        tile->setMinimumHeight(56);
        QColor tint = accent;
        // 25 of 255 is about a tenth, which leaves a pale shade of the option's accent behind the
        // text.
        tint.setAlpha(25);
        // The first four places take the tint and the fifth an extra border that only one tile
        // has. Each arg() fills the lowest numbered place still open, so the calls must stay in
        // this order.
        tile->setStyleSheet(QStringLiteral("QPushButton { background: rgba(%1,%2,%3,%4); border-radius: 10px; text-align: left; %5 }"
                                           "QPushButton:focus { border: 2px solid #3279B6; }")
                                .arg(tint.red())
                                .arg(tint.green())
                                .arg(tint.blue())
                                .arg(tint.alpha())
                                .arg(t == QLatin1String("My Authorizations") ? QStringLiteral("border: 1px solid #FFB300;") : QString()));
        auto *row = new QHBoxLayout(tile);
        auto *icon = MaterialIcons::label(MaterialIcons::byName(QString::fromLatin1(o.icon)), 20, Qt::white, tile);
        icon->setFixedSize(36, 36);
        icon->setAlignment(Qt::AlignCenter);
        icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(accent.name()));
        row->addWidget(icon);
        auto *texts = new QVBoxLayout;
        auto *tt = new QLabel(t, tile);
        tt->setStyleSheet(QStringLiteral("font-weight: bold; background: transparent;") + (danger ? QStringLiteral("color: #E53935;") : QString()));
        texts->addWidget(tt);
        auto *st = new QLabel(QString::fromLatin1(o.subtitle), tile);
        st->setStyleSheet(QStringLiteral("background: transparent; color: %1;").arg(danger ? QStringLiteral("#E53935") : QStringLiteral("#616161")));
        texts->addWidget(st);
        row->addLayout(texts, 1);
        connect(tile, &QPushButton::clicked, box, [self, t, child, box] {
            // The options dialog closes first, then the option runs for the same child: the one
            // the dialog names, wherever a reload of the record has put it since.
            Navigator::instance().backFrom(box);
            if (!self)
                return;
            // The position is looked up at the click, not at the opening: a child that stood at 2
            // is found at 1 once an earlier one has left the record.
            const int now = ParentChildOptions::positionOf(record(), child);
            if (now < 0) {
                HomePanelUi::snackError(QStringLiteral("Error"), QStringLiteral("This learner is no longer on your account."));
                return;
            }
            self->runOption(t, now);
        });
        tl->addWidget(tile);
    }
    tl->addStretch(1);
    scroll->setWidget(tiles);
    l->addWidget(scroll, 1);
    l->addWidget(HomePanelUi::textButton(QStringLiteral("Cancel"), QStringLiteral("optionsCancel"), [box] { Navigator::instance().backFrom(box); },
                                         box),
                 0, Qt::AlignRight);
    DialogOptions o;
    o.name = box->accessibleName();
    fireAndForget(Navigator::instance().showDialog(box, o), QStringLiteral("Learner options"));
}

// Picks the action by the title text from kOptions. The index has to be a position in the present
// record, because the branches read the child from it again; the click handler looks it up just
// before calling. Coroutines are started without waiting, with the title as their label.
void ParentsPanel::runOption(const QString &title, int index) {
    using namespace parents_panel_detail;
    const ParentChild child = ParentChildOptions::childAt(record(), index);
    if (title == QLatin1String("Going Home"))
        fireAndForget(callLearnerForPickup(index), title);
    else if (title == QLatin1String("Select All Learners Going Home"))
        fireAndForget(callAllLearnersForPickup(), title);
    else if (title == QLatin1String("Authorize Alternate Pickup"))
        fireAndForget(showAlternatePickupDialog(index), title);
    else if (title == QLatin1String("My Authorizations"))
        HomePanelUi::openRoute(QStringLiteral("/my-alternate-auths"));
    else if (title == QLatin1String("Submit Sick Note")) {
        // The sick note form takes the id as a number, so a stored id that is not one is refused
        // before the form opens.
        const std::optional<qint64> id = ParentChildOptions::wholeNumber(child.learnerId);
        if (!id) {
            HomePanelUi::snackError(QStringLiteral("Error"), QStringLiteral("This learner's record has no valid learner id."));
            return;
        }
        showSickNoteDialog(*id);
    } else if (title == QLatin1String("Medical Aid Info"))
        showMedicalAidDialog(index);
    else if (title == QLatin1String("Replace Photo"))
        fireAndForget(replacePhoto(index), title);
    else if (title == QLatin1String("View Profile"))
        fireAndForget(textDialog(QStringLiteral("Learner Profile: ") + child.name,
                                 QStringLiteral("Detailed learner profile information would be displayed here."),
                                 {QStringLiteral("Close")}, {HomePanelUi::kAccent}),
                      title);
    else if (title == QLatin1String("Edit")) {
        QPointer<ParentsPanel> self(this);
        fireAndForget([](QPointer<ParentsPanel> panel, QString name) -> QCoro::Task<> {
            const QStringList actions{QStringLiteral("Cancel"), QStringLiteral("Save")};
            const QList<QRgb> colors{HomePanelUi::kAccent, HomePanelUi::kAccent};
            QCoro::Task<int> asked = textDialog(QStringLiteral("Edit Learner: ") + name,
                                                QStringLiteral("Editable learner information fields would be displayed here."),
                                                actions, colors);
            const int answer = co_await std::move(asked);
            if (answer == 1 && panel)
                panel->rebuildChildren();
        }(self, child.name),
                      title);
    } else if (title == QLatin1String("Delete"))
        fireAndForget(deleteLearner(index), title);
}

// Calls one child for pickup and starts the countdown once the call is confirmed. What can be
// tested locally comes first: the ids, the admission number, then the parent's own details. When
// those details are incomplete it asks for them, and after a save it runs itself again from the
// top with the child's new position.
QCoro::Task<> ParentsPanel::callLearnerForPickup(int index) {
    using namespace parents_panel_detail;
    QPointer alive(this);
    const QString pid = ParentChildOptions::parentRecordId();
    const QString sid = ParentChildOptions::schoolId();
    if (pid.isEmpty() || sid.isEmpty()) {
        HomePanelUi::snackError(QStringLiteral("Error"), ParentChildOptions::missingIdText(pid, sid));
        co_return;
    }
    // Copied before any waiting, so that the messages and the lookup after the profile dialog keep
    // to the child the parent picked.
    const ParentChild child = ParentChildOptions::childAt(record(), index);
    if (child.admissionNumber.isEmpty()) {
        HomePanelUi::snackError(QStringLiteral("Error"), QStringLiteral("This learner has no admission number; the call cannot be made."));
        co_return;
    }
    // The parent's record and the call are the school's: once another school is chosen (or another
    // user signed in) while the profile dialog or the call is out, nothing more is sent or said.
    const SentFor sentFor = SentFor::now();
    if (auto *parents = Di::tryFind<ParentsController>(); parents && parents->needsToCompleteDetails()) {
        const bool saved = co_await CompleteProfileDialog::ask(false);
        if (!saved || !alive || !sentFor.stillHere())
            co_return;
        // The save reads the record again: the call goes to the child chosen, wherever it is now.
        const int now = ParentChildOptions::positionOf(record(), child);
        if (now < 0) {
            HomePanelUi::snackError(QStringLiteral("Error"), QStringLiteral("This learner is no longer on your account."));
            co_return;
        }
        // The nested run tests everything afresh. If the details are still incomplete, it shows
        // the profile dialog again instead of sending the call.
        co_await callLearnerForPickup(now);
        co_return;
    }
    HomePanelUi::Progress progress;
    progress.open(QStringLiteral("Calling ") + child.name + QStringLiteral(" for pickup..."));
    LearnerSignoutService::CallOutcome call;
    // A thrown error is turned into a default CallOutcome, so that it goes through the same guards
    // and tests below as an answer does.
    try {
        call = co_await ParentChildOptions::callLearnerOutcome(child.admissionNumber, pid, sid);
    } catch (const std::exception &) {
        call = LearnerSignoutService::CallOutcome{};
    }
    // Closed before the guards are tested, because a return there would otherwise leave the
    // progress on screen.
    progress.close();
    if (!alive || !sentFor.stillHere())
        co_return;
    // The countdown starts only after a confirmed call.
    if (call.called) {
        LearnerPickupCountdownDialog::show(child.name);
        co_return;
    }
    // A refusal with words has been shown by the gateway; anything else is said here, once.
    if (call.noReply)
        HomePanelUi::snackError(QStringLiteral("Error"), QStringLiteral("No reply came in time: ") + child.name +
                                                             QStringLiteral(" may have been called. Please check with the school "
                                                                            "before calling again."));
    else if (!call.refusalShown)
        HomePanelUi::snackError(QStringLiteral("Error"), QStringLiteral("The call for ") + child.name +
                                                             QStringLiteral(" could not be made. Please try again."));
}

// Calls the parent's children in one go. It works from one copy of the record taken at the start;
// when the profile dialog has to be filled in first, the function is run again after the save, so
// the ids and the children are then read anew.
QCoro::Task<> ParentsPanel::callAllLearnersForPickup() {
    using namespace parents_panel_detail;
    QPointer alive(this);
    const QString pid = ParentChildOptions::parentRecordId();
    const QString sid = ParentChildOptions::schoolId();
    const ParentsDetailsModel r = record();
    if (pid.isEmpty() || sid.isEmpty()) {
        HomePanelUi::snackError(QStringLiteral("Error"), ParentChildOptions::missingIdText(pid, sid));
        co_return;
    }
    const QStringList numbers = r.Toelatingsnommers.value_or(QStringList{});
    // all_of is true for an empty list too, so a record without the field, or with no numbers in
    // it, stops here together with one whose numbers are all blank.
    if (std::all_of(numbers.begin(), numbers.end(), [](const QString &n) { return n.isEmpty(); })) {
        HomePanelUi::snackError(QStringLiteral("Error"), QStringLiteral("None of your children has an admission number, so no call was sent."));
        co_return;
    }
    const SentFor sentFor = SentFor::now();
    if (auto *parents = Di::tryFind<ParentsController>(); parents && parents->needsToCompleteDetails()) {
        const bool saved = co_await CompleteProfileDialog::ask(true);
        if (saved && alive && sentFor.stillHere())
            co_await callAllLearnersForPickup();
        co_return;
    }
    QList<ParentChild> children;
    // The optional can be used directly because the test above has returned for a record without
    // it.
    const int count = int(r.Toelatingsnommers->size());
    // Children without an admission number go into the list as well: one child with a number is
    // enough to get this far.
    for (int i = 0; i < count; ++i)
        children.append(ParentChildOptions::childAt(r, i));
    HomePanelUi::Progress progress;
    progress.open(QStringLiteral("Calling your children for pickup..."));
    ParentChildOptions::CallAllResult result;
    QString error;
    try {
        result = co_await ParentChildOptions::callAll(children, pid, sid);
    } catch (const std::exception &e) {
        // The error's own text is for the console; the parent reads what became of the calls.
        error = QString::fromUtf8(e.what());
        Console::line(QStringLiteral("Call all learners: ") + error);
    }
    progress.close();
    if (!alive || !sentFor.stillHere())
        co_return;
    if (!error.isEmpty()) {
        HomePanelUi::snackError(QStringLiteral("Error"), QStringLiteral("An error occurred: the calls could not all be made. Some "
                                                                        "learners may have been called; please check with the "
                                                                        "school before calling again."));
        co_return;
    }
    // Two failures and no success give the text that none was called. One failure and two
    // successes give the partial warning, without a countdown. Only a result without failures and
    // with at least one success goes on to the countdown.
    if (result.failures > 0 && result.successes == 0) {
        HomePanelUi::snackError(QStringLiteral("Error"), ParentChildOptions::noneCalledText(result));
        co_return;
    }
    if (result.failures > 0) {
        HomePanelUi::snackWarning(QStringLiteral("Partial Success"), ParentChildOptions::partialSuccessText(result), 4000);
        co_return;
    }
    // One child with an admission number is the one called: the countdown names that child.
    if (result.successes > 0)
        LearnerPickupCountdownDialog::show(result.calledNames.size() == 1 ? result.calledNames.first() : QStringLiteral("Multiple Learners"),
                                           result.calledNames);
}

// Tests the parent's and the child's ids before the form opens, so that nobody fills it in for
// nothing. Nothing of the panel is used after the co_await, which is why no guard on it is taken
// here.
QCoro::Task<> ParentsPanel::showAlternatePickupDialog(int index) {
    using namespace parents_panel_detail;
    const QString parentId = ParentChildOptions::linkedParentId();
    if (parentId.isEmpty()) {
        HomePanelUi::snackError(QStringLiteral("Error"), QStringLiteral("Could not identify parent account"));
        co_return;
    }
    // The number is trimmed for the test that follows, so one made only of spaces counts as
    // missing too.
    const ParentChild child = ParentChildOptions::childAt(record(), index);
    // The authorization names the child by admission number: without one it would be for no child,
    // and the form would be filled in for nothing.
    if (child.admissionNumber.trimmed().isEmpty()) {
        HomePanelUi::snackError(QStringLiteral("Error"),
                                QStringLiteral("This learner has no admission number; the authorization cannot be made."));
        co_return;
    }
    co_await CreateAlternateAuthDialog::show(ParentChildOptions::alternatePickupRecord(child), parentId);
}

// Returns at once, with the dialog still open. The dialog keeps the callback for later, so it
// holds the panel weakly and does nothing when the panel has gone by then.
void ParentsPanel::showMedicalAidDialog(int index) {
    using namespace parents_panel_detail;
    const ParentChild child = ParentChildOptions::childAt(record(), index);
    if (!child.admissionNumber.isEmpty())
        HomePanelUi::evictPhoto(getLearnerImage(child.admissionNumber));
    QPointer<ParentsPanel> self(this);
    MedicalAidDialog::show(index, child.name, [self] {
        if (self)
            self->rebuildChildren();
    });
}

// Picks, reduces and sends a new picture, then reads the record again. The panel and the SentFor
// are tested after each of the first three waits, so that a change of school during the picking or
// the reducing stops the upload before it starts, and one during the upload keeps the outcome
// quiet.
QCoro::Task<> ParentsPanel::replacePhoto(int index) {
    using namespace parents_panel_detail;
    QPointer alive(this);
    const ParentChild child = ParentChildOptions::childAt(record(), index);
    if (child.admissionNumber.isEmpty()) {
        // The text says "Error: " itself: under a title "Error" it would say it twice.
        HomePanelUi::snackError(QString(), QStringLiteral("Error: Invalid learner index"));
        co_return;
    }
    // The photo is the child's at this school: picked once another school is chosen (or another user
    // signed in), it is not sent there, and an upload answered after such a change is not told.
    const SentFor sentFor = SentFor::now();
    std::optional<HomePanelUi::PickedPicture> picked;
    try {
        picked = co_await HomePanelUi::pickPicture(QStringLiteral("Select photo source"), QStringLiteral("Take photo"),
                                                   QStringLiteral("Choose from gallery"));
    } catch (const std::exception &e) {
        // The picker's own text (a path, a system message) is for the console.
        const QString why = HomePanelUi::pickFailureText(e);
        if (alive)
            HomePanelUi::snackError(QString(), QStringLiteral("Error: ") + why);
        co_return;
    }
    // An empty `picked` means that no picture came back without an error, and that ends without a
    // message.
    if (!alive || !picked || !sentFor.stillHere())
        co_return;
    // The result is the text to show, and an empty one lets the picture through. Testing here also
    // spares the work of reducing a picture that would be refused.
    const QString problem = ParentChildService::pictureProblem(picked->bytes);
    if (!problem.isEmpty()) {
        HomePanelUi::snackError(QString(), QStringLiteral("Error: ") + problem);
        co_return;
    }
    // Read after the SentFor test, with no wait in between, so it belongs to the school the picker
    // was opened at.
    const QString sid = ParentChildOptions::schoolId();
    if (sid.isEmpty()) {
        HomePanelUi::snackError(QString(), QStringLiteral("Error: No channel selected"));
        co_return;
    }
    HomePanelUi::Progress progress;
    progress.open(QStringLiteral("Uploading photo..."));
    // Sent upright and at most 1024 pixels a side (a phone photo is often 10 MB), prepared on a
    // pool thread; the size limit above applies to the picture as picked.
    const QByteArray prepared = co_await HomePanelUi::reducePicture(picked->bytes);
    if (!alive || !sentFor.stillHere()) {
        // This return leaves before the common close() further down, so the progress has to be
        // closed here as well.
        progress.close();
        co_return;
    }
    PhotoUpload sent;
    bool failed = false;
    try {
        sent = co_await ParentChildService::sendLearnerPhoto(prepared, sid, child.admissionNumber);
    } catch (const std::exception &) {
        // Only noted here, since the message has to wait until the progress is closed and the
        // guards are tested.
        failed = true;
    }
    progress.close();
    if (!alive || !sentFor.stillHere())
        co_return;
    if (failed) {
        HomePanelUi::snackError(QStringLiteral("Error"), QStringLiteral("Error uploading photo"));
        co_return;
    }
    // The photo may have been stored: the parent checks before sending it again, and the
    // child's picture is read again.
    if (sent.outcomeUnknown) {
        HomePanelUi::snackError(QStringLiteral("Error"), QStringLiteral("No reply came in time: the photo of ") + child.name +
                                                             QStringLiteral(" may have been updated. Please check it before "
                                                                            "sending it again."));
        HomePanelUi::refreshLearnerPhotos();
        co_return;
    }
    // Tested after outcomeUnknown, so that a reply that never came is not told as a plain refusal.
    if (!sent.done) {
        HomePanelUi::snackError(QStringLiteral("Error"), QStringLiteral("The photo was not updated."));
        co_return;
    }
    HomePanelUi::refreshLearnerPhotos();
    HomePanelUi::snackSuccess(QStringLiteral("Success"), QStringLiteral("Photo updated successfully"));
    if (auto *parents = Di::tryFind<ParentsController>())
        co_await parents->fetchParentDetailsWithoutRedirect();
    // The reload was one more wait, and the panel may have been closed during it.
    if (alive)
        rebuildChildren();
}

// Unlinks a child from the parent after a confirmation. The child is copied before the question is
// asked, so the id that is sent belongs to the name in the question, even if the record is
// reloaded while the dialog is open. The record is read again only after a confirmed removal or a
// missing reply; a refusal, an error or a removal kept for later leaves the strip as it is.
QCoro::Task<> ParentsPanel::deleteLearner(int index) {
    using namespace parents_panel_detail;
    QPointer alive(this);
    const ParentChild child = ParentChildOptions::childAt(record(), index);
    const QString pid = ParentChildOptions::linkedParentId();
    // An id that is not a number names no learner the school could unlink.
    if (!ParentChildOptions::wholeNumber(child.learnerId) || pid.isEmpty()) {
        HomePanelUi::snackError(QStringLiteral("Error"), QStringLiteral("Could not identify learner or parent"));
        co_return;
    }
    // The link is the school's parent record's: confirmed once another school is chosen (or another
    // user signed in), nothing is sent, and a removal answered after such a change is not told.
    const SentFor sentFor = SentFor::now();
    const QStringList actions{QStringLiteral("Cancel"), QStringLiteral("Remove")};
    const QList<QRgb> colors{HomePanelUi::kAccent, 0xFFE53935};
    QCoro::Task<int> asked = textDialog(
        QStringLiteral("Remove Learner"),
        QStringLiteral("Are you sure you want to remove ") + child.name +
            QStringLiteral(" from your account?\n\nThis will unlink the learner from your parent account. You can re-add them later if needed."),
        actions, colors);
    const int answer = co_await std::move(asked);
    // Remove is the second action and so answers 1. Cancel answers 0 and a dialog closed without a
    // choice -1, and both end here with nothing sent.
    if (answer != 1 || !alive || !sentFor.stillHere())
        co_return;
    HomePanelUi::Progress progress;
    progress.open(QStringLiteral("Removing ") + child.name + QStringLiteral("..."));
    RemoveLearnerOutcome r;
    try {
        r = co_await ParentChildService::removeLearnerFromParent(child.learnerId, pid);
    } catch (const std::exception &e) {
        progress.close();
        // The error's own text is for the console; the parent is told to check before trying again.
        Console::line(QStringLiteral("Remove learner: ") + QString::fromUtf8(e.what()));
        if (alive && sentFor.stillHere())
            HomePanelUi::snackError(QStringLiteral("Error"), QStringLiteral("An error occurred: ") + child.name +
                                                                 QStringLiteral(" may not have been removed. Please check your "
                                                                                "children before trying again."));
        co_return;
    }
    progress.close();
    if (!alive || !sentFor.stillHere())
        co_return;
    // The link may be gone: the parent is told to check, and the children are read again.
    if (r.outcomeUnknown) {
        HomePanelUi::snackError(QStringLiteral("Error"), QStringLiteral("No reply came in time: ") + child.name +
                                                             QStringLiteral(" may have been removed from your account. Please "
                                                                            "check your children before trying again."));
        if (auto *parents = Di::tryFind<ParentsController>())
            co_await parents->fetchParentDetailsWithoutRedirect();
        // Only the panel is tested here: rebuildChildren() draws whatever record is held now,
        // whichever school that belongs to.
        if (alive)
            rebuildChildren();
        co_return;
    }
    // Reached only with a known outcome, since a missing reply has returned above.
    if (!r.success) {
        // A reason the gateway has shown ("Error: Not linked") is not said a second time.
        if (!r.messageShown)
            HomePanelUi::snackError(QStringLiteral("Error"), r.message.isEmpty() ? QStringLiteral("Failed to remove learner") : r.message);
        co_return;
    }
    // Kept to be sent once online: the child is still linked, and stays on the strip until then.
    if (r.keptOffline) {
        HomePanelUi::snackSuccess(QStringLiteral("Saved offline"),
                                  child.name + QStringLiteral(" will be removed from your account once you are back online."));
        co_return;
    }
    // The selection follows the chosen child, not its place: after the reload it moves to that
    // child's new position, or to the first child when the chosen one is gone.
    const QString selectedId = ParentChildOptions::childAt(record(), m_learnerSelected).learnerId;
    if (auto *parents = Di::tryFind<ParentsController>())
        co_await parents->fetchParentDetailsWithoutRedirect();
    // Another school chosen (or another user signed in) during the reload: the children shown are
    // that school's record, and the removal is not told there.
    if (!alive || !sentFor.stillHere())
        co_return;
    // With the ids 7, 9 and 12 and 12 chosen, removing 9 gives position 1. Removing 12 itself
    // gives -1, which the next line turns into 0, the first child.
    const int moved = selectedId.isEmpty() ? -1 : int(record().LIDs.value_or(QStringList{}).indexOf(selectedId));
    m_learnerSelected = qMax(moved, 0);
    m_selectedChild = ParentChildOptions::childAt(record(), m_learnerSelected);
    rebuildChildren();
    HomePanelUi::snackSuccess(QStringLiteral("Learner Removed"),
                              r.message.isEmpty() ? child.name + QStringLiteral(" has been removed from your account") : r.message);
}
