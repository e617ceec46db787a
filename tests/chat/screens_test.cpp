// The chat screens through their widgets: who sees what, the composer's attachment limit and
// moderation routing, the rooms list, the moderation queue, class chats, reports and quiet hours.
#include <QAbstractButton>
#include <QAccessible>
#include <QBuffer>
#include <QRegularExpression>
#include <QGraphicsView>
#include <QUrl>
#include <QContextMenuEvent>
#include <QSignalSpy>
#include <QTest>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPaintEvent>
#include <QScreen>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <functional>
#include <tuple>

#include "accessibility_audit.h"
#include "answers_util.h"
#include "school_switch.h"
#include "chat_screen_world.h"
#include "golden.h"
#include "scroll_util.h"
#include "turn_watch.h"
#include "recording_offline_queue.h"
#include "controllers/chat/chat_roles.h"
#include "controllers/identity/parents_controller.h"
#include "core/settings.h"
#include "models/learners/learner_class_model.h"
#include "services/chat/chat_attachments.h"
#include "views/chat/chat_message_list.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "views/chat/chat_room_list.h"
#include "views/chat/chat_rooms_page.h"
#include "views/chat/chat_ui.h"
#include "utils/feature_flags.h"
#include "utils/image_cache/disk_image_cache.h"
#include "widgets/kit_accessibility.h"
#include "widgets/utils/card_blocks.h"
#include "widgets/utils/keyboard_keeper.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/static/loading_indicator.h"
#include "views/chat/chat_view_page.h"
#include "views/chat/class_chats_tab.h"
#include "views/chat/image_viewer_dialog.h"
#include "views/chat/dnd_settings_page.h"
#include "views/chat/moderation_queue_page.h"
#include "views/chat/reports_admin_page.h"
#include "widgets/buttons/k_button.h"
#include "widgets/builders/k_tab_controller.h"
#include "widgets/calendar/k_date_pickers.h"
#include "widgets/input/k_switch.h"
#include "language_switch.h"

namespace chat_screens_test_detail {
ChatRoomModel room(bool moderated, bool moderator = false) {
    return ChatRoomModel::fromJson(Json{{"room_id", 12}, {"room_name", "Grade 4A"}, {"room_type", "class"}, {"school_id", 501},
                                        {"requires_moderation", moderated}, {"is_moderator", moderator}});
}
PickedFile file(qint64 size, const char *name = "list.pdf") {
    return PickedFile{QString::fromLatin1(name), QStringLiteral("/tmp/x"), size, QByteArray(int(size), 'x')};
}
// Whether a failed-read view is the page its stack shows.
bool showing(QWidget *page, const char *name) {
    auto *w = page->findChild<QWidget *>(QString::fromLatin1(name));
    auto *stack = w ? qobject_cast<QStackedWidget *>(w->parentWidget()) : nullptr;
    return stack && stack->currentWidget() == w;
}
} // namespace chat_screens_test_detail

using chat_screens_test_detail::file;
using chat_screens_test_detail::showing;
using chat_screens_test_detail::room;

TEST(ChatRoles, EachScreenKeepsItsOwnTest) {
    struct Case {
        const char *permission;
        bool rooms, conversation;
    };
    for (const Case &c : {Case{"Class Teacher", true, true}, Case{"TEACHER", true, true}, Case{"Hoof van Graad", true, true},
                          Case{"Parent", false, false}, Case{"", false, false}, Case{"1", false, true}, Case{" 2 ", false, true},
                          Case{"3", false, false}, Case{"Principal", true, true}}) {
        EXPECT_EQ(ChatRoles::isStaffForRooms(c.permission), c.rooms) << c.permission;
        EXPECT_EQ(ChatRoles::isTeacherOrAdmin(c.permission), c.conversation) << c.permission;
    }
    EXPECT_TRUE(ChatRoles::isClassChatParent("3"));
    EXPECT_FALSE(ChatRoles::isClassChatParent("3,4"));
    EXPECT_FALSE(ChatRoles::isClassChatParent(" 3"));
    EXPECT_TRUE(ChatRoles::isSchoolAdmin("2,1"));
    EXPECT_FALSE(ChatRoles::isSchoolAdmin("2,3"));
    for (const auto &[roleId, desc, role] : std::vector<std::tuple<QString, const char *, const char *>>{
             {"4", "", "learner"}, {"3", "Leerder", "learner"}, {"2", "", "teacher"}, {"1", "", "teacher"}, {"3", "Parent", "parent"},
             {QString(), "", "parent"}, {"5", "School Admin", "teacher"}}) {
        EXPECT_EQ(ChatRoles::submissionRole(roleId, desc), role) << roleId.toStdString() << desc;
    }
}

// The rooms list's preview: two lines at most, the first broken at a space, the second elided;
// a preview of thousands of characters is split in a few measurements (it took seconds a paint).
TEST(ChatRoomPreview, TwoLinesAtMostAndALongOneSplitQuickly) {
    const QFontMetrics fm(QFont(QStringLiteral("Sans"), 10));
    const int width = fm.horizontalAdvance(QStringLiteral("Mr Smith: the trip is o")) + 1;
    const auto shortOne = ChatRoomDelegate::previewLines(fm, QStringLiteral("Mr Smith: ok"), width);
    EXPECT_EQ(shortOne.first, "Mr Smith: ok");
    EXPECT_TRUE(shortOne.second.isEmpty());
    const QString text = QStringLiteral("Mr Smith: the trip is on Friday, bring a packed lunch and a hat");
    const auto split = ChatRoomDelegate::previewLines(fm, text, width);
    EXPECT_EQ(split.first, "Mr Smith: the trip is");
    EXPECT_TRUE(split.second.startsWith(QStringLiteral("on Friday"))) << split.second.toStdString();
    EXPECT_TRUE(split.second.endsWith(QStringLiteral("…"))) << split.second.toStdString();
    EXPECT_LE(fm.horizontalAdvance(split.second), width);
    testutil::CpuStopwatch t; // the thread's own work: other programs' turns on a loaded machine do not count
    t.start();
    const auto longOne = ChatRoomDelegate::previewLines(fm, QStringLiteral("Announcement: ") + QStringLiteral("word ").repeated(2000), width);
    EXPECT_LT(t.elapsedMs(), testutil::stallBudgetMs(200));
    EXPECT_LE(fm.horizontalAdvance(longOne.first), width);
    EXPECT_TRUE(longOne.second.endsWith(QStringLiteral("…")));
    // One word of letters outside the basic plane (an emoji, a mathematical W) and accents written
    // apart, longer than the line: at any width the first line ends where a letter ends, so neither
    // line ends or starts with half of one.
    const QString word = QStringLiteral("\U0001F389e\u0301\U0001D416").repeated(40);
    for (int w = 8; w <= 320; w += 3) {
        const auto letters = ChatRoomDelegate::previewLines(fm, word, w);
        ASSERT_TRUE(word.startsWith(letters.first));
        if (!letters.first.isEmpty()) {
            EXPECT_FALSE(letters.first.back().isHighSurrogate() || word.at(letters.first.size()).isMark()) << w;
        }
        if (!letters.second.isEmpty()) {
            EXPECT_FALSE(letters.second.front().isLowSurrogate() || letters.second.front().isMark()) << w;
        }
    }
}

// A preview written right to left (a Hebrew or Arabic name and message) is drawn in its own
// direction: it ends at the right of its line and the question mark typed last stands at its
// left. It was drawn left to right, from the left, the question mark at the right by the name.
TEST(ChatRoomPreview, APreviewWrittenRightToLeftReadsFromTheRight) {
    const QRect row(0, 0, 420, 92);
    // The leftmost and rightmost columns with dark ink on the preview's line (the avatar before it
    // and the name line above it are left out).
    auto ink = [&](const char *sender, const QString &text) {
        ChatRoomListModel model;
        model.setRooms({ChatRoomModel::fromJson(Json{{"room_id", 1}, {"room_name", "4A"}, {"room_type", "class"},
                                                     {"last_message", {{"message_id", 5}, {"message_text", text}, {"sender_name", sender}}}})});
        ChatRoomDelegate delegate;
        QImage image(row.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setLayoutDirection(Qt::LeftToRight); // as on a widget
        QStyleOptionViewItem option;
        option.rect = row;
        delegate.paint(&p, option, model.index(0));
        p.end();
        int left = row.width(), right = -1;
        for (int y = row.top() + 6 + 26; y < row.top() + 6 + 56; ++y)
            for (int x = 12 + 48 + 8; x < row.width(); ++x)
                if (qGray(image.pixel(x, y)) < 200) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return std::make_pair(left, right);
    };
    struct Case {
        const char *sender;
        QString text;
        bool rightToLeft;
    } cases[] = {{"דני", QString::fromUtf8("מחר יש טיול לגן החיות"), true},
                 {"سارة", QString::fromUtf8("هل الرحلة غدا"), true},
                 {"Thandi", QStringLiteral("Is the trip tomorrow"), false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sender);
        const auto [left, right] = ink(c.sender, c.text);
        const auto [askedLeft, askedRight] = ink(c.sender, c.text + QLatin1Char('?'));
        ASSERT_GE(right, 0);
        if (c.rightToLeft) {
            EXPECT_GE(right, row.right() - 20);
            EXPECT_EQ(askedRight, right);
            EXPECT_LT(askedLeft, left - 2);
        } else {
            EXPECT_LE(left, 80); // just after the avatar
            EXPECT_EQ(askedLeft, left);
            EXPECT_GT(askedRight, right + 2);
        }
    }
}

// A room named right to left (Hebrew, Arabic) is named in its own direction on its first line:
// the name ends at the right, by the time, and what was typed last stands at its left. It was drawn
// from the left whatever it was written in; a name written left to right is drawn as before.
TEST(ChatRoomPreview, ARoomNamedRightToLeftReadsFromTheRight) {
    const QRect row(0, 0, 420, 92);
    auto ink = [&](const QString &name) {
        ChatRoomListModel model;
        model.setRooms({ChatRoomModel::fromJson(Json{{"room_id", 1}, {"room_name", name}, {"room_type", "class"}})});
        ChatRoomDelegate delegate;
        QImage image(row.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setLayoutDirection(Qt::LeftToRight); // as on a widget
        QStyleOptionViewItem option;
        option.rect = row;
        delegate.paint(&p, option, model.index(0));
        p.end();
        int left = row.width(), right = -1;
        for (int y = row.top() + 6; y < row.top() + 6 + 22; ++y)
            for (int x = 12 + 48 + 8; x < row.width(); ++x)
                if (qGray(image.pixel(x, y)) < 200) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return std::make_pair(left, right);
    };
    const std::pair<QString, bool> cases[] = {{QString::fromUtf8("הורי כיתה ד"), true},
                                              {QString::fromUtf8("أولياء الأمور"), true},
                                              {QStringLiteral("Grade 4 parents"), false}};
    for (const auto &[name, rightToLeft] : cases) {
        SCOPED_TRACE(name.toStdString());
        const auto [left, right] = ink(name);
        const auto [askedLeft, askedRight] = ink(name + QLatin1Char('?'));
        ASSERT_GE(right, 0);
        if (rightToLeft) {
            EXPECT_GE(right, row.right() - 20);
            EXPECT_EQ(askedRight, right);
            EXPECT_LT(askedLeft, left - 2);
        } else {
            EXPECT_LE(left, 80); // just after the avatar
            EXPECT_EQ(askedLeft, left);
            EXPECT_GT(askedRight, right + 2);
        }
    }
}

// What a moderation button says of its message: a message of one long word of emoji is cut
// between whole emoji, never through one (a screen reader reads half of one as noise).
TEST(ChatAboutMessage, ALongWordIsCutBetweenWholeLetters) {
    const QString party = QStringLiteral("\U0001F389");
    for (const QString &text : {QString(29, QLatin1Char('a')) + party.repeated(3), QStringLiteral("abc") + party.repeated(20)}) {
        const QString about = ChatUi::aboutMessage(QStringLiteral("Sam"), text);
        ASSERT_TRUE(about.endsWith(QChar(0x2026))) << about.toStdString();
        const QString kept = about.chopped(1);
        EXPECT_FALSE(kept.back().isHighSurrogate()) << about.toStdString();
    }
}

TEST(ChatAttachmentAddresses, OnlyPlainRelativePathsBecomeAddresses) {
    Settings::setOverride("chat_uploads_base", "http://127.0.0.1:9/api/uploads/");
    EXPECT_EQ(ChatAttachments::addressOf("chat/12/a.png"), "http://127.0.0.1:9/api/uploads/chat/12/a.png");
    for (const char *bad : {"", "../../etc/passwd", "chat/../x", "/etc/passwd", "https://evil.example/x.png", "c:\\x", "a\\b",
                            "chat/%2e%2e/%2E%2E/x", "chat/..%2fx", "%2fetc/passwd", "chat%5c..%5cx", "chat/..?x", "a/..#f"})
        EXPECT_EQ(ChatAttachments::addressOf(bad), "") << bad;
    EXPECT_EQ(ChatAttachments::safeFileName("../../secret/report.pdf"), "report.pdf");
    EXPECT_EQ(ChatAttachments::safeFileName(".."), "attachment");
    EXPECT_EQ(ChatAttachments::safeFileName("notes\nterm 1.pdf"), "notesterm 1.pdf");
    EXPECT_EQ(ChatAttachments::safeFileName(QStringLiteral(".\u0001.")), "attachment");
    EXPECT_TRUE(ChatAttachments::isImageAddress("x.PNG"));
    Settings::clearOverrides();
}

class ChatViewScreen : public ChatScreenTest {};

TEST_F(ChatViewScreen, TheBusyIndicatorHasATitleForScreenReaders) {
    ChatUi::BusyIndicator busy;
    busy.openForRead();
    QWidget *box = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (box = host.findChild<QWidget *>("chatBusy")) != nullptr; }));
    EXPECT_EQ(KitAccessibility::dialogTitle(box), "Loading");
    busy.close();
}

// Every wait of the chat screens turns a ring in the app's blue in the middle of its place: the
// busy bar shown before was 160 wide, wider than the 120-wide wait while duplicate rooms are
// looked for, which cut it off at both ends.
TEST_F(ChatViewScreen, EachWaitTurnsARingInsideItsPlace) {
    ChatUi::BusyIndicator busy;
    busy.openForRead();
    QWidget *box = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (box = host.findChild<QWidget *>("chatBusy")) != nullptr; }));
    auto *ring = box->findChild<LoadingIndicator *>("chatSpinner");
    ASSERT_TRUE(ring);
    ASSERT_TRUE(testutil::waitUntil([&] { return ring->isVisible() && ring->isSpinning(); }));
    const QRect inBox(ring->mapTo(box, QPoint(0, 0)), ring->size());
    EXPECT_TRUE(box->rect().contains(inBox)) << inBox.x() << "," << inBox.y() << " in " << box->width() << "x" << box->height();
    EXPECT_EQ(ring->accessibleName(), "Loading");
    busy.close();

    backend.hold("chat_getRooms");
    auto *page = openRoute<ChatRoomsPage>("/chat-rooms");
    ASSERT_TRUE(testutil::waitUntil([&] { return chat->gIsLoadingRooms.get(); }));
    auto *tab = page->findChild<QWidget *>("chatsTab");
    LoadingIndicator *rooms = nullptr;
    for (auto *r : tab->findChildren<LoadingIndicator *>("chatSpinner"))
        if (r->isVisible())
            rooms = r;
    ASSERT_TRUE(rooms);
    EXPECT_TRUE(rooms->isSpinning());
    const QPoint middle = rooms->mapTo(tab, rooms->rect().center());
    EXPECT_LE(std::abs(middle.x() - tab->width() / 2), 2);
    EXPECT_LE(std::abs(middle.y() - tab->height() / 2), 2);
    backend.release("chat_getRooms");
    ASSERT_TRUE(testutil::waitUntil([&] { return !chat->gIsLoadingRooms.get(); }));
    EXPECT_FALSE(rooms->isVisible());
}

// While a message goes, the send button stays a blue round with a small white ring turning in it:
// in its place stood the busy bar, cut to a sliver by the button's 44 pixels.
TEST_F(ChatViewScreen, WhileAMessageGoesTheSendButtonTurnsAWhiteRing) {
    setUser(QStringLiteral("3"));
    backend.reply("chat_sendMessage", ok({{"message_id", 11}}));
    backend.hold("chat_sendMessage");
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(false)); });
    ASSERT_TRUE(page);
    page->composer()->setPlainText("Hello");
    fireAndForget(page->sendMessage(), "send");
    ASSERT_TRUE(testutil::waitUntil([&] { return chat->isSendingMessage.get(); }));
    auto *busy = page->findChild<QWidget *>("sendBusy");
    ASSERT_TRUE(busy);
    ASSERT_TRUE(testutil::waitUntil([&] { return busy->isVisible(); }));
    EXPECT_FALSE(page->findChild<QWidget *>("sendButton")->isVisible());
    EXPECT_EQ(busy->size(), QSize(44, 44));
    auto *ring = busy->findChild<LoadingIndicator *>();
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->isSpinning());
    EXPECT_TRUE(busy->rect().contains(QRect(ring->pos(), ring->size())));
    EXPECT_LT(ring->width(), busy->width());
    EXPECT_EQ(ring->accessibleName(), "Sending");
    const QImage look = busy->grab().toImage();
    EXPECT_EQ(look.pixelColor(4, 22).rgb(), ChatUi::blue.rgb()) << "the button's blue round";
    bool white = false;
    for (int x = 0; x < look.width() && !white; ++x)
        for (int y = 0; y < look.height() && !white; ++y)
            white = look.pixelColor(x, y).lightness() > 240;
    EXPECT_TRUE(white) << "the ring is white";
    backend.release("chat_sendMessage");
    ASSERT_TRUE(testutil::waitUntil([&] { return !chat->isSendingMessage.get(); }));
    EXPECT_FALSE(busy->isVisible());
    EXPECT_TRUE(page->findChild<QWidget *>("sendButton")->isVisible());
}

// Opening a conversation shows it inside the program's window and nothing beside it: a teacher's
// "Send to" bar was shown for a moment as a window of its own, which took the keyboard from the
// program, so Tab and Enter did nothing until the window was clicked.
TEST_F(ChatViewScreen, AConversationOpensInTheWindowWithoutAWindowOfItsOwn) {
    struct WindowSpy : QObject {
        QWidget *own = nullptr;
        QStringList shown;
        bool eventFilter(QObject *o, QEvent *e) override {
            if (e->type() == QEvent::Show && o->isWidgetType() && static_cast<QWidget *>(o)->isWindow() && o != own)
                shown << o->objectName();
            return false;
        }
    };
    for (const char *permission : {"2", "1", "3"}) {
        setUser(QString::fromLatin1(permission));
        WindowSpy spy;
        spy.own = &host;
        qApp->installEventFilter(&spy);
        auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(false)); });
        qApp->removeEventFilter(&spy);
        ASSERT_TRUE(page);
        EXPECT_EQ(spy.shown.join(QStringLiteral(", ")).toStdString(), "") << "permission " << permission;
        auto *recipients = page->findChild<QWidget *>("recipientSelector");
        ASSERT_TRUE(recipients);
        EXPECT_EQ(recipients->window(), &host);
        EXPECT_EQ(recipients->isVisibleTo(page), QLatin1String(permission) != "3") << "permission " << permission;
        Navigator::instance().back();
        settle();
    }
}

TEST_F(ChatViewScreen, AttachmentsUpToTenMebibytesAreTaken) {
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(false)); });
    ASSERT_TRUE(page);
    page->attachFile(file(ChatAttachments::kMaxBytes));
    ASSERT_TRUE(page->selectedFile().has_value());
    EXPECT_EQ(page->findChild<QLabel *>("fileSize")->text(), "10240.0 KB");
    page->attachFile(file(ChatAttachments::kMaxBytes + 1, "big.pdf"));
    EXPECT_TRUE(toasted("File Too Large: Maximum file size is 10MB"));
    EXPECT_EQ(page->selectedFile()->name, "list.pdf");
    PickedFile unreadable{"a.pdf", "/tmp/a.pdf", 1536, QByteArray()};
    page->attachFile(unreadable);
    EXPECT_EQ(page->selectedFile()->name, "list.pdf");

    picker->next = {PickedFile{"../notes/plan.docx", "/tmp/plan.docx", 1536, QByteArray(1536, 'd')}};
    await(page->pickAttachment());
    EXPECT_EQ(page->selectedFile()->name, "plan.docx");
    EXPECT_EQ(page->findChild<QLabel *>("fileSize")->text(), "1.5 KB");
    EXPECT_EQ(picker->last.allowedExtensions, (QStringList{"pdf", "doc", "docx", "jpg", "jpeg", "png", "gif"}));
    EXPECT_EQ(picker->last.maxBytes, ChatAttachments::kMaxBytes);
    // The picker leaves a file over the limit unread: it is refused by its size alone.
    toaster.shown.clear();
    picker->next = {PickedFile{"scan.pdf", "/tmp/scan.pdf", 400ll * 1024 * 1024, QByteArray()}};
    await(page->pickAttachment());
    EXPECT_TRUE(toasted("File Too Large: Maximum file size is 10MB"));
    EXPECT_EQ(page->selectedFile()->name, "plan.docx");
    picker->fail = true;
    toaster.shown.clear();
    await(page->pickAttachment());
    EXPECT_TRUE(toasted("Error: Failed to pick file. Please try again."));
}

TEST_F(ChatViewScreen, MessagesGoToTheRoomOrToApprovalByRole) {
    struct Case {
        QString permission;
        bool moderated;
        const char *action;
    };
    backend.reply("chat_sendMessage", ok({{"message_id", 901}, {"moderation_status", "approved"}}));
    backend.reply("chat_submitPendingMessage", ok({{"data", {{"success", true}}}}));
    for (const Case &c : {Case{QString(), true, "chat_submitPendingMessage"}, Case{" 2 ", true, "chat_sendMessage"},
                          Case{"3", true, "chat_submitPendingMessage"}, Case{"3", false, "chat_sendMessage"},
                          Case{"1", true, "chat_sendMessage"}}) {
        setUser(c.permission);
        backend.clearRequests();
        toaster.shown.clear();
        auto *page = openChat<ChatViewPage>([c] { return new ChatViewPage(room(c.moderated)); });
        ASSERT_TRUE(page);
        page->composer()->setPlainText("  Hello class  ");
        await(page->sendMessage());
        const QString other = QString::fromLatin1(c.action) == "chat_sendMessage" ? "chat_submitPendingMessage" : "chat_sendMessage";
        EXPECT_EQ(backend.requests(c.action).size(), 1) << c.permission.toStdString() << c.moderated;
        EXPECT_TRUE(backend.requests(other).isEmpty());
        EXPECT_EQ(sent(c.action, "message_text"), "Hello class");
        EXPECT_TRUE(page->composer()->toPlainText().isEmpty());
        if (QString::fromLatin1(c.action) == "chat_submitPendingMessage") {
            EXPECT_TRUE(toasted("Message Submitted: Your message has been submitted for teacher approval"));
            EXPECT_EQ(sent(c.action, "sender_role"), "teacher"); // the school's role 2 decides, not "Permission"
        }
        Navigator::instance().back();
        settle();
    }
}

TEST_F(ChatViewScreen, ASubmissionForApprovalLosesNeitherTheFileNorTheText) {
    setUser(QString());
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(true)); });
    ASSERT_TRUE(page);
    page->composer()->setPlainText("See the list");
    page->attachFile(file(1024));
    await(page->sendMessage());
    EXPECT_TRUE(backend.requests("chat_submitPendingMessage").isEmpty());
    EXPECT_TRUE(toasted("Cannot Send: Files cannot be sent for teacher approval. Remove the file to send your message."));
    EXPECT_TRUE(page->selectedFile().has_value());
    EXPECT_EQ(page->composer()->toPlainText(), "See the list");

    page->removeAttachment();
    backend.reply("chat_submitPendingMessage", refusal("Room closed"));
    await(page->sendMessage());
    EXPECT_EQ(backend.requests("chat_submitPendingMessage").size(), 1);
    EXPECT_TRUE(toasted("Error: Failed to submit message. Please try again."));
    EXPECT_EQ(page->composer()->toPlainText(), "See the list");
}

// A submission that went out and got no reply in time may be with the teacher already: the parent
// is told so and to check first, rather than "Please try again" (a second send holds it twice). A
// refusal still asks to try again; the text comes back either way.
TEST_F(ChatViewScreen, ASubmissionWithoutAReplyIsNotOfferedAgainAsFailed) {
    setUser(QString());
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(true)); });
    ASSERT_TRUE(page);
    StandInReply slow = StandInReply::json(ok({{"data", {{"success", true}}}}));
    slow.delayMs = 2000;
    struct Case {
        const char *what;
        StandInReply reply;
        QString told;
    };
    const std::vector<Case> cases{
        {"no reply", slow,
         "Error: No reply came in time: your message may have been submitted for teacher approval. Please check with the teacher "
         "before sending it again."},
        {"refused", StandInReply::json(refusal("Room closed")), "Error: Failed to submit message. Please try again."}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        toaster.shown.clear();
        backend.replySequence("chat_submitPendingMessage", {c.reply});
        if (c.reply.delayMs) { // the refusal is answered however slow the machine
            replyLimitUntilSent("chat_submitPendingMessage");
        }
        page->composer()->setPlainText("See the list");
        await(page->sendMessage());
        EXPECT_TRUE(toasted(c.told));
        EXPECT_EQ(page->composer()->toPlainText(), "See the list");
    }
}

// A report that went out and got no reply in time may be with the school: the user is told so and
// to check first; a refusal shows the backend's words only (the gateway's), and a failure nothing
// else told of is said; one request each.
TEST_F(ChatViewScreen, AReportWithoutAReplyIsSaidNotLeftSilent) {
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(false)); });
    ASSERT_TRUE(page);
    const ChatMessageModel theirs =
        ChatMessageModel::fromJson(Json{{"message_id", 905}, {"sender_id", "3001"}, {"sender_name", "Pieter"}, {"message_text", "Hi"}}, 1001);
    StandInReply slow = StandInReply::json(ok({{"report_id", 5}}));
    slow.delayMs = 2000;
    const QString noReply = "Error: No reply came in time: the message may have been reported for review. Please check with the "
                            "school before reporting it again.";
    const QString failed = "Error: Failed to report message. Please try again.";
    struct Case {
        const char *what;
        StandInReply reply;
        bool toldNoReply;
        bool toldFailed;
    };
    StandInReply serverError = StandInReply::json(Json{{"x", 1}});
    serverError.status = 500;
    for (const Case &c : {Case{"no reply", slow, true, false}, Case{"refused", StandInReply::json(refusal("Already reported")), false, false},
                          Case{"server error", serverError, false, true}}) {
        SCOPED_TRACE(c.what);
        toaster.shown.clear();
        backend.replySequence("chat_reportMessage", {c.reply});
        if (c.toldNoReply) { // the others are answered however slow the machine
            replyLimitUntilSent("chat_reportMessage");
        }
        const qsizetype sentBefore = backend.count("chat_reportMessage");
        fireAndForget(page->reportMessage(theirs), "report");
        ASSERT_TRUE(testutil::waitUntil([&] { return overlay() && overlay()->findChild<QAbstractButton *>("confirmReport"); }));
        press("confirmReport");
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_reportMessage") == sentBefore + 1; }));
        EXPECT_TRUE(testutil::waitForAnswers()); // the report answered, or given up on
        EXPECT_EQ(toastTexts().contains(noReply), c.toldNoReply);
        EXPECT_EQ(toastTexts().contains(failed), c.toldFailed);
        EXPECT_FALSE(toastTexts().contains("Reported: Message has been reported for review"));
        EXPECT_EQ(backend.count("chat_reportMessage"), sentBefore + 1);
    }
}

// A second Report of a message while its first report is still out sends nothing more: the page
// does not ask again and the controller refuses it; once answered, the message may be reported again.
TEST_F(ChatViewScreen, ASecondReportWhileTheFirstIsOutIsNotSent) {
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(false)); });
    ASSERT_TRUE(page);
    const ChatMessageModel theirs =
        ChatMessageModel::fromJson(Json{{"message_id", 906}, {"sender_id", "3001"}, {"sender_name", "Pieter"}, {"message_text", "Hi"}}, 1001);
    backend.replySequence("chat_reportMessage", {StandInReply::json(ok({{"report_id", 6}}))});
    backend.hold("chat_reportMessage"); // the first report stays out until released below
    const qsizetype sentBefore = backend.count("chat_reportMessage");
    fireAndForget(page->reportMessage(theirs), "report");
    ASSERT_TRUE(testutil::waitUntil([&] { return overlay() && overlay()->findChild<QAbstractButton *>("confirmReport"); }));
    press("confirmReport");
    ASSERT_TRUE(testutil::waitUntil([&] { return chat->isReporting(906); }));
    fireAndForget(page->reportMessage(theirs), "report again");
    testutil::drainEvents(); // the write still out
    EXPECT_FALSE(Navigator::instance().isOverlayOpen()); // not asked again
    EXPECT_FALSE(await(chat->reportMessage(906)));       // nor sent by another way
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_reportMessage") == sentBefore + 1; }));
    backend.release("chat_reportMessage");
    ASSERT_TRUE(testutil::waitUntil([&] { return !chat->isReporting(906); }));
    EXPECT_TRUE(toasted("Reported: Message has been reported for review"));
    EXPECT_EQ(backend.count("chat_reportMessage"), sentBefore + 1);
    backend.replySequence("chat_reportMessage", {StandInReply::json(ok({{"report_id", 7}}))});
    EXPECT_TRUE(await(chat->reportMessage(906)));
    EXPECT_EQ(backend.count("chat_reportMessage"), sentBefore + 2);
}

// A room whose messages could not be read says so, with Retry, rather than "Be the first to send
// a message!"; Retry reads them again.
TEST_F(ChatViewScreen, AFailedFirstPageIsSaidWithRetryNotShownAsAnEmptyRoom) {
    backend.reply("chat_getMessages", Json{{"x", 1}}, 500);
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(false)); });
    ASSERT_TRUE(page);
    ASSERT_TRUE(showing(page, "messagesLoadFailed"));
    backend.reply("chat_getMessages",
                  ok({{"messages", Json::array({{{"message_id", 40}, {"sender_id", "3001"}, {"sender_name", "Pieter"}, {"message_text", "Hi"}}})}}));
    page->findChild<QAbstractButton *>("messagesRetry")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return chat->messages.get().size() == 1 && !chat->isLoadingMessages.get(); }));
    EXPECT_FALSE(showing(page, "messagesLoadFailed"));
    EXPECT_TRUE(page->messageList()->isVisibleTo(page));
}

// Opened without an answer, a room whose messages are saved on this computer shows them under a
// band saying they may be out of date, not "Could not load the messages"; the band goes once a
// read is answered.
TEST_F(ChatViewScreen, WithoutAnAnswerTheSavedMessagesShowUnderABand) {
    KvStore::instance().setString(ChatController::cacheKey(room(false).roomId),
                                  dumpJsonText(Json::array({{{"message_id", 40}, {"sender_id", "3001"}, {"sender_name", "Pieter"},
                                                             {"message_text", "Saved hello"}, {"created_at", "2026-03-02 08:00:00"}}})));
    backend.reply("chat_getMessages", Json{{"x", 1}}, 500);
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(false)); });
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return chat->messagesFromSaved.get(); }));
    EXPECT_FALSE(showing(page, "messagesLoadFailed"));
    EXPECT_TRUE(page->messageList()->isVisibleTo(page));
    auto *band = page->findChild<QLabel *>("messagesSavedNotice");
    ASSERT_TRUE(band);
    EXPECT_TRUE(band->isVisibleTo(page));
    EXPECT_EQ(ChatUi::withoutBreaks(band->text()),
              "Could not load new messages. Showing those saved on this computer; they may be out of date.");
    backend.reply("chat_getMessages",
                  ok({{"messages", Json::array({{{"message_id", 40}, {"sender_id", "3001"}, {"sender_name", "Pieter"}, {"message_text", "Saved hello"}}})}}));
    fireAndForget(chat->loadMessages(std::nullopt, true), "reload");
    ASSERT_TRUE(testutil::waitUntil([&] { return !chat->messagesFromSaved.get() && !chat->isLoadingMessages.get(); }));
    EXPECT_FALSE(band->isVisibleTo(page));
}

TEST_F(ChatViewScreen, EmptyComposerSendsNothingAndAFileAloneIsAnAttachment) {
    backend.reply("chat_uploadAttachment", ok({{"data", {{"success", true}, {"file_url", "chat/12/list.pdf"}}}}));
    backend.reply("chat_sendMessage", ok({{"message_id", 901}}));
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(false)); });
    await(page->sendMessage());
    EXPECT_TRUE(backend.requests("chat_sendMessage").isEmpty());
    page->attachFile(file(3));
    await(page->sendMessage());
    EXPECT_EQ(sent("chat_sendMessage", "message_text"), "📎 Attachment");
    EXPECT_FALSE(page->selectedFile().has_value());
}

// A message of blanks and invisible marks alone (a zero-width space or a word joiner pasted from a
// web page, a byte-order mark, a soft hyphen) sends nothing: it went out as an empty bubble. With a
// file it goes as the attachment; a message holding such a mark among its words goes as typed.
TEST_F(ChatViewScreen, AMessageOfInvisibleMarksAloneIsNoMessage) {
    backend.reply("chat_uploadAttachment", ok({{"data", {{"success", true}, {"file_url", "chat/12/list.pdf"}}}}));
    backend.reply("chat_sendMessage", ok({{"message_id", 901}}));
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(false)); });
    const struct {
        QString typed;
        bool withFile;
        const char *sent; // null: nothing sent
    } cases[] = {{QStringLiteral("\u200b"), false, nullptr},
                 {QStringLiteral(" \u200b\u2060 \ufeff\n\u00ad "), false, nullptr},
                 {QStringLiteral("\u200e\u200f"), false, nullptr},
                 {QStringLiteral("\u200b"), true, "📎 Attachment"},
                 {QStringLiteral("  see\u200bthe list \u2060"), false, "see\u200bthe list \u2060"},
                 {QStringLiteral("\U0001F44D\u200d"), false, "\U0001F44D\u200d"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const qsizetype before = backend.requests("chat_sendMessage").size();
        page->composer()->setPlainText(c.typed);
        if (c.withFile)
            page->attachFile(file(3));
        await(page->sendMessage());
        if (!c.sent) {
            EXPECT_EQ(backend.requests("chat_sendMessage").size(), before);
            page->composer()->clear();
            continue;
        }
        ASSERT_EQ(backend.requests("chat_sendMessage").size(), before + 1);
        EXPECT_EQ(sent("chat_sendMessage", "message_text"), QString::fromUtf8(c.sent));
    }
}

// A message with a file that was not sent loses neither: a failed upload gives the composer both
// back; a refused send keeps both in its failed copy, whose Retry posts the uploaded file again.
TEST_F(ChatViewScreen, AMessageWithAFileThatWasNotSentLosesNeitherTheFileNorTheText) {
    struct Case {
        const char *name;
        Json upload;
        bool failedCopy;
    } cases[] = {{"upload refused", refusal("Too big"), false},
                 {"send refused", ok({{"data", {{"success", true}, {"file_url", "chat/12/list.pdf"}}}}), true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.reply("chat_uploadAttachment", c.upload);
        backend.reply("chat_sendMessage", refusal("Room closed"));
        toaster.shown.clear();
        auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(false)); });
        page->composer()->setPlainText("See the list");
        page->attachFile(file(3));
        await(page->sendMessage());
        EXPECT_TRUE(toasted("Error: Failed to send message. Please try again."));
        const QList<ChatMessageModel> held = chat->messages.get();
        const auto failed = std::find_if(held.begin(), held.end(), [](const ChatMessageModel &m) { return m.isFailed; });
        if (!c.failedCopy) {
            EXPECT_EQ(failed, held.end());
            ASSERT_TRUE(page->selectedFile().has_value());
            EXPECT_EQ(page->selectedFile()->name, "list.pdf");
            EXPECT_EQ(page->composer()->toPlainText(), "See the list");
            continue;
        }
        // Not in the composer as well: sending both would post the message twice.
        EXPECT_FALSE(page->selectedFile().has_value());
        EXPECT_EQ(page->composer()->toPlainText(), "");
        ASSERT_NE(failed, held.end());
        EXPECT_EQ(failed->messageText, "See the list");
        EXPECT_TRUE(ChatBubbleDelegate::showsAttachment(*failed));
        EXPECT_EQ(failed->attachmentName, "list.pdf");
        const int uploads = backend.count("chat_uploadAttachment");
        backend.reply("chat_sendMessage", ok({{"message_id", 902}, {"moderation_status", "approved"}}));
        EXPECT_TRUE(await(chat->retryMessage(*failed)));
        EXPECT_EQ(backend.count("chat_uploadAttachment"), uploads);
        EXPECT_EQ(sent("chat_sendMessage", "message_text"), "See the list");
        EXPECT_EQ(sent("chat_sendMessage", "attachment_data"), "chat/12/list.pdf");
        EXPECT_EQ(sent("chat_sendMessage", "attachment_name"), "list.pdf");
        EXPECT_EQ(sent("chat_sendMessage", "attachment_type"), "pdf");
        // The confirmed message goes on showing its file.
        ASSERT_FALSE(chat->messages.get().isEmpty());
        EXPECT_EQ(chat->messages.get().first().messageId, 902);
        EXPECT_TRUE(ChatBubbleDelegate::showsAttachment(chat->messages.get().first()));
    }
}

// A failed copy of the same text left by an earlier send does not hold this send's file: a
// failed upload still gives the composer its file (and its text) back.
TEST_F(ChatViewScreen, AFailedUploadGivesTheFileBackBesideAnOlderFailedCopy) {
    for (const char *text : {"", "See the list"}) {
        SCOPED_TRACE(text);
        auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(false)); });
        backend.reply("chat_uploadAttachment", ok({{"data", {{"success", true}, {"file_url", "chat/12/list.pdf"}}}}));
        backend.reply("chat_sendMessage", refusal("Room closed"));
        page->composer()->setPlainText(text);
        page->attachFile(file(3));
        await(page->sendMessage());
        ASSERT_EQ(chat->messages.get().size(), 1);
        ASSERT_TRUE(chat->messages.get().at(0).isFailed);
        EXPECT_FALSE(page->selectedFile().has_value());

        backend.reply("chat_uploadAttachment", refusal("Too big"));
        Clock::advance(1000); // a later send: its temporary id is another
        page->composer()->setPlainText(text);
        page->attachFile(file(3));
        await(page->sendMessage());
        EXPECT_EQ(chat->messages.get().size(), 1);
        ASSERT_TRUE(page->selectedFile().has_value());
        EXPECT_EQ(page->selectedFile()->name, "list.pdf");
        EXPECT_EQ(page->composer()->toPlainText(), text);
    }
}

// A send or retry that went out and got no reply in time may have been posted: the notice says so
// and to check the conversation, rather than "Please try again" (a second one shows twice). A
// refused retry still asks to try again.
TEST_F(ChatViewScreen, ASendWithoutAReplyIsNotOfferedAgainAsFailed) {
    StandInReply slow = StandInReply::json(ok({{"message_id", 901}}));
    slow.delayMs = 2000;
    const QString noReply =
        "Error: No reply came in time: your message may have been sent. Please check the conversation before sending it again.";
    backend.replySequence("chat_sendMessage", {slow});
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(false)); });
    replyLimitUntilSent("chat_sendMessage"); // the room's reads are answered however slow the machine
    page->composer()->setPlainText("Hi");
    await(page->sendMessage());
    EXPECT_TRUE(toasted(noReply));
    EXPECT_FALSE(toastTexts().contains("Error: Failed to send message. Please try again."));
    ASSERT_EQ(chat->messages.get().size(), 1);
    ASSERT_TRUE(chat->messages.get().at(0).isFailed);

    struct Case {
        const char *what;
        StandInReply reply;
        QString told;
    };
    const std::vector<Case> cases{{"no reply", slow, noReply},
                                  {"refused", StandInReply::json(refusal("Room closed")), "Error: Failed to retry message. Please try again."}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        toaster.shown.clear();
        backend.replySequence("chat_sendMessage", {c.reply});
        if (c.reply.delayMs) {
            replyLimitUntilSent("chat_sendMessage");
        }
        ASSERT_EQ(chat->messages.get().size(), 1);
        await(page->retryMessage(chat->messages.get().at(0)));
        EXPECT_TRUE(toasted(c.told));
    }
}

TEST_F(ChatViewScreen, ARefusedSendShowsFailedAndTheBlockedCannotSend) {
    backend.reply("chat_sendMessage", refusal("Room closed"));
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(false)); });
    page->composer()->setPlainText("Hi");
    await(page->sendMessage());
    EXPECT_TRUE(toasted("Error: Failed to send message. Please try again."));
    ASSERT_EQ(chat->messages.get().size(), 1);
    EXPECT_TRUE(chat->messages.get().at(0).isFailed);

    page->isBlocked.set(true);
    page->composer()->setPlainText("Again");
    await(page->sendMessage());
    EXPECT_TRUE(toasted("Cannot Send: You are currently blocked from posting in this room"));
    EXPECT_EQ(page->composer()->toPlainText(), "Again");
    EXPECT_TRUE(page->findChild<QWidget *>("composerBox")->isVisible());
    BlockDetailsModel b;
    b.blockedReason = "Reported by teacher";
    page->blockDetails.set(b);
    EXPECT_FALSE(page->findChild<QWidget *>("composerBox")->isVisible());
    EXPECT_EQ(page->findChild<QLabel *>("blockedReason")->text(), "Reported by teacher");
}

// A room description holding a long word (a pasted link) breaks over lines: it widened the page
// past a window 800 wide, cutting off the room's info button, the send button and the text.
TEST_F(ChatViewScreen, ALongRoomDescriptionKeepsThePageInTheWindow) {
    const QSize before = host.size();
    host.resize(800, 600);
    const QString link = QStringLiteral("https://sample.school/") + QString(200, 'x');
    ChatRoomModel r = room(false);
    r.roomDescription = QStringLiteral("Read first: ") + link;
    auto *page = openChat<ChatViewPage>([r] { return new ChatViewPage(r); });
    ASSERT_TRUE(page);
    settle();
    for (const char *name : {"roomInfoButton", "sendButton", "chatDescription"}) {
        SCOPED_TRACE(name);
        auto *w = page->findChild<QWidget *>(name);
        ASSERT_TRUE(w && w->isVisible());
        EXPECT_LE(w->mapTo(&host, QPoint(w->width(), 0)).x(), 800);
    }
    auto *desc = page->findChild<QLabel *>("chatDescription");
    EXPECT_EQ(desc->accessibleName(), r.roomDescription);
    const QRect lines = desc->fontMetrics().boundingRect(QRect(0, 0, desc->contentsRect().width(), 100000), Qt::TextWordWrap,
                                                         desc->text());
    EXPECT_LE(lines.width(), desc->contentsRect().width());
    host.resize(before);
}

// A blocked user's reason holding a long word (a pasted link) breaks over lines: it was cut at
// the warning's edge in a window 800 wide, so the user could not read why they were blocked.
TEST_F(ChatViewScreen, ALongBlockReasonKeepsTheWarningInTheWindow) {
    const QSize before = host.size();
    host.resize(800, 600);
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(false)); });
    const QString word = QString(300, 'm');
    BlockDetailsModel b;
    b.blockedReason = word;
    page->blockDetails.set(b);
    page->isBlocked.set(true);
    settle();
    auto *contact = page->findChild<QWidget *>("contactAdmin");
    ASSERT_TRUE(contact && contact->isVisible());
    EXPECT_LE(contact->mapTo(&host, QPoint(contact->width(), 0)).x(), 800);
    auto *reason = page->findChild<QLabel *>("blockedReason");
    ASSERT_TRUE(reason);
    EXPECT_LE(reason->mapTo(&host, QPoint(reason->width(), 0)).x(), 800);
    // All of it is on the label, none cut at its edge.
    const QRect lines = reason->fontMetrics().boundingRect(QRect(0, 0, reason->contentsRect().width(), 100000), Qt::TextWordWrap,
                                                           reason->text());
    EXPECT_LE(lines.width(), reason->contentsRect().width());
    EXPECT_LE(lines.height(), reason->contentsRect().height());
    EXPECT_TRUE(reason->accessibleName() == word) << "said as written";
    EXPECT_EQ(QString(reason->text()).remove(QChar(0x200B)), word);
    host.resize(before);
}

TEST_F(ChatViewScreen, ASendThatFailsAfterTheListWasReloadedStaysAsFailed) {
    backend.reply("chat_getMessages", ok({{"messages", Json::array({{{"message_id", 10}, {"sender_id", 88}}})}}));
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(false)); });
    backend.reply("chat_sendMessage", refusal("Room closed"));
    backend.delay("chat_sendMessage", 300);
    page->composer()->setPlainText("Hi all");
    auto sending = page->sendMessage();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_sendMessage") == 1; }));
    // A first-page reload (an approval, say) lands while the send is out: the copy stays.
    await(chat->loadMessages());
    await(std::move(sending));
    EXPECT_TRUE(toasted("Error: Failed to send message. Please try again."));
    ASSERT_FALSE(chat->messages.get().isEmpty());
    EXPECT_TRUE(chat->messages.get().first().isFailed);
    EXPECT_EQ(chat->messages.get().first().messageText, "Hi all");
    EXPECT_EQ(page->composer()->toPlainText(), "");
}

// A message whose send (or submission for approval, report or held message's decision) fails
// after the conversation was left (Back pressed while it went) is not lost without a word: the
// failure is said, and a send's room opened again shows it failed, for Retry.
TEST_F(ChatViewScreen, AMessageThatFailsAfterLeavingIsSaidAndASendWaitsInTheRoom) {
    // Goes back from the conversation once the action's request is out, and lets the page go.
    const auto leaveOnceSent = [&](const char *action) {
        EXPECT_TRUE(testutil::waitUntil([&] { return backend.count(action) == 1; })) << action;
        Navigator::instance().back();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    backend.reply("chat_getMessages", ok({{"messages", Json::array({{{"message_id", 10}, {"sender_id", 88}}})}}));
    openRoute<ChatRoomsPage>("/chat-rooms");
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(false)); });
    backend.reply("chat_sendMessage", refusal("Room closed"));
    backend.delay("chat_sendMessage", 300);
    page->composer()->setPlainText("See you at 8");
    fireAndForget(page->sendMessage(), "send");
    leaveOnceSent("chat_sendMessage");
    EXPECT_TRUE(toasted("Error: Your message in Grade 4A was not sent. Open the chat to send it again."));
    openChat<ChatViewPage>([] { return new ChatViewPage(room(false)); });
    ASSERT_EQ(chat->messages.get().size(), 2);
    EXPECT_TRUE(chat->messages.get().first().isFailed);
    EXPECT_EQ(chat->messages.get().first().messageText, "See you at 8");
    Navigator::instance().back();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A parent's message for teacher approval.
    setUser("0");
    backend.reply("chat_submitPendingMessage", refusal("Room closed"));
    backend.delay("chat_submitPendingMessage", 300);
    auto *moderated = openChat<ChatViewPage>([] { return new ChatViewPage(room(true)); });
    moderated->composer()->setPlainText("Can we meet?");
    fireAndForget(moderated->sendMessage(), "submit");
    leaveOnceSent("chat_submitPendingMessage");
    EXPECT_TRUE(toasted("Error: Your message in Grade 4A was not sent for teacher approval. Please try again."));

    // A report of a message.
    backend.reply("chat_reportMessage", Json{{"x", 1}}, 500);
    backend.delay("chat_reportMessage", 300);
    auto *reading = openChat<ChatViewPage>([] { return new ChatViewPage(room(false)); });
    fireAndForget(reading->reportMessage(chat->messages.get().last()), "report");
    ASSERT_TRUE(press("confirmReport"));
    leaveOnceSent("chat_reportMessage");
    EXPECT_TRUE(toasted("Error: Failed to report message. Please try again."));

    // A moderator's decision on a held message.
    setUser("2");
    backend.reply("chat_getPendingMessages",
                  ok({{"pending_messages", Json::array({{{"pending_id", 17}, {"sender_id", 3001}, {"sender_name", "Pieter"}, {"message_text", "Held"}}})}}));
    backend.reply("chat_moderateMessage", refusal("Already decided elsewhere"));
    backend.delay("chat_moderateMessage", 300);
    auto *moderating = openChat<ChatViewPage>([] { return new ChatViewPage(room(true, true)); });
    ASSERT_TRUE(testutil::waitUntil([&] { return moderating->pendingMessages.get().size() == 1; }));
    fireAndForget(moderating->handleModerateMessage(moderating->pendingMessages.get().at(0), "allow", std::nullopt), "allow");
    leaveOnceSent("chat_moderateMessage");
    EXPECT_TRUE(toasted("Error: Already decided elsewhere"));
    ASSERT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(toastTexts().count("Error: Already decided elsewhere"), 1);
}

// Such a failure is said only to the session and school it went out for: answered after another
// school was chosen, or after a sign-out and the same user's next sign-in, it tells nothing there.
TEST_F(ChatViewScreen, AMessageThatFailsAfterLeavingIsNotSaidAtAnotherSchoolOrInAnotherSession) {
    backend.reply("chat_getMessages", ok({{"messages", Json::array({{{"message_id", 10}, {"sender_id", 88}}})}}));
    backend.reply("chat_getPendingMessages",
                  ok({{"pending_messages", Json::array({{{"pending_id", 17}, {"sender_id", 3001}, {"sender_name", "Pieter"}, {"message_text", "Held"}}})}}));
    for (const char *action : {"chat_sendMessage", "chat_submitPendingMessage", "chat_moderateMessage"})
        backend.reply(action, refusal("Room closed"));
    backend.reply("chat_reportMessage", Json{{"x", 1}}, 500); // a failure the gateway does not tell
    openRoute<ChatRoomsPage>("/chat-rooms");
    struct Case {
        const char *what, *permission, *action, *token, *sid;
        bool moderated;
    };
    for (const Case &c : {Case{"send", "2", "chat_sendMessage", kToken, "502", false},
                          Case{"send", "2", "chat_sendMessage", "tok-next-session", "501", false},
                          Case{"retry", "2", "chat_sendMessage", kToken, "502", false},
                          Case{"submit", "0", "chat_submitPendingMessage", kToken, "502", true},
                          Case{"report", "2", "chat_reportMessage", kToken, "502", false},
                          Case{"decision", "2", "chat_moderateMessage", "tok-next-session", "501", true}}) {
        const std::string label = std::string(c.what) + " then " + c.token + "@" + c.sid;
        signIn(QString::fromLatin1(kToken), "501");
        setUser(c.permission);
        auto *page = openChat<ChatViewPage>([&c] { return new ChatViewPage(room(c.moderated, c.moderated && QLatin1String(c.permission) == "2")); });
        const QString what = QString::fromLatin1(c.what);
        const int before = backend.count(c.action);
        backend.hold(c.action); // answered only once the chat and the school or session are left
        if (what == "retry") {
            ChatMessageModel failed = ChatMessageModel::createOptimistic(std::nullopt, "Again", std::nullopt, 1001, "Thandi", "teacher");
            failed.isSending = false;
            failed.isFailed = true;
            chat->messages.mutate([&failed](QList<ChatMessageModel> &list) { list.prepend(failed); });
            fireAndForget(page->retryMessage(failed), "retry");
        } else if (what == "report") {
            fireAndForget(page->reportMessage(chat->messages.get().last()), "report");
            ASSERT_TRUE(press("confirmReport")) << label;
        } else if (what == "decision") {
            ASSERT_TRUE(testutil::waitUntil([&] { return page->pendingMessages.get().size() == 1; })) << label;
            fireAndForget(page->handleModerateMessage(page->pendingMessages.get().at(0), "allow", std::nullopt), "allow");
        } else {
            page->composer()->setPlainText("See you at 8");
            fireAndForget(page->sendMessage(), "send");
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(c.action) == before + 1; })) << label;
        Navigator::instance().back();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const qsizetype toasts = toastTexts().size();
        signIn(QString::fromLatin1(c.token), QString::fromLatin1(c.sid));
        backend.release(c.action);
        EXPECT_TRUE(testutil::waitForAnswers()) << label; // the answer comes for the school left
        EXPECT_EQ(toastTexts().mid(toasts).join("\n").toStdString(), "") << label;
    }
}

// The same answers coming while the conversation is still shown, after another school was chosen
// or after a sign-out and the same user's next sign-in: nothing is said, no text goes back into
// the composer and no held message leaves the list.
TEST_F(ChatViewScreen, AnswersForTheSchoolLeftAreNotSaidWhileTheConversationIsShown) {
    backend.reply("chat_getMessages", ok({{"messages", Json::array({{{"message_id", 10}, {"sender_id", 88}}})}}));
    backend.reply("chat_getPendingMessages",
                  ok({{"pending_messages", Json::array({{{"pending_id", 17}, {"sender_id", 3001}, {"sender_name", "Pieter"}, {"message_text", "Held"}}})}}));
    openRoute<ChatRoomsPage>("/chat-rooms");
    struct Case {
        const char *what, *permission, *action, *token, *sid;
        bool refused, moderated;
    };
    for (const Case &c : {Case{"send", "2", "chat_sendMessage", kToken, "502", true, false},
                          Case{"send", "2", "chat_sendMessage", "tok-next-session", "501", true, false},
                          Case{"retry", "2", "chat_sendMessage", kToken, "502", true, false},
                          Case{"submit", "0", "chat_submitPendingMessage", kToken, "502", false, true},
                          Case{"submit", "0", "chat_submitPendingMessage", "tok-next-session", "501", true, true},
                          Case{"report", "2", "chat_reportMessage", kToken, "502", false, false},
                          Case{"report", "2", "chat_reportMessage", "tok-next-session", "501", true, false},
                          Case{"allow", "2", "chat_moderateMessage", kToken, "502", false, true},
                          Case{"allow", "2", "chat_moderateMessage", "tok-next-session", "501", true, true},
                          Case{"private", "2", "chat_createPrivateChat", kToken, "502", false, true}}) {
        const std::string label = std::string(c.what) + (c.refused ? " refused" : " taken") + " then " + c.token + "@" + c.sid;
        signIn(QString::fromLatin1(kToken), "501");
        setUser(c.permission);
        const QString action = QString::fromLatin1(c.action);
        if (c.refused)
            backend.reply(action, refusal("Room closed"));
        else if (action == "chat_reportMessage")
            backend.reply(action, ok({{"report_id", 4}}));
        else if (action == "chat_submitPendingMessage")
            backend.reply(action, ok({{"data", {{"success", true}}}}));
        else
            backend.reply(action, ok({{"message_id", 55}, {"message", "Done"}}));
        backend.hold(action); // answered only after the switch
        auto *page = openChat<ChatViewPage>([&c] { return new ChatViewPage(room(c.moderated, c.moderated && QLatin1String(c.permission) == "2")); });
        ASSERT_TRUE(page) << label;
        const QString what = QString::fromLatin1(c.what);
        const int before = backend.count(action);
        if (what == "retry") {
            ChatMessageModel failed = ChatMessageModel::createOptimistic(std::nullopt, "Again", std::nullopt, 1001, "Thandi", "teacher");
            failed.isSending = false;
            failed.isFailed = true;
            chat->messages.mutate([&failed](QList<ChatMessageModel> &list) { list.prepend(failed); });
            fireAndForget(page->retryMessage(failed), "retry");
        } else if (what == "report") {
            fireAndForget(page->reportMessage(chat->messages.get().last()), "report");
            ASSERT_TRUE(press("confirmReport")) << label;
        } else if (what == "allow" || what == "private") {
            ASSERT_TRUE(testutil::waitUntil([&] { return page->pendingMessages.get().size() == 1; })) << label;
            fireAndForget(page->handleModerateMessage(page->pendingMessages.get().at(0), what == "allow" ? "allow" : "reply_private",
                                                      std::nullopt),
                          "decide");
        } else {
            page->composer()->setPlainText("See you at 8");
            fireAndForget(page->sendMessage(), "send");
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(action) == before + 1; })) << label;
        const qsizetype toasts = toastTexts().size();
        const qsizetype held = page->pendingMessages.get().size();
        signIn(QString::fromLatin1(c.token), QString::fromLatin1(c.sid));
        backend.release(action);
        EXPECT_TRUE(testutil::waitForAnswers()) << label; // the answer comes for the school left
        EXPECT_EQ(toastTexts().mid(toasts).join("\n").toStdString(), "") << label;
        EXPECT_EQ(page->composer()->toPlainText().toStdString(), "") << label;
        EXPECT_EQ(page->pendingMessages.get().size(), held) << label;
        EXPECT_FALSE(page->isProcessingModeration.get()) << label;
        Navigator::instance().back();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The conversation of the school left (shown while another school is being entered, or after the
// session ended) sends nothing under the school now chosen: neither the composer's message, kept
// in it, nor a decision or report confirmed in a dialog that stayed open meanwhile.
TEST_F(ChatViewScreen, TheConversationOfTheSchoolLeftSendsNothing) {
    backend.reply("chat_getMessages", ok({{"messages", Json::array({{{"message_id", 10}, {"sender_id", 88}}})}}));
    backend.reply("chat_getPendingMessages",
                  ok({{"pending_messages", Json::array({{{"pending_id", 17}, {"sender_id", 3001}, {"sender_name", "Pieter"}, {"message_text", "Held"}}})}}));
    openRoute<ChatRoomsPage>("/chat-rooms");
    struct Case {
        const char *what, *permission, *action, *token, *sid;
        bool moderated;
    };
    for (const Case &c : {Case{"send", "2", "chat_sendMessage", kToken, "502", false},
                          Case{"submit", "0", "chat_submitPendingMessage", "tok-next-session", "501", true},
                          Case{"allow", "2", "chat_moderateMessage", kToken, "502", true},
                          Case{"report", "2", "chat_reportMessage", kToken, "502", false}}) {
        const std::string label = std::string(c.what) + " then " + c.token + "@" + c.sid;
        signIn(QString::fromLatin1(kToken), "501");
        setUser(c.permission);
        auto *page = openChat<ChatViewPage>([&c] { return new ChatViewPage(room(c.moderated, c.moderated && QLatin1String(c.permission) == "2")); });
        ASSERT_TRUE(page) << label;
        const QString what = QString::fromLatin1(c.what);
        const int before = backend.count(c.action);
        if (what == "allow") {
            ASSERT_TRUE(testutil::waitUntil([&] { return page->findChild<QAbstractButton *>("allowButton") != nullptr; })) << label;
            page->findChild<QAbstractButton *>("allowButton")->click();
            ASSERT_TRUE(overlay()) << label;
            signIn(QString::fromLatin1(c.token), QString::fromLatin1(c.sid));
            ASSERT_TRUE(press("confirmAllow")) << label;
        } else if (what == "report") {
            fireAndForget(page->reportMessage(chat->messages.get().last()), "report");
            ASSERT_TRUE(overlay()) << label;
            signIn(QString::fromLatin1(c.token), QString::fromLatin1(c.sid));
            ASSERT_TRUE(press("confirmReport")) << label;
        } else {
            signIn(QString::fromLatin1(c.token), QString::fromLatin1(c.sid));
            page->composer()->setPlainText("See you at 8");
            fireAndForget(page->sendMessage(), "send");
        }
        settle();
        EXPECT_EQ(backend.count(c.action), before) << label;
        if (what == "send" || what == "submit") {
            EXPECT_EQ(page->composer()->toPlainText().toStdString(), "See you at 8") << label;
        }
        Navigator::instance().back();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ChatViewScreen, ClosingTheScreenGivesTheRoomUp) {
    backend.reply("chat_getMessages", ok({{"messages", Json::array({{{"message_id", 10}, {"sender_id", 88}}})}}));
    openRoute<ChatRoomsPage>("/chat-rooms");
    openChat<ChatViewPage>([] { return new ChatViewPage(room(false)); });
    ASSERT_TRUE(testutil::waitUntil([&] { return chat->isPolling(); }));
    Navigator::instance().back();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the page goes as the event loop would let it
    ASSERT_TRUE(testutil::waitUntil([&] { return !chat->isPolling(); }));
    EXPECT_FALSE(chat->currentRoom.has_value());
}

// Back from a conversation opened over another: the one beneath opens its room again, so it shows
// its own messages and its polls bring its room's new ones (it showed an empty room, unpolled).
// The same room opened twice stays open once the upper one is closed.
TEST_F(ChatViewScreen, GoingBackToAConversationOpensItsRoomAgain) {
    // Room 12 holds messages 1 and 2, room 13 holds 101 and 102; a poll brings one new message.
    backend.replyWith("chat_getMessages", [](const StandInRequest &r) {
        const int base = r.field("room_id") == "13" ? 100 : 0;
        Json list = Json::array();
        const auto add = [&](int id) {
            list.push_back(Json{{"message_id", base + id}, {"sender_id", 2001}, {"sender_name", "Parent"},
                                {"message_text", "Note " + std::to_string(base + id)}, {"moderation_status", "approved"},
                                {"created_at", "2026-03-02 08:00:00"}});
        };
        if (r.hasField("since_message_id")) {
            add(3);
        } else {
            add(2);
            add(1);
        }
        return StandInReply::json(Json{{"success", true}, {"messages", list}});
    });
    const auto idsOf = [](ChatViewPage *page) {
        QList<qint64> ids;
        const ChatMessageListModel *m = page->messageList()->messages();
        for (int row = 0; row < m->rowCount(); ++row)
            ids << m->messageAt(row).messageId;
        std::sort(ids.begin(), ids.end(), std::greater<>());
        return ids;
    };
    openRoute<ChatRoomsPage>("/chat-rooms");
    for (const int upperRoom : {13, 12}) {
        SCOPED_TRACE(upperRoom);
        auto *below = openChat<ChatViewPage>([] { return new ChatViewPage(room(false)); });
        ASSERT_TRUE(below);
        ASSERT_TRUE(testutil::waitUntil([&] { return idsOf(below) == QList<qint64>({2, 1}); }));
        auto *upper = openChat<ChatViewPage>([upperRoom] {
            ChatRoomModel other = room(false);
            other.roomId = upperRoom;
            return new ChatViewPage(other);
        });
        ASSERT_TRUE(upper && upper != below);
        const qint64 base = upperRoom == 13 ? 100 : 0;
        ASSERT_TRUE(testutil::waitUntil([&] { return idsOf(upper) == QList<qint64>({base + 2, base + 1}); }));

        Navigator::instance().back();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the page goes as the event loop would let it
        ASSERT_TRUE(testutil::waitUntil([&] { return idsOf(below) == QList<qint64>({2, 1}) && chat->isPolling(); }));
        settle();
        ASSERT_TRUE(chat->currentRoom.has_value());
        EXPECT_EQ(chat->currentRoom->roomId, 12);
        EXPECT_TRUE(chat->isPolling());
        const qsizetype asked = backend.requests("chat_getMessages").size();
        Clock::advance(ChatController::kPollIntervalMs);
        ASSERT_TRUE(testutil::waitUntil([&] { return idsOf(below) == QList<qint64>({3, 2, 1}); })) << "no poll of room 12";
        const QList<StandInRequest> polls = backend.requests("chat_getMessages").mid(asked);
        ASSERT_FALSE(polls.isEmpty());
        for (const StandInRequest &r : polls)
            EXPECT_EQ(r.field("room_id"), "12");
        EXPECT_EQ(polls.last().field("since_message_id"), "2");

        Navigator::instance().back();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(testutil::waitUntil([&] { return !chat->isPolling(); }));
        EXPECT_FALSE(chat->currentRoom.has_value());
        settle();
    }
}

// The parts the screen rebuilds (held messages, recipients) are reached with Tab where they stand,
// and the held messages' header keeps the keyboard after it folds them.
TEST_F(ChatViewScreen, TabFollowsTheScreenAfterItsPartsAreRebuilt) {
    backend.reply("chat_getPendingMessages",
                  ok({{"pending_messages", Json::array({{{"pending_id", 17}, {"sender_id", 3001}, {"sender_name", "Pieter"}, {"message_text", "Hi"}}})}}));
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(true, true)); });
    ASSERT_TRUE(testutil::waitUntil([&] { return page->findChild<QWidget *>("allowButton") != nullptr; }));
    // Where Tab takes the keyboard from the back button until it comes back, by name.
    auto chain = [&] {
        QWidget *start = page->findChild<QWidget *>("backButton");
        start->setFocus(Qt::TabFocusReason);
        QStringList names;
        for (int i = 0; i < 20; ++i) {
            QTest::keyClick(page->window()->focusWidget(), Qt::Key_Tab);
            QWidget *w = page->window()->focusWidget();
            if (w == start)
                break;
            names << (w->objectName().isEmpty() ? w->accessibleName() : w->objectName());
        }
        return names.join(" > ").toStdString();
    };
    EXPECT_EQ(chain(), "roomInfoButton > pendingHeader > allowButton > privateButton > reportButton > selectLearners > attachButton > "
                       "messageInput > sendButton");
    chat->selectedRecipients.set({5, 6});
    settle(); // a control added to a shown part shows on the next turn
    EXPECT_EQ(chain(), "roomInfoButton > pendingHeader > allowButton > privateButton > reportButton > Clear selected learners > "
                       "attachButton > messageInput > sendButton");

    QWidget *header = page->findChild<QWidget *>("pendingHeader");
    header->setFocus(Qt::TabFocusReason);
    QTest::keyClick(header, Qt::Key_Return);
    ASSERT_TRUE(testutil::waitUntil([&] {
        auto *allow = page->findChild<QWidget *>("allowButton");
        return !allow || !allow->isVisibleTo(page);
    }));
    settle();
    QWidget *focused = page->window()->focusWidget();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->objectName(), "pendingHeader");
    EXPECT_TRUE(focused->isVisibleTo(page));
    EXPECT_TRUE(focused->accessibleName().endsWith("collapsed")) << focused->accessibleName().toStdString(); // the new header
}

// Remove on the file chip pressed from the keyboard hides the chip with the keyboard on it: the
// keyboard goes on in the composer, not to another control of the screen.
TEST_F(ChatViewScreen, RemovingTheAttachmentFromTheKeyboardLeavesItInTheComposer) {
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(false)); });
    ASSERT_TRUE(page);
    page->attachFile(file(1024));
    auto *remove = page->findChild<QWidget *>("removeAttachment");
    ASSERT_TRUE(remove && remove->isVisibleTo(page));
    settle();
    remove->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(page->window()->focusWidget(), remove);
    QTest::keyClick(remove, Qt::Key_Space);
    settle();
    EXPECT_FALSE(page->selectedFile().has_value());
    EXPECT_FALSE(remove->isVisibleTo(page));
    EXPECT_EQ(page->window()->focusWidget(), page->composer());
}

TEST_F(ChatViewScreen, ModeratorsAllowAndReportHeldMessages) {
    const Json held = Json::array({{{"pending_id", 17}, {"sender_id", 3001}, {"sender_name", "Pieter"}, {"message_text", "Hi"}},
                                   {{"pending_id", 18}, {"sender_id", 3002}, {"sender_name", "Anna"}, {"message_text", "Yo"}}});
    backend.reply("chat_getPendingMessages", ok({{"pending_messages", held}}));
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(true, true)); });
    ASSERT_TRUE(testutil::waitUntil([&] { return page->pendingMessages.get().size() == 2; }));
    EXPECT_EQ(page->findChild<QWidget *>("pendingCount")->accessibleName(), "2");
    // Each held message's decisions are said after it, not "Allow" twice.
    ASSERT_TRUE(testutil::waitUntil([&] { return page->findChild<QWidget *>("allowButton") != nullptr; }));
    EXPECT_EQ(testutil::alikeNamedControls(page).join("\n").toStdString(), "");
    EXPECT_EQ(page->findChild<QWidget *>("allowButton")->accessibleName(), "Allow Pieter: Hi");

    backend.reply("chat_moderateMessage", refusal("Already decided"));
    await(page->handleModerateMessage(page->pendingMessages.get().at(0), "allow", std::nullopt));
    EXPECT_TRUE(toasted("Error: Already decided"));
    EXPECT_EQ(toastTexts().count("Error: Already decided"), 1); // the server's reason, said once
    backend.reply("chat_createPrivateChat", refusal("Sender has left"));
    await(page->handleModerateMessage(page->pendingMessages.get().at(0), "reply_private", std::nullopt));
    EXPECT_EQ(toastTexts().count("Error: Sender has left"), 1);
    EXPECT_EQ(page->pendingMessages.get().size(), 2);

    backend.reply("chat_moderateMessage", ok({{"message", "Done"}}));
    const qsizetype loads = backend.requests("chat_getMessages").size();
    await(page->handleModerateMessage(page->pendingMessages.get().at(0), "allow", std::nullopt));
    EXPECT_TRUE(toasted("Success: Message approved successfully"));
    EXPECT_EQ(page->pendingMessages.get().size(), 1);
    EXPECT_EQ(backend.requests("chat_getMessages").size(), loads + 1);
    EXPECT_FALSE(sentField("chat_moderateMessage", "report_reason"));

    await(page->handleModerateMessage(page->pendingMessages.get().at(0), "report", QString("Abusive")));
    EXPECT_TRUE(toasted("Success: Message reported successfully"));
    EXPECT_EQ(sent("chat_moderateMessage", "report_reason"), "Abusive");
    EXPECT_EQ(backend.requests("chat_getMessages").size(), loads + 1);
    EXPECT_FALSE(page->isProcessingModeration.get());
}

// The held messages and the block check of a room, answered after another school was chosen or
// another session began, are not shown there: the held messages would be offered for decisions
// sent under the new school, and the composer would give way to the last school's block.
TEST_F(ChatViewScreen, HeldMessagesAndABlockAnsweredForTheSchoolLeftAreNotShown) {
    backend.reply("chat_getPendingMessages",
                  ok({{"pending_messages", Json::array({{{"pending_id", 17}, {"sender_id", 3001}, {"sender_name", "Pieter"}, {"message_text", "Hi"}}})}}));
    backend.reply("chat_checkIfBlocked", ok({{"is_blocked", true}, {"block_details", {{"block_id", 5}, {"blocked_reason", "Reported by teacher"}, {"blocked_at", "2026-03-01 10:00:00"}}}}));
    const char *const reads[] = {"chat_getPendingMessages", "chat_checkIfBlocked"};
    for (const auto &[token, sid] : std::vector<std::pair<const char *, const char *>>{{kToken, "502"}, {"tok-next-session", "501"}}) {
        const std::string label = std::string(token) + "@" + sid;
        signIn(QString::fromLatin1(kToken), "501");
        for (const char *action : reads)
            backend.hold(action); // answered only after the switch, however slow the machine
        auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(true, true)); });
        ASSERT_TRUE(page) << label;
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.last("chat_getPendingMessages").has_value(); })) << label;
        signIn(QString::fromLatin1(token), QString::fromLatin1(sid));
        for (const char *action : reads)
            backend.release(action);
        settle();
        EXPECT_TRUE(page->pendingMessages.get().isEmpty()) << label;
        EXPECT_FALSE(page->findChild<QWidget *>("allowButton")) << label;
        EXPECT_FALSE(page->isBlocked.get()) << label;
        EXPECT_FALSE(page->findChild<QLabel *>("blockedReason")) << label;
        Navigator::instance().back();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        backend.clearRequests();
    }
    // Still at the school it was asked for, both are shown.
    signIn(QString::fromLatin1(kToken), "501");
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(true, true)); });
    ASSERT_TRUE(testutil::waitUntil([&] { return page->pendingMessages.get().size() == 1 && page->isBlocked.get(); }));
}

// A report of a held message that fails keeps the reason typed: the next Report offers it again,
// rather than asking the moderator to write it anew; once a report is taken nothing is kept.
TEST_F(ChatViewScreen, AFailedReportOffersItsReasonAgain) {
    const Json held = Json::array({{{"pending_id", 17}, {"sender_id", 3001}, {"sender_name", "Pieter"}, {"message_text", "Hi"}},
                                   {{"pending_id", 18}, {"sender_id", 3002}, {"sender_name", "Anna"}, {"message_text", "Yo"}}});
    backend.reply("chat_getPendingMessages", ok({{"pending_messages", held}}));
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(true, true)); });
    ASSERT_TRUE(testutil::waitUntil([&] { return page->findChild<QWidget *>("reportButton") != nullptr; }));
    const auto openReport = [&](int card) -> QPlainTextEdit * {
        const QList<QAbstractButton *> buttons = page->findChildren<QAbstractButton *>("reportButton");
        EXPECT_GT(buttons.size(), card);
        if (buttons.size() <= card)
            return nullptr;
        buttons.at(card)->click();
        QWidget *dialog = overlay();
        return dialog ? dialog->findChild<QPlainTextEdit *>("reportReason") : nullptr;
    };
    backend.reply("chat_moderateMessage", refusal("Database busy"));
    QPlainTextEdit *reason = openReport(0);
    ASSERT_TRUE(reason);
    EXPECT_EQ(reason->toPlainText(), "");
    reason->setPlainText("Abusive language");
    press("confirmReport");
    EXPECT_TRUE(toasted("Error: Database busy"));
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isProcessingModeration.get() && page->findChild<QWidget *>("reportButton"); }));

    reason = openReport(0);
    ASSERT_TRUE(reason);
    EXPECT_EQ(reason->toPlainText(), "Abusive language");
    press("cancelReport");
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    reason = openReport(1); // another held message has its own reason
    ASSERT_TRUE(reason);
    EXPECT_EQ(reason->toPlainText(), "");
    press("cancelReport");
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));

    backend.reply("chat_moderateMessage", ok({{"message", "Done"}}));
    reason = openReport(0);
    ASSERT_TRUE(reason);
    press("confirmReport");
    EXPECT_TRUE(toasted("Success: Message reported successfully"));
    EXPECT_EQ(sent("chat_moderateMessage", "report_reason"), "Abusive language");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->pendingMessages.get().size() == 1; }));
}

// Held messages that could not be read (a refusal, a server error) are said with Retry above the
// conversation, rather than shown as none waiting; a held card already shown stays until an answer.
TEST_F(ChatViewScreen, HeldMessagesThatCouldNotBeReadAreSaidWithRetry) {
    backend.reply("chat_getPendingMessages", refusal("Database busy"));
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(true, true)); });
    auto *failed = page->findChild<LoadFailedView *>("pendingLoadFailed");
    ASSERT_TRUE(failed);
    ASSERT_TRUE(testutil::waitUntil([&] { return failed->isVisibleTo(page); }));
    EXPECT_TRUE(page->pendingMessages.get().isEmpty());

    const Json held = Json::array({{{"pending_id", 17}, {"sender_id", 3001}, {"sender_name", "Pieter"}, {"message_text", "Hi"}}});
    backend.reply("chat_getPendingMessages", ok({{"pending_messages", held}}));
    failed->retryButton()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->pendingMessages.get().size() == 1; }));
    EXPECT_FALSE(failed->isVisibleTo(page));

    backend.reply("chat_getPendingMessages", Json{{"x", 1}}, 500);
    await(page->loadPendingMessages());
    EXPECT_TRUE(failed->isVisibleTo(page));
    EXPECT_EQ(page->pendingMessages.get().size(), 1);
}

// A decision on a held message that went out and got no reply in time may have been taken: the
// moderator is told so, and the room's held messages are read again (a taken one leaves), rather
// than the gateway's error beside the same buttons, whose second press reports twice.
TEST_F(ChatViewScreen, ADecisionWithoutAReplyIsCheckedNotOfferedAgain) {
    const Json held = Json::array({{{"pending_id", 17}, {"sender_id", 3001}, {"sender_name", "Pieter"}, {"message_text", "Hi"}},
                                   {{"pending_id", 18}, {"sender_id", 3002}, {"sender_name", "Anna"}, {"message_text", "Yo"}}});
    backend.reply("chat_getPendingMessages", ok({{"pending_messages", held}}));
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(true, true)); });
    ASSERT_TRUE(testutil::waitUntil([&] { return page->pendingMessages.get().size() == 2; }));
    StandInReply slow = StandInReply::json(ok({{"success", true}}));
    slow.delayMs = 2000;
    struct Case {
        const char *action;
        const char *backendAction;
        QString told;
    };
    for (const Case &c : {Case{"report", "chat_moderateMessage",
                               "Error: No reply came in time: the decision may have been taken. Please check the held messages before "
                               "deciding again."},
                          Case{"reply_private", "chat_createPrivateChat",
                               "Error: No reply came in time: the private chat may have been created. Please check the held messages "
                               "before trying again."}}) {
        SCOPED_TRACE(c.action);
        toaster.shown.clear();
        backend.replySequence(c.backendAction, {slow});
        // The first held message was taken after all: only the second is still waiting.
        const Json left = Json::array({held[1]});
        backend.reply("chat_getPendingMessages", ok({{"pending_messages", left}}));
        const qsizetype reads = backend.count("chat_getPendingMessages");
        replyLimitUntilSent(c.backendAction); // the held messages read back are answered however slow the machine
        await(page->handleModerateMessage(page->pendingMessages.get().at(0), c.action, QString("Abusive")));
        EXPECT_TRUE(toasted(c.told));
        EXPECT_EQ(backend.count("chat_getPendingMessages"), reads + 1);
        ASSERT_EQ(page->pendingMessages.get().size(), 1);
        EXPECT_EQ(page->pendingMessages.get().at(0).pendingId, 18);
        EXPECT_FALSE(page->isProcessingModeration.get());
        backend.reply("chat_getPendingMessages", ok({{"pending_messages", held}}));
        await(page->loadPendingMessages());
        ASSERT_EQ(page->pendingMessages.get().size(), 2);
    }
}

// The held messages shown anew while a decision's dialog is open (a reload, a poll): the
// decision confirmed in it is still carried out.
TEST_F(ChatViewScreen, ADecisionConfirmedAfterTheHeldMessagesWereShownAnewStillGoes) {
    backend.reply("chat_getPendingMessages",
                  ok({{"pending_messages", Json::array({{{"pending_id", 17}, {"sender_id", 3001}, {"sender_name", "Pieter"}, {"message_text", "Hi"}}})}}));
    backend.reply("chat_moderateMessage", ok({{"message", "Done"}}));
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(true, true)); });
    QPointer<QAbstractButton> allow;
    ASSERT_TRUE(testutil::waitUntil([&] { return (allow = page->findChild<QAbstractButton *>("allowButton")); }));
    allow->click();
    ASSERT_TRUE(overlay());
    page->pendingMessages.set(QList<PendingMessageModel>(page->pendingMessages.get()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(allow.isNull()); // the buttons the dialog came from are gone
    ASSERT_TRUE(press("confirmAllow"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_moderateMessage") == 1; }));
    EXPECT_EQ(sent("chat_moderateMessage", "action"), "allow");
    EXPECT_TRUE(toasted("Success: Message approved successfully"));
}

TEST_F(ChatViewScreen, HeldMessagesFoldAndUnfoldFromTheirHeader) {
    backend.reply("chat_getPendingMessages",
                  ok({{"pending_messages", Json::array({{{"pending_id", 17}, {"sender_id", 3001}, {"sender_name", "Pieter"}, {"message_text", "Hi"}}})}}));
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(true, true)); });
    ASSERT_TRUE(testutil::waitUntil([&] { return page->pendingMessages.get().size() == 1; }));
    auto cards = [page] {
        int n = 0;
        for (QWidget *w : page->findChildren<QWidget *>("pendingMessageCard"))
            n += w->isVisibleTo(page) ? 1 : 0;
        return n;
    };
    auto header = [page] {
        for (QWidget *w : page->findChildren<QWidget *>("pendingHeader"))
            if (w->isVisibleTo(page))
                return w;
        return static_cast<QWidget *>(nullptr);
    };
    const bool expanded = cards() == 1;
    for (bool fold : {expanded, !expanded}) {
        SCOPED_TRACE(fold ? "fold" : "unfold");
        ASSERT_TRUE(header());
        QTest::mouseClick(header(), Qt::LeftButton); // a click on the header, not only Enter or Space
        ASSERT_TRUE(testutil::waitUntil([&] { return header() && cards() == (fold ? 0 : 1); }));
        EXPECT_TRUE(header()->accessibleName().endsWith(fold ? ", collapsed" : ", expanded"));
    }
}

TEST_F(ChatViewScreen, ManyHeldMessagesScrollAndTheComposerStaysReachable) {
    Json held = Json::array();
    for (int i = 0; i < 6; ++i)
        held.push_back({{"pending_id", 17 + i}, {"sender_id", 3001 + i}, {"sender_name", "Pieter"}, {"message_text", "Hi"}});
    backend.reply("chat_getPendingMessages", ok({{"pending_messages", held}}));
    host.resize(800, 600);
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(true, true)); });
    ASSERT_TRUE(testutil::waitUntil([&] { return page->pendingMessages.get().size() == 6; }));
    settle();
    // The composer lies wholly inside the page, with room left for the conversation.
    const QRect composer(page->composer()->mapTo(page, QPoint(0, 0)), page->composer()->size());
    EXPECT_TRUE(page->rect().contains(composer)) << composer.y() << "+" << composer.height() << " of " << page->height();
    EXPECT_GE(page->messageList()->height(), 100);
    // The held cards scroll inside their section, down to the last one.
    auto *cards = page->findChild<QScrollArea *>("pendingCards");
    ASSERT_TRUE(cards);
    EXPECT_LT(cards->viewport()->height(), cards->widget()->height());
    cards->verticalScrollBar()->setValue(cards->verticalScrollBar()->maximum());
    const QList<QWidget *> all = cards->widget()->findChildren<QWidget *>("pendingMessageCard");
    ASSERT_EQ(all.size(), 6);
    EXPECT_GE(all.first()->height(), all.first()->sizeHint().height()); // whole cards, not squeezed ones
    const QRect last(all.last()->mapTo(cards->viewport(), QPoint(0, 0)), all.last()->size());
    EXPECT_TRUE(cards->viewport()->rect().contains(last.bottomLeft()));
}

// Another's sender line: a name too long for its bubble is cut with an ellipsis, so the badge's
// pill stays inside the bubble at every width; a usual name is drawn whole.
TEST_F(ChatViewScreen, ASendersBadgeStaysInsideItsBubble) {
    for (const int width : {400, 800, 1920})
        for (const QString &name : {QStringLiteral("Mr Sipho Dube"), QString(120, QLatin1Char('z')),
                                    QStringLiteral("Nomsa Zulu-Mokoena van der Merwe-Botha Thandiwe Lindiwe Nokuthula")}) {
            SCOPED_TRACE((QString::number(width) + " " + name.left(20)).toStdString());
            const ChatMessageModel m = ChatMessageModel::fromJson(
                Json{{"message_id", 5}, {"sender_id", 88}, {"sender_name", name}, {"sender_type", "teacher"}, {"message_text", "Hi"}},
                1001);
            const auto l = ChatBubbleDelegate::layoutFor(m, width);
            const auto line = ChatBubbleDelegate::nameLine(m, l.name);
            ASSERT_FALSE(line.pill.isNull());
            EXPECT_TRUE(l.bubble.contains(line.pill)) << line.pill.right() << " > " << l.bubble.right();
            if (name.size() < 20) {
                EXPECT_EQ(line.name, name);
            } else {
                EXPECT_TRUE(line.name == name || line.name.endsWith(QChar(0x2026))) << line.name.toStdString();
            }
        }
}

// A file's tile holds its name on two whole lines and its type on a third, none cut off or drawn
// over another, at every width: a long name is cut with an ellipsis, one without spaces is
// broken inside the word, a short one is drawn whole.
TEST_F(ChatViewScreen, AFilesNameAndTypeStayWholeInsideItsTile) {
    QFont nameFont, typeFont;
    nameFont.setPixelSize(12);
    nameFont.setWeight(kitFontWeight(600));
    typeFont.setPixelSize(10);
    const QFontMetrics names(nameFont), types(typeFont);
    for (const int width : {400, 800, 1920})
        for (const QString &name : {QStringLiteral("list.pdf"), QStringLiteral("a very long file name for the permission slip.pdf"),
                                    QString(120, QLatin1Char('z')) + QStringLiteral(".pdf"),
                                    QStringLiteral("Grade 4A museum trip permission slip and packing list for Friday the 13th.pdf")}) {
            SCOPED_TRACE((QString::number(width) + " " + name.left(24)).toStdString());
            const ChatMessageModel m = ChatMessageModel::fromJson(
                Json{{"message_id", 5}, {"sender_id", 88}, {"has_attachment", true}, {"attachment_url", "chat/12/x.pdf"},
                     {"attachment_name", name}, {"attachment_type", "pdf"}},
                1001);
            const auto l = ChatBubbleDelegate::layoutFor(m, width);
            ASSERT_FALSE(l.attachment.isNull());
            EXPECT_GE(l.attachment.height(), 2 * names.lineSpacing() + types.lineSpacing() + 12);
            const auto tile = ChatBubbleDelegate::fileTile(m, l.attachment);
            for (const QRect &r : {tile.firstLine, tile.secondLine, tile.type})
                EXPECT_TRUE(l.attachment.contains(r)) << r.top() << "-" << r.bottom() << " in " << l.attachment.top() << "-" << l.attachment.bottom();
            EXPECT_GE(tile.firstLine.height(), names.lineSpacing());
            EXPECT_GE(tile.type.height(), types.lineSpacing());
            EXPECT_GT(tile.secondLine.top(), tile.firstLine.bottom());
            EXPECT_GT(tile.type.top(), tile.secondLine.bottom());
            EXPECT_LE(names.horizontalAdvance(tile.first), tile.firstLine.width()) << tile.first.toStdString();
            EXPECT_LE(names.horizontalAdvance(tile.second), tile.secondLine.width()) << tile.second.toStdString();
            if (name.size() < 10) {
                EXPECT_EQ(tile.first, name);
                EXPECT_EQ(tile.second, "");
            } else {
                // What is shown is the name's beginning, in order.
                QString shown = tile.first + tile.second;
                shown.remove(QChar(0x2026));
                QString plain = name;
                EXPECT_TRUE(plain.remove(' ').startsWith(shown.remove(' '))) << (tile.first + "|" + tile.second).toStdString();
            }
        }
}

// The height guessed for a row not yet shown: one line per paragraph at least, a paragraph longer
// than a line's worth of letters on as many lines as it fills, blank paragraphs included.
TEST_F(ChatViewScreen, AnEstimatedRowCountsALineForEveryParagraphItFills) {
    const auto height = [](const QString &text) {
        ChatMessageModel m = ChatMessageModel::fromJson(Json{{"message_id", 5}, {"sender_id", 88}}, 1001);
        m.messageText = text;
        return ChatBubbleDelegate::estimatedHeight(m, 600);
    };
    const int one = height("a"), spacing = height("a\nb") - one;
    ASSERT_GT(spacing, 0);
    int perLine = 1;
    while (perLine < 1000 && height(QString(perLine + 1, u'a')) == one)
        ++perLine;
    ASSERT_LT(perLine, 1000);
    const QString full(perLine, u'a');
    const struct {
        QString text;
        int lines;
    } cases[] = {
        {"a", 1},         {"\n", 2},   {"a\n\n", 3},     {"\n\na", 3},     {full, 1},
        {full + "a", 2},  {full + "\n" + full, 2}, {full + full + "a\nb", 4}, {"a\n" + full + full, 3},
    };
    for (const auto &c : cases)
        EXPECT_EQ(height(c.text), one + (c.lines - 1) * spacing) << c.text.size() << " letters, " << c.text.count(u'\n') << " breaks";
}

TEST_F(ChatViewScreen, BubblesPlaceFailedRetryAndAttachmentsOnlyWhenBothAreSet) {
    ChatMessageModel m = ChatMessageModel::createOptimistic(std::nullopt, "Hi", std::nullopt, 1001, "T", "parent").copyWith();
    const auto failed = ChatBubbleDelegate::layoutFor(m, 600);
    EXPECT_FALSE(failed.retry.isNull());
    EXPECT_TRUE(failed.avatar.isNull()); // own messages have no avatar
    EXPECT_FALSE(failed.note.isNull());  // a parent's own message awaits approval
    ChatMessageModel other = ChatMessageModel::fromJson(Json{{"message_id", 5}, {"sender_id", 88}, {"has_attachment", true},
                                                             {"moderation_status", "pending"}},
                                                        1001);
    EXPECT_TRUE(ChatBubbleDelegate::layoutFor(other, 600).attachment.isNull());
    EXPECT_TRUE(ChatBubbleDelegate::layoutFor(other, 600).note.isNull());
    other.attachmentUrl = "chat/12/a.png";
    EXPECT_FALSE(ChatBubbleDelegate::layoutFor(other, 600).attachment.isNull());
    other.hasAttachment = false;
    EXPECT_TRUE(ChatBubbleDelegate::layoutFor(other, 600).attachment.isNull());
    EXPECT_EQ(ChatMessageListModel::senderBadge("Teacher"), "");
    EXPECT_EQ(ChatMessageListModel::statusText("flagged"), "Flagged for review");
    EXPECT_EQ(ChatMessageListModel::statusText("other"), "");
}

// What a screen reader says of a bubble: all it shows, the sender's role badge and the state of
// one's own message included.
TEST(ChatMessageListModel, ABubbleIsSaidWithAllItShows) {
    struct Case {
        Json message;
        bool sending, failed;
        const char *said;
    };
    const QList<Case> cases{
        {{{"sender_id", 88}, {"sender_name", "Mr Smith"}, {"sender_type", "teacher"}, {"message_text", "Trip on Friday"}}, false, false,
         "Mr Smith, Teacher, Trip on Friday, 09:05"},
        {{{"sender_id", 89}, {"sender_name", "Office"}, {"sender_type", "admin"}, {"message_text", "Closed"}}, false, false,
         "Office, Admin, Closed, 09:05"},
        {{{"sender_id", 90}, {"sender_name", "Anna"}, {"sender_type", "parent"}, {"message_text", "Thanks"}}, false, false,
         "Anna, Thanks, 09:05"},
        {{{"sender_id", 1001}, {"sender_type", "teacher"}, {"message_text", "Hi"}, {"moderation_status", "approved"}}, true, false,
         "You, Hi, 09:05, Sending"},
        {{{"sender_id", 1001}, {"sender_type", "parent"}, {"message_text", "Hi"}, {"moderation_status", "pending"}}, false, true,
         "You, Hi, 09:05, Failed to send, Awaiting approval"},
    };
    for (const Case &c : cases) {
        Json j = c.message;
        j["message_id"] = 5;
        j["created_at"] = "2026-03-02T09:05:00";
        ChatMessageModel m = ChatMessageModel::fromJson(j, 1001);
        m.isSending = c.sending;
        m.isFailed = c.failed;
        EXPECT_EQ(ChatMessageListModel::accessibleText(m), c.said);
    }
}

// A message time sent in UTC or with an offset is a moment: its bubble (and what a screen reader says
// of it) gives this desktop's clock; a time without a zone is shown as sent.
TEST(ChatMessageListModel, ABubbleTimeIsOnThisDesktopsClock) {
    struct Case {
        const char *zone;
        const char *sent;
        const char *shown;
    };
    const Case cases[] = {
        {"Pacific/Kiritimati", "2027-01-03T21:30:00Z", "11:30"}, {"America/Adak", "2027-01-03T21:30:00.000Z", "11:30"},
        {"America/Adak", "2027-07-03T21:30:00Z", "12:30"},      {"Europe/London", "2027-07-03T21:30:00+02:00", "20:30"},
        {"Pacific/Kiritimati", "2027-01-03 21:30:00", "21:30"}, {"America/Adak", "2027-01-03T21:30:00", "21:30"},
    };
    for (const Case &c : cases) {
        const testutil::LocalZone zone(c.zone);
        const ChatMessageModel m = ChatMessageModel::fromJson(
            Json{{"message_id", 5}, {"sender_id", 90}, {"sender_name", "Anna"}, {"message_text", "Thanks"}, {"created_at", c.sent}}, 1001);
        EXPECT_EQ(ChatMessageListModel::timeText(m), c.shown) << c.zone << " " << c.sent;
        EXPECT_EQ(ChatMessageListModel::accessibleText(m), QStringLiteral("Anna, Thanks, ") + c.shown) << c.zone << " " << c.sent;
    }
}

// The list model follows the controller's list (newest first) by the cheapest change that keeps
// its rows equal to it: older messages become rows at the top, newer ones rows at the bottom.
TEST(ChatMessageListModel, RowsFollowTheControllersListOldestAtTheTop) {
    auto messages = [](std::initializer_list<int> ids) {
        QList<ChatMessageModel> out;
        for (int id : ids)
            out.append(ChatMessageModel::fromJson(Json{{"message_id", id}, {"message_text", std::to_string(id * 10)},
                                                       {"moderation_status", "approved"}},
                                                  1001));
        return out;
    };
    struct Step {
        const char *what;
        QList<ChatMessageModel> list;
        const char *signal; // "top", "bottom", "changed" or "reset"
    };
    const QList<Step> steps{
        {"first page", messages({9, 8, 7}), "reset"},
        {"older page", messages({9, 8, 7, 6, 5}), "top"},
        {"another older page", messages({9, 8, 7, 6, 5, 4}), "top"},
        {"newer messages", messages({11, 10, 9, 8, 7, 6, 5, 4}), "bottom"},
        {"same ids, new texts", messages({11, 10, 9, 8, 7, 6, 5, 4}), "changed"},
        // One block added or taken anywhere: those rows only, the reader keeps the place.
        {"a message removed", messages({11, 9, 8, 7, 6, 5, 4}), "removed"},
        {"one under a copy still sending", messages({11, 10, 9, 8, 7, 6, 5, 4}), "middle"},
        {"two taken at once", messages({11, 10, 7, 6, 5, 4}), "removed"},
        {"one taken, one added", messages({12, 10, 7, 6, 5, 4}), "removed+bottom"},
        {"two copies sending", messages({31, 30, 12, 10, 7, 6, 5, 4}), "bottom"},
        {"the newer confirmed while the older sends", messages({30, 13, 12, 10, 7, 6, 5, 4}), "removed+bottom"},
        {"one taken, two added among older rows", messages({30, 13, 12, 9, 8, 7, 6, 5, 4}), "removed+middle"},
        {"another room", messages({3, 2}), "reset"},
    };
    ChatMessageListModel model;
    QString seen;
    auto saw = [&seen](const char *what) { seen += (seen.isEmpty() ? "" : "+") + QString(what); };
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex &, int first, int last) {
        saw(first == 0 ? "top" : last == model.rowCount() - 1 ? "bottom" : "middle");
    });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&] { saw("removed"); });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { saw("changed"); });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { saw("reset"); });
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        QList<ChatMessageModel> list = step.list;
        if (QString(step.what) == "same ids, new texts")
            list[1].messageText = "edited";
        seen.clear();
        model.sync(list);
        EXPECT_EQ(seen, step.signal);
        ASSERT_EQ(model.rowCount(), list.size());
        for (int row = 0; row < model.rowCount(); ++row) {
            EXPECT_EQ(model.messageAt(row).messageId, list.at(list.size() - 1 - row).messageId);
            EXPECT_EQ(model.messageAt(row).messageText, list.at(list.size() - 1 - row).messageText);
        }
        // The controller keeps changing its own list; the rows shown stay as they were synced.
        list.append(messages({1}));
        EXPECT_EQ(model.rowCount(), list.size() - 1);
    }
}

namespace chat_screens_test_detail {
// Messages newest..oldest (newest first, as the controller holds them), of varied lengths.
QList<ChatMessageModel> messagesFrom(int newest, int oldest) {
    QList<ChatMessageModel> out;
    for (int id = newest; id >= oldest; --id)
        out.append(ChatMessageModel::fromJson(Json{{"message_id", id}, {"sender_id", id % 3 == 0 ? 1001 : 2000 + id % 5},
                                                   {"sender_name", "Parent " + std::to_string(id % 5)},
                                                   {"message_text", "Note " + std::to_string(id) + std::string(size_t(id * 37 % 180), 'x')},
                                                   {"moderation_status", "approved"}, {"created_at", "2026-03-02 08:00:00"}},
                                              1001));
    return out;
}

// A room of messages 1..400 served 50 a page, newest first, older pages by "before_message_id".
StandInReply pagedRoom(const StandInRequest &r) {
    const int before = r.hasField("before_message_id") ? r.field("before_message_id").toInt() : 401;
    Json list = Json::array();
    if (!r.hasField("since_message_id"))
        for (const ChatMessageModel &m : messagesFrom(before - 1, std::max(1, before - 50)))
            list.push_back(Json{{"message_id", m.messageId}, {"sender_id", 2001}, {"sender_name", "Parent"},
                                {"message_text", m.messageText.toStdString()}, {"moderation_status", "approved"},
                                {"created_at", "2026-03-02 08:00:00"}});
    StandInReply reply;
    reply.body = dumpJson(Json{{"success", true}, {"messages", list}});
    return reply;
}

struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};
} // namespace chat_screens_test_detail

// Older pages arrive above the rows in sight: the reading position stays where it was and the
// rows in sight are not painted again; rows that arrive in sight are painted, and the new rows
// can be scrolled to.
TEST(ChatMessageListView, OlderPagesArriveAboveTheRowsInSightWithoutRepaintingThem) {
    using chat_screens_test_detail::messagesFrom;
    struct Case {
        const char *what;
        int held;
        int scrollTo; // -1: the bottom
        bool painted;
    };
    for (const Case &c : {Case{"reading the newest", 60, -1, false}, Case{"reading near the oldest", 60, 120, false},
                          Case{"at the very top", 60, 0, false}, Case{"fewer rows than the viewport holds", 2, -1, true}}) {
        SCOPED_TRACE(c.what);
        ChatMessageListView view;
        chat_screens_test_detail::PaintCounter counter;
        view.viewport()->installEventFilter(&counter);
        view.resize(500, 400);
        view.show();
        auto settle = [] { testutil::drainEvents(); };
        view.messages()->sync(messagesFrom(1000, 1000 - c.held + 1));
        settle();
        if (c.scrollTo >= 0)
            view.verticalScrollBar()->setValue(c.scrollTo);
        settle();
        const QModelIndex top = view.indexAt(QPoint(0, 0));
        ASSERT_TRUE(top.isValid());
        const qint64 topId = view.messages()->messageAt(top.row()).messageId;
        const QRect topRect = view.visualRect(top);
        const int bottomGap = view.verticalScrollBar()->maximum() - view.verticalScrollBar()->value();
        counter.paints = 0;

        view.messages()->sync(messagesFrom(1000, 1000 - c.held + 1 - 50));
        settle();
        EXPECT_EQ(view.messages()->rowCount(), c.held + 50);
        EXPECT_EQ(counter.paints > 0, c.painted) << counter.paints;
        // The message that was at the top of the viewport is where it was.
        const QModelIndex nowTop = view.indexAt(QPoint(0, 0));
        ASSERT_TRUE(nowTop.isValid());
        if (!c.painted) {
            EXPECT_EQ(view.messages()->messageAt(nowTop.row()).messageId, topId);
            EXPECT_EQ(nowTop.row(), top.row() + 50);
            EXPECT_EQ(view.visualRect(nowTop), topRect);
            EXPECT_EQ(view.verticalScrollBar()->maximum() - view.verticalScrollBar()->value(), bottomGap);
        }
        // The oldest message can be scrolled to and is painted there.
        counter.paints = 0;
        view.scrollToTop();
        settle();
        EXPECT_GT(counter.paints, 0);
        EXPECT_EQ(view.messages()->messageAt(view.indexAt(QPoint(0, 0)).row()).messageId, 1000 - c.held + 1 - 50);
    }
}

namespace chat_screens_test_detail {
// What the window shows of a widget, as last painted (not painted anew as QWidget::grab does).
QImage onScreen(QWidget &w) { return w.screen()->grabWindow(w.winId()).toImage(); }

struct PaintAreas : QObject {
    QRegion painted;
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(e)->region();
        return false;
    }
};
} // namespace chat_screens_test_detail

// The "loading older" bar over the list's top: showing and hiding it paints nothing but its own
// rect, and what the rows show beneath it once hidden is what they show painted anew, however
// they changed meanwhile (scrolled, a message edited, an older page landed, a narrower window).
TEST(ChatMessageListView, TheLoadingOlderBarLeavesTheRowsBeneathAsTheyAre) {
    using chat_screens_test_detail::messagesFrom;
    using chat_screens_test_detail::onScreen;
    struct Case {
        const char *what;
        std::function<void(ChatMessageListView &)> meanwhile;
    };
    const QList<Case> cases{
        {"nothing", {}},
        {"scrolled up a little", [](ChatMessageListView &v) { v.verticalScrollBar()->setValue(v.verticalScrollBar()->value() - 30); }},
        {"scrolled far", [](ChatMessageListView &v) { v.verticalScrollBar()->setValue(200); }},
        {"the message beneath edited",
         [](ChatMessageListView &v) {
             QList<ChatMessageModel> held = messagesFrom(1000, 941);
             const int row = v.indexAt(QPoint(v.viewport()->width() / 2, 12)).row();
             ChatMessageModel &m = held[qsizetype(held.size() - 1 - row)];
             m.messageText = QStringLiteral("Edited");
             v.messages()->sync(held);
         }},
        {"an older page arrived", [](ChatMessageListView &v) { v.messages()->sync(messagesFrom(1000, 891)); }},
        {"narrower", [](ChatMessageListView &v) { v.resize(420, 400); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ChatMessageListView view;
        view.resize(500, 400);
        view.show();
        auto settle = [] { testutil::drainEvents(); };
        view.messages()->sync(messagesFrom(1000, 941));
        settle();
        QWidget *bar = view.olderBar();
        ASSERT_TRUE(bar && bar->isHidden());
        EXPECT_EQ(bar->objectName(), "loadingOlder");
        EXPECT_EQ(bar->accessibleName(), "Loading");
        const QImage before = onScreen(view);
        chat_screens_test_detail::PaintAreas areas;
        view.viewport()->installEventFilter(&areas);
        bar->show();
        settle();
        EXPECT_EQ(bar->geometry(), QRect((view.width() - 160) / 2, 11, 160, 6));
        EXPECT_TRUE(QRegion(QRect(view.viewport()->mapFrom(&view, bar->geometry().topLeft()), bar->size())).contains(areas.painted.boundingRect()));
        EXPECT_NE(onScreen(view), before); // the bar shows
        if (c.meanwhile)
            c.meanwhile(view);
        settle();
        areas.painted = QRegion();
        bar->hide();
        settle();
        const QImage hidden = onScreen(view);
        if (!c.meanwhile) {
            EXPECT_EQ(hidden, before);
            EXPECT_TRUE(QRegion(QRect(view.viewport()->mapFrom(&view, bar->geometry().topLeft()), bar->size())).contains(areas.painted.boundingRect()));
        }
        view.viewport()->update();
        settle();
        EXPECT_EQ(hidden, onScreen(view));
    }
}

// An older page landing changes the scroll bar's range and so repaints the bar: in a page whose
// style sheet leaves the bar as the program's style draws it (a solid bar), only the bar is
// painted, not the page beneath it. A sheet that draws the bar see-through keeps the page
// painted beneath it. Either way the window shows what it shows painted anew.
TEST(ChatMessageListView, AnOlderPageRepaintsTheScrollBarAlone) {
    using chat_screens_test_detail::messagesFrom;
    using chat_screens_test_detail::onScreen;
    const struct {
        const char *what;
        QString sheet;
        bool alone;
    } cases[] = {
        {"the page's own background only", QStringLiteral("#page{background:white;}"), true},
        {"a see-through bar", QStringLiteral("#page{background:#FFF3E0;} QScrollBar:vertical{background:transparent;width:12px;}"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget page;
        page.setObjectName(QStringLiteral("page"));
        page.setAttribute(Qt::WA_StyledBackground, true);
        page.setStyleSheet(c.sheet);
        auto *l = new QVBoxLayout(&page);
        l->setContentsMargins(0, 0, 0, 0);
        auto *view = new ChatMessageListView;
        l->addWidget(view);
        page.resize(500, 400);
        page.show();
        auto settle = [] { testutil::drainEvents(); };
        view->messages()->sync(messagesFrom(1000, 941));
        settle();
        ASSERT_TRUE(view->verticalScrollBar()->isVisible());
        EXPECT_EQ(view->verticalScrollBar()->testAttribute(Qt::WA_OpaquePaintEvent), c.alone);
        chat_screens_test_detail::PaintAreas beneath, bar;
        page.installEventFilter(&beneath);
        view->verticalScrollBar()->installEventFilter(&bar);
        const int range = view->verticalScrollBar()->maximum();
        view->messages()->sync(messagesFrom(1000, 891));
        settle();
        ASSERT_GT(view->verticalScrollBar()->maximum(), range);
        EXPECT_FALSE(bar.painted.isEmpty());
        EXPECT_EQ(beneath.painted.isEmpty(), c.alone) << beneath.painted.boundingRect().width();
        const QImage shown = onScreen(page);
        page.repaint();
        settle();
        EXPECT_EQ(shown, onScreen(page));
        page.removeEventFilter(&beneath);
        view->verticalScrollBar()->removeEventFilter(&bar);
    }
}

namespace chat_screens_test_detail {
// What the view shows: every row in sight measured, as tall as its bubble, starting where the
// row above it ends (nothing clipped, nothing overlapping).
void expectSightExact(const ChatMessageListView &view) {
    const int rows = view.messages()->rowCount();
    const QModelIndex first = view.indexAt(QPoint(1, 0));
    ASSERT_TRUE(first.isValid());
    for (int r = first.row(); r < rows; ++r) {
        const QRect rect = view.visualRect(view.messages()->index(r));
        if (rect.top() >= view.viewport()->height())
            break;
        EXPECT_TRUE(view.isMeasured(r)) << r;
        EXPECT_EQ(rect.height(), ChatBubbleDelegate::layoutFor(view.messages()->messageAt(r), view.bubbles()->rowWidth()).height) << r;
        if (r + 1 < rows) {
            EXPECT_EQ(view.visualRect(view.messages()->index(r + 1)).top(), rect.bottom() + 1) << r;
        }
    }
}

int measuredRows(const ChatMessageListView &view) {
    int n = 0;
    for (int r = 0; r < view.messages()->rowCount(); ++r)
        n += view.isMeasured(r) ? 1 : 0;
    return n;
}

// Texts whose wrapped height an estimate from their length gets wrong: narrow or wide letters,
// many short lines.
QList<ChatMessageModel> unevenFrom(int newest, int oldest) {
    QList<ChatMessageModel> out = messagesFrom(newest, oldest);
    for (ChatMessageModel &m : out) {
        switch (m.messageId % 4) {
        case 0:
            m.messageText = QString(200, u'i');
            break;
        case 1:
            m.messageText = QString(120, u'W');
            break;
        case 2:
            m.messageText = QStringLiteral("a\nb\nc\nd\ne\nf");
            break;
        default:
            break;
        }
    }
    return out;
}

// The row read at the top of the viewport, where it stands and whose message it shows.
struct RowRead {
    QModelIndex index;
    int top = 0;
    qint64 messageId = 0;
};

RowRead rowRead(const ChatMessageListView &view) {
    const QModelIndex read = view.indexAt(QPoint(1, 0));
    if (!read.isValid())
        return {};
    return {read, view.visualRect(read).top(), view.messages()->messageAt(read.row()).messageId};
}

// `list` in a 500 x 400 view scrolled half-way: the row read then.
RowRead readHalfWay(ChatMessageListView &view, const QList<ChatMessageModel> &list) {
    view.resize(500, 400);
    view.show();
    view.messages()->sync(list);
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
    testutil::drainEvents();
    return rowRead(view);
}

// The row read before a change still shows its message where it stood, and what is in sight is exact.
void expectStillRead(const ChatMessageListView &view, const RowRead &read) {
    EXPECT_EQ(view.messages()->messageAt(read.index.row()).messageId, read.messageId);
    EXPECT_EQ(view.visualRect(read.index).top(), read.top);
    expectSightExact(view);
}
} // namespace chat_screens_test_detail

// A change that keeps some rows and moves others (the room's first page replacing a longer cached
// list, a message confirmed under a copy still sending) measures again the kept rows whose look
// changed with it: an edited text or a moderation decision is never clipped or overlapped.
TEST(ChatMessageListView, KeptRowsWhoseLookChangedAreMeasuredAgain) {
    using namespace chat_screens_test_detail;
    const auto longer = [](QList<ChatMessageModel> list) {
        for (ChatMessageModel &m : list)
            if (m.messageId >= 998)
                m.messageText = QString(12, u'\n') + QStringLiteral("edited");
        return list;
    };
    ChatMessageModel sending = ChatMessageModel::createOptimistic(std::nullopt, "on its way", std::nullopt, 1001, "T", "parent");
    struct Case {
        const char *what;
        QList<ChatMessageModel> before, after;
    };
    const QList<Case> cases{
        {"the first page replaces the cached list", messagesFrom(1000, 801), longer(messagesFrom(1000, 951))},
        {"a message under a copy still sending", QList<ChatMessageModel>{sending} + messagesFrom(1000, 941),
         QList<ChatMessageModel>{sending} + longer(messagesFrom(1001, 941))},
        {"newer messages at the bottom", messagesFrom(1000, 941), longer(messagesFrom(1002, 941))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ChatMessageListView view;
        view.resize(500, 400);
        view.show();
        auto settle = [] { testutil::drainEvents(); };
        view.messages()->sync(c.before);
        settle();
        view.selectionModel()->clearCurrentIndex(); // no keyboard row to follow
        expectSightExact(view);
        view.messages()->sync(c.after);
        settle();
        ASSERT_EQ(view.messages()->rowCount(), c.after.size());
        expectSightExact(view);
        // A row measured is as tall as what it now shows, the edited ones above all.
        int edited = 0;
        for (int r = 0; r < view.messages()->rowCount(); ++r) {
            const ChatMessageModel &m = view.messages()->messageAt(r);
            if (!view.isMeasured(r))
                continue;
            edited += m.messageText.endsWith("edited") ? 1 : 0;
            EXPECT_EQ(view.visualRect(view.messages()->index(r)).height(), ChatBubbleDelegate::layoutFor(m, view.bubbles()->rowWidth()).height)
                << m.messageId;
        }
        EXPECT_GE(edited, 1);
    }
}

// The keyboard's current row removed by a change (older rows dropped as the first page replaces
// the list, a sending copy confirmed under another id) moves to a neighbour without scrolling to
// it: what was read stays in place.
TEST(ChatMessageListView, ACurrentRowRemovedByAChangeDoesNotScrollTheList) {
    using namespace chat_screens_test_detail;
    ChatMessageModel sending = ChatMessageModel::createOptimistic(std::nullopt, "on its way", std::nullopt, 1001, "T", "parent");
    struct Case {
        const char *what;
        QList<ChatMessageModel> before, after;
        int currentRow; // -1: the newest
        bool atBottom;   // else scrolled to the top
    };
    const QList<Case> cases{
        {"reading the newest, the current row among the dropped older ones", messagesFrom(1000, 801), messagesFrom(1000, 951), 0, true},
        {"reading the oldest, the current row the copy confirmed", QList<ChatMessageModel>{sending} + messagesFrom(1000, 941),
         messagesFrom(1001, 941), -1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ChatMessageListView view;
        view.resize(500, 400);
        view.show();
        auto settle = [] { testutil::drainEvents(); };
        view.messages()->sync(c.before);
        settle();
        view.setCurrentIndex(view.messages()->index(c.currentRow < 0 ? view.messages()->rowCount() - 1 : c.currentRow));
        settle();
        QScrollBar *bar = view.verticalScrollBar();
        bar->setValue(c.atBottom ? bar->maximum() : 0);
        settle();
        const qint64 topId = rowRead(view).messageId;
        view.messages()->sync(c.after);
        settle();
        EXPECT_TRUE(view.currentIndex().isValid());
        if (c.atBottom) {
            EXPECT_TRUE(view.isAtBottom()) << bar->value() << "/" << bar->maximum();
        } else {
            EXPECT_EQ(bar->value(), 0);
            EXPECT_EQ(rowRead(view).messageId, topId);
        }
    }
}

// Rows are measured as they come into sight, and only then: older pages landing above are never
// measured, scrolling up keeps what was being read where the scroll put it, and both ends are
// reached exactly.
TEST(ChatMessageListView, RowsAreMeasuredOnlyWhenInSight) {
    using namespace chat_screens_test_detail;
    ChatMessageListView view;
    view.resize(500, 400);
    view.show();
    auto settle = [] { testutil::drainEvents(); };
    view.messages()->sync(unevenFrom(1000, 801));
    settle();
    for (int oldest = 751; oldest >= 651; oldest -= 50) {
        view.messages()->sync(unevenFrom(1000, oldest));
        settle();
    }
    ASSERT_EQ(view.messages()->rowCount(), 350);
    EXPECT_TRUE(view.isAtBottom());
    expectSightExact(view);
    EXPECT_LT(measuredRows(view), 30);
    EXPECT_FALSE(view.isMeasured(0));
    EXPECT_FALSE(view.isMeasured(200));
    // Up from the newest in steps of 150 pixels: the row read at the top moves down by 150.
    QScrollBar *bar = view.verticalScrollBar();
    int steps = 0;
    while (bar->value() > 0 && steps < 1000) {
        ++steps;
        const RowRead read = rowRead(view);
        bar->setValue(bar->value() - 150);
        if (bar->value() > 0) {
            ASSERT_EQ(view.visualRect(read.index).top(), read.top + 150) << "step " << steps;
        }
        expectSightExact(view);
        if (HasFailure())
            return;
    }
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(view.visualRect(view.messages()->index(0)).top(), 0);
    EXPECT_EQ(rowRead(view).messageId, 651);
    // A jump far into rows never shown (only what shows is measured), small steps from there,
    // then the newest end.
    bar->setValue(bar->maximum() / 2);
    expectSightExact(view);
    for (int step : {-60, -60, 60, 200, -300}) {
        SCOPED_TRACE(step);
        const RowRead read = rowRead(view);
        bar->setValue(bar->value() + step);
        EXPECT_EQ(view.visualRect(read.index).top(), read.top - step);
        expectSightExact(view);
    }
    view.scrollToBottom();
    settle();
    expectSightExact(view);
    EXPECT_TRUE(view.isAtBottom());
    EXPECT_EQ(view.visualRect(view.messages()->index(349)).bottom(), view.viewport()->height() - 1);
    EXPECT_EQ(bar->value(), bar->maximum());
    // A narrower window: rows wrap anew; the newest stays at the bottom, and a row read in the
    // middle stays at the top.
    view.resize(380, 400);
    settle();
    expectSightExact(view);
    EXPECT_EQ(view.visualRect(view.messages()->index(349)).bottom(), view.viewport()->height() - 1);
    bar->setValue(bar->maximum() / 3);
    const RowRead read = rowRead(view);
    view.resize(600, 400);
    settle();
    expectSightExact(view);
    EXPECT_EQ(view.visualRect(read.index).top(), read.top);
}

// A message's height changes (edited, or its state) above, at or below the row being read: that
// row stays where it is, and what is in sight is measured again.
TEST(ChatMessageListView, CorrectedHeightsKeepTheRowBeingRead) {
    using namespace chat_screens_test_detail;
    struct Case {
        const char *what;
        int from, to; // rows changed, relative to the row read at the top of the viewport
    };
    for (const Case &c : {Case{"just above it, in the margin", -2, -1}, Case{"far above it", -60, -40}, Case{"it and below it", 0, 3},
                          Case{"above and below", -3, 3}}) {
        SCOPED_TRACE(c.what);
        ChatMessageListView view;
        QList<ChatMessageModel> list = unevenFrom(1000, 701);
        const RowRead read = readHalfWay(view, list);
        ASSERT_TRUE(read.index.isValid());
        for (int r = read.index.row() + c.from; r <= read.index.row() + c.to; ++r)
            list[list.size() - 1 - r].messageText = QString(15, u'\n') + QStringLiteral("longer now");
        const int heightBefore = view.visualRect(view.messages()->index(read.index.row() + c.to)).height();
        view.messages()->sync(list);
        testutil::drainEvents();
        // Changed rows in sight or in the margin are measured again at once, the others later.
        const int nearest = read.index.row() + c.to;
        if (c.to >= -1) {
            EXPECT_GT(view.visualRect(view.messages()->index(nearest)).height(), heightBefore + 100);
        } else {
            EXPECT_FALSE(view.isMeasured(nearest));
        }
        expectStillRead(view, read);
    }
}

// Messages come and go below the row being read (a send confirmed while another copy still
// sends, one confirmed among older rows): that row keeps its message and its place.
TEST(ChatMessageListView, MessagesComingAndGoingElsewhereKeepTheRowBeingRead) {
    using namespace chat_screens_test_detail;
    struct Case {
        const char *what;
        std::function<void(QList<ChatMessageModel> &)> change;
    };
    const QList<Case> cases{
        {"the newer of two copies confirmed",
         [](QList<ChatMessageModel> &l) {
             ChatMessageModel confirmed = l.takeFirst();
             confirmed.messageId = 1003;
             l.insert(1, confirmed);
         }},
        {"one taken and two added among the newest rows", [](QList<ChatMessageModel> &l) {
             l.removeAt(5);
             l.insert(3, messagesFrom(1004, 1004).first());
             l.insert(3, messagesFrom(1005, 1005).first());
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ChatMessageListView view;
        QList<ChatMessageModel> list = unevenFrom(1002, 701);
        const RowRead read = readHalfWay(view, list);
        ASSERT_TRUE(read.index.isValid());
        int resets = 0;
        QObject::connect(view.messages(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
        c.change(list);
        view.messages()->sync(list);
        testutil::drainEvents();
        EXPECT_EQ(resets, 0);
        expectStillRead(view, read);
    }
}

// The rows are still reached by keys, clicks and screen readers.
TEST(ChatMessageListView, KeysClicksAndScreenReadersReachTheRows) {
    using namespace chat_screens_test_detail;
    ChatMessageListView view;
    view.resize(500, 400);
    view.show();
    view.messages()->sync(unevenFrom(1000, 801));
    testutil::drainEvents();
    view.setFocus();
    const auto fullyShown = [&view](int row) {
        const QRect r = view.visualRect(view.messages()->index(row));
        return view.isMeasured(row) && r.top() >= 0 && r.bottom() < view.viewport()->height();
    };
    struct Key {
        Qt::Key key;
        int row; // -1: below the row before
    };
    int row = -1;
    for (const Key &k : {Key{Qt::Key_End, 199}, Key{Qt::Key_Home, 0}, Key{Qt::Key_Down, 1}, Key{Qt::Key_Down, 2},
                         Key{Qt::Key_PageDown, -1}, Key{Qt::Key_End, 199}, Key{Qt::Key_Up, 198}, Key{Qt::Key_PageUp, -2}}) {
        const int before = row;
        QTest::keyClick(&view, k.key);
        row = view.currentIndex().row();
        SCOPED_TRACE(row);
        if (k.row == -1)
            EXPECT_GT(row, before + 1);
        else if (k.row == -2)
            EXPECT_LT(row, before - 1);
        else
            EXPECT_EQ(row, k.row);
        EXPECT_TRUE(fullyShown(row));
        expectSightExact(view);
    }
    QSignalSpy options(&view, &ChatMessageListView::optionsRequested);
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_EQ(options.size(), 1);
    EXPECT_EQ(options.at(0).at(0).value<ChatMessageModel>().messageId, view.messages()->messageAt(row).messageId);
    // A click selects the row under it; a right click asks for that message's actions.
    const QModelIndex clicked = view.indexAt(QPoint(250, view.viewport()->height() / 2));
    ASSERT_TRUE(clicked.isValid());
    const QPoint at = view.visualRect(clicked).center();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(view.currentIndex(), clicked);
    EXPECT_TRUE(view.selectionModel()->isSelected(clicked));
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(view.viewport(), &menu);
    ASSERT_EQ(options.size(), 2);
    EXPECT_EQ(options.at(1).at(0).value<ChatMessageModel>().messageId, view.messages()->messageAt(clicked.row()).messageId);
    // Screen readers: the list's name and each row's text.
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(&view);
    ASSERT_TRUE(list && list->tableInterface());
    EXPECT_EQ(list->text(QAccessible::Name), "Messages");
    EXPECT_EQ(list->tableInterface()->rowCount(), 200);
    QAccessibleInterface *cell = list->tableInterface()->cellAt(clicked.row(), 0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->text(QAccessible::Name), ChatMessageListModel::accessibleText(view.messages()->messageAt(clicked.row())));
    EXPECT_EQ(cell->rect(), QRect(view.viewport()->mapToGlobal(view.visualRect(clicked).topLeft()), view.visualRect(clicked).size()));
}

// Through the screen: scrolling near the oldest message loads the page before it, shows the
// "loading older" bar meanwhile, and leaves the message being read where it was.
TEST_F(ChatViewScreen, OlderPagesKeepTheReadingPosition) {
    backend.replyWith("chat_getMessages", chat_screens_test_detail::pagedRoom);
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(false)); });
    ASSERT_TRUE(page);
    ChatMessageListView *list = page->messageList();
    ASSERT_TRUE(testutil::waitUntil([&] { return list->messages()->rowCount() == 50; }));
    settle();
    EXPECT_TRUE(list->isAtBottom());
    auto *loadingOlder = page->findChild<QWidget *>("loadingOlder");
    ASSERT_TRUE(loadingOlder);
    bool barShown = false;
    for (int pageNo = 1; pageNo <= 3; ++pageNo) {
        SCOPED_TRACE(pageNo);
        // Read a little above the oldest-end threshold, then scroll to it.
        list->verticalScrollBar()->setValue(250);
        settle();
        const QModelIndex top = list->indexAt(QPoint(0, 0));
        ASSERT_TRUE(top.isValid());
        const qint64 topId = list->messages()->messageAt(top.row()).messageId;
        const int rows = list->messages()->rowCount();
        const int readY = list->visualRect(top).top();
        list->verticalScrollBar()->setValue(100);
        // Where it shows once scrolled up (rows measured as they come into sight may have moved
        // the scroll bar's value a little, never the rows in sight); the older page is on its way.
        ASSERT_EQ(list->messages()->rowCount(), rows);
        const int topY = list->visualRect(top).top();
        EXPECT_GT(topY, readY + 50);
        barShown = barShown || loadingOlder->isVisible();
        ASSERT_TRUE(testutil::waitUntil([&] { return list->messages()->rowCount() == rows + 50 && !loadingOlder->isVisible(); }));
        settle();
        const int row = rows + 50 - 1 - int(400 - topId); // rows run oldest first
        EXPECT_EQ(list->messages()->messageAt(row).messageId, topId);
        EXPECT_EQ(list->visualRect(list->messages()->index(row)).top(), topY);
        EXPECT_EQ(chat->messages.get().last().messageId, 400 - rows - 49);
    }
    EXPECT_TRUE(barShown);
}

// A history the newest messages do not fill (a tall window, or one made taller) has no scroll bar
// to reach the older ones: the page before the oldest shown is asked for while the top is in
// sight, one page at a time, each once the one before is shown, until the view fills; a page that
// adds no messages (an empty one, or one without an answer) stops it. The room's first read goes
// as ever, and nothing older is asked for before it is shown.
TEST_F(ChatViewScreen, OlderPagesFillAConversationTheNewestDoNot) {
    host.resize(900, 1500);
    struct Case {
        const char *name;
        int newest;       // messages 1..newest, three a page
        int failsFrom;    // the request (0: the first read) from which no answer comes; -1: none
    } cases[] = {{"pages until the view fills", 3000, -1}, {"an empty third page", 6, -1}, {"a third page without an answer", 3000, 2}};
    // The conversation left, and gone, before the next room opens.
    const auto closeConversation = [this](ChatViewPage *page) {
        EXPECT_TRUE(testutil::waitForAnswers());
        QPointer<ChatViewPage> gone(page);
        Navigator::instance().back();
        EXPECT_TRUE(testutil::waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return gone.isNull();
        }));
    };
    openRoute<ChatRoomsPage>("/chat-rooms"); // the conversations open over the rooms
    int roomId = 40;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // A room of its own each time: none has messages saved on this computer.
        const ChatRoomModel fresh = ChatRoomModel::fromJson(Json{{"room_id", ++roomId}, {"room_name", "Grade 4A"}, {"room_type", "class"}, {"school_id", 501}});
        // Each read of the room's history: the message it was asked before (0: the newest), and
        // the messages shown when it was sent.
        auto asked = std::make_shared<QList<std::pair<int, int>>>();
        backend.replyWith("chat_getMessages", [asked, held = chat, newest = k.newest, failsFrom = k.failsFrom](const StandInRequest &r) {
            Json list = Json::array();
            if (r.hasField("since_message_id"))
                return StandInReply::json(Json{{"success", true}, {"messages", list}});
            const int before = r.hasField("before_message_id") ? r.field("before_message_id").toInt() : 0;
            asked->append({before, int(held->messages.get().size())}); // the list shows what the controller holds
            if (failsFrom >= 0 && asked->size() > failsFrom)
                return StandInReply::json(Json{{"message", "Server Error"}}, 500);
            for (int id = before ? before - 1 : newest, last = std::max(1, id - 2); id >= last; --id)
                list.push_back(Json{{"message_id", id}, {"sender_id", 2001}, {"sender_name", "Parent"}, {"message_text", "Note " + std::to_string(id)},
                                    {"moderation_status", "approved"}, {"created_at", "2026-03-02 08:00:00"}});
            StandInReply reply = StandInReply::json(Json{{"success", true}, {"messages", list}});
            reply.delayMs = 40;
            return reply;
        });
        const qsizetype reads = backend.requests("chat_getMessages").size();
        auto *page = openChat<ChatViewPage>([fresh] { return new ChatViewPage(fresh); });
        ASSERT_TRUE(page);
        ChatMessageListView *list = page->messageList();
        QScrollBar *bar = list->verticalScrollBar();
        // The first read as ever: the newest page, fifty at most, asked for before anything older.
        const StandInRequest first = backend.requests("chat_getMessages").at(reads);
        EXPECT_FALSE(first.hasField("before_message_id"));
        EXPECT_FALSE(first.hasField("since_message_id"));
        EXPECT_EQ(first.field("limit"), "50");
        const auto inOrder = [&] {
            ASSERT_FALSE(asked->isEmpty());
            EXPECT_EQ(asked->first(), std::make_pair(0, 0));
            for (qsizetype i = 1; i < asked->size(); ++i) {
                EXPECT_EQ(asked->at(i).first, k.newest - 3 * i + 1);
                EXPECT_EQ(asked->at(i).second, 3 * i) << "page " << i << " asked for while one was out";
            }
        };
        if (k.newest == 6 || k.failsFrom >= 0) {
            ASSERT_TRUE(testutil::waitUntil([&] { return asked->size() >= 3 && !page->isLoadingMore(); }));
            testutil::waitUntil([] { return false; }, 500);
            EXPECT_EQ(asked->size(), 3);
            inOrder();
            EXPECT_EQ(list->messages()->rowCount(), 6);
            EXPECT_EQ(bar->maximum(), 0);
            closeConversation(page);
            continue;
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return bar->value() > 200 && !page->isLoadingMore(); })) << list->messages()->rowCount() << " messages";
        testutil::waitUntil([] { return false; }, 300);
        const qsizetype filled = asked->size();
        EXPECT_GT(filled, 2);
        EXPECT_EQ(list->messages()->rowCount(), 3 * filled);
        EXPECT_TRUE(list->isAtBottom()); // the newest message stays in sight
        inOrder();
        // The window made taller brings the top into sight again: more pages until it fills.
        host.resize(900, 2400);
        ASSERT_TRUE(testutil::waitUntil([&] { return asked->size() > filled && bar->value() > 200 && !page->isLoadingMore(); }));
        testutil::waitUntil([] { return false; }, 300);
        inOrder();
        EXPECT_EQ(list->messages()->rowCount(), 3 * asked->size());
        host.resize(900, 1500);
        closeConversation(page);
    }
}

// Older pages loaded one after another keep the "loading older" bar shown from the first to the
// last rather than taking it off and on again with each, and it goes a moment after the last.
TEST_F(ChatViewScreen, OlderPagesBackToBackKeepTheLoadingBarShown) {
    backend.replyWith("chat_getMessages", chat_screens_test_detail::pagedRoom);
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(false)); });
    ASSERT_TRUE(page);
    ChatMessageListView *list = page->messageList();
    ASSERT_TRUE(testutil::waitUntil([&] { return list->messages()->rowCount() == 50; }));
    QWidget *bar = list->olderBar();
    ASSERT_TRUE(bar->isHidden());
    for (int pageNo = 1; pageNo <= 3; ++pageNo) {
        SCOPED_TRACE(pageNo);
        await(page->loadMoreMessages());
        EXPECT_EQ(list->messages()->rowCount(), 50 + 50 * pageNo);
        EXPECT_TRUE(bar->isVisible()); // the next page takes it over
    }
    EXPECT_TRUE(testutil::waitUntil([&] { return bar->isHidden(); }));
}

// A conversation left on the stack beneath another shows what the chat controller holds, the
// messages of the room above it: scrolled to its top, asked directly or resized there it asks for
// nothing, and the older pages the conversation shown asks for are of its own room, each before
// its oldest message.
TEST_F(ChatViewScreen, OnlyTheConversationShownAsksForOlderMessagesOfItsRoom) {
    // Rooms 12 and 13: messages 1..400 and 1001..1400, 50 a page, newest first.
    backend.replyWith("chat_getMessages", [](const StandInRequest &r) {
        const int base = r.field("room_id") == "13" ? 1000 : 0;
        const int before = r.hasField("before_message_id") ? r.field("before_message_id").toInt() : base + 401;
        Json list = Json::array();
        if (!r.hasField("since_message_id"))
            for (int id = before - 1; id >= std::max(base + 1, before - 50); --id)
                list.push_back(Json{{"message_id", id}, {"sender_id", 2001}, {"sender_name", "Parent"}, {"message_text", "Note " + std::to_string(id)},
                                    {"moderation_status", "approved"}, {"created_at", "2026-03-02 08:00:00"}});
        return StandInReply::json(Json{{"success", true}, {"messages", list}});
    });
    const auto olderAsked = [this] {
        QList<StandInRequest> older = backend.requests("chat_getMessages");
        older.removeIf([](const StandInRequest &r) { return !r.hasField("before_message_id"); });
        return older;
    };
    auto *below = openChat<ChatViewPage>([] { return new ChatViewPage(room(false)); });
    ASSERT_TRUE(below);
    ASSERT_TRUE(testutil::waitUntil([&] { return below->messageList()->messages()->rowCount() == 50; }));
    settle();
    const ChatRoomModel other = ChatRoomModel::fromJson(Json{{"room_id", 13}, {"room_name", "Grade 5B"}, {"room_type", "class"}, {"school_id", 501}});
    auto *shown = openChat<ChatViewPage>([other] { return new ChatViewPage(other); });
    ASSERT_TRUE(shown && shown != below);
    ChatMessageListView *list = shown->messageList();
    ASSERT_TRUE(testutil::waitUntil([&] { return list->messages()->rowCount() == 50; }));
    settle();
    EXPECT_TRUE(olderAsked().isEmpty()) << "asked as the second conversation opened";

    QScrollBar *belowBar = below->messageList()->verticalScrollBar();
    belowBar->setValue(belowBar->maximum());
    belowBar->setValue(0);
    await(below->loadMoreMessages());
    host.resize(900, 1500);
    testutil::waitUntil([] { return false; }, 300);
    EXPECT_TRUE(olderAsked().isEmpty()) << "asked from the conversation beneath";
    EXPECT_FALSE(below->isLoadingMore());
    EXPECT_EQ(list->messages()->rowCount(), 50);
    host.resize(900, 800);
    settle();

    for (int pageNo = 1; pageNo <= 2; ++pageNo) {
        SCOPED_TRACE(pageNo);
        list->verticalScrollBar()->setValue(100);
        ASSERT_TRUE(testutil::waitUntil([&] { return list->messages()->rowCount() == 50 + 50 * pageNo && !shown->isLoadingMore(); }));
        settle();
    }
    const QList<StandInRequest> older = olderAsked();
    ASSERT_EQ(older.size(), 2);
    for (qsizetype i = 0; i < older.size(); ++i) {
        EXPECT_EQ(older[i].field("room_id"), "13");
        EXPECT_EQ(older[i].field("before_message_id").toInt(), 1351 - 50 * int(i));
    }
    EXPECT_EQ(chat->messages.get().last().messageId, 1251);
}

// A bubble painted for part of the view only (a strip uncovered or scrolled into sight) looks
// there exactly as the whole bubble painted: nothing is left out where it shows.
TEST_F(ChatViewScreen, BubblesPaintedInPartLookAsPaintedWhole) {
    auto message = [](Json fields) {
        Json j{{"message_id", 40}, {"sender_id", 77}, {"sender_name", "Lerato Dlamini"}, {"sender_type", "teacher"},
               {"message_text", "Reminder: the trip forms are due on Friday, signed by a parent or guardian, with the fee."},
               {"moderation_status", "approved"}, {"created_at", "2026-03-02 08:15:00"}};
        for (auto it = fields.begin(); it != fields.end(); ++it)
            j[it.key()] = it.value();
        return ChatMessageModel::fromJson(j, 1001);
    };
    QList<ChatMessageModel> rows{message({}),
                                 message({{"message_id", 41}, {"has_attachment", true}, {"attachment_url", "chat/12/plan.pdf"},
                                          {"attachment_type", "pdf"}, {"attachment_name", "plan.pdf"}}),
                                 message({{"message_id", 42}, {"sender_id", 1001}, {"moderation_status", "pending"}})};
    ChatMessageModel failed = ChatMessageModel::createOptimistic(std::nullopt, "Will the bus leave at seven?", std::nullopt, 1001, "T", "parent").copyWith();
    failed.isSending = false;
    failed.isFailed = true;
    rows.append(failed);
    ChatMessageListModel model;
    QList<ChatMessageModel> newestFirst(rows.rbegin(), rows.rend());
    model.sync(newestFirst);
    ChatBubbleDelegate bubbles;
    const int width = 520;
    bubbles.setRowWidth(width);
    auto paint = [&](int row, const QRect &rowRect, const QRect &exposed) {
        QImage image(width, rowRect.bottom() + 1, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        if (!exposed.isNull())
            p.setClipRect(exposed);
        QStyleOptionViewItem option;
        option.rect = rowRect;
        bubbles.setExposed(exposed);
        bubbles.paint(&p, option, model.index(row));
        bubbles.setExposed(QRect());
        return image;
    };
    for (int row = 0; row < model.rowCount(); ++row) {
        SCOPED_TRACE(row);
        const int height = bubbles.sizeHint({}, model.index(row)).height();
        const QRect rowRect(0, 30, width, height); // a row below the view's top
        const QImage whole = paint(row, rowRect, QRect());
        for (const QRect &strip : {QRect(0, 0, width, 40), QRect(170, 20, 180, 28), QRect(0, 60, width, 6), QRect(0, 30 + height - 20, width, 25)}) {
            SCOPED_TRACE(QString("%1,%2 %3x%4").arg(strip.x()).arg(strip.y()).arg(strip.width()).arg(strip.height()).toStdString());
            const QImage part = paint(row, rowRect, strip);
            const QRect inside = strip.intersected(whole.rect());
            int differ = 0;
            for (int y = inside.top(); y <= inside.bottom(); ++y)
                for (int x = inside.left(); x <= inside.right(); ++x)
                    differ += whole.pixel(x, y) != part.pixel(x, y);
            EXPECT_EQ(differ, 0);
        }
    }
}

// Bubble text kept shaped between paints looks exactly as QPainter::drawText draws it, the first
// time and from what was kept, and follows an edited text. (A word wider than the box is the one
// difference: drawText lets it run past the box; see the next test.)
TEST(ChatBubbleText, KeptTextPaintsAsDrawTextDoes) {
    QFont bubbleFont;
    bubbleFont.setPixelSize(14);
    QFont fractional; // another size, given in points
    fractional.setPointSizeF(10.7);
    const QStringList texts{
        "Hi",
        "Reminder: the trip forms are due on Friday, signed by a parent or guardian, with the fee of R120.",
        "Two lines\nthen\n\nan empty one",
        "Carriage\r\nreturn",
        "   spaces before and after   ",
        QString::fromUtf8("Ngiyabonga kakhulu — merci, café naïve 😀 👍🏽 and مرحبا بالجميع in one line that wraps round"),
    };
    for (const QFont &font : {bubbleFont, fractional}) {
        ChatBubbleDelegate bubbles;
        for (int width : {120, 233, 370}) {
            for (const QString &text : texts) {
                SCOPED_TRACE(QString("%1 %2 %3").arg(font.pointSizeF()).arg(width).arg(text.left(20)).toStdString());
                ChatMessageModel m = ChatMessageModel::fromJson(Json{{"message_id", 7}, {"message_text", text.toStdString()}}, 1001);
                const QRect measured = QFontMetrics(font).boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text);
                const QRect box(11, 7, width, measured.height());
                auto paint = [&](auto &&draw) {
                    QImage image(width + 40, measured.height() + 30, QImage::Format_ARGB32_Premultiplied);
                    image.fill(Qt::white);
                    QPainter p(&image);
                    p.setLayoutDirection(Qt::LeftToRight); // as on a widget: the kept shaping is used
                    p.setFont(font);
                    p.setPen(QColor(33, 33, 33));
                    draw(p);
                    return image;
                };
                const QImage expected = paint([&](QPainter &p) { p.drawText(box, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text); });
                EXPECT_EQ(paint([&](QPainter &p) { bubbles.drawText(&p, m, box); }), expected);
                EXPECT_EQ(paint([&](QPainter &p) { bubbles.drawText(&p, m, box); }), expected); // from what was kept
            }
        }
    }
    // A bubble's text measured for its row (wrapped at the widest a bubble may be), then painted
    // in its narrower box from that measuring: as tall as QFontMetrics measures it and painted
    // as drawText paints it.
    QFont bubbleText;
    bubbleText.setPixelSize(14);
    for (int rowWidth : {200, 333, 520, 900}) {
        ChatBubbleDelegate bubbles;
        bubbles.setRowWidth(rowWidth);
        const int maxInner = std::max(120, std::min(int(rowWidth * 0.75), 560)) - 20;
        for (const QString &text : texts) {
            SCOPED_TRACE(QString("%1 %2").arg(rowWidth).arg(text.left(20)).toStdString());
            ChatMessageModel m = ChatMessageModel::fromJson(Json{{"message_id", 7}, {"message_text", text.toStdString()}}, 1001);
            const auto layout = ChatBubbleDelegate::layoutFor(m, rowWidth);
            const QRect measured = QFontMetrics(bubbleText).boundingRect(QRect(0, 0, maxInner, 100000), Qt::TextWordWrap, text);
            EXPECT_EQ(layout.text.height(), measured.height());
            EXPECT_EQ(bubbles.measuredHeight(m), layout.height);
            auto paint = [&](auto &&draw) {
                QImage image(rowWidth, layout.height, QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::white);
                QPainter p(&image);
                p.setLayoutDirection(Qt::LeftToRight);
                p.setFont(bubbleText);
                p.setPen(QColor(33, 33, 33));
                draw(p);
                return image;
            };
            EXPECT_EQ(paint([&](QPainter &p) { bubbles.drawText(&p, m, layout.text); }),
                      paint([&](QPainter &p) { p.drawText(layout.text, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text); }));
        }
    }
    // An edited text is laid out anew.
    for (const QFont &font : {bubbleFont, fractional}) {
        ChatBubbleDelegate bubbles;
        for (int width : {120, 233, 370}) {
            ChatMessageModel m = ChatMessageModel::fromJson(Json{{"message_id", 7}, {"message_text", "before the edit"}}, 1001);
            const QRect box(11, 7, width, 40);
            QImage a(width + 40, 60, QImage::Format_ARGB32_Premultiplied), b = a;
            {
                QPainter kept(&b);
                kept.setLayoutDirection(Qt::LeftToRight);
                kept.setFont(font);
                bubbles.drawText(&kept, m, box);
            }
            m.messageText = "edited";
            a.fill(Qt::white);
            b.fill(Qt::white);
            QPainter pa(&a), pb(&b);
            pa.setLayoutDirection(Qt::LeftToRight);
            pb.setLayoutDirection(Qt::LeftToRight);
            pa.setFont(font);
            pb.setFont(font);
            pa.drawText(box, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, "edited");
            bubbles.drawText(&pb, m, box);
            pa.end();
            pb.end();
            EXPECT_EQ(a, b);
        }
    }
}

// A word wider than the bubble (an address, a long number) is broken onto as many lines as it
// needs inside the bubble, measured and painted alike, never cut off at the bubble's edge.
TEST(ChatBubbleText, AWordWiderThanTheBubbleIsBrokenNotCut) {
    const QString link = "https://example.org/" + QString(200, u'q') + "/end";
    const QString word = QString(230, u'q'); // no place to break at all
    // With a tab, or U+009C (which drawText would take for a separator of text variants).
    for (const QString &text : {link, "See " + link + " before Friday", word, "Note 396" + QString(72, u'x') + " and more",
                                "Item\t" + link, link + QChar(0x9c) + "tail"}) {
        SCOPED_TRACE(text.left(30).toStdString());
        ChatMessageModel m = ChatMessageModel::fromJson(Json{{"message_id", 9}, {"sender_id", 1001}, {"message_text", text.toStdString()}}, 1001);
        const ChatBubbleDelegate::Layout l = ChatBubbleDelegate::layoutFor(m, 600);
        QFont font;
        font.setPixelSize(14);
        const QFontMetrics fm(font);
        ASSERT_FALSE(l.text.isNull());
        EXPECT_TRUE(l.bubble.contains(l.text));
        EXPECT_GE(l.text.height(), 3 * fm.height()); // the word takes several lines
        // Every letter is on a line within the box: the lines hold at least the text's width.
        EXPECT_GE(l.text.height() / fm.lineSpacing() * l.text.width(), fm.horizontalAdvance(text));
        // Painted: ink reaches the box's last line and never leaves the box.
        ChatBubbleDelegate bubbles;
        QImage image(600, l.text.bottom() + 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            p.setLayoutDirection(Qt::LeftToRight); // as on a widget; on an image it follows each text
            p.setFont(font);
            p.setPen(Qt::black);
            bubbles.drawText(&p, m, l.text);
        }
        int inkLastLine = 0, inkOutside = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) == qRgb(255, 255, 255))
                    continue;
                if (!l.text.contains(x, y))
                    ++inkOutside;
                else if (y > l.text.bottom() - fm.height())
                    ++inkLastLine;
            }
        EXPECT_GT(inkLastLine, 0);
        EXPECT_EQ(inkOutside, 0);
    }
}

// A message written right to left (Hebrew, Arabic) is laid out in its own direction, as the
// same text in a right-to-left paragraph: its lines end at the right of the bubble's text box
// and the question mark typed at its end stands at its left. It was laid out left to right,
// the lines at the left and the question mark at the right, before the first word.
TEST(ChatBubbleText, RightToLeftTextReadsFromTheRight) {
    QFont font;
    font.setPixelSize(14);
    const QRect box(10, 5, 300, 80);
    // The leftmost and rightmost columns with ink.
    auto inkColumns = [](const QImage &image) {
        int left = image.width(), right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return std::make_pair(left, right);
    };
    qint64 id = 30;
    auto painted = [&](const QString &text, int rowWidth) {
        ChatBubbleDelegate bubbles;
        bubbles.setRowWidth(rowWidth);
        const ChatMessageModel m = ChatMessageModel::fromJson(Json{{"message_id", ++id}, {"message_text", text}}, 1001);
        QImage image(box.right() + 20, box.bottom() + 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setLayoutDirection(Qt::LeftToRight); // as on a widget
        p.setFont(font);
        p.setPen(Qt::black);
        bubbles.measuredHeight(m); // measured for its row first (wrapped wider than the box), as a shown row is
        bubbles.drawText(&p, m, box);
        p.end();
        return image;
    };
    struct Case {
        const char *name;
        QString words;
        bool rightToLeft;
    } cases[] = {{"Hebrew", QString::fromUtf8("שלום לכולם, מה שלומכם"), true},
                 {"Arabic", QString::fromUtf8("مرحبا بالجميع، كيف حالكم"), true},
                 {"Hebrew with a number and a name", QString::fromUtf8("הטיול ב-12 במרץ עם Mr Smith"), true},
                 {"English", QStringLiteral("Hello everyone, how are you"), false}};
    for (const Case &c : cases)
        for (const int rowWidth : {box.width(), 900}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(rowWidth));
            const auto [left, right] = inkColumns(painted(c.words, rowWidth));
            const auto [askedLeft, askedRight] = inkColumns(painted(c.words + QLatin1Char('?'), rowWidth));
            ASSERT_GE(right, 0);
            if (c.rightToLeft) {
                EXPECT_GE(right, box.right() - 4); // from the right edge of the box
                EXPECT_GT(left, box.left() + 40);
                EXPECT_EQ(askedRight, right);       // the question mark is not on the right...
                EXPECT_LT(askedLeft, left - 2);     // ...but at the left, where the text ends
            } else {
                EXPECT_LE(left, box.left() + 4);
                EXPECT_EQ(askedLeft, left);
                EXPECT_GT(askedRight, right + 2);
            }
        }
}

// Names in a bubble written right to left (a Hebrew or Arabic sender, a file named so) read in
// their own direction: the name ends at the right of its line and what was typed last stands at
// its left, the sender's badge after it on its left; a name written left to right is drawn as
// before, from the left. They were drawn left to right whatever they were written in.
TEST(ChatBubbleNames, NamesWrittenRightToLeftReadFromTheRight) {
    const int rowWidth = 520;
    qint64 id = 60;
    // The leftmost and rightmost columns of dark ink inside `box` of the painted bubble, the
    // badge's pill left out.
    auto ink = [&](const Json &fields, bool senderLine) {
        Json message{{"message_id", ++id}, {"sender_id", 77}, {"message_text", "ok"}};
        for (const auto &[key, value] : fields.items())
            message[key] = value;
        const ChatMessageModel m = ChatMessageModel::fromJson(message, 1001);
        ChatMessageListModel model;
        model.sync({m});
        ChatBubbleDelegate bubbles;
        bubbles.setRowWidth(rowWidth);
        const ChatBubbleDelegate::Layout l = ChatBubbleDelegate::layoutFor(m, rowWidth);
        QImage image(rowWidth, l.height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            p.setLayoutDirection(Qt::LeftToRight); // as on a widget
            QStyleOptionViewItem option;
            option.rect = QRect(0, 0, rowWidth, l.height);
            bubbles.paint(&p, option, model.index(0));
        }
        const ChatBubbleDelegate::NameLine line = ChatBubbleDelegate::nameLine(m, l.name);
        const ChatBubbleDelegate::FileTile tile = ChatBubbleDelegate::fileTile(m, l.attachment);
        const QRect box = senderLine ? l.name : tile.firstLine;
        struct Ink {
            int left, right;
            QRect line, pill;
        } out{image.width(), -1, box, line.pill};
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                if (!(senderLine && line.pill.adjusted(-1, -1, 1, 1).contains(x, y)) && qGray(image.pixel(x, y)) < 150) {
                    out.left = std::min(out.left, x);
                    out.right = std::max(out.right, x);
                }
        return out;
    };
    struct Case {
        const char *what;
        const char *key;
        QString name, typedLast;
        bool rightToLeft;
    } cases[] = {
        {"Hebrew sender", "sender_name", QString::fromUtf8("דוד כהן"), "?", true},
        {"Arabic sender", "sender_name", QString::fromUtf8("سارة أحمد"), "?", true},
        {"English sender", "sender_name", QStringLiteral("Thandi Mokoena"), "?", false},
        {"Hebrew file", "attachment_name", QString::fromUtf8("דוח ציונים"), ".pdf", true},
        {"Arabic file", "attachment_name", QString::fromUtf8("جدول الرحلة"), ".pdf", true},
        {"English file", "attachment_name", QStringLiteral("Trip list"), ".pdf", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const bool senderLine = qstrcmp(c.key, "sender_name") == 0;
        const auto fields = [&](const QString &name) {
            Json f{{c.key, name}, {"sender_type", "teacher"}};
            if (!senderLine) {
                f["has_attachment"] = true;
                f["attachment_url"] = "chat/12/file.pdf";
                f["attachment_type"] = "pdf";
            }
            return f;
        };
        const auto plain = ink(fields(c.name), senderLine);
        const auto asked = ink(fields(c.name + c.typedLast), senderLine);
        ASSERT_GE(plain.right, 0);
        if (c.rightToLeft) {
            // Measured from the line's right end (a longer name makes a wider bubble).
            const int widened = asked.line.right() - plain.line.right();
            EXPECT_GE(plain.right, plain.line.right() - 4); // from the right end of its line
            EXPECT_EQ(asked.right - widened, plain.right);
            EXPECT_LT(asked.left - widened, plain.left - 2); // what was typed last at its left
            if (senderLine) {
                EXPECT_LT(plain.pill.right(), plain.left); // the badge after the name, on its left
            }
        } else {
            EXPECT_LE(plain.left, plain.line.left() + 4);
            EXPECT_EQ(asked.left, plain.left);
            EXPECT_GT(asked.right, plain.right + 2);
            if (senderLine) {
                EXPECT_GT(plain.pill.left(), plain.right);
            }
        }
    }
}

TEST_F(ChatViewScreen, AttachmentsOpenInTheViewerOrOutside) {
    Settings::setOverride("chat_uploads_base", "http://127.0.0.1:9/api/uploads/");
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(false)); });
    await(page->openAttachment(ChatAttachments::addressOf("chat/12/list.pdf"), "list.pdf"));
    EXPECT_EQ(launcher->launched, QStringList{"http://127.0.0.1:9/api/uploads/chat/12/list.pdf"});
    launcher->can = false;
    await(page->openAttachment(ChatAttachments::addressOf("chat/12/list.pdf"), "list.pdf"));
    EXPECT_TRUE(toasted("Error: Could not open file"));
    await(page->openAttachment(ChatAttachments::addressOf("../../x.pdf"), "x.pdf"));
    EXPECT_EQ(launcher->launched.size(), 1);
    // A download the system did not start is not reported as started.
    launcher->can = true;
    launcher->opens = false;
    toaster.shown.clear();
    await(page->downloadFile(ChatAttachments::addressOf("chat/12/a.png"), "a.png"));
    EXPECT_TRUE(toasted("Error: Could not download file"));
    EXPECT_FALSE(toastTexts().contains("Download Started: a.png"));
    launcher->opens = true;
    await(page->downloadFile(ChatAttachments::addressOf("chat/12/a.png"), "a.png"));
    EXPECT_TRUE(toasted("Download Started: a.png"));
    fireAndForget(page->openAttachment(ChatAttachments::addressOf("chat/12/a.PNG"), "a.PNG"), "viewer");
    QWidget *viewer = overlay();
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->objectName(), "imageViewer");
    Navigator::instance().back();
    Settings::clearOverrides();
}

// The image viewer covers the window it opens over, with its close and download icons at its upper
// right, and follows the window when it is made smaller or larger while the picture is open.
TEST_F(ChatViewScreen, TheImageViewerCoversTheWindowAsItIsResized) {
    Settings::setOverride("chat_uploads_base", "http://127.0.0.1:9/api/uploads/");
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(false)); });
    for (const QSize opened : {QSize(1920, 1080), QSize(800, 600)}) {
        host.resize(opened);
        testutil::drainEvents();
        fireAndForget(page->openAttachment(ChatAttachments::addressOf("chat/12/a.png"), "a.png"), "viewer");
        QPointer<QWidget> viewer = overlay();
        ASSERT_TRUE(viewer);
        ASSERT_EQ(viewer->objectName(), "imageViewer");
        for (const QSize size : {opened, QSize(800, 600), QSize(1920, 1080), opened}) {
            host.resize(size);
            testutil::drainEvents();
            const QString at = QStringLiteral("opened at %1x%2, shown at %3x%4")
                                   .arg(opened.width()).arg(opened.height()).arg(size.width()).arg(size.height());
            const QRect shown(viewer->mapTo(&host, QPoint(0, 0)), viewer->size());
            EXPECT_TRUE(host.rect().contains(shown)) << at.toStdString();
            EXPECT_GE(shown.width(), size.width() * 85 / 100) << at.toStdString();
            EXPECT_GE(shown.height(), size.height() * 85 / 100) << at.toStdString();
            for (const char *name : {"viewerClose", "viewerDownload"}) {
                auto *b = viewer->findChild<QWidget *>(name);
                ASSERT_TRUE(b) << name;
                EXPECT_TRUE(b->isVisible()) << name;
                const QRect r(b->mapTo(&host, QPoint(0, 0)), b->size());
                EXPECT_TRUE(shown.contains(r)) << name << " " << at.toStdString();
                EXPECT_LE(shown.top() + 16, r.top() + 1) << name << " " << at.toStdString();
                EXPECT_GE(shown.right() - r.right(), 15) << name << " " << at.toStdString();
            }
        }
        Navigator::instance().back();
        ASSERT_TRUE(testutil::waitUntil([&] { return !viewer || !viewer->isVisible(); }));
    }
    Settings::clearOverrides();
}

// The viewer is see-through over the dimmed screen, so its white icons and words read on the dark
// barrier rather than on a light fill of its own.
TEST_F(ChatViewScreen, TheImageViewerIsSeeThroughOverTheDimmedScreen) {
    Settings::setOverride("chat_uploads_base", backend.origin() + "/api/uploads/");
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(false)); });
    fireAndForget(page->openAttachment(ChatAttachments::addressOf("chat/12/missing.png"), "a.png"), "viewer");
    auto *viewer = qobject_cast<ImageViewerDialog *>(overlay());
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(testutil::waitUntil([&] { return viewer->stateText() == "Failed to load image"; }));
    settle();
    const QImage shown = host.grab().toImage();
    const QPoint inside = viewer->mapTo(&host, QPoint(40, viewer->height() - 40));
    EXPECT_LT(qGray(shown.pixel(inside)), 160) << "the barrier shows through: " << QColor(shown.pixel(inside)).name().toStdString();
    auto *close = viewer->findChild<QWidget *>("viewerClose");
    ASSERT_TRUE(close);
    EXPECT_LT(qGray(shown.pixel(close->mapTo(&host, QPoint(1, 1)))), 160) << "behind the white close icon";
    Navigator::instance().back();
    Settings::clearOverrides();
}

// Pictures of attachments: held at the size the bubbles show them, within the cache's limit; a
// failure is not for good; a stalled download ends; the viewer asks for the whole picture.
class ChatPictures : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        ChatImageCache::instance().clear();
        QImage photo(1600, 1200, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        QBuffer buffer(&m_photo);
        buffer.open(QIODevice::WriteOnly);
        photo.save(&buffer, "PNG");
    }
    void TearDown() override {
        ChatImageCache::instance().clear();
        ChatTest::TearDown();
    }
    QString address(const QString &name) const { return backend.origin() + "/api/uploads/chat/12/" + name; }
    StandInReply photo() const { return StandInReply{.status = 200, .body = m_photo, .contentType = "image/png"}; }
    bool settled(const QString &url) const {
        return testutil::waitUntil([&] { return ChatImageCache::instance().state(url) != ChatImageCache::State::Loading; }, 10000);
    }
    QByteArray m_photo;
};

TEST_F(ChatPictures, ManyLargePicturesStayWithinTheLimitAtTheBubblesSize) {
    ChatImageCache &images = ChatImageCache::instance();
    const StandInReply reply = photo();
    backend.setFallback([reply](const StandInRequest &) { return reply; });
    const int n = 32; // 1600 x 1200 pixels each: about 7.5 MB apiece decoded whole
    for (int i = 0; i < n; ++i)
        images.request(address(QStringLiteral("p%1.png").arg(i)), 2.0);
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(settled(address(QStringLiteral("p%1.png").arg(i)))) << i;
    EXPECT_LE(images.keptKilobytes(), ChatImageCache::kMaxKilobytes);
    EXPECT_GT(images.keptKilobytes(), ChatImageCache::kMaxKilobytes / 2);
    const QString last = address(QStringLiteral("p%1.png").arg(n - 1));
    ASSERT_EQ(images.state(last), ChatImageCache::State::Ready);
    // Covering the widest bubble (250 x 200) at twice the pixels, no more.
    EXPECT_EQ(images.pixmap(last).size(), QSize(533, 400));
    EXPECT_EQ(images.pixmap(last).devicePixelRatio(), 2.0);
    // The first ones made room; asked again, they are fetched again.
    EXPECT_EQ(images.state(address("p0.png")), ChatImageCache::State::Missing);

    // A bubble shows the held picture over the whole of its box.
    Settings::setOverride("chat_uploads_base", backend.origin() + "/api/uploads/");
    ChatMessageListModel model;
    model.sync({ChatMessageModel::fromJson(Json{{"message_id", 5}, {"sender_id", 77}, {"sender_name", "Pieter"}, {"has_attachment", true},
                                                {"attachment_url", QStringLiteral("chat/12/p%1.png").arg(n - 1)},
                                                {"attachment_type", "image"}},
                                           1001)});
    ChatBubbleDelegate bubbles;
    bubbles.setRowWidth(520);
    const ChatBubbleDelegate::Layout l = ChatBubbleDelegate::layoutFor(model.messageAt(0), 520);
    QImage painted(2 * 520, 2 * l.height, QImage::Format_ARGB32_Premultiplied);
    painted.setDevicePixelRatio(2.0);
    painted.fill(Qt::white);
    {
        QPainter p(&painted);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 520, l.height);
        bubbles.paint(&p, option, model.index(0));
    }
    const QRect box = l.attachment.adjusted(4, 4, -4, -4); // inside the rounded corners
    for (const QPoint &at : {box.topLeft(), box.center(), box.bottomRight()})
        EXPECT_EQ(QColor(painted.pixel(at * 2)), QColor(Qt::darkCyan)) << at.x() << "," << at.y();
    Settings::clearOverrides();

    // Signing out lets go of them all.
    users->clearLoginData();
    EXPECT_EQ(images.keptKilobytes(), 0);
    EXPECT_EQ(images.state(last), ChatImageCache::State::Missing);
}

// An attachment's picture is fetched over https, or over http from this machine only (0.0.0.0
// reaches the stand-in backend without being a loopback address); one larger than any photo is
// cut off rather than read whole into memory.
// A picture on its way shows a progress ring in its bubble, in the app's blue: the share received
// once the reply has said the picture's size, else a quarter turning round.
TEST_F(ChatPictures, APictureOnItsWayShowsAProgressRing) {
    ChatImageCache &images = ChatImageCache::instance();
    Settings::setOverride("chat_uploads_base", backend.origin() + "/api/uploads/");
    StandInReply slow = photo();
    slow.delayMs = 1500;
    const QString url = address("slow.png");
    backend.replySequence(QUrl(url).path(), {slow});
    ChatMessageListModel model;
    model.sync({ChatMessageModel::fromJson(Json{{"message_id", 5}, {"sender_id", 77}, {"sender_name", "Pieter"}, {"has_attachment", true},
                                                {"attachment_url", "chat/12/slow.png"}, {"attachment_type", "image"}},
                                           1001)});
    ChatBubbleDelegate bubbles;
    bubbles.setRowWidth(520);
    const ChatBubbleDelegate::Layout l = ChatBubbleDelegate::layoutFor(model.messageAt(0), 520);
    QWidget view; // what the bubbles are painted for
    const auto paint = [&] {
        QImage painted(520, l.height, QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::white);
        QPainter p(&painted);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 520, l.height);
        option.widget = &view;
        bubbles.paint(&p, option, model.index(0));
        return painted;
    };
    const auto blueish = [](QRgb c) {
        const QColor b = ChatUi::blue;
        return std::abs(qRed(c) - b.red()) < 40 && std::abs(qGreen(c) - b.green()) < 40 && std::abs(qBlue(c) - b.blue()) < 40;
    };
    paint(); // asks for the picture
    ASSERT_EQ(images.state(url), ChatImageCache::State::Loading);
    EXPECT_FALSE(images.loadedShare(url));
    const QImage spinning = paint();
    int blue = 0;
    for (int y = l.attachment.top(); y <= l.attachment.bottom(); ++y)
        for (int x = l.attachment.left(); x <= l.attachment.right(); ++x)
            blue += blueish(spinning.pixel(x, y)) ? 1 : 0;
    EXPECT_GT(blue, 20) << "a turning quarter in the app's blue";

    images.noteProgress(url, 50, 100);
    ASSERT_TRUE(images.loadedShare(url));
    EXPECT_DOUBLE_EQ(*images.loadedShare(url), 0.5);
    const QImage half = paint();
    const QPoint c = QRect(l.attachment.left(), l.attachment.center().y() - 50, l.attachment.width(), 100).center();
    EXPECT_TRUE(blueish(half.pixel(c.x() + 18, c.y()))) << "the received half, from the top round to the right";
    EXPECT_FALSE(blueish(half.pixel(c.x() - 18, c.y()))) << "the half still to come";
    ASSERT_TRUE(settled(url));
    EXPECT_EQ(images.state(url), ChatImageCache::State::Ready);
    EXPECT_FALSE(images.loadedShare(url)) << "nothing kept of it once it came";
    Settings::clearOverrides();
}

TEST_F(ChatPictures, APictureInTheClearOrPastTheLimitIsNotShown) {
    ChatImageCache &images = ChatImageCache::instance();
    QByteArray huge = m_photo; // a picture that decodes, followed by more than the limit
    huge.append(QByteArray(DiskImageCache::kMaxPictureBytes, '\0'));
    backend.replyRaw(QUrl(address("huge.png")).path(), 200, huge, "image/png");
    const QString elsewhere = QStringLiteral("http://0.0.0.0:%1/api/uploads/chat/12/p.png").arg(backend.port());
    for (const QString &url : {elsewhere, address("huge.png")}) {
        SCOPED_TRACE(url.toStdString());
        images.request(url, 1.0);
        ASSERT_TRUE(settled(url));
        EXPECT_EQ(images.state(url), ChatImageCache::State::Failed);
    }
    ASSERT_EQ(backend.requests().size(), 1); // the huge one only
    EXPECT_EQ(backend.requests()[0].path, QUrl(address("huge.png")).path());
}

TEST_F(ChatPictures, AFailedPictureIsAskedForAgainLater) {
    struct Case {
        const char *name;
        std::function<void()> reset;
    };
    for (const Case &c : {Case{"a minute later", [] { Clock::advance(ChatImageCache::kFailedForMs); }},
                          Case{"a conversation opened again", [] { ChatMessageListView reopened; }},
                          Case{"signed out", [this] { users->clearLoginData(); }}}) {
        SCOPED_TRACE(c.name);
        ChatImageCache &images = ChatImageCache::instance();
        images.clear();
        backend.reset();
        const QString url = address(QStringLiteral("%1.png").arg(QString::fromLatin1(c.name).replace(' ', '_')));
        const QString path = QUrl(url).path();
        backend.replySequence(path, {StandInReply{.status = 500, .body = "down", .contentType = "text/plain"}, photo()});
        images.request(url);
        ASSERT_TRUE(settled(url));
        EXPECT_EQ(images.state(url), ChatImageCache::State::Failed);
        Clock::advance(ChatImageCache::kFailedForMs - 1000);
        images.request(url); // a repaint meanwhile does not ask again
        EXPECT_EQ(images.state(url), ChatImageCache::State::Failed);
        c.reset();
        EXPECT_EQ(images.state(url), ChatImageCache::State::Missing);
        images.request(url);
        ASSERT_TRUE(settled(url));
        EXPECT_EQ(images.state(url), ChatImageCache::State::Ready);
        EXPECT_EQ(backend.count(path), 2);
    }
}

TEST_F(ChatPictures, AStalledDownloadEndsAsAFailure) {
    const int before = HttpService::instance().options().receiveTimeoutMs;
    HttpService::instance().options().receiveTimeoutMs = 300;
    const QString url = address("slow.png");
    StandInReply slow = photo();
    slow.delayMs = 4000;
    backend.replySequence(QUrl(url).path(), {slow});
    ChatImageCache::instance().request(url);
    EXPECT_TRUE(testutil::waitUntil([&] { return ChatImageCache::instance().state(url) == ChatImageCache::State::Failed; }));
    HttpService::instance().options().receiveTimeoutMs = before;
}

TEST_F(ChatPictures, TheViewerShowsTheWholePicture) {
    const QString url = address("whole.png");
    backend.replySequence(QUrl(url).path(), {photo()});
    ChatImageCache::instance().request(url);
    ASSERT_TRUE(settled(url));
    ImageViewerDialog viewer(url, [] {});
    ASSERT_TRUE(testutil::waitUntil([&] { return viewer.isShowingImage(); }));
    EXPECT_EQ(viewer.findChild<QGraphicsView *>()->scene()->sceneRect().size(), QSizeF(1600, 1200));
    ImageViewerDialog broken(address("missing.png"), [] {});
    broken.show();
    EXPECT_EQ(broken.stateText(), "Loading");
    EXPECT_TRUE(testutil::waitUntil([&] { return broken.stateText() == "Failed to load image"; }));
    EXPECT_FALSE(broken.isShowingImage());
}

// While the picture comes the viewer shows a progress bar (spinning until the picture's size is
// known, then filled by what has come); a picture that cannot be had shows a broken picture over
// "Failed to load image".
TEST_F(ChatPictures, TheViewerShowsProgressThenTheBrokenPicture) {
    StandInReply slow = photo();
    slow.delayMs = 300;
    const QString url = address("slow.png");
    backend.replySequence(QUrl(url).path(), {slow});
    ImageViewerDialog viewer(url, [] {});
    viewer.resize(800, 600);
    viewer.show();
    auto *progress = viewer.findChild<QProgressBar *>("viewerProgress");
    ASSERT_TRUE(progress);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->maximum(), 0) << "spinning before the size is known";
    EXPECT_EQ(viewer.stateText(), "Loading");
    ASSERT_TRUE(testutil::waitUntil([&] { return viewer.isShowingImage(); }));
    EXPECT_EQ(progress->maximum(), 1000);
    EXPECT_EQ(progress->value(), 1000);
    EXPECT_FALSE(progress->isVisible());
    EXPECT_EQ(viewer.stateText(), "");

    ImageViewerDialog broken(address("missing.png"), [] {});
    broken.resize(800, 600);
    broken.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return broken.stateText() == "Failed to load image"; }));
    auto *icon = broken.findChild<QLabel *>("viewerBrokenImage");
    ASSERT_TRUE(icon);
    EXPECT_TRUE(icon->isVisible());
    EXPECT_EQ(icon->text(), MaterialIcons::glyph(MaterialIcons::brokenImage));
    EXPECT_FALSE(broken.findChild<QProgressBar *>("viewerProgress")->isVisible());
    const QList<QLabel *> labels = broken.findChildren<QLabel *>();
    const auto words = std::find_if(labels.cbegin(), labels.cend(), [](QLabel *l) { return l->text() == "Failed to load image"; });
    ASSERT_NE(words, labels.cend());
    EXPECT_TRUE((*words)->isVisible());
    EXPECT_LT(icon->mapTo(&broken, QPoint(0, 0)).y(), (*words)->mapTo(&broken, QPoint(0, 0)).y()) << "the icon over the words";
}

// The conversation of a moderator, with its held messages, a picture and a file, and the dialogs
// it opens, as a screen reader and the keyboard meet them.
TEST_F(ChatViewScreen, TheConversationAndItsDialogsReadWell) {
    Settings::setOverride("chat_uploads_base", "http://127.0.0.1:9/api/uploads/");
    backend.reply("chat_getMessages",
                  ok({{"messages", Json::array({{{"message_id", 2}, {"sender_id", 3001}, {"sender_name", "Pieter"}, {"message_text", "Hi"},
                                                 {"has_attachment", true}, {"attachment_url", "chat/12/a.png"},
                                                 {"attachment_type", "image"}, {"attachment_name", "a.png"}},
                                                {{"message_id", 1}, {"sender_id", 1001}, {"sender_name", "Thandi"}, {"message_text", "Morning"},
                                                 {"has_attachment", true}, {"attachment_url", "chat/12/list.pdf"},
                                                 {"attachment_type", "pdf"}, {"attachment_name", "list.pdf"}}})}}));
    backend.reply("chat_getPendingMessages",
                  ok({{"pending_messages", Json::array({{{"pending_id", 17}, {"sender_id", 3001}, {"sender_name", "Pieter"}, {"message_text", "Held"}}})}}));
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(true, true)); });
    ASSERT_TRUE(testutil::waitUntil([&] { return page->pendingMessages.get().size() == 1; }));
    page->attachFile(file(1024));
    settle();
    EXPECT_EQ(testutil::accessibilityProblems(page).join("\n").toStdString(), "");
    // The composer's captions ("Send to: ", the file's size) read on its grey band.
    EXPECT_EQ(testutil::faintTexts(page, page->findChild<QWidget *>("composerBox")).join("\n").toStdString(), "");

    fireAndForget(page->openAttachment(ChatAttachments::addressOf("chat/12/a.png"), "a.png"), "viewer");
    QWidget *viewer = overlay();
    ASSERT_TRUE(viewer);
    EXPECT_EQ(testutil::accessibilityProblems(viewer).join("\n").toStdString(), "") << "image viewer";
    Navigator::instance().back();
    Settings::clearOverrides();
}

// A chat dialog's button pressed while another entry lies over the dialog (as an assistive
// tool's press action can) closes neither: before, it closed the entry on top with its index.
TEST_F(ChatViewScreen, AChatDialogsButtonClosesOnlyItsOwnDialog) {
    QList<ChatUi::DialogButton> buttons;
    buttons.append(ChatUi::DialogButton{QStringLiteral("Close"), QColor(), {}, QStringLiteral("closeAsked")});
    std::optional<std::optional<int>> asked;
    auto ask = [](QList<ChatUi::DialogButton> b, std::optional<std::optional<int>> *out) -> QCoro::Task<> {
        *out = co_await ChatUi::ask(QStringLiteral("Asked"), {}, std::move(b));
    };
    fireAndForget(ask(buttons, &asked), "asked");
    QWidget *dialog = overlay();
    ASSERT_TRUE(dialog);
    auto *close = dialog->findChild<QAbstractButton *>("closeAsked");
    ASSERT_TRUE(close);
    Navigator &nav = Navigator::instance();
    std::optional<QVariant> over;
    auto show = [](QWidget *content, std::optional<QVariant> *out) -> QCoro::Task<> {
        *out = co_await Navigator::instance().showDialog(content);
    };
    auto *help = new QLabel(QStringLiteral("Opened over the dialog"));
    fireAndForget(show(help, &over), "over");
    ASSERT_TRUE(testutil::waitUntil([&] { return nav.topWidget() == help; }));
    close->click();
    settle();
    EXPECT_EQ(nav.topWidget(), help);
    EXPECT_FALSE(over.has_value());
    EXPECT_FALSE(asked.has_value());
    nav.back();
    ASSERT_TRUE(testutil::waitUntil([&] { return nav.topWidget() == dialog; }));
    close->click(); // on top again: it closes with its index
    ASSERT_TRUE(testutil::waitUntil([&] { return asked.has_value(); }));
    EXPECT_EQ(*asked, std::optional<int>(0));
}

class ChatRoomsScreen : public ChatScreenTest {};

TEST_F(ChatRoomsScreen, StaffSeeThePendingTabAndRowsShowTheirBadges) {
    setUser("Class Teacher");
    backend.reply("chat_getRooms",
                  ok({{"rooms", Json::array({{{"room_id", 1}, {"room_name", "4A"}, {"room_type", "class"}, {"unread_count", 99},
                                              {"is_moderator", true}, {"pending_moderation_count", 0}},
                                             {{"room_id", 2}, {"room_name", "Maths"}, {"room_type", "subject"}, {"unread_count", 250},
                                              {"is_moderator", false}, {"pending_moderation_count", 5}},
                                             {{"room_id", 3}, {"room_name", "Staff"}, {"room_type", "school_wide"}, {"is_moderator", true},
                                              {"pending_moderation_count", 120}}})}}));
    auto *page = openRoute<ChatRoomsPage>("/chat-rooms");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->tabs()->length(), 3);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->roomModel()->rowCount() == 3; }));
    auto cell = [&](int row, int role) { return page->roomModel()->index(row).data(role).toString(); };
    EXPECT_EQ(cell(0, ChatRoomListModel::UnreadBadgeRole), "99");
    EXPECT_EQ(cell(1, ChatRoomListModel::UnreadBadgeRole), "99+");
    EXPECT_EQ(cell(2, ChatRoomListModel::UnreadBadgeRole), "");
    EXPECT_EQ(cell(0, ChatRoomListModel::PendingBadgeRole), "");
    EXPECT_EQ(cell(1, ChatRoomListModel::PendingBadgeRole), "");
    EXPECT_EQ(cell(2, ChatRoomListModel::PendingBadgeRole), "99+");
    EXPECT_EQ(cell(0, ChatRoomListModel::TypeLabelRole), "");
    EXPECT_EQ(cell(1, ChatRoomListModel::TypeLabelRole), "Chat");
    EXPECT_EQ(cell(2, ChatRoomListModel::TypeLabelRole), "School-Wide");
    EXPECT_EQ(cell(2, ChatRoomListModel::PreviewRole), "No messages yet");
    EXPECT_EQ(testutil::faintTexts(page).join("\n").toStdString(), "");
    EXPECT_EQ(ChatRoomListModel::roomColor("subject"), QColor::fromRgba(0xFFEEEEEE));

    page->openRoom(1);
    ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<ChatViewPage *>(Navigator::instance().currentPage()); }));
    EXPECT_EQ(qobject_cast<ChatViewPage *>(Navigator::instance().currentPage())->room().roomId, 2);
}

// Back from a conversation the list shows what was read and sent there: it kept the room's unread
// count and old last message until refreshed by hand.
TEST_F(ChatRoomsScreen, BackFromAConversationTheRoomShowsItReadWithTheMessageSent) {
    setUser("Class Teacher");
    const auto rooms = [](int unread, const char *last) {
        return ok({{"rooms", Json::array({{{"room_id", 1}, {"room_name", "4A"}, {"room_type", "class"}, {"unread_count", unread},
                                           {"last_message", {{"message_id", 5}, {"message_text", last}, {"sender_name", "Thandi"}}}}})}});
    };
    backend.reply("chat_getRooms", rooms(3, "Bring your books"));
    backend.reply("chat_getMessages", ok({{"messages", Json::array()}}));
    auto *page = openRoute<ChatRoomsPage>("/chat-rooms");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->roomModel()->rowCount() == 1 && !chat->gIsLoadingRooms.get(); }));
    const auto cell = [&](int role) { return page->roomModel()->index(0).data(role).toString(); };
    EXPECT_EQ(cell(ChatRoomListModel::UnreadBadgeRole), "3");
    page->openRoom(0);
    ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<ChatViewPage *>(Navigator::instance().currentPage()); }));
    backend.reply("chat_getRooms", rooms(0, "Thank you"));
    Navigator::instance().back();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(testutil::waitUntil([&] { return cell(ChatRoomListModel::UnreadBadgeRole).isEmpty(); }))
        << cell(ChatRoomListModel::UnreadBadgeRole).toStdString();
    EXPECT_TRUE(cell(ChatRoomListModel::PreviewRole).contains("Thank you")) << cell(ChatRoomListModel::PreviewRole).toStdString();
}

// Enough rooms to scroll: the rows fit the list beside its vertical scroll bar, with nothing to
// scroll sideways.
// Rooms or held messages that could not be read are said, with Retry, rather than shown as
// "No messages yet" or "All caught up!"; Retry reads them again.
TEST_F(ChatRoomsScreen, AFailedReadIsSaidWithRetryNotShownAsNone) {
    setUser("Class Teacher");
    backend.reply("chat_getRooms", Json{{"x", 1}}, 500);
    backend.reply("chat_getPendingMessages", Json{{"x", 1}}, 500);
    auto *page = openRoute<ChatRoomsPage>("/chat-rooms");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return showing(page, "roomsLoadFailed"); }));
    page->tabs()->setIndex(ChatRoomsPage::kPendingTab);
    ASSERT_TRUE(testutil::waitUntil([&] { return showing(page, "queueLoadFailed"); }));

    backend.reply("chat_getRooms", ok({{"rooms", Json::array({{{"room_id", 1}, {"room_name", "4A"}, {"room_type", "class"}}})}}));
    backend.reply("chat_getPendingMessages", ok({{"pending_messages", Json::array()}, {"room_stats", Json::array()}}));
    page->findChild<QAbstractButton *>("queueRetry")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !showing(page, "queueLoadFailed") && !chat->isLoadingPending.get(); }));
    page->tabs()->setIndex(0);
    page->findChild<QAbstractButton *>("roomsRetry")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->roomList()->isVisibleTo(page); }));
    EXPECT_EQ(page->roomModel()->rowCount(), 1);
}

// Rooms shown (saved from the last run, or read before) whose refresh gets no answer stay, under a
// band saying they may be out of date, rather than giving way to "Could not load your chats".
TEST_F(ChatRoomsScreen, RoomsWhoseRefreshGetsNoAnswerStayUnderABand) {
    setUser("Class Teacher");
    backend.reply("chat_getRooms", ok({{"rooms", Json::array({{{"room_id", 1}, {"room_name", "4A"}, {"room_type", "class"}}})}}));
    auto *page = openRoute<ChatRoomsPage>("/chat-rooms");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->roomModel()->rowCount() == 1 && !chat->gIsLoadingRooms.get(); }));
    auto *band = page->findChild<QLabel *>("roomsSavedNotice");
    ASSERT_TRUE(band);
    EXPECT_FALSE(band->isVisibleTo(page));
    backend.reply("chat_getRooms", Json{{"x", 1}}, 500);
    await(chat->refreshRooms());
    ASSERT_TRUE(testutil::waitUntil([&] { return band->isVisibleTo(page); }));
    EXPECT_FALSE(showing(page, "roomsLoadFailed"));
    EXPECT_TRUE(page->roomList()->isVisibleTo(page));
    EXPECT_EQ(page->roomModel()->rowCount(), 1);
    EXPECT_EQ(ChatUi::withoutBreaks(band->text()),
              "Could not refresh your chats. Showing those saved on this computer; they may be out of date.");
    backend.reply("chat_getRooms", ok({{"rooms", Json::array({{{"room_id", 1}, {"room_name", "4A"}, {"room_type", "class"}}})}}));
    await(chat->refreshRooms());
    ASSERT_TRUE(testutil::waitUntil([&] { return !band->isVisibleTo(page); }));
}

// A screen reader hears all a room's row shows: its kind (but for a class) and when its last
// message came, besides its name, last message and counts.
TEST_F(ChatRoomsScreen, EachRoomIsSaidWithItsKindAndTime) {
    setUser("Class Teacher");
    const Json last{{"sender_name", "Pieter"}, {"message_text", "See you"}, {"time_ago", "5m ago"}};
    backend.reply("chat_getRooms",
                  ok({{"rooms", Json::array({{{"room_id", 1}, {"room_name", "4A"}, {"room_type", "class"}, {"last_message", last}},
                                             {{"room_id", 2}, {"room_name", "Grade 4"}, {"room_type", "grade"}, {"unread_count", 3},
                                              {"last_message", last}},
                                             {{"room_id", 3}, {"room_name", "Whole school"}, {"room_type", "school_wide"}},
                                             {{"room_id", 4}, {"room_name", "Maths"}, {"room_type", "subject"}, {"is_moderator", true},
                                              {"pending_moderation_count", 2}, {"last_message", last}}})}}));
    auto *page = openRoute<ChatRoomsPage>("/chat-rooms");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->roomModel()->rowCount() == 4; }));
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(page->roomList());
    ASSERT_TRUE(list && list->tableInterface());
    const QStringList said{"4A, Pieter: See you, 5m ago", "Grade 4, Grade Chat, Pieter: See you, 5m ago, 3 unread",
                           "Whole school, School-Wide, No messages yet", "Maths, Chat, Pieter: See you, 5m ago, 2 pending"};
    for (int row = 0; row < said.size(); ++row) {
        QAccessibleInterface *cell = list->tableInterface()->cellAt(row, 0);
        ASSERT_TRUE(cell) << row;
        EXPECT_EQ(cell->text(QAccessible::Name).toStdString(), said.at(row).toStdString()) << row;
    }
}

// A moderator's room with unread and waiting messages shows, after its preview, the blue unread
// count and then the amber waiting count at the row's right end: the two stood the other way round.
TEST_F(ChatRoomsScreen, TheUnreadCountComesBeforeTheWaitingCount) {
    setUser("Class Teacher");
    backend.reply("chat_getRooms", ok({{"rooms", Json::array({{{"room_id", 1}, {"room_name", "4A"}, {"room_type", "class"},
                                                               {"unread_count", 3}, {"is_moderator", true},
                                                               {"pending_moderation_count", 2}}})}}));
    auto *page = openRoute<ChatRoomsPage>("/chat-rooms");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->roomModel()->rowCount() == 1; }));
    settle();
    QListView *list = page->roomList();
    const QRect row = list->visualRect(page->roomModel()->index(0));
    QImage look = list->viewport()->grab(row).toImage();
    // The first column (from the left) of each pill's fill, along the badges' middle line.
    const auto firstOf = [&look](const QColor &fill) {
        for (int y = 38; y < 48; ++y)
            for (int x = 0; x < look.width(); ++x)
                if (look.pixelColor(x, y).rgb() == fill.rgb())
                    return x;
        return -1;
    };
    const int unread = firstOf(ChatUi::pillFill(ChatUi::blue));
    const int waiting = firstOf(ChatUi::pillFill(ChatUi::orange));
    ASSERT_GE(unread, 0);
    ASSERT_GE(waiting, 0);
    EXPECT_LT(unread, waiting);
    EXPECT_GT(waiting, look.width() - 80) << "the waiting count at the right end";
}

TEST_F(ChatRoomsScreen, ManyRoomsScrollOnlyUpAndDown) {
    setUser("Class Teacher");
    Json rooms = Json::array();
    for (int i = 1; i <= 30; ++i)
        rooms.push_back({{"room_id", i}, {"room_name", "Room " + std::to_string(i)}, {"room_type", "class"}, {"unread_count", i}});
    backend.reply("chat_getRooms", ok({{"rooms", rooms}}));
    auto *page = openRoute<ChatRoomsPage>("/chat-rooms");
    ASSERT_TRUE(page);
    page->window()->resize(800, 600);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->roomModel()->rowCount() == 30; }));
    settle();
    auto *list = page->findChild<QListView *>("roomList");
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->verticalScrollBar()->isVisible());
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    EXPECT_LE(list->visualRect(page->roomModel()->index(0)).right(), list->viewport()->width());
}

// Each read of the rooms (a poll) keeps the keyboard's row on its room wherever the room moved, or
// on the same place when the room is gone, and the list where it was scrolled.
TEST_F(ChatRoomsScreen, ARoomsReadKeepsTheKeyboardsRowAndTheScroll) {
    setUser("Class Teacher");
    auto roomsFrom = [](const std::vector<int> &ids) {
        Json rooms = Json::array();
        for (int i : ids)
            rooms.push_back({{"room_id", i}, {"room_name", "Room " + std::to_string(i)}, {"room_type", "class"}});
        return ok({{"rooms", rooms}});
    };
    std::vector<int> ids;
    for (int i = 1; i <= 30; ++i)
        ids.push_back(i);
    backend.reply("chat_getRooms", roomsFrom(ids));
    auto *page = openRoute<ChatRoomsPage>("/chat-rooms");
    ASSERT_TRUE(page);
    page->window()->resize(800, 600);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->roomModel()->rowCount() == 30; }));
    settle();
    QListView *list = page->roomList();
    list->setFocus();
    list->setCurrentIndex(page->roomModel()->index(20)); // room 21
    list->scrollTo(list->currentIndex());
    const int scrolled = list->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);

    // Room 5 has a new message and comes first: room 21 is still the keyboard's, one row down.
    std::vector<int> moved{5};
    for (int i : ids)
        if (i != 5)
            moved.push_back(i);
    backend.reply("chat_getRooms", roomsFrom(moved));
    await(chat->refreshRooms(false));
    settle();
    ASSERT_TRUE(list->currentIndex().isValid());
    EXPECT_EQ(page->roomModel()->room(list->currentIndex().row()).roomId, 21);
    EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);
    EXPECT_TRUE(list->hasFocus());

    // Room 21 is gone: the keyboard stays on the same place, now room 22.
    moved.erase(std::find(moved.begin(), moved.end(), 21));
    backend.reply("chat_getRooms", roomsFrom(moved));
    await(chat->refreshRooms(false));
    EXPECT_EQ(page->roomModel()->room(list->currentIndex().row()).roomId, 22);
}

TEST_F(ChatRoomsScreen, OneClickOpensOneConversation) {
    setUser("Parent");
    backend.reply("chat_getRooms", ok({{"rooms", Json::array({{{"room_id", 1}, {"room_name", "4A"}, {"room_type", "class"}},
                                                              {{"room_id", 2}, {"room_name", "Maths"}, {"room_type", "subject"}}})}}));
    auto *page = openRoute<ChatRoomsPage>("/chat-rooms");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->roomModel()->rowCount() == 2; }));
    const int depth = Navigator::instance().depth();
    // A style that opens items on a single click reports the click twice.
    const QModelIndex second = page->roomModel()->index(1);
    Q_EMIT page->roomList()->clicked(second);
    Q_EMIT page->roomList()->activated(second);
    ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<ChatViewPage *>(Navigator::instance().currentPage()); }));
    settle();
    EXPECT_EQ(Navigator::instance().depth(), depth + 1);
    EXPECT_EQ(qobject_cast<ChatViewPage *>(Navigator::instance().currentPage())->room().roomId, 2);
}

TEST_F(ChatRoomsScreen, OthersSeeTwoTabsAndRefreshReloadsRoomsAndClasses) {
    setUser("Parent");
    auto *page = openRoute<ChatRoomsPage>("/chat-rooms");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->tabs()->length(), 2);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.requests("chat_getRooms").size() == 1; }));
    page->refreshAll();
    EXPECT_TRUE(testutil::waitUntil([&] { return backend.requests("chat_getRooms").size() == 2; }));
}

// F5 reloads the tab shown, as pulling its list down does: the rooms on Chats, the classes on
// Classes, each without the other.
TEST_F(ChatRoomsScreen, F5ReloadsTheTabShown) {
    setUser("Parent");
    auto *page = openRoute<ChatRoomsPage>("/chat-rooms");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_getRooms") == 1 && backend.count("getLearnerByUserId") == 1; }));
    EXPECT_TRUE(testutil::waitForAnswers());
    settle();
    page->roomList()->setFocus();
    QTest::keyClick(page->roomList(), Qt::Key_F5);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_getRooms") == 2; }));
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(backend.count("getLearnerByUserId"), 1);
    page->tabs()->setIndex(1);
    settle();
    QTest::keyClick(page->classesTab(), Qt::Key_F5);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getLearnerByUserId") == 2; }));
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(backend.count("chat_getRooms"), 2);
}

class ClassChatsScreen : public ChatScreenTest {
protected:
    void SetUp() override {
        ChatScreenTest::SetUp();
        setSchool("501", "4", "Learner");
        backend.reply("getLearnerByUserId", ok({{"data", {{"ID", "701"}, {"Name", "Anna Nel"}}}}));
    }
    // A parent whose record lists these learners (and names as many of them as `names` holds).
    void signInAsParentOf(const QStringList &lids, const QStringList &names) {
        setSchool("501", "3", "Parent");
        auto &parents = Di::putPermanent<ParentsController>();
        ParentsDetailsModel record = parents.parentRecord.get();
        record.LIDs = lids;
        record.learnerNames = names;
        parents.parentRecord.set(record);
    }
    static Json klass(int id, std::optional<int> teacher, std::optional<int> room, bool active) {
        Json c{{"class_id", id}, {"class_name", "Grade 4A"}, {"grade", "4"}, {"teacher_name", "Mrs Khumalo"}, {"chat_is_active", active}};
        if (teacher)
            c["teacher_id"] = *teacher;
        if (room)
            c["chat_room_id"] = *room;
        return c;
    }
};

TEST_F(ClassChatsScreen, TheTeacherRoadWithAndWithoutATeacher) {
    backend.reply("getLearnerClasses", ok({{"classes", Json::array({klass(44, 2001, 12, true), klass(45, std::nullopt, 13, false)})}}));
    ClassChatsTab tab;
    await(tab.loadClasses());
    ASSERT_EQ(tab.learnerClassGroups.get().size(), 1);
    EXPECT_EQ(tab.learnerClassGroups.get().at(0).learnerName, "Anna Nel");
    EXPECT_EQ(tab.findChild<QWidget *>("classCount")->accessibleName(), "2 classes");
    EXPECT_TRUE(tab.findChild<QLabel *>("inactiveNote"));

    const LearnerClassModel noTeacher = tab.learnerClassGroups.get().at(0).classes.at(1);
    await(tab.chatWithTeacher(noTeacher));
    EXPECT_TRUE(toasted("No Teacher: This class does not have an assigned teacher"));
    EXPECT_TRUE(backend.requests("chat_createDirectChat").isEmpty());
    LearnerClassModel stranger = noTeacher;
    stranger.classId = 99;
    await(tab.joinClassChat(stranger));
    EXPECT_TRUE(toasted("Security Error: Cannot join chat - class verification failed"));

    backend.reply("chat_mergeDuplicateRooms", ok({{"data", {{"duplicate_groups_found", 0}}}}));
    backend.reply("chat_createDirectChat", ok({{"data", {{"room_id", 31}, {"room_name", "Mrs Khumalo ↔ Anna Nel"}, {"is_new", true}}}}));
    await(tab.chatWithTeacher(tab.learnerClassGroups.get().at(0).classes.at(0)));
    EXPECT_EQ(sent("chat_createDirectChat", "teacher_id"), "2001"); // the class's teacher_id, as this caller's contract says
    EXPECT_EQ(sent("chat_createDirectChat", "user_id"), "1001");
    EXPECT_EQ(sent("chat_createDirectChat", "learner_id"), "701");
    EXPECT_EQ(sent("chat_mergeDuplicateRooms", "dry_run"), "1");
    ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<ChatViewPage *>(Navigator::instance().currentPage()); }));
    const ChatRoomModel opened = qobject_cast<ChatViewPage *>(Navigator::instance().currentPage())->room();
    EXPECT_EQ(opened.roomId, 31);
    EXPECT_EQ(opened.roomType, "direct");
    EXPECT_TRUE(opened.isPrivate);
    EXPECT_FALSE(Navigator::instance().isOverlayOpen());
}

// The spinner over the look for duplicate rooms took no Escape, so a slow read held the window
// until it answered. Escape now gives that read up, and no room is made or opened after it; once
// the room is being made (a write) the wait says so and stays.
TEST_F(ClassChatsScreen, EscapeGivesUpTheLookForDuplicatesButNotTheMakingOfTheRoom) {
    backend.reply("getLearnerClasses", ok({{"classes", Json::array({klass(44, 2001, 12, true)})}}));
    ClassChatsTab tab;
    await(tab.loadClasses());
    const LearnerClassModel withTeacher = tab.learnerClassGroups.get().at(0).classes.at(0);
    backend.reply("chat_mergeDuplicateRooms", ok({{"data", {{"duplicate_groups_found", 0}}}}));
    backend.reply("chat_createDirectChat", ok({{"data", {{"room_id", 31}, {"room_name", "Mrs Khumalo"}, {"is_new", true}}}}));
    const auto busyBox = [] { return qobject_cast<QWidget *>(Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr); };
    const auto pressEscape = [&] {
        QWidget *f = QApplication::focusWidget();
        QTest::keyClick(f ? f : busyBox(), Qt::Key_Escape);
    };

    backend.hold("chat_mergeDuplicateRooms"); // answered only once Escape has been pressed
    fireAndForget(tab.chatWithTeacher(withTeacher), "teacher");
    ASSERT_TRUE(testutil::waitUntil([&] { return host.findChild<QWidget *>("chatBusy") && Navigator::instance().isOverlayOpen(); }));
    pressEscape();
    EXPECT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_mergeDuplicateRooms") == 1; }));
    backend.release("chat_mergeDuplicateRooms");
    EXPECT_TRUE(testutil::waitForAnswers());
    settle();
    EXPECT_EQ(backend.count("chat_createDirectChat"), 0);
    EXPECT_FALSE(qobject_cast<ChatViewPage *>(Navigator::instance().currentPage()));

    backend.hold("chat_createDirectChat"); // out until the wait has been seen to stay
    fireAndForget(tab.chatWithTeacher(withTeacher), "teacher again");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_createDirectChat") == 1; }));
    QWidget *box = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (box = host.findChild<QWidget *>("chatBusy")) != nullptr && box->isVisible(); }));
    EXPECT_EQ(KitAccessibility::dialogTitle(box), "Starting the chat with Mrs Khumalo...");
    pressEscape();
    testutil::waitUntil([] { return false; }, 100);
    EXPECT_TRUE(Navigator::instance().isOverlayOpen());
    backend.release("chat_createDirectChat");
    EXPECT_TRUE(testutil::waitUntil([] { return qobject_cast<ChatViewPage *>(Navigator::instance().currentPage()) != nullptr; }, testutil::scaledWaitMs(5000)));
    EXPECT_FALSE(Navigator::instance().isOverlayOpen());
}

// Classes and a chat with the teacher answered after another school was chosen (or another
// session began) are not used there: the last school's classes were listed, to open their chats
// under the new school, and its teacher's chat was opened.
TEST_F(ClassChatsScreen, ClassesAndATeacherChatAnsweredForTheSchoolLeftAreNotUsedThere) {
    backend.replyWith("getLearnerClasses", [](const StandInRequest &r) {
        const bool first = r.field("sid") == "501";
        StandInReply reply = StandInReply::json(ok({{"classes", Json::array({klass(first ? 44 : 61, 2001, 12, true)})}}));
        reply.delayMs = first ? 400 : 0;
        return reply;
    });
    {
        // Another school: its own classes are read and shown.
        ClassChatsTab tab;
        fireAndForget(tab.loadClasses(), "classes");
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.last("getLearnerClasses").has_value(); }));
        setSchool("502", "4", "Learner");
        settle();
        EXPECT_FALSE(tab.isLoadingClasses.get());
        ASSERT_EQ(tab.learnerClassGroups.get().size(), 1);
        ASSERT_EQ(tab.learnerClassGroups.get().at(0).classes.size(), 1);
        EXPECT_EQ(tab.learnerClassGroups.get().at(0).classes.at(0).classId, 61);
    }
    setSchool("501", "4", "Learner");
    {
        // Another session: nothing is shown.
        ClassChatsTab tab;
        const qsizetype asked = backend.requests("getLearnerClasses").size();
        fireAndForget(tab.loadClasses(), "classes");
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.requests("getLearnerClasses").size() > asked; }));
        signIn("tok-next-session", "501");
        settle();
        EXPECT_FALSE(tab.isLoadingClasses.get());
        EXPECT_TRUE(tab.learnerClassGroups.get().isEmpty());
    }
    signIn(QString::fromLatin1(kToken), "501");
    ClassChatsTab tab;
    await(tab.loadClasses());
    ASSERT_EQ(tab.learnerClassGroups.get().size(), 1);
    backend.reply("chat_mergeDuplicateRooms", ok({{"data", {{"duplicate_groups_found", 0}}}}));
    backend.reply("chat_createDirectChat", ok({{"data", {{"room_id", 31}, {"room_name", "Mrs Khumalo ↔ Anna Nel"}, {"is_new", true}}}}));
    backend.hold("chat_createDirectChat"); // answered only after the switch, however slow the machine
    const qsizetype toasts = toastTexts().size();
    fireAndForget(tab.chatWithTeacher(tab.learnerClassGroups.get().at(0).classes.at(0)), "teacher");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.last("chat_createDirectChat").has_value(); }));
    signIn(QString::fromLatin1(kToken), "502");
    backend.release("chat_createDirectChat");
    settle();
    EXPECT_FALSE(qobject_cast<ChatViewPage *>(Navigator::instance().currentPage()));
    EXPECT_EQ(toastTexts().mid(toasts).join("\n").toStdString(), "");
}

// Refresh pressed while the classes are read: the older answer landing last neither brings back
// the classes as they were nor ends the newer load's busy state.
TEST_F(ClassChatsScreen, AnOlderLoadAnsweredLastChangesNothing) {
    StandInReply before = StandInReply::json(ok({{"classes", Json::array({klass(44, 2001, 12, true)})}}));
    before.delayMs = 600;
    StandInReply now = StandInReply::json(ok({{"classes", Json::array({klass(44, 2001, 12, true), klass(45, 2002, 13, true)})}}));
    now.delayMs = 200;
    backend.replySequence("getLearnerClasses", {before, now});
    ClassChatsTab tab;
    fireAndForget(tab.loadClasses(), QStringLiteral("first load"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getLearnerClasses") == 1; }));
    fireAndForget(tab.loadClasses(), QStringLiteral("refresh"));
    ASSERT_TRUE(testutil::waitUntil([&] { return tab.learnerClassGroups.get().size() == 1; }));
    EXPECT_EQ(tab.learnerClassGroups.get().at(0).classes.size(), 2);
    EXPECT_FALSE(tab.isLoadingClasses.get());
    EXPECT_TRUE(testutil::waitForAnswers()); // the first answer lands
    ASSERT_EQ(tab.learnerClassGroups.get().size(), 1);
    EXPECT_EQ(tab.learnerClassGroups.get().at(0).classes.size(), 2);
    EXPECT_FALSE(tab.isLoadingClasses.get());
}

TEST_F(ClassChatsScreen, AReplyWithoutAUsableRoomIdOpensNothing) {
    backend.reply("getLearnerClasses", ok({{"classes", Json::array({klass(44, 2001, 12, true)})}}));
    ClassChatsTab tab;
    await(tab.loadClasses());
    backend.reply("chat_mergeDuplicateRooms", ok({{"data", {{"duplicate_groups_found", 0}}}}));
    const int depth = Navigator::instance().depth();
    for (const Json &data : {Json{{"room_name", "Mrs Khumalo"}}, Json{{"room_id", nullptr}}, Json{{"room_id", "31"}},
                             Json{{"room_id", 0}}, Json{{"room_id", 31.5}}}) {
        toaster.shown.clear();
        backend.reply("chat_createDirectChat", ok({{"data", data}}));
        await(tab.chatWithTeacher(tab.learnerClassGroups.get().at(0).classes.at(0)));
        // Said in words; what was missing is for the console.
        EXPECT_TRUE(toasted("Error: Failed to start chat: the server's reply could not be read. Please try again.")) << data.dump();
        EXPECT_FALSE(toastTexts().join("|").contains("room id")) << data.dump();
        EXPECT_TRUE(consoleHas("chat with teacher failed: the reply has no room id")) << data.dump();
        EXPECT_EQ(Navigator::instance().depth(), depth) << data.dump();
        EXPECT_FALSE(Navigator::instance().isOverlayOpen()) << data.dump();
    }
    EXPECT_FALSE(chat->currentRoom.has_value());
}

// A teacher chat asked for that got no reply in time may have been made: the user is told so, the
// rooms are read again (it shows under Chats), nothing opens and no second one is asked for.
TEST_F(ClassChatsScreen, ATeacherChatWithoutAReplyReadsTheRoomsAgain) {
    backend.reply("getLearnerClasses", ok({{"classes", Json::array({klass(44, 2001, 12, true)})}}));
    ClassChatsTab tab;
    await(tab.loadClasses());
    backend.reply("chat_mergeDuplicateRooms", ok({{"data", {{"duplicate_groups_found", 0}}}}));
    StandInReply slow = StandInReply::json(ok({{"data", {{"room_id", 31}, {"room_name", "Mrs Khumalo"}, {"is_new", true}}}}));
    slow.delayMs = 2000;
    backend.replySequence("chat_createDirectChat", {slow});
    backend.reply("chat_getRooms", ok({{"rooms", Json::array({{{"room_id", 31}, {"room_name", "Mrs Khumalo"}, {"room_type", "direct"}}})}}));
    const qsizetype reads = backend.count("chat_getRooms");
    const int depth = Navigator::instance().depth();
    replyLimitUntilSent("chat_createDirectChat"); // the rooms read before and after are answered however slow the machine
    await(tab.chatWithTeacher(tab.learnerClassGroups.get().at(0).classes.at(0)));
    EXPECT_TRUE(toasted("Error: No reply came in time: the chat with the teacher may have been started. Please check your chats "
                        "before trying again."));
    EXPECT_FALSE(toastTexts().contains("Error: Failed to create chat with teacher"));
    EXPECT_EQ(backend.count("chat_createDirectChat"), 1);
    EXPECT_EQ(backend.count("chat_getRooms"), reads + 1);
    ASSERT_EQ(chat->gChatRooms.get().size(), 1);
    EXPECT_EQ(chat->gChatRooms.get().at(0).roomId, 31);
    EXPECT_EQ(Navigator::instance().depth(), depth);
    EXPECT_FALSE(Navigator::instance().isOverlayOpen());
}

// Offline the teacher chat is kept to be made later: there is no room to open, and the user is
// told it will be created rather than "Failed to create chat with teacher" (which invites a second).
// The count of duplicate rooms asked for first is not kept among the unsent changes.
TEST_F(ClassChatsScreen, ATeacherChatKeptOfflineIsSaidAsSavedOffline) {
    FeatureFlags::setReader([](const QString &) { return true; });
    backend.reply("getLearnerClasses", ok({{"classes", Json::array({klass(44, 2001, 12, true)})}}));
    ClassChatsTab tab;
    await(tab.loadClasses());
    RecordingOfflineQueue queue;
    setOnline(false);
    const int depth = Navigator::instance().depth();
    await(tab.chatWithTeacher(tab.learnerClassGroups.get().at(0).classes.at(0)));
    EXPECT_TRUE(toasted("Saved offline: The chat with Mrs Khumalo will be created once you are back online."))
        << toastTexts().join(" | ").toStdString();
    EXPECT_FALSE(toastTexts().contains("Error: Failed to create chat with teacher"));
    EXPECT_EQ(queue.endpoints, QStringList{"chat_createDirectChat"});
    EXPECT_EQ(Navigator::instance().depth(), depth);
    EXPECT_FALSE(Navigator::instance().isOverlayOpen());
    setOnline(true);
}

// A double click on Class Chat or Teacher opens one conversation and asks for one teacher chat.
TEST_F(ClassChatsScreen, ADoubleClickOpensOneConversation) {
    backend.reply("getLearnerClasses", ok({{"classes", Json::array({klass(44, 2001, 12, true)})}}));
    backend.reply("chat_mergeDuplicateRooms", ok({{"data", {{"duplicate_groups_found", 0}}}}));
    backend.reply("chat_createDirectChat", ok({{"data", {{"room_id", 31}, {"room_name", "Mrs Khumalo"}, {"is_new", true}}}}));
    backend.delay("chat_mergeDuplicateRooms", 200);
    auto *page = openRoute<ChatRoomsPage>("/chat-rooms");
    ASSERT_TRUE(page);
    page->tabs()->setIndex(1);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->classesTab()->learnerClassGroups.get().size() == 1; }));
    settle();
    const int depth = Navigator::instance().depth();
    for (const char *name : {"classChatButton", "teacherChatButton"}) {
        SCOPED_TRACE(name);
        auto *button = page->findChild<KButton *>(name);
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<ChatViewPage *>(Navigator::instance().currentPage()); }));
        settle();
        EXPECT_EQ(Navigator::instance().depth(), depth + 1);
        Navigator::instance().back();
        ASSERT_TRUE(testutil::waitUntil([&] { return Navigator::instance().depth() == depth; }));
        settle();
    }
    EXPECT_EQ(backend.count("chat_createDirectChat"), 1);
}

// A count of duplicates past int's range is none: cut to its low bits, 4294967297 offered to merge
// one room.
TEST_F(ClassChatsScreen, ACountOfDuplicatesPastIntsRangeOffersNoMerge) {
    backend.reply("getLearnerClasses", ok({{"classes", Json::array({klass(44, 2001, 12, true)})}}));
    ClassChatsTab tab;
    await(tab.loadClasses());
    backend.reply("chat_mergeDuplicateRooms", ok({{"data", {{"duplicate_groups_found", qint64(4294967297)}}}}));
    backend.reply("chat_createDirectChat", refusal("Teacher unavailable"));
    fireAndForget(tab.chatWithTeacher(tab.learnerClassGroups.get().at(0).classes.at(0)), "teacher");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.requests("chat_createDirectChat").size() == 1; }));
    EXPECT_EQ(backend.requests("chat_mergeDuplicateRooms").size(), 1);
    EXPECT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
}

TEST_F(ClassChatsScreen, DuplicatesAreMergedWhenTheUserAgrees) {
    backend.reply("getLearnerClasses", ok({{"classes", Json::array({klass(44, 2001, 12, true)})}}));
    ClassChatsTab tab;
    await(tab.loadClasses());
    backend.reply("chat_mergeDuplicateRooms", ok({{"data", {{"duplicate_groups_found", 2}}}}));
    backend.reply("chat_createDirectChat", refusal("Teacher unavailable"));
    fireAndForget(tab.chatWithTeacher(tab.learnerClassGroups.get().at(0).classes.at(0)), "teacher");
    ASSERT_TRUE(testutil::waitUntil([&] {
        QWidget *o = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        return o && o->findChild<QAbstractButton *>("mergeRooms");
    }));
    press("mergeRooms");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.requests("chat_createDirectChat").size() == 1; }));
    EXPECT_EQ(backend.requests("chat_mergeDuplicateRooms").size(), 2);
    EXPECT_FALSE(backend.requests("chat_mergeDuplicateRooms").last().hasField("dry_run"));
    EXPECT_TRUE(toasted("Error: Failed to create chat with teacher"));
    EXPECT_FALSE(toastTexts().contains("Error: Failed to merge rooms")); // the merge was answered before the chat was asked for
    EXPECT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));

    // A refused merge is said, and the chat is still asked for.
    backend.replySequence("chat_mergeDuplicateRooms", {StandInReply::json(ok({{"data", {{"duplicate_groups_found", 2}}}})),
                                                       StandInReply::json(refusal("Merge failed"))});
    fireAndForget(tab.chatWithTeacher(tab.learnerClassGroups.get().at(0).classes.at(0)), "teacher again");
    ASSERT_TRUE(testutil::waitUntil([&] {
        QWidget *o = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        return o && o->findChild<QAbstractButton *>("mergeRooms");
    }));
    press("mergeRooms");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.requests("chat_createDirectChat").size() == 2; }));
    EXPECT_TRUE(toasted("Error: Failed to merge rooms"));

    // A merge that got no reply in time may have been made: it is said so, and the chat is still asked for.
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    settle();
    toaster.shown.clear();
    StandInReply slow = StandInReply::json(ok());
    slow.delayMs = 2000;
    backend.replySequence("chat_mergeDuplicateRooms", {StandInReply::json(ok({{"data", {{"duplicate_groups_found", 2}}}})), slow});
    fireAndForget(tab.chatWithTeacher(tab.learnerClassGroups.get().at(0).classes.at(0)), "teacher once more");
    ASSERT_TRUE(testutil::waitUntil([&] {
        QWidget *o = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        return o && o->findChild<QAbstractButton *>("mergeRooms");
    }));
    // The short limit for the merge alone: the count asked first is answered however slow the machine.
    replyLimitUntilSent("chat_mergeDuplicateRooms");
    press("mergeRooms");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.requests("chat_createDirectChat").size() == 3; }));
    EXPECT_TRUE(toasted("Error: No reply came in time: the rooms may have been merged. Please check your chats before merging "
                        "them again."));
    EXPECT_FALSE(toastTexts().contains("Error: Failed to merge rooms"));
}

TEST_F(ClassChatsScreen, ParentsListEveryChildAndNameTheUnnamed) {
    signInAsParentOf({"701", "702", "703"}, {"Anna", "Ben"});
    backend.replyWith("getLearnerClasses", [](const StandInRequest &r) {
        if (r.field("lid") == "702")
            return StandInReply::json(Json{{"success", true}, {"classes", Json::array()}});
        return StandInReply::json(Json{{"success", true}, {"classes", Json::array({{{"class_id", r.field("lid").toInt()}}})}});
    });
    ClassChatsTab tab;
    await(tab.loadClasses());
    ASSERT_EQ(tab.learnerClassGroups.get().size(), 2);
    EXPECT_EQ(tab.learnerClassGroups.get().at(0).learnerName, "Anna");
    EXPECT_EQ(tab.learnerClassGroups.get().at(1).learnerName, "Learner 703");
    EXPECT_EQ(tab.findChild<QWidget *>("classCount")->accessibleName(), "1 class");
}

// A parent's children's classes are read together, not one child after another, and listed in
// the children's order however the replies come back (here the first asked comes back last).
TEST_F(ClassChatsScreen, TheChildrensClassesAreReadTogetherInTheChildrensOrder) {
    signInAsParentOf({"701", "702", "703"}, {"Anna", "Ben", "Cleo"});
    backend.replyWith("getLearnerClasses", [](const StandInRequest &r) {
        StandInReply reply = StandInReply::json(Json{{"success", true}, {"classes", Json::array({{{"class_id", r.field("lid").toInt()}}})}});
        reply.delayMs = (704 - r.field("lid").toInt()) * 40;
        return reply;
    });
    backend.hold("getLearnerClasses");
    ClassChatsTab tab;
    QCoro::Task<> loading = tab.loadClasses();
    EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("getLearnerClasses") == 3; }))
        << backend.count("getLearnerClasses") << " read(s) out at once";
    backend.release("getLearnerClasses");
    await(std::move(loading));
    QStringList shown;
    for (const LearnerClassGroup &g : tab.learnerClassGroups.get())
        shown << g.learnerName;
    EXPECT_EQ(shown.join(", ").toStdString(), "Anna, Ben, Cleo");
}

// Two children in one class with one teacher: each tile's buttons are said after its class and
// child, so Tab says whose Class Chat and Teacher each is.
// A class tile is headed by the class icon in blue, not the school's (the empty tab's own).
TEST_F(ClassChatsScreen, AClassTileIsHeadedByTheClassIcon) {
    backend.reply("getLearnerClasses", ok({{"classes", Json::array({klass(44, 2001, 12, true)})}}));
    ClassChatsTab tab;
    await(tab.loadClasses());
    auto *icon = tab.findChild<QLabel *>("classIcon");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->text(), MaterialIcons::glyph(MaterialIcons::byName("class")));
    EXPECT_EQ(icon->palette().color(QPalette::WindowText), ChatUi::blue);
}

TEST_F(ClassChatsScreen, EachTilesButtonsAreSaidAfterItsClassAndChild) {
    signInAsParentOf({"701", "702"}, {"Anna", "Ben"});
    backend.reply("getLearnerClasses", ok({{"classes", Json::array({klass(44, 2001, 12, true)})}}));
    ClassChatsTab tab;
    await(tab.loadClasses());
    ASSERT_EQ(tab.learnerClassGroups.get().size(), 2);
    tab.show();
    settle();
    EXPECT_EQ(testutil::alikeNamedControls(&tab).join("\n").toStdString(), "");
    QStringList names;
    for (const char *button : {"classChatButton", "teacherChatButton"})
        for (QWidget *b : tab.findChildren<QWidget *>(button))
            names << b->accessibleName();
    EXPECT_EQ(names.join(" | ").toStdString(), "Class Chat Grade 4A, Anna | Class Chat Grade 4A, Ben | "
                                               "Teacher Mrs Khumalo, Grade 4A, Anna | Teacher Mrs Khumalo, Grade 4A, Ben");
}

// Classes that could not be read are said, with Retry, rather than shown as "No classes found";
// a child whose classes failed is named above the classes that loaded.
TEST_F(ClassChatsScreen, AFailedReadOfClassesIsSaidWithRetryNotShownAsNone) {
    signInAsParentOf({"701", "702"}, {"Anna", "Ben"});
    QSet<QString> failing{"701", "702"};
    backend.replyWith("getLearnerClasses", [&failing](const StandInRequest &r) {
        if (failing.contains(r.field("lid")))
            return StandInReply::json(Json{{"success", false}, {"desc", "Database busy"}});
        return StandInReply::json(Json{{"success", true}, {"classes", Json::array({{{"class_id", r.field("lid").toInt()}}})}});
    });
    ClassChatsTab tab;
    tab.resize(800, 600);
    tab.show();
    await(tab.loadClasses());
    EXPECT_TRUE(showing(&tab, "classesLoadFailed"));
    EXPECT_FALSE(tab.findChild<QWidget *>("classesPartlyLoaded")->isVisibleTo(&tab));

    failing = {"702"};
    tab.findChild<QAbstractButton *>("classesRetry")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !tab.isLoadingClasses.get() && tab.learnerClassGroups.get().size() == 1; }));
    auto *partly = tab.findChild<LoadFailedView *>("classesPartlyLoaded");
    EXPECT_TRUE(partly->isVisibleTo(&tab));
    EXPECT_EQ(partly->message(), "Could not load the classes of Ben.");
    EXPECT_EQ(tab.learnerClassGroups.get().at(0).learnerName, "Anna");

    failing.clear();
    partly->retryButton()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !tab.isLoadingClasses.get() && tab.learnerClassGroups.get().size() == 2; }));
    EXPECT_FALSE(partly->isVisibleTo(&tab));
    EXPECT_FALSE(showing(&tab, "classesLoadFailed"));
}

// A parent whose own record (and so the children) could not be read has no answer, not no classes.
TEST_F(ClassChatsScreen, AParentRecordThatCouldNotBeReadIsSaidWithRetry) {
    setSchool("501", "3", "Parent");
    Di::putPermanent<ParentsController>();
    backend.reply("getParentDetailsWithMedical", Json{{"success", false}, {"desc", "Database busy"}});
    backend.reply("getLearnerClasses", ok({{"classes", Json::array({klass(44, 2001, 12, true)})}}));
    ClassChatsTab tab;
    tab.resize(800, 600);
    tab.show();
    await(tab.loadClasses());
    EXPECT_TRUE(showing(&tab, "classesLoadFailed"));
    EXPECT_EQ(backend.requests("getLearnerClasses").size(), 0);

    backend.reply("getParentDetailsWithMedical",
                  Json{{"success", true}, {"data", Json::array({{{"ID", "3001"}, {"LIDs", "701"}, {"learnerNames", "Anna"}}})}});
    tab.findChild<QAbstractButton *>("classesRetry")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !tab.isLoadingClasses.get() && tab.learnerClassGroups.get().size() == 1; }));
    EXPECT_FALSE(showing(&tab, "classesLoadFailed"));

    // A record read whole that names no children is none: "No classes found".
    Di::find<ParentsController>().parentRecord.set(ParentsController::emptyRecord());
    backend.reply("getParentDetailsWithMedical", Json{{"success", true}, {"data", Json::array({{{"ID", "3001"}}})}});
    await(tab.loadClasses());
    EXPECT_TRUE(tab.learnerClassGroups.get().isEmpty());
    EXPECT_FALSE(showing(&tab, "classesLoadFailed"));
}

// A learner's own record that got no answer is said with Retry; one the backend says is not
// linked (a refusal) is "No classes found", as for a teacher, who has no learner record.
TEST_F(ClassChatsScreen, ALearnerRecordWithoutAnAnswerIsSaidWithRetry) {
    backend.reply("getLearnerClasses", ok({{"classes", Json::array({klass(44, 2001, 12, true)})}}));
    backend.reply("getLearnerByUserId", Json{{"success", false}, {"desc", "Server error"}}, 500);
    ClassChatsTab tab;
    tab.resize(800, 600);
    tab.show();
    await(tab.loadClasses());
    EXPECT_TRUE(showing(&tab, "classesLoadFailed"));

    backend.reply("getLearnerByUserId", ok({{"data", {{"ID", "701"}, {"Name", "Anna Nel"}}}}));
    tab.findChild<QAbstractButton *>("classesRetry")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !tab.isLoadingClasses.get() && tab.learnerClassGroups.get().size() == 1; }));
    EXPECT_FALSE(showing(&tab, "classesLoadFailed"));

    backend.reply("getLearnerByUserId", Json{{"success", false}, {"message", "No learner is linked to this account"}});
    await(tab.loadClasses());
    EXPECT_TRUE(tab.learnerClassGroups.get().isEmpty());
    EXPECT_FALSE(showing(&tab, "classesLoadFailed"));
}

// One long word in a class's or a teacher's name held the class tiles wider than a window 800
// wide, their ends and chat buttons past its edge; the word breaks over lines now.
TEST_F(ClassChatsScreen, ALongWordInANameBreaksWithinTheWindow) {
    const std::string word = "Wiskundegeletterdheid" + std::string(80, 'e');
    Json c = klass(44, 2001, 12, true);
    c["class_name"] = word;
    c["teacher_name"] = word;
    backend.reply("getLearnerClasses", ok({{"classes", Json::array({c})}}));
    ClassChatsTab tab;
    tab.resize(800, 600);
    tab.show();
    await(tab.loadClasses());
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    auto *name = tab.findChild<QLabel *>("className");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text().toStdString(), word);
    for (const char *shown : {"className", "classChatButton", "teacherChatButton"}) {
        SCOPED_TRACE(shown);
        QWidget *w = tab.findChild<QWidget *>(shown);
        ASSERT_TRUE(w && w->isVisibleTo(&tab));
        EXPECT_LE(w->mapTo(&tab, QPoint(w->width(), 0)).x(), 800);
    }
    for (QLabel *l : tab.findChildren<QLabel *>()) {
        if (!l->isVisibleTo(&tab) || l->text().toStdString() != word)
            continue;
        EXPECT_LE(l->mapTo(&tab, QPoint(l->width(), 0)).x(), 800);
    }
}

class ModerationQueueScreen : public ChatScreenTest {};

TEST_F(ModerationQueueScreen, ApproveAndRejectWithRefusals) {
    backend.reply("chat_getPendingMessages", testutil::readFixture("chat/chat_pending_queue.json"));
    ModerationQueuePage page;
    await(page.initializeData());
    ASSERT_EQ(chat->pendingMessages.get().size(), 1);
    EXPECT_EQ(page.findChild<QWidget *>("urgencyBadge")->property("urgency").toString(), "medium");
    const ChatPendingMessageModel m = chat->pendingMessages.get().at(0);

    backend.reply("chat_moderateMessage", refusal("No"));
    await(page.approveMessage(m));
    EXPECT_TRUE(toasted("Error: Failed to approve message. Please try again."));
    EXPECT_EQ(chat->pendingMessages.get().size(), 1);

    backend.reply("chat_moderateMessage", ok());
    fireAndForget(page.rejectMessage(m), "reject");
    ASSERT_TRUE(overlay());
    EXPECT_EQ(testutil::accessibilityProblems(overlay()).join("\n").toStdString(), "") << "the reject dialog";
    auto *reason = overlay()->findChild<QComboBox *>("rejectReason");
    reason->setCurrentText("Other");
    press("confirmReject");
    ASSERT_TRUE(testutil::waitUntil([&] { return chat->pendingMessages.get().isEmpty(); }));
    EXPECT_EQ(sent("chat_moderateMessage", "action"), "reject");
    EXPECT_EQ(sent("chat_moderateMessage", "reason"), "");
    EXPECT_TRUE(sentField("chat_moderateMessage", "reason"));
    EXPECT_TRUE(toasted("Rejected: Message has been rejected"));
}

// The reject dialog's fields keep their labels in sight: "Reason" over the list once a reason is
// chosen, and "Please specify" over the free text while "Other" is.
TEST_F(ModerationQueueScreen, TheRejectDialogsFieldsKeepTheirLabels) {
    fireAndForget(RejectMessageDialog::show(), "reject dialog");
    QWidget *dialog = overlay();
    ASSERT_TRUE(dialog);
    auto *reason = dialog->findChild<QComboBox *>("rejectReason");
    auto *reasonLabel = dialog->findChild<QLabel *>("rejectReasonLabel");
    auto *otherLabel = dialog->findChild<QLabel *>("rejectOtherLabel");
    ASSERT_TRUE(reason && reasonLabel && otherLabel);
    EXPECT_EQ(reasonLabel->text(), "Reason");
    EXPECT_EQ(otherLabel->text(), "Please specify");
    for (const char *chosen : {"Spam", "Other", "Off-topic"}) {
        SCOPED_TRACE(chosen);
        reason->setCurrentText(QString::fromLatin1(chosen));
        settle();
        EXPECT_TRUE(reasonLabel->isVisible());
        EXPECT_LT(reasonLabel->mapTo(dialog, QPoint(0, 0)).y(), reason->mapTo(dialog, QPoint(0, 0)).y());
        const bool other = QLatin1String(chosen) == QLatin1String("Other");
        EXPECT_EQ(otherLabel->isVisible(), other);
        EXPECT_EQ(dialog->findChild<QPlainTextEdit *>("rejectOther")->isVisible(), other);
    }
    press("cancelReject");
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
}

// An approval refused after the queue was left (the Messages screen closed while it went) is still
// said, rather than passing for a decision taken.
TEST_F(ModerationQueueScreen, AnApprovalRefusedAfterLeavingIsSaid) {
    backend.reply("chat_getPendingMessages", testutil::readFixture("chat/chat_pending_queue.json"));
    auto *page = new ModerationQueuePage;
    await(page->initializeData());
    ASSERT_EQ(chat->pendingMessages.get().size(), 1);
    backend.reply("chat_moderateMessage", refusal("No"));
    backend.hold("chat_moderateMessage"); // refused only once the queue has gone
    fireAndForget(page->approveMessage(chat->pendingMessages.get().at(0)), "approve");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_moderateMessage") == 1; }));
    delete page;
    backend.release("chat_moderateMessage");
    EXPECT_TRUE(toasted("Error: Failed to approve message. Please try again."));
}

// Refused after the queue was left and another school chosen (or the session ended and the same
// moderator signed in again), the approval's failure is not said there.
TEST_F(ModerationQueueScreen, AnApprovalRefusedAfterLeavingIsNotSaidAtAnotherSchoolOrInAnotherSession) {
    backend.reply("chat_getPendingMessages", testutil::readFixture("chat/chat_pending_queue.json"));
    backend.reply("chat_moderateMessage", refusal("No"));
    for (const auto &[token, sid] : {std::pair{kToken, "502"}, std::pair{"tok-next-session", "501"}}) {
        signIn(QString::fromLatin1(kToken), "501");
        auto *page = new ModerationQueuePage;
        await(page->initializeData());
        ASSERT_EQ(chat->pendingMessages.get().size(), 1);
        const int before = backend.count("chat_moderateMessage");
        backend.hold("chat_moderateMessage"); // refused only once the queue and the school or session are left
        fireAndForget(page->approveMessage(chat->pendingMessages.get().at(0)), "approve");
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_moderateMessage") == before + 1; }));
        delete page;
        signIn(QString::fromLatin1(token), QString::fromLatin1(sid));
        backend.release("chat_moderateMessage");
        settle();
        EXPECT_FALSE(toastTexts().contains("Error: Failed to approve message. Please try again.")) << sid;
    }
}

// Answered while the queue is still shown, after another school was chosen or the next session
// began, an approval or rejection is not said there, whether taken or refused.
TEST_F(ModerationQueueScreen, ADecisionAnsweredForTheSchoolLeftIsNotSaidWhileTheQueueIsShown) {
    backend.reply("chat_getPendingMessages", testutil::readFixture("chat/chat_pending_queue.json"));
    struct Case {
        bool approve, refused;
        const char *token, *sid;
    };
    for (const Case &c : {Case{true, true, kToken, "502"}, Case{true, false, "tok-next-session", "501"},
                          Case{false, true, "tok-next-session", "501"}, Case{false, false, kToken, "502"}}) {
        const std::string label = std::string(c.approve ? "approve" : "reject") + (c.refused ? " refused" : " taken") + " then " +
                                  c.token + "@" + c.sid;
        signIn(QString::fromLatin1(kToken), "501");
        backend.reply("chat_moderateMessage", c.refused ? refusal("No") : ok());
        ModerationQueuePage page;
        await(page.initializeData());
        ASSERT_EQ(chat->pendingMessages.get().size(), 1) << label;
        const int before = backend.count("chat_moderateMessage");
        backend.hold("chat_moderateMessage"); // answered only after the switch
        if (c.approve) {
            fireAndForget(page.approveMessage(chat->pendingMessages.get().at(0)), "approve");
        } else {
            fireAndForget(page.rejectMessage(chat->pendingMessages.get().at(0)), "reject");
            ASSERT_TRUE(overlay()) << label;
            press("confirmReject");
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_moderateMessage") == before + 1; })) << label;
        const qsizetype toasts = toastTexts().size();
        signIn(QString::fromLatin1(c.token), QString::fromLatin1(c.sid));
        backend.release("chat_moderateMessage");
        EXPECT_TRUE(testutil::waitForAnswers()) << label; // the answer comes for the school left
        EXPECT_EQ(toastTexts().mid(toasts).join("\n").toStdString(), "") << label;
    }
}

// A rejection confirmed in a dialog left open while another school was chosen is not sent there.
TEST_F(ModerationQueueScreen, ARejectionConfirmedAfterAnotherSchoolWasChosenIsNotSent) {
    backend.reply("chat_getPendingMessages", testutil::readFixture("chat/chat_pending_queue.json"));
    backend.reply("chat_moderateMessage", ok());
    ModerationQueuePage page;
    await(page.initializeData());
    ASSERT_EQ(chat->pendingMessages.get().size(), 1);
    fireAndForget(page.rejectMessage(chat->pendingMessages.get().at(0)), "reject");
    ASSERT_TRUE(overlay());
    signIn(QString::fromLatin1(kToken), "502");
    press("confirmReject");
    settle();
    EXPECT_EQ(backend.count("chat_moderateMessage"), 0);
}

// A card listed before another school was chosen (or the next session began) is not decided
// there: Approve sends nothing and Reject opens no dialog; the queue read again is decided.
TEST_F(ModerationQueueScreen, ACardOfTheSchoolLeftIsNotDecided) {
    backend.reply("chat_getPendingMessages", testutil::readFixture("chat/chat_pending_queue.json"));
    backend.reply("chat_moderateMessage", ok());
    for (const char *button : {"approveButton", "rejectButton"})
        for (const auto &[token, sid] : {std::pair{kToken, "502"}, std::pair{"tok-next-session", "501"}}) {
            const std::string label = std::string(button) + " then " + token + "@" + sid;
            signIn(QString::fromLatin1(kToken), "501");
            ModerationQueuePage page;
            page.resize(800, 600);
            page.show();
            await(page.initializeData());
            ASSERT_EQ(chat->pendingMessages.get().size(), 1) << label;
            const int before = backend.count("chat_moderateMessage");
            signIn(QString::fromLatin1(token), QString::fromLatin1(sid));
            page.findChild<QAbstractButton *>(button)->click();
            settle();
            EXPECT_FALSE(Navigator::instance().isOverlayOpen()) << label;
            EXPECT_EQ(backend.count("chat_moderateMessage"), before) << label;

            await(page.handleRefresh());
            ASSERT_EQ(chat->pendingMessages.get().size(), 1) << label;
            page.findChild<QAbstractButton *>(button)->click();
            if (QString(button) == "rejectButton") {
                ASSERT_TRUE(testutil::waitUntil([&] { return overlay() != nullptr; })) << label;
                press("confirmReject");
            }
            EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("chat_moderateMessage") == before + 1; })) << label;
            EXPECT_TRUE(testutil::waitUntil([&] { return chat->pendingMessages.get().isEmpty(); })) << label;
        }
}

// A rejection that fails keeps what was chosen and typed: the next Reject offers it again.
TEST_F(ModerationQueueScreen, AFailedRejectionOffersItsReasonAgain) {
    backend.reply("chat_getPendingMessages", testutil::readFixture("chat/chat_pending_queue.json"));
    ModerationQueuePage page;
    await(page.initializeData());
    ASSERT_EQ(chat->pendingMessages.get().size(), 1);
    const ChatPendingMessageModel m = chat->pendingMessages.get().at(0);
    backend.reply("chat_moderateMessage", refusal("No"));
    struct Case {
        const char *chosen, *typed;
    };
    for (const Case &c : {Case{"Other", "Links to a betting site"}, Case{"Spam", ""}}) {
        toaster.shown.clear(); // the last case's message is not this one's answer
        fireAndForget(page.rejectMessage(m), "reject");
        ASSERT_TRUE(testutil::waitUntil([&] { return overlay() != nullptr; })) << c.chosen;
        overlay()->findChild<QComboBox *>("rejectReason")->setCurrentText(c.chosen);
        overlay()->findChild<QPlainTextEdit *>("rejectOther")->setPlainText(c.typed);
        press("confirmReject");
        EXPECT_TRUE(toasted("Error: Failed to reject message. Please try again.")) << c.chosen;
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
        settle();

        fireAndForget(page.rejectMessage(m), "reject");
        ASSERT_TRUE(testutil::waitUntil([&] { return overlay() != nullptr; })) << c.chosen;
        EXPECT_EQ(overlay()->findChild<QComboBox *>("rejectReason")->currentText(), c.chosen);
        if (*c.typed) {
            EXPECT_EQ(overlay()->findChild<QPlainTextEdit *>("rejectOther")->toPlainText(), c.typed);
        }
        press("cancelReject");
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
        settle();
    }
    backend.reply("chat_moderateMessage", ok());
    fireAndForget(page.rejectMessage(m), "reject");
    ASSERT_TRUE(overlay());
    press("confirmReject");
    ASSERT_TRUE(testutil::waitUntil([&] { return chat->pendingMessages.get().isEmpty(); }));
    EXPECT_EQ(sent("chat_moderateMessage", "reason"), "Spam");
}

// "Other" with blanks or invisible marks alone typed is no reason: it goes as the empty text an
// untouched field sends, and a reason with words goes exactly as typed.
TEST_F(ModerationQueueScreen, AnOtherReasonOfBlanksGoesAsNone) {
    backend.reply("chat_getPendingMessages", testutil::readFixture("chat/chat_pending_queue.json"));
    ModerationQueuePage page;
    await(page.initializeData());
    ASSERT_EQ(chat->pendingMessages.get().size(), 1);
    const ChatPendingMessageModel m = chat->pendingMessages.get().at(0);
    backend.reply("chat_moderateMessage", refusal("No")); // the message stays for the next case
    const std::pair<QString, QString> cases[] = {
        {"   ", ""},
        {" \n\t \n", ""},
        {QString(QChar(0x200B)) + QChar(0x2060), ""},
        {QString(QChar(0x200D)), ""},
        {" Links to a betting site\n", " Links to a betting site\n"},
        {"קישור להימורים", "קישור להימורים"},
    };
    for (const auto &[typed, reason] : cases) {
        SCOPED_TRACE(typed.toStdString());
        const int before = backend.count("chat_moderateMessage");
        fireAndForget(page.rejectMessage(m), "reject");
        ASSERT_TRUE(testutil::waitUntil([&] { return overlay() != nullptr; }));
        overlay()->findChild<QComboBox *>("rejectReason")->setCurrentText("Other");
        overlay()->findChild<QPlainTextEdit *>("rejectOther")->setPlainText(typed);
        press("confirmReject");
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_moderateMessage") == before + 1; }));
        EXPECT_TRUE(sentField("chat_moderateMessage", "reason"));
        EXPECT_EQ(sent("chat_moderateMessage", "reason"), reason);
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
        settle();
    }
}

// The queue's figures and waiting-time badges, the held messages' count and the reports' status
// chips read at 4.5:1 or better: amber and green words (or white words on them) read at under 2:1
// and 2.5:1, so the figures and the pills take a darker shade of their colour.
TEST_F(ModerationQueueScreen, FiguresAndBadgesReadOnThePage) {
    setUser("Class Teacher");
    struct Case {
        const char *name;
        int waited;
    };
    for (const Case &c : {Case{"low", 5}, Case{"medium", 30}, Case{"high", 130}}) {
        Json queue = testutil::readFixture("chat/chat_pending_queue.json");
        queue["pending_messages"][0]["waiting_time_minutes"] = c.waited;
        queue["room_stats"][0]["oldest_pending_minutes"] = c.waited;
        backend.reply("chat_getPendingMessages", queue);
        auto *page = openRoute<ChatRoomsPage>("/chat-rooms");
        ASSERT_TRUE(page);
        page->tabs()->setIndex(2);
        ASSERT_TRUE(testutil::waitUntil([&] { return page->findChild<QWidget *>("urgencyBadge") && page->findChild<QWidget *>("statOldest"); }));
        settle();
        EXPECT_EQ(testutil::faintTexts(page->window(), page).join(" | ").toStdString(), "") << c.name;
    }

    backend.reply("chat_getPendingMessages",
                  ok({{"pending_messages", Json::array({{{"pending_id", 17}, {"sender_id", 3001}, {"sender_name", "Pieter"},
                                                         {"message_text", "Hi"}}})}}));
    auto *chatPage = openChat<ChatViewPage>([] { return new ChatViewPage(room(true, true)); });
    ASSERT_TRUE(testutil::waitUntil([&] { return chatPage->findChild<QWidget *>("pendingCount") != nullptr; }));
    settle();
    EXPECT_EQ(testutil::faintTexts(chatPage->window(), chatPage->findChild<QWidget *>("pendingSection")).join(" | ").toStdString(), "");

    setSchool("501", "1", "Admin");
    const Json report{{"report_id", 7},  {"room_id", 12},          {"reported_user_id", 3005}, {"reported_user_name", "Kevin"},
                      {"reported_by", 2001}, {"reported_by_name", "T"}, {"school_id", 501}};
    for (const char *status : {"pending", "resolved"}) {
        Json r = report;
        r["status"] = status;
        backend.reply("chat_getReports", ok({{"reports", Json::array({r})}}));
        auto *reports = openRoute<ReportsAdminPage>("/admin/reports");
        ASSERT_TRUE(testutil::waitUntil([&] { return reports->findChild<QWidget *>("statusChip") != nullptr; }));
        settle();
        EXPECT_EQ(testutil::faintTexts(reports->window(), reports->findChild<QWidget *>("statusChip")).join(" | ").toStdString(), "")
            << status;
    }
}

// An approval that went out and got no reply in time may have been taken: the moderator is told
// so and the queue and its totals are read again (a taken message leaves), rather than "Please
// try again" beside the same card.
TEST_F(ModerationQueueScreen, ADecisionWithoutAReplyIsCheckedNotOfferedAgain) {
    backend.reply("chat_getPendingMessages", testutil::readFixture("chat/chat_pending_queue.json"));
    ModerationQueuePage page;
    await(page.initializeData());
    ASSERT_EQ(chat->pendingMessages.get().size(), 1);
    const ChatPendingMessageModel m = chat->pendingMessages.get().at(0);
    StandInReply slow = StandInReply::json(ok());
    slow.delayMs = 2000;
    backend.replySequence("chat_moderateMessage", {slow});
    backend.reply("chat_getPendingMessages", ok({{"pending_messages", Json::array()}, {"room_stats", Json::array()}}));
    const qsizetype reads = backend.count("chat_getPendingMessages");
    replyLimitUntilSent("chat_moderateMessage"); // the queue read back is answered however slow the machine
    await(page.approveMessage(m));
    EXPECT_TRUE(toasted("Error: No reply came in time: the decision may have been taken. Please check the queue before deciding again."));
    EXPECT_FALSE(toastTexts().contains("Error: Failed to approve message. Please try again."));
    EXPECT_EQ(backend.count("chat_getPendingMessages"), reads + 2); // the queue and its totals
    EXPECT_TRUE(chat->pendingMessages.get().isEmpty());
    EXPECT_EQ(backend.count("chat_moderateMessage"), 1);
}

// One decision per message at a time: Approve pressed again, or Reject pressed, while the approval
// is out sends nothing; after the refusal the card's buttons work again.
TEST_F(ModerationQueueScreen, ADecisionPressedAgainWhileOneIsOutIsNotSent) {
    backend.reply("chat_getPendingMessages", testutil::readFixture("chat/chat_pending_queue.json"));
    ModerationQueuePage page;
    await(page.initializeData());
    ASSERT_EQ(chat->pendingMessages.get().size(), 1);
    const ChatPendingMessageModel m = chat->pendingMessages.get().at(0);
    backend.reply("chat_moderateMessage", refusal("Already decided"));
    auto *approve = page.findChild<KButton *>("approveButton");
    auto *reject = page.findChild<KButton *>("rejectButton");
    for (const int sent : {1, 2}) {
        toaster.shown.clear();
        backend.hold("chat_moderateMessage"); // out while it is pressed again
        approve->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_moderateMessage") == sent; }));
        EXPECT_TRUE(approve->isBusy());
        EXPECT_TRUE(reject->isBusy());
        approve->click();
        await(page.rejectMessage(m)); // ends at once: no reason asked, nothing sent
        EXPECT_FALSE(Navigator::instance().isOverlayOpen());
        backend.release("chat_moderateMessage");
        ASSERT_TRUE(toasted("Error: Failed to approve message. Please try again."));
        EXPECT_EQ(backend.count("chat_moderateMessage"), sent);
        EXPECT_FALSE(approve->isBusy());
        EXPECT_FALSE(reject->isBusy());
    }
}

// A decision takes its own card away and leaves the others as they are; a reload with changed
// messages builds the list afresh.
TEST_F(ModerationQueueScreen, ADecisionRemovesOnlyItsCard) {
    Json queue = testutil::readFixture("chat/chat_pending_queue.json");
    Json &pending = queue["pending_messages"];
    for (const char *id : {"951", "952"}) {
        Json m = pending[0];
        m["message_id"] = id;
        m["message_text"] = std::string("Message ") + id;
        pending.push_back(m);
    }
    pending[2]["message_text"] = "Please move Friday's maths test to Monday, the bus is late";
    backend.reply("chat_getPendingMessages", queue);
    ModerationQueuePage page;
    await(page.initializeData());
    QList<QPointer<QWidget>> cards;
    for (QWidget *c : page.findChildren<QWidget *>("pendingCard"))
        cards << c;
    ASSERT_EQ(cards.size(), 3);
    // One sender's three messages: each card's decisions are said after its sender and first words.
    page.show();
    EXPECT_EQ(testutil::alikeNamedControls(&page).join("\n").toStdString(), "");
    EXPECT_EQ(cards[2]->findChild<QWidget *>("approveButton")->accessibleName(), "Approve Pieter Botha: Please move Friday's maths…");
    EXPECT_EQ(cards[1]->findChild<QWidget *>("rejectButton")->accessibleName(), "Reject Pieter Botha: Message 951");
    backend.reply("chat_moderateMessage", ok());
    await(page.approveMessage(chat->pendingMessages.get().at(1)));
    ASSERT_EQ(chat->pendingMessages.get().size(), 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(cards[0] && cards[2]) << "the other cards stay";
    EXPECT_FALSE(cards[1]);
    EXPECT_EQ(page.findChildren<QWidget *>("pendingCard").size(), 2);

    pending[0]["message_text"] = "Edited";
    backend.reply("chat_getPendingMessages", queue);
    await(page.handleRefresh());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(cards[0]) << "a reload with changed messages builds the cards again";
    EXPECT_EQ(page.findChildren<QWidget *>("pendingCard").size(), 3);
}

// Approve pressed from the keyboard stays with the queue: on the same card after a refusal, and on
// the card taking its place once the message is approved (the one before it when it was the last),
// rather than the keyboard going with the card and Tab beginning again at the window's top.
TEST_F(ModerationQueueScreen, TheKeyboardStaysWithTheQueueAfterADecision) {
    setUser("Class Teacher");
    Json queue = testutil::readFixture("chat/chat_pending_queue.json");
    Json &pending = queue["pending_messages"];
    for (const char *id : {"951", "952"}) {
        Json m = pending[0];
        m["message_id"] = id;
        m["message_text"] = std::string("Message ") + id;
        pending.push_back(m);
    }
    pending[0]["message_text"] = "Message 950";
    backend.reply("chat_getPendingMessages", queue);
    auto *rooms = openRoute<ChatRoomsPage>("/chat-rooms");
    ASSERT_TRUE(rooms);
    rooms->tabs()->setIndex(ChatRoomsPage::kPendingTab);
    ASSERT_TRUE(testutil::waitUntil([&] { return chat->pendingMessages.get().size() == 3 && !chat->isLoadingPending.get(); }));
    settle();
    rooms->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(rooms->window(), testutil::scaledWaitMs(5000)));
    const auto approveOf = [&](const char *text) -> QWidget * {
        for (QWidget *w : rooms->findChildren<QWidget *>("approveButton"))
            if (w->accessibleName().endsWith(QString::fromLatin1(text)))
                return w;
        return nullptr;
    };
    const auto focused = [&] {
        QWidget *f = rooms->window()->focusWidget();
        return f ? f->accessibleName().toStdString() : std::string("none");
    };
    struct Case {
        const char *pressed;
        Json reply;
        qsizetype left;
        const char *focusedOn;
    };
    for (const Case &c : {Case{"Message 951", refusal("No"), 3, "Message 951"}, Case{"Message 951", ok(), 2, "Message 952"},
                          Case{"Message 952", ok(), 1, "Message 950"}}) {
        SCOPED_TRACE(c.pressed);
        backend.reply("chat_moderateMessage", c.reply);
        backend.delay("chat_moderateMessage", 100);
        QWidget *approve = approveOf(c.pressed);
        ASSERT_TRUE(approve);
        approve->setFocus(Qt::TabFocusReason);
        QTest::keyClick(approve, Qt::Key_Space);
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.requests("chat_moderateMessage").size() > 0; }));
        settle();
        ASSERT_EQ(chat->pendingMessages.get().size(), c.left);
        QWidget *again = approveOf(c.focusedOn);
        ASSERT_TRUE(again);
        EXPECT_EQ(focused(), again->accessibleName().toStdString());
        backend.clearRequests();
    }
}

// A reload whose messages changed (they waited longer) builds the cards again: the keyboard stays
// on the same message's button rather than going nowhere.
TEST_F(ModerationQueueScreen, AReloadThatBuildsTheCardsAgainKeepsTheKeyboard) {
    setUser("Class Teacher");
    const auto queueWaited = [](int minutes) {
        Json queue = testutil::readFixture("chat/chat_pending_queue.json");
        Json &pending = queue["pending_messages"];
        for (const char *id : {"951", "952"}) {
            Json m = pending[0];
            m["message_id"] = id;
            m["message_text"] = std::string("Message ") + id;
            pending.push_back(m);
        }
        for (Json &m : pending)
            m["waiting_time_minutes"] = std::to_string(minutes);
        return queue;
    };
    backend.reply("chat_getPendingMessages", queueWaited(30));
    auto *rooms = openRoute<ChatRoomsPage>("/chat-rooms");
    ASSERT_TRUE(rooms && rooms->queue());
    rooms->tabs()->setIndex(ChatRoomsPage::kPendingTab);
    ASSERT_TRUE(testutil::waitUntil([&] { return chat->pendingMessages.get().size() == 3 && !chat->isLoadingPending.get(); }));
    settle();
    rooms->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(rooms->window(), testutil::scaledWaitMs(5000)));
    const auto buttonOf = [&](const char *name, const char *text) -> QWidget * {
        for (QWidget *w : rooms->findChildren<QWidget *>(name))
            if (w->accessibleName().endsWith(QString::fromLatin1(text)))
                return w;
        return nullptr;
    };
    for (const char *name : {"rejectButton", "approveButton"}) {
        SCOPED_TRACE(name);
        QWidget *before = buttonOf(name, "Message 952");
        ASSERT_TRUE(before);
        before->setFocus(Qt::TabFocusReason);
        const QPointer<QWidget> old(before);
        backend.reply("chat_getPendingMessages", queueWaited(name[0] == 'r' ? 31 : 32));
        QTest::keyClick(rooms->queue(), Qt::Key_F5);
        ASSERT_TRUE(testutil::waitUntil([&] { return !old && !chat->isLoadingPending.get(); }));
        settle();
        QWidget *again = buttonOf(name, "Message 952");
        ASSERT_TRUE(again);
        EXPECT_EQ(rooms->window()->focusWidget(), again);
    }
}

namespace chat_screens_test_detail {
// The sample queue's first message waiting `count` times over ("Message 0" to "Message <count-1>").
Json longQueue(int count, int minutes) {
    Json queue = testutil::readFixture("chat/chat_pending_queue.json");
    const Json first = queue["pending_messages"][0];
    Json pending = Json::array();
    for (int i = 0; i < count; ++i) {
        Json m = first;
        m["message_id"] = std::to_string(10000 + i);
        m["message_text"] = "Message " + std::to_string(i);
        m["waiting_time_minutes"] = std::to_string(minutes);
        pending.push_back(m);
    }
    queue["pending_messages"] = pending;
    return queue;
}
} // namespace chat_screens_test_detail

// A queue of two thousand waiting messages was built a card each at once, holding the window's
// thread for seconds. A batch comes at once and the rest as the list is scrolled; a reload with the
// keyboard on a card far down builds that card's batch (and those in sight) and gives the keyboard
// back to its button; approved, its card goes alone and the next card's Approve takes the keyboard.
TEST_F(ModerationQueueScreen, ALongQueueComesABatchAtATime) {
    setUser("Class Teacher");
    const int count = 2000;
    const auto queueWaited = [&](int minutes) { return chat_screens_test_detail::longQueue(count, minutes); };
    backend.reply("chat_getPendingMessages", queueWaited(30));
    testutil::TurnWatch turn;
    turn.start();
    auto *rooms = openRoute<ChatRoomsPage>("/chat-rooms");
    ASSERT_TRUE(rooms && rooms->queue());
    rooms->tabs()->setIndex(ChatRoomsPage::kPendingTab);
    const auto cards = [&] { return rooms->queue()->findChildren<QWidget *>("pendingCard"); };
    ASSERT_TRUE(testutil::waitUntil([&] { return chat->pendingMessages.get().size() == count && !chat->isLoadingPending.get(); }, testutil::scaledWaitMs(30000)));
    settle();
    turn.stop();
    // The count tells it exactly; the bound (Debug, on a loaded machine) catches the whole queue
    // built at once (about 3.7 s).
    EXPECT_EQ(cards().size(), BatchedCards::kBatch);
    EXPECT_LT(turn.longestCpuMs(), testutil::stallBudgetMs(1500)) << "the window's thread worked " << turn.longestCpuMs() << " ms in one turn";
    QScrollArea *scroll = testutil::scrollAreaOf(cards().value(0));
    ASSERT_TRUE(scroll);
    ASSERT_TRUE(testutil::scrollToEndUntil(scroll, [&] { return cards().size() >= count; }));
    ASSERT_EQ(cards().size(), count);
    const auto textOf = [](QWidget *card) { return card->findChild<QLabel *>("messageText")->text().toStdString(); };
    EXPECT_EQ(textOf(cards().first()), "Message 0");
    EXPECT_EQ(textOf(cards().last()), "Message 1999");

    rooms->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(rooms->window(), testutil::scaledWaitMs(5000)));
    const auto approveOf = [&](int row) -> QWidget * {
        for (QWidget *w : rooms->findChildren<QWidget *>("approveButton"))
            if (w->property(KeyboardKeeper::kKey).toLongLong() == 10000 + row)
                return w;
        return nullptr;
    };
    const int far = 1919; // the last card of its batch
    ASSERT_TRUE(testutil::giveKeyboard(approveOf(far)));
    const QPointer<QWidget> old(approveOf(far));
    backend.reply("chat_getPendingMessages", queueWaited(31));
    turn.start();
    QTest::keyClick(rooms->queue(), Qt::Key_F5);
    ASSERT_TRUE(testutil::waitUntil([&] { return !old && !chat->isLoadingPending.get() && approveOf(far) && approveOf(far)->hasFocus(); }, testutil::scaledWaitMs(30000)));
    settle();
    turn.stop();
    EXPECT_LE(cards().size(), 3 * BatchedCards::kBatch) << "only the keyboard's batch and those in sight are built";
    QWidget *viewport = scroll->viewport();
    EXPECT_TRUE(viewport->rect().contains(approveOf(far)->mapTo(viewport, QPoint()))) << "the card with the keyboard is in sight";
    // The count above tells a queue built at once; the 2,000 cards built by the scrolling go in this
    // turn too (about half a second of the thread's own time here, Debug), so the bound is loose.
    EXPECT_LT(turn.longestCpuMs(), testutil::stallBudgetMs(8000)) << "the window's thread worked " << turn.longestCpuMs() << " ms in one turn";

    backend.reply("chat_moderateMessage", ok());
    const QPointer<QWidget> decided(approveOf(far)), before(approveOf(far - 1));
    QTest::keyClick(approveOf(far), Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] { return chat->pendingMessages.get().size() == count - 1 && !decided; }));
    settle();
    EXPECT_EQ(sent("chat_moderateMessage", "message_id"), "11919");
    QWidget *next = approveOf(far + 1);
    ASSERT_TRUE(next) << "the card after it is built to take the keyboard";
    EXPECT_EQ(rooms->window()->focusWidget(), next);
    EXPECT_TRUE(before) << "the other cards stay";
}

namespace chat_screens_test_detail {
// Counts the widgets of one name shown while it is installed on the application.
class ShowCounter : public QObject {
public:
    explicit ShowCounter(QString name) : m_name(std::move(name)) { QCoreApplication::instance()->installEventFilter(this); }
    int shown() const { return m_shown; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show && watched->objectName() == m_name)
            ++m_shown;
        return QObject::eventFilter(watched, event);
    }

private:
    QString m_name;
    int m_shown = 0;
};
} // namespace chat_screens_test_detail

TEST_F(ModerationQueueScreen, AReloadOfALongQueueBuiltToItsEndShowsOnlyItsFirstBatchAtTheTop) {
    setUser("Class Teacher");
    const int count = 2000;
    const auto queueWaited = [&](int minutes) { return chat_screens_test_detail::longQueue(count, minutes); };
    backend.reply("chat_getPendingMessages", queueWaited(30));
    auto *rooms = openRoute<ChatRoomsPage>("/chat-rooms");
    ASSERT_TRUE(rooms && rooms->queue());
    rooms->tabs()->setIndex(ChatRoomsPage::kPendingTab);
    const auto cards = [&] { return rooms->queue()->findChildren<QWidget *>("pendingCard"); };
    ASSERT_TRUE(testutil::waitUntil([&] { return chat->pendingMessages.get().size() == count && !chat->isLoadingPending.get(); }, testutil::scaledWaitMs(30000)));
    settle();
    QScrollArea *scroll = testutil::scrollAreaOf(cards().value(0));
    ASSERT_TRUE(scroll);
    ASSERT_TRUE(testutil::scrollToEndUntil(scroll, [&] { return cards().size() >= count; }));
    ASSERT_GT(scroll->verticalScrollBar()->value(), 0);

    // Reloaded, every card changed (built anew), with nothing of the queue holding the keyboard:
    // no card to keep in place.
    backend.reply("chat_getPendingMessages", queueWaited(31));
    const QPointer<QWidget> old(cards().last());
    chat_screens_test_detail::ShowCounter shown(QStringLiteral("pendingCard"));
    testutil::TurnWatch turn;
    turn.start();
    QTest::keyClick(rooms->queue(), Qt::Key_F5);
    ASSERT_TRUE(testutil::waitUntil([&] { return !old && !chat->isLoadingPending.get() && !cards().isEmpty(); }, testutil::scaledWaitMs(30000)));
    settle();
    turn.stop();
    // The old cards went before the list was shown again: shown once more, each of the 2,000 was
    // laid out and queued for a repaint just before it was emptied.
    EXPECT_EQ(shown.shown(), BatchedCards::kBatch) << "only the new first batch is shown";
    EXPECT_EQ(cards().size(), BatchedCards::kBatch);
    EXPECT_EQ(cards().first()->findChild<QLabel *>("messageText")->text(), QStringLiteral("Message 0"));
    // The list begins at its top; the view was left clamped near the end of the first batch.
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
    QWidget *viewport = scroll->viewport();
    EXPECT_TRUE(viewport->rect().contains(cards().first()->mapTo(viewport, QPoint()))) << "the first card is in sight";
    // The counts above tell a queue built again; the bound is loose, for a slow two-core machine.
    EXPECT_LT(turn.longestCpuMs(), testutil::stallBudgetMs(4000)) << "the window's thread worked " << turn.longestCpuMs() << " ms in one turn";
}

// Whatever takes the list's place, its cards go with it, in one move: behind the spinner the last
// list's stayed in the window until an answer came, and a queue left with nothing (none waiting,
// none read, another school chosen) took its cards out one by one, leaving their batches behind.
TEST_F(ModerationQueueScreen, TheCardsGoWhateverTakesTheListsPlace) {
    const auto cards = [](QWidget *page) { return page->findChildren<QWidget *>("pendingCard").size(); };
    const auto batches = [](QWidget *page) { return page->findChildren<QWidget *>("cardBlock").size(); };
    struct Case {
        const char *what;
        std::function<void()> act;
        bool reload;
        int stackPage; // 0 spinner, 1 "All caught up!", 3 the failed read
    };
    const Case cases[] = {
        {"none waiting",
         [&] { backend.reply("chat_getPendingMessages", ok({{"pending_messages", Json::array()}, {"room_stats", Json::array()}})); }, true, 1},
        {"a failed read", [&] { backend.reply("chat_getPendingMessages", Json{{"x", 1}}, 500); }, true, 3},
        {"another school chosen", [&] { chat->forgetSchool(); }, false, 1},
        {"the queue read again", [&] { backend.delay("chat_getPendingMessages", 1000); }, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        backend.delay("chat_getPendingMessages", 0);
        backend.reply("chat_getPendingMessages", chat_screens_test_detail::longQueue(100, 30));
        ModerationQueuePage page;
        page.resize(600, 800);
        page.show();
        await(page.initializeData());
        ASSERT_EQ(cards(&page), BatchedCards::kBatch);
        c.act();
        if (c.reload)
            fireAndForget(page.handleRefresh(), QStringLiteral("queue reload"));
        ASSERT_TRUE(testutil::waitUntil([&] { return chat->isLoadingPending.get() == (c.stackPage == 0); }));
        // Out of the page at once, whatever is deleted later.
        EXPECT_EQ(cards(&page), 0);
        EXPECT_EQ(batches(&page), 0);
        EXPECT_EQ(page.findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly)->currentIndex(), c.stackPage);
    }
    backend.delay("chat_getPendingMessages", 0);
    EXPECT_TRUE(testutil::waitForAnswers());
}

TEST_F(ModerationQueueScreen, F5AndTheRefreshButtonReloadTheListAndTheTotals) {
    setUser("Class Teacher");
    backend.reply("chat_getPendingMessages", testutil::readFixture("chat/chat_pending_queue.json"));
    auto *rooms = openRoute<ChatRoomsPage>("/chat-rooms");
    ASSERT_TRUE(rooms && rooms->queue());
    ModerationQueuePage *page = rooms->queue();
    ASSERT_TRUE(testutil::waitUntil([&] { return chat->roomModerationStats.get().size() == 1; }));
    page->chooseRoom(QStringLiteral("12"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_getPendingMessages") == 3; }));
    auto total = [&] { return page->findChild<QWidget *>("statTotal")->findChild<QLabel *>("statValue")->text(); };
    ASSERT_TRUE(testutil::waitUntil([&] { return total() == "1"; }));

    Json more = testutil::readFixture("chat/chat_pending_queue.json");
    more["room_stats"][0]["pending_count"] = 4;
    backend.reply("chat_getPendingMessages", more);
    QTest::keyClick(page, Qt::Key_F5);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_getPendingMessages") == 5; }));
    const auto sent = backend.requests("chat_getPendingMessages").mid(3);
    EXPECT_EQ(sent[0].field("room_id"), "12"); // the list of the chosen room
    EXPECT_FALSE(sent[1].hasField("room_id"));  // the totals of every room
    EXPECT_TRUE(testutil::waitUntil([&] { return total() == "4"; }));

    // The chosen room's last message decided elsewhere: the totals no longer list it, so the
    // filter shows "All rooms" and so does the list (it kept asking for that room alone).
    Json emptied = testutil::readFixture("chat/chat_pending_queue.json");
    emptied["room_stats"][0]["room_id"] = 13;
    backend.reply("chat_getPendingMessages", emptied);
    QTest::keyClick(page, Qt::Key_F5);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_getPendingMessages") == 8; }));
    EXPECT_EQ(page->roomFilter()->currentIndex(), 0);
    EXPECT_FALSE(backend.requests("chat_getPendingMessages").last().hasField("room_id"));
    QTest::keyClick(page, Qt::Key_F5);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_getPendingMessages") == 10; }));
    EXPECT_FALSE(backend.requests("chat_getPendingMessages").at(8).hasField("room_id"));

    // The bar's refresh reloads the queue only while its tab is shown.
    rooms->refreshAll();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_getRooms") == 2; }));
    settle();
    EXPECT_EQ(backend.count("chat_getPendingMessages"), 10);
    rooms->tabs()->setIndex(ChatRoomsPage::kPendingTab);
    rooms->refreshAll();
    EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("chat_getPendingMessages") == 12; }));
}

// Totals that could not be read again (after a decision, or at F5) are no sign that nothing
// waits: the figures and the room filter stay as last read, and the list stays on the room chosen
// (the filter row vanished and the list jumped to every room's messages).
// Each room of the filter shows its name, cut when too long, and at the right end an amber label
// with its waiting messages; "All rooms" has no label.
TEST_F(ModerationQueueScreen, TheRoomFilterShowsEachRoomsCountInAnAmberLabel) {
    Json queue = testutil::readFixture("chat/chat_pending_queue.json");
    queue["room_stats"].push_back({{"room_id", 13}, {"room_name", std::string(80, 'L')}, {"pending_count", 27}, {"oldest_pending_minutes", 5}});
    backend.reply("chat_getPendingMessages", queue);
    ModerationQueuePage page;
    page.resize(600, 500);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.roomFilter()->count() == 3; }));
    QComboBox *filter = page.roomFilter();
    EXPECT_EQ(filter->itemText(0), "All rooms");
    EXPECT_FALSE(filter->itemData(0, ModerationQueuePage::PendingCountRole).isValid());
    EXPECT_EQ(filter->itemText(1), "Grade 4A Class Chat");
    EXPECT_EQ(filter->itemData(1, ModerationQueuePage::PendingCountRole).toInt(), 1);
    EXPECT_EQ(filter->itemData(1, Qt::AccessibleTextRole).toString(), "Grade 4A Class Chat, 1 pending");
    EXPECT_EQ(filter->itemData(2, ModerationQueuePage::PendingCountRole).toInt(), 27);
    // As the open list paints an entry: the amber label at the right end, the long name cut before it.
    QAbstractItemView *list = filter->view();
    const QRect row(0, 0, 300, 28);
    for (int i : {1, 2}) {
        QImage painted(row.size(), QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::white);
        {
            QPainter p(&painted);
            QStyleOptionViewItem option;
            option.initFrom(list);
            option.rect = row;
            option.font = list->font();
            option.fontMetrics = QFontMetrics(option.font);
            filter->itemDelegate()->paint(&p, option, filter->model()->index(i, 0));
        }
        const QRgb amber = ChatUi::pillFill(ChatUi::orange).rgb();
        int amberAt = -1;
        for (int x = row.width() - 1; x >= 0 && amberAt < 0; --x)
            if (painted.pixel(x, row.height() / 2) == amber)
                amberAt = x;
        EXPECT_GT(amberAt, row.width() - 20) << "the label at the right end of row " << i;
        int amberFrom = amberAt;
        while (amberFrom > 0 && painted.pixel(amberFrom - 1, row.height() / 2 - 8) != QColor(Qt::white).rgb()) // above its digits
            --amberFrom;
        int textRight = 0; // the name's ink ends before the label
        for (int x = 0; x < amberFrom - 4; ++x)
            for (int y = 0; y < row.height(); ++y)
                if (qGray(painted.pixel(x, y)) < 128)
                    textRight = std::max(textRight, x);
        EXPECT_GT(textRight, 20) << "the name is painted, row " << i;
        EXPECT_LT(textRight, amberFrom) << "row " << i;
    }
}

TEST_F(ModerationQueueScreen, TotalsThatCouldNotBeReadKeepTheFilter) {
    Json queue = testutil::readFixture("chat/chat_pending_queue.json");
    queue["room_stats"].push_back({{"room_id", 13}, {"room_name", "Grade 5B"}, {"pending_count", 2}, {"oldest_pending_minutes", 5}});
    backend.reply("chat_getPendingMessages", queue);
    ModerationQueuePage page;
    await(page.initializeData());
    const int room12 = page.roomFilter()->findData(QStringLiteral("12"));
    ASSERT_GT(room12, 0);
    page.roomFilter()->setCurrentIndex(room12);
    Q_EMIT page.roomFilter()->activated(room12);
    ASSERT_TRUE(testutil::waitUntil([&] { return !chat->isLoadingPending.get(); }));
    ASSERT_EQ(backend.requests("chat_getPendingMessages").last().field("room_id"), "12");
    // The list of the chosen room is read; the totals are not.
    backend.replyWith("chat_getPendingMessages", [&queue](const StandInRequest &r) {
        if (r.hasField("limit"))
            return StandInReply::json(queue);
        return StandInReply::json(Json{{"x", 1}}, 500);
    });
    for (int i = 0; i < 2; ++i) { // a failure, then F5 (the list and the totals) again
        const qsizetype asked = backend.count("chat_getPendingMessages");
        if (i == 0)
            await(chat->loadModerationStats());
        else
            await(page.handleRefresh());
        settle();
        EXPECT_EQ(chat->roomModerationStats.get().size(), 2) << i;
        EXPECT_EQ(page.roomFilter()->currentData().toString(), "12") << i;
        EXPECT_FALSE(page.findChild<QWidget *>("statsOverview")->isHidden()) << i;
        EXPECT_FALSE(page.roomFilter()->parentWidget()->isHidden()) << i;
        for (const StandInRequest &r : backend.requests("chat_getPendingMessages").mid(asked))
            EXPECT_TRUE(!r.hasField("limit") || r.field("room_id") == "12") << "a list of every room was asked for";
    }
    // A confirmed answer of no rooms still empties the totals.
    backend.reply("chat_getPendingMessages", ok({{"pending_messages", Json::array()}, {"room_stats", Json::array()}}));
    await(chat->loadModerationStats());
    EXPECT_TRUE(chat->roomModerationStats.get().isEmpty());
}

TEST_F(ModerationQueueScreen, AHeldMessageShowsItsTextAsWritten) {
    // Markup in a held message would hide part of it from the moderator who approves it.
    Json queue = testutil::readFixture("chat/chat_pending_queue.json");
    queue["pending_messages"][0]["message_text"] = "<b>Hi</b><!-- x -->";
    backend.reply("chat_getPendingMessages", queue);
    ModerationQueuePage page;
    await(page.initializeData());
    auto *text = page.findChild<QLabel *>("messageText");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_EQ(text->text(), "<b>Hi</b><!-- x -->");
}

// A waiting message whose room, sender or text holds a long word no longer widens its card past
// an 800-wide queue: the words break over lines (read whole), and the urgency badge and Approve
// stay in sight.
TEST_F(ModerationQueueScreen, LongWordsKeepTheDecisionsInTheWindow) {
    const QString word = QString(300, 'z');
    Json queue = testutil::readFixture("chat/chat_pending_queue.json");
    queue["pending_messages"][0]["message_text"] = word;
    queue["pending_messages"][0]["sender_name"] = word;
    queue["pending_messages"][0]["room_name"] = word;
    backend.reply("chat_getPendingMessages", queue);
    ModerationQueuePage page;
    page.resize(800, 600);
    page.show();
    await(page.initializeData());
    settle();
    for (const char *name : {"approveButton", "urgencyBadge"}) {
        auto *w = page.findChild<QWidget *>(name);
        ASSERT_TRUE(w) << name;
        EXPECT_LE(w->mapTo(&page, QPoint(w->width(), 0)).x(), 800) << name;
    }
    for (const char *name : {"roomName", "senderName", "messageText"}) {
        auto *label = page.findChild<QLabel *>(name);
        ASSERT_TRUE(label) << name;
        EXPECT_EQ(label->accessibleName(), word) << name;
        EXPECT_EQ(QString(label->text()).remove(QChar(0x200B)), word) << name;
    }
    // The message copied from the card is the text as written, with none of the break marks.
    auto *message = page.findChild<QLabel *>("messageText");
    const QString link = QStringLiteral("https://sample.school/news/2026/term-one-sports-day-results-and-photographs");
    message->setText(ChatUi::breakable(QStringLiteral("See ") + link));
    ASSERT_NE(message->text(), QStringLiteral("See ") + link);
    message->setFocus(Qt::MouseFocusReason);
    message->setSelection(4, int(message->text().size()) - 4);
    ASSERT_TRUE(message->hasSelectedText());
    QGuiApplication::clipboard()->clear();
    QTest::keySequence(message, QKeySequence::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), link);
}

TEST(ModerationQueueTimes, UrgencyAndDurations) {
    for (const auto &[minutes, urgency, text] : std::vector<std::tuple<int, const char *, const char *>>{
             {0, "low", "0 mins"}, {14, "low", "14 mins"}, {15, "medium", "15 mins"}, {59, "medium", "59 mins"}, {60, "high", "1 hour"},
             {1, "low", "1 min"}, {130, "high", "2 hours"}}) {
        EXPECT_EQ(ModerationQueuePage::urgencyText(ModerationQueuePage::urgencyOf(minutes)), urgency) << minutes;
        EXPECT_EQ(ModerationQueuePage::formatDuration(minutes), text);
    }
}

class ReportsScreen : public ChatScreenTest {};

TEST_F(ReportsScreen, OnlyTheSchoolsAdministratorsSeeReports) {
    setSchool("501", "2", "Teacher");
    auto *page = openRoute<ReportsAdminPage>("/admin/reports");
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->isAllowed());
    EXPECT_TRUE(page->findChild<QWidget *>("permissionNotice"));
    settle();
    EXPECT_TRUE(backend.requests("chat_getReports").isEmpty());
}

// The refusal reads in the language in force, as on any other page the role may not open.
TEST_F(ReportsScreen, TheRefusalIsSaidInTheLanguageInForce) {
    setSchool("501", "2", "Teacher");
    LocalizationController &loc = testutil::switchableLanguage();
    const std::pair<QLocale::Language, QStringList> cases[] = {
        {QLocale::English, {"Permission needed", "You need a permission of Admin,"}},
        {QLocale::Afrikaans, {"Toestemming benodig", "Jy benodig toestemming van Admin,"}},
        {QLocale::Zulu, {"Imvume Iyadingeka", "Udinga imvume ye-Admin,"}},
    };
    for (const auto &[language, texts] : cases) {
        loc.appliedLocale.set(QLocale(language));
        ReportsAdminPage page;
        QWidget *notice = page.findChild<QWidget *>("permissionNotice");
        ASSERT_TRUE(notice);
        QStringList shown;
        for (const QLabel *l : notice->findChildren<QLabel *>())
            if (!l->text().isEmpty())
                shown << l->text();
        for (const QString &t : texts)
            EXPECT_TRUE(shown.contains(t)) << t.toStdString() << " in " << shown.join(" | ").toStdString();
    }
    loc.appliedLocale.set(QLocale(QLocale::English));
}

// A report's status shows in a light chip of its colour, its words in that colour darkened: a
// light orange one for a pending report, a light green one for any other status, an unknown
// one too. They were solid pills with white words.
TEST_F(ReportsScreen, TheStatusShowsInALightChip) {
    setSchool("501", "1", "Admin");
    const Json report{{"report_id", 7},  {"room_id", 12},          {"reported_user_id", 3005}, {"reported_user_name", "Kevin"},
                      {"reported_by", 2001}, {"reported_by_name", "T"}, {"school_id", 501}};
    const struct {
        const char *status, *shown;
        QColor hue;
    } cases[] = {{"pending", "Pending Review", ChatUi::orange}, {"dismissed", "Dismissed", ChatUi::green}, {"archived", "archived", ChatUi::green}};
    for (const auto &c : cases) {
        Json r = report;
        r["status"] = c.status;
        backend.reply("chat_getReports", ok({{"reports", Json::array({r})}}));
        auto *page = openRoute<ReportsAdminPage>("/admin/reports");
        ASSERT_TRUE(testutil::waitUntil([&] { return page->findChild<QWidget *>("statusChip") != nullptr; })) << c.status;
        settle();
        auto *chip = qobject_cast<QLabel *>(page->findChild<QWidget *>("statusChip"));
        ASSERT_TRUE(chip) << c.status;
        EXPECT_EQ(chip->text(), c.shown);
        const QImage look = chip->grab().toImage();
        const QColor fill = look.pixelColor(look.width() / 2, 1);
        EXPECT_GT(fill.lightness(), 200) << c.status << ": a light chip, not " << fill.name().toStdString();
        EXPECT_LE(std::abs(fill.hslHue() - c.hue.hslHue()), 4) << c.status << ": of its colour";
        const QColor words = chip->palette().color(QPalette::WindowText);
        EXPECT_NE(words, QColor(Qt::white)) << c.status;
        EXPECT_GE(KitColors::contrastRatio(words, fill), 4.5) << c.status;
    }
}

// Reports that could not be read are said, with Retry, rather than "No pending reports".
TEST_F(ReportsScreen, AFailedReadIsSaidWithRetryNotShownAsNoReports) {
    setSchool("501", "1", "Admin");
    backend.reply("chat_getReports", Json{{"x", 1}}, 500);
    auto *page = openRoute<ReportsAdminPage>("/admin/reports");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return showing(page, "reportsLoadFailed"); }));
    backend.reply("chat_getReports", ok({{"reports", Json::array()}}));
    page->findChild<QAbstractButton *>("reportsRetry")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading.get() && !showing(page, "reportsLoadFailed"); }));
    EXPECT_EQ(backend.count("chat_getReports"), 2);
}

// Reports answered after another school was chosen are the last school's: they are not listed
// there, with their Resolve and Dismiss, but said as not read.
TEST_F(ReportsScreen, ReportsAnsweredForTheSchoolLeftAreNotListed) {
    setSchool("501", "1", "Admin");
    signIn(QString::fromLatin1(kToken), "501");
    const Json report{{"report_id", 7},  {"room_id", 12},          {"reported_user_id", 3005}, {"reported_user_name", "Kevin"},
                      {"reported_by", 2001}, {"reported_by_name", "T"}, {"school_id", 501},        {"status", "pending"}};
    backend.reply("chat_getReports", ok({{"reports", Json::array({report})}}));
    backend.hold("chat_getReports"); // answered only after the switch, however slow the machine
    auto *page = openRoute<ReportsAdminPage>("/admin/reports");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.last("chat_getReports").has_value(); }));
    signIn(QString::fromLatin1(kToken), "502");
    backend.release("chat_getReports");
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading.get(); }));
    settle();
    EXPECT_TRUE(page->reports.get().isEmpty());
    EXPECT_TRUE(showing(page, "reportsLoadFailed"));
    // Read again at the school now chosen, its reports are listed.
    signIn(QString::fromLatin1(kToken), "501");
    page->findChild<QAbstractButton *>("reportsRetry")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->reports.get().size() == 1; }));
}

// Read again (a refresh, a filter, after a decision), the list's cards go while the spinner shows:
// left behind it, the last list's stayed in the window until the answer came.
TEST_F(ReportsScreen, TheCardsGoWhileTheListIsReadAgain) {
    setSchool("501", "1", "Admin");
    Json reports = Json::array();
    for (int i = 0; i < 3; ++i)
        reports.push_back(Json{{"report_id", 7 + i}, {"room_id", 12}, {"reported_user_id", 3005}, {"reported_user_name", "Kevin"},
                               {"reported_by", 2001}, {"reported_by_name", "T"}, {"school_id", 501}, {"status", "pending"}});
    backend.reply("chat_getReports", ok({{"reports", reports}}));
    auto *page = openRoute<ReportsAdminPage>("/admin/reports");
    ASSERT_TRUE(page);
    const auto cards = [&] { return page->findChildren<QWidget *>("reportCard").size(); };
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading.get() && cards() == 3; }));
    backend.delay("chat_getReports", 300);
    fireAndForget(page->loadReports(), QStringLiteral("reports reload"));
    ASSERT_TRUE(page->isLoading.get());
    EXPECT_EQ(cards(), 0);
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading.get(); }));
    EXPECT_EQ(cards(), 3);
}

TEST_F(ReportsScreen, AdministratorsDismissWithNotesAndSeeRefusals) {
    setSchool("501", "1", "Admin");
    const Json report{{"report_id", 7},  {"room_id", 12},          {"reported_user_id", 3005}, {"reported_user_name", "Kevin"},
                      {"reported_by", 2001}, {"reported_by_name", "T"}, {"school_id", 501},        {"status", "pending"}};
    backend.reply("chat_getReports", ok({{"reports", Json::array({report})}}));
    auto *page = openRoute<ReportsAdminPage>("/admin/reports");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->reports.get().size() == 1; }));
    EXPECT_EQ(sent("chat_getReports", "status"), "pending");

    backend.reply("chat_resolveReport", refusal("No"));
    fireAndForget(page->resolveReport(page->reports.get().at(0), "dismiss"), "dismiss");
    ASSERT_TRUE(overlay());
    EXPECT_EQ(testutil::accessibilityProblems(overlay()).join("\n").toStdString(), "") << "the dismiss dialog";
    auto *notes = overlay()->findChild<QPlainTextEdit *>("resolutionNotes");
    notes->setPlainText("   ");
    overlay()->findChild<QWidget *>("confirmResolve")->setFocus(Qt::TabFocusReason);
    press("confirmResolve");
    EXPECT_TRUE(toasted("Error: Please provide resolution notes"));
    // The notes have the keyboard, and say why they were refused.
    EXPECT_EQ(notes->window()->focusWidget(), notes);
    EXPECT_EQ(notes->accessibleDescription(), "Please provide resolution notes");
    overlay()->findChild<QPlainTextEdit *>("resolutionNotes")->setPlainText("  Spoke to the parent  ");
    overlay()->findChild<QCheckBox *>("unblockUser")->setChecked(false);
    press("confirmResolve");
    EXPECT_TRUE(toasted("Error: No")); // the school's reason, said once (by the gateway)
    EXPECT_FALSE(toastTexts().contains("Error: Failed to dismiss report")) << toastTexts().join("|").toStdString();
    EXPECT_EQ(sent("chat_resolveReport", "resolution_notes"), "Spoke to the parent");
    EXPECT_EQ(sent("chat_resolveReport", "unblock_user"), "false");

    backend.reply("chat_resolveReport", ok({{"data", {{"success", true}}}}));
    backend.reply("chat_getReports", ok({{"reports", Json::array()}}));
    fireAndForget(page->resolveReport(page->reports.get().at(0), "dismiss"), "dismiss");
    ASSERT_TRUE(overlay());
    // The notes and the unblock choice of the refused try are offered again: a box back at
    // "Unblock user" would unblock someone the administrator chose to keep blocked.
    EXPECT_EQ(overlay()->findChild<QPlainTextEdit *>("resolutionNotes")->toPlainText(), "Spoke to the parent");
    EXPECT_FALSE(overlay()->findChild<QCheckBox *>("unblockUser")->isChecked());
    overlay()->findChild<QPlainTextEdit *>("resolutionNotes")->setPlainText("Done");
    press("confirmResolve");
    EXPECT_TRUE(toasted("Success: Report dismissed successfully"));
    EXPECT_EQ(sent("chat_resolveReport", "unblock_user"), "false");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->reports.get().isEmpty() && !page->isLoading.get(); }));
    page->chooseStatus("all");
    ASSERT_TRUE(testutil::waitUntil([&] { return sent("chat_getReports", "status") == "all" && !page->isLoading.get(); }));
    EXPECT_EQ(page->findChild<QLabel *>("emptyHeading")->text(), "No all reports");
    // The empty state's heading and line read on the page.
    EXPECT_EQ(testutil::faintTexts(page, page->findChild<QLabel *>("emptyHeading")->parentWidget()).join("\n").toStdString(), "");
}

// Resolve or Dismiss pressed from the keyboard goes with the cards as the list is read again after
// the decision: the keyboard comes back to the same report's button after a refusal, and to the
// report left once the decision is taken, rather than Tab beginning again at the page's top.
TEST_F(ReportsScreen, TheKeyboardStaysWithTheReportsAfterADecision) {
    setSchool("501", "1", "Admin");
    const auto report = [](int id, const char *who) {
        return Json{{"report_id", id},      {"room_id", 12},          {"reported_user_id", 3000 + id}, {"reported_user_name", who},
                    {"reported_by", 2001}, {"reported_by_name", "T"}, {"school_id", 501},              {"status", "pending"},
                    {"message_text", "Hi"}};
    };
    backend.reply("chat_getReports", ok({{"reports", Json::array({report(7, "Kevin"), report(8, "Anna")})}}));
    auto *page = openRoute<ReportsAdminPage>("/admin/reports");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->reports.get().size() == 2 && !page->isLoading.get(); }));
    page->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page->window(), testutil::scaledWaitMs(5000)));
    const auto buttonOf = [&](const char *name, const QString &who) -> QWidget * {
        for (QWidget *w : page->findChildren<QWidget *>(name))
            if (w->accessibleName().contains(who))
                return w;
        return nullptr;
    };
    const auto focused = [&] {
        QWidget *f = page->window()->focusWidget();
        return f ? (f->objectName() + QLatin1Char(' ') + f->accessibleName()).toStdString() : std::string("none");
    };
    struct Case {
        const char *button, *action;
        Json reply;
        Json left; // the reports read again after the decision
        const char *told, *focusedOn;
    };
    for (const Case &c : {Case{"dismissButton", "dismiss", Json{{"success", false}}, Json(), "Error: Failed to dismiss report", "Anna"},
                          Case{"resolveButton", "resolve", ok({{"data", {{"success", true}}}}), Json::array({report(7, "Kevin")}),
                               "Success: Report resolved successfully", "Kevin"}}) {
        SCOPED_TRACE(c.action);
        backend.reply("chat_resolveReport", c.reply);
        if (!c.left.is_null())
            backend.reply("chat_getReports", ok({{"reports", c.left}}));
        QWidget *pressed = buttonOf(c.button, "Anna");
        ASSERT_TRUE(pressed);
        pressed->setFocus(Qt::TabFocusReason);
        QTest::keyClick(pressed, Qt::Key_Space);
        ASSERT_TRUE(overlay());
        overlay()->findChild<QPlainTextEdit *>("resolutionNotes")->setPlainText("Spoke to the parent");
        press("confirmResolve");
        EXPECT_TRUE(toasted(c.told));
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading.get(); }));
        settle();
        QWidget *again = buttonOf(c.button, c.focusedOn);
        ASSERT_TRUE(again);
        EXPECT_EQ(focused(), (QString::fromLatin1(c.button) + QLatin1Char(' ') + again->accessibleName()).toStdString());
    }
}

// Two thousand reports were built a card each at once, holding the window's thread for seconds. A
// batch comes at once and the rest as the list is scrolled; read again with the keyboard on a report
// far down, that report's batch is built and its Dismiss has the keyboard back.
TEST_F(ReportsScreen, ALongListOfReportsComesABatchAtATime) {
    setSchool("501", "1", "Admin");
    const int count = 2000;
    Json rows = Json::array();
    for (int i = 0; i < count; ++i)
        rows.push_back(Json{{"report_id", 5000 + i},
                            {"room_id", 12},
                            {"room_name", "Grade 4A Class Chat"},
                            {"reported_user_id", 3005},
                            {"reported_user_name", "Kevin"},
                            {"reported_by", 2001},
                            {"reported_by_name", "T"},
                            {"school_id", 501},
                            {"status", "pending"},
                            {"report_reason", "Rude"},
                            {"message_text", "Message " + std::to_string(i)}});
    backend.reply("chat_getReports", ok({{"reports", rows}}));
    testutil::TurnWatch turn;
    turn.start();
    auto *page = openRoute<ReportsAdminPage>("/admin/reports");
    ASSERT_TRUE(page);
    const auto cards = [&] { return page->findChildren<QWidget *>("reportCard"); };
    ASSERT_TRUE(testutil::waitUntil([&] { return page->reports.get().size() == count && !page->isLoading.get(); }, testutil::scaledWaitMs(30000)));
    settle();
    turn.stop();
    // The count tells it exactly; the bound (Debug, on a loaded machine) catches the whole list
    // built at once.
    EXPECT_EQ(cards().size(), BatchedCards::kBatch);
    EXPECT_LT(turn.longestCpuMs(), testutil::stallBudgetMs(1500)) << "the window's thread worked " << turn.longestCpuMs() << " ms in one turn";
    QScrollArea *scroll = testutil::scrollAreaOf(cards().value(0));
    ASSERT_TRUE(scroll);
    ASSERT_TRUE(testutil::scrollToEndUntil(scroll, [&] { return cards().size() >= count; }));
    ASSERT_EQ(cards().size(), count);
    EXPECT_EQ(cards().last()->findChild<QWidget *>("dismissButton")->property(KeyboardKeeper::kKey).toInt(), 5000 + count - 1);

    page->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page->window(), testutil::scaledWaitMs(5000)));
    const auto dismissOf = [&](int row) -> QWidget * {
        for (QWidget *w : page->findChildren<QWidget *>("dismissButton"))
            if (w->property(KeyboardKeeper::kKey).toInt() == 5000 + row)
                return w;
        return nullptr;
    };
    const int far = 1900;
    ASSERT_TRUE(testutil::giveKeyboard(dismissOf(far)));
    const QPointer<QWidget> old(dismissOf(far));
    turn.start();
    fireAndForget(page->loadReports(), "reports reload");
    ASSERT_TRUE(testutil::waitUntil([&] { return !old && !page->isLoading.get() && dismissOf(far) && dismissOf(far)->hasFocus(); }, testutil::scaledWaitMs(30000)));
    settle();
    turn.stop();
    EXPECT_LE(cards().size(), 3 * BatchedCards::kBatch) << "only the keyboard's batch and those in sight are built";
    // The count above tells a list built at once; the 2,000 cards built by the scrolling go in this
    // turn too (over a second of the thread's own time here, Debug), so the bound is loose.
    EXPECT_LT(turn.longestCpuMs(), testutil::stallBudgetMs(8000)) << "the window's thread worked " << turn.longestCpuMs() << " ms in one turn";
}

// A resolution that went out and got no reply in time may have been made: the administrator is
// told so, and the list is read again to show whether the report is still pending, rather than
// "Failed to resolve report" with its buttons offered for a second press.
TEST_F(ReportsScreen, AResolutionWithoutAReplyIsCheckedNotOfferedAgain) {
    setSchool("501", "1", "Admin");
    const Json report{{"report_id", 7},  {"room_id", 12},          {"reported_user_id", 3005}, {"reported_user_name", "Kevin"},
                      {"reported_by", 2001}, {"reported_by_name", "T"}, {"school_id", 501},        {"status", "pending"}};
    backend.reply("chat_getReports", ok({{"reports", Json::array({report})}}));
    auto *page = openRoute<ReportsAdminPage>("/admin/reports");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->reports.get().size() == 1 && !page->isLoading.get(); }));
    StandInReply slow = StandInReply::json(ok({{"data", {{"success", true}}}}));
    slow.delayMs = 2000;
    backend.replySequence("chat_resolveReport", {slow});
    backend.reply("chat_getReports", ok({{"reports", Json::array()}})); // it went through after all
    replyLimitUntilSent("chat_resolveReport"); // the reports read back are answered however slow the machine
    fireAndForget(page->resolveReport(page->reports.get().at(0), "resolve"), "resolve");
    ASSERT_TRUE(overlay());
    overlay()->findChild<QPlainTextEdit *>("resolutionNotes")->setPlainText("Spoke to the parent");
    press("confirmResolve");
    EXPECT_TRUE(toasted("Error: " + GatewayReply::stillRunningText("resolving the report")));
    EXPECT_FALSE(toastTexts().contains("Error: Failed to resolve report"));
    ASSERT_TRUE(testutil::waitUntil([&] { return page->reports.get().isEmpty() && !page->isLoading.get(); }));
    EXPECT_EQ(backend.count("chat_resolveReport"), 1);
}

// A resolution refused after the page was left is still said, rather than passing for one taken.
TEST_F(ReportsScreen, AResolutionRefusedAfterLeavingIsSaid) {
    setSchool("501", "1", "Admin");
    const Json report{{"report_id", 7},  {"room_id", 12},          {"reported_user_id", 3005}, {"reported_user_name", "Kevin"},
                      {"reported_by", 2001}, {"reported_by_name", "T"}, {"school_id", 501},        {"status", "pending"}};
    backend.reply("chat_getReports", ok({{"reports", Json::array({report})}}));
    // Said once: the school's reason by the gateway, a refusal without one by the page.
    const struct {
        Json reply;
        const char *told;
    } cases[] = {{refusal("No"), "Error: No"}, {Json{{"success", false}}, "Error: Failed to resolve report"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.told);
        toaster.shown.clear();
        auto *page = new ReportsAdminPage;
        ASSERT_TRUE(testutil::waitUntil([&] { return page->reports.get().size() == 1 && !page->isLoading.get(); }));
        backend.reply("chat_resolveReport", c.reply);
        backend.hold("chat_resolveReport"); // answered only once the page has gone
        const int sent = backend.count("chat_resolveReport");
        fireAndForget(page->resolveReport(page->reports.get().at(0), "resolve"), "resolve");
        ASSERT_TRUE(overlay());
        overlay()->findChild<QPlainTextEdit *>("resolutionNotes")->setPlainText("Spoke to the parent");
        press("confirmResolve");
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_resolveReport") == sent + 1; }));
        delete page;
        backend.release("chat_resolveReport");
        EXPECT_TRUE(testutil::waitUntil([&] { return toasted(c.told); }));
        settle();
        EXPECT_EQ(toastTexts().filter(QRegularExpression("^Error")).size(), 1) << toastTexts().join("|").toStdString();
    }
}

// Refused after the page was left and another school chosen, the resolution's failure is not said there.
TEST_F(ReportsScreen, AResolutionRefusedAfterLeavingIsNotSaidAtAnotherSchool) {
    setSchool("501", "1", "Admin");
    const Json report{{"report_id", 7},  {"room_id", 12},          {"reported_user_id", 3005}, {"reported_user_name", "Kevin"},
                      {"reported_by", 2001}, {"reported_by_name", "T"}, {"school_id", 501},        {"status", "pending"}};
    backend.reply("chat_getReports", ok({{"reports", Json::array({report})}}));
    auto *page = new ReportsAdminPage;
    ASSERT_TRUE(testutil::waitUntil([&] { return page->reports.get().size() == 1 && !page->isLoading.get(); }));
    backend.reply("chat_resolveReport", refusal("No"));
    backend.hold("chat_resolveReport"); // refused only once the page and the school are left
    fireAndForget(page->resolveReport(page->reports.get().at(0), "resolve"), "resolve");
    ASSERT_TRUE(overlay());
    overlay()->findChild<QPlainTextEdit *>("resolutionNotes")->setPlainText("Spoke to the parent");
    press("confirmResolve");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_resolveReport") == 1; }));
    delete page;
    signIn(QString::fromLatin1(kToken), "502");
    backend.release("chat_resolveReport");
    settle();
    EXPECT_FALSE(toastTexts().contains("Error: Failed to resolve report"));
}

// Answered while the page is still shown, after another school was chosen, a resolution is not
// said there, whether taken or refused.
TEST_F(ReportsScreen, AResolutionAnsweredForTheSchoolLeftIsNotSaidWhileThePageIsShown) {
    const Json report{{"report_id", 7},  {"room_id", 12},          {"reported_user_id", 3005}, {"reported_user_name", "Kevin"},
                      {"reported_by", 2001}, {"reported_by_name", "T"}, {"school_id", 501},        {"status", "pending"}};
    for (const bool refused : {true, false}) {
        signIn(QString::fromLatin1(kToken), "501");
        setSchool("501", "1", "Admin");
        backend.reply("chat_getReports", ok({{"reports", Json::array({report})}}));
        backend.reply("chat_resolveReport", refused ? refusal("No") : ok({{"data", {{"success", true}}}}));
        ReportsAdminPage page;
        ASSERT_TRUE(testutil::waitUntil([&] { return page.reports.get().size() == 1 && !page.isLoading.get(); })) << refused;
        const int before = backend.count("chat_resolveReport");
        backend.hold("chat_resolveReport"); // answered only after the switch
        fireAndForget(page.resolveReport(page.reports.get().at(0), "resolve"), "resolve");
        ASSERT_TRUE(overlay()) << refused;
        overlay()->findChild<QPlainTextEdit *>("resolutionNotes")->setPlainText("Spoke to the parent");
        press("confirmResolve");
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_resolveReport") == before + 1; })) << refused;
        const qsizetype toasts = toastTexts().size();
        signIn(QString::fromLatin1(kToken), "502");
        backend.release("chat_resolveReport");
        settle();
        EXPECT_EQ(toastTexts().mid(toasts).join("\n").toStdString(), "") << refused;
        EXPECT_TRUE(testutil::waitUntil([&] { return !page.isLoading.get(); })) << refused;
    }
}

// A report of the school left (listed before another school was chosen) is not resolved under the
// school now chosen, neither from a dialog left open meanwhile nor from one opened after.
TEST_F(ReportsScreen, AReportOfTheSchoolLeftIsNotResolvedThere) {
    setSchool("501", "1", "Admin");
    const Json report{{"report_id", 7},  {"room_id", 12},          {"reported_user_id", 3005}, {"reported_user_name", "Kevin"},
                      {"reported_by", 2001}, {"reported_by_name", "T"}, {"school_id", 501},        {"status", "pending"}};
    backend.reply("chat_getReports", ok({{"reports", Json::array({report})}}));
    backend.reply("chat_resolveReport", ok({{"data", {{"success", true}}}}));
    for (const bool dialogOpen : {true, false}) {
        signIn(QString::fromLatin1(kToken), "501");
        ReportsAdminPage page;
        ASSERT_TRUE(testutil::waitUntil([&] { return page.reports.get().size() == 1 && !page.isLoading.get(); })) << dialogOpen;
        if (!dialogOpen)
            signIn(QString::fromLatin1(kToken), "502");
        fireAndForget(page.resolveReport(page.reports.get().at(0), "resolve"), "resolve");
        if (dialogOpen) {
            ASSERT_TRUE(overlay());
            overlay()->findChild<QPlainTextEdit *>("resolutionNotes")->setPlainText("Spoke to the parent");
            signIn(QString::fromLatin1(kToken), "502");
            press("confirmResolve");
        }
        settle();
        EXPECT_EQ(backend.count("chat_resolveReport"), 0) << dialogOpen;
        EXPECT_FALSE(page.isLoading.get()) << dialogOpen;
        settle();
    }
}

TEST_F(ReportsScreen, ReportTextsShowAsWritten) {
    setSchool("501", "1", "Admin");
    const Json report{{"report_id", 7},
                      {"room_id", 12},
                      {"reported_user_id", 3005},
                      {"reported_user_name", "<i>Kevin</i>"},
                      {"reported_user_role", "Parent"},
                      {"reported_by", 2001},
                      {"reported_by_name", "T"},
                      {"school_id", 501},
                      {"status", "resolved"},
                      {"report_reason", "<b>Rude</b><!-- x -->"},
                      {"message_text", "Thanks <span style='font-size:1px'>idiot</span>"},
                      {"resolution_notes", "<p>Spoke</p> to them"}};
    backend.reply("chat_getReports", ok({{"reports", Json::array({report})}}));
    auto *page = openRoute<ReportsAdminPage>("/admin/reports");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->findChild<QLabel *>("reasonBoxText"); }));
    const std::vector<std::pair<const char *, QString>> shown{{"reasonBoxText", "<b>Rude</b><!-- x -->"},
                                                              {"messageBoxText", "Thanks <span style='font-size:1px'>idiot</span>"},
                                                              {"notesBoxText", "<p>Spoke</p> to them"},
                                                              {"infoValue", "<i>Kevin</i> (Parent)"}};
    for (const auto &[name, text] : shown) {
        auto *label = page->findChild<QLabel *>(name);
        ASSERT_TRUE(label) << name;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << name;
        EXPECT_EQ(label->text(), text) << name;
    }
}

// A report whose room, user, reason or message holds a long word no longer widens its card past
// an 800-wide window: the words break over lines (read whole) and Dismiss stays in sight.
TEST_F(ReportsScreen, LongWordsKeepTheReportsButtonsInTheWindow) {
    setSchool("501", "1", "Admin");
    const QString word = QString(300, 'm');
    const Json report{{"report_id", 7},       {"room_id", 12},           {"room_name", word},    {"reported_user_id", 3005},
                      {"reported_user_name", word}, {"reported_by", 2001},  {"reported_by_name", word}, {"school_id", 501},
                      {"status", "pending"},  {"report_reason", word},    {"message_text", word}};
    backend.reply("chat_getReports", ok({{"reports", Json::array({report})}}));
    const QSize before = host.size();
    host.resize(800, 600);
    auto *page = openRoute<ReportsAdminPage>("/admin/reports");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->findChild<QWidget *>("dismissButton") != nullptr; }));
    settle();
    auto *dismiss = page->findChild<QWidget *>("dismissButton");
    EXPECT_LE(dismiss->mapTo(&host, QPoint(dismiss->width(), 0)).x(), 800);
    for (const char *name : {"reportRoom", "reasonBoxText", "messageBoxText"}) {
        auto *label = page->findChild<QLabel *>(name);
        ASSERT_TRUE(label) << name;
        EXPECT_EQ(label->accessibleName(), word) << name;
        EXPECT_EQ(QString(label->text()).remove(QChar(0x200B)), word) << name;
    }
    host.resize(before);
}

TEST_F(ReportsScreen, AStatusAnsweredLateDoesNotReplaceTheChosenOnesReports) {
    setSchool("501", "1", "Admin");
    // The opening "pending" list is answered after the "resolved" one chosen next.
    const Json report{{"report_id", 7}, {"room_id", 12}, {"reported_user_id", 3005}, {"reported_by", 2001},
                      {"school_id", 501}, {"status", "pending"}};
    StandInReply pending = StandInReply::json(ok({{"reports", Json::array({report})}}));
    pending.delayMs = 400;
    backend.replySequence("chat_getReports", {pending, StandInReply::json(ok({{"reports", Json::array()}}))});
    auto *page = openRoute<ReportsAdminPage>("/admin/reports");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_getReports") == 1; }));
    page->chooseStatus("resolved");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_getReports") == 2; }));
    settle();
    EXPECT_TRUE(page->reports.get().isEmpty());
    EXPECT_FALSE(page->isLoading.get());
}

// Two pending reports from one room: each card's Resolve and Dismiss are said after the reported
// user and what they wrote.
TEST_F(ReportsScreen, EachReportsButtonsAreSaidAfterIt) {
    setSchool("501", "1", "Admin");
    Json reports = Json::array();
    for (const auto &[id, who, text] : {std::tuple{7, "Kevin", "You are all useless"}, std::tuple{8, "Thabo", "Stop it"}})
        reports.push_back({{"report_id", id}, {"room_id", 12}, {"room_name", "Grade 4A Class Chat"}, {"reported_user_id", 3000 + id},
                           {"reported_user_name", who}, {"reported_by", 2001}, {"school_id", 501}, {"status", "pending"},
                           {"message_text", text}});
    backend.reply("chat_getReports", ok({{"reports", reports}}));
    auto *page = openRoute<ReportsAdminPage>("/admin/reports");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->findChildren<QWidget *>("dismissButton").size() == 2; }));
    settle();
    EXPECT_EQ(testutil::alikeNamedControls(page).join("\n").toStdString(), "");
    QStringList names;
    for (const char *button : {"resolveButton", "dismissButton"})
        for (QWidget *b : page->findChildren<QWidget *>(button))
            names << b->accessibleName();
    EXPECT_EQ(names.join(" | ").toStdString(), "Resolve & Unblock Kevin: You are all useless | Resolve & Unblock Thabo: Stop it | "
                                               "Dismiss Kevin: You are all useless | Dismiss Thabo: Stop it");
}

// Offline a moderation write is kept to be sent later: the backend has not taken it, so the screen
// says "Saved offline" rather than that it was done, and the held message or report stays listed.
class OfflineModerationScreen : public ChatScreenTest {
protected:
    void SetUp() override {
        ChatScreenTest::SetUp();
        FeatureFlags::setReader([](const QString &) { return true; });
    }
    // Each case starts online with no toast shown.
    void beginCase() {
        setOnline(true);
        toaster.shown.clear();
    }
};

TEST_F(OfflineModerationScreen, AKeptWriteIsSaidAsSavedOfflineAndItsItemStays) {
    setSchool("501", "1", "Admin");
    const Json held = Json::array({{{"pending_id", 17}, {"sender_id", 3001}, {"sender_name", "Pieter"}, {"message_text", "Hi"}}});
    const Json report{{"report_id", 7},  {"room_id", 12},          {"reported_user_id", 3005}, {"reported_user_name", "Kevin"},
                      {"reported_by", 2001}, {"reported_by_name", "T"}, {"school_id", 501},        {"status", "pending"}};
    struct Case {
        const char *what;
        const char *action;
        const char *told;
        const char *doneText;
        std::function<void(std::function<void()> goOffline)> act;
        std::function<qsizetype()> listed; // the items still shown after the write
    };
    std::unique_ptr<ModerationQueuePage> queuePage;
    ChatViewPage *chatPage = nullptr;
    ReportsAdminPage *reportsPage = nullptr;
    const auto openQueue = [&] {
        backend.reply("chat_getPendingMessages", testutil::readFixture("chat/chat_pending_queue.json"));
        queuePage = std::make_unique<ModerationQueuePage>();
        await(queuePage->initializeData());
        ASSERT_EQ(chat->pendingMessages.get().size(), 1);
    };
    const auto openHeld = [&] {
        backend.reply("chat_getPendingMessages", ok({{"pending_messages", held}}));
        chatPage = openChat<ChatViewPage>([] { return new ChatViewPage(room(true, true)); });
        ASSERT_TRUE(testutil::waitUntil([&] { return chatPage->pendingMessages.get().size() == 1; }));
    };
    const auto openReports = [&] {
        backend.reply("chat_getReports", ok({{"reports", Json::array({report})}}));
        reportsPage = openRoute<ReportsAdminPage>("/admin/reports");
        ASSERT_TRUE(testutil::waitUntil([&] { return reportsPage->reports.get().size() == 1 && !reportsPage->isLoading.get(); }));
    };
    const auto queueListed = [&] { return chat->pendingMessages.get().size(); };
    const auto heldListed = [&] { return chatPage->pendingMessages.get().size(); };
    const auto reportsListed = [&] { return reportsPage->reports.get().size(); };
    const auto resolve = [&](const char *action, std::function<void()> goOffline) {
        openReports();
        goOffline();
        fireAndForget(reportsPage->resolveReport(reportsPage->reports.get().at(0), action), action);
        ASSERT_TRUE(overlay());
        overlay()->findChild<QPlainTextEdit *>("resolutionNotes")->setPlainText("Spoke to the parent");
        press("confirmResolve");
    };
    const Case cases[] = {
        {"queue approve", "chat_moderateMessage", "Saved offline: The approval will be sent once you are back online.",
         "Approved: Message has been approved and is now visible in the chat",
         [&](auto goOffline) {
             openQueue();
             goOffline();
             await(queuePage->approveMessage(chat->pendingMessages.get().at(0)));
         },
         queueListed},
        {"queue reject", "chat_moderateMessage", "Saved offline: The rejection will be sent once you are back online.",
         "Rejected: Message has been rejected",
         [&](auto goOffline) {
             openQueue();
             goOffline();
             fireAndForget(queuePage->rejectMessage(chat->pendingMessages.get().at(0)), "reject");
             ASSERT_TRUE(overlay());
             press("confirmReject");
         },
         queueListed},
        {"held allow", "chat_moderateMessage", "Saved offline: The approval will be sent once you are back online.",
         "Success: Message approved successfully",
         [&](auto goOffline) {
             openHeld();
             goOffline();
             await(chatPage->handleModerateMessage(chatPage->pendingMessages.get().at(0), "allow", std::nullopt));
         },
         heldListed},
        {"held report", "chat_moderateMessage", "Saved offline: The report will be sent once you are back online.",
         "Success: Message reported successfully",
         [&](auto goOffline) {
             openHeld();
             goOffline();
             await(chatPage->handleModerateMessage(chatPage->pendingMessages.get().at(0), "report", QString("Abusive")));
         },
         heldListed},
        {"message report", "chat_reportMessage", "Saved offline: The report will be sent once you are back online.",
         "Reported: Message has been reported for review",
         [&](auto goOffline) {
             chatPage = openChat<ChatViewPage>([] { return new ChatViewPage(room(false)); });
             ASSERT_TRUE(chatPage);
             goOffline();
             const ChatMessageModel theirs = ChatMessageModel::fromJson(
                 Json{{"message_id", 905}, {"sender_id", "3001"}, {"sender_name", "Pieter"}, {"message_text", "Hi"}}, 1001);
             fireAndForget(chatPage->reportMessage(theirs), "report");
             ASSERT_TRUE(testutil::waitUntil([&] { return overlay() && overlay()->findChild<QAbstractButton *>("confirmReport"); }));
             press("confirmReport");
         },
         nullptr},
        {"report resolve", "chat_resolveReport", "Saved offline: The resolution will be sent once you are back online.",
         "Success: Report resolved successfully", [&](auto goOffline) { resolve("resolve", goOffline); }, reportsListed},
        {"report dismiss", "chat_resolveReport", "Saved offline: The dismissal will be sent once you are back online.",
         "Success: Report dismissed successfully", [&](auto goOffline) { resolve("dismiss", goOffline); }, reportsListed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RecordingOfflineQueue queue;
        beginCase();
        c.act([&] { setOnline(false); });
        ASSERT_TRUE(toasted(c.told)) << toastTexts().join(" | ").toStdString();
        settle();
        EXPECT_EQ(queue.endpoints, QStringList{c.action});
        EXPECT_FALSE(toastTexts().contains(c.doneText));
        if (c.listed) {
            EXPECT_EQ(c.listed(), 1);
        }
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
        queuePage.reset();
        setOnline(true);
    }
}

// A decision kept offline leaves its item listed, said to be waiting to be sent, without its
// decision buttons: deciding it again would send it twice, or send two opposite decisions. The
// list read again keeps it so while the queue holds the write, and gives the buttons back once
// the write has gone.
TEST_F(OfflineModerationScreen, AnItemDecidedOfflineWaitsWithoutItsButtonsWhileTheQueueHoldsIt) {
    setSchool("501", "1", "Admin");
    const Json held = Json::array({{{"pending_id", 17}, {"sender_id", 3001}, {"sender_name", "Pieter"}, {"message_text", "Hi"}}});
    const Json report{{"report_id", 7},  {"room_id", 12},          {"reported_user_id", 3005}, {"reported_user_name", "Kevin"},
                      {"reported_by", 2001}, {"reported_by_name", "T"}, {"school_id", 501},        {"status", "pending"}};
    backend.reply("chat_getReports", ok({{"reports", Json::array({report})}}));
    const QStringList queueButtons{"approveButton", "rejectButton"};
    const QStringList heldButtons{"allowButton", "privateButton", "reportButton"};
    const QStringList reportButtons{"resolveButton", "dismissButton"};
    std::unique_ptr<ModerationQueuePage> queuePage;
    ChatViewPage *chatPage = nullptr;
    ReportsAdminPage *reportsPage = nullptr;
    QWidget *shown = nullptr; // the page the case decides on
    const auto openQueue = [&] {
        backend.reply("chat_getPendingMessages", testutil::readFixture("chat/chat_pending_queue.json"));
        queuePage = std::make_unique<ModerationQueuePage>();
        await(queuePage->initializeData());
        shown = queuePage.get();
    };
    const auto openHeld = [&] {
        backend.reply("chat_getPendingMessages", ok({{"pending_messages", held}}));
        chatPage = openChat<ChatViewPage>([] { return new ChatViewPage(room(true, true)); });
        ASSERT_TRUE(testutil::waitUntil([&] { return chatPage->pendingMessages.get().size() == 1; }));
        shown = chatPage;
    };
    const auto openReports = [&] {
        reportsPage = openRoute<ReportsAdminPage>("/admin/reports");
        ASSERT_TRUE(testutil::waitUntil([&] { return reportsPage->reports.get().size() == 1 && !reportsPage->isLoading.get(); }));
        shown = reportsPage;
    };
    const auto resolve = [&](const char *action) {
        fireAndForget(reportsPage->resolveReport(reportsPage->reports.get().at(0), action), action);
        ASSERT_TRUE(overlay());
        overlay()->findChild<QPlainTextEdit *>("resolutionNotes")->setPlainText("Spoke to the parent");
        press("confirmResolve");
    };
    struct Case {
        const char *what;
        std::function<void()> open;
        std::function<void()> decide;
        std::function<void()> reload;
        QStringList buttons;
    };
    const auto heldDecision = [&](const char *action, std::optional<QString> reason) {
        return [&, action, reason] { await(chatPage->handleModerateMessage(chatPage->pendingMessages.get().at(0), action, reason)); };
    };
    const Case cases[] = {
        {"queue approve", openQueue, [&] { await(queuePage->approveMessage(chat->pendingMessages.get().at(0))); },
         [&] { await(queuePage->handleRefresh()); }, queueButtons},
        {"queue reject", openQueue,
         [&] {
             fireAndForget(queuePage->rejectMessage(chat->pendingMessages.get().at(0)), "reject");
             ASSERT_TRUE(overlay());
             press("confirmReject");
         },
         [&] { await(queuePage->handleRefresh()); }, queueButtons},
        {"held allow", openHeld, heldDecision("allow", std::nullopt), [&] { await(chatPage->loadPendingMessages()); }, heldButtons},
        {"held report", openHeld, heldDecision("report", QString("Abusive")), [&] { await(chatPage->loadPendingMessages()); },
         heldButtons},
        {"held private reply", openHeld, heldDecision("reply_private", std::nullopt), [&] { await(chatPage->loadPendingMessages()); },
         heldButtons},
        {"report resolve", openReports, [&] { resolve("resolve"); }, [&] { await(reportsPage->loadReports()); }, reportButtons},
        {"report dismiss", openReports, [&] { resolve("dismiss"); }, [&] { await(reportsPage->loadReports()); }, reportButtons},
    };
    // The decision buttons shown, and whether each can be pressed.
    const auto buttons = [&](const QStringList &names) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QList<bool> enabled;
        for (QAbstractButton *b : shown->findChildren<QAbstractButton *>())
            if (names.contains(b->objectName()))
                enabled << b->isEnabled();
        return enabled;
    };
    const auto waiting = [&] { return shown->findChildren<QLabel *>("waitingToSend").size(); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RecordingOfflineQueue queue;
        beginCase();
        c.open();
        ASSERT_EQ(buttons(c.buttons), QList<bool>(c.buttons.size(), true));
        EXPECT_EQ(waiting(), 0);
        setOnline(false);
        c.decide();
        ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().join(" | ").contains("Saved offline"); }));
        settle();
        EXPECT_EQ(queue.endpoints.size(), 1);
        EXPECT_EQ(waiting(), 1);
        EXPECT_EQ(buttons(c.buttons), QList<bool>(c.buttons.size(), false));
        setOnline(true);
        c.reload(); // the backend still lists it: the decision has not gone yet
        settle();
        EXPECT_EQ(waiting(), 1);
        EXPECT_EQ(buttons(c.buttons), QList<bool>(c.buttons.size(), false));
        queue.params.clear(); // sent, or discarded from the failed list
        c.reload();
        settle();
        EXPECT_EQ(waiting(), 0);
        EXPECT_EQ(buttons(c.buttons), QList<bool>(c.buttons.size(), true));
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
        if (queuePage) {
            queuePage.reset();
        } else if (Navigator::instance().currentPage() == shown) {
            Navigator::instance().back();
            settle();
        }
    }
}

// A parent's message for approval, or a moderator's private reply to a held message, kept offline:
// the teacher has nothing yet and no private chat exists, so neither is said as done, the
// composer does not offer the text for a second send, and the held message stays listed.
TEST_F(OfflineModerationScreen, ASubmissionOrPrivateReplyKeptOfflineIsNotSaidAsDone) {
    const Json held = Json::array({{{"pending_id", 17}, {"sender_id", 3001}, {"sender_name", "Pieter"}, {"message_text", "Hi"}}});
    struct Case {
        const char *what;
        const char *action;
        const char *told;
        const char *doneText;
        bool moderator;
    };
    const Case cases[] = {
        {"submit for approval", "chat_submitPendingMessage",
         "Saved offline: Your message will be sent for teacher approval once you are back online.",
         "Message Submitted: Your message has been submitted for teacher approval", false},
        {"private reply", "chat_createPrivateChat",
         "Saved offline: The private chat with Pieter will be created once you are back online.",
         "Private Chat Created: You can now chat privately with Pieter", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setUser(c.moderator ? QStringLiteral("1") : QString());
        RecordingOfflineQueue queue;
        beginCase();
        backend.reply("chat_getPendingMessages", ok({{"pending_messages", c.moderator ? held : Json::array()}}));
        auto *page = openChat<ChatViewPage>([&c] { return new ChatViewPage(room(true, c.moderator)); });
        ASSERT_TRUE(page);
        if (c.moderator) {
            ASSERT_TRUE(testutil::waitUntil([&] { return page->pendingMessages.get().size() == 1; }));
        }
        setOnline(false);
        if (c.moderator) {
            await(page->handleModerateMessage(page->pendingMessages.get().at(0), "reply_private", std::nullopt));
        } else {
            page->composer()->setPlainText("See you at five");
            await(page->sendMessage());
        }
        ASSERT_TRUE(toasted(c.told)) << toastTexts().join(" | ").toStdString();
        settle();
        EXPECT_EQ(queue.endpoints, QStringList{c.action});
        EXPECT_FALSE(toastTexts().contains(c.doneText));
        if (c.moderator) {
            EXPECT_EQ(page->pendingMessages.get().size(), 1);
        } else {
            EXPECT_TRUE(page->composer()->toPlainText().isEmpty());
        }
        Navigator::instance().back();
        settle();
        setOnline(true);
    }
}

class QuietHoursScreen : public ChatScreenTest {
protected:
    void TearDown() override {
        KDatePickers::setTimePicker(nullptr);
        ChatScreenTest::TearDown();
    }
};

TEST_F(QuietHoursScreen, DaysAndOvernightWindowsAreSaved) {
    backend.reply("chat_getDNDSettings", ok({{"data", nullptr}}));
    backend.reply("chat_updateDNDSettings", ok());
    auto *page = openRoute<DNDSettingsPage>("/settings/dnd");
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoadingSettings.get(); }));
    EXPECT_FALSE(page->isDndEnabled.get());
    auto *start = page->findChild<QPushButton *>("startTime");
    ASSERT_NE(start, nullptr);
    EXPECT_FALSE(start->text().contains(":00:00")) << "shown to the minute: " << start->text().toStdString();
    page->setEnabled(true);
    EXPECT_TRUE(backend.requests("chat_updateDNDSettings").isEmpty());
    page->toggleDay(6);
    page->toggleDay(0);
    // A chosen day's chip is checked and shows its check mark; the others neither.
    for (int day = 0; day < 7; ++day) {
        auto *chip = page->findChild<QPushButton *>("day_" + QString::number(day));
        ASSERT_NE(chip, nullptr);
        const bool chosen = day == 0 || day == 6;
        EXPECT_EQ(chip->isChecked(), chosen) << day;
        EXPECT_EQ(!chip->icon().isNull(), chosen) << day;
    }
    await(page->saveSettings());
    EXPECT_EQ(sent("chat_updateDNDSettings", "dnd_days"), "[6, 0]");
    EXPECT_EQ(sent("chat_updateDNDSettings", "dnd_start_time"), "22:00");
    EXPECT_EQ(sent("chat_updateDNDSettings", "dnd_end_time"), "07:00");
    EXPECT_EQ(sent("chat_updateDNDSettings", "enabled"), "1");
    EXPECT_TRUE(toasted("Success: Do Not Disturb enabled"));
    page->isDndEnabled.set(true);
    page->selectWeekend();
    await(page->saveSettings());
    EXPECT_EQ(sent("chat_updateDNDSettings", "dnd_days"), "[0, 6]");
    page->isDndEnabled.set(true);
    page->selectAllDays();
    await(page->saveSettings());
    EXPECT_FALSE(sentField("chat_updateDNDSettings", "dnd_days"));

    KDatePickers::setTimePicker([](QTime) -> QCoro::Task<std::optional<QTime>> { co_return QTime(7, 5); });
    await(page->pickStartTime());
    await(page->pickEndTime());
    backend.clearRequests();
    page->isDndEnabled.set(true);
    await(page->saveSettings());
    EXPECT_TRUE(toasted("Invalid Time Range: Start and end times must be different. DND cannot be indefinite."));
    EXPECT_TRUE(backend.requests("chat_updateDNDSettings").isEmpty());
    page->setEnabled(false);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.requests("chat_updateDNDSettings").size() == 1; }));
    EXPECT_EQ(sent("chat_updateDNDSettings", "enabled"), "0");
    EXPECT_EQ(sent("chat_updateDNDSettings", "dnd_start_time"), "07:05");
}

TEST_F(QuietHoursScreen, AFailedReadNeverLetsDefaultsBeSaved) {
    backend.reply("chat_getDNDSettings", Json{{"x", 1}}, 500);
    auto *page = openRoute<DNDSettingsPage>("/settings/dnd");
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoadingSettings.get(); }));
    EXPECT_TRUE(toasted("Error: Failed to load DND settings"));
    EXPECT_FALSE(page->canSave());
    auto *failed = page->findChild<QWidget *>("dndLoadFailed");
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->isVisibleTo(page));
    page->setEnabled(false);
    await(page->saveSettings());
    EXPECT_TRUE(backend.requests("chat_updateDNDSettings").isEmpty());

    backend.reply("chat_getDNDSettings",
                  ok({{"data", {{"id", 1}, {"user_id", 1001}, {"school_id", 501}, {"dnd_start_time", "21:30"}, {"enabled", 1}, {"dnd_days", {1, 2}}}}}));
    page->findChild<QAbstractButton *>("dndRetry")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->canSave() && !page->isLoadingSettings.get(); }));
    EXPECT_FALSE(failed->isVisibleTo(page));
    EXPECT_TRUE(page->isDndEnabled.get());
    EXPECT_EQ(page->quietStart, QTime(21, 30));
    EXPECT_EQ(page->quietEnd, QTime(7, 0));
    EXPECT_EQ(page->selectedDays.get(), (QList<int>{1, 2}));
}

// A save that went out and got no reply in time may be stored: the user is told so rather than
// "Failed to save", the hours stay as set and nothing is sent again; a refusal keeps its text.
// Quiet hours switched off whose save is refused are still on: the switch shows them on again,
// with their times, rather than off; a switch-off that got no reply stays as set.
TEST_F(QuietHoursScreen, ARefusedSwitchOffShowsTheQuietHoursOnAgain) {
    struct Case {
        const char *what;
        StandInReply reply;
        bool onAfter;
        bool held; // answered only after the time limit
    };
    for (const Case &c : {Case{"refused", StandInReply::json(refusal("Not allowed")), true, false},
                          Case{"no reply", StandInReply::json(ok()), false, true}}) {
        SCOPED_TRACE(c.what);
        backend.reply("chat_getDNDSettings",
                      ok({{"data", {{"id", 4}, {"dnd_start_time", "21:30"}, {"dnd_end_time", "06:15"}, {"enabled", true}}}}));
        backend.replySequence("chat_updateDNDSettings", {c.reply});
        if (c.held) {
            backend.hold("chat_updateDNDSettings");
        }
        auto *page = openRoute<DNDSettingsPage>("/settings/dnd");
        ASSERT_TRUE(testutil::waitUntil([&] { return page->loadedSettings.get() && !page->isLoadingSettings.get(); }));
        ASSERT_TRUE(page->isDndEnabled.get());
        const qsizetype saves = backend.count("chat_updateDNDSettings");
        if (c.held) { // the page's read and the refusal are answered however slow the machine
            replyLimitUntilSent("chat_updateDNDSettings");
        }
        page->findChild<QAbstractButton *>("dndSwitch")->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_updateDNDSettings") == saves + 1 && !page->isSavingSettings.get(); }));
        EXPECT_EQ(page->isDndEnabled.get(), c.onAfter);
        EXPECT_EQ(page->findChild<QAbstractButton *>("dndSwitch")->isChecked(), c.onAfter);
        EXPECT_EQ(page->quietStart, QTime(21, 30));
        backend.release("chat_updateDNDSettings");
        Navigator::instance().back();
        settle();
    }
}

// The switch flipped off, on and off again (or Save pressed) while the first switch-off is out
// sends no second save: the switch and Save wait for the answer, which is said once; a refusal
// gives both back, with the quiet hours on again.
TEST_F(QuietHoursScreen, FlippedAgainWhileTheSwitchOffIsOutSavesOnce) {
    backend.reply("chat_getDNDSettings", ok({{"data", {{"id", 4}, {"dnd_start_time", "21:30"}, {"dnd_end_time", "06:15"}, {"enabled", true}}}}));
    backend.reply("chat_updateDNDSettings", refusal("Not allowed"));
    backend.delay("chat_updateDNDSettings", 300);
    auto *page = openRoute<DNDSettingsPage>("/settings/dnd");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->loadedSettings.get() && !page->isLoadingSettings.get(); }));
    auto *toggle = page->findChild<QAbstractButton *>("dndSwitch");
    auto *save = page->findChild<KButton *>("saveSettings");
    ASSERT_TRUE(toggle && save);
    const qsizetype toasts = toastTexts().size();
    toggle->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_updateDNDSettings") == 1; }));
    EXPECT_FALSE(toggle->isEnabled());
    EXPECT_TRUE(save->isBusy());
    toggle->click();
    toggle->click();
    page->setEnabled(false);
    save->handleTap();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isSavingSettings.get(); }));
    settle();
    EXPECT_EQ(backend.count("chat_updateDNDSettings"), 1);
    const QStringList told = toastTexts().mid(toasts);
    EXPECT_EQ(told.count("Error: Failed to save DND settings"), 1) << told.join(" | ").toStdString();
    EXPECT_EQ(told.count("Error: Not allowed"), 1) << told.join(" | ").toStdString(); // the school's reason
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_FALSE(save->isBusy());
    toggle->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_updateDNDSettings") == 2; }));
    settle();
}

// Switched off and left at once (Back while the save was out), a refused save is still said, to
// the same user at the same school only: the quiet hours are still on.
TEST_F(QuietHoursScreen, ASwitchOffRefusedAfterLeavingIsSaidAtTheSameSchoolOnly) {
    backend.reply("chat_getDNDSettings", ok({{"data", {{"id", 4}, {"dnd_start_time", "21:30"}, {"dnd_end_time", "06:15"}, {"enabled", true}}}}));
    backend.reply("chat_updateDNDSettings", refusal("Not allowed"));
    for (const char *sid : {"501", "502"}) {
        SCOPED_TRACE(sid);
        signIn(QString::fromLatin1(kToken), "501");
        auto *page = openRoute<DNDSettingsPage>("/settings/dnd");
        ASSERT_TRUE(testutil::waitUntil([&] { return page->loadedSettings.get() && !page->isLoadingSettings.get(); }));
        const int saves = backend.count("chat_updateDNDSettings");
        backend.hold("chat_updateDNDSettings"); // refused only once the page is left and the school chosen
        const qsizetype toasts = toastTexts().size();
        page->findChild<QAbstractButton *>("dndSwitch")->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_updateDNDSettings") == saves + 1; }));
        openRoute<ChatRoomsPage>("/chat-rooms");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        signIn(QString::fromLatin1(kToken), QString::fromLatin1(sid));
        backend.release("chat_updateDNDSettings");
        settle();
        EXPECT_EQ(toastTexts().mid(toasts).contains("Error: Failed to save DND settings"), QLatin1String(sid) == "501");
    }
}

// Answered while the page is still shown, after another school was chosen, a save is not said
// there, whether taken or refused.
TEST_F(QuietHoursScreen, ASaveAnsweredForTheSchoolLeftIsNotSaidWhileThePageIsShown) {
    backend.reply("chat_getDNDSettings", ok({{"data", {{"id", 4}, {"dnd_start_time", "21:30"}, {"dnd_end_time", "06:15"}, {"enabled", true}}}}));
    for (const bool refused : {true, false}) {
        signIn(QString::fromLatin1(kToken), "501");
        backend.reply("chat_updateDNDSettings", refused ? refusal("Not allowed") : ok());
        auto *page = openRoute<DNDSettingsPage>("/settings/dnd");
        ASSERT_TRUE(testutil::waitUntil([&] { return page->loadedSettings.get() && !page->isLoadingSettings.get(); })) << refused;
        const int saves = backend.count("chat_updateDNDSettings");
        backend.hold("chat_updateDNDSettings"); // answered only after the switch
        page->findChild<QAbstractButton *>("dndSwitch")->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_updateDNDSettings") == saves + 1; })) << refused;
        const qsizetype toasts = toastTexts().size();
        signIn(QString::fromLatin1(kToken), "502");
        backend.release("chat_updateDNDSettings");
        settle();
        EXPECT_EQ(toastTexts().mid(toasts).join("\n").toStdString(), "") << refused;
        EXPECT_FALSE(page->isSavingSettings.get()) << refused;
        Navigator::instance().back();
        settle();
    }
}

// Quiet hours read for the school left (or in the session ended) are not saved over the hours of
// the school now chosen: neither Save nor switching them off sends them.
TEST_F(QuietHoursScreen, HoursReadForTheSchoolLeftAreNotSavedThere) {
    backend.reply("chat_getDNDSettings", ok({{"data", {{"id", 4}, {"dnd_start_time", "21:30"}, {"dnd_end_time", "06:15"}, {"enabled", true}}}}));
    backend.reply("chat_updateDNDSettings", ok());
    for (const auto &[token, sid, switchOff] : std::vector<std::tuple<const char *, const char *, bool>>{
             {kToken, "502", false}, {kToken, "502", true}, {"tok-next-session", "501", false}}) {
        const std::string label = std::string(token) + "@" + sid + (switchOff ? " switched off" : " saved");
        signIn(QString::fromLatin1(kToken), "501");
        auto *page = openRoute<DNDSettingsPage>("/settings/dnd");
        ASSERT_TRUE(testutil::waitUntil([&] { return page->loadedSettings.get() && !page->isLoadingSettings.get(); })) << label;
        signIn(QString::fromLatin1(token), QString::fromLatin1(sid));
        if (switchOff)
            page->findChild<QAbstractButton *>("dndSwitch")->click();
        else
            await(page->saveSettings());
        settle();
        EXPECT_TRUE(backend.requests("chat_updateDNDSettings").isEmpty()) << label;
        Navigator::instance().back();
        settle();
    }
}

TEST_F(QuietHoursScreen, ASaveWithoutAReplyIsNotCalledFailed) {
    backend.reply("chat_getDNDSettings", ok({{"data", nullptr}}));
    auto *page = openRoute<DNDSettingsPage>("/settings/dnd");
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoadingSettings.get(); }));
    StandInReply slow = StandInReply::json(ok());
    slow.delayMs = 2000;
    struct Case {
        const char *what;
        StandInReply reply;
        QString told;
    };
    for (const Case &c : {Case{"no reply", slow,
                               "Error: No reply came in time: your quiet hours may have been saved. Open this page again to see "
                               "what is stored."},
                          Case{"refused", StandInReply::json(refusal("Not allowed")), "Error: Failed to save DND settings"}}) {
        SCOPED_TRACE(c.what);
        toaster.shown.clear();
        backend.replySequence("chat_updateDNDSettings", {c.reply});
        const qsizetype reads = backend.count("chat_getDNDSettings");
        const qsizetype saves = backend.count("chat_updateDNDSettings");
        page->setEnabled(true);
        page->quietStart = QTime(21, 15);
        page->selectWeekdays();
        if (c.reply.delayMs) { // the refusal is answered however slow the machine
            replyLimitUntilSent("chat_updateDNDSettings");
        }
        await(page->saveSettings());
        EXPECT_TRUE(toasted(c.told));
        EXPECT_EQ(toastTexts().count("Error: Failed to save DND settings"), c.told.contains("No reply") ? 0 : 1);
        EXPECT_EQ(backend.count("chat_updateDNDSettings"), saves + 1);
        EXPECT_EQ(backend.count("chat_getDNDSettings"), reads);
        EXPECT_TRUE(page->isDndEnabled.get());
        EXPECT_EQ(page->quietStart, QTime(21, 15));
        EXPECT_EQ(page->selectedDays.get(), (QList<int>{1, 2, 3, 4, 5}));
        EXPECT_FALSE(page->isSavingSettings.get());
    }
}

// Offline a save is kept to be sent later: the backend still holds the hours it had, so the page
// says "Saved offline" (not "Do Not Disturb enabled/disabled"), reads nothing and keeps the hours.
TEST_F(QuietHoursScreen, ASaveKeptOfflineIsSaidAsSavedOffline) {
    FeatureFlags::setReader([](const QString &) { return true; });
    backend.reply("chat_getDNDSettings",
                  ok({{"data", {{"id", 4}, {"dnd_start_time", "21:30"}, {"dnd_end_time", "06:15"}, {"enabled", true}}}}));
    auto *page = openRoute<DNDSettingsPage>("/settings/dnd");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->loadedSettings.get() && !page->isLoadingSettings.get(); }));
    struct Case {
        const char *what;
        bool on;
        const char *doneText;
    };
    for (const Case &c : {Case{"save", true, "Success: Do Not Disturb enabled"}, Case{"switch off", false, "Success: Do Not Disturb disabled"}}) {
        SCOPED_TRACE(c.what);
        RecordingOfflineQueue queue;
        toaster.shown.clear();
        setOnline(false);
        const qsizetype reads = backend.count("chat_getDNDSettings");
        page->quietStart = QTime(20, 45);
        if (c.on)
            await(page->saveSettings());
        else
            page->findChild<QAbstractButton *>("dndSwitch")->click();
        ASSERT_TRUE(toasted("Saved offline: Your quiet hours will be saved once you are back online."))
            << toastTexts().join(" | ").toStdString();
        settle();
        EXPECT_EQ(queue.endpoints, QStringList{"chat_updateDNDSettings"});
        EXPECT_FALSE(toastTexts().contains(c.doneText));
        EXPECT_FALSE(toastTexts().contains("Error: Failed to load DND settings"));
        EXPECT_EQ(backend.count("chat_getDNDSettings"), reads);
        EXPECT_EQ(page->isDndEnabled.get(), c.on);
        EXPECT_EQ(page->quietStart, QTime(20, 45));
        EXPECT_FALSE(page->isSavingSettings.get());
        setOnline(true);
    }
}

// Two reads of the hours out at once (the switch turned off while a save's read is out): the older
// answer landing last puts back neither the hours the backend held before nor its spinner's end.
TEST_F(QuietHoursScreen, AnOlderReadAnsweredLastChangesNothing) {
    backend.reply("chat_getDNDSettings", ok({{"data", nullptr}}));
    auto *page = openRoute<DNDSettingsPage>("/settings/dnd");
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoadingSettings.get(); }));
    StandInReply before = StandInReply::json(
        ok({{"data", {{"id", 4}, {"dnd_start_time", "21:30"}, {"dnd_end_time", "06:15"}, {"enabled", true}, {"dnd_days", {1, 2}}}}}));
    before.delayMs = 600;
    StandInReply now = StandInReply::json(ok({{"data", {{"id", 4}, {"dnd_start_time", "22:00"}, {"dnd_end_time", "07:00"}, {"enabled", false}}}}));
    now.delayMs = 100;
    backend.replySequence("chat_getDNDSettings", {before, now});
    const qsizetype reads = backend.count("chat_getDNDSettings");
    fireAndForget(page->loadSettings(), QStringLiteral("first read"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_getDNDSettings") == reads + 1; }));
    fireAndForget(page->loadSettings(), QStringLiteral("second read"));
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoadingSettings.get(); }));
    EXPECT_FALSE(page->isDndEnabled.get());
    EXPECT_TRUE(testutil::waitForAnswers()); // the first answer lands
    EXPECT_FALSE(page->isDndEnabled.get());
    EXPECT_EQ(page->quietStart, QTime(22, 0));
    EXPECT_TRUE(page->selectedDays.get().isEmpty());
    EXPECT_FALSE(page->isLoadingSettings.get());
}

// Quiet hours answered after another school was chosen are the last school's: they are neither
// shown nor saved there (Save put them over the new school's own).
TEST_F(QuietHoursScreen, HoursAnsweredForTheSchoolLeftAreNeitherShownNorSaved) {
    backend.reply("chat_getDNDSettings",
                  ok({{"data", {{"id", 4}, {"dnd_start_time", "21:30"}, {"dnd_end_time", "06:15"}, {"enabled", true}, {"dnd_days", {1, 2}}}}}));
    backend.hold("chat_getDNDSettings"); // answered only after the switch, however slow the machine
    backend.reply("chat_updateDNDSettings", ok());
    signIn(QString::fromLatin1(kToken), "501");
    auto *page = openRoute<DNDSettingsPage>("/settings/dnd");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.last("chat_getDNDSettings").has_value(); }));
    signIn(QString::fromLatin1(kToken), "502");
    backend.release("chat_getDNDSettings");
    settle();
    EXPECT_FALSE(page->isLoadingSettings.get());
    EXPECT_FALSE(page->isDndEnabled.get());
    EXPECT_NE(page->quietStart, std::optional<QTime>(QTime(21, 30)));
    ASSERT_TRUE(page->findChild<QWidget *>("dndLoadFailed"));
    EXPECT_TRUE(page->findChild<QWidget *>("dndLoadFailed")->isVisible());
    await(page->saveSettings());
    EXPECT_TRUE(backend.requests("chat_updateDNDSettings").isEmpty());
}

// Every text on the quiet hours page reads at 4.5:1 or better on what lies behind it, with quiet
// hours off and on (the switch's subtitle and the days' note show only then).
TEST_F(QuietHoursScreen, ItsTextsReadWell) {
    backend.reply("chat_getDNDSettings",
                  ok({{"data", {{"id", 1}, {"user_id", 1001}, {"school_id", 501}, {"dnd_start_time", "21:30"}, {"enabled", 1}, {"dnd_days", {1, 2}}}}}));
    auto *page = openRoute<DNDSettingsPage>("/settings/dnd");
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoadingSettings.get(); }));
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        page->setEnabled(on);
        settle();
        EXPECT_EQ(testutil::faintTexts(page).join("\n").toStdString(), "");
    }
}

// Quiet hours are turned on and off with a switch at the right of the row titled "Enable Do Not
// Disturb", its subtitle under the title; the switch follows each press and the stored value.
TEST_F(QuietHoursScreen, TheEnableRowIsASwitch) {
    backend.reply("chat_getDNDSettings",
                  ok({{"data", {{"id", 1}, {"user_id", 1001}, {"school_id", 501}, {"dnd_start_time", "22:00"}, {"dnd_end_time", "07:00"},
                                {"enabled", 1}}}}));
    backend.reply("chat_updateDNDSettings", ok({}));
    auto *page = openRoute<DNDSettingsPage>("/settings/dnd");
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoadingSettings.get(); }));
    settle();
    auto *toggle = page->findChild<KSwitch *>();
    ASSERT_TRUE(toggle);
    EXPECT_FALSE(page->findChild<QCheckBox *>()) << "no check box in its place";
    EXPECT_EQ(toggle->knob()->objectName(), "dndSwitch");
    EXPECT_EQ(toggle->knob()->accessibleName(), "Enable Do Not Disturb");
    EXPECT_TRUE(toggle->shown());
    auto *title = page->findChild<QLabel *>("dndTitle");
    auto *subtitle = page->findChild<QLabel *>("dndSubtitle");
    ASSERT_TRUE(title && subtitle);
    EXPECT_EQ(title->text(), "Enable Do Not Disturb");
    EXPECT_EQ(subtitle->text(), "Notifications muted during set hours");
    const auto left = [&](QWidget *w) { return w->mapTo(page, QPoint(0, 0)); };
    EXPECT_LT(left(title).y(), left(subtitle).y());
    EXPECT_GT(left(toggle).x(), left(title).x() + title->width() - 1) << "the switch at the right of the texts";

    backend.reply("chat_getDNDSettings",
                  ok({{"data", {{"id", 1}, {"user_id", 1001}, {"school_id", 501}, {"dnd_start_time", "22:00"}, {"dnd_end_time", "07:00"},
                                {"enabled", 0}}}})); // read back after the save
    toggle->knob()->click(); // off: stored at once
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_updateDNDSettings") == 1; }));
    EXPECT_FALSE(page->isDndEnabled.get());
    EXPECT_FALSE(toggle->shown());
    EXPECT_EQ(subtitle->text(), "Receive all notifications");
    EXPECT_TRUE(testutil::waitForAnswers());
    settle();
    toggle->knob()->click(); // on: shows the times, stores nothing yet
    EXPECT_TRUE(page->isDndEnabled.get());
    EXPECT_TRUE(toggle->shown());
    EXPECT_TRUE(toggle->knob()->isChecked());
    EXPECT_EQ(backend.count("chat_updateDNDSettings"), 1);
}

// The day chips have round ends, chosen or not: the corner of a chip's box is outside its border,
// and the middle of its top edge is on it.
TEST_F(QuietHoursScreen, TheDayChipsAreRound) {
    backend.reply("chat_getDNDSettings",
                  ok({{"data", {{"id", 1}, {"user_id", 1001}, {"school_id", 501}, {"dnd_start_time", "22:00"}, {"dnd_end_time", "07:00"},
                                {"enabled", 1}, {"dnd_days", "[1]"}}}}));
    auto *page = openRoute<DNDSettingsPage>("/settings/dnd");
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoadingSettings.get(); }));
    settle();
    for (int day : {0, 1}) {
        SCOPED_TRACE(day);
        auto *chip = page->findChild<QPushButton *>("day_" + QString::number(day));
        ASSERT_TRUE(chip && chip->isVisible());
        const QImage image = chip->grab().toImage();
        const qreal dpr = image.devicePixelRatio();
        const QColor border(0xBD, 0xBD, 0xBD), chosen(0x32, 0x79, 0xB6);
        const QColor edge = day == 1 && chip->isChecked() ? chosen : border;
        const auto near = [](QColor a, QColor b) {
            return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) < 60;
        };
        EXPECT_TRUE(near(image.pixelColor(int(image.width() / 2), 0), edge)) << "the top edge is the border";
        for (QPoint corner : {QPoint(0, 0), QPoint(image.width() - 1, 0), QPoint(0, image.height() - 1)})
            EXPECT_FALSE(near(image.pixelColor(corner), edge))
                << "corner " << corner.x() << "," << corner.y() << " at " << dpr << " is outside the round end";
    }
}

// A backend that keeps the window in a time column hands it back with seconds: the page shows
// it and can save, rather than locking saving behind "Failed to load DND settings".
TEST_F(QuietHoursScreen, AWindowStoredWithSecondsLoadsAndSaves) {
    backend.reply("chat_getDNDSettings", ok({{"data",
                                              {{"id", 1},
                                               {"user_id", 1001},
                                               {"school_id", 501},
                                               {"dnd_start_time", "21:30:00"},
                                               {"dnd_end_time", "06:45:00"},
                                               {"enabled", 1}}}}));
    backend.reply("chat_updateDNDSettings", ok());
    auto *page = openRoute<DNDSettingsPage>("/settings/dnd");
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoadingSettings.get(); }));
    EXPECT_TRUE(page->canSave());
    EXPECT_EQ(page->quietStart, QTime(21, 30));
    EXPECT_EQ(page->quietEnd, QTime(6, 45));
    await(page->saveSettings());
    EXPECT_EQ(sent("chat_updateDNDSettings", "dnd_start_time"), "21:30");
    EXPECT_EQ(sent("chat_updateDNDSettings", "dnd_end_time"), "06:45");
    EXPECT_TRUE(toasted("Success: Do Not Disturb enabled"));
}

// A long room name or file name is cut with an ellipsis: the conversation still fits a window
// 800 wide, and both are read whole.
TEST_F(ChatViewScreen, LongNamesNeverWidenTheConversationPastTheWindow) {
    const QString roomName = QStringLiteral("Grade 10 Mathematics, Physical Sciences and Life Sciences Parents and Teachers 2026");
    const QString fileName = QStringLiteral("Grade 7 Mathematics Term 3 Assessment Memorandum Final Version corrected by the head of department.pdf");
    const ChatRoomModel r =
        ChatRoomModel::fromJson(Json{{"room_id", 12}, {"room_name", roomName}, {"room_type", "class"}, {"school_id", 501}});
    auto *page = openChat<ChatViewPage>([r] { return new ChatViewPage(r); });
    ASSERT_TRUE(page);
    page->attachFile(file(2000, fileName.toUtf8().constData()));
    settle();
    EXPECT_LE(page->minimumSizeHint().width(), 800);
    auto *title = page->findChild<QLabel *>("chatTitle");
    auto *name = page->findChild<QLabel *>("fileName");
    ASSERT_TRUE(title && name);
    EXPECT_EQ(title->accessibleName(), roomName);
    EXPECT_EQ(name->accessibleName(), fileName);
    EXPECT_EQ(page->findChild<QWidget *>("fileChip")->accessibleName(), "Attachment " + fileName);
    // Laid out 800 wide, the send button is still in the window and the names end in an ellipsis.
    const QSize before = page->size();
    page->resize(800, 600);
    settle();
    auto *send = page->findChild<QWidget *>("sendButton");
    ASSERT_TRUE(send);
    EXPECT_LE(send->mapTo(page, QPoint(send->width(), 0)).x(), 800);
    EXPECT_TRUE(name->text().endsWith(QChar(0x2026))) << name->text().toStdString();
    // Wide enough, the whole name shows.
    page->resize(2400, 600);
    settle();
    EXPECT_EQ(name->text(), fileName);
    page->resize(before);
}

// A held message of one long word under a long name no longer widens the held messages past an
// 800-wide window: the name is cut, the word broken over lines (read whole), and the moderator's
// Report button stays in sight.
TEST_F(ChatViewScreen, ALongHeldMessageKeepsItsDecisionsInTheWindow) {
    const QString name = QStringLiteral("Grade 12 Mathematics Literacy Extra Support Parent ") + QString(40, 'W');
    const QString word = QString(400, 'z') + QStringLiteral("🎉");
    backend.reply("chat_getPendingMessages",
                  ok({{"pending_messages", Json::array({{{"pending_id", 17}, {"sender_id", 3001}, {"sender_name", name},
                                                         {"message_text", word}}})}}));
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(true, true)); });
    ASSERT_TRUE(testutil::waitUntil([&] { return page->findChild<QWidget *>("reportButton") != nullptr; }));
    const QSize before = page->size();
    page->resize(800, 600);
    settle();
    auto *report = page->findChild<QWidget *>("reportButton");
    EXPECT_LE(report->mapTo(page, QPoint(report->width(), 0)).x(), 800);
    auto *text = page->findChild<QLabel *>("heldText");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->accessibleName(), word);
    EXPECT_EQ(QString(text->text()).remove(QChar(0x200B)), word);
    EXPECT_GT(text->height(), 2 * text->fontMetrics().height()); // over several lines
    EXPECT_EQ(page->findChild<QLabel *>("senderName")->accessibleName(), name);
    // Words of a usual length are shown as written.
    EXPECT_EQ(ChatUi::breakable("Please call me about the trip"), "Please call me about the trip");
    page->resize(before);
}

// The icons the chat screens name, by their published names: the send-to-device icon of the
// recipient bar, the pending-actions icon of the held messages and of the reports' Pending filter,
// the chat bubble of a held message's Private and of the quiet hours' second line, and the outlined
// pending icon of the queue's total.
TEST_F(ChatViewScreen, EachScreenShowsTheIconItNames) {
    const auto glyph = [](const char *name) { return MaterialIcons::glyph(MaterialIcons::byName(QString::fromLatin1(name))); };
    backend.reply("chat_getPendingMessages",
                  ok({{"pending_messages", Json::array({{{"pending_id", 17}, {"sender_id", 3001}, {"sender_name", "Pieter"},
                                                         {"message_text", "Hi"}}})}}));
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(true, true)); });
    ASSERT_TRUE(testutil::waitUntil([&] { return page->findChild<QWidget *>("privateButton") != nullptr; }));
    ASSERT_TRUE(page->findChild<QLabel *>("sendToIcon"));
    EXPECT_EQ(page->findChild<QLabel *>("sendToIcon")->text(), glyph("send_to_mobile"));
    ASSERT_TRUE(page->findChild<QLabel *>("pendingHeaderIcon"));
    EXPECT_EQ(page->findChild<QLabel *>("pendingHeaderIcon")->text(), glyph("pending_actions"));
    EXPECT_EQ(QString(QChar(page->findChild<KButton *>("privateButton")->options().icon)), glyph("chat_bubble"));

    ModerationQueuePage queue;
    backend.reply("chat_getPendingMessages", testutil::readFixture("chat/chat_pending_queue.json"));
    await(queue.handleRefresh());
    QWidget *total = queue.findChild<QWidget *>("statTotal");
    ASSERT_TRUE(total && total->findChild<QLabel *>("statIcon"));
    EXPECT_EQ(total->findChild<QLabel *>("statIcon")->text(), glyph("pending"));

    backend.reply("chat_getDNDSettings", ok({{"data", Json::object()}}));
    auto *dnd = openRoute<DNDSettingsPage>("/settings/dnd");
    ASSERT_TRUE(dnd);
    const QList<QLabel *> how = dnd->findChildren<QLabel *>("howIcon");
    ASSERT_EQ(how.size(), 4);
    EXPECT_EQ(how.at(1)->text(), glyph("chat_bubble"));

    setSchool("501", "1", "Admin");
    backend.reply("chat_getReports", ok({{"reports", Json::array()}}));
    auto *reports = openRoute<ReportsAdminPage>("/admin/reports");
    ASSERT_TRUE(reports);
    auto *pending = reports->findChild<QAbstractButton *>("filter_pending");
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->icon().pixmap(16).toImage(),
              MaterialIcons::icon(MaterialIcons::byName("pending_actions"), ChatUi::blue, 16).pixmap(16).toImage());
}

// A teacher's recipient bar: "All Class" while no learner is chosen, with "Select Learners"; with
// learners chosen the count " Selected" in bold blue on light blue, which its close icon empties.
// "Select Learners" is a text button at the right end of the recipient bar: it stood a third of
// the bar's width in from the end, its words in the middle of the share of room it took.
TEST_F(ChatViewScreen, SelectLearnersStandsAtTheRecipientBarsRightEnd) {
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(true, true)); });
    settle();
    auto *bar = page->findChild<QWidget *>("recipientSelector");
    auto *pick = page->findChild<QWidget *>("selectLearners");
    ASSERT_TRUE(bar && pick);
    EXPECT_EQ(pick->width(), pick->sizeHint().width());
    const int right = pick->mapTo(bar, QPoint(pick->width(), 0)).x();
    EXPECT_GE(right, bar->width() - 16) << "ends at " << right << " of " << bar->width();
}

// With no learners chosen the recipient bar's chip is a plain grey one: "All Class" in regular
// type on light grey, without a close icon. It read in bold white on a dark grey pill.
TEST_F(ChatViewScreen, TheRecipientBarsAllClassChipIsPlainGrey) {
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(true, true)); });
    auto *chip = qobject_cast<QLabel *>(page->findChild<QWidget *>("recipientChip"));
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->text(), "All Class");
    EXPECT_EQ(chip->font().weight(), QFont::Normal);
    const QImage shown = chip->grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(shown.width() / 2, 1)).name(), "#eeeeee") << "light grey behind it";
    for (QAbstractButton *b : page->findChildren<QAbstractButton *>())
        EXPECT_NE(b->accessibleName(), "Clear selected learners");
}

TEST_F(ChatViewScreen, TheRecipientBarShowsTheChosenLearnersInBlueOnLightBlue) {
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(true, true)); });
    auto chip = [&] { return page->findChild<QWidget *>("recipientChip"); };
    ASSERT_TRUE(chip());
    EXPECT_EQ(chip()->accessibleName(), "All Class");
    EXPECT_TRUE(page->findChild<QWidget *>("selectLearners"));
    chat->selectedRecipients.set({3001, 3002});
    settle();
    auto *chosen = qobject_cast<QLabel *>(chip());
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->text(), "2 Selected");
    EXPECT_EQ(chosen->palette().color(QPalette::WindowText), ChatUi::blue);
    EXPECT_EQ(chosen->font().weight(), QFont::Bold);
    const QImage shown = chosen->grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(shown.width() / 2, 1)).name(), "#e3f2fd") << "light blue behind it";
    EXPECT_FALSE(page->findChild<QWidget *>("selectLearners"));
    QAbstractButton *clear = nullptr;
    for (QAbstractButton *b : page->findChildren<QAbstractButton *>())
        if (b->accessibleName() == "Clear selected learners")
            clear = b;
    ASSERT_TRUE(clear);
    clear->click();
    settle();
    EXPECT_TRUE(chat->selectedRecipients.get().isEmpty());
    EXPECT_EQ(chip()->accessibleName(), "All Class");
}

// The report dialog of a held message: a red flag before the title "Report User", "This will:" in
// semi-bold over the three effects in plain type, then the reason field and the message.
TEST_F(ChatViewScreen, TheReportDialogIsTitledAfterARedFlag) {
    backend.reply("chat_getPendingMessages",
                  ok({{"pending_messages", Json::array({{{"pending_id", 17}, {"sender_id", 3001}, {"sender_name", "Pieter"},
                                                         {"message_text", "Hi"}}})}}));
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(true, true)); });
    ASSERT_TRUE(testutil::waitUntil([&] { return page->findChild<QWidget *>("reportButton") != nullptr; }));
    page->findChild<QAbstractButton *>("reportButton")->click();
    QWidget *dialog = overlay();
    ASSERT_TRUE(dialog);
    settle();
    auto *title = dialog->findChild<QLabel *>("dialogTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "Report User");
    auto *flag = dialog->findChild<QLabel *>("dialogTitleIcon");
    ASSERT_TRUE(flag);
    EXPECT_EQ(flag->text(), MaterialIcons::glyph(0xe153));
    EXPECT_EQ(flag->palette().color(QPalette::WindowText), ChatUi::red);
    EXPECT_LE(std::abs(flag->mapTo(dialog, flag->rect().center()).y() - title->mapTo(dialog, title->rect().center()).y()), 8)
        << "on the title's line";
    EXPECT_LT(flag->mapTo(dialog, QPoint(0, 0)).x(), title->mapTo(dialog, QPoint(0, 0)).x());
    auto *will = dialog->findChild<QLabel *>("reportWill");
    auto *effects = dialog->findChild<QLabel *>("reportEffects");
    ASSERT_TRUE(will && effects);
    EXPECT_EQ(will->text(), "This will:");
    EXPECT_EQ(will->font().weight(), QFont::DemiBold);
    EXPECT_EQ(effects->text(), "• Block this user from posting in this room\n• Notify school administration\n• Keep the message "
                               "hidden from class");
    EXPECT_EQ(effects->font().weight(), QFont::Normal);
    EXPECT_LT(will->mapTo(dialog, QPoint(0, 0)).y(), effects->mapTo(dialog, QPoint(0, 0)).y());
    // Dialogs without an icon keep their title alone.
    Navigator::instance().back();
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    page->findChild<QAbstractButton *>("allowButton")->click();
    ASSERT_TRUE(overlay());
    EXPECT_FALSE(overlay()->findChild<QLabel *>("dialogTitleIcon"));
    Navigator::instance().back();
}

// The dialogs that ask a moderator to allow or report a held message, or an administrator to
// resolve a report, show the whole message and reason in a window 800 wide: a long word (a pasted
// link) breaks over lines instead of running past the dialog's edge, cut off.
TEST_F(ChatViewScreen, DecisionDialogsShowLongWordsWhole) {
    const QString word = QStringLiteral("https://example.org/") + QString(300, 'a');
    backend.reply("chat_getPendingMessages",
                  ok({{"pending_messages", Json::array({{{"pending_id", 17}, {"sender_id", 3001}, {"sender_name", "Pieter"},
                                                         {"message_text", ("See " + word).toStdString()}}})}}));
    backend.reply("chat_getReports",
                  ok({{"reports", Json::array({{{"report_id", 5}, {"room_id", 12}, {"reported_user_id", 3005},
                                                {"reported_user_name", "Kevin"}, {"reported_by", 2001}, {"reported_by_name", "T"},
                                                {"school_id", 501}, {"report_reason", word.toStdString()}, {"status", "pending"}}})}}));
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(true, true)); });
    ASSERT_TRUE(testutil::waitUntil([&] { return page->findChild<QWidget *>("reportButton") != nullptr; }));
    const QSize before = page->window()->size();
    page->window()->resize(800, 600);
    settle();
    // Every label of the open dialog that holds the word fits its width, and holds it whole.
    const auto shownWhole = [&](const char *what) {
        QWidget *dialog = overlay();
        EXPECT_TRUE(dialog) << what;
        if (!dialog)
            return;
        settle();
        int holding = 0;
        for (QLabel *l : dialog->findChildren<QLabel *>()) {
            if (!ChatUi::withoutBreaks(l->text()).contains(word))
                continue;
            ++holding;
            EXPECT_LE(l->minimumSizeHint().width(), l->width()) << what;
            EXPECT_LE(l->mapTo(l->window(), QPoint(l->width(), 0)).x(), 800) << what;
        }
        EXPECT_GE(holding, 1) << what;
        Navigator::instance().back();
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    };
    page->findChild<QAbstractButton *>("allowButton")->click();
    shownWhole("allow");
    page->findChild<QAbstractButton *>("reportButton")->click();
    shownWhole("report");

    setSchool("501", "1", "Admin");
    auto *reports = openRoute<ReportsAdminPage>("/admin/reports");
    ASSERT_TRUE(reports);
    ASSERT_TRUE(testutil::waitUntil([&] { return reports->findChild<QAbstractButton *>("resolveButton") != nullptr; }));
    reports->findChild<QAbstractButton *>("resolveButton")->click();
    shownWhole("resolve");
    reports->window()->resize(before);
}

// Sent from the send button with the keyboard, the focus stays in the composer while the button
// gives way to the spinner and after: it no longer went on to the Back button, where the next
// press of Space closed the conversation.
TEST_F(ChatViewScreen, TheKeyboardStaysInTheComposerWhileAMessageIsSent) {
    setUser(QStringLiteral("3")); // a parent: nothing stands between the send button and Back
    backend.reply("chat_sendMessage", ok({{"message_id", 11}}));
    backend.delay("chat_sendMessage", 300);
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(false)); });
    ASSERT_TRUE(page);
    page->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page->window(), testutil::scaledWaitMs(5000)));
    page->findChild<QPlainTextEdit *>("messageInput")->setPlainText("Hello");
    auto *send = page->findChild<QWidget *>("sendButton");
    send->setFocus(Qt::TabFocusReason);
    QTest::keyClick(send, Qt::Key_Space);
    ASSERT_TRUE(chat->isSendingMessage.get());
    ASSERT_TRUE(page->window()->focusWidget());
    EXPECT_EQ(page->window()->focusWidget()->objectName(), "messageInput");
    ASSERT_TRUE(testutil::waitUntil([&] { return !chat->isSendingMessage.get(); }));
    settle();
    EXPECT_EQ(page->window()->focusWidget()->objectName(), "messageInput");
    EXPECT_EQ(backend.count("chat_sendMessage"), 1);
}

// A message still on its way from a room left holds only that room: the next room opened shows
// its own send button, not the spinner, and its own message shows the spinner until it is sent.
TEST_F(ChatViewScreen, AMessageOnItsWayFromARoomLeftDoesNotHoldTheNextRoom) {
    setUser(QStringLiteral("3"));
    backend.reply("chat_sendMessage", ok({{"message_id", 11}}));
    backend.delay("chat_sendMessage", 800);
    auto *first = openChat<ChatViewPage>([] { return new ChatViewPage(room(false)); });
    ASSERT_TRUE(first);
    first->findChild<QPlainTextEdit *>("messageInput")->setPlainText("Hello");
    qobject_cast<QAbstractButton *>(first->findChild<QWidget *>("sendButton"))->click();
    ASSERT_TRUE(chat->isSendingIn(12));
    Navigator::instance().back();
    auto *next = openChat<ChatViewPage>([] {
        ChatRoomModel other = room(false);
        other.roomId = 13;
        return new ChatViewPage(other);
    });
    ASSERT_TRUE(next);
    ASSERT_TRUE(chat->isSendingMessage.get()); // the first room's message is still going
    auto *send = next->findChild<QWidget *>("sendButton");
    EXPECT_TRUE(send->isVisible());
    backend.delay("chat_sendMessage", 300);
    next->findChild<QPlainTextEdit *>("messageInput")->setPlainText("Hi there");
    qobject_cast<QAbstractButton *>(send)->click();
    EXPECT_TRUE(chat->isSendingIn(13));
    EXPECT_FALSE(send->isVisible());
    ASSERT_TRUE(testutil::waitUntil([&] { return !chat->isSendingMessage.get(); }, testutil::scaledWaitMs(5000)));
    EXPECT_TRUE(chat->roomsSending.get().isEmpty());
    EXPECT_TRUE(send->isVisible());
}

// A held message decided with the keyboard: the focus stays in the section (its header) while the
// decision is out and after, and goes to the composer once nothing is held. It went on to the
// Back button, where the next Space closed the conversation.
TEST_F(ChatViewScreen, TheKeyboardStaysWithTheHeldMessagesAfterADecision) {
    const Json held = Json::array({{{"pending_id", 17}, {"sender_id", 3001}, {"sender_name", "Pieter"}, {"message_text", "Hi"}},
                                   {{"pending_id", 18}, {"sender_id", 3002}, {"sender_name", "Anna"}, {"message_text", "Hello"}}});
    backend.reply("chat_getPendingMessages", ok({{"pending_messages", held}}));
    backend.reply("chat_moderateMessage", ok());
    backend.delay("chat_moderateMessage", 200);
    auto *page = openChat<ChatViewPage>([] { return new ChatViewPage(room(true, true)); });
    ASSERT_TRUE(testutil::waitUntil([&] { return page->findChild<QWidget *>("reportButton") != nullptr; }));
    page->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page->window(), testutil::scaledWaitMs(5000)));
    const auto focusedName = [&] {
        QWidget *f = page->window()->focusWidget();
        return f ? f->objectName().toStdString() : std::string("none");
    };
    for (int left = 1; left >= 0; --left) {
        SCOPED_TRACE(left);
        QWidget *report = nullptr;
        for (QWidget *w : page->findChildren<QWidget *>("reportButton"))
            if (w->isVisibleTo(page))
                report = w;
        ASSERT_TRUE(report);
        report->setFocus(Qt::TabFocusReason);
        QTest::keyClick(report, Qt::Key_Space);
        ASSERT_TRUE(overlay());
        overlay()->findChild<QPlainTextEdit *>("reportReason")->setPlainText("Rude");
        press("confirmReport");
        ASSERT_TRUE(testutil::waitUntil([&] { return page->isProcessingModeration.get(); }));
        testutil::drainEvents(); // the write still out
        EXPECT_EQ(focusedName(), "pendingHeader");
        ASSERT_TRUE(testutil::waitUntil([&] { return page->pendingMessages.get().size() == left && !page->isProcessingModeration.get(); }));
        settle();
        EXPECT_EQ(focusedName(), left ? "pendingHeader" : "messageInput");
    }
}

// The rooms page still open once another school has been entered (a full switch, its steps run):
// the switch empties the rooms, and the page then said there were no chats and never read the new
// school's, also when its first read was still out then (dropped as the last school's). It reads
// them: school 501 has one room, school 502 two.
class ChatRoomsOverASchoolSwitch : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        Di::putPermanent<ChatController>();
        backend.reply("chat_getPendingMessages", ok({{"pending_messages", Json::array()}, {"room_stats", Json::array()}}));
    }
};

TEST_F(ChatRoomsOverASchoolSwitch, TheRoomsShownAreTheNextSchools) {
    using testutil::SchoolAnswers;
    testutil::followSelectedSchool();
    SchoolAnswers answers;
    answers.serve(backend, "chat_getRooms", [](int n) {
        return Json{{"rooms", SchoolAnswers::rows([n](int i) {
                         return Json{{"room_id", 10 * n + i}, {"room_name", "Room " + std::to_string(10 * n + i)}, {"room_type", "class"}};
                     })(n)}};
    }, true);
    testutil::expectPagesFollowASchoolSwitch(backend, answers, {
        {"chat rooms", "chat_getRooms", [] { return new ChatRoomsPage; },
         [](QWidget *p) { return QString::number(static_cast<ChatRoomsPage *>(p)->roomModel()->rowCount()) + " rooms"; }, "1 rooms",
         "2 rooms"},
    });
}
