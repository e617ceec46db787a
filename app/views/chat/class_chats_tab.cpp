/*
 * Loads classes learner by learner, lists them as cards, and opens a conversation from a card's
 * two buttons. loadClasses() takes either a parent's route or the user's own, collects its results
 * in locals, then stores them in m_failedLearners, m_childrenUnread and learnerClassGroups.
 * Changes to learnerClassGroups and isLoadingClasses run rebuild(), which picks the stack page and
 * makes the rows anew. The two failure members send no signal, so they have to be written before
 * isLoadingClasses goes back to false. Both button actions first claim m_action, then check the
 * class against the loaded groups, and pass the claim on to the conversation they open.
 */
#include "views/chat/class_chats_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "controllers/channels/channel_controller.h"
#include "controllers/chat/chat_controller.h"
#include "controllers/chat/chat_roles.h"
#include "controllers/identity/parents_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "models/record_fields.h"
#include "services/chat/chat_service.h"
#include "services/learners/learner_service.h"
#include "ui/navigator.h"
#include "utils/bounded_calls.h"
#include "utils/gateway/sent_for.h"
#include "utils/type_util.h"
#include "views/chat/chat_view_page.h"
#include "widgets/buttons/k_button.h"
#include "widgets/kit_accessibility.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/layout_reset.h"

namespace class_chats_tab_detail {
void log(const QString &line) { Console::line(QStringLiteral("🔍 Classes: ") + line); }
// With no controller registered this gives an empty model, so callers see an empty ChannelID
// instead of having to test a pointer.
ChannelsModel school() {
    auto *c = Di::tryFind<ChannelController>();
    return c ? c->selectedChannel.get() : ChannelsModel();
}
// As with school(), a missing controller reads as an empty user, whose empty id the own-account
// route of loadClasses() treats as no learner to look up.
UserModel user() {
    auto *u = Di::tryFind<UserController>();
    return u ? u->sessionUser.get() : UserModel();
}
// The conversation, with the tab's action guard held until it closes: a second press of either
// button (a double click) opens nothing more.
QCoro::Task<> openHeld(ChatRoomModel room, std::optional<WriteInFlight::Run> held) {
    // Built in a named local: a lambda made inside the co_await is destroyed twice on GCC 12.
    std::function<QWidget *()> build = [room] { return new ChatViewPage(room); };
    // held is not read here: as a by-value parameter it lives in this coroutine's frame, so the
    // action stays claimed while this wait lasts and is released with the frame.
    co_await Navigator::instance().push(std::move(build));
}
// Takes the caller's claim by reference and moves it out. A moved-from optional still tests as
// engaged, so the caller must not use its own copy afterwards to tell whether it holds the action.
void openConversation(const ChatRoomModel &room, std::optional<WriteInFlight::Run> &held) {
    fireAndForget(openHeld(room, std::move(held)), QStringLiteral("open chat"));
}
} // namespace class_chats_tab_detail

// Builds the pages but starts no load: until loadClasses() is called, nothing is loading and there
// are no groups, so the empty state shows.
ClassChatsTab::ClassChatsTab(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("classChatsTab"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    l->addWidget(m_stack);
    // The order of the addWidget calls on the stack matters, as rebuild() selects by number: 0
    // spinner, 1 no classes, 2 the list, 3 load failed. A page inserted between them would shift
    // the later ones.
    m_stack->addWidget(ChatUi::spinner());
    m_stack->addWidget(ChatUi::emptyState(0xe80c /* school */, ChatUi::grey, QStringLiteral("No classes found"),
                                          QStringLiteral("Your classes will appear here")));
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget;
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(12, 12, 12, 12);
    m_rows->setSpacing(10);
    scroll->setWidget(m_list);
    m_stack->addWidget(scroll);
    // Classes that could not be read are said, with Retry, rather than shown as no classes.
    const auto retry = [self = QPointer<ClassChatsTab>(this)] {
        // Both failure views keep a copy of this callback, so it goes through a QPointer, which
        // reads null once the tab is destroyed.
        if (self)
            fireAndForget(self->loadClasses(), QStringLiteral("chat classes retry"));
    };
    m_stack->addWidget(new LoadFailedView(QStringLiteral("Could not load your classes. Please try again."),
                                          {.objectName = QStringLiteral("classesLoadFailed"),
                                           .retryName = QStringLiteral("classesRetry"),
                                           .onRetry = retry,
                                           .icon = true,
                                           .fill = true}));
    // Starts with no text; rebuild() fills in the learners' names when some loads failed and
    // others brought classes.
    m_someFailed = new LoadFailedView(QString(), {.form = LoadFailedOptions::Form::Inline,
                                                  .button = LoadFailedOptions::Button::Plain,
                                                  .objectName = QStringLiteral("classesPartlyLoaded"),
                                                  .retryName = QStringLiteral("classesPartlyRetry"),
                                                  .onRetry = retry});
    m_someFailed->setContentsMargins(12, 8, 12, 0); // in line with the classes under it
    m_someFailed->hide();
    // Index 0 puts the notice above the stack, which was added to the layout first. It sits
    // outside the stack so that it can show together with the list page.
    l->insertWidget(0, m_someFailed);
    connect(&isLoadingClasses, &Notifier::changed, this, &ClassChatsTab::rebuild);
    connect(&learnerClassGroups, &Notifier::changed, this, &ClassChatsTab::rebuild);
    // The connections act on later changes, so the starting page has to be chosen by hand.
    rebuild();
}

// Draws the whole tab from the current state. With learner A failed and learner B loaded, page 2
// shows B under a notice naming A. With A failed and no groups, page 3 shows and the notice stays
// hidden. With no failure and no groups it is page 1, or page 3 if m_childrenUnread is set.
void ClassChatsTab::rebuild() {
    // While a load is out the failure members still describe the previous one, so nothing below is
    // read; the old rows stay in place behind the spinner.
    if (isLoadingClasses.get()) {
        m_someFailed->hide();
        m_stack->setCurrentIndex(0);
        return;
    }
    const QStringList failed = m_failedLearners;
    m_someFailed->setVisible(!failed.isEmpty() && !learnerClassGroups.get().isEmpty());
    if (!failed.isEmpty())
        m_someFailed->setMessage(QStringLiteral("Could not load the classes of ") + failed.join(QStringLiteral(", ")) +
                                 QLatin1Char('.'));
    // Returning here leaves earlier rows in m_rows, unseen behind the other page; they are cleared
    // the next time there are groups to list.
    if (learnerClassGroups.get().isEmpty()) {
        m_stack->setCurrentIndex(failed.isEmpty() && !m_childrenUnread ? 1 : 3);
        return;
    }
    // The rows are made from scratch, so the old ones must go first or each reload would add a
    // second set below them.
    LayoutReset::clear(m_rows);
    // With one group the learner's name is left out of the buttons' descriptions, since it would
    // tell no tile from another; with two or more each tile is given its own learner's name.
    const bool several = learnerClassGroups.get().size() > 1;
    for (const LearnerClassGroup &g : learnerClassGroups.get()) {
        m_rows->addWidget(learnerHeader(g));
        for (const LearnerClassModel &c : g.classes)
            m_rows->addWidget(classTile(c, several ? g.learnerName : QString()));
    }
    // Takes up the spare height, so a short list stays at the top instead of its cards being
    // spread out.
    m_rows->addStretch();
    m_stack->setCurrentIndex(2);
}

QWidget *ClassChatsTab::learnerHeader(const LearnerClassGroup &g) {
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("learnerHeader"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    // The #name selector limits the rule to the bar itself; a bare declaration would also reach
    // the labels inside it.
    bar->setStyleSheet(QStringLiteral("#learnerHeader{background:#3279B6;border-radius:8px;}"));
    auto *l = new QHBoxLayout(bar);
    l->setContentsMargins(12, 8, 12, 8);
    l->addWidget(MaterialIcons::label(MaterialIcons::person, 20, Qt::white));
    auto *name = ChatUi::label(g.learnerName, 16, Qt::white, 700);
    name->setObjectName(QStringLiteral("learnerName"));
    l->addWidget(name, 1);
    // loadClasses() leaves out learners without classes, so its groups give 1 or more here: 1
    // reads "1 class", 3 reads "3 classes".
    const int n = int(g.classes.size());
    auto *count = ChatUi::pill(QString::number(n) + (n == 1 ? QStringLiteral(" class") : QStringLiteral(" classes")),
                               KitColors::withAlpha(Qt::white, 0.25));
    count->setObjectName(QStringLiteral("classCount"));
    l->addWidget(count);
    return bar;
}

// Makes one card. The class chat and the teacher chat are judged separately, so a class with a
// teacher but no room has one live button and one grey one.
QWidget *ClassChatsTab::classTile(const LearnerClassModel &c, const QString &whose) {
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("classTile"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    card->setStyleSheet(QStringLiteral("#classTile{background:white;border-radius:10px;border:1px solid #E0E0E0;}"));
    auto *l = new QVBoxLayout(card);
    l->setContentsMargins(14, 12, 14, 12);
    auto *head = new QHBoxLayout;
    QLabel *classIcon = MaterialIcons::label(0xe86e /* class */, 22, ChatUi::blue);
    classIcon->setObjectName(QStringLiteral("classIcon"));
    head->addWidget(classIcon, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    auto *name = ChatUi::label(c.className, 16, QColor::fromRgba(0xFF212121), 700);
    name->setObjectName(QStringLiteral("className"));
    titles->addWidget(name);
    if (!c.grade.isEmpty())
        titles->addWidget(ChatUi::label(QStringLiteral("Grade ") + c.grade, 13, ChatUi::grey));
    head->addLayout(titles, 1);
    l->addLayout(head);
    auto *teacher = new QHBoxLayout;
    teacher->addWidget(MaterialIcons::label(MaterialIcons::person, 18, ChatUi::grey));
    auto *who = new QVBoxLayout;
    who->addWidget(ChatUi::label(QStringLiteral("Teacher"), 11, ChatUi::grey));
    who->addWidget(ChatUi::label(c.teacherName, 14, QColor::fromRgba(0xFF212121), 500));
    teacher->addLayout(who, 1);
    l->addLayout(teacher);

    // A room id alone is not enough: a room that exists but is switched off disables the button
    // too, and gets the note at the foot of the card.
    const bool chatOn = c.chatRoomId.has_value() && c.chatIsActive;
    const bool teacherOn = c.teacherId.has_value();
    auto *buttons = new QHBoxLayout;
    KButtonOptions classChat;
    classChat.icon = 0xe7ef; // group
    classChat.color = chatOn ? ChatUi::blue : KitColors::grey400;
    classChat.disabled = !chatOn;
    // The class is captured by value because a reload replaces learnerClassGroups while this card
    // may still be on screen; a reference into the list would then dangle.
    classChat.onTap = [this, c] { fireAndForget(joinClassChat(c), QStringLiteral("join class chat")); };
    auto *join = new KButton(QStringLiteral("Class Chat"), classChat);
    join->setObjectName(QStringLiteral("classChatButton"));
    join->setAccessibleName(QStringLiteral("Class Chat"));
    // Every class tile has both; two children may share a class, and one teacher two classes.
    QStringList about;
    // Empty parts are skipped so no stray comma is left: class "Maths 7B" under "Learner 12" gives
    // "Maths 7B, Learner 12", and with an empty whose just "Maths 7B".
    for (const QString &part : {c.className, whose})
        if (!part.isEmpty())
            about << part;
    KitAccessibility::nameAfter(join, about.join(QStringLiteral(", ")));
    KButtonOptions teacherChat;
    teacherChat.icon = 0xe0cb; // chat_bubble_outline
    teacherChat.color = teacherOn ? ChatUi::green : KitColors::grey400;
    teacherChat.disabled = !teacherOn;
    teacherChat.onTap = [this, c] { fireAndForget(chatWithTeacher(c), QStringLiteral("chat with teacher")); };
    auto *toTeacher = new KButton(QStringLiteral("Teacher"), teacherChat);
    toTeacher->setObjectName(QStringLiteral("teacherChatButton"));
    toTeacher->setAccessibleName(QStringLiteral("Teacher"));
    // Done after the class button has been given its text, so the teacher's name comes first for
    // this button and does not appear in the other's.
    if (!c.teacherName.isEmpty())
        about.prepend(c.teacherName);
    KitAccessibility::nameAfter(toTeacher, about.join(QStringLiteral(", ")));
    buttons->addWidget(join, 1);
    buttons->addWidget(toTeacher, 1);
    l->addLayout(buttons);
    // A class with no room at all gets no note; its button is just grey. The note is for a room
    // that exists but is not active.
    if (c.chatRoomId && !c.chatIsActive) {
        auto *note = new QHBoxLayout;
        note->addStretch();
        note->addWidget(MaterialIcons::label(MaterialIcons::info, 14, ChatUi::orange));
        auto *t = ChatUi::label(QStringLiteral("Class chat is currently inactive"), 12, ChatUi::orange);
        QFont f = t->font();
        f.setItalic(true);
        t->setFont(f);
        // The note sits between two stretches that centre it, where a wrapping label could be
        // squeezed into several short lines.
        t->setWordWrap(false);
        t->setObjectName(QStringLiteral("inactiveNote"));
        note->addWidget(t);
        note->addStretch();
        l->addLayout(note);
    }
    return card;
}

// Compares classId alone, over every learner's group. It looks at the groups as they are now, not
// as they were when the tile was made, so a class that a reload has dropped gives false, and so
// does an empty list.
bool ClassChatsTab::isClassVerified(const LearnerClassModel &c) const {
    for (const LearnerClassGroup &g : learnerClassGroups.get())
        for (const LearnerClassModel &k : g.classes)
            if (k.classId == c.classId)
                return true;
    return false;
}

// Everything read is kept in locals until the end, so a load that was overtaken, failed or
// outlived the tab leaves the shown classes alone. After each wait alive is tested before any
// member is touched, since the tab can be destroyed meanwhile.
QCoro::Task<> ClassChatsTab::loadClasses() {
    using namespace class_chats_tab_detail;
    QPointer<ClassChatsTab> alive(this);
    // Refresh pressed while a load is out: the newest load decides (an older answer landing last
    // would show the classes as they were) and ends the busy state.
    const quint64 turn = ++m_loadTurn;
    // Taken before the first wait, together with the channel read below, so that it stands for the
    // same school the requests are made for.
    const SentFor askedFor = SentFor::now();
    isLoadingClasses.set(true);
    QList<LearnerClassGroup> groups;
    QStringList failed; // the learners whose classes got no answer
    bool childrenUnread = false; // the learners themselves could not be read
    // Stays false if something throws, which keeps the previous groups and failure state at the
    // end instead of replacing them with half a result.
    bool finished = false;
    try {
        const ChannelsModel channel = school();
        // "0" stands in for no school when classes are requested. The learner lookup further down
        // parses ChannelID itself, so an empty one does not reach it as school 0.
        const QString sid = channel.ChannelID.isEmpty() ? QStringLiteral("0") : channel.ChannelID;
        if (ChatRoles::isClassChatParent(channel.roleId)) {
            log(QStringLiteral("loading classes of a parent's learners"));
            auto *parents = Di::tryFind<ParentsController>();
            ParentsDetailsModel record = parents ? parents->parentRecord.get() : ParentsDetailsModel();
            // A record that already lists children is used without fetching; the fetch is for an
            // empty list. The controller is looked up again afterwards because it may have been
            // replaced during the wait, and record is a copy that the fetch does not update.
            if (parents && record.LIDs.value_or(QStringList()).isEmpty()) {
                co_await parents->fetchParentDetails();
                if (!alive)
                    co_return;
                if (auto *again = Di::tryFind<ParentsController>())
                    record = again->parentRecord.get();
            }
            const QStringList lids = record.LIDs.value_or(QStringList());
            // No children known because the parent's record could not be read is no answer, not none.
            auto *now = Di::tryFind<ParentsController>(); // found again: the load above may outlive the one asked
            // All three conditions count: if children are known, an unread flag does not matter,
            // and an empty list from a record that was read properly means there are none.
            childrenUnread = lids.isEmpty() && now && now->recordUnread.get();
            if (childrenUnread)
                log(QStringLiteral("the parent's record could not be read"));
            const QStringList names = record.learnerNames.value_or(QStringList());
            // The children's classes are read together, a few at a time, and listed in the children's order.
            QList<std::function<QCoro::Task<std::optional<QList<LearnerClassModel>>>()>> reads;
            // Each entry is a call not yet made, holding its own copies of the ids, so the reads
            // can be started later and in small numbers. Their order follows lids, which the loop
            // over the results relies on.
            for (const QString &lid : lids)
                reads.append([lid, sid] { return LearnerService::loadLearnerClasses(lid, sid); });
            // Turns false once the tab is gone, a newer load has begun or the school has changed.
            // alive is tested first because the next test reads through it.
            const auto stillWanted = [alive, turn, askedFor] { return alive && alive->m_loadTurn == turn && askedFor.stillHere(); };
            const auto read = co_await BoundedCalls::run(std::move(reads), BoundedCalls::kAtOnce, stillWanted);
            if (!alive)
                co_return;
            // Results, ids and names are matched by position. One learner's failure is noted and
            // the loop goes on, so the others still appear.
            for (int i = 0; i < lids.size(); ++i) {
                const QString lid = lids.at(i);
                // The names list may be shorter than the ids: with ids 11 and 12 and one name, the
                // second learner is shown as "Learner 12".
                const QString name = i < names.size() ? names.at(i) : QStringLiteral("Learner ") + lid;
                // Folds two kinds of absence into one: an entry with no result at all and a read
                // that came back without an answer both end up as nullopt, and so as a failed
                // learner.
                const std::optional<QList<LearnerClassModel>> classes = read.value(i).value_or(std::nullopt);
                if (!classes) {
                    log(name + QStringLiteral(": the classes could not be read"));
                    failed << name;
                    continue;
                }
                log(name + QStringLiteral(": ") + QString::number(classes->size()) + QStringLiteral(" classes"));
                // A learner who has no classes is neither a failure nor a group, so no header with
                // a count of zero is drawn.
                if (!classes->isEmpty())
                    groups.append(LearnerClassGroup{lid, name, *classes});
            }
        } else {
            const QString uid = user().id;
            const auto userId = TypeUtil::intFromText(uid);
            const auto schoolId = TypeUtil::intFromText(channel.ChannelID);
            // Without a usable user id and school id there is nothing to look up. This is not
            // counted as a failure: the groups stay empty and the tab says no classes were found.
            if (uid.isEmpty() || !userId || !schoolId) {
                log(QStringLiteral("no learner linked to this account"));
            } else {
                LearnerLookup found;
                found = co_await LearnerService::lookUpLearnerByUserId(*userId, *schoolId);
                if (!alive)
                    co_return;
                // No answer is not "no learner linked": the tab says it could not load, with Retry.
                if (found.failed)
                    childrenUnread = true;
                const std::optional<Json> &learner = found.learner;
                // No learner, or one without an ID, gives null here and skips the class read;
                // whether that counts as a failure was settled by found.failed above.
                const Json id = learner ? TypeUtil::field(*learner, "ID") : Json();
                if (!id.is_null()) {
                    const QString lid = TypeUtil::textForm(id);
                    const Json nameValue = TypeUtil::field(*learner, "Name");
                    const QString name = nameValue.is_null() ? QStringLiteral("My Classes") : TypeUtil::textForm(nameValue);
                    const auto classes = co_await LearnerService::loadLearnerClasses(lid, sid);
                    if (!alive)
                        co_return;
                    // There is a single learner on this route, so a failed read leaves no groups
                    // and rebuild() shows the full failure page rather than the notice.
                    if (!classes)
                        failed << name;
                    else if (!classes->isEmpty())
                        groups.append(LearnerClassGroup{lid, name, *classes});
                }
            }
        }
        finished = true;
    } catch (const std::exception &e) {
        // Caught here so that the code below still runs; otherwise isLoadingClasses would stay
        // true and the spinner would not go away.
        log(QStringLiteral("error: ") + QString::fromUtf8(e.what()));
    }
    // If Refresh is pressed twice, the first load has turn 1 and m_loadTurn is 2, so the first
    // leaves here without ending the busy state, which now belongs to the second.
    if (!alive || turn != m_loadTurn)
        co_return;
    if (!askedFor.stillHere()) {
        // Read for the school left: the classes of the one chosen now are read instead (none are
        // shown once the session has ended).
        if (askedFor.sameSession()) {
            // The new call takes the next turn and sets the loading flag itself, so this one
            // returns without clearing it and the spinner stays up between the two.
            fireAndForget(loadClasses(), QStringLiteral("chat classes"));
            co_return;
        }
        // Set even if the read threw, so that the emptied lists below are stored and the classes
        // of the ended session disappear.
        finished = true;
        failed.clear();
        groups.clear();
        childrenUnread = false;
    }
    if (finished) {
        m_failedLearners = failed;
        m_childrenUnread = childrenUnread;
        // This change already runs rebuild(), but the loading flag is still true, so it shows the
        // spinner. The real drawing happens when the flag is cleared below, by which time all
        // three values are in place.
        learnerClassGroups.set(groups);
    }
    isLoadingClasses.set(false);
}

// Sends no request: the room is put together from the class already loaded and opened at once.
// Each early return destroys run, which frees the action for the next press.
QCoro::Task<> ClassChatsTab::joinClassChat(LearnerClassModel c) {
    using namespace class_chats_tab_detail;
    // Empty when another class action is under way or its conversation is still open; the press is
    // then dropped without a message.
    std::optional<WriteInFlight::Run> run = m_action.start();
    if (!run)
        co_return;
    if (!isClassVerified(c)) {
        ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Security Error"),
                      QStringLiteral("Cannot join chat - class verification failed"));
        co_return;
    }
    // The tile disables its button in this case and the next, but the method is public and can be
    // called without the tile, so both are checked again with a message for each.
    if (!c.chatRoomId) {
        ChatUi::snack(ChatUi::Tone::Notice, QStringLiteral("No Class Chat"),
                      QStringLiteral("This class does not have an active chat room"));
        co_return;
    }
    if (!c.chatIsActive) {
        ChatUi::snack(ChatUi::Tone::Notice, QStringLiteral("Chat Inactive"),
                      QStringLiteral("The chat room for this class is currently inactive"));
        co_return;
    }
    // The class name replaces a room name that is null; one that is set but empty is kept as it
    // is.
    Json room{{"room_id", *c.chatRoomId},
              {"room_name", c.chatRoomName.isNull() ? c.className : c.chatRoomName},
              {"room_description", QStringLiteral("Class chat for ") + c.className},
              {"room_type", "class"}};
    // An empty school becomes 0 and a numeric one such as "42" becomes the number 42; text that
    // gives no number leaves school_id out of the room altogether.
    const QString sid = school().ChannelID;
    if (sid.isEmpty())
        room["school_id"] = 0;
    else if (const auto n = TypeUtil::intFromText(sid))
        room["school_id"] = *n;
    room["class_id"] = QString::number(c.classId);
    room["is_private"] = false;
    room["is_moderator"] = false;
    room["requires_moderation"] = false;
    room["notifications_enabled"] = true;
    room["unread_count"] = 0;
    room["has_unread"] = false;
    room["created_at"] = Clock::now().toString(Qt::ISODateWithMs);
    // run is moved away here, so the action is not freed when this method returns but when the
    // conversation closes.
    openConversation(ChatRoomModel::fromJson(room), run);
}

// Goes through up to three requests: a dry run that counts duplicate rooms, a merge if the user
// agrees, and the opening of the direct chat. After each wait it checks that the tab still exists
// and that the session and school are the same, and closes the busy indicator on the ways out
// where it is still open.
QCoro::Task<> ClassChatsTab::chatWithTeacher(LearnerClassModel c) {
    using namespace class_chats_tab_detail;
    QPointer<ClassChatsTab> alive(this);
    std::optional<WriteInFlight::Run> run = m_action.start();
    if (!run)
        co_return;
    if (!isClassVerified(c)) {
        ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Security Error"),
                      QStringLiteral("Cannot message teacher - class verification failed"));
        co_return;
    }
    if (!c.teacherId) {
        ChatUi::snack(ChatUi::Tone::Notice, QStringLiteral("No Teacher"),
                      QStringLiteral("This class does not have an assigned teacher"));
        co_return;
    }
    // The look for duplicate rooms only reads: Escape gives it up, and no chat opens then.
    m_busy.openForRead();
    // An answer that comes after a sign-out or a change of school opens nothing there.
    const SentFor askedFor = SentFor::now();
    std::optional<QString> error;
    try {
        const int userId = TypeUtil::intFromText(user().id).value_or(0);
        const int schoolId = TypeUtil::intFromText(school().ChannelID).value_or(0);
        // Worked out before the first wait, while the groups are those the class was just checked
        // against. The first group holding the class decides; if none gives a numeric id, the
        // value stays empty and is passed on that way.
        std::optional<int> learnerId;
        for (const LearnerClassGroup &g : learnerClassGroups.get()) {
            bool holds = false;
            for (const LearnerClassModel &k : g.classes)
                holds = holds || k.classId == c.classId;
            if (holds) {
                learnerId = TypeUtil::intFromText(g.learnerId);
                break;
            }
        }
        // A failed or absent dry run never blocks the chat.
        const auto dryRun = co_await ChatService::mergeDuplicateRooms(true, schoolId);
        // When the user has given up, the indicator needs no closing here; when the school has
        // changed, just below, it is still open and does.
        if (!alive || m_busy.givenUp())
            co_return;
        if (!askedFor.stillHere()) {
            m_busy.close();
            co_return;
        }
        // Stays 0 unless the reply says success with a JSON true and carries a numeric count, so a
        // missing or odd reply goes straight on to opening the chat.
        int duplicates = 0;
        if (dryRun && dryRun->value("success", Json()) == Json(true)) {
            const Json found = TypeUtil::field(dryRun->value("data", Json()), "duplicate_groups_found");
            duplicates = found.is_number() ? TypeUtil::toInt32(found) : 0; // 0 past int's range, not its low bits
        }
        if (duplicates > 0) {
            // Closed before the question is asked, so that the indicator is not up while the user
            // has to answer. That is also why the return after the answer closes nothing.
            m_busy.close();
            auto *text = ChatUi::label(QStringLiteral("Found ") + QString::number(duplicates) +
                                           QStringLiteral(" duplicate chat room(s) with this teacher.\n"
                                                          "Would you like to merge them into one conversation?"),
                                       14, QColor::fromRgba(0xFF212121));
            auto *small = ChatUi::label(QStringLiteral("All messages will be combined into one room."), 12, ChatUi::grey);
            QList<QWidget *> content;
            content << text << small;
            // The order fixes the answer's meaning: Skip is 0 and Merge Rooms is 1. Any answer
            // other than 1 leaves the rooms as they are and carries on to the chat.
            QList<ChatUi::DialogButton> buttons;
            buttons.append(ChatUi::DialogButton{QStringLiteral("Skip"), QColor(), {}, QStringLiteral("skipMerge")});
            buttons.append(ChatUi::DialogButton{QStringLiteral("Merge Rooms"), ChatUi::blue, {}, QStringLiteral("mergeRooms")});
            const auto answer = co_await ChatUi::ask(QStringLiteral("Duplicate Rooms Found"), content, buttons);
            if (!alive || !askedFor.stillHere())
                co_return;
            if (answer == 1)
                m_busy.open(QStringLiteral("Merging the chat rooms..."));
            if (answer == 1) {
                ChatService::Merged merged;
                // The first argument is the dry-run flag: true above just counted, false here does
                // the merge.
                merged = co_await ChatService::mergeRooms(false, schoolId);
                if (!alive)
                    co_return;
                if (!askedFor.stillHere()) {
                    m_busy.close();
                    co_return;
                }
                // The chat still opens; the parent is told the older rooms stay apart, or, when no
                // reply came, that they may have been merged (so merging again is not offered blindly).
                if (merged.outcomeUnknown)
                    ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Error"),
                                  QStringLiteral("No reply came in time: the rooms may have been merged. Please check your chats "
                                                 "before merging them again."));
                else if (!merged.reply || merged.reply->value("success", Json()) != Json(true))
                    ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Error"), QStringLiteral("Failed to merge rooms"));
            }
        }
        // Making the room is a write: its wait stays, and says so, until the answer comes.
        m_busy.close();
        // The indicator may still be up from the dry run or from the merge, so it is closed just
        // before this and opened afresh with the new text.
        m_busy.open(QStringLiteral("Starting the chat with ") +
                    (c.teacherName.isEmpty() ? QStringLiteral("the teacher") : c.teacherName) + QStringLiteral("..."));
        // The teacher is named by the class's teacher_id, as the backend's contract for this caller says.
        ChatService::DirectChat chat;
        chat = co_await ChatService::openDirectChat(userId, *c.teacherId, schoolId, learnerId);
        if (!alive)
            co_return;
        // Closed before the school check, so that a change of school during the wait does not
        // leave the indicator behind.
        m_busy.close();
        if (!askedFor.stillHere())
            co_return;
        // The queued and no-reply cases are handled before the result is looked at; otherwise they
        // would fall through to the message that the chat could not be created.
        if (chat.queued) {
            // Kept to be sent once back online: the chat is made then, and there is no room to open
            // now (asking again would make a second one).
            ChatUi::savedOffline(QStringLiteral("The chat with ") +
                                     (c.teacherName.isEmpty() ? QStringLiteral("the teacher") : c.teacherName),
                                 QStringLiteral("will be created"));
            co_return;
        }
        if (chat.outcomeUnknown) {
            // The room may have been made: the rooms are read again, so it shows under Chats,
            // rather than a second one being asked for.
            ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Error"),
                          QStringLiteral("No reply came in time: the chat with the teacher may have been started. Please "
                                         "check your chats before trying again."));
            // run is still held during this refresh, so a second press of either button does
            // nothing until the rooms have been read again.
            co_await ChatController::to().refreshRooms();
            co_return;
        }
        const std::optional<Json> &result = chat.result;
        if (result && result->value("success", Json()) == Json(true)) {
            const Json roomData = result->value("room", Json::object());
            // A room that is not an object gives a null id, which fails the test below like any
            // other bad one: 57 passes, while 0, -3, 57.5 and the text "57" all throw and end in
            // the catch below.
            const Json roomId = roomData.is_object() ? roomData.value("room_id", Json()) : Json();
            // Without the room's whole-number id there is no room to open.
            if (!roomId.is_number_integer() || roomId.get<qint64>() <= 0)
                throw RecordError("the reply has no room id");
            // Put together here from the reply's id and name, with the other fields filled in
            // locally. Unlike the class room it is marked private and carries no class_id.
            Json room{{"room_id", roomId},
                      {"room_name", roomData.value("room_name", Json())},
                      {"room_description", QStringLiteral("Direct chat with ") + c.teacherName},
                      {"room_type", "direct"},
                      {"school_id", schoolId},
                      {"is_private", true},
                      {"is_moderator", false},
                      {"requires_moderation", false},
                      {"notifications_enabled", true},
                      {"unread_count", 0},
                      {"has_unread", false},
                      {"created_at", Clock::now().toString(Qt::ISODateWithMs)}};
            log(QStringLiteral("direct chat is_new: ") + TypeUtil::textForm(result->value("is_new", Json())));
            openConversation(ChatRoomModel::fromJson(room), run);
            co_return;
        }
        // A refusal shows the server's own words when they are text, and a general sentence when
        // there is no result or no such message.
        const Json message = result ? result->value("message", Json()) : Json();
        ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Error"),
                      message.is_string() ? TypeUtil::textForm(message) : QStringLiteral("Failed to create chat with teacher"));
    } catch (const std::exception &e) {
        // Copied out because the exception ends with its handler; the reporting is done after it,
        // once the tab is known to exist.
        error = QString::fromUtf8(e.what());
    }
    if (!alive || !error)
        co_return;
    // What went wrong inside (a reply without its room, a room that does not read) is for the
    // console; the user reads what to do.
    log(QStringLiteral("chat with teacher failed: ") + *error);
    // A request that threw leaves the indicator up, while a bad reply gets here after it was
    // closed; this one call covers both.
    m_busy.close();
    ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Error"),
                  QStringLiteral("Failed to start chat: the server's reply could not be read. Please try again."));
}
