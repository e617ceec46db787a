// The services that handle money, dates, counts and ids on whole odd replies: each action is
// answered, through the stand-in backend, with a good reply made odd as a whole (a list for a map
// and back, no body, a body that is not JSON or is cut short, a refusal that carries data, a
// success without data, ids twice, a text of a megabyte, 100,000 items, lists nested 10,000 deep,
// an error at status 200 and a 500 with a JSON body). Every call must end, without a crash; a
// reply that is no answer must be a failure (never a write said done, nor an empty list said
// loaded), and an item the reply sends twice is held once.
#include <gtest/gtest.h>

#include <QSet>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <string_view>

#include "chat/chat_test_world.h"
#include "controllers/chat/chat_controller.h"
#include "controllers/fee_collections/payments_register_controller.h"
#include "core/di.h"
#include "golden.h"
#include "reply_mutations.h"
#include "services/accounting/accounting_service.h"
#include "services/activities/activities_service.h"
#include "services/assessments/assessment_service.h"
#include "services/busmanagement/bus_tracking_service.h"
#include "services/channels/channel_services.h"
#include "services/chat/chat_dnd_service.h"
#include "services/chat/chat_service.h"
#include "services/dashboard/dashboard_service.h"
#include "services/fees/fees_service.h"
#include "services/home/attendance_service.h"
#include "services/identity/user_service.h"
#include "services/learners/class_service.h"
#include "services/learners/learner_service.h"
#include "services/marketplace/marketplace_admin_service.h"
#include "services/marks/marks_service.h"
#include "services/news/news_service.h"
#include "services/payments/payment_service.h"
#include "services/procurement/veziziz_service.h"
#include "services/resources/books_service.h"
#include "services/signout/alternate_pickup_service.h"
#include "services/signout/learner_signout_service.h"
#include "slow_build.h"
#include "turn_watch.h"
#include "utils/money/money.h"
#include "utils/type_util.h"

namespace whole_reply_test_detail {
// What a call came to, in the same terms for every service: whether it was taken as an answer,
// and the ids of the items it gave (a read) in their order.
struct Outcome {
    // False by default, so the catch blocks can return `Outcome{}` to mean a failure with no
    // items.
    bool ok = false;
    // Repeats are kept as they come. The test finds an item held twice by comparing the length of
    // this list with the size of a set made from it.
    QStringList ids;
};

// The test asks only whether a case is a Write, which picks the mutation's `write` expectation.
// List and Map both take the `read` one.
enum class Kind { List, Map, Write };

// Gives an item's id as text, so that an id sent as the number 501 can be compared with what a
// service's model gives through `QString::number`. A null key, an item that is not a map and a
// null id all come to a null string.
QString idOf(const Json &item, const char *key) {
    // The key is tested first because cases without an id key pass null here, and a null key must
    // not reach the field lookup.
    if (!key || !item.is_object())
        return QString();
    // The reference points into `item`, so it is turned into text before the function returns.
    const Json &v = TypeUtil::field(item, key);
    return v.is_null() ? QString() : TypeUtil::textForm(v);
}

// Gives one entry for each item, in the order of the list. An item without a readable id adds an
// empty text and is not skipped, so the length still tells how many items were read. Anything but
// an array gives an empty list.
QStringList idsOf(const Json &list, const char *key) {
    QStringList out;
    if (list.is_array())
        for (const Json &item : list)
            out << idOf(item, key);
    // Still empty when `list` was null or a map. For a read that succeeded, this is how "no items"
    // is told.
    return out;
}

// --- the calls ---

QCoro::Task<Outcome> feePayments() {
    // This service tells of a failure by throwing. The exception is turned into `ok` false here,
    // so that the test judges throwing services and those that return an optional by the same
    // rule.
    try {
        const Json list = co_await services::FeesService::instance().getPaymentHistory();
        // Reached when nothing was thrown. `ok` is true even for an empty list, and the checks on
        // the ids then decide whether that was allowed.
        co_return Outcome{true, idsOf(list, "payment_id")};
    } catch (const std::exception &) {
        co_return Outcome{};
    }
}

// A map read has no items, so its ids stay empty and `ok` alone carries the result. A call that
// returns without throwing still counts as a failure if what it gave is not an object.
QCoro::Task<Outcome> feeDashboard() {
    try {
        const Json stats = co_await services::FeesService::instance().getFeeDashboardStats();
        co_return Outcome{stats.is_object(), {}};
    } catch (const std::exception &) {
        co_return Outcome{};
    }
}

// A write whose returned value is dropped: coming back without an exception is what counts as
// done. The 15000 cents are the 150.00 that `goodApplyCredit` says was applied, for the same
// credit 4 and invoice 501.
QCoro::Task<Outcome> feeApplyCredit() {
    try {
        (void)co_await services::FeesService::instance().applyCredit(4, 501, std::nullopt, Money::fromCents(15000));
        co_return Outcome{true, {}};
    } catch (const std::exception &) {
        co_return Outcome{};
    }
}

QCoro::Task<Outcome> paymentInvoices() {
    const InvoicePageResult r = co_await PaymentService::getInvoices(31, 1, 77);
    // Success comes from the result's own flag and the invoices are listed whatever it says, so a
    // failed read that still holds invoices shows both facts.
    Outcome out{r.success, {}};
    for (const PaymentInvoiceModel &i : r.invoices)
        out.ids << (i.invoiceId ? QString::number(*i.invoiceId) : QString());
    co_return out;
}

// The result is tested as a whole before it is opened. No value means the read failed, while a
// value holding an empty list is a successful read of no rooms. The two must stay apart for the
// checks on empty replies.
QCoro::Task<Outcome> chatRooms() {
    const auto rooms = co_await ChatService::getRooms(1001, 501);
    Outcome out{bool(rooms), {}};
    // Guards the dereference, since opening an empty result is undefined behaviour.
    if (rooms)
        for (const ChatRoomModel &r : *rooms)
            out.ids << QString::number(r.roomId);
    co_return out;
}

QCoro::Task<Outcome> chatMessages() {
    const auto messages = co_await ChatService::getMessages(12, 1001);
    Outcome out{bool(messages), {}};
    if (messages)
        for (const ChatMessageModel &m : *messages)
            out.ids << QString::number(m.messageId);
    co_return out;
}

// The request is filled with the bare fields of a text message to room 12. The message counts as
// sent when the service hands back a reply, whatever that reply says inside.
QCoro::Task<Outcome> chatSend() {
    ChatSendRequest q;
    q.roomId = 12;
    q.senderId = 1001;
    q.senderType = QStringLiteral("teacher");
    q.messageText = QStringLiteral("Sports day moves to Friday");
    const ChatService::Sent sent = co_await ChatService::postMessage(q);
    co_return Outcome{bool(sent.reply), {}};
}

QCoro::Task<Outcome> criteria() {
    const auto rows = co_await MarksService::fetchSubjectCriteria(QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("1"),
                                                                  QStringLiteral("2027"));
    Outcome out{bool(rows), {}};
    // Criteria may come without an id. Those add an empty text, so they still count as items and
    // two of them would count as a repeat.
    if (rows)
        for (const SubjectCriterionModel &c : *rows)
            out.ids << (c.id ? QString::number(*c.id) : QString());
    co_return out;
}

QCoro::Task<Outcome> marksSave() {
    // The marks go in as JSON text already written out, not as a Json value.
    const MarksService::MarksSave save = co_await MarksService::saveMarks(QStringLiteral("[{\"LID\":\"7003\",\"Mark\":\"14\"}]"),
                                                                          QStringLiteral("1002"));
    co_return Outcome{save.outcome.ok, {}};
}

QCoro::Task<Outcome> attendance() {
    const AttendanceService::Load load = co_await AttendanceService::fetchLearnerAttendance(7003, QStringLiteral("502"));
    // Attendance rows carry no id key, so date and period joined by a space stand for one, such as
    // a date followed by "1". As the case has no `id`, these texts serve only to show whether any
    // record was read.
    Outcome out{load.ok, {}};
    for (const AttendanceRecord &a : load.records)
        out.ids << a.date + QLatin1Char(' ') + a.period;
    co_return out;
}

QCoro::Task<Outcome> busTrips() {
    const auto trips = co_await BusTrackingService::getCurrentTrips(502);
    Outcome out{bool(trips), {}};
    if (trips)
        for (const BusTripModel &t : *trips)
            out.ids << QString::number(t.id);
    co_return out;
}

QCoro::Task<Outcome> productCreate() {
    // The price is sent as text and the stock as a number. The value is then moved into the call,
    // so `product` must not be used after it.
    Json product{{"name", "Sports day ticket"}, {"price", "50.00"}, {"stock_quantity", 200}, {"SID", "502"}};
    const MarketplaceAdminService::ProductOutcome r = co_await MarketplaceAdminService::createProduct(std::move(product));
    co_return Outcome{r.ok, {}};
}

// The records of the other areas, read as their pages read them.
template <class T, class IdOf>
Outcome listed(const std::optional<QList<T>> &list, IdOf idOf) {
    // Shared by the reads that return an optional list. No value is a failure, and an empty list
    // is a success without ids. `idOf` says which field of the model stands for the item, and may
    // return an empty text when the model has none.
    Outcome out{bool(list), {}};
    if (list)
        for (const T &item : *list)
            out.ids << idOf(item);
    return out;
}

QCoro::Task<Outcome> accounts() {
    try {
        const Json list = co_await AccountingService::instance().getChartOfAccounts();
        co_return Outcome{true, idsOf(list, "id")};
    } catch (const std::exception &) {
        co_return Outcome{};
    }
}

// As with the other services that throw, the call returning at all is the success. The `lines`
// field is the text "[]", not an empty Json array.
QCoro::Task<Outcome> journalCreate() {
    try {
        Json fields{{"entry_date", "2026-03-02"}, {"description", "Bus hire"}, {"lines", "[]"}};
        (void)co_await AccountingService::instance().createJournalEntry(std::move(fields));
        co_return Outcome{true, {}};
    } catch (const std::exception &) {
        co_return Outcome{};
    }
}

QCoro::Task<Outcome> activities() {
    Json params{{"SID", "501"}};
    const auto list = co_await ActivitiesService::fetchActivities(std::move(params));
    co_return listed(list, [](const ActivitiesModel &a) { return a.actId; });
}

QCoro::Task<Outcome> activityAdd() {
    Json params{{"eventName", "Sports day"}, {"date_start", "2026-03-06 08:00"}, {"date_end", "2026-03-06 14:00"}};
    co_return Outcome{co_await ActivitiesService::addActivity(std::move(params)), {}};
}

QCoro::Task<Outcome> assessments() {
    const auto list = co_await AssessmentService::fetchAssessments(std::nullopt, std::nullopt, std::nullopt);
    // The id is optional in this model, so it is tested before it is opened. An assessment without
    // one gives an empty text instead of undefined behaviour.
    co_return listed(list, [](const Assessment &a) { return a.id ? QString::number(*a.id) : QString(); });
}

QCoro::Task<Outcome> assessmentMarksSave() {
    const AssessmentService::Written w = co_await AssessmentService::saveMarksOutcome(55, QStringLiteral("Neat work"), {}, false);
    // Done means that a reply came back. The object itself is always returned, so its `reply` has
    // to be looked at.
    co_return Outcome{bool(w.reply), {}};
}

QCoro::Task<Outcome> classLearners() {
    const auto list = co_await ClassService::fetchChildrenPerClass(QStringLiteral("411"), 0, QStringLiteral(""));
    co_return listed(list, [](const LearnersModal &l) { return l.id; });
}

QCoro::Task<Outcome> merits() {
    const auto list = co_await ClassService::fetchDiscipline(true, QStringLiteral(""), QStringLiteral(""));
    co_return listed(list, [](const DisciplineModel &d) { return d.id; });
}

QCoro::Task<Outcome> meritAward() {
    DisciplineAward award;
    award.classId = QStringLiteral("411");
    award.teacherId = QStringLiteral("3001");
    award.disciplineId = QStringLiteral("8");
    award.isMerit = true;
    // The service answers with a word, and only the exact text "success" counts as done. Any other
    // word, the empty one included, is a failure.
    const QString how = co_await ClassService::processSingleDemerit(QStringLiteral("7003"), award);
    co_return Outcome{how == QLatin1String("success"), {}};
}

QCoro::Task<Outcome> learnerNotes() {
    const auto list = co_await LearnerService::fetchLearnerNotesModel(QStringLiteral("7003"), QStringLiteral("411"),
                                                                      QStringLiteral("3001"), std::nullopt);
    co_return listed(list, [](const LearnerNotesModel &n) { return n.id; });
}

QCoro::Task<Outcome> learnerClasses() {
    const auto list = co_await LearnerService::loadLearnerClasses(QStringLiteral("7003"), QStringLiteral("501"));
    co_return listed(list, [](const LearnerClassModel &c) { return QString::number(c.classId); });
}

QCoro::Task<Outcome> studentStats() {
    try {
        const Json stats = co_await DashboardService::getStudentStats();
        // An empty object is turned down as well as a value that is not a map, so statistics
        // without a single figure do not count as loaded.
        co_return Outcome{stats.is_object() && !stats.empty(), {}};
    } catch (const std::exception &) {
        co_return Outcome{};
    }
}

QCoro::Task<Outcome> news() {
    const auto list = co_await NewsService::fetchNews(QStringLiteral("501"), QStringLiteral("3"), std::nullopt, false);
    co_return listed(list, [](const NewsModel &n) { return n.id; });
}

QCoro::Task<Outcome> newsDelete() {
    const NewsWrite w = co_await NewsService::deleteNews(QStringLiteral("41"));
    co_return Outcome{w.ok, {}};
}

QCoro::Task<Outcome> adminPanel() {
    const auto details = co_await VezizizService::fetchAdminPanelDetails();
    co_return Outcome{bool(details), {}};
}

QCoro::Task<Outcome> books() {
    const auto list = co_await BooksService::fetchSpecificUserBooksAsync(20, 0, QStringLiteral("7003"));
    co_return listed(list, [](const BooksModel &b) { return b.ISBN; });
}

QCoro::Task<Outcome> callToGate() {
    const LearnerSignoutService::CallOutcome call = co_await LearnerSignoutService::parentCallLearner(QStringLiteral("7003"), 2001, 501);
    co_return Outcome{call.called, {}};
}

QCoro::Task<Outcome> alternatePickup() {
    AlternatePickupRequest q;
    q.learnerId = QStringLiteral("7003");
    q.parentId = QStringLiteral("2001");
    q.fullName = QStringLiteral("Naledi Steyn");
    q.idNumber = QStringLiteral("8001015009087");
    q.expires = QDate(2026, 3, 3);
    const AlternatePickupOutcome r = co_await AlternatePickupService::createAuthorization(q);
    co_return Outcome{r.success, {}};
}

QCoro::Task<Outcome> signInCall() {
    try {
        Json params{{"Email", "t@sample.school"}, {"Password", "sample"}};
        const auto user = co_await UserService::loginUser(std::move(params));
        // Both parts are needed: a user must have been returned, and that user must hold a valid
        // id. The pointer-like result is tested first, so that `hasValidId` is not called on
        // nothing.
        co_return Outcome{user && user->hasValidId(), {}};
    } catch (const std::exception &) {
        co_return Outcome{};
    }
}

QCoro::Task<Outcome> roleRequests() {
    Json params{{"SID", "501"}, {"UID", "1001"}, {"Role", "1"}, {"pageIndex", "0"}, {"pageSize", "20"}, {"search", ""}};
    const auto list = co_await UserService::requestRoleExisting(std::move(params));
    co_return listed(list, [](const RolesModel &r) { return r.uPermissionID; });
}

QCoro::Task<Outcome> roleGrant() {
    const ChannelServices::Grant g = co_await ChannelServices::addSpecialPerm(QStringLiteral("12,14"), QStringLiteral("501"),
                                                                              QStringLiteral("1002"));
    // The service returns one of several named results. Here, as in the calls below that compare
    // with one enum value, just the one that means done gives `ok` true, and any other result is a
    // failure.
    co_return Outcome{g == ChannelServices::Grant::Saved, {}};
}

QCoro::Task<Outcome> schools() {
    const auto list = co_await ChannelServices::fetchChannels(QStringLiteral("1001"));
    co_return listed(list, [](const ChannelsModel &c) { return c.ChannelID; });
}

QCoro::Task<Outcome> menus() {
    const auto list = co_await ChannelServices::fetchMenus(QStringLiteral("501"), QStringLiteral("2"), QStringLiteral("1001"));
    co_return listed(list, [](const MenuModel &m) { return m.ID; });
}

QCoro::Task<Outcome> schoolJoin() {
    const ChannelServices::JoinSent j = co_await ChannelServices::addChannel(QStringLiteral("1001"), QStringLiteral("504"));
    co_return Outcome{j == ChannelServices::JoinSent::Joined, {}};
}

QCoro::Task<Outcome> schoolCreate() {
    Json params{{"OrgName", "Sample College"}, {"ContactPerson", "Thandi Mokoena"}, {"Email", "office@college.sample"}};
    const ChannelCreation c = co_await ChannelServices::createChannel(std::move(params));
    co_return Outcome{c.created, {}};
}

QCoro::Task<Outcome> schoolLeave() {
    const ChannelLeave l = co_await ChannelServices::unfollowChannel(QStringLiteral("504"), QStringLiteral("1001"));
    co_return Outcome{l.left, {}};
}

QCoro::Task<Outcome> codeSend() {
    // `RID` is a number here while other ids in these calls are texts, so the parameters mix both
    // JSON types.
    Json params{{"Email", "t@sample.school"}, {"RID", 2}};
    const ChannelServices::CodeSend s = co_await ChannelServices::linkAccSend(std::move(params));
    co_return Outcome{s == ChannelServices::CodeSend::Sent, {}};
}

QCoro::Task<Outcome> codeVerify() {
    Json params{{"Email", "t@sample.school"}, {"Code", "123456"}, {"RID", 2}, {"UID", "1001"}};
    const ChannelServices::LinkVerify v = co_await ChannelServices::linkAccVerify(std::move(params));
    co_return Outcome{v == ChannelServices::LinkVerify::Verified, {}};
}

QCoro::Task<Outcome> teacherAdd() {
    Json params{{"Name", "Nomsa"}, {"Surname", "Khumalo"}, {"Email", "nomsa@sample.school"}, {"SID", "501"}};
    const ChannelServices::TeacherSave s = co_await ChannelServices::createTeachersChannels(std::move(params));
    co_return Outcome{s == ChannelServices::TeacherSave::Saved, {}};
}

QCoro::Task<Outcome> roleAsk() {
    Json params{{"SID", "501"}, {"Role", "2"}, {"UID", "1001"}};
    const UserService::RoleRequestSent s = co_await UserService::requestRole(std::move(params));
    co_return Outcome{s == UserService::RoleRequestSent::Sent, {}};
}

QCoro::Task<Outcome> cptdNotify() {
    Json params{{"SID", "501"}, {"cptdID", "7"}};
    co_return Outcome{co_await UserService::cptdReNotify(std::move(params)), {}};
}

QCoro::Task<Outcome> userUpdate() {
    Json params{{"ID", "1002"}, {"Name", "Sipho"}, {"Surname", "Dlamini"}, {"SID", "501"}};
    const UserService::UserSaved s = co_await UserService::updateUserService(std::move(params));
    co_return Outcome{s == UserService::UserSaved::Yes, {}};
}

// The service's own yes or no is passed straight through as `ok`. Message 9001 is the id that
// `goodSend` gives.
QCoro::Task<Outcome> messageReport() { co_return Outcome{co_await ChatService::reportMessage(9001, 1001), {}}; }

QCoro::Task<Outcome> messageModerate() {
    co_return Outcome{co_await ChatService::moderateMessage(true, 9001, 1001, std::nullopt), {}};
}

QCoro::Task<Outcome> quietHours() {
    // The days are held in a named optional first and then moved into the call, after which `days`
    // must not be read.
    std::optional<QList<int>> days = QList<int>({1, 2, 3});
    const bool saved = co_await ChatDNDService::updateDNDSettings(1001, 501, QStringLiteral("21:00"), QStringLiteral("06:00"), true,
                                                                  std::move(days));
    co_return Outcome{saved, {}};
}

QCoro::Task<Outcome> classRename() {
    co_return Outcome{co_await ClassService::renameClass(QStringLiteral("411"), QStringLiteral("Grade 4B"), QStringLiteral("3001"),
                                                         QStringLiteral("1")),
                      {}};
}

QCoro::Task<Outcome> learnerToClass() {
    // `Toelatingsnommers` takes two learners in one text, parted by a comma, where the removal
    // below takes a single one under a different key.
    Json params{{"Toelatingsnommers", "7003,7004"}, {"KlasID", "411"}};
    co_return Outcome{co_await ClassService::addLearnerToClass(std::move(params)), {}};
}

QCoro::Task<Outcome> learnerFromClass() {
    Json params{{"Toelatingsnommer", "7003"}, {"KlasID", "411"}};
    co_return Outcome{co_await ClassService::deleteLearnerFromClass(std::move(params)), {}};
}

QCoro::Task<Outcome> learnerUpdate() {
    Json params{{"ID", "7003"}, {"Naam", "Zoe"}, {"Van", "Steyn"}};
    co_return Outcome{co_await LearnerService::updateLearner(std::move(params)), {}};
}

QCoro::Task<Outcome> noteUpdate() {
    Json params{{"ID", "88"}, {"Note", "Homework done"}};
    co_return Outcome{co_await LearnerService::updateLearnerNotesModel(std::move(params)), {}};
}

QCoro::Task<Outcome> attendanceAdd() {
    Json params{{"uniqueID", "7003"}, {"aID", "12"}};
    co_return Outcome{co_await ActivitiesService::addAttendance(std::move(params)), {}};
}

QCoro::Task<Outcome> taskComplete() {
    co_return Outcome{co_await ActivitiesService::completeActivityTask(QStringLiteral("31"), QStringLiteral("1")), {}};
}

QCoro::Task<Outcome> activityUpdate() {
    Json params{{"aID", "12"}, {"eventName", "Sports day"}, {"date_start", "2026-03-06 08:00"}, {"date_end", "2026-03-06 14:00"}};
    co_return Outcome{co_await ActivitiesService::updateActivity(std::move(params)), {}};
}

// The controllers that show them: each call is made by a controller just made, which says
// whether its list was read.
QCoro::Task<Outcome> registerPayments() {
    // A new controller for each call holds nothing from the good reply, so payments read earlier
    // cannot be mistaken for payments read from the odd one. It lives in the coroutine until the
    // outcome has been built.
    PaymentsRegisterController register_;
    co_await register_.loadPayments();
    // `loadPayments` gives no result here. The controller's own unread flag is what tells a failed
    // load from a register that is truly empty.
    Outcome out{!register_.paymentsUnread(), {}};
    for (const FeePayment &p : register_.payments())
        out.ids << QString::number(p.paymentId);
    co_return out;
}

// Takes the registered chat controller away and registers a new one, so the rooms and messages of
// the good reply are gone before the odd one is read. A reference from an earlier call must not be
// used after this, because its controller has been removed.
ChatController &freshChat() {
    Di::remove<ChatController>();
    return Di::putPermanent<ChatController>();
}

QCoro::Task<Outcome> chatControllerRooms() {
    ChatController &chat = freshChat();
    co_await chat.refreshRooms();
    // The outcome is read from the controller registered after the wait, not through the reference
    // taken before it.
    ChatController &now = ChatController::to();
    Outcome out{!now.gRoomsLoadFailed.get(), {}};
    for (const ChatRoomModel &r : now.gChatRooms.get())
        out.ids << QString::number(r.roomId);
    co_return out;
}

QCoro::Task<Outcome> chatControllerMessages() {
    ChatController &chat = freshChat();
    // The room is built from JSON directly, so no room list has to be loaded first and the
    // messages reply stays the one thing under test. Its id, 12, is also the first that
    // `goodRooms` gives out.
    Json room{{"room_id", 12}, {"room_name", "Grade 4A"}, {"room_type", "class"}, {"school_id", 501}};
    co_await chat.openRoom(ChatRoomModel::fromJson(room));
    ChatController &now = ChatController::to();
    // Stopped before the outcome is read, so that no poll started by the open room asks the
    // backend again while the test goes on to measure or check.
    now.stopPolling();
    Outcome out{!now.messagesLoadFailed.get(), {}};
    for (const ChatMessageModel &m : now.messages.get())
        out.ids << QString::number(m.messageId);
    co_return out;
}

// --- the good replies ---

Json fixture(const char *file) { return testutil::withSampleDates(testutil::readFixture(QString::fromLatin1(file))); }

// Copies at most `n` items from the list at the JSON pointer `at`; a shorter list gives what it
// has. A pointer that is not in the fixture throws, so a renamed part of the file shows up at
// once.
Json sampleList(const char *file, const char *at, int n) {
    const Json all = fixture(file).at(Json::json_pointer(at));
    // Made an array from the start, so a list without items comes out as [] and not as null.
    Json out = Json::array();
    for (int i = 0; i < n && i < int(all.size()); ++i)
        out.push_back(all[size_t(i)]);
    return out;
}

// Every item of the list at `at` with an id of its own (the recorded replies test the ids' odd forms
// elsewhere; here a whole reply is made odd).
Json withIds(Json reply, const char *at, const char *key, int first) {
    // The ids run on from `first` in list order and replace any the item already has: three items
    // with `first` 301 become 301, 302 and 303. Unique ids are what give the checks for repeats
    // their meaning.
    for (Json &item : reply[Json::json_pointer(at)])
        item[key] = first++;
    return reply;
}

// The pointer and the key here must match the `list` and `id` of the cases that use this reply.
// The test reads the expected ids back through those two.
Json goodFeePayments() { return withIds(fixture("fees/fee_payments.json"), "/data", "payment_id", 301); }
Json goodFeeDashboard() {
    // The figures agree with each other: 48250.00 less 31200.50 leaves 17049.50, and 31200.50 of
    // 48250.00 is 64.7 percent. Amounts are texts, while the count and the rate are numbers.
    return Json{{"success", true},
                {"data", {{"total_invoiced", "48250.00"}, {"total_collected", "31200.50"}, {"total_outstanding", "17049.50"},
                          {"overdue_count", 7}, {"collection_rate", 64.7}}}};
}
Json goodApplyCredit() {
    return Json{{"success", true}, {"data", {{"credit_id", 4}, {"invoice_id", 501}, {"applied", "150.00"}, {"remaining", "0.00"}}}};
}
Json goodInvoices() {
    return withIds(fixture("payments/get_invoices.json"), "/data/invoices", "invoice_id", 501);
}
Json goodRooms() { return withIds(fixture("chat/chat_getRooms.json"), "/rooms", "room_id", 12); }
Json goodMessages() { return withIds(fixture("chat/chat_getMessages.json"), "/messages", "message_id", 7001); }
Json goodSend() { return Json{{"success", true}, {"message_id", 9001}, {"moderation_status", "approved"}}; }
Json goodCriteria() {
    // The sample file keeps its criteria under another key, so up to three are lifted out and put
    // under `data`. They are then numbered from 301.
    return withIds(Json{{"success", true}, {"data", sampleList("sample_school/marks/marks.json", "/criteria", 3)}}, "/data", "id", 301);
}
Json goodMarksSave() { return Json{{"success", true}, {"message", "Marks saved"}}; }
Json goodAttendance() {
    Json rows = Json::array();
    // Gives the dates 2026-11-02, 03 and 04. The single digit after the "0" holds only while `i +
    // 2` is below 10. The middle row differs from the others, with status 1 and a reason.
    for (int i = 0; i < 3; ++i)
        rows.push_back(Json{{"Date", "2026-11-0" + std::to_string(i + 2)}, {"SourceTable", "activities"}, {"Status", i == 1 ? 1 : 0},
                            {"Reason", i == 1 ? "Flu" : ""}, {"Periode", "1"}, {"Day", "Monday"}, {"Name", "Aiden"},
                            {"Surname", "Molefe"}});
    return Json{{"success", true}, {"data", rows}};
}
Json goodTrips() {
    return withIds(Json{{"success", true}, {"data", sampleList("sample_school/home/panels.json", "/trips", 2)}}, "/data", "id", 901);
}
Json goodProduct() { return Json{{"success", true}, {"data", {{"product_id", 12}}}}; }

// The envelope that most good replies share. A reply with a `data` key also steers the mutations,
// which change what is under `data` and leave `success` as it is.
Json okData(Json data) { return Json{{"success", true}, {"data", std::move(data)}}; }
// Builds a list from a row maker called with 0 to n - 1. The maker is a plain function pointer, so
// a lambda passed here cannot capture anything; whatever varies must come from the index.
Json rows(int n, Json (*row)(int)) {
    Json out = Json::array();
    for (int i = 0; i < n; ++i)
        out.push_back(row(i));
    return out;
}
Json goodAccounts() {
    return okData(rows(3, [](int i) {
        return Json{{"id", 10 + i}, {"account_code", std::to_string(1000 + i)}, {"account_name", "Bank " + std::to_string(i)},
                    {"account_type", "asset"}, {"balance", "1250.00"}};
    }));
}
Json goodJournal() { return okData(Json{{"journal_entry_id", 77}, {"status", "draft"}}); }
// The id is a text here, "301" to "303", not a number as in the lists numbered by `withIds`.
Json goodActivities() {
    return okData(rows(3, [](int i) {
        return Json{{"act_id", std::to_string(301 + i)}, {"name", "Chess club"}, {"date_start", "2026-03-04 14:00:00"},
                    {"date_end", "2026-03-04 15:00:00"}, {"place", "Hall"}, {"total", "12"}, {"status", "1"}};
    }));
}
// The reply of many writes: a success flag and a text, with no `data`. Mutations that look for
// `data` therefore act on the whole reply or add a key of their own.
Json goodDesc() { return Json{{"success", true}, {"desc", "Saved"}}; }
Json goodAssessments() { return withIds(fixture("assessments/getAssessments.json"), "/data", "ID", 12); }
Json goodAssessmentMarks() { return okData(Json{{"AssessmentLearnerID", 55}, {"TotalScore", 14}, {"Percentage", 70}}); }
// A named function and not a lambda, but it serves `rows` in the same way. Row 0 has the ID
// "7003", the UID "4003" and the number "A7003", and the index moves all three on together.
Json learnerRow(int i) {
    return Json{{"ID", std::to_string(7003 + i)}, {"UID", std::to_string(4003 + i)}, {"Name", "Zoe"}, {"Surname", "Steyn"},
                {"Toelatingsnommer", "A" + std::to_string(7003 + i)}, {"Graad", "4"}};
}
Json goodLearners() { return okData(rows(3, learnerRow)); }
Json goodMerits() {
    return okData(rows(3, [](int i) {
        return Json{{"ID", std::to_string(8 + i)}, {"School", "501"}, {"Beskrywing", "Helpful"}, {"Punte", "1"}, {"Positive", "1"}};
    }));
}
Json goodNotes() {
    return okData(rows(3, [](int i) {
        return Json{{"id", std::to_string(61 + i)}, {"title", "Reading"}, {"description", "Chapter 3"},
                    {"due_date", "2026-03-0" + std::to_string(3 + i)}};
    }));
}
Json goodLearnerClasses() {
    // This list stands under `classes` and not under `data`, so the case names "/classes" as its
    // pointer.
    return Json{{"success", true}, {"classes", rows(3, [](int i) {
                     return Json{{"class_id", 411 + i}, {"class_name", "Grade 4A"}, {"grade", "4"}, {"teacher_id", 3001}};
                 })}};
}
Json goodStudentStats() {
    return okData(Json{{"total_learners", 420}, {"male", 201}, {"female", 219}, {"new_this_term", 12}});
}
Json goodNews() { return withIds(fixture("news/getNewsV5.json"), "/data", "id", 41); }
Json goodAdminPanel() { return okData(Json{{"SID", "501"}, {"SchoolName", "Sample Primary"}, {"procurement", "1"}}); }
Json goodBooks() {
    return okData(rows(3, [](int i) {
        return Json{{"Bname", "Platinum Maths"}, {"Department", "Mathematics"}, {"Grade", "4"},
                    {"ISBN", "97806360" + std::to_string(1000 + i)}};
    }));
}
Json goodCall() { return Json{{"success", true}, {"desc", "Learner called"}}; }
Json goodPickup() { return okData(Json{{"auth_id", 88}, {"message", "Authorization created"}}); }
// The text ID "1001" is what lets the returned user pass the `hasValidId` test in `signInCall`.
Json goodLogin() {
    return okData(Json{{"ID", "1001"}, {"Name", "Thandi"}, {"Surname", "Mokoena"}, {"Email", "t@sample.school"},
                       {"token", "tok-1001"}, {"Permission", "2"}});
}
Json goodRoles() {
    return okData(rows(3, [](int i) {
        return Json{{"RolDesc", "Teacher"}, {"RoleID", "2"}, {"uPermissionID", std::to_string(901 + i)},
                    {"UID", std::to_string(1002 + i)}, {"Name", "Sipho"}, {"Surname", "Dlamini"}};
    }));
}
Json goodGrant() { return Json{{"success", true}, {"desc", "Permissions granted"}}; }
// The ids are 501 to 503, yet the case does not name `ChannelID` as its id key, so no check for
// repeats is made on them.
Json goodSchools() {
    return okData(rows(3, [](int i) {
        return Json{{"ChannelID", std::to_string(501 + i)}, {"SchoolName", "Sample School"}, {"roleId", "2"},
                    {"roleDesc", "Teacher"}, {"Active", "1"}};
    }));
}
Json goodMenus() {
    return okData(rows(3, [](int i) {
        return Json{{"ID", std::to_string(12 + i)}, {"Naam", "Fees"}, {"IdNaam", "fees"}, {"Parent", "0"}};
    }));
}
Json goodJoin() { return Json{{"success", true}, {"desc", "Joined"}}; }

// One row of the table: a backend action, the good reply to it and the call that asks for it. The
// three must belong together, since the test answers `action` and nothing else for the call. A row
// may stop early, and the members left out then take the defaults below.
struct Case {
    // Becomes the first half of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char *name;
    const char *action;
    Kind kind;
    // A function, not a value, so the fixture files are read when a test runs and not while the
    // table is set up before main.
    Json (*good)();
    QCoro::Task<Outcome> (*call)();
    const char *list = nullptr; // JSON pointer of the items in the good reply
    // Null where the items have no id or one that may rightly repeat. The test then checks neither
    // the order of the ids nor that each is held once.
    const char *id = nullptr;   // the items' id key
    // The backend's refusal ("success" false in its JSON) means there are none (the list is read as
    // empty then, not failed).
    bool refusalIsNone = false;
    // Also sent a list of 100,000 items (a few seconds each: the lists that are summed, or held up to
    // a limit, and one of each kind of reader).
    bool longList = false;
};

// Lives at namespace scope because the test parameters keep pointers to its rows. A new row is
// tested with the mutations below without further work, apart from the long list, which needs
// `longList`.
const Case cases[] = {
    {"FeePayments", "fees_getPaymentHistory", Kind::List, goodFeePayments, feePayments, "/data", "payment_id"},
    {"FeeDashboard", "fees_getFeeDashboardStats", Kind::Map, goodFeeDashboard, feeDashboard, nullptr, nullptr},
    {"FeeApplyCredit", "fees_applyCredit", Kind::Write, goodApplyCredit, feeApplyCredit},
    {"PaymentInvoices", "services/payments/getInvoices.php", Kind::List, goodInvoices, paymentInvoices, "/data/invoices",
     "invoice_id", false, true},
    {"ChatRooms", "chat_getRooms", Kind::List, goodRooms, chatRooms, "/rooms", "room_id"},
    {"ChatMessages", "chat_getMessages", Kind::List, goodMessages, chatMessages, "/messages", "message_id"},
    {"ChatSend", "chat_sendMessage", Kind::Write, goodSend, chatSend},
    {"Criteria", "getSubjectCriteriaV2", Kind::List, goodCriteria, criteria, "/data", "id", false, true},
    {"MarksSave", "addMarks", Kind::Write, goodMarksSave, marksSave},
    {"Attendance", "getLearnerRollCall", Kind::List, goodAttendance, attendance, "/data", nullptr},
    {"BusTrips", "bus_getCurrentTrips", Kind::List, goodTrips, busTrips, "/data", "id", true, true},
    {"ProductCreate", "marketplace_admin_createProduct", Kind::Write, goodProduct, productCreate},
    {"RegisterPaymentsController", "fees_getPaymentHistory", Kind::List, goodFeePayments, registerPayments, "/data", "payment_id",
     false, true},
    {"ChatRoomsController", "chat_getRooms", Kind::List, goodRooms, chatControllerRooms, "/rooms", "room_id"},
    {"ChatMessagesController", "chat_getMessages", Kind::List, goodMessages, chatControllerMessages, "/messages", "message_id",
     false, true},
    {"Accounts", "acc_getAccounts", Kind::List, goodAccounts, accounts, "/data", "id"},
    {"JournalCreate", "acc_createJournalEntry", Kind::Write, goodJournal, journalCreate},
    // An activity held on several days comes once for each: its id is no item's own.
    {"Activities", "getActivities", Kind::List, goodActivities, activities, "/data", nullptr},
    {"ActivityAdd", "addActivities", Kind::Write, goodDesc, activityAdd},
    {"Assessments", "getAssessments", Kind::List, goodAssessments, assessments, "/data", "ID"},
    {"AssessmentMarksSave", "saveMarks", Kind::Write, goodAssessmentMarks, assessmentMarksSave},
    {"ClassLearners", "getChildrenDetails", Kind::List, goodLearners, classLearners, "/data", "ID", true, true},
    {"Merits", "getAllDiscipline", Kind::List, goodMerits, merits, "/data", "ID", true},
    {"MeritAward", "addDiscipline", Kind::Write, goodDesc, meritAward},
    // A note given to several learners comes once for each, with its id.
    {"LearnerNotes", "getLearnerNotesV3", Kind::List, goodNotes, learnerNotes, "/data", nullptr},
    {"LearnerClasses", "getLearnerClasses", Kind::List, goodLearnerClasses, learnerClasses, "/classes", "class_id"},
    {"StudentStats", "getStudentStats", Kind::Map, goodStudentStats, studentStats},
    {"News", "getNewsV5", Kind::List, goodNews, news, "/data", "id"},
    {"NewsDelete", "deleteNews", Kind::Write, goodDesc, newsDelete},
    {"AdminPanel", "getAdminPanelDetails", Kind::Map, goodAdminPanel, adminPanel},
    {"Books", "getSpecificUserBooks", Kind::List, goodBooks, books, "/data", nullptr, true},
    {"CallToGate", "parentCallLearner", Kind::Write, goodCall, callToGate},
    {"AlternatePickup", "createAlternatePickupAuth", Kind::Write, goodPickup, alternatePickup},
    {"SignIn", "loginUserV2", Kind::Map, goodLogin, signInCall},
    {"RoleRequests", "requestRoleExisting", Kind::List, goodRoles, roleRequests, "/data", "uPermissionID"},
    {"RoleGrant", "addSpecialPerm", Kind::Write, goodGrant, roleGrant},
    // Schools and menu entries: no id is held to once (a school may come once per role held there).
    {"Schools", "getUserChannelV2", Kind::List, goodSchools, schools, "/data", nullptr, false, true},
    {"Menus", "getUserMenu", Kind::List, goodMenus, menus, "/data", nullptr},
    {"SchoolJoin", "addChannel", Kind::Write, goodJoin, schoolJoin},
    {"SchoolCreate", "createChannel", Kind::Write, goodDesc, schoolCreate},
    {"SchoolLeave", "unfollowChannel", Kind::Write, goodDesc, schoolLeave},
    {"CodeSend", "linkAccSend", Kind::Write, goodDesc, codeSend},
    {"CodeVerify", "linkAccVerify", Kind::Write, goodDesc, codeVerify},
    {"TeacherAdd", "addTeacher", Kind::Write, goodDesc, teacherAdd},
    {"RoleAsk", "requestRole", Kind::Write, goodDesc, roleAsk},
    {"CptdNotify", "cptdReNotify", Kind::Write, goodDesc, cptdNotify},
    {"UserUpdate", "updateUser", Kind::Write, goodDesc, userUpdate},
    {"MessageReport", "chat_reportMessage", Kind::Write, goodDesc, messageReport},
    {"MessageModerate", "chat_moderateMessage", Kind::Write, goodDesc, messageModerate},
    {"QuietHours", "chat_updateDNDSettings", Kind::Write, goodDesc, quietHours},
    {"ClassRename", "updateClasses", Kind::Write, goodDesc, classRename},
    {"LearnerToClass", "addLearnerToClass", Kind::Write, goodDesc, learnerToClass},
    {"LearnerFromClass", "deleteLearnerFromClass", Kind::Write, goodDesc, learnerFromClass},
    {"LearnerUpdate", "updateLearner", Kind::Write, goodDesc, learnerUpdate},
    {"NoteUpdate", "updateLearnerNotesV3", Kind::Write, goodDesc, noteUpdate},
    {"AttendanceAdd", "actAddAttendance", Kind::Write, goodDesc, attendanceAdd},
    {"TaskComplete", "completeActivitiesTasks", Kind::Write, goodDesc, taskComplete},
    {"ActivityUpdate", "updateActivities", Kind::Write, goodDesc, activityUpdate},
};

// --- the mutations ---

// What a mutated reply must come to.
enum class Expect {
    Fails,       // no answer: a failure (a refusal, an error, what cannot be read)
    FailsOrNone, // a failure, or a read of no items (a write may be done)
    Reads,       // an answer as good as the good reply's (no item lost, none twice)
    // Also what the test falls back to when `Reads` is asked of a case without an id key.
    Survives,    // anything but a crash or a hang; any items read are each held once
};

// One way to spoil a good reply and what must come of it. Reads and writes have separate
// expectations because the same reply can mean different things: a bare `success` true may well be
// the full answer to a write, but it brings a read no items.
struct Mutation {
    const char *name;
    // The good reply is passed as const, so a maker changes a copy. It also gets the case, which
    // says where the items are.
    StandInReply (*make)(const Case &c, const Json &good);
    Expect read;  // for a list or map read
    Expect write; // for a write
    // The window thread's longest turn while the reply is read, at most (0: not bounded).
    qint64 stallMs = 0;
};

// A case without a list gives a null value, which counts as empty and yields no ids. A pointer
// missing from the good reply throws, so a wrong `list` in the table does not pass unseen.
Json itemsOf(const Case &c, const Json &good) {
    return c.list ? good.at(Json::json_pointer(c.list)) : Json();
}
// Takes the reply by value, so the caller's stays whole. Without a list pointer the reply comes
// back unchanged, and `items` is dropped.
Json withItems(const Case &c, Json good, Json items) {
    if (c.list)
        good[Json::json_pointer(c.list)] = std::move(items);
    return good;
}
// Sends the bytes as given, with no JSON writer in between. That makes bodies possible that are
// empty, cut short or not JSON at all, under a content type that may say otherwise.
StandInReply raw(const QByteArray &body, const QByteArray &type = "application/json", int status = 200) {
    StandInReply r;
    r.status = status;
    r.body = body;
    r.contentType = type;
    return r;
}
QByteArray dumped(const Json &j) { return dumpJsonText(j).toUtf8(); }

// Swaps the shape a reader expects for the opposite one while the values inside stay good.
StandInReply listForMap(const Case &c, const Json &good) {
    if (c.list) {
        // The list gives way to its own first item: `data` [a, b, c] is sent as `data` a. A list
        // without items becomes an empty map.
        const Json items = itemsOf(c, good);
        return StandInReply::json(withItems(c, good, items.empty() ? Json::object() : items[0]));
    }
    // A reply without a list goes the other way. Its `data` map is wrapped in a list of one, and
    // where there is no `data` the whole reply is, so `goodDesc` arrives as a list holding one
    // map.
    Json out = good;
    if (good.contains("data"))
        out["data"] = Json::array({good["data"]});
    else
        out = Json::array({good});
    return StandInReply::json(out);
}
// No bytes at all, though the content type promises JSON. Its twin below sends the same nothing as
// HTML, so a reader that goes by the type is tried both ways.
StandInReply emptyJsonBody(const Case &, const Json &) { return raw(QByteArray()); }
StandInReply emptyTextBody(const Case &, const Json &) { return raw(QByteArray(), "text/html"); }
StandInReply htmlPage(const Case &, const Json &) {
    return raw("<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html");
}
// The same page as above, but labelled as JSON, so it gets past a check of the content type and
// has to be stopped by the parser.
StandInReply htmlAsJson(const Case &, const Json &) { return raw("<html><body><h1>502 Bad Gateway</h1></body></html>"); }
StandInReply truncatedJson(const Case &, const Json &good) {
    const QByteArray all = dumped(good);
    // Half the bytes, rounded down. The closing brace of the reply is its last byte and is always
    // lost, so what is left can never parse as a whole object.
    return raw(all.left(all.size() / 2));
}
// Keeps all the good data and turns only the flag. A reader that looks for `data` without looking
// at `success` would take it for an answer, which is what this catches.
StandInReply refusedWithData(const Case &, const Json &good) {
    Json out = good;
    out["success"] = false;
    out["message"] = "You do not have access to this school";
    return StandInReply::json(out);
}
StandInReply successAlone(const Case &, const Json &) { return StandInReply::json(Json{{"success", true}}); }
// Each item is followed at once by its copy: ids 301, 302 become 301, 301, 302, 302, and the
// reader must give back 301, 302. For a case without a list, `withItems` returns the good reply,
// so that is simply sent again.
StandInReply twice(const Case &c, const Json &good) {
    const Json items = itemsOf(c, good);
    Json out = Json::array();
    for (const Json &item : items) {
        out.push_back(item);
        out.push_back(item);
    }
    return StandInReply::json(withItems(c, good, out));
}
// The first text of the first item (or of the map) a megabyte long.
void lengthen(Json &j) {
    // Texts with a hyphen are passed over, which leaves dates such as "2026-03-04" readable. Ids
    // held as text are not passed over. If no text fits, the map stays as it was. The new text is
    // 1 << 20, or 1,048,576, characters long.
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it->is_string() && !TypeUtil::textForm(*it).contains(QLatin1Char('-'))) {
            *it = std::string(1 << 20, 'x');
            return;
        }
}
// Picks the map to change: the first item of a list, else the `data` map, else the reply itself.
// For `goodDesc` it is the last, so the description grows.
StandInReply megabyteText(const Case &c, const Json &good) {
    Json out = good;
    if (c.list) {
        // A reference into `out`, so the long text lands in the reply that is sent. A copy of the
        // list would be changed to no effect.
        Json &items = out[Json::json_pointer(c.list)];
        if (!items.empty())
            lengthen(items[0]);
    } else if (out.contains("data") && out["data"].is_object()) {
        lengthen(out["data"]);
    } else {
        lengthen(out);
    }
    return StandInReply::json(out);
}
// Repeats the first item until the list has 100,000. It runs just for the cases marked `longList`,
// since `allParams` leaves the others out.
StandInReply hundredThousand(const Case &c, const Json &good) {
    const Json items = itemsOf(c, good);
    if (items.empty())
        return StandInReply::json(good);
    // The items' own fields only, without the lists and maps inside them: what is long is the list.
    Json lean = Json::object();
    // Only plain values are copied. An item with lists inside it would multiply their size by
    // 100,000 too.
    for (auto it = items[0].begin(); it != items[0].end(); ++it)
        if (!it->is_structured())
            lean[it.key()] = *it;
    Json out = Json::array();
    for (int i = 0; i < 100000; ++i) {
        Json item = lean;
        // The ids run from 100000 to 199999, each one different, so a repeat in the outcome can
        // only come from the reader. They are numbers even where the good reply had texts. Without
        // an id key the items are all alike.
        if (c.id)
            item[c.id] = 100000 + i;
        out.push_back(std::move(item));
    }
    return StandInReply::json(withItems(c, good, std::move(out)));
}
StandInReply nestedDeep(const Case &c, const Json &good) {
    // Written as text: a tree this deep is not built here.
    const QByteArray deep = QByteArray(10000, '[') + QByteArray(10000, ']');
    // A marker text is put where the list was and the reply is written out with it. The marker is
    // then swapped for the brackets in the finished bytes.
    QByteArray body = dumped(withItems(c, good, Json("@DEEP@")));
    // Without a list `withItems` placed no marker, so it is set here: in the place of `data`, or
    // under a new key `extra` when the reply has no `data`.
    if (!c.list) {
        Json out = good;
        out[good.contains("data") ? "data" : "extra"] = "@DEEP@";
        body = dumped(out);
    }
    // The quotes are part of what is replaced. Otherwise the brackets would stay inside a text and
    // the parser would not meet any nesting. The result is valid JSON, 20,000 bytes longer for the
    // brackets.
    body.replace("\"@DEEP@\"", deep);
    return raw(body);
}
// The status says all is well and the body parses, but there is no `success` key, just an error. A
// reader must not take the missing flag for a yes.
StandInReply errorAt200(const Case &, const Json &) {
    return StandInReply::json(Json{{"error", "Internal server error"}, {"message", "SQLSTATE[HY000]: General error"}});
}
// The opposite of the one above: the body is the good reply to the last byte, so the status alone
// says that it failed.
StandInReply serverError(const Case &, const Json &good) { return raw(dumped(good), "application/json", 500); }

// The columns are the name, the maker, what a read must come to, what a write must come to and,
// where given, the longest turn in milliseconds. The names become part of the test names, and the
// test looks for "RefusedWithData" by its text, so renaming that row changes what is checked.
const Mutation mutations[] = {
    {"ListForMap", listForMap, Expect::Survives, Expect::Survives},
    {"EmptyJsonBody", emptyJsonBody, Expect::FailsOrNone, Expect::Fails},
    {"EmptyTextBody", emptyTextBody, Expect::FailsOrNone, Expect::Fails},
    {"HtmlPage", htmlPage, Expect::Fails, Expect::Fails},
    {"HtmlAsJson", htmlAsJson, Expect::Fails, Expect::Fails},
    {"TruncatedJson", truncatedJson, Expect::Fails, Expect::Fails},
    {"RefusedWithData", refusedWithData, Expect::Fails, Expect::Fails},
    {"SuccessWithoutData", successAlone, Expect::FailsOrNone, Expect::Survives},
    {"IdsTwice", twice, Expect::Reads, Expect::Survives},
    {"MegabyteText", megabyteText, Expect::Survives, Expect::Survives, 100},
    // The records of a list this long are still read on the window's thread (a second or more in a
    // Debug build): only that the call ends, each item held once, is checked.
    {"HundredThousandItems", hundredThousand, Expect::Survives, Expect::Survives},
    {"NestedTenThousandDeep", nestedDeep, Expect::Survives, Expect::Survives, 100},
    {"ErrorAtStatus200", errorAt200, Expect::Fails, Expect::Fails},
    {"JsonAtStatus500", serverError, Expect::Fails, Expect::Fails},
};

// Two pointers into the tables above, which makes a parameter cheap to copy. It owns neither row.
struct Param {
    const Case *c;
    const Mutation *m;
};

// Gives names such as `BusTrips_IdsTwice`. GoogleTest needs them to be unique, which holds as long
// as no name repeats within its own table.
std::string paramName(const ::testing::TestParamInfo<Param> &info) {
    return std::string(info.param.c->name) + "_" + info.param.m->name;
}

// Pairs each case with each mutation, but keeps the long list for the cases that ask for it. With
// the tables as they are, a case gives 14 tests if `longList` is set and 13 if not.
std::vector<Param> allParams() {
    std::vector<Param> out;
    // Both loops go by reference because the addresses are kept. With copies the pointers would
    // dangle once the loop moved on.
    for (const Case &c : cases)
        for (const Mutation &m : mutations)
            if (m.make != hundredThousand || c.longList)
                out.push_back({&c, &m});
    return out;
}
} // namespace whole_reply_test_detail

using namespace whole_reply_test_detail;

// The chat's world (a signed-in teacher at a school) serves every service here.
class WholeReplyTest : public ChatTest, public ::testing::WithParamInterface<Param> {
protected:
    // The base class sets up the chat world first. Going online comes after it, so that the calls
    // do reach the backend and are not failed for want of a connection.
    void SetUp() override {
        ChatTest::SetUp();
        setOnline(true);
    }
};

// Makes the same call twice, first on the good reply and then on the odd one, and judges the
// second by the first. A call that crashes ends the run, and the checks at the end cover what it
// claims to have read.
TEST_P(WholeReplyTest, EndsWithoutCrashAndNeverTakesNoAnswerForOne) {
    const Case &c = *GetParam().c;
    const Mutation &m = *GetParam().m;
    const Json good = c.good();
    // A fatal check, since without a good reply there is nothing to spoil or to compare with.
    ASSERT_FALSE(good.is_null());

    // The good reply first: what the odd one is measured against.
    backend.reply(QString::fromLatin1(c.action), good);
    const Outcome base = await(c.call());
    // Must hold before going on: if the good reply failed too, the failure of the odd one would
    // prove nothing.
    ASSERT_TRUE(base.ok) << "the good reply does not read";
    // With an id key, the expected ids are read from the reply itself and must match what the
    // service gave, in number and in order. This shows that the service keeps all the good items,
    // so a later difference is due to the mutation. Without a key the service's own ids are taken.
    const QStringList goodIds = c.id ? idsOf(itemsOf(c, good), c.id) : base.ids;
    if (c.id) {
        ASSERT_EQ(base.ids, goodIds);
    }

    // Made before the call: the stand-in backend runs on this thread, and its work is not the app's.
    const StandInReply odd_reply = m.make(c, good);
    // Takes the place of the good reply for this action. The handler holds `odd_reply` by
    // reference and returns a copy for each request, so a call that asks more than once gets the
    // same reply. `odd_reply` must outlive the wait below, which it does as a local of this test.
    backend.replyWith(QString::fromLatin1(c.action), [&odd_reply](const StandInRequest &) { return odd_reply; });
    testutil::TurnWatch watch;
    watch.start();
    // The wait is given a limit of 30,000 ms, scaled by the helper, because the replies with a
    // long list take far longer to read than the good one.
    const Outcome odd = await(c.call(), testutil::scaledWaitMs(30000));
    // Stopped before the checks, so that their own work is not counted among the turns.
    watch.stop();
    // Zero means that this mutation sets no bound. The 100 ms of the others go through
    // `stallBudgetMs` first, so the figure in the table is not always the one compared.
    if (m.stallMs > 0) {
        EXPECT_LT(watch.longestCpuMs(), testutil::stallBudgetMs(m.stallMs));
    }

    Expect expect = c.kind == Kind::Write ? m.write : m.read;
    // After this change a case without an id key has nothing left to check but that the call came
    // to an end.
    if (expect == Expect::Reads && !c.id)
        expect = Expect::Survives; // items without ids: two alike may be two

    // Compared as a string view because `m.name` is a plain pointer, and == on two of those would
    // compare addresses and not the text.
    const bool refusal = std::string_view(m.name) == "RefusedWithData";
    switch (expect) {
    case Expect::Fails:
        // For lists such as the bus trips a refusal may be read as "there are none". Even then the
        // items sent along with the refusal must not appear, so an outcome that is `ok` has to be
        // empty.
        if (refusal && c.refusalIsNone) {
            EXPECT_TRUE(!odd.ok || odd.ids.isEmpty()) << odd.ids.join(QLatin1Char(',')).left(200).toStdString();
        } else {
            // Strict for the rest: even a success without items is wrong here, since the user
            // would be told that there is nothing when the read had failed.
            EXPECT_FALSE(odd.ok) << "taken as an answer, " << odd.ids.size() << " items";
        }
        break;
    case Expect::FailsOrNone:
        // A failure passes, and so does a success without ids. As map reads and writes have no
        // ids, either value of `ok` passes for them.
        EXPECT_TRUE(!odd.ok || odd.ids.isEmpty()) << odd.ids.size() << " items";
        break;
    case Expect::Reads:
        EXPECT_TRUE(odd.ok);
        // Compares the whole list, so a lost item, a second copy and a changed order all fail. For
        // ids 301, 302 sent twice each, the outcome must be just 301, 302.
        EXPECT_EQ(odd.ids, base.ids);
        break;
    case Expect::Survives:
        // A failure is accepted as it is. For a read that succeeded, a set drops repeats, so ids
        // 12, 13, 12 give a set of 2 against a list of 3, and the check fails. Two items whose ids
        // came out empty count as a repeat as well.
        if (odd.ok && c.id) {
            const QStringList ids = odd.ids;
            EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), ids.size()) << "an item held twice";
        }
        break;
    }
}

// `allParams` is called while the tests are being registered. It reads just the two constant
// tables, so no fixture file is opened at that point.
INSTANTIATE_TEST_SUITE_P(Services, WholeReplyTest, ::testing::ValuesIn(allParams()), paramName);
