/*
 * Lists a learner's classes as cards with the teacher and chat buttons, and opens a class's chat
 * room. Loading and drawing are kept apart: loadClasses() changes the loading flag, the message
 * and the class list, then calls render(), which rebuilds the body from those three alone. The
 * first load, the refresh button, F5 and Retry all go through loadClasses(). Card buttons work on
 * their own copy of the class, and joining turns that copy into a room model for the chat page.
 */
#include "classes_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>

#include "controllers/channels/channel_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "core/toaster.h"
#include "models/chat/chat_room_model.h"
#include "routes/page_registry.h"
#include "services/learners/learner_service.h"
#include "ui/navigator.h"
#include "views/chat/chat_view_page.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/buttons/k_button.h"
#include "widgets/kit_accessibility.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"
#include "utils/gateway/sent_for.h"
#include "widgets/utils/layout_reset.h"

namespace classes_page_detail {
// Constructing this constant registers the page under the name that routes use; the learner's id
// is the one argument it reads.
const PageRegistry::Add page(QStringLiteral("ClassesPage"),
                             [](const RouteCtx &c) { return new ClassesPage(c.argString(QStringLiteral("learnerId"))); });

// The classes request gets "0" when there is no controller or no chosen school. joinClassChat()
// reads the raw id instead, and roomFor() deals with an empty one itself.
QString schoolId() {
    auto *channels = Di::tryFind<ChannelController>();
    const QString id = channels ? channels->selectedChannel.get().ChannelID : QString();
    return id.isEmpty() ? QStringLiteral("0") : id;
}
// Colours are ARGB with the alpha first, so 0xFF2196F3 is fully opaque; a value without the
// leading FF would be see-through. The text is white on any of them.
void snack(const QString &title, const QString &message, quint32 argb, int ms) {
    Toaster::post({.title = title, .message = message, .argb = argb, .durationMs = ms, .textArgb = 0xFFFFFFFF});
}
} // namespace classes_page_detail

ClassesPage::ClassesPage(QString learnerId, QWidget *parent) : QWidget(parent), m_learnerId(std::move(learnerId)) {
    setObjectName(QStringLiteral("classesPage"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    // The desktop's stand-in for pulling the list down: the bar's refresh button, and F5.
    auto *refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("classesRefresh"));
    refresh->setAccessibleName(QStringLiteral("Refresh classes"));
    refresh->setToolTip(QStringLiteral("Refresh"));
    refresh->setAutoRaise(true);
    refresh->setIcon(MaterialIcons::icon(MaterialIcons::refresh, Qt::white, 22));
    refresh->setIconSize(QSize(22, 22));
    refresh->setFixedSize(40, 40);
    // Presses during a load are ignored, since two loads at once would write the same list and
    // message and the later answer would win. F5 clicks this button and so passes the same check.
    connect(refresh, &QToolButton::clicked, this, [this] {
        if (!m_loading)
            fireAndForget(loadClasses(), QStringLiteral("Learner classes"));
    });
    auto *f5 = new QShortcut(QKeySequence::Refresh, this);
    f5->setContext(Qt::WidgetWithChildrenShortcut); // not while a dialog is open over the page
    connect(f5, &QShortcut::activated, refresh, &QToolButton::click);
    l->addWidget(new PlainAppBar(QStringLiteral("Classes"), true, {refresh}, this));
    // A page column in a wide window: across 1920 px a class's card and its chat buttons ran the
    // window's width.
    auto *area = new QWidget(this);
    area->setObjectName(QStringLiteral("classesBody"));
    area->setMaximumWidth(KitLayout::maxPageWidth);
    m_body = new QVBoxLayout(area);
    auto *column = new QHBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    // The side stretches stay at nothing until the column reaches its maximum width, then share
    // the rest and keep it centred.
    column->addStretch(0);
    column->addWidget(area, 1);
    column->addStretch(0);
    l->addLayout(column, 1);
    // Draws the body once before any data is there. The load itself waits for the event loop, so
    // the constructor finishes first.
    render();
    QPointer<ClassesPage> self(this);
    Clock::singleShot(0, this, [self] {
        if (self)
            fireAndForget(self->loadClasses(), QStringLiteral("Learner classes"));
    });
}

QCoro::Task<> ClassesPage::loadClasses() {
    // Turns null if the page is closed during the request. Both paths after the wait, the normal
    // one and the catch, test it before they touch a member.
    QPointer alive(this);
    // Every way out with the page still alive has to set this back to false and render again.
    // Otherwise the spinner would stay and the refresh button would go on ignoring presses.
    m_loading = true;
    m_message.clear();
    render();
    // Taken before the request so that the answer can be matched to the school and user it was
    // asked for.
    const SentFor sentFor = SentFor::now();
    try {
        // The result has three cases: no value means the read failed, an empty list means the
        // learner has no classes, and a filled list is shown. The school id is read now, before
        // the wait, so it belongs to the same moment as sentFor.
        const std::optional<QList<LearnerClassModel>> classes =
            co_await LearnerService::loadLearnerClasses(m_learnerId, classes_page_detail::schoolId());
        if (!alive)
            co_return;
        if (!sentFor.stillHere()) {
            // The classes of the last school's child: not shown at the school chosen since.
            m_classes.clear();
            m_message = QStringLiteral("The learner's classes could not be loaded");
            m_loading = false;
            render();
            co_return;
        }
        m_classes = classes.value_or(QList<LearnerClassModel>());
        // Classes that could not be read are not "no classes".
        if (!classes)
            m_message = QStringLiteral("The learner's classes could not be loaded");
        else if (classes->isEmpty())
            m_message = QStringLiteral("No classes found for this learner");
    } catch (const std::exception &e) {
        if (!alive)
            co_return;
        Console::line(QStringLiteral("❌ Error loading classes: ") + QString::fromUtf8(e.what()));
        // m_classes is left as it was, but the old cards do not show: render() looks at the
        // message before it looks at the list.
        m_message = QStringLiteral("Failed to load classes. Please try again.");
    }
    m_loading = false;
    render();
}

void ClassesPage::render() {
    // The body is rebuilt from nothing each time. The order of the tests is the rule: loading
    // hides everything, then a message hides the classes, and cards appear only when neither
    // applies.
    LayoutReset::clear(m_body);
    if (m_loading) {
        auto *spinner = new QProgressBar;
        spinner->setObjectName(QStringLiteral("classesSpinner"));
        spinner->setRange(0, 0);
        spinner->setMaximumWidth(200);
        m_body->addWidget(spinner, 1, Qt::AlignCenter);
        return;
    }
    // The text for a learner without classes comes this way too, so that case also offers Retry.
    if (!m_message.isEmpty()) {
        // The kit's view for it: a Retry pressed from the keyboard leaves the keyboard on the page
        // (on the new Retry when the read fails again), not nowhere as the button went.
        LoadFailedOptions o;
        o.objectName = QStringLiteral("classesLoadFailed");
        o.messageName = QStringLiteral("classesMessage");
        o.retryName = QStringLiteral("classesRetry");
        o.retryAccessibleName = QStringLiteral("Retry loading classes");
        o.icon = true;
        o.fill = true;
        QPointer<ClassesPage> self(this);
        // Needs no check of m_loading, because this view is replaced by the spinner as soon as a
        // load begins.
        o.onRetry = [self] {
            if (self)
                fireAndForget(self->loadClasses(), QStringLiteral("Learner classes"));
        };
        m_body->addWidget(new LoadFailedView(m_message, o), 1);
        return;
    }
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *inner = new QWidget;
    auto *il = new QVBoxLayout(inner);
    for (const LearnerClassModel &c : std::as_const(m_classes))
        il->addWidget(classCard(c));
    // Takes up the spare height, so a few cards stay at the top instead of being spread down the
    // page.
    il->addStretch(1);
    scroll->setWidget(inner);
    m_body->addWidget(scroll, 1);
}

QWidget *ClassesPage::classCard(const LearnerClassModel &c) {
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("learnerClassCard"));
    card->setStyleSheet(QStringLiteral("#learnerClassCard { background: white; border-radius: 12px; border: 1px solid #E0E0E0; }"));
    auto *l = new QVBoxLayout(card);
    auto *top = new QHBoxLayout;
    auto *icon = MaterialIcons::label(MaterialIcons::byName(QStringLiteral("class")), 24, QColor(0x00, 0x70, 0xC0), card);
    icon->setFixedSize(44, 44);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("background: rgba(0,112,192,26); border-radius: 8px;"));
    top->addWidget(icon);
    auto *names = new QVBoxLayout;
    QLabel *name = KitText::plainLabel(c.className, card);
    name->setObjectName(QStringLiteral("learnerClassName"));
    name->setWordWrap(true);
    name->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 15px;"));
    names->addWidget(name);
    // A class without a grade gets no line at all, rather than the bare word "Grade".
    if (!c.grade.isEmpty())
        names->addWidget(KitText::plainLabel(QStringLiteral("Grade ") + c.grade, card));
    top->addLayout(names, 1);
    l->addLayout(top);
    auto *teacherBox = new QFrame(card);
    teacherBox->setObjectName(QStringLiteral("teacherBox"));
    teacherBox->setStyleSheet(QStringLiteral("#teacherBox { background: #F5F5F5; border-radius: 8px; }"));
    auto *tl = new QHBoxLayout(teacherBox);
    tl->addWidget(MaterialIcons::label(MaterialIcons::byName(QStringLiteral("person")), 20, QColor(0x75, 0x75, 0x75), teacherBox));
    auto *tt = new QVBoxLayout;
    auto *tlabel = new QLabel(QStringLiteral("Teacher"), teacherBox);
    tlabel->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(KitColors::mutedText.name()));
    tt->addWidget(tlabel);
    QLabel *tname = KitText::plainLabel(c.teacherName, teacherBox);
    tname->setObjectName(QStringLiteral("learnerClassTeacher"));
    tname->setWordWrap(true);
    tt->addWidget(tname);
    tl->addLayout(tt, 1);
    l->addWidget(teacherBox);
    auto *buttons = new QHBoxLayout;
    QPointer<ClassesPage> self(this);
    KButtonOptions chat;
    chat.color = QColor(0x00, 0x70, 0xC0);
    chat.icon = MaterialIcons::byName(QStringLiteral("chat_bubble"));
    // Without a teacher id there is nobody to address, so the button is shown but cannot be
    // pressed.
    chat.disabled = !c.teacherId.has_value();
    // The class is captured by value. The parameter refers into m_classes, which a reload
    // replaces, so a captured reference could outlive what it points to. The page is held by a
    // guarded pointer for the same reason.
    chat.onTap = [self, c] {
        if (self)
            self->chatWithTeacher(c);
    };
    auto *chatButton = new KButton(QStringLiteral("Chat with Teacher"), chat, card);
    chatButton->setObjectName(QStringLiteral("chatWithTeacher"));
    chatButton->setAccessibleName(QStringLiteral("Chat with Teacher"));
    KitAccessibility::nameAfter(chatButton, c.className); // every class card has one
    buttons->addWidget(chatButton, 1);
    // Both are needed: a room id and an active chat. A class with no room shows a grey button and
    // no status line; one with an inactive room shows the grey button and the red status; one with
    // an active room shows the green button and the green status.
    const bool canJoin = c.chatRoomId.has_value() && c.chatIsActive;
    KButtonOptions join;
    join.color = canJoin ? QColor(0x00, 0xB0, 0x50) : QColor(0x9E, 0x9E, 0x9E);
    join.textColor = Qt::black; // white reads at under 3:1 on this green
    join.icon = MaterialIcons::byName(QStringLiteral("groups"));
    join.disabled = !canJoin;
    join.onTap = [self, c] {
        if (self)
            self->joinClassChat(c);
    };
    auto *joinButton = new KButton(QStringLiteral("Join Class Chat"), join, card);
    joinButton->setObjectName(QStringLiteral("joinClassChat"));
    joinButton->setAccessibleName(QStringLiteral("Join Class Chat"));
    KitAccessibility::nameAfter(joinButton, c.className);
    buttons->addWidget(joinButton, 1);
    l->addLayout(buttons);
    if (c.chatRoomId) {
        auto *status = new QLabel(c.chatIsActive ? QStringLiteral("✓ Class chat active") : QStringLiteral("✗ Class chat inactive"), card);
        status->setObjectName(QStringLiteral("chatStatus"));
        status->setAlignment(Qt::AlignCenter);
        status->setStyleSheet(c.chatIsActive ? QStringLiteral("color: #2E7D32;") : QStringLiteral("color: #C62828;"));
        l->addWidget(status);
    }
    return card;
}

void ClassesPage::chatWithTeacher(const LearnerClassModel &c) {
    try {
        classes_page_detail::snack(QStringLiteral("Coming Soon"),
                                   QStringLiteral("Direct messaging with ") + c.teacherName + QStringLiteral(" will be available soon"),
                                   0xFF2196F3, 2000);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Error starting chat with teacher: ") + QString::fromUtf8(e.what()));
        // The error's own text is for the console; the user reads what failed.
        classes_page_detail::snack(QStringLiteral("Error"), QStringLiteral("Failed to start chat. Please try again."), 0xFFF44336, 3000);
    }
}

// Builds the room from the class record alone, without asking the server, so the flags and the
// unread count are fixed starting values.
ChatRoomModel ClassesPage::roomFor(const LearnerClassModel &c, const QString &schoolId) {
    ChatRoomModel room;
    // The 0 is not reached from the join button, which is disabled for a class without a room id.
    room.roomId = c.chatRoomId.value_or(0);
    // Only a null room name falls back to the class name; one that is empty but not null is kept.
    room.roomName = c.chatRoomName.isNull() ? c.className : c.chatRoomName;
    room.roomDescription = QStringLiteral("Class chat for ") + c.className;
    room.roomType = QStringLiteral("class");
    bool ok = false;
    const int sid = schoolId.toInt(&ok);
    // An empty id gives 0 and "42" gives 42. Text that is no number, or one too large for an int,
    // leaves the field as the model set it up.
    if (schoolId.isEmpty())
        room.schoolId = 0;
    else if (ok)
        room.schoolId = sid;
    room.classId = QString::number(c.classId);
    room.isPrivate = false;
    room.isModerator = false;
    room.requiresModeration = false;
    room.notificationsEnabled = true;
    room.unreadCount = 0;
    room.hasUnread = false;
    // This is the moment the chat is opened, not the time the room came into being.
    room.createdAt = Clock::now();
    return room;
}

void ClassesPage::joinClassChat(const LearnerClassModel &c) {
    try {
        auto *channels = Di::tryFind<ChannelController>();
        // The room is finished before the push and copied into the lambda, so the chat page can be
        // built later even if this page or the class list has changed by then.
        const ChatRoomModel room = roomFor(c, channels ? channels->selectedChannel.get().ChannelID : QString());
        // The push is not waited for. The catch below therefore covers building the room and
        // starting the push, not what goes wrong once this method has returned.
        fireAndForget(Navigator::instance().push([room] { return new ChatViewPage(room); }), QStringLiteral("ChatViewPage"));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Error joining class chat: ") + QString::fromUtf8(e.what()));
        classes_page_detail::snack(QStringLiteral("Error"), QStringLiteral("Failed to join class chat. Please try again."), 0xFFF44336,
                                   3000);
    }
}
