// The sample backend program, run as a separate process and spoken to over HTTP.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QImage>
#include <QLocale>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QUrlQuery>
#include <functional>
#include <set>
#include <sstream>
#include <cstring>
#include <algorithm>
#include <iterator>
#include <cctype>
#include <vector>
#include <span>
#include <tuple>
#include <map>
#include <optional>

#include "core/json.h"
#include "l10n/app_localizations.h"
#include "models/activities/activity_schedule.h"
#include "models/channels/channel_roles.h"
#include "models/chat/block_details_model.h"
#include "models/chat/chat_room_model.h"
#include "models/identity/cptd_model.h"
#include "models/identity/parents_details_model.h"
#include "models/fees/family_account.h"
#include "models/fees/fee_category.h"
#include "models/fees/fee_structure.h"
#include "utils/money/money.h"
#include "utils/urls.h"
#include "models/identity/roles_all_model.h"
#include "models/identity/user_model.h"
#include "models/learners/teachers_model.h"
#include "models/record_fields.h"
#include "services/channels/channel_services.h"
#include "services/settings/language_download_service.h"
#include "form_post.h"
#include "sample_backend_process.h"
#include "test_util.h"
#include "utils/news/news_rich_text.h"
#include "utils/service_helpers.h"

namespace sample_backend_test {

// A school day (a Wednesday of the second term), for the tests that count the figures of a day
// the schools are open: its roll call, its whereabouts and its buses.
const QDate kASchoolDay(2027, 5, 5);
// The school year the sample school is in on the clock's day, on which the tests start it unless
// they name another: that of its school days, the year just ended until the schools open on
// 15 January.
const int kSchoolYearNow = [] {
    const QDate today = QDate::currentDate();
    return today.month() == 1 && today.day() < 15 ? today.year() - 1 : today.year();
}();

struct Answer {
    int status = 0;
    Json body;
};

class SampleBackendTest : public ::testing::Test {
protected:
    // Each test starts from the sample school as `make run` serves it: the program keeps every
    // write for its run, so a school joined, a parent linked or a record added by one test would
    // otherwise be read by the next, and the tests would pass or fail by their order.
    void SetUp() override {
        ASSERT_TRUE(process.start()) << process.error().toStdString();
        origin = process.origin();
    }

    // The sample school started afresh on `day`, for records that depend on the date.
    void startOn(QDate day) {
        process.stop();
        ASSERT_TRUE(process.start(day)) << process.error().toStdString();
        origin = process.origin();
    }

    Answer call(const QList<QPair<QString, QString>> &fields) {
        return postForm(QUrl(origin + "/api_web/middleware/controller.php"), fields);
    }

    // `fields` sent under `token` (none when empty) is refused with `refusal` and answers nothing.
    void expectRefusedCall(QList<QPair<QString, QString>> fields, const QString &token, const char *refusal) {
        if (!token.isEmpty())
            fields << qMakePair(QStringLiteral("token"), token);
        const Json body = call(fields).body;
        EXPECT_EQ(body.value("success", Json()), false);
        EXPECT_EQ(body.value("desc", Json()), refusal);
        EXPECT_TRUE(body.value("data", Json::array()).empty()) << body.dump();
    }

    // A refusal table's row: who sends `request`, under `token` (none when empty), and the refusal it meets.
    struct RefusedCall {
        const char *who;
        QList<QPair<QString, QString>> request;
        QString token;
        const char *refusal;
    };
    void expectRefusedCalls(std::span<const RefusedCall> cases) {
        for (const RefusedCall &c : cases) {
            SCOPED_TRACE(std::string(c.who) + " " + c.request[0].second.toStdString());
            expectRefusedCall(c.request, c.token, c.refusal);
        }
    }

    // A chat request signed with the session of the user it names (the sample accounts', and the
    // sample sessions of the school's other people): the chat answers the session's user, not the
    // ids sent. A request naming its own token, or no one with a session, goes as it is.
    Answer chat(QList<QPair<QString, QString>> fields) {
        static const QMap<QString, QString> sessions{{"1001", "sample-session-principal-1001"}, {"1002", "sample-session-newteacher-1002"},
                                                     {"1003", "sample-session-parent-1003"},    {"1004", "sample-session-learner-1004"},
                                                     {"1308", "sample-session-parent-1308"},    {"1309", "sample-session-parent-1309"}};
        const auto named = [&fields](const char *key) {
            for (const auto &f : fields)
                if (f.first == QLatin1String(key))
                    return f.second;
            return QString();
        };
        if (named("token").isEmpty())
            for (const char *who : {"user_id", "sender_id", "moderator_id", "teacher_id", "reported_by", "admin_id"})
                if (sessions.contains(named(who))) {
                    fields << qMakePair(QStringLiteral("token"), sessions.value(named(who)));
                    break;
                }
        return call(fields);
    }

    // A message by the parent Sarah Adams held for the moderator of the class chat (room 12 at
    // school 501): its pending id.
    QString holdInTheClassChat(const char *text) {
        const Answer held = chat({{"path", "chat_submitPendingMessage"}, {"room_id", "12"}, {"sender_id", "1308"},
                                  {"sender_name", "Sarah Adams"}, {"sender_role", "parent"}, {"message_text", text}});
        EXPECT_EQ(held.body.value("success", false), true) << held.body.dump();
        return QString::number(held.body["data"]["pending_id"].get<qint64>());
    }
    // Whether the held message `id` still waits in the class chat's queue, as its moderator reads it.
    bool waitsInTheClassChat(const QString &id) {
        const Answer listed = chat({{"path", "chat_getPendingMessages"}, {"teacher_id", "1001"}, {"room_id", "12"}, {"school_id", "501"}});
        for (const Json &h : listed.body["pending_messages"])
            if (h["pending_id"].dump() == id.toStdString())
                return true;
        return false;
    }
    // The sample session of a user: the sample accounts' and those the fixture holds for the
    // school's other people (empty for anyone else).
    static QString sessionOf(const QString &uid) {
        static const QMap<QString, QString> sessions = [] {
            QMap<QString, QString> out{{"1001", "sample-session-principal-1001"}, {"1002", "sample-session-newteacher-1002"},
                                       {"1003", "sample-session-parent-1003"},    {"1004", "sample-session-learner-1004"},
                                       {"1201", "sample-session-primaryadmin-1201"}, {"1203", "sample-session-coach-1203"},
                                       {"1204", "sample-session-finance-1204"}};
            QFile f(QStringLiteral(QUORVALE_FIXTURES_DIR "/sample_school/identity/identity.json"));
            const std::optional<Json> identity = f.open(QIODevice::ReadOnly) ? tryParseJson(f.readAll()) : std::nullopt;
            const Json none = Json::object();
            const Json &fixture = identity && identity->is_object() ? identity->value("sessions", none) : none;
            for (auto it = fixture.begin(); it != fixture.end(); ++it)
                out.insert(QString::fromStdString(it.value().get<std::string>()), QString::fromStdString(it.key()));
            return out;
        }();
        return sessions.value(uid);
    }
    // The stored names of a membership's signed copies: the names its reply hands out, less the
    // key each carries for fetching.
    static QString storedNames(const Json &paths) {
        static const QRegularExpression key(QStringLiteral("-[0-9a-f]{32}\\.pdf"));
        return jsonString(paths).replace(key, QStringLiteral(".pdf"));
    }
    // The school list of a user, read with their own session.
    Answer schoolListOf(const QString &uid) {
        return call({{"path", "getUserChannelV2"}, {"UID", uid}, {"token", sessionOf(uid)}});
    }
    // One school of that list; none when the user does not belong to it.
    std::optional<ChannelsModel> schoolOf(const QString &uid, const QString &sid) {
        for (const ChannelsModel &c : ChannelServices::readChannels(schoolListOf(uid).body["data"]).value_or(QList<ChannelsModel>{}))
            if (c.ChannelID == sid)
                return c;
        return std::nullopt;
    }
    // `uid` linked, in its own session, as the parent (ID number `idNumber`) of a high school learner: the
    // parent record its parent role at the high school now leads to; empty when it did not link.
    QString linkAsParentAtTheHighSchool(const QString &uid, const QString &learnerIdNumber, const QString &name, const QString &surname,
                                        const QString &idNumber) {
        const Answer linked = call({{"path", "linkParentWithLearnersMultiple"}, {"LearnerIDNums", learnerIdNumber}, {"UID", uid},
                                    {"SID", "501"}, {"token", sessionOf(uid)}, {"ParentName", name}, {"ParentSurname", surname},
                                    {"ParentIDNum", idNumber}, {"ParentCell", "0825550199"},
                                    {"ParentEmail", name.toLower() + "@example.co.za"}, {"Relationship", "Mother"}});
        if (linked.body.value("success", Json(false)) != true)
            return QString();
        const std::optional<ChannelsModel> high = schoolOf(uid, "501");
        return high ? high->linkToUser : QString();
    }

    // The second API: a GET with the fields in the query, or a form POST, in the session of the
    // administrator of the school it names unless it names its own token (an empty one: none).
    Answer rest(const QString &method, const QString &path, QList<QPair<QString, QString>> fields = {}) {
        QString sid;
        bool ownToken = false;
        for (const auto &f : fields) {
            ownToken = ownToken || f.first == QLatin1String("token");
            if (f.first == QLatin1String("school_id"))
                sid = f.second;
        }
        if (!ownToken)
            fields << adminSessionAt(sid);
        QUrl url(origin + "/public/api" + path);
        if (method == "GET") {
            QUrlQuery q;
            for (const auto &f : fields)
                q.addQueryItem(f.first, f.second);
            url.setQuery(q);
            return finish(nam.get(QNetworkRequest(url)));
        }
        return postForm(url, fields);
    }

    Answer postForm(const QUrl &url, const QList<QPair<QString, QString>> &fields) { return finish(testutil::postForm(nam, url, fields)); }

    // Some answers are worked out from thousands of records (the marks analytics, a year's
    // dashboards): on a busy machine one took over 3 s, more than half the helpers' usual 5 s wait.
    static int replyWaitMs() { return testutil::scaledWaitMs(30000); }

    Answer finish(QNetworkReply *reply) {
        EXPECT_TRUE(testutil::waitUntil([&] { return reply->isFinished(); }, replyWaitMs()));
        Answer a;
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        a.body = tryParseJson(reply->readAll()).value_or(Json());
        reply->deleteLater();
        return a;
    }

    // A file sent as the app's uploads send it, in `token`'s session (the principal's when none is
    // given); the reply.
    Answer sendFile(const QString &sid, const QString &category, const QString &name, const QByteArray &bytes,
                    const QString &token = principalSession.second) {
        QHttpMultiPart *multi =
            testutil::formOf({{"path", "universalUpload"}, {"sid", sid}, {"category", category}, {"fileName", name}, {"token", token}});
        QHttpPart file;
        file.setHeader(QNetworkRequest::ContentDispositionHeader, QString("form-data; name=\"file\"; filename=\"%1\"").arg(name));
        file.setBody(bytes);
        multi->append(file);
        return finish(testutil::postForm(nam, QUrl(origin + "/api_web/middleware/controller.php"), multi));
    }
    // A file sent as the app's uploads send it; the name the backend stored it under.
    QString upload(const QString &sid, const QString &category, const QString &name, const QByteArray &bytes) {
        const Answer a = sendFile(sid, category, name, bytes);
        EXPECT_EQ(a.body["success"], true) << a.body.dump();
        return a.body["data"]["fileName"].is_string() ? a.body["data"]["fileName"].get<QString>() : QString();
    }

    // A plain GET: the status and the body.
    std::pair<int, QByteArray> fetch(const QUrl &url) {
        QNetworkReply *reply = nam.get(QNetworkRequest(url));
        EXPECT_TRUE(testutil::waitUntil([&] { return reply->isFinished(); }, replyWaitMs()));
        reply->deleteLater();
        return std::make_pair(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll());
    }

    // The principal's session: the high school's administrator, who reads its chat reports.
    static inline const QPair<QString, QString> principalSession{"token", "sample-session-principal-1001"};
    // The primary school's administrator's session.
    static inline const QPair<QString, QString> primarySession{"token", "sample-session-primaryadmin-1201"};
    // The session of a sample school's administrator: the principal's at the high school, the
    // primary school administrator's there.
    static QPair<QString, QString> adminSessionAt(const QString &sid) { return sid == "502" ? primarySession : principalSession; }
    // The ids of a class's learners, as the class list gives them to the school's administrator.
    QStringList classLearnerIds(const QString &sid, const QString &klas) {
        QStringList lids;
        const Json learners =
            call({{"path", "getChildrenDetails"}, {"SID", sid}, adminSessionAt(sid), {"KlasID", klas}, {"pageIndex", "0"}, {"pageSize", "1000"}})
                .body["data"];
        for (const Json &l : learners)
            lids << l["ID"].get<QString>();
        return lids;
    }
    // The marks export of a subject and grade for `lids` in `year`, as the marks pages ask for it.
    Json marksExport(const QString &sid, const QString &subject, const QString &grade, const QString &year, const QStringList &lids) {
        return call({{"path", "exportMarksClasslist"}, {"SID", sid}, adminSessionAt(sid), {"SubjectID", subject}, {"Grade", grade},
                     {"DataYear", year}, {"LIDs", lids.join(QLatin1Char(','))}})
            .body["data"];
    }
    // The session of the account a fee book call stands for: the family's parent, at the primary
    // school the sample parent, at the high school Mr Thabo Molefe.
    static QPair<QString, QString> familySessionAt(const QString &sid) {
        return qMakePair(QStringLiteral("token"), sessionOf(sid == "502" ? QStringLiteral("1003") : QStringLiteral("1306")));
    }
    // The tasks a school's marks pages set up (a task with sub-tasks once), each with its subject's
    // name and the learners it counts for: those of the classes its subject is linked to.
    struct SetTask {
        Json task;
        std::string subject;
        QStringList learners;
    };
    std::vector<SetTask> tasksSetAt(const QString &sid) {
        const auto admin = adminSessionAt(sid);
        std::map<int, SetTask> byId;
        std::map<int, std::set<QString>> learnersOf;
        std::map<QString, Json> tasksOf; // grade, subject and term -> its tasks
        for (const Json &c : call({{"path", "getClasses"}, {"SID", sid}, admin}).body.value("data", Json::array())) {
            const QString klas = c.value("ID", QString());
            const Json subjects = call({{"path", "getSubjectsFromKlas"}, {"SID", sid}, admin, {"KlasID", klas}}).body.value("data", Json::array());
            if (subjects.empty())
                continue;
            QStringList lids;
            for (const Json &l : call({{"path", "getChildrenDetails"}, {"SID", sid}, admin, {"KlasID", klas}, {"pageIndex", "0"}, {"pageSize", "1000"}})
                                     .body.value("data", Json::array()))
                lids << l.value("ID", QString());
            for (const Json &s : subjects)
                for (int term = 1; term <= 4; ++term) {
                    const QString grade = QString::number(s.value("SubjectGrade", 0)), subject = QString::number(s.value("Subject_ID", 0));
                    auto [read, fresh] = tasksOf.try_emplace(grade + "/" + subject + "/" + QString::number(term));
                    if (fresh)
                        read->second = call({{"path", "getSubjectCriteriaV2"}, {"SID", sid}, admin, {"Grade", grade}, {"SubjectID", subject},
                                             {"Term", "Term" + QString::number(term)}})
                                           .body.value("data", Json::array());
                    for (const Json &t : read->second) {
                        const int id = t.value("CriterionId", 0);
                        byId[id].task = t;
                        byId[id].subject = s.value("Name", std::string());
                        learnersOf[id].insert(lids.cbegin(), lids.cend());
                    }
                }
        }
        std::vector<SetTask> out;
        for (auto &[id, set] : byId) {
            set.learners = QStringList(learnersOf[id].cbegin(), learnersOf[id].cend());
            out.push_back(std::move(set));
        }
        return out;
    }
    // A fee call in the session of the account it stands for, unless it names its own: the fee
    // administration's lists in the school's administrator's, the family's records in the family's.
    Answer feeCall(QList<QPair<QString, QString>> fields) {
        QString action, sid;
        for (const auto &f : fields) {
            if (f.first == QLatin1String("token"))
                return call(fields);
            if (f.first == QLatin1String("path"))
                action = f.second;
            if (f.first == QLatin1String("SID"))
                sid = f.second;
        }
        static const QStringList administration{"fees_getFeeStructures", "fees_getDiscounts", "fees_getCategories", "fees_getSettings"};
        fields << (administration.contains(action) ? adminSessionAt(sid) : familySessionAt(sid));
        return call(fields);
    }
    // A call in the session of the administrator of the school it names (the high school's when
    // it names none), unless it names its own token: the school's own reads and writes, as its
    // staff's pages send them.
    Answer staffCall(QList<QPair<QString, QString>> fields) {
        QString sid;
        for (const auto &f : fields) {
            if (f.first == QLatin1String("token"))
                return call(fields);
            if (f.first == QLatin1String("SID"))
                sid = f.second;
        }
        fields << adminSessionAt(sid);
        return call(fields);
    }
    // The data of `fields` asked at school `sid` in the session of its administrator.
    Json adminDataAt(const QString &sid, QList<QPair<QString, QString>> fields) {
        fields.prepend({"SID", sid});
        fields << adminSessionAt(sid);
        return call(fields).body["data"];
    }
    SampleBackendProcess process;
    QString origin;
    QNetworkAccessManager nam;
};

TEST_F(SampleBackendTest, SignInAcceptsOnlyTheSampleAccount) {
    const Answer ok = call({{"path", "loginUserV2"}, {"GoogleEmail", " Principal@Sample.School "}, {"GooglePassword", "sample"}});
    ASSERT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body["success"], true);
    EXPECT_EQ(ok.body["data"]["Email"], "principal@sample.school");
    EXPECT_FALSE(ok.body["data"]["ID"].get<std::string>().empty());
    const std::string token = ok.body["data"]["token"].get<std::string>();
    EXPECT_FALSE(token.empty());
    EXPECT_FALSE(ok.body["data"].contains("Password"));

    // The session token renews the session (the restore's re-sign-in sends "0" as the password).
    const Answer renewed = call({{"path", "loginUserV2"}, {"GoogleEmail", "principal@sample.school"},
                                 {"GooglePassword", "0"}, {"GoogleToken", QString::fromStdString(token)}});
    EXPECT_EQ(renewed.body["success"], true);

    const QList<QList<QPair<QString, QString>>> refused{
        {{"path", "loginUserV2"}, {"GoogleEmail", "principal@sample.school"}, {"GooglePassword", "Sample"}},
        {{"path", "loginUserV2"}, {"GoogleEmail", "someone@sample.school"}, {"GooglePassword", "sample"}},
        {{"path", "loginUserV2"}, {"GoogleEmail", "principal@sample.school"}, {"GooglePassword", "0"}, {"GoogleToken", "guess"}},
        {{"path", "loginUserV2"}, {"GoogleEmail", "principal@sample.school"}},
    };
    for (const auto &fields : refused) {
        const Answer no = call(fields);
        EXPECT_EQ(no.status, 200);
        EXPECT_EQ(no.body["success"], false);
        EXPECT_EQ(no.body["desc"], "Incorrect email or password. Please try again.");
        EXPECT_NE(no.body["code"], 401); // a refusal, not a lapsed session
    }
}

TEST_F(SampleBackendTest, ServesChannelsAndGenericReplies) {
    const Answer channels = schoolListOf("1001");
    ASSERT_EQ(channels.body["success"], true);
    ASSERT_TRUE(channels.body["data"].is_array());
    ASSERT_FALSE(channels.body["data"].empty());
    EXPECT_TRUE(channels.body["data"][0]["ChannelID"].is_string());

    const Answer unknownRead = call({{"path", "getSomethingNobodyServes"}});
    EXPECT_EQ(unknownRead.body, (Json{{"success", true}, {"data", Json::array()}}));

    const Answer write = call({{"path", "addDiscipline"}});
    EXPECT_EQ(write.body["success"], false); // a write the sample cannot keep is refused, not faked
    const Answer tableWrite = chat({{"path", "chat_sendMessage"}});
    EXPECT_EQ(tableWrite.body["success"], false); // a write by the gateway's table, though its name says neither

    // The host probe: a bare GET on the controller script.
    const Answer probe = finish(nam.get(QNetworkRequest(QUrl(origin + "/api_web/middleware/controller.php"))));
    EXPECT_EQ(probe.status, 200);
}

// A reply recorded in the fixture folder is the signed-in user's or a school's: given in a session,
// to the school's members when it names a school; the profile of a school outside the directory
// and the remote configuration are public.
TEST_F(SampleBackendTest, RecordedRepliesAreGivenInASessionToTheSchoolsMembers) {
    using Fields = QList<QPair<QString, QString>>;
    const auto share = [](const QString &uid) {
        return Fields{{"path", "share_log"}, {"SID", "502"}, {"user_id", uid}, {"user_name", "Someone"}, {"content_type", "learner_report"},
                      {"content_id", "7003"}, {"share_method", "email"}, {"popia_acknowledged", "1"}};
    };
    const Fields events{{"path", "getEvents"}, {"SID", "502"}, {"since", "0"}};
    const Fields versions{{"path", "sync_getDataVersions"}, {"SID", "502"}};
    const Fields ownVersions{{"path", "sync_getDataVersions"}, {"SID", ""}};
    const char *signIn = "Please sign in again";
    const char *eventsRefused = "Only the school's members can follow its events";
    const char *recordsRefused = "Only the school's members can read its records";
    const char *shareRefused = "Only the school's members can log a share there";
    const struct {
        const char *who;
        QString uid, token;
        const char *eventsRefusal; // none: answered
        const char *versionsRefusal;
        const char *ownVersionsRefusal;
        const char *shareRefusal;
    } cases[] = {{"no session", "1003", "", signIn, signIn, signIn, signIn},
                 {"a guessed session", "1003", "sample-session-guess", signIn, signIn, signIn, signIn},
                 {"someone of no school", "1098", sessionOf("1098"), eventsRefused, recordsRefused, nullptr, shareRefused},
                 {"the high school's teacher", "1002", sessionOf("1002"), eventsRefused, recordsRefused, nullptr, shareRefused},
                 {"the parent", "1003", sessionOf("1003"), nullptr, nullptr, nullptr, nullptr},
                 {"the learner", "1004", sessionOf("1004"), nullptr, nullptr, nullptr, nullptr},
                 {"the school's administrator", "1201", sessionOf("1201"), nullptr, nullptr, nullptr, nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.who);
        const auto expect = [&](const Fields &request, const char *refusal) {
            SCOPED_TRACE(request[0].second.toStdString());
            if (refusal)
                return expectRefusedCall(request, c.token, refusal);
            Fields fields = request;
            fields << qMakePair(QStringLiteral("token"), c.token);
            const Json body = call(fields).body;
            EXPECT_EQ(body.value("success", Json()), true) << body.dump();
        };
        expect(events, c.eventsRefusal);
        expect(versions, c.versionsRefusal);
        expect(ownVersions, c.ownVersionsRefusal);
        expect(share(c.uid), c.shareRefusal);
    }
    // A share is logged under the sharer's own name.
    expectRefusedCall(share("1201"), sessionOf("1003"), "A share is logged for the signed-in user only");
    EXPECT_EQ(call({{"path", "sync_getDataVersions"}, {"SID", "502"}, {"token", sessionOf("1003")}}).body["data"]["data"]["learners"], "7f3a9c21");
    // Public by design.
    EXPECT_EQ(call({{"path", "getChannelInfo"}, {"SID", "999"}}).body["data"]["SchoolName"], "Sample High School");
    EXPECT_EQ(finish(nam.get(QNetworkRequest(QUrl(origin + "/api_web/services/app_config/getAppConfig.php")))).body["success"], true);
}

TEST_F(SampleBackendTest, KeepsTimetableSlotsWithTheirClashesForTheRun) {
    const Answer classes = staffCall({{"path", "getClassesTeacher"}, {"SID", "501"}, {"TID", "2001"}, {"classType", ""}});
    ASSERT_TRUE(classes.body["data"].is_array());
    EXPECT_GE(classes.body["data"].size(), 3u);
    const Answer learners = call({{"path", "getChildrenDetails"}, principalSession, {"SID", "501"}, {"KlasID", "406"}, {"pageSize", "1000"},
                                  {"pageIndex", "0"}});
    EXPECT_EQ(learners.body["data"].size(), 25u);

    auto day = [this](const char *selectedDay) {
        return call({{"path", "getLearnersTimeTable"}, principalSession, {"SID", "501"}, {"LID", "2001"}, {"case", "teachers"},
                     {"selectedDay", selectedDay}});
    };
    const size_t before = day("").body["data"].size();
    // Monday, period 1 already holds Maths 10A: a clash until forced.
    const QString slot = R"([{"KlasID":"412","Dae":"1","Periode":"1","KlasLokaalID":"34","ChannelID":"501","SID":"501"}])";
    const Answer clash = call({{"path", "addTimeTableClassAllocated"}, principalSession, {"SID", "501"}, {"params", slot}});
    EXPECT_EQ(clash.body["success"], false);
    EXPECT_EQ(clash.body["type"], "conflict");
    EXPECT_FALSE(clash.body["conflicts"].empty());
    const Answer forced = call({{"path", "addTimeTableClassAllocated"}, principalSession, {"SID", "501"}, {"params", slot}, {"force", "1"}});
    EXPECT_EQ(forced.body["success"], true);
    const Json all = day("").body["data"];
    EXPECT_EQ(all.size(), before + 1);
    std::string added;
    for (const Json &e : all)
        if (e["KlasID"] == "412" && e["Dae"] == "1" && e["Periode"] == "1")
            added = e["ID"].get<std::string>();
    ASSERT_FALSE(added.empty());
    const Answer removed = call({{"path", "deleteTimeTableClassAllocated"}, principalSession, {"SID", "501"},
                                 {"params", QString::fromStdString(R"([{"ID":")" + added + R"("}])")}});
    EXPECT_EQ(removed.body["success"], true);
    EXPECT_EQ(day("").body["data"].size(), before);
}

// The learner sample account is its school's learner 7003: its record and classes are read (the
// class chats and check-ins of a learner read them), and another account is no learner.
TEST_F(SampleBackendTest, TheLearnerAccountIsItsSchoolsLearner) {
    const QPair<QString, QString> learnerSession{"token", sessionOf("1004")}, parentSession{"token", sessionOf("1003")};
    const Json learner = call({{"path", "getLearnerByUserId"}, {"UID", "1004"}, {"SID", "502"}, learnerSession}).body;
    EXPECT_EQ(learner["success"], true);
    EXPECT_EQ(learner["data"]["ID"], "7003");
    // The check-in pages show the admission number, name and grade under these keys: the same
    // learner's as the school's own record of 7003 holds.
    const Json record = call({{"path", "getLearnerDetails"}, {"SID", "502"}, {"LID", "7003"}, learnerSession}).body["data"];
    ASSERT_EQ(record.value("Toelatingsnommer", Json()), "SPS7003") << record.dump();
    EXPECT_EQ(learner["data"].value("admission_number", Json()), "SPS7003") << learner.dump();
    EXPECT_EQ(learner["data"].value("full_name", Json()), "Zoe Steyn");
    EXPECT_EQ(learner["data"].value("grade", Json()), record["Graad"]);
    EXPECT_FALSE(learner["data"].value("grade", Json()).is_null());
    EXPECT_FALSE(
        call({{"path", "getLearnerClasses"}, {"SID", "502"}, {"lid", "7003"}, {"sid", "502"}, learnerSession}).body["classes"].empty());
    for (const char *uid : {"1003", ""})
        EXPECT_EQ(call({{"path", "getLearnerByUserId"}, {"UID", uid}, {"SID", "502"}, parentSession}).body["success"], false) << uid;
}

// A learner's parents, as the class's "Contact Parents" lists them, are the parent records the
// school keeps (Zoe's mother read "Mrs Parent Steyn" at a made-up address), with their contact
// details and not their ID numbers. A learner the school keeps none for has none (a made-up
// "Mrs Parent" at parent.<surname>@example.com and 082 555 0100, whom nobody answers, was listed).
TEST_F(SampleBackendTest, ALearnersParentsAreTheOnesTheSchoolKeeps) {
    struct Case {
        const char *lid, *name, *surname, *email, *relationship, *parentId;
    };
    const Case cases[] = {{"7003", "Lerato", "Steyn", "parent@sample.school", "Mother", "4002"},
                          {"7001", "Pieter", "Botha", "pieter.botha@example.co.za", "Father", "4001"},
                          {"7020", "Thandi", "Mokoena", "principal@sample.school", "Mother", "4003"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lid);
        const Json body = call({{"path", "getParent_v2"}, {"SID", "502"}, {"LID", c.lid}, primarySession}).body;
        ASSERT_EQ(body.value("success", Json()), true) << body.dump();
        const Json parents = body.value("data", Json());
        ASSERT_EQ(parents.size(), 1u) << body.dump();
        const Json &p = parents[0];
        EXPECT_EQ(p.value("ID", Json()), c.parentId);
        EXPECT_EQ(p.value("name", Json()), c.name);
        EXPECT_EQ(p.value("surname", Json()), c.surname);
        EXPECT_EQ(p.value("email", Json()), c.email);
        EXPECT_EQ(p.value("relationship", Json()), c.relationship);
        EXPECT_TRUE(QString::fromStdString(p.value("LIDs", std::string())).split(',').contains(c.lid)) << p.dump();
        EXPECT_FALSE(p.contains("idNum"));
        EXPECT_FALSE(p.contains("medical_aid_numbers"));
    }
    EXPECT_EQ(call({{"path", "getParent_v2"}, {"SID", "502"}, {"LID", "7003"}, primarySession}).body["data"][0].value("cell", Json()),
              "0824445566");
    for (const char *lid : {"7004", "7010"}) {
        const Json unkept = call({{"path", "getParent_v2"}, {"SID", "502"}, {"LID", lid}, primarySession}).body;
        EXPECT_EQ(unkept.value("success", Json()), true) << unkept.dump();
        EXPECT_EQ(unkept.value("data", Json()), Json::array()) << unkept.dump();
    }
}

// A learner's classes name the chat each class has among the school's chats: U10 Soccer, which has
// none, read "Class chat active" with a room no chat list held, until its coach opens it.
TEST_F(SampleBackendTest, ALearnersClassesNameTheClassChatsTheSchoolHas) {
    const QPair<QString, QString> parentSession{"token", sessionOf("1003")};
    const auto chatOf = [&](const char *classId) {
        const Json classes = call({{"path", "getLearnerClasses"}, {"SID", "502"}, {"lid", "7003"}, {"sid", "502"}, parentSession}).body["classes"];
        for (const Json &c : classes)
            if (c.value("class_id", Json()) == classId)
                return c;
        return Json();
    };
    const Json register4A = chatOf("601");
    ASSERT_FALSE(register4A.is_null());
    EXPECT_EQ(register4A.value("chat_room_id", Json()), "9601") << register4A.dump();
    EXPECT_EQ(register4A.value("chat_room_name", Json()), "Grade 4A Class Chat");
    EXPECT_EQ(register4A.value("chat_is_active", Json()), "1");
    const Json soccer = chatOf("613");
    ASSERT_FALSE(soccer.is_null());
    EXPECT_FALSE(soccer.contains("chat_room_id")) << soccer.dump();
    EXPECT_FALSE(soccer.contains("chat_is_active"));
    const Json made = call({{"path", "chat_getOrCreateClassRoom"}, {"school_id", "502"}, {"class_id", "613"}, {"auto_add_members", "1"},
                            {"token", sessionOf("1203")}}).body;
    ASSERT_EQ(made.value("success", Json()), true) << made.dump();
    EXPECT_EQ(chatOf("613").value("chat_room_id", Json()), std::to_string(made.value("room_id", 0)));
}

// A learner just added, in no register class yet, has no lessons on any day (the First Rugby XV's
// practices, of a class in no register, were theirs).
TEST_F(SampleBackendTest, ALearnerInNoRegisterClassHasNoLessons) {
    const Json added = call({{"path", "addLearner"}, {"SID", "501"}, principalSession, {"Name", "Lerato"}, {"Surname", "Nkosi"},
                             {"Toelatingsnommer", "SHS9001"}, {"Graad", "10"}, {"RegKlas", ""}}).body;
    ASSERT_EQ(added["success"], true);
    const QString lid = added["data"]["ID"].get<QString>();
    for (int day = 1; day <= 5; ++day) {
        const Json entries = call({{"path", "getLearnersTimeTable"}, principalSession, {"SID", "501"}, {"LID", lid}, {"case", "learners"},
                                   {"selectedDay", QString::number(day)}}).body["data"];
        for (const Json &e : entries)
            EXPECT_EQ(e["breakTime"], 1) << day << " " << e["VakPrefix"];
    }
    // The school's learners are as they were for the cases that follow.
    EXPECT_EQ(call({{"path", "deleteLearner"}, {"SID", "501"}, principalSession, {"ID", lid}}).body["success"], true);
}

// A learner added to a register class has it as their class: the learner lists and the learner's
// record name it (and its grade), and the learner's day is its lessons; a learner added to a subject
// class or a team keeps their register class, and one taken out of it has none. A learner moved on
// to another register class is in its subject classes, no longer in the old one's.
TEST_F(SampleBackendTest, ARegisterClassJoinedIsTheLearnersClass) {
    const Json added = call({{"path", "addLearner"}, {"SID", "501"}, principalSession, {"Name", "Lerato"}, {"Surname", "Nkosi"},
                             {"Toelatingsnommer", "SHS9001"}, {"Graad", "10"}, {"RegKlas", ""}}).body;
    ASSERT_EQ(added["success"], true);
    const QString lid = added["data"]["ID"].get<QString>();
    const auto listed = [&] {
        const Json page = call({{"path", "getLearnersChannel"}, principalSession, {"SID", "501"}, {"search", "SHS9001"},
                                {"pageIndex", "0"}, {"pageSize", "20"}}).body["data"];
        return page.size() == 1 ? page[0] : Json();
    };
    const auto record = [&] {
        return call({{"path", "getLearnerFullDetails_v2"}, principalSession, {"SID", "501"}, {"LID", lid}}).body["data"];
    };
    const auto join = [&](const char *path, const char *klas) {
        const char *numberKey = QByteArray(path) == "addLearnerToClass" ? "Toelatingsnommers" : "Toelatingsnommer";
        return call({{"path", path}, principalSession, {"SID", "501"}, {"KlasID", klas}, {numberKey, "SHS9001"}}).body["success"];
    };
    const struct {
        const char *path, *klas, *regKlas, *grade;
    } steps[] = {
        {"addLearnerToClass", "417", "", "10"},   // the rugby team
        {"addLearnerToClass", "405", "11A", "11"}, // a register class
        {"addLearnerToClass", "416", "11A", "11"}, // Accounting 11A, a subject class
        {"deleteLearnerFromClass", "416", "11A", "11"},
        {"deleteLearnerFromClass", "405", "", "11"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(std::string(step.path) + " " + step.klas);
        ASSERT_EQ(join(step.path, step.klas), true);
        EXPECT_EQ(listed().value("RegKlas", Json()), step.regKlas);
        EXPECT_EQ(record().value("RegKlas", Json()), step.regKlas);
        EXPECT_EQ(record().value("Graad", Json()), step.grade);
    }
    // In 11A the learner's Monday had 11A's lessons.
    ASSERT_EQ(join("addLearnerToClass", "405"), true);
    const Json monday = call({{"path", "getLearnersTimeTable"}, principalSession, {"SID", "501"}, {"LID", lid}, {"case", "learners"},
                              {"selectedDay", "1"}}).body["data"];
    QStringList lessons;
    for (const Json &e : monday)
        if (e.value("breakTime", Json(0)) != 1)
            lessons << e["VakPrefix"].get<QString>();
    EXPECT_TRUE(lessons.contains("Maths 11A")) << lessons.join(", ").toStdString();
    // Moved on to 12A, the learner is in 12A's list and no longer in 11A's; the team keeps them.
    const auto inClass = [&](const char *klas) {
        const Json members = call({{"path", "getChildrenDetails"}, principalSession, {"SID", "501"}, {"KlasID", klas},
                                   {"pageSize", "1000"}, {"pageIndex", "0"}}).body["data"];
        for (const Json &m : members)
            if (m["ID"] == Json(lid))
                return true;
        return false;
    };
    EXPECT_TRUE(inClass("412")); // Maths 11A: a register class's subject classes hold its learners
    ASSERT_EQ(join("addLearnerToClass", "406"), true);
    EXPECT_EQ(record().value("RegKlas", Json()), "12A");
    EXPECT_TRUE(inClass("406"));
    EXPECT_FALSE(inClass("405"));
    EXPECT_TRUE(inClass("417"));
    // The learner left 11A's subject classes for 12A's (they stayed in Maths 11A and Accounting 11A).
    for (const auto &[klas, in] : {std::pair{"412", false}, {"416", false}, {"413", true}, {"411", false}}) {
        SCOPED_TRACE(klas);
        EXPECT_EQ(inClass(klas), in);
    }
    EXPECT_EQ(call({{"path", "deleteLearner"}, {"SID", "501"}, principalSession, {"ID", lid}}).body["success"], true);
}

// The app reads a class's type by its id ("1" sport, "2" academic, "3" hostel; a register class
// is an academic class marked by "RegKlas" "1"), so the school's types and classes say the same:
// every class is of one of the school's types, the register classes among the academic ones, and a
// teacher's classes of a type are the ones of that kind, with the learners they had.
TEST_F(SampleBackendTest, ClassTypesMeanWhatTheAppReadsThemAs) {
    std::map<std::string, std::string> types;
    const Answer typesRead = staffCall({{"path", "getClassesTypes"}, {"SID", "502"}, {"pageSize", "100"}});
    ASSERT_TRUE(typesRead.body["data"].is_array()) << typesRead.body.dump();
    for (const Json &t : typesRead.body["data"])
        types[t["ID"].get<std::string>()] = t["Name"].get<std::string>();
    EXPECT_EQ(types, (std::map<std::string, std::string>{{"1", "Sport"}, {"2", "Akademies"}, {"3", "Koshuis"}}));
    for (const char *sid : {"501", "502"}) {
        SCOPED_TRACE(sid);
        const Answer classes = staffCall({{"path", "getClasses"}, {"SID", sid}});
        for (const Json &c : classes.body["data"]) {
            EXPECT_TRUE(types.count(c["TypeID"].get<std::string>())) << c.dump();
            if (c["RegKlas"] == "1") {
                EXPECT_EQ(c["TypeID"], Json("2")) << c.dump();
            }
        }
    }
    const struct {
        const char *sid, *tid, *type;
        QStringList classes;
    } teachers[] = {
        {"502", "3002", "2", {"4A", "5A"}},
        {"502", "3002", "1", {}},
        {"502", "3001", "2", {"6A", "Maths 6A", "Life Skills 7A"}},
        {"501", "2001", "2", {"12A", "Maths 10A", "Maths 11A", "Maths 12A"}},
        {"501", "2004", "2", {"8A", "8B", "9A", "10A", "11A", "12A"}}, // his own and those he gives lessons to
        {"501", "2004", "1", {"First Rugby XV"}},
        {"501", "2004", "3", {"Boys' Hostel"}},
        {"501", "2001", "3", {}},
        // A type is asked for by its id only: a number that is no type's id (a list position)
        // is of no type.
        {"502", "3002", "0", {}},
        {"501", "2004", "0", {}},
        {"501", "2004", "9", {}},
    };
    for (const auto &t : teachers) {
        SCOPED_TRACE(std::string(t.sid) + " " + t.tid + " type " + t.type);
        const Answer read = staffCall({{"path", "getClassesTeacher"}, {"SID", t.sid}, {"TID", t.tid}, {"classType", t.type}, {"classID", ""}});
        QStringList names;
        for (const Json &c : read.body["data"])
            names << c["VakPrefix"].get<QString>();
        EXPECT_EQ(names.join(", ").toStdString(), t.classes.join(", ").toStdString());
    }
    // A subject class holds its register class's learners; the register class's merits are academic.
    const auto learners = [this](const char *klas) {
        return staffCall({{"path", "getChildrenDetails"}, {"SID", "502"}, {"KlasID", klas}, {"pageSize", "1000"}, {"pageIndex", "0"}}).body["data"];
    };
    const Json register6A = learners("603");
    ASSERT_EQ(register6A.size(), 26u);
    EXPECT_EQ(learners("611"), register6A);
    // The hostel (what My Classes' Admin tile lists) holds boys of the register classes.
    const Json boarders = staffCall({{"path", "getChildrenDetails"}, {"SID", "501"}, {"KlasID", "418"}, {"pageSize", "1000"}, {"pageIndex", "0"}}).body["data"];
    ASSERT_EQ(boarders.size(), 12u);
    for (const Json &b : boarders) {
        EXPECT_EQ(b["Geslag"], "M") << b.dump();
        EXPECT_NE(b["RegKlas"], "") << b.dump();
    }
    // The rugby team (My Classes' "Sport" tile for him) is a squad of the senior grades' boys.
    const Json squad = staffCall({{"path", "getChildrenDetails"}, {"SID", "501"}, {"KlasID", "417"}, {"pageSize", "1000"}, {"pageIndex", "0"}}).body["data"];
    ASSERT_EQ(squad.size(), 22u);
    for (const Json &p : squad) {
        EXPECT_EQ(p["Geslag"], "M") << p.dump();
        EXPECT_GE(p["Graad"].get<QString>().toInt(), 10) << p.dump();
    }
    const Json of10A = staffCall({{"path", "getChildrenDetails"}, {"SID", "501"}, {"KlasID", "404"}, {"pageSize", "1000"}, {"pageIndex", "0"}}).body["data"];
    ASSERT_FALSE(of10A.empty());
    const Json merits = staffCall({{"path", "getLearnerMerits"}, {"SID", "501"}, {"LID", of10A[0]["ID"].get<QString>()}}).body["data"];
    ASSERT_FALSE(merits.empty());
    for (const Json &m : merits)
        EXPECT_EQ(m["KlasTypeID"], Json("2")) << m.dump();
}

// The merit and demerit types, a learner's notes and a learner's merits are read by class type as
// the classes are: the asked type's only (by its id), every type's when none is asked; a merit or
// note given in the rugby team is of the sport type.
TEST_F(SampleBackendTest, DisciplineNotesAndMeritsAreReadByTheClassTypeAsked) {
    const auto ids = [](const Json &list, const char *key) {
        QStringList out;
        for (const Json &item : list)
            out << item[key].get<QString>();
        return out.join(QLatin1Char(' ')).toStdString();
    };
    const struct {
        const char *positive, *type, *expected;
    } disciplines[] = {
        {"1", "2", "11 12 13"}, {"1", "1", "14"}, {"1", "", "11 12 13 14"}, {"1", "0", ""},
        {"-1", "2", "21 22 23 24"}, {"-1", "1", "25"}, {"-1", "3", ""},
    };
    for (const auto &d : disciplines) {
        SCOPED_TRACE(std::string("Positive ") + d.positive + " type " + d.type);
        const Answer read = staffCall({{"path", "getAllDiscipline"}, {"SID", "501"}, {"Positive", d.positive}, {"search", ""}, {"classType", d.type}});
        EXPECT_EQ(ids(read.body["data"], "ID"), d.expected) << read.body.dump();
    }

    // A learner of 8A, who has the seeded notes of that register class, given a merit and a note
    // in the rugby team besides.
    const Json of8A = staffCall({{"path", "getChildrenDetails"}, {"SID", "501"}, {"KlasID", "401"}, {"pageSize", "1000"}, {"pageIndex", "0"}}).body["data"];
    ASSERT_FALSE(of8A.empty());
    const QString lid = of8A[0]["ID"].get<QString>();
    const QString number = of8A[0]["Toelatingsnommer"].get<QString>();
    const auto merits = [&](const char *type) {
        QList<QPair<QString, QString>> f{{"path", "getLearnerMerits"}, {"SID", "501"}, {"LID", lid}, {"pageSize", "200"}};
        if (type)
            f << qMakePair(QStringLiteral("classType"), QString::fromLatin1(type));
        return staffCall(f).body["data"];
    };
    const auto notes = [&](const char *type) {
        QList<QPair<QString, QString>> f{{"path", "getLearnerNotesV3"}, {"SID", "501"}, {"LID", lid}, {"pageSize", "200"}};
        if (type)
            f << qMakePair(QStringLiteral("classType"), QString::fromLatin1(type));
        return staffCall(f).body["data"];
    };
    const Json seededMerits = merits(nullptr), seededNotes = notes(nullptr);
    ASSERT_FALSE(seededMerits.empty());
    ASSERT_FALSE(seededNotes.empty());
    ASSERT_EQ(staffCall({{"path", "addDiscipline"}, {"SID", "501"}, {"AdminNr", number}, {"KlasID", "417"}, {"Onderwyser", "2004"},
                         {"DID", "14"}, {"Notas", "Tackled well"}, {"signatureEncoded", ""}, {"signatureRefuse", "0"}, {"signatureWitness", "0"}})
                  .body["success"],
              true);
    ASSERT_EQ(staffCall({{"path", "addLearnerNotesV3"}, {"SID", "501"}, {"LIDs", lid}, {"TID", "2004"}, {"KID", "417"}, {"title", "Kit for Saturday"},
                         {"description", ""}, {"dueDate", "2027-01-09"}, {"category", "General"}, {"descriptionJSON", ""}})
                  .body["success"],
              true);
    EXPECT_EQ(merits("2"), seededMerits);
    EXPECT_EQ(merits("0"), Json::array());
    EXPECT_EQ(ids(merits("1"), "Beskrywing"), "Sportsmanship on the field");
    EXPECT_EQ(merits("3"), Json::array());
    EXPECT_EQ(merits(nullptr).size(), seededMerits.size() + 1);
    EXPECT_EQ(notes("2"), seededNotes);
    EXPECT_EQ(ids(notes("1"), "title"), "Kit for Saturday");
    EXPECT_EQ(notes("3"), Json::array());
    EXPECT_EQ(notes(nullptr).size(), seededNotes.size() + 1);
}

// The teachers who give the sample schools' lessons.
const QStringList kHighSchoolTeachers{"2001", "2002", "2003", "2004", "2005", "2006", "2007", "2008"};
const QStringList kPrimaryTeachers{"3001", "3002", "3003", "3007", "3008", "3009"};

// The sample timetables read as a school week: a learner's day is lessons named by subject with
// their teacher and times, one a period, and no teacher or room is in two places at once.
TEST_F(SampleBackendTest, TimetablesReadAsASchoolWeek) {
    for (int day = 1; day <= 6; ++day) {
        SCOPED_TRACE(day);
        const Json entries = call({{"path", "getLearnersTimeTable"}, primarySession, {"SID", "502"}, {"LID", "7003"}, {"case", "learners"},
                                   {"selectedDay", QString::number(day)}}).body["data"];
        QStringList periods;
        int lessons = 0;
        for (const Json &e : entries) {
            if (e["breakTime"] == 1)
                continue;
            ++lessons;
            const QString subject = e["VakPrefix"].get<QString>();
            EXPECT_TRUE(subject.endsWith(" 4A") && subject != "4A") << subject.toStdString(); // "English 4A", not the class alone
            EXPECT_FALSE(e["TeacherFullName"].get<QString>().isEmpty());
            EXPECT_NE(e["PeriodeStart"], "-1");
            EXPECT_FALSE(periods.contains(e["Periode"].get<QString>()));
            periods << e["Periode"].get<QString>();
        }
        EXPECT_GE(lessons, 4);
    }
    // Every register class of both schools has a lesson in every period of its days, and every
    // teacher who gives one is checked below (the high school's classes sat through free periods
    // every day, 8A and 9A through most of the week).
    for (const auto &[sid, days, count, teachers] :
         {std::tuple{"501", 5, 6, kHighSchoolTeachers}, std::tuple{"502", 6, 4, kPrimaryTeachers}}) {
        QStringList teachersGiving;
        int registers = 0;
        for (const Json &c : call({{"path", "getClasses"}, {"SID", sid}, adminSessionAt(sid)}).body.value("data", Json::array())) {
            if (c["RegKlas"] != "1")
                continue;
            ++registers;
            const Json learners = call({{"path", "getChildrenDetails"}, adminSessionAt(sid), {"SID", sid}, {"KlasID", c["ID"].get<QString>()},
                                        {"pageSize", "1"}, {"pageIndex", "0"}}).body["data"];
            ASSERT_FALSE(learners.empty()) << c.dump();
            for (int day = 1; day <= days; ++day) {
                SCOPED_TRACE(sid + std::string(" ") + c["VakPrefix"].get<std::string>() + " day " + std::to_string(day));
                const Json reply = call({{"path", "getLearnersTimeTable"}, adminSessionAt(sid), {"SID", sid}, {"LID", learners[0]["ID"].get<QString>()},
                                         {"case", "learners"}, {"selectedDay", QString::number(day)}}).body;
                QStringList periods;
                for (const Json &e : reply["data"]) {
                    periods << e["Periode"].get<QString>();
                    if (e["breakTime"] != 1 && !teachersGiving.contains(e["TeacherID"].get<QString>()))
                        teachersGiving << e["TeacherID"].get<QString>();
                }
                QStringList all;
                for (int p = 1; p <= reply["timeTablePeriods"].get<QString>().toInt(); ++p)
                    all << QString::number(p);
                EXPECT_EQ(periods, all);
            }
        }
        EXPECT_EQ(registers, count) << sid;
        for (const QString &tid : teachersGiving)
            EXPECT_TRUE(teachers.contains(tid)) << sid << " " << tid.toStdString();
    }
    // No teacher gives every lesson of the week: Mrs Mokoena and Ms Fourie at the primary school had
    // no free period in 36 lessons.
    QMap<QString, QString> registerOf; // school and class id -> its register class
    for (const char *sid : {"501", "502"})
        for (const Json &c : call({{"path", "getClasses"}, {"SID", sid}, adminSessionAt(sid)}).body.value("data", Json::array()))
            registerOf.insert(sid + QStringLiteral("/") + c["ID"].get<QString>(), c["Register"].get<QString>());
    for (const auto &[sid, teachers] : {std::pair{"501", kHighSchoolTeachers}, std::pair{"502", kPrimaryTeachers}}) {
        QStringList rooms, classes;
        for (const QString &tid : teachers) {
            QStringList taken;
            const Answer week = call({{"path", "getLearnersTimeTable"}, adminSessionAt(sid), {"SID", sid}, {"LID", tid}, {"case", "teachers"}, {"selectedDay", ""}});
            for (const Json &e : week.body["data"]) {
                if (e["breakTime"] == 1)
                    continue;
                const QString slot = e["Dae"].get<QString>() + "/" + e["Periode"].get<QString>();
                EXPECT_FALSE(taken.contains(slot)) << sid << " teacher " << tid.toStdString() << " twice at " << slot.toStdString();
                taken << slot;
                if (const QString room = e["KlasLokaalID"].get<QString>(); !room.isEmpty()) {
                    EXPECT_FALSE(rooms.contains(slot + " " + room)) << sid << " room " << room.toStdString() << " twice at " << slot.toStdString();
                    rooms << slot + " " + room;
                }
                // A register class and its subject classes are one group of learners: in one place at a time.
                if (const QString group = registerOf.value(sid + QStringLiteral("/") + e["KlasID"].get<QString>()); !group.isEmpty()) {
                    EXPECT_FALSE(classes.contains(slot + " " + group)) << "class " << group.toStdString() << " twice at " << slot.toStdString();
                    classes << slot + " " + group;
                }
            }
            const int periods = sid == std::string("501") ? 5 * 7 : 6 * 6;
            EXPECT_GE(taken.size(), 3) << sid << " teacher " << tid.toStdString();
            EXPECT_LT(taken.size(), periods) << sid << " teacher " << tid.toStdString() << " has no free period";
        }
    }
}

// The lessons carried the calendar year, so in early January, before the schools open, the
// timetable was of a year whose marks and fees had not begun. Every lesson of a learner's and a
// teacher's week is of the school year the schools are in: the one just ended until the first
// term starts on 15 January.
TEST_F(SampleBackendTest, TheTimetablesLessonsAreOfTheSchoolYearUnderWay) {
    const struct {
        QDate day;
        const char *year;
    } cases[] = {{QDate(2026, 12, 20), "2026"}, {QDate(2027, 1, 4), "2026"}, {QDate(2027, 1, 14), "2026"},
                 {QDate(2027, 1, 15), "2027"}, {kASchoolDay, "2027"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
        startOn(c.day);
        int lessons = 0;
        for (const auto &[sid, lid, kind] : {std::tuple{"502", "7003", "learners"}, std::tuple{"502", "3001", "teachers"},
                                             std::tuple{"501", "2002", "teachers"}})
            for (const Json &e : call({{"path", "getLearnersTimeTable"}, adminSessionAt(sid), {"SID", sid}, {"LID", lid}, {"case", kind},
                                       {"selectedDay", ""}}).body.value("data", Json::array()))
                if (e["breakTime"] != 1) {
                    ++lessons;
                    EXPECT_EQ(e["Year"].get<std::string>(), c.year) << sid << " " << e.dump();
                }
        EXPECT_GE(lessons, 30);
    }
}

// A teacher's overview (My Classes) lists every class the teacher gives lessons to: the register
// classes whose Afrikaans or Creative Arts lessons a subject teacher gives among them.
TEST_F(SampleBackendTest, ATeachersClassesAreThoseOfTheirLessons) {
    for (const auto &[sid, teachers] : {std::pair{"501", kHighSchoolTeachers}, std::pair{"502", kPrimaryTeachers}}) {
        for (const QString &tid : teachers) {
            SCOPED_TRACE(std::string(sid) + " teacher " + tid.toStdString());
            std::set<QString> overview, taught;
            for (const Json &c : call({{"path", "getClassesTeacher"}, adminSessionAt(sid), {"SID", sid}, {"TID", tid}, {"classType", ""},
                                       {"classID", ""}}).body.value("data", Json::array()))
                overview.insert(c["ID"].get<QString>());
            for (const Json &e : call({{"path", "getLearnersTimeTable"}, adminSessionAt(sid), {"SID", sid}, {"LID", tid}, {"case", "teachers"},
                                       {"selectedDay", ""}}).body.value("data", Json::array()))
                if (e["breakTime"] != 1)
                    taught.insert(e["KlasID"].get<QString>());
            EXPECT_FALSE(taught.empty());
            for (const QString &klas : taught)
                EXPECT_TRUE(overview.count(klas)) << klas.toStdString();
        }
    }
    // Renaming a register class or giving it another teacher keeps its lessons' subjects and the
    // lessons other teachers give it (the class's teacher took them all, at times she taught 5A).
    const auto lessonsOf4A = [this] {
        std::map<QString, QString> out; // slot -> subject and teacher
        for (const Json &e : call({{"path", "getLearnersTimeTable"}, primarySession, {"SID", "502"}, {"LID", "7003"}, {"case", "learners"},
                                   {"selectedDay", ""}}).body.value("data", Json::array()))
            if (e["breakTime"] != 1)
                out[e["Dae"].get<QString>() + "/" + e["Periode"].get<QString>()] = e["VakPrefix"].get<QString>() + " by " + e["TeacherID"].get<QString>();
        return out;
    };
    const auto before = lessonsOf4A();
    ASSERT_EQ(call({{"path", "updateClasses"}, primarySession, {"SID", "502"}, {"ID", "601"}, {"Vak", "4B"}, {"TID", "3002"}, {"TypeID", "0"}})
                  .body["success"],
              true);
    const auto after = lessonsOf4A();
    ASSERT_EQ(after.size(), before.size());
    for (const auto &[slot, lesson] : before) {
        QString renamed = lesson;
        renamed.replace(QStringLiteral(" 4A by "), QStringLiteral(" 4B by "));
        EXPECT_EQ(after.at(slot), renamed) << slot.toStdString();
    }
}

// A class's subject has one teacher: 5A had Maths from Ms Fourie on some days and from Mr
// Pretorius on others, Science from Ms Fourie and Ms Naidoo, and 7A had English from Mr Ndlovu and
// Mrs Khumalo, so one class's subject had two marks books. Mrs Mokoena's own 6A lessons named no
// subject ("6A"). At both schools every lesson of a teacher's week and of a class's names its
// subject and class ("History 6A"), and each is given by one teacher, the same in both views.
TEST_F(SampleBackendTest, AClassesSubjectHasOneTeacherAndEachLessonNamesItsSubject) {
    for (const QString &sid : {QStringLiteral("501"), QStringLiteral("502")}) {
        const auto admin = adminSessionAt(sid);
        QMap<QString, Json> classById;
        for (const Json &c : call({{"path", "getClasses"}, {"SID", sid}, admin}).body.value("data", Json::array()))
            classById.insert(c["ID"].get<QString>(), c);
        ASSERT_FALSE(classById.isEmpty()) << sid.toStdString();
        const auto namesItsSubject = [](const QString &lesson, const QString &klas) {
            return lesson.endsWith(QLatin1Char(' ') + klas) && !lesson.chopped(klas.size() + 1).trimmed().isEmpty();
        };
        std::map<QString, std::set<QString>> teachersOf; // lesson -> the teachers giving it
        int lessons = 0;
        for (const Json &t : call({{"path", "getTeachersChannel"}, {"SID", sid}, admin, {"loadAll", "1"}}).body.value("data", Json::array())) {
            const QString tid = t["ID"].get<QString>();
            for (const Json &e : call({{"path", "getLearnersTimeTable"}, {"SID", sid}, admin, {"LID", tid}, {"case", "teachers"}, {"selectedDay", ""}})
                                     .body.value("data", Json::array())) {
                const Json cls = classById.value(e["KlasID"].get<QString>());
                if (e["breakTime"] == 1 || !cls.is_object() || cls["TypeID"] != "2")
                    continue;
                ++lessons;
                const QString lesson = e["VakPrefix"].get<QString>();
                EXPECT_TRUE(namesItsSubject(lesson, cls["Register"].get<QString>())) << sid.toStdString() << " teacher " << tid.toStdString() << ": " << e.dump();
                teachersOf[lesson].insert(tid);
            }
        }
        EXPECT_GE(lessons, 100) << sid.toStdString();
        for (const auto &[lesson, teachers] : teachersOf)
            EXPECT_EQ(teachers.size(), 1u) << sid.toStdString() << " " << lesson.toStdString() << " by " << QStringList(teachers.begin(), teachers.end()).join(", ").toStdString();
        // A class's week: the same lessons, named and given the same way.
        for (const Json &c : classById) {
            if (c["RegKlas"] != "1")
                continue;
            const Json learners = call({{"path", "getChildrenDetails"}, admin, {"SID", sid}, {"KlasID", c["ID"].get<QString>()},
                                        {"pageSize", "1"}, {"pageIndex", "0"}}).body["data"];
            ASSERT_FALSE(learners.empty()) << c.dump();
            for (const Json &e : call({{"path", "getLearnersTimeTable"}, admin, {"SID", sid}, {"LID", learners[0]["ID"].get<QString>()},
                                       {"case", "learners"}, {"selectedDay", ""}}).body.value("data", Json::array())) {
                if (e["breakTime"] == 1)
                    continue;
                const QString lesson = e["VakPrefix"].get<QString>();
                EXPECT_TRUE(namesItsSubject(lesson, c["VakPrefix"].get<QString>())) << sid.toStdString() << " class " << c["VakPrefix"] << ": " << e.dump();
                const auto given = teachersOf.find(lesson);
                EXPECT_TRUE(given != teachersOf.end() && given->second == std::set<QString>{e["TeacherID"].get<QString>()}) << e.dump();
            }
        }
    }
}

// The principal gave Maths 12A four times on Mondays and Wednesdays (and 23 of the week's 35
// lessons), and Mr van der Merwe English 8A four times on Thursdays. At both schools nobody gives one
// class's subject more than twice a day, and twice only as a double period (two periods in a row,
// the break not between them); the principal, whose office takes most of her day, gives a class at
// most one lesson a day and fewer lessons in the week than any other teacher of the school.
TEST_F(SampleBackendTest, NobodyGivesAClassMoreThanADoublePeriodOfASubjectADay) {
    for (const QString &sid : {QStringLiteral("501"), QStringLiteral("502")}) {
        const auto admin = adminSessionAt(sid);
        std::map<QString, int> weekOf; // teacher -> lessons in the week
        for (const Json &t : call({{"path", "getTeachersChannel"}, {"SID", sid}, admin, {"loadAll", "1"}}).body.value("data", Json::array())) {
            const QString tid = t["ID"].get<QString>();
            std::map<QString, std::vector<int>> periodsOf; // day and lesson -> its periods
            for (const Json &e : call({{"path", "getLearnersTimeTable"}, {"SID", sid}, admin, {"LID", tid}, {"case", "teachers"}, {"selectedDay", ""}})
                                     .body.value("data", Json::array())) {
                if (e["breakTime"] == 1)
                    continue;
                ++weekOf[tid];
                periodsOf[e["Dae"].get<QString>() + " " + e["VakPrefix"].get<QString>()].push_back(e["Periode"].get<QString>().toInt());
            }
            const bool principal = sid == "501" && tid == "2001";
            for (auto &[lesson, periods] : periodsOf) {
                SCOPED_TRACE(sid.toStdString() + " teacher " + tid.toStdString() + " day " + lesson.toStdString());
                std::sort(periods.begin(), periods.end());
                EXPECT_LE(periods.size(), principal ? 1u : 2u);
                if (periods.size() == 2) {
                    EXPECT_EQ(periods[1], periods[0] + 1); // the break is a period of its own
                }
            }
        }
        if (sid == "501") {
            const int hers = weekOf["2001"];
            EXPECT_GE(hers, 8);
            for (const auto &[tid, lessons] : weekOf)
                if (tid != "2001") {
                    EXPECT_GT(lessons, hers) << tid.toStdString();
                }
        }
    }
}

// Mrs Mokoena, who runs the high school, also gave 30 of the primary school's 36 lessons a week
// (6A's Social Sciences, Afrikaans and Life Skills besides her Maths 6A and Life Skills 7A). At
// both schools nobody gives more than five of every six teaching periods of the week, and the
// principal gives fewer lessons than any colleague who teaches; at the primary school, where she
// teaches besides her own school's office, a quarter of its week at most.
TEST_F(SampleBackendTest, NoTeacherIsOverAFullWeekAndThePrincipalTeachesLittle) {
    for (const QString &sid : {QStringLiteral("501"), QStringLiteral("502")}) {
        SCOPED_TRACE(sid.toStdString());
        const auto admin = adminSessionAt(sid);
        QString principal; // her staff record at the school
        std::map<QString, int> weekOf; // teacher -> lessons in the week (those who give any)
        int teachingPeriods = 0;
        for (const Json &t : call({{"path", "getTeachersChannel"}, {"SID", sid}, admin, {"loadAll", "1"}}).body.value("data", Json::array())) {
            const QString tid = t["ID"].get<QString>();
            if (t.value("UID", Json("")) == "1001")
                principal = tid;
            const Json week = call({{"path", "getLearnersTimeTable"}, {"SID", sid}, admin, {"LID", tid}, {"case", "teachers"}, {"selectedDay", ""}}).body;
            std::set<QString> breaks;
            for (const Json &e : week.value("data", Json::array())) {
                if (e["breakTime"] == 1)
                    breaks.insert(e["Periode"].get<QString>());
                else
                    ++weekOf[tid];
            }
            teachingPeriods = week["timeTableDays"].get<QString>().toInt() * (week["timeTablePeriods"].get<QString>().toInt() - int(breaks.size()));
        }
        ASSERT_FALSE(principal.isEmpty());
        ASSERT_GE(teachingPeriods, 30);
        ASSERT_GE(weekOf.size(), 5u);
        const int hers = weekOf.count(principal) ? weekOf.at(principal) : 0;
        EXPECT_GE(hers, 2);
        for (const auto &[tid, lessons] : weekOf) {
            EXPECT_LE(lessons * 6, teachingPeriods * 5) << tid.toStdString() << " gives " << lessons << " of " << teachingPeriods;
            if (tid != principal) {
                EXPECT_GT(lessons, hers) << tid.toStdString();
            }
        }
        if (sid == "502") {
            EXPECT_LE(hers * 4, teachingPeriods) << "the principal gives " << hers << " of " << teachingPeriods;
        }
    }
}

// The primary school's week gave 6A three Afrikaans lessons and nine of Life Skills, 4A and 5A nine
// of Afrikaans, their first additional language, and 5A three of English, its home language. Each
// class's week gives every subject at least two lessons and none more than eight, and the home
// language and Mathematics each as many as any other subject.
TEST_F(SampleBackendTest, ThePrimarySchoolsWeekGivesEachSubjectItsShare) {
    std::map<QString, std::map<QString, int>> weekOf; // register class -> subject -> lessons
    for (const QString &tid : kPrimaryTeachers)
        for (const Json &e : call({{"path", "getLearnersTimeTable"}, {"SID", "502"}, adminSessionAt("502"), {"LID", tid}, {"case", "teachers"},
                                   {"selectedDay", ""}}).body.value("data", Json::array())) {
            if (e["breakTime"] == 1)
                continue;
            const QString lesson = e["VakPrefix"].get<QString>(); // "Afrikaans 6A", "Maths 6A"
            ++weekOf[lesson.section(QLatin1Char(' '), -1)][lesson.section(QLatin1Char(' '), 0, -2)];
        }
    ASSERT_EQ(weekOf.size(), 4u);
    for (const auto &[register_, subjects] : weekOf) {
        SCOPED_TRACE(register_.toStdString());
        int week = 0;
        for (const auto &[subject, lessons] : subjects) {
            week += lessons;
            EXPECT_GE(lessons, 2) << subject.toStdString();
            EXPECT_LE(lessons, 8) << subject.toStdString();
            if (subject == "English" || subject == "Maths")
                continue;
            for (const char *leading : {"English", "Maths"}) {
                EXPECT_GE(subjects.count(leading) ? subjects.at(leading) : 0, lessons) << leading << " beside " << subject.toStdString();
            }
        }
        EXPECT_EQ(week, 36);
    }
}

// Sport is after school (the sport schedules hold the teams' practices, from 14:30), yet the First
// Rugby XV's practices stood on the timetable in Tuesday's and Thursday's fifth period, when each of
// its players had a lesson with his class. No team or hostel meets at a time of its members'
// classes' lessons.
TEST_F(SampleBackendTest, NoTeamMeetsDuringItsMembersLessons) {
    for (const QString &sid : {QStringLiteral("501"), QStringLiteral("502")}) {
        const auto admin = adminSessionAt(sid);
        QMap<QString, Json> classById;
        for (const Json &c : call({{"path", "getClasses"}, {"SID", sid}, admin}).body.value("data", Json::array()))
            classById.insert(c["ID"].get<QString>(), c);
        std::set<QString> inLesson; // register class and slot
        std::vector<Json> meetings; // the entries of classes outside the register classes
        for (const Json &t : call({{"path", "getTeachersChannel"}, {"SID", sid}, admin, {"loadAll", "1"}}).body.value("data", Json::array()))
            for (const Json &e : call({{"path", "getLearnersTimeTable"}, {"SID", sid}, admin, {"LID", t["ID"].get<QString>()}, {"case", "teachers"},
                                       {"selectedDay", ""}}).body.value("data", Json::array())) {
                const Json cls = classById.value(e["KlasID"].get<QString>());
                if (e["breakTime"] == 1 || !cls.is_object())
                    continue;
                const QString slot = e["Dae"].get<QString>() + "/" + e["Periode"].get<QString>();
                if (const QString group = cls["Register"].get<QString>(); !group.isEmpty())
                    inLesson.insert(group + " at " + slot);
                else
                    meetings.push_back(e);
            }
        ASSERT_FALSE(inLesson.empty()) << sid.toStdString();
        for (const Json &e : meetings) {
            const QString slot = e["Dae"].get<QString>() + "/" + e["Periode"].get<QString>();
            for (const Json &m : call({{"path", "getChildrenDetails"}, admin, {"SID", sid}, {"KlasID", e["KlasID"].get<QString>()}, {"pageSize", "1000"},
                                       {"pageIndex", "0"}}).body.value("data", Json::array())) {
                const QString at = QString::fromStdString(m.value("RegKlas", std::string())) + QStringLiteral(" at ") + slot;
                EXPECT_FALSE(inLesson.count(at)) << e["VakPrefix"] << " meets while " << m["ID"] << " of " << at.toStdString() << " has a lesson";
            }
        }
    }
}

TEST_F(SampleBackendTest, FeeSchoolOfOneParentKeepsItsWritesForTheRun) {
    // The seeded invoices and payments, six recent months of tuition and the fourteen other invoices
    // the payment dashboard lists as paid, one statement per month.
    const Answer statements = feeCall({{"path", "fees_getStatements"}, {"SID", "502"}, {"school_id", "502"}});
    ASSERT_EQ(statements.body["success"], true);
    size_t invoices = 0, payments = 0;
    for (const Json &s : statements.body["data"]) {
        invoices += s["invoices"].size();
        payments += s["payments"].size();
    }
    EXPECT_EQ(invoices, 3u + 7u + 14u);
    EXPECT_EQ(payments, 2u + 5u + 14u);
    EXPECT_GE(statements.body["data"].size(), 6u);
    EXPECT_EQ(feeCall({{"path", "fees_getPaymentHistory"}, {"SID", "502"}}).body["data"].size(), 21u);
    const Answer stats = feeCall({{"path", "fees_getFeeDashboardStats"}, {"SID", "502"}});
    // The two seeded unpaid balances, last month's rest and late fee, and this month's tuition, exactly.
    EXPECT_EQ(stats.body["data"]["outstanding"]["total_balance"], 3625.0 + 1450.0 + 150.0 + 2450.0);
    EXPECT_EQ(feeCall({{"path", "fees_getFeeStructures"}, {"SID", "502"}}).body["data"].size(), 3u);
    EXPECT_EQ(feeCall({{"path", "fees_getDiscounts"}, {"SID", "502"}}).body["data"].size(), 1u);
    const Answer settings = feeCall({{"path", "fees_getSettings"}, {"SID", "502"}});
    EXPECT_EQ(settings.body["data"]["invoice_prefix"], "INV-");
    EXPECT_FALSE(settings.body["data"].contains("netcash_api_key"));
    EXPECT_FALSE(settings.body["data"].contains("netcash_secret_key"));
    const Answer plans = feeCall({{"path", "fee_arrangements_computePlans"}, {"SID", "502"}, {"invoice_id", "103"}});
    ASSERT_EQ(plans.body["data"]["plans"].size(), 2u);
    EXPECT_EQ(plans.body["data"]["plans"][0]["total_after_adjustments"], 850.0);
    // The count takes in the deposit: the deposit and the later instalments add up to the total.
    for (const Json &plan : plans.body["data"]["plans"]) {
        const double later = plan["instalment_amount"].get<double>() * (plan["num_instalments"].get<int>() - 1);
        EXPECT_NEAR(plan["deposit_amount"].get<double>() + later, plan["total_after_adjustments"].get<double>(), 0.001) << plan.dump();
        EXPECT_GT(plan["deposit_amount"].get<double>(), 0.0) << plan.dump();
    }

    // A category is kept for the run, then edited and deleted.
    const Answer created = call({{"path", "fees_createCategory"}, {"SID", "502"}, primarySession, {"name", "Sport"}, {"is_taxable", "0"}});
    ASSERT_EQ(created.body["success"], true);
    const QString id = QString::number(created.body["data"]["category_id"].get<int>());
    EXPECT_EQ(feeCall({{"path", "fees_getCategories"}, {"SID", "502"}}).body["data"].size(), 2u);
    EXPECT_EQ(call({{"path", "fees_updateCategory"}, {"SID", "502"}, primarySession, {"category_id", id}, {"name", "Sports"}}).body["data"]["name"],
              "Sports");
    EXPECT_EQ(call({{"path", "fees_deleteCategory"}, {"SID", "502"}, primarySession, {"category_id", id}}).body["success"], true);
    EXPECT_EQ(feeCall({{"path", "fees_getCategories"}, {"SID", "502"}}).body["data"].size(), 1u);
    // The payment screen's open invoices, the longest due first (they came in the book's order: the
    // tour and the camp above last month's overdue tuition).
    const auto openInvoices = [&] {
        return feeCall({{"path", "fees_getInvoices"}, {"SID", "502"}, {"status", "pending,partially_paid,overdue"}}).body["data"];
    };
    const Json open = openInvoices();
    ASSERT_EQ(open.size(), 5u);
    for (size_t i = 1; i < open.size(); ++i)
        EXPECT_LE(open[i - 1]["due_date"].get<std::string>(), open[i]["due_date"].get<std::string>()) << open[i]["name"].get<std::string>();
    EXPECT_EQ(open[0]["amount"], "R 1,450.00"); // last month's tuition, partly paid
    // An online payment is pending, and its invoice still owed, until the gateway confirms it (its
    // page opened); then the invoice is paid, and the payment completed.
    const auto tuition = std::find_if(open.begin(), open.end(), [](const Json &i) { return i["amount"] == "R 2,450.00"; });
    ASSERT_NE(tuition, open.end()); // this month's tuition
    const int last = (*tuition)["id"].get<int>();
    const auto paymentOf = [&] {
        const Json history = feeCall({{"path", "fees_getPaymentHistory"}, {"SID", "502"}}).body["data"];
        for (const Json &p : history)
            if (p["invoice_id"] == last)
                return p;
        return Json();
    };
    const auto owed = [&](const Json &expected) {
        return feeCall({{"path", "fees_getFeeDashboardStats"}, {"SID", "502"}}).body["data"]["outstanding"]["total_balance"] == expected;
    };
    const Json owedBefore = stats.body["data"]["outstanding"]["total_balance"];
    const Answer started = feeCall({{"path", "fees_processNetcashPayment"}, {"SID", "502"}, {"invoice_id", QString::number(last)}, {"amount", "2450.0"}});
    const QUrl page(QString::fromStdString(started.body["data"]["payment_url"].get<std::string>()));
    EXPECT_TRUE(page.toString().startsWith("http://127.0.0.1"));
    EXPECT_EQ(openInvoices().size(), 5u);
    EXPECT_EQ(paymentOf().value("status", Json()), "pending");
    EXPECT_TRUE(owed(owedBefore));
    const Json statementsBefore = feeCall({{"path", "fees_getStatements"}, {"SID", "502"}}).body["data"];
    EXPECT_EQ(statementsBefore.back()["closing_balance"], statements.body["data"].back()["closing_balance"]);
    EXPECT_EQ(fetch(page).first, 200);
    EXPECT_EQ(openInvoices().size(), 4u);
    EXPECT_EQ(paymentOf().value("status", Json()), "completed");
    EXPECT_TRUE(owed(owedBefore.get<double>() - 2450.0));
    EXPECT_EQ(fetch(page).first, 200); // a second confirmation pays nothing more
    EXPECT_TRUE(owed(owedBefore.get<double>() - 2450.0));
    EXPECT_EQ(feeCall({{"path", "fees_processNetcashPayment"}, {"SID", "502"}, {"invoice_id", QString::number(last)}, {"amount", "0"}}).body["success"], false);
    // A parent does not reverse a payment (the fee office does), and another school has no fees.
    EXPECT_EQ(feeCall({{"path", "fees_reversePayment"}, {"SID", "502"}, {"payment_id", "201"}}).body["success"], false);
    EXPECT_EQ(feeCall({{"path", "fees_getPaymentHistory"}, {"SID", "999"}}).body["data"], Json::array());
}

// Every payment a school's books record carries its reference in one form, its number in at least
// four digits as the invoices' are: "PAY-0202" of the seed beside "PAY-405" of the recent months
// read as two systems. A payment started online names its school before the number.
TEST_F(SampleBackendTest, EveryPaymentReferenceHasTheBooksOneForm) {
    const QRegularExpression form(QStringLiteral("^PAY-\\d{4,}$"));
    for (const char *sid : {"502", "501"}) {
        SCOPED_TRACE(sid);
        const Json family = feeCall({{"path", "fees_getPaymentHistory"}, {"SID", sid}}).body["data"];
        const Json office = call({{"path", "fees_getPaymentHistory"}, {"SID", sid}, adminSessionAt(sid)}).body["data"];
        ASSERT_GE(family.size(), 6u);
        ASSERT_GE(office.size(), 200u);
        for (const Json *list : {&family, &office})
            for (const Json &p : *list)
                EXPECT_TRUE(form.match(p["payment_reference"].get<QString>()).hasMatch()) << p["payment_reference"];
    }
    const Json open = feeCall({{"path", "fees_getInvoices"}, {"SID", "502"}, {"status", "pending,partially_paid,overdue"}}).body["data"];
    ASSERT_FALSE(open.empty());
    const Json invoice = open[0]["id"];
    ASSERT_EQ(feeCall({{"path", "fees_processNetcashPayment"}, {"SID", "502"}, {"invoice_id", dumpJson(invoice)}, {"amount", "100"}}).body["success"],
              true);
    QStringList online;
    const Json after = feeCall({{"path", "fees_getPaymentHistory"}, {"SID", "502"}}).body["data"];
    for (const Json &p : after)
        if (p["status"] == "pending")
            online << p["payment_reference"].get<QString>();
    ASSERT_EQ(online.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^PAY-502-\\d{4,}$")).match(online[0]).hasMatch()) << online[0].toStdString();
}

bool schoolsOpenOn(QDate day); // below
bool officeOpenOn(QDate day);  // below

// The fee records of each school tell one story around the day the sample backend runs: the
// parent's invoices and payments fall in the last year (a "Due 30 Apr 2025" beside this month's
// tuition read as a mistake), they are those of a family of the school and of its learners there
// (the high school billing the primary school's Steyn children read as a mistake), the family owes
// what its invoices have due, the tuition billed is the fee structure's, the fees are the
// school's grades, the VAT settings agree with the books (set up this year) and the templates
// run around today.
TEST_F(SampleBackendTest, TheFeeRecordsOfASchoolTellOneStoryAroundToday) {
    const QDate today = QDate::currentDate();
    const auto dayOf = [](const Json &v) { return QDate::fromString(QString::fromStdString(v.get<std::string>()).left(10), Qt::ISODate); };
    struct School {
        const char *sid;
        double tuition;
        QStringList grades;
        int parent;
        const char *contact;
    };
    for (const School &school : {School{"502", 2450.0, {"1", "2", "3", "4", "5", "6", "7"}, 4002, "Lerato Steyn"},
                                 School{"501", 2850.0, {"8", "9", "10", "11", "12"}, 4306, "Thabo Molefe"}}) {
        SCOPED_TRACE(school.sid);
        const QString sid = QString::fromLatin1(school.sid);
        const Json invoices = feeCall({{"path", "fees_getInvoices"}, {"SID", sid}}).body["data"];
        ASSERT_GE(invoices.size(), 8u);
        QMap<int, std::string> learners; // the school's, by ID
        std::set<int> billed;             // the learners the fee book bills
        const Json schoolLearners = call({{"path", "getChannelLearners"}, principalSession, {"SID", sid}}).body["data"];
        for (const Json &l : schoolLearners)
            learners.insert(l["ID"].get<QString>().toInt(), l["FullName"].get<std::string>());
        ASSERT_FALSE(learners.isEmpty());
        double owed = 0;
        for (const Json &i : invoices) {
            const QString what = i["description"].get<QString>();
            for (const char *key : {"issue_date", "due_date"}) {
                const QDate d = dayOf(i[key]);
                ASSERT_TRUE(d.isValid()) << what.toStdString() << " " << key;
                EXPECT_GT(d, today.addDays(-366)) << what.toStdString() << " " << key;
                EXPECT_LT(d, today.addDays(60)) << what.toStdString() << " " << key;
            }
            EXPECT_EQ(i["parent_id"], school.parent) << what.toStdString();
            ASSERT_TRUE(learners.contains(i["learner_id"].get<int>())) << what.toStdString() << " " << i["learner_id"];
            billed.insert(i["learner_id"].get<int>());
            if (i.contains("learner_name")) {
                EXPECT_EQ(i["learner_name"], learners.value(i["learner_id"].get<int>())) << what.toStdString();
            }
            EXPECT_EQ(i["school_id"], sid.toInt()) << what.toStdString();
            if (what.startsWith(QStringLiteral("Tuition"))) {
                EXPECT_EQ(i["total_amount"], school.tuition) << what.toStdString();
            }
            owed += i["balance_due"].get<double>();
        }
        const Json payments = feeCall({{"path", "fees_getPaymentHistory"}, {"SID", sid}}).body["data"];
        ASSERT_GE(payments.size(), 6u);
        for (size_t k = 1; k < payments.size(); ++k) // newest first (Feb, Nov, Jul read as a jumble)
            EXPECT_GE(payments[k - 1]["payment_date"].get<std::string>(), payments[k]["payment_date"].get<std::string>()) << k;
        for (const Json &p : payments) {
            EXPECT_GT(dayOf(p["payment_date"]), today.addDays(-366));
            EXPECT_LE(dayOf(p["payment_date"]), today);
        }
        // The school's one stored family (another test may add families of its own).
        const Json families = call({{"path", "fees_getFamilyAccounts"}, {"SID", sid}, adminSessionAt(sid)}).body["data"]["families"];
        const auto family = std::find_if(families.begin(), families.end(),
                                         [&school](const Json &f) { return f["contact_person"] == school.contact; });
        ASSERT_NE(family, families.end()) << families.dump();
        EXPECT_DOUBLE_EQ((*family)["current_balance"].get<double>(), owed);

        const Json structures = feeCall({{"path", "fees_getFeeStructures"}, {"SID", sid}}).body["data"];
        ASSERT_FALSE(structures.empty());
        EXPECT_EQ(structures[0]["amount"], school.tuition);
        // Of the school year, the one just ended until the schools open in January.
        const int schoolYear = today.month() == 1 && today.day() < 15 ? today.year() - 1 : today.year();
        for (const Json &st : structures)
            EXPECT_EQ(st["academic_year"], QString::number(schoolYear).toStdString());
        const Json categories = feeCall({{"path", "fees_getCategories"}, {"SID", sid}}).body["data"];
        ASSERT_FALSE(categories.empty());
        for (const Json &c : categories) {
            QStringList grades;
            for (const Json &g : c["applies_to_grades"])
                grades << g.get<QString>();
            EXPECT_EQ(grades, school.grades);
        }

        const Json fees = feeCall({{"path", "fees_getSettings"}, {"SID", sid}}).body["data"];
        // The payment notice names the day tuition is due, and other fees fall due within its days.
        const QRegularExpressionMatch noticeDay = QRegularExpression(QStringLiteral("by the (\\d+)(st|nd|rd|th) of each month"))
                                                      .match(fees["payment_terms"].get<QString>());
        ASSERT_TRUE(noticeDay.hasMatch()) << fees["payment_terms"];
        // Due on that day, or on the first office day after it when the office is closed then.
        const auto closedFrom = [](QDate from, QDate to) {
            for (QDate d = from; d < to; d = d.addDays(1))
                if (officeOpenOn(d))
                    return false;
            return true;
        };
        for (const Json &i : invoices) {
            const QDate issued = dayOf(i["issue_date"]), due = dayOf(i["due_date"]);
            EXPECT_TRUE(officeOpenOn(due)) << i["description"] << " " << i["due_date"];
            if (i["description"].get<QString>().startsWith(QStringLiteral("Tuition"))) {
                const QDate notice(due.year(), due.month(), noticeDay.captured(1).toInt());
                EXPECT_TRUE(due >= notice && closedFrom(notice, due)) << i["description"] << " " << i["due_date"];
            } else {
                const QDate last = issued.addDays(fees["payment_terms_days"].get<int>());
                EXPECT_TRUE(due <= last || closedFrom(last, due)) << i["description"] << " " << i["due_date"];
            }
        }
        const Json books = call({{"path", "acc_getSetupStatus"}, {"SID", sid}, adminSessionAt(sid)}).body["data"];
        EXPECT_EQ(fees["vat_registered"], books["vat_registered"]);
        if (books["vat_registered"] == 1) {
            EXPECT_EQ(fees["vat_number"], books["vat_number"]);
        }
        EXPECT_EQ(fees["company_registration"], books["company_registration"]);
        // VAT is charged and claimed only where the school is registered for it.
        const Json vat = call({{"path", "acc_getVatReport"}, {"SID", sid}, adminSessionAt(sid)}).body;
        EXPECT_EQ(vat["vat_settings"]["is_vat_registered"], books["vat_registered"]);
        EXPECT_EQ(vat["output_vat"].empty(), books["vat_registered"] != 1);
        EXPECT_EQ(vat["input_vat"].empty(), books["vat_registered"] != 1);
        // The chart of accounts marks accounts for VAT only where the school charges it.
        bool anyVat = false;
        for (const Json &account : Json(call({{"path", "acc_getAccounts"}, {"SID", sid}, adminSessionAt(sid)}).body["data"]))
            anyVat = anyVat || account.value("vat_applicable", Json(0)) == Json(1);
        EXPECT_EQ(anyVat, books["vat_registered"] == 1);
        EXPECT_EQ(books["current_financial_year"], QString::number(today.year()).toStdString());
        EXPECT_GT(dayOf(books["setup_started_at"]), today.addDays(-366));

        const Json templates = call({{"path", "fees_getInvoiceTemplates"}, {"SID", sid}, adminSessionAt(sid)}).body["data"];
        ASSERT_GE(templates.size(), 3u);
        for (const Json &t : templates) {
            if (t.contains("last_generated_at")) {
                EXPECT_GT(dayOf(t["last_generated_at"]), today.addDays(-366)) << t["name"];
                EXPECT_LE(dayOf(t["last_generated_at"]), today) << t["name"];
            }
            if (t.contains("next_generation_date")) {
                EXPECT_GT(dayOf(t["next_generation_date"]), today) << t["name"];
            }
            if (fees["vat_registered"] != 1) {
                EXPECT_EQ(t["include_vat"], 0) << t["name"];
            }
            // A monthly template of the tuition bills on its day and falls due on the notice's day.
            if (t["name"].get<QString>().contains(QStringLiteral("tuition"), Qt::CaseInsensitive) && t["recurrence_frequency"] == "monthly") {
                EXPECT_EQ(t["recurrence_day"].get<int>() + t["payment_terms_days"].get<int>(), noticeDay.captured(1).toInt()) << t["name"];
            }
            Json targets = t.value("target_grades", Json::array()); // a list, or its JSON text
            if (targets.is_string())
                targets = tryParseJson(QByteArray::fromStdString(targets.get<std::string>())).value_or(Json::array());
            for (const Json &g : targets)
                if (g.is_string()) {
                    EXPECT_TRUE(school.grades.contains(g.get<QString>())) << t["name"];
                }
        }
        // The learners not yet invoiced are the school's, and not the family it has just invoiced.
        for (const char *since : {"month", "term", "year"}) {
            const Json uninvoiced = call({{"path", "fees_getUninvoicedLearners"}, {"SID", sid}, adminSessionAt(sid), {"period", since}}).body["data"]["learners"];
            ASSERT_FALSE(uninvoiced.empty()) << since;
            for (const Json &l : uninvoiced) {
                EXPECT_TRUE(school.grades.contains(l["grade"].get<QString>())) << l["full_name"];
                // Named as the class lists name the learner of that id ("Bianca Steenkamp" was an 8A learner of another name).
                EXPECT_EQ(l["full_name"], learners.value(l["learner_id"].get<QString>().toInt(), "(not a learner here)")) << l["learner_id"];
                EXPECT_NE(l["full_name"], "Zoe Steyn");
                EXPECT_NE(l["full_name"], "Kagiso Radebe");
            }
        }
        // An exemption of a share of the fees is that share of the school's twelve months of tuition.
        const Json exemptions = call({{"path", "fees_getFeeExemptions"}, {"SID", sid}, adminSessionAt(sid)}).body["data"];
        ASSERT_FALSE(exemptions.empty());
        for (const Json &e : exemptions) {
            EXPECT_GT(dayOf(e["created_at"]), today.addDays(-366)) << e["exemption_id"];
            EXPECT_FALSE(e.value("learner_name", std::string()).empty()) << e["exemption_id"]; // not "Learner #3104"
            // A learner of the school, as its class lists name them, and not of the family billed in full.
            EXPECT_EQ(e["learner_name"], learners.value(e["learner_id"].get<int>(), "(not a learner here)")) << e["exemption_id"];
            EXPECT_EQ(billed.count(e["learner_id"].get<int>()), 0u) << e["exemption_id"];
            const double share = e["exemption_percentage"].get<double>(), amount = e["exemption_amount"].get<double>();
            if (share > 0 && amount > 0) {
                EXPECT_DOUBLE_EQ(amount, 12 * school.tuition * share / 100) << e["exemption_id"];
            }
        }
    }
}

// The principal dashboard's fee figures are the fee office's own: what its register brought in,
// what its open invoices still owe, one learner per family of the register (R 9.8M and 842
// learners beside an office of 60 families read as a mistake), the grades the school teaches,
// and a figure opened lists the learners it counts. The register's notes name a month's tuition,
// as the school bills by the month (not "term fees"), of the school's tuition, newest first.
TEST_F(SampleBackendTest, ThePrincipalDashboardsFeeFiguresAreTheFeeOfficesBook) {
    const auto ask = [&](QList<QPair<QString, QString>> fields) {
        fields << adminSessionAt(fields[1].second);
        return call(fields).body["data"];
    };
    const QRegularExpression month(QStringLiteral("^.+ - (January|February|March|April|May|June|July|August|September|October|"
                                                  "November|December) tuition$"));
    for (const auto &[sid, grades] : {std::pair{"501", QStringList{"8", "9", "10", "11", "12"}},
                                      std::pair{"502", QStringList{"1", "2", "3", "4", "5", "6", "7"}}}) {
        SCOPED_TRACE(sid);
        double collected = 0, outstanding = 0;
        std::set<std::string> families;
        const Json payments = ask({{"path", "fees_getPaymentHistory"}, {"SID", sid}});
        ASSERT_GE(payments.size(), 200u);
        for (size_t k = 1; k < payments.size(); ++k) // the register's newest first, not a jumble of dates
            EXPECT_GE(payments[k - 1]["payment_date"].get<std::string>(), payments[k]["payment_date"].get<std::string>()) << k;
        for (const Json &p : payments) {
            families.insert(dumpJson(p["parent_id"]).toStdString());
            if (p["status"] != "reversed")
                collected += p["amount"].get<double>();
            // The family book's own payments, which the office reads beside the register, say what they paid.
            if (p["notes"].is_string() && p["parent_id"] != Json(QLatin1String(sid) == QLatin1String("501") ? 4306 : 4002)) {
                EXPECT_TRUE(month.match(p["notes"].get<QString>()).hasMatch()) << p["notes"];
                EXPECT_EQ(p["amount"], QLatin1String(sid) == QLatin1String("501") ? 2850.0 : 2450.0) << p["notes"]; // the school's tuition
            }
        }
        for (const Json &i : ask({{"path", "fees_getFeeReport"}, {"SID", sid}, {"report_type", "outstanding"}}))
            outstanding += i["balance_due"].get<double>();
        const Json stats = ask({{"path", "fees_getFeeDashboardStats"}, {"SID", sid}});
        EXPECT_NEAR(stats["total_collected"].get<double>(), collected, 0.005);
        EXPECT_NEAR(stats["total_outstanding"].get<double>(), outstanding, 0.005);
        EXPECT_NEAR(stats["total_expected"].get<double>(), collected + outstanding, 0.005);
        const int learners = stats["paid_count"].get<int>() + stats["partial_count"].get<int>() +
                             stats["outstanding_count"].get<int>() + stats["overdue_count"].get<int>();
        EXPECT_EQ(learners, families.size());
        double byGrade = 0;
        for (const Json &g : stats["outstanding_by_grade"]) {
            EXPECT_TRUE(grades.contains(g["grade"].get<QString>())) << g["grade"];
            byGrade += g["outstanding"].get<double>();
        }
        EXPECT_NEAR(byGrade, outstanding, 0.005);
        // A figure opened: its learners, as many as it counts, named, in the school's grades.
        for (const auto &[category, count] : {std::pair{"paid", "paid_count"}, std::pair{"partial", "partial_count"},
                                              std::pair{"outstanding_students", "outstanding_count"}, std::pair{"overdue", "overdue_count"}}) {
            const Json rows = ask({{"path", "getFeeDetails"}, {"SID", sid}, {"category", category}})["data"];
            EXPECT_EQ(rows.size(), stats[count].get<size_t>()) << category;
            for (const Json &r : rows) {
                EXPECT_FALSE(r["full_name"].get<std::string>().empty()) << category;
                EXPECT_TRUE(grades.contains(r["grade"].get<QString>())) << category << " " << r["grade"];
                EXPECT_NEAR(r["amount_due"].get<double>(), r["amount_paid"].get<double>() + r["balance"].get<double>(), 0.005);
            }
        }
        EXPECT_EQ(ask({{"path", "getFeeDetails"}, {"SID", sid}, {"category", "expected"}})["data"].size(), families.size());
        const Json first = stats["outstanding_by_grade"][0];
        double gradeOwes = 0;
        const Json inGrade = ask({{"path", "getFeeDetails"}, {"SID", sid}, {"category", "grade_" + first["grade"].get<QString>()}})["data"];
        for (const Json &r : inGrade)
            gradeOwes += r["balance"].get<double>();
        EXPECT_NEAR(gradeOwes, first["outstanding"].get<double>(), 0.005);

        // The fee reports read the same register (a report of R 6.1M tuition and learners in
        // Grades 8 to 12 at the primary school read as a mistake).
        const QString from = QDate::currentDate().addDays(-30).toString(Qt::ISODate);
        double inRange = 0, reported = 0, summed = 0;
        for (const Json &p : payments)
            if (p["status"] != "reversed" && p["payment_date"].get<QString>() >= from)
                inRange += p["amount"].get<double>();
        const Json report = ask({{"path", "fees_getFeeReport"}, {"SID", sid}, {"report_type", "payments"}, {"start_date", from},
                                 {"end_date", QDate::currentDate().toString(Qt::ISODate)}});
        ASSERT_FALSE(report.empty());
        for (const Json &row : report) {
            reported += row["amount"].get<double>();
            EXPECT_FALSE(row["student"].get<std::string>().empty());
        }
        EXPECT_NEAR(reported, inRange, 0.005);
        for (const Json &row : ask({{"path", "fees_getFeeReport"}, {"SID", sid}, {"report_type", "summary"}}))
            summed += row["amount"].get<double>();
        EXPECT_NEAR(summed, collected, 0.005);
    }
}

// The Fees page puts the stats' outstanding total above a statement, and its "Pay School Fees"
// lists the invoices to pay: for the office (each school's administrator and finance officer,
// whose stats are the school's) and for the family's parents and learner alike, the statement is
// of the same account and leaves owing what the stats say, and the invoices to pay owe that too
// (the primary school's administrator read the school's debt above one family's invoices).
TEST_F(SampleBackendTest, TheFeesPageOwesWhatItsStatementLeavesOwing) {
    for (const auto &[token, sid] : {std::pair{"sample-session-principal-1001", "501"}, std::pair{"sample-session-primaryadmin-1201", "502"},
                                     std::pair{"sample-session-finance-1204", "502"}, std::pair{"sample-session-parent-1306", "501"},
                                     std::pair{"sample-session-parent-1003", "502"}, std::pair{"sample-session-learner-1004", "502"}}) {
        SCOPED_TRACE(std::string(token) + " at " + sid);
        const auto ask = [&](QList<QPair<QString, QString>> fields) {
            fields << qMakePair(QStringLiteral("token"), QString::fromLatin1(token)) << qMakePair(QStringLiteral("SID"), QString::fromLatin1(sid));
            return call(fields).body["data"];
        };
        const double owed = Money::read(ask({{"path", "fees_getFeeDashboardStats"}})["outstanding"]["total_balance"]).toDouble();
        const Json statements = ask({{"path", "fees_getStatements"}});
        ASSERT_TRUE(statements.is_array() && !statements.empty());
        Money invoiced, paid, open;
        for (const Json &s : statements) {
            for (const Json &i : s["invoices"]) {
                invoiced += Money::read(i.contains("net_amount") ? i["net_amount"] : i["total_amount"]);
                open += Money::read(i["balance_due"]);
            }
            for (const Json &p : s["payments"])
                paid += Money::read(p["amount"]);
        }
        EXPECT_NEAR((invoiced - paid).toDouble(), owed, 0.005);
        EXPECT_NEAR(open.toDouble(), owed, 0.005);
        EXPECT_NEAR(Money::read(statements.back()["closing_balance"]).toDouble(), owed, 0.005);
        // Pay School Fees, as that page asks: each invoice's amount in rand is what it owes.
        Money toPay;
        for (const Json &i : ask({{"path", "fees_getInvoices"}, {"status", "pending,partially_paid,overdue"}})) {
            const Money balance = Money::read(i["balance_due"]);
            EXPECT_EQ(Money::parseText(i["amount"].get<QString>().remove(QLatin1Char(',')).remove(QStringLiteral("R "))), balance) << i.dump();
            EXPECT_FALSE(i["name"].get<std::string>().empty()) << i.dump();
            toPay += balance;
        }
        EXPECT_NEAR(toPay.toDouble(), owed, 0.005);
    }
}

// The office pays an invoice of the school's online from Pay School Fees: the register keeps it
// waiting until the gateway confirms it, then the invoice owes that much less, the payment is in
// the register and the Fees page's figures follow (it was recorded in a family's book against
// no invoice of it).
TEST_F(SampleBackendTest, AnOnlinePaymentTheOfficeStartsIsTakenByItsRegister) {
    const auto ask = [&](QList<QPair<QString, QString>> fields) {
        fields << primarySession << qMakePair(QStringLiteral("SID"), QStringLiteral("502"));
        return call(fields).body;
    };
    const auto owed = [&] { return Money::read(ask({{"path", "fees_getFeeDashboardStats"}})["data"]["outstanding"]["total_balance"]); };
    const auto owing = [&](const Json &id) {
        for (const Json &i : Json(ask({{"path", "fees_getInvoices"}, {"status", "pending,partially_paid,overdue"}})["data"]))
            if (i["id"] == id)
                return Money::read(i["balance_due"]);
        return Money();
    };
    const Json open = ask({{"path", "fees_getInvoices"}, {"status", "pending,partially_paid,overdue"}})["data"];
    ASSERT_FALSE(open.empty());
    const Json id = open[0]["id"];
    const Money before = owed(), invoiceBefore = owing(id);
    const size_t familyPayments = feeCall({{"path", "fees_getPaymentHistory"}, {"SID", "502"}}).body["data"].size();
    const Json started = ask({{"path", "fees_processNetcashPayment"}, {"invoice_id", dumpJson(id)}, {"amount", "100.00"}});
    ASSERT_EQ(started["success"], true) << started.dump();
    EXPECT_EQ(owed(), before); // not paid until the gateway confirms it
    EXPECT_EQ(fetch(QUrl(started["data"]["payment_url"].get<QString>())).first, 200);
    EXPECT_EQ(owed(), before - Money::fromRand(100));
    EXPECT_EQ(owing(id), invoiceBefore - Money::fromRand(100));
    EXPECT_EQ(fetch(QUrl(started["data"]["payment_url"].get<QString>())).first, 200); // a second confirmation pays nothing more
    EXPECT_EQ(owed(), before - Money::fromRand(100));
    const Json newest = ask({{"path", "fees_getPaymentHistory"}})["data"][0];
    EXPECT_EQ(newest["invoice_id"], id);
    EXPECT_EQ(Money::read(newest["amount"]), Money::fromRand(100));
    EXPECT_EQ(feeCall({{"path", "fees_getPaymentHistory"}, {"SID", "502"}}).body["data"].size(), familyPayments);
}

// The principal dashboard names the high school's learners and teachers as its class lists do
// (its learner 5003 was "Pieter van der Merwe", a teacher's name, where the class list has Luca
// Ferreira; "Mrs Naidoo" teaches nobody there), with their grades and register classes.
TEST_F(SampleBackendTest, TheDashboardNamesLearnersAndTeachersAsTheClassListsDo) {
    startOn(kASchoolDay); // a day with a roll call
    QMap<QString, std::pair<std::string, std::string>> learners; // id -> name, grade
    const Json classList = call({{"path", "getChannelLearners"}, principalSession, {"SID", "501"}}).body["data"];
    for (const Json &l : classList)
        learners.insert(l["ID"].get<QString>(), {l["FullName"].get<std::string>(), l["Graad"].get<std::string>()});
    QStringList teachers;
    const Json staff = call({{"path", "getTeachersChannel"}, {"SID", "501"}, principalSession, {"loadAll", "1"}}).body["data"];
    for (const Json &t : staff)
        teachers << t["Title"].get<QString>() + QLatin1Char(' ') + t["Surname"].get<QString>();
    int rows = 0, named = 0;
    std::function<void(const Json &, const std::string &)> scan = [&](const Json &v, const std::string &where) {
        if (v.is_array()) {
            for (const Json &x : v)
                scan(x, where);
        } else if (v.is_object()) {
            if (v.contains("learner_id") && v.contains("full_name")) {
                ++rows;
                const QString id = v["learner_id"].is_string() ? v["learner_id"].get<QString>() : QString::fromUtf8(dumpJson(v["learner_id"]));
                ASSERT_TRUE(learners.contains(id)) << where << " " << id.toStdString();
                EXPECT_EQ(v["full_name"], learners[id].first) << where << " " << id.toStdString();
                if (v.contains("grade")) {
                    EXPECT_EQ(v["grade"], learners[id].second) << where << " " << id.toStdString();
                }
            }
            for (const char *key : {"teacher_name", "name"})
                if (v.contains(key) && v[key].is_string() && QRegularExpression(QStringLiteral("^(Mr|Mrs|Ms|Dr) ")).match(v[key].get<QString>()).hasMatch()) {
                    ++named;
                    EXPECT_TRUE(teachers.contains(v[key].get<QString>())) << where << " " << v[key];
                }
            for (auto it = v.begin(); it != v.end(); ++it)
                scan(it.value(), where);
        }
    };
    for (const char *action : {"getAcademicStats", "getAttendanceStats", "getTermCompletionStatus", "getStaffPerformance"})
        scan(call({{"path", action}, {"SID", "501"}, principalSession}).body["data"], action);
    EXPECT_GT(rows, 20);
    EXPECT_GT(named, 0); // Term Completion's teachers: those of the lessons with marks held, fewer early in the year
    const Json today = call({{"path", "getWhereaboutsStatus"}, {"SID", "501"}, principalSession}).body["data"]["learners"];
    ASSERT_FALSE(today.empty());
    for (const Json &l : today) {
        const QString id = l["id"].get<QString>();
        ASSERT_TRUE(learners.contains(id)) << id.toStdString();
        EXPECT_EQ(l["name"].get<std::string>() + " " + l["surname"].get<std::string>(), learners[id].first);
        EXPECT_TRUE(teachers.contains(l["teacher_name"].get<QString>())) << l["teacher_name"];
    }
    const Json record = call({{"path", "getDashboardLearnerDetails"}, {"SID", "501"}, principalSession, {"learner_id", "5003"}}).body["data"];
    EXPECT_EQ(record["basic_info"]["full_name"], learners["5003"].first);
    EXPECT_EQ(record["basic_info"]["grade"], learners["5003"].second);
    for (const Json &r : record["attendance"]["detailed_records"])
        if (r.contains("class_name")) {
            EXPECT_EQ(r["class_name"], "8A"); // Luca Ferreira's register class
            EXPECT_TRUE(teachers.contains(r["teacher_name"].get<QString>())) << r["teacher_name"];
        }
}

// The principal dashboard counts the high school as its class lists do: its learners (842 beside
// class lists of 165 read as a mistake), by grade and gender, and its teachers, and the figures of
// those heads add up to them.
TEST_F(SampleBackendTest, TheDashboardCountsTheSchoolAsItsClassListsDo) {
    startOn(kASchoolDay); // a day with a roll call
    const Json classList = call({{"path", "getChannelLearners"}, principalSession, {"SID", "501"}}).body["data"];
    const int learners = int(classList.size());
    std::map<std::string, int> byGrade, byGender;
    for (const Json &l : classList) {
        ++byGrade[l["Graad"].get<std::string>()];
        ++byGender[l["Geslag"] == "F" ? "Female" : "Male"];
    }
    const int teachers = int(call({{"path", "getTeachersChannel"}, {"SID", "501"}, principalSession, {"loadAll", "1"}}).body["data"].size());
    const auto stats = [&](const char *action) { return call({{"path", action}, {"SID", "501"}, principalSession}).body["data"]; };
    const Json students = stats("getStudentStats");
    EXPECT_EQ(students["total_learners"], learners);
    EXPECT_EQ(students["total_teachers"], teachers);
    for (const auto &[grade, count] : byGrade)
        EXPECT_EQ(students["by_grade"][grade], count) << grade;
    const Json attendance = stats("getAttendanceStats");
    EXPECT_EQ(attendance["attendance"]["present_count"].get<int>() + attendance["attendance"]["absent_count"].get<int>(), learners);
    EXPECT_EQ(attendance["comparison_today_vs_yesterday"]["today_count"], attendance["attendance"]["present_count"]);
    for (const auto &[list, key, counts] : {std::tuple{"attendance_by_grade", "grade", &byGrade}, {"attendance_by_gender", "gender", &byGender}})
        for (const Json &row : attendance[list])
            EXPECT_EQ(row["present_count"].get<int>() + row["absent_count"].get<int>(), (*counts)[row[key].get<std::string>()]) << row[key];
    const Json today = stats("getWhereaboutsStatus")["summary"];
    EXPECT_EQ(today["total_learners"], learners);
    EXPECT_EQ(today["present"].get<int>() + today["absent"].get<int>() + today["signed_out"].get<int>() + today["not_marked"].get<int>(), learners);
    for (const Json &row : today["by_grade"])
        EXPECT_EQ(row["total"], byGrade[row["grade"].get<std::string>()]) << row["grade"];
    // Each reply is named: a loop over a part of a temporary would read it after it is gone.
    const Json completion = stats("getTermCompletionStatus");
    for (const Json &term : completion["terms"]) {
        EXPECT_EQ(term["total_learners"], learners) << term["term"];
        EXPECT_EQ(term["teacher_count"], teachers) << term["term"];
        EXPECT_LE(term["completed_marks"].get<int>(), term["total_possible_marks"].get<int>()) << term["term"];
    }
    EXPECT_EQ(stats("getTeacherStats")["total_teachers"], teachers);
    EXPECT_EQ(stats("getStaffPerformance")["app_adoption"]["total_teachers"], teachers);
    const Json engagement = stats("getAppEngagementStats");
    for (const Json &role : engagement["users_by_role"]) {
        if (role["role"] == "Learner") {
            EXPECT_EQ(role["total_users"], learners);
        }
        if (role["role"] == "Teacher") {
            EXPECT_EQ(role["total_users"], teachers);
        }
        EXPECT_LE(role["active_users"].get<int>(), role["total_users"].get<int>()) << role["role"];
    }
    // Each rate is what its counts give (a school of 5 teachers with 4 on the app showed 89.1%).
    const auto rate = [](const Json &part, const Json &of) { return std::round(part.get<double>() * 1000.0 / of.get<double>()) / 10.0; };
    EXPECT_DOUBLE_EQ(attendance["attendance"]["overall_rate"].get<double>(), rate(attendance["attendance"]["present_count"], learners));
    for (const char *list : {"attendance_by_grade", "attendance_by_gender"})
        for (const Json &row : attendance[list])
            EXPECT_DOUBLE_EQ(row["attendance_rate"].get<double>(),
                             rate(row["present_count"], row["present_count"].get<int>() + row["absent_count"].get<int>()))
                << list;
    const Json staff = stats("getTeacherStats"), performance = stats("getStaffPerformance");
    EXPECT_DOUBLE_EQ(staff["teacher_app_adoption_rate"].get<double>(), rate(staff["active_teachers_on_app"], teachers));
    EXPECT_DOUBLE_EQ(performance["attendance"]["rate"].get<double>(),
                     rate(performance["attendance"]["present_count"], performance["attendance"]["total_records"]));
    EXPECT_DOUBLE_EQ(performance["app_adoption"]["adoption_rate"].get<double>(),
                     rate(performance["app_adoption"]["active_users"], performance["app_adoption"]["total_teachers"]));
    for (const Json &role : engagement["users_by_role"])
        EXPECT_DOUBLE_EQ(role["adoption_rate"].get<double>(), rate(role["active_users"], role["total_users"])) << role["role"];
}

// The dashboard counts the school as it stands in the run: a learner or teacher added on the
// forms is counted (the counts were those of the start, beside class lists that showed them), and
// a learner deleted again leaves the figures as they were.
TEST_F(SampleBackendTest, TheDashboardCountsTheLearnersAndTeachersAddedInTheRun) {
    startOn(kASchoolDay); // a day with a roll call
    const auto stats = [&](const char *action) { return call({{"path", action}, {"SID", "502"}, primarySession}).body["data"]; };
    const Json students = stats("getStudentStats"), attendance = stats("getAttendanceStats");
    const int learners = students["total_learners"].get<int>(), teachers = students["total_teachers"].get<int>(),
              inGrade = students["by_grade"].value("4", 0);
    const Json added = call({{"path", "addLearner"}, {"SID", "502"}, primarySession, {"Name", "Lindiwe"},
                             {"Surname", "Counted"},
                             {"Toelatingsnommer", "PS9101"}, {"Graad", "4"}, {"RegKlas", ""}}).body;
    ASSERT_EQ(added["success"], true);
    Json more = stats("getStudentStats"); // not const: a count missing reads as null, not an abort
    EXPECT_EQ(more["total_learners"], learners + 1);
    EXPECT_EQ(more["by_grade"]["4"], inGrade + 1);
    Json counted = stats("getAttendanceStats")["attendance"];
    EXPECT_EQ(counted["present_count"].get<int>() + counted["absent_count"].get<int>(), learners + 1);
    EXPECT_EQ(stats("getWhereaboutsStatus")["summary"]["total_learners"], learners + 1);
    ASSERT_EQ(call({{"path", "deleteLearner"}, {"SID", "502"}, primarySession, {"ID", added["data"]["ID"].get<QString>()}})
                  .body["success"],
              true);
    EXPECT_EQ(stats("getStudentStats")["total_learners"], learners);
    EXPECT_EQ(stats("getAttendanceStats"), attendance); // counted again from the seed, not from the last count

    ASSERT_EQ(call({{"path", "addTeacher"}, primarySession, {"SID", "502"}, {"Title", "Mr"}, {"Email", "thabo.counted@sample.school"},
                    {"Name", "Thabo"}, {"Surname", "Counted"}, {"Afkorting", "TCO"}, {"RegKlas", ""}})
                  .body["success"],
              true);
    const int staff = int(call({{"path", "getTeachersChannel"}, {"SID", "502"}, primarySession, {"loadAll", "1"}}).body["data"].size());
    EXPECT_EQ(staff, teachers + 1);
    EXPECT_EQ(stats("getStudentStats")["total_teachers"], staff);
    EXPECT_EQ(stats("getTeacherStats")["total_teachers"], staff);
    EXPECT_EQ(stats("getStaffPerformance")["app_adoption"]["total_teachers"], staff);
    EXPECT_EQ(stats("getTermCompletionStatus")["terms"][0]["teacher_count"], staff);
}

// The whereabouts list answers the status card and grade chosen (choosing "Absent" listed the
// present learners too); the counts stay the whole school's.
TEST_F(SampleBackendTest, WhereaboutsListTheStatusAndGradeAskedFor) {
    startOn(kASchoolDay); // a day with a roll call
    const auto today = [&](std::initializer_list<std::pair<const char *, const char *>> filters) {
        QList<QPair<QString, QString>> fields{{"path", "getWhereaboutsStatus"}, {"SID", "501"}, principalSession};
        for (const auto &[k, v] : filters)
            fields << qMakePair(QString::fromLatin1(k), QString::fromLatin1(v));
        return call(fields).body["data"];
    };
    const Json all = today({});
    const size_t everyone = all["learners"].size();
    for (const char *status : {"absent", "signed_out", "late_arrival", "present"}) {
        const Json some = today({{"status", status}});
        EXPECT_FALSE(some["learners"].empty()) << status;
        EXPECT_LT(some["learners"].size(), everyone) << status;
        for (const Json &l : some["learners"])
            EXPECT_EQ(l["status"], status);
        EXPECT_EQ(some["summary"], all["summary"]) << status;
    }
    const std::string grade = all["learners"][0]["grade"].get<std::string>();
    const Json ofGrade = today({{"grade", grade.c_str()}});
    for (const Json &l : ofGrade["learners"])
        EXPECT_EQ(l["grade"], grade);
    EXPECT_TRUE(today({{"grade", "99"}})["learners"].empty());
}

// A learner's whereabouts card shows the status badge, or the status in capitals: the learners not
// marked yet read "NOT_MARKED" on the principal's dashboard, a code and not words.
TEST_F(SampleBackendTest, WhereaboutsCardsReadAsWords) {
    startOn(kASchoolDay); // a day with a roll call
    const Json learners = call({{"path", "getWhereaboutsStatus"}, {"SID", "501"}, principalSession}).body["data"]["learners"];
    std::set<std::string> statuses;
    for (const Json &l : learners) {
        const std::string status = l["status"].get<std::string>();
        statuses.insert(status);
        const std::string shown = l["status_badge"].is_string() ? l["status_badge"].get<std::string>() : QString::fromStdString(status).toUpper().toStdString();
        EXPECT_EQ(shown.find('_'), std::string::npos) << l["id"] << " shows " << shown;
    }
    EXPECT_TRUE(statuses.count("not_marked"));
}

// A discipline figure opened lists what it counts (every figure opened eight incidents of Grade 8
// learners, "Grade 11: 4" and "Serious: 3" among them, with severities such as "grade_11").
TEST_F(SampleBackendTest, EachDisciplineFigureListsTheIncidentsItCounts) {
    const Json stats = call({{"path", "getDisciplineStats"}, {"SID", "501"}, principalSession}).body["data"];
    const Json detentions = stats["detentions"];
    std::vector<std::tuple<std::string, int, std::string>> figures{ // category, count, grade ("" for any)
        {"minor", stats["minor_incidents"].get<int>(), ""},
        {"major", stats["major_incidents"].get<int>(), ""},
        {"serious", stats["serious_incidents"].get<int>(), ""},
        {"suspension_active", stats["active_suspensions"].get<int>(), ""},
        {"suspension_completed", stats["completed_suspensions"].get<int>(), ""},
        {"detention_pending", detentions["pending"].get<int>(), ""},
        {"detention_completed", detentions["completed"].get<int>(), ""},
        {"detention_overdue", detentions["overdue"].get<int>(), ""},
        {"high_risk", stats["high_risk_count"].get<int>(), ""}};
    for (const Json &g : stats["incidents_by_grade"])
        figures.emplace_back("grade_" + g["grade"].get<std::string>(), g["count"].get<int>(), g["grade"].get<std::string>());
    for (const auto &[category, count, grade] : figures) {
        SCOPED_TRACE(category);
        const Json rows = call({{"path", "getDisciplineDetails"}, {"SID", "501"}, principalSession, {"category", QString::fromStdString(category)}})
                              .body["data"]["data"];
        ASSERT_TRUE(rows.is_array());
        EXPECT_EQ(int(rows.size()), count);
        for (const Json &r : rows) {
            EXPECT_TRUE(grade.empty() || r["grade"] == grade) << r["grade"];
            const std::string severity = r["severity"].get<std::string>();
            if (category == "minor" || category == "major" || category == "serious") {
                EXPECT_EQ(severity, category);
            } else {
                EXPECT_TRUE(severity == "minor" || severity == "major" || severity == "serious") << severity;
            }
        }
    }
}

// The priority alerts' attendance lists name as many learners as their counts (7 late arrivals
// opened a list of 6, 2 truancy patterns a list of 6), an absent learner with no arrival time, and
// a truant learner with as many dates as absences.
TEST_F(SampleBackendTest, AttendanceAlertListsNameAsManyLearnersAsTheyCount) {
    startOn(kASchoolDay); // a day with a roll call
    const Json stats = call({{"path", "getAttendanceStats"}, {"SID", "501"}, principalSession}).body["data"];
    for (const auto &[category, count] : {std::pair{"late", "late_arrivals"}, std::pair{"absent_no_reason", "absent_no_reason"},
                                          std::pair{"truancy", "truancy_count"}}) {
        SCOPED_TRACE(category);
        const Json rows = call({{"path", "getAttendanceDetails"}, {"SID", "501"}, principalSession, {"category", category}}).body["data"]["data"];
        ASSERT_TRUE(rows.is_array());
        EXPECT_EQ(rows.size(), stats[count].get<size_t>());
        for (const Json &r : rows) {
            EXPECT_FALSE(r["full_name"].get<std::string>().empty());
            EXPECT_EQ(r.contains("arrival_time"), std::string(category) == "late");
            if (std::string(category) == "truancy") {
                EXPECT_GE(r["absence_count"].get<int>(), 3);
                EXPECT_EQ(QString::fromStdString(r["absence_dates"].get<std::string>()).split(", ").size(), r["absence_count"].get<int>());
            }
        }
    }
}

// The priority alerts' whereabouts lists (the sample program ended at "Not Marked for Today" and
// "Late Needing Follow-up", whose learners' times it could not cut out): each lists learners of
// its status, with the time of day they came or left, and none for learners not marked yet.
TEST_F(SampleBackendTest, WhereaboutsAlertListsNameTheirLearnersWithTheirTimes) {
    startOn(kASchoolDay); // a day with a roll call
    const QRegularExpression clock(QStringLiteral("^([01][0-9]|2[0-3]):[0-5][0-9]$"));
    const struct {
        const char *asked, *status;
        bool timed;
        const char *counted;
    } lists[] = {{"signed_out", "signed_out", true, "signed_out"},
                 {"late", "late_arrival", true, "late_arrivals"},
                 {"not_marked", "not_marked", false, "not_marked"}};
    // As many as the alert counts from the day's summary (3 not marked opened a list of 2).
    const Json summary = call({{"path", "getWhereaboutsStatus"}, {"SID", "501"}, principalSession}).body["data"]["summary"];
    for (const auto &l : lists) {
        SCOPED_TRACE(l.asked);
        const Answer a = call({{"path", "getWhereaboutsDetails"}, {"SID", "501"}, principalSession, {"status", l.asked}});
        ASSERT_EQ(a.status, 200);
        const Json rows = a.body["data"]["data"];
        ASSERT_TRUE(rows.is_array());
        EXPECT_FALSE(rows.empty());
        EXPECT_EQ(rows.size(), summary[l.counted].get<size_t>());
        std::set<std::string> named;
        for (const Json &row : rows)
            named.insert(row["learner_id"].get<std::string>());
        EXPECT_EQ(named.size(), rows.size()); // one learner once
        for (const Json &row : rows) {
            EXPECT_EQ(row["status"], l.status);
            const QString time = QString::fromStdString(row.value("time", std::string()));
            EXPECT_EQ(clock.match(time).hasMatch(), l.timed) << time.toStdString();
        }
    }
    // Every learner who came has an arrival time of the morning (a late one's is after eight).
    const Answer whereabouts = call({{"path", "getWhereaboutsStatus"}, {"SID", "501"}, principalSession});
    for (const Json &row : whereabouts.body["data"]["learners"]) {
        const std::string status = row.value("status", std::string());
        if (status == "absent" || status == "not_marked")
            continue;
        const QDateTime came = QDateTime::fromString(QString::fromStdString(row.value("arrival_time", std::string())), "yyyy-MM-dd HH:mm:ss");
        ASSERT_TRUE(came.isValid()) << status;
        EXPECT_EQ(came.time().hour(), status == "late_arrival" ? 8 : 7);
    }
}

// On a day the schools are closed no register is taken and no bus runs: the dashboard's figures
// of the day (attendance, whereabouts, late arrivals, the teachers present) gave a school day's, a
// Sunday in the holidays too, and the buses were in transit. A school day keeps its figures.
TEST_F(SampleBackendTest, ADayTheSchoolsAreClosedHasNoRollCallAndNoBuses) {
    const struct {
        const char *what;
        QDate day;
        bool open;
    } days[] = {{"a school day", QDate(2027, 5, 5), true},
                {"a Saturday", QDate(2027, 8, 14), false},
                {"a public holiday", QDate(2027, 4, 27), false},
                {"a weekday in the year-end break", QDate(2027, 1, 11), false},
                {"a Sunday in the break", QDate(2027, 1, 3), false},
                {"a weekday between the first and second terms", QDate(2027, 4, 1), false},
                {"the second term's first day", QDate(2027, 4, 8), true}};
    for (const auto &c : days) {
        SCOPED_TRACE(c.what);
        startOn(c.day);
        const QString on = c.day.toString(Qt::ISODate);
        const Json attendance = call({{"path", "getAttendanceStats"}, {"SID", "501"}, principalSession, {"date_from", on}, {"date_to", on}}).body["data"];
        const Json whereabouts = call({{"path", "getWhereaboutsStatus"}, {"SID", "501"}, principalSession, {"date", on}}).body["data"];
        const Json late = call({{"path", "getAttendanceDetails"}, {"SID", "501"}, principalSession, {"category", "late"},
                                {"date_from", on}, {"date_to", on}}).body["data"]["data"];
        const Json lateToFollow = call({{"path", "getWhereaboutsDetails"}, {"SID", "501"}, principalSession, {"status", "late"}}).body["data"]["data"];
        const Json trips = call({{"path", "bus_getCurrentTrips"}, {"sid", "502"}, {"token", "sample-session-driver-1005"}}).body.value("data", Json());
        const Json teachers = call({{"path", "getTeacherStats"}, {"SID", "501"}, principalSession, {"date_from", on}, {"date_to", on}})
                                  .body["data"]["teacher_attendance"];
        EXPECT_EQ(teachers.value("unique_teachers_present", -1) > 0, c.open) << teachers.dump();
        EXPECT_EQ(teachers.value("total_records", -1) > 0, c.open) << teachers.dump();
        const Json &summary = whereabouts["summary"];
        ASSERT_TRUE(trips.is_array()) << trips.dump();
        EXPECT_GT(summary.value("total_learners", 0), 100); // the school's learners are still counted
        // The class lists' learners of today (10A's mixed roll call, 4A's bus riders): on the bus,
        // in a register or out of class on a school day only.
        int onBus = 0, inRegister = 0, away = 0;
        for (const auto &[sid, klas] : {std::pair{"501", "404"}, std::pair{"502", "601"}}) {
            const Json learners = call({{"path", "getChildrenDetails"}, adminSessionAt(sid), {"SID", sid}, {"KlasID", klas},
                                        {"pageSize", "1000"}, {"pageIndex", "0"}}).body["data"];
            ASSERT_FALSE(learners.empty()) << sid;
            for (const Json &l : learners) {
                onBus += l.value("_isOnBus", false);
                inRegister += l.value("_isHasRollCall", false);
                for (const char *flag : {"_isAbsent", "_isAbsentWithoutReason", "_isNotInClass", "_isPermissionSlipOngoing", "_isSignedOutAtOffice"})
                    away += l.value(flag, false);
            }
        }
        EXPECT_EQ(onBus > 0, c.open) << onBus;
        EXPECT_EQ(inRegister > 0, c.open) << inRegister;
        EXPECT_EQ(away > 0, c.open) << away;
        if (c.open) {
            EXPECT_GT(attendance["attendance"].value("present_count", 0), 0);
            EXPECT_GT(attendance.value("late_arrivals", 0), 0);
            EXPECT_TRUE(attendance.contains("comparison_today_vs_yesterday"));
            EXPECT_FALSE(whereabouts["learners"].empty());
            EXPECT_GT(summary.value("present", 0), 0);
            EXPECT_EQ(late.size(), attendance["late_arrivals"].get<size_t>());
            for (const Json &row : late)
                EXPECT_EQ(row["date"], on.toStdString()); // a late arrival of the day asked
            EXPECT_EQ(lateToFollow.size(), summary["late_arrivals"].get<size_t>());
            EXPECT_EQ(trips.size(), 2u);
            continue;
        }
        for (const char *count : {"present_count", "absent_count"})
            EXPECT_EQ(attendance["attendance"].value(count, -1), 0) << count;
        for (const char *count : {"late_arrivals", "absent_no_reason", "truancy_count", "absent_learners_count"})
            EXPECT_EQ(attendance.value(count, -1), 0) << count;
        for (const char *list : {"attendance_by_grade", "attendance_by_gender", "absent_learners"})
            EXPECT_TRUE(attendance.value(list, Json::array()).empty()) << list;
        EXPECT_FALSE(attendance.contains("comparison_today_vs_yesterday"));
        EXPECT_TRUE(whereabouts["learners"].empty()) << whereabouts["learners"].size();
        for (const char *count : {"present", "absent", "signed_out", "late_arrivals", "not_marked"})
            EXPECT_EQ(summary.value(count, -1), 0) << count;
        EXPECT_TRUE(late.empty()) << late.dump();
        EXPECT_TRUE(lateToFollow.empty()) << lateToFollow.dump();
        EXPECT_TRUE(trips.empty()) << trips.dump();
    }
    // A school day asked for on a closed day is that day's: its buses ran.
    const Json friday = call({{"path", "bus_getCurrentTrips"}, {"sid", "502"}, {"trip_date", "2026-12-04"},
                              {"token", "sample-session-driver-1005"}}).body.value("data", Json::array());
    EXPECT_EQ(friday.size(), 2u);
}

// The staff's class management figures are of the school and the days asked: 31 active classes at
// a school of 14, and 19 days with a roll call in the 30 days to 3 January, which held 4 school
// days (the fourth term ended on 9 December).
TEST_F(SampleBackendTest, TheStaffsRollCallDaysAndClassesAreThoseTheSchoolHad) {
    const struct {
        const char *from, *to;
        int schoolDays; // at most as many days with a roll call
    } ranges[] = {{"2026-12-04", "2027-01-03", 4}, {"2026-12-28", "2027-01-03", 0}, {"2027-01-15", "2027-01-15", 1},
                  {"2027-04-08", "2027-05-08", 21}};
    for (const char *sid : {"501", "502"}) {
        SCOPED_TRACE(sid);
        const size_t classes = call({{"path", "getClasses"}, {"SID", sid}, adminSessionAt(sid)}).body["data"].size();
        const int teachers = call({{"path", "getStudentStats"}, {"SID", sid}, adminSessionAt(sid)}).body["data"]["total_teachers"].get<int>();
        ASSERT_GT(classes, 0u);
        for (const auto &r : ranges) {
            SCOPED_TRACE(r.from);
            const Json management = call({{"path", "getStaffPerformance"}, {"SID", sid}, adminSessionAt(sid), {"date_from", r.from},
                                          {"date_to", r.to}}).body["data"]["class_management"];
            EXPECT_LE(management["days_with_rollcall"].get<int>(), r.schoolDays);
            EXPECT_EQ(management["days_with_rollcall"].get<int>() > 0, r.schoolDays > 0);
            EXPECT_LE(management["active_classes"].get<size_t>(), classes);
            EXPECT_LE(management["active_teachers"].get<int>(), teachers);
        }
    }
}

// Each school's dashboard is its own (the primary school showed the high school's: 842 learners
// in Grades 8 to 12, named from the high school's class lists): its learners and teachers are
// those of its class lists, its rows by grade are its grades, and its figures add up.
TEST_F(SampleBackendTest, EachSchoolsDashboardIsItsOwn) {
    startOn(kASchoolDay); // a day with a roll call
    for (const auto &[sid, grades] : {std::pair{"501", QStringList{"8", "9", "10", "11", "12"}},
                                      std::pair{"502", QStringList{"1", "2", "3", "4", "5", "6", "7"}}}) {
        SCOPED_TRACE(sid);
        const auto stats = [&](const char *action) { return call({{"path", action}, {"SID", sid}, adminSessionAt(sid)}).body["data"]; };
        QMap<QString, std::pair<std::string, std::string>> learners; // id -> name, grade
        const Json classList = call({{"path", "getChannelLearners"}, {"SID", sid}, principalSession}).body["data"];
        for (const Json &l : classList)
            learners.insert(l["ID"].get<QString>(), {l["FullName"].get<std::string>(), l["Graad"].get<std::string>()});
        QStringList teachers;
        const Json staff = call({{"path", "getTeachersChannel"}, {"SID", sid}, adminSessionAt(sid), {"loadAll", "1"}}).body["data"];
        for (const Json &t : staff)
            teachers << t["Title"].get<QString>() + QLatin1Char(' ') + t["Surname"].get<QString>();
        int rows = 0;
        std::set<std::string> gradesSeen;
        std::function<void(const Json &, const std::string &)> scan = [&](const Json &v, const std::string &where) {
            if (v.is_array()) {
                for (const Json &x : v)
                    scan(x, where);
                return;
            }
            if (!v.is_object())
                return;
            if (v.contains("learner_id")) {
                ++rows;
                const QString id = v["learner_id"].get<QString>();
                ASSERT_TRUE(learners.contains(id)) << where << " " << id.toStdString();
                if (v.contains("full_name")) {
                    EXPECT_EQ(v["full_name"], learners[id].first) << where;
                }
            } else if (v.contains("grade") && v["grade"].is_string()) {
                gradesSeen.insert(where + " " + v["grade"].get<std::string>());
                EXPECT_TRUE(grades.contains(v["grade"].get<QString>())) << where << " " << v["grade"];
            }
            for (const char *key : {"teacher_name", "name"})
                if (v.contains(key) && v[key].is_string() && QRegularExpression(QStringLiteral("^(Mr|Mrs|Ms|Dr) ")).match(v[key].get<QString>()).hasMatch()) {
                    EXPECT_TRUE(teachers.contains(v[key].get<QString>())) << where << " " << v[key];
                }
            for (auto it = v.begin(); it != v.end(); ++it)
                scan(it.value(), where);
        };
        for (const char *action : {"getStudentStats", "getAcademicStats", "getAttendanceStats", "getTermCompletionStatus", "getStaffPerformance",
                                   "getDisciplineStats"})
            scan(stats(action), action);
        EXPECT_GT(rows, 20);
        std::set<std::string> taught;
        for (const Json &l : classList)
            taught.insert(l["Graad"].get<std::string>());
        // Attendance and incidents by grade, each grade taught once; marks by grade, each taught
        // grade with marks held once.
        const size_t marked = size_t(std::count_if(gradesSeen.begin(), gradesSeen.end(),
                                                   [](const std::string &g) { return g.rfind("getAcademicStats ", 0) == 0; }));
        EXPECT_EQ(gradesSeen.size() - marked, 2 * taught.size());
        EXPECT_GE(marked, 1u);
        EXPECT_LE(marked, taught.size());
        const Json students = stats("getStudentStats");
        EXPECT_EQ(students["total_learners"], classList.size());
        EXPECT_EQ(students["total_teachers"], staff.size());
        const Json discipline = stats("getDisciplineStats");
        int byGrade = 0;
        for (const Json &g : discipline["incidents_by_grade"])
            byGrade += g["count"].get<int>();
        EXPECT_EQ(byGrade, discipline["minor_incidents"].get<int>() + discipline["major_incidents"].get<int>() +
                               discipline["serious_incidents"].get<int>());
        const Json today = stats("getWhereaboutsStatus");
        ASSERT_FALSE(today["learners"].empty());
        for (const Json &l : today["learners"]) {
            ASSERT_TRUE(learners.contains(l["id"].get<QString>())) << l["id"];
            EXPECT_EQ(l["grade"].get<std::string>(), learners[l["id"].get<QString>()].second);
        }
        for (const Json &g : today["summary"]["by_grade"])
            EXPECT_TRUE(grades.contains(g["grade"].get<QString>())) << g["grade"];
        const Json minor = call({{"path", "getDisciplineDetails"}, {"SID", sid}, adminSessionAt(sid), {"category", "minor"}}).body; // held: the loop reads into it
        for (const Json &r : minor["data"]["data"])
            EXPECT_TRUE(learners.contains(r["learner_id"].get<QString>())) << r["learner_id"];
        const QString first = today["learners"][0]["id"].get<QString>();
        const Json record = call({{"path", "getDashboardLearnerDetails"}, {"SID", sid}, adminSessionAt(sid), {"learner_id", first}}).body["data"];
        EXPECT_EQ(record["basic_info"]["full_name"], learners[first].first);
        EXPECT_EQ(record["basic_info"]["grade"], learners[first].second);
    }
}

// Each learner's record on the dashboard is the learner's own (every learner showed the same
// 67.3% over 18 assessments, 172 of 188 days and one set of merits): the average and outstanding
// tasks the dashboard's lists give the learner, days that add up, and the school's own merit
// records of the learner with totals that are their sums.
TEST_F(SampleBackendTest, EachLearnersDashboardRecordIsTheirOwn) {
    startOn(kASchoolDay); // a day with a roll call
    const Json academic = call({{"path", "getAcademicStats"}, {"SID", "501"}, principalSession}).body["data"];
    const Json absentees = call({{"path", "getAttendanceStats"}, {"SID", "501"}, principalSession}).body["data"]["absent_learners"];
    const auto rowOf = [](const Json &list, const QString &id) {
        for (const Json &r : list)
            if (r["learner_id"] == id.toStdString())
                return r;
        return Json();
    };
    // Learners of the marks held: the first of each band, then the last of the top ten and those above.
    QStringList ids;
    for (const char *list : {"failing_learners", "at_risk_learners", "might_get_a_learners", "getting_a_plus_learners"})
        if (!academic[list].empty() && !ids.contains(academic[list][0]["learner_id"].get<QString>()))
            ids << academic[list][0]["learner_id"].get<QString>();
    const Json top = academic["top_performing_learners"];
    for (auto it = top.rbegin(); it != top.rend() && ids.size() < 4; ++it)
        if (!ids.contains((*it)["learner_id"].get<QString>()))
            ids << (*it)["learner_id"].get<QString>();
    ASSERT_EQ(ids.size(), 4);
    QSet<double> averages;
    for (const QString &id : ids) {
        SCOPED_TRACE(id.toStdString());
        const Json record = call({{"path", "getDashboardLearnerDetails"}, {"SID", "501"}, principalSession, {"learner_id", id}}).body["data"];
        EXPECT_EQ(record["basic_info"]["learner_id"], id.toStdString());
        const Json &marks = record["academic_performance"];
        Json listed;
        for (const char *list : {"failing_learners", "at_risk_learners", "might_get_a_learners", "getting_a_plus_learners", "top_performing_learners"})
            if (listed.is_null())
                listed = rowOf(academic[list], id);
        ASSERT_TRUE(listed.is_object());
        EXPECT_EQ(marks["average_mark"], listed["average_mark"]);
        EXPECT_EQ(marks["total_assessments"], listed["total_assessments"]);
        const Json top = rowOf(academic["top_performing_learners"], id);
        if (top.is_object()) {
            EXPECT_EQ(top["average_mark"], marks["average_mark"]); // one average per learner on the dashboard
            EXPECT_EQ(top["total_assessments"], marks["total_assessments"]); // and one count of assessments
        }
        const Json missing = rowOf(academic["incomplete_assessments"], id);
        EXPECT_EQ(marks["outstanding_assessments"], missing.is_object() ? missing["missing_assessments"] : Json(0));
        averages.insert(marks["average_mark"].get<double>());
        const Json &days = record["attendance"];
        const Json absent = rowOf(absentees, id);
        EXPECT_EQ(days["days_absent"], absent.is_object() ? absent["absent_days"] : Json(0));
        EXPECT_EQ(days["days_present"].get<int>() + days["days_absent"].get<int>(), days["total_school_days"].get<int>());
        EXPECT_NEAR(days["attendance_rate"].get<double>(), days["days_present"].get<double>() * 100 / days["total_school_days"].get<double>(), 0.05);
        const Json merits = call({{"path", "getLearnerMerits"}, principalSession, {"SID", "501"}, {"LID", id}}).body["data"];
        const Json &discipline = record["discipline"];
        ASSERT_EQ(discipline["records"].size(), merits.size());
        int plus = 0, minus = 0;
        for (const Json &r : discipline["records"])
            (r["points"].get<int>() >= 0 ? plus : minus) += r["points"].get<int>();
        EXPECT_EQ(discipline["total_merits"], plus);
        EXPECT_EQ(discipline["total_demerits"], minus);
    }
    EXPECT_EQ(averages.size(), 4);
    // A learner of the class lists the dashboard does not list is named as the class list names
    // them; an id of no learner there is refused.
    const Json classList = call({{"path", "getChannelLearners"}, primarySession, {"SID", "502"}}).body["data"];
    const Json last = classList.back();
    const Json record = call({{"path", "getDashboardLearnerDetails"}, {"SID", "502"}, primarySession, {"learner_id", last["ID"].get<QString>()}}).body["data"];
    EXPECT_EQ(record["basic_info"]["full_name"], last["FullName"]);
    EXPECT_EQ(call({{"path", "getDashboardLearnerDetails"}, {"SID", "501"}, principalSession, {"learner_id", "999999"}}).body["success"], false);
}
// The dashboard's mark bands and its top performers give each learner one average and one count
// of assessments: a top performer at 81.9% was in no band (Getting A+ counted two learners while
// three of the top ten were above 80%) and had 14 assessments where the incomplete list gave 9 done
// and 3 to do. Every learner listed is in the band of their average and counted there.
TEST_F(SampleBackendTest, EveryLearnerTheDashboardListsIsInTheBandOfTheirAverage) {
    const char *bands[] = {"failing_learners", "at_risk_learners", "might_get_a_learners", "getting_a_plus_learners"};
    const char *counts[] = {"failing_count", "at_risk_count", "might_get_a_count", "getting_a_plus_count"};
    const auto bandOf = [](double average) { return average < 50 ? 0 : average < 60 ? 1 : average < 70 ? -1 : average < 80 ? 2 : 3; };
    for (const char *sid : {"501", "502"}) {
        SCOPED_TRACE(sid);
        const Json academic = call({{"path", "getAcademicStats"}, {"SID", sid}, adminSessionAt(sid)}).body["data"];
        std::map<std::string, std::pair<double, int>> learner; // id -> average, assessments
        std::map<std::string, int> bandListed;
        const auto note = [&](const Json &row, const std::string &where) {
            const std::string id = row["learner_id"].get<std::string>();
            const std::pair<double, int> said{row["average_mark"].get<double>(), row["total_assessments"].get<int>()};
            const auto [it, fresh] = learner.emplace(id, said);
            EXPECT_EQ(it->second, said) << where << " " << id;
        };
        for (int b = 0; b < 4; ++b) {
            EXPECT_EQ(academic[counts[b]], academic[bands[b]].size()) << counts[b];
            for (const Json &row : academic[bands[b]]) {
                note(row, bands[b]);
                EXPECT_EQ(bandOf(row["average_mark"].get<double>()), b) << bands[b] << " " << row.dump();
                EXPECT_TRUE(bandListed.emplace(row["learner_id"].get<std::string>(), b).second) << row.dump();
            }
        }
        ASSERT_FALSE(academic["top_performing_learners"].empty());
        for (const Json &row : academic["top_performing_learners"]) {
            note(row, "top_performing_learners");
            const std::string id = row["learner_id"].get<std::string>();
            const int band = bandOf(row["average_mark"].get<double>());
            if (band >= 0) {
                EXPECT_EQ(bandListed.count(id) ? bandListed[id] : -1, band) << row.dump();
            }
        }
        for (const Json &row : academic["incomplete_assessments"]) {
            const std::string id = row["learner_id"].get<std::string>();
            if (learner.count(id)) {
                EXPECT_EQ(learner[id].second, row["completed_assessments"].get<int>() + row["missing_assessments"].get<int>()) << id;
            }
        }
    }
}

// Each school's welcome back was published two days before today whatever the day, so on 4 January,
// in the year-end holidays, the news read "Welcome back to Term 1" of 2 January. It is the welcome
// to the term under way (in the holidays, the last one begun), published on its first school day.
TEST_F(SampleBackendTest, TheWelcomeBackIsTheTermsPublishedOnItsFirstDay) {
    const struct {
        QDate day;
        int term;
        QDate published;
    } cases[] = {{QDate(2027, 1, 4), 4, QDate(2026, 10, 13)},
                 {QDate(2027, 1, 15), 1, QDate(2027, 1, 15)},
                 {kASchoolDay, 2, QDate(2027, 4, 8)},
                 {QDate(2027, 8, 14), 3, QDate(2027, 7, 14)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
        startOn(c.day);
        for (const char *sid : {"501", "502"}) {
            const Json articles = call({{"path", "getNewsV5"}, adminSessionAt(sid), {"SID", sid}}).body["data"];
            int welcomes = 0;
            for (const Json &a : articles) {
                const QString title = a.value("title", Json("")).get<QString>();
                if (!title.startsWith(QLatin1String("Welcome back")))
                    continue;
                ++welcomes;
                EXPECT_EQ(title, QStringLiteral("Welcome back to Term %1").arg(c.term)) << sid;
                EXPECT_EQ(a["publishingDate"].get<QString>().left(10), c.published.toString(Qt::ISODate)) << sid;
                EXPECT_NE(a["message"].get<std::string>().find("sample.school/term" + std::to_string(c.term)), std::string::npos) << sid;
            }
            EXPECT_EQ(welcomes, 1) << sid;
        }
    }
}

// Each school's parent-communication figures are its own news (the primary school's dashboard
// listed the high school's "Matric farewell tickets on sale", a post neither school has): the posts
// it published in the period, their categories, the recent ones, newest first.
TEST_F(SampleBackendTest, EachSchoolsCommunicationFiguresAreItsNews) {
    const QDate today = QDate::currentDate();
    const QString from = today.addDays(-30).toString(Qt::ISODate), to = today.toString(Qt::ISODate);
    for (const char *sid : {"501", "502"}) {
        SCOPED_TRACE(sid);
        const Json bundle = call({{"path", "getParentDashboard"}, {"SID", sid}, {"UID", "1001"}, adminSessionAt(sid)}).body["data"];
        QMap<QString, QString> publishedOn; // title -> day, of the posts published in the period
        for (const Json &n : bundle["news"]) {
            const QString day = n["publishingDate"].get<QString>().left(10);
            if (n["status"] == "Done" && day >= from && day <= to)
                publishedOn.insert(n["title"].get<QString>(), day);
        }
        ASSERT_FALSE(publishedOn.isEmpty());
        const Json stats = call({{"path", "getCommunicationStats"}, {"SID", sid}, adminSessionAt(sid), {"date_from", from}, {"date_to", to}}).body["data"];
        EXPECT_EQ(stats["news_posts"]["published"], publishedOn.size());
        EXPECT_EQ(stats["active_channels"], bundle["newsCategories"].size());
        int byCategory = 0;
        for (const Json &c : stats["categories"])
            byCategory += c["count"].get<int>();
        EXPECT_EQ(byCategory, publishedOn.size());
        ASSERT_FALSE(stats["recent_posts"].empty());
        QString previous = to;
        for (const Json &p : stats["recent_posts"]) {
            const QString title = p["title"].get<QString>();
            ASSERT_TRUE(publishedOn.contains(title)) << title.toStdString();
            EXPECT_EQ(p["published_at"].get<QString>().left(10), publishedOn[title]);
            EXPECT_LE(publishedOn[title], previous);
            previous = publishedOn[title];
        }
    }
}

// A learner's missing tasks are as many as the dashboard counts for them (every learner had the
// same three, whether the dashboard said they owed two, five or none), and one the dashboard does
// not list owes none.
TEST_F(SampleBackendTest, EachLearnersMissingTasksAreAsManyAsTheDashboardCounts) {
    startOn(QDate(2027, 1, 3)); // 3 January: the school year 2026 has had all its terms
    const Json academic = call({{"path", "getAcademicStats"}, {"SID", "501"}, principalSession, {"year", "2026"}}).body["data"];
    ASSERT_FALSE(academic["incomplete_assessments"].empty());
    const auto tasks = [&](const QString &id) {
        return call({{"path", "getMissingAssignments"}, {"SID", "501"}, principalSession, {"learner_id", id}, {"year", "2026"}}).body["data"];
    };
    for (const Json &row : academic["incomplete_assessments"]) {
        const QString id = row["learner_id"].get<QString>();
        SCOPED_TRACE(id.toStdString());
        const Json reply = tasks(id);
        EXPECT_EQ(reply["learner"]["internal_id"], id.toStdString());
        EXPECT_EQ(reply["missing_assignments"].size(), row["missing_assessments"].get<size_t>());
        const Json record = call({{"path", "getDashboardLearnerDetails"}, {"SID", "501"}, principalSession, {"learner_id", id}}).body["data"];
        EXPECT_EQ(record["academic_performance"]["outstanding_assessments"], row["missing_assessments"]);
        std::set<std::string> listed; // each task once
        for (const Json &task : reply["missing_assignments"])
            EXPECT_TRUE(listed.insert(dumpJson(task["criterion_id"]).toStdString() + " " + dumpJson(task["term"]).toStdString()).second) << task.dump();
    }
    // A learner the lists leave out owes nothing, as one does once every task they owed has a mark.
    std::set<std::string> owing;
    for (const Json &row : academic["incomplete_assessments"])
        owing.insert(row["learner_id"].get<std::string>());
    const Json school = call({{"path", "getChannelLearners"}, {"SID", "501"}, principalSession}).body["data"];
    for (const Json &l : school)
        if (!owing.count(l["ID"].get<std::string>())) {
            EXPECT_TRUE(tasks(l["ID"].get<QString>())["missing_assignments"].empty()) << l["ID"];
        }
    const QString first = academic["incomplete_assessments"][0]["learner_id"].get<QString>();
    Json marks;
    const Json owed = tasks(first)["missing_assignments"];
    ASSERT_FALSE(owed.empty());
    for (const Json &task : owed)
        marks["Term" + dumpJson(task["term"]).toStdString()][dumpJson(task["criterion_id"]).toStdString()][first.toStdString()] = "1";
    ASSERT_EQ(call({{"path", "addMarks"}, principalSession, {"SID", "501"}, {"dataString", dumpJsonText(marks)}}).body["success"], true);
    EXPECT_TRUE(tasks(first)["missing_assignments"].empty());
}

// Marks typed in Input Missing Marks and saved came back empty when the dialog was opened again
// (the tasks were the seed's, whatever the school held): a task's mark saved is the school's mark
// of it, so the task is no longer missing, and the learner owes one task fewer.
TEST_F(SampleBackendTest, MissingTasksComeWithTheMarksSavedForThem) {
    startOn(QDate(2027, 1, 3));
    const Json academic = call({{"path", "getAcademicStats"}, {"SID", "501"}, principalSession, {"year", "2026"}}).body["data"];
    ASSERT_FALSE(academic["incomplete_assessments"].empty());
    const QString id = academic["incomplete_assessments"][0]["learner_id"].get<QString>();
    const auto tasks = [&] {
        return call({{"path", "getMissingAssignments"}, {"SID", "501"}, principalSession, {"learner_id", id}, {"year", "2026"}})
            .body["data"]["missing_assignments"];
    };
    const Json before = tasks();
    ASSERT_GE(before.size(), 1u);
    const Json &task = before[0];
    // As the dialog sends it: term, then task, then the learner's ID, then the mark typed.
    const std::string term = task["term"].is_string() ? task["term"].get<std::string>() : dumpJson(task["term"]).toStdString();
    const std::string criterion =
        task["criterion_id"].is_string() ? task["criterion_id"].get<std::string>() : dumpJson(task["criterion_id"]).toStdString();
    Json marks;
    marks[term][criterion][id.toStdString()] = "37";
    const Json saved = call({{"path", "addMarks"}, principalSession, {"SID", "501"}, {"dataString", dumpJsonText(marks)}, {"TeacherId", "3001"}}).body;
    ASSERT_EQ(saved["success"], true) << dumpJson(saved).toStdString();

    const Json after = tasks();
    ASSERT_EQ(after.size(), before.size() - 1);
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i], before[i + 1]) << i;
    const Json mark = call({{"path", "getMarks"}, principalSession, {"SID", "501"}, {"criteriaID", QString::fromStdString(criterion)},
                            {"LIDs", id}}).body["data"];
    ASSERT_EQ(mark.size(), 1u);
    EXPECT_EQ(mark[0]["Mark"], "37");
    const Json now = call({{"path", "getAcademicStats"}, {"SID", "501"}, principalSession, {"year", "2026"}}).body["data"];
    int owed = 0;
    for (const Json &row : now["incomplete_assessments"])
        if (row["learner_id"] == id.toStdString())
            owed = row["missing_assessments"].get<int>();
    EXPECT_EQ(owed, academic["incomplete_assessments"][0]["missing_assessments"].get<int>() - 1);
}

// Each school's news is its own: it names only the grades it teaches (the high school, of grades 8
// to 12, had a "Grade 7" news category and called netball trials for Grade 4 to 7) and gives its own
// office's address (the primary school's term letter sent questions to the high school's domain,
// beside office@primary.sample.school on its Contact us page).
TEST_F(SampleBackendTest, EachSchoolsNewsIsItsOwn) {
    for (const auto &[sid, lowest, highest, mailDomain] :
         {std::tuple{"501", 8, 12, "@sample.school"}, std::tuple{"502", 1, 7, "@primary.sample.school"}}) {
        SCOPED_TRACE(sid);
        QStringList texts;
        const Json categories = call({{"path", "getNewsCategory"}, adminSessionAt(sid), {"SID", sid}}).body["data"];
        for (const Json &c : categories)
            texts << c["name"].get<QString>();
        const Json articles = call({{"path", "getNewsV5"}, adminSessionAt(sid), {"SID", sid}}).body["data"];
        ASSERT_FALSE(articles.empty());
        for (const Json &a : articles)
            texts << a["title"].get<QString>() + QLatin1Char(' ') + a["message"].get<QString>();
        // "Grade 7", "Grade 4 to 7", "Grades 8-12": every number of a grade range.
        static const QRegularExpression grades(QStringLiteral("Grades? (\\d+)(?:\\s*(?:to|-|and)\\s*(\\d+))?"));
        for (const QString &text : texts)
            for (auto m = grades.globalMatch(text); m.hasNext();) {
                const QRegularExpressionMatch g = m.next();
                for (int i = 1; i <= 2; ++i)
                    if (!g.captured(i).isEmpty()) {
                        EXPECT_GE(g.captured(i).toInt(), lowest) << text.toStdString();
                        EXPECT_LE(g.captured(i).toInt(), highest) << text.toStdString();
                    }
            }
        static const QRegularExpression mail(QStringLiteral("[\\w.]+@[\\w.]*\\w"));
        for (const QString &text : texts)
            for (auto m = mail.globalMatch(text); m.hasNext();) {
                const QString address = m.next().captured();
                EXPECT_EQ("@" + address.section(QLatin1Char('@'), 1).toStdString(), mailDomain) << address.toStdString();
            }
    }
}

// A school's news tells the time its day starts as its timetable does: the term letter of both
// schools said school starts at 07:30 sharp, where their first period starts at 07:45.
TEST_F(SampleBackendTest, TheNewsStartsTheSchoolDayWhenItsTimetableDoes) {
    static const QRegularExpression startsAt(QStringLiteral("school starts at (\\d\\d:\\d\\d)"), QRegularExpression::CaseInsensitiveOption);
    for (const char *sid : {"501", "502"}) {
        SCOPED_TRACE(sid);
        // The first period of a register class's learner, on each school day.
        QString learner;
        const Json classes = call({{"path", "getClasses"}, {"SID", sid}, adminSessionAt(sid)}).body.value("data", Json::array());
        for (const Json &c : classes) {
            if (!learner.isEmpty() || c["RegKlas"] != "1")
                continue;
            const Json learners = call({{"path", "getChildrenDetails"}, adminSessionAt(sid), {"SID", sid}, {"KlasID", c["ID"].get<QString>()},
                                        {"pageSize", "1"}, {"pageIndex", "0"}}).body.value("data", Json::array());
            if (!learners.empty())
                learner = learners[0]["ID"].get<QString>();
        }
        ASSERT_FALSE(learner.isEmpty());
        QStringList firstPeriods;
        for (int day = 1; day <= 5; ++day) {
            const Json rows = call({{"path", "getLearnersTimeTable"}, adminSessionAt(sid), {"SID", sid}, {"LID", learner}, {"case", "learners"},
                                    {"selectedDay", QString::number(day)}}).body.value("data", Json::array());
            for (const Json &e : rows)
                if (e["Periode"] == "1")
                    firstPeriods << e["PeriodeStart"].get<QString>();
        }
        firstPeriods.removeDuplicates();
        ASSERT_EQ(firstPeriods.size(), 1) << firstPeriods.join(", ").toStdString();
        int told = 0;
        const Json articles = call({{"path", "getNewsV5"}, adminSessionAt(sid), {"SID", sid}}).body.value("data", Json::array());
        for (const Json &a : articles)
            for (auto m = startsAt.globalMatch(a["message"].get<QString>()); m.hasNext(); ++told)
                EXPECT_EQ(m.next().captured(1).toStdString(), firstPeriods.first().toStdString()) << a["title"].get<std::string>();
        EXPECT_GE(told, 1) << "no news tells when school starts";
    }
}

// The person a school's Contact us page names is one of its staff (the primary school named a
// Peter Naidoo, whom none of its lists knows).
TEST_F(SampleBackendTest, EachSchoolsContactIsOneOfItsStaff) {
    for (const char *sid : {"501", "502"}) {
        SCOPED_TRACE(sid);
        QStringList staff;
        const Json teachers = call({{"path", "getTeachersChannel"}, {"SID", sid}, adminSessionAt(sid), {"loadAll", "1"}}).body["data"];
        for (const Json &t : teachers)
            staff << t["Name"].get<QString>() + QLatin1Char(' ') + t["Surname"].get<QString>();
        ASSERT_FALSE(staff.isEmpty());
        const QString contact = call({{"path", "getChannelInfo"}, {"SID", sid}, adminSessionAt(sid)}).body["data"]["Contact"].get<QString>();
        EXPECT_TRUE(staff.contains(contact)) << contact.toStdString() << " among " << staff.join(QStringLiteral(", ")).toStdString();
    }
}

// Each school lists its own events (a Grade 7 farewell at the high school, of grades 8 to 12,
// read as a mistake), each named for grades the school teaches, its teachers named as the school
// names them; an edit that names no school keeps the event at its school.
TEST_F(SampleBackendTest, EachSchoolListsItsOwnEvents) {
    for (const auto &[sid, grades] : {std::pair{"501", QStringList{"8", "9", "10", "11", "12"}},
                                      std::pair{"502", QStringList{"1", "2", "3", "4", "5", "6", "7"}}}) {
        SCOPED_TRACE(sid);
        QMap<QString, QString> teachers;
        const Json staff = call({{"path", "getTeachersChannel"}, {"SID", sid}, adminSessionAt(sid), {"loadAll", "1"}}).body["data"];
        for (const Json &t : staff)
            teachers.insert(t["ID"].get<QString>(), t["Name"].get<QString>() + QLatin1Char(' ') + t["Surname"].get<QString>());
        const Json events = call({{"path", "getActivities"}, adminSessionAt(sid), {"SID", sid}}).body["data"];
        ASSERT_GE(events.size(), 2u);
        for (const Json &e : events) {
            const QString name = e["name"].get<QString>();
            EXPECT_EQ(e["SID"], sid) << name.toStdString();
            const QRegularExpressionMatch grade = QRegularExpression(QStringLiteral("Grade (\\d+)")).match(name);
            if (grade.hasMatch()) {
                EXPECT_TRUE(grades.contains(grade.captured(1))) << name.toStdString();
            }
            for (const auto &[ids, names] : {std::pair{"responsibleTID", "responsibleTDetails"}, std::pair{"allowedTID", "allowedTDetails"}}) {
                const QString idText = e[ids].get<QString>();
                if (idText.isEmpty())
                    continue;
                QStringList named;
                for (const QString &id : idText.split(QLatin1Char(',')))
                    named << teachers.value(id, QStringLiteral("(not a teacher here: ") + id + QLatin1Char(')'));
                EXPECT_EQ(named.join(QLatin1Char(',')).toStdString(), e[names].get<std::string>()) << name.toStdString();
            }
        }
    }
    const Json primary = call({{"path", "getActivities"}, primarySession, {"SID", "502"}, {"search", "grade 7 farewell"}}).body["data"];
    ASSERT_EQ(primary.size(), 1u);
    const QString id = primary[0]["act_id"].get<QString>();
    ASSERT_EQ(call({{"path", "updateActivities"}, primarySession, {"aID", id}, {"SID", "502"}, {"eventName", "Grade 7 Farewell Dinner"}}).body["success"], true);
    EXPECT_EQ(call({{"path", "getActivities"}, primarySession, {"SID", "502"}, {"search", "farewell dinner"}}).body["data"].size(), 1u);
    EXPECT_TRUE(call({{"path", "getActivities"}, principalSession, {"SID", "501"}, {"search", "farewell dinner"}}).body["data"].empty());
}

// An event, its tasks and its attendance are changed at the event's own school: a request from
// another school (or naming none) renamed it, counted a learner at it, added and ticked off its
// tasks, and a task for an event no school has was answered "Task added".
TEST_F(SampleBackendTest, AnEventIsChangedAtItsOwnSchoolOnly) {
    const auto farewell = [this] {
        const Json list = call({{"path", "getActivities"}, primarySession, {"SID", "502"}, {"search", "farewell"}}).body["data"];
        return list.size() == 1 ? list[0] : Json();
    };
    const auto tasksOf = [this](const QString &event) { return call({{"path", "getActivitiesTasks"}, primarySession, {"aID", event}, {"SID", "502"}}).body["data"]; };
    const Json before = farewell();
    ASSERT_TRUE(before.is_object());
    const QString event = before["act_id"].get<QString>();
    const Json tasksBefore = tasksOf(event);
    ASSERT_FALSE(tasksBefore.empty());
    const QString task = tasksBefore[0]["ID"].get<QString>();
    struct Case {
        QList<QPair<QString, QString>> fields;
        const char *desc;
    };
    for (const char *school : {"501", ""}) {
        for (const Case &c : {Case{{{"path", "updateActivities"}, {"aID", event}, {"eventName", "Renamed"}}, "No such event."},
                              Case{{{"path", "actAddAttendance"}, {"aID", event}, {"uniqueID", "7003"}}, "No such event."},
                              Case{{{"path", "addActivitiesTasks"}, {"aID", event}, {"title", "Not ours"}}, "No such event."},
                              Case{{{"path", "completeActivitiesTasks"}, {"taskID", task}, {"Status", "1"}}, "No such task."}}) {
            // Signed in as the high school's administrator; a request naming no school is no school's staff's.
            const Answer a = call(c.fields + QList<QPair<QString, QString>>{{"SID", school}, principalSession});
            EXPECT_EQ(a.body["success"], false) << c.fields[0].second.toStdString() << " at " << school;
            const char *noSchool = c.fields[0].second == "actAddAttendance"
                                       ? "Only the learner, the learner's parents and the school's administrators and teachers can check the learner in"
                                       : "Only the school's administrators and teachers can manage its events";
            EXPECT_EQ(a.body.value("desc", Json()), *school ? c.desc : noSchool) << c.fields[0].second.toStdString() << " at " << school;
        }
    }
    EXPECT_EQ(call({{"path", "addActivitiesTasks"}, primarySession, {"aID", "999999"}, {"SID", "502"}, {"title", "Lost"}}).body["success"], false);
    EXPECT_EQ(farewell(), before);
    EXPECT_EQ(tasksOf(event), tasksBefore);
    EXPECT_TRUE(tasksOf("999999").empty());
    // At its own school it is changed.
    ASSERT_EQ(call({{"path", "completeActivitiesTasks"}, primarySession, {"taskID", task}, {"SID", "502"}, {"Status", "1"}}).body["success"], true);
    EXPECT_EQ(tasksOf(event)[0]["status"], "1");
    ASSERT_EQ(call({{"path", "completeActivitiesTasks"}, primarySession, {"taskID", task}, {"SID", "502"}, {"Status", tasksBefore[0]["status"].get<QString>()}})
                  .body["success"],
              true);
}

// The school's events are read by its members in a session, a learner is checked in to one by the
// school's staff or the learner's family (the learner checks in at the event's place), and the
// rest of the events pages (events, their tasks, a ticket sale's product) are the school's
// administrators' and teachers': otherwise nothing is answered or changed. (User 1098 holds no
// role at any school.)
TEST_F(SampleBackendTest, EventsAreTheSchoolsStaffsAndCheckInsTheLearnersFamilys) {
    using Fields = QList<QPair<QString, QString>>;
    const auto farewell = [this] {
        const Json list = call({{"path", "getActivities"}, {"SID", "502"}, {"search", "farewell"}, primarySession}).body["data"];
        return list.size() == 1 ? list[0] : Json();
    };
    const Json event = farewell();
    ASSERT_TRUE(event.is_object());
    const QString id = event["act_id"].get<QString>();
    const auto tasks = [this, &id] { return call({{"path", "getActivitiesTasks"}, {"SID", "502"}, {"aID", id}, primarySession}).body["data"]; };
    const Json tasksBefore = tasks();
    ASSERT_FALSE(tasksBefore.empty());
    const Fields read{{"path", "getActivities"}, {"SID", "502"}};
    // 7003 is the sample parent's child and the learner account's own, 7001 another family's child.
    const Fields zoeCheckedIn{{"path", "actAddAttendance"}, {"SID", "502"}, {"aID", id}, {"uniqueID", "7003"}};
    const Fields annaCheckedIn{{"path", "actAddAttendance"}, {"SID", "502"}, {"aID", id}, {"uniqueID", "7001"}};
    const Fields staffWrites[] = {
        {{"path", "addActivities"}, {"SID", "502"}, {"eventName", "Farewell sneaked in"}},
        {{"path", "updateActivities"}, {"SID", "502"}, {"aID", id}, {"eventName", "Renamed"}},
        {{"path", "getActivitiesTasks"}, {"SID", "502"}, {"aID", id}},
        {{"path", "addActivitiesTasks"}, {"SID", "502"}, {"aID", id}, {"title", "Sneaked"}},
        {{"path", "completeActivitiesTasks"}, {"SID", "502"}, {"taskID", tasksBefore[0]["ID"].get<QString>()}, {"Status", "9"}},
        {{"path", "marketplace_admin_createProduct"}, {"SID", "502"}, {"name", "Farewell ticket"}},
    };
    const char *signIn = "Please sign in again";
    const char *membersOnly = "Only the school's members can read its events";
    const char *familyOnly = "Only the learner, the learner's parents and the school's administrators and teachers can check the learner in";
    const char *staffOnly = "Only the school's administrators and teachers can manage its events";
    const struct {
        const char *who;
        QString token;
        const char *readRefusal;  // none: read
        const char *zoeRefusal;   // none: Zoe is checked in
        const char *annaRefusal;  // (the same for Anna)
        const char *writeRefusal;
    } cases[] = {{"no session", "", signIn, signIn, signIn, signIn},
                 {"someone of no school", sessionOf("1098"), membersOnly, familyOnly, familyOnly, staffOnly},
                 {"the bus driver", "sample-session-driver-1005", nullptr, familyOnly, familyOnly, staffOnly},
                 {"Zoe's parent", sessionOf("1003"), nullptr, nullptr, familyOnly, staffOnly},
                 {"Zoe", sessionOf("1004"), nullptr, nullptr, familyOnly, staffOnly},
                 {"the school's teacher", sessionOf("1001"), nullptr, nullptr, nullptr, nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.who);
        const auto expect = [&](const Fields &request, const char *refusal) {
            SCOPED_TRACE(request[0].second.toStdString() + " " + request.back().second.toStdString());
            if (refusal) {
                expectRefusedCall(request, c.token, refusal);
                return;
            }
            Fields fields = request;
            fields << qMakePair(QStringLiteral("token"), c.token);
            const Json body = call(fields).body;
            EXPECT_EQ(body.value("success", Json()), true) << body.dump();
        };
        expect(read, c.readRefusal);
        expect(zoeCheckedIn, c.zoeRefusal);
        expect(annaCheckedIn, c.annaRefusal);
        if (c.writeRefusal) {
            for (const Fields &write : staffWrites)
                expect(write, c.writeRefusal);
            EXPECT_EQ(tasks(), tasksBefore);
        }
    }
    // Zoe was checked in (once, however often), Anna by the teacher only; the staff's writes went
    // in at the end.
    const Json after = farewell();
    EXPECT_EQ(after.value("total", Json()), std::to_string(std::stoi(event.value("total", Json("0")).get<std::string>()) + 2));
    for (const Fields &write : staffWrites) {
        Fields fields = write;
        fields << qMakePair(QStringLiteral("token"), sessionOf("1001"));
        EXPECT_EQ(call(fields).body.value("success", Json()), true) << write[0].second.toStdString();
    }
}

// The buses in transit are followed in a session by the school's staff and bus drivers, and one
// learner's buses by the learner's family too; nobody else, and no other school's buses.
TEST_F(SampleBackendTest, BusesAreFollowedByTheSchoolsStaffDriversAndFamilies) {
    startOn(kASchoolDay); // a day the buses run
    using Fields = QList<QPair<QString, QString>>;
    const Fields all{{"path", "bus_getCurrentTrips"}, {"sid", "502"}};
    const Fields zoes{{"path", "bus_getCurrentTrips"}, {"sid", "502"}, {"learner_id", "7003"}};
    const Fields annas{{"path", "bus_getCurrentTrips"}, {"sid", "502"}, {"learner_id", "7001"}};
    const char *refusal = "Only the school's administrators, teachers and bus drivers and a learner's family can follow its buses";
    const struct {
        const char *who;
        Fields request;
        QString token;
        const char *refusal; // none: the trips are answered
    } cases[] = {
        {"no session", all, "", "Please sign in again"},
        {"no session", zoes, "", "Please sign in again"},
        {"a parent, every bus", all, sessionOf("1003"), refusal},
        {"a parent, another family's learner", annas, sessionOf("1003"), refusal},
        {"a parent, her child", zoes, sessionOf("1003"), nullptr},
        {"the learner, every bus", all, sessionOf("1004"), refusal},
        {"the learner, her own", zoes, sessionOf("1004"), nullptr},
        {"another school's teacher", all, sessionOf("1002"), refusal},
        {"the bus driver", all, "sample-session-driver-1005", nullptr},
        {"the school's administrator", all, sessionOf("1201"), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.who) + " " + (c.request.size() > 2 ? c.request[2].second.toStdString() : "all"));
        if (c.refusal) {
            expectRefusedCall(c.request, c.token, c.refusal);
            continue;
        }
        Fields fields = c.request;
        fields << qMakePair(QStringLiteral("token"), c.token);
        const Json body = call(fields).body;
        EXPECT_EQ(body.value("success", Json()), true) << body.dump();
        EXPECT_FALSE(body.value("data", Json::array()).empty()) << body.dump();
    }
    // The high school's administrator follows the high school's buses, not the primary school's.
    EXPECT_TRUE(call({{"path", "bus_getCurrentTrips"}, {"sid", "501"}, principalSession}).body.value("data", Json::array()).empty());
}

// The parent's payments page bills the fee book's tuition and, before anything is paid in the
// run, has what the fee book says is owed to pay (R 7,450.50 due there beside R 7,675 owed on the
// fees page read as a mistake), each open invoice under the name the fee book gives it (the Grade 5
// child's tour was the "Grade 6 school tour" there), newest due first (last month's tuition balance,
// due on the 7th, stood above a bus invoice due on the 14th).
TEST_F(SampleBackendTest, ThePaymentsPageOwesWhatTheFeeBookOwes) {
    const auto ask = [&](const QList<QPair<QString, QString>> &fields) {
        return call(fields).body["data"];
    };
    const Json owing = ask({{"path", "fees_getInvoices"}, {"SID", "502"}, {"token", sessionOf("1003")}});
    const auto namedInTheBook = [&](const QString &notes, double amount) {
        const QString name = QString(notes).remove(QStringLiteral(" (balance)"));
        for (const Json &i : owing)
            if (i["description"].get<QString>() == name && i["balance_due"].get<double>() == amount)
                return true;
        return false;
    };
    double due = 0;
    std::string lastDue = "9999-12-31"; // the pages run from the newest due date back
    for (const char *page : {"1", "2", "3"}) {
        const Json invoices = ask({{"path", "services/payments/getInvoices.php"}, {"user_id", "1003"}, {"token", sessionOf("1003")}, {"page", page}, {"limit", "10"},
                                   {"school_id", "502"}, {"SID", "502"}})["invoices"];
        ASSERT_FALSE(invoices.empty()) << page;
        for (const Json &i : invoices) {
            const QString notes = i["notes"].get<QString>();
            EXPECT_LE(i["due_date"].get<std::string>(), lastDue) << notes.toStdString();
            lastDue = i["due_date"].get<std::string>();
            if (notes.startsWith(QStringLiteral("Tuition")) && !notes.endsWith(QStringLiteral("(balance)"))) {
                EXPECT_EQ(i["total_amount"], "2450.00");
            }
            if (i["status"] == "PENDING" || i["status"] == "OVERDUE") {
                const double amount = QString::fromStdString(i["total_amount"].get<std::string>()).toDouble();
                due += amount;
                // The tuition's month is named in a form of its own ("Tuition – January 2027" in the book).
                if (!notes.startsWith(QStringLiteral("Tuition"))) {
                    EXPECT_TRUE(namedInTheBook(notes, amount)) << notes.toStdString();
                }
            }
        }
    }
    double owed = 0;
    for (const Json &i : owing)
        owed += i["balance_due"].get<double>();
    EXPECT_GT(owed, 0.0);
    EXPECT_DOUBLE_EQ(due, owed);
}

// A parent's or a learner's fee reports are their own family's: the learners its invoices bill, what
// its payments brought in the dates asked for, and its own open invoices (not a list of other
// families' children, nor a collection summary of millions).
TEST_F(SampleBackendTest, AFamilysFeeReportsAreItsOwnBook) {
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const QString from = QDate::currentDate().addDays(-60).toString(Qt::ISODate);
    // The primary school's family: the sample parent and learner (the high school's is another).
    const char *sid = "502";
    for (const char *token : {"sample-session-parent-1003", "sample-session-learner-1004"}) {
        SCOPED_TRACE(token);
        const auto ask = [&](QList<QPair<QString, QString>> fields) {
            fields << qMakePair(QStringLiteral("token"), QString::fromLatin1(token)) << qMakePair(QStringLiteral("SID"), QString::fromLatin1(sid));
            return call(fields).body["data"];
        };
        std::set<std::string> learners;
        double owed = 0;
        for (const Json &i : ask({{"path", "fees_getInvoices"}})) {
            learners.insert(i["learner_name"].get<std::string>());
            owed += i["balance_due"].get<double>();
        }
        ASSERT_FALSE(learners.empty());
        double paid = 0;
        for (const Json &p : ask({{"path", "fees_getPaymentHistory"}}))
            if (p["status"] != "reversed" && p["payment_date"].get<QString>().left(10) >= from)
                paid += p["amount"].get<double>();
        ASSERT_GT(paid, 0.0);

        const Json payments = ask({{"path", "fees_getFeeReport"}, {"report_type", "payments"}, {"start_date", from}, {"end_date", today}});
        ASSERT_FALSE(payments.empty());
        double reported = 0;
        for (const Json &row : payments) {
            EXPECT_EQ(learners.count(row["student"].get<std::string>()), 1u) << row["student"];
            reported += row["amount"].get<double>();
        }
        EXPECT_NEAR(reported, paid, 0.005);
        double summed = 0;
        for (const Json &row : ask({{"path", "fees_getFeeReport"}, {"report_type", "summary"}, {"start_date", from}, {"end_date", today}}))
            summed += row["amount"].get<double>();
        EXPECT_NEAR(summed, paid, 0.005);
        double outstanding = 0;
        for (const Json &row : ask({{"path", "fees_getFeeReport"}, {"report_type", "outstanding"}})) {
            EXPECT_EQ(learners.count(row["student"].get<std::string>()), 1u) << row["student"];
            outstanding += row["balance_due"].get<double>();
        }
        EXPECT_NEAR(outstanding, owed, 0.005);
    }
}

// The principal dashboard's recent news and a learner's record, the teachers' courses and the
// assessments are dated from the day the sample runs: every date in them is a real day of the
// last year or the next, none is left as written in the seed ("today-7").
TEST_F(SampleBackendTest, TheSeedsOfRecentRecordsAreDatedAroundToday) {
    const QDate today = QDate::currentDate();
    static const QRegularExpression isoDay(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}"));
    int dates = 0;
    std::function<void(const Json &, const std::string &)> scan = [&](const Json &v, const std::string &where) {
        if (v.is_object() || v.is_array()) {
            for (auto it = v.begin(); it != v.end(); ++it)
                scan(it.value(), where + "/" + (v.is_object() ? it.key() : std::string("#")));
            return;
        }
        if (!v.is_string())
            return;
        const QString t = QString::fromStdString(v.get<std::string>());
        EXPECT_FALSE(t.startsWith(QStringLiteral("today")) || t.contains(QStringLiteral("{year}"))) << where;
        if (!isoDay.match(t).hasMatch())
            return;
        ++dates;
        const QDate d = QDate::fromString(t.left(10), Qt::ISODate);
        EXPECT_TRUE(d.isValid()) << where;
        EXPECT_GT(d, today.addDays(-366)) << where << " " << t.toStdString();
        EXPECT_LT(d, today.addDays(400)) << where << " " << t.toStdString();
    };
    const QList<QList<QPair<QString, QString>>> reads = {
        {{"path", "getCommunicationStats"}, {"SID", "501"}, principalSession},
        {{"path", "getDashboardLearnerDetails"}, {"SID", "501"}, principalSession, {"learner_id", "5001"}},
        {{"path", "attendaceCptd"}, {"SID", "501"}, principalSession, {"pageIndex", "0"}, {"addCount", "1"}},
        {{"path", "attendaceCptd"}, {"SID", "502"}, primarySession, {"pageIndex", "0"}, {"addCount", "1"}},
        {{"path", "getAssessments"}, {"SID", "501"}, principalSession},
        {{"path", "getAssessments"}, {"SID", "502"}, primarySession},
    };
    for (const auto &fields : reads) {
        const Json body = call(fields).body;
        EXPECT_EQ(body["success"], true) << fields[0].second.toStdString();
        scan(body, fields[0].second.toStdString());
    }
    EXPECT_GT(dates, 15);
}

TEST_F(SampleBackendTest, SchoolSearchJoinCreateAndLeaveAreKeptForTheRun) {
    // User 1099, who has no sample account, starts with no schools.
    auto schoolIds = [this] {
        QStringList ids;
        const Answer mine = schoolListOf("1099");
        for (const Json &c : mine.body["data"])
            ids << QString::fromStdString(c["ChannelID"].get<std::string>());
        return ids;
    };
    EXPECT_EQ(schoolIds(), QStringList());

    const Answer clubs = call({{"path", "searchChannels"}, {"country", "ZA"}, {"org_type", "club"}, {"search", "chess"},
                               {"page", "1"}, {"limit", "20"}, {"UID", "1099"}});
    ASSERT_EQ(clubs.body["data"]["total"], 1);
    EXPECT_EQ(clubs.body["data"]["channels"][0]["SchoolName"], "Sampleton Chess Club");
    const Answer secondPage = call({{"path", "searchChannels"}, {"country", "ZA"}, {"org_type", ""}, {"search", ""},
                                    {"page", "2"}, {"limit", "5"}, {"UID", "1099"}});
    EXPECT_EQ(secondPage.body["data"]["channels"].size(), 5u);
    EXPECT_EQ(secondPage.body["data"]["page"], 2);

    const QPair<QString, QString> session{"token", "sample-session-visitor-1099"};
    EXPECT_EQ(call({{"path", "addChannel"}, {"UID", "1099"}, {"ID", "514"}, session}).body["success"], true);
    EXPECT_EQ(call({{"path", "addChannel"}, {"UID", "1099"}, {"ID", "514"}, session}).body["success"], false); // already joined
    EXPECT_EQ(call({{"path", "addChannel"}, {"UID", "1099"}, {"ID", "999"}, session}).body["success"], false);
    const Answer created = call({{"path", "createChannel"}, {"OrganizationName", "New Hill School"}, {"UID", "1099"},
                                 {"Contact", "0123"}, {"Email", "a@hill.org"}, session});
    ASSERT_EQ(created.body["success"], true);
    const QString newId = QString::fromStdString(created.body["data"]["ID"].get<std::string>());
    EXPECT_EQ(schoolIds(), QStringList({"514", newId}));
    EXPECT_EQ(call({{"path", "getChannelInfo"}, {"SID", newId}}).body["data"]["SchoolName"], "New Hill School");

    EXPECT_EQ(call({{"path", "unfollowChannel"}, {"UID", "1099"}, {"ChannelID", "514"}, session}).body["success"], true);
    EXPECT_EQ(call({{"path", "unfollowChannel"}, {"UID", "1099"}, {"ChannelID", "514"}, session}).body["success"], false);
    EXPECT_EQ(schoolIds(), QStringList({newId}));
    // Another user's schools are their own: user 1098 has joined none of them.
    const Answer others = schoolListOf("1098");
    EXPECT_EQ(others.body["success"], true);
    EXPECT_EQ(others.body["data"].size(), 0u);
}

// The school lists are the signed-in user's: a request naming another user read that user's
// schools (and the schools left for them to join), and one without a session did the same.
TEST_F(SampleBackendTest, SchoolListsAreTheSignedInUsersWhateverUserTheyName) {
    const auto ids = [](const Json &list) {
        QStringList out;
        for (const Json &c : list.is_array() ? list : Json::array())
            out << QString::fromStdString(c.value("ChannelID", c.value("ID", std::string())));
        return out;
    };
    // The visitor belongs to the club alone, which the parent may join.
    call({{"path", "addChannel"}, {"ID", "503"}, {"token", sessionOf("4242")}});
    const QStringList parents = ids(schoolListOf("1003").body["data"]);
    const QStringList visitors = ids(schoolListOf("4242").body["data"]);
    ASSERT_FALSE(parents.isEmpty());
    ASSERT_EQ(visitors, QStringList{"503"});
    const auto joinableOf = [this](const char *uid) {
        return call({{"path", "getJoinChannelsV2"}, {"UID", uid}, {"token", sessionOf(uid)}}).body["data"];
    };
    const Json joinable = joinableOf("4242");
    ASSERT_NE(joinable, joinableOf("1003"));
    for (const char *action : {"getUserChannelV2", "getJoinChannelsV2"}) {
        const Answer asVisitor = call({{"path", action}, {"UID", "1003"}, {"token", sessionOf("4242")}});
        EXPECT_EQ(asVisitor.body["success"], true) << action;
        const bool schools = QLatin1String(action) == QLatin1String("getUserChannelV2");
        EXPECT_EQ(schools ? Json(ids(asVisitor.body["data"]).join(',').toStdString()) : asVisitor.body["data"],
                  schools ? Json(visitors.join(',').toStdString()) : joinable)
            << action;
        for (const QString &token : {QString(), QStringLiteral("guess")}) {
            const Answer none = call({{"path", action}, {"UID", "1003"}, {"token", token}});
            EXPECT_EQ(none.body["success"], false) << action << " " << token.toStdString();
            EXPECT_EQ(none.body["desc"], "Please sign in again") << action;
            EXPECT_TRUE(ids(none.body["data"]).isEmpty()) << action;
        }
    }
}

// Joining, creating and leaving a school are the signed-in user's: a request naming another user
// joined, left or made an administrator of a new school whoever that user was, and one without a
// session did the same.
TEST_F(SampleBackendTest, JoinCreateAndLeaveAreTheSignedInUsersWhateverUserTheyName) {
    const auto schoolsOf = [this](const char *uid) { return schoolListOf(uid).body["data"]; };
    const Json parents = schoolsOf("1003");
    ASSERT_FALSE(parents.empty());
    const QString parentsSchool = QString::fromStdString(parents[0]["ChannelID"].get<std::string>());
    const QPair<QString, QString> visitor{"token", "sample-session-visitor-4343"};
    struct Case {
        QList<QPair<QString, QString>> fields;
        bool taken; // for the session's user
    };
    for (const Case &c : {
             Case{{{"path", "unfollowChannel"}, {"UID", "1003"}, {"ChannelID", parentsSchool}, visitor}, false}, // not the visitor's
             Case{{{"path", "unfollowChannel"}, {"UID", "1003"}, {"ChannelID", parentsSchool}}, false},
             Case{{{"path", "unfollowChannel"}, {"UID", "1003"}, {"ChannelID", parentsSchool}, {"token", "guess"}}, false},
             Case{{{"path", "addChannel"}, {"UID", "1003"}, {"ID", "514"}}, false},
             Case{{{"path", "createChannel"}, {"OrganizationName", "Nobody's School"}, {"UID", "1003"}}, false},
             Case{{{"path", "addChannel"}, {"UID", "1003"}, {"ID", "514"}, visitor}, true},
             Case{{{"path", "createChannel"}, {"OrganizationName", "Visitor's School"}, {"UID", "1003"}, visitor}, true},
         }) {
        const Answer a = call(c.fields);
        EXPECT_EQ(a.body["success"], c.taken) << c.fields[0].second.toStdString() << " " << c.fields.size();
        if (!c.taken) {
            EXPECT_FALSE(a.body.value("desc", std::string()).empty());
        }
        EXPECT_EQ(schoolsOf("1003"), parents) << c.fields[0].second.toStdString();
    }
    const Json visitors = schoolsOf("4343");
    ASSERT_EQ(visitors.size(), 2u);
    EXPECT_EQ(visitors[0]["ChannelID"], "514");
    EXPECT_EQ(visitors[1]["SchoolName"], "Visitor's School");
    EXPECT_EQ(visitors[1]["linkToUser"], "4343");
    EXPECT_EQ(call({{"path", "unfollowChannel"}, {"ChannelID", "514"}}).body["desc"], "Please sign in again");
}

} // namespace sample_backend_test

namespace sample_backend_test {
// Names of the top-level entries and of every child, in order.
QStringList menuNames(const Json &menu) {
    QStringList out;
    for (const Json &c : menu) {
        out << QString::fromStdString(c["Naam"].get<std::string>());
        for (const Json &e : c["displayMenu"])
            out << QString::fromStdString(e["Naam"].get<std::string>());
    }
    return out;
}

TEST_F(SampleBackendTest, MenuPerRoleGrantsAndPanelRulesAreKeptForTheRun) {
    const QPair<QString, QString> teacherSession{"token", sessionOf("1002")};
    const Json admin = call({{"path", "getUserMenu"}, {"SID", "501"}, {"UserPerms", "1"}, {"UID", "1001"}, principalSession}).body["data"];
    const Json teacher = call({{"path", "getUserMenu"}, {"SID", "502"}, {"UserPerms", "2"}, {"UID", "1001"}, principalSession}).body["data"];
    EXPECT_TRUE(menuNames(admin).contains("Menu Permissions"));
    EXPECT_TRUE(menuNames(teacher).contains("My Classes"));
    EXPECT_FALSE(menuNames(teacher).contains("Menu Permissions"));
    EXPECT_FALSE(menuNames(teacher).contains("Pay Fees"));

    // Granting replaces the role's entries; the full catalogue marks them.
    EXPECT_EQ(call({{"path", "addGroupPerm"}, {"SID", "501"}, {"rID", "2"}, {"Granted", "31,21,"}, principalSession}).body["success"], true);
    EXPECT_EQ(menuNames(call({{"path", "getUserMenu"}, {"SID", "501"}, {"UserPerms", "2"}, {"UID", "1002"}, teacherSession}).body["data"]),
              QStringList({"Communication", "Polls", "School Fees", "Pay Fees"}));
    const Json all =
        call({{"path", "getAllMenus"}, {"SID", "501"}, {"UserPerms", "2"}, {"UID", "0"}, {"adminPortal", "0"}, principalSession}).body["data"];
    int granted = 0;
    for (const Json &c : all)
        for (const Json &e : c["displayMenu"])
            granted += e["mStatus"] == "1" ? 1 : 0;
    EXPECT_EQ(granted, 2);

    EXPECT_FALSE(call({{"path", "getPermCategories"}, principalSession}).body["data"].empty());
    const Json rules = call({{"path", "getPanelConfig"}, {"SID", "501"}, principalSession}).body["config"];
    ASSERT_TRUE(rules.is_array());
    const size_t before = rules.size();
    EXPECT_EQ(call({{"path", "savePanelConfig"}, {"SID", "501"}, {"role_id", "4"}, {"item_type", "Marks"}, {"is_visible", "0"}, principalSession})
                  .body["success"], true);
    EXPECT_EQ(call({{"path", "getPanelConfig"}, {"SID", "501"}, principalSession}).body["config"].size(), before + 1);
}

// The primary school's sports coach signs in to a menu that leads to the pages the coach plans
// with (the sport events, the activity forms); the administrators' and teachers' pages stay theirs.
TEST_F(SampleBackendTest, TheSportsCoachsMenuLeadsToTheActivityForms) {
    const Json signIn = call({{"path", "loginUserV2"}, {"GoogleEmail", "coach@sample.school"}, {"GooglePassword", "sample"}}).body;
    ASSERT_EQ(signIn.value("success", Json()), true) << signIn.dump();
    const QStringList menu =
        menuNames(call({{"path", "getUserMenu"}, {"SID", "502"}, {"UserPerms", "6"}, {"UID", "1203"}, {"token", sessionOf("1203")}}).body["data"]);
    for (const char *entry : {"Sports Events", "Create Activity Type", "Create Activity"})
        EXPECT_TRUE(menu.contains(entry)) << entry << " in " << menu.join(", ").toStdString();
    for (const char *entry : {"Menu Permissions", "My Classes", "Marks", "School Fees Admin"})
        EXPECT_FALSE(menu.contains(entry)) << entry;
}

// The primary school's finance officer is of its fee office: her menu leads to the fee and
// accounting pages, and the fee book, its administration, billing, collections, the payments
// awaiting confirmation and the accounts answer her with their records there. Another school's
// books and the administrators' own pages stay closed to her.
TEST_F(SampleBackendTest, TheFinanceOfficerKeepsTheFeeBookAndTheAccounts) {
    const QPair<QString, QString> finance{"token", sessionOf("1204")};
    const Json signIn = call({{"path", "loginUserV2"}, {"GoogleEmail", "finance@sample.school"}, {"GooglePassword", "sample"}}).body;
    ASSERT_EQ(signIn.value("success", Json()), true) << signIn.dump();
    const QStringList menu =
        menuNames(call({{"path", "getUserMenu"}, {"SID", "502"}, {"UserPerms", "7"}, {"UID", "1204"}, finance}).body["data"]);
    for (const char *entry : {"Fee Reports", "Accounting", "School Fees Admin", "Bulk Invoice Wizard", "Family Accounts"})
        EXPECT_TRUE(menu.contains(entry)) << entry << " in " << menu.join(", ").toStdString();
    for (const char *entry : {"Menu Permissions", "My Classes", "Pay Fees"})
        EXPECT_FALSE(menu.contains(entry)) << entry;

    const QList<QPair<QString, QString>> reads[] = {
        {{"path", "fees_getInvoices"}, {"SID", "502"}},
        {{"path", "fees_getFeeStructures"}, {"SID", "502"}},
        {{"path", "fees_getInvoiceTemplates"}, {"SID", "502"}},
        {{"path", "fees_getFeeExemptions"}, {"SID", "502"}},
        {{"path", "fees_getCollectionCases"}, {"SID", "502"}},
        {{"path", "payments_getPendingManualPayments"}, {"SID", "502"}},
        {{"path", "acc_getJournalEntries"}, {"SID", "502"}},
    };
    for (const auto &read : reads) {
        SCOPED_TRACE(read[0].second.toStdString());
        const Json mine = call(read + QList<QPair<QString, QString>>{finance}).body;
        EXPECT_EQ(mine.value("success", Json()), true) << mine.dump();
        EXPECT_FALSE(mine.value("data", Json()).empty()) << mine.dump();
        // The same as the school's administrator reads.
        EXPECT_EQ(mine.value("data", Json()), call(read + QList<QPair<QString, QString>>{primarySession}).body.value("data", Json()));
        QList<QPair<QString, QString>> elsewhere = read;
        elsewhere[1].second = QStringLiteral("501");
        EXPECT_NE(call(elsewhere + QList<QPair<QString, QString>>{finance}).body.value("success", Json()), true);
    }
    expectRefusedCall({{"path", "savePanelConfig"}, {"SID", "502"}, {"role_id", "3"}, {"item_type", "Marks"}, {"is_visible", "0"}},
                      sessionOf("1204"), "Only the school's administrators can change its panels");
    // Her writes to the books go in as the office's do.
    const Json category = call({{"path", "fees_createCategory"}, {"SID", "502"}, {"name", "Sport tours"}, {"description", "Away games"}, finance}).body;
    EXPECT_EQ(category.value("success", Json()), true) << category.dump();
}

// The home panels' visibility per role was read and changed by anyone, without a session too: it
// is read by the school's members and changed by its administrators, in a session.
TEST_F(SampleBackendTest, PanelVisibilityIsReadByMembersAndChangedByAdministrators) {
    using Fields = QList<QPair<QString, QString>>;
    const Fields read{{"path", "getPanelConfig"}, {"SID", "502"}};
    const Fields change{{"path", "savePanelConfig"}, {"SID", "502"}, {"role_id", "3"}, {"item_type", "Marks"}, {"is_visible", "0"}};
    const auto rules = [&] { return call(read + Fields{primarySession}).body["config"]; };
    const Json before = rules();
    const char *signIn = "Please sign in again";
    const char *members = "Only the school's members can read its panels";
    const char *admins = "Only the school's administrators can change its panels";
    const struct {
        const char *who;
        QString token;
        const char *readRefusal, *changeRefusal; // none: answered
    } cases[] = {{"no session", "", signIn, signIn},
                 {"another school's teacher", sessionOf("1002"), members, members},
                 {"the parent", sessionOf("1003"), nullptr, admins},
                 {"a teacher of the school", sessionOf("1001"), nullptr, admins}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.who);
        if (c.readRefusal)
            expectRefusedCall(read, c.token, c.readRefusal);
        else
            EXPECT_EQ(call(read + Fields{{"token", c.token}}).body["config"], before);
        expectRefusedCall(change, c.token, c.changeRefusal);
    }
    EXPECT_EQ(rules(), before);
    EXPECT_EQ(call(change + Fields{primarySession}).body["success"], true);
    EXPECT_EQ(rules().size(), before.size() + 1);
}
// A menu is the signed-in user's, of the roles they hold at the school: a request claiming the
// administrator's role, or naming another user, read the whole menu or that user's grants, and
// only the school's administrators change its grants.
TEST_F(SampleBackendTest, MenusAndTheirGrantsAreTheSignedInUsersAtTheSchool) {
    const auto menuOf = [this](const QString &uid, const QString &roles, const QString &asUid) {
        return menuNames(call({{"path", "getUserMenu"}, {"SID", "502"}, {"UserPerms", roles}, {"UID", asUid}, {"token", sessionOf(uid)}})
                             .body["data"]);
    };
    // The parent holds role 3 at the primary school, the principal role 2 and 3 there.
    const QStringList parents = menuOf("1003", "3", "1003");
    ASSERT_FALSE(parents.isEmpty());
    EXPECT_FALSE(parents.contains("Menu Permissions"));
    for (const auto &[roles, asUid] : {std::pair("1,3", "1003"), std::pair("1,3", "1001"), std::pair("3", "1001"), std::pair("2,3", "1003")})
        EXPECT_EQ(menuOf("1003", roles, asUid), parents) << roles << " " << asUid;
    // A role not held there gives nothing.
    for (const char *roles : {"1", "2"})
        EXPECT_EQ(menuOf("1003", roles, "1001"), QStringList()) << roles;

    struct Case {
        QList<QPair<QString, QString>> fields;
        const char *desc;
    };
    const QString none;
    const QString parent = sessionOf("1003"), principal = sessionOf("1001");
    for (const Case &c : {
             Case{{{"path", "getUserMenu"}, {"SID", "502"}, {"UserPerms", "3"}, {"UID", "1003"}, {"token", none}}, "Please sign in again"},
             Case{{{"path", "getAllMenus"}, {"SID", "502"}, {"UserPerms", "1"}, {"UID", "0"}, {"adminPortal", "0"}, {"token", parent}},
                  "Only the school's administrators can read its permissions"},
             Case{{{"path", "getAllMenus"}, {"SID", "502"}, {"UserPerms", "0"}, {"UID", "1004"}, {"adminPortal", "0"}, {"token", parent}},
                  "Only the school's administrators can read its permissions"},
             Case{{{"path", "addSpecialPerm"}, {"SID", "502"}, {"UID", "1003"}, {"Granted", "31,21,"}, {"token", none}}, "Please sign in again"},
             Case{{{"path", "addSpecialPerm"}, {"SID", "502"}, {"UID", "1003"}, {"Granted", "31,21,"}, {"token", parent}},
                  "Only the school's administrators can change its permissions"},
             Case{{{"path", "addGroupPerm"}, {"SID", "502"}, {"rID", "3"}, {"Granted", "31,21,"}, {"token", parent}},
                  "Only the school's administrators can change its permissions"},
             // The principal administers the high school, not the primary school.
             Case{{{"path", "addGroupPerm"}, {"SID", "502"}, {"rID", "3"}, {"Granted", "31,21,"}, {"token", principal}},
                  "Only the school's administrators can change its permissions"},
         }) {
        const Answer a = call(c.fields);
        EXPECT_EQ(a.body["success"], false) << c.fields[0].second.toStdString() << " " << c.desc;
        EXPECT_EQ(a.body["desc"], c.desc) << c.fields[0].second.toStdString();
    }
    // Nothing refused was kept; the parent reads the catalogue marked with their own role's grants.
    EXPECT_EQ(menuOf("1003", "3", "1003"), parents);
    EXPECT_EQ(call({{"path", "getAllMenus"}, {"SID", "502"}, {"UserPerms", "3"}, {"UID", "0"}, {"adminPortal", "0"}, {"token", parent}})
                  .body["success"],
              true);
}

// The sample school's accounting keeps its journals for the run: a balanced entry posted at once
// shows in the ledger under the number after the book's last, an unbalanced one is refused, and a
// draft is posted once.
TEST_F(SampleBackendTest, AccountingJournalsReachTheLedger) {
    const auto ledgerTotal = [this] {
        return call({{"path", "acc_getGLTransactions"}, {"SID", "501"}, principalSession, {"limit", "50"}, {"offset", "0"}}).body["total"];
    };
    const Json before = ledgerTotal();
    ASSERT_TRUE(before.is_number_integer());
    int lastNumber = 0;
    const Answer listed = call({{"path", "acc_getJournalEntries"}, {"SID", "501"}, principalSession});
    for (const Json &e : listed.body["data"])
        lastNumber = std::max(lastNumber, e["entry_number"].get<QString>().mid(3).toInt());
    ASSERT_GT(lastNumber, 0);
    const QString balanced = R"([{"account_id":2,"debit_amount":99.95,"credit_amount":0.0,"description":""},)"
                             R"({"account_id":9,"debit_amount":0.0,"credit_amount":99.95,"description":""}])";
    const Answer created = call({{"path", "acc_createJournalEntry"}, {"SID", "501"}, principalSession, {"entry_date", "2026-01-05"},
                                 {"description", "Test"}, {"reference", ""}, {"lines", balanced}, {"auto_post", "1"}});
    EXPECT_EQ(created.body["success"], true);
    // Numbered on from the book's last entry, as the journal lists them.
    EXPECT_EQ(created.body["data"]["entry_number"], QStringLiteral("JE-%1").arg(lastNumber + 1, 6, 10, QLatin1Char('0')).toStdString());
    EXPECT_EQ(ledgerTotal(), Json(before.get<qint64>() + 2));
    const QString unbalanced = R"([{"account_id":2,"debit_amount":100.0,"credit_amount":0.0,"description":""},)"
                               R"({"account_id":9,"debit_amount":0.0,"credit_amount":99.99,"description":""}])";
    EXPECT_EQ(call({{"path", "acc_createJournalEntry"}, {"SID", "501"}, principalSession, {"lines", unbalanced}, {"auto_post", "0"}}).body["success"],
              false);
    EXPECT_EQ(call({{"path", "acc_postJournalEntry"}, {"SID", "501"}, principalSession, {"journal_entry_id", "4"}}).body["success"], true);
    EXPECT_EQ(call({{"path", "acc_postJournalEntry"}, {"SID", "501"}, principalSession, {"journal_entry_id", "4"}}).body["success"], false);
}

// The marks analytics ask for every class's marks status without a teacher: at the primary school
// they get the primary school's classes (grades R to 7), at the high school the high school's.
TEST_F(SampleBackendTest, ClassMarksStatusIsTheAskingSchools) {
    struct Case {
        const char *sid;
        int lowest, highest;
    };
    for (const Case &c : {Case{"502", 0, 7}, Case{"501", 8, 12}}) {
        const Json classes = call({{"path", "getClassMarksStatus"}, {"SID", c.sid}, adminSessionAt(c.sid), {"DataYear", "2026"}, {"Term", "Term1"}}).body["data"]["classes"];
        ASSERT_FALSE(classes.empty()) << c.sid;
        for (const Json &k : classes) {
            const int grade = k["grade"].get<QString>().toInt();
            EXPECT_TRUE(grade >= c.lowest && grade <= c.highest) << c.sid << ": " << k["className"].get<std::string>() << " in grade " << grade;
        }
    }
}

// The journals are dated some days back from today: a description may name a month only when it
// is the month of the entry's date ("January salaries" on a November entry read as a mistake).
// Every grade a school's classes are in has marks analytics (the high school's Grade 8 and 9
// classes showed "No marks data available").
TEST_F(SampleBackendTest, EveryGradeOfASchoolsClassesHasMarksAnalytics) {
    for (const char *sid : {"501", "502"}) {
        const Json classes = call({{"path", "getClassMarksStatus"}, {"SID", sid}, adminSessionAt(sid), {"DataYear", "2026"}, {"Term", "Term1"}}).body["data"]["classes"];
        ASSERT_FALSE(classes.empty()) << sid;
        for (const Json &c : classes) {
            const QString grade = c["grade"].get<QString>();
            const Json data = call({{"path", "getMarksOverview"}, {"SID", sid}, adminSessionAt(sid), {"Grade", grade}, {"Term", "Term1"}, {"DataYear", "2026"},
                                    {"IncludeAnalytics", "1"}}).body["data"];
            EXPECT_FALSE(data["learners"].empty()) << sid << " grade " << grade.toStdString();
            EXPECT_FALSE(data["subjects"].empty()) << sid << " grade " << grade.toStdString();
        }
    }
}

// A grade's marks analytics are of that grade's learners as the class lists have them: every grade
// listed the same fourteen names, of no class list (the sports coach's and the new teacher's among
// them), so Grade 8 and Grade 12 read alike.
TEST_F(SampleBackendTest, AGradesMarksAnalyticsAreOfItsOwnLearners) {
    for (const char *sid : {"501", "502"}) {
        const Json classList = call({{"path", "getChannelLearners"}, adminSessionAt(sid), {"SID", sid}}).body["data"];
        std::map<QString, QStringList> byGrade;
        for (const Json &l : classList)
            byGrade[l["Graad"].get<QString>()] << l["Name"].get<QString>() + QLatin1Char(' ') + l["Surname"].get<QString>();
        ASSERT_GE(byGrade.size(), 2u) << sid;
        for (auto &[grade, names] : byGrade) {
            const Json data = call({{"path", "getMarksOverview"}, {"SID", sid}, adminSessionAt(sid), {"Grade", grade}, {"Term", "Term1"},
                                    {"DataYear", "2026"}, {"IncludeAnalytics", "1"}}).body["data"];
            QStringList analysed;
            for (const Json &l : data["learners"])
                analysed << l["name"].get<QString>() + QLatin1Char(' ') + l["surname"].get<QString>();
            names.sort();
            analysed.sort();
            EXPECT_EQ(analysed, names) << sid << " grade " << grade.toStdString();
            EXPECT_EQ(data["analytics"]["summary"]["totalLearners"], int(names.size())) << sid << " grade " << grade.toStdString();
        }
    }
}

// Marks saved on the capture page are the marks analytics' and the report card's figures for that
// subject: a Grade 6 learner's Mathematics stayed the made-up percentage whatever the teacher saved. Mental maths
// (out of 20, weighting 20), the fractions investigation (out of 40, weighting 30) and the term
// test (out of 60, weighting 50): 20/20, 20/40 and 42/60 weigh to 70 %.
TEST_F(SampleBackendTest, SavedMarksAreTheAnalyticsAndReportCardFiguresOfTheirSubject) {
    const Json classList = call({{"path", "getChannelLearners"}, primarySession, {"SID", "502"}}).body["data"];
    QString lid, name;
    for (const Json &l : classList)
        if (lid.isEmpty() && l["Graad"].get<QString>() == "6") {
            lid = l["ID"].get<QString>();
            name = l["Name"].get<QString>() + QLatin1Char(' ') + l["Surname"].get<QString>();
        }
    ASSERT_FALSE(lid.isEmpty());
    const auto mathsOf = [&] {
        const Json data = call({{"path", "getMarksOverview"}, {"SID", "502"}, primarySession, {"Grade", "6"}, {"Term", "Term1"},
                                {"DataYear", "2026"}, {"IncludeAnalytics", "1"}}).body["data"];
        for (const Json &l : data["learners"])
            if (l["name"].get<QString>() + QLatin1Char(' ') + l["surname"].get<QString>() == name)
                return l["subjects"].value("7", Json());
        return Json();
    };
    const Json before = mathsOf();
    ASSERT_TRUE(before.is_object());
    const Json marks{{"Term1", {{"301", {{lid.toStdString(), "20"}}}, {"302", {{lid.toStdString(), "20"}}}, {"303", {{lid.toStdString(), "42"}}}}}};
    ASSERT_EQ(call({{"path", "addMarks"}, primarySession, {"SID", "502"}, {"dataString", dumpJsonText(marks)}, {"TeacherId", "3002"}}).body["success"],
              true);
    const Json after = mathsOf();
    EXPECT_EQ(after["hasMarks"], true);
    EXPECT_EQ(after["weightedPercent"], 70.0);
    // So does the learner's report card: the subject's percentage and symbol, and each task saved
    // (the card of this year, or of the last before its first term has ended).
    const auto cardMaths = [&] {
        for (const int year : {QDate::currentDate().year(), QDate::currentDate().year() - 1}) {
            const Json card = call({{"path", "reportCard_getMarksForLearner"}, {"SID", "502"}, primarySession, {"LID", lid},
                                    {"Datayear", QString::number(year)}}).body["data"];
            for (const Json &t : card["terms"])
                if (t["term"] == 1)
                    for (const Json &subject : t["subjects"])
                        if (subject["subjectId"] == 7)
                            return subject;
        }
        return Json();
    };
    const Json card = cardMaths();
    ASSERT_TRUE(card.is_object());
    EXPECT_EQ(card["weightedPercent"], 70.0);
    EXPECT_EQ(card["symbol"], "6");
    std::map<std::string, Json> tasks;
    for (const Json &task : card["criteria"])
        tasks[task["description"].get<std::string>()] = task;
    EXPECT_EQ(tasks["Mental maths"]["mark"], 20.0);
    EXPECT_EQ(tasks["Mental maths"]["percent"], 100.0);
    EXPECT_EQ(tasks["Fractions investigation"]["percent"], 50.0);
    // An absent mark counts for nothing: the other tasks alone decide (100 % and 70 % weighed 20 to 50).
    const Json absent{{"Term1", {{"302", {{lid.toStdString(), "A"}}}}}};
    ASSERT_EQ(call({{"path", "addMarks"}, primarySession, {"SID", "502"}, {"dataString", dumpJsonText(absent)}, {"TeacherId", "3002"}}).body["success"],
              true);
    EXPECT_EQ(mathsOf()["weightedPercent"], 78.6);
}

// So does a bank line ("Salaries - January" was paid in December).
TEST_F(SampleBackendTest, AJournalNamesNoMonthButItsOwn) {
    Json entries = call({{"path", "acc_getJournalEntries"}, {"SID", "501"}, principalSession}).body["data"];
    ASSERT_GE(entries.size(), 5u);
    const Json lines = call({{"path", "acc_getBankTransactions"}, {"SID", "501"}, principalSession, {"bank_account_id", "1"}, {"from_date", "2000-01-01"},
                             {"to_date", "2100-01-01"}, {"limit", "500"}, {"offset", "0"}, {"status", "all"}})
                           .body["data"]["transactions"];
    ASSERT_GE(lines.size(), 5u);
    for (Json l : lines) {
        l["entry_date"] = l["transaction_date"];
        entries.push_back(l);
    }
    for (const Json &e : entries) {
        const QString description = e["description"].get<QString>();
        const QDate date = QDate::fromString(e["entry_date"].get<QString>().left(10), Qt::ISODate);
        ASSERT_TRUE(date.isValid()) << description.toStdString();
        for (int m = 1; m <= 12; ++m) {
            const QString month = QLocale::c().monthName(m);
            if (description.contains(month, Qt::CaseInsensitive)) {
                EXPECT_EQ(m, date.month()) << description.toStdString() << " on " << date.toString(Qt::ISODate).toStdString();
            }
        }
        // Nor a year but its own ("BILL-2027" on an entry of December 2026).
        static const QRegularExpression year(QStringLiteral("(?<!\\d)20\\d\\d(?!\\d)"));
        const Json reference = e.value("reference", Json(""));
        const QString named = description + QLatin1Char(' ') + (reference.is_string() ? reference.get<QString>() : QString());
        for (auto it = year.globalMatch(named); it.hasNext();)
            EXPECT_EQ(it.next().captured().toInt(), date.year()) << named.toStdString() << " on " << date.toString(Qt::ISODate).toStdString();
    }
}

// The sample school's books take the accountant's writes for the run: an account, a bank account,
// reconciling a bank line; the reports balance and the year end closes only when asked to force.
TEST_F(SampleBackendTest, AccountingBooksTakeTheWrites) {
    const auto body = [this](QList<QPair<QString, QString>> f) {
        f.prepend({"SID", "502"});
        f << primarySession;
        return call(f).body;
    };
    EXPECT_EQ(body({{"path", "acc_createAccount"}, {"account_code", "4300"}, {"account_name", "Donations"}, {"account_type_id", "4"},
                    {"description", ""}, {"is_header", "0"}, {"vat_applicable", "0"}, {"default_vat_rate", "15.0"}})["success"], true);
    EXPECT_EQ(body({{"path", "acc_createAccount"}, {"account_code", "4300"}, {"account_name", "Again"}, {"account_type_id", "4"}})["success"],
              false);
    bool found = false;
    const Json accounts = body({{"path", "acc_getAccounts"}})["data"];
    for (const Json &a : accounts)
        found = found || (a["account_code"] == "4300" && a["account_type_name"] == "Income");
    EXPECT_TRUE(found);
    EXPECT_EQ(body({{"path", "acc_createBankAccount"}, {"account_name", "Tours"}, {"bank_name", "FNB"}, {"account_number", "1"},
                    {"branch_code", ""}, {"account_type", "savings"}, {"is_primary", "0"}, {"gl_account_id", "2"},
                    {"opening_balance", "1500.0"}})["success"], true);
    const Json open = body({{"path", "acc_getReconciliationSummary"}, {"bank_account_id", "1"}})["data"]["summary"];
    // A line still open on the day (which lines are depends on the day).
    const Json openLines =
        body({{"path", "acc_getBankTransactions"}, {"bank_account_id", "1"}, {"status", "unreconciled"}, {"limit", "100"}})["data"]["transactions"];
    ASSERT_FALSE(openLines.empty());
    const QString line = QString::fromStdString(openLines[0]["id"].dump());
    EXPECT_EQ(body({{"path", "acc_reconcileTransaction"}, {"bank_transaction_id", line}, {"action", "manual_reconcile"}})["success"], true);
    EXPECT_EQ(body({{"path", "acc_reconcileTransaction"}, {"bank_transaction_id", line}, {"action", "manual_reconcile"}})["success"], false);
    EXPECT_EQ(body({{"path", "acc_getReconciliationSummary"}, {"bank_account_id", "1"}})["data"]["summary"]["unreconciled_count"],
              Json(open["unreconciled_count"].get<int>() - 1));
    EXPECT_EQ(body({{"path", "acc_getTrialBalance"}, {"from_date", "2000-01-01"}, {"to_date", "2100-01-01"}, {"include_zero", "0"}})["totals"]["is_balanced"],
              true);
    EXPECT_EQ(body({{"path", "acc_getBalanceSheet"}, {"as_at_date", "2100-01-01"}})["summary"]["is_balanced"], true);
    const Json status = body({{"path", "acc_getYearEndStatus"}})["data"];
    ASSERT_EQ(status["summary"]["ready_for_year_end"], false); // drafts and open bank lines remain
    const QString year = QString::number(status["financial_year"]["id"].get<int>());
    EXPECT_EQ(body({{"path", "acc_runYearEnd"}, {"financial_year_id", year}, {"force", "0"}})["success"], false);
    const Json closed = body({{"path", "acc_runYearEnd"}, {"financial_year_id", year}, {"force", "1"}});
    EXPECT_EQ(closed["success"], true);
    EXPECT_TRUE(closed["data"]["next_year"]["name"].is_string());
    EXPECT_FALSE(body({{"path", "acc_getDebtorsDashboard"}})["data"]["recent_payments"].empty());
    // The age analysis of one grade: the grade's learners who owe the school.
    const Json owing = body({{"path", "fees_getFeeReport"}, {"report_type", "outstanding"}})["data"];
    const auto inGrade5 = std::count_if(owing.begin(), owing.end(), [](const Json &i) { return i["grade"] == "Grade 5"; });
    ASSERT_GT(inGrade5, 0);
    EXPECT_EQ(body({{"path", "acc_getAgeAnalysis"}, {"as_at_date", "2025-01-01"}, {"grade_filter", "5"}})["data"]["debtors"].size(), size_t(inGrade5));
}

// Each school's debtors are learners of its own classes, named, graded and classed as its class
// lists have them (both schools listed one set, Grade R to 12); the debtors dashboard's late
// accounts and recent payments name them alike.
TEST_F(SampleBackendTest, EachSchoolsDebtorsAreItsOwnLearners) {
    for (const char *sid : {"501", "502"}) {
        std::set<Json> classList, names; // {name, grade, register class}; names
        const Json learners = call({{"path", "getChannelLearners"}, principalSession, {"SID", sid}}).body["data"];
        for (const Json &l : learners) {
            classList.insert(Json::array({l["FullName"], l["Graad"], l["RegKlas"]}));
            names.insert(l["FullName"]);
        }
        ASSERT_FALSE(classList.empty()) << sid;
        const Json rows = call({{"path", "acc_getAgeAnalysis"}, {"SID", sid}, adminSessionAt(sid), {"as_at_date", "2025-01-01"}}).body["data"]["debtors"];
        ASSERT_FALSE(rows.empty()) << sid;
        for (const Json &row : rows)
            EXPECT_TRUE(classList.count(Json::array({row["learner_name"], row["grade"], row["class_name"]}))) << sid << " " << row.dump();
        const Json dash = call({{"path", "acc_getDebtorsDashboard"}, {"SID", sid}, adminSessionAt(sid)}).body["data"];
        EXPECT_EQ(dash["summary"]["total_debtors"], Json(qint64(rows.size()))) << sid;
        for (const char *list : {"overdue_invoices", "recent_payments"}) {
            ASSERT_FALSE(dash[list].empty()) << sid << " " << list;
            for (const Json &row : dash[list])
                EXPECT_TRUE(names.count(row["learner_name"])) << sid << " " << row.dump();
        }
    }
}

// The books' debtors are the fee office's open invoices: the debtors dashboard and the age
// analysis owed R 61,850.50 at the high school from a list of their own while its fee pages and
// their ageing said R 88,395 was outstanding. Each debtor is a learner's account owing what its
// open invoices do, each invoice's balance in the age column of how late it is, and a credit
// applied on the fee pages lowers the debtors too.
TEST_F(SampleBackendTest, TheBooksDebtorsAreTheFeeOfficesOpenInvoices) {
    const auto amount = [](const Json &v) { return Money::parse(v).value_or(Money()); };
    using Learner = std::pair<std::string, std::string>; // name, id
    const auto learnerOf = [](const Json &row) {
        const Json id = row.value("learner_id", Json(""));
        return Learner{row["learner_name"].get<std::string>(), id.is_string() ? id.get<std::string>() : id.dump()};
    };
    for (const char *sid : {"501", "502"}) {
        SCOPED_TRACE(sid);
        const auto ask = [&](QList<QPair<QString, QString>> f) { return adminDataAt(sid, std::move(f)); };
        const auto owedByLearner = [&] {
            std::map<Learner, qint64> out;
            for (const Json &i : ask({{"path", "fees_getFeeReport"}, {"report_type", "outstanding"}}))
                if (amount(i["balance_due"]).cents() > 0)
                    out[learnerOf(i)] += amount(i["balance_due"]).cents();
            return out;
        };
        const auto debtors = [&] {
            std::map<Learner, qint64> out;
            const Json analysis = ask({{"path", "acc_getAgeAnalysis"}, {"as_at_date", "2025-01-01"}});
            for (const Json &row : analysis["debtors"]) {
                EXPECT_TRUE(out.emplace(learnerOf(row), amount(row["total_balance"]).cents()).second) << "listed twice: " << row.dump();
            }
            return out;
        };
        const auto total = [](const std::map<Learner, qint64> &rows) {
            qint64 cents = 0;
            for (const auto &r : rows)
                cents += r.second;
            return Money::fromCents(cents);
        };
        const auto owed = owedByLearner();
        ASSERT_FALSE(owed.empty());
        EXPECT_EQ(debtors(), owed);
        const Json summary = ask({{"path", "acc_getDebtorsDashboard"}})["summary"];
        EXPECT_EQ(amount(summary["total_outstanding"]), total(owed));
        EXPECT_EQ(summary["total_debtors"], Json(qint64(owed.size())));
        EXPECT_EQ(amount(ask({{"path", "acc_getDashboardStats"}})["total_debtors"]), total(owed));

        // Each invoice's balance in the column of its lateness, and the late debtors listed as late
        // as their oldest invoice, owing what is past due.
        const struct {
            const char *column;
            int from, to;
        } columns[] = {{"current_amount", -1000, 30}, {"days_30", 31, 60}, {"days_60", 61, 90}, {"days_90", 91, 120}, {"days_120_plus", 121, 100000}};
        std::map<Learner, std::map<std::string, qint64>> byColumn;
        std::map<Learner, std::pair<int, qint64>> late, listed; // learner -> oldest days late, cents past due
        for (const Json &i : ask({{"path", "fees_getFeeReport"}, {"report_type", "outstanding"}})) {
            const int days = i["days_overdue"].get<int>();
            for (const auto &c : columns)
                if (days >= c.from && days <= c.to)
                    byColumn[learnerOf(i)][c.column] += amount(i["balance_due"]).cents();
            if (days > 0) {
                auto &l = late[learnerOf(i)];
                l = {std::max(l.first, days), l.second + amount(i["balance_due"]).cents()};
            }
        }
        const Json dashboard = ask({{"path", "acc_getDebtorsDashboard"}});
        for (const Json &o : dashboard["overdue_invoices"]) {
            const Learner who{o["learner_name"].get<std::string>(), ""};
            // The list names a learner only: match it to the late learner of that name.
            const auto it = std::find_if(late.begin(), late.end(), [&](const auto &l) { return l.first.first == who.first && !listed.count(l.first); });
            ASSERT_NE(it, late.end()) << o.dump();
            listed[it->first] = {o["days_overdue"].get<int>(), amount(o["balance_due"]).cents()};
        }
        EXPECT_EQ(listed, late);
        const Json analysis = ask({{"path", "acc_getAgeAnalysis"}, {"as_at_date", "2025-01-01"}});
        for (const Json &row : analysis["debtors"])
            for (const auto &c : columns)
                EXPECT_EQ(amount(row[c.column]).cents(), byColumn[learnerOf(row)][c.column]) << c.column << " " << row.dump();

        // A credit applied to an open invoice lowers what the books say is owed by as much.
        const Json credits = ask({{"path", "fees_getAccountCredits"}});
        const Json open = ask({{"path", "fees_getFeeReport"}, {"report_type", "outstanding"}});
        ASSERT_FALSE(credits.empty());
        ASSERT_FALSE(open.empty());
        const Json applied = ask({{"path", "fees_applyCredit"}, {"credit_id", QString::fromUtf8(dumpJson(credits[0]["credit_id"]))},
                                  {"invoice_id", QString::fromUtf8(dumpJson(open[0]["invoice_id"]))}, {"amount", "10.00"}});
        ASSERT_EQ(amount(applied["applied"]), Money::fromCents(1000));
        EXPECT_EQ(amount(ask({{"path", "acc_getDebtorsDashboard"}})["summary"]["total_outstanding"]), total(owed) - Money::fromCents(1000));
        EXPECT_EQ(debtors(), owedByLearner());
    }
}

// The age analysis had a row per open invoice (Zoe Steyn four times) and Debtors Management's
// "Total Debtors" counted invoices. A row is a debtor, a learner's account: each learner once, its
// columns adding up to its balance, the totals to the rows' sums (a grade or a minimum balance
// filtering whole accounts), and the number of debtors that of the rows.
TEST_F(SampleBackendTest, TheAgeAnalysisListsEachDebtorOnceAndItsTotalsAddUp) {
    const auto cents = [](const Json &v) { return Money::parse(v).value_or(Money()).cents(); };
    const char *const keys[] = {"current_amount", "days_30", "days_60", "days_90", "days_120_plus", "total_balance"};
    for (const QDate today : {QDate(2027, 1, 3), kASchoolDay}) {
        startOn(today);
        for (const char *sid : {"501", "502"}) {
            SCOPED_TRACE(today.toString(Qt::ISODate).toStdString() + " " + sid);
            const auto ask = [&](QList<QPair<QString, QString>> f) { return adminDataAt(sid, std::move(f)); };
            std::set<std::string> learners; // of the open invoices
            int invoices = 0;
            for (const Json &i : ask({{"path", "fees_getFeeReport"}, {"report_type", "outstanding"}})) {
                ++invoices;
                learners.insert(dumpJson(i.value("learner_id", Json(""))).toStdString());
            }
            ASSERT_LT(learners.size(), size_t(invoices)) << "no learner owes on two invoices";
            const Json whole = ask({{"path", "acc_getAgeAnalysis"}, {"as_at_date", today.toString(Qt::ISODate)}});
            EXPECT_EQ(whole["debtors"].size(), learners.size());
            EXPECT_EQ(ask({{"path", "acc_getDebtorsDashboard"}})["summary"]["total_debtors"], Json(qint64(whole["debtors"].size())));
            const Json grade = whole["debtors"].empty() ? Json("") : whole["debtors"][0]["grade"];
            const QString gradeText = QString::fromStdString(grade.is_string() ? grade.get<std::string>() : grade.dump());
            const struct {
                const char *name;
                QList<QPair<QString, QString>> filters;
            } cases[] = {{"all", {}}, {"one grade", {{"grade_filter", gradeText}}}, {"min balance", {{"min_balance", "3000"}}}};
            for (const auto &c : cases) {
                SCOPED_TRACE(c.name);
                QList<QPair<QString, QString>> f{{"path", "acc_getAgeAnalysis"}, {"as_at_date", today.toString(Qt::ISODate)}};
                f << c.filters;
                const Json analysis = ask(f);
                std::set<std::string> seen;
                std::map<std::string, qint64> sums;
                for (const Json &row : analysis["debtors"]) {
                    EXPECT_TRUE(seen.insert(dumpJson(row["learner_id"]).toStdString()).second) << "listed twice: " << row.dump();
                    EXPECT_FALSE(row.contains("overdue_balance")) << row.dump();
                    qint64 columns = 0;
                    for (const char *k : keys) {
                        sums[k] += cents(row[k]);
                        if (std::string_view(k) != "total_balance")
                            columns += cents(row[k]);
                    }
                    EXPECT_EQ(columns, cents(row["total_balance"])) << row.dump();
                }
                for (const char *k : keys) {
                    EXPECT_EQ(cents(analysis["totals"][k]), sums[k]) << k;
                }
            }
        }
    }
}

// Debtors Management and the age analysis put an invoice 1 to 30 days overdue under "31-60 Days"
// (they aged from the invoice date) while the fee office's Aging Analysis, from the due date, has
// it under 0-30 days; and the age analysis listed the family book's learners after the register's.
// Both age from the due date as their columns are labelled ("Current" to 30 days, 31-60, 61-90,
// 91-120, 120+): Debtors Management's cards hold what the Aging Analysis buckets hold, and the
// debtors are in one order (grade, class, name).
TEST_F(SampleBackendTest, TheDebtorsAgeAsTheFeeOfficesAgingAnalysis) {
    const auto amount = [](const Json &v) { return Money::parse(v).value_or(Money()); };
    for (const QDate today : {QDate(2027, 1, 3), kASchoolDay}) {
        startOn(today);
        for (const char *sid : {"501", "502"}) {
            SCOPED_TRACE(today.toString(Qt::ISODate).toStdString() + " " + sid);
            const auto ask = [&](QList<QPair<QString, QString>> f) { return adminDataAt(sid, std::move(f)); };
            // The Aging Analysis page's buckets: days from the due date, none for a paid invoice.
            std::map<std::string, Money> buckets;
            for (const Json &i : ask({{"path", "fees_getFeeReport"}, {"report_type", "outstanding"}})) {
                const QDate due = QDate::fromString(QString::fromStdString(i.value("due_date", "")).left(10), Qt::ISODate);
                const qint64 d = due.isValid() && i.value("status", "") != "paid" ? std::max<qint64>(0, due.daysTo(today)) : 0;
                buckets[d == 0 ? "current" : d <= 30 ? "0-30" : d <= 60 ? "31-60" : d <= 90 ? "61-90" : "90+"] += amount(i["balance_due"]);
            }
            const Json summary = ask({{"path", "acc_getDebtorsDashboard"}})["summary"];
            EXPECT_EQ(amount(summary["current_amount"]), buckets["current"] + buckets["0-30"]);
            EXPECT_EQ(amount(summary["days_30"]), buckets["31-60"]);
            EXPECT_EQ(amount(summary["days_60"]), buckets["61-90"]);
            EXPECT_EQ(amount(summary["days_90"]) + amount(summary["days_120_plus"]), buckets["90+"]);
            EXPECT_FALSE((buckets["0-30"] + buckets["31-60"]).isZero()) << "nothing late to tell the columns apart";

            const Json rows = ask({{"path", "acc_getAgeAnalysis"}, {"as_at_date", today.toString(Qt::ISODate)}})["debtors"];
            ASSERT_FALSE(rows.empty());
            const auto key = [](const Json &r) {
                return std::tuple(QString::fromStdString(r["grade"].get<std::string>()).toInt(), r["class_name"].get<std::string>(),
                                  r["learner_name"].get<std::string>());
            };
            for (size_t k = 1; k < rows.size(); ++k) {
                EXPECT_LE(key(rows[k - 1]), key(rows[k])) << rows[k - 1].dump() << " before " << rows[k].dump();
            }
        }
    }
}

// The office's Family Accounts read the family fee book (one family, the Steyns' R 7,675 at the
// primary school) while its Debtors read the invoice register (27 debtors, R 136,032.50): two
// books. The office now keeps one: every family has its account, owing what its open invoices
// have due, and Family Accounts, the Debtors, the outstanding report, the fee figures and the
// office's statement all add up to the same, the family's own Fees page to its account's balance.
TEST_F(SampleBackendTest, TheFeeOfficeKeepsOneBookOfFamiliesAndTheirInvoices) {
    const auto cents = [](const Json &v) { return Money::parse(v).value_or(Money()).cents(); };
    for (const QDate today : {QDate(2027, 1, 3), kASchoolDay}) {
        startOn(today);
        for (const char *sid : {"501", "502"}) {
            SCOPED_TRACE(today.toString(Qt::ISODate).toStdString() + " " + sid);
            const auto ask = [&](QList<QPair<QString, QString>> f) { return adminDataAt(sid, std::move(f)); };
            const Json families = ask({{"path", "fees_getFamilyAccounts"}})["families"];
            const Json open = ask({{"path", "fees_getFeeReport"}, {"report_type", "outstanding"}});
            ASSERT_GT(families.size(), 1u);
            ASSERT_FALSE(open.empty());
            // An invoice is its family's: by the family's id where it names one, else by its parent.
            std::map<qint64, qint64> owedBy; // family id -> cents its open invoices owe
            std::set<qint64> ids;
            std::set<Json> names; // the page names each account's buttons by it
            for (const Json &f : families) {
                EXPECT_TRUE(ids.insert(f["family_id"].get<qint64>()).second) << f.dump();
                EXPECT_TRUE(names.insert(f["account_name"]).second) << f.dump();
            }
            qint64 owed = 0;
            for (const Json &i : open) {
                const qint64 family = i.contains("family_id") ? i["family_id"].get<qint64>() : i["parent_id"].get<qint64>();
                EXPECT_TRUE(ids.count(family)) << "an invoice of no family account: " << i.dump();
                owedBy[family] += cents(i["balance_due"]);
                owed += cents(i["balance_due"]);
            }
            qint64 accounts = 0;
            for (const Json &f : families) {
                EXPECT_EQ(cents(f["current_balance"]), owedBy[f["family_id"].get<qint64>()]) << f.dump();
                accounts += cents(f["current_balance"]);
            }
            EXPECT_EQ(accounts, owed);
            const Json debtors = ask({{"path", "acc_getDebtorsDashboard"}})["summary"];
            EXPECT_EQ(cents(debtors["total_outstanding"]), accounts);
            std::set<std::string> learners; // each learner's account one debtor
            for (const Json &i : open)
                learners.insert(dumpJson(i.value("learner_id", Json(""))).toStdString());
            EXPECT_EQ(debtors["total_debtors"], Json(qint64(learners.size())));
            EXPECT_EQ(cents(ask({{"path", "acc_getAgeAnalysis"}, {"as_at_date", "2025-01-01"}})["totals"]["total_balance"]), accounts);
            EXPECT_EQ(cents(ask({{"path", "fees_getFeeDashboardStats"}})["total_outstanding"]), accounts);
            const Json statements = ask({{"path", "fees_getStatements"}});
            ASSERT_FALSE(statements.empty());
            EXPECT_EQ(cents(statements.back()["closing_balance"]), accounts);
            // The family's own Fees page owes what its account in the office's book does.
            const Json own = call({{"path", "fees_getFeeDashboardStats"}, {"SID", sid}, familySessionAt(sid)}).body["data"];
            const auto family = std::find_if(families.begin(), families.end(),
                                             [](const Json &f) { return f.value("sage_account_code", Json()).is_string(); });
            ASSERT_NE(family, families.end());
            // Its learners are billed in its own book only, not by a family of the register too.
            EXPECT_EQ(std::count_if(families.begin(), families.end(), [&](const Json &f) { return f["contact_person"] == (*family)["contact_person"]; }), 1);
            EXPECT_EQ(cents(own["total_outstanding"]), cents((*family)["current_balance"])) << family->dump();
            EXPECT_GT(cents(own["total_outstanding"]), 0);
        }
    }
}

// A family's account credit (the rest of a payment above what its invoice owed) was kept in its
// fee book, which no page read: the office's Account Credits listed the register's only. The office
// now lists it and applies it to the family's invoices, and reverses the family's payments, in
// the family's own book: its Fees page, its account and the Debtors follow.
TEST_F(SampleBackendTest, TheFeeOfficeUsesTheFamilysCreditsAndPaymentsInItsBook) {
    const auto cents = [](const Json &v) { return Money::parse(v).value_or(Money()).cents(); };
    const QPair<QString, QString> office{"token", sessionOf("1204")};
    const auto ask = [&](QList<QPair<QString, QString>> f) {
        f << qMakePair(QStringLiteral("SID"), QStringLiteral("502")) << office;
        return call(f).body;
    };
    const auto owed = [&] { // the family's Fees page, its account and the office's debtors
        const qint64 own = cents(call({{"path", "fees_getFeeDashboardStats"}, {"SID", "502"}, familySessionAt("502")}).body["data"]["total_outstanding"]);
        qint64 account = -1;
        const Json families = ask({{"path", "fees_getFamilyAccounts"}})["data"]["families"];
        for (const Json &f : families)
            if (f["contact_person"] == "Lerato Steyn")
                account = cents(f["current_balance"]);
        return std::tuple{own, account, cents(ask({{"path", "acc_getDebtorsDashboard"}})["data"]["summary"]["total_outstanding"])};
    };
    // R 1,000 paid at the office on the R 850 camp: R 150 is the family's credit.
    const Json order = call({{"path", "payments_initiatePayment"}, {"SID", "502"}, {"UID", "1003"}, {"purchase_type", "school_fees"},
                             {"total_amount", "1000.00"}, {"invoice_id", "103"}, {"payment_method", "manual"}, familySessionAt("502")}).body;
    const QString number = QString::fromStdString(order["data"].value("invoice_number", std::string()));
    ASSERT_TRUE(number.startsWith("MAN-")) << order.dump();
    ASSERT_EQ(ask({{"path", "payments_confirmManualPayment"}, {"invoice_id", number.mid(4)}})["data"]["success"], true);
    const Json credits = ask({{"path", "fees_getAccountCredits"}})["data"];
    const auto credit = std::find_if(credits.begin(), credits.end(), [](const Json &c) { return c["parent_id"] == 4002; });
    ASSERT_NE(credit, credits.end()) << credits.dump();
    EXPECT_EQ(cents((*credit)["balance"]), 15000);
    EXPECT_EQ((*credit)["parent_name"], "Lerato Steyn");

    const auto [own, account, debtors] = owed();
    EXPECT_EQ(own, account);
    const QString creditId = QString::fromUtf8(dumpJson((*credit)["credit_id"]));
    const Json applied = ask({{"path", "fees_applyCredit"}, {"credit_id", creditId}, {"invoice_id", "102"}, {"amount", "100.00"}});
    ASSERT_EQ(applied["success"], true) << applied.dump();
    EXPECT_EQ(owed(), std::tuple(own - 10000, account - 10000, debtors - 10000));
    EXPECT_EQ(ask({{"path", "fees_applyCredit"}, {"credit_id", creditId}, {"invoice_id", "102"}, {"amount", "60.00"}})["success"], false);
    const Json left = ask({{"path", "fees_getAccountCredits"}})["data"];
    for (const Json &c : left)
        if (c["credit_id"] == (*credit)["credit_id"]) {
            EXPECT_EQ(cents(c["balance"]), 5000);
        }

    // The tour's R 1,500 deposit reversed at the office: the tour owes it again.
    const Json reversed = ask({{"path", "fees_reversePayment"}, {"payment_id", "202"}, {"reason", "Card charged back"}});
    ASSERT_EQ(reversed["success"], true) << reversed.dump();
    EXPECT_EQ(owed(), std::tuple(own + 140000, account + 140000, debtors + 140000));
    // Its 5% discount is no payment: the tour has paid what the credit paid on it (the discount
    // read as R 225 paid, and the tour as part paid with nothing on it).
    int tours = 0;
    for (const Json &i : Json(call({{"path", "fees_getInvoices"}, {"SID", "502"}, familySessionAt("502")}).body["data"]))
        if (i["invoice_id"] == 102) {
            ++tours;
            EXPECT_EQ(cents(i["amount_paid"]), 10000);
            EXPECT_EQ(cents(i["amount_paid"]) + cents(i["balance_due"]), cents(i["net_amount"]));
        }
    EXPECT_EQ(tours, 1);
    EXPECT_EQ(ask({{"path", "fees_reversePayment"}, {"payment_id", "202"}, {"reason", "Again"}})["success"], false);
}

// Each school keeps its own ledger, whose Debtors Control owes what the school's open invoices
// do, an invoice raised in the run included: both schools read one ledger, whose Debtors Control
// (R 122,200) was neither school's debtors.
TEST_F(SampleBackendTest, EachSchoolsDebtorsControlIsWhatItsOpenInvoicesOwe) {
    const auto amount = [](const Json &v) { return Money::parse(v).value_or(Money()); };
    std::map<std::string, Json> journals;
    for (const auto &[sid, learner] : {std::pair{"501", "5007"}, std::pair{"502", "7041"}}) {
        SCOPED_TRACE(sid);
        const auto ask = [&](QList<QPair<QString, QString>> f) {
            f.prepend({"SID", sid});
            return staffCall(f).body;
        };
        const auto control = [&] {
            const Json trial = ask({{"path", "acc_getTrialBalance"}, {"from_date", "2000-01-01"}, {"to_date", "2100-01-01"}, {"include_zero", "1"}});
            EXPECT_EQ(trial["totals"]["is_balanced"], true);
            for (const Json &row : trial["data"])
                if (row["account_code"] == "1200")
                    return amount(row["trial_debit"]) - amount(row["trial_credit"]);
            ADD_FAILURE() << "no Debtors Control";
            return Money();
        };
        const auto owed = [&] {
            Money total;
            const Json report = ask({{"path", "fees_getFeeReport"}, {"report_type", "outstanding"}});
            for (const Json &i : report["data"])
                total += amount(i["balance_due"]);
            return total;
        };
        const Money before = owed();
        ASSERT_FALSE(before.isZero());
        EXPECT_EQ(control().cents(), before.cents());
        const Json made = ask({{"path", "fees_createInvoice"}, {"learner_id", learner}, {"items[0][fee_structure_id]", "1"},
                               {"items[0][description]", "Tuition"}, {"items[0][quantity]", "1"}, {"items[0][unit_price]", "1000.00"},
                               {"include_vat", "0"}});
        ASSERT_EQ(made["success"], true) << made.dump();
        EXPECT_EQ(owed().cents(), before.cents() + 100000);
        EXPECT_EQ(control().cents(), owed().cents());
        EXPECT_EQ(ask({{"path", "acc_getBalanceSheet"}, {"as_at_date", "2100-01-01"}})["summary"]["is_balanced"], true);
        journals[sid] = ask({{"path", "acc_getJournalEntries"}})["data"];
        ASSERT_FALSE(journals[sid].empty());
    }
    EXPECT_NE(journals["501"].dump(), journals["502"].dump());
}

// Each bank account is linked to a bank account of its school's ledger, no two to the same one:
// the fundraising savings account was linked to Petty Cash.
TEST_F(SampleBackendTest, EachBankAccountIsLinkedToABankAccountOfTheLedger) {
    for (const char *sid : {"501", "502"}) {
        SCOPED_TRACE(sid);
        std::map<qint64, std::string> chart; // account id -> name
        const Json accounts = staffCall({{"path", "acc_getAccounts"}, {"SID", sid}}).body;
        for (const Json &a : accounts["data"])
            chart[a["id"].get<qint64>()] = a["account_name"].get<std::string>();
        std::set<qint64> linked;
        const Json banks = staffCall({{"path", "acc_getBankAccounts"}, {"SID", sid}}).body;
        for (const Json &b : banks["data"]) {
            if (!b.value("gl_account_id", Json()).is_number_integer())
                continue;
            const qint64 gl = b["gl_account_id"].get<qint64>();
            EXPECT_TRUE(chart[gl].starts_with("Bank")) << b["account_name"] << " is linked to " << chart[gl];
            EXPECT_EQ(b.value("gl_account_name", ""), chart[gl]);
            EXPECT_TRUE(linked.insert(gl).second) << b["account_name"] << " shares its ledger account";
        }
        EXPECT_GE(linked.size(), 2u);
    }
}

// Each school banks with accounts of its own: both schools listed the one "Fundraising Savings"
// and "Old Tour Account" under the same numbers, the primary school's savings beside a ledger
// that is its own.
TEST_F(SampleBackendTest, EachSchoolsBankAccountsAreItsOwn) {
    std::map<std::string, std::set<std::string>> numbers; // school -> its bank account numbers
    for (const char *sid : {"501", "502"}) {
        SCOPED_TRACE(sid);
        std::set<std::string> names;
        const Json banks = staffCall({{"path", "acc_getBankAccounts"}, {"SID", sid}}).body["data"];
        for (const Json &b : banks) {
            numbers[sid].insert(b.value("account_number", ""));
            names.insert(b.value("account_name", ""));
        }
        EXPECT_TRUE(names.contains("Fundraising Savings") && names.contains("Old Tour Account")) << names.size();
    }
    std::vector<std::string> both;
    std::set_intersection(numbers["501"].begin(), numbers["501"].end(), numbers["502"].begin(), numbers["502"].end(), std::back_inserter(both));
    EXPECT_TRUE(both.empty()) << both.size() << " bank accounts at both schools, the first " << (both.empty() ? "" : both.front());
}

// The fee settings' bank details (printed on invoices and statements for parents to pay into)
// name the school's own main bank account: both schools named one made-up account that was
// neither school's.
TEST_F(SampleBackendTest, FeeSettingsBankDetailsNameTheSchoolsPrimaryBankAccount) {
    for (const char *sid : {"501", "502"}) {
        SCOPED_TRACE(sid);
        const QString details = feeCall({{"path", "fees_getSettings"}, {"SID", sid}}).body["data"]["bank_details"].get<QString>();
        const Json banks = staffCall({{"path", "acc_getBankAccounts"}, {"SID", sid}}).body["data"];
        int primaries = 0;
        for (const Json &b : banks) {
            if (b.value("is_primary", Json(0)) != Json(1))
                continue;
            ++primaries;
            for (const char *key : {"bank_name", "account_number", "branch_code"})
                EXPECT_TRUE(details.contains(b[key].get<QString>())) << details.toStdString() << " lacks " << b[key];
        }
        EXPECT_EQ(primaries, 1);
    }
}

// Each active bank account holds what its ledger account holds: the ledger had no opening
// balances, so Bank - Cheque Account stood at -R 33,950.50 beside R 91,299.50 at the bank and the
// savings account's ledger account at nothing beside R 23,260.00.
TEST_F(SampleBackendTest, EachBankAccountsBalanceIsItsLedgerAccounts) {
    const auto amount = [](const Json &v) { return Money::parse(v).value_or(Money()); };
    for (const char *sid : {"501", "502"}) {
        SCOPED_TRACE(sid);
        std::map<qint64, Money> ledger; // account id -> balance sheet balance
        const Json sheet = staffCall({{"path", "acc_getBalanceSheet"}, {"SID", sid}, {"as_at_date", "2100-01-01"}}).body;
        EXPECT_EQ(sheet["summary"]["is_balanced"], true);
        for (const Json &line : sheet["assets"])
            ledger[line["account_id"].get<qint64>()] = amount(line["balance"]);
        int checked = 0;
        const Json banks = staffCall({{"path", "acc_getBankAccounts"}, {"SID", sid}}).body;
        for (const Json &b : banks["data"]) {
            if (!b.value("gl_account_id", Json()).is_number_integer() || b.value("is_active", Json(1)) != Json(1))
                continue;
            EXPECT_EQ(ledger[b["gl_account_id"].get<qint64>()].cents(), amount(b["current_balance"]).cents()) << b["account_name"];
            ++checked;
        }
        EXPECT_GE(checked, 2);
    }
}

// The office reconciles the bank on its own days: early in January the last reconciliation was
// dated 25 December, a public holiday in the year-end break. It is on the last office day on or
// before the seed's day (the last one before the break when that day falls in it), and no bank
// line after it is reconciled.
TEST_F(SampleBackendTest, TheLastBankReconciliationIsOnAnOfficeDay) {
    const struct {
        QDate today, reconciled;
    } cases[] = {{QDate(2027, 1, 3), QDate(2026, 12, 9)},    // nine days back is Christmas Day, in the break
                 {QDate(2026, 12, 20), QDate(2026, 12, 9)},  // nine days back is the break's first Friday
                 {QDate(2026, 11, 25), QDate(2026, 11, 16)}, // nine days back is a school day
                 {QDate(2026, 11, 23), QDate(2026, 11, 13)}}; // nine days back is a Saturday
    for (const auto &c : cases) {
        SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString());
        startOn(c.today);
        for (const char *sid : {"501", "502"}) {
            SCOPED_TRACE(sid);
            const Json banks = staffCall({{"path", "acc_getBankAccounts"}, {"SID", sid}}).body["data"];
            ASSERT_FALSE(banks.empty());
            EXPECT_EQ(banks[0].value("last_reconciled_date", ""), c.reconciled.toString(Qt::ISODate).toStdString());
            const Json lines =
                staffCall({{"path", "acc_getBankTransactions"}, {"SID", sid}, {"bank_account_id", "1"}, {"status", "reconciled"}, {"limit", "100"}})
                    .body["data"]["transactions"];
            ASSERT_FALSE(lines.empty());
            for (const Json &t : lines)
                EXPECT_LE(t.value("transaction_date", ""), c.reconciled.toString(Qt::ISODate).toStdString()) << t.dump();
        }
    }
}

// Early in January every bank line of December's last weeks falls on 9 December, the day of the
// last reconciliation, and those the statement had after it still read "Pending" on that day beside
// the reconciled ones. A line on or before the last reconciliation is reconciled, but for the
// office's open items (the same lines whatever the day), and the page's figures are those of the
// lines still open: their count, credits and debits.
TEST_F(SampleBackendTest, ALineOnOrBeforeTheLastReconciliationIsReconciledButForTheOpenItems) {
    const auto amount = [](const Json &v) { return Money::parse(v).value_or(Money()); };
    std::map<std::string, std::set<QString>> openItemsOf; // school -> the lines open on or before the last reconciliation
    for (const QDate today : {kASchoolDay, QDate(2027, 1, 4), QDate(2027, 1, 14), QDate(2027, 4, 7)}) {
        startOn(today);
        for (const char *sid : {"501", "502"}) {
            SCOPED_TRACE(today.toString(Qt::ISODate).toStdString() + " at " + sid);
            const Json banks = staffCall({{"path", "acc_getBankAccounts"}, {"SID", sid}}).body["data"];
            ASSERT_FALSE(banks.empty());
            const std::string last = banks[0].value("last_reconciled_date", "");
            ASSERT_FALSE(last.empty());
            const Json lines =
                staffCall({{"path", "acc_getBankTransactions"}, {"SID", sid}, {"bank_account_id", "1"}, {"limit", "100"}}).body["data"]["transactions"];
            ASSERT_GE(lines.size(), 5u);
            std::set<QString> open;
            Money credits, debits;
            int pending = 0;
            for (const Json &t : lines) {
                if (t["is_reconciled"] == 1)
                    continue;
                ++pending;
                (amount(t["amount"]).isNegative() ? debits : credits) += amount(t["amount"]);
                if (t["transaction_date"].get<std::string>() <= last)
                    open.insert(t["description"].get<QString>() + " " + t["reference"].get<QString>());
            }
            if (today == kASchoolDay) {
                EXPECT_FALSE(open.empty());
                openItemsOf[sid] = open;
            } else {
                EXPECT_EQ(open, openItemsOf[sid]);
            }
            const Json summary =
                staffCall({{"path", "acc_getReconciliationSummary"}, {"SID", sid}, {"bank_account_id", "1"}}).body["data"]["summary"];
            EXPECT_EQ(summary["unreconciled_count"], pending);
            EXPECT_EQ(amount(summary["unreconciled_credits"]).cents(), credits.cents());
            EXPECT_EQ(amount(summary["unreconciled_debits"]).cents(), debits.cents());
        }
    }
}

// Bank lines were dated a number of calendar days back, so on 3 January a deposit fell on New Year's
// Day and others on weekends and in the year-end break: each is on the office day on or before the
// seed's day, the statement in the seed's order, and the bank accounts still hold what their ledger
// accounts hold.
TEST_F(SampleBackendTest, BankLinesAreDatedOnOfficeDays) {
    const auto amount = [](const Json &v) { return Money::parse(v).value_or(Money()); };
    const struct {
        QDate today;
        const char *sid, *reference, *date;
    } cases[] = {
        {QDate(2027, 1, 3), "501", "FEES-1042", "2026-12-09"}, // two days back is New Year's Day, in the break
        {QDate(2027, 1, 3), "502", "FEES-2046", "2026-12-09"},
        {QDate(2027, 5, 5), "501", "FEES-1042", "2027-05-03"}, // a school day stays
        {QDate(2027, 5, 5), "501", "MUN-0225", "2027-04-30"},  // a Sunday
        {QDate(2027, 5, 5), "501", "PAY-01", "2027-04-09"},    // a Sunday
        {QDate(2027, 5, 5), "502", "MUN-0311", "2027-04-23"},  // a Sunday
        {QDate(2027, 8, 14), "501", "FUND-07", "2027-08-06"},  // Women's Day, a Monday
    };
    QDate started;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString() + " " + c.sid + " " + c.reference);
        if (c.today != started)
            startOn(c.today);
        started = c.today;
        const Json lines =
            staffCall({{"path", "acc_getBankTransactions"}, {"SID", c.sid}, {"bank_account_id", "1"}, {"limit", "100"}}).body["data"]["transactions"];
        ASSERT_GE(lines.size(), 7u);
        std::string found, previous = "9999";
        for (const Json &t : lines) {
            const std::string date = t.value("transaction_date", "");
            const QDate d = QDate::fromString(QString::fromStdString(date), Qt::ISODate);
            EXPECT_TRUE(d.isValid() && d <= c.today && d.dayOfWeek() <= 5) << t.dump();
            EXPECT_FALSE(d.month() == 1 && d.day() < 15) << t.dump();
            EXPECT_FALSE(d.month() == 12 && d.day() > 9) << t.dump();
            EXPECT_LE(date, previous); // newest first
            previous = date;
            if (t.value("reference", "") == c.reference)
                found = date;
        }
        EXPECT_EQ(found, c.date);
        std::map<qint64, Money> ledger;
        const Json assets = staffCall({{"path", "acc_getBalanceSheet"}, {"SID", c.sid}, {"as_at_date", "2100-01-01"}}).body["assets"];
        for (const Json &line : assets)
            ledger[line["account_id"].get<qint64>()] = amount(line["balance"]);
        const Json banks = staffCall({{"path", "acc_getBankAccounts"}, {"SID", c.sid}}).body["data"];
        ASSERT_GE(banks.size(), 2u);
        for (const Json &b : banks) {
            if (b.value("gl_account_id", Json()).is_number_integer() && b.value("is_active", Json(1)) == Json(1)) {
                EXPECT_EQ(ledger[b["gl_account_id"].get<qint64>()].cents(), amount(b["current_balance"]).cents()) << b["account_name"];
            }
        }
    }
}

// Each school's bank lines are its own bank's: the primary school's Nedbank account listed the
// high school's statement, its payroll of R 98,250.50 beside the R 74,380.00 its ledger paid.
TEST_F(SampleBackendTest, EachSchoolsBankLinesAreItsOwn) {
    const auto amount = [](const Json &v) { return Money::parse(v).value_or(Money()); };
    std::map<std::string, std::string> statements;
    for (const char *sid : {"501", "502"}) {
        SCOPED_TRACE(sid);
        Money salaries;
        const Json journals = staffCall({{"path", "acc_getJournalEntries"}, {"SID", sid}}).body;
        for (const Json &e : journals["data"])
            if (e.value("description", "") == "Monthly staff salaries")
                salaries = amount(e["total_debit"]);
        ASSERT_FALSE(salaries.isZero());
        const Json lines = staffCall({{"path", "acc_getBankTransactions"}, {"SID", sid}, {"bank_account_id", "1"}, {"limit", "100"}}).body["data"]["transactions"];
        ASSERT_FALSE(lines.empty());
        Money payroll;
        for (const Json &t : lines)
            if (t.value("reference", "") == "PAY-01")
                payroll = amount(t["amount"]);
        EXPECT_EQ(payroll.cents(), -salaries.cents());
        statements[sid] = lines.dump();
    }
    EXPECT_NE(statements["501"], statements["502"]);
}

// The accounting dashboard's figures are the books' own: the month's income and expenses those
// of the income statement for this month, the debtors those of the debtors dashboard, the bank
// balance the bank accounts' and the open bank lines those of their reconciliation (it read a
// profit of R 56,454.10 beside a month whose statement showed a loss, and debtors of R 122,200
// beside R 61,550.50 outstanding). A draft posted moves them.
TEST_F(SampleBackendTest, AccountingDashboardFiguresAreTheBooks) {
    QString sid;
    const auto body = [this, &sid](QList<QPair<QString, QString>> f) {
        f.prepend({"SID", sid});
        f << adminSessionAt(sid);
        return call(f).body;
    };
    const auto amount = [](const Json &v) { return Money::parse(v).value_or(Money()); };
    const QDate today = QDate::currentDate();
    const QString first = QDate(today.year(), today.month(), 1).toString(Qt::ISODate), last = today.toString(Qt::ISODate);
    const auto check = [&](const char *when) {
        const Json stats = body({{"path", "acc_getDashboardStats"}})["data"];
        const Json month = body({{"path", "acc_getIncomeStatement"}, {"from_date", first}, {"to_date", last}})["summary"];
        EXPECT_EQ(amount(stats["income_this_month"]), amount(month["total_income"])) << when;
        EXPECT_EQ(amount(stats["expenses_this_month"]), amount(month["total_expenses"])) << when;
        EXPECT_EQ(amount(stats["net_this_month"]), amount(month["net_profit"])) << when;
        const Json debtors = body({{"path", "acc_getDebtorsDashboard"}})["data"]["summary"];
        EXPECT_EQ(amount(stats["total_debtors"]), amount(debtors["total_outstanding"])) << when;
        Money overdue; // what the debtors dashboard lists as overdue
        const Json late = body({{"path", "acc_getDebtorsDashboard"}})["data"]["overdue_invoices"];
        for (const Json &o : late)
            overdue += amount(o["balance_due"]);
        EXPECT_EQ(amount(stats["overdue"]), overdue) << when;
        Money bank;
        qint64 open = 0;
        const Json banks = body({{"path", "acc_getBankAccounts"}})["data"];
        ASSERT_FALSE(banks.empty()) << when;
        for (const Json &b : banks) {
            bank += amount(b["current_balance"]);
            open += body({{"path", "acc_getReconciliationSummary"}, {"bank_account_id", QString::number(b["id"].get<qint64>())}})
                        ["data"]["summary"]["unreconciled_count"].get<qint64>();
        }
        EXPECT_EQ(amount(stats["bank_balance"]), bank) << when;
        EXPECT_EQ(stats["unreconciled_transactions"], Json(open)) << when;
    };
    // Each school's figures are its own books'.
    sid = QStringLiteral("502");
    check("primary school as seeded");
    sid = QStringLiteral("501");
    check("as seeded");
    // A draft of this month's expenses, posted, counts in the month.
    const QString lines = R"([{"account_id":12,"debit_amount":1234.56,"credit_amount":0.0,"description":""},)"
                          R"({"account_id":6,"debit_amount":0.0,"credit_amount":1234.56,"description":""}])";
    const Money before = amount(body({{"path", "acc_getDashboardStats"}})["data"]["expenses_this_month"]);
    ASSERT_EQ(body({{"path", "acc_createJournalEntry"}, {"entry_date", last}, {"description", "Water"}, {"reference", ""},
                    {"lines", lines}, {"auto_post", "1"}})["success"], true);
    EXPECT_EQ(amount(body({{"path", "acc_getDashboardStats"}})["data"]["expenses_this_month"]), before + *Money::parse(Json(1234.56)));
    // A line still open on the day (which lines are depends on the day).
    const Json openLines =
        body({{"path", "acc_getBankTransactions"}, {"bank_account_id", "1"}, {"status", "unreconciled"}, {"limit", "100"}})["data"]["transactions"];
    ASSERT_FALSE(openLines.empty());
    EXPECT_EQ(body({{"path", "acc_reconcileTransaction"}, {"bank_transaction_id", QString::fromStdString(openLines[0]["id"].dump())},
                    {"action", "manual_reconcile"}})["success"],
              true);
    check("after a post and a reconcile");
}

// The accounting reports open on this year, this month or this two-month VAT period: on the first
// days of a year every seeded entry fell in the year before, and each came up empty. On any day the
// office is open (the schools' days) each has records, the first one of a year and of a month too.
TEST_F(SampleBackendTest, TheAccountingReportsDefaultPeriodsHaveRecordsOnAnyOfficeDay) {
    const auto body = [this](QList<QPair<QString, QString>> f) {
        f.prepend({"SID", "501"});
        f << principalSession;
        return call(f).body;
    };
    const auto amount = [](const Json &v) { return Money::parse(v).value_or(Money()); };
    for (const QDate today : {QDate(2027, 1, 15), QDate(2027, 2, 1), kASchoolDay}) {
        SCOPED_TRACE(today.toString(Qt::ISODate).toStdString());
        startOn(today);
        const QString yearStart = QDate(today.year(), 1, 1).toString(Qt::ISODate), last = today.toString(Qt::ISODate);
        const QDate vatFrom(today.year(), (today.month() - 1) / 2 * 2 + 1, 1);
        EXPECT_FALSE(body({{"path", "acc_getTrialBalance"}, {"from_date", yearStart}, {"to_date", last}, {"include_zero", "0"}})["data"].empty());
        const Json year = body({{"path", "acc_getIncomeStatement"}, {"from_date", yearStart}, {"to_date", last}});
        EXPECT_FALSE(year["income"].empty());
        EXPECT_FALSE(year["expenses"].empty());
        const Json month = body({{"path", "acc_getDashboardStats"}})["data"];
        EXPECT_FALSE(amount(month["income_this_month"]).isZero());
        EXPECT_FALSE(amount(month["expenses_this_month"]).isZero());
        const Json vat = body({{"path", "acc_getVatReport"}, {"from_date", vatFrom.toString(Qt::ISODate)},
                               {"to_date", vatFrom.addMonths(2).addDays(-1).toString(Qt::ISODate)}});
        EXPECT_FALSE(vat["output_vat"].empty());
        EXPECT_FALSE(vat["input_vat"].empty());
        const Json ledger = call({{"path", "acc_getGLTransactions"}, {"SID", "501"}, principalSession, {"from_date", yearStart}, {"to_date", last},
                                  {"limit", "50"}, {"offset", "0"}}).body;
        EXPECT_GT(ledger["total"].get<qint64>(), 0);
    }
}

bool schoolsOpenOn(QDate day); // below

// The books' records were dated a number of calendar days back, so on 3 January journals, VAT lines,
// the debtors' recent payments and the register's cash payments fell on New Year's Day, on weekends
// and in the year-end break, when the office is closed. Every one is on an office day, none after today, and the books still
// add up: each entry's totals are its lines', each balanced, the trial balance balanced and each
// bank account at what its ledger account holds.
TEST_F(SampleBackendTest, TheBooksRecordNothingOnADayTheOfficeIsClosed) {
    const auto amount = [](const Json &v) { return Money::parse(v).value_or(Money()); };
    for (const QDate today : {QDate(2027, 1, 3), QDate(2027, 4, 4), kASchoolDay, QDate(2027, 8, 14)}) {
        SCOPED_TRACE(today.toString(Qt::ISODate).toStdString());
        startOn(today);
        for (const char *sid : {"501", "502"}) {
            SCOPED_TRACE(sid);
            int dated = 0;
            const auto onAnOfficeDay = [&](const Json &v, const Json &record) {
                const QDate d = QDate::fromString(QString::fromStdString(v.is_string() ? v.get<std::string>() : std::string()).left(10), Qt::ISODate);
                EXPECT_TRUE(d.isValid() && d <= today && schoolsOpenOn(d)) << record.dump();
                ++dated;
            };
            const Json entries = staffCall({{"path", "acc_getJournalEntries"}, {"SID", sid}}).body["data"];
            ASSERT_GE(entries.size(), 5u);
            for (const Json &e : entries) {
                onAnOfficeDay(e["entry_date"], e);
                Money debit, credit;
                const Json lines = staffCall({{"path", "acc_getJournalLines"}, {"SID", sid}, {"journal_entry_id", QString::number(e["id"].get<qint64>())}})
                                       .body["data"];
                ASSERT_GE(lines.size(), 2u) << e.dump();
                for (const Json &l : lines) {
                    debit += amount(l["debit_amount"]);
                    credit += amount(l["credit_amount"]);
                }
                EXPECT_EQ(debit, amount(e["total_debit"])) << e.dump();
                EXPECT_EQ(credit, amount(e["total_credit"])) << e.dump();
                EXPECT_EQ(debit, credit) << e.dump();
            }
            const Json ledger = staffCall({{"path", "acc_getGLTransactions"}, {"SID", sid}, {"from_date", "2000-01-01"}, {"to_date", "2100-01-01"},
                                           {"limit", "500"}, {"offset", "0"}}).body["transactions"];
            ASSERT_FALSE(ledger.empty());
            for (const Json &l : ledger)
                onAnOfficeDay(l["transaction_date"], l);
            const Json vat = staffCall({{"path", "acc_getVatReport"}, {"SID", sid}, {"from_date", "2000-01-01"}, {"to_date", "2100-01-01"}}).body;
            for (const char *side : {"output_vat", "input_vat"})
                for (const Json &l : vat[side])
                    onAnOfficeDay(l["date"], l);
            const Json debtors = staffCall({{"path", "acc_getDebtorsDashboard"}, {"SID", sid}}).body["data"];
            ASSERT_FALSE(debtors["recent_payments"].empty());
            std::string previous = "9999";
            for (const Json &p : debtors["recent_payments"]) {
                onAnOfficeDay(p["payment_date"], p);
                EXPECT_LE(p.value("payment_date", ""), previous) << p.dump(); // newest first, as seeded
                previous = p.value("payment_date", "");
            }
            // Cash is taken at the office, so on its days too.
            int cash = 0;
            const Json register_ = staffCall({{"path", "fees_getPaymentHistory"}, {"SID", sid}}).body["data"];
            for (const Json &p : register_)
                if (p.value("payment_method", "") == "cash") {
                    onAnOfficeDay(p["payment_date"], p);
                    ++cash;
                }
            EXPECT_GE(cash, 20);
            EXPECT_GE(dated, 40);
            const Json trial = staffCall({{"path", "acc_getTrialBalance"}, {"SID", sid}, {"from_date", "2000-01-01"}, {"to_date", "2100-01-01"}}).body;
            EXPECT_EQ(trial["totals"]["is_balanced"], true);
            std::map<qint64, Money> balances;
            const Json sheet = staffCall({{"path", "acc_getBalanceSheet"}, {"SID", sid}, {"as_at_date", today.toString(Qt::ISODate)}}).body;
            EXPECT_EQ(sheet["summary"]["is_balanced"], true);
            for (const Json &line : sheet["assets"])
                balances[line["account_id"].get<qint64>()] = amount(line["balance"]);
            const Json banks = staffCall({{"path", "acc_getBankAccounts"}, {"SID", sid}}).body["data"];
            ASSERT_GE(banks.size(), 2u);
            for (const Json &b : banks) {
                if (b.value("gl_account_id", Json()).is_number_integer() && b.value("is_active", Json(1)) == Json(1)) {
                    EXPECT_EQ(balances[b["gl_account_id"].get<qint64>()], amount(b["current_balance"])) << b["account_name"];
                }
            }
        }
    }
}

// The sample parent's invoices are dated from today: one that names a month (or a school term)
// names that of its due date, so "Bus transport - August" is never due in December.
TEST_F(SampleBackendTest, AnInvoiceNamesTheMonthItIsDue) {
    int named = 0;
    for (const char *page : {"1", "2", "3"}) {
        const Json invoices = call({{"path", "services/payments/getInvoices.php"}, {"user_id", "1003"}, {"token", sessionOf("1003")}, {"page", page},
                                    {"limit", "10"}, {"school_id", "502"}, {"SID", "502"}}).body["data"]["invoices"];
        for (const Json &i : invoices) {
            const QString notes = i["notes"].get<QString>();
            const QDate due = QDate::fromString(i["due_date"].get<QString>(), Qt::ISODate);
            ASSERT_TRUE(due.isValid()) << notes.toStdString();
            for (int m = 1; m <= 12; ++m)
                if (notes.contains(QLocale::c().monthName(m))) {
                    ++named;
                    EXPECT_EQ(m, due.month()) << notes.toStdString() << " due " << due.toString(Qt::ISODate).toStdString();
                }
            EXPECT_FALSE(notes.contains(QRegularExpression(QStringLiteral("Term \\d")))) << notes.toStdString();
        }
    }
    EXPECT_GE(named, 3); // the tuition invoices say their month
}

// The high school's learner pages open with the sample class's first learner (10A), who had no
// notes (only 8A's and 8B's first learners had), so Learner Notes said "No content found" to its
// teachers and the principal alike. That learner's notes are read by the school's administrator
// and by a teacher who has no staff record yet.
TEST_F(SampleBackendTest, TheSampleClasssFirstLearnerHasNotes) {
    const Json of10A = call({{"path", "getChildrenDetails"}, principalSession, {"SID", "501"}, {"KlasID", "404"}, {"pageSize", "1000"},
                             {"pageIndex", "0"}}).body["data"];
    ASSERT_FALSE(of10A.empty());
    const QString lid = of10A[0]["ID"].get<QString>();
    for (const char *uid : {"1001", "1002"}) {
        SCOPED_TRACE(uid);
        const Json notes = call({{"path", "getLearnerNotesV3"}, {"token", sessionOf(uid)}, {"SID", "501"}, {"LID", lid}, {"pageSize", "200"},
                                 {"sortBy", "dueDate"}, {"sortOrder", "DESC"}, {"classType", "2"}}).body["data"];
        ASSERT_TRUE(notes.is_array());
        EXPECT_GE(notes.size(), 3u) << notes.dump().substr(0, 300);
        for (const Json &n : notes) {
            EXPECT_EQ(n["LID"], lid.toStdString());
        }
    }
}

// The learner notes are due some days from today: a title names no month but that of its due date
// ("June exam timetable" due in January read as a mistake).
TEST_F(SampleBackendTest, ALearnerNoteNamesNoMonthButItsOwn) {
    for (const char *sid : {"501", "502"}) {
        const Json notes = call({{"path", "getLearnerNotesV3"}, principalSession, {"SID", sid}}).body["data"];
        ASSERT_FALSE(notes.empty()) << sid;
        for (const Json &n : notes) {
            const QString title = n["title"].get<QString>();
            const QDate due = QDate::fromString(n["dueDate"].get<QString>().left(10), Qt::ISODate);
            for (int m = 1; m <= 12; ++m)
                if (title.contains(QLocale::c().monthName(m))) {
                    EXPECT_EQ(m, due.month()) << title.toStdString() << " due " << due.toString(Qt::ISODate).toStdString();
                }
        }
    }
}

// A parent's notes are those of their own children: asked for all of them, every learner's notes at
// the school were answered (another family's homework in the parent's calendar), and asked for
// another family's child, that child's.
TEST_F(SampleBackendTest, AParentReadsTheNotesOfTheirOwnChildrenOnly) {
    const auto learnersIn = [this](const char *token, const char *lid) {
        QList<QPair<QString, QString>> fields{{"path", "getParentLearnerNotesV3"}, {"SID", "502"}, {"token", token}};
        if (*lid)
            fields.append(qMakePair(QStringLiteral("LID"), QString::fromLatin1(lid)));
        const Answer notes = call(fields);
        EXPECT_EQ(notes.body["success"], true) << notes.body.dump();
        std::set<QString> lids;
        for (const Json &n : notes.body["data"])
            lids.insert(n["LID"].get<QString>());
        return lids;
    };
    const std::set<QString> children{"7003", "7030"};
    const std::set<QString> all = learnersIn("sample-session-parent-1003", "");
    ASSERT_FALSE(all.empty());
    for (const QString &lid : all)
        EXPECT_TRUE(children.count(lid)) << "another family's learner " << lid.toStdString();
    EXPECT_EQ(learnersIn("sample-session-parent-1003", "7003"), std::set<QString>{"7003"});
    EXPECT_EQ(learnersIn("sample-session-learner-1004", ""), std::set<QString>{"7003"}) << "a learner reads their own";
    ASSERT_FALSE(call({{"path", "getLearnerNotesV3"}, primarySession, {"SID", "502"}, {"LID", "7001"}}).body["data"].empty())
        << "the other family's child has notes";
    EXPECT_TRUE(learnersIn("sample-session-parent-1003", "7001").empty()) << "another family's child";
    expectRefusedCall({{"path", "getParentLearnerNotesV3"}, {"SID", "502"}}, "guess", "Please sign in again");
}

// Class notes were seeded for each school's first two classes and 10A only: Mrs Mokoena's 6A had
// none ("No class notes available") and 8A's read each note three times with nothing to tell them
// apart. A note is a learner's own (one for each learner the teacher chose), so every class a
// teacher gives has its notes, each once per learner, each copy naming its learner, and a learner's
// notes of their register class and subject classes are not alike.
TEST_F(SampleBackendTest, EveryTaughtClassHasNotesEachCopyNamingItsLearner) {
    for (const QString &sid : {QStringLiteral("501"), QStringLiteral("502")}) {
        SCOPED_TRACE(sid.toStdString());
        const auto admin = adminSessionAt(sid);
        std::map<QString, QString> firstNameOf; // learner -> first name
        const Json learners = call({{"path", "getChannelLearners"}, admin, {"SID", sid}}).body["data"];
        for (const Json &l : learners)
            firstNameOf[l["ID"].get<QString>()] = l["Name"].get<QString>();
        int academic = 0;
        std::map<std::string, std::set<std::string>> titlesOf; // learner -> their notes' titles, of every class
        const Json classes = call({{"path", "getClasses"}, {"SID", sid}, admin}).body["data"];
        for (const Json &c : classes) {
            if (c["TypeID"] != "2")
                continue;
            ++academic;
            const QString klas = c["ID"].get<QString>();
            SCOPED_TRACE(c["VakPrefix"].get<std::string>());
            // The class's notes as its All Class Notes page and its teacher's My Class Notes read them.
            const Json ofClass = call({{"path", "getLearnerNotesV3"}, admin, {"SID", sid}, {"KID", klas}, {"pageSize", "200"}}).body["data"];
            ASSERT_FALSE(ofClass.empty());
            const Json ofTeacher = call({{"path", "getLearnerNotesV3"}, admin, {"SID", sid}, {"TID", c["TID"].get<QString>()}, {"pageSize", "200"}}).body["data"];
            EXPECT_TRUE(std::any_of(ofTeacher.begin(), ofTeacher.end(), [&klas](const Json &n) { return n["KID"] == klas.toStdString(); }));
            std::set<std::pair<std::string, std::string>> copies; // title and learner
            for (const Json &n : ofClass) {
                EXPECT_TRUE(copies.emplace(n["title"].get<std::string>(), n["LID"].get<std::string>()).second) << "twice: " << n.dump();
                // A learner of a register class and its subject classes reads no two notes alike.
                EXPECT_TRUE(titlesOf[n["LID"].get<std::string>()].insert(n["title"].get<std::string>()).second) << "the learner's twice: " << n.dump();
                const QString lid = n["LID"].get<QString>();
                ASSERT_TRUE(firstNameOf.count(lid)) << n.dump();
                EXPECT_EQ(n.value("learnerName", Json("")).get<QString>(), firstNameOf[lid]) << n.dump();
            }
        }
        EXPECT_GE(academic, 5);
    }
}

// The Steyn family's second child, Kagiso Radebe, had no merits and no notes, while Zoe had both: a
// parent switching child found an empty merits page and no notes.
TEST_F(SampleBackendTest, BothOfTheSampleParentsChildrenHaveMeritsAndNotes) {
    const QPair<QString, QString> parentSession{"token", sessionOf("1003")};
    for (const char *lid : {"7003", "7030"}) {
        SCOPED_TRACE(lid);
        const Json notes = call({{"path", "getParentLearnerNotesV3"}, parentSession, {"SID", "502"}, {"LID", lid}}).body["data"];
        EXPECT_GE(notes.size(), 2u);
        for (const Json &n : notes) {
            EXPECT_EQ(n["LID"], lid);
        }
        const Json merits = call({{"path", "getLearnerMerits"}, parentSession, {"SID", "502"}, {"LID", lid}}).body["data"];
        EXPECT_GE(merits.size(), 2u);
        for (const Json &m : merits) {
            EXPECT_EQ(m["LID"], lid);
        }
    }
}

// The note editor leaves the due date out when it could not read one: the stored one stays, and a
// sent one replaces it.
TEST_F(SampleBackendTest, ANoteEditWithoutADueDateKeepsTheStoredOne) {
    const auto noteNamed = [this](const QString &id) {
        const Answer notes = call({{"path", "getLearnerNotesV3"}, primarySession, {"SID", "502"}});
        for (const Json &n : notes.body["data"])
            if (n["id"].get<QString>() == id)
                return n;
        return Json();
    };
    const Json notes = call({{"path", "getLearnerNotesV3"}, primarySession, {"SID", "502"}}).body["data"];
    ASSERT_FALSE(notes.empty());
    const QString id = notes[0]["id"].get<QString>();
    const QString due = notes[0]["dueDate"].get<QString>();
    ASSERT_FALSE(due.isEmpty());
    const Answer edited = call({{"path", "updateLearnerNotesV3"}, primarySession, {"SID", "502"}, {"id", id}, {"title", "Renamed"},
                                {"description", "d"}, {"descriptionJSON", ""}, {"category", "Homework"}, {"media", ""}});
    EXPECT_EQ(edited.body["success"], true) << edited.body.dump();
    EXPECT_EQ(noteNamed(id)["title"], "Renamed");
    EXPECT_EQ(noteNamed(id)["dueDate"].get<QString>(), due);
    call({{"path", "updateLearnerNotesV3"}, primarySession, {"SID", "502"}, {"id", id}, {"title", "Renamed"}, {"description", "d"},
          {"descriptionJSON", ""}, {"category", "Homework"}, {"media", ""}, {"dueDate", "2031-02-03"}});
    EXPECT_EQ(noteNamed(id)["dueDate"].get<QString>(), "2031-02-03");
}

// A user's news subscriptions are their own: asked without a user, every user's were answered.
TEST_F(SampleBackendTest, NewsSubscriptionsAreThoseOfTheUserAskedFor) {
    const auto usersIn = [this](const char *uid, const char *token = "sample-session-principal-1001") {
        std::set<QString> users;
        const Answer subscriptions = call({{"path", "getNewsSubscriptions"}, {"SID", "501"}, {"UID", uid}, {"token", token}});
        for (const Json &s : subscriptions.body.value("data", Json::array()))
            users.insert(s["UID"].get<QString>());
        return users;
    };
    EXPECT_EQ(usersIn("1001"), std::set<QString>{"1001"});
    EXPECT_EQ(usersIn(""), std::set<QString>{"1001"});
    EXPECT_EQ(usersIn("1001", ""), std::set<QString>());
    EXPECT_EQ(usersIn("1001", " "), std::set<QString>());
}

// News subscriptions are read and changed for the signed-in user: a request naming another user
// read that user's, and followed or unfollowed categories for them, with or without a session.
TEST_F(SampleBackendTest, NewsSubscriptionsAreTheSignedInUsersWhateverUserTheyName) {
    const QString teacher = "sample-session-newteacher-1002", principal = "sample-session-principal-1001";
    const auto subscriptions = [this](const QString &uid, const QString &token) {
        return call({{"path", "getNewsSubscriptions"}, {"SID", "502"}, {"UID", uid}, {"token", token}}).body;
    };
    const Json teachers = subscriptions("1002", teacher);
    ASSERT_EQ(teachers["data"].size(), 3u);
    for (const Json &s : teachers["data"])
        EXPECT_EQ(s["UID"], "1002");
    // Read in the principal's session, the list is the principal's, whoever is named.
    const Json principals = subscriptions("1002", principal)["data"];
    ASSERT_FALSE(principals.empty());
    for (const Json &s : principals)
        EXPECT_EQ(s["UID"], "1001");
    const auto change = [this](const QString &token) {
        QList<QPair<QString, QString>> fields{{"path", "updateNewsSubscription"}, {"SID", "502"}, {"UID", "1002"},
                                              {"category_id", "11"}, {"is_subscribed", "0"}};
        if (!token.isEmpty())
            fields << qMakePair(QStringLiteral("token"), token);
        return call(fields).body;
    };
    for (const QString token : {"", "guess"}) {
        const Json no = change(token);
        EXPECT_EQ(no["success"], false) << token.toStdString();
        EXPECT_EQ(no.value("desc", std::string()), "Please sign in again");
        EXPECT_EQ(subscriptions(token, token)["success"], false);
    }
    ASSERT_EQ(change(principal)["success"], true);
    EXPECT_EQ(subscriptions("1002", teacher), teachers);
    bool principalUnfollowed = false;
    const Json changed = subscriptions("1002", principal)["data"];
    for (const Json &s : changed)
        principalUnfollowed = principalUnfollowed || (s["News_cat_id"] == "11" && s["Following"] == "0");
    EXPECT_TRUE(principalUnfollowed);
    // The parent's home bundle holds the signed-in user's subscriptions too, whoever is named.
    const Json bundle = call({{"path", "getParentDashboard"}, {"SID", "502"}, {"UID", "1002"}, {"token", principal}}).body["data"];
    EXPECT_EQ(bundle["newsSubscriptions"], changed);
    expectRefusedCall({{"path", "getParentDashboard"}, {"SID", "502"}, {"UID", "1001"}}, "", "Please sign in again");
}

// The payment page's invoices are a parent's of the school named: the school's learner, driver,
// coach and fee office, another school's staff and a parent asking for a school where they are
// none hold none (the pay actions refuse them), while the school's parents have theirs.
TEST_F(SampleBackendTest, OnlyTheSchoolsParentsHaveInvoicesToPay) {
    struct Reader {
        const char *who, *token, *school;
        size_t records;
    };
    const Reader readers[] = {
        {"the primary school's parent", "sample-session-parent-1003", "502", 25},
        {"the principal, a parent of another family at the primary school", "sample-session-principal-1001", "502", 0},
        {"the principal at the high school", "sample-session-principal-1001", "501", 0},
        {"the parent at the high school", "sample-session-parent-1003", "501", 0},
        {"the primary school's learner", "sample-session-learner-1004", "502", 0},
        {"the primary school's driver", "sample-session-driver-1005", "502", 0},
        {"the primary school's coach", "sample-session-coach-1203", "502", 0},
        {"the primary school's finance officer", "sample-session-finance-1204", "502", 0},
        {"the high school's new teacher", "sample-session-newteacher-1002", "501", 0},
    };
    for (const Reader &r : readers) {
        SCOPED_TRACE(r.who);
        const Json body = call({{"path", "services/payments/getInvoices.php"}, {"user_id", "1003"}, {"token", r.token}, {"page", "1"},
                                {"limit", "10"}, {"school_id", r.school}, {"SID", r.school}}).body;
        ASSERT_EQ(body.value("success", Json()), true) << body.dump();
        EXPECT_EQ(body["data"]["pagination"]["total_records"], r.records);
        EXPECT_EQ(body["data"]["invoices"].size(), std::min<size_t>(r.records, 10));
    }
}

// The family's invoices were read by its parents alone, yet any parent of the school could start
// paying one (a card, Ozow or Instapay payment of the Steyns' invoice) or record a card payment of
// it: paying is limited the same way.
TEST_F(SampleBackendTest, OnlyTheFamilysParentsStartPayingItsInvoices) {
    const Json invoices = call({{"path", "services/payments/getInvoices.php"}, {"user_id", "1003"}, {"token", sessionOf("1003")}, {"page", "1"},
                                {"limit", "10"}, {"school_id", "502"}, {"SID", "502"}})
                              .body["data"]["invoices"];
    ASSERT_FALSE(invoices.empty());
    const QString id = QString::number(invoices[0]["invoice_id"].get<int>());
    const QString number = QString::fromStdString(invoices[0]["invoice_number"].get<std::string>());
    using Fields = QList<QPair<QString, QString>>;
    // The Instapay start names the invoice in its JSON data, the card payment's record by its
    // reference (the number and the client's attempt); neither was limited to the family.
    const Json instapay{{"invoice_id", id.toStdString()}, {"invoice_number", number}, {"amount", "850.00"}, {"school_id", "502"},
                        {"payment_method", "instapay"}, {"test_mode", "1"}};
    const Fields starts[] = {
        {{"path", "services/payments/processPayment.php"}, {"SID", "502"}, {"invoice_id", id}, {"amount", "850.0"}, {"payment_method", "netcash"}},
        {{"path", "services/payments/createTransaction.php"}, {"SID", "502"}, {"school_id", "502"}, {"invoice_id", id}, {"amount", "850.0"}},
        {{"path", "generate_instapay_url"}, {"data", QString::fromUtf8(dumpJson(instapay))}},
        {{"path", "savePayment"}, {"invoice_number", number + "-1767225600000"}, {"amount", "850.0"}, {"school_id", "502"}, {"user_id", "0"}},
    };
    const struct {
        const char *who;
        QString token;
        bool pays;
    } payers[] = {{"the family's parent", sessionOf("1003"), true},
                  {"a parent of another family", sessionOf("1008"), false},
                  {"the school's administrator", sessionOf("1201"), true}};
    for (const auto &p : payers) {
        SCOPED_TRACE(p.who);
        for (const Fields &start : starts) {
            SCOPED_TRACE(start[0].second.toStdString());
            if (p.pays) {
                const Json body = call(start + Fields{{"token", p.token}}).body;
                EXPECT_EQ(body.value("success", Json()), true) << body.dump();
                if (start[0].second == "generate_instapay_url") {
                    EXPECT_TRUE(body.contains("payment_url")) << body.dump();
                } else if (start[0].second != "savePayment") {
                    EXPECT_TRUE(body["data"].contains("payment_url")) << body.dump();
                }
            } else {
                expectRefusedCall(start, p.token, "Only the family's parents can pay its invoices");
            }
        }
    }
}

// A parent's pay-at-office order of school fees (Pay School Fees, Pay at School Office) leaves the
// fee book as it was while it waits; once the fee office confirms it, the invoice it was made for
// is paid there and the payment is in the family's history, as the fee pages read them.
TEST_F(SampleBackendTest, SchoolFeesPaidAtTheOfficeReachTheFeeBookOnceConfirmed) {
    const QString parent = sessionOf("1003");
    const auto camp = [&] {
        const Json invoices = call({{"path", "fees_getInvoices"}, {"SID", "502"}, {"token", parent}}).body["data"];
        for (const Json &i : invoices)
            if (i.value("invoice_id", Json()) == 103)
                return i;
        return Json();
    };
    const auto paymentsOfTheCamp = [&] {
        int n = 0;
        const Json history = call({{"path", "fees_getPaymentHistory"}, {"SID", "502"}, {"token", parent}}).body["data"];
        for (const Json &p : history)
            n += p.value("invoice_id", Json()) == 103 ? 1 : 0;
        return n;
    };
    ASSERT_EQ(camp().value("balance_due", Json()), 850.0) << camp().dump();
    const int paidBefore = paymentsOfTheCamp();
    const Json order = call({{"path", "payments_initiatePayment"}, {"SID", "502"}, {"UID", "1003"}, {"purchase_type", "school_fees"},
                             {"total_amount", "850.00"}, {"invoice_id", "103"}, {"payment_method", "manual"},
                             {"notes", "Grade 4 camp"}, {"token", parent}}).body;
    const QString number = QString::fromStdString(order["data"]["invoice_number"].get<std::string>());
    EXPECT_EQ(camp().value("balance_due", Json()), 850.0) << "paid before the office saw the money";
    QString orderId;
    const Json awaiting = call({{"path", "payments_getPendingManualPayments"}, {"SID", "502"}, {"token", sessionOf("1204")},
                                {"status", "awaiting_payment"}}).body["data"]["data"]["payments"];
    for (const Json &p : awaiting)
        if (p.value("invoice_number", Json()) == number.toStdString())
            orderId = QString::number(p["invoice_id"].get<qint64>());
    ASSERT_FALSE(orderId.isEmpty()) << number.toStdString();
    ASSERT_EQ(call({{"path", "payments_confirmManualPayment"}, {"SID", "502"}, {"token", sessionOf("1204")}, {"invoice_id", orderId}})
                  .body["data"]["success"], true);
    const Json settled = camp();
    EXPECT_EQ(settled.value("balance_due", Json()), 0.0) << settled.dump();
    EXPECT_EQ(settled.value("status", Json()), "paid");
    EXPECT_EQ(paymentsOfTheCamp(), paidBefore + 1);
    // Confirmed once only: a second confirmation pays nothing more.
    EXPECT_EQ(call({{"path", "payments_confirmManualPayment"}, {"SID", "502"}, {"token", sessionOf("1204")}, {"invoice_id", orderId}})
                  .body["data"]["success"], false);
    EXPECT_EQ(paymentsOfTheCamp(), paidBefore + 1);
}

// The stored pay-at-office orders of school fees were tied to no fee invoice, so the office's
// confirmation reached no book: the office saw them paid while the family still owed the money.
// Confirmed as the office's page confirms them, each pays its payer's open invoice in the office's
// book (the rest, if any, the family's account credit), and a family with a fee book of its own
// sees the payment in its history, its statement and on its Payments page.
TEST_F(SampleBackendTest, StoredSchoolFeesOrdersReachThePayersBookOnceConfirmed) {
    struct Order {
        const char *id, *sid, *payer;
        QString familySession; // empty: a family of the office's register, with no fee book of its own
    };
    const Order orders[] = {{"8101", "502", "Lerato Steyn", sessionOf("1003")},
                            {"8104", "502", "Pieter Botha", QString()},
                            {"8106", "501", "Thabo Molefe", sessionOf("1306")}};
    for (const Order &o : orders) {
        SCOPED_TRACE(o.id);
        const auto office = [&](QList<QPair<QString, QString>> fields) {
            fields << adminSessionAt(o.sid) << qMakePair(QStringLiteral("SID"), QString::fromLatin1(o.sid));
            return call(fields).body["data"];
        };
        const auto family = [&](QList<QPair<QString, QString>> fields) {
            fields << qMakePair(QStringLiteral("token"), o.familySession) << qMakePair(QStringLiteral("SID"), QString::fromLatin1(o.sid));
            return call(fields).body["data"];
        };
        // What the payer owes at the office and holds as account credit there.
        const auto owedAtTheOffice = [&] {
            Money owed;
            for (const Json &i : office({{"path", "fees_getInvoices"}, {"status", "pending,partially_paid,overdue"}}))
                if (i.value("parent_name", Json()) == o.payer)
                    owed += Money::read(i["balance_due"]);
            return owed;
        };
        const auto credit = [&] {
            Money held;
            for (const Json &c : office({{"path", "fees_getAccountCredits"}}))
                if (c.value("parent_name", Json()) == o.payer)
                    held += Money::read(c["balance"]);
            return held;
        };
        Money amount;
        const Json awaiting = office({{"path", "payments_getPendingManualPayments"}, {"status", "awaiting_payment"}})["data"]["payments"];
        for (const Json &p : awaiting)
            if (p["invoice_id"] == Json(QString::fromLatin1(o.id).toLongLong()))
                amount = *Money::parseText(p["total_amount"].get<QString>());
        ASSERT_GT(amount, Money());
        const Money owedBefore = owedAtTheOffice(), creditBefore = credit();
        const size_t paymentsBefore = o.familySession.isEmpty() ? 0 : family({{"path", "fees_getPaymentHistory"}}).size();
        const Money closingBefore =
            o.familySession.isEmpty() ? Money() : Money::read(family({{"path", "fees_getStatements"}}).back()["closing_balance"]);

        ASSERT_EQ(office({{"path", "payments_confirmManualPayment"}, {"invoice_id", o.id}})["success"], true);
        const Money paidOnInvoices = owedBefore - owedAtTheOffice();
        EXPECT_GT(paidOnInvoices, Money());
        EXPECT_EQ(paidOnInvoices + (credit() - creditBefore), amount);
        if (o.familySession.isEmpty())
            continue;
        EXPECT_EQ(family({{"path", "fees_getPaymentHistory"}}).size(), paymentsBefore + 1);
        EXPECT_EQ(Money::read(family({{"path", "fees_getStatements"}}).back()["closing_balance"]), closingBefore - paidOnInvoices);
        Money open;
        for (const Json &i : family({{"path", "fees_getInvoices"}, {"status", "pending,partially_paid,overdue"}}))
            open += Money::read(i["balance_due"]);
        EXPECT_EQ(open, owedAtTheOffice());
        if (QLatin1String(o.sid) == QLatin1String("502")) { // the sample parent's Payments page
            Money toPay;
            const Json page = family({{"path", "services/payments/getInvoices.php"}, {"user_id", "1003"}, {"school_id", "502"},
                                       {"page", "1"}, {"limit", "50"}})["invoices"];
            for (const Json &i : page)
                if (i["status"] != "PAID" && i["status"] != "CANCELLED")
                    toPay += *Money::parseText(i["total_amount"].get<QString>());
            EXPECT_EQ(toPay, open);
        }
    }
}

// The Payments page's invoices named a learner (9001) and a user (31) the sample school has not:
// each is the sample parent's at the primary school and bills the learner its fee book bills.
TEST_F(SampleBackendTest, ThePaymentsPageNamesTheFamilysLearnersAndParent) {
    const QString parent = sessionOf("1003");
    std::map<std::string, Json> book; // number -> learner
    for (const Json &i : Json(call({{"path", "fees_getInvoices"}, {"SID", "502"}, {"token", parent}}).body["data"]))
        book[i["invoice_number"].get<std::string>()] = i["learner_id"];
    const Json page = call({{"path", "services/payments/getInvoices.php"}, {"user_id", "1003"}, {"token", parent}, {"page", "1"},
                            {"limit", "50"}, {"school_id", "502"}, {"SID", "502"}}).body["data"]["invoices"];
    ASSERT_GE(page.size(), 20u);
    std::set<qint64> learners;
    for (const Json &i : page) {
        const std::string number = i["invoice_number"].get<std::string>();
        EXPECT_EQ(i["user_id"], 1003) << number;
        EXPECT_EQ(i["school_id"], 502) << number;
        learners.insert(i["learner_id"].get<qint64>());
        if (book.contains(number)) {
            EXPECT_EQ(i["learner_id"], book[number]) << number;
        }
    }
    EXPECT_EQ(learners, (std::set<qint64>{7003, 7030}));
}

// Pieter Botha's own Fees page was empty: his family is billed in the office's register, not in a
// fee book of its own. His session reads the register's book of his family: what it owes is what
// the office has the Bothas owing, and nothing of it is another family's.
TEST_F(SampleBackendTest, AFamilyOfTheOfficesRegisterReadsItsOwnBook) {
    const auto pieter = [&](QList<QPair<QString, QString>> fields) {
        fields << qMakePair(QStringLiteral("token"), sessionOf("1008")) << qMakePair(QStringLiteral("SID"), QStringLiteral("502"));
        return call(fields).body;
    };
    Money owedAtTheOffice;
    std::set<Json> officeInvoices;
    const Json atTheOffice =
        call({{"path", "fees_getInvoices"}, {"SID", "502"}, primarySession, {"status", "pending,partially_paid,overdue"}}).body["data"];
    for (const Json &i : atTheOffice)
        if (i.value("parent_name", Json()) == "Pieter Botha") {
            owedAtTheOffice += Money::read(i["balance_due"]);
            officeInvoices.insert(i["invoice_id"]);
        }
    ASSERT_GT(owedAtTheOffice, Money());

    const Json open = pieter({{"path", "fees_getInvoices"}, {"status", "pending,partially_paid,overdue"}});
    ASSERT_EQ(open["success"], true) << open.dump();
    Money owed;
    for (const Json &i : open["data"]) {
        owed += Money::read(i["balance_due"]);
        EXPECT_TRUE(officeInvoices.contains(i["invoice_id"])) << i.dump();
    }
    EXPECT_EQ(owed, owedAtTheOffice);
    const Json statements = pieter({{"path", "fees_getStatements"}})["data"];
    ASSERT_FALSE(statements.empty());
    EXPECT_EQ(Money::read(statements.back()["closing_balance"]), owedAtTheOffice);
    const Json history = pieter({{"path", "fees_getPaymentHistory"}})["data"];
    EXPECT_FALSE(history.empty());
    for (const Json &reply : {statements, history, open["data"]}) {
        const std::string shown = reply.dump();
        EXPECT_EQ(shown.find("Steyn"), std::string::npos) << shown.substr(0, 300);
    }
    for (const Json &p : history)
        EXPECT_NE(p.value("parent_id", Json()), Json(4002)) << p.dump();
    // Its figures are the family's own.
    EXPECT_EQ(Money::read(pieter({{"path", "fees_getFeeDashboardStats"}})["data"]["outstanding"]["total_balance"]), owedAtTheOffice);
}

// Pieter Botha read his family's book in the office's register but could not pay from it: an online
// payment was refused to him as to a stranger. A parent of a register family pays its own invoices
// there: the payment waits for the gateway, then the register takes it and his book shows it; an
// invoice of another family (of the register or of the school's fee book) stays closed to him.
TEST_F(SampleBackendTest, AFamilyOfTheOfficesRegisterPaysFromItsOwnBook) {
    const auto pieter = [&](QList<QPair<QString, QString>> fields) {
        fields << qMakePair(QStringLiteral("token"), sessionOf("1008")) << qMakePair(QStringLiteral("SID"), QStringLiteral("502"));
        return call(fields).body;
    };
    const auto owing = [&](const Json &id) {
        for (const Json &i : Json(pieter({{"path", "fees_getInvoices"}, {"status", "pending,partially_paid,overdue"}})["data"]))
            if (i["id"] == id)
                return Money::read(i["balance_due"]);
        return Money();
    };
    const Json open = pieter({{"path", "fees_getInvoices"}, {"status", "pending,partially_paid,overdue"}})["data"];
    ASSERT_FALSE(open.empty());
    const Json id = open[0]["id"];
    const Money before = owing(id);
    ASSERT_GT(before, Money::fromRand(100));
    const size_t paymentsBefore = Json(pieter({{"path", "fees_getPaymentHistory"}})["data"]).size();

    const Json started = pieter({{"path", "fees_processNetcashPayment"}, {"invoice_id", dumpJson(id)}, {"amount", "100.00"}, {"parent_id", "1008"}});
    ASSERT_EQ(started.value("success", Json()), true) << started.dump();
    EXPECT_EQ(owing(id), before); // not paid until the gateway confirms it
    EXPECT_EQ(fetch(QUrl(started["data"]["payment_url"].get<QString>())).first, 200);
    EXPECT_EQ(owing(id), before - Money::fromRand(100));
    const Json history = pieter({{"path", "fees_getPaymentHistory"}})["data"];
    EXPECT_EQ(history.size(), paymentsBefore + 1);
    // The office's register holds it, on the Bothas' invoice.
    bool inRegister = false;
    for (const Json &p : Json(call({{"path", "fees_getPaymentHistory"}, {"SID", "502"}, primarySession}).body["data"]))
        inRegister = inRegister || (p.value("invoice_id", Json()) == id && Money::read(p["amount"]) == Money::fromRand(100) &&
                                    p.value("payment_method", Json()) == "card");
    EXPECT_TRUE(inRegister);

    // Another family's invoices: the Steyns' in the school's fee book, another family's in the register.
    const Json steyns = feeCall({{"path", "fees_getInvoices"}, {"SID", "502"}}).body["data"];
    ASSERT_FALSE(steyns.empty());
    std::set<Json> steynIds;
    for (const Json &i : steyns)
        steynIds.insert(i["id"]);
    Json others;
    for (const Json &i : Json(call({{"path", "fees_getInvoices"}, {"SID", "502"}, primarySession, {"status", "pending,partially_paid,overdue"}}).body["data"]))
        if (i.value("parent_name", Json()) != "Pieter Botha" && !steynIds.contains(i["id"]) && others.is_null())
            others = i["id"];
    ASSERT_FALSE(others.is_null());
    for (const Json &theirs : {steyns[0]["id"], others}) {
        const Json refusedPay = pieter({{"path", "fees_processNetcashPayment"}, {"invoice_id", dumpJson(theirs)}, {"amount", "100.00"}});
        EXPECT_EQ(refusedPay.value("success", Json()), false) << theirs << " " << refusedPay.dump();
    }
    // A learner of the school (no parent of the Bothas) pays nothing from it.
    const Json byLearner = call({{"path", "fees_processNetcashPayment"}, {"SID", "502"}, {"token", sessionOf("1004")},
                                 {"invoice_id", dumpJson(id)}, {"amount", "100.00"}}).body;
    EXPECT_EQ(byLearner.value("success", Json()), false) << byLearner.dump();
    EXPECT_EQ(owing(id), before - Money::fromRand(100));
}

// A pay-at-office order of school fees reaches the book of the invoice it names, or of its payer's
// family: one naming an invoice no book holds was recorded in the Steyns' book (a payment of theirs
// on no invoice), as was one on the office's invoice settled meanwhile; one naming no invoice
// reached no book, though the office saw it paid.
TEST_F(SampleBackendTest, AFeesOrderPaidAtTheOfficeIsInItsOwnFamilysBookOrInNone) {
    const auto office = [&](QList<QPair<QString, QString>> fields) {
        fields << primarySession << qMakePair(QStringLiteral("SID"), QStringLiteral("502"));
        return call(fields).body["data"];
    };
    const auto order = [&](const QString &payer, const QString &invoiceId, const char *amount) {
        QList<QPair<QString, QString>> fields{{"path", "payments_initiatePayment"}, {"SID", "502"}, {"purchase_type", "school_fees"},
                                              {"total_amount", amount}, {"payment_method", "manual"}, {"token", sessionOf(payer)}};
        if (!invoiceId.isEmpty())
            fields << qMakePair(QStringLiteral("invoice_id"), invoiceId);
        const Json made = call(fields).body;
        EXPECT_EQ(made.value("success", Json()), true) << made.dump();
        return QString::fromStdString(made.value("data", Json::object()).value("invoice_number", std::string())).mid(4);
    };
    const auto confirm = [&](const QString &id) { return office({{"path", "payments_confirmManualPayment"}, {"invoice_id", id}}); };
    const auto awaiting = [&](const QString &id) {
        const Json listed = office({{"path", "payments_getPendingManualPayments"}, {"status", "awaiting_payment"}})["data"]["payments"];
        for (const Json &p : listed)
            if (p["invoice_id"] == Json(id.toLongLong()))
                return true;
        return false;
    };
    const auto creditOf = [&](const std::string &parent) {
        Money held;
        const Json credits = office({{"path", "fees_getAccountCredits"}});
        for (const Json &c : credits)
            if (c.value("parent_name", Json()) == parent)
                held += Money::read(c["balance"]);
        return held;
    };
    const auto steynPayments = [&] { return feeCall({{"path", "fees_getPaymentHistory"}, {"SID", "502"}}).body["data"].size(); };
    const size_t steynsBefore = steynPayments();
    const Money steynCredit = creditOf("Lerato Steyn");

    // An invoice no book holds: refused, left waiting, and in no book.
    const QString unknown = order("1003", "999999", "500.00");
    const Json refused = confirm(unknown);
    EXPECT_EQ(refused["success"], false);
    EXPECT_EQ(refused["message"], "Invoice not found");
    EXPECT_TRUE(awaiting(unknown));
    EXPECT_EQ(steynPayments(), steynsBefore);

    // The office's invoice paid in full by one order, then another on it: the second is its
    // family's account credit there, not a payment in the Steyns' book.
    const Json *open = nullptr;
    const Json invoices = office({{"path", "fees_getInvoices"}, {"status", "pending,partially_paid,overdue"}});
    for (const Json &i : invoices)
        if (i.value("parent_name", Json()) != "Lerato Steyn" && Money::read(i["balance_due"]) > Money())
            open = &i;
    ASSERT_NE(open, nullptr);
    const std::string family = (*open)["parent_name"].get<std::string>();
    const QString invoiceId = QString::fromUtf8(dumpJson((*open)["invoice_id"]));
    const QString owed = Money::read((*open)["balance_due"]).wireText();
    const QString full = order("1204", invoiceId, owed.toLatin1().constData()), more = order("1204", invoiceId, "100.00");
    ASSERT_EQ(confirm(full)["success"], true);
    const Money familyCredit = creditOf(family);
    ASSERT_EQ(confirm(more)["success"], true);
    EXPECT_EQ(creditOf(family), familyCredit + Money::fromRand(100));
    EXPECT_EQ(steynPayments(), steynsBefore);

    // No invoice named: the payer's family's account credit, in the book that bills the family (the
    // Steyns' own book, the office's register for the Bothas); a payer with no family there is refused.
    struct NoInvoice {
        const char *payer;
        std::string family;
        bool taken;
    };
    for (const NoInvoice &c : {NoInvoice{"1003", "Lerato Steyn", true}, NoInvoice{"1008", "Pieter Botha", true},
                               NoInvoice{"1204", "", false}}) {
        SCOPED_TRACE(c.payer);
        const Money before = creditOf(c.family);
        const QString id = order(c.payer, QString(), "250.00");
        const Json answer = confirm(id);
        EXPECT_EQ(answer.value("success", Json()), c.taken) << answer.dump();
        EXPECT_EQ(awaiting(id), !c.taken);
        EXPECT_EQ(creditOf(c.family), before + (c.taken ? Money::fromRand(250) : Money()));
    }
    EXPECT_EQ(creditOf("Lerato Steyn"), steynCredit + Money::fromRand(250));
    EXPECT_EQ(steynPayments(), steynsBefore);
}

bool officeOpenOn(QDate day); // below

// The stored pay-at-office orders were all made at the sample's start time: each is made at a
// time of its own within office hours, the same in every run. They were dated calendar days back
// too (MAN-8101 on Sunday 3 January): each is made on a day the office is open.
TEST_F(SampleBackendTest, StoredPayAtOfficeOrdersAreMadeInOfficeHoursAtStableTimes) {
    for (const QDate today : {QDate(2027, 1, 4), QDate(2027, 5, 3)}) { // a holiday Monday; a Monday in the term
        SCOPED_TRACE(today.toString(Qt::ISODate).toStdString());
        startOn(today);
        for (const char *sid : {"501", "502"}) {
            const Json orders =
                call({{"path", "payments_getPendingManualPayments"}, {"SID", sid}, adminSessionAt(sid), {"status", "all"}}).body["data"]["data"]["payments"];
            ASSERT_GE(orders.size(), 3u) << sid;
            for (const Json &p : orders) {
                const QDate made = QDate::fromString(QString::fromStdString(p.value("created_at", "")).left(10), Qt::ISODate);
                EXPECT_TRUE(made.isValid() && made < today && officeOpenOn(made)) << p.dump();
            }
        }
    }
    startOn(QDate::currentDate());
    const auto times = [&] {
        std::map<qint64, QDateTime> out;
        for (const char *sid : {"501", "502"}) {
            const Json listed =
                call({{"path", "payments_getPendingManualPayments"}, {"SID", sid}, adminSessionAt(sid), {"status", "all"}}).body["data"]["data"]["payments"];
            for (const Json &p : listed)
                out[p["invoice_id"].get<qint64>()] =
                    QDateTime::fromString(QString::fromStdString(p.value("created_at", "")), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        }
        return out;
    };
    const auto first = times();
    ASSERT_EQ(first.size(), 8u);
    std::set<QTime> seen;
    for (const auto &[id, made] : first) {
        ASSERT_TRUE(made.isValid()) << id;
        EXPECT_GE(made.time(), QTime(7, 30)) << id;
        EXPECT_LE(made.time(), QTime(15, 30)) << id;
        EXPECT_LT(made.date(), QDate::currentDate()) << id;
        EXPECT_TRUE(seen.insert(made.time()).second) << id << " shares its time";
    }
    startOn(QDate::currentDate());
    EXPECT_EQ(times(), first);
}

// The office's statement showed "Payment received" on the day the sample started, a holiday when
// the office is closed: what an account credit (or a write-off) took off a register invoice, which
// no payment of the register records, is dated on an office day, none after today.
TEST_F(SampleBackendTest, TheOfficesStatementRecordsNoPaymentOnADayTheOfficeIsClosed) {
    for (const QDate today : {QDate(2027, 1, 4), kASchoolDay}) {
        startOn(today);
        for (const char *sid : {"501", "502"}) {
            SCOPED_TRACE(today.toString(Qt::ISODate).toStdString() + " " + sid);
            const Json statements = adminDataAt(sid, {{"path", "fees_getStatements"}});
            ASSERT_FALSE(statements.empty());
            int credits = 0;
            for (const Json &s : statements)
                for (const Json &p : s["payments"]) {
                    const QDate paid = QDate::fromString(QString::fromStdString(p.value("payment_date", "")).left(10), Qt::ISODate);
                    EXPECT_TRUE(paid.isValid() && paid <= today && officeOpenOn(paid)) << p.dump();
                    credits += p.value("payment_method", "") == "credit";
                }
            EXPECT_GT(credits, 0); // the statement still shows what its credits paid
            // A discounted invoice owes its total less the discount, which no credit line pays
            // (the Steyns' tour showed an account credit of its 5% sibling discount).
            for (const Json &s : statements)
                for (const Json &i : s["invoices"]) {
                    const Money discount = Money::read(i.value("discount_amount", Json(0.0)));
                    EXPECT_EQ(Money::read(i["net_amount"]), Money::read(i["total_amount"]) - discount) << i.dump();
                }
        }
    }
}

// The fee structures said the calendar year (2027 on 4 January 2027) while the books they bill are
// of the school year, which begins on 15 January: before then, the year just ended.
TEST_F(SampleBackendTest, FeeStructuresAreOfTheSchoolYearTheBooksBill) {
    struct Day {
        QDate day;
        const char *year;
    };
    for (const Day &d : {Day{QDate(2027, 1, 4), "2026"}, Day{QDate(2027, 3, 1), "2027"}, Day{QDate(2026, 12, 24), "2026"}}) {
        SCOPED_TRACE(d.day.toString(Qt::ISODate).toStdString());
        startOn(d.day);
        for (const char *sid : {"501", "502"}) {
            const Answer made = call({{"path", "fees_createFeeStructure"}, {"SID", sid}, adminSessionAt(sid), {"name", "Tour"},
                                      {"amount", "1500"}, {"frequency", "Once"}});
            ASSERT_EQ(made.body["success"], true) << made.body.dump();
            const Json structures = feeCall({{"path", "fees_getFeeStructures"}, {"SID", sid}}).body["data"];
            ASSERT_GE(structures.size(), 4u);
            for (const Json &st : structures)
                EXPECT_EQ(st["academic_year"], d.year) << sid << " " << st.dump();
        }
    }
}

TEST_F(SampleBackendTest, InvoicePaymentsPageConfirmAndPlansAreKeptForTheRun) {
    // The family's parent (the invoices are the Steyn family's).
    const QPair<QString, QString> parentSession{"token", sessionOf("1003")};
    const Answer first = call({{"path", "services/payments/getInvoices.php"}, {"user_id", "1003"}, parentSession, {"page", "3"}, {"limit", "10"},
                               {"school_id", "502"}, {"SID", "502"}});
    ASSERT_EQ(first.body["success"], true);
    EXPECT_EQ(first.body["data"]["invoices"].size(), 5u);
    EXPECT_EQ(first.body["data"]["pagination"], Json({{"current_page", 3}, {"total_pages", 3}, {"total_records", 25}}));
    EXPECT_EQ(first.body["data"]["invoices"][0]["user_id"], 1003);
    // They are the signed-in user's, whatever user the request names, and read in a session only.
    const Json named = call({{"path", "services/payments/getInvoices.php"}, {"user_id", "1001"}, {"page", "1"}, {"limit", "10"},
                             {"school_id", "502"}, {"SID", "502"}, parentSession})
                           .body;
    EXPECT_EQ(named["data"]["invoices"][0]["user_id"], 1003);
    const Json unsigned_ = call({{"path", "services/payments/getInvoices.php"}, {"user_id", "1001"}, {"page", "1"}, {"limit", "10"},
                                 {"school_id", "502"}, {"SID", "502"}})
                               .body;
    EXPECT_EQ(unsigned_.value("desc", Json()), "Please sign in again");
    EXPECT_TRUE(unsigned_.value("data", Json::array()).empty());
    const Json pending = call({{"path", "services/payments/getInvoices.php"}, {"user_id", "1003"}, parentSession, {"page", "1"}, {"limit", "10"},
                               {"school_id", "502"}, {"status", "PENDING"}}).body["data"]["invoices"];
    ASSERT_GE(pending.size(), 2u); // the camp and the tour; this month's tuition too until its due date
    // A card payment of a pending invoice: a page on the sample's own address. Its status checks
    // say pending, however many, until the payment is confirmed (its page opened); then paid.
    const QString id = QString::number(pending[0]["invoice_id"].get<int>());
    const QString number = QString::fromStdString(pending[0]["invoice_number"].get<std::string>());
    const Answer started = call({{"path", "services/payments/processPayment.php"}, {"invoice_id", id}, {"user_id", "1001"},
                                 {"amount", "2450.0"}, {"payment_method", "netcash"}, {"SID", "502"}, parentSession});
    const QUrl page(QString::fromStdString(started.body["data"]["payment_url"].get<std::string>()));
    EXPECT_TRUE(page.toString().startsWith(origin + "/payment/sample/netcash"));
    const auto check = [&] {
        return finish(nam.get(QNetworkRequest(QUrl(origin + "/api_web/services/payments/checkInvoiceStatus.php?invoice_number=" + number +
                                                   "&token=" + parentSession.second))))
            .body["data"];
    };
    const auto stillPending = [&] {
        return call({{"path", "services/payments/getInvoices.php"}, {"user_id", "1003"}, parentSession, {"page", "1"}, {"limit", "10"},
                     {"school_id", "502"}, {"status", "PENDING"}}).body["data"]["invoices"].size();
    };
    for (int i = 0; i < 3; ++i) {
        const Json status = check();
        EXPECT_EQ(status["is_paid"], false) << i;
        EXPECT_EQ(status["status"], "pending") << i;
    }
    EXPECT_EQ(stillPending(), pending.size());
    EXPECT_EQ(fetch(page).first, 200);
    EXPECT_EQ(check()["status"], "paid");
    EXPECT_EQ(stillPending(), pending.size() - 1);

    // Pay-at-office payments: the stored ones awaiting and in all (another test may add orders of
    // its own); a confirmation is kept and not repeated.
    const auto awaitingCount = [this] {
        return call({{"path", "payments_getPendingManualPayments"}, {"SID", "502"}, primarySession, {"status", "awaiting_payment"}})
            .body["data"]["data"]["payments"].size();
    };
    const size_t awaitingAtFirst = awaitingCount();
    EXPECT_GE(awaitingAtFirst, 4u);
    EXPECT_GE(call({{"path", "payments_getPendingManualPayments"}, {"SID", "502"}, primarySession, {"status", "all"}}).body["data"]["data"]["total"], 5);
    EXPECT_EQ(call({{"path", "payments_confirmManualPayment"}, {"SID", "502"}, primarySession, {"invoice_id", "8101"}}).body["data"]["success"], true);
    EXPECT_EQ(call({{"path", "payments_confirmManualPayment"}, {"SID", "502"}, primarySession, {"invoice_id", "8101"}}).body["data"]["success"], false);
    EXPECT_EQ(awaitingCount(), awaitingAtFirst - 1);
    // A parent's pay-at-school order is numbered and waits, first, for the school's confirmation.
    const Json order = call({{"path", "payments_initiatePayment"}, {"SID", "502"}, {"UID", "1001"}, {"purchase_type", "school_fees"},
                             {"total_amount", "1500.0"}, {"invoice_id", "102"}, {"payment_method", "manual"}, {"notes", "Term 2"},
                             principalSession})
                           .body;
    EXPECT_EQ(order["success"], true);
    const std::string manual = order["data"].value("invoice_number", std::string());
    // Numbered after the stored orders of both schools (8101 to 8108) and any made earlier in the run.
    EXPECT_TRUE(manual.starts_with("MAN-81") && manual >= "MAN-8109") << manual;
    EXPECT_FALSE(order["data"].contains("payment_url"));
    const Json awaiting = call({{"path", "payments_getPendingManualPayments"}, {"SID", "502"}, primarySession, {"status", "awaiting_payment"}}).body["data"]["data"];
    ASSERT_EQ(awaiting["payments"].size(), awaitingAtFirst);
    EXPECT_EQ(awaiting["payments"][0]["invoice_number"], manual);
    EXPECT_EQ(awaiting["payments"][0]["user_name"], "Thandi Mokoena");
    EXPECT_EQ(awaiting["payments"][0]["total_amount"], "1500.0");
    EXPECT_EQ(call({{"path", "payments_confirmManualPayment"}, {"SID", "502"}, primarySession, {"invoice_id", QString::fromStdString(manual.substr(4))}})
                  .body["data"]["success"],
              true);

    // Payment plans and an invoice PDF served on the sample's own address.
    EXPECT_EQ(feeCall({{"path", "fees_getPaymentPlans"}, {"SID", "502"}, {"parent_id", "1003"}}).body["data"].size(), 2u);
    const Json pdf = feeCall({{"path", "fees_getInvoicePdfUrl"}, {"SID", "502"}, {"invoice_id", "101"}}).body["data"];
    const QString pdfUrl = QString::fromStdString(pdf["pdf_url"].get<std::string>());
    EXPECT_TRUE(pdfUrl.startsWith(origin + "/payment/sample/invoice.pdf?invoice_id=101&key=")) << pdfUrl.toStdString();
    QNetworkReply *reply = nam.get(QNetworkRequest(QUrl(pdfUrl)));
    ASSERT_TRUE(testutil::waitUntil([&] { return reply->isFinished(); }));
    EXPECT_TRUE(reply->readAll().startsWith("%PDF-1.4"));
    reply->deleteLater();
}

// The online payments (a card or Instapay payment of an invoice, a payment record, a fee or a
// shop purchase) and the payment settings were answered to anyone, without a session too: fees
// and invoices are paid by the school's parents and its fee office, a purchase made and the
// settings read by its members, each in a session; a payment's state is its payer's to follow.
TEST_F(SampleBackendTest, OnlinePaymentsAreMadeByTheSchoolsParentsAndFeeOffice) {
    using Fields = QList<QPair<QString, QString>>;
    const Fields feePayments[] = {
        {{"path", "services/payments/processPayment.php"}, {"SID", "502"}, {"invoice_id", "7301"}, {"user_id", "1003"},
         {"amount", "850.0"}, {"payment_method", "netcash"}},
        {{"path", "services/payments/createTransaction.php"}, {"SID", "502"}, {"invoice_id", "7302"}, {"user_id", "1003"},
         {"school_id", "502"}, {"amount", "2775.0"}},
        {{"path", "generate_instapay_url"},
         {"data", R"({"invoice_id":"7303","invoice_number":"","amount":"150.0","school_id":"502","user_id":"1003"})"}},
        {{"path", "savePayment"}, {"invoice_number", "PHOTO-77"}, {"amount", "150.0"}, {"school_id", "502"}, {"user_id", "0"}},
        {{"path", "payments_initiatePayment"}, {"SID", "502"}, {"UID", "1003"}, {"purchase_type", "school_fees"}, {"total_amount", "850.0"}},
    };
    const Fields memberReads[] = {
        {{"path", "services/fees/getSettings.php"}, {"SID", "502"}},
        {{"path", "payments_initiatePayment"}, {"SID", "502"}, {"UID", "1004"}, {"purchase_type", "stationery"}, {"total_amount", "45.0"}},
    };
    const char *signIn = "Please sign in again";
    const char *payers = "Only the school's parents and its fee office can pay its fees";
    const struct {
        const char *who;
        QString token;
        const char *feeRefusal;    // none: paid
        bool member;               // reads the settings and buys from the school
    } cases[] = {{"no session", "", signIn, false},
                 {"someone of no school", sessionOf("1098"), payers, false},
                 {"another school's teacher", sessionOf("1002"), payers, false},
                 {"the learner", sessionOf("1004"), payers, true},
                 {"the bus driver", "sample-session-driver-1005", payers, true},
                 {"the parent", sessionOf("1003"), nullptr, true},
                 {"the school's administrator", sessionOf("1201"), nullptr, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.who);
        const auto expect = [&](const Fields &request, const char *refusal) {
            SCOPED_TRACE(request[0].second.toStdString() + " " + request.back().second.toStdString());
            if (refusal)
                return expectRefusedCall(request, c.token, refusal);
            const Json body = call(request + Fields{{"token", c.token}}).body;
            EXPECT_EQ(body.value("success", Json()), true) << body.dump();
        };
        for (const Fields &pay : feePayments)
            expect(pay, c.feeRefusal);
        const auto unlessMember = [&](const char *refusal) { return c.member ? nullptr : c.token.isEmpty() ? signIn : refusal; };
        expect(memberReads[0], unlessMember("Only the school's members can read its payment settings"));
        expect(memberReads[1], unlessMember("Only the school's members can buy from it"));
    }
    // The parent's card payment is followed by the parent alone.
    const Json started = call({{"path", "services/payments/processPayment.php"}, {"SID", "502"}, {"invoice_id", "7301"},
                               {"amount", "850.0"}, {"payment_method", "netcash"}, {"token", sessionOf("1003")}}).body;
    const QString page = started["data"]["payment_url"].get<QString>();
    const QString number = QUrlQuery(QUrl(page).query()).queryItemValue("invoice", QUrl::FullyDecoded);
    ASSERT_FALSE(number.isEmpty()) << page.toStdString();
    const auto status = [&](const QString &token) {
        QUrlQuery q;
        q.addQueryItem("invoice_number", number);
        if (!token.isEmpty())
            q.addQueryItem("token", token);
        QUrl url(origin + "/api_web/services/payments/checkInvoiceStatus.php");
        url.setQuery(q);
        return tryParseJson(fetch(url).second).value_or(Json());
    };
    EXPECT_EQ(status("").value("desc", Json()), signIn);
    for (const char *other : {"1201", "1004"})
        EXPECT_EQ(status(sessionOf(other)), (Json{{"success", false}, {"message", "Invoice not found"}})) << other;
    const Json own = status(sessionOf("1003"));
    EXPECT_EQ(own.value("success", Json()), true) << own.dump();
    EXPECT_EQ(own["data"]["invoice"]["invoice_number"], number.toStdString());
}

// A pay-at-office order is the signed-in user's: one naming another user was listed for the
// office under that user's name and phone, and one without a session was taken too.
TEST_F(SampleBackendTest, APayAtOfficeOrderIsTheSignedInUsersWhateverUserItNames) {
    const auto listed = [this] {
        return call({{"path", "payments_getPendingManualPayments"}, {"SID", "502"}, primarySession, {"status", "all"}}).body["data"]["data"]["payments"];
    };
    const Json before = listed();
    const QList<QPair<QString, QString>> order{{"path", "payments_initiatePayment"}, {"SID", "502"}, {"UID", "1001"},
                                               {"purchase_type", "school_fees"}, {"total_amount", "120.0"}, {"invoice_id", "103"},
                                               {"payment_method", "manual"}};
    for (const QString token : {"", "guess"}) {
        const Json no = call(order + QList<QPair<QString, QString>>{{"token", token}}).body;
        EXPECT_EQ(no["success"], false) << token.toStdString();
        EXPECT_EQ(no.value("desc", std::string()), "Please sign in again");
    }
    EXPECT_EQ(listed(), before);
    const Json made = call(order + QList<QPair<QString, QString>>{{"token", "sample-session-parent-1003"}}).body;
    ASSERT_EQ(made["success"], true) << made.dump();
    const Json now = listed();
    ASSERT_FALSE(now.empty());
    EXPECT_EQ(now[0]["invoice_number"], made["data"]["invoice_number"]);
    EXPECT_EQ(now[0]["user_name"], "Lerato Steyn");
}

// Each school numbers its invoices in one book, in one form (its fee settings' prefix and at least
// four digits): the parent's payment dashboard showed the fee book's invoices under numbers of
// its own counter and form ("INV-2026-7301" for the fee book's "INV-0103", the same camp), and the
// fee office's lists numbered the high school's invoices "INV-" beside its book's "SHS-".
TEST_F(SampleBackendTest, EachSchoolNumbersItsInvoicesInOneBookInOneForm) {
    const auto firstWord = [](const Json &v) { return QString::fromStdString(v.is_string() ? v.get<std::string>() : "").section(' ', 0, 0); };
    for (const char *sid : {"501", "502"}) {
        SCOPED_TRACE(sid);
        const QString prefix = QString::fromStdString(feeCall({{"path", "fees_getSettings"}, {"SID", sid}}).body["data"].value("invoice_prefix", ""));
        ASSERT_FALSE(prefix.isEmpty());
        const QRegularExpression form(QStringLiteral("^%1\\d{4,}$").arg(QRegularExpression::escape(prefix)));
        // Every list's invoices: number -> (id, due date, what it is for), each number of one invoice.
        std::map<std::string, std::map<std::string, std::tuple<std::string, std::string, QString>>> lists;
        const auto add = [&](const std::string &list, const Json &invoice, const char *numberKey, const char *whatKey) {
            const std::string number = invoice.value(numberKey, "");
            EXPECT_TRUE(form.match(QString::fromStdString(number)).hasMatch()) << list << ": " << invoice.dump().substr(0, 200);
            const auto entry = std::tuple{invoice.value("invoice_id", Json()).dump(), invoice.value("due_date", ""), firstWord(invoice.value(whatKey, Json()))};
            const auto [at, added] = lists[list].emplace(number, entry);
            EXPECT_TRUE(added || std::get<0>(at->second) == std::get<0>(entry)) << list << ": " << number << " names two invoices";
        };
        const Json statements = feeCall({{"path", "fees_getStatements"}, {"SID", sid}}).body["data"];
        std::map<std::string, std::set<qint64>> amountsOf; // a fee book invoice's number -> its total and what it still owes, in cents
        for (const Json &st : statements)
            for (const Json &i : st["invoices"]) {
                add("fee book", i, "invoice_number", "description");
                amountsOf[i.value("invoice_number", "")] = {Money::read(i["net_amount"]).cents(), Money::read(i["balance_due"]).cents()};
            }
        const Json outstanding = staffCall({{"path", "fees_getFeeReport"}, {"SID", sid}, {"report_type", "outstanding"}}).body["data"];
        for (const Json &i : outstanding)
            add("outstanding report", i, "invoice_number", "description");
        const Json cases = staffCall({{"path", "fees_getCollectionCases"}, {"SID", sid}}).body["data"];
        for (const Json &c : cases)
            add("collection cases", c, "invoice_number", "notes");
        ASSERT_GE(lists["fee book"].size(), 5u);
        ASSERT_GE(lists["outstanding report"].size(), 5u);
        if (QLatin1String(sid) != QLatin1String("502"))
            continue;
        // The sample parent's dashboard lists the family's invoices: the fee book's under the book's
        // numbers, the others under numbers the book has not given.
        const Json invoices = call({{"path", "services/payments/getInvoices.php"}, {"user_id", "1003"}, {"token", sessionOf("1003")}, {"page", "1"},
                                    {"limit", "50"}, {"school_id", sid}, {"SID", sid}})
                                  .body["data"]["invoices"];
        ASSERT_EQ(invoices.size(), 25u);
        int inTheBook = 0;
        for (const Json &i : invoices) {
            add("payment dashboard", i, "invoice_number", "notes");
            const std::string number = i.value("invoice_number", "");
            std::string same;
            // The same due date, first word and amount (the camp and the tour fall due on one day).
            for (const auto &[n, entry] : lists["fee book"])
                if (std::get<1>(entry) == i.value("due_date", "") && std::get<2>(entry) == firstWord(i["notes"]) &&
                    amountsOf[n].count(Money::read(i["total_amount"]).cents()))
                    same = n;
            if (!same.empty())
                ++inTheBook;
            EXPECT_EQ(number, same.empty() ? number : same) << i.dump();
            if (same.empty()) {
                EXPECT_FALSE(lists["fee book"].contains(number)) << i.dump();
            }
        }
        EXPECT_GE(inTheBook, 5);
    }
}

// The pay-at-office orders waiting at a school's office are made by that school's parents, each
// numbered once: the stored ones were every school's, under the names of the principal, two
// teachers of the high school and a learner's namesake, at the primary school too.
TEST_F(SampleBackendTest, EachPayAtOfficeOrderIsMadeByAParentOfItsSchool) {
    QFile f(QStringLiteral(QUORVALE_FIXTURES_DIR "/sample_school/channels/users.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const Json people = tryParseJson(f.readAll()).value_or(Json());
    QFile c(QStringLiteral(QUORVALE_FIXTURES_DIR "/sample_school/classroom/classroom.json"));
    ASSERT_TRUE(c.open(QIODevice::ReadOnly));
    const Json classroom = tryParseJson(c.readAll()).value_or(Json());
    std::set<std::string> numbers;
    for (const char *sid : {"501", "502"}) {
        SCOPED_TRACE(sid);
        // The school's people who are not on its staff, by name and cell number.
        std::set<std::string> staff;
        for (const Json &t : classroom["schools"][sid]["teachers"])
            staff.insert(t["Name"].get<std::string>() + " " + t["Surname"].get<std::string>());
        std::map<std::string, std::string> parents;
        for (const Json &u : people[sid])
            if (const std::string n = u["Name"].get<std::string>() + " " + u["Surname"].get<std::string>(); !staff.contains(n))
                parents[n] = u.value("Cellnr", "");
        const Json orders = call({{"path", "payments_getPendingManualPayments"}, {"SID", sid}, adminSessionAt(sid), {"status", "all"}})
                                .body["data"]["data"]["payments"];
        ASSERT_GE(orders.size(), 3u) << orders.dump();
        for (const Json &p : orders) {
            const std::string payer = p.value("user_name", "");
            ASSERT_TRUE(parents.contains(payer)) << p.dump();
            std::string phone = p.value("user_phone", "");
            std::erase(phone, ' ');
            EXPECT_TRUE(phone.empty() || phone == parents[payer]) << p.dump();
            EXPECT_TRUE(numbers.insert(p.value("invoice_number", "")).second) << p.dump();
        }
    }
}

// The fee office's register names a learner's family after the parent the school's records give
// the learner: Anna Botha's invoice was owed by a made-up "Sipho Botha", though her father's parent
// record is Pieter Botha's.
TEST_F(SampleBackendTest, TheFeeRegisterNamesTheParentsTheRecordsGiveTheLearners) {
    QFile f(QStringLiteral(QUORVALE_FIXTURES_DIR "/sample_school/identity/identity.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    std::map<std::pair<std::string, std::string>, std::string> parentOf; // (school, learner) -> parent
    const Json identity = tryParseJson(f.readAll()).value_or(Json());
    for (const Json &p : identity["parents"])
        for (const QString &lid : QString::fromStdString(p.value("LIDs", "")).split(',', Qt::SkipEmptyParts))
            parentOf[{p.value("SID", ""), lid.toStdString()}] = p.value("name", "") + " " + p.value("surname", "");
    int known = 0;
    for (const char *sid : {"501", "502"}) {
        const Json rows = staffCall({{"path", "fees_getFeeReport"}, {"SID", sid}, {"report_type", "outstanding"}}).body["data"];
        ASSERT_FALSE(rows.empty()) << sid;
        for (const Json &row : rows)
            if (const auto it = parentOf.find({sid, row.value("learner_id", "")}); it != parentOf.end()) {
                ++known;
                EXPECT_EQ(row.value("parent_name", ""), it->second) << row.dump();
            }
    }
    EXPECT_GE(known, 1);
}

// The high school's family account gave the Molefes' phone as 083 130 6130, though Mr Molefe's
// parent record has 083 130 1306: a family account's phone is its contact's, as the parent records
// (by the account's email) give it.
TEST_F(SampleBackendTest, AFamilyAccountsPhoneIsItsContactsNumber) {
    QFile f(QStringLiteral(QUORVALE_FIXTURES_DIR "/sample_school/identity/identity.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto digits = [](const std::string &number) {
        std::string out;
        std::copy_if(number.begin(), number.end(), std::back_inserter(out), [](char c) { return c >= '0' && c <= '9'; });
        return out;
    };
    std::map<std::string, std::string> cellOf; // email -> cell
    const Json identity = tryParseJson(f.readAll()).value_or(Json());
    for (const Json &p : identity["parents"])
        if (!p.value("cell", "").empty())
            cellOf[p.value("email", "")] = digits(p.value("cell", ""));
    int matched = 0;
    for (const char *sid : {"501", "502"}) {
        const Json families = call({{"path", "fees_getFamilyAccounts"}, {"SID", sid}, adminSessionAt(sid)}).body["data"]["families"];
        ASSERT_FALSE(families.empty()) << sid;
        for (const Json &family : families)
            if (const auto it = cellOf.find(family.value("email", "")); it != cellOf.end()) {
                ++matched;
                EXPECT_EQ(digits(family.value("phone", "")), it->second) << family.dump();
            }
    }
    EXPECT_GE(matched, 2);
}

// A pay-at-office order is its own school's to confirm: one made at the primary school was listed,
// and could be confirmed as paid, in the high school's Manual Payments.
TEST_F(SampleBackendTest, APayAtOfficeOrderIsListedAndConfirmedAtItsSchoolOnly) {
    const Json order = call({{"path", "payments_initiatePayment"}, {"SID", "502"}, {"UID", "1003"}, {"purchase_type", "school_fees"},
                             {"total_amount", "300.0"}, {"invoice_id", "103"}, {"payment_method", "manual"},
                             {"token", "sample-session-parent-1003"}})
                           .body;
    ASSERT_EQ(order["success"], true) << order.dump();
    const Json number = order["data"]["invoice_number"];
    const auto listedAt = [&](const char *sid) {
        const Answer list = call({{"path", "payments_getPendingManualPayments"}, {"SID", sid}, adminSessionAt(sid), {"status", "all"}});
        for (const Json &p : list.body["data"]["data"]["payments"])
            if (p["invoice_number"] == number)
                return std::optional<Json>(p);
        return std::optional<Json>();
    };
    EXPECT_FALSE(listedAt("501"));
    const std::optional<Json> own = listedAt("502");
    ASSERT_TRUE(own);
    const QString id = QString::number((*own)["invoice_id"].get<qint64>());
    EXPECT_EQ(call({{"path", "payments_confirmManualPayment"}, {"SID", "501"}, principalSession, {"invoice_id", id}}).body["data"]["success"], false);
    EXPECT_EQ(call({{"path", "payments_confirmManualPayment"}, {"SID", "502"}, primarySession, {"invoice_id", id}}).body["data"]["success"], true);
}

// An invoice the finance officer raised and a parent paid at the office: once the office confirms
// the payment, the register's debtors list, its payments and the fees hub's figures count it (the
// payment went to the sample family's book instead, so the invoice stayed a debt on every office page).
TEST_F(SampleBackendTest, AnInvoicePaidAtTheOfficeLeavesTheDebtorsAndCountsAsCollected) {
    const QPair<QString, QString> finance{"token", sessionOf("1204")};
    const auto stats = [&] { return call({{"path", "fees_getFeeDashboardStats"}, {"SID", "502"}, finance}).body["data"]; };
    const auto debtsOf = [&](const Json &invoiceId) {
        int n = 0;
        const Json debts = call({{"path", "fees_getFeeReport"}, {"SID", "502"}, {"report_type", "outstanding"}, finance}).body["data"];
        for (const Json &i : debts)
            n += i["invoice_id"] == invoiceId ? 1 : 0;
        return n;
    };
    const Json learners = call({{"path", "fees_getUninvoicedLearners"}, {"SID", "502"}, {"period", "month"}, finance}).body["data"]["learners"];
    ASSERT_FALSE(learners.empty());
    const Answer raised = call({{"path", "fees_createInvoice"}, {"SID", "502"}, finance, {"learner_id", learners[0]["learner_id"].get<QString>()},
                                {"items[0][fee_structure_id]", "1"}, {"items[0][unit_price]", "1000.00"}});
    ASSERT_EQ(raised.body["data"]["success"], true) << raised.body.dump();
    const Json invoiceId = raised.body["data"]["invoice_id"];
    ASSERT_EQ(debtsOf(invoiceId), 1);
    const Json owing = stats();

    // Part of it at the office, then the rest: each confirmed payment is counted once, as it is made.
    const auto payAtOffice = [&](const char *amount) {
        const Json order = call({{"path", "payments_initiatePayment"}, {"SID", "502"}, {"purchase_type", "school_fees"}, {"total_amount", amount},
                                 {"invoice_id", QString::number(invoiceId.get<qint64>())}, {"payment_method", "manual"},
                                 {"token", "sample-session-parent-1003"}})
                               .body;
        ASSERT_EQ(order["success"], true) << order.dump();
        const QString id = order["data"]["invoice_number"].get<QString>().mid(4);
        ASSERT_EQ(call({{"path", "payments_confirmManualPayment"}, {"SID", "502"}, finance, {"invoice_id", id}}).body["data"]["success"], true);
    };
    payAtOffice("400.00");
    const Json part = stats();
    EXPECT_EQ(part["total_outstanding"].get<double>(), owing["total_outstanding"].get<double>() - 400.0);
    EXPECT_EQ(part["total_collected"].get<double>(), owing["total_collected"].get<double>() + 400.0);
    EXPECT_EQ(debtsOf(invoiceId), 1);
    const Json register_ = call({{"path", "fees_getPaymentHistory"}, {"SID", "502"}, finance}).body["data"];
    ASSERT_FALSE(register_.empty());
    EXPECT_EQ(register_[0]["invoice_id"], invoiceId);
    EXPECT_EQ(register_[0]["amount"], 400.0);
    EXPECT_EQ(register_[0]["status"], "completed");

    payAtOffice("600.00");
    const Json paid = stats();
    EXPECT_EQ(paid["total_outstanding"].get<double>(), owing["total_outstanding"].get<double>() - 1000.0);
    EXPECT_EQ(paid["total_collected"].get<double>(), owing["total_collected"].get<double>() + 1000.0);
    EXPECT_EQ(paid["outstanding"]["invoice_count"].get<int>(), owing["outstanding"]["invoice_count"].get<int>() - 1);
    EXPECT_EQ(debtsOf(invoiceId), 0); // paid in full: no longer a debtor
    // The sample family's own book took none of it.
    EXPECT_EQ(feeCall({{"path", "fees_getPaymentHistory"}, {"SID", "502"}}).body["data"].size(), 21u);
}

// The primary school's administrator has role requests of her school to decide (the role requests
// page showed her none): people of its people list waiting, each under their own name, and not in
// the high school's list; one approved is listed as approved.
TEST_F(SampleBackendTest, ThePrimarySchoolHasRoleRequestsForItsAdministrator) {
    const QString admin = sessionOf("1201");
    const auto requestsAt = [this](const char *sid, const QString &token) {
        return call({{"path", "requestRoleExisting"}, {"SID", sid}, {"Role", "0"}, {"pageSize", "0"}, {"pageIndex", "0"}, {"token", token}})
            .body["data"];
    };
    const Json people = call({{"path", "getAllUsers"}, {"SID", "502"}, {"token", admin}}).body["data"];
    QMap<QString, QString> waiting; // by user id: the request's id
    for (const Json &q : requestsAt("502", admin)) {
        EXPECT_EQ(q["SID"], "502");
        if (q["Status"] != "0")
            continue;
        const QString uid = q["UID"].get<QString>();
        waiting.insert(uid, q["uPermissionID"].get<QString>());
        bool named = false;
        for (const Json &p : people)
            named = named || (p.value("ID", Json()) == q["UID"] && p.value("Name", Json()) == q["Name"] &&
                              p.value("Surname", Json()) == q["Surname"]);
        EXPECT_TRUE(named) << q.dump();
    }
    ASSERT_GE(waiting.size(), 2) << "no requests waiting at the primary school";
    for (const Json &q : requestsAt("501", sessionOf("1001")))
        EXPECT_FALSE(waiting.contains(q["UID"].get<QString>()) && q["SID"] == "502") << q.dump();
    const QString first = waiting.firstKey();
    ASSERT_EQ(call({{"path", "requestRoleApprove"}, {"SID", "502"}, {"uPermissionID", waiting[first]}, {"token", admin}}).body["success"], true);
    for (const Json &q : requestsAt("502", admin)) {
        if (q["UID"] == first.toStdString()) {
            EXPECT_EQ(q["Status"], "1");
        }
    }
}

// A role request is its own school's: one asked at one school was listed, and could be approved,
// in the other school's role requests (decided by the principal, the high school's administrator).
TEST_F(SampleBackendTest, ARoleRequestIsListedAndDecidedAtItsSchoolOnly) {
    ASSERT_EQ(call({{"path", "requestRole"}, {"SID", "501"}, {"UID", "1087"}, {"Role", "2"}, {"token", "sample-session-applicant-1087"}}).body["success"], true);
    const auto requestAt = [this](const char *sid) {
        const Answer list = call({{"path", "requestRoleExisting"}, {"SID", sid}, {"Role", "0"}, {"pageSize", "0"}, {"pageIndex", "0"},
                                  {"token", "sample-session-principal-1001"}});
        for (const Json &q : list.body["data"])
            if (q["UID"] == "1087" && q["RoleID"] == "2")
                return q["uPermissionID"].get<QString>();
        return QString();
    };
    EXPECT_TRUE(requestAt("502").isEmpty());
    const QString id = requestAt("501");
    ASSERT_FALSE(id.isEmpty());
    for (const char *sid : {"502", "501"})
        EXPECT_EQ(call({{"path", "requestRoleApprove"}, {"SID", sid}, {"uPermissionID", id}, {"token", "sample-session-principal-1001"}})
                      .body["success"],
                  QByteArray(sid) == "501")
            << sid;
}

// An approved role request gives the role: the user's school list holds it at that school, and a
// role the user held already keeps the record it leads to. Removed, the granted role is gone again.
// The principal, the high school's administrator, decides them there.
TEST_F(SampleBackendTest, AnApprovedRoleRequestGivesTheRoleAndRemovingItTakesItAway) {
    struct Case {
        const char *uid, *session, *role, *desc, *link; // the role asked for, and the record it is to lead to
        QStringList before, left;                       // the user's roles at the school before, and once removed
    };
    const QPair<QString, QString> principal{"token", "sample-session-principal-1001"};
    const auto rolesAt501 = [this](const char *uid) {
        const Answer mine = schoolListOf(uid);
        for (const ChannelsModel &m : ChannelServices::readChannels(mine.body["data"]).value_or(QList<ChannelsModel>{}))
            if (m.ChannelID == "501")
                return std::optional<ChannelsModel>(m);
        return std::optional<ChannelsModel>();
    };
    for (const Case &c : {Case{"1089", "sample-session-applicant-1089", "5", "Secretary", "", {}, {"0"}},
                          Case{"1002", "sample-session-newteacher-1002", "5", "Secretary", "", {"2"}, {"2"}},
                          Case{"1001", "sample-session-principal-1001", "1", "Administrator", "2001", {"1"}, {"1"}}}) {
        ASSERT_EQ(call({{"path", "requestRole"}, {"SID", "501"}, {"UID", c.uid}, {"Role", c.role}, {"token", c.session}}).body["success"],
                  true);
        QString id;
        const Answer asked = call({{"path", "requestRoleExisting"}, {"SID", "501"}, {"UID", c.uid}, {"Role", c.role}, {"pageSize", "0"},
                                   {"pageIndex", "0"}, principal});
        for (const Json &q : asked.body["data"])
            id = q.value("uPermissionID", Json("")).get<QString>();
        ASSERT_FALSE(id.isEmpty()) << c.uid;
        ASSERT_EQ(call({{"path", "requestRoleApprove"}, {"SID", "501"}, {"uPermissionID", id}, principal}).body["success"], true);
        std::optional<ChannelsModel> primary = rolesAt501(c.uid);
        ASSERT_TRUE(primary.has_value()) << c.uid;
        const QList<ChannelRoleChoice> roles = ChannelRoles::choices(*primary).value_or(QList<ChannelRoleChoice>{});
        const auto given = std::find_if(roles.begin(), roles.end(), [&c](const ChannelRoleChoice &r) { return r.roleId == c.role; });
        ASSERT_NE(given, roles.end()) << c.uid;
        EXPECT_EQ(given->roleDesc, c.desc);
        EXPECT_EQ(roles.size(), c.before.size() + (c.before.contains(c.role) ? 0 : 1)) << c.uid; // the roles held before stay
        ChannelRoles::choose(*primary, *given);
        EXPECT_EQ(primary->linkToUser, c.link) << c.uid;
        if (QByteArray(c.role) != "5")
            continue;
        ASSERT_EQ(call({{"path", "requestRoleDelete"}, {"SID", "501"}, {"uPermissionID", id}, principal}).body["success"], true);
        const std::optional<ChannelsModel> after = rolesAt501(c.uid);
        ASSERT_TRUE(after.has_value());
        const QList<ChannelRoleChoice> left = ChannelRoles::choices(*after).value_or(QList<ChannelRoleChoice>{});
        QStringList ids;
        for (const ChannelRoleChoice &r : left)
            ids << r.roleId;
        EXPECT_EQ(ids, c.left) << c.uid;
    }
}

// A school lists its news newest first, a new article included (the feed keeps a category's order).
TEST_F(SampleBackendTest, NewsComesNewestFirst) {
    for (const char *published : {"2027-01-02", "2027-01-05", "2027-01-03"})
        call({{"path", "addNewsV5"}, {"SID", "501"}, {"title", published}, {"message", "[]"}, {"category", "90"},
              {"expire_date", "2099-01-01"}, {"publishingDate", published}, principalSession});
    const Answer news = call({{"path", "getNewsV5"}, {"SID", "501"}, {"category", "90"}, principalSession});
    ASSERT_TRUE(news.body["data"].is_array()) << news.body.dump();
    QStringList titles;
    for (const Json &a : news.body["data"])
        titles << a["title"].get<QString>();
    EXPECT_EQ(titles, (QStringList{"2027-01-05", "2027-01-03", "2027-01-02"}));
}

// Articles written in a run are numbered apart from the stored ones: deleting each of them again
// leaves every stored article where it was (the eleventh took the id of an archived one, and its
// delete removed that one from the other school's archive).
TEST_F(SampleBackendTest, ArticlesWrittenInARunHaveTheirOwnIds) {
    const auto archiveTitles = [this] {
        QStringList titles;
        const Answer archive = call({{"path", "getNewsArchived"}, {"SID", "502"}, {"category", "11"}, primarySession});
        for (const Json &a : archive.body["data"])
            titles << a["title"].get<QString>();
        return titles;
    };
    const QStringList archived = archiveTitles();
    ASSERT_FALSE(archived.isEmpty());
    for (int i = 0; i < 12; ++i)
        call({{"path", "addNewsV5"}, {"SID", "501"}, {"title", QString::number(i)}, {"message", "[]"}, {"category", "91"},
              {"expire_date", "2099-01-01"}, principalSession});
    const Answer written = call({{"path", "getNewsV5"}, {"SID", "501"}, {"category", "91"}, principalSession});
    ASSERT_EQ(written.body["data"].size(), 12u) << written.body.dump();
    for (const Json &a : written.body["data"])
        EXPECT_EQ(call({{"path", "deleteNews"}, {"SID", "501"}, {"newsID", a["id"].get<QString>()}, principalSession}).body["success"], true);
    EXPECT_EQ(call({{"path", "getNewsV5"}, {"SID", "501"}, {"category", "91"}, principalSession}).body["data"].size(), 0u);
    EXPECT_EQ(archiveTitles(), archived);
}

// An article is changed and deleted at its own school: a request from another school overwrote
// it, moving it to the asking school, or deleted it, by naming its id. The principal teaches at the
// primary school, so she may write news there, but not this article.
TEST_F(SampleBackendTest, AnArticleIsChangedAndDeletedAtItsOwnSchoolOnly) {
    call({{"path", "addNewsV5"}, {"SID", "501"}, {"title", "Sports day"}, {"message", "[]"}, {"category", "93"},
          {"expire_date", "2099-01-01"}, {"status", "Done"}, principalSession});
    const auto articles = [this](const char *sid) {
        return call({{"path", "getNewsV5"}, {"SID", sid}, {"category", "93"}, principalSession}).body["data"];
    };
    const Json before = articles("501");
    ASSERT_EQ(before.size(), 1u) << before.dump();
    const QString id = before[0]["id"].get<QString>();
    const Answer updated = call({{"path", "updateNewsV5"}, {"SID", "502"}, {"id", id}, {"title", "Taken over"}, {"message", "[]"},
                                 {"category", "93"}, {"expire_date", "2099-01-01"}, {"status", "Done"}, principalSession});
    EXPECT_EQ(updated.body["success"], false);
    EXPECT_EQ(updated.body.value("desc", Json()), "Article not found");
    const Answer deleted = call({{"path", "deleteNews"}, {"SID", "502"}, {"newsID", id}, principalSession});
    EXPECT_EQ(deleted.body["success"], false);
    EXPECT_EQ(deleted.body.value("desc", Json()), "This article no longer exists");
    // A request naming no school is no school's staff's.
    expectRefusedCall({{"path", "deleteNews"}, {"SID", ""}, {"newsID", id}}, principalSession.second,
                      "Only the school's administrators and teachers can change its news");
    EXPECT_EQ(articles("501"), before);
    EXPECT_TRUE(articles("502").empty());
    EXPECT_EQ(call({{"path", "deleteNews"}, {"SID", "501"}, {"newsID", id}, principalSession}).body["success"], true);
    EXPECT_TRUE(articles("501").empty());
}

// An article updated without a status (the editor sends the one it had, and one without sends
// none) keeps its status: a published article was turned back into a draft ("Editor").
TEST_F(SampleBackendTest, AnUpdateWithoutAStatusKeepsTheArticlesOwn) {
    call({{"path", "addNewsV5"}, {"SID", "501"}, {"title", "Fete"}, {"message", "[]"}, {"category", "92"},
          {"expire_date", "2099-01-01"}, {"status", "Done"}, principalSession});
    const Json added = call({{"path", "getNewsV5"}, {"SID", "501"}, {"category", "92"}, principalSession}).body["data"];
    ASSERT_EQ(added.size(), 1u) << added.dump();
    const QString id = added[0]["id"].get<QString>();
    for (const char *status : {"", "Editor"}) {
        EXPECT_EQ(call({{"path", "updateNewsV5"}, {"SID", "501"}, {"id", id}, {"title", "Fete"}, {"message", "[]"}, {"category", "92"},
                        {"expire_date", "2099-01-01"}, {"status", status}, principalSession})
                      .body["success"],
                  true);
        const Json stored = call({{"path", "getNewsV5"}, {"SID", "501"}, {"category", "92"}, principalSession}).body["data"];
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0]["status"], *status ? status : "Done") << "sent: '" << status << "'";
    }
}

// A school's news and documents folder are read by its members, and its articles and categories
// are written by its administrators and teachers, in a session: without one, by a parent or a
// learner (writes), or by another school's teacher, nothing is answered or changed.
TEST_F(SampleBackendTest, NewsAndTheDocumentsFolderAreTheSchoolsMembers) {
    using Fields = QList<QPair<QString, QString>>;
    const Fields reads[] = {
        {{"path", "getNewsV5"}, {"SID", "502"}, {"category", ""}},
        {{"path", "getNewsArchived"}, {"SID", "502"}, {"category", ""}},
        {{"path", "getNewsCategory"}, {"SID", "502"}},
    };
    const Fields folder{{"path", "getDriveLink"}, {"SID", "502"}, {"link_type", "school_documents"}};
    const Fields writes[] = {
        {{"path", "addNewsV5"}, {"SID", "502"}, {"title", "Sneaked"}, {"message", "[]"}, {"category", "11"}, {"expire_date", "2099-01-01"}},
        {{"path", "updateNewsV5"}, {"SID", "502"}, {"id", "21"}, {"title", "Sneaked"}, {"message", "[]"}, {"category", "11"},
         {"expire_date", "2099-01-01"}, {"status", "Done"}},
        {{"path", "deleteNews"}, {"SID", "502"}, {"newsID", "21"}},
        {{"path", "addNewsCategory"}, {"SID", "502"}, {"category_name", "Sneaked"}},
        {{"path", "updateNewsCategory"}, {"SID", "502"}, {"category_id", "12"}, {"category_name", "Sneaked"}},
        {{"path", "deleteNewsCategory"}, {"SID", "502"}, {"category_id", "12"}},
    };
    const char *membersOnly = "Only the school's members can read its news";
    const char *staffOnly = "Only the school's administrators and teachers can change its news";
    const struct {
        const char *who;
        QString token;
        const char *readRefusal; // none: the read is answered
        const char *folderRefusal;
        const char *writeRefusal;
    } cases[] = {
        {"no session", "", "Please sign in again", "Please sign in again", "Please sign in again"},
        {"another school's teacher", sessionOf("1002"), membersOnly, "Only the school's members can open its documents", staffOnly},
        {"a parent", sessionOf("1003"), nullptr, nullptr, staffOnly},
        {"a learner", sessionOf("1004"), nullptr, nullptr, staffOnly},
        {"the bus driver", "sample-session-driver-1005", nullptr, nullptr, staffOnly},
    };
    const auto news = [this, &reads] {
        Json out = Json::array();
        for (const Fields &read : reads) {
            Fields fields = read;
            fields << primarySession;
            out.push_back(call(fields).body.value("data", Json()));
        }
        return out;
    };
    const Json before = news();
    ASSERT_FALSE(before[0].empty());
    ASSERT_FALSE(before[2].empty());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.who);
        for (const Fields &read : reads) {
            SCOPED_TRACE(read[0].second.toStdString());
            if (c.readRefusal) {
                expectRefusedCall(read, c.token, c.readRefusal);
            } else {
                Fields fields = read;
                fields << qMakePair(QStringLiteral("token"), c.token);
                EXPECT_EQ(call(fields).body.value("success", Json()), true);
            }
        }
        if (c.folderRefusal) {
            expectRefusedCall(folder, c.token, c.folderRefusal);
        } else {
            Fields fields = folder;
            fields << qMakePair(QStringLiteral("token"), c.token);
            const Json link = call(fields).body;
            ASSERT_EQ(link.value("success", Json()), true) << link.dump();
            EXPECT_EQ(fetch(QUrl(QString::fromStdString(link["data"]["drive_url"].get<std::string>()))).first, 200);
        }
        for (const Fields &write : writes) {
            SCOPED_TRACE(write[0].second.toStdString());
            expectRefusedCall(write, c.token, c.writeRefusal);
        }
    }
    EXPECT_EQ(news(), before);
    // The school's teacher writes its news.
    Fields added = writes[0];
    added << qMakePair(QStringLiteral("token"), sessionOf("1001"));
    EXPECT_EQ(call(added).body.value("success", Json()), true);
    EXPECT_NE(news(), before);
    // The parent's home bundle, with the school's news, is not handed to a user who does not belong to it.
    expectRefusedCall({{"path", "getParentDashboard"}, {"SID", "502"}}, sessionOf("1002"), "Only the school's members can read its home page");
}

// The data-protection consents are each user's own: a parent switching one on switched it for
// everyone at the school, the principal included.
TEST_F(SampleBackendTest, DataProtectionConsentsAreEachUsersOwn) {
    const auto given = [this](const char *token, const char *sid) {
        QList<QPair<QString, QString>> fields{{"path", "fees_getDataConsentStatus"}, {"SID", sid}, {"school_id", sid}};
        if (*token)
            fields << qMakePair(QStringLiteral("token"), QString::fromLatin1(token));
        const Answer a = call(fields);
        std::optional<bool> marketing;
        if (a.body.value("success", false) != true)
            return marketing;
        for (const Json &c : a.body["data"]["consents"])
            if (c["type"] == "marketing")
                marketing = c["consent_given"] == true;
        return marketing;
    };
    const char *parent = "sample-session-parent-1003", *principal = "sample-session-principal-1001";
    ASSERT_EQ(given(parent, "502"), std::optional<bool>(false));
    const Answer changed = call({{"path", "fees_updateDataConsent"}, {"SID", "502"}, {"school_id", "502"}, {"token", parent},
                                 {"consent_type", "marketing"}, {"consent_given", "1"}, {"consent_method", "app"}});
    ASSERT_EQ(changed.body["success"], true) << changed.body.dump();
    EXPECT_EQ(given(parent, "502"), std::optional<bool>(true));
    EXPECT_EQ(given(principal, "502"), std::optional<bool>(false)) << "another user";
    EXPECT_EQ(given(parent, "501"), std::optional<bool>(false)) << "another school";
    EXPECT_EQ(given("", "502"), std::nullopt) << "no session";
    EXPECT_EQ(call({{"path", "fees_updateDataConsent"}, {"SID", "502"}, {"school_id", "502"}, {"consent_type", "marketing"},
                    {"consent_given", "1"}, {"consent_method", "app"}})
                  .body["success"],
              false);
}

// An archived article edited (opened from Show Archived) stays in the archive: updated, it lost
// its archived mark and came back into every reader's current news.
TEST_F(SampleBackendTest, AnArchivedArticleUpdatedStaysArchived) {
    using Fields = QList<QPair<QString, QString>>;
    const auto titlesOf = [this](const Fields &request) {
        QStringList titles;
        const Answer answer = call(request);
        for (const Json &a : answer.body["data"])
            titles << a["title"].get<QString>();
        return titles;
    };
    const Fields archive{{"path", "getNewsArchived"}, {"SID", "501"}, {"category", "1"}, principalSession};
    const Fields current{{"path", "getNewsV5"}, {"SID", "501"}, {"category", "1"}, principalSession};
    ASSERT_TRUE(titlesOf(archive).contains("Last year's prize giving"));
    EXPECT_EQ(call({{"path", "updateNewsV5"}, {"SID", "501"}, {"id", "90"}, {"title", "Prize giving photos"}, {"message", "[]"},
                    {"category", "1"}, {"expire_date", ""}, {"publishingDate", ""}, {"status", "Done"}, principalSession})
                  .body["success"],
              true);
    EXPECT_TRUE(titlesOf(archive).contains("Prize giving photos"));
    EXPECT_FALSE(titlesOf(current).contains("Prize giving photos"));
}

// The news and its archive are the asking school's: the archive listed every school's archived
// articles, and a read naming no school every school's news.
TEST_F(SampleBackendTest, ArchivedNewsIsTheAskingSchoolsOnly) {
    const auto schoolsOf = [this](const QList<QPair<QString, QString>> &fields) {
        std::set<std::string> schools;
        const Answer a = call(fields);
        EXPECT_TRUE(a.body["data"].is_array()) << a.body.dump();
        for (const Json &article : a.body["data"])
            schools.insert(article["SID"].is_string() ? article["SID"].get<std::string>() : article["SID"].dump());
        return schools;
    };
    EXPECT_EQ(schoolsOf({{"path", "getNewsArchived"}, {"SID", "501"}, {"category", ""}, principalSession}), std::set<std::string>{"501"});
    EXPECT_EQ(schoolsOf({{"path", "getNewsArchived"}, {"SID", "502"}, {"category", ""}, primarySession}), std::set<std::string>{"502"});
}

// A read naming no school answers none of its records, as the school's gateway refuses it: it
// answered with every school's news, chat rooms, reports and held messages.
TEST_F(SampleBackendTest, AReadNamingNoSchoolHasNoSchoolsRecords) {
    const std::tuple<QList<QPair<QString, QString>>, const char *> cases[] = {
        {{{"path", "getNewsV5"}, {"category", ""}, principalSession}, "data"},
        {{{"path", "getNewsArchived"}, {"category", ""}, principalSession}, "data"},
        {{{"path", "chat_getRooms"}, {"user_id", "1001"}}, "rooms"},
        {{{"path", "chat_getReports"}, {"status", "all"}, principalSession}, "reports"},
        {{{"path", "chat_getPendingMessages"}, {"moderator_id", "1001"}}, "pending_messages"},
    };
    for (const auto &[fields, list] : cases) {
        const Answer a = chat(fields);
        EXPECT_TRUE(a.body.value(list, Json::array()).empty()) << fields[0].second.toStdString() << ": " << a.body.dump();
        // The same read at a school has its records.
        QList<QPair<QString, QString>> atSchool = fields;
        atSchool << qMakePair(QStringLiteral("SID"), QStringLiteral("501"));
        EXPECT_FALSE(chat(atSchool).body.value(list, Json::array()).empty()) << fields[0].second.toStdString() << " at 501";
    }
}

// A file uploaded under a name its folder holds for other bytes (a second "scan.pdf", or a name of
// the sample's own pictures) is kept under a name of its own, and the first file stays as it was:
// stored over it, another note's or article's attachment showed the new bytes.
TEST_F(SampleBackendTest, AnUploadNeverReplacesAnotherFile) {
    const auto upload = [this](const QString &sid, const QString &name, const QByteArray &bytes) {
        return SampleBackendTest::upload(sid, "News", name, bytes);
    };
    const auto served = [this](const QString &sid, const QString &name) { return fetch(QUrl(origin + "/media/" + sid + "/News/" + name)).second; };
    EXPECT_EQ(upload("9904", "scan.pdf", "first"), "scan.pdf");
    const QString second = upload("9904", "scan.pdf", "second");
    EXPECT_NE(second, "scan.pdf");
    EXPECT_TRUE(second.endsWith(".pdf")) << second.toStdString();
    EXPECT_EQ(served("9904", "scan.pdf"), "first");
    EXPECT_EQ(served("9904", second), "second");
    // The same bytes sent again (a repeated send) keep their name.
    EXPECT_EQ(upload("9904", "scan.pdf", "first"), "scan.pdf");
    // The sample's own picture of an article stays.
    const QByteArray picture = served("501", "sports_day.png");
    ASSERT_FALSE(picture.isEmpty());
    EXPECT_NE(upload("501", "sports_day.png", "a teacher's photo"), "sports_day.png");
    EXPECT_EQ(served("501", "sports_day.png"), picture);
}

// A file is sent in a session only: without one, or with one the backend does not know, nothing
// is kept.
TEST_F(SampleBackendTest, AFileIsSentInASessionOnly) {
    for (const QString &token : {QString(), QStringLiteral("sample-session-nobody")}) {
        const Json body = sendFile("501", "News", "sneaked.pdf", "sneaked", token).body;
        EXPECT_EQ(body.value("success", Json()), false) << body.dump();
        EXPECT_EQ(body.value("desc", Json()), "Please sign in again");
    }
    EXPECT_EQ(fetch(QUrl(origin + "/media/501/News/sneaked.pdf")).first, 404);
}

// A new school's own logo goes up with school id "0" and is shown from "/media/logos/<stored
// name>": under make run that address is served, whatever the name holds once encoded.
TEST_F(SampleBackendTest, AnUploadedSchoolLogoIsServedAtItsLogoAddress) {
    const QString stored = upload("0", "logos", "crest #1.png", "crest bytes");
    ASSERT_EQ(stored, "crest #1.png");
    EXPECT_EQ(fetch(QUrl(origin + "/media/logos/" + URLS::encodeSegment(stored))), std::make_pair(200, QByteArray("crest bytes")));
    EXPECT_EQ(fetch(QUrl(origin + "/media/logos/unknown.png")).first, 404);
}

// An article or note written by the app comes back as its readers expect it stored: quotes and
// backslashes survive the round trip (the text came back empty, with a tab for "\t", or with a
// line break for a typed backslash before an "n").
TEST_F(SampleBackendTest, RichTextComesBackAsWritten) {
    const QString cases[] = {
        QStringLiteral("He said \"hi\" in C:\\temp\\data, it's fine"),
        QStringLiteral("Files in C:\\new\\notes\nand \\\"quoted\\\" & \\\\n"),
    };
    int category = 77;
    for (const QString &words : cases) {
        const QString cat = QString::number(category++);
        const QString message = NewsRichText::convertToSimpleRichTextFormat(words);
        call({{"path", "addNewsV5"}, {"SID", "501"}, {"title", "Quotes"}, {"message", message}, {"category", cat}, {"expire_date", "2099-01-01"},
              principalSession});
        const Answer news = call({{"path", "getNewsV5"}, {"SID", "501"}, {"category", cat}, principalSession});
        ASSERT_TRUE(news.body["data"].is_array()) << news.body.dump();
        ASSERT_EQ(news.body["data"].size(), 1u) << news.body.dump();
        const QString stored = QString::fromStdString(news.body["data"][0]["message"].get<std::string>());
        EXPECT_EQ(NewsRichText::extractContentFromMessage(stored), words);
        // The feed reads the same text.
        QString shown;
        for (const Json &op : NewsRichText::convertToAutoLinkifiedJson(stored))
            shown += op["insert"].get<QString>();
        EXPECT_EQ(shown.trimmed(), words) << stored.toStdString();
    }
}

TEST_F(SampleBackendTest, ChatRoomsMessagesAndAttachmentsForTheRun) {
    const Answer rooms = chat({{"path", "chat_getRooms"}, {"user_id", "1001"}, {"school_id", "501"}});
    ASSERT_TRUE(rooms.body["rooms"].is_array());
    ASSERT_GE(rooms.body["rooms"].size(), 3u);
    EXPECT_EQ(rooms.body["rooms"][0]["room_type"], "class");
    EXPECT_TRUE(rooms.body["rooms"][0]["last_message"].is_object());
    // A parent is in the class chats of their children only, and moderates neither.
    const Answer parents = chat({{"path", "chat_getRooms"}, {"user_id", "1003"}, {"school_id", "502"}});
    // (Other tests may open private chats of the parent's.)
    Json classChats = Json::array();
    for (const Json &room : parents.body["rooms"]) {
        EXPECT_FALSE(room.contains("members"));
        if (room["room_type"] == "class")
            classChats.push_back(room);
    }
    ASSERT_EQ(classChats.size(), 2u) << parents.body.dump();
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(classChats[i]["room_name"], i == 0 ? "Grade 4A Class Chat" : "Grade 5A Class Chat");
        EXPECT_EQ(classChats[i]["is_moderator"], false);
    }

    const Answer first = chat({{"path", "chat_getMessages"}, {"room_id", "12"}, {"user_id", "1001"}, {"limit", "50"}});
    ASSERT_FALSE(first.body["messages"].empty());
    const qint64 newest = first.body["messages"][0]["message_id"].get<qint64>();
    // The stored conversations are moved to the present, onto school days, so the class chat's
    // newest message is of the last school day up to today or the one before it, or, as it asks
    // about the week's Friday, the last before them whose Friday the schools are open.
    const QDateTime newestAt = QDateTime::fromString(QString::fromStdString(first.body["messages"][0]["created_at"].get<std::string>()),
                                                     QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    ASSERT_TRUE(newestAt.isValid());
    EXPECT_LE(newestAt, QDateTime::currentDateTime());
    QDate lastOpen = QDate::currentDate();
    while (!schoolsOpenOn(lastOpen))
        lastOpen = lastOpen.addDays(-1);
    QDate openBefore = lastOpen.addDays(-1);
    while (!schoolsOpenOn(openBefore))
        openBefore = openBefore.addDays(-1);
    const auto beforeASchoolFriday = [](QDate day) {
        while (day.dayOfWeek() == 5 || !schoolsOpenOn(day) || !schoolsOpenOn(day.addDays(5 - day.dayOfWeek())))
            day = day.addDays(-1);
        return day;
    };
    EXPECT_TRUE(newestAt.date() == beforeASchoolFriday(lastOpen) || newestAt.date() == beforeASchoolFriday(openBefore))
        << newestAt.toString().toStdString();
    const Answer older = chat({{"path", "chat_getMessages"}, {"room_id", "12"}, {"user_id", "1001"},
                               {"before_message_id", QString::number(newest)}, {"limit", "2"}});
    EXPECT_EQ(older.body["messages"].size(), 2u);
    EXPECT_LT(older.body["messages"][0]["message_id"].get<qint64>(), newest);

    const Answer upload = chat({{"path", "chat_uploadAttachment"}, {"room_id", "12"}, {"file_data", "aGVsbG8="},
                                {"file_name", "../../notes.pdf"}, {"file_size", "5"}, {"file_extension", "pdf"},
                                {"token", "sample-session-principal-1001"}});
    const std::string url = upload.body["data"]["file_url"].get<std::string>();
    EXPECT_EQ(url.find(".."), std::string::npos);
    const Answer sent = chat({{"path", "chat_sendMessage"}, {"room_id", "12"}, {"sender_id", "1001"}, {"sender_type", "admin"},
                              {"message_text", "See the notes"}, {"attachment_data", QString::fromStdString(url)}});
    EXPECT_EQ(sent.body["success"], true);
    const Answer since = chat({{"path", "chat_getMessages"}, {"room_id", "12"}, {"user_id", "1001"},
                               {"since_message_id", QString::number(newest)}});
    ASSERT_EQ(since.body["messages"].size(), 1u);
    EXPECT_EQ(since.body["messages"][0]["attachment_url"], url);
    QNetworkReply *file = nam.get(QNetworkRequest(QUrl(origin + "/api/uploads/" + QString::fromStdString(url))));
    ASSERT_TRUE(testutil::waitUntil([&] { return file->isFinished(); }));
    EXPECT_EQ(file->readAll(), "hello");
    file->deleteLater();

    const Answer reports = chat({{"path", "chat_getReports"}, principalSession, {"school_id", "501"}, {"status", "pending"}});
    ASSERT_FALSE(reports.body["reports"].empty());
    const QString id = QString::number(reports.body["reports"][0]["report_id"].get<int>());
    const Answer resolved = chat({{"path", "chat_resolveReport"}, {"report_id", id}, {"admin_id", "1001"}, {"action", "dismiss"},
                                   {"resolution_notes", "ok"}});
    EXPECT_EQ(resolved.body["data"]["success"], true);
}

// A message of an account that had not written in the room before is shown to the others under
// its sender's name (it read "You", as if the reader had sent it).
TEST_F(SampleBackendTest, AChatMessageIsShownUnderItsSendersName) {
    const Answer sent = chat({{"path", "chat_sendMessage"}, {"room_id", "21"}, {"sender_id", "1002"}, {"sender_type", "teacher"},
                              {"message_text", "Staff meeting moved to 14:00"}});
    ASSERT_EQ(sent.body["success"], true) << sent.body.dump();
    const Answer read = chat({{"path", "chat_getMessages"}, {"room_id", "21"}, {"user_id", "1001"}, {"limit", "50"}});
    ASSERT_FALSE(read.body["messages"].empty()) << read.body.dump();
    EXPECT_EQ(read.body["messages"][0]["message_text"], "Staff meeting moved to 14:00");
    EXPECT_EQ(read.body["messages"][0]["sender_name"], "Sipho Dlamini");
    const Answer rooms = chat({{"path", "chat_getRooms"}, {"user_id", "1001"}, {"school_id", "501"}});
    for (const Json &r : rooms.body["rooms"]) {
        if (r["room_id"] == 21) {
            EXPECT_EQ(r["last_message"]["sender_name"], "Sipho Dlamini");
        }
    }
}

// A school's chat rooms and moderation queue are its own: at the primary school the principal saw
// the high school's staff room, private chats and held messages, and the parent its class chat.
TEST_F(SampleBackendTest, ChatRoomsAndHeldMessagesAreThoseOfTheSchoolAskedFor) {
    const std::tuple<const char *, const char *, std::set<int>> cases[] = {
        {"1001", "501", {12, 21, 31, 41}},
        {"1001", "502", {9603}},
        {"1003", "502", {9601, 9602}},
        {"1004", "502", {9601}},
    };
    for (const auto &[user, school, seeded] : cases) {
        const Answer rooms = chat({{"path", "chat_getRooms"}, {"user_id", user}, {"school_id", school}});
        ASSERT_TRUE(rooms.body["rooms"].is_array()) << rooms.body.dump();
        std::set<int> listed;
        for (const Json &room : rooms.body["rooms"]) {
            EXPECT_EQ(room["school_id"].dump(), school) << user << " at " << school << ": " << room["room_name"];
            listed.insert(room["room_id"].get<int>());
        }
        for (const int id : seeded)
            EXPECT_TRUE(listed.count(id)) << user << " at " << school << " misses room " << id;
    }
    // The held messages are the moderator's rooms' at the school asked for.
    const auto queue = [this](const char *moderator, const char *school) {
        std::set<int> rooms;
        const Answer held = chat({{"path", "chat_getPendingMessages"}, {"moderator_id", moderator}, {"school_id", school}});
        for (const char *list : {"pending_messages", "room_stats"})
            for (const Json &h : held.body[list])
                rooms.insert(h["room_id"].get<int>());
        return rooms;
    };
    EXPECT_TRUE(queue("1001", "501").count(12));
    EXPECT_EQ(queue("1001", "502"), std::set<int>());
    EXPECT_EQ(queue("1002", "501"), std::set<int>()) << "a teacher who moderates no room";
}

// A room is read and posted in by its members only: a parent read and wrote in the staff room,
// and a room the school has not got read as an empty conversation.
TEST_F(SampleBackendTest, AChatRoomIsReadAndPostedInByItsMembersOnly) {
    const auto staffRoomSays = [this](const char *words) {
        const Answer read = chat({{"path", "chat_getMessages"}, {"room_id", "21"}, {"user_id", "1001"}, {"limit", "50"}});
        for (const Json &m : read.body["messages"])
            if (m["message_text"] == words)
                return true;
        return false;
    };
    const std::tuple<const char *, const char *, const char *> refusedCases[] = {
        {"chat_getMessages", "21", "1003"},   // a parent in the staff room
        {"chat_getMessages", "9601", "1001"}, // another school's class chat
        {"chat_getMessages", "99999", "1001"}, // no such room
        {"chat_getMessages", "9604", "1003"}, // messages kept for a room the school has not got
        {"chat_sendMessage", "21", "1003"},
        {"chat_sendMessage", "99999", "1001"},
        {"chat_submitPendingMessage", "21", "1003"},
    };
    for (const auto &[action, room, user] : refusedCases) {
        const Answer a = call({{"path", action}, {"room_id", room}, {"user_id", user}, {"sender_id", user}, {"sender_type", "parent"},
                               {"sender_name", "Lerato Steyn"}, {"sender_role", "parent"}, {"message_text", "Not my room"},
                               {"school_id", "501"}, {"limit", "50"}});
        EXPECT_EQ(a.body["success"], false) << action << " room " << room << " as " << user << ": " << a.body.dump();
        EXPECT_FALSE(a.body.contains("messages")) << action << " room " << room << " as " << user;
    }
    EXPECT_FALSE(staffRoomSays("Not my room"));
    const Answer held = chat({{"path", "chat_getPendingMessages"}, {"teacher_id", "1001"}, {"room_id", "21"}, {"school_id", "501"}});
    for (const Json &h : held.body["pending_messages"])
        EXPECT_NE(h["message_text"], "Not my room");
    // Its members read it.
    const Answer member = chat({{"path", "chat_getMessages"}, {"room_id", "21"}, {"user_id", "1002"}, {"limit", "50"}});
    EXPECT_EQ(member.body["success"], true) << member.body.dump();
    EXPECT_FALSE(member.body["messages"].empty());
}

// A message the sample accounts wrote comes back under their own user id, which is how a conversation
// tells their own messages (on the right, as "You") from others': the primary school teacher's
// class chat answered hers under her staff number, so she read them as someone else's.
TEST_F(SampleBackendTest, ChatMessagesOfAnAccountAreSentUnderItsUserId) {
    const std::tuple<const char *, const char *, const char *> accounts[] = {
        {"1001", "Thandi Mokoena", "501"}, {"1001", "Thandi Mokoena", "502"}, {"1003", "Lerato Steyn", "502"}, {"1004", "Zoe Steyn", "502"}};
    int own = 0;
    for (const auto &[user, name, school] : accounts) {
        const Answer rooms = chat({{"path", "chat_getRooms"}, {"user_id", user}, {"school_id", school}});
        for (const Json &room : rooms.body["rooms"]) {
            const QString roomId = QString::number(room["room_id"].get<int>());
            const Answer read = chat({{"path", "chat_getMessages"}, {"room_id", roomId}, {"user_id", user}, {"limit", "50"}});
            for (const Json &m : read.body["messages"]) {
                if (m["sender_name"].get<std::string>() != name)
                    continue;
                ++own;
                EXPECT_EQ(m["sender_id"].dump(), user) << name << " in " << room["room_name"] << ": " << m["message_text"];
            }
        }
    }
    EXPECT_GE(own, 5);
}

// A held message's and a report's age agree with their dates: the stored conversations are moved
// to today, and a message held at 08:40 today read "12 mins ago" all day.
TEST_F(SampleBackendTest, HeldMessagesAndReportsSayTheirAgeFromTheirDates) {
    const auto ago = [](const Json &record, const QDateTime &at) {
        const QDateTime t = QDateTime::fromString(QString::fromStdString(record["created_at"].get<std::string>()), "yyyy-MM-dd HH:mm:ss");
        const qint64 m = std::max<qint64>(0, t.secsTo(at) / 60);
        const auto n = [](qint64 v, const char *unit) { return QString("%1 %2%3 ago").arg(v).arg(unit).arg(v == 1 ? "" : "s"); };
        return m < 1 ? QString("Just now") : m < 60 ? n(m, "min") : m < 1440 ? n(m / 60, "hour") : n(m / 1440, "day");
    };
    const QDateTime asked = QDateTime::currentDateTime();
    const Answer held = chat({{"path", "chat_getPendingMessages"}, {"teacher_id", "1001"}, {"room_id", "12"}, {"school_id", "501"}});
    const Answer reports = chat({{"path", "chat_getReports"}, principalSession, {"school_id", "501"}, {"status", "all"}});
    const QDateTime answered = QDateTime::currentDateTime();
    ASSERT_FALSE(held.body["pending_messages"].empty()) << held.body.dump();
    ASSERT_FALSE(reports.body["reports"].empty()) << reports.body.dump();
    for (const Json *list : {&held.body["pending_messages"], &reports.body["reports"]})
        for (const Json &r : *list) {
            const QString said = QString::fromStdString(r.value("time_ago", std::string()));
            EXPECT_TRUE(said == ago(r, asked) || said == ago(r, answered))
                << r["created_at"] << " said " << said.toStdString() << ", not " << ago(r, asked).toStdString();
        }
}

// The principal's queue at the high school holds messages of two rooms, so its room filter has a
// choice to make: two in the Grade 8A class chat and a parent's question in the Grade 8 parents' room.
TEST_F(SampleBackendTest, ThePrincipalsQueueHoldsMessagesOfTwoRooms) {
    const Answer held = chat({{"path", "chat_getPendingMessages"}, {"moderator_id", "1001"}, {"school_id", "501"}});
    std::map<int, int> counts;
    for (const Json &s : held.body["room_stats"])
        counts[s["room_id"].get<int>()] = s["pending_count"].get<int>();
    EXPECT_EQ(counts, (std::map<int, int>{{12, 2}, {41, 1}})) << held.body.dump();
    const Answer room = chat({{"path", "chat_getPendingMessages"}, {"teacher_id", "1001"}, {"room_id", "41"}, {"school_id", "501"}});
    ASSERT_EQ(room.body["pending_messages"].size(), 1u) << room.body.dump();
    EXPECT_EQ(room.body["pending_messages"][0]["sender_name"], "Fatima Cassim");
}

// A held picture in the moderator's queue is named, typed and addressed as it is stored (every
// one was called "photo.jpg"), and its address serves the picture.
TEST_F(SampleBackendTest, AHeldPictureInTheQueueIsTheStoredOne) {
    const Answer held = chat({{"path", "chat_getPendingMessages"}, {"moderator_id", "1001"}, {"school_id", "501"}});
    const Json *picture = nullptr;
    for (const Json &h : held.body["pending_messages"])
        if (h["message_id"] == 502)
            picture = &h;
    ASSERT_TRUE(picture) << held.body.dump();
    EXPECT_EQ((*picture)["has_attachment"], true);
    EXPECT_EQ((*picture)["attachment_name"], "book.jpg");
    EXPECT_EQ((*picture)["attachment_type"], "image");
    ASSERT_EQ((*picture)["attachment_url"], "chat/12/book.jpg");
    QNetworkReply *file = nam.get(QNetworkRequest(QUrl(origin + "/api/uploads/chat/12/book.jpg")));
    ASSERT_TRUE(testutil::waitUntil([&] { return file->isFinished(); }));
    EXPECT_FALSE(QImage::fromData(file->readAll()).isNull());
    file->deleteLater();
}

// A held message is decided only by a moderator of its room at the room's school: a decision sent
// under another school, or by a user who moderates none of it, was taken.
TEST_F(SampleBackendTest, AHeldMessageIsDecidedOnlyByItsRoomsModeratorAtItsSchool) {
    const QString id = holdInTheClassChat("Is Friday a half day?");
    const auto waiting = [&] { return waitsInTheClassChat(id); };
    const QList<QPair<QString, QString>> refusedAs[] = {
        {{"message_id", id}, {"moderator_id", "1001"}, {"SID", "502"}},
        {{"message_id", id}, {"moderator_id", "1002"}, {"SID", "501"}},
        {{"pending_id", id}, {"teacher_id", "1201"}, {"school_id", "501"}},
        {{"pending_id", id}, {"teacher_id", "1001"}, {"school_id", "502"}},
    };
    for (const auto &fields : refusedAs) {
        QList<QPair<QString, QString>> f{{"path", "chat_moderateMessage"}, {"action", "approve"}};
        f += fields;
        EXPECT_EQ(chat(f).body["success"], false) << fields[1].first.toStdString() << "=" << fields[1].second.toStdString() << " at "
                                                  << fields[2].second.toStdString();
        EXPECT_TRUE(waiting());
    }
    EXPECT_EQ(chat({{"path", "chat_moderateMessage"}, {"action", "approve"}, {"message_id", id}, {"moderator_id", "1001"}, {"SID", "501"}})
                  .body["success"],
              true);
    EXPECT_FALSE(waiting());
}

// A moderator's private reply to a held message is a room of the two of them (every account saw
// it, and as its moderator).
TEST_F(SampleBackendTest, APrivateReplyIsARoomOfItsTwoPeopleOnly) {
    const Answer made = chat({{"path", "chat_createPrivateChat"}, {"pending_id", "501"}, {"teacher_id", "1001"},
                              {"teacher_name", "Thandi Mokoena"}, {"parent_room_id", "12"}, {"other_user_id", "1308"},
                              {"other_user_name", "Sarah Adams"}, {"other_user_role", "parent"}, {"school_id", "501"}});
    ASSERT_EQ(made.body["success"], true) << made.body.dump();
    const Json id = made.body["room_id"];
    const auto listed = [&](const char *user) -> std::optional<Json> {
        const Answer rooms = chat({{"path", "chat_getRooms"}, {"user_id", user}, {"school_id", "501"}});
        for (const Json &r : rooms.body.value("rooms", Json::array())) // none when refused (another school's)
            if (r["room_id"] == id)
                return r;
        return std::nullopt;
    };
    for (const char *own : {"1001", "1308"}) {
        const auto room = listed(own);
        ASSERT_TRUE(room) << own;
        EXPECT_NE(room->value("is_moderator", Json()), Json(true)) << own;
        EXPECT_EQ(room->value("school_id", Json()), 501) << own;
    }
    for (const char *other : {"1002", "1003", "1004"})
        EXPECT_FALSE(listed(other)) << other;
}

// A held message answered privately is its room's moderator's to take: anyone signed in, or the
// moderator under another school, cleared it from the queue by opening a private chat for it.
TEST_F(SampleBackendTest, AHeldMessageIsAnsweredPrivatelyOnlyByItsRoomsModerator) {
    const QString id = holdInTheClassChat("Can we talk?");
    const auto waiting = [&] { return waitsInTheClassChat(id); };
    const auto reply = [&](const char *teacher, const char *school) {
        return chat({{"path", "chat_createPrivateChat"}, {"pending_id", id}, {"teacher_id", teacher}, {"teacher_name", "Staff"},
                     {"parent_room_id", "12"}, {"other_user_id", "1308"}, {"other_user_name", "Sarah Adams"},
                     {"other_user_role", "parent"}, {"school_id", school}})
            .body;
    };
    for (const auto &[teacher, school] : {std::pair("1002", "501"), std::pair("1003", "501"), std::pair("1001", "502")}) {
        EXPECT_EQ(reply(teacher, school)["success"], false) << teacher << " at " << school;
        EXPECT_TRUE(waiting()) << teacher << " at " << school;
    }
    EXPECT_EQ(reply("1001", "501")["success"], true);
    EXPECT_FALSE(waiting());
}

// A held message reported by its room's moderator blocks its sender there: the conversation says
// so (with why and since when), the sender's messages are refused, and the report is the room's and
// its school's; resolved with "unblock", the sender may post again.
TEST_F(SampleBackendTest, AReportedSenderIsBlockedInTheRoomUntilUnblocked) {
    const Answer held = chat({{"path", "chat_submitPendingMessage"}, {"room_id", "41"}, {"sender_id", "1309"},
                              {"sender_name", "Ann Brink"}, {"sender_role", "parent"}, {"message_text", "Buy my raffle tickets!"},
                              {"school_id", "501"}});
    ASSERT_EQ(held.body["data"]["success"], true) << held.body.dump();
    const QString pending = QString::number(held.body["data"]["pending_id"].get<qint64>());
    const Answer reported = chat({{"path", "chat_moderateMessage"}, {"pending_id", pending}, {"action", "report"},
                                  {"teacher_id", "1001"}, {"teacher_name", "Thandi Mokoena"}, {"report_reason", "Advertising"},
                                  {"school_id", "501"}});
    ASSERT_EQ(reported.body["success"], true) << reported.body.dump();
    const auto blocked = [&] {
        return chat({{"path", "chat_checkIfBlocked"}, {"user_id", "1309"}, {"room_id", "41"}, {"school_id", "501"}}).body;
    };
    const Json block = blocked();
    ASSERT_EQ(block["is_blocked"], true) << block.dump();
    const BlockDetailsModel details = BlockDetailsModel::fromJson(block["block_details"]);
    EXPECT_EQ(details.blockedReason, "Advertising");
    EXPECT_EQ(details.blockedUserName, "Ann Brink");
    EXPECT_EQ(chat({{"path", "chat_checkIfBlocked"}, {"user_id", "1309"}, {"room_id", "12"}, {"school_id", "501"}}).body["is_blocked"],
              false) << "another room";
    // Another user's block (who blocked them, and why) is not answered to a session asking for it.
    for (const char *token : {"sample-session-principal-1001", "sample-session-parent-1003", "", "sample-session-guess"}) {
        const Json other = call({{"path", "chat_checkIfBlocked"}, {"user_id", "1309"}, {"room_id", "41"}, {"school_id", "501"},
                                 {"token", token}})
                               .body;
        EXPECT_NE(other.value("is_blocked", Json()), Json(true)) << token << ": " << other.dump();
        EXPECT_FALSE(other.contains("block_details")) << token;
    }
    for (const char *action : {"chat_sendMessage", "chat_submitPendingMessage"})
        EXPECT_EQ(call({{"path", action}, {"room_id", "41"}, {"sender_id", "1309"}, {"sender_type", "parent"},
                        {"message_text", "Again"}, {"school_id", "501"}})
                      .body["success"],
                  false)
            << action;

    std::optional<Json> report;
    const Answer pendingReports = chat({{"path", "chat_getReports"}, principalSession, {"school_id", "501"}, {"status", "pending"}});
    for (const Json &r : pendingReports.body["reports"])
        if (r["reported_user_id"] == 1309)
            report = r;
    ASSERT_TRUE(report) << pendingReports.body.dump();
    EXPECT_EQ((*report)["room_name"], "Grade 8 Parents");
    EXPECT_EQ((*report)["school_id"], 501);
    EXPECT_TRUE(chat({{"path", "chat_getReports"}, principalSession, {"school_id", "502"}, {"status", "all"}}).body["reports"].empty())
        << "another school's reports";
    const Answer resolved = chat({{"path", "chat_resolveReport"}, {"report_id", QString::number((*report)["report_id"].get<qint64>())},
                                  {"admin_id", "1001"}, {"action", "resolve"}, {"resolution_notes", "Spoke to her"},
                                  {"unblock_user", "true"}, {"school_id", "501"}});
    EXPECT_EQ(resolved.body["data"]["success"], true);
    EXPECT_EQ(blocked()["is_blocked"], false);

    // A message reported from the conversation is filed the same way, under its room and sender.
    const Answer page = chat({{"path", "chat_getMessages"}, {"room_id", "21"}, {"user_id", "1001"}, {"limit", "50"}});
    ASSERT_FALSE(page.body["messages"].empty());
    const Json message = page.body["messages"][0];
    const Answer filed = chat({{"path", "chat_reportMessage"}, {"message_id", QString::number(message["message_id"].get<qint64>())},
                               {"reported_by", "1001"}, {"report_reason", "inappropriate"}});
    ASSERT_EQ(filed.body["success"], true) << filed.body.dump();
    const Answer listed = chat({{"path", "chat_getReports"}, principalSession, {"school_id", "501"}, {"status", "pending"}});
    bool found = false;
    for (const Json &r : listed.body["reports"])
        found = found || (r["report_id"] == filed.body["report_id"] && r["room_name"] == "Staff Room" &&
                          r["reported_user_id"] == message["sender_id"] && r["reported_by_name"] == "Thandi Mokoena");
    EXPECT_TRUE(found) << listed.body.dump();
}

// A parent's chat with a class teacher: asked for twice it is one room, named after the teacher
// (a new room "Teacher ↔ You" each time showed as "You", twice, and to every account).
TEST_F(SampleBackendTest, AChatWithTheTeacherIsOneRoomNamedAfterThem) {
    const QList<QPair<QString, QString>> ask{{"path", "chat_createDirectChat"}, {"user_id", "1003"}, {"teacher_id", "3002"},
                                             {"school_id", "502"}};
    const Answer first = chat(ask);
    const Answer again = chat(ask);
    ASSERT_TRUE(first.body["data"].is_object()) << first.body.dump();
    EXPECT_EQ(first.body["data"]["is_new"], true);
    EXPECT_EQ(again.body["data"]["is_new"], false);
    EXPECT_EQ(again.body["data"]["room_id"], first.body["data"]["room_id"]);
    const QString name = QString::fromStdString(first.body["data"]["room_name"].get<std::string>());
    EXPECT_EQ(ChatRoomModel::fromJson(Json{{"room_name", name}, {"is_private", true}}).getDisplayName(), "Ms Elize Fourie");
    const Answer mine = chat({{"path", "chat_getRooms"}, {"user_id", "1003"}, {"school_id", "502"}});
    int shown = 0;
    for (const Json &r : mine.body["rooms"])
        shown += r["room_id"] == first.body["data"]["room_id"] ? 1 : 0;
    EXPECT_EQ(shown, 1);
    const Answer others = chat({{"path", "chat_getRooms"}, {"user_id", "1004"}, {"school_id", "502"}});
    for (const Json &r : others.body["rooms"])
        EXPECT_NE(r["room_id"], first.body["data"]["room_id"]) << "another account";
}

// A parent's chat with a class teacher holds that teacher too, who reads it under the parent's
// name; it was the parent's alone, and any teacher record the request named was taken.
TEST_F(SampleBackendTest, AParentsChatWithAClassTeacherIsTheTeachersToo) {
    const Answer opened = chat({{"path", "chat_createDirectChat"}, {"user_id", "1003"}, {"teacher_id", "3002"}, {"school_id", "502"}});
    ASSERT_TRUE(opened.body["data"].is_object()) << opened.body.dump();
    const Json room = opened.body["data"]["room_id"];
    const auto titleFor = [&](const char *uid) {
        const Json rooms = call({{"path", "chat_getRooms"}, {"user_id", uid}, {"school_id", "502"}, {"token", sessionOf(uid)}}).body["rooms"];
        for (const Json &r : rooms)
            if (r["room_id"] == room)
                return ChatRoomModel::fromJson(r).getDisplayName();
        return QStringLiteral("(not listed)");
    };
    EXPECT_EQ(titleFor("1003"), "Ms Elize Fourie");
    EXPECT_EQ(titleFor("1201"), "Lerato Steyn");
    const QString id = QString::number(room.get<qint64>());
    ASSERT_EQ(chat({{"path", "chat_sendMessage"}, {"room_id", id}, {"message_text", "Is the outing on Friday?"}, {"user_id", "1003"}}).body["success"], true);
    const Json read = call({{"path", "chat_getMessages"}, {"room_id", id}, {"limit", "20"}, {"token", sessionOf("1201")}}).body;
    ASSERT_EQ(read["success"], true) << read.dump();
    ASSERT_EQ(read["messages"].size(), 1u);
    EXPECT_EQ(read["messages"][0]["message_text"], "Is the outing on Friday?");
    // Not a class teacher of her children, another school's teacher, no teacher, another school.
    for (const auto &[teacher, school] : std::initializer_list<std::pair<const char *, const char *>>{
             {"3003", "502"}, {"2001", "502"}, {"9999", "502"}, {"", "502"}, {"3002", "501"}}) {
        const Answer refused = chat({{"path", "chat_createDirectChat"}, {"user_id", "1003"}, {"teacher_id", teacher}, {"school_id", school}});
        EXPECT_EQ(refused.body["success"], false) << teacher << " at " << school << ": " << refused.body.dump();
        EXPECT_FALSE(refused.body.value("desc", std::string()).empty()) << teacher;
    }
}

// A teacher's Chat with Learner from the class: the room is the teacher's and the learner's, one
// per learner. The learner was no member (neither saw the room nor read what the teacher wrote),
// and a second learner's chat opened the first one's room.
TEST_F(SampleBackendTest, ATeachersChatWithALearnerIsTheirsAndOnePerLearner) {
    const QPair<QString, QString> teacher{"token", sessionOf("1001")};
    const auto open = [&](const char *participant) {
        const Answer a = call({{"path", "chat_createDirectChat"}, {"user_id", participant}, {"teacher_id", "3001"}, {"school_id", "502"},
                               {"learner_id", "7003"}, teacher});
        EXPECT_TRUE(a.body["data"].is_object()) << a.body.dump();
        return a.body["data"]["room_id"];
    };
    const Json withZoe = open("1004");
    EXPECT_EQ(open("1004"), withZoe);
    EXPECT_NE(open("1003"), withZoe); // another participant, another room
    const QString room = QString::number(withZoe.get<qint64>());
    ASSERT_EQ(call({{"path", "chat_sendMessage"}, {"room_id", room}, {"message_text", "Please bring your project"}, teacher}).body["success"], true);
    const auto roomsOf = [&](const char *uid) {
        QList<Json> ids;
        const Json rooms = call({{"path", "chat_getRooms"}, {"user_id", uid}, {"school_id", "502"}, {"token", sessionOf(uid)}}).body["rooms"];
        for (const Json &r : rooms)
            ids << r["room_id"];
        return ids;
    };
    EXPECT_TRUE(roomsOf("1001").contains(withZoe));
    EXPECT_TRUE(roomsOf("1004").contains(withZoe));
    EXPECT_FALSE(roomsOf("1003").contains(withZoe)); // the other participant's room is not this one
    const Json read = call({{"path", "chat_getMessages"}, {"room_id", room}, {"limit", "20"}, {"token", sessionOf("1004")}}).body;
    ASSERT_EQ(read["success"], true) << read.dump();
    ASSERT_EQ(read["messages"].size(), 1u);
    EXPECT_EQ(read["messages"][0]["message_text"], "Please bring your project");
    EXPECT_EQ(call({{"path", "chat_sendMessage"}, {"room_id", room}, {"message_text", "I will"}, {"token", sessionOf("1004")}}).body["success"], true);
    // Each of the two reads the chat under the other one's name: the teacher who opened it read
    // their own.
    const auto titleFor = [&](const char *uid) {
        const Json rooms = call({{"path", "chat_getRooms"}, {"user_id", uid}, {"school_id", "502"}, {"token", sessionOf(uid)}}).body["rooms"];
        for (const Json &r : rooms)
            if (r["room_id"] == withZoe)
                return ChatRoomModel::fromJson(r).getDisplayName();
        return QStringLiteral("(not listed)");
    };
    EXPECT_EQ(titleFor("1001"), "Zoe Steyn");
    EXPECT_EQ(titleFor("1004"), "Mrs Thandi Mokoena");
    const Answer again = call({{"path", "chat_createDirectChat"}, {"user_id", "1004"}, {"teacher_id", "3001"}, {"school_id", "502"},
                               {"learner_id", "7003"}, teacher});
    const QString opened = QString::fromStdString(again.body["data"]["room_name"].get<std::string>());
    EXPECT_EQ(ChatRoomModel::fromJson(Json{{"room_name", opened}, {"is_private", true}}).getDisplayName(), "Zoe Steyn");
}

TEST_F(SampleBackendTest, MarksOfOneClassInTwoTermsAreKeptForTheRun) {
    const Answer subjects = staffCall({{"path", "getSubjectsFromKlas"}, {"SID", "501"}, {"KlasID", "411"}});
    ASSERT_EQ(subjects.body["data"].size(), 2u);
    const Answer term1 = staffCall({{"path", "getSubjectCriteriaV2"}, {"SID", "501"}, {"Grade", "10"}, {"SubjectID", "7"}, {"Term", "Term1"}, {"DataYear", "2026"}});
    const Answer term2 = staffCall({{"path", "getSubjectCriteriaV2"}, {"SID", "501"}, {"Grade", "10"}, {"SubjectID", "7"}, {"Term", "Term2"}, {"DataYear", "2026"}});
    EXPECT_EQ(term1.body["data"].size(), 4u);
    EXPECT_EQ(term2.body["data"].size(), 2u);
    // Learner 5001's mark key is the SA-SAMS number 885001; a saved mark is read back, "A" as "-1".
    const Answer seeded = call({{"path", "getMarks"}, {"SID", "501"}, principalSession, {"subjectID", "7"}, {"LIDs", "5001,5002,5003"}, {"criteriaID", "101"}});
    EXPECT_FALSE(seeded.body["data"].empty());
    const Answer saved = call({{"path", "addMarksAssignment"}, {"SID", "501"}, principalSession, {"dataString", R"({"0":{"9002":{"885001":"A","885002":"21"}}})"},
                               {"TeacherId", "2001"}});
    EXPECT_EQ(saved.body["success"], true);
    const Answer back = call({{"path", "getMarksAssignments"}, {"SID", "501"}, principalSession, {"activityID", "9002"}, {"samsNrs", "885001,885002"}});
    ASSERT_EQ(back.body["data"].size(), 2u);
    EXPECT_EQ(back.body["data"][0]["RawMark"], "-1");
    EXPECT_EQ(back.body["data"][1]["RawMark"], "21");
    const Answer refused = call({{"path", "addMarks"}, {"SID", "501"}, principalSession, {"dataString", "not json"}, {"TeacherId", "2001"}});
    EXPECT_EQ(refused.body["success"], false);
    // A task's mark comes back as typed: "A" read back as "-1" showed "-1" in the learner's field.
    const Answer task = call({{"path", "addMarks"}, {"SID", "501"}, principalSession, {"dataString", R"({"0":{"101":{"885001":"A","885002":"33"}}})"}, {"TeacherId", "2001"}});
    EXPECT_EQ(task.body["success"], true);
    const Answer taskBack = call({{"path", "getMarks"}, {"SID", "501"}, principalSession, {"subjectID", "7"}, {"LIDs", "5001,5002"}, {"criteriaID", "101"}});
    ASSERT_EQ(taskBack.body["data"].size(), 2u);
    EXPECT_EQ(taskBack.body["data"][0]["Mark"], "A");
    EXPECT_EQ(taskBack.body["data"][1]["Mark"], "33");
}

// Every mark was labelled with today's calendar year, so from 1 January the marks of the year just
// ended read as the coming year's: a mark is of the school year it was given in.
TEST_F(SampleBackendTest, MarksAreLabelledWithTheirSchoolYear) {
    for (const auto &[day, year] : {std::pair{QDate(2027, 1, 3), "2026"}, {QDate(2027, 1, 14), "2026"}, {QDate(2027, 1, 15), "2027"},
                                    {QDate(2027, 5, 5), "2027"}, {QDate(2026, 12, 25), "2026"}}) {
        SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
        startOn(day);
        const Json marks = call({{"path", "getMarks"}, {"SID", "501"}, principalSession, {"subjectID", "7"}, {"LIDs", "5001,5002"}, {"criteriaID", "101"}})
                               .body["data"];
        const Json subtasks =
            call({{"path", "getMarksAssignments"}, {"SID", "501"}, principalSession, {"activityID", "9001"}, {"samsNrs", "885001,885002"}})
                .body["data"];
        ASSERT_FALSE(marks.empty());
        ASSERT_FALSE(subtasks.empty());
        for (const Json &m : marks)
            EXPECT_EQ(m["Datayear"], year) << m.dump();
        for (const Json &m : subtasks)
            EXPECT_EQ(m["Datayear"], year) << m.dump();
    }
}

// A learner the run added has no SA-SAMS number: the pages file its marks under its admission
// number, else its ID, and the marks are read back by its ID (they were looked up under
// 880000 + ID, and a saved mark never came back).
TEST_F(SampleBackendTest, MarksOfALearnerWithoutASaSamsNumberAreReadBack) {
    struct Case {
        const char *admission; // the added learner's admission number; the mark key when not empty
    } cases[] = {{"RT-501"}, {""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.admission);
        const Answer added = call({{"path", "addLearner"}, {"SID", "501"}, principalSession, {"Name", "Nomsa"}, {"Surname", "Khumalo"},
                                   {"Toelatingsnommer", c.admission}, {"RegKlas", "10A"}});
        ASSERT_EQ(added.body["success"], true) << added.body.dump();
        const QString lid = QString::fromStdString(added.body["data"]["ID"].get<std::string>());
        const QString key = *c.admission ? QString::fromLatin1(c.admission) : lid;
        const QString data = QStringLiteral(R"({"0":{"101":{"%1":"41"}}})").arg(key);
        ASSERT_EQ(call({{"path", "addMarks"}, principalSession, {"SID", "501"}, {"dataString", data}, {"TeacherId", "2001"}}).body["success"], true);
        const Json rows = call({{"path", "getMarks"}, principalSession, {"SID", "501"}, {"subjectID", "7"}, {"LIDs", lid}, {"criteriaID", "101"}}).body["data"];
        ASSERT_EQ(rows.size(), 1u) << rows.dump();
        EXPECT_EQ(rows[0]["LearnerId"], key.toStdString());
        EXPECT_EQ(rows[0]["Mark"], "41");
        // The school's learners are as they were for the cases that follow (the class lists other
        // tests read have no learner without a grade).
        EXPECT_EQ(call({{"path", "deleteLearner"}, {"SID", "501"}, principalSession, {"ID", lid}}).body["success"], true);
    }
    // A learner of the sample classroom is read back under the SA-SAMS number, as before.
    const Json seeded = call({{"path", "getMarks"}, principalSession, {"SID", "501"}, {"subjectID", "7"}, {"LIDs", "5001"}, {"criteriaID", "101"}}).body["data"];
    ASSERT_EQ(seeded.size(), 1u);
    EXPECT_EQ(seeded[0]["LearnerId"], "885001");
    // The first marks page sends a task's marks by learner ID: they are read back all the same.
    ASSERT_EQ(call({{"path", "addMarks"}, principalSession, {"SID", "501"}, {"dataString", R"({"0":{"101":{"5001":"58"}}})"}, {"TeacherId", "2001"}})
                  .body["success"],
              true);
    const Json byId = call({{"path", "getMarks"}, principalSession, {"SID", "501"}, {"subjectID", "7"}, {"LIDs", "5001"}, {"criteriaID", "101"}}).body["data"];
    ASSERT_EQ(byId.size(), 1u);
    EXPECT_EQ(byId[0]["Mark"], "58");
}

// The marks saved on the marks pages head the audit log with their old and new value, and its
// undo puts the old one back (the log was made up, and "Mark restored" changed no mark).
TEST_F(SampleBackendTest, SavedMarksHeadTheAuditLogAndUndoPutsThemBack) {
    const auto markOf = [this](const char *criterion, const char *lid) {
        const Json rows = call({{"path", "getMarks"}, principalSession, {"SID", "501"}, {"subjectID", "7"}, {"LIDs", lid}, {"criteriaID", criterion}}).body["data"];
        return rows.empty() ? std::string() : rows[0]["Mark"].get<std::string>();
    };
    const auto subMarkOf = [this](const char *activity, const char *key) {
        const Json rows = call({{"path", "getMarksAssignments"}, principalSession, {"SID", "501"}, {"activityID", activity}, {"samsNrs", key}}).body["data"];
        return rows.empty() ? std::string() : rows[0]["RawMark"].get<std::string>();
    };
    const auto log = [this] {
        return call({{"path", "getMarksAuditLog"}, {"SID", "501"}, principalSession, {"pageIndex", "0"}, {"pageSize", "50"}, {"SubjectId", "7"}})
            .body["data"]["entries"];
    };
    const std::string before = markOf("104", "5006"), unchanged = markOf("104", "5007"), subBefore = subMarkOf("9001", "885006");
    const std::string data = R"({"0":{"104":{"885006":"77","885007":")" + unchanged + R"("}}})";
    ASSERT_EQ(call({{"path", "addMarks"}, principalSession, {"SID", "501"}, {"dataString", QString::fromStdString(data)}, {"TeacherId", "2001"}}).body["success"], true);
    ASSERT_EQ(markOf("104", "5006"), "77");

    Json head = log();
    ASSERT_FALSE(head.empty());
    const Json saved = head[0];
    EXPECT_EQ(saved["changeType"], before.empty() ? "INSERT" : "UPDATE");
    EXPECT_EQ(saved["oldMark"], before);
    EXPECT_EQ(saved["newMark"], "77");
    EXPECT_EQ(saved["criterionDesc"], "Exam");
    EXPECT_EQ(saved["subjectName"], "Mathematics");
    EXPECT_EQ(saved["teacherId"], "2001");
    EXPECT_EQ(saved["teacherName"], "Mrs Thandi Mokoena");
    const std::string learner = saved["learnerName"].get<std::string>();
    EXPECT_FALSE(learner.empty() || learner.starts_with("Learner ")) << learner;
    EXPECT_TRUE(QDateTime::fromString(QString::fromStdString(saved["createdAt"].get<std::string>()), "yyyy-MM-dd HH:mm:ss").isValid());
    for (auto it = saved.begin(); it != saved.end(); ++it)
        EXPECT_FALSE(it.key().starts_with('_')) << it.key();
    // The mark sent again as it was is no change.
    const auto ofThisSave = std::count_if(head.begin(), head.end(), [&saved](const Json &e) {
        return e["createdAt"] == saved["createdAt"] && e["criterionDesc"] == "Exam";
    });
    EXPECT_EQ(ofThisSave, 1);

    // Only its own teacher undoes it; the undo is logged, the mark is the old one again, and once is all.
    const QString id = QString::number(saved["id"].get<int>());
    // Another teacher of the school naming her record is not her.
    const Json forged = call({{"path", "undoMark"}, {"SID", "501"}, {"token", sessionOf("1002")}, {"log_id", id}, {"caller_tid", "2001"}}).body;
    EXPECT_EQ(forged["success"], false);
    EXPECT_EQ(forged["desc"], "You can only undo your own changes");
    EXPECT_EQ(markOf("104", "5006"), "77");
    const Answer undone = call({{"path", "undoMark"}, {"SID", "501"}, principalSession, {"log_id", id}, {"caller_tid", "2001"}});
    ASSERT_EQ(undone.body["success"], true) << undone.body.dump();
    EXPECT_EQ(markOf("104", "5006"), before);
    head = log();
    EXPECT_EQ(head[0]["changeType"], "UNDO");
    EXPECT_EQ(head[0]["oldMark"], "77");
    EXPECT_EQ(head[0]["newMark"], before);
    EXPECT_EQ(call({{"path", "undoMark"}, {"SID", "501"}, principalSession, {"log_id", id}, {"caller_tid", "2001"}}).body["success"], false);

    // A sub-task's mark the same way.
    ASSERT_EQ(call({{"path", "addMarksAssignment"}, principalSession, {"SID", "501"}, {"dataString", R"({"0":{"9001":{"885006":"12"}}})"}, {"TeacherId", "2001"}})
                  .body["success"], true);
    const Json sub = log()[0];
    EXPECT_EQ(sub["newMark"], "12");
    EXPECT_EQ(sub["oldMark"], subBefore);
    EXPECT_EQ(call({{"path", "undoMark"}, {"SID", "501"}, principalSession, {"log_id", QString::number(sub["id"].get<int>())}, {"caller_tid", "2001"}})
                  .body["success"], true);
    EXPECT_EQ(subMarkOf("9001", "885006"), subBefore);
}

// A custom subject is its school's: added at one school it was listed, and deletable, at every
// school, and its name was taken there too.
TEST_F(SampleBackendTest, ACustomSubjectIsItsSchoolsOwn) {
    const auto listed = [this](const char *sid) {
        QStringList names;
        const Answer subjects = staffCall({{"path", "getSubjectsPerSchool"}, {"SID", sid}, {"Grade", "Grade 9"}, {"ShowAll", "1"}});
        for (const Json &s : subjects.body["data"]) {
            EXPECT_FALSE(s.contains("_school")) << s.dump();
            names << QString::fromStdString(s["Name"].get<std::string>());
        }
        return names;
    };
    const auto add = [this](const char *sid) {
        return call({{"path", "addCustomSubject"}, {"SID", sid}, adminSessionAt(sid), {"Name", "Coding Club"}, {"Grade", "9"}, {"CreatedBy", "1001"}})
            .body["success"];
    };
    ASSERT_EQ(add("501"), true);
    EXPECT_TRUE(listed("501").contains("Coding Club"));
    EXPECT_FALSE(listed("502").contains("Coding Club"));
    EXPECT_FALSE(listed("").contains("Coding Club"));
    QString id;
    const Answer subjects = staffCall({{"path", "getSubjectsPerSchool"}, {"SID", "501"}, {"Grade", "Grade 9"}, {"ShowAll", "1"}});
    for (const Json &s : subjects.body["data"])
        if (s["Name"] == "Coding Club")
            id = QString::fromStdString(s["Subject_ID"].dump());
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(call({{"path", "deleteCustomSubject"}, {"SID", "502"}, primarySession, {"SubjectId", id}}).body["success"], false);
    EXPECT_TRUE(listed("501").contains("Coding Club"));
    // The other school adds its own of the same name, and each deletes only its own.
    ASSERT_EQ(add("502"), true);
    EXPECT_EQ(call({{"path", "deleteCustomSubject"}, {"SID", "501"}, principalSession, {"SubjectId", id}}).body["success"], true);
    EXPECT_FALSE(listed("501").contains("Coding Club"));
    EXPECT_TRUE(listed("502").contains("Coding Club"));
}

// An older change of a mark saved again since is not undone over the newer mark: its undo put the
// older value back, and the later save was lost without a word. Once the later change is undone,
// the older one is undone as before.
// The fixture's backend started in a zone where it is now about three in the morning.
class SampleBackendEarlyMorningTest : public SampleBackendTest {
protected:
    void SetUp() override {
        const int hour = QDateTime::currentDateTimeUtc().time().hour();
        zone = "EARLY-" + QByteArray::number((3 - hour + 24) % 24);
        early.emplace(zone.constData());
        SampleBackendTest::SetUp();
    }
    QByteArray zone;
    std::optional<testutil::LocalZone> early;
};

// The audit log's seeded changes were made before the school is opened: early in the morning none
// is dated later that day, so a mark saved then still reads as the newest change.

TEST_F(SampleBackendEarlyMorningTest, TheAuditLogsSeededChangesAreAllInThePast) {
    const QDateTime now = QDateTime::currentDateTime();
    ASSERT_LT(now.time().hour(), 5) << zone.toStdString();
    for (const char *sid : {"501", "502"}) {
        SCOPED_TRACE(sid);
        const Json log = call({{"path", "getMarksAuditLog"}, {"SID", sid}, adminSessionAt(sid), {"pageIndex", "0"}, {"pageSize", "200"}}).body["data"]["entries"];
        ASSERT_FALSE(log.empty());
        for (const Json &e : log) {
            const QDateTime at = QDateTime::fromString(e["createdAt"].get<QString>(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            ASSERT_TRUE(at.isValid()) << e.dump();
            EXPECT_LE(at, now) << e.dump();
        }
    }
}

// The marks audit log's seeded changes name the school's own learners: the high school's log
// listed names its class lists have not got (and the primary school's likewise).
TEST_F(SampleBackendTest, TheAuditLogNamesTheSchoolsOwnLearners) {
    const auto ask = [&](const QList<QPair<QString, QString>> &fields) {
        return call(fields).body["data"];
    };
    for (const char *sid : {"501", "502"}) {
        SCOPED_TRACE(sid);
        std::set<std::string> pupils;
        const Json classLists = ask({{"path", "getChannelLearners"}, principalSession, {"SID", sid}});
        for (const Json &l : classLists)
            pupils.insert(l["FullName"].get<std::string>());
        ASSERT_FALSE(pupils.empty());
        const Json log = ask({{"path", "getMarksAuditLog"}, {"SID", sid}, adminSessionAt(sid), {"pageIndex", "0"}, {"pageSize", "200"}})["entries"];
        ASSERT_GE(log.size(), 20u);
        std::set<std::string> named;
        for (const Json &e : log) {
            named.insert(e["learnerName"].get<std::string>());
            EXPECT_TRUE(pupils.count(e["learnerName"].get<std::string>())) << e.dump();
        }
        EXPECT_GE(named.size(), 10u) << "the changes are of many learners";
    }
}

// The marks audit log's seeded changes are each by the teacher of the learner's class in that
// subject: the primary school's log had Mrs Mokoena (Maths 6A, Life Skills 7A) marking 4A's
// Mathematics, which Ms Fourie teaches.
TEST_F(SampleBackendTest, TheAuditLogsChangesAreByTheTeacherOfTheLearnersSubjectClass) {
    for (const char *sid : {"501", "502"}) {
        SCOPED_TRACE(sid);
        std::multimap<std::string, std::string> registerOf; // learner's name -> register
        const Json learners = call({{"path", "getChannelLearners"}, principalSession, {"SID", sid}}).body["data"];
        for (const Json &l : learners)
            registerOf.emplace(l["FullName"].get<std::string>(), l.value("RegKlas", std::string()));
        const Json classes = call({{"path", "getClasses"}, principalSession, {"SID", sid}}).body["data"];
        ASSERT_FALSE(classes.empty());
        const auto teaches = [&](const Json &e) {
            const auto [from, to] = registerOf.equal_range(e["learnerName"].get<std::string>());
            for (auto it = from; it != to; ++it)
                for (const Json &c : classes)
                    if (c["TID"] == e["teacherId"] && c["Subject_ID"] == e["subjectId"] && c["Register"] == it->second)
                        return true;
            return false;
        };
        const Json log = call({{"path", "getMarksAuditLog"}, {"SID", sid}, adminSessionAt(sid), {"pageIndex", "0"}, {"pageSize", "200"}}).body["data"]["entries"];
        ASSERT_GE(log.size(), 40u);
        std::set<std::string> named;
        for (const Json &e : log) {
            EXPECT_TRUE(teaches(e)) << e.dump();
            named.insert(e["learnerName"].get<std::string>());
        }
        EXPECT_GE(named.size(), 10u) << "the changes are of many learners";
    }
}

// The audit log's seeded changes are of the subject's own tasks: every subject had the same
// made-up ones ("Investigation" out of 100, "June exam" out of 150), so Maths 6A's log read
// "Investigation 75/100" beside its tasks Mental maths /20, Fractions investigation /40 and Term
// test /60, and "June exam" marks changed in December. Each change is of a task set up for the
// learner's grade in the term its day falls in, out of that task's maximum, on the run's day and
// on a school day of the second term.
TEST_F(SampleBackendTest, TheAuditLogsChangesAreOfTheSubjectsTasksInTheirTerm) {
    struct Term {
        int month, day, endMonth, endDay;
    };
    const Term terms[] = {{1, 15, 3, 27}, {4, 8, 6, 26}, {7, 14, 10, 2}, {10, 13, 12, 9}}; // the school calendar
    for (const QDate day : {QDate(), kASchoolDay}) {
        if (day.isValid())
            startOn(day);
        for (const char *sid : {"501", "502"}) {
            SCOPED_TRACE(std::string(sid) + " " + day.toString(Qt::ISODate).toStdString());
            const auto admin = adminSessionAt(sid);
            std::multimap<std::string, int> gradeOf; // learner's name -> grade
            const Json learners = call({{"path", "getChannelLearners"}, admin, {"SID", sid}}).body["data"];
            for (const Json &l : learners)
                gradeOf.emplace(l["FullName"].get<std::string>(), l["Graad"].get<QString>().toInt());
            std::map<QString, Json> criteria; // subject/grade/term -> its tasks
            const auto tasksOf = [&](const QString &subject, int grade, int term) -> const Json & {
                const QString key = subject + '/' + QString::number(grade) + '/' + QString::number(term);
                if (!criteria.count(key))
                    criteria[key] = call({{"path", "getSubjectCriteriaV2"}, admin, {"SID", sid}, {"SubjectID", subject},
                                          {"Grade", QString::number(grade)}, {"Term", "Term" + QString::number(term)}})
                                        .body["data"];
                return criteria[key];
            };
            const Json log = call({{"path", "getMarksAuditLog"}, {"SID", sid}, admin, {"pageIndex", "0"}, {"pageSize", "200"}}).body["data"]["entries"];
            ASSERT_GE(log.size(), 40u);
            std::set<std::string> described;
            for (const Json &e : log) {
                const QDate at = QDate::fromString(e["createdAt"].get<QString>().left(10), Qt::ISODate);
                int term = 0;
                for (int t = 0; t < 4; ++t)
                    if (at >= QDate(at.year(), terms[t].month, terms[t].day) && at <= QDate(at.year(), terms[t].endMonth, terms[t].endDay))
                        term = t + 1;
                ASSERT_GT(term, 0) << "a change on a day of no term: " << e.dump();
                bool found = false;
                const auto [from, to] = gradeOf.equal_range(e["learnerName"].get<std::string>());
                for (auto it = from; it != to && !found; ++it)
                    for (const Json &c : tasksOf(e["subjectId"].get<QString>(), it->second, term))
                        found = found || (c["Description"] == e["criterionDesc"] && c["CriterionScore"] == e["criterionScore"]);
                EXPECT_TRUE(found) << "no such task in Term " << term << ": " << e.dump();
                const int score = e["criterionScore"].get<int>();
                EXPECT_LE(e["newMark"].get<QString>().toInt(), score) << e.dump();
                if (e["changeType"] == "UPDATE") {
                    EXPECT_LE(e["oldMark"].get<QString>().toInt(), score) << e.dump();
                    EXPECT_NE(e["oldMark"], e["newMark"]) << e.dump();
                }
                described.insert(e["criterionDesc"].get<std::string>());
            }
            EXPECT_GE(described.size(), 2u) << "the changes are of more than one task";
        }
    }
}

TEST_F(SampleBackendTest, UndoingAnOlderChangeLeavesANewerMarkInPlace) {
    const auto markOf = [this] {
        const Json rows = call({{"path", "getMarks"}, principalSession, {"SID", "501"}, {"subjectID", "7"}, {"LIDs", "5004"}, {"criteriaID", "111"}}).body["data"];
        return rows.empty() ? std::string() : rows[0]["Mark"].get<std::string>();
    };
    const auto save = [this](const char *mark) {
        const QString data = QStringLiteral(R"({"0":{"111":{"885004":"%1"}}})").arg(mark);
        EXPECT_EQ(call({{"path", "addMarks"}, principalSession, {"SID", "501"}, {"dataString", data}, {"TeacherId", "2001"}}).body["success"], true);
        const Json head = call({{"path", "getMarksAuditLog"}, {"SID", "501"}, principalSession, {"pageIndex", "0"}, {"pageSize", "1"}, {"SubjectId", "7"}})
                              .body["data"]["entries"];
        EXPECT_EQ(head[0]["newMark"], mark);
        return QString::number(head[0]["id"].get<int>());
    };
    const auto undo = [this](const QString &id) {
        return call({{"path", "undoMark"}, {"SID", "501"}, principalSession, {"log_id", id}, {"caller_tid", "2001"}}).body;
    };
    const std::string before = markOf();
    const QString older = save("3"), newer = save("4");
    const Json refused = undo(older);
    EXPECT_EQ(refused["success"], false) << refused.dump();
    EXPECT_FALSE(refused.value("message", std::string()).empty());
    EXPECT_EQ(markOf(), "4");
    EXPECT_EQ(undo(newer)["success"], true);
    EXPECT_EQ(markOf(), "3");
    EXPECT_EQ(undo(older)["success"], true);
    EXPECT_EQ(markOf(), before);
}

// A task's sub-tasks deleted one by one: the last one leaves the task, with its weighting, as a
// task without sub-tasks (the capture page lost the whole task and its share of the term).
TEST_F(SampleBackendTest, DeletingATasksLastSubTaskKeepsTheTask) {
    const QList<QPair<QString, QString>> term4{{"path", "getSubjectCriteriaV2"}, {"SID", "501"}, {"Grade", "10"}, {"SubjectID", "7"},
                                               {"Term", "Term4"}, {"DataYear", "2026"}};
    ASSERT_EQ(call({{"path", "addSubjectCriterion"}, {"SID", "501"}, principalSession, {"SubjectId", "7"}, {"Description", "Portfolio"}, {"Weighting", "30.0"},
                    {"CriterionScore", "60"}, {"Grade", "10"}, {"Term", "Term4"}, {"DataYear", "2026"}})
                  .body["success"],
              true);
    const Json added = staffCall(term4).body["data"];
    ASSERT_EQ(added.size(), 1u);
    const QString criterion = QString::number(added[0]["CriterionId"].get<int>());
    for (const char *name : {"Sketches", "Essay"})
        ASSERT_EQ(call({{"path", "addSubjectCriteriaActivity"}, {"SID", "501"}, principalSession, {"CriterionId", criterion}, {"Activity", name}, {"RawMark", "20"}})
                      .body["success"],
                  true);
    Json rows = staffCall(term4).body["data"];
    ASSERT_EQ(rows.size(), 2u);
    for (const Json &row : rows) {
        ASSERT_TRUE(row.contains("ActivityID"));
        EXPECT_EQ(call({{"path", "deleteSubjectCriteriaActivity"}, {"SID", "501"}, principalSession, {"ActivityID", QString::number(row["ActivityID"].get<int>())}})
                      .body["success"],
                  true);
    }
    rows = staffCall(term4).body["data"];
    ASSERT_EQ(rows.size(), 1u) << rows.dump();
    EXPECT_EQ(rows[0]["Description"], "Portfolio");
    EXPECT_EQ(rows[0]["Weighting"], 30.0);
    EXPECT_FALSE(rows[0].contains("Activity"));
    EXPECT_FALSE(rows[0].contains("ActivityID"));
    EXPECT_EQ(call({{"path", "deleteSubjectCriterion"}, {"SID", "501"}, principalSession, {"id", QString::number(rows[0]["id"].get<int>())}}).body["success"], true);
    EXPECT_TRUE(staffCall(term4).body["data"].empty());
}

TEST_F(SampleBackendTest, BulkInvoicedLearnersLeaveTheUninvoicedList) {
    // Back from the bulk invoice wizard the uninvoiced learners are read again: those it invoiced
    // are off the list, and one that failed (no parent) was never on it.
    auto uninvoiced = [this] {
        const Answer listed = call({{"path", "fees_getUninvoicedLearners"}, {"SID", "501"}, principalSession, {"period", "year"}});
        QStringList ids;
        for (const Json &l : listed.body["data"]["learners"])
            ids << l["learner_id"].get<QString>();
        return ids;
    };
    const QStringList before = uninvoiced();
    ASSERT_TRUE(before.contains("5053"));
    const Answer run = call({{"path", "fees_generateBulkInvoices"}, {"SID", "501"}, principalSession, {"fee_structure_ids", "1"}, {"learner_ids", "5053"},
                             {"learner_ids", "5018"}, {"include_vat", "0"}, {"auto_email", "0"}});
    ASSERT_EQ(run.body["data"]["generated_count"], 1);
    QStringList expected = before;
    expected.removeAll("5053");
    EXPECT_EQ(uninvoiced().join(",").toStdString(), expected.join(",").toStdString());
}

// This month's uninvoiced learners follow today and the billing runs: once the school's monthly
// run has reached the month, those it left out. A run counts for the month it bills:
// in early January nearly every learner was listed as uninvoiced this month, though January's run
// had been made on 9 December, before the year-end break. A learner invoiced now leaves the list
// either way.
TEST_F(SampleBackendTest, TheMonthsUninvoicedLearnersFollowTheBillingRuns) {
    // The primary school's monthly tuition runs on the 1st, or the office day it bills on (Monday
    // 2 November, or Friday 30 October seen from Sunday 1 November; January's before the year-end
    // break): each of these days, the month's run has been made and left out the same learners.
    for (const QDate today : {QDate(2027, 1, 3), QDate(2027, 1, 4), QDate(2026, 11, 1), QDate(2026, 11, 10), QDate(2026, 11, 25)}) {
        SCOPED_TRACE(today.toString(Qt::ISODate).toStdString());
        startOn(today);
        const auto month = [this] {
            const Json body = staffCall({{"path", "fees_getUninvoicedLearners"}, {"SID", "502"}, {"period", "month"}, {"count_only", "1"}}).body;
            std::set<std::string> ids;
            for (const Json &l : body["data"]["learners"])
                ids.insert(l["learner_id"].get<std::string>());
            EXPECT_EQ(body["data"]["count"], Json(ids.size()));
            return std::pair{ids, body["data"]["learners"]};
        };
        const auto [ids, rows] = month();
        EXPECT_EQ(ids, (std::set<std::string>{"7041", "7052", "7069", "7081"}));
        std::string billed;
        for (const Json &l : rows)
            if (billed.empty() && !l.value("parent_ids", "").empty())
                billed = l["learner_id"].get<std::string>();
        ASSERT_FALSE(billed.empty());
        const Json made = staffCall({{"path", "fees_createInvoice"}, {"SID", "502"}, {"learner_id", QString::fromStdString(billed)},
                                     {"items[0][fee_structure_id]", "1"}, {"items[0][description]", "Tuition"}, {"items[0][quantity]", "1"},
                                     {"items[0][unit_price]", "2450.00"}, {"include_vat", "0"}})
                              .body;
        ASSERT_EQ(made["success"], true) << made.dump();
        std::set<std::string> left = ids;
        left.erase(billed);
        EXPECT_EQ(month().first, left);
    }
    // The high school's January run was made before the break too: its list is those it left out.
    startOn(QDate(2027, 1, 4));
    std::set<std::string> high;
    const Json highRows = call({{"path", "fees_getUninvoicedLearners"}, {"SID", "501"}, principalSession, {"period", "month"}}).body["data"]["learners"];
    for (const Json &l : highRows)
        high.insert(l["learner_id"].get<std::string>());
    EXPECT_EQ(high, (std::set<std::string>{"5007", "5015", "5034", "5053"}));
}

// A term's or a year's uninvoiced learners are the month's and those the period's earlier monthly
// runs left out: the term's list held three more learners than the month's in a term whose only
// run was this month's, and the year's six more whatever runs the year had had.
TEST_F(SampleBackendTest, TheTermsAndYearsUninvoicedLearnersFollowTheirRuns) {
    using Ids = std::set<std::string>;
    // The primary school's monthly run was twenty days before today; its list names learners the
    // last run left out, the one before it and the one three before it, each on the day that run
    // was made (not so many months before the last run: a run on Christmas Day, or on 25 February
    // when none was made then).
    const struct {
        QDate today;
        Ids termBeyondMonth, yearBeyondMonth, monthHas;
    } cases[] = {
        // Term 4 began after October's run: its one run is November's.
        {QDate(2026, 11, 25), {}, {"7044", "7047", "7058", "7063", "7074", "7078"}, {}},
        // April's run was made on 25 March, before the Easter break, and March's on the 1st: both
        // this month's. January's, three runs back, was made on 9 December and bills January: not
        // this term's (it began on 15 January), but this year's.
        {QDate(2027, 3, 25), {}, {"7047", "7063", "7078"}, {"7041", "7044", "7052", "7058", "7069", "7074", "7081"}},
        // January's run was made on 9 December, before the break: the month's and the year's
        // learners are those it left out, and the term's (the fourth, the one last begun) those
        // December's run left out too.
        {QDate(2027, 1, 3), {"7044", "7058", "7074"}, {}, {"7041", "7052", "7069", "7081"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString());
        startOn(c.today);
        const auto listOf = [this](const char *period) {
            const Json data = staffCall({{"path", "fees_getUninvoicedLearners"}, {"SID", "502"}, {"period", period}}).body["data"];
            Ids ids;
            for (const Json &l : data["learners"])
                EXPECT_TRUE(ids.insert(l["learner_id"].get<std::string>()).second) << period << " lists " << l.dump() << " twice";
            EXPECT_EQ(data["count"], Json(ids.size())) << period;
            return ids;
        };
        const Ids month = listOf("month"), term = listOf("term"), year = listOf("year");
        ASSERT_FALSE(month.empty());
        const auto beyond = [&month](const Ids &longer) {
            Ids out;
            for (const std::string &id : longer)
                if (!month.contains(id))
                    out.insert(id);
            EXPECT_TRUE(std::includes(longer.begin(), longer.end(), month.begin(), month.end()));
            return out;
        };
        EXPECT_EQ(beyond(term), c.termBeyondMonth);
        EXPECT_EQ(beyond(year), c.yearBeyondMonth);
        EXPECT_TRUE(std::includes(month.begin(), month.end(), c.monthHas.begin(), c.monthHas.end()));
    }
}

TEST_F(SampleBackendTest, AnInvoiceRaisedIsOwedInTheFeeOfficesListsAndFigures) {
    // An invoice made on the billing pages (one learner's, or a bulk run's) is owed at once where the
    // office reads what the school is owed: the outstanding report, the fee hub's totals, the books'
    // debtors and the principal dashboard's drill-down.
    const auto cents = [](const Json &v) { return Money::read(v).cents(); };
    const auto ask = [this](QList<QPair<QString, QString>> f) {
        f.prepend({"SID", "501"});
        f << principalSession;
        return call(f).body;
    };
    const auto outstandingOf = [&](const QString &learner) {
        qint64 owed = 0;
        const Json report = ask({{"path", "fees_getFeeReport"}, {"report_type", "outstanding"}});
        for (const Json &i : report["data"])
            if (i["learner_name"] == Json(learner))
                owed += cents(i["balance_due"]);
        return owed;
    };
    const auto hubOwed = [&] { return cents(ask({{"path", "fees_getFeeDashboardStats"}})["data"]["total_outstanding"]); };
    const auto booksOwed = [&] { return cents(ask({{"path", "acc_getDebtorsDashboard"}})["data"]["summary"]["total_outstanding"]); };
    const auto drillDownNames = [&] {
        QStringList names;
        const Json rows = ask({{"path", "getFeeDetails"}, {"category", "outstanding"}});
        for (const Json &row : rows["data"]["data"])
            names << row["full_name"].get<QString>();
        return names;
    };
    struct Case {
        const char *name, *learnerId;
        QList<QPair<QString, QString>> fields;
        qint64 owed; // cents
    };
    // The high school's monthly tuition (structure 1) is R 2 850.00; its VAT 15%.
    const Case cases[] = {
        {"one learner's invoice, with VAT", "5007",
         {{"path", "fees_createInvoice"}, {"learner_id", "5007"}, {"parent_id", "3100"}, {"items[0][fee_structure_id]", "1"},
          {"items[0][description]", "Tuition"}, {"items[0][quantity]", "1"}, {"items[0][unit_price]", "2850.00"},
          {"items[1][fee_structure_id]", "2"}, {"items[1][description]", "Levy"}, {"items[1][quantity]", "2"},
          {"items[1][unit_price]", "100.00"}, {"due_date", "2031-02-07"}, {"include_vat", "1"}, {"notes", ""}},
         (285000 + 20000) * 115 / 100},
        {"a bulk run's invoice", "5053",
         {{"path", "fees_generateBulkInvoices"}, {"fee_structure_ids", "1"}, {"learner_ids", "5053"}, {"include_vat", "0"},
          {"auto_email", "0"}, {"due_date", "2031-02-14"}},
         285000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString name; // as the uninvoiced list names the learner
        const Json uninvoiced = ask({{"path", "fees_getUninvoicedLearners"}, {"period", "year"}});
        for (const Json &l : uninvoiced["data"]["learners"])
            if (l["learner_id"].get<QString>() == QLatin1String(c.learnerId))
                name = l["full_name"].get<QString>();
        ASSERT_FALSE(name.isEmpty());
        const qint64 before = outstandingOf(name), hub = hubOwed(), books = booksOwed();
        const Json made = ask(c.fields);
        ASSERT_EQ(made["success"], true) << made.dump();
        EXPECT_EQ(outstandingOf(name) - before, c.owed);
        EXPECT_EQ(hubOwed() - hub, c.owed);
        EXPECT_EQ(booksOwed() - books, c.owed);
        EXPECT_TRUE(drillDownNames().contains(name)) << name.toStdString();
    }
}

TEST_F(SampleBackendTest, InvoicesGeneratedFromATemplateAreItsGradesLearnersOwed) {
    // The high school's matric farewell template: structure 2 with VAT, for Grade 12.
    const auto ask = [this](QList<QPair<QString, QString>> f) {
        f.prepend({"SID", "501"});
        f << principalSession;
        return call(f).body;
    };
    const auto outstanding = [&] {
        std::multiset<std::string> grades;
        const Json report = ask({{"path", "fees_getFeeReport"}, {"report_type", "outstanding"}});
        for (const Json &i : report["data"])
            grades.insert(i["grade"].get<std::string>());
        return grades;
    };
    const auto hubOwed = [&] { return Money::read(ask({{"path", "fees_getFeeDashboardStats"}})["data"]["total_outstanding"]).cents(); };
    const qint64 each = Money::read(ask({{"path", "fees_previewBulkInvoices"}, {"fee_structure_ids", "2"}, {"learner_ids", "5001"},
                                         {"include_vat", "1"}})["data"]["total_amount"]).cents();
    ASSERT_GT(each, 0);
    const std::multiset<std::string> before = outstanding();
    const qint64 owed = hubOwed();
    const Json made = ask({{"path", "fees_generateFromTemplate"}, {"template_id", "602"}});
    ASSERT_EQ(made["success"], true) << made.dump();
    const qint64 created = made["data"]["invoices_created"].get<qint64>();
    EXPECT_GT(created, 0);
    EXPECT_EQ(hubOwed() - owed, created * each);
    std::multiset<std::string> after = outstanding();
    for (const std::string &g : before)
        after.erase(after.find(g));
    const std::vector<std::string> grade12(size_t(created), "Grade 12");
    EXPECT_EQ(after, std::multiset<std::string>(grade12.begin(), grade12.end()));
    Json farewell;
    const Json templates = ask({{"path", "fees_getInvoiceTemplates"}});
    for (const Json &t : templates["data"])
        if (t["template_id"] == 602)
            farewell = t;
    EXPECT_EQ(farewell["total_invoices_generated"], created);
    EXPECT_EQ(Money::read(farewell["total_amount_generated"]).cents(), created * each);
}

TEST_F(SampleBackendTest, AnUninvoicedLearnerWithoutAParentIsBilledOnceOneIsAdded) {
    // Lwazi Khumalo (5042) is on the high school's uninvoiced list with no parent: not billed until
    // a parent is added, and then listed with that parent, whom an invoice can be made out to. The
    // run that left Lwazi out (the one before the last) billed a month of this year on a school day
    // in May (in early January it billed December, of the year before).
    startOn(kASchoolDay);
    const auto ask = [this](QList<QPair<QString, QString>> f) {
        f.prepend({"SID", "501"});
        f << principalSession;
        return call(f).body;
    };
    const auto row = [&] {
        const Json listed = ask({{"path", "fees_getUninvoicedLearners"}, {"period", "year"}});
        for (const Json &l : listed["data"]["learners"])
            if (l["learner_id"] == Json("5042"))
                return l;
        return Json();
    };
    ASSERT_TRUE(row().is_object());
    ASSERT_EQ(row()["parent_ids"], "");
    const auto bill = [&] {
        return ask({{"path", "fees_generateBulkInvoices"}, {"fee_structure_ids", "1"}, {"learner_ids", "5042"}, {"include_vat", "0"}, {"auto_email", "0"}});
    };
    const Json refused = bill();
    EXPECT_EQ(refused["data"]["generated_count"], 0);
    ASSERT_EQ(refused["data"]["failed_learners"].size(), 1u);
    EXPECT_EQ(refused["data"]["failed_learners"][0]["reason"], "No parent linked to learner");
    EXPECT_TRUE(row().is_object());

    const Json added = ask({{"path", "fees_addParentToLearner"}, {"learner_id", "5042"}, {"parent_name", "Nandi"}, {"parent_surname", "Khumalo"},
                            {"parent_email", "nandi@example.co.za"}});
    ASSERT_EQ(added["success"], true) << added.dump();
    const Json now = row();
    EXPECT_EQ(now["parent_name"], "Nandi Khumalo");
    EXPECT_EQ(now["parent_ids"], Json(QString::number(added["data"]["parent_id"].get<qint64>())));
    EXPECT_EQ(ask({{"path", "fees_addParentToLearner"}, {"learner_id", "5042"}, {"parent_name", "Nandi"}})["success"], false);
    EXPECT_EQ(bill()["data"]["generated_count"], 1);
    EXPECT_TRUE(row().is_null());
}

TEST_F(SampleBackendTest, AFeeStructureAddedInTheRunIsBilledAtItsAmount) {
    const auto ask = [this](QList<QPair<QString, QString>> f) {
        f.prepend({"SID", "501"});
        f << principalSession;
        return call(f).body;
    };
    const Json made = ask({{"path", "fees_createFeeStructure"}, {"name", "Grade 8 camp"}, {"description", ""}, {"amount", "1850.50"},
                           {"frequency", "Once"}});
    ASSERT_EQ(made["success"], true);
    const QString id = QString::number(made["data"]["fee_structure_id"].get<qint64>());
    const auto preview = [&] {
        return ask({{"path", "fees_previewBulkInvoices"}, {"fee_structure_ids", id}, {"learner_ids", "5001"}, {"learner_ids", "5002"},
                    {"include_vat", "0"}})["data"]["total_amount"];
    };
    EXPECT_EQ(preview(), 2 * 1850.5);
    ASSERT_EQ(ask({{"path", "fees_updateFeeStructure"}, {"structure_id", id}, {"name", "Grade 8 camp"}, {"description", ""}, {"amount", "1900"},
                   {"frequency", "Once"}})["success"], true);
    EXPECT_EQ(preview(), 2 * 1900.0);
}

TEST_F(SampleBackendTest, BillingRunsTemplatesAndStatementsAreKeptForTheRun) {
    // Preview and generation over the fee structures' amounts; learners without a parent fail until one is added.
    const Answer preview = call({{"path", "fees_previewBulkInvoices"}, {"SID", "501"}, principalSession, {"fee_structure_ids", "1"},
                                 {"learner_ids", "5001"}, {"learner_ids", "5002"}, {"include_vat", "1"}});
    ASSERT_EQ(preview.body["success"], true);
    EXPECT_EQ(preview.body["data"]["invoice_count"], 2);
    EXPECT_EQ(preview.body["data"]["total_amount"], 2 * 3277.5); // the high school's monthly tuition and its VAT
    EXPECT_EQ(preview.body["data"]["total_vat"], 2 * 427.5);
    auto generate = [this] {
        return call({{"path", "fees_generateBulkInvoices"}, {"SID", "501"}, principalSession, {"fee_structure_ids", "2"}, {"learner_ids", "5001"},
                     {"learner_ids", "5004"}, {"include_vat", "0"}, {"auto_email", "0"}});
    };
    const Answer first = generate();
    EXPECT_EQ(first.body["data"]["generated_count"], 1);
    ASSERT_EQ(first.body["data"]["failed_learners"].size(), 1u);
    EXPECT_EQ(first.body["data"]["failed_learners"][0]["reason"], "No parent linked to learner");
    EXPECT_EQ(call({{"path", "fees_addParentToLearner"}, {"SID", "501"}, principalSession, {"learner_id", "5004"}, {"parent_name", "A"}}).body["success"], true);
    EXPECT_EQ(generate().body["data"]["failed_count"], 0);

    // A single invoice takes the learner off the uninvoiced list (before a template for every grade
    // invoices them all).
    const Json month = call({{"path", "fees_getUninvoicedLearners"}, {"SID", "501"}, principalSession, {"period", "month"}}).body["data"];
    const Json year = call({{"path", "fees_getUninvoicedLearners"}, {"SID", "501"}, principalSession, {"period", "year"}}).body["data"];
    ASSERT_GT(month["count"].get<int>(), 0);
    EXPECT_GE(year["count"].get<int>(), month["count"].get<int>());
    std::set<std::string> yearIds;
    for (const Json &l : year["learners"])
        yearIds.insert(l["learner_id"].get<std::string>());
    for (const Json &l : month["learners"])
        EXPECT_TRUE(yearIds.contains(l["learner_id"].get<std::string>())) << l.dump();
    const std::string learner = month["learners"][0]["learner_id"].get<std::string>();
    const Answer invoice = call({{"path", "fees_createInvoice"}, {"SID", "501"}, principalSession, {"learner_id", QString::fromStdString(learner)},
                                 {"parent_id", "3100"}, {"items[0][fee_structure_id]", "1"}, {"items[0][unit_price]", "4500.0"}});
    EXPECT_EQ(invoice.body["data"]["success"], true);
    EXPECT_EQ(call({{"path", "fees_getUninvoicedLearners"}, {"SID", "501"}, principalSession, {"period", "month"}}).body["data"]["count"],
              month["count"].get<int>() - 1);

    // A template made by the wizard is listed, generated from and deleted.
    const size_t seeded = call({{"path", "fees_getInvoiceTemplates"}, {"SID", "501"}, principalSession}).body["data"].size();
    const Answer made = call({{"path", "fees_createInvoiceTemplate"}, {"SID", "501"}, principalSession, {"template_id", ""}, {"name", "Term 2"},
                              {"fee_structure_ids", "[1,2]"}, {"is_recurring", "0"}});
    ASSERT_EQ(made.body["success"], true);
    const QString id = QString::number(made.body["data"]["template_id"].get<int>());
    EXPECT_EQ(call({{"path", "fees_getInvoiceTemplates"}, {"SID", "501"}, principalSession}).body["data"].size(), seeded + 1);
    // Its flags and terms come back as numbers, as the seeded templates' do, so it lists as sent.
    const Answer flagged = call({{"path", "fees_createInvoiceTemplate"}, {"SID", "501"}, principalSession, {"template_id", id}, {"name", "Term 2"},
                                 {"auto_email", "1"}, {"include_vat", "0"}, {"is_active", "1"}, {"payment_terms_days", "14"}});
    const Json listed = call({{"path", "fees_getInvoiceTemplates"}, {"SID", "501"}, principalSession}).body["data"].back();
    EXPECT_EQ(flagged.body["success"], true);
    EXPECT_EQ(listed["auto_email"], 1);
    EXPECT_EQ(listed["include_vat"], 0);
    EXPECT_EQ(listed["is_active"], 1);
    EXPECT_EQ(listed["is_recurring"], 0);
    EXPECT_EQ(listed["payment_terms_days"], 14);
    EXPECT_GT(call({{"path", "fees_generateFromTemplate"}, {"SID", "501"}, principalSession, {"template_id", id}}).body["data"]["invoices_created"], 0);
    EXPECT_EQ(call({{"path", "fees_deleteInvoiceTemplate"}, {"SID", "501"}, principalSession, {"template_id", id}}).body["success"], true);

    // Statements: one parent's figures, and all parents with one failure.
    const Json one = call({{"path", "fees_generateStatementPdf"}, {"SID", "501"}, principalSession, {"parent_id", "3100"}, {"date_from", "2025-01-01"},
                           {"date_to", "2025-06-30"}}).body["data"];
    EXPECT_EQ(one["closing_balance"], 1250.0 + 9000.0 - 6625.0);
    EXPECT_TRUE(QString::fromStdString(one["pdf_url"].get<std::string>()).startsWith("http://127.0.0.1"));
    EXPECT_EQ(call({{"path", "fees_generateStatementPdf"}, {"SID", "501"}, principalSession, {"parent_id", "1"}}).body["success"], false);
    const Json all = call({{"path", "fees_bulkGenerateStatementPdfs"}, {"SID", "501"}, principalSession, {"date_from", "2025-01-01"}}).body["data"];
    EXPECT_EQ(all["failed_count"], 1);
    EXPECT_EQ(all["generated_count"], 4);
}

} // namespace sample_backend_test

namespace sample_backend_test {
// The scripts were said uploaded on 13 February 2026 and their AI marks suggested on 2 March 2026,
// whatever day the papers were written (most of them later): each is now dated after its paper,
// the suggestion (asked for each script) after the upload, and neither after today.
TEST_F(SampleBackendTest, ScriptsAreUploadedAndMarkedAfterTheirPaperIsWritten) {
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const auto text = [](const Json &v) { return v.is_string() ? v.get<QString>() : QString(); };
    int uploads = 0, suggestions = 0;
    for (const char *sid : {"501", "502"}) {
        const Json papers = staffCall({{"path", "getAssessments"}, {"SID", sid}}).body["data"];
        for (const Json &paper : papers) {
            const QString id = QString::number(paper["ID"].get<int>());
            const QString written = text(paper.value("AssessmentDate", paper.value("CreatedAt", Json()))).left(10);
            const Json rows = staffCall({{"path", "getLearnersForMarking"}, {"SID", sid}, {"AssessmentID", id}}).body["data"];
            for (const Json &row : rows) {
                const Json script = staffCall({{"path", "getLearnerScript"}, {"SID", sid}, {"AssessmentID", id},
                                               {"LearnerID", QString::number(row["LearnerID"].get<int>())}})
                                        .body["data"];
                const QString uploaded = text(script.value("ScriptUploadedAt", Json()));
                if (uploaded.isEmpty())
                    continue;
                SCOPED_TRACE((id + " " + written + " " + uploaded).toStdString());
                ++uploads;
                EXPECT_GE(uploaded.left(10), written);
                EXPECT_LE(uploaded.left(10), today);
                const Json marked = staffCall({{"path", "requestAIMarking"}, {"SID", sid}, {"AssessmentID", id},
                                               {"AssessmentLearnerID", QString::number(script["ID"].get<int>())}})
                                        .body["data"];
                for (const Json &section : marked.is_array() ? marked : Json::array()) {
                    const QString suggested = text(section.value("AISuggestedAt", Json()));
                    if (suggested.isEmpty())
                        continue;
                    ++suggestions;
                    EXPECT_GT(QDateTime::fromString(suggested, Qt::ISODate), QDateTime::fromString(uploaded, "yyyy-MM-dd HH:mm:ss")) << suggested.toStdString();
                    EXPECT_LE(suggested.left(10), today);
                }
            }
        }
    }
    EXPECT_GT(uploads, 0);
    EXPECT_GT(suggestions, 0);
}

TEST_F(SampleBackendTest, AssessmentsScriptsAndAnAIRunThatMovesOnAtEachRead) {
    const Answer list = staffCall({{"path", "getAssessments"}, {"SID", "501"}});
    ASSERT_GE(list.body["data"].size(), 2u);
    EXPECT_EQ(list.body["data"][0]["TotalLearners"], 30); // every learner of Maths 10A
    EXPECT_EQ(list.body["data"][0]["MarkedLearners"], 3);
    const Answer script = staffCall({{"path", "getLearnerScript"}, {"AssessmentID", "31"}, {"LearnerID", "5085"}});
    EXPECT_EQ(script.body["data"]["Sections"].size(), 3u);
    EXPECT_EQ(script.body["data"]["Status"], "marked");
    // The scanned script itself, below the media folder beside the schools' own files.
    QNetworkReply *pdf = nam.get(QNetworkRequest(QUrl(origin + "/media/" + QString::fromStdString(script.body["data"]["ScriptPath"].get<std::string>()))));
    ASSERT_TRUE(testutil::waitUntil([&] { return pdf->isFinished(); }));
    EXPECT_EQ(pdf->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_TRUE(pdf->readAll().startsWith("%PDF"));
    pdf->deleteLater();
    // Refused without a class and subject; kept for the run with them.
    EXPECT_EQ(call({{"path", "createAssessment"}, {"Title", "Quiz"}, {"KlasID", ""}, {"SubjectID", ""}, principalSession}).body["success"],
              false);
    const Answer created = call({{"path", "createAssessment"}, {"Title", "Quiz"}, {"KlasID", "411"}, {"SubjectID", "7"},
                                 {"TotalMarks", "20"}, {"Sections", R"([{"SectionName":"A","SectionOrder":1,"TotalMarks":20,"Rubric":""}])"},
                                 principalSession});
    ASSERT_EQ(created.body["success"], true);
    EXPECT_EQ(staffCall({{"path", "getAssessments"}, {"SID", "501"}}).body["data"][0]["Title"], "Quiz");
    // The run: queued at once, then one script along at every read until nothing is left.
    const Answer queued = staffCall({{"path", "requestAIMarkingBulk"}, {"AssessmentID", "31"}});
    const int n = queued.body["data"]["queued_count"].get<int>();
    ASSERT_GT(n, 0);
    Json progress;
    for (int i = 0; i < n + 2; ++i)
        progress = staffCall({{"path", "getAIMarkingProgress"}, {"AssessmentID", "31"}}).body["data"];
    EXPECT_EQ(progress["queued"], 0);
    EXPECT_EQ(progress["in_progress"], 0);
    EXPECT_EQ(progress["done"].get<int>() + progress["failed"].get<int>(), n);
    EXPECT_EQ(staffCall({{"path", "getLearnerAssessments"}, {"SID", "502"}, {"LearnerID", "7003"}}).body["data"].size(), 3u);

    // Each school lists its own classes' assessments (the primary school listed Maths 10A to 12A).
    for (const auto &[sid, classes] : {std::pair{"501", QStringList{"Maths 10A", "Maths 11A", "Maths 12A", ""}},
                                       std::pair{"502", QStringList{"Maths 6A"}}}) {
        const Json listed = staffCall({{"path", "getAssessments"}, {"SID", sid}}).body["data"];
        ASSERT_FALSE(listed.empty()) << sid;
        for (const Json &a : listed)
            EXPECT_TRUE(classes.contains(a["KlasName"].get<QString>())) << sid << " " << a["Title"];
    }
    const Answer primary = call({{"path", "createAssessment"}, {"SID", "502"}, {"Title", "Grade 6 quiz"}, {"KlasID", "611"}, {"SubjectID", "7"},
                                 {"TotalMarks", "10"}, {"Sections", R"([{"SectionName":"A","SectionOrder":1,"TotalMarks":10,"Rubric":""}])"},
                                 principalSession});
    ASSERT_EQ(primary.body["success"], true);
    EXPECT_EQ(staffCall({{"path", "getAssessments"}, {"SID", "502"}}).body["data"][0]["Title"], "Grade 6 quiz");
    EXPECT_NE(staffCall({{"path", "getAssessments"}, {"SID", "501"}}).body["data"][0]["Title"], "Grade 6 quiz");
}

// A new assessment is of its class and subject as the school names them, with one script to
// come per learner of the class: a new paper read "Mathematics" whatever its subject, had no class
// name when no paper of its class was seeded, and had no learners, so its learner list stayed
// empty under make run and nothing could be uploaded or marked on it.
TEST_F(SampleBackendTest, ANewAssessmentIsOfItsClassAndSubjectWithItsLearners) {
    const QUrl url(origin + "/api_web/middleware/controller.php");
    const Json klas =
        postForm(url, {{"path", "getChildrenDetails"}, primarySession, {"SID", "502"}, {"KlasID", "603"}, {"pageSize", "1000"}, {"pageIndex", "0"}}).body["data"];
    ASSERT_FALSE(klas.empty());
    const Answer created = postForm(url, {{"path", "createAssessment"}, {"SID", "502"}, {"Title", "Spelling"}, {"KlasID", "603"}, {"SubjectID", "21"},
                                          {"TotalMarks", "20"}, {"Sections", R"([{"SectionName":"A","SectionOrder":1,"TotalMarks":20,"Rubric":""}])"},
                                          principalSession});
    ASSERT_EQ(created.body["success"], true);
    const QString id = QString::number(created.body["data"]["assessment_id"].get<int>());
    const Json rows = staffCall({{"path", "getLearnersForMarking"}, {"AssessmentID", id}}).body["data"];
    ASSERT_EQ(rows.size(), klas.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(QString::number(rows[i]["LearnerID"].get<int>()), klas[i]["ID"].get<QString>());
        EXPECT_EQ(rows[i]["LearnerFullName"], klas[i]["FullName"]);
        EXPECT_EQ(rows[i]["Status"], "not_uploaded");
    }
    const Json listed = staffCall({{"path", "getAssessments"}, {"SID", "502"}}).body["data"][0];
    EXPECT_EQ(listed["Title"], "Spelling");
    EXPECT_EQ(listed["KlasName"], "6A");
    EXPECT_EQ(listed["SubjectName"], "English Home Language");
    EXPECT_EQ(listed["TotalLearners"], int(klas.size()));
}

// A class's scripts sent as one PDF are the learners' own once the job is through: the learner
// list showed them still without a script ("no script", nothing to mark) after 'Processing
// Complete' had listed them as uploaded.
TEST_F(SampleBackendTest, ABulkUploadGivesItsLearnersTheirScripts) {
    const QUrl url(origin + "/api_web/middleware/controller.php");
    QHttpMultiPart *multi = testutil::formOf({{"path", "uploadBulkAssessmentPDF"}, {"AssessmentID", "31"}, {"UID", "1001"}, principalSession});
    QHttpPart pdf;
    pdf.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"File\"; filename=\"class.pdf\""));
    pdf.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/pdf"));
    pdf.setBody("%PDF-1.4\n%%EOF\n");
    multi->append(pdf);
    const Answer upload = finish(testutil::postForm(nam, url, multi));
    ASSERT_EQ(upload.body["success"], true) << upload.body.dump();
    const QString job = QString::number(upload.body["data"]["jobId"].get<int>());
    const auto statusOf = [&](const QString &learner) {
        const Json rows = staffCall({{"path", "getLearnersForMarking"}, {"AssessmentID", "31"}}).body["data"];
        for (const Json &row : rows)
            if (QString::number(row["LearnerID"].get<int>()) == learner)
                return row.value("Status", "") + (row.value("ScriptPath", "").empty() ? "" : " with a script");
        return std::string("absent");
    };
    EXPECT_EQ(statusOf("5093"), "not_uploaded");
    Json status;
    for (int read = 0; read < 3; ++read)
        status = staffCall({{"path", "getBulkProcessingStatus"}, {"JobID", job}}).body["data"];
    ASSERT_EQ(status["status"], "completed");
    EXPECT_EQ(statusOf("5093"), "uploaded with a script");
    EXPECT_EQ(statusOf("5085"), "marked with a script"); // marked before: its marks stay
}

// An assessment's scripts are those of its class's learners, named as the class list names them
// (the Maths 10A test listed 8A's learners under other names; the primary school's Maths 6A test
// a Grade 5 learner), and each script can be sent for AI marking (a primary school script was
// "Script not found").
TEST_F(SampleBackendTest, AnAssessmentsScriptsAreItsClasssLearners) {
    const auto ask = [&](const QList<QPair<QString, QString>> &fields) {
        return staffCall(fields).body;
    };
    int scripts = 0;
    for (const char *sid : {"501", "502"}) {
        const Json papers = ask({{"path", "getAssessments"}, {"SID", sid}})["data"];
        for (const Json &paper : papers) {
            const QString id = QString::number(paper["ID"].get<int>());
            SCOPED_TRACE(paper["Title"].get<std::string>());
            QMap<int, std::string> members;
            const Json klas = ask({{"path", "getChildrenDetails"}, principalSession, {"SID", sid}, {"KlasID", QString::number(paper["KlasID"].get<int>())},
                                   {"pageSize", "1000"}, {"pageIndex", "0"}})["data"];
            for (const Json &l : klas)
                members.insert(l["ID"].get<QString>().toInt(), l["FullName"].get<std::string>());
            const Json rows = ask({{"path", "getLearnersForMarking"}, {"AssessmentID", id}})["data"];
            for (const Json &row : rows) {
                ++scripts;
                const int learner = row["LearnerID"].get<int>();
                ASSERT_TRUE(members.contains(learner)) << learner;
                EXPECT_EQ(row["LearnerFullName"], members.value(learner)) << learner;
                EXPECT_EQ(ask({{"path", "requestAIMarking"}, {"AssessmentID", id}, {"AssessmentLearnerID", QString::number(row["ID"].get<int>())}})["success"],
                          true)
                    << learner;
            }
        }
    }
    EXPECT_GT(scripts, 15);
    // The parent's children's records give the grades of their classes.
    for (const auto &[lid, grade] : {std::pair{"7003", 4}, std::pair{"7030", 5}}) {
        const Json card = ask({{"path", "reportCard_getMarksForLearner"}, {"SID", "502"}, primarySession, {"LID", lid},
                               {"Datayear", QString::number(QDate::currentDate().year() - 1)}});
        SCOPED_TRACE(lid);
        EXPECT_EQ(card["data"]["learner"]["grade"], grade);
        for (const Json &term : card["data"]["terms"])
            for (const Json &subject : term["subjects"])
                EXPECT_TRUE(subject["subjectName"].get<QString>().endsWith(QStringLiteral("(Gr %1)").arg(grade))) << subject["subjectName"];
        const Json results = ask({{"path", "getLearnerAssessments"}, {"SID", "502"}, {"LearnerID", lid}});
        for (const Json &r : results["data"])
            EXPECT_EQ(r["KlasName"], QStringLiteral("Grade %1A").arg(grade).toStdString());
    }
}

// The seeded Fractions Test of Maths 6A listed 4 of the class's 26 learners (a paper set in the run
// takes the whole class), and its scripts were about equations, areas and photosynthesis. It has a
// script for every learner of the class as the class list names them, the four seeded ones in
// their states and the others without a script yet; a script shows the paper's fractions questions
// and the learner's answers, which the AI marking reads.
TEST_F(SampleBackendTest, TheSeededFractionsTestIsOfTheWholeClassAndAboutFractions) {
    const Json klas = call({{"path", "getChildrenDetails"}, primarySession, {"SID", "502"}, {"KlasID", "611"}, {"pageSize", "1000"},
                            {"pageIndex", "0"}}).body["data"];
    ASSERT_GT(klas.size(), 4u);
    const Json rows = staffCall({{"path", "getLearnersForMarking"}, {"SID", "502"}, {"AssessmentID", "34"}}).body["data"];
    ASSERT_EQ(rows.size(), klas.size());
    const std::map<int, std::string> seeded{{7050, "marked"}, {7051, "marked"}, {7052, "uploaded"}, {7053, "not_uploaded"}};
    for (size_t i = 0; i < rows.size(); ++i) {
        const int learner = rows[i]["LearnerID"].get<int>();
        SCOPED_TRACE(learner);
        EXPECT_EQ(QString::number(learner), klas[i]["ID"].get<QString>());
        EXPECT_EQ(rows[i]["LearnerFullName"], klas[i]["FullName"]);
        EXPECT_EQ(rows[i]["LearnerNumber"], klas[i]["Toelatingsnommer"]);
        EXPECT_EQ(rows[i]["Status"], seeded.count(learner) ? seeded.at(learner) : "not_uploaded");
    }
    for (const Json &paper : Json(staffCall({{"path", "getAssessments"}, {"SID", "502"}}).body["data"]))
        if (paper["ID"] == 34) {
            EXPECT_EQ(paper["TotalLearners"], klas.size());
            EXPECT_EQ(paper["MarkedLearners"], 2);
            EXPECT_FALSE(paper.contains("scriptAnswers"));
        }
    EXPECT_EQ(staffCall({{"path", "getMarkingProgress"}, {"SID", "502"}, {"AssessmentID", "34"}}).body["data"]["TotalLearners"], klas.size());

    const Json script = staffCall({{"path", "getLearnerScript"}, {"SID", "502"}, {"AssessmentID", "34"}, {"LearnerID", "7050"}}).body["data"];
    const auto [status, pdf] = fetch(QUrl(origin + "/media/" + script["ScriptPath"].get<QString>()));
    ASSERT_EQ(status, 200);
    const QString shown = QString::fromLatin1(pdf);
    for (const QString &text : {QStringLiteral("Fractions Test - ") + script["LearnerFullName"].get<QString>(),
                                QStringLiteral("Write 3/4 + 1/8 as one fraction"), QStringLiteral("6/8 + 1/8 = 7/8"),
                                QStringLiteral("Write 0.375 as a fraction"), QStringLiteral("375/1000 = 3/8")})
        EXPECT_TRUE(shown.contains(text)) << text.toStdString();
    for (const char *other : {"Photosynthesis", "square cm", "2x + 3"})
        EXPECT_FALSE(shown.contains(QLatin1String(other))) << other;
    const Json suggested = staffCall({{"path", "requestAIMarking"}, {"SID", "502"}, {"AssessmentLearnerID", "34052"}}).body["data"];
    ASSERT_EQ(suggested.size(), 2u);
    EXPECT_EQ(suggested[0]["AIExtractedText"], "3/4 = 6/8, so 6/8 + 1/8 = 7/8");
    EXPECT_EQ(suggested[1]["AIExtractedText"], "0.375 = 375/1000 = 3/8");
}

// The high school's Term 1 Algebra Test of Maths 10A listed 10 of the class's 30 learners, its
// completed Functions Quiz of Maths 11A 5 of 26 and its Calculus Preparation draft of Maths 12A
// none, while the marks pages count the whole class. Each has a script for every learner of its
// class, in class-list order and named as the list names them; the seeded scripts keep their
// states, the others have none uploaded yet, and every script of the completed paper is marked.
TEST_F(SampleBackendTest, TheHighSchoolsSeededPapersAreOfTheirWholeClass) {
    struct Paper {
        const char *id, *klas;
        std::map<int, std::string> seeded;
        std::string others;
        int marked; // -1: the whole class
    };
    const Paper papers[] = {
        {"31", "411", {{5085, "marked"}, {5086, "marked"}, {5087, "marked"}, {5088, "uploaded"}, {5092, "marking_in_progress"}, {5093, "not_uploaded"}},
         "not_uploaded", 3},
        {"32", "412", {}, "marked", -1},
        {"33", "413", {}, "not_uploaded", 0},
    };
    const Json listed = staffCall({{"path", "getAssessments"}, {"SID", "501"}}).body["data"];
    for (const Paper &p : papers) {
        SCOPED_TRACE(p.id);
        const Json klas = call({{"path", "getChildrenDetails"}, principalSession, {"SID", "501"}, {"KlasID", p.klas}, {"pageSize", "1000"},
                                {"pageIndex", "0"}}).body["data"];
        ASSERT_GT(klas.size(), 10u);
        const Json rows = staffCall({{"path", "getLearnersForMarking"}, {"SID", "501"}, {"AssessmentID", p.id}}).body["data"];
        ASSERT_EQ(rows.size(), klas.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const int learner = rows[i]["LearnerID"].get<int>();
            SCOPED_TRACE(learner);
            EXPECT_EQ(QString::number(learner), klas[i]["ID"].get<QString>());
            EXPECT_EQ(rows[i]["LearnerFullName"], klas[i]["FullName"]);
            EXPECT_EQ(rows[i]["LearnerNumber"], klas[i]["Toelatingsnommer"]);
            if (p.seeded.count(learner)) {
                EXPECT_EQ(rows[i]["Status"], p.seeded.at(learner));
            } else if (std::string(p.id) != "31" || learner < 5085 || learner > 5094) {
                EXPECT_EQ(rows[i]["Status"], p.others);
            }
        }
        bool found = false;
        for (const Json &paper : listed)
            if (paper["ID"] == std::stoi(p.id)) {
                found = true;
                EXPECT_EQ(paper["TotalLearners"], klas.size());
                EXPECT_EQ(paper["MarkedLearners"], p.marked < 0 ? int(klas.size()) : p.marked);
            }
        EXPECT_TRUE(found);
        EXPECT_EQ(staffCall({{"path", "getMarkingProgress"}, {"SID", "501"}, {"AssessmentID", p.id}}).body["data"]["TotalLearners"], klas.size());
    }
}

// The events page lists a school's events as they come: by their start, an event without a date
// last, one added later in its place among them. The Matric Farewell of the year's end comes after
// the term's events in term and, in the holidays, before those of the coming term.
TEST_F(SampleBackendTest, EventsComeByTheirStartTheUndatedLast) {
    const struct {
        QDate day;
        QStringList names;
    } cases[] = {{kASchoolDay, {"Inter-house Athletics", "Science Expo", "Staff Braai", "Matric Farewell", "Parents' Evening"}}, // both today, 08:00 and 09:00
                 {QDate(2027, 1, 3), {"Matric Farewell", "Science Expo", "Inter-house Athletics", "Staff Braai", "Parents' Evening"}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
        startOn(c.day);
        // The braai is on the day after the athletics, the seeded event of the first school day.
        QDate athletics;
        const Json seeded = call({{"path", "getActivities"}, principalSession, {"SID", "501"}}).body["data"];
        for (const Json &e : seeded)
            if (e["name"] == "Inter-house Athletics")
                athletics = QDate::fromString(e["date_start"].get<QString>().left(10), Qt::ISODate);
        ASSERT_TRUE(athletics.isValid());
        const QString braai = athletics.addDays(1).toString(Qt::ISODate);
        ASSERT_EQ(call({{"path", "addActivities"}, principalSession, {"SID", "501"}, {"eventName", "Staff Braai"},
                        {"date_start", braai + " 17:00:00"}, {"date_end", braai + " 20:00:00"}, {"place", "Quad"}})
                      .body["success"],
                  true);
        const Json events = call({{"path", "getActivities"}, principalSession, {"SID", "501"}}).body["data"];
        QStringList names;
        for (const Json &e : events)
            names << e["name"].get<QString>();
        EXPECT_EQ(names, c.names);
    }
}

// The farewells were seeded nine and eleven school days from today, so on 4 January the Matric and
// Grade 7 Farewells were in the coming January, days after the schools open. A farewell is held at
// the end of the school year: on a Friday of the last term of the year under way, or in the
// holidays of the year just ended, whatever the day the sample school starts on.
TEST_F(SampleBackendTest, TheFarewellsAreHeldAtTheEndOfTheSchoolYear) {
    const struct {
        QDate day;
        int year; // the school year whose farewells are listed
    } cases[] = {{QDate(2027, 1, 4), 2026}, {QDate(2027, 1, 15), 2027}, {kASchoolDay, 2027}, {QDate(2026, 12, 25), 2026}, {QDate(2027, 11, 30), 2027}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
        startOn(c.day);
        for (const auto &[sid, name] : {std::pair{"501", "Matric Farewell"}, {"502", "Grade 7 Farewell"}}) {
            const Json events = call({{"path", "getActivities"}, adminSessionAt(sid), {"SID", sid}, {"search", "farewell"}}).body["data"];
            ASSERT_EQ(events.size(), 1u) << events.dump();
            EXPECT_EQ(events[0]["name"], name);
            const QDate start = QDate::fromString(events[0]["date_start"].get<QString>().left(10), Qt::ISODate);
            EXPECT_EQ(start.year(), c.year) << name;
            EXPECT_TRUE(start >= QDate(c.year, 10, 13) && start <= QDate(c.year, 12, 9)) << name << " on " << start.toString(Qt::ISODate).toStdString();
            EXPECT_EQ(start.dayOfWeek(), 5) << name;
            EXPECT_TRUE(schoolsOpenOn(start)) << name;
            EXPECT_EQ(events[0]["date_end"].get<QString>().left(10), events[0]["date_start"].get<QString>().left(10)) << name;
        }
    }
}

// An event's teachers come back with their names beside their ids, as the edit form reads them:
// stored without names, an event made in the run opened for editing with no teachers (and saving it
// then took them off), and one whose teachers were changed named the old ones beside the new ids.
TEST_F(SampleBackendTest, EventTeachersAreReadBackByNameAfterAnAddOrAnEdit) {
    const auto eventNamed = [this](const char *search) {
        const Json events = call({{"path", "getActivities"}, primarySession, {"SID", "502"}, {"search", search}}).body["data"];
        return events.size() == 1 ? events[0] : Json();
    };
    ASSERT_EQ(call({{"path", "addActivities"}, primarySession, {"SID", "502"}, {"eventName", "Grade 5 Outing"},
                    {"date_start", "2027-02-05 08:00:00"}, {"date_end", "2027-02-05 14:00:00"}, {"place", "Zoo"},
                    {"responsibleTID", "3004"}, {"allowedTID", "3002,3003,9999"}, {"allowedRID", "3"}})
                  .body["success"],
              true);
    const Json added = eventNamed("grade 5 outing");
    EXPECT_EQ(added.value("responsibleTID", Json()), "3004");
    EXPECT_EQ(added.value("responsibleTDetails", Json()), "Kagiso Molefe");
    EXPECT_EQ(added.value("allowedTID", Json()), "3002,3003"); // no teacher 9999 at the school
    EXPECT_EQ(added.value("allowedTDetails", Json()), "Elize Fourie,Bongani Ndlovu");

    // The seeded Grade 7 Farewell (Elize Fourie in charge) handed to Bongani Ndlovu.
    const Json seeded = eventNamed("grade 7 farewell");
    ASSERT_FALSE(seeded.is_null());
    ASSERT_EQ(call({{"path", "updateActivities"}, primarySession, {"SID", "502"}, {"aID", seeded["act_id"].get<QString>()},
                    {"eventName", "Grade 7 Farewell"}, {"date_start", seeded["date_start"].get<QString>()},
                    {"date_end", seeded["date_end"].get<QString>()}, {"place", seeded["place"].get<QString>()},
                    {"responsibleTID", "3003"}, {"allowedTID", ""}, {"allowedRID", "3"}})
                  .body["success"],
              true);
    const Json edited = eventNamed("grade 7 farewell");
    EXPECT_EQ(edited.value("responsibleTID", Json()), "3003");
    EXPECT_EQ(edited.value("responsibleTDetails", Json()), "Bongani Ndlovu");
    EXPECT_EQ(edited.value("allowedTDetails", Json()), "");
}

TEST_F(SampleBackendTest, EventsTasksAndGymMembershipsAreKeptForTheRun) {
    EXPECT_EQ(call({{"path", "addActivities"}, principalSession, {"eventName", " "}}).body["success"], false);
    ASSERT_EQ(call({{"path", "addActivities"}, principalSession, {"eventName", "Quiz Night"}, {"date_start", "2027-02-05 18:00:00"},
                    {"date_end", "2027-02-05 21:00:00"}, {"place", "Hall"}, {"SID", "501"}})
                  .body["success"],
              true);
    Json events = call({{"path", "getActivities"}, principalSession, {"SID", "501"}, {"search", "quiz night"}}).body["data"];
    ASSERT_EQ(events.size(), 1u);
    const QString id = QString::fromStdString(events[0]["act_id"].get<std::string>());
    EXPECT_EQ(call({{"path", "updateActivities"}, principalSession, {"aID", id}, {"SID", "501"}, {"eventName", "Quiz Evening"}, {"place", "Library"}})
                  .body["success"],
              true);
    events = call({{"path", "getActivities"}, principalSession, {"SID", "501"}, {"search", "quiz evening"}}).body["data"];
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["place"], "Library");
    EXPECT_EQ(call({{"path", "updateActivities"}, principalSession, {"aID", "999999"}, {"SID", "501"}, {"eventName", "X"}}).body["success"], false);

    // The check-in page's attendances make up the event's total, each learner once.
    EXPECT_EQ(events[0]["total"], "0");
    for (const char *learner : {"5085", "5086", "5085"})
        ASSERT_EQ(call({{"path", "actAddAttendance"}, principalSession, {"uniqueID", learner}, {"aID", id}, {"SID", "501"}}).body["success"], true) << learner;
    EXPECT_EQ(call({{"path", "getActivities"}, principalSession, {"SID", "501"}, {"search", "quiz evening"}}).body["data"][0]["total"], "2");
    EXPECT_EQ(call({{"path", "actAddAttendance"}, principalSession, {"uniqueID", "5085"}, {"aID", "999999"}, {"SID", "501"}}).body["success"], false);
    EXPECT_EQ(call({{"path", "actAddAttendance"}, principalSession, {"uniqueID", ""}, {"aID", id}, {"SID", "501"}}).body["success"], false);

    ASSERT_EQ(call({{"path", "addActivitiesTasks"}, principalSession, {"aID", id}, {"SID", "501"}, {"title", "Book the hall"}}).body["success"], true);
    Json tasks = call({{"path", "getActivitiesTasks"}, principalSession, {"aID", id}, {"SID", "501"}}).body["data"];
    ASSERT_EQ(tasks.size(), 1u);
    const QString task = QString::fromStdString(tasks[0]["ID"].get<std::string>());
    EXPECT_EQ(call({{"path", "completeActivitiesTasks"}, principalSession, {"taskID", task}, {"SID", "501"}, {"Status", "1"}}).body["success"], true);
    EXPECT_EQ(call({{"path", "getActivitiesTasks"}, principalSession, {"aID", id}, {"SID", "501"}}).body["data"][0]["status"], "1");

    // A gym application waits for approval: no visit is recorded until the membership is active.
    const Json packages = call({{"path", "gymPackages"}, principalSession, {"SID", "501"}, {"role", "1,2,3,4,5,6,7,8,9"}}).body["data"];
    ASSERT_FALSE(packages.empty());
    expectRefusedCall({{"path", "gymPackages"}, {"SID", "501"}, {"role", "1,2,3,4,5,6,7,8,9"}}, "", "Please sign in again");
    // The sample principal (role 1) is offered a package whose three forms are all served.
    const Json staff = call({{"path", "gymPackages"}, principalSession, {"SID", "501"}, {"role", "1"}}).body["data"];
    ASSERT_EQ(staff.size(), 1u);
    EXPECT_EQ(staff[0]["pdf_required"], "Indemnity,Medical,Rules");
    for (const QString form : {"Indemnity", "Medical", "Rules"}) {
        QNetworkReply *pdf = nam.get(QNetworkRequest(QUrl(origin + "/api_web/assets/pdfs/501/" + form + ".pdf")));
        ASSERT_TRUE(testutil::waitUntil([&] { return pdf->isFinished(); }));
        EXPECT_TRUE(pdf->readAll().startsWith("%PDF")) << form.toStdString();
        pdf->deleteLater();
    }
    const QString pid = QString::fromStdString(packages[0]["ID"].get<std::string>());
    const QPair<QString, QString> applicant{"token", "sample-session-visitor-4242"};
    EXPECT_EQ(call({{"path", "applyMember"}, {"SID", "501"}, {"UID", "4242"}, applicant}).body["success"], false);
    ASSERT_EQ(call({{"path", "applyMember"}, {"SID", "501"}, {"PID", pid}, {"UID", "4242"}, {"start_date", "2027-01-01"},
                    {"end_date", "2027-01-31"}, applicant})
                  .body["success"],
              true);
    const Json member = call({{"path", "gymMember"}, {"SID", "501"}, {"UID", "4242"}, {"token", sessionOf("4242")}}).body["data"];
    ASSERT_EQ(member["Status"], "0");
    const QString code = "GYM_" + QString::fromStdString(member["ID"].get<std::string>());
    const QPair<QString, QString> desk{"token", sessionOf("1001")};
    EXPECT_EQ(call({{"path", "addVisitIn"}, {"SID", "501"}, {"MID", code}, {"date_in", "2027-01-05 07:30:00"}, desk}).body["success"], false);
    EXPECT_EQ(call({{"path", "addVisitIn"}, {"SID", "501"}, {"MID", "GYM_nope"}, desk}).body["success"], false);
    // A month none of the fixture's visits (dated a few days before today) falls in, whatever today is.
    ASSERT_EQ(call({{"path", "addVisitIn"}, {"SID", "501"}, {"MID", "GYM_17"}, {"date_in", "2031-03-05 07:30:00"}, desk}).body["success"],
              true);
    const Json visits = call({{"path", "gymVisits"}, {"SID", "501"}, {"UID", "1002"}, {"token", sessionOf("1002")}, {"month", "3"},
                              {"year", "2031"}})
                            .body["data"];
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(visits[0]["time_in"], "07:30");
    EXPECT_EQ(call({{"path", "addPdfsToMember"}, {"SID", "501"}, {"MID", QString::fromStdString(member["ID"].get<std::string>())},
                    {"name", "indemnity_4242"}, {"pdfData", "JVBERi0xLjQ="}, applicant})
                  .body["success"],
              true);
    EXPECT_EQ(storedNames(call({{"path", "gymMember"}, {"SID", "501"}, {"UID", "4242"}, {"token", sessionOf("4242")}}).body["data"]["pdfs_signed_path"]),
              "indemnity_4242.pdf");
}

TEST_F(SampleBackendTest, GymMembershipsAndVisitsStayAtTheirSchool) {
    // The learner of the second school holds its membership there, and only there.
    EXPECT_EQ(call({{"path", "gymMember"}, {"UID", "1004"}, {"token", sessionOf("1004")}, {"SID", "502"}}).body["data"]["ID"], "18");
    EXPECT_EQ(call({{"path", "gymMember"}, {"UID", "1004"}, {"token", sessionOf("1004")}, {"SID", "501"}}).body["success"], false);
    // An application at one school is that school's, and leaves the user's membership at another.
    ASSERT_EQ(call({{"path", "applyMember"}, {"PID", "5"}, {"UID", "1002"}, {"SID", "502"}, {"start_date", "2027-03-01"},
                    {"end_date", "2027-03-31"}, {"token", "sample-session-newteacher-1002"}})
                  .body["success"],
              true);
    const Json there = call({{"path", "gymMember"}, {"UID", "1002"}, {"token", sessionOf("1002")}, {"SID", "502"}}).body["data"];
    EXPECT_EQ(there["SID"], "502");
    EXPECT_EQ(there["Status"], "0");
    EXPECT_EQ(call({{"path", "gymMember"}, {"UID", "1002"}, {"token", sessionOf("1002")}, {"SID", "501"}}).body["data"]["ID"], "17");
    // A member's code is read, and the visit kept, at the member's own school.
    struct Visit {
        const char *school;
        bool taken;
    };
    for (const Visit v : {Visit{"502", false}, Visit{"501", true}})
        EXPECT_EQ(call({{"path", "addVisitIn"}, {"MID", "GYM_17"}, {"SID", v.school}, {"date_in", "2027-03-09 06:15:00"},
                        {"token", sessionOf("1001")}}) // the principal: a teacher at the primary school
                      .body["success"],
                  v.taken)
            << v.school;
    const auto visits = [&](const char *school) {
        return call({{"path", "gymVisits"}, {"UID", "1002"}, {"token", sessionOf("1002")}, {"SID", school}, {"month", "3"}, {"year", "2027"}})
            .body["data"];
    };
    ASSERT_EQ(visits("501").size(), 1u);
    EXPECT_EQ(visits("501")[0]["SID"], "501");
    EXPECT_TRUE(visits("502").empty());
}

// A membership and its visits are the signed-in user's, or any member's for staff of the school
// (the gym desk): a request naming another user read that user's, with or without a session.
TEST_F(SampleBackendTest, GymRecordsAreTheSignedInUsersUnlessStaffReadThem) {
    ASSERT_EQ(call({{"path", "addVisitIn"}, {"MID", "GYM_17"}, {"SID", "501"}, {"date_in", "2032-05-03 06:40:00"}, {"token", sessionOf("1001")}})
                  .body["success"],
              true);
    struct Case {
        const char *token;
        bool teachers; // the teacher's records are read
    };
    for (const Case &c : {Case{"sample-session-newteacher-1002", true}, Case{"sample-session-principal-1001", true},
                          Case{"sample-session-visitor-4343", false}, Case{"sample-session-parent-1003", false}, Case{"", false},
                          Case{"guess", false}}) {
        const Answer member = call({{"path", "gymMember"}, {"SID", "501"}, {"UID", "1002"}, {"token", c.token}});
        const Answer visits =
            call({{"path", "gymVisits"}, {"SID", "501"}, {"UID", "1002"}, {"month", "5"}, {"year", "2032"}, {"token", c.token}});
        EXPECT_EQ(member.body["success"], c.teachers) << c.token;
        const Json &record = member.body["data"];
        EXPECT_EQ(record.is_object() ? record.value("ID", std::string()) : std::string(), c.teachers ? "17" : "") << c.token;
        EXPECT_EQ(visits.body["data"].size(), c.teachers ? 1u : 0u) << c.token;
        if (QByteArray(c.token).isEmpty() || QByteArray(c.token) == "guess") {
            EXPECT_EQ(member.body["desc"], "Please sign in again");
            EXPECT_EQ(visits.body["desc"], "Please sign in again");
        }
    }
}

// The gym desk records a member's visit, and a member's signed documents are added by that member
// or the desk: without a session, or by anyone else, a visit was recorded and a document added to
// whatever membership the request named.
TEST_F(SampleBackendTest, GymVisitsAndDocumentsAreWrittenByTheDeskOrTheMember) {
    const auto membership = [this] {
        return call({{"path", "gymMember"}, {"SID", "501"}, {"UID", "1002"}, {"token", sessionOf("1002")}}).body["data"];
    };
    const auto visits = [this] {
        return call({{"path", "gymVisits"}, {"SID", "501"}, {"UID", "1002"}, {"token", sessionOf("1002")}, {"month", "7"}, {"year", "2033"}})
            .body["data"]
            .size();
    };
    ASSERT_EQ(membership()["ID"], "17");
    struct Case {
        const char *action;
        QString token;
        const char *desc; // the refusal; none: done
    };
    const char *const signIn = "Please sign in again";
    for (const Case &c : {Case{"addVisitIn", "", signIn}, Case{"addVisitIn", "guess", signIn},
                          Case{"addVisitIn", sessionOf("4343"), "Only the gym desk can record visits."},
                          Case{"addVisitIn", sessionOf("1003"), "Only the gym desk can record visits."},
                          Case{"addPdfsToMember", "", signIn}, Case{"addPdfsToMember", "guess", signIn},
                          Case{"addPdfsToMember", sessionOf("4343"), "You can only add documents to your own membership."},
                          Case{"addVisitIn", sessionOf("1001"), nullptr}, Case{"addPdfsToMember", sessionOf("1002"), nullptr},
                          Case{"addPdfsToMember", sessionOf("1001"), nullptr}}) {
        const QString before = storedNames(membership()["pdfs_signed_path"]);
        const size_t visitsBefore = visits();
        const Answer a = call({{"path", c.action}, {"SID", "501"}, {"MID", c.action == QLatin1String("addVisitIn") ? "GYM_17" : "17"},
                               {"date_in", "2033-07-04 06:30:00"}, {"name", "Rules_17"}, {"pdfData", "JVBERi0xLjQ="}, {"token", c.token}});
        SCOPED_TRACE(std::string(c.action) + " " + c.token.toStdString());
        EXPECT_EQ(a.body["success"], c.desc == nullptr);
        if (c.desc) {
            EXPECT_EQ(a.body.value("desc", Json()), c.desc);
        }
        const bool visit = c.action == QLatin1String("addVisitIn") && !c.desc;
        const bool document = c.action == QLatin1String("addPdfsToMember") && !c.desc;
        EXPECT_EQ(visits(), visitsBefore + (visit ? 1 : 0));
        EXPECT_EQ(storedNames(membership()["pdfs_signed_path"]),
                  document ? before + (before.isEmpty() ? "" : ",") + "Rules_17.pdf" : before);
    }
}

// A gym application is the signed-in user's: one naming another user replaced that user's
// membership with a new one waiting for approval, with or without a session.
TEST_F(SampleBackendTest, AGymApplicationIsTheSignedInUsersWhateverUserItNames) {
    // The membership, its signed copies under their stored names (each reply keys them afresh).
    const auto membershipOf = [this](const char *uid) {
        Json body = call({{"path", "gymMember"}, {"SID", "501"}, {"UID", uid}, {"token", sessionOf(uid)}}).body;
        if (body["data"].is_object() && body["data"].contains("pdfs_signed_path"))
            body["data"]["pdfs_signed_path"] = storedNames(body["data"]["pdfs_signed_path"]);
        return body;
    };
    const Json teachers = membershipOf("1002");
    ASSERT_EQ(teachers["data"]["ID"], "17");
    ASSERT_EQ(teachers["data"]["Status"], "1");
    const QList<QPair<QString, QString>> application{{"path", "applyMember"}, {"SID", "501"}, {"PID", "1"}, {"UID", "1002"},
                                                     {"LID", ""}, {"start_date", "2027-04-01"}, {"end_date", "2027-04-30"}};
    for (const QString token : {"", "guess"}) {
        QList<QPair<QString, QString>> fields = application;
        if (!token.isEmpty())
            fields << qMakePair(QStringLiteral("token"), token);
        const Answer refusedOne = call(fields);
        EXPECT_EQ(refusedOne.body["success"], false) << token.toStdString();
        EXPECT_EQ(refusedOne.body.value("desc", std::string()), "Please sign in again");
    }
    EXPECT_EQ(membershipOf("1002"), teachers);
    // Sent in a parent's session, it is the parent's application, and the teacher's membership stays.
    ASSERT_EQ(call(application + QList<QPair<QString, QString>>{{"token", "sample-session-parent-1308"}}).body["success"], true);
    EXPECT_EQ(membershipOf("1002"), teachers);
    const Json parents = membershipOf("1308")["data"];
    EXPECT_EQ(parents["UID"], "1308");
    EXPECT_EQ(parents["Status"], "0");
    EXPECT_EQ(parents["start_date"], "2027-04-01");
}

// The gym's packages and its member search are the asking school's: a teacher at either school
// was offered the first school's packages, and the desk of one found the other's members.
TEST_F(SampleBackendTest, GymPackagesAndMembersAreTheAskingSchools) {
    const auto packages = [&](const char *school, const char *role) {
        QStringList out;
        const Json list = call({{"path", "gymPackages"}, principalSession, {"role", role}, {"SID", school}}).body["data"];
        for (const Json &p : list) {
            EXPECT_EQ(p["SID"], school) << p.dump();
            out << QString::fromStdString(p["Description"].get<std::string>());
        }
        return out;
    };
    EXPECT_EQ(packages("501", "2"), (QStringList{"Monthly", "Term (3 months)"}));
    EXPECT_EQ(packages("502", "2"), QStringList{"Staff term"});
    EXPECT_EQ(packages("502", "4"), QStringList{"Learner year"}); // the package the learner's membership there is for
    EXPECT_TRUE(packages("501", "4").isEmpty());
    // A package is applied for only at its own school.
    EXPECT_EQ(call({{"path", "applyMember"}, {"PID", "1"}, {"UID", "1003"}, {"SID", "502"}, {"start_date", "2027-03-01"},
                    {"end_date", "2027-03-31"}, {"token", "sample-session-parent-1003"}})
                  .body["success"],
              false);
    const auto members = [&](const char *school, const char *search) {
        QStringList out;
        const Json list = call({{"path", "gymMembers"}, {"search", search}, {"SID", school}, principalSession}).body["data"];
        for (const Json &u : list)
            out << QString::fromStdString(u["ID"].get<std::string>());
        return out;
    };
    EXPECT_EQ(members("501", "s"), (QStringList{"1002"}));
    EXPECT_EQ(members("502", "steyn"), (QStringList{"1003", "1004"}));
    EXPECT_TRUE(members("501", "steyn").isEmpty());
    EXPECT_TRUE(members("502", "").isEmpty()); // no text, no one
}

// The activity scheduling and the sport calendar were answered without a session, to anyone: the
// scheduling is read by the school's members and planned by its administrators, teachers and
// coaches, and its sport calendar read by its members, each in a session.
TEST_F(SampleBackendTest, SchedulingAndSportAreTheSchoolsMembersAndPlannedByItsStaff) {
    using Fields = QList<QPair<QString, QString>>;
    const std::pair<const char *, Fields> reads[] = {
        {"/activity-types", {{"school_id", "502"}}},
        {"/activities", {{"school_id", "502"}}},
        {"/locations", {{"school_id", "502"}}},
        {"/activity/valid/schedules", {{"date_from", "2030-01-21"}, {"date_to", "2030-01-27"}, {"school_id", "502"}}},
    };
    const std::pair<const char *, Fields> writes[] = {
        {"/activity-types", {{"act_type_name", "Chess"}, {"act_color", "#FF336699"}, {"school_id", "502"}}},
        {"/activities", {{"act_name", "Chess club"}, {"activity_types_id", "3"}, {"school_id", "502"}}},
        {"/activity-schedules", {{"activity_id", "5"}, {"location_id", "4"}, {"location_usage", "10"}, {"start_date", "2030-01-22"},
                                 {"start_time", "14:00"}, {"end_time", "15:00"}, {"school_id", "502"}}},
    };
    const auto sport = [this](const char *path, const QString &token) {
        QUrlQuery q;
        if (QString::fromLatin1(path).endsWith("sports_controller.php"))
            q.addQueryItem("path", "sports_getEvents");
        q.addQueryItem("school_id", "502");
        if (!token.isEmpty())
            q.addQueryItem("token", token);
        QUrl url(origin + path);
        url.setQuery(q);
        return tryParseJson(fetch(url).second).value_or(Json());
    };
    const std::pair<const char *, const char *> sportReads[] = {
        {"/api_web/middleware/sports_controller.php", "events"},
        {"/api_web/services/scoreboard/fixtures/list_fixtures.php", "fixtures"},
        {"/api_web/services/scoreboard/games.php", "games"},
    };
    const struct {
        const char *who;
        QString token;
        int readStatus, writeStatus; // 200 and 201: answered
        const char *sportRefusal;    // none: read
    } cases[] = {
        {"no session", "", 401, 401, "Please sign in again"},
        {"someone of no school", sessionOf("1098"), 403, 403, "Only the school's members can read its sport calendar"},
        {"another school's teacher", sessionOf("1002"), 403, 403, "Only the school's members can read its sport calendar"},
        {"the parent", sessionOf("1003"), 200, 403, nullptr},
        {"the learner", sessionOf("1004"), 200, 403, nullptr},
        {"a teacher of the school", sessionOf("1001"), 200, 201, nullptr},
        {"the school's administrator", sessionOf("1201"), 200, 201, nullptr},
        {"the school's sports coach", sessionOf("1203"), 200, 201, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.who);
        for (const auto &[path, fields] : reads) {
            const Answer a = rest("GET", path, fields + Fields{{"token", c.token}});
            EXPECT_EQ(a.status, c.readStatus) << path << " " << a.body.dump();
            EXPECT_EQ(a.body.value("success", Json()), c.readStatus == 200) << path;
            if (c.readStatus == 200) {
                EXPECT_FALSE(a.body["data"].empty()) << path;
            }
        }
        for (const auto &[path, fields] : writes) {
            const Answer a = rest("POST", path, fields + Fields{{"token", c.token}});
            EXPECT_EQ(a.status, c.writeStatus) << path << " " << a.body.dump();
        }
        for (const auto &[path, list] : sportReads) {
            const Json body = sport(path, c.token);
            if (c.sportRefusal) {
                EXPECT_EQ(body.value("success", Json()), false) << path;
                EXPECT_EQ(body.value("desc", Json()), c.sportRefusal) << path;
                EXPECT_FALSE(body.contains(list)) << path;
            } else {
                EXPECT_EQ(body.value("success", Json()), true) << path;
                EXPECT_FALSE(body.value(list, Json::array()).empty()) << path;
            }
        }
    }
    // Only the staff's types and activities went in: one each for the teacher, the administrator
    // and the coach.
    int chess = 0;
    const Json types = rest("GET", "/activity-types", {{"school_id", "502"}, {"search", "chess"}}).body["data"];
    for (const Json &t : types)
        chess += t["act_type_name"] == "Chess";
    EXPECT_EQ(chess, 3);
}

TEST_F(SampleBackendTest, SchedulingCreatesAnswer201AndAClashIsReportedNotBooked) {
    const Answer type = rest("POST", "/activity-types", {{"act_type_name", "Chess"}, {"act_color", "#FF336699"}, {"school_id", "501"}});
    ASSERT_EQ(type.status, 201);
    const int typeId = type.body["data"]["act_type_id"].get<int>();
    EXPECT_EQ(rest("POST", "/activity-types", {{"act_type_name", " "}, {"school_id", "501"}}).status, 422);
    EXPECT_EQ(rest("GET", "/activity-types", {{"search", "chess"}, {"school_id", "501"}}).body["data"].size(), 1u);

    EXPECT_EQ(rest("POST", "/activities", {{"act_name", "Chess club"}, {"activity_types_id", "-5"}, {"school_id", "501"}}).status, 422);
    const Answer activity =
        rest("POST", "/activities", {{"act_name", "Chess club"}, {"activity_types_id", QString::number(typeId)}, {"school_id", "501"}});
    ASSERT_EQ(activity.status, 201);
    const QString activityId = QString::number(activity.body["data"]["act_id"].get<int>());

    const Json locations = rest("GET", "/locations", {{"school_id", "501"}}).body["data"];
    ASSERT_FALSE(locations.empty());
    const QString location = QString::number(locations[0]["loc_id"].get<int>());
    auto bookedThatDay = [&] {
        return rest("GET", "/activity/valid/schedules", {{"date_from", "2030-01-22"}, {"date_to", "2030-01-22"}, {"school_id", "501"}}).body["data"].size();
    };
    const size_t before = bookedThatDay();
    const QList<QPair<QString, QString>> booking = {{"activity_id", activityId}, {"location_id", location},
                                                    {"location_usage", "100"}, {"start_date", "2030-01-22"},
                                                    {"start_time", "05:00"}, {"end_time", "05:45"}, {"school_id", "501"}};
    const Answer first = rest("POST", "/activity-schedules", booking);
    ASSERT_EQ(first.status, 201);
    EXPECT_TRUE(first.body["conflicting_schedules"].empty());
    // The same slot again at full use clashes with the first booking and is not stored.
    const Answer second = rest("POST", "/activity-schedules", booking);
    EXPECT_EQ(second.status, 200);
    ASSERT_EQ(second.body["conflicting_schedules"].size(), 1u);
    EXPECT_EQ(bookedThatDay(), before + 1);
    auto late = booking;
    late[5].second = "04:30"; // ends before it starts
    EXPECT_EQ(rest("POST", "/activity-schedules", late).status, 422);
}
// A booking "valid until" a later date repeats on its weekday up to that date, and a clash on any of
// those weeks is reported (the booking dialog offers eight weekly dates).
TEST_F(SampleBackendTest, AWeeklyBookingRepeatsUntilItsValidUntilDate) {
    const Json types = rest("GET", "/activity-types", {{"school_id", "501"}}).body["data"];
    ASSERT_FALSE(types.empty());
    const Answer activity = rest("POST", "/activities", {{"act_name", "Netball U13"},
                                                         {"activity_types_id", QString::number(types[0]["act_type_id"].get<int>())},
                                                         {"school_id", "501"}});
    ASSERT_EQ(activity.status, 201);
    const QString activityId = QString::number(activity.body["data"]["act_id"].get<int>());
    const QString location = QString::number(rest("GET", "/locations", {{"school_id", "501"}}).body["data"][0]["loc_id"].get<int>());
    auto bookedOn = [&](const char *day) {
        int n = 0;
        const Answer schedules = rest("GET", "/activity/valid/schedules", {{"date_from", day}, {"date_to", day}, {"school_id", "501"}});
        for (const Json &s : schedules.body["data"])
            n += s.value("activity_id", 0) == activityId.toInt() ? 1 : 0;
        return n;
    };
    QList<QPair<QString, QString>> booking = {{"activity_id", activityId},     {"location_id", location},
                                              {"location_usage", "100"},       {"start_date", "2031-02-04"},
                                              {"start_time", "04:00"},         {"end_time", "04:45"},
                                              {"act_valid_untill", "2031-02-18"}, {"school_id", "501"}};
    ASSERT_EQ(rest("POST", "/activity-schedules", booking).status, 201);
    for (const char *day : {"2031-02-04", "2031-02-11", "2031-02-18"})
        EXPECT_EQ(bookedOn(day), 1) << day;
    for (const char *day : {"2031-02-05", "2031-01-28", "2031-02-25"})
        EXPECT_EQ(bookedOn(day), 0) << day;
    // A one-day booking in the third week clashes with it.
    const QList<QPair<QString, QString>> single = {{"activity_id", activityId}, {"location_id", location},
                                                   {"location_usage", "100"},   {"start_date", "2031-02-18"},
                                                   {"start_time", "04:30"},     {"end_time", "05:00"},
                                                   {"school_id", "501"}};
    const Answer clash = rest("POST", "/activity-schedules", single);
    EXPECT_EQ(clash.status, 200);
    EXPECT_EQ(clash.body["conflicting_schedules"].size(), 1u);
    // A weekly booking free on its first date but meeting a booking in its second week is refused.
    auto later = single;
    later[3].second = "2031-03-04";
    ASSERT_EQ(rest("POST", "/activity-schedules", later).status, 201);
    booking[3].second = "2031-02-25";
    booking[6].second = "2031-03-11";
    const Answer weekly = rest("POST", "/activity-schedules", booking);
    EXPECT_EQ(weekly.status, 200);
    EXPECT_EQ(weekly.body["conflicting_schedules"].size(), 1u);
    EXPECT_EQ(bookedOn("2031-02-25"), 0);
}
// A learner added without an admission number (or class) is kept with them empty: the lookups by
// admission number that read every learner answer instead of ending the program.
TEST_F(SampleBackendTest, ALearnerAddedWithoutAnAdmissionNumberKeepsTheLookupsAnswering) {
    const Answer added =
        call({{"path", "addLearner"}, {"SID", "501"}, principalSession, {"Name", "Lwazi"}, {"Surname", "Oosthuizen-Mthembu"}});
    ASSERT_EQ(added.body["success"], true);
    const Answer scanned = call({{"path", "getLeerdersSpecific"}, principalSession, {"SID", "501"}, {"Toelatingsnommer", "NO-SUCH"}});
    EXPECT_EQ(scanned.body["success"], true);
    EXPECT_EQ(scanned.body["data"], Json::object());
    const Answer byNumber = call({{"path", "getLearnerDetails"}, principalSession, {"SID", "501"}, {"toelatingsNommer", "NO-SUCH"}});
    EXPECT_EQ(byNumber.body["success"], false);
    const Answer found = call({{"path", "getAllLearners"}, principalSession, {"SID", "501"}, {"search", "Oosthuizen-Mthembu"}, {"pageIndex", "0"}});
    ASSERT_EQ(found.body["success"], true);
    ASSERT_EQ(found.body["data"].size(), 1u);
    EXPECT_EQ(found.body["data"][0]["Toelatingsnommer"], "");
    // The school's learners are as they were for the cases that follow.
    EXPECT_EQ(call({{"path", "deleteLearner"}, {"SID", "501"}, principalSession,
                    {"ID", QString::fromStdString(added.body["data"]["ID"].get<std::string>())}})
                  .body["success"],
              true);
}

// A learner added with an admission number another learner of the school has (typed again, or in
// other case or with spaces) is refused as the school refuses it, so the class, merit and photo
// look-ups by that number stay one learner's; at another school the number is free.
TEST_F(SampleBackendTest, ALearnerIsNotAddedUnderAnAdmissionNumberInUse) {
    const Json cls = call({{"path", "getChildrenDetails"}, principalSession, {"SID", "501"}, {"KlasID", "401"}, {"pageSize", "1000"}, {"pageIndex", "0"}}).body;
    ASSERT_FALSE(cls["data"].empty());
    const QString number = cls["data"][0]["Toelatingsnommer"].get<QString>();
    const auto learnersNumbered = [this](const QString &n) {
        int found = 0;
        const Answer listed = call({{"path", "getAllLearners"}, principalSession, {"SID", "501"}, {"search", n}, {"pageIndex", "0"}});
        for (const Json &l : listed.body["data"])
            found += l.value("Toelatingsnommer", Json("")).get<QString>().trimmed().compare(n, Qt::CaseInsensitive) == 0;
        return found;
    };
    for (const QString &typed : {number, QStringLiteral(" ") + number.toLower() + QStringLiteral(" ")}) {
        const Json added = call({{"path", "addLearner"}, {"SID", "501"}, principalSession, {"Name", "Sipho"}, {"Surname", "Twice"},
                                 {"Toelatingsnommer", typed}, {"Graad", "8"}, {"RegKlas", ""}}).body;
        EXPECT_EQ(added["success"], false) << typed.toStdString();
        EXPECT_EQ(added["desc"], "Admission number in use") << typed.toStdString();
    }
    EXPECT_EQ(learnersNumbered(number), 1);

    const Json elsewhere = call({{"path", "addLearner"}, {"SID", "502"}, primarySession, {"Name", "Sipho"},
                                 {"Surname", "Elsewhere"},
                                 {"Toelatingsnommer", number}, {"Graad", "5"}, {"RegKlas", ""}}).body;
    ASSERT_EQ(elsewhere["success"], true);
    // The school's learners are as they were for the cases that follow.
    EXPECT_EQ(call({{"path", "deleteLearner"}, {"SID", "502"}, primarySession, {"ID", elsewhere["data"]["ID"].get<QString>()}})
                  .body["success"],
              true);
}

// An absence (code 1) comes back as the learner sheet sent it: without a reason when the reason
// is empty, so the red "absent without reason" state survives a reload of the class.
TEST_F(SampleBackendTest, AnAbsenceKeepsWhetherItHadAReason) {
    const auto classLearner = [this](const std::string &id) {
        const Answer cls = call({{"path", "getChildrenDetails"}, principalSession, {"SID", "501"}, {"KlasID", "406"}, {"pageSize", "1000"}, {"pageIndex", "0"}});
        for (const Json &l : cls.body["data"])
            if (l["ID"] == id)
                return l;
        return Json();
    };
    const Answer cls = call({{"path", "getChildrenDetails"}, principalSession, {"SID", "501"}, {"KlasID", "406"}, {"pageSize", "1000"}, {"pageIndex", "0"}});
    ASSERT_FALSE(cls.body["data"].empty());
    const std::string id = cls.body["data"][0]["ID"].get<std::string>();
    struct Case {
        const char *name, *reason, *absentReason;
        bool absent, withoutReason;
    } cases[] = {{"without a reason", "Not in class", "", false, true}, {"with a reason", "Illness", "Illness", true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Answer sent = call({{"path", "addDailyActivity"}, principalSession, {"SID", "501"}, {"LIDs", QString::fromStdString(id)}, {"TID", "2001"},
                                  {"Reason", c.reason}, {"absentReason", c.absentReason}, {"Where", "Roll Call"}, {"absent", "1"},
                                  {"absentID", "0"}});
        ASSERT_EQ(sent.body["success"], true);
        const Json l = classLearner(id);
        EXPECT_EQ(l["_isAbsent"], c.absent);
        EXPECT_EQ(l["_isAbsentWithoutReason"], c.withoutReason);
    }
    ASSERT_EQ(call({{"path", "backAtSchool"}, principalSession, {"SID", "501"}, {"LIDs", QString::fromStdString(id)}}).body["success"], true);
    EXPECT_EQ(classLearner(id)["_isAbsentWithoutReason"], false);
}

// A roll call taken and an absence marked in the run head the learner's attendance history, with
// the class, period and reason they were sent with.
TEST_F(SampleBackendTest, TheAttendanceHistoryShowsTheRunsRollCallsAndAbsences) {
    const Answer cls = call({{"path", "getChildrenDetails"}, principalSession, {"SID", "501"}, {"KlasID", "406"}, {"pageSize", "1000"}, {"pageIndex", "0"}});
    ASSERT_GE(cls.body["data"].size(), 8u);
    const QString present = cls.body["data"][6]["ID"].get<QString>(), absent = cls.body["data"][7]["ID"].get<QString>();
    ASSERT_EQ(call({{"path", "addLearnersRollCall"}, principalSession, {"SID", "501"}, {"LIDs", present}, {"TID", "2001"}, {"KID", "406"},
                    {"Day", "Day 3"}, {"Periode", "Periode 2"}}).body["success"], true);
    ASSERT_EQ(call({{"path", "addDailyActivity"}, principalSession, {"SID", "501"}, {"LIDs", absent}, {"TID", "2001"}, {"Reason", "Toothache"},
                    {"absentReason", "Toothache"}, {"Where", "Roll Call"}, {"absent", "1"}, {"absentID", "0"}}).body["success"], true);
    const std::string today = QDate::currentDate().toString(Qt::ISODate).toStdString();
    const auto latest = [this](const QString &lid) {
        const Json history = call({{"path", "getLearnerRollCall"}, {"SID", "501"}, {"LID", lid}, principalSession}).body;
        return history.contains("data") && !history["data"].empty() ? history["data"][0] : Json();
    };
    const Json rollCall = latest(present);
    EXPECT_EQ(rollCall.value("Date", ""), today) << rollCall.dump();
    EXPECT_EQ(rollCall.value("SourceTable", ""), "rollcall");
    EXPECT_EQ(rollCall.value("KID", ""), "406");
    EXPECT_EQ(rollCall.value("Periode", ""), "Periode 2");
    EXPECT_FALSE(rollCall.value("ClassName", "").empty());
    const Json absence = latest(absent);
    EXPECT_EQ(absence.value("Date", ""), today) << absence.dump();
    EXPECT_EQ(absence.value("SourceTable", ""), "activities");
    EXPECT_EQ(absence.value("Status", ""), "1");
    EXPECT_EQ(absence.value("Reason", ""), "Toothache");
}

// A parent's absence report names its one learner as "LID" and its reason as "reason": it is kept
// as the learner's absence, and one for a learner the school does not have is refused.
TEST_F(SampleBackendTest, AParentsAbsenceReportIsKeptForItsLearner) {
    // The sample parent's younger child, with no activity of its own yet.
    const QString lid = QStringLiteral("7030");
    const auto report = [this](const QString &learner, const QPair<QString, QString> &session) {
        return call({{"path", "addDailyActivity"}, {"SID", "502"}, {"LID", learner}, {"reason", "Flu"}, {"reasonId", "3"},
                     {"notes", "Fever since last night"}, {"absent", "1"}, {"absentReason", "Flu"},
                     {"startTime", QDate::currentDate().toString(Qt::ISODate) + "T07:30:00.000"},
                     {"endTime", QDate::currentDate().addDays(1).toString(Qt::ISODate) + "T07:30:00.000"}, {"TID", ""},
                     {"notifyParents", "0"}, session}).body;
    };
    ASSERT_EQ(report(lid, {"token", sessionOf("1003")}).value("success", false), true);
    const Json kept = call({{"path", "getDailyActivitiesRange"}, primarySession, {"SID", "502"}, {"LID", lid},
                            {"startDate", QDate::currentDate().toString(Qt::ISODate)}, {"endDate", QDate::currentDate().toString(Qt::ISODate)}})
                          .body["data"];
    ASSERT_EQ(kept.size(), 1u) << kept.dump();
    EXPECT_EQ(kept[0].value("description", ""), "Flu");
    EXPECT_EQ(kept[0].value("absent", ""), "1");
    EXPECT_EQ(call({{"path", "getLearnerRollCall"}, {"SID", "502"}, {"LID", lid}, {"token", sessionOf("1003")}}).body["data"][0].value("Reason", ""), "Flu");
    EXPECT_EQ(report("999999", primarySession).value("desc", Json()), "No such learner at this school");
}

// Whether the schools are open on a day, worked out here on its own: a weekday that is neither a
// South African public holiday (one on a Sunday moves to the Monday; Good Friday and Family Day for
// the years listed) nor in the year-end break (10 December to 14 January).
bool schoolsOpenOn(QDate day) {
    if (day.dayOfWeek() > 5 || (day.month() == 12 && day.day() >= 10) || (day.month() == 1 && day.day() <= 14))
        return false;
    for (const auto &[m, d] : {std::pair{1, 1}, {3, 21}, {4, 27}, {5, 1}, {6, 16}, {8, 9}, {9, 24}, {12, 16}, {12, 25}, {12, 26}}) {
        const QDate holiday(day.year(), m, d);
        if (day == holiday || (holiday.dayOfWeek() == 7 && day == holiday.addDays(1)))
            return false;
    }
    for (const char *easter : {"2024-03-31", "2025-04-20", "2026-04-05", "2027-03-28", "2028-04-16", "2029-04-01", "2030-04-21"}) {
        const QDate sunday = QDate::fromString(QString::fromLatin1(easter), Qt::ISODate);
        if (day == sunday.addDays(-2) || day == sunday.addDays(1))
            return false;
    }
    return true;
}

// Whether the fee office is open on a day: a school day within one of the four terms (15 January to
// 27 March, 8 April to 26 June, 14 July to 2 October, 13 October to 9 December).
bool officeOpenOn(QDate day) {
    const int md = day.month() * 100 + day.day();
    const bool inTerm = (md >= 115 && md <= 327) || (md >= 408 && md <= 626) || (md >= 714 && md <= 1002) || (md >= 1013 && md <= 1209);
    return inTerm && schoolsOpenOn(day);
}

// A payment plan the office made had its instalments on calendar days from the start it chose: a
// week, a fortnight or a month apart, on Saturdays and in the year-end break. Each now falls due
// on the first office day from its day. The family's camp and January's tuition fell due on 8 and
// 7 January, in the break; a family book's invoice now falls due on an office day too.
TEST_F(SampleBackendTest, WhatTheFeeOfficeBillsFallsDueOnAnOfficeDay) {
    const auto dayOf = [](const Json &v) { return QDate::fromString(QString::fromStdString(v.get<std::string>()).left(10), Qt::ISODate); };
    const auto firstOpenFrom = [](QDate d) {
        while (!officeOpenOn(d))
            d = d.addDays(1);
        return d;
    };
    for (const QDate today : {QDate(2027, 1, 3), kASchoolDay, QDate(2027, 12, 12)}) {
        SCOPED_TRACE(today.toString(Qt::ISODate).toStdString());
        startOn(today);
        for (const char *sid : {"501", "502"}) {
            SCOPED_TRACE(sid);
            const Json invoices = call({{"path", "fees_getInvoices"}, {"SID", sid}, familySessionAt(sid)}).body["data"];
            ASSERT_FALSE(invoices.empty());
            for (const Json &i : invoices) {
                EXPECT_TRUE(officeOpenOn(dayOf(i["due_date"]))) << i["description"] << " due " << i["due_date"];
                EXPECT_LE(dayOf(i["issue_date"]), dayOf(i["due_date"])) << i["description"];
            }
        }
        // A Saturday start, a week, a fortnight and a month apart.
        const QDate start = today.addDays(6 - today.dayOfWeek() + 7);
        for (const char *frequency : {"weekly", "biweekly", "monthly"}) {
            SCOPED_TRACE(frequency);
            const Json plan = call({{"path", "fees_createPaymentPlan"}, {"SID", "502"}, primarySession, {"invoice_id", "40000"},
                                    {"total_amount", "900.0"}, {"number_of_installments", "6"}, {"frequency", frequency},
                                    {"start_date", start.toString(Qt::ISODate)}, {"notes", ""}})
                                  .body["data"];
            ASSERT_EQ(plan["installments"].size(), 6u) << plan.dump();
            for (int k = 0; k < 6; ++k) {
                const QDate on = std::string(frequency) == "weekly"     ? start.addDays(7 * k)
                                 : std::string(frequency) == "biweekly" ? start.addDays(14 * k)
                                                                        : start.addMonths(k);
                EXPECT_EQ(dayOf(plan["installments"][size_t(k)]["due_date"]), firstOpenFrom(on)) << k;
            }
        }
        EXPECT_EQ(call({{"path", "fees_createPaymentPlan"}, {"SID", "502"}, primarySession, {"invoice_id", "40000"}, {"total_amount", "900.0"},
                        {"number_of_installments", "3"}, {"frequency", "monthly"}, {"start_date", "soon"}}).body["success"], false);
    }
}

// The sample school year is the year of the school days up to today, in early January the year
// just ended: yearly fee exemptions ran from one January to the December after next, and on
// 3 January every class was made on 15 January, still to come.
TEST_F(SampleBackendTest, TheSampleSchoolYearIsThatOfItsSchoolDays) {
    const QDate today = QDate::currentDate();
    QDate lastOpen = today;
    while (!schoolsOpenOn(lastOpen))
        lastOpen = lastOpen.addDays(-1);
    const int year = lastOpen.year();
    for (const char *sid : {"501", "502"}) {
        SCOPED_TRACE(sid);
        const Json exemptions = call({{"path", "fees_getFeeExemptions"}, {"SID", sid}, adminSessionAt(sid)}).body["data"];
        int approved = 0;
        for (const Json &e : exemptions) {
            if (e.value("status", "") != "approved")
                continue;
            ++approved;
            const QDate from = QDate::fromString(QString::fromStdString(e.value("start_date", "")), Qt::ISODate);
            const QDate to = QDate::fromString(QString::fromStdString(e.value("end_date", "")), Qt::ISODate);
            // This school year's, or the coming year's already approved (in December).
            const QDate approved = QDate::fromString(QString::fromStdString(e.value("approval_date", "")), Qt::ISODate);
            const bool coming = from.year() == year + 1 && approved.isValid() && approved <= today;
            EXPECT_TRUE(from.isValid() && (from.year() == year || coming) && to.isValid() && to.year() == from.year() && from <= to) << e.dump();
        }
        EXPECT_GE(approved, 1);
        const Json classes = call({{"path", "getClasses"}, {"SID", sid}, adminSessionAt(sid)}).body["data"];
        ASSERT_FALSE(classes.empty());
        for (const Json &c : classes) {
            const QDate made = QDate::fromString(QString::fromStdString(c.value("Datum", "")), Qt::ISODate);
            EXPECT_TRUE(made.isValid() && made <= today && made.year() == year) << c.dump();
        }
    }
}

// Days of the year the sample school is checked on: in the holidays at the turn of the year (a
// Sunday), a school day in the second term, a Saturday in the third term and Christmas Day.
const QDate kCheckedDays[] = {QDate(2027, 1, 3), QDate(2027, 5, 5), QDate(2027, 8, 14), QDate(2026, 12, 25)};

// The days the sample school's yearly records are checked on: a school day, a Saturday, a public
// holiday in the second term, a Sunday in the year-end break and Christmas Day.
const QDate kYearDays[] = {QDate(2027, 5, 5), QDate(2027, 8, 14), QDate(2027, 4, 27), QDate(2027, 1, 3), QDate(2026, 12, 25)};

// The approved yearly exemptions ended with the school year, so from 1 to 14 January the
// exemptions page had none active: the families' exemptions for the coming year, approved in
// December as a school does, are there from then on, each of the family of the one it renews.
TEST_F(SampleBackendTest, TheComingYearsExemptionsAreApprovedInDecember) {
    const struct {
        QDate day;
        int active, approved;
    } cases[] = {{kYearDays[0], 2, 2}, {kYearDays[1], 2, 2}, {kYearDays[2], 2, 2}, {kYearDays[3], 2, 4}, {kYearDays[4], 4, 4}};
    for (const auto &c : cases) {
        startOn(c.day);
        for (const char *sid : {"501", "502"}) {
            SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString() + " at " + sid);
            const Json exemptions = call({{"path", "fees_getFeeExemptions"}, {"SID", sid}, adminSessionAt(sid)}).body["data"];
            int active = 0, approved = 0;
            std::map<std::string, std::set<std::string>> yearsOf; // learner -> the years of their approved exemptions
            for (const Json &e : exemptions) {
                if (e.value("status", "") != "approved")
                    continue;
                ++approved;
                const QDate end = QDate::fromString(QString::fromStdString(e.value("end_date", "")), Qt::ISODate);
                active += end.isValid() && c.day < end; // as the page counts an approved exemption active
                EXPECT_LE(QDate::fromString(QString::fromStdString(e.value("approval_date", "")), Qt::ISODate), c.day) << e.dump();
                EXPECT_FALSE(e.contains("renews")) << e.dump();
                yearsOf[e["learner_id"].dump() + " " + e["parent_id"].dump() + " " + e.value("learner_name", "")].insert(e.value("start_date", "").substr(0, 4));
            }
            EXPECT_EQ(active, c.active);
            EXPECT_EQ(approved, c.approved);
            EXPECT_EQ(yearsOf.size(), 2u); // a renewal is of the family of the exemption it renews
        }
    }
}

// The exemptions' approver was "Mrs T. Mokoena" at both schools, a form of her name no other page
// writes (the staff lists and the fee office's case notes say "Thandi Mokoena"), and at the primary
// school, where she is a teacher, not of its office. Each school's approvals are signed by its
// administrator, named as its staff list names them, and one approved in the run by the user
// who approves it, named the same way.
TEST_F(SampleBackendTest, AnExemptionsApproverIsNamedAsTheStaffListNamesThem) {
    for (const auto &[sid, uid] : {std::pair{"501", "1001"}, std::pair{"502", "1201"}}) {
        SCOPED_TRACE(sid);
        const auto admin = adminSessionAt(sid);
        QString approver;
        for (const Json &t : call({{"path", "getTeachersChannel"}, {"SID", sid}, admin, {"loadAll", "1"}}).body.value("data", Json::array()))
            if (t.value("UID", "") == uid)
                approver = t["Name"].get<QString>() + " " + t["Surname"].get<QString>();
        ASSERT_FALSE(approver.isEmpty());
        const auto exemptions = [&] { return call({{"path", "fees_getFeeExemptions"}, {"SID", sid}, admin}).body["data"]; };
        QString pending;
        int approved = 0;
        for (const Json &e : exemptions()) {
            if (e.value("status", "") == "pending" && pending.isEmpty())
                pending = QString::fromStdString(e["exemption_id"].dump());
            if (e.value("status", "") != "approved")
                continue;
            ++approved;
            EXPECT_EQ(e.value("approved_by", ""), approver.toStdString()) << e.dump();
        }
        EXPECT_GE(approved, 1);
        ASSERT_FALSE(pending.isEmpty());
        ASSERT_EQ(call({{"path", "fees_updateExemptionStatus"}, {"SID", sid}, admin, {"exemption_id", pending}, {"status", "approved"}}).body["success"],
                  true);
        for (const Json &e : exemptions())
            if (QString::fromStdString(e["exemption_id"].dump()) == pending) {
                EXPECT_EQ(e.value("approved_by", ""), approver.toStdString()) << e.dump();
            }
    }
}

// The news announced its events by weekday alone and dated them a number of calendar days on:
// on 3 January the sports day "on Saturday" was dated a Wednesday of the year-end break, and the
// netball trials "on Wednesday" a Friday of it. Every article that names a weekday is dated on
// that weekday, names its date, and is held on a school day (a Saturday one in a school week).
TEST_F(SampleBackendTest, TheNewsAnnouncesItsEventsOnDaysTheSchoolsAreOpen) {
    static const QRegularExpression weekday(QStringLiteral("\\b(Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday)\\b"));
    const QLocale english(QLocale::English);
    for (const QDate day : kCheckedDays) {
        startOn(day);
        int announced = 0;
        for (const char *sid : {"501", "502"}) {
            const Json articles = call({{"path", "getNewsV5"}, adminSessionAt(sid), {"SID", sid}}).body["data"];
            ASSERT_FALSE(articles.empty()) << sid;
            for (const Json &a : articles) {
                const QString message = a["message"].get<QString>();
                const QRegularExpressionMatch named = weekday.match(message);
                if (!named.hasMatch())
                    continue;
                ++announced;
                SCOPED_TRACE(day.toString(Qt::ISODate).toStdString() + " " + sid + " " + a["title"].get<std::string>());
                const QDate on = QDate::fromString(a["date"].get<QString>().left(10), Qt::ISODate);
                ASSERT_TRUE(on.isValid()) << a["date"];
                EXPECT_EQ(english.dayName(on.dayOfWeek()), named.captured(1));
                EXPECT_TRUE(message.contains(english.toString(on, QStringLiteral("dddd d MMMM")))) << message.toStdString();
                EXPECT_TRUE(on.dayOfWeek() == 6 ? schoolsOpenOn(on.addDays(-1)) || schoolsOpenOn(on.addDays(2)) : schoolsOpenOn(on))
                    << on.toString(Qt::ISODate).toStdString();
                EXPECT_GE(on, day);
            }
        }
        EXPECT_GE(announced, 8) << day.toString(Qt::ISODate).toStdString();
    }
}

// The marks audit log's seeded changes were made every hour and a half (every three and a half at
// the primary school) around the clock, so on a Sunday in the holidays the log was full of marks
// changed that night, that weekend and in the break. Teachers change marks in school hours
// (07:30 to 15:30) on school days, none later than the day the log is read.
TEST_F(SampleBackendTest, TheAuditLogsSeededChangesAreMadeInSchoolHours) {
    for (const QDate day : kCheckedDays) {
        startOn(day);
        for (const char *sid : {"501", "502"}) {
            SCOPED_TRACE(day.toString(Qt::ISODate).toStdString() + " at " + sid);
            const Json log = call({{"path", "getMarksAuditLog"}, {"SID", sid}, adminSessionAt(sid), {"pageIndex", "0"}, {"pageSize", "200"}})
                                 .body["data"]["entries"];
            ASSERT_GE(log.size(), 40u);
            for (const Json &e : log) {
                const QDateTime at = QDateTime::fromString(e["createdAt"].get<QString>(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                ASSERT_TRUE(at.isValid()) << e.dump();
                EXPECT_TRUE(schoolsOpenOn(at.date())) << e["createdAt"];
                EXPECT_GE(at.time(), QTime(7, 30)) << e["createdAt"];
                EXPECT_LE(at.time(), QTime(15, 30)) << e["createdAt"];
                EXPECT_LE(at.date(), day) << e["createdAt"];
            }
        }
    }
}

// The class chats' stored messages were moved to the present by whole days, so on 3 January, a
// Sunday in the year-end break, the 4A parents' chat had its last message "9h" ago. A class chat's
// messages, and those held for its moderators, are of school hours (07:30 to 15:30) on school
// days; every room's are in the past, in the order they were written.
TEST_F(SampleBackendTest, ClassChatsAreWrittenInSchoolHoursOfSchoolDays) {
    const std::pair<const char *, const char *> readers[] = {{"1001", "501"}, {"1001", "502"}, {"1003", "502"}, {"1004", "502"}};
    for (const QDate day : kCheckedDays) {
        startOn(day);
        SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
        int classMessages = 0;
        std::vector<std::pair<QDateTime, bool>> stamps; // when, and whether in a class chat
        for (const auto &[user, school] : readers) {
            const Json rooms = chat({{"path", "chat_getRooms"}, {"user_id", user}, {"school_id", school}}).body["rooms"];
            ASSERT_FALSE(rooms.empty()) << user << " at " << school;
            for (const Json &room : rooms) {
                const bool ofAClass = room.value("room_type", "") == "class";
                const Json messages = chat({{"path", "chat_getMessages"}, {"room_id", QString::number(room["room_id"].get<int>())}, {"user_id", user}, {"limit", "50"}})
                                          .body["messages"];
                QDateTime later;
                for (const Json &m : messages) { // newest first
                    const QDateTime at = QDateTime::fromString(QString::fromStdString(m["created_at"].get<std::string>()), "yyyy-MM-dd HH:mm:ss");
                    ASSERT_TRUE(at.isValid()) << m.dump();
                    EXPECT_TRUE(!later.isValid() || at <= later) << room["room_name"] << ": " << m["created_at"];
                    later = at;
                    stamps.emplace_back(at, ofAClass);
                    classMessages += ofAClass ? 1 : 0;
                }
            }
        }
        const Json held = chat({{"path", "chat_getPendingMessages"}, {"moderator_id", "1001"}, {"school_id", "501"}}).body["pending_messages"];
        EXPECT_FALSE(held.empty());
        for (const Json &h : held)
            stamps.emplace_back(QDateTime::fromString(QString::fromStdString(h["created_at"].get<std::string>()), "yyyy-MM-dd HH:mm:ss"), true);
        EXPECT_GE(classMessages, 10);
        const QDateTime now(day, QTime::currentTime());
        for (const auto &[at, ofAClass] : stamps) {
            const std::string shown = at.toString(Qt::ISODate).toStdString();
            EXPECT_LE(at, now) << shown;
            if (!ofAClass)
                continue;
            EXPECT_TRUE(schoolsOpenOn(at.date())) << shown;
            EXPECT_GE(at.time(), QTime(7, 30)) << shown;
            EXPECT_LE(at.time(), QTime(15, 30)) << shown;
        }
    }
}

// The staff room's and the private chats were moved by whole days only, so on 3 January, a Sunday
// in the year-end break, the staff room had the First XV's team list "for Saturday" that morning and
// a parent wrote on that Sunday that his daughter would be absent "tomorrow"; and the Grade 8A chat
// ended on 9 December, the term's last day, asking whether school would end at the usual time "on
// Friday", in the holidays. Every room's messages are of school days, and each room's newest is of
// a Monday to Thursday whose Friday the schools are open.
TEST_F(SampleBackendTest, EveryRoomsMessagesAreOfSchoolDaysBeforeASchoolFriday) {
    const std::pair<const char *, const char *> readers[] = {{"1001", "501"}, {"1001", "502"}, {"1003", "502"}, {"1004", "502"}};
    for (const QDate day : kCheckedDays) {
        startOn(day);
        SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
        int rooms = 0;
        bool askedAboutFriday = false;
        for (const auto &[user, school] : readers) {
            const Json listed = chat({{"path", "chat_getRooms"}, {"user_id", user}, {"school_id", school}}).body["rooms"];
            for (const Json &room : listed) {
                const Json messages = chat({{"path", "chat_getMessages"}, {"room_id", QString::number(room["room_id"].get<int>())}, {"user_id", user}, {"limit", "50"}})
                                          .body["messages"];
                if (messages.empty())
                    continue;
                ++rooms;
                for (const Json &m : messages) {
                    const QDate on = QDate::fromString(QString::fromStdString(m["created_at"].get<std::string>()).left(10), Qt::ISODate);
                    EXPECT_TRUE(schoolsOpenOn(on)) << room["room_name"] << ": " << m["created_at"] << " " << m["message_text"];
                    EXPECT_LE(on, day) << m["created_at"];
                }
                const QDate newest = QDate::fromString(QString::fromStdString(messages[0]["created_at"].get<std::string>()).left(10), Qt::ISODate);
                const QDate friday = newest.addDays(5 - newest.dayOfWeek());
                EXPECT_TRUE(newest.dayOfWeek() < 5 && schoolsOpenOn(friday)) << room["room_name"] << " ends " << newest.toString(Qt::ISODate).toStdString();
                askedAboutFriday = askedAboutFriday || messages[0]["message_text"] == "Will school end at the usual time on Friday?";
            }
        }
        EXPECT_GE(rooms, 6);
        EXPECT_TRUE(askedAboutFriday);
    }
}

// The fee office's register was dated by calendar days back, so on 3 January card, EFT and cash
// payments were taken on New Year's Day and on the weekend after it, in the holidays. Every
// payment of either school's register is taken on an office day (a school day), none after
// today, and the register still lists the newest first with every way of paying among them.
TEST_F(SampleBackendTest, TheFeeOfficeTakesItsPaymentsOnOfficeDays) {
    for (const QDate day : kCheckedDays) {
        startOn(day);
        for (const char *sid : {"501", "502"}) {
            SCOPED_TRACE(day.toString(Qt::ISODate).toStdString() + " at " + sid);
            const Json office = call({{"path", "fees_getPaymentHistory"}, {"SID", sid}, adminSessionAt(sid)}).body["data"];
            ASSERT_GE(office.size(), 200u);
            QString newer = QStringLiteral("9999-12-31");
            std::set<std::string> methods;
            for (const Json &p : office) {
                const QString on = p["payment_date"].get<QString>();
                const QDate paid = QDate::fromString(on.left(10), Qt::ISODate);
                EXPECT_TRUE(schoolsOpenOn(paid)) << p.dump();
                EXPECT_LE(paid, day) << p.dump();
                EXPECT_LE(on, newer) << p.dump();
                newer = on;
                methods.insert(p["payment_method"].get<std::string>());
            }
            EXPECT_EQ(methods.size(), 5u);
        }
    }
}

// The monthly templates had last run 20 days before today and would run next in 11, and what a
// template generated fell due so many days after today: Sundays and days of the year-end break. A
// template runs on the office day the family books bill its month on (no earlier than the book's
// latest tuition), and what it bills falls due on an office day.
TEST_F(SampleBackendTest, BillingRunsAndWhatTheyBillFallOnOfficeDays) {
    const auto day = [](const Json &v) { return QDate::fromString(v.get<QString>().left(10), Qt::ISODate); };
    for (const QDate today : kCheckedDays) {
        startOn(today);
        for (const char *sid : {"501", "502"}) {
            SCOPED_TRACE(today.toString(Qt::ISODate).toStdString() + " at " + sid);
            const auto ask = [&](QList<QPair<QString, QString>> f) {
                f << QPair<QString, QString>{"SID", sid} << adminSessionAt(sid);
                return call(f).body;
            };
            QDate tuitionBilled(2000, 1, 1);
            for (const Json &s : Json(feeCall({{"path", "fees_getStatements"}, {"SID", sid}}).body["data"]))
                for (const Json &i : s["invoices"])
                    if (i["description"].get<QString>().startsWith(QLatin1String("Tuition")))
                        tuitionBilled = std::max(tuitionBilled, day(i["issue_date"]));
            int runningOn = 0;
            QStringList active;
            for (const Json &t : Json(ask({{"path", "fees_getInvoiceTemplates"}})["data"])) {
                if (t.value("is_active", Json(0)) == Json(1))
                    active << QString::number(t["template_id"].get<int>());
                if (!t.contains("last_generated_at"))
                    continue;
                const QDate last = day(t["last_generated_at"]);
                EXPECT_TRUE(schoolsOpenOn(last) && last <= today) << t.dump();
                if (t.contains("next_generation_date")) {
                    ++runningOn;
                    const QDate next = day(t["next_generation_date"]);
                    EXPECT_TRUE(schoolsOpenOn(next) && next > today) << t.dump();
                    EXPECT_LE(next, last.addDays(62)) << t.dump();
                    EXPECT_GE(last, tuitionBilled) << t.dump();
                }
            }
            EXPECT_GE(runningOn, 1);
            ASSERT_FALSE(active.isEmpty());
            std::set<qint64> before;
            for (const Json &i : Json(ask({{"path", "fees_getFeeReport"}, {"report_type", "outstanding"}})["data"]))
                before.insert(i["invoice_id"].get<qint64>());
            for (const QString &id : active) {
                ASSERT_EQ(ask({{"path", "fees_generateFromTemplate"}, {"template_id", id}})["success"], true) << id.toStdString();
            }
            size_t generated = 0;
            for (const Json &i : Json(ask({{"path", "fees_getFeeReport"}, {"report_type", "outstanding"}})["data"]))
                if (!before.count(i["invoice_id"].get<qint64>())) {
                    ++generated;
                    EXPECT_TRUE(schoolsOpenOn(day(i["due_date"])) && day(i["due_date"]) >= today) << i.dump();
                }
            EXPECT_GT(generated, 0u);
        }
    }
}

// The "Fractions test" note carried the sports-day picture, and so did the fractions lesson's video;
// the "Reading: chapter 4" and "Sports day kit" notes carried the choir's, the reading homework the
// term letter too, and the exam timetable the term letter. A sample picture or document goes with
// what it shows: the sports-day picture with notes of the sports day, the fractions picture with
// the fractions test and lesson, the reading picture with the reading homework, the exam timetable
// with the exam note, each video's thumbnail with its video, and each is served.
TEST_F(SampleBackendTest, ANotesPictureShowsWhatTheNoteIsAbout) {
    const struct {
        const char *picture, *subject;
    } pictures[] = {{"sports_day.png", "sports day"}, {"fractions.png", "fraction"}, {"choir.png", "choir"},
                    {"reading.png", "chapter 4"},     {"house_colours.png", "house colours"}, {"term_letter.pdf", "term letter"},
                    {"exam_timetable.pdf", "exam timetable"}, {"photosynthesis.png", "photosynthesis"}, {"pranks.png", "prank"}};
    const auto subjectOf = [&pictures](const QString &file) -> const char * {
        for (const auto &p : pictures)
            if (file.trimmed() == QLatin1String(p.picture))
                return p.subject;
        return nullptr;
    };
    int fractionNotes = 0;
    for (const char *sid : {"501", "502"}) {
        const Json notes = call({{"path", "getLearnerNotesV3"}, adminSessionAt(sid), {"SID", sid}}).body["data"];
        ASSERT_FALSE(notes.empty()) << sid;
        for (const Json &n : notes) {
            const QString about = (n["title"].get<QString>() + QLatin1Char(' ') + n["descriptionJSON"].get<QString>()).toLower();
            const QStringList media = n["media"].get<QString>().split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (const QString &file : media) {
                if (const char *subject = subjectOf(file)) {
                    EXPECT_TRUE(about.contains(QLatin1String(subject))) << n["title"] << " carries " << file.toStdString();
                }
                if (!file.contains(QLatin1Char(':'))) {
                    EXPECT_EQ(fetch(QUrl(origin + "/media/" + sid + "/News/" + file.trimmed())).first, 200) << file.toStdString();
                }
            }
            if (n["title"] == "Fractions test") {
                ++fractionNotes;
                EXPECT_TRUE(media.contains(QStringLiteral("fractions.png"))) << n.dump();
            }
        }
    }
    EXPECT_GE(fractionNotes, 1);
    // Each sample video's thumbnail shows what the video is about (the photosynthesis and pranks
    // videos showed the choir).
    for (const char *video : {"Frac7ions01", "Photosynth1", "Pranks00001"}) {
        SCOPED_TRACE(video);
        const auto [status, body] = fetch(QUrl(origin + "/oembed?url=https://www.youtube.com/watch?v=" + video + "&format=json"));
        ASSERT_EQ(status, 200);
        const Json lesson = parseJson(body);
        const QString thumbnail = lesson["thumbnail_url"].get<QString>();
        ASSERT_TRUE(subjectOf(QUrl(thumbnail).fileName())) << thumbnail.toStdString();
        EXPECT_TRUE(lesson["title"].get<QString>().toLower().contains(QLatin1String(subjectOf(QUrl(thumbnail).fileName())))) << thumbnail.toStdString();
        const auto [served, picture] = fetch(QUrl(thumbnail));
        EXPECT_EQ(served, 200);
        EXPECT_TRUE(QImage::fromData(picture).size() == QSize(480, 320));
    }
}

// The primary school's accounting setup stopped at its third step, so its finance officer and
// its administrator only ever reached the setup wizard, never the fee office's dashboards. Each
// school's setup is complete, with the settings and the monthly tuition its fee office works with.
TEST_F(SampleBackendTest, EverySchoolsFeeOfficeWorksWithACompletedAccountingSetup) {
    const struct {
        const char *who, *sid;
        QString token;
    } offices[] = {{"the primary school's finance officer", "502", sessionOf("1204")},
                   {"the primary school's administrator", "502", sessionOf("1201")},
                   {"the high school's principal", "501", sessionOf("1001")}};
    for (const auto &o : offices) {
        SCOPED_TRACE(o.who);
        const Json setup = call({{"path", "acc_getSetupStatus"}, {"SID", o.sid}, {"token", o.token}}).body["data"];
        EXPECT_EQ(setup["setup_completed"], true);
        EXPECT_EQ(setup["setup_step_completed"], 12);
        const Json fees = call({{"path", "fees_getSettings"}, {"SID", o.sid}, adminSessionAt(o.sid)}).body["data"];
        for (const char *k : {"invoice_prefix", "statement_prefix", "invoice_footer", "payment_terms_days", "reminder_days_before_due"})
            EXPECT_EQ(setup.value(k, Json()), fees.value(k, Json())) << k;
        Money tuition;
        const Json structures = call({{"path", "fees_getFeeStructures"}, {"SID", o.sid}, adminSessionAt(o.sid)}).body["data"];
        for (const Json &s : structures)
            if (s["recurrence_period"] == "monthly")
                tuition = Money::read(s["amount"]);
        ASSERT_FALSE(tuition.isZero());
        int monthly = 0;
        for (const Json &s : setup.value("fee_structures", Json::array()))
            if (s["frequency"] == "monthly" && s["category"] == setup["fee_categories"][0]["name"]) {
                ++monthly;
                EXPECT_EQ(Money::read(s["amount"]), tuition) << s.dump();
            }
        EXPECT_EQ(monthly, 1);
    }
}

// The primary school's teacher (the principal, who teaches there) had her register class's lessons
// named for five subjects ("English 6A", "Science 6A", "History 6A") while her marks overview listed
// only the subject classes she teaches, Maths 6A and Life Skills 7A. Her timetable names no subject or
// class her overview does not: a subject class's lesson names it as the overview does, a lesson of
// her register class names its subject in that class ("History 6A"), and every class of the overview
// is on her timetable.
// Without a teacher named, the class status answered every class of the school to anyone, so the
// high school's new teacher, who has no staff record yet, was given five other teachers' classes as
// his own. The administrators read any teacher's classes; a teacher only those of their own records.
TEST_F(SampleBackendTest, TheClassStatusGivesATeacherOnlyTheClassesOfTheirOwnRecords) {
    const auto teachersOf = [&](const QString &sid, const QString &token, const QString &tid) {
        QList<QPair<QString, QString>> fields{{"path", "getClassMarksStatus"}, {"SID", sid}, {"token", token}, {"DataYear", "2027"}, {"Term", "Term1"}};
        if (!tid.isEmpty())
            fields.append({"TID", tid});
        const Answer r = call(fields);
        EXPECT_EQ(r.body["success"], true) << r.body.dump();
        std::set<QString> teachers;
        for (const Json &c : r.body["data"]["classes"])
            teachers.insert(c["teacherId"].get<QString>());
        return teachers;
    };
    const struct {
        const char *who, *sid, *uid, *tid;
        std::set<QString> teachers;
    } cases[] = {
        {"the high school's principal, no teacher named", "501", "1001", "", {"2001", "2002", "2003", "2004", "2005", "2006", "2007", "2008"}},
        {"the high school's principal, a teacher named", "501", "1001", "2002", {"2002"}},
        {"the new teacher without a record", "501", "1002", "", {}},
        {"the new teacher naming another teacher", "501", "1002", "2001", {}},
        {"the primary school's teacher, her own record", "502", "1001", "3001", {"3001"}},
        {"the primary school's teacher, no teacher named", "502", "1001", "", {"3001"}},
        {"the primary school's teacher naming a colleague", "502", "1001", "3002", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.who);
        EXPECT_EQ(teachersOf(c.sid, sessionOf(c.uid), c.tid), c.teachers);
    }
}

TEST_F(SampleBackendTest, ThePrimaryTeachersTimetableNamesTheClassesOfHerMarksOverview) {
    const QPair<QString, QString> teacher{"token", sessionOf("1001")};
    QMap<QString, Json> classById;
    const Json classes = call({{"path", "getClasses"}, {"SID", "502"}, teacher}).body["data"];
    for (const Json &c : classes)
        classById.insert(c["ID"].get<QString>(), c);
    ASSERT_FALSE(classById.isEmpty());
    std::set<QString> listed, taught;
    const Json overview = call({{"path", "getClassMarksStatus"}, {"SID", "502"}, teacher, {"TID", "3001"}, {"ExcludeRegKlas", "1"}}).body["data"]["classes"];
    for (const Json &c : overview)
        listed.insert(c["className"].get<QString>());
    ASSERT_TRUE(listed.count("Maths 6A") && listed.count("Life Skills 7A")) << overview.dump();
    const Json week = call({{"path", "getLearnersTimeTable"}, {"SID", "502"}, teacher, {"LID", "3001"}, {"case", "teachers"}, {"selectedDay", ""}}).body["data"];
    int lessons = 0;
    for (const Json &e : week) {
        if (e["breakTime"] == 1)
            continue;
        ++lessons;
        const Json cls = classById.value(e["KlasID"].get<QString>());
        ASSERT_TRUE(cls.is_object()) << e.dump();
        const QString named = e["VakPrefix"].get<QString>();
        if (cls["RegKlas"] == "1") {
            const QString klas = cls["VakPrefix"].get<QString>();
            EXPECT_TRUE(named.endsWith(" " + klas) && named.size() > klas.size() + 1) << e.dump();
        }
        EXPECT_TRUE(listed.count(named)) << e.dump();
        taught.insert(named);
    }
    EXPECT_GE(lessons, 6);
    EXPECT_EQ(taught, listed);
}

// The primary school's Ms Elize Fourie gives Maths, English and Science to 4A and 5A, yet her marks
// overview said "No classes assigned to you": the marks classes were a list of their own, which gave
// her 4A as her register class only (left out of the overview) and 5A not at all. For every teacher
// at both schools the overview (register classes left out) lists exactly the subject classes the
// teacher's timetable names: a subject class's lessons, and a register class's lessons named by
// their subject ("Maths 4A"); each opens on its class's learners.
TEST_F(SampleBackendTest, EveryTeachersMarksOverviewListsTheSubjectClassesOfTheirTimetable) {
    int teachersWithClasses = 0;
    for (const QString &sid : {QStringLiteral("501"), QStringLiteral("502")}) {
        const auto admin = adminSessionAt(sid);
        QMap<QString, Json> classById;
        const Json classes = call({{"path", "getClasses"}, {"SID", sid}, admin}).body["data"];
        for (const Json &c : classes)
            classById.insert(c["ID"].get<QString>(), c);
        const Json teachers = call({{"path", "getTeachersChannel"}, {"SID", sid}, admin, {"loadAll", "1"}}).body["data"];
        ASSERT_GE(teachers.size(), 5u) << sid.toStdString();
        for (const Json &t : teachers) {
            const QString tid = t["ID"].get<QString>();
            SCOPED_TRACE(sid.toStdString() + " teacher " + tid.toStdString());
            std::set<std::string> taught, listed;
            const Json week = call({{"path", "getLearnersTimeTable"}, {"SID", sid}, admin, {"LID", tid}, {"case", "teachers"}, {"selectedDay", ""}})
                                  .body["data"];
            for (const Json &e : week) {
                const Json cls = classById.value(e["KlasID"].get<QString>());
                if (e["breakTime"] == 1 || !cls.is_object() || cls["TypeID"] != "2")
                    continue;
                const QString lesson = e["VakPrefix"].get<QString>();
                if (cls["RegKlas"] != "1")
                    taught.insert(cls["VakPrefix"].get<std::string>());
                else if (lesson != cls["VakPrefix"].get<QString>())
                    taught.insert(lesson.toStdString());
            }
            // The school year under way, whose classes are the class lists of now.
            const Json overview = call({{"path", "getClassMarksStatus"}, {"SID", sid}, admin, {"TID", tid}, {"ExcludeRegKlas", "1"},
                                        {"DataYear", QString::number(kSchoolYearNow)}, {"Term", "Term1"}}).body["data"]["classes"];
            for (const Json &k : overview) {
                listed.insert(k["className"].get<std::string>());
                EXPECT_EQ(k["teacherId"], tid.toStdString()) << k.dump();
                EXPECT_EQ(k["regKlas"], "0") << k.dump();
                const Json learners = call({{"path", "getChildrenDetails"}, {"SID", sid}, admin, {"KlasID", k["klasId"].get<QString>()},
                                            {"pageIndex", "0"}, {"pageSize", "200"}}).body["data"];
                EXPECT_GT(learners.size(), 0u) << k.dump();
                EXPECT_EQ(int(learners.size()), k["learnerCount"].get<int>()) << k.dump();
            }
            EXPECT_EQ(listed, taught);
            teachersWithClasses += listed.empty() ? 0 : 1;
        }
    }
    EXPECT_GE(teachersWithClasses, 8);
    // The teacher the walk found, by her own session.
    const Json hers = call({{"path", "getClassMarksStatus"}, {"SID", "502"}, {"token", sessionOf("1201")}, {"TID", "3002"},
                            {"ExcludeRegKlas", "1"}, {"DataYear", "2027"}, {"Term", "Term1"}}).body["data"]["classes"];
    std::set<QString> names;
    for (const Json &k : hers)
        names.insert(k["className"].get<QString>());
    for (const char *name : {"Maths 4A", "English 4A", "Science 4A", "Maths 5A", "Life Skills 5A"})
        EXPECT_TRUE(names.count(QString::fromLatin1(name))) << name << " not in " << hers.dump();
}

// The primary school's marks had no subject for 6A's Afrikaans lessons (nor 4A's and 5A's, nor any
// class's isiZulu and Creative Arts), and the high school's none for most lessons of its register
// classes (History, Geography, isiZulu, Technology, ...), so the marks pages offered nothing to
// capture for them; History and Geography lessons both stood for Social Sciences, one marks book
// under two lessons. At both schools every lesson of every teacher's week is of a marks subject of
// its class, the subject its lesson names, and each of a class's marks subjects is named by one
// lesson.
TEST_F(SampleBackendTest, EveryLessonIsOfAMarksSubjectOfItsClass) {
    for (const auto &[sid, teachers, least] : {std::tuple{"501", kHighSchoolTeachers, 60}, std::tuple{"502", kPrimaryTeachers, 25}}) {
        const auto admin = adminSessionAt(sid);
        std::map<QString, std::map<QString, QString>> subjectsOf; // class -> its marks subjects' ids -> names
        const auto marksSubjects = [&, sid = sid](const QString &klas) -> const std::map<QString, QString> & {
            if (!subjectsOf.count(klas))
                for (const Json &s : call({{"path", "getSubjectsFromKlas"}, {"SID", sid}, admin, {"KlasID", klas}}).body.value("data", Json::array()))
                    subjectsOf[klas][QString::number(s["Subject_ID"].get<int>())] = s["Name"].get<QString>();
            return subjectsOf[klas];
        };
        std::map<QString, QString> lessonOf; // class and subject id -> the lesson naming it
        int lessons = 0;
        for (const QString &tid : teachers) {
            SCOPED_TRACE(std::string(sid) + " teacher " + tid.toStdString());
            const Json overview = call({{"path", "getClassMarksStatus"}, {"SID", sid}, admin, {"TID", tid}, {"ExcludeRegKlas", "1"},
                                        {"DataYear", "2027"}, {"Term", "Term1"}}).body["data"]["classes"];
            for (const Json &k : overview) {
                ++lessons;
                const QString klas = k["klasId"].get<QString>(), subject = k["subjectIds"].get<QString>();
                EXPECT_EQ(k["hasSubjectLinked"], true) << k.dump();
                EXPECT_TRUE(marksSubjects(klas).count(subject)) << k.dump();
                const QString lesson = k["className"].get<QString>();
                const auto [it, fresh] = lessonOf.emplace(klas + "/" + subject, lesson);
                EXPECT_TRUE(fresh || it->second == lesson) << it->second.toStdString() << " and " << lesson.toStdString() << " share one marks subject";
                // A lesson named by its subject ("History 8A") is of the subject of that name.
                const QString named = lesson.section(QLatin1Char(' '), 0, -2);
                if (marksSubjects(klas).count(subject) && named != "Maths" && named != "Science") {
                    EXPECT_TRUE(marksSubjects(klas).at(subject).startsWith(named)) << lesson.toStdString() << " is of " << marksSubjects(klas).at(subject).toStdString();
                }
            }
        }
        EXPECT_GE(lessons, least) << sid;
    }
    // 6A's Afrikaans is given by Mr Pretorius, the Afrikaans teacher, whose marks book it is.
    const Json hers = call({{"path", "getClassMarksStatus"}, {"SID", "502"}, primarySession, {"TID", "3007"}, {"ExcludeRegKlas", "1"},
                            {"DataYear", "2027"}, {"Term", "Term1"}}).body["data"]["classes"];
    bool afrikaans = false;
    for (const Json &k : hers)
        if (k["className"] == "Afrikaans 6A") {
            afrikaans = true;
            EXPECT_EQ(k["subjectNames"], Json::array({"Afrikaans First Additional Language"})) << k.dump();
        }
    EXPECT_TRUE(afrikaans) << hers.dump();
}

// The high school's lessons of History, Geography, isiZulu, Technology and most other subjects had a
// marks subject but no task, so the marks pages said "No Setup" for them, and a lesson the seed
// listed kept its made-up figures (Science 9A's three tasks and 40 marks, of a grade with no task).
// Each lesson's set-up and figures are those of the tasks its marks subject has in the term and
// the marks its class's learners hold for them; at both schools every lesson has tasks and marks
// held in the terms of the year just ended (the primary school's Social Sciences, Afrikaans and
// Life Skills of 6A, and most of its other lessons, had none).
TEST_F(SampleBackendTest, EachLessonsMarksSetUpIsThatOfItsTasksAndMarks) {
    startOn(kCheckedDays[0]); // 3 January: the school year 2026 has had all four terms
    for (const char *sid : {"501", "502"}) {
        const auto admin = adminSessionAt(sid);
        const bool highSchool = std::string(sid) == "501";
        int lessons = 0;
        std::map<std::string, std::pair<bool, int>> yearOf; // lesson -> set up in a term, marks held in them
        std::map<QString, QStringList> learnersOf; // class -> its learners
        std::map<QString, Json> marksOf;           // class and task -> the marks its learners hold
        for (int n : {1, 4}) { // the first term and the last
            const QString term = "Term" + QString::number(n);
            SCOPED_TRACE(std::string(sid) + " " + term.toStdString());
            // Every teacher's lessons, as the administrators read them.
            const Json overview = call({{"path", "getClassMarksStatus"}, {"SID", sid}, admin, {"ExcludeRegKlas", "1"},
                                        {"DataYear", "2026"}, {"Term", term}}).body["data"]["classes"];
            for (const Json &k : overview) {
                ++lessons;
                const Json tasks = call({{"path", "getSubjectCriteriaV2"}, {"SID", sid}, admin, {"Grade", k["grade"].get<QString>()},
                                         {"SubjectID", k["subjectIds"].get<QString>()}, {"Term", term}, {"DataYear", "2026"}}).body["data"];
                const QString klas = k["klasId"].get<QString>();
                if (!learnersOf.count(klas))
                    for (const Json &l : call({{"path", "getChildrenDetails"}, {"SID", sid}, admin, {"KlasID", klas}, {"pageIndex", "0"}, {"pageSize", "1000"}})
                                             .body.value("data", Json::array()))
                        learnersOf[klas] << l["ID"].get<QString>();
                const QStringList &lids = learnersOf[klas];
                std::set<int> ids;
                int entered = 0;
                std::set<std::string> marked;
                for (const Json &t : tasks) {
                    const int id = t["CriterionId"].get<int>();
                    if (!ids.insert(id).second)
                        continue;
                    auto [held, fresh] = marksOf.try_emplace(klas + "/" + QString::number(id));
                    if (fresh)
                        held->second = call({{"path", "getMarks"}, {"SID", sid}, admin, {"criteriaID", QString::number(id)}, {"LIDs", lids.join(QLatin1Char(','))}})
                                           .body.value("data", Json::array());
                    for (const Json &m : held->second) {
                        ++entered;
                        marked.insert(m["LearnerId"].get<std::string>());
                    }
                }
                EXPECT_EQ(k["hasMarksSetup"], !ids.empty()) << k.dump();
                EXPECT_EQ(k["criteriaCount"], ids.size()) << k.dump();
                EXPECT_EQ(k["learnerCount"], lids.size()) << k.dump();
                EXPECT_EQ(k["totalMarksEntered"], entered) << k.dump();
                EXPECT_EQ(k["learnersWithMarks"], marked.size()) << k.dump();
                auto &[setUp, marks] = yearOf[k["klasId"].get<std::string>() + " " + k["className"].get<std::string>()];
                setUp = setUp || !ids.empty();
                marks += entered;
            }
        }
        EXPECT_GT(lessons, highSchool ? 100 : 40) << sid;
        for (const auto &[lesson, year] : yearOf) {
            EXPECT_TRUE(year.first) << sid << " " << lesson;
            EXPECT_GT(year.second, 0) << sid << " " << lesson;
        }
    }
}

// A year gone by's marks status counted each class's learners of now (2026's 6A had today's 6A,
// whose marks of that year were at another grade's tasks), and a register class kept the seed's
// count. A class's learners in a year are those then in its register class (each a grade lower a
// year back, none below the school's lowest grade), its figures of their marks; in the year under
// way, its class list.
TEST_F(SampleBackendTest, AClassesMarksStatusCountsItsLearnersOfTheYearAsked) {
    startOn(kASchoolDay); // 2027 under way: 2026 a year back, 2025 two
    int changed = 0;
    for (const QString &sid : {QStringLiteral("501"), QStringLiteral("502")}) {
        const auto admin = adminSessionAt(sid);
        std::map<QString, QString> registerOf; // class -> its register class
        const Json classList = call({{"path", "getClasses"}, {"SID", sid}, admin}).body["data"];
        for (const Json &c : classList)
            registerOf[c["ID"].get<QString>()] = c[c["RegKlas"] == "1" ? "VakPrefix" : "Register"].get<QString>();
        const Json school = call({{"path", "getChannelLearners"}, admin, {"SID", sid}}).body["data"];
        int lowest = 1 << 30;
        for (const Json &l : school)
            lowest = std::min(lowest, l["Graad"].get<QString>().toInt());
        std::map<QString, int> now; // class -> its learners in 2027
        for (const int back : {0, 1, 2}) {
            const QString year = QString::number(2027 - back);
            SCOPED_TRACE(sid.toStdString() + " " + year.toStdString());
            std::map<QString, int> inRegister; // register class of then -> its learners then
            for (const Json &l : school) {
                const QString reg = l["RegKlas"].get<QString>();
                qsizetype digits = 0;
                while (digits < reg.size() && reg[digits].isDigit())
                    ++digits;
                if (l["Graad"].get<QString>().toInt() - back >= std::max(1, lowest))
                    ++inRegister[QString::number(reg.left(digits).toInt() - back) + reg.mid(digits)];
            }
            const Json classes = call({{"path", "getClassMarksStatus"}, {"SID", sid}, admin, {"DataYear", year}, {"Term", "Term1"}}).body["data"]["classes"];
            ASSERT_GE(classes.size(), 5u);
            for (const Json &k : classes) {
                const QString klas = k["klasId"].get<QString>();
                int expected = inRegister[registerOf[klas]];
                if (back == 0) {
                    expected = int(call({{"path", "getChildrenDetails"}, {"SID", sid}, admin, {"KlasID", klas}, {"pageIndex", "0"}, {"pageSize", "1000"}})
                                       .body["data"]
                                       .size());
                    now[klas] = expected;
                } else {
                    changed += expected != now[klas] ? 1 : 0;
                }
                EXPECT_EQ(k["learnerCount"], expected) << k.dump();
                EXPECT_LE(k["learnersWithMarks"].get<int>(), expected) << k.dump();
                EXPECT_LE(k["totalMarksEntered"].get<int>(), expected * k["criteriaCount"].get<int>()) << k.dump();
            }
        }
    }
    EXPECT_GT(changed, 10); // the years are told apart
}

// The marks export made up a list of its own (Test 1, an investigation and a June exam in every
// subject, under ids no task has, with marks of no one's): it is the subject's tasks of the grade
// in the year, a column for each (one for each sub-task of a task that has them) in term order,
// and for each learner the marks the capture pages hold, a mark saved among them. A year to come
// has its tasks and no marks yet.
TEST_F(SampleBackendTest, TheMarksExportIsOfTheTasksAndMarksHeld) {
    startOn(kCheckedDays[0]); // 3 January: 2026 has had its four terms, 2027 none yet
    const struct {
        const char *sid, *klas, *subject, *grade;
    } cases[] = {{"501", "411", "7", "10"}, {"502", "603", "25", "6"}}; // Maths 10A (with sub-tasks), Social Sciences 6A
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.sid) + " class " + c.klas + " subject " + c.subject);
        const auto admin = adminSessionAt(c.sid);
        const QStringList lids = classLearnerIds(c.sid, c.klas);
        ASSERT_GE(lids.size(), 10);
        const auto exported = [&](const char *year) { return marksExport(c.sid, c.subject, c.grade, year, lids); };
        // Saved on the capture page: the first learner's mark of the year's first task.
        const Json first = call({{"path", "getSubjectCriteriaV2"}, {"SID", c.sid}, admin, {"Grade", c.grade}, {"SubjectID", c.subject},
                                 {"Term", "Term1"}, {"DataYear", "2026"}}).body["data"];
        ASSERT_FALSE(first.empty());
        Json saved;
        saved["Term1"][dumpJson(first[0]["CriterionId"]).toStdString()][lids[0].toStdString()] = "17";
        if (!first[0].contains("ActivityID")) {
            ASSERT_EQ(call({{"path", "addMarks"}, admin, {"SID", c.sid}, {"dataString", dumpJsonText(saved)}}).body["success"], true);
        }
        const Json list = exported("2026");
        const Json &columns = list["columns"], &rows = list["rows"];
        ASSERT_EQ(rows.size(), size_t(lids.size()));
        QStringList keys;
        for (const Json &row : rows) {
            keys << row["learnerKey"].get<QString>();
            EXPECT_EQ(row["marks"].size(), columns.size()) << row.dump();
        }
        const auto asText = [](const Json &v) { return v.is_string() ? v.get<QString>() : QString::fromUtf8(dumpJson(v)); };
        size_t at = 0;
        int marks = 0, subTasks = 0;
        for (int n = 1; n <= 4; ++n) {
            const QString term = "Term" + QString::number(n);
            const Json tasks = call({{"path", "getSubjectCriteriaV2"}, {"SID", c.sid}, admin, {"Grade", c.grade}, {"SubjectID", c.subject},
                                     {"Term", term}, {"DataYear", "2026"}}).body["data"];
            for (const Json &t : tasks) {
                ASSERT_LT(at, columns.size()) << t.dump();
                const Json &col = columns[at];
                const bool activity = t.contains("ActivityID");
                subTasks += activity ? 1 : 0;
                EXPECT_EQ(col["term"], term.toStdString());
                EXPECT_EQ(asText(col["criterionId"]), asText(t["CriterionId"])) << col.dump();
                EXPECT_EQ(col.value("activityName", Json()), activity ? t["Activity"] : Json()) << col.dump();
                EXPECT_EQ(asText(col["maxMark"]), asText(activity ? t["RawMark"] : t["CriterionScore"])) << col.dump();
                // The marks the capture pages read for the task or sub-task, by learner key.
                const Json held = activity ? call({{"path", "getMarksAssignments"}, {"SID", c.sid}, admin, {"activityID", dumpJson(t["ActivityID"])},
                                                   {"samsNrs", keys.join(QLatin1Char(','))}}).body["data"]
                                           : call({{"path", "getMarks"}, {"SID", c.sid}, admin, {"criteriaID", dumpJson(t["CriterionId"])},
                                                   {"LIDs", lids.join(QLatin1Char(','))}}).body["data"];
                std::map<QString, QString> markOf;
                for (const Json &m : held)
                    markOf[m[activity ? "LearnerID" : "LearnerId"].get<QString>()] = m[activity ? "RawMark" : "Mark"].get<QString>();
                for (qsizetype i = 0; i < keys.size(); ++i) {
                    const auto it = markOf.find(keys[i]);
                    EXPECT_EQ(rows[size_t(i)]["marks"][at].get<QString>(), it == markOf.end() ? QString() : it->second) << col.dump();
                    marks += it == markOf.end() ? 0 : 1;
                }
                ++at;
            }
        }
        EXPECT_EQ(at, columns.size());
        EXPECT_GT(marks, lids.size() * 4);
        EXPECT_EQ(subTasks > 0, std::string(c.sid) == "501");
        if (!first[0].contains("ActivityID")) {
            EXPECT_EQ(rows[0]["marks"][0], "17");
        }
        // The coming year: its tasks, none marked yet.
        const Json coming = exported("2027");
        EXPECT_EQ(coming["columns"].size(), columns.size());
        for (const Json &row : coming["rows"])
            for (const Json &m : row["marks"])
                EXPECT_EQ(m, "") << row.dump();
    }
}

// A year to come was taken for the school year: on 4 January, before 2027's first term, 2027's
// tasks had 2026's ids, so its capture page and overview showed 2026's marks. Each year now has ids
// of its own: 2027's tasks are set up with no mark held (a mark saved for it is its own alone) and
// 2026 keeps its tasks and marks; once 2027's first term has begun, 2027 is the school year with
// its marks.
TEST_F(SampleBackendTest, AYearToComeHasItsOwnTasksAndNoMarksYet) {
    const struct {
        const char *sid, *klas, *subject, *grade;
    } cases[] = {{"501", "411", "7", "10"}, {"502", "603", "25", "6"}}; // Maths 10A (with sub-tasks), Social Sciences 6A
    const auto asText = [](const Json &v) { return v.is_string() ? v.get<QString>() : QString::fromUtf8(dumpJson(v)); };
    for (const QDate today : {QDate(2027, 1, 4), QDate(2027, 3, 1)}) {
        startOn(today);
        const bool inTerm = today == QDate(2027, 3, 1);
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.sid) + " on " + today.toString(Qt::ISODate).toStdString());
            const auto admin = adminSessionAt(c.sid);
            const QStringList lids = classLearnerIds(c.sid, c.klas);
            ASSERT_GE(lids.size(), 10);
            const auto exported = [&](const char *year) { return marksExport(c.sid, c.subject, c.grade, year, lids); };
            QStringList keys;
            const Json listed = exported("2026");
            for (const Json &row : listed["rows"])
                keys << row["learnerKey"].get<QString>();
            // A year's tasks of Term 1 to 4 and the marks the capture page reads for them.
            struct Year {
                std::set<QString> ids;
                int tasks = 0, marks = 0, termOneMarks = 0;
                QString firstTask;
                std::set<QString> labels;
            };
            const auto readYear = [&](const char *year) {
                Year y;
                for (int n = 1; n <= 4; ++n) {
                    const QString term = "Term" + QString::number(n);
                    const Json tasks = call({{"path", "getSubjectCriteriaV2"}, {"SID", c.sid}, admin, {"Grade", c.grade}, {"SubjectID", c.subject},
                                             {"Term", term}, {"DataYear", year}}).body["data"];
                    for (const Json &t : tasks) {
                        const bool activity = t.contains("ActivityID");
                        const QString id = asText(t[activity ? "ActivityID" : "CriterionId"]);
                        y.ids.insert(id);
                        y.ids.insert(asText(t["CriterionId"]));
                        if (y.firstTask.isEmpty() && !activity)
                            y.firstTask = id;
                        ++y.tasks;
                        const Json held = activity ? call({{"path", "getMarksAssignments"}, {"SID", c.sid}, admin, {"activityID", id},
                                                           {"samsNrs", keys.join(QLatin1Char(','))}}).body["data"]
                                                   : call({{"path", "getMarks"}, {"SID", c.sid}, admin, {"criteriaID", id},
                                                           {"LIDs", lids.join(QLatin1Char(','))}}).body["data"];
                        for (const Json &m : held)
                            y.labels.insert(m["Datayear"].get<QString>());
                        y.marks += int(held.size());
                        y.termOneMarks += n == 1 ? int(held.size()) : 0;
                    }
                }
                return y;
            };
            const Year before = readYear("2025"), last = readYear("2026"), coming = readYear("2027");
            EXPECT_EQ(coming.tasks, last.tasks);
            EXPECT_EQ(before.tasks, last.tasks);
            for (const Year *other : {&before, &last})
                for (const QString &id : coming.ids)
                    EXPECT_FALSE(other->ids.count(id)) << "shared id " << id.toStdString();
            for (const QString &id : before.ids)
                EXPECT_FALSE(last.ids.count(id)) << "shared id " << id.toStdString();
            EXPECT_GT(last.marks, lids.size() * 4);
            EXPECT_EQ(last.labels, std::set<QString>{"2026"});
            EXPECT_GT(before.marks, 0);
            if (inTerm) {
                EXPECT_GT(coming.termOneMarks, lids.size() / 2);
                EXPECT_EQ(coming.labels, std::set<QString>{"2027"});
            } else {
                EXPECT_EQ(coming.marks, 0);
            }
            // The marks overview of Term 1 and the export read the same.
            const auto overviewMarks = [&](const char *year) {
                int with = 0;
                const Json data = call({{"path", "getMarksOverview"}, {"SID", c.sid}, admin, {"Grade", c.grade}, {"Term", "Term1"},
                                        {"DataYear", year}, {"IncludeAnalytics", "1"}}).body["data"];
                for (const Json &l : data["learners"])
                    for (const auto &[id, s] : l["subjects"].items())
                        with += s["hasMarks"] == true ? 1 : 0;
                return with;
            };
            EXPECT_GT(overviewMarks("2026"), 0);
            EXPECT_EQ(overviewMarks("2027") > 0, inTerm);
            const auto exportedMarks = [&](const char *year) {
                int n = 0;
                const Json list = exported(year);
                for (const Json &row : list["rows"])
                    for (const Json &m : row["marks"])
                        n += m == "" ? 0 : 1;
                return n;
            };
            EXPECT_EQ(exportedMarks("2026"), last.marks);
            EXPECT_EQ(exportedMarks("2027"), coming.marks);
            const Json coming2027 = exported("2027");
            for (const Json &col : coming2027["columns"])
                EXPECT_TRUE(coming.ids.count(asText(col["criterionId"]))) << col.dump();
            if (inTerm)
                continue;
            // A mark saved for the coming year is its own: 2026's task keeps its mark.
            if (coming.firstTask.isEmpty()) { // every task of the subject has sub-tasks
                EXPECT_EQ(std::string(c.sid), "501");
                continue;
            }
            const auto markOf = [&](const QString &task) {
                const Json held = call({{"path", "getMarks"}, {"SID", c.sid}, admin, {"criteriaID", task}, {"LIDs", lids[0]}}).body["data"];
                return held.empty() ? QString() : held[0]["Mark"].get<QString>();
            };
            const QString lastMark = markOf(last.firstTask);
            Json saved;
            saved["Term1"][coming.firstTask.toStdString()][lids[0].toStdString()] = "17";
            ASSERT_EQ(call({{"path", "addMarks"}, admin, {"SID", c.sid}, {"dataString", dumpJsonText(saved)}}).body["success"], true);
            EXPECT_EQ(markOf(coming.firstTask), "17");
            EXPECT_EQ(markOf(last.firstTask), lastMark);
            EXPECT_EQ(exportedMarks("2027"), 1);
        }
    }
}

// A year to come was read with the school year's learners: on 4 January, before 2027's first term,
// 2027's class marks status counted each class's learners of now, its Term Completion listed them in
// the grades of now, and a matric learner of 2026 had a report card of 2027. The coming year has the
// learners of now a grade up: each class those now in the register class below it (10A those of
// 9A), the school's lowest grade nobody yet, and those now in its highest grade gone. A class with
// no class of its name a grade up goes on to that grade's first class: 8B's learners were put in a
// 9B the high school has not got, and had no classes or tasks that year.
TEST_F(SampleBackendTest, AYearToComeHasTheLearnersOfNowAGradeUp) {
    startOn(QDate(2027, 1, 4)); // the school year 2026, until the schools open on 15 January
    for (const QString &sid : {QStringLiteral("501"), QStringLiteral("502")}) {
        SCOPED_TRACE(sid.toStdString());
        const auto admin = adminSessionAt(sid);
        std::map<QString, QString> registerOf; // class -> its register class
        std::set<QString> registers;           // the school's register classes
        std::map<int, QString> firstRegisterOf; // grade -> its first register class
        std::set<QString> registerIds;          // their class ids
        const Json classList = call({{"path", "getClasses"}, {"SID", sid}, admin}).body["data"];
        for (const Json &c : classList) {
            const bool isRegister = c["RegKlas"] == "1";
            registerOf[c["ID"].get<QString>()] = c[isRegister ? "VakPrefix" : "Register"].get<QString>();
            if (isRegister) {
                registers.insert(c["VakPrefix"].get<QString>());
                registerIds.insert(c["ID"].get<QString>());
                firstRegisterOf.emplace(c["Grade"].get<QString>().toInt(), c["VakPrefix"].get<QString>());
            }
        }
        const Json school = call({{"path", "getChannelLearners"}, admin, {"SID", sid}}).body["data"];
        ASSERT_GE(school.size(), 50u);
        int highest = 0;
        for (const Json &l : school)
            highest = std::max(highest, l["Graad"].get<QString>().toInt());
        std::map<QString, int> inRegister; // register class of 2027 -> its learners then
        std::map<QString, int> gradeOf;    // learner -> their grade of 2027, none for those who leave
        QString leaver, stayer;
        for (const Json &l : school) {
            const QString reg = l["RegKlas"].get<QString>(), id = l["ID"].get<QString>();
            const int grade = l["Graad"].get<QString>().toInt() + 1;
            if (grade > highest) {
                leaver = id;
                continue;
            }
            stayer = stayer.isEmpty() && !reg.isEmpty() ? id : stayer;
            gradeOf[id] = grade;
            qsizetype digits = 0;
            while (digits < reg.size() && reg[digits].isDigit())
                ++digits;
            // The same letter a grade up, or the grade's first class where the school has no such
            // class (8B's learners go on to 9A: there is no 9B).
            const QString named = QString::number(reg.left(digits).toInt() + 1) + reg.mid(digits);
            ++inRegister[registers.count(named) ? named : firstRegisterOf[grade]];
        }
        ASSERT_FALSE(leaver.isEmpty());
        ASSERT_FALSE(stayer.isEmpty());
        // Each class's learners in the marks status, a register class and its subject classes alike.
        const Json classes =
            call({{"path", "getClassMarksStatus"}, {"SID", sid}, admin, {"DataYear", "2027"}, {"Term", "Term1"}}).body["data"]["classes"];
        ASSERT_GE(classes.size(), 5u);
        int empty = 0;
        for (const Json &k : classes) {
            const int expected = inRegister[registerOf[k["klasId"].get<QString>()]];
            EXPECT_EQ(k["learnerCount"], expected) << k.dump();
            empty += expected == 0 ? 1 : 0;
        }
        EXPECT_GT(empty, 0); // the lowest grade's classes, nobody enrolled yet
        // Nobody drops out of the year: each learner who stays is in one of its register classes.
        std::map<QString, int> ofRegisterClass; // register class's id -> its learners then
        for (const Json &k : classes)
            if (registerIds.count(k["klasId"].get<QString>()))
                ofRegisterClass[k["klasId"].get<QString>()] = k["learnerCount"].get<int>();
        int inRegisters = 0;
        for (const auto &[id, count] : ofRegisterClass)
            inRegisters += count;
        EXPECT_EQ(inRegisters, int(gradeOf.size()));
        // Term Completion's first term of 2027: every learner it lists is one of then, in the grade then.
        const Json terms = call({{"path", "getTermCompletionStatus"}, {"SID", sid}, admin, {"year", "2027"}}).body["data"]["terms"];
        ASSERT_EQ(terms.size(), 1u);
        const Json listed = terms[0]["learners_with_incomplete"];
        EXPECT_GT(listed.size(), gradeOf.size() / 2);
        for (const Json &l : listed) {
            const auto it = gradeOf.find(l["learner_id"].get<QString>());
            ASSERT_TRUE(it != gradeOf.end()) << l.dump();
            EXPECT_EQ(l["grade"].get<QString>().toInt(), it->second) << l.dump();
        }
        // A learner's report card and dashboard record of 2027: a grade up, none for one who leaves.
        const auto card = [&](const QString &lid) {
            return call({{"path", "reportCard_getMarksForLearner"}, {"SID", sid}, admin, {"LID", lid}, {"Datayear", "2027"}}).body;
        };
        EXPECT_EQ(card(leaver).value("success", true), false) << card(leaver).dump().substr(0, 300);
        const Json staying = card(stayer);
        ASSERT_EQ(staying.value("success", false), true) << staying.dump().substr(0, 300);
        EXPECT_EQ(staying["data"]["learner"]["grade"], gradeOf[stayer]);
        const Json record = call({{"path", "getDashboardLearnerDetails"}, {"SID", sid}, admin, {"learner_id", stayer}, {"year", "2027"}}).body["data"];
        EXPECT_EQ(record["basic_info"]["grade"].get<QString>().toInt(), gradeOf[stayer]) << record["basic_info"].dump();
    }
}

// Term Completion's teachers were the seed's (Mrs Mokoena's Mathematics at 88 %, Mr Botha's
// "Afrikaans FAL", the same at both schools and in every term), whatever the timetable and the marks
// held. At both schools each teacher's figures are those of the marks held for the lessons they
// give: together every mark of the term, each subject one of their lessons, and a mark saved counts
// for the teacher of that lesson.
TEST_F(SampleBackendTest, TermCompletionsTeachersAreThoseOfTheLessonsTheMarksAreOf) {
    startOn(kASchoolDay); // the first term ended, the second under way
    for (const char *sid : {"501", "502"}) {
        SCOPED_TRACE(sid);
        const auto admin = adminSessionAt(sid);
        std::map<QString, std::set<QString>> subjectsOf; // teacher's name -> the subjects of their lessons
        const Json staff = call({{"path", "getTeachersChannel"}, admin, {"SID", sid}, {"loadAll", "1"}}).body["data"];
        for (const Json &t : staff) {
            const Json lessons = call({{"path", "getClassMarksStatus"}, {"SID", sid}, admin, {"TID", t["ID"].get<QString>()}, {"ExcludeRegKlas", "1"},
                                       {"DataYear", "2027"}, {"Term", "Term1"}}).body["data"]["classes"];
            for (const Json &k : lessons)
                for (const Json &name : k["subjectNames"])
                    subjectsOf[t["Title"].get<QString>() + " " + t["Surname"].get<QString>()].insert(name.get<QString>());
        }
        const auto terms = [&] { return call({{"path", "getTermCompletionStatus"}, {"SID", sid}, admin}).body["data"]["terms"]; };
        const Json before = terms();
        ASSERT_EQ(before.size(), 2u);
        for (const Json &term : before) {
            SCOPED_TRACE(term["term"].get<std::string>());
            int entered = 0, expected = 0;
            ASSERT_FALSE(term["teacher_breakdown"].empty());
            for (const Json &t : term["teacher_breakdown"]) {
                const QString name = t["teacher_name"].get<QString>();
                ASSERT_TRUE(subjectsOf.count(name)) << t.dump();
                EXPECT_EQ(t["subjects_taught"], t["subjects"].size());
                for (const Json &subject : t["subjects"]) {
                    EXPECT_TRUE(subjectsOf[name].count(subject["subject_name"].get<QString>())) << t.dump();
                }
                const int in = t["total_marks_entered"].get<int>(), of = t["total_marks_expected"].get<int>();
                EXPECT_NEAR(t["overall_completion"].get<double>(), of ? in * 100.0 / of : 0.0, 0.05);
                entered += in;
                expected += of;
            }
            EXPECT_EQ(entered, term["completed_marks"].get<int>());
            EXPECT_EQ(expected, term["total_possible_marks"].get<int>());
        }
        // A mark saved for a task of the first term still to be marked counts for its lesson's teacher.
        const Json incomplete = before[0]["learners_with_incomplete"];
        ASSERT_FALSE(incomplete.empty());
        const QString lid = incomplete[0]["learner_id"].get<QString>();
        const Json open = call({{"path", "getMissingAssignments"}, {"SID", sid}, admin, {"learner_id", lid}, {"term", "Term1"}}).body["data"]["missing_assignments"];
        ASSERT_FALSE(open.empty());
        Json marks;
        marks["1"][dumpJson(open[0]["criterion_id"]).toStdString()][lid.toStdString()] = "20";
        ASSERT_EQ(call({{"path", "addMarks"}, admin, {"SID", sid}, {"dataString", dumpJsonText(marks)}}).body["success"], true);
        const Json after = terms();
        int gained = 0;
        for (const Json &t : after[0]["teacher_breakdown"])
            for (const Json &was : before[0]["teacher_breakdown"])
                if (was["teacher_name"] == t["teacher_name"]) {
                    EXPECT_EQ(was["total_marks_expected"], t["total_marks_expected"]);
                    gained += t["total_marks_entered"].get<int>() - was["total_marks_entered"].get<int>();
                }
        EXPECT_EQ(gained, 1);
    }
}

// A teacher's day page numbers the lessons it lists, not the bells, so a free period between two of
// its rows showed as time missing: the principal's Monday ran 1 and 2 to 09:15, then the break at
// 10:00, then "3" at 10:30. Every teacher's day at both schools runs from its first row to its
// last without time missing: each row (the break's too) starts when the one before it ends.
TEST_F(SampleBackendTest, ATeachersDayHasNoTimeMissingBetweenItsRows) {
    for (const auto &[sid, teachers] : {std::pair{"501", kHighSchoolTeachers}, std::pair{"502", kPrimaryTeachers}}) {
        for (const QString &tid : teachers) {
            int lessons = 0;
            for (int day = 1; day <= 6; ++day) {
                SCOPED_TRACE(std::string(sid) + " teacher " + tid.toStdString() + " day " + std::to_string(day));
                const Json rows = call({{"path", "getLearnersTimeTable"}, adminSessionAt(sid), {"SID", sid}, {"LID", tid}, {"case", "teachers"},
                                        {"selectedDay", QString::number(day)}}).body["data"];
                QString end, previous;
                for (const Json &e : rows) {
                    if (e["breakTime"] != 1)
                        ++lessons;
                    if (!end.isEmpty()) {
                        EXPECT_EQ(e["PeriodeStart"].get<QString>(), end) << "after " << previous.toStdString() << ": " << e.dump();
                    }
                    end = e["PeriodeEnd"].get<QString>();
                    previous = e["VakPrefix"].get<QString>();
                }
            }
            EXPECT_GE(lessons, 3) << sid << " teacher " << tid.toStdString();
        }
    }
}

// A past year's report card named the learner's grade of now: a year's card names the grade the
// learner was in that year, one lower for each school year back, its subjects too; a year before
// the learner started school has none.
TEST_F(SampleBackendTest, APastYearsReportCardNamesThatYearsGrade) {
    for (const QDate &day : kYearDays) {
        startOn(day);
        const int schoolYear = day.month() == 1 && day.day() <= 14 ? day.year() - 1 : day.year();
        // A learner of Grade 2 added in the run: in Grade 1 a year back, not at school before.
        const Json added = call({{"path", "addLearner"}, {"SID", "502"}, primarySession, {"Name", "Nomsa"}, {"Surname", "Second"},
                                 {"Toelatingsnommer", "PS9202"}, {"Graad", "2"}, {"RegKlas", ""}}).body;
        ASSERT_EQ(added.value("success", false), true) << added.dump();
        const QString second = added["data"]["ID"].get<QString>();
        const struct {
            const char *sid, *lid;
            int grade; // this school year's
        } learners[] = {{"502", "7003", 4}, {"502", "7030", 5}, {"501", "5003", 8}};
        for (int year = day.year() - 3; year <= day.year(); ++year) {
            const QString asked = QString::number(year);
            for (const auto &l : learners) {
                SCOPED_TRACE(day.toString(Qt::ISODate).toStdString() + ", " + l.lid + " in " + asked.toStdString());
                const Json card = call({{"path", "reportCard_getMarksForLearner"}, {"SID", l.sid}, adminSessionAt(l.sid), {"LID", l.lid},
                                        {"Datayear", asked}}).body;
                ASSERT_EQ(card.value("success", false), true) << card.dump().substr(0, 300);
                const int grade = l.grade - (schoolYear - year); // a grade up in a year to come
                EXPECT_EQ(card["data"]["learner"]["grade"], grade);
                for (const Json &t : card["data"]["terms"])
                    for (const Json &s : t["subjects"])
                        EXPECT_TRUE(QString::fromStdString(s.value("subjectName", "")).endsWith(QStringLiteral(" (Gr %1)").arg(grade))) << s["subjectName"];
            }
            SCOPED_TRACE(day.toString(Qt::ISODate).toStdString() + ", the Grade 2 learner in " + asked.toStdString());
            const Json card = call({{"path", "reportCard_getMarksForLearner"}, {"SID", "502"}, primarySession, {"LID", second}, {"Datayear", asked}}).body;
            EXPECT_EQ(card.value("success", false), year >= schoolYear - 1) << card.dump().substr(0, 300);
            if (year == schoolYear - 1) {
                EXPECT_EQ(card["data"]["learner"]["grade"], 1);
            }
        }
    }
}

// A report card holds the terms of its year that have ended: on 3 January the new year's card had
// Terms 1 and 2 released a week before the schools opened. A year none of whose terms has ended
// has none yet (the page says there is no data for it); the cards of the three years before, which
// the year chooser offers, are whole, each term with marks and its symbol on the seven-point scale
// (all but last year's were refused).
// A primary learner's report card lists every marks subject of the learner's grade (the sample
// children's own cards had four of eight: no Social Sciences, Afrikaans, isiZulu or Creative
// Arts), each marked as the marks analytics marks the learner in that subject and term (a
// learner of the school's shared card: in the subjects it left out); Grade 7 has no Afrikaans.
TEST_F(SampleBackendTest, APrimaryReportCardListsEverySubjectOfTheGradeAsTheAnalyticsMarksIt) {
    startOn(QDate(2027, 1, 4));
    const std::set<int> intermediate{7, 12, 21, 22, 23, 24, 25, 26};
    std::set<int> senior = intermediate;
    senior.erase(22);
    const Json classList = call({{"path", "getChannelLearners"}, primarySession, {"SID", "502"}}).body["data"];
    QString seventh;
    for (const Json &l : classList)
        if (seventh.isEmpty() && l["Graad"].get<QString>() == "7")
            seventh = l["ID"].get<QString>();
    ASSERT_FALSE(seventh.isEmpty());
    for (const auto &[lid, grade] : {std::pair{QStringLiteral("7003"), 4}, std::pair{QStringLiteral("7030"), 5}, std::pair{seventh, 7}}) {
        SCOPED_TRACE(lid.toStdString());
        const Json card = call({{"path", "reportCard_getMarksForLearner"}, {"SID", "502"}, primarySession, {"LID", lid}, {"Datayear", "2026"}}).body;
        ASSERT_EQ(card.value("success", false), true) << card.dump().substr(0, 300);
        const Json &learner = card["data"]["learner"];
        EXPECT_EQ(learner["grade"], grade);
        const QString name = learner["name"].get<QString>() + QLatin1Char(' ') + learner["surname"].get<QString>();
        ASSERT_EQ(card["data"]["terms"].size(), 4u);
        for (const Json &t : card["data"]["terms"]) {
            const int term = t.value("term", 0);
            SCOPED_TRACE("Term " + std::to_string(term));
            std::set<int> ids;
            for (const Json &subject : t["subjects"])
                ids.insert(subject.value("subjectId", 0));
            EXPECT_EQ(ids, grade == 7 ? senior : intermediate);
            const Json overview = call({{"path", "getMarksOverview"}, {"SID", "502"}, primarySession, {"Grade", QString::number(grade)},
                                        {"Term", QStringLiteral("Term%1").arg(term)}, {"DataYear", "2026"}, {"IncludeAnalytics", "1"}}).body["data"];
            Json analysed;
            for (const Json &l : overview["learners"])
                if (l["name"].get<QString>() + QLatin1Char(' ') + l["surname"].get<QString>() == name)
                    analysed = l["subjects"];
            ASSERT_TRUE(analysed.is_object()) << name.toStdString() << " is not analysed";
            for (const Json &subject : t["subjects"]) {
                const int subjectId = subject.value("subjectId", 0);
                const std::string id = std::to_string(subjectId);
                SCOPED_TRACE(subject.value("subjectName", Json("")).dump());
                ASSERT_TRUE(analysed.contains(id));
                EXPECT_EQ(subject.value("hasMarks", false), analysed[id].value("hasMarks", false));
                if (subject.value("hasMarks", false)) {
                    EXPECT_NEAR(subject.value("weightedPercent", -1.0), analysed[id].value("weightedPercent", -2.0), 0.05);
                }
            }
            // The term's PDF prints the subjects the page shows.
            const Json pdf = call({{"path", "reportCard_generateReportPDF"}, {"SID", "502"}, primarySession, {"LID", lid},
                                   {"Term", QString::number(term)}, {"Datayear", "2026"}}).body;
            ASSERT_EQ(pdf.value("success", false), true) << pdf.dump();
            const auto [status, document] = fetch(QUrl(QString::fromStdString(pdf["data"]["url"].get<std::string>())));
            EXPECT_EQ(status, 200);
            for (const Json &subject : t["subjects"]) {
                const QString printed = subject.value("subjectName", Json("")).get<QString>().section(QStringLiteral(" (Gr"), 0, 0);
                EXPECT_TRUE(document.contains(printed.toUtf8())) << subject.dump() << " is not in the PDF";
            }
        }
    }
}

// The marks of a school year as its marks pages hold them: per learner, subject and term ("Term1")
// the tasks' marks out of their scores weighted by their weightings, and per term the marks
// possible and those in; the learners are those then in each grade (a grade lower each year back).
struct HeldOnPages {
    std::map<std::tuple<QString, int, QString>, std::pair<double, double>> weighed; // learner, subject, term -> sum, weights
    std::map<std::tuple<QString, int, QString>, std::map<std::string, double>> tasks; // ... -> task -> mark
    std::map<int, std::pair<int, int>> byTerm;                                        // term -> possible, in
    std::set<int> ids;                                                                // the tasks' ids
    std::map<QString, int> gradeOf;                                                   // learner -> grade then
    std::optional<double> percent(const QString &lid, int subject, int term) const {
        const auto it = weighed.find({lid, subject, QStringLiteral("Term%1").arg(term)});
        if (it == weighed.end() || it->second.second <= 0)
            return std::nullopt;
        return std::round(it->second.first / it->second.second * 10.0) / 10.0;
    }
};

// A year gone by read the school year's marks: 2025 on the marks pages gave 2026's tasks and
// marks, its Term Completion had no term and its academic figures were the seed's. A year gone by
// has the tasks of the year under way under ids of its own, with marks of its own for the learners
// then in each grade (a grade lower each year back, none before the school's first grade); its Term Completion
// counts them term by term, its analytics and report cards read them, and the school year's stay.
TEST_F(SampleBackendTest, APastYearsMarksAreItsOwnOnEveryPage) {
    startOn(kCheckedDays[0]); // 3 January 2027: the school year 2026 has had its four terms
    for (const QString &sid : {QStringLiteral("501"), QStringLiteral("502")}) {
        const Json school = call({{"path", "getChannelLearners"}, adminSessionAt(sid), {"SID", sid}}).body["data"];
        // Each class's subjects (grade and Subject_ID) and the register classes of its learners: a
        // task counts for the learners then in those register classes.
        std::vector<std::pair<std::set<std::pair<int, int>>, std::set<QString>>> linked;
        for (const Json &c : call({{"path", "getClasses"}, {"SID", sid}, adminSessionAt(sid)}).body.value("data", Json::array())) {
            const QString klas = c.value("ID", QString());
            auto &[subjects, registers] = linked.emplace_back();
            for (const Json &sub : call({{"path", "getSubjectsFromKlas"}, {"SID", sid}, adminSessionAt(sid), {"KlasID", klas}}).body.value("data", Json::array()))
                subjects.insert({sub.value("SubjectGrade", 0), sub.value("Subject_ID", 0)});
            for (const Json &l : call({{"path", "getChildrenDetails"}, {"SID", sid}, adminSessionAt(sid), {"KlasID", klas}, {"pageIndex", "0"}, {"pageSize", "1000"}})
                                     .body.value("data", Json::array()))
                for (const Json &row : school)
                    if (row.value("ID", QString()) == l.value("ID", QString()))
                        registers.insert(row.value("RegKlas", QString()).trimmed());
        }
        std::map<int, HeldOnPages> ofYear;
        for (const int year : {2026, 2025, 2024}) {
            SCOPED_TRACE(sid.toStdString() + " in " + std::to_string(year));
            HeldOnPages &held = ofYear[year];
            // A learner below the school's lowest grade of now was at another school then.
            int lowest = 1 << 30;
            for (const Json &l : school)
                lowest = std::min(lowest, l.value("Graad", QString()).toInt());
            std::map<std::pair<int, int>, QStringList> ofSubject; // grade and subject -> its learners then
            for (const Json &l : school)
                if (const int grade = l.value("Graad", QString()).toInt() - (2026 - year); grade >= std::max(1, lowest)) {
                    held.gradeOf[l.value("ID", QString())] = grade;
                    // The register class then: "9A" a year back is "8A".
                    const QString reg = l.value("RegKlas", QString()).trimmed();
                    qsizetype digits = 0;
                    while (digits < reg.size() && reg[digits].isDigit())
                        ++digits;
                    const QString then = digits > 0 ? QString::number(reg.left(digits).toInt() - (2026 - year)) + reg.mid(digits) : reg;
                    std::set<int> taken;
                    for (const auto &[subjects, registers] : linked)
                        if (registers.count(then))
                            for (const auto &[g, subject] : subjects)
                                if (g == grade && taken.insert(subject).second)
                                    ofSubject[{grade, subject}] << l.value("ID", QString());
                }
            std::map<int, QStringList> ofGrade; // the learners asked for each task's marks
            for (const auto &[key, lids] : ofSubject)
                for (int termNo = 1; termNo <= 4; ++termNo) {
                const auto [grade, subject] = key;
                const QString term = "Term" + QString::number(termNo);
                ofGrade[grade] = lids;
                const Json tasks = call({{"path", "getSubjectCriteriaV2"}, adminSessionAt(sid), {"SID", sid}, {"Grade", QString::number(grade)},
                                         {"SubjectID", QString::number(subject)}, {"Term", term}, {"DataYear", QString::number(year)}})
                                       .body.value("data", Json::array());
                std::set<int> seen;
                for (const Json &t : tasks) {
                    const int id = t.value("CriterionId", 0);
                    if (!seen.insert(id).second)
                        continue; // a task's sub-task rows
                    held.ids.insert(id);
                    const double score = t.value("CriterionScore", 0.0), weighting = t.value("Weighting", 0.0);
                    const Json marks = call({{"path", "getMarks"}, adminSessionAt(sid), {"SID", sid}, {"criteriaID", QString::number(id)},
                                             {"LIDs", ofGrade[grade].join(QLatin1Char(','))}})
                                           .body["data"];
                    const int n = term.mid(4).toInt();
                    held.byTerm[n].first += int(ofGrade[grade].size());
                    held.byTerm[n].second += int(marks.size());
                    for (const Json &m : marks) {
                        EXPECT_EQ(m.value("Datayear", QString()), QString::number(year));
                        // A mark key is 880000 + the learner's ID for the sample's learners.
                        const QString lid = QString::number(m.value("LearnerId", QString()).toInt() - 880000);
                        const double mark = m.value("Mark", QString()).toDouble();
                        auto &[sum, weights] = held.weighed[{lid, subject, term}];
                        sum += (weighting > 0 ? weighting : 1) * std::min(mark, score) / score * 100;
                        weights += weighting > 0 ? weighting : 1;
                        held.tasks[{lid, subject, term}][t.value("Description", std::string())] = mark;
                    }
                }
            }
            // Term Completion of the year counts those tasks and marks, term by term.
            const Json completion =
                call({{"path", "getTermCompletionStatus"}, adminSessionAt(sid), {"SID", sid}, {"year", QString::number(year)}}).body["data"];
            ASSERT_EQ(completion.value("terms", Json::array()).size(), 4u) << completion.dump().substr(0, 300);
            for (const Json &t : completion["terms"]) {
                const int n = t.value("term", QString()).remove(QStringLiteral("Term")).trimmed().toInt();
                EXPECT_EQ(t.value("total_possible_marks", -1), held.byTerm[n].first) << n;
                EXPECT_EQ(t.value("completed_marks", -1), held.byTerm[n].second) << n;
            }
            // The academic figures have marks once the marks pages hold one.
            const Json academic = call({{"path", "getAcademicStats"}, adminSessionAt(sid), {"SID", sid}, {"year", QString::number(year)}}).body["data"];
            int in = 0;
            for (const auto &[n, counts] : held.byTerm)
                in += counts.second;
            EXPECT_EQ(academic.value("average_mark", 0.0) > 0, in > 0) << academic.value("average_mark", 0.0);
            EXPECT_EQ(academic.value("marks_by_term", Json::array()).size(), in > 0 ? 4u : 0u);
        }
        // Each year's tasks are its own, and so are their marks.
        for (const int year : {2025, 2024}) {
            for (const int id : ofYear[year].ids) {
                EXPECT_FALSE(ofYear[2026].ids.count(id)) << year << " " << id;
            }
        }
        // A learner's mark of a past year in the analytics and on the report card is the one its
        // tasks have on the marks pages (the primary school's Grade 6 of 2025 is its Grade 7 now).
        const int year = 2025;
        const HeldOnPages &held = ofYear[year];
        int compared = 0;
        std::map<QString, Json> cards;     // learner -> the report card of the year
        std::map<QString, Json> overviews; // grade and term -> the marks analytics of the year
        for (const auto &[key, weighed] : held.weighed) {
            const auto &[lid, subject, term] = key;
            const int n = term.mid(4).toInt();
            if (n != 1 && n != 4)
                continue;
            SCOPED_TRACE(sid.toStdString() + " learner " + lid.toStdString() + " subject " + std::to_string(subject) + " " + term.toStdString());
            const double percent = *held.percent(lid, subject, n);
            auto [read, fresh] = cards.try_emplace(lid);
            if (fresh)
                read->second = call({{"path", "reportCard_getMarksForLearner"}, {"SID", sid}, adminSessionAt(sid), {"LID", lid},
                                     {"Datayear", QString::number(year)}}).body["data"];
            const Json &card = read->second;
            EXPECT_EQ(card["learner"]["grade"], held.gradeOf.at(lid));
            Json shown;
            for (const Json &t : card["terms"])
                for (const Json &s : t.value("term", 0) == n ? t["subjects"] : Json::array())
                    if (s.value("subjectId", 0) == subject)
                        shown = s;
            // A primary card lists every subject of the grade; a high-school card its own subjects.
            if (!shown.is_object() && sid == QLatin1String("501"))
                continue;
            ASSERT_TRUE(shown.is_object()) << card.dump().substr(0, 300);
            EXPECT_EQ(shown.value("hasMarks", false), true);
            EXPECT_NEAR(shown.value("weightedPercent", -1.0), percent, 0.051);
            std::map<std::string, double> onCard;
            for (const Json &task : shown["criteria"])
                onCard[task.value("description", std::string())] = task.value("mark", -1.0);
            EXPECT_EQ(onCard, held.tasks.at(key));
            if (++compared % 5 != 1)
                continue; // the analytics of a few
            auto [analytics, unread] = overviews.try_emplace(QString::number(held.gradeOf.at(lid)) + "/" + term);
            if (unread)
                analytics->second = call({{"path", "getMarksOverview"}, {"SID", sid}, adminSessionAt(sid), {"Grade", QString::number(held.gradeOf.at(lid))},
                                          {"Term", term}, {"DataYear", QString::number(year)}, {"IncludeAnalytics", "1"}}).body["data"];
            const Json &overview = analytics->second;
            const QString name = card["learner"]["name"].get<QString>() + QLatin1Char(' ') + card["learner"]["surname"].get<QString>();
            Json analysed;
            for (const Json &l : overview["learners"])
                if (l["name"].get<QString>() + QLatin1Char(' ') + l["surname"].get<QString>() == name)
                    analysed = l["subjects"].value(std::to_string(subject), Json());
            ASSERT_TRUE(analysed.is_object()) << name.toStdString();
            EXPECT_NEAR(analysed.value("weightedPercent", -1.0), percent, 0.051);
        }
        EXPECT_GT(compared, 0);
    }
}

// The primary school's shared report card had seeded subjects while the analytics made up their
// own marks (a Grade 7 learner's Life Skills of Term 4 read 86 on the card and 58.5 in the
// analytics), and Zoe's own card left her Life Skills of Term 1 not yet marked, an ended term whose
// classmates had marks. A card's subject with tasks set up has the marks its tasks have on the
// marks pages, each task with its mark; one without is marked as the analytics mark it, and once
// its term has ended every learner has that mark.
TEST_F(SampleBackendTest, APrimaryReportCardHasTheMarksOfTheMarksPages) {
    startOn(QDate(2027, 1, 4));
    const Json school = call({{"path", "getChannelLearners"}, primarySession, {"SID", "502"}}).body["data"];
    std::map<int, QStringList> ofGrade;
    for (const Json &l : school)
        ofGrade[l.value("Graad", QString()).toInt()] << l.value("ID", QString());
    ASSERT_TRUE(ofGrade[4].contains(QStringLiteral("7003")));
    // The marks pages' tasks of each grade's subjects, by term.
    std::map<std::tuple<QString, int, int>, std::pair<double, double>> weighed; // learner, subject, term -> sum, weights
    std::set<std::tuple<int, int, int>> withTasks;                            // grade, subject, term
    for (const auto &[grade, lids] : ofGrade)
        for (const int subject : {7, 21, 22, 23, 24, 25, 12, 26})
            for (int term = 1; term <= 4; ++term) {
            const Json tasks = call({{"path", "getSubjectCriteriaV2"}, primarySession, {"SID", "502"}, {"Grade", QString::number(grade)},
                                     {"SubjectID", QString::number(subject)}, {"Term", QStringLiteral("Term%1").arg(term)}, {"DataYear", "2026"}})
                                   .body["data"];
                if (!tasks.empty())
                    withTasks.insert({grade, subject, term});
                for (const Json &t : tasks) {
                    const double score = t.value("CriterionScore", 0.0), weighting = t.value("Weighting", 0.0);
                    const Json marks = call({{"path", "getMarks"}, primarySession, {"SID", "502"}, {"criteriaID", QString::number(t.value("CriterionId", 0))},
                                             {"LIDs", lids.join(QLatin1Char(','))}})
                                           .body["data"];
                    for (const Json &m : marks) {
                        auto &[sum, weights] = weighed[{QString::number(m.value("LearnerId", QString()).toInt() - 880000), subject, term}];
                        sum += weighting * std::min(m.value("Mark", QString()).toDouble(), score) / score * 100;
                        weights += weighting;
                    }
                }
            }
    ASSERT_GE(withTasks.size(), 100u); // every grade's subjects, each term
    int compared = 0;
    for (const auto &[grade, lids] : ofGrade)
        for (const QString &lid : lids) {
            const Json card = call({{"path", "reportCard_getMarksForLearner"}, {"SID", "502"}, primarySession, {"LID", lid}, {"Datayear", "2026"}}).body["data"];
            ASSERT_EQ(card.value("terms", Json::array()).size(), 4u) << lid.toStdString();
            for (const Json &t : card["terms"]) {
                const int term = t.value("term", 0);
                ASSERT_TRUE(t.value("released", false));
                for (const Json &s : t["subjects"]) {
                    const int subject = s.value("subjectId", 0);
                    SCOPED_TRACE(lid.toStdString() + " term " + std::to_string(term) + " " + s.value("subjectName", std::string()));
                    const bool tasked = withTasks.count({grade, subject, term}) > 0;
                    if (!tasked) {
                        EXPECT_EQ(s.value("hasMarks", false), true); // the term has ended
                        EXPECT_TRUE(s.value("criteria", Json::array()).empty());
                        continue;
                    }
                    const auto it = weighed.find({lid, subject, term});
                    EXPECT_EQ(s.value("hasMarks", false), it != weighed.end());
                    if (it != weighed.end()) {
                        EXPECT_NEAR(s.value("weightedPercent", -1.0), std::round(it->second.first / it->second.second * 10) / 10, 0.051);
                        ++compared;
                    }
                }
            }
        }
    EXPECT_GT(compared, 20);
}

TEST_F(SampleBackendTest, AReportCardHoldsTheTermsOfItsYearThatHaveEnded) {
    const struct {
        QDate day;
        int year, released;
    } cases[] = {{kCheckedDays[0], 2027, 0}, {kCheckedDays[0], 2026, 4}, {kCheckedDays[0], 2025, 4}, {kCheckedDays[0], 2024, 4},
                 {kCheckedDays[1], 2027, 1}, {kCheckedDays[1], 2026, 4}, {kCheckedDays[2], 2027, 2}, {kCheckedDays[3], 2026, 4},
                 {kCheckedDays[3], 2025, 4}, {kCheckedDays[3], 2023, 4}};
    QDate started;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString() + " asked for " + std::to_string(c.year));
        if (c.day != started) {
            startOn(c.day);
            started = c.day;
        }
        const QString year = QString::number(c.year);
        const Json card = call({{"path", "reportCard_getMarksForLearner"}, {"SID", "502"}, primarySession, {"LID", "7003"}, {"Datayear", year}}).body;
        ASSERT_EQ(card.value("success", false), true) << card.dump().substr(0, 300);
        EXPECT_EQ(card["data"]["learner"]["name"], "Zoe");
        const Json terms = card["data"].value("terms", Json::array());
        EXPECT_EQ(terms.size(), c.released ? 4u : 0u);
        int released = 0;
        for (const Json &t : terms) {
            SCOPED_TRACE(t.value("name", Json("")).dump());
            const bool out = t.value("released", false);
            released += out ? 1 : 0;
            EXPECT_EQ(out, t.value("term", 0) <= c.released);
            EXPECT_EQ(t.value("name", Json("")), "Term " + std::to_string(t.value("term", 0)));
            int marked = 0;
            for (const Json &s : t.value("subjects", Json::array())) {
                if (!s.value("hasMarks", false))
                    continue;
                ++marked;
                const double p = s.value("weightedPercent", -1.0);
                EXPECT_TRUE(p >= 0 && p <= 100) << s.dump();
                if (s.contains("symbol")) {
                    EXPECT_EQ(s["symbol"], std::to_string(std::clamp(int(p) / 10 - 1, 1, 7))) << s.dump();
                }
            }
            EXPECT_EQ(marked > 0, out);
        }
        EXPECT_EQ(released, c.released);
        // The PDF of the last term out is made; that of the first term still to come is refused.
        if (c.released > 0) {
            const Json pdf = call({{"path", "reportCard_generateReportPDF"}, {"SID", "502"}, primarySession, {"LID", "7003"},
                                   {"Term", QString::number(c.released)}, {"Datayear", year}}).body;
            EXPECT_EQ(pdf.value("success", false), true) << pdf.dump();
        }
        if (c.released < 4) {
            const Json pdf = call({{"path", "reportCard_generateReportPDF"}, {"SID", "502"}, primarySession, {"LID", "7003"},
                                   {"Term", QString::number(c.released + 1)}, {"Datayear", year}}).body;
            EXPECT_EQ(pdf.value("success", true), false) << pdf.dump();
        }
    }
    // A year before those the chooser offers has no card.
    const Json older = call({{"path", "reportCard_getMarksForLearner"}, {"SID", "502"}, primarySession, {"LID", "7003"},
                             {"Datayear", QString::number(started.year() - 4)}}).body;
    EXPECT_EQ(older.value("success", true), false) << older.dump().substr(0, 300);
    // Nor a term's PDF, which was made for every term of such a year for a learner then at school
    // (a matric learner in Grade 8): the earliest year offered has them, the year before none.
    QString senior;
    for (const Json &l : Json(call({{"path", "getChannelLearners"}, principalSession, {"SID", "501"}}).body["data"]))
        if (senior.isEmpty() && l.value("Graad", QString()) == "12")
            senior = l.value("ID", QString());
    ASSERT_FALSE(senior.isEmpty());
    for (const auto &[back, made] : {std::pair{3, true}, {4, false}}) {
        const Json pdf = call({{"path", "reportCard_generateReportPDF"}, {"SID", "501"}, principalSession, {"LID", senior}, {"Term", "1"},
                               {"Datayear", QString::number(started.year() - back)}}).body;
        EXPECT_EQ(pdf.value("success", !made), made) << back << " " << pdf.dump();
    }
}

// A learner's dashboard record and open tasks of a year before the school's records gave the
// school year's marks: that year has no mark, subject or task of the learner.
TEST_F(SampleBackendTest, ALearnersDashboardRecordHasNoMarksBeforeTheSchoolsRecords) {
    startOn(kCheckedDays[0]);
    const Json academic = call({{"path", "getAcademicStats"}, {"SID", "501"}, principalSession, {"year", "2026"}}).body["data"];
    ASSERT_FALSE(academic.value("incomplete_assessments", Json::array()).empty());
    const QString lid = academic["incomplete_assessments"][0].value("learner_id", QString());
    for (const auto &[year, marked] : {std::pair{"2026", true}, {"2024", true}, {"2023", false}, {"1999", false}}) {
        SCOPED_TRACE(year);
        const Json record =
            call({{"path", "getDashboardLearnerDetails"}, {"SID", "501"}, principalSession, {"learner_id", lid}, {"year", year}}).body["data"];
        const Json marks = record.value("academic_performance", Json::object());
        EXPECT_EQ(marks.value("average_mark", 0.0) > 0, marked) << marks.dump().substr(0, 300);
        EXPECT_EQ(marks.value("subject_breakdown", Json::array()).empty(), !marked);
        EXPECT_EQ(record.value("basic_info", Json::object()).value("learner_id", QString()), lid); // still the learner's record
        if (std::string(year) == "2026" || !marked) { // the school year's tasks still to mark; none before the records
            const Json tasks = call({{"path", "getMissingAssignments"}, {"SID", "501"}, principalSession, {"learner_id", lid}, {"year", year}}).body;
            EXPECT_EQ(tasks.value("data", Json::object()).value("missing_assignments", Json::array()).empty(), !marked) << tasks.dump().substr(0, 300);
        }
    }
}

// A learner's dashboard record and the missing-marks dialog of a year gone by named the grade the
// learner is in now: a year's record names the grade the learner was in that year, one lower for
// each school year back, as that year's marks pages have them.
TEST_F(SampleBackendTest, ALearnersDashboardRecordOfAPastYearNamesThatYearsGrade) {
    for (const QDate &day : {kCheckedDays[0], kCheckedDays[1]}) {
        startOn(day);
        const int schoolYear = day.month() == 1 && day.day() <= 14 ? day.year() - 1 : day.year();
        std::map<QString, int> gradeOf; // learner -> grade now
        for (const Json &l : Json(call({{"path", "getChannelLearners"}, principalSession, {"SID", "501"}}).body["data"]))
            gradeOf[l.value("ID", QString())] = l.value("Graad", QString()).toInt();
        // Learners of 10A and 12A, at the school two years back.
        for (const QString &lid : {QStringLiteral("5100"), QStringLiteral("5150")}) {
            ASSERT_TRUE(gradeOf.count(lid)) << lid.toStdString();
            ASSERT_GE(gradeOf[lid], 10) << lid.toStdString();
            for (int back = 0; back <= 2; ++back) {
                const QString year = QString::number(schoolYear - back);
                SCOPED_TRACE(day.toString(Qt::ISODate).toStdString() + ", " + lid.toStdString() + " in " + year.toStdString());
                const std::string then = std::to_string(gradeOf[lid] - back);
                const Json record =
                    call({{"path", "getDashboardLearnerDetails"}, {"SID", "501"}, principalSession, {"learner_id", lid}, {"year", year}}).body;
                ASSERT_EQ(record.value("success", false), true) << record.dump().substr(0, 300);
                EXPECT_EQ(record["data"]["basic_info"].value("grade", std::string()), then);
                const Json missing =
                    call({{"path", "getMissingAssignments"}, {"SID", "501"}, principalSession, {"learner_id", lid}, {"year", year}}).body;
                ASSERT_EQ(missing.value("success", false), true) << missing.dump().substr(0, 300);
                EXPECT_EQ(missing["data"]["learner"].value("grade", std::string()), then);
            }
        }
    }
}

// The dashboard's incomplete-assessments list and Term Completion's counts were the seed's (three
// learners of the high school owing 3, 2 and 3 tasks, 7 312 of 7 578 marks in), whatever tasks
// and marks the school held. Both are of the tasks its marks pages have set up for each learner's
// grade and the marks those pages read: per term the marks in and those possible, and the
// learners with a task still to mark; over the year each learner's tasks done and to do.
TEST_F(SampleBackendTest, IncompleteAssessmentsAndTermCompletionAreOfTheMarksHeld) {
    startOn(kCheckedDays[0]); // 3 January: the school year 2026 has had all four terms
    for (const QString &sid : {QStringLiteral("501"), QStringLiteral("502")}) {
        SCOPED_TRACE(sid.toStdString());
        // Per term the marks possible and those in; per learner the tasks set for them (a task
        // counts for the learners of the classes its subject is linked to, not its whole grade).
        std::map<int, std::pair<int, int>> possible;
        std::map<std::string, int> tasksOf;
        for (const SetTask &t : tasksSetAt(sid)) {
            const int term = QString::fromStdString(t.task.value("Term", std::string())).remove(QStringLiteral("Term")).toInt();
            const Json marks = call({{"path", "getMarks"}, adminSessionAt(sid), {"SID", sid}, {"criteriaID", QString::number(t.task.value("CriterionId", 0))},
                                     {"LIDs", t.learners.join(QLatin1Char(','))}})
                                   .body["data"];
            possible[term].first += int(t.learners.size());
            possible[term].second += int(marks.size());
            for (const QString &lid : t.learners)
                ++tasksOf[lid.toStdString()];
        }
        ASSERT_FALSE(possible.empty());
        // The term completion of the school year's four terms.
        const Json completion = call({{"path", "getTermCompletionStatus"}, adminSessionAt(sid), {"SID", sid}, {"year", "2026"}}).body["data"];
        ASSERT_EQ(completion.value("terms", Json::array()).size(), 4u);
        int missingOverYear = 0;
        for (const Json &t : completion["terms"]) {
            const int n = t.value("term", QString()).remove(QStringLiteral("Term")).trimmed().toInt();
            SCOPED_TRACE(n);
            EXPECT_EQ(t.value("total_possible_marks", -1), possible[n].first);
            EXPECT_EQ(t.value("completed_marks", -1), possible[n].second);
            const double percent = possible[n].first ? std::round(possible[n].second * 1000.0 / possible[n].first) / 10 : 0.0;
            EXPECT_NEAR(t.value("completion_percentage", -1.0), percent, 1e-9);
            const Json incomplete = t.value("learners_with_incomplete", Json::array());
            EXPECT_EQ(t.value("learners_with_incomplete_count", -1), int(incomplete.size()));
            EXPECT_EQ(incomplete.empty(), possible[n].first == possible[n].second);
            for (const Json &l : incomplete)
                EXPECT_GT(l.value("subjects_missing", 0), 0) << l.dump();
            missingOverYear += possible[n].first - possible[n].second;
        }
        // The year's incomplete list: every task still to mark, of the learners owing one, the most first.
        const Json academic = call({{"path", "getAcademicStats"}, adminSessionAt(sid), {"SID", sid}, {"year", "2026"}}).body["data"];
        const Json rows = academic.value("incomplete_assessments", Json::array());
        EXPECT_EQ(academic.value("incomplete_assessments_count", -1), int(rows.size()));
        int listed = 0, previous = 1 << 30;
        std::set<std::string> ids;
        for (const Json &row : rows) {
            const int missing = row.value("missing_assessments", 0);
            EXPECT_GT(missing, 0) << row.dump();
            EXPECT_LE(missing, previous) << row.dump();
            previous = missing;
            listed += missing;
            EXPECT_TRUE(ids.insert(row.value("learner_id", std::string())).second) << row.dump();
            // A learner's tasks done and to do are all the tasks set for them.
            EXPECT_EQ(row.value("completed_assessments", 0) + missing, tasksOf[row.value("learner_id", std::string())]) << row.dump();
        }
        EXPECT_EQ(listed, missingOverYear);
    }
}

// Term Completion follows the school year: on 3 January the dashboard's year (the new one) showed
// Terms 1 to 3 done and Term 4 at 41%, beside the news of Term 4's report cards. The school year's
// terms that have ended are done (the last with a few marks missing), the term under way is in
// progress and none is listed before it starts; another year has none, and the year asked is the
// one answered. In the break before the coming year (the dashboard's year from 1 January, whose
// Term Completion was empty) its Term 1 is about to begin, not started, every learner's marks still
// to come, each expected by the teacher of its lesson (its teachers' breakdown was empty). The
// academic figures' marks by term are of the same terms.
TEST_F(SampleBackendTest, TermCompletionFollowsTheSchoolYear) {
    using Statuses = std::vector<std::string>;
    // A term ended is "completed" when every task has its mark, else "almost_complete".
    const Statuses wholeYear{"ended", "ended", "ended", "ended"};
    const struct {
        QDate day;
        const char *year; // as asked ("": none)
        Statuses statuses;
        size_t markedTerms; // the terms of the marks by term
    } cases[] = {
        {kCheckedDays[0], "2027", {"not_started"}, 0},
        {kCheckedDays[0], "2026", wholeYear, 4},
        {kCheckedDays[0], "", wholeYear, 4},
        {kCheckedDays[1], "2027", {"ended", "in_progress"}, 2},
        {kCheckedDays[1], "2026", wholeYear, 4},
        {kCheckedDays[2], "2027", {"ended", "ended", "in_progress"}, 3},
        {kCheckedDays[3], "2026", wholeYear, 4},
        {kCheckedDays[3], "2027", {"not_started"}, 0},
    };
    QDate started;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString() + " asked for '" + c.year + "'");
        if (c.day != started) {
            startOn(c.day);
            started = c.day;
        }
        for (const QString &sid : {QStringLiteral("501"), QStringLiteral("502")}) {
            QList<QPair<QString, QString>> fields{{"path", "getTermCompletionStatus"}, {"SID", sid}, adminSessionAt(sid)};
            if (*c.year)
                fields << qMakePair(QStringLiteral("year"), QString::fromLatin1(c.year));
            const Json data = call(fields).body["data"];
            EXPECT_EQ(data.value("year", Json()), *c.year ? c.year : "2026") << sid.toStdString();
            Statuses got;
            const Json terms = data.value("terms", Json::array());
            for (size_t i = 0; i < terms.size(); ++i) {
                const std::string status = terms[i].value("status", "");
                const bool allMarked = terms[i].value("completed_marks", -1) == terms[i].value("total_possible_marks", -2);
                if (status == "completed" || status == "almost_complete") {
                    EXPECT_EQ(status, allMarked ? "completed" : "almost_complete") << terms[i].dump().substr(0, 300);
                }
                got.push_back(status == "completed" || status == "almost_complete" ? "ended" : status);
                EXPECT_EQ(terms[i].value("term", Json("")), "Term " + std::to_string(i + 1));
            }
            EXPECT_EQ(got, c.statuses) << sid.toStdString();
            if (got == Statuses{"not_started"}) {
                // Every task set up for it is still to be marked, of every learner it is set for.
                const Json &t = terms[0];
                EXPECT_EQ(t.value("completion_percentage", Json()), 0);
                EXPECT_EQ(t.value("completed_marks", Json()), 0);
                EXPECT_GT(t.value("total_possible_marks", 0), 0);
                EXPECT_EQ(t.value("learners_with_incomplete_count", Json()), t.value("learners_with_incomplete", Json::array()).size());
                EXPECT_FALSE(t.value("learners_with_incomplete", Json::array()).empty());
                for (const Json &l : t.value("learners_with_incomplete", Json::array())) {
                    EXPECT_EQ(l.value("subjects_completed", -1), 0) << l.dump();
                    EXPECT_GT(l.value("subjects_missing", 0), 0) << l.dump();
                }
                // Its teachers are those of the lessons its tasks are of, none with a mark entered,
                // together expecting every mark of the term.
                const Json teachers = t.value("teacher_breakdown", Json::array());
                EXPECT_FALSE(teachers.empty()) << sid.toStdString();
                int expected = 0;
                for (const Json &teacher : teachers) {
                    EXPECT_EQ(teacher.value("total_marks_entered", -1), 0) << teacher.dump();
                    EXPECT_GT(teacher.value("total_marks_expected", 0), 0) << teacher.dump();
                    EXPECT_FALSE(teacher.value("subjects", Json::array()).empty()) << teacher.dump();
                    expected += teacher.value("total_marks_expected", 0);
                }
                EXPECT_EQ(expected, t.value("total_possible_marks", -1)) << sid.toStdString();
            }
            // The marks by term are of the same terms in the school year, of all four in a year gone by.
            fields[0].second = QStringLiteral("getAcademicStats");
            const Json marks = call(fields).body["data"].value("marks_by_term", Json::array());
            ASSERT_EQ(marks.size(), c.markedTerms) << sid.toStdString() << " " << marks.dump();
            for (size_t i = 0; i < marks.size(); ++i)
                EXPECT_EQ(marks[i].value("term", Json("")), "Term " + std::to_string(i + 1));
        }
    }
}

// The dashboard's Average Mark was the seed's 64.8 % whatever marks the school held: it is the
// average of the marks the marks pages hold (each learner's subject and term, its tasks weighted)
// for the school year, and it follows a mark saved. (A year none of whose terms has begun has none.)
TEST_F(SampleBackendTest, TheDashboardsAverageMarkIsThatOfTheSchoolsMarks) {
    startOn(kCheckedDays[0]); // 3 January: the dashboard's year is the coming one
    const std::vector<SetTask> tasks = tasksSetAt(QStringLiteral("501"));
    ASSERT_FALSE(tasks.empty());
    const Json learners = call({{"path", "getChildrenDetails"}, principalSession, {"SID", "501"}, {"KlasID", "404"}, {"pageSize", "1000"},
                                {"pageIndex", "0"}}).body["data"];
    QStringList lids;
    for (const Json &l : learners)
        lids << l.value("ID", QString());
    ASSERT_GE(lids.size(), 20);
    // The average of the marks the marks pages read, each learner counted once, to one decimal.
    const auto fromMarksPages = [&] {
        std::map<std::string, std::pair<double, double>> of; // learner, subject and term -> weighted marks, weights
        for (const SetTask &t : tasks) {
            const Json &c = t.task;
            const Json marks = call({{"path", "getMarks"}, principalSession, {"SID", "501"}, {"criteriaID", QString::number(c.value("CriterionId", 0))},
                                     {"LIDs", t.learners.join(QLatin1Char(','))}}).body["data"];
            for (const Json &m : marks) {
                bool number = false;
                const double mark = m.value("Mark", QString()).toDouble(&number);
                if (!number || mark < 0)
                    continue;
                const double score = c.value("CriterionScore", 100.0), weight = std::max(1.0, c.value("Weighting", 1.0));
                auto &[weighted, weights] = of[m.value("LearnerId", std::string()) + " " + dumpJson(c["SubjectId"]).toStdString() + " " +
                                               c.value("Term", std::string())];
                weighted += weight * std::min(mark, score) / score * 100;
                weights += weight;
            }
        }
        // Each learner's average of their subjects and terms, then the mean of the learners'.
        std::map<std::string, std::pair<double, int>> learnerOf;
        for (const auto &[key, marks] : of) {
            auto &[sum, groups] = learnerOf[key.substr(0, key.find(' '))];
            sum += marks.first / marks.second;
            ++groups;
        }
        double sum = 0;
        for (const auto &[learner, marks] : learnerOf)
            sum += marks.first / marks.second;
        return learnerOf.empty() ? 0.0 : std::round(sum / double(learnerOf.size()) * 10) / 10;
    };
    const auto shown = [&](const char *action, const char *year) {
        QList<QPair<QString, QString>> fields{{"path", action}, {"SID", "501"}, principalSession};
        if (*year)
            fields << qMakePair(QStringLiteral("year"), QString::fromLatin1(year));
        return call(fields).body["data"].value("average_mark", -1.0);
    };
    const double before = fromMarksPages();
    ASSERT_GT(before, 0.0);
    for (const auto &[action, year] : {std::pair{"getStudentStats", ""}, {"getAcademicStats", ""}, {"getAcademicStats", "2026"}}) {
        SCOPED_TRACE(std::string(action) + " " + year);
        EXPECT_NEAR(shown(action, year), before, 0.051);
    }
    // Full marks saved on every task of every learner of 10A raise it as the marks pages read it.
    Json full;
    for (const SetTask &t : tasks)
        for (const QString &lid : lids)
            if (t.learners.contains(lid))
                full["Term1"][std::to_string(t.task.value("CriterionId", 0))][lid.toStdString()] = std::to_string(t.task.value("CriterionScore", 100));
    ASSERT_EQ(call({{"path", "addMarks"}, principalSession, {"SID", "501"}, {"dataString", dumpJsonText(full)}, {"TeacherId", "2004"}}).body["success"],
              true);
    const double after = fromMarksPages();
    EXPECT_GT(after, before + 1);
    EXPECT_NEAR(shown("getStudentStats", ""), after, 0.051);
    EXPECT_NEAR(shown("getAcademicStats", "2026"), after, 0.051);
}

// On 3 January the dashboard (its year 2027 from 1 January) showed the last year's learners
// failing, grade averages and top ten while the marks pages held no mark of 2027: a year or term
// not begun has no marks figures (the section's empty state), one ended or under way has them.
TEST_F(SampleBackendTest, TheDashboardHasNoMarksFiguresForATermNotBegun) {
    const struct {
        QDate day;
        const char *year, *term;
        bool marked;
    } cases[] = {
        {kCheckedDays[0], "2027", "", false},      {kCheckedDays[0], "2027", "Term 1", false}, {kCheckedDays[0], "2026", "", true},
        {kCheckedDays[0], "2026", "Term 4", true}, {kCheckedDays[1], "2027", "", true},        {kCheckedDays[1], "2027", "Term 2", true},
        {kCheckedDays[1], "2027", "Term 3", false}, {kCheckedDays[1], "2028", "", false},
        // A year gone by has its figures (the primary school's tasks are of Grades 6 and 7, whose
        // learners of 2024 have left it); one before the school's records (gave the seed's) has none.
        {kCheckedDays[0], "2025", "", true},       {kCheckedDays[0], "2023", "", false},       {kCheckedDays[1], "2019", "Term 2", false},
    };
    QDate started;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString() + " asked for " + c.year + " " + c.term);
        if (c.day != started) {
            startOn(c.day);
            started = c.day;
        }
        for (const char *sid : {"501", "502"}) {
            QList<QPair<QString, QString>> fields{{"path", "getAcademicStats"}, {"SID", sid}, adminSessionAt(sid), {"year", c.year}};
            if (*c.term)
                fields << qMakePair(QStringLiteral("term"), QString::fromLatin1(c.term));
            const Json data = call(fields).body["data"];
            ASSERT_TRUE(data.is_object()) << sid;
            if (c.marked) {
                EXPECT_GT(data.value("average_mark", 0.0), 0.0) << sid;
                EXPECT_FALSE(data.value("marks_by_grade", Json::array()).empty()) << sid;
                EXPECT_FALSE(data.value("top_performing_learners", Json::array()).empty()) << sid;
                continue;
            }
            for (const auto &[key, value] : data.items()) {
                if (value.is_array()) {
                    EXPECT_TRUE(value.empty()) << sid << " " << key << " " << value.dump().substr(0, 200);
                } else if (value.is_number()) {
                    EXPECT_EQ(value.get<double>(), 0.0) << sid << " " << key;
                }
            }
        }
    }
}

// The Key Metrics' Average Mark (69.4 %) was above every weighting of the rows by grade (about
// 65.3 %, the seed's): the average and each grade's row are of the same marks, each learner's
// average counted once, so the average is the learner-weighted mean of the rows, and a mark saved
// moves both.
TEST_F(SampleBackendTest, TheAverageMarkIsTheLearnerWeightedMeanOfTheGradeRows) {
    const auto agree = [&](const char *sid) {
        SCOPED_TRACE(sid);
        const Json students = call({{"path", "getStudentStats"}, {"SID", sid}, adminSessionAt(sid)}).body["data"];
        const Json academic = call({{"path", "getAcademicStats"}, {"SID", sid}, adminSessionAt(sid)}).body["data"];
        const Json rows = academic.value("marks_by_grade", Json::array());
        double weighted = 0, learners = 0;
        for (const Json &row : rows) {
            const int count = students["by_grade"].value(row.value("grade", std::string()), 0);
            EXPECT_GT(count, 0) << row.dump();
            weighted += count * row.value("average_mark", 0.0);
            learners += count;
        }
        EXPECT_FALSE(rows.empty());
        EXPECT_GT(learners, 0);
        EXPECT_NEAR(academic.value("average_mark", -1.0), learners > 0 ? weighted / learners : 0, 0.1);
        EXPECT_EQ(students.value("average_mark", -1.0), academic.value("average_mark", -2.0));
        return academic;
    };
    for (const QDate &day : {kCheckedDays[0], kASchoolDay}) {
        SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
        startOn(day);
        agree("501");
        agree("502");
    }
    // Full marks saved on every Term 1 task of every learner of 10A.
    const auto gradeTen = [](const Json &academic) {
        for (const Json &row : academic.value("marks_by_grade", Json::array()))
            if (row.value("grade", std::string()) == "10")
                return row.value("average_mark", 0.0);
        return -1.0;
    };
    const Json before = agree("501");
    const Json learners = call({{"path", "getChildrenDetails"}, principalSession, {"SID", "501"}, {"KlasID", "404"}, {"pageSize", "1000"},
                                {"pageIndex", "0"}}).body["data"];
    QStringList tenA;
    for (const Json &l : learners)
        tenA << l.value("ID", QString());
    Json full;
    for (const SetTask &t : tasksSetAt(QStringLiteral("501")))
        for (const QString &lid : tenA)
            if (t.task.value("Term", std::string()) == "Term1" && t.learners.contains(lid))
                full["Term1"][std::to_string(t.task.value("CriterionId", 0))][lid.toStdString()] = std::to_string(t.task.value("CriterionScore", 100));
    ASSERT_FALSE(full.is_null());
    ASSERT_EQ(call({{"path", "addMarks"}, principalSession, {"SID", "501"}, {"dataString", dumpJsonText(full)}, {"TeacherId", "2004"}}).body["success"],
              true);
    const Json after = agree("501");
    EXPECT_GT(gradeTen(after), gradeTen(before) + 1);
    EXPECT_GT(after.value("average_mark", 0.0), before.value("average_mark", 0.0) + 1);
}

// The principal dashboard's mark bands, top ten, subjects and distribution of the school year were
// the seed's (a learner failing at 42.5 % in a grade without a mark held, 63 learners in the
// distribution of a school with marks for 30), and a term asked gave the year's
// figures. For the year and for each term they are those of the marks the marks pages hold: each
// learner's average the mean of their subjects' weighted marks in the term (in every term of the
// year), each learner counted once. A mark saved moves its term and the year, not another term.
TEST_F(SampleBackendTest, TheDashboardsMarksFiguresAreThoseOfTheMarksPages) {
    startOn(kCheckedDays[0]); // 3 January: the school year 2026 has had its four terms
    // To one decimal as the dashboard rounds, whatever order the marks were added in.
    const auto round1 = [](double v) { return std::round(std::round(v * 1e6) / 1e5) / 10; };
    struct Marks {
        std::map<std::string, std::pair<double, double>> of; // subject name and term -> weighted marks, weights
        int tasks = 0;
    };
    std::map<QString, std::vector<SetTask>> setAt; // school -> its tasks (the test changes only marks)
    const auto tasksOf = [&](const QString &sid) -> const std::vector<SetTask> & {
        if (!setAt.count(sid))
            setAt[sid] = tasksSetAt(sid);
        return setAt[sid];
    };
    // Each learner's marks as the marks pages read them, task by task.
    const auto marksOf = [&](const QString &sid) {
        std::map<std::string, Marks> learners;
        // The key the marks pages file a learner's marks under: the SA-SAMS number, else the
        // admission number, else the ID.
        std::map<std::string, std::string> idOf;
        const Json school = call({{"path", "getChannelLearners"}, {"SID", sid}, principalSession}).body["data"];
        for (const Json &l : school) {
            const std::string id = l.value("ID", std::string());
            std::string key = l.value("SamsNr", std::string());
            if (key.empty() || key == "0")
                key = l.value("Toelatingsnommer", std::string());
            idOf[key.empty() ? id : key] = id;
        }
        for (const SetTask &t : tasksOf(sid)) {
            const Json &c = t.task;
            const Json marks = call({{"path", "getMarks"}, principalSession, {"SID", sid}, {"criteriaID", QString::number(c.value("CriterionId", 0))},
                                     {"LIDs", t.learners.join(QLatin1Char(','))}}).body["data"];
            for (const Json &given : marks) {
                bool number = false;
                const double mark = given.value("Mark", QString()).toDouble(&number);
                if (!number || mark < 0)
                    continue;
                const double score = c.value("CriterionScore", 100.0), weight = std::max(1.0, c.value("Weighting", 1.0));
                const auto learner = idOf.find(given.value("LearnerId", std::string()));
                if (learner == idOf.end()) {
                    ADD_FAILURE() << "no learner's key: " << given.dump();
                    continue;
                }
                Marks &m = learners[learner->second];
                auto &[weighted, weights] = m.of[t.subject + "|" + c.value("Term", std::string())];
                weighted += weight * std::min(mark, score) / score * 100;
                weights += weight;
                ++m.tasks;
            }
        }
        return learners;
    };
    // What the dashboard should show of them for a term ("Term1") or the year (""): averages to one decimal.
    struct Expected {
        std::map<std::string, double> learner; // id -> average
        std::map<std::string, double> subject; // name -> average
        double average = 0;
    };
    const auto expected = [&](const std::map<std::string, Marks> &learners, const std::string &term) {
        Expected e;
        std::map<std::string, std::pair<double, int>> subjects;
        double sum = 0;
        for (const auto &[id, m] : learners) {
            double total = 0;
            int groups = 0;
            std::map<std::string, std::pair<double, int>> own; // subject -> its terms' marks
            for (const auto &[key, marks] : m.of) {
                const std::string subject = key.substr(0, key.find('|'));
                if (!term.empty() && key.substr(key.find('|') + 1) != term)
                    continue;
                total += marks.first / marks.second;
                ++groups;
                own[subject].first += marks.first / marks.second;
                ++own[subject].second;
            }
            if (groups == 0)
                continue;
            e.learner[id] = round1(total / groups);
            sum += total / groups;
            for (const auto &[subject, marks] : own) {
                subjects[subject].first += marks.first / marks.second;
                ++subjects[subject].second;
            }
        }
        for (const auto &[subject, marks] : subjects)
            e.subject[subject] = round1(marks.first / marks.second);
        e.average = e.learner.empty() ? 0 : round1(sum / double(e.learner.size()));
        return e;
    };
    const auto figures = [&](const QString &sid, const char *term) {
        QList<QPair<QString, QString>> fields{{"path", "getAcademicStats"}, {"SID", sid}, adminSessionAt(sid), {"year", "2026"}};
        if (*term)
            fields << qMakePair(QStringLiteral("term"), QString::fromLatin1(term));
        return call(fields).body["data"];
    };
    const auto agree = [&](const Json &shown, const Expected &e) {
        ASSERT_FALSE(e.learner.empty());
        EXPECT_NEAR(shown["average_mark"].get<double>(), e.average, 0.051);
        // The distribution counts every learner with marks once, in the range of their average.
        int counted = 0;
        static const std::pair<const char *, std::pair<double, double>> ranges[] = {
            {"80-100", {80, 1000}}, {"70-79", {70, 80}}, {"60-69", {60, 70}}, {"50-59", {50, 60}}, {"< 50%", {0, 50}}};
        ASSERT_EQ(shown["marks_distribution"].size(), std::size(ranges));
        for (size_t r = 0; r < std::size(ranges); ++r) {
            const auto &[name, range] = ranges[r];
            const auto in = std::count_if(e.learner.begin(), e.learner.end(),
                                          [&](const auto &l) { return l.second >= range.first && l.second < range.second; });
            EXPECT_EQ(shown["marks_distribution"][r]["range"], name);
            EXPECT_EQ(shown["marks_distribution"][r]["count"], in) << name;
            counted += shown["marks_distribution"][r]["count"].get<int>();
        }
        EXPECT_EQ(counted, int(e.learner.size()));
        // The top ten: the ten highest averages, best first, each the learner's own.
        std::vector<double> best;
        for (const auto &[id, average] : e.learner)
            best.push_back(average);
        std::sort(best.rbegin(), best.rend());
        best.resize(std::min<size_t>(best.size(), 10));
        std::vector<double> top;
        for (const Json &row : shown["top_performing_learners"]) {
            top.push_back(row["average_mark"].get<double>());
            EXPECT_EQ(row["average_mark"].get<double>(), e.learner.at(row["learner_id"].get<std::string>())) << row.dump();
        }
        EXPECT_EQ(top, best);
        // Each band lists the learners whose average falls in it.
        const std::pair<const char *, std::pair<double, double>> bands[] = {{"failing_learners", {0, 50}},
                                                                            {"at_risk_learners", {50, 60}},
                                                                            {"might_get_a_learners", {70, 80}},
                                                                            {"getting_a_plus_learners", {80, 1000}}};
        for (const auto &[band, range] : bands) {
            std::set<std::string> want, got;
            for (const auto &[id, average] : e.learner)
                if (average >= range.first && average < range.second)
                    want.insert(id);
            for (const Json &row : shown[band])
                got.insert(row["learner_id"].get<std::string>());
            EXPECT_EQ(got, want) << band;
        }
        std::map<std::string, double> subjects;
        for (const Json &row : shown["subject_performance"])
            subjects[row["subject_name"].get<std::string>()] = row["average_mark"].get<double>();
        ASSERT_EQ(subjects.size(), e.subject.size());
        for (const auto &[name, average] : e.subject)
            EXPECT_NEAR(subjects[name], average, 0.051) << name;
    };
    for (const QString &sid : {QStringLiteral("501"), QStringLiteral("502")}) {
        SCOPED_TRACE(sid.toStdString());
        const auto learners = marksOf(sid);
        const Json year = figures(sid, "");
        {
            SCOPED_TRACE("the year");
            agree(year, expected(learners, ""));
        }
        // The terms compared are those with marks, each of its own.
        const Json terms = year["marks_by_term"];
        ASSERT_EQ(terms.size(), 4u);
        for (int n = 1; n <= 4; ++n) {
            SCOPED_TRACE(n);
            const Json term = figures(sid, ("Term " + std::to_string(n)).c_str());
            const Expected e = expected(learners, "Term" + std::to_string(n));
            agree(term, e);
            EXPECT_NEAR(terms[n - 1]["average_mark"].get<double>(), e.average, 0.051);
            EXPECT_EQ(terms[n - 1]["total_learners"], e.learner.size());
            EXPECT_NE(term, year);
        }
    }
    // Full marks saved on every Term 1 task of the learner lowest in Term 1 put them at the head of
    // Term 1's top ten and raise the year's Term 1, and leave Term 2 as it was.
    const Json term1 = figures("501", "Term 1"), year = figures("501", "");
    Json term2 = figures("501", "Term 2");
    std::string lowest;
    double low = 101;
    for (const auto &[id, average] : expected(marksOf("501"), "Term1").learner)
        if (average < low) {
            low = average;
            lowest = id;
        }
    Json full;
    for (const SetTask &t : tasksOf(QStringLiteral("501")))
        if (t.task.value("Term", std::string()) == "Term1" && t.learners.contains(QString::fromStdString(lowest)))
            full["Term1"][std::to_string(t.task.value("CriterionId", 0))][lowest] = std::to_string(t.task.value("CriterionScore", 100));
    ASSERT_EQ(call({{"path", "addMarks"}, principalSession, {"SID", "501"}, {"dataString", dumpJsonText(full)}, {"TeacherId", "2004"}}).body["success"],
              true);
    const Json after = figures("501", "Term 1");
    ASSERT_FALSE(after["top_performing_learners"].empty());
    EXPECT_EQ(after["top_performing_learners"][0]["learner_id"], lowest);
    EXPECT_EQ(after["top_performing_learners"][0]["average_mark"], 100.0);
    EXPECT_GT(after["average_mark"].get<double>(), term1["average_mark"].get<double>());
    // The year's Term 1 rises with it (its average, of every learner's terms, by less than shows).
    const Json yearAfter = figures("501", "");
    EXPECT_GT(yearAfter["marks_by_term"][0]["average_mark"].get<double>(), year["marks_by_term"][0]["average_mark"].get<double>());
    EXPECT_GE(yearAfter["average_mark"].get<double>(), year["average_mark"].get<double>());
    // Term 2's own figures stay; the terms compared show Term 1's new average.
    Json term2After = figures("501", "Term 2");
    EXPECT_GT(term2After["marks_by_term"][0]["average_mark"].get<double>(), term2["marks_by_term"][0]["average_mark"].get<double>());
    term2After.erase("marks_by_term");
    term2.erase("marks_by_term");
    EXPECT_EQ(term2After, term2);
}

// The marks pages hold no made-up mark of a term still to come, only those saved for it in the run:
// on 5 May the third term's trigonometry test has none yet (on 3 January, of the year just ended,
// it has them), while the second term's assignment has them.
TEST_F(SampleBackendTest, ATaskOfATermToComeHasOnlyTheMarksSavedForIt) {
    const QString lids = QStringLiteral("5085,5086,5087,5088");
    const auto marks = [&](const char *criterion) {
        return call({{"path", "getMarks"}, principalSession, {"SID", "501"}, {"criteriaID", criterion}, {"LIDs", lids}}).body["data"].size();
    };
    const struct {
        QDate day;
        const char *criterion;
        bool madeUp;
    } cases[] = {{kASchoolDay, "113", false}, {kASchoolDay, "111", true}, {kCheckedDays[0], "113", true}, {kCheckedDays[0], "111", true}};
    QDate started;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString() + " task " + c.criterion);
        if (c.day != started) {
            startOn(c.day);
            started = c.day;
        }
        EXPECT_EQ(marks(c.criterion) > 0, c.madeUp);
    }
    startOn(kASchoolDay);
    ASSERT_EQ(call({{"path", "addMarks"}, principalSession, {"SID", "501"}, {"dataString", R"({"Term3":{"113":{"5085":"48"}}})"}, {"TeacherId", "2001"}})
                  .body["success"],
              true);
    const Json saved = call({{"path", "getMarks"}, principalSession, {"SID", "501"}, {"criteriaID", "113"}, {"LIDs", lids}}).body["data"];
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["Mark"], "48");
}

// A term that has not begun has no marks yet: on 3 January Marks Analytics of 2027 · Term 1 showed
// the high school's Grade 8 at a 61 % average and the marks overview Maths 11A's marks complete, a
// fortnight before the schools opened. A term ended or under way has its marks; one still to come
// has no analytics yet (the page says it has no marks data) and its classes no marks. A year before
// the school's records (those of the report card's chooser) has none either: 2019 read as this year.
TEST_F(SampleBackendTest, ATermNotBegunHasNoMarksYet) {
    const struct {
        QDate day;
        const char *year, *term;
        bool marked;
    } cases[] = {
        {kCheckedDays[0], "2027", "Term1", false}, {kCheckedDays[0], "2026", "Term4", true}, {kCheckedDays[0], "2026", "Term1", true},
        {kCheckedDays[1], "2027", "Term2", true},  {kCheckedDays[1], "2027", "Term3", false}, {kCheckedDays[3], "2026", "Term4", true},
        {kCheckedDays[3], "2027", "Term1", false}, {kCheckedDays[0], "2023", "Term4", false}, {kCheckedDays[0], "2024", "Term4", true},
        {kCheckedDays[1], "2019", "Term2", false},
    };
    QDate started;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString() + " asked for " + c.year + " " + c.term);
        if (c.day != started) {
            startOn(c.day);
            started = c.day;
        }
        for (const QString &sid : {QStringLiteral("501"), QStringLiteral("502")}) {
            const Json classes = call({{"path", "getClassMarksStatus"}, {"SID", sid}, adminSessionAt(sid), {"DataYear", c.year}, {"Term", c.term}})
                                     .body["data"]["classes"];
            ASSERT_FALSE(classes.empty()) << sid.toStdString();
            int entered = 0;
            QStringList grades;
            for (const Json &k : classes) {
                entered += k.value("totalMarksEntered", 0) + k.value("learnersWithMarks", 0) + k.value("marksCompletion", 0);
                if (!grades.contains(k["grade"].get<QString>()))
                    grades << k["grade"].get<QString>();
            }
            EXPECT_EQ(entered > 0, c.marked) << sid.toStdString() << " " << classes.dump().substr(0, 300);
            // A year gone by is of the learners then in each grade (a grade lower each year back):
            // a grade whose learners of then have all left the school has nobody to analyse.
            const int schoolYear = c.day.month() == 1 && c.day.day() <= 14 ? c.day.year() - 1 : c.day.year();
            const int back = std::max(0, schoolYear - QString::fromLatin1(c.year).toInt());
            int lowest = 1 << 30;
            std::set<int> then;
            const Json school = call({{"path", "getChannelLearners"}, adminSessionAt(sid), {"SID", sid}}).body["data"];
            for (const Json &l : school)
                lowest = std::min(lowest, l.value("Graad", QString()).toInt());
            for (const Json &l : school)
                if (l.value("Graad", QString()).toInt() - back >= lowest)
                    then.insert(l.value("Graad", QString()).toInt() - back);
            for (const QString &grade : grades) {
                const bool marked = c.marked && then.count(grade.toInt());
                const Json data = call({{"path", "getMarksOverview"}, {"SID", sid}, adminSessionAt(sid), {"Grade", grade}, {"Term", c.term},
                                        {"DataYear", c.year}, {"IncludeAnalytics", "1"}}).body["data"];
                EXPECT_EQ(data["learners"].empty(), !marked) << sid.toStdString() << " grade " << grade.toStdString();
                int marks = 0;
                for (const Json &l : data["learners"])
                    for (const auto &[id, subject] : l["subjects"].items())
                        marks += subject.value("hasMarks", false) ? 1 : 0;
                EXPECT_EQ(marks > 0, marked) << sid.toStdString() << " grade " << grade.toStdString();
            }
        }
    }
}

// The marks figures read before a class write were kept after it: a register class renamed left
// its learners the subjects of the class they had been in, in Term Completion, the academic
// figures and the grade's analytics, until a mark was saved. After a class write each reads as the
// school answers it when it has had that write alone.
TEST_F(SampleBackendTest, TheMarksFiguresFollowAClassWrite) {
    struct Case {
        const char *what;
        QString sid, klas, renamed, grade;
    } cases[] = {{"the primary school's 4A", "502", "601", "4Z", "4"}, {"the high school's 9A", "501", "403", "9Z", "9"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto admin = adminSessionAt(c.sid);
        const QList<QList<QPair<QString, QString>>> reads = {
            {{"path", "getTermCompletionStatus"}, admin, {"SID", c.sid}},
            {{"path", "getAcademicStats"}, admin, {"SID", c.sid}},
            {{"path", "getMarksOverview"}, admin, {"SID", c.sid}, {"Grade", c.grade}, {"Term", "Term1"}}};
        const auto readAll = [&] {
            std::vector<std::string> out;
            for (const auto &r : reads)
                out.push_back(call(r).body.value("data", Json()).dump());
            return out;
        };
        const auto rename = [&] {
            return call({{"path", "updateClasses"}, admin, {"SID", c.sid}, {"ID", c.klas}, {"Vak", c.renamed}, {"TID", "0"}, {"TypeID", "0"}})
                .body.value("success", Json());
        };
        startOn(kASchoolDay);
        const std::vector<std::string> before = readAll();
        ASSERT_EQ(rename(), true);
        const std::vector<std::string> after = readAll();
        startOn(kASchoolDay);
        ASSERT_EQ(rename(), true);
        const std::vector<std::string> fresh = readAll();
        for (qsizetype i = 0; i < reads.size(); ++i) {
            SCOPED_TRACE(reads[i][0].second.toStdString());
            EXPECT_NE(after[size_t(i)], before[size_t(i)]); // the class's learners have no register class of that name now
            EXPECT_EQ(after[size_t(i)], fresh[size_t(i)]);
        }
    }
}

// The seeded events fall on school days: on 3 January, a Sunday in the year-end break, the
// events page listed Netball Practice and the Inter-house Athletics that day and the Grade 7
// Farewell on 14 January, in the holidays. On every day checked each dated event begins and ends
// on a school day, and on a day the schools are closed none begins before they open again; on a
// school day the athletics are that day. A farewell, held at the year's end, is of the last term.
TEST_F(SampleBackendTest, SeededEventsFallOnSchoolDays) {
    for (const QDate &day : kCheckedDays) {
        SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
        startOn(day);
        int dated = 0;
        for (const QString &sid : {QStringLiteral("501"), QStringLiteral("502")}) {
            const Json events = call({{"path", "getActivities"}, adminSessionAt(sid), {"SID", sid}}).body["data"];
            for (const Json &e : events) {
                const QString name = e["name"].get<QString>();
                const QDate start = QDate::fromString(e["date_start"].get<QString>().left(10), Qt::ISODate);
                const QDate end = QDate::fromString(e["date_end"].get<QString>().left(10), Qt::ISODate);
                if (!start.isValid())
                    continue; // the event stored without a date
                ++dated;
                EXPECT_TRUE(schoolsOpenOn(start)) << name.toStdString() << " begins " << start.toString(Qt::ISODate).toStdString();
                EXPECT_TRUE(schoolsOpenOn(end)) << name.toStdString() << " ends " << end.toString(Qt::ISODate).toStdString();
                EXPECT_LE(start, end) << name.toStdString();
                if (name.endsWith(QLatin1String(" Farewell"))) {
                    // of the year's end: held in the term's last weeks, even in the holidays after them
                    EXPECT_TRUE(start.month() >= 10 && start.month() <= 12) << name.toStdString() << " begins " << start.toString(Qt::ISODate).toStdString();
                } else if (!schoolsOpenOn(day)) {
                    EXPECT_GT(start, day) << name.toStdString();
                } else if (name == QLatin1String("Inter-house Athletics")) {
                    EXPECT_EQ(start, day);
                }
            }
        }
        EXPECT_GE(dated, 5);
    }
}

// A learner's report card and the marks analytics give the same figures: Zoe Steyn's Term 1 of
// last year was 77.5 % in English Home Language on her card and 88 % in the analytics, and her
// card named Mathematics and Life Skills by subjects the school has not (22 and 24), so marks
// saved for them never reached it. Each subject of the cards that are the learners' own is the
// school's subject of that name, and each of its terms is the analytics' of the learner.
TEST_F(SampleBackendTest, ALearnersReportCardAgreesWithTheMarksAnalytics) {
    startOn(kCheckedDays[0]);
    std::map<QString, QString> subjectIds; // the primary school's subjects, by name
    const Json subjects = staffCall({{"path", "getSubjectsFromKlas"}, {"SID", "502"}, {"KlasID", "601"}}).body["data"];
    for (const Json &sub : subjects)
        subjectIds[sub["Name"].get<QString>()] = sub["Subject_ID"].dump().c_str();
    ASSERT_EQ(subjectIds.size(), 8u);
    for (const char *lid : {"7003", "7030"}) {
        const Json learner = call({{"path", "getLearnerDetails"}, primarySession, {"SID", "502"}, {"LID", lid}}).body["data"];
        const QString name = learner["Name"].get<QString>(), grade = learner["Graad"].get<QString>();
        const Json card = call({{"path", "reportCard_getMarksForLearner"}, {"SID", "502"}, primarySession, {"LID", lid}, {"Datayear", "2026"}}).body["data"];
        int compared = 0;
        for (const Json &t : card["terms"]) {
            const QString term = QStringLiteral("Term") + QString::number(t["term"].get<int>());
            SCOPED_TRACE(std::string(lid) + " " + term.toStdString());
            const Json data = call({{"path", "getMarksOverview"}, {"SID", "502"}, primarySession, {"Grade", grade}, {"Term", term},
                                    {"DataYear", "2026"}, {"IncludeAnalytics", "1"}}).body["data"];
            Json analysed;
            for (const Json &l : data["learners"])
                if (l["name"].get<QString>() == name && l["surname"] == learner["Surname"])
                    analysed = l["subjects"];
            ASSERT_TRUE(analysed.is_object());
            for (const Json &sub : t["subjects"]) {
                const QString subject = sub["subjectName"].get<QString>().section(QStringLiteral(" (Gr"), 0, 0);
                const QString id = QString::fromStdString(sub["subjectId"].dump());
                EXPECT_EQ(id, subjectIds[subject]) << subject.toStdString();
                const Json figure = analysed.value(id.toStdString(), Json());
                ASSERT_TRUE(figure.is_object()) << subject.toStdString() << " is not analysed";
                const bool marked = sub.value("hasMarks", false) && sub.contains("weightedPercent");
                EXPECT_EQ(figure.value("hasMarks", false), marked) << subject.toStdString();
                if (marked) {
                    EXPECT_EQ(figure.value("weightedPercent", -1.0), sub["weightedPercent"].get<double>()) << subject.toStdString();
                }
                ++compared;
            }
        }
        EXPECT_GE(compared, 8) << lid;
    }
}

// The primary school's events are its own: a parents' evening, a sports day and a choir concert
// beside its farewell, camp and practice, run by its staff, on school days from today (after it
// when the schools are closed), in the order they were planned.
TEST_F(SampleBackendTest, ThePrimarySchoolHasEventsOfItsOwn) {
    const QStringList staff{"Thandi Mokoena", "Elize Fourie", "Bongani Ndlovu", "Kagiso Molefe"};
    const QStringList planned{"Parents' Evening", "Sports Day", "Junior Choir Concert"};
    for (const QDate &day : kYearDays) {
        SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
        startOn(day);
        QStringList seen;
        const Json events = call({{"path", "getActivities"}, primarySession, {"SID", "502"}}).body["data"];
        ASSERT_FALSE(events.empty());
        for (const Json &e : events) {
            EXPECT_EQ(e["SID"], "502");
            const QString name = e["name"].get<QString>();
            for (const QString &who : e["responsibleTDetails"].get<QString>().split(',', Qt::SkipEmptyParts))
                EXPECT_TRUE(staff.contains(who)) << name.toStdString() << " run by " << who.toStdString();
            if (!planned.contains(name))
                continue;
            const QDate start = QDate::fromString(e["date_start"].get<QString>().left(10), Qt::ISODate);
            EXPECT_TRUE(schoolsOpenOn(start) && start >= day) << name.toStdString() << " " << start.toString(Qt::ISODate).toStdString();
            seen << name;
        }
        EXPECT_EQ(seen, planned); // the list comes by start: in the order they were planned
    }
}

// The primary school's news of its parents' evening and sports day names the day and hour its
// events pages hold them on: on 3 January the news called the sports day for Saturday 16 January
// and the parents' evening for Thursday 21 January at 18:00, while the events ran on 4 February
// and on 27 January from 17:30.
TEST_F(SampleBackendTest, ThePrimarySchoolsNewsNamesTheDaysOfItsEvents) {
    const struct {
        const char *article, *event;
    } announced[] = {{"Sports day", "Sports Day"}, {"Parents' evening", "Parents' Evening"}};
    for (const QDate &day : kYearDays) {
        SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
        startOn(day);
        const Json events = call({{"path", "getActivities"}, primarySession, {"SID", "502"}}).body["data"];
        const Json articles = call({{"path", "getNewsV5"}, primarySession, {"SID", "502"}}).body["data"];
        for (const auto &[article, event] : announced) {
            SCOPED_TRACE(article);
            const Json *held = nullptr, *news = nullptr;
            for (const Json &e : events)
                if (e["name"] == event)
                    held = &e;
            for (const Json &a : articles)
                if (a["title"] == article)
                    news = &a;
            ASSERT_TRUE(held && news);
            const QString start = (*held)["date_start"].get<QString>();
            const QDate on = QDate::fromString(start.left(10), Qt::ISODate);
            EXPECT_EQ((*news)["date"].get<QString>().left(10).toStdString(), on.toString(Qt::ISODate).toStdString());
            const QString message = (*news)["message"].get<QString>();
            EXPECT_TRUE(message.contains(QLocale(QLocale::English).toString(on, QStringLiteral("dddd d MMMM")))) << message.toStdString();
            if (message.contains(QLatin1String(" at "))) {
                EXPECT_TRUE(message.contains(QLatin1String(" at ") + start.mid(11, 5))) << message.toStdString();
            }
        }
    }
}

// The sport calendar and the gym keep the schools' days: on 3 January, a Sunday in the year-end
// break, the fixtures, the scoreboard's games and the gym's visits were set a number of calendar
// days from today, so the hockey game ran that Sunday and the rugby match fell on 8 January, in the
// holidays. On every day checked each is on a school day (a match against another school may be on
// a Saturday in term, never in the break nor on a public holiday), in the order seeded; what was
// played or visited is of a day before today, and a game is under way only on a day the teams play.
TEST_F(SampleBackendTest, SportAndGymDaysAreSchoolDays) {
    const auto dayOf = [](const Json &v) { return QDate::fromString(v.get<QString>().left(10), Qt::ISODate); };
    // A Saturday neither in the year-end break nor a public holiday (the Easter ones are never on a Saturday).
    const auto matchSaturday = [](QDate d) {
        const QList<QPair<int, int>> holidays{{1, 1}, {3, 21}, {4, 27}, {5, 1}, {6, 16}, {8, 9}, {9, 24}, {12, 16}, {12, 25}, {12, 26}};
        return d.dayOfWeek() == 6 && !(d.month() == 12 && d.day() >= 10) && !(d.month() == 1 && d.day() <= 14) &&
               !holidays.contains({d.month(), d.day()});
    };
    const auto sport = [this](const char *path) {
        QUrlQuery q;
        if (QString::fromLatin1(path).endsWith("sports_controller.php"))
            q.addQueryItem("path", "sports_getEvents");
        q.addQueryItem("school_id", "502");
        q.addQueryItem("token", sessionOf("1003"));
        QUrl url(origin + path);
        url.setQuery(q);
        return tryParseJson(fetch(url).second).value_or(Json());
    };
    for (const QDate &day : kYearDays) {
        SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
        startOn(day);
        const bool teamsPlay = schoolsOpenOn(day) || matchSaturday(day);
        // The cricket festival (seeded two days back) comes before the athletics day (three days on).
        QMap<QString, QDate> starts;
        const Json sportEvents = sport("/api_web/middleware/sports_controller.php")["events"];
        for (const Json &e : sportEvents) {
            const QDate start = dayOf(e["start_date"]), end = dayOf(e["end_date"]);
            EXPECT_TRUE(schoolsOpenOn(start) && schoolsOpenOn(end) && start <= end) << e.dump();
            starts.insert(e["event_name"].get<QString>(), start);
        }
        ASSERT_EQ(starts.size(), 2);
        EXPECT_LE(starts.value("Mini-Cricket Festival"), starts.value("Primary Schools Athletics Day"));
        const Json fixtures = sport("/api_web/services/scoreboard/fixtures/list_fixtures.php")["fixtures"];
        ASSERT_EQ(fixtures.size(), 2u);
        // Seeded as the cricket (day 5, a Saturday match) and the netball (day 1): the netball comes first.
        const QDate rugby = dayOf(fixtures[0]["fixture_date"]), netball = dayOf(fixtures[1]["fixture_date"]);
        EXPECT_TRUE(matchSaturday(rugby)) << rugby.toString(Qt::ISODate).toStdString();
        EXPECT_TRUE(schoolsOpenOn(netball)) << netball.toString(Qt::ISODate).toStdString();
        EXPECT_LT(netball, rugby);
        EXPECT_GT(netball, day);
        const Json games = sport("/api_web/services/scoreboard/games.php")["games"];
        ASSERT_EQ(games.size(), 2u);
        const QDate live = dayOf(games[0]["match_date"]), played = dayOf(games[1]["match_date"]);
        EXPECT_TRUE(schoolsOpenOn(played) && played < day) << played.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(games[1]["status"], "completed");
        if (teamsPlay) {
            EXPECT_EQ(live, day);
            EXPECT_EQ(games[0]["status"], "running");
        } else {
            EXPECT_TRUE(schoolsOpenOn(live) && live > day) << live.toString(Qt::ISODate).toStdString();
            EXPECT_NE(games[0]["status"], "running");
            EXPECT_EQ(games[0]["home_score"], 0);
        }
        // The teacher's three gym visits, of the school days before today, in the seed's order.
        QList<QDate> visits;
        for (int back = 2; back >= 0; --back) {
            const QDate month = day.addMonths(-back);
            const Json ofMonth = call({{"path", "gymVisits"}, {"SID", "501"}, {"UID", "1002"}, {"token", sessionOf("1002")},
                                       {"month", QString::number(month.month())}, {"year", QString::number(month.year())}})
                                     .body["data"];
            for (const Json &v : ofMonth)
                visits << dayOf(v["date_in"]);
        }
        ASSERT_EQ(visits.size(), 3);
        for (int k = 0; k < visits.size(); ++k) {
            EXPECT_TRUE(schoolsOpenOn(visits[k]) && visits[k] < day) << visits[k].toString(Qt::ISODate).toStdString();
            if (k > 0) {
                EXPECT_LT(visits[k - 1], visits[k]);
            }
        }
    }
}

// Both schools were sent the same sport calendar, the primary school's: the high school's listed
// "Sample Primary 1st XV" fixtures and "Sample Primary" games. Each school's events, fixtures and
// games are its own: its teams named for it, played at its own grounds (or away), under ids of their own.
TEST_F(SampleBackendTest, EachSchoolsSportCalendarIsItsOwn) {
    startOn(kASchoolDay);
    const struct {
        const char *sid, *reader, *own, *other;
    } schools[] = {{"501", "1002", "Sample High", "Sample Primary"}, {"502", "1003", "Sample Primary", "Sample High"}};
    const auto read = [this](const char *path, const char *sid, const char *reader) {
        QUrlQuery q;
        if (QString::fromLatin1(path).endsWith("sports_controller.php"))
            q.addQueryItem("path", "sports_getEvents");
        q.addQueryItem("school_id", sid);
        q.addQueryItem("token", sessionOf(reader));
        QUrl url(origin + path);
        url.setQuery(q);
        return tryParseJson(fetch(url).second).value_or(Json());
    };
    // The schools' grounds, as the activity scheduling seeds them.
    const auto grounds = [](const char *sid) {
        return sid == std::string("501") ? QSet<QString>{"A Field", "Netball Courts"} : QSet<QString>{"Cricket Nets", "School Hall"};
    };
    std::map<std::string, std::set<std::string>> idsOf; // "kind school" -> ids
    for (const auto &s : schools) {
        SCOPED_TRACE(s.sid);
        const QSet<QString> own = grounds(s.sid), theirs = grounds(s.sid == std::string("501") ? "502" : "501");
        const auto teamIsOurs = [&s](const Json &row, const char *key) {
            const QString team = row.value(key, Json("")).get<QString>();
            EXPECT_FALSE(team.contains(QLatin1String(s.other))) << key << " " << row.dump();
            return team.startsWith(QLatin1String(s.own));
        };
        const Json events = read("/api_web/middleware/sports_controller.php", s.sid, s.reader)["events"];
        ASSERT_FALSE(events.empty());
        for (const Json &e : events) {
            EXPECT_FALSE(theirs.contains(e["location"].get<QString>())) << e.dump();
            idsOf[std::string("event ") + s.sid].insert(e["id"].dump());
        }
        const Json fixtures = read("/api_web/services/scoreboard/fixtures/list_fixtures.php", s.sid, s.reader)["fixtures"];
        ASSERT_FALSE(fixtures.empty());
        for (const Json &f : fixtures) {
            EXPECT_TRUE(teamIsOurs(f, "home_team_name") || teamIsOurs(f, "away_team_name")) << f.dump();
            const QString venue = f["venue"].get<QString>();
            EXPECT_TRUE(venue.isEmpty() || own.contains(venue)) << f.dump();
            idsOf[std::string("fixture ") + s.sid].insert(f["id"].dump());
        }
        const Json games = read("/api_web/services/scoreboard/games.php", s.sid, s.reader)["games"];
        ASSERT_FALSE(games.empty());
        for (const Json &g : games) {
            EXPECT_TRUE(teamIsOurs(g, "home_team") || teamIsOurs(g, "away_team")) << g.dump();
            idsOf[std::string("game ") + s.sid].insert(g["id"].dump());
        }
    }
    for (const char *kind : {"event ", "fixture ", "game "}) {
        std::set<std::string> both;
        const std::set<std::string> &high = idsOf[std::string(kind) + "501"], &primary = idsOf[std::string(kind) + "502"];
        std::set_intersection(high.begin(), high.end(), primary.begin(), primary.end(), std::inserter(both, both.end()));
        EXPECT_TRUE(both.empty()) << kind << "ids at both schools";
    }
}

// The gym's memberships were dated a number of calendar days from today, so on 3 January the one
// active membership ran from 14 December to 14 January, from the year-end break into it, and the
// primary school's gym had no member on staff. A membership starts on the first day of a term: an
// active one with the term under way (in a break the last one begun) and running over today, the
// learner's application with the next term; the coach's visits are of school days before today,
// as a member, one of them this month only when the school was open on one of its days.
TEST_F(SampleBackendTest, GymMembershipsStartWithATerm) {
    const QList<QPair<int, int>> termStarts{{1, 15}, {4, 8}, {7, 14}, {10, 13}};
    const auto dayOf = [](const Json &v) { return QDate::fromString(v.get<QString>().left(10), Qt::ISODate); };
    const struct {
        const char *uid, *sid, *status;
        bool toCome;
    } members[] = {{"1002", "501", "1", false}, {"1203", "502", "1", false}, {"1004", "502", "0", true}};
    for (const QDate &day : kYearDays) {
        SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
        startOn(day);
        for (const auto &m : members) {
            SCOPED_TRACE(m.uid);
            const Json member = call({{"path", "gymMember"}, {"SID", m.sid}, {"UID", m.uid}, {"token", sessionOf(m.uid)}}).body["data"];
            ASSERT_TRUE(member.is_object() && member.contains("start_date")) << member.dump();
            EXPECT_EQ(member["Status"], m.status);
            const QDate start = dayOf(member["start_date"]), end = dayOf(member["end_date"]);
            EXPECT_TRUE(termStarts.contains({start.month(), start.day()})) << member.dump();
            EXPECT_EQ(end, start.addMonths(member["Duration"].get<QString>().toInt())) << member.dump();
            if (m.toCome) {
                EXPECT_TRUE(start > day && start < day.addMonths(4)) << member.dump();
            } else {
                EXPECT_TRUE(start <= day && start > day.addMonths(-4) && end >= day) << member.dump();
            }
        }
        QList<QDate> visits;
        for (int back = 3; back >= 0; --back) {
            const QDate month = day.addMonths(-back);
            const Json ofMonth = call({{"path", "gymVisits"}, {"SID", "502"}, {"UID", "1203"}, {"token", sessionOf("1203")},
                                       {"month", QString::number(month.month())}, {"year", QString::number(month.year())}})
                                     .body["data"];
            for (const Json &v : ofMonth)
                visits << dayOf(v["date_in"]);
        }
        ASSERT_EQ(visits.size(), 2);
        for (const QDate &v : visits)
            EXPECT_TRUE(schoolsOpenOn(v) && v < day) << v.toString(Qt::ISODate).toStdString();
        int thisMonth = 0;
        for (const QDate &v : visits)
            thisMonth += v.year() == day.year() && v.month() == day.month();
        const Json coach = call({{"path", "gymMember"}, {"SID", "502"}, {"UID", "1203"}, {"token", sessionOf("1203")}}).body["data"];
        EXPECT_EQ(coach.value("total_visits", Json()), std::to_string(thisMonth));
    }
}

// The seeded daily activities of "today" fall on a school day: each seeded learner had a library
// visit dated today, a Sunday in the holidays too. On every day checked, every activity of the
// seeded learners is of a school day up to the day, and the library visits before school are of
// the last school day.
TEST_F(SampleBackendTest, TodaysSeededActivitiesAreOfTheLastSchoolDay) {
    for (const QDate &day : kCheckedDays) {
        SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
        startOn(day);
        QDate lastOpen = day;
        while (!schoolsOpenOn(lastOpen))
            lastOpen = lastOpen.addDays(-1);
        int visits = 0;
        for (int lid = 7001; lid <= 7008; ++lid) {
            const Json rows = call({{"path", "getDailyActivitiesRange"}, primarySession, {"SID", "502"}, {"LID", QString::number(lid)},
                                    {"startDate", day.addDays(-60).toString(Qt::ISODate)}, {"endDate", day.toString(Qt::ISODate)}})
                                  .body.value("data", Json::array());
            for (const Json &a : rows) {
                const QDate on = QDate::fromString(a.value("startTime", Json("")).get<QString>().left(10), Qt::ISODate);
                EXPECT_TRUE(on.isValid() && schoolsOpenOn(on) && on <= day) << a.dump();
                if (a.value("description", Json("")) == "Returned library books") {
                    ++visits;
                    EXPECT_EQ(on, lastOpen) << a.dump();
                }
            }
        }
        EXPECT_GT(visits, 0);
    }
}

// The seeded learner notes are due on school days: dated a few calendar days from today, on
// 3 January the parent read a class test due on a Saturday in the holidays and a kit note due on
// New Year's Day. On every day checked, each note of both schools' seeded learners is due on a
// school day, and the homework and tests still to come are due after the day.
TEST_F(SampleBackendTest, SeededLearnerNotesAreDueOnSchoolDays) {
    for (const QDate &day : kCheckedDays) {
        SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
        startOn(day);
        int ahead = 0;
        for (const char *sid : {"501", "502"}) {
            const Json notes = call({{"path", "getLearnerNotesV3"}, adminSessionAt(sid), {"SID", sid}}).body.value("data", Json::array());
            ASSERT_FALSE(notes.empty()) << sid;
            for (const Json &n : notes) {
                const QDate due = QDate::fromString(n.value("dueDate", Json("")).get<QString>().left(10), Qt::ISODate);
                EXPECT_TRUE(due.isValid() && schoolsOpenOn(due)) << n.dump();
                if (n.value("category", Json("")) == "Class Test" || n.value("category", Json("")) == "Homework") {
                    EXPECT_GT(due, day) << n.dump();
                    ++ahead;
                }
            }
        }
        EXPECT_GT(ahead, 0);
    }
}

// The "Sports day kit" note was due two school days before today, so in the year-end break a note
// about a sports day in February was due in December. On every day checked, each kit note is due on
// the primary school's sports day, as its news gives that day, never before today.
TEST_F(SampleBackendTest, TheSportsDayKitNoteIsDueOnTheSportsDay) {
    for (const QDate &day : kCheckedDays) {
        SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
        startOn(day);
        QString sportsDay;
        for (const Json &a : call({{"path", "getNewsV5"}, {"SID", "502"}, {"category", ""}, primarySession}).body.value("data", Json::array()))
            if (a.value("title", Json("")) == "Sports day")
                sportsDay = a.value("date", Json("")).get<QString>().left(10);
        ASSERT_FALSE(sportsDay.isEmpty());
        int kitNotes = 0;
        for (const char *sid : {"501", "502"})
            for (const Json &n : call({{"path", "getLearnerNotesV3"}, adminSessionAt(sid), {"SID", sid}}).body.value("data", Json::array())) {
                if (n.value("title", Json("")) != "Sports day kit")
                    continue;
                ++kitNotes;
                const QString due = n.value("dueDate", Json("")).get<QString>().left(10);
                EXPECT_GE(QDate::fromString(due, Qt::ISODate), day) << n.dump();
                if (std::string(sid) == "502") {
                    EXPECT_EQ(due, sportsDay) << n.dump();
                }
            }
        EXPECT_GT(kitNotes, 0);
    }
}

// Each bus carries its own learners, one bus at a time, and counts them: learner 7030 was on both
// buses at once, the second bus had no name or driver, and the first counted 22 learners with two
// given to it.
TEST_F(SampleBackendTest, EachBusCountsItsOwnLearnersOneBusAtATime) {
    startOn(kASchoolDay); // a day the buses run
    const QPair<QString, QString> driver{"token", "sample-session-driver-1005"};
    const Json trips = call({{"path", "bus_getCurrentTrips"}, {"sid", "502"}, driver}).body.value("data", Json::array());
    ASSERT_EQ(trips.size(), 2u) << trips.dump();
    std::map<int, int> riders; // trip -> the learners found on it
    for (const Json &t : trips) {
        SCOPED_TRACE(t.dump());
        EXPECT_FALSE(t.value("bus_name", Json("")).get<QString>().trimmed().isEmpty());
        EXPECT_FALSE(t.value("driver_name", Json("")).get<QString>().trimmed().isEmpty());
        EXPECT_GE(t.value("checked_in_count", -1), 0);
        EXPECT_LE(t.value("checked_in_count", 0), t.value("total_learners", 0));
        riders[t.value("id", 0)] = 0;
    }
    for (int lid = 7001; lid <= 7102; ++lid) {
        const Json on = call({{"path", "bus_getCurrentTrips"}, {"sid", "502"}, {"learner_id", QString::number(lid)}, driver})
                            .body.value("data", Json::array());
        EXPECT_LE(on.size(), 1u) << lid << ": " << on.dump();
        for (const Json &t : on)
            ++riders[t.value("id", 0)];
    }
    for (const Json &t : trips)
        EXPECT_EQ(riders[t.value("id", 0)], t.value("total_learners", -1)) << t.dump();
}

// A learner's attendance history is taken on school days, in the learner's own classes by their
// teachers: a Grade 4 learner's named high-school teachers and classes, and weekdays of the
// December holidays and public holidays were listed as school days.
TEST_F(SampleBackendTest, TheAttendanceHistoryIsOfSchoolDaysInTheLearnersOwnClasses) {
    using Lesson = std::tuple<std::string, std::string, std::string>; // staff record, teacher, class
    const struct {
        const char *sid, *lid;
        std::set<Lesson> lessons;
    } cases[] = {
        {"502", "7003", {{"3002", "Ms Elize Fourie", "4A"}}},                                         // Zoe Steyn, Grade 4
        {"502", "7030", {{"3002", "Ms Elize Fourie", "5A"}}},                                         // Kagiso Radebe, Grade 5
        {"501", "5085", {{"2004", "Mr Johan Botha", "10A"}, {"2001", "Mrs Thandi Mokoena", "Maths 10A"}}}, // the first of 10A
        {"502", "999999", {{"3002", "Ms Elize Fourie", "4A"}}}, // unknown to the school: its first class
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.sid) + "/" + c.lid);
        const Json history = call({{"path", "getLearnerRollCall"}, {"SID", c.sid}, {"LID", c.lid}, adminSessionAt(c.sid)}).body["data"];
        ASSERT_GE(history.size(), 20u) << history.dump().substr(0, 300);
        std::set<Lesson> seen;
        std::string before = "9999-12-31"; // newest day first: the run's records among the others
        for (const Json &row : history) {
            EXPECT_LE(row.value("Date", ""), before) << row.dump();
            before = row.value("Date", "");
            const QDate day = QDate::fromString(QString::fromStdString(row.value("Date", "")), Qt::ISODate);
            EXPECT_TRUE(day.isValid() && schoolsOpenOn(day)) << row.dump();
            EXPECT_LE(day, QDate::currentDate()) << row.dump();
            const Lesson lesson{row.value("TID", ""), row.value("TeacherName", ""), row.value("ClassName", "")};
            EXPECT_TRUE(c.lessons.contains(lesson)) << row.dump();
            seen.insert(lesson);
        }
        EXPECT_EQ(seen, c.lessons);
    }
}

// A learner's attendance history reads as the school's days went: each roll call at a time of its
// period (the register in the quarter hour before the first period), and the day of the ten-day
// cycle one on with every school day. The made-up history took the time of the morning whatever the
// period ("Periode 3" at 07:37, before the school's first period, the register at 09:51) and
// counted the cycle backwards by calendar days (Day 2 on a Thursday, Day 1 on the Friday after).
TEST_F(SampleBackendTest, TheAttendanceHistoryKeepsToThePeriodsAndTheCycleOfSchoolDays) {
    QFile f(QStringLiteral(QUORVALE_FIXTURES_DIR "/sample_school/classroom/classroom.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const Json periods = tryParseJson(f.readAll()).value_or(Json())["periods"];
    ASSERT_GE(periods.size(), 5u);
    const auto clock = [](const Json &v) { return QTime::fromString(QString::fromStdString(v.get<std::string>()), QStringLiteral("HH:mm")); };
    const QTime first = clock(periods[0]["start"]);
    const auto cycle = [](const Json &row) { return QString::fromStdString(row.value("Day", "")).section(QLatin1Char(' '), 1).toInt(); };
    for (const QDate today : {QDate(2027, 1, 3), kASchoolDay}) {
        startOn(today);
        for (const auto &[sid, lid] : {std::pair{"502", "7003"}, {"501", "5085"}}) {
            SCOPED_TRACE(today.toString(Qt::ISODate).toStdString() + " " + sid + "/" + lid);
            const Json history = call({{"path", "getLearnerRollCall"}, {"SID", sid}, {"LID", lid}, adminSessionAt(sid)}).body["data"];
            ASSERT_GE(history.size(), 20u);
            const Json *later = nullptr; // the row of the school day after, newest first
            int compared = 0;
            for (const Json &row : history) {
                const QString period = QString::fromStdString(row.value("Periode", ""));
                if (period.isEmpty()) // an activity outside the periods
                    continue;
                const QTime at = QTime::fromString(QString::fromStdString(row.value("Time", "")), QStringLiteral("HH:mm"));
                if (period == QLatin1String("Register")) {
                    EXPECT_TRUE(at.isValid() && at < first && at >= first.addSecs(-15 * 60)) << row.dump();
                } else {
                    const size_t n = size_t(period.section(QLatin1Char(' '), 1).toInt());
                    ASSERT_TRUE(n >= 1 && n <= periods.size()) << row.dump();
                    EXPECT_TRUE(at.isValid() && at >= clock(periods[n - 1]["start"]) && at < clock(periods[n - 1]["end"])) << row.dump();
                }
                const int day = cycle(row);
                EXPECT_TRUE(day >= 1 && day <= 10) << row.dump();
                // Rows at most a week apart lie in one term: the cycle went on by the school days between.
                const QDate date = QDate::fromString(QString::fromStdString(row.value("Date", "")), Qt::ISODate);
                if (later) {
                    const QDate after = QDate::fromString(QString::fromStdString(later->value("Date", "")), Qt::ISODate);
                    if (after > date && date.daysTo(after) <= 7) {
                        int schoolDays = 0;
                        for (QDate d = date; d < after; d = d.addDays(1))
                            schoolDays += schoolsOpenOn(d) ? 1 : 0;
                        EXPECT_EQ((day - 1 + schoolDays) % 10 + 1, cycle(*later)) << row.dump() << " then " << later->dump();
                        ++compared;
                    }
                }
                later = &row;
            }
            EXPECT_GE(compared, 10);
        }
    }
}

// The records the sample school keeps of past days (merits, the dashboard's attendance records)
// are of school days, as the attendance history is.
TEST_F(SampleBackendTest, PastRecordsOfTheSampleSchoolFallOnSchoolDays) {
    std::vector<std::pair<std::string, QDate>> days;
    const auto add = [&days](const std::string &where, const Json &v) {
        days.emplace_back(where + " " + v.dump(), QDate::fromString(QString::fromStdString(v.is_string() ? v.get<std::string>() : ""), Qt::ISODate));
    };
    for (const auto &[sid, lid] : {std::pair{"501", "5085"}, {"502", "7001"}, {"502", "7003"}}) {
        const Json merits = call({{"path", "getLearnerMerits"}, adminSessionAt(sid), {"SID", sid}, {"LID", lid}}).body["data"];
        for (const Json &m : merits)
            add(std::string("merit of ") + lid, m.value("Datum", Json()));
    }
    for (const char *lid : {"5003", "5085"}) {
        const Json record = call({{"path", "getDashboardLearnerDetails"}, {"SID", "501"}, principalSession, {"learner_id", lid}}).body["data"];
        for (const Json &r : record["attendance"]["detailed_records"])
            add(std::string("dashboard record of ") + lid, r.value("date", Json()));
    }
    ASSERT_GE(days.size(), 8u);
    for (const auto &[where, day] : days) {
        EXPECT_TRUE(day.isValid() && schoolsOpenOn(day)) << where;
        EXPECT_LE(day, QDate::currentDate()) << where;
    }
}

// The incidents behind the dashboard's discipline figures were dated whole calendar days back,
// so some fell on a weekend, a holiday or in the year-end break: each is of a school day before
// the day the sample school runs on, at either school.
TEST_F(SampleBackendTest, DisciplineIncidentsFallOnSchoolDays) {
    for (const QDate &day : kYearDays) {
        startOn(day);
        for (const char *sid : {"501", "502"}) {
            SCOPED_TRACE(day.toString(Qt::ISODate).toStdString() + " at " + sid);
            const Json rows = call({{"path", "getDisciplineDetails"}, {"SID", sid}, adminSessionAt(sid), {"category", "minor"}})
                                  .body["data"]["data"];
            ASSERT_GE(rows.size(), 10u); // enough rows to reach back over a weekend and more
            for (const Json &r : rows) {
                const QDate on = QDate::fromString(r.value("incident_date", QString()), Qt::ISODate);
                EXPECT_TRUE(on.isValid() && schoolsOpenOn(on) && on < day) << r.dump();
            }
        }
    }
}

// The discipline figures were the seed's whatever days were asked (31 incidents "this month" in
// the year-end break), and their incidents were dated up to 28 school days back, over the break
// into the term before. The incidents are of the term under way (of the one just ended while it
// has had under three weeks), each on a school day of it before today; a figure counts those of
// the days asked and opens those, and a restart on the same day has the same incidents.
TEST_F(SampleBackendTest, DisciplineIncidentsAreOfTheTermUnderWayOrJustEnded) {
    const struct {
        QDate day, first, last; // the sample's day; the first and last day its incidents may fall on
    } days[] = {{QDate(2027, 5, 5), QDate(2027, 4, 8), QDate(2027, 5, 4)},
                {QDate(2027, 8, 14), QDate(2027, 7, 14), QDate(2027, 8, 13)},
                {QDate(2027, 4, 27), QDate(2027, 1, 15), QDate(2027, 3, 27)},  // term 2 in its third week: term 1's
                {QDate(2027, 1, 3), QDate(2026, 10, 13), QDate(2026, 12, 9)},   // the year-end break
                {QDate(2026, 12, 25), QDate(2026, 10, 13), QDate(2026, 12, 9)}};
    static const char *const severities[] = {"minor", "major", "serious"};
    Json firstRun;
    for (const auto &d : days) {
        startOn(d.day);
        for (const char *sid : {"501", "502"}) {
            SCOPED_TRACE(d.day.toString(Qt::ISODate).toStdString() + " at " + sid);
            const auto ask = [&](QList<QPair<QString, QString>> fields) {
                fields << qMakePair(QStringLiteral("SID"), QString::fromLatin1(sid)) << adminSessionAt(sid);
                return call(fields).body["data"];
            };
            const Json all = ask({{"path", "getDisciplineStats"}});
            int incidents = 0;
            for (const char *severity : severities) {
                const Json rows = ask({{"path", "getDisciplineDetails"}, {"category", severity}})["data"];
                ASSERT_TRUE(rows.is_array());
                EXPECT_EQ(int(rows.size()), all[std::string(severity) + "_incidents"].get<int>()) << severity;
                incidents += int(rows.size());
                for (const Json &r : rows) {
                    const QDate on = QDate::fromString(r.value("incident_date", QString()), Qt::ISODate);
                    EXPECT_TRUE(on.isValid() && schoolsOpenOn(on) && on >= d.first && on <= d.last) << r.dump();
                }
            }
            EXPECT_GE(incidents, 20);
            // The last 30 days: what they count is what they open, all of it within them.
            const QString from = d.day.addDays(-30).toString(Qt::ISODate), to = d.day.toString(Qt::ISODate);
            const Json month = ask({{"path", "getDisciplineStats"}, {"date_from", from}, {"date_to", to}});
            int inMonth = 0, byGrade = 0;
            for (const char *severity : severities) {
                const Json rows = ask({{"path", "getDisciplineDetails"}, {"category", severity}, {"date_from", from}, {"date_to", to}})["data"];
                EXPECT_EQ(int(rows.size()), month[std::string(severity) + "_incidents"].get<int>()) << severity;
                inMonth += int(rows.size());
                for (const Json &r : rows) {
                    EXPECT_TRUE(r.value("incident_date", QString()) >= from && r.value("incident_date", QString()) <= to) << r.dump();
                }
            }
            for (const Json &g : month["incidents_by_grade"])
                byGrade += g["count"].get<int>();
            EXPECT_EQ(byGrade, inMonth);
            if (d.first < d.day.addDays(-30)) { // a term begun before the month has more incidents than it
                EXPECT_LT(inMonth, incidents);
            }
            if (d.day == QDate(2027, 1, 3) && QLatin1String(sid) == QLatin1String("502"))
                firstRun = ask({{"path", "getDisciplineDetails"}, {"category", "minor"}})["data"];
        }
    }
    startOn(QDate(2027, 1, 3));
    EXPECT_EQ(call({{"path", "getDisciplineDetails"}, {"SID", "502"}, primarySession, {"category", "minor"}}).body["data"]["data"], firstRun);
}

// The suspensions, detentions, repeat offenders and learners at high risk were the seed's whatever
// days were asked (a suspension and six repeat offenders in days without an incident). They come
// of the incidents of the days asked: each figure opens as many incidents as it counts, all of
// those days; every serious incident with a learner suspends, the repeat offenders and those at
// high risk are the learners with two and three of the days' incidents, and days without an
// incident count none.
TEST_F(SampleBackendTest, DisciplineOutcomesFollowTheIncidentsOfTheDaysAsked) {
    static const char *const severities[] = {"minor", "major", "serious"};
    Json firstRun;
    for (const QDate day : {QDate(2027, 5, 5), QDate(2027, 8, 14), QDate(2027, 1, 3)}) {
        startOn(day);
        for (const char *sid : {"501", "502"}) {
            const auto ask = [&](QList<QPair<QString, QString>> fields) {
                fields << qMakePair(QStringLiteral("SID"), QString::fromLatin1(sid)) << adminSessionAt(sid);
                return call(fields).body["data"];
            };
            const struct {
                const char *name;
                QString from, to;
            } ranges[] = {{"every day", QString(), QString()},
                          {"the last 30 days", day.addDays(-30).toString(Qt::ISODate), day.toString(Qt::ISODate)},
                          {"the last 7 days", day.addDays(-7).toString(Qt::ISODate), day.toString(Qt::ISODate)}};
            for (const auto &range : ranges) {
                SCOPED_TRACE(day.toString(Qt::ISODate).toStdString() + " at " + sid + ", " + range.name);
                const auto withRange = [&](QList<QPair<QString, QString>> fields) {
                    if (!range.from.isEmpty())
                        fields << qMakePair(QStringLiteral("date_from"), range.from) << qMakePair(QStringLiteral("date_to"), range.to);
                    return ask(fields);
                };
                const Json stats = withRange({{"path", "getDisciplineStats"}});
                const auto rowsOf = [&](const char *category) {
                    const Json rows = withRange({{"path", "getDisciplineDetails"}, {"category", category}})["data"];
                    EXPECT_TRUE(rows.is_array()) << category;
                    for (const Json &r : rows) {
                        const QString on = r.value("incident_date", QString());
                        EXPECT_TRUE(range.from.isEmpty() || (on >= range.from && on <= range.to)) << category << " " << r.dump();
                    }
                    return rows.is_array() ? rows : Json::array();
                };
                std::map<std::string, int> incidentsOf; // learner id -> incidents of the days
                for (const char *severity : severities)
                    for (const Json &r : rowsOf(severity))
                        ++incidentsOf[r["learner_id"].get<std::string>()];
                int repeat = 0, highRisk = 0;
                for (const auto &[learner, n] : incidentsOf) {
                    repeat += n >= 2;
                    highRisk += n >= 3;
                }
                EXPECT_EQ(stats["repeat_offenders"], repeat);
                EXPECT_EQ(stats["high_risk_count"], highRisk);
                const Json detentions = stats["detentions"];
                const struct {
                    const char *category;
                    Json count;
                } figures[] = {{"suspension_active", stats["active_suspensions"]},
                               {"suspension_completed", stats["completed_suspensions"]},
                               {"detention_pending", detentions["pending"]},
                               {"detention_completed", detentions["completed"]},
                               {"detention_overdue", detentions["overdue"]},
                               {"high_risk", stats["high_risk_count"]}};
                int detained = 0;
                std::set<std::string> pendingLearners;
                for (const auto &f : figures) {
                    const Json rows = rowsOf(f.category);
                    EXPECT_EQ(f.count, int(rows.size())) << f.category;
                    if (QByteArray(f.category).startsWith("detention_"))
                        detained += int(rows.size());
                    if (QByteArray(f.category) == "detention_pending" || QByteArray(f.category) == "detention_overdue")
                        for (const Json &r : rows)
                            pendingLearners.insert(r["learner_id"].get<std::string>());
                }
                EXPECT_EQ(stats["active_suspensions"].get<int>() + stats["completed_suspensions"].get<int>(), stats["serious_incidents"].get<int>());
                EXPECT_EQ(detentions["total"], detained);
                EXPECT_LE(detained, stats["minor_incidents"].get<int>() + stats["major_incidents"].get<int>());
                EXPECT_EQ(detentions["learners_with_pending"], int(pendingLearners.size()));
                const double rate = detained ? std::round(detentions["completed"].get<int>() * 1000.0 / detained) / 10 : 0.0;
                EXPECT_DOUBLE_EQ(detentions["completion_rate"].get<double>(), rate);
            }
            // Days without an incident (the last days of the year-end break) count none of them.
            if (day == QDate(2027, 1, 3)) {
                const Json none = ask({{"path", "getDisciplineStats"}, {"date_from", "2026-12-24"}, {"date_to", "2027-01-03"}});
                for (const char *key : {"minor_incidents", "active_suspensions", "completed_suspensions", "repeat_offenders", "high_risk_count"})
                    EXPECT_EQ(none[key], 0) << sid << " " << key;
                for (const char *key : {"pending", "completed", "overdue", "total", "learners_with_pending"})
                    EXPECT_EQ(none["detentions"][key], 0) << sid << " " << key;
                if (QLatin1String(sid) == QLatin1String("501"))
                    firstRun = ask({{"path", "getDisciplineStats"}});
            }
        }
    }
    // The same day gives the same figures every run.
    startOn(QDate(2027, 1, 3));
    EXPECT_EQ(call({{"path", "getDisciplineStats"}, {"SID", "501"}, principalSession}).body["data"], firstRun);
}

// Each school counts its made-up learners from its first, so with one list of names the primary
// school's 4A bore the names of the high school's 8A, learner for learner: no learner of the
// primary school has the name of one of the high school's, but those the other records name keep theirs.
TEST_F(SampleBackendTest, TheSchoolsLearnersHaveNamesOfTheirOwn) {
    const auto namesAt = [this](const char *sid) {
        std::set<std::string> names;
        const Json classes = call({{"path", "getClasses"}, {"SID", sid}, adminSessionAt(sid)}).body["data"];
        for (const Json &c : classes) {
            const Json learners = call({{"path", "getChildrenDetails"}, adminSessionAt(sid), {"SID", sid}, {"KlasID", c.value("ID", QString())},
                                        {"pageSize", "1000"}, {"pageIndex", "0"}})
                                      .body["data"];
            for (const Json &l : learners)
                names.insert(l.value("FullName", std::string()));
        }
        return names;
    };
    const std::set<std::string> high = namesAt("501"), primary = namesAt("502");
    ASSERT_GE(high.size(), 100u);
    ASSERT_GE(primary.size(), 60u);
    for (const std::string &name : primary)
        EXPECT_FALSE(high.count(name)) << name;
    for (const char *kept : {"Anna Botha", "Ben Botha", "Zoe Steyn", "Amahle Mokoena", "Kagiso Radebe"})
        EXPECT_TRUE(primary.count(kept)) << kept;
}

TEST_F(SampleBackendTest, SomeOfTheSampleClassHavePhotos) {
    const Answer cls = call({{"path", "getChildrenDetails"}, principalSession, {"SID", "501"}, {"KlasID", "404"}, {"pageSize", "1000"}, {"pageIndex", "0"}});
    ASSERT_GE(cls.body["data"].size(), 12u);
    const auto photo = [this](const QString &sid, const Json &learner) {
        QUrl url(origin + "/api_web/services/proxy/learnerPhoto.php");
        url.setQuery("sid=" + sid + "&id=" + QUrl::toPercentEncoding(learner["Toelatingsnommer"].get<QString>()) + "&token=" +
                     principalSession.second);
        QNetworkReply *reply = nam.get(QNetworkRequest(url));
        EXPECT_TRUE(testutil::waitUntil([&] { return reply->isFinished(); }));
        reply->deleteLater();
        return std::make_pair(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll());
    };
    const auto [status, png] = photo("501", cls.body["data"][0]);
    EXPECT_EQ(status, 200);
    const QImage picture = QImage::fromData(png, "PNG");
    EXPECT_EQ(picture.size(), QSize(96, 96));
    EXPECT_NE(picture.pixelColor(2, 2), picture.pixelColor(48, 38)); // a face on a background
    EXPECT_EQ(photo("501", cls.body["data"][2]).first, 200);
    EXPECT_EQ(photo("501", cls.body["data"][1]).first, 404); // the rest have none: the app shows its fallback
    EXPECT_EQ(photo("501", cls.body["data"][12]).first, 404);
    EXPECT_EQ(photo("999", cls.body["data"][0]).first, 403); // a school she is no staff of
}

// A learner's photo, fetched by its address with the session's token in the query (the photo
// proxy's, and the one face enrolment reads), is seen by the learner's school's staff and the
// learner's family only.
TEST_F(SampleBackendTest, LearnerPhotosAreSeenByTheSchoolsStaffAndTheLearnersFamily) {
    const QString withPhoto = call({{"path", "getChildrenDetails"}, principalSession, {"SID", "501"}, {"KlasID", "404"}, {"pageSize", "1"},
                                    {"pageIndex", "0"}}).body["data"][0]["Toelatingsnommer"].get<QString>();
    // 7003 is the sample parent's child and the learner account's own, 7004 a child of a family
    // with no account here.
    const auto admission = [this](const char *lid) {
        return staffCall({{"path", "getLearnerDetails"}, {"SID", "502"}, {"LID", lid}}).body["data"]["Toelatingsnommer"].get<QString>();
    };
    const QString zoe = admission("7003"), other = admission("7004");
    ASSERT_FALSE(withPhoto.isEmpty() || zoe.isEmpty() || other.isEmpty());
    const auto proxy = [this](const QString &sid, const QString &number) {
        QUrl url(origin + "/api_web/services/proxy/learnerPhoto.php");
        url.setQuery("sid=" + sid + "&id=" + QUrl::toPercentEncoding(number));
        return url;
    };
    const auto enrolment = [this](const QString &sid, const QString &number) {
        return QUrl(origin + "/api_web/assets/images/channels/" + sid + "/Fotos/" + QUrl::toPercentEncoding(number) + ".jpg");
    };
    const QUrl photos[] = {proxy("501", withPhoto), proxy("502", zoe), enrolment("502", zoe), enrolment("502", other)};
    // The status of each address in turn: 200 a photo, 404 none (the proxy has Zoe's none), 401
    // without a session, 403 refused.
    const struct {
        const char *who;
        QString token;
        int status[4];
    } cases[] = {{"no session", "", {401, 401, 401, 401}},
                 {"a guessed session", "sample-session-guess", {401, 401, 401, 401}},
                 {"someone of no school", sessionOf("1098"), {403, 403, 403, 403}},
                 {"the high school's teacher", sessionOf("1002"), {200, 403, 403, 403}},
                 {"the primary school's administrator", sessionOf("1201"), {403, 404, 200, 200}},
                 {"Zoe's parent", sessionOf("1003"), {403, 404, 200, 403}},
                 {"Zoe", sessionOf("1004"), {403, 404, 200, 403}},
                 {"the principal, a teacher at the primary school", sessionOf("1001"), {200, 404, 200, 200}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.who);
        for (int i = 0; i < 4; ++i) {
            QUrl url = photos[i];
            if (!c.token.isEmpty()) {
                QUrlQuery q(url);
                q.addQueryItem("token", c.token);
                url.setQuery(q);
            }
            const auto [status, body] = fetch(url);
            EXPECT_EQ(status, c.status[i]) << url.path().toStdString();
            EXPECT_EQ(!QImage::fromData(body).isNull(), c.status[i] == 200) << url.path().toStdString();
        }
    }
}
// A new photo of a learner (the parents panel's, sent by admission number) was answered "Photo
// uploaded" and thrown away: the proxy and face enrolment went on showing none. It is now the
// learner's photo at both addresses, for the run; another learner's, and a refused upload, change
// nothing.
TEST_F(SampleBackendTest, ALearnersUploadedPhotoIsTheOneServed) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 60));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "JPG"));
    const auto upload = [&](const char *admission, const QString &token) {
        return call({{"path", "UPLOAD_IMAGE"}, {"SID", "502"}, {"userSpesificID", admission},
                     {"imageBytes", QString::fromLatin1(jpeg.toBase64())}, {"token", token}}).body;
    };
    const auto photos = [&](const char *admission) {
        QUrl proxy(origin + "/api_web/services/proxy/learnerPhoto.php");
        proxy.setQuery("sid=502&id=" + QString::fromLatin1(admission) + "&token=" + sessionOf("1003"));
        QUrl enrolment(origin + "/api_web/assets/images/channels/502/Fotos/" + QString::fromLatin1(admission) + ".jpg");
        enrolment.setQuery("token=" + sessionOf("1201"));
        return std::make_pair(fetch(proxy), fetch(enrolment));
    };
    const auto before = photos("SPS7003");
    EXPECT_EQ(before.first.first, 404); // Zoe has no photo yet
    const auto otherBefore = photos("SPS7001");

    EXPECT_EQ(upload("SPS7001", sessionOf("1003")).value("success", Json()), false); // not her child
    EXPECT_EQ(upload("SPS7003", sessionOf("1003")).value("success", Json()), true);
    const auto after = photos("SPS7003");
    for (const auto &[status, body] : {after.first, after.second}) {
        EXPECT_EQ(status, 200);
        EXPECT_EQ(body, jpeg);
    }
    const auto otherAfter = photos("SPS7001");
    EXPECT_EQ(otherAfter.first, otherBefore.first);
    EXPECT_EQ(otherAfter.second, otherBefore.second);
}

// The sixteen default user pictures the users list shows for people without a photo: each a
// picture, 1 to 16 only.
TEST_F(SampleBackendTest, DefaultUserPicturesAreServed) {
    for (const char *n : {"1", "9", "16"}) {
        const auto [status, body] = fetch(QUrl(origin + "/api_web/assets/images/default/users/" + n + ".PNG"));
        EXPECT_EQ(status, 200) << n;
        EXPECT_FALSE(QImage::fromData(body).isNull()) << n;
    }
    for (const char *n : {"0", "17", "x"})
        EXPECT_EQ(fetch(QUrl(origin + "/api_web/assets/images/default/users/" + n + ".PNG")).first, 404) << n;
}
// The fee administration lists, as the structures and discounts pages read and write them.
TEST_F(SampleBackendTest, FeeStructuresAndDiscountsAreKeptForTheRun) {
    auto listed = [this](const char *action) { return call({{"path", action}, {"SID", "501"}, principalSession}).body["data"]; };
    const size_t structures = listed("fees_getFeeStructures").size(), discounts = listed("fees_getDiscounts").size();
    ASSERT_GE(structures, 2u);
    // The fees hub shows the stats' breakdown as the school's fee structures: it follows the list.
    const auto hubStructures = [this] {
        return call({{"path", "fees_getFeeDashboardStats"}, {"SID", "501"}, principalSession}).body["data"]["invoice_breakdown"].size();
    };
    EXPECT_EQ(hubStructures(), structures);

    const Answer made = call({{"path", "fees_createFeeStructure"}, {"SID", "501"}, principalSession, {"name", "Grade 7 camp"},
                              {"description", "Three nights at Hartbeespoort"}, {"amount", "1850.50"}, {"frequency", "Once"}});
    ASSERT_EQ(made.body["success"], true);
    const QString structureId = QString::number(made.body["data"]["fee_structure_id"].get<qint64>());
    ASSERT_EQ(listed("fees_getFeeStructures").size(), structures + 1);
    EXPECT_EQ(hubStructures(), structures + 1);
    const FeeStructure camp = FeeStructure::fromJson(listed("fees_getFeeStructures").back());
    EXPECT_EQ(camp.name, "Grade 7 camp");
    EXPECT_EQ(camp.amount.cents(), 185050);
    EXPECT_FALSE(camp.isRecurring);
    EXPECT_TRUE(camp.isActive);
    ASSERT_EQ(call({{"path", "fees_updateFeeStructure"}, {"SID", "501"}, principalSession, {"structure_id", structureId}, {"name", "Grade 7 camp"},
                    {"description", ""}, {"amount", "1900"}, {"frequency", "Annual"}}).body["success"], true);
    const FeeStructure edited = FeeStructure::fromJson(listed("fees_getFeeStructures").back());
    EXPECT_EQ(edited.amount.cents(), 190000);
    EXPECT_EQ(edited.recurrencePeriod, "Annual");
    EXPECT_TRUE(edited.isRecurring);

    const Answer discount = call({{"path", "fees_createDiscount"}, {"SID", "501"}, principalSession, {"name", "Early payment"}, {"description", "Paid by 15 January"},
                                  {"discount_type", "percentage"}, {"discount_value", "10"}, {"applies_to", "Annual fees paid in full"}});
    ASSERT_EQ(discount.body["success"], true);
    const QString discountId = QString::number(discount.body["data"]["discount_id"].get<qint64>());
    ASSERT_EQ(call({{"path", "fees_updateDiscount"}, {"SID", "501"}, principalSession, {"discount_id", discountId}, {"name", "Early payment"},
                    {"discount_type", "percentage"}, {"discount_value", "7.5"}}).body["success"], true);
    ASSERT_EQ(listed("fees_getDiscounts").size(), discounts + 1);
    const Json early = listed("fees_getDiscounts").back(); // the discounts page reads the maps as they are
    EXPECT_EQ(early["discount_value"], "7.5");
    EXPECT_EQ(early["applies_to"], "Annual fees paid in full"); // not sent again: kept

    const QList<QList<QPair<QString, QString>>> refused{
        {{"path", "fees_createFeeStructure"}, {"SID", "501"}, principalSession, {"name", "Tour"}, {"amount", "R 1,500"}, {"frequency", "Once"}},
        {{"path", "fees_createFeeStructure"}, {"SID", "501"}, principalSession, {"amount", "100"}, {"frequency", "Once"}},
        {{"path", "fees_updateFeeStructure"}, {"SID", "501"}, principalSession, {"structure_id", "404404"}, {"name", "Tour"}},
        {{"path", "fees_deleteFeeStructure"}, {"SID", "501"}, principalSession, {"structure_id", ""}},
        {{"path", "fees_createDiscount"}, {"SID", "501"}, principalSession, {"name", "All of it"}, {"discount_type", "percentage"}, {"discount_value", "150"}},
        {{"path", "fees_updateDiscount"}, {"SID", "501"}, principalSession, {"discount_id", "404404"}, {"name", "Gone"}, {"discount_value", "5"}},
        {{"path", "fees_deleteDiscount"}, {"SID", "501"}, principalSession, {"discount_id", "404404"}},
    };
    for (const auto &fields : refused) {
        const Answer no = call(fields);
        EXPECT_EQ(no.body["success"], false) << fields[0].second.toStdString();
        EXPECT_FALSE(no.body.value("desc", std::string()).empty());
    }

    EXPECT_EQ(call({{"path", "fees_deleteFeeStructure"}, {"SID", "501"}, principalSession, {"structure_id", structureId}}).body["success"], true);
    EXPECT_EQ(call({{"path", "fees_deleteDiscount"}, {"SID", "501"}, principalSession, {"discount_id", discountId}}).body["success"], true);
    EXPECT_EQ(listed("fees_getFeeStructures").size(), structures);
    EXPECT_EQ(hubStructures(), structures);
    EXPECT_EQ(listed("fees_getDiscounts").size(), discounts);
}

// A category saved on the categories page is listed again as saved, at its own school: its grades
// come one field each (only the last was kept, so it read back as for all grades).
TEST_F(SampleBackendTest, FeeCategoriesAreKeptWithTheirGradesPerSchool) {
    auto listed = [this](const char *sid) {
        QList<FeeCategory> out;
        const Answer list = call({{"path", "fees_getCategories"}, {"SID", sid}, adminSessionAt(sid)});
        for (const Json &c : list.body["data"])
            out << FeeCategory::fromJson(c);
        return out;
    };
    const qsizetype atOther = listed("502").size();
    const Answer made = call({{"path", "fees_createCategory"}, {"SID", "501"}, principalSession, {"name", "Camps"}, {"description", "Grade camps"},
                              {"color", "#4CAF50"}, {"icon", "hiking"}, {"is_taxable", "1"}, {"applies_to_grades", "8"},
                              {"applies_to_grades", "9"}, {"sort_order", "4"}, {"is_active", "1"}});
    ASSERT_EQ(made.body["success"], true) << made.body.dump();
    const FeeCategory camps = listed("501").back();
    EXPECT_EQ(camps.name, "Camps");
    EXPECT_EQ(camps.schoolId, 501);
    EXPECT_EQ(camps.appliesToGrades, std::optional<QStringList>(QStringList{"8", "9"}));
    EXPECT_TRUE(camps.isTaxable);
    EXPECT_TRUE(camps.isActive);
    EXPECT_EQ(camps.sortOrder, 4);
    EXPECT_FALSE(camps.createdAt.isEmpty());
    EXPECT_EQ(listed("502").size(), atOther);

    // Edited to all grades (one empty field), under the same id.
    const QString id = QString::number(camps.categoryId);
    ASSERT_EQ(call({{"path", "fees_updateCategory"}, {"SID", "501"}, principalSession, {"category_id", id}, {"name", "Camps and tours"},
                    {"applies_to_grades", ""}}).body["success"], true);
    const FeeCategory edited = listed("501").back();
    EXPECT_EQ(edited.categoryId, camps.categoryId);
    EXPECT_EQ(edited.name, "Camps and tours");
    EXPECT_EQ(edited.description, "Grade camps"); // not sent again: kept
    EXPECT_FALSE(edited.appliesToGrades && !edited.appliesToGrades->isEmpty());
    EXPECT_EQ(call({{"path", "fees_updateCategory"}, {"SID", "502"}, primarySession, {"category_id", id}, {"name", "Elsewhere"}}).body["success"], false);
    ASSERT_EQ(call({{"path", "fees_deleteCategory"}, {"SID", "501"}, principalSession, {"category_id", id}}).body["success"], true);
    const QList<FeeCategory> left = listed("501");
    EXPECT_TRUE(std::none_of(left.begin(), left.end(), [&camps](const FeeCategory &c) { return c.categoryId == camps.categoryId; }));
}

TEST_F(SampleBackendTest, FamilyAccountsAreKeptForTheRun) {
    auto families = [this] { return call({{"path", "fees_getFamilyAccounts"}, {"SID", "501"}, principalSession}).body["data"]["families"]; };
    const size_t before = families().size();
    ASSERT_GE(before, 1u);
    const std::string taken = families()[0]["account_code"].get<std::string>();

    // As the family accounts page saves a new account: one address line, empty optional fields.
    const Answer made = call({{"path", "fees_createFamilyAccount"}, {"SID", "501"}, principalSession, {"account_code", "F-231"}, {"account_name", "Mokoena"},
                              {"email", "mokoena@sample.school"}, {"phone", "083 555 0231"}, {"address_line1", "8 Protea Road"},
                              {"sage_account_code", ""}, {"notes", ""}});
    ASSERT_EQ(made.body["success"], true);
    const QString id = QString::number(made.body["data"]["family_id"].get<qint64>());
    ASSERT_EQ(families().size(), before + 1);
    const FamilyAccount created = FamilyAccount::fromFamilyRow(families().back());
    EXPECT_EQ(created.displayName(), "Mokoena");
    EXPECT_EQ(created.billingAddress, "8 Protea Road");
    EXPECT_EQ(created.balance.value_or(Money::fromCents(-1)).cents(), 0);
    EXPECT_TRUE(created.isActive);

    // An edit that sends the stored address parts keeps them apart.
    ASSERT_EQ(call({{"path", "fees_updateFamilyAccount"}, {"SID", "501"}, principalSession, {"family_id", id}, {"account_code", "F-231"},
                    {"account_name", "Mokoena-Venter"}, {"address_line1", "8 Protea Road"}, {"city", "Polokwane"}, {"postal_code", "0699"}})
                  .body["success"],
              true);
    const FamilyAccount edited = FamilyAccount::fromFamilyRow(families().back());
    EXPECT_EQ(edited.familyName, "Mokoena-Venter");
    EXPECT_EQ(edited.billingAddress, "8 Protea Road, Polokwane, 0699");
    EXPECT_EQ(edited.email, "mokoena@sample.school");

    const QList<QList<QPair<QString, QString>>> refused{
        {{"path", "fees_createFamilyAccount"}, {"SID", "501"}, principalSession, {"account_code", QString::fromStdString(taken)}, {"account_name", "Again"}},
        {{"path", "fees_createFamilyAccount"}, {"SID", "501"}, principalSession, {"account_code", "F-232"}},
        {{"path", "fees_updateFamilyAccount"}, {"SID", "501"}, principalSession, {"family_id", id}, {"account_code", QString::fromStdString(taken)}, {"account_name", "X"}},
        {{"path", "fees_updateFamilyAccount"}, {"SID", "501"}, principalSession, {"family_id", "404404"}, {"account_code", "F-233"}, {"account_name", "Nobody"}},
    };
    for (const auto &fields : refused) {
        const Answer no = call(fields);
        EXPECT_EQ(no.body["success"], false) << fields[2].second.toStdString();
        EXPECT_FALSE(no.body.value("desc", std::string()).empty());
    }
    EXPECT_EQ(families().size(), before + 1);
    EXPECT_EQ(FamilyAccount::fromFamilyRow(families().back()).familyCode, "F-231");
}

TEST_F(SampleBackendTest, SchoolStaffFormAndUserListAreKeptForTheRun) {
    auto teachers = [this](const QString &search) {
        const Json data = call({{"path", "getTeachersChannel"}, {"SID", "501"}, principalSession, {"pageSize", "10"}, {"pageIndex", "0"},
                                {"search", search}}).body["data"];
        return ServiceHelpers::tryReadReplyList<TeachersModel>(data, "getTeachersChannel").value_or(QList<TeachersModel>{});
    };
    const qsizetype before = teachers("").size();
    ASSERT_EQ(before, 8);

    const Answer added = call({{"path", "addTeacher"}, principalSession, {"SID", "501"}, {"Title", "Ms"}, {"Email", "nomsa.mabaso@sample.school"},
                               {"Name", "Nomsa"}, {"Surname", "Mabaso"}, {"Afkorting", "NMA"}, {"RegKlas", "8B"}});
    ASSERT_EQ(added.body["success"], true);
    const QString id = jsonString(added.body["data"]["ID"]);
    EXPECT_EQ(id, "2009"); // the school's next staff number
    QList<TeachersModel> found = teachers("mabaso");
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].id, id);
    EXPECT_EQ(found[0].fullName, "Ms Nomsa Mabaso");
    EXPECT_EQ(found[0].regKlas, "8B");

    // The edit form sends every field again; what it changed shows in the list and the profile.
    ASSERT_EQ(call({{"path", "updateTeacher"}, principalSession, {"SID", "501"}, {"ID", id}, {"Title", "Mrs"}, {"Email", "nomsa.mabaso@sample.school"},
                    {"Name", "Nomsa"}, {"Surname", "Mabaso-Radebe"}, {"Afkorting", "NMR"}, {"RegKlas", "9B"}})
                  .body["success"],
              true);
    found = teachers("Radebe");
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].afkorting, "NMR");
    EXPECT_EQ(call({{"path", "getTeacherDetails"}, {"SID", "501"}, principalSession, {"TID", id}}).body["data"]["RegKlas"], "9B");

    const QList<QList<QPair<QString, QString>>> refused{
        {{"path", "addTeacher"}, principalSession, {"SID", "501"}, {"Email", ""}, {"Name", "Kabelo"}, {"Surname", "Moloi"}},
        {{"path", "addTeacher"}, principalSession, {"SID", "501"}, {"Email", "Pieter@Sample.School"}, {"Name", "Pieter"}, {"Surname", "Smit"}},
        {{"path", "addTeacher"}, principalSession, {"SID", "999"}, {"Email", "kabelo@sample.school"}, {"Name", "Kabelo"}, {"Surname", "Moloi"}},
        {{"path", "updateTeacher"}, principalSession, {"SID", "501"}, {"Name", "Nomsa"}},
        {{"path", "updateTeacher"}, principalSession, {"SID", "501"}, {"ID", "9999"}, {"Name", "Nomsa"}},
        {{"path", "updateTeacher"}, principalSession, {"SID", "501"}, {"ID", id}, {"Email", "naledi@sample.school"}},
    };
    for (const auto &fields : refused) {
        const Answer no = call(fields);
        EXPECT_EQ(no.body["success"], false) << fields[1].second.toStdString() << " " << fields[2].second.toStdString();
        EXPECT_FALSE(jsonString(no.body["desc"]).isEmpty());
    }
    EXPECT_EQ(teachers("").size(), before + 1);
    EXPECT_EQ(teachers("mabaso")[0].email, "nomsa.mabaso@sample.school");

    // The school's users, page by page as the users list asks for them, and its role catalogue.
    auto users = [this](const QString &sid, int pageIndex, const QString &search) {
        const Answer a = call({{"path", "getAllUsers"}, {"SID", sid}, {"pageSize", "10"}, {"pageIndex", QString::number(pageIndex)},
                               {"search", search}, principalSession});
        return std::make_pair(a.body["success"] == true,
                              ServiceHelpers::tryReadReplyList<UserModel>(a.body["data"], "getAllUsers").value_or(QList<UserModel>{}));
    };
    EXPECT_EQ(users("501", 0, "").second.size(), 10);
    EXPECT_EQ(users("501", 1, "").second.size(), 6);
    EXPECT_TRUE(users("501", 2, "").second.isEmpty()); // the end of the list
    const QList<UserModel> khumalo = users("501", 0, "khumalo").second;
    ASSERT_EQ(khumalo.size(), 1);
    EXPECT_EQ(khumalo[0].id, "1102"); // the same person as teacher 2003
    EXPECT_EQ(khumalo[0].fullName, "Naledi Khumalo");
    EXPECT_EQ(users("502", 0, "steyn").second.size(), 2);
    EXPECT_FALSE(users("999", 0, "").first);
    const std::optional<QList<RolesAllModel>> roles = ChannelServices::readRoles(call({{"path", "getPermCategories"}, principalSession}).body["data"]);
    ASSERT_TRUE(roles.has_value());
    EXPECT_TRUE(std::any_of(roles->begin(), roles->end(), [](const RolesAllModel &r) { return r.RolDesc == "Teacher"; }));
}
// A user changed on the users page (renamed, then blocked) is listed so when the page reads the
// school's users again; the fields sent empty keep what the user had.
TEST_F(SampleBackendTest, AUserChangedOnTheUsersPageIsListedSo) {
    const auto listed = [this](const QString &id) {
        const Answer all =
            call({{"path", "getAllUsers"}, {"SID", "501"}, {"pageSize", "100"}, {"pageIndex", "0"}, {"search", ""}, principalSession});
        for (const Json &u : all.body["data"])
            if (u.value("ID", Json()) == Json(id.toStdString()))
                return u;
        return Json();
    };
    const Json before = listed("1102");
    ASSERT_TRUE(before.is_object());
    const auto update = [this](const QString &name, const QString &surname, const QString &status) {
        return call({{"path", "updateUser"}, {"ID", "1102"}, {"Name", name}, {"Surname", surname}, {"Status", status},
                     {"Geslag", ""}, {"Cellnr", ""}, {"Photo", ""}, {"firebaseToken", ""}, {"token", sessionOf("1001")}}).body;
    };
    ASSERT_EQ(update("Nalédi", "Khumalo-Ndlovu", "").value("success", false), true);
    const Json renamed = listed("1102");
    EXPECT_EQ(renamed.value("Name", ""), "Nalédi");
    EXPECT_EQ(renamed.value("FullName", ""), "Nalédi Khumalo-Ndlovu");
    EXPECT_EQ(renamed.value("Cellnr", Json()), before.value("Cellnr", Json()));
    EXPECT_EQ(renamed.value("status", Json()), before.value("status", Json()));
    ASSERT_EQ(update("", "", "-1").value("success", false), true);
    EXPECT_EQ(listed("1102").value("status", ""), "-1");
    EXPECT_EQ(listed("1102").value("Surname", ""), "Khumalo-Ndlovu");
    ASSERT_EQ(update("Naledi", "Khumalo", "1").value("success", false), true); // as the other tests know her
}
// An account is changed by its user, or by an administrator of a school that lists the user: any
// account, or a request without a session, renamed or blocked whomever it named, and an id no school
// knows was answered as changed.
TEST_F(SampleBackendTest, AUserAccountIsChangedByThatUserOrTheSchoolsAdministrators) {
    const auto statusOf = [this](const char *sid, const char *id) {
        const Json all =
            call({{"path", "getAllUsers"}, {"SID", sid}, {"pageSize", "100"}, {"pageIndex", "0"}, {"search", ""}, principalSession})
                .body["data"];
        for (const Json &u : all)
            if (u.value("ID", Json()) == id)
                return u.value("status", Json());
        return Json();
    };
    const Json teachers = statusOf("501", "1102"), primarys = statusOf("502", "1201"), own = statusOf("501", "1002");
    ASSERT_FALSE(teachers.is_null());
    ASSERT_FALSE(primarys.is_null());
    struct Case {
        const char *id;
        QString token;
        const char *desc; // the refusal; none: done
    };
    const char *const notYours = "Only the school's administrators can change another user's account";
    for (const Case &c : {Case{"1102", "", "Please sign in again"}, Case{"1102", "guess", "Please sign in again"},
                          Case{"1102", sessionOf("1002"), notYours}, Case{"1102", sessionOf("1003"), notYours},
                          // The principal administers the high school; at the primary school she teaches.
                          Case{"1201", sessionOf("1001"), notYours}, Case{"9999", sessionOf("1001"), "User not found"},
                          Case{"1002", sessionOf("1002"), nullptr}}) {
        // A refused block leaves the user as they were; the user's own change is taken.
        const Answer a = call({{"path", "updateUser"}, {"ID", c.id}, {"Name", ""}, {"Surname", ""},
                               {"Status", c.desc ? "-1" : own.get<QString>()}, {"Geslag", ""}, {"Cellnr", ""}, {"token", c.token}});
        EXPECT_EQ(a.body["success"], c.desc == nullptr) << c.id << " " << c.token.toStdString();
        if (c.desc) {
            EXPECT_EQ(a.body.value("desc", Json()), c.desc) << c.id << " " << c.token.toStdString();
        }
    }
    EXPECT_EQ(statusOf("501", "1102"), teachers);
    EXPECT_EQ(statusOf("502", "1201"), primarys);
    EXPECT_EQ(statusOf("501", "1002"), own);
}
// A role asked for at one school waits at that school only, under the name of the one who asked.
TEST_F(SampleBackendTest, ARoleRequestWaitsAtItsSchoolUnderTheRequestersName) {
    const auto waiting = [this](const QString &sid) {
        const Answer a = call({{"path", "requestRoleExisting"}, {"SID", sid}, {"UID", "1003"}, {"Role", "2"}, {"pageIndex", "0"},
                               {"pageSize", "10"}, {"search", ""}, {"token", "sample-session-parent-1003"}});
        return a.body.value("data", Json::array());
    };
    const size_t atHigh = waiting("501").size();
    ASSERT_EQ(call({{"path", "requestRole"}, {"SID", "502"}, {"Role", "2"}, {"UID", "1003"}, {"token", "sample-session-parent-1003"}}).body["success"], true);
    const Json atPrimary = waiting("502");
    ASSERT_FALSE(atPrimary.empty());
    EXPECT_EQ(atPrimary.back().value("Name", ""), "Lerato");
    EXPECT_EQ(atPrimary.back().value("Surname", ""), "Steyn");
    EXPECT_EQ(atPrimary.back().value("Email", ""), "parent@sample.school");
    EXPECT_EQ(waiting("501").size(), atHigh);
}
// Terms, consents and the deletion of an account, as the sign-in, the terms page and the profile send them.
TEST_F(SampleBackendTest, TermsConsentsAndAccountDeletionAreKeptForTheRun) {
    // Each reads and accepts the terms of the session's user, whatever user id the request names.
    auto terms = [this](const QString &token) {
        return call({{"path", "checkTermsAcceptanceStatus"}, {"user_id", "1003"}, {"token", token}}).body["data"];
    };
    const QString token = "sample-session-newteacher-1002";
    const QString parent = "sample-session-parent-1003";
    EXPECT_EQ(terms("sample-session-principal-1001")["hasAcceptedTerms"], "1");
    ASSERT_EQ(terms(token)["hasAcceptedTerms"], "0"); // the new teacher has not accepted them yet
    const Json parentsTerms = terms(parent);

    const Answer accepted = call({{"path", "acceptTermsAndConditions"}, {"user_id", "1003"}, {"accepted_terms", "1"},
                                  {"terms_accepted_date", "2027-01-11 08:15:00"}, {"token", token}});
    ASSERT_EQ(accepted.body["success"], true);
    EXPECT_EQ(accepted.body["data"]["ID"], "1002"); // what the terms page takes as confirmed
    EXPECT_EQ(terms(parent), parentsTerms);          // the user the request named is untouched
    for (const char *type : {"terms_and_conditions", "data_processing", "terms_and_conditions"})
        EXPECT_EQ(call({{"path", "recordConsent"}, {"consent_type", type}, {"version", "1.0"}, {"token", token}}).body["success"], true);
    const Json now = terms(token);
    EXPECT_EQ(now["hasAcceptedTerms"], "1");
    EXPECT_EQ(now["termsAcceptedDate"], "2027-01-11 08:15:00");
    EXPECT_EQ(now["consents"].size(), 2u); // the same consent again replaces the earlier one

    // The deletion is taken, and the sample account stays usable for the rest of the run.
    EXPECT_EQ(call({{"path", "deleteAccount"}, {"id", "1002"}, {"token", token}}).body["success"], true);
    const Answer again = call({{"path", "loginUserV2"}, {"GoogleEmail", "newteacher@sample.school"}, {"GooglePassword", "sample"}});
    EXPECT_EQ(again.body["success"], true);
    EXPECT_EQ(again.body["data"]["hasAcceptedTerms"], "1"); // the sign-in agrees with the terms check
    EXPECT_EQ(again.body["data"]["termsAcceptedDate"], "2027-01-11 08:15:00");
    EXPECT_EQ(terms(token)["hasAcceptedTerms"], "1");

    const QList<QList<QPair<QString, QString>>> refused{
        {{"path", "checkTermsAcceptanceStatus"}, {"user_id", "1002"}},
        {{"path", "checkTermsAcceptanceStatus"}, {"user_id", "1002"}, {"token", "guess"}},
        {{"path", "acceptTermsAndConditions"}, {"user_id", "1003"}, {"accepted_terms", "1"}}, // no session
        {{"path", "acceptTermsAndConditions"}, {"accepted_terms", "0"}, {"token", parent}},
        {{"path", "recordConsent"}, {"consent_type", "data_processing"}, {"version", "1.0"}, {"token", "guess"}},
        {{"path", "recordConsent"}, {"version", "1.0"}, {"token", token}},
        {{"path", "deleteAccount"}, {"token", token}},
        {{"path", "deleteAccount"}, {"id", "1001"}, {"token", token}}, // someone else's account
    };
    for (const auto &fields : refused) {
        const Answer no = call(fields);
        EXPECT_EQ(no.body["success"], false) << fields.size();
        EXPECT_FALSE(no.body.value("desc", std::string()).empty());
    }
    EXPECT_EQ(terms(parent), parentsTerms);
}

// Forgot password and Create Account on the sign-in page, with the fields they send: taken for the
// addresses they fit, refused with the reason for the others.
TEST_F(SampleBackendTest, PasswordMailsAndAccountRequestsAreAnswered) {
    auto ask = [this](const QString &email, const QString &name, const QString &surname, const QString &create) {
        return call({{"path", "userPasswordRecoveryV2"}, {"Email", email}, {"Name", name}, {"Surname", surname},
                     {"createAccount", create}, {"sendEmail", "1"}, {"welcomeEmail", "1"}})
            .body;
    };
    struct Case {
        const char *email, *name, *surname, *create;
        bool taken;
    };
    const Case cases[] = {
        {"Parent@Sample.School", "", "", "", true},        // a reset for a sample account
        {"someone@sample.school", "", "", "", false},      // no such account
        {"new.parent@sample.school", "Lerato", "Dube", "1", true},
        {"parent@sample.school", "Lerato", "Dube", "1", false}, // the account exists already
        {"new.parent@sample.school", "", "Dube", "1", false},
        {"", "", "", "", false},
    };
    for (const Case &c : cases) {
        const Json reply = ask(c.email, c.name, c.surname, c.create);
        EXPECT_EQ(reply["success"], c.taken) << c.email << " " << c.create;
        EXPECT_FALSE(reply.value("desc", std::string()).empty()) << c.email;
    }
    // A reset changes no password: the account signs in as before.
    const Answer again = call({{"path", "loginUserV2"}, {"GoogleEmail", "parent@sample.school"}, {"GooglePassword", "sample"}});
    EXPECT_EQ(again.body["success"], true);
}

// A school's CPTD list is of its own teachers: the high school's listed the primary school's
// teacher's workshop.
TEST_F(SampleBackendTest, CptdRecordsAreThoseOfTheSchoolsOwnTeachers) {
    const auto teachersAt = [this](const char *sid) {
        const Answer list = call({{"path", "attendaceCptd"}, {"SID", sid}, adminSessionAt(QString::fromLatin1(sid)), {"search", ""}, {"pageIndex", "0"}, {"status", ""},
                                  {"owner", ""}, {"addCount", "1"}, {"addExport", ""}});
        std::set<QString> teachers;
        for (const Json &c : list.body["data"])
            teachers.insert(c["tID"].get<QString>());
        return teachers;
    };
    const std::set<QString> high = teachersAt("501");
    ASSERT_FALSE(high.empty());
    for (const QString &t : high)
        EXPECT_TRUE(t.startsWith('2')) << t.toStdString();
    EXPECT_EQ(teachersAt("502"), std::set<QString>{"3002"});
}

// CPTD: the activity options, the school's records as the attendance list reads them, and a new one.
TEST_F(SampleBackendTest, CptdActivitiesAreKeptForTheRun) {
    ASSERT_EQ(staffCall({{"path", "getOptions"}, {"SID", "501"}, {"search", "first aid"}}).body["data"].size(), 1u);
    auto records = [this](const QString &search) {
        const Json data = call({{"path", "attendaceCptd"}, {"SID", "501"}, principalSession, {"search", search}, {"pageIndex", "0"}, {"status", ""}, {"owner", ""},
                                {"addCount", "1"}, {"addExport", ""}})
                              .body["data"];
        return readList<CptdModel>(data, "attendaceCptd", OnBadItem::Fail); // throws on a record the client cannot read
    };
    const QList<CptdModel> before = records("");
    ASSERT_FALSE(before.isEmpty());
    EXPECT_EQ(before.first().count, QString::number(before.size()));

    ASSERT_EQ(call({{"path", "addCptd"}, {"SID", "501"}, principalSession, {"tID", "2005"}, {"oID", "5"}, {"startDate", "2027-03-01"},
                    {"description", "Leading a subject department"}})
                  .body["success"],
              true);
    const QList<CptdModel> found = records("subject department");
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].fullName, "Ayesha Patel");
    EXPECT_EQ(found[0].option, "School leadership seminar");
    EXPECT_EQ(found[0].status, "0");
    EXPECT_EQ(found[0].date, "2027-03-01");
    EXPECT_EQ(records("").size(), before.size() + 1);

    const QList<QList<QPair<QString, QString>>> refused{
        {{"path", "addCptd"}, {"oID", "5"}, {"startDate", "2027-03-01"}},
        {{"path", "addCptd"}, {"tID", "9999"}, {"oID", "5"}, {"startDate", "2027-03-01"}},
        {{"path", "addCptd"}, {"tID", "2005"}, {"oID", "99"}, {"startDate", "2027-03-01"}},
        {{"path", "addCptd"}, {"tID", "2005"}, {"oID", "5"}, {"startDate", "next week"}},
    };
    for (QList<QPair<QString, QString>> fields : refused) {
        fields << qMakePair(QStringLiteral("SID"), QStringLiteral("501")) << principalSession;
        EXPECT_EQ(call(fields).body["success"], false) << fields[1].second.toStdString();
    }
    EXPECT_EQ(records("").size(), before.size() + 1);
}

// The teachers' CPTD records are the school's staff's, and a teacher adds only their own; an
// invitation to join as a teacher is the school's administrators' to give, and a learner is looked
// up by ID number in a session only.
TEST_F(SampleBackendTest, CptdRecordsInvitationsAndLearnerLookupsAreChecked) {
    const auto records = [this] {
        return call({{"path", "attendaceCptd"}, {"SID", "502"}, primarySession, {"pageIndex", "0"}, {"addCount", "1"}}).body["data"];
    };
    const Json before = records();
    ASSERT_FALSE(before.empty());
    const QList<QPair<QString, QString>> read{{"path", "attendaceCptd"}, {"SID", "502"}, {"pageIndex", "0"}};
    const QList<QPair<QString, QString>> ownAdd{{"path", "addCptd"}, {"SID", "502"}, {"tID", "3001"}, {"oID", "5"}, {"startDate", "2027-03-01"}};
    QList<QPair<QString, QString>> othersAdd = ownAdd;
    othersAdd[2].second = "3003";
    const QList<QPair<QString, QString>> invite{{"path", "generateTeacherInvitation"}, {"SID", "502"}};
    const QList<QPair<QString, QString>> lookup{{"path", "quickLinkLearner"}, {"SID", "502"}, {"id_number", "1301015009087"}};
    const char *staffOnly = "Only the school's administrators and teachers can use its CPTD records";
    const char *adminsOnly = "Only the school's administrators can invite its teachers";
    const RefusedCall cases[] = {
        {"no session", read, "", "Please sign in again"},
        {"a parent", read, sessionOf("1003"), staffOnly},
        {"another school's teacher", read, sessionOf("1002"), staffOnly},
        {"no session", ownAdd, "", "Please sign in again"},
        {"a learner", ownAdd, sessionOf("1004"), staffOnly},
        {"another school's teacher", ownAdd, sessionOf("1002"), staffOnly},
        {"a teacher, for another teacher", othersAdd, sessionOf("1001"), "You can only add your own CPTD activities"},
        {"no session", invite, "", "Please sign in again"},
        {"a parent", invite, sessionOf("1003"), adminsOnly},
        {"the school's teacher", invite, sessionOf("1001"), adminsOnly},
        {"no session", lookup, "", "Please sign in again"},
    };
    expectRefusedCalls(cases);
    EXPECT_EQ(records(), before);
    // The teacher adds her own; the administrator invites.
    QList<QPair<QString, QString>> mine = ownAdd, invited = invite;
    mine << qMakePair(QStringLiteral("token"), sessionOf("1001"));
    invited << primarySession;
    EXPECT_EQ(call(mine).body["success"], true);
    EXPECT_EQ(call(invited).body["success"], true);
}

// The languages the settings offer and their files, and the school's documents folder of the news page.
TEST_F(SampleBackendTest, LanguageFilesAndTheDocumentsFolderAreServed) {
    const QHash<QString, LanguageMetadata> offered =
        LanguageDownloadService::readAvailable(call({{"path", "getAvailableLanguages"}}).body);
    QStringList codes = offered.keys();
    codes.sort();
    EXPECT_EQ(codes, QStringList({"af", "en", "zu"}));
    EXPECT_TRUE(offered.value("en").isBuiltIn);
    for (const QString code : {"af", "zu"}) {
        const Answer file = call({{"path", "getLanguageFile"}, {"lang", code}, {"version", "0"}});
        ASSERT_EQ(file.body["success"], true);
        const Json data = file.body["data"];
        EXPECT_EQ(offered.value(code).fileSize, qint64(dumpJson(data).size()));
        // Every text but the locale tag is one of the app's own, so the client takes them all.
        EXPECT_EQ(AppLocalizations::mergeLanguageData(code, data), int(data.size()) - 1) << code.toStdString();
        AppLocalizations::clearMerged(code);
        const QString held = QString::number(file.body["version"].get<qint64>());
        const Json again = call({{"path", "getLanguageFile"}, {"lang", code}, {"version", held}}).body;
        EXPECT_EQ(again["upToDate"], true);
        EXPECT_FALSE(again.contains("data"));
    }
    for (const QString code : {"xh", ""})
        EXPECT_EQ(call({{"path", "getLanguageFile"}, {"lang", code}, {"version", "0"}}).body["success"], false);

    const Json link = call({{"path", "getDriveLink"}, {"SID", "501"}, {"link_type", "school_documents"}, principalSession}).body;
    ASSERT_EQ(link["success"], true);
    const QUrl folder(QString::fromStdString(link["data"]["drive_url"].get<std::string>()));
    const auto get = [this](const QUrl &url) { return fetch(url); };
    const auto [status, page] = get(folder);
    ASSERT_EQ(status, 200);
    EXPECT_TRUE(page.contains("Gym indemnity form"));
    // Every document the folder lists opens.
    int listed = 0;
    for (const QRegularExpressionMatch &m : QRegularExpression("href=\"([^\"]+)\"").globalMatch(QString::fromUtf8(page))) {
        const auto [docStatus, pdf] = get(folder.resolved(QUrl(m.captured(1))));
        EXPECT_EQ(docStatus, 200) << m.captured(1).toStdString();
        EXPECT_TRUE(pdf.startsWith("%PDF")) << m.captured(1).toStdString();
        ++listed;
    }
    EXPECT_EQ(listed, 4);
    EXPECT_EQ(call({{"path", "getDriveLink"}, {"SID", "999"}, {"link_type", "school_documents"}, principalSession}).body["success"], false);
    EXPECT_EQ(call({{"path", "getDriveLink"}, {"SID", "501"}, {"link_type", "photos"}, principalSession}).body["success"], false);
    // The folder page opens only by the key handed out, and that key opens this school's only.
    QUrl bare = folder;
    bare.setQuery(QString());
    EXPECT_EQ(get(bare).first, 404);
    QUrl otherSchool = folder;
    otherSchool.setPath("/documents/502/");
    EXPECT_EQ(get(otherSchool).first, 404);
}

// The activity calendar's types and week of schedules are those of the school the client names.
TEST_F(SampleBackendTest, ActivityTypesAndSchedulesAreThoseOfTheSelectedSchool) {
    auto typeNames = [this](const char *school) {
        QStringList names;
        for (const ActivityType &t : ServiceHelpers::readReplyList<ActivityType>(
                 rest("GET", "/activity-types", {{"school_id", school}}).body["data"], "getActivitiesType"))
            names << t.actTypeName;
        return names;
    };
    EXPECT_EQ(typeNames("502"), QStringList({"Mini-Cricket", "Koor"}));
    ASSERT_EQ(rest("POST", "/activity-types", {{"act_type_name", "Atletiek"}, {"act_color", "FFFB8C00"}, {"school_id", "502"}}).status, 201);
    EXPECT_TRUE(typeNames("502").contains("Atletiek"));
    EXPECT_FALSE(typeNames("501").contains("Atletiek"));
    EXPECT_FALSE(typeNames("501").contains("Koor"));

    const QDate monday(2031, 2, 3); // a school week
    const Json week = rest("GET", "/activity/valid/schedules", {{"date_from", monday.toString(Qt::ISODate)},
                                                                 {"date_to", monday.addDays(6).toString(Qt::ISODate)},
                                                                 {"school_id", "502"}})
                          .body["data"];
    const QList<ValidSchedule> schedules = ServiceHelpers::readReplyList<ValidSchedule>(week, "fetchActivitiesPerLocation");
    ASSERT_EQ(schedules.size(), 4); // mini-cricket on Tuesday and Thursday, the choir on Monday and Wednesday
    for (const ValidSchedule &s : schedules) {
        EXPECT_EQ(s.schoolId, 502);
        EXPECT_TRUE(Meeting::fromSchedule(s).has_value()) << s.activity.actName.toStdString();
    }
}

// The weekly activities ran on every weekday, in the year-end break and on public holidays too, and
// were "valid until" three months from today: they run on school days, until the end of their term.
TEST_F(SampleBackendTest, WeeklyActivitiesRunOnSchoolDaysUntilTheEndOfTheirTerm) {
    const auto week = [this](const char *from, const char *to) {
        QStringList days;
        const Json list = rest("GET", "/activity/valid/schedules", {{"date_from", from}, {"date_to", to}, {"school_id", "502"}}).body["data"];
        for (const Json &s : list)
            days << s["activity_date"].get<QString>() + " " + s["act_valid_untill"].get<QString>() + " " +
                        QString::number(s["remaining_occurrences"].get<int>());
        days.sort();
        return days;
    };
    // The week of 3 January is in the year-end break.
    EXPECT_TRUE(week("2026-12-28", "2027-01-03").isEmpty());
    EXPECT_TRUE(week("2027-01-11", "2027-01-14").isEmpty());
    // The choir on Mondays and Wednesdays, mini-cricket on Tuesdays and Thursdays, until the end of
    // term 1 (27 March); Monday 22 March is the public holiday of Sunday 21 March.
    EXPECT_EQ(week("2027-03-15", "2027-03-21"), (QStringList{"2027-03-15 2027-03-27 1", "2027-03-16 2027-03-27 2",
                                                             "2027-03-17 2027-03-27 2", "2027-03-18 2027-03-27 2"}));
    // Freedom Day (Tuesday 27 April) has no mini-cricket; the term ends on 26 June, and the
    // Wednesday choir misses Youth Day (16 June).
    EXPECT_EQ(week("2027-04-26", "2027-05-02"),
              (QStringList{"2027-04-26 2027-06-26 9", "2027-04-28 2027-06-26 8", "2027-04-29 2027-06-26 9"}));
}

// A learner's own record, as the learner's home asks for it: by ID, else by admission number.
TEST_F(SampleBackendTest, ALearnerRecordIsFoundByIdOrAdmissionNumber) {
    const Json byId = call({{"path", "getLearnerDetails"}, primarySession, {"SID", "502"}, {"LID", "7003"}}).body;
    ASSERT_EQ(byId["success"], true);
    EXPECT_EQ(byId["data"]["ID"], "7003");
    const Json byNumber = call({{"path", "getLearnerDetails"}, primarySession, {"SID", "502"}, {"LID", ""}, {"toelatingsNommer", "SPS7003"}}).body;
    EXPECT_EQ(byNumber["data"]["ID"], "7003");
    EXPECT_EQ(call({{"path", "getLearnerDetails"}, primarySession, {"SID", "502"}, {"LID", "99999"}}).body["success"], false);
    // The record's age is the one its birth date gives today.
    for (const auto &[sid, lid] : {std::pair{"502", "7003"}, {"501", "5001"}, {"501", "5040"}}) {
        const Json l = call({{"path", "getLearnerDetails"}, principalSession, {"SID", sid}, {"LID", lid}}).body["data"];
        const QDate born = QDate::fromString(l["DOB"].get<QString>(), Qt::ISODate);
        ASSERT_TRUE(born.isValid()) << lid;
        const QDate today = QDate::currentDate();
        const int age = today.year() - born.year() - (QDate(today.year(), born.month(), born.day()) > today ? 1 : 0);
        EXPECT_EQ(l["Ouderdom"].get<QString>().toInt(), age) << lid;
    }
}

// A class list gave every learner of a grade the age grade + 6, while the birth dates beside it
// made half of them a year younger on most days. On every run day each learner's age is the one
// their birth date gives, and they were born in the year that puts them in their grade (turning
// grade + 6 in their school year: in early January, the year just ended).
TEST_F(SampleBackendTest, EveryLearnersAgeIsTheOneTheirBirthDateGives) {
    for (const QDate &day : kYearDays) {
        startOn(day);
        const int schoolYear = day.month() == 1 && day.day() <= 14 ? day.year() - 1 : day.year();
        int checked = 0, younger = 0;
        for (const char *sid : {"501", "502"}) {
            for (const Json &l : call({{"path", "getChannelLearners"}, adminSessionAt(sid), {"SID", sid}}).body.value("data", Json::array())) {
                SCOPED_TRACE(day.toString(Qt::ISODate).toStdString() + " learner " + l.dump());
                const QDate born = QDate::fromString(l["DOB"].get<QString>(), Qt::ISODate);
                ASSERT_TRUE(born.isValid());
                const int grade = l["Graad"].get<QString>().toInt();
                EXPECT_EQ(born.year(), schoolYear - grade - 6);
                const int age = day.year() - born.year() - (QDate(day.year(), born.month(), born.day()) > day ? 1 : 0);
                EXPECT_EQ(l["Ouderdom"].get<QString>().toInt(), age);
                ++checked;
                younger += age < grade + 6;
            }
        }
        EXPECT_GE(checked, 250);
        // Mid-year some birthdays are still to come.
        if (day.month() >= 4 && day.month() <= 8) {
            EXPECT_GT(younger, 0);
        }
    }
}

// An edit that changes a learner's birth date kept whatever age the form sent beside it, so the
// record read as 12 with a birth date that makes the learner 9. On every run day and for birth dates
// either side of the day's birthday, each edit leaves the age the birth date gives.
TEST_F(SampleBackendTest, AnEditedLearnersAgeFollowsTheBirthDate) {
    for (const QDate &day : kYearDays) {
        startOn(day);
        const QDate births[] = {day.addYears(-9), day.addYears(-9).addDays(1), day.addYears(-14).addDays(-1), QDate(day.year() - 11, 2, 28)};
        for (const char *action : {"updateLearner", "updateLearnerFull_v2"}) {
            for (const QDate &born : births) {
                SCOPED_TRACE(day.toString(Qt::ISODate).toStdString() + " " + action + " born " + born.toString(Qt::ISODate).toStdString());
                ASSERT_EQ(call({{"path", action}, {"SID", "501"}, {"ID", "5001"}, {"DOB", born.toString(Qt::ISODate)}, {"Ouderdom", "30"},
                                principalSession})
                              .body["success"],
                          true);
                const Json l = call({{"path", "getLearnerDetails"}, principalSession, {"SID", "501"}, {"LID", "5001"}}).body["data"];
                const int age = day.year() - born.year() - (QDate(day.year(), born.month(), born.day()) > day ? 1 : 0);
                EXPECT_EQ(l["DOB"], Json(born.toString(Qt::ISODate)));
                EXPECT_EQ(l["Ouderdom"], Json(QString::number(age)));
            }
        }
        // An age sent alone does not part the record from its birth date either.
        call({{"path", "updateLearner"}, {"SID", "501"}, {"ID", "5001"}, {"Ouderdom", "30"}, principalSession});
        EXPECT_NE(call({{"path", "getLearnerDetails"}, principalSession, {"SID", "501"}, {"LID", "5001"}}).body["data"]["Ouderdom"], "30");
    }
}

// The school's records agree after an edit: a learner renamed (on Edit Learner or the full editor) is
// listed under the new name, and a class renamed or deleted is so on the timetables too, not left
// there under its old name or as a lesson of a class that is gone.
TEST_F(SampleBackendTest, EditedLearnersAndClassesReadTheSameEverywhere) {
    const auto learner = [this] { return call({{"path", "getLearnerDetails"}, principalSession, {"SID", "501"}, {"LID", "5001"}}).body["data"]; };
    const Json before = learner();
    for (const char *action : {"updateLearner", "updateLearnerFull_v2"}) {
        SCOPED_TRACE(action);
        ASSERT_EQ(call({{"path", action}, {"SID", "501"}, {"ID", "5001"}, {"Name", "Themba"}, {"Surname", "Zulu"}, principalSession})
                      .body["success"],
                  true);
        EXPECT_EQ(learner()["FullName"], "Themba Zulu");
        ASSERT_EQ(call({{"path", action}, {"SID", "501"}, {"ID", "5001"}, {"Surname", "Mthembu"}, principalSession}).body["success"], true);
        EXPECT_EQ(learner()["FullName"], "Themba Mthembu"); // a surname alone keeps the name
        call({{"path", action}, {"SID", "501"}, {"ID", "5001"}, {"Name", before["Name"].get<QString>()},
              {"Surname", before["Surname"].get<QString>()}, principalSession});
        EXPECT_EQ(learner()["FullName"], before["FullName"]);
    }

    const auto week = [this] {
        return call({{"path", "getLearnersTimeTable"}, principalSession, {"SID", "501"}, {"LID", "2001"}, {"case", "teachers"}, {"selectedDay", ""}})
            .body["data"];
    };
    const auto lessonsOf = [&week](const QString &classId) {
        QStringList names;
        for (const Json &e : week())
            if (e["KlasID"] == Json(classId))
                names << e["VakPrefix"].get<QString>();
        return names;
    };
    const Json added = call({{"path", "addClassesV2"}, principalSession, {"SID", "501"}, {"Vak", "Drama 10Z"}, {"TID", "2001"}, {"TypeID", "2"}}).body;
    ASSERT_EQ(added["success"], true);
    const QString id = added["data"]["ID"].get<QString>();
    const QString slot = QStringLiteral(R"([{"KlasID":"%1","Dae":"5","Periode":"8","KlasLokaalID":"","SID":"501"}])").arg(id);
    ASSERT_EQ(call({{"path", "addTimeTableClassAllocated"}, principalSession, {"SID", "501"}, {"params", slot}, {"force", "1"}}).body["success"], true);
    ASSERT_EQ(lessonsOf(id), QStringList{"Drama 10Z"});
    ASSERT_EQ(call({{"path", "updateClasses"}, principalSession, {"SID", "501"}, {"ID", id}, {"Vak", "Theatre 10Z"}, {"TID", "0"}, {"LokaalID", "0"},
                    {"TypeID", "0"}}).body["success"], true);
    EXPECT_EQ(lessonsOf(id), QStringList{"Theatre 10Z"});
    ASSERT_EQ(call({{"path", "deleteClassesV2"}, principalSession, {"SID", "501"}, {"ID", id}}).body["success"], true);
    EXPECT_EQ(lessonsOf(id), QStringList{});
}

// A learner is changed by the school's administrators and teachers (the medical aid by the learner's
// parents too), in the learner's own fields only: not without a session, not by a parent (nor by the
// learner, the medical aid neither), and never
// the account link or the gateway's fields of the request. A refused medical aid leaves the parents'
// lists as they were.
TEST_F(SampleBackendTest, ALearnerIsChangedByTheSchoolsStaffInTheLearnersOwnFieldsOnly) {
    const auto learner = [this](const char *sid, const char *lid) {
        return call({{"path", "getLearnerDetails"}, principalSession, {"SID", sid}, {"LID", lid}}).body["data"];
    };
    const QPair<QString, QString> parent{"token", sessionOf("1003")}; // a parent of 7003 and 7030 at 502
    struct Case {
        const char *action, *lid, *why;
        QPair<QString, QString> session;
        const char *refusal;
    };
    const Case refusedCases[] = {
        {"updateLearner", "7003", "no session", {}, "Please sign in again"},
        {"updateLearnerFull_v2", "7003", "no session", {}, "Please sign in again"},
        {"updateLearnerMedical", "7003", "no session", {}, "Please sign in again"},
        {"updateLearner", "7003", "a parent", parent, "Only the school's administrators and teachers can change a learner"},
        {"updateLearnerFull_v2", "7003", "a parent", parent, "Only the school's administrators and teachers can change a learner"},
        {"updateLearnerMedical", "7001", "another's parent", parent,
         "Only the learner's parents and the school's administrators and teachers can change the medical aid"},
        {"updateLearnerMedical", "7003", "the learner", {"token", sessionOf("1004")},
         "Only the learner's parents and the school's administrators and teachers can change the medical aid"},
        {"updateLearner", "7003", "the learner", {"token", sessionOf("1004")}, "Only the school's administrators and teachers can change a learner"},
    };
    const auto otherParent = [this] { // of 7001 and 7002
        const Json rows = call({{"path", "getParentDetailsWithMedical"}, {"PID", "4001"}, {"token", sessionOf("1008")}}).body["data"];
        return rows.empty() ? Json() : rows[0];
    };
    const Json otherBefore = otherParent();
    ASSERT_EQ(otherBefore.value("LIDs", Json()), "7001,7002");
    for (const Case &c : refusedCases) {
        SCOPED_TRACE(std::string(c.action) + " by " + c.why);
        const Json before = learner("502", c.lid);
        QList<QPair<QString, QString>> fields{{"path", c.action}, {"SID", "502"}, {"ID", c.lid}, {"LID", c.lid},
                                               {"Name", "Changed"}, {"medical_aid_name", "Bonitas"}};
        if (!c.session.second.isEmpty())
            fields << c.session;
        const Answer a = call(fields);
        EXPECT_EQ(a.body["success"], false);
        EXPECT_EQ(a.body["desc"], c.refusal);
        EXPECT_EQ(learner("502", c.lid), before);
    }
    EXPECT_EQ(otherParent(), otherBefore);
    // Nor is a learner added or deleted so.
    for (const Case &c : {Case{"deleteLearner", "7003", "no session", {}, "Please sign in again"},
                          Case{"deleteLearner", "7003", "a parent", parent, "Only the school's administrators and teachers can change a learner"},
                          Case{"addLearner", "", "no session", {}, "Please sign in again"},
                          Case{"addLearner", "", "a parent", parent, "Only the school's administrators and teachers can change a learner"}}) {
        SCOPED_TRACE(std::string(c.action) + " by " + c.why);
        QList<QPair<QString, QString>> fields{{"path", c.action}, {"SID", "502"}, {"ID", c.lid}, {"Name", "Sneaked"}, {"Surname", "In"}};
        if (!c.session.second.isEmpty())
            fields << c.session;
        EXPECT_EQ(call(fields).body.value("desc", Json()), c.refusal);
    }
    EXPECT_EQ(learner("502", "7003").value("ID", Json()), "7003");
    EXPECT_TRUE(call({{"path", "getAllLearners"}, primarySession, {"SID", "502"}, {"search", "Sneaked"}}).body["data"].empty());

    // The parent's own child's medical aid, in its medical fields only.
    ASSERT_EQ(call({{"path", "updateLearnerMedical"}, {"SID", "502"}, {"LID", "7003"}, {"medical_aid_name", "Bonitas"},
                    {"Name", "Changed"}, parent})
                  .body["success"],
              true);
    EXPECT_EQ(learner("502", "7003")["medical_aid_name"], "Bonitas");
    EXPECT_NE(learner("502", "7003")["Name"], "Changed");

    // The principal's edit changes the learner's fields, not the account link nor the gateway's fields.
    const Json before = learner("501", "5002");
    ASSERT_EQ(call({{"path", "updateLearnerFull_v2"}, {"SID", "501"}, {"ID", "5002"}, {"DrName", "Dr Naidoo"}, {"UID", "1003"},
                    {"platform", "android"}, {"fromWeb", "0"}, {"school_logo", "x.png"}, principalSession})
                  .body["success"],
              true);
    const Json after = learner("501", "5002");
    EXPECT_EQ(after["DrName"], "Dr Naidoo");
    EXPECT_EQ(after["UID"], before["UID"]);
    for (const char *key : {"platform", "fromWeb", "school_logo", "token"})
        EXPECT_FALSE(after.contains(key)) << key;
    // A learner added has no account link, whatever the request names.
    const Json added = call({{"path", "addLearner"}, {"SID", "501"}, {"Name", "Unlinked"}, {"Surname", "Learner"}, {"UID", "1003"},
                             {"platform", "android"}, principalSession})
                           .body;
    ASSERT_EQ(added.value("success", Json()), true);
    const Json record = learner("501", added["data"]["ID"].get<std::string>().c_str());
    EXPECT_EQ(record["UID"], "");
    EXPECT_EQ(record["FullName"], "Unlinked Learner");
    EXPECT_FALSE(record.contains("platform"));
    EXPECT_EQ(call({{"path", "deleteLearner"}, {"SID", "501"}, {"ID", record["ID"].get<QString>()}, principalSession}).body["success"],
              true);
}

// An admission number given on an edit (the missing admission number prompt) is that learner's
// alone, as on adding one: a second learner with it took the first one's photo and class moves.
// The learner's own number may be given again.
TEST_F(SampleBackendTest, AnAdmissionNumberGivenOnAnEditIsThatLearnersAlone) {
    const auto learner = [this](const char *lid) { return call({{"path", "getLearnerDetails"}, principalSession, {"SID", "501"}, {"LID", lid}}).body["data"]; };
    const Json before = learner("5002");
    const QString taken = learner("5003")["Toelatingsnommer"].get<QString>();
    for (const QString &typed : {taken, taken.toLower() + " "}) {
        const Json twice = call({{"path", "updateLearner"}, {"SID", "501"}, {"ID", "5002"}, {"Toelatingsnommer", typed}, principalSession}).body;
        EXPECT_EQ(twice.value("desc", Json()), "Admission number in use") << typed.toStdString();
    }
    EXPECT_EQ(learner("5002")["Toelatingsnommer"], before["Toelatingsnommer"]);
    EXPECT_EQ(call({{"path", "updateLearner"}, {"SID", "501"}, {"ID", "5002"}, {"Toelatingsnommer", before["Toelatingsnommer"].get<QString>()},
                    principalSession})
                  .body.value("success", Json()),
              true);
}

// A learner with a report card of their own gets it (the parent's child at the primary school),
// on screen and in the PDF; another learner of the school its card under their own name; a
// learner the school does not know the high-school card.
TEST_F(SampleBackendTest, ReportCardsAndAttendanceAreThoseOfTheLearnerAskedFor) {
    const int year = QDate::currentDate().year() - 1; // last year's card, all of whose terms are released
    const auto card = [&](const char *lid) {
        return call({{"path", "reportCard_getMarksForLearner"}, {"SID", "502"}, primarySession, {"LID", lid}, {"Datayear", QString::number(year)}}).body;
    };
    const Json zoe = card("7003");
    ASSERT_EQ(zoe.value("success", false), true) << zoe.dump();
    ASSERT_TRUE(zoe.contains("data") && zoe["data"].contains("learner")) << zoe.dump().substr(0, 300);
    EXPECT_EQ(zoe["data"]["learner"]["name"], "Zoe");
    EXPECT_EQ(zoe["data"]["learner"]["grade"], 4);
    EXPECT_EQ(card("5001")["data"]["learner"]["name"], "Thabo");
    const Json pdf = call({{"path", "reportCard_generateReportPDF"}, {"SID", "502"}, primarySession, {"LID", "7003"}, {"Term", "1"},
                           {"Datayear", QString::number(year)}}).body;
    ASSERT_EQ(pdf.value("success", false), true) << pdf.dump();
    const auto [status, document] = fetch(QUrl(QString::fromStdString(pdf["data"]["url"].get<std::string>())));
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(document.contains("Zoe Steyn - Grade 4")) << document.left(400).toStdString();
    // The attendance history names the learner as the school does (a made-up one for others).
    const Json history = call({{"path", "getLearnerRollCall"}, {"SID", "502"}, {"LID", "7003"}, {"token", sessionOf("1004")}}).body;
    ASSERT_TRUE(history.contains("data") && !history["data"].empty()) << history.dump().substr(0, 300);
    EXPECT_EQ(history["data"][0]["Name"], "Zoe");
    EXPECT_EQ(history["data"][0]["Surname"], "Steyn");
    EXPECT_EQ(call({{"path", "getLearnerRollCall"}, {"SID", "502"}, {"LID", "999999"}, primarySession}).body["data"][0]["Surname"], "999999");
    // A high-school learner without a card of their own gets the high-school card under their own
    // name and grade, on screen and in the PDF, not under another learner's.
    for (const char *lid : {"5001", "5085"}) {
        SCOPED_TRACE(lid);
        const Json record = call({{"path", "getLearnerDetails"}, principalSession, {"SID", "501"}, {"LID", lid}}).body["data"];
        ASSERT_TRUE(record.is_object() && record.contains("Name")) << record.dump().substr(0, 300);
        const Json learner = call({{"path", "reportCard_getMarksForLearner"}, {"SID", "501"}, principalSession, {"LID", lid}, {"Datayear", QString::number(year)}})
                                 .body["data"]["learner"];
        EXPECT_EQ(learner["id"], QString::fromLatin1(lid).toInt());
        EXPECT_EQ(learner["name"], record["Name"]);
        EXPECT_EQ(learner["surname"], record["Surname"]);
        const QString grade = record["Graad"].is_string() ? record["Graad"].get<QString>() : QString::number(record["Graad"].get<int>());
        EXPECT_EQ(learner["grade"], grade.toInt());
        const Json own = call({{"path", "reportCard_getMarksForLearner"}, {"SID", "501"}, principalSession, {"LID", lid}, {"Datayear", QString::number(year)}}).body;
        for (const Json &term : own["data"]["terms"])
            for (const Json &subject : term["subjects"])
                EXPECT_TRUE(subject["subjectName"].get<QString>().endsWith(QStringLiteral("(Gr %1)").arg(grade))) << subject["subjectName"];
        const Json made = call({{"path", "reportCard_generateReportPDF"}, {"SID", "501"}, principalSession, {"LID", lid}, {"Term", "1"},
                                {"Datayear", QString::number(year)}}).body;
        ASSERT_EQ(made.value("success", false), true) << made.dump();
        const auto [got, text] = fetch(QUrl(QString::fromStdString(made["data"]["url"].get<std::string>())));
        EXPECT_EQ(got, 200);
        EXPECT_TRUE(text.contains((record["Name"].get<QString>() + QLatin1Char(' ') + record["Surname"].get<QString>() +
                                   QStringLiteral(" - Grade ") + grade).toUtf8()))
            << text.left(400).toStdString();
    }
}

// The primary school's marks are of primary subjects in its own grades: each of its classes
// captures the subjects of its grade (its subject classes their own subject), and a learner of
// its class lists without a card of their own gets a primary card under their own name and grade.
TEST_F(SampleBackendTest, ThePrimarySchoolsMarksAreOfPrimarySubjects) {
    const QStringList primary = {"Mathematics", "English Home Language", "Natural Sciences and Technology", "Social Sciences", "Life Skills",
                                 "Afrikaans First Additional Language", "isiZulu Second Additional Language", "Creative Arts"};
    QStringList senior = primary; // 7A has no Afrikaans lessons
    senior.removeAll("Afrikaans First Additional Language");
    struct Case {
        const char *klas;
        int grade;
        QStringList subjects; // empty: every primary subject
    };
    for (const Case &c : {Case{"601", 4, {}}, Case{"603", 6, {}}, Case{"604", 7, senior}, Case{"611", 6, {"Mathematics"}},
                          Case{"612", 7, {"Life Skills"}}}) {
        SCOPED_TRACE(c.klas);
        const Answer subjects = staffCall({{"path", "getSubjectsFromKlas"}, {"SID", "502"}, {"KlasID", c.klas}});
        QStringList names;
        for (const Json &sub : subjects.body["data"]) {
            names << sub["Name"].get<QString>();
            EXPECT_EQ(sub["SubjectGrade"], c.grade);
        }
        EXPECT_EQ(names, c.subjects.isEmpty() ? primary : c.subjects);
    }
    const Answer maths = staffCall({{"path", "getSubjectCriteriaV2"}, {"SID", "502"}, {"Grade", "6"}, {"SubjectID", "7"}, {"Term", "Term1"}, {"DataYear", "2026"}});
    EXPECT_EQ(maths.body["data"].size(), 3u);
    const QString year = QString::number(QDate::currentDate().year() - 1);
    const Answer learner = call({{"path", "getLearnerDetails"}, primarySession, {"SID", "502"}, {"LID", "7040"}});
    const Answer card = call({{"path", "reportCard_getMarksForLearner"}, {"SID", "502"}, primarySession, {"LID", "7040"}, {"Datayear", year}});
    ASSERT_EQ(card.body.value("success", false), true) << card.body.dump().substr(0, 300);
    EXPECT_EQ(card.body["data"]["learner"]["name"], learner.body["data"]["Name"]);
    EXPECT_EQ(card.body["data"]["learner"]["surname"], learner.body["data"]["Surname"]);
    EXPECT_EQ(std::to_string(card.body["data"]["learner"]["grade"].get<int>()), learner.body["data"]["Graad"].get<std::string>());
    int subjects = 0;
    for (const Json &term : card.body["data"]["terms"])
        for (const Json &sub : term["subjects"]) {
            ++subjects;
            const QString name = sub["subjectName"].get<QString>();
            EXPECT_TRUE(primary.contains(name.section(QStringLiteral(" (Gr"), 0, 0))) << name.toStdString();
            EXPECT_TRUE(name.endsWith(" (Gr " + learner.body["data"]["Graad"].get<QString>() + ")")) << name.toStdString();
        }
    EXPECT_GT(subjects, 4);
}

// Who gave a merit or let a learner out of class is one of the school's staff, and a parent's
// children are named and numbered as the class lists name them.
TEST_F(SampleBackendTest, MeritsSlipsAndParentsNameTheSchoolsOwnPeople) {
    startOn(kASchoolDay); // a day learners are let out of class
    for (const auto &[sid, classes] : {std::pair{"501", QStringList{"404", "401"}}, std::pair{"502", QStringList{"601"}}}) {
        SCOPED_TRACE(sid);
        QStringList staff;
        const Answer teachers = call({{"path", "getTeachersChannel"}, {"SID", sid}, adminSessionAt(sid), {"loadAll", "1"}});
        for (const Json &t : teachers.body["data"])
            staff << t["Title"].get<QString>() + QLatin1Char(' ') + t["Name"].get<QString>() + QLatin1Char(' ') + t["Surname"].get<QString>();
        int merits = 0, slips = 0;
        for (const QString &klas : classes) {
            const Answer learners = call({{"path", "getChildrenDetails"}, principalSession, {"SID", sid}, {"KlasID", klas}, {"pageSize", "1000"}, {"pageIndex", "0"}});
            for (const Json &l : learners.body["data"]) {
                const Answer records = call({{"path", "getLearnerMerits"}, principalSession, {"SID", sid}, {"LID", l["ID"].get<QString>()}});
                for (const Json &m : records.body["data"]) {
                    ++merits;
                    EXPECT_TRUE(staff.contains(m["TFullName"].get<QString>())) << m["TFullName"];
                }
                if (l.value("_isPermissionSlipOngoing", false)) {
                    ++slips;
                    EXPECT_TRUE(staff.contains(l["assignedTeacher"].get<QString>())) << l["assignedTeacher"];
                }
            }
        }
        EXPECT_GT(merits, 0);
        if (QLatin1String(sid) == QLatin1String("501")) {
            EXPECT_GT(slips, 0);
        }
    }
    for (const char *pid : {"4001", "4002"}) {
        SCOPED_TRACE(pid);
        const Json parents = call({{"path", "getParentDetailsWithMedical"}, {"SID", "502"}, {"PID", pid},
                                   {"token", sessionOf(QByteArray(pid) == "4001" ? "1008" : "1003")}})
                                 .body["data"];
        ASSERT_EQ(parents.size(), 1u);
        const QStringList ids = parents[0]["LIDs"].get<QString>().split(QLatin1Char(','));
        const QStringList names = parents[0]["learnerNames"].get<QString>().split(QLatin1Char(','));
        const QStringList numbers = parents[0]["Toelatingsnommers"].get<QString>().split(QLatin1Char(','));
        ASSERT_EQ(names.size(), ids.size());
        ASSERT_EQ(numbers.size(), ids.size());
        for (qsizetype i = 0; i < ids.size(); ++i) {
            const Json l = call({{"path", "getLearnerDetails"}, primarySession, {"SID", "502"}, {"LID", ids[i]}}).body["data"];
            EXPECT_EQ(l.value("FullName", Json("")).get<QString>(), names[i]) << ids[i].toStdString();
            EXPECT_EQ(l.value("Toelatingsnommer", Json("")).get<QString>(), numbers[i]) << ids[i].toStdString();
        }
    }
}

// A parent's record (ID number, medical aid, children) is that parent's, or an administrator's of
// its school: a request naming another parent's record read it, with or without a session.
TEST_F(SampleBackendTest, AParentsRecordIsReadByThatParentOrTheSchoolsAdministrators) {
    // User 1088 links as a parent at the high school, where the principal is the administrator.
    const Json learners = call({{"path", "getChannelLearners"}, principalSession, {"SID", "501"}}).body["data"];
    ASSERT_FALSE(learners.empty());
    const QString ruths = linkAsParentAtTheHighSchool("1088", learners.back()["IDNumber"].get<QString>(), "Ruth", "Mahlangu", "7902145009081");
    ASSERT_FALSE(ruths.isEmpty());
    struct Case {
        QString pid;
        const char *token;
        bool read;
    };
    for (const Case &c : {Case{"4002", "sample-session-parent-1003", true}, Case{"4002", "sample-session-principal-1001", false},
                          Case{"4002", "sample-session-newteacher-1002", false}, Case{"4002", "sample-session-parent-1308", false},
                          Case{ruths, "sample-session-applicant-1088", true}, Case{ruths, "sample-session-principal-1001", true},
                          Case{ruths, "sample-session-parent-1003", false}, Case{"4002", "", false}, Case{"4002", "guess", false}}) {
        const Answer a = call({{"path", "getParentDetailsWithMedical"}, {"PID", c.pid}, {"token", c.token}});
        const Json &rows = a.body["data"];
        EXPECT_EQ(rows.size(), c.read ? 1u : 0u) << c.pid.toStdString() << " " << c.token;
        if (c.read && rows.size() == 1) {
            EXPECT_EQ(rows[0]["ID"].get<QString>(), c.pid);
        }
        if (QByteArray(c.token).isEmpty() || QByteArray(c.token) == "guess") {
            EXPECT_EQ(a.body["desc"], "Please sign in again");
        }
    }
}

// A parent's record is changed by that parent, or by an administrator of its school: a request
// naming another parent's record changed it or took a child off it, with or without a session.
TEST_F(SampleBackendTest, AParentsRecordIsChangedByThatParentOrTheSchoolsAdministrators) {
    // User 4343 links as a parent at the high school, where the principal is the administrator.
    const Json learners = call({{"path", "getChannelLearners"}, principalSession, {"SID", "501"}}).body["data"];
    ASSERT_FALSE(learners.empty());
    const QString siphos = linkAsParentAtTheHighSchool("4343", learners.front()["IDNumber"].get<QString>(), "Sipho", "Dube", "8001015009087");
    ASSERT_FALSE(siphos.isEmpty());
    const auto recordOf = [this](const QString &pid, const QString &uid) {
        const Json rows = call({{"path", "getParentDetailsWithMedical"}, {"PID", pid}, {"token", sessionOf(uid)}}).body["data"];
        return rows.is_array() && rows.size() == 1 ? rows[0] : Json();
    };
    const Json ownersBefore = recordOf("4002", "1003");
    ASSERT_TRUE(ownersBefore.is_object());
    const QString child = ownersBefore["LIDs"].get<QString>().split(QLatin1Char(',')).front();

    struct Case {
        const char *action;
        QString pid;
        QString uid; // whose session; empty: none
        const char *desc; // the refusal; none: done
    };
    const char *const notYours = "You can only change your own parent details";
    for (const Case &c : {Case{"updateParentDetails", "4002", "", "Please sign in again"},
                          Case{"updateParentProfile", "4002", "", "Please sign in again"},
                          Case{"removeLearnerFromParent", "4002", "", "Please sign in again"},
                          Case{"updateParentDetails", "4002", "1002", notYours},
                          Case{"updateParentProfile", "4002", "1308", notYours},
                          // The principal administers the high school, not the primary school.
                          Case{"updateParentDetails", "4002", "1001", notYours},
                          Case{"removeLearnerFromParent", "4002", "1002", notYours},
                          // A parent id the school does not have: nothing to save.
                          Case{"updateParentDetails", "4999", "1001", "Parent not found"},
                          Case{"updateParentProfile", "", "1003", "Parent not found"},
                          // Changes sent for review, by the parent only.
                          Case{"parentSelfUpdate", "4002", "", "Please sign in again"},
                          Case{"parentSelfUpdate", "4002", "1308", notYours},
                          Case{"parentSelfUpdate", "4999", "1003", "Parent not found"},
                          Case{"parentSelfUpdate", "4002", "1003", nullptr},
                          Case{"updateParentDetails", siphos, "1001", nullptr},
                          Case{"updateParentProfile", siphos, "4343", nullptr}}) {
        const Answer a = call({{"path", c.action}, {"PID", c.pid}, {"LID", child}, {"Name", "Changed"}, {"name", "Changed"},
                               {"token", sessionOf(c.uid)}});
        EXPECT_EQ(a.body["success"], c.desc == nullptr) << c.action << " " << c.pid.toStdString() << " " << c.uid.toStdString();
        if (c.desc) {
            EXPECT_EQ(a.body["desc"], c.desc) << c.action << " " << c.uid.toStdString();
            EXPECT_EQ(a.body["message"], c.desc) << c.action << " " << c.uid.toStdString();
        }
    }
    EXPECT_EQ(recordOf("4002", "1003"), ownersBefore);
    EXPECT_EQ(recordOf(siphos, "4343").value("name", Json("")), "Changed");
}

// A teacher links the account by the email the school has for them and the emailed code (always
// "123456" in the sample); the school list then holds the teacher role with the teacher's record.
TEST_F(SampleBackendTest, TeacherEmailLinksAreKeptForTheRun) {
    // Sent with the session of `as` (the signed-in user) and naming `uid`.
    auto verify = [this](const QString &email, const QString &code, const QString &uid, const QString &as = QString()) {
        static const QMap<QString, QString> sessions{{"1094", "sample-session-applicant-1094"}, {"1004", "sample-session-learner-1004"}};
        return call({{"path", "linkAccVerify"}, {"Email", email}, {"Code", code}, {"RID", "2"}, {"UID", uid},
                     {"token", sessions.value(as.isEmpty() ? uid : as)}})
            .body;
    };
    const QList<QList<QPair<QString, QString>>> refused{
        {{"path", "linkAccSend"}, {"Email", ""}, {"RID", "2"}, {"token", "sample-session-applicant-1094"}},
        {{"path", "linkAccSend"}, {"Email", "nobody@sample.school"}, {"RID", "2"}, {"token", "sample-session-applicant-1094"}},
        {{"path", "linkAccSend"}, {"Email", "ayesha@sample.school"}, {"RID", "77"}, {"token", "sample-session-applicant-1094"}},
        {{"path", "linkAccVerify"}, {"Email", "ayesha@sample.school"}, {"Code", "123456"}, {"RID", "2"}, {"UID", "1094"},
         {"token", "sample-session-applicant-1094"}}, // nothing sent yet
    };
    for (const auto &fields : refused) {
        const Json no = call(fields).body;
        EXPECT_EQ(no["success"], false) << fields[1].second.toStdString();
        EXPECT_FALSE(no.value("desc", std::string()).empty());
    }

    // User 1094, with no school yet, becomes the teacher Ayesha Patel (2005) of 501.
    ASSERT_EQ(call({{"path", "linkAccSend"}, {"Email", " Ayesha@Sample.School "}, {"RID", "2"}, {"token", "sample-session-applicant-1094"}})
                  .body["success"],
              true);
    const Json wrong = verify("ayesha@sample.school", "654321", "1094");
    EXPECT_EQ(wrong["success"], false);
    EXPECT_FALSE(wrong.value("desc", std::string()).empty());
    ASSERT_EQ(verify("ayesha@sample.school", "123456", "1094")["success"], true);
    const std::optional<ChannelsModel> high = schoolOf("1094", "501");
    ASSERT_TRUE(high.has_value());
    EXPECT_EQ(high->list_linkToUser, "2005");
    const std::optional<QList<ChannelRoleChoice>> roles = ChannelRoles::choices(*high);
    ASSERT_TRUE(roles.has_value());
    EXPECT_EQ(*roles, QList<ChannelRoleChoice>({{0, "2", "Teacher"}}));
    EXPECT_EQ(verify("ayesha@sample.school", "123456", "1094")["success"], false); // a code links once
    // Without a session no code is sent and nothing is linked, whoever is named.
    expectRefusedCall({{"path", "linkAccSend"}, {"Email", "johan@sample.school"}, {"RID", "2"}}, "", "Please sign in again");
    ASSERT_EQ(call({{"path", "linkAccSend"}, {"Email", "johan@sample.school"}, {"RID", "2"}, {"token", sessionOf("1004")}}).body["success"], true);
    EXPECT_EQ(call({{"path", "linkAccVerify"}, {"Email", "johan@sample.school"}, {"Code", "123456"}, {"RID", "2"}, {"UID", "1001"}})
                  .body["success"],
              false);

    // The sample learner belongs to 502 only: 501 joins the list with the teacher role. Naming the
    // principal, the link is still the signed-in learner's.
    ASSERT_EQ(verify("johan@sample.school", "123456", "1001", "1004")["success"], true);
    EXPECT_NE(schoolOf("1001", "501")->list_linkToUser, "2001,2004");
    const std::optional<ChannelsModel> added = schoolOf("1004", "501");
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(added->roleId, "2");
    EXPECT_EQ(added->linkToUser, "2004");
    EXPECT_EQ(schoolOf("1004", "502")->roleId, "4");
}

// A parent links to learners of the selected school by their ID numbers: the parent's record lists
// them (a new parent's is made from the details sent) and the school list leads to that record.
TEST_F(SampleBackendTest, ParentLearnerLinksByIdNumberAreKeptForTheRun) {
    const Json learners = call({{"path", "getChannelLearners"}, primarySession, {"SID", "502"}}).body["data"];
    ASSERT_GT(learners.size(), 12u);
    auto text = [](const Json &v) { return QString::fromStdString(v.get<std::string>()); };
    auto link = [this](const QString &uid, const QString &sid, const QString &numbers, const QString &name, QString token = QString()) {
        static const QMap<QString, QString> sessions{{"1093", "sample-session-applicant-1093"}, {"1003", "sample-session-parent-1003"}};
        if (token.isEmpty())
            token = sessions.value(uid);
        return call({{"path", "linkParentWithLearnersMultiple"}, {"LearnerIDNums", numbers}, {"UID", uid}, {"SID", sid}, {"token", token},
                     {"ParentName", name}, {"ParentSurname", "Nkosi"}, {"ParentIDNum", "7705125009083"},
                     {"ParentCell", "0825550147"}, {"ParentEmail", "themba.nkosi@example.co.za"}, {"Relationship", "Father"}})
            .body;
    };
    // Read in the session of the record's parent: the sample parent's (4002), else user 1093's.
    auto parent = [this](const QString &pid) {
        const QString token = sessionOf(pid == QLatin1String("4002") ? "1003" : "1093");
        return readList<ParentsDetailsModel>(call({{"path", "getParentDetailsWithMedical"}, {"PID", pid}, {"token", token}}).body["data"],
                                             "getParentDetailsWithMedical", OnBadItem::Fail);
    };
    const QString unknown = "0000000000000";
    const QList<QStringList> refused{// user, school, ID numbers
                                     {"1093", "502", ""},
                                     {"1093", "999", text(learners[12]["IDNumber"])},
                                     {"", "502", text(learners[12]["IDNumber"])},
                                     {"1093", "502", unknown}};
    for (const QStringList &c : refused) {
        const Json no = link(c[0], c[1], c[2], "Themba");
        EXPECT_EQ(no["success"], false) << c.join('/').toStdString();
        EXPECT_FALSE(no.value("message", std::string()).empty());
    }

    // The sample parent (record 4002) adds a third child; the unknown ID number is reported, not linked.
    const Json added = link("1003", "502", text(learners[10]["IDNumber"]) + "," + unknown, "Lerato");
    ASSERT_EQ(added["success"], true);
    EXPECT_TRUE(added.value("message", std::string()).find(unknown.toStdString()) != std::string::npos);
    ASSERT_EQ(added["data"].size(), 2u);
    EXPECT_EQ(added["data"][1]["status"], "not found");
    const QList<ParentsDetailsModel> lerato = parent("4002");
    ASSERT_EQ(lerato.size(), 1);
    EXPECT_EQ(lerato[0].LIDs, QStringList({"7003", "7030", text(learners[10]["ID"])}));
    EXPECT_EQ(lerato[0].learnerNames->last(), text(learners[10]["FullName"]));
    EXPECT_EQ(lerato[0].name, "Lerato"); // the record keeps its own details
    EXPECT_EQ(link("1003", "502", text(learners[10]["IDNumber"]), "Lerato")["data"][0]["status"], "already linked");
    EXPECT_EQ(parent("4002")[0].LIDs->size(), 3);

    // User 1093 has no parent record: one is made, and the parent role at 502 now leads to it.
    ASSERT_EQ(link("1093", "502", text(learners[11]["IDNumber"]), "Themba")["success"], true);
    std::optional<ChannelsModel> primary = schoolOf("1093", "502");
    ASSERT_TRUE(primary.has_value());
    const std::optional<QList<ChannelRoleChoice>> roles = ChannelRoles::choices(*primary);
    ASSERT_TRUE(roles.has_value());
    const auto asParent = std::find_if(roles->begin(), roles->end(), [](const ChannelRoleChoice &c) { return c.roleId == "3"; });
    ASSERT_NE(asParent, roles->end());
    ChannelRoles::choose(*primary, *asParent);
    const QList<ParentsDetailsModel> themba = parent(primary->linkToUser);
    ASSERT_EQ(themba.size(), 1);
    EXPECT_EQ(themba[0].UID, "1093");
    EXPECT_EQ(themba[0].name + " " + themba[0].surname, "Themba Nkosi");
    EXPECT_EQ(themba[0].relationship, "Father");
    EXPECT_EQ(themba[0].LIDs, QStringList({text(learners[11]["ID"])}));

    // Naming the sample parent, a link goes to the signed-in user's own record, not to hers.
    ASSERT_EQ(link("1003", "502", text(learners[13]["IDNumber"]), "Themba", "sample-session-applicant-1093")["success"], true);
    EXPECT_EQ(parent("4002")[0].LIDs->size(), 3);
    EXPECT_EQ(parent(primary->linkToUser)[0].LIDs->size(), 2);
}

// The daily activities page and the learner sheet's history ask for a range of days: only the
// activities on those days come back (the sample parent's child has some 1, 3 and 8 school days ago).
TEST_F(SampleBackendTest, DailyActivitiesAreThoseOfTheRangeAskedFor) {
    const QDate today = QDate::currentDate();
    const auto day = [&](int daysAgo) { return today.addDays(-daysAgo).toString(Qt::ISODate); };
    const auto schoolDay = [&](int back) {
        QDate d = today;
        while (!schoolsOpenOn(d))
            d = d.addDays(-1);
        for (; back > 0; --back)
            do
                d = d.addDays(-1);
            while (!schoolsOpenOn(d));
        return d.toString(Qt::ISODate);
    };
    const auto starts = [&](const QString &from, const QString &to) {
        const Json body = call({{"path", "getDailyActivitiesRange"}, primarySession, {"SID", "502"}, {"LID", "7003"}, {"startDate", from}, {"endDate", to}}).body;
        EXPECT_EQ(body.value("success", false), true) << body.dump();
        QStringList out;
        for (const Json &a : body.value("data", Json::array()))
            out << a["startTime"].get<QString>().left(10);
        out.sort();
        return out;
    };
    const QStringList all = starts(day(60), day(0)); // eight school days back can lie past the December break
    ASSERT_TRUE(all.contains(schoolDay(1)) && all.contains(schoolDay(3)) && all.contains(schoolDay(8))) << all.join(", ").toStdString();
    const struct {
        int from, to; // days ago
    } ranges[] = {{2, 0}, {1, 1}, {3, 3}, {8, 8}, {8, 3}, {0, 0}, {30, 9}};
    for (const auto &r : ranges) {
        QStringList expected;
        for (const QString &d : all)
            if (d >= day(r.from) && d <= day(r.to))
                expected << d;
        EXPECT_EQ(starts(day(r.from), day(r.to)), expected) << r.from << " to " << r.to << " days ago";
    }
}
// A merge deletes its source class: into a class the school has not got, or into itself, it is
// refused and the class keeps its learners; into a class of the school, they move there.
TEST_F(SampleBackendTest, MergingClassesNeedsAnotherClassOfTheSchool) {
    const auto learnersOf = [this](const QString &classId) {
        return call({{"path", "getChildrenDetails"}, principalSession, {"SID", "501"}, {"KlasID", classId}, {"pageSize", "1000"}, {"pageIndex", "0"}})
            .body.value("data", Json::array()).size();
    };
    const auto classIds = [this] {
        QStringList ids;
        const Json classes = staffCall({{"path", "getClassesTeacher"}, {"SID", "501"}, {"TID", "2001"}, {"classType", ""}}).body["data"];
        for (const Json &c : classes)
            ids << c["ID"].get<QString>();
        return ids;
    };
    const auto addClass = [this](const char *name) {
        const Json added = call({{"path", "addClassesV2"}, principalSession, {"SID", "501"}, {"Vak", name}, {"TID", "2001"}, {"TypeID", "2"},
                                 {"duplicateClassId", "406"}}).body;
        EXPECT_EQ(added["success"], true) << added.dump();
        return added["data"]["ID"].get<QString>();
    };
    const QString source = addClass("Merge Source 10Y"), into = addClass("Merge Target 10Y");
    ASSERT_EQ(learnersOf(source), 25u);
    const auto merge = [this, &source](const QString &target) {
        return call({{"path", "mergeClasses"}, principalSession, {"SID", "501"}, {"sourceClassId", source}, {"targetClassId", target}}).body;
    };
    for (const QString &target : {QStringLiteral("999999"), QString(), source, QStringLiteral("407x")}) {
        const Json no = merge(target);
        EXPECT_EQ(no["success"], false) << target.toStdString();
        EXPECT_FALSE(no.value("message", std::string()).empty()) << target.toStdString();
        EXPECT_TRUE(classIds().contains(source)) << target.toStdString();
        EXPECT_EQ(learnersOf(source), 25u) << target.toStdString();
    }
    const Json merged = merge(into);
    EXPECT_EQ(merged["success"], true) << merged.dump();
    EXPECT_FALSE(classIds().contains(source));
    EXPECT_EQ(learnersOf(into), 25u);
    call({{"path", "deleteClassesV2"}, principalSession, {"SID", "501"}, {"ID", into}});
}
// Each payment of the fee office's register pays an invoice of the payer's own family, and no invoice
// took more than it was billed: the register's payments named invoices no family had (two of every
// three families owed nothing and had none), so reversing one reopened nothing and the debt it
// left was lost, while the owing families' payments were of their open invoice beside its own
// R 1,500.00 paid, so a reversal left it owing more than it was billed. Each account credit is
// from an invoice of its own family (they named invoices of families with none), for no more than
// that invoice, and pays only its own family's open invoices.
TEST_F(SampleBackendTest, EachPaymentAndCreditIsOfAnInvoiceOfItsOwnFamily) {
    const auto amount = [](const Json &v) { return Money::parse(v).value_or(Money()); };
    for (const char *sid : {"501", "502"}) {
        SCOPED_TRACE(sid);
        std::map<qint64, Json> invoices; // every invoice of the office's statement, by id
        std::map<std::string, qint64> byNumber;
        const Json statements = staffCall({{"path", "fees_getStatements"}, {"SID", sid}}).body["data"];
        for (const Json &s : statements)
            for (const Json &i : s["invoices"]) {
                invoices[i["invoice_id"].get<qint64>()] = i;
                byNumber[i["invoice_number"].get<std::string>()] = i["invoice_id"].get<qint64>();
            }
        const Json payments = staffCall({{"path", "fees_getPaymentHistory"}, {"SID", sid}}).body["data"];
        ASSERT_GE(payments.size(), 200u);
        std::map<qint64, Money> paidOn;
        for (const Json &p : payments) {
            const auto it = invoices.find(p.value("invoice_id", qint64(0)));
            ASSERT_NE(it, invoices.end()) << p.dump();
            EXPECT_EQ(it->second["parent_id"], p["parent_id"]) << p.dump();
            if (p.value("status", "") != "reversed")
                paidOn[it->first] += amount(p["amount"]);
        }
        for (const auto &[id, paid] : paidOn) {
            EXPECT_LE(paid, amount(invoices[id]["total_amount"]) - amount(invoices[id]["balance_due"])) << invoices[id].dump();
        }
        const Json credits = staffCall({{"path", "fees_getAccountCredits"}, {"SID", sid}}).body["data"];
        ASSERT_GE(credits.size(), 2u);
        for (const Json &c : credits) {
            if (c["source_invoice_number"].is_null())
                continue;
            ASSERT_TRUE(byNumber.count(c["source_invoice_number"].get<std::string>())) << c.dump();
            const Json &from = invoices[byNumber[c["source_invoice_number"].get<std::string>()]];
            EXPECT_EQ(from["parent_id"], c["parent_id"]) << c.dump();
            EXPECT_LE(amount(c["amount"]), amount(from["total_amount"])) << c.dump();
        }
        // A credit pays its own family's open invoice, not another family's.
        const Json open = staffCall({{"path", "fees_getFeeReport"}, {"SID", sid}, {"report_type", "outstanding"}}).body["data"];
        const auto applied = [&](const Json &credit, const Json &invoice) {
            return staffCall({{"path", "fees_applyCredit"}, {"SID", sid}, {"credit_id", dumpJson(credit["credit_id"])},
                              {"invoice_id", dumpJson(invoice["invoice_id"])}, {"amount", "1.00"}}).body["success"] == Json(true);
        };
        int tried = 0;
        for (const Json &i : open)
            if (i["parent_id"] != credits[0]["parent_id"] && tried++ < 3) {
                EXPECT_FALSE(applied(credits[0], i)) << i.dump();
            }
        EXPECT_GT(tried, 0);
        // Every payment reversed: each makes its own invoice owe that much again, within what it
        // was billed, and the office's outstanding total grows by all of them.
        Money before, reversed;
        for (const Json &i : open)
            before += amount(i["balance_due"]);
        for (const Json &p : payments) {
            if (p.value("status", "") == "reversed")
                continue;
            const Json r = staffCall({{"path", "fees_reversePayment"}, {"SID", sid}, {"payment_id", dumpJson(p["payment_id"])}, {"reason", "test"}}).body;
            ASSERT_EQ(r["success"], true) << r.dump();
            reversed += amount(p["amount"]);
        }
        Money after;
        std::map<qint64, Json> owing;
        const Json reopened = staffCall({{"path", "fees_getFeeReport"}, {"SID", sid}, {"report_type", "outstanding"}}).body["data"];
        for (const Json &i : reopened) {
            after += amount(i["balance_due"]);
            owing[i["invoice_id"].get<qint64>()] = i;
            EXPECT_LE(amount(i["balance_due"]), amount(i["total_amount"])) << i.dump();
        }
        EXPECT_EQ(after, before + reversed);
        for (const Json &p : payments) {
            const auto it = owing.find(p.value("invoice_id", qint64(0)));
            ASSERT_NE(it, owing.end()) << p.dump();
            EXPECT_EQ(it->second["parent_id"], p["parent_id"]) << p.dump();
        }
    }
}

// The fee office's register on several days (the year-end break among them): each invoice is
// issued and due on an office day, late by the days since its due date ("issued" only when not
// yet due), and paid only on or after its issue; the office's statement lists the register's
// payments that brought money in, each once (it made up one EFT payment per invoice dated ten days
// after its issue, whatever the day), so every invoice there owes its total less its payments and
// the statement leaves owing what the outstanding report does. A credit applied is a line of its
// own, and a reversal takes its payment off the statement.
TEST_F(SampleBackendTest, TheOfficesStatementIsItsRegisterOnOfficeDays) {
    const auto amount = [](const Json &v) { return Money::parse(v).value_or(Money()); };
    const auto day = [](const Json &v) { return QDate::fromString(QString::fromStdString(v.get<std::string>()).left(10), Qt::ISODate); };
    for (const QDate today : {QDate(2027, 1, 3), QDate(2027, 4, 4), kASchoolDay}) {
        SCOPED_TRACE(today.toString(Qt::ISODate).toStdString());
        startOn(today);
        for (const char *sid : {"501", "502"}) {
            SCOPED_TRACE(sid);
            const auto check = [&](const char *when) {
                SCOPED_TRACE(when);
                std::map<qint64, Json> issued; // the register's invoices, by id
                Money outstanding;
                const Json open = staffCall({{"path", "fees_getFeeReport"}, {"SID", sid}, {"report_type", "outstanding"}}).body["data"];
                for (const Json &i : open)
                    outstanding += amount(i["balance_due"]);
                std::map<qint64, Money> paidOn;
                std::set<qint64> registered;
                for (const Json &p : Json(staffCall({{"path", "fees_getPaymentHistory"}, {"SID", sid}}).body["data"]))
                    if (p["status"] == "completed") {
                        registered.insert(p["payment_id"].get<qint64>());
                        paidOn[p["invoice_id"].get<qint64>()] += amount(p["amount"]);
                    }
                const Json statements = staffCall({{"path", "fees_getStatements"}, {"SID", sid}}).body["data"];
                ASSERT_FALSE(statements.empty());
                std::map<qint64, Money> listed;
                std::set<qint64> seen;
                for (const Json &s : statements) {
                    for (const Json &i : s["invoices"])
                        issued[i["invoice_id"].get<qint64>()] = i;
                    for (const Json &p : s["payments"]) {
                        listed[p["invoice_id"].get<qint64>()] += amount(p["amount"]);
                        if (p["payment_method"] == "credit")
                            continue;
                        EXPECT_TRUE(registered.count(p["payment_id"].get<qint64>())) << p.dump();
                        EXPECT_TRUE(seen.insert(p["payment_id"].get<qint64>()).second) << p.dump();
                    }
                }
                EXPECT_EQ(seen, registered);
                EXPECT_EQ(amount(statements.back()["closing_balance"]), outstanding);
                for (const auto &[id, i] : issued) {
                    EXPECT_EQ(listed[id], amount(i["net_amount"]) - amount(i["balance_due"])) << i.dump();
                    const QDate on = day(i["issue_date"]), due = day(i["due_date"]);
                    EXPECT_TRUE(schoolsOpenOn(on) && on <= today) << i.dump();
                    EXPECT_TRUE(schoolsOpenOn(due) && on < due) << i.dump();
                    if (amount(i["balance_due"]).isZero())
                        continue;
                    EXPECT_EQ(i["days_overdue"], std::max<qint64>(0, due.daysTo(today))) << i.dump();
                    EXPECT_EQ(i["status"] == "issued", due >= today) << i.dump();
                    if (due < today) {
                        EXPECT_NE(i["status"], "paid") << i.dump();
                    }
                }
                for (const Json &p : Json(staffCall({{"path", "fees_getPaymentHistory"}, {"SID", sid}}).body["data"]))
                    if (p["status"] == "completed") {
                        EXPECT_GE(day(p["payment_date"]), day(issued[p["invoice_id"].get<qint64>()]["issue_date"])) << p.dump();
                    }
            };
            check("as seeded");
            // Reopened by reversals: the settled invoices they reopen are late when their due date has passed.
            const Json payments = staffCall({{"path", "fees_getPaymentHistory"}, {"SID", sid}}).body["data"];
            int reversed = 0;
            for (const Json &p : payments)
                if (p["status"] == "completed" && reversed++ < 12) {
                    ASSERT_EQ(staffCall({{"path", "fees_reversePayment"}, {"SID", sid}, {"payment_id", dumpJson(p["payment_id"])}, {"reason", "test"}})
                                  .body["success"],
                              true);
                }
            const Json credits = staffCall({{"path", "fees_getAccountCredits"}, {"SID", sid}}).body["data"];
            ASSERT_FALSE(credits.empty());
            bool applied = false;
            for (const Json &i : Json(staffCall({{"path", "fees_getFeeReport"}, {"SID", sid}, {"report_type", "outstanding"}}).body["data"]))
                if (!applied && i["parent_id"] == credits[0]["parent_id"])
                    applied = staffCall({{"path", "fees_applyCredit"}, {"SID", sid}, {"credit_id", dumpJson(credits[0]["credit_id"])},
                                         {"invoice_id", dumpJson(i["invoice_id"])}, {"amount", "1.00"}})
                                  .body["success"] == Json(true);
            EXPECT_TRUE(applied);
            check("after reversals and a credit");
        }
    }
}

// The office confirming a payment at the office above what its invoice owes: the register recorded
// all of it while the invoice dropped only by what it owed, so the register's payments came to more
// than the invoice had been paid and the rest was nowhere. The payment is what the invoice owed and
// the rest the family's account credit.
TEST_F(SampleBackendTest, AnOfficePaymentAboveWhatItsInvoiceOwesLeavesTheRestAsACredit) {
    const QPair<QString, QString> finance{"token", sessionOf("1204")};
    const auto amount = [](const Json &v) { return Money::parse(v).value_or(Money()); };
    const auto stats = [&] { return call({{"path", "fees_getFeeDashboardStats"}, {"SID", "502"}, finance}).body["data"]; };
    const auto creditsOf = [&](const Json &parent) {
        Money sum;
        for (const Json &c : Json(call({{"path", "fees_getAccountCredits"}, {"SID", "502"}, finance}).body["data"]))
            if (c["parent_id"] == parent)
                sum += amount(c["balance"]);
        return sum;
    };
    const auto invoiceOf = [&](const Json &id) {
        for (const Json &s : Json(call({{"path", "fees_getStatements"}, {"SID", "502"}, finance}).body["data"]))
            for (const Json &i : s["invoices"])
                if (i["invoice_id"] == id)
                    return i;
        return Json();
    };
    const auto paidOn = [&](const Json &id) {
        Money sum;
        for (const Json &p : Json(call({{"path", "fees_getPaymentHistory"}, {"SID", "502"}, finance}).body["data"]))
            if (p["invoice_id"] == id && p["status"] == "completed")
                sum += amount(p["amount"]);
        return sum;
    };
    const Json learners = call({{"path", "fees_getUninvoicedLearners"}, {"SID", "502"}, {"period", "month"}, finance}).body["data"]["learners"];
    ASSERT_FALSE(learners.empty());
    const Answer raised = call({{"path", "fees_createInvoice"}, {"SID", "502"}, finance, {"learner_id", learners[0]["learner_id"].get<QString>()},
                                {"items[0][fee_structure_id]", "1"}, {"items[0][unit_price]", "1000.00"}});
    ASSERT_EQ(raised.body["data"]["success"], true) << raised.body.dump();
    const Json invoiceId = raised.body["data"]["invoice_id"];
    const Json parent = invoiceOf(invoiceId)["parent_id"];
    const Money creditBefore = creditsOf(parent);
    const Json owing = stats();
    const Json order = call({{"path", "payments_initiatePayment"}, {"SID", "502"}, {"purchase_type", "school_fees"}, {"total_amount", "1250.00"},
                             {"invoice_id", QString::number(invoiceId.get<qint64>())}, {"payment_method", "manual"},
                             {"token", "sample-session-parent-1003"}})
                           .body;
    ASSERT_EQ(order["success"], true) << order.dump();
    ASSERT_EQ(call({{"path", "payments_confirmManualPayment"}, {"SID", "502"}, finance, {"invoice_id", order["data"]["invoice_number"].get<QString>().mid(4)}})
                  .body["data"]["success"],
              true);
    EXPECT_EQ(invoiceOf(invoiceId)["status"], "paid");
    EXPECT_EQ(paidOn(invoiceId), Money::fromRand(1000));
    EXPECT_EQ(creditsOf(parent), creditBefore + Money::fromRand(250));
    EXPECT_EQ(stats()["total_collected"].get<double>(), owing["total_collected"].get<double>() + 1000.0);

    // The sample family's own book took none of it.
    EXPECT_EQ(feeCall({{"path", "fees_getPaymentHistory"}, {"SID", "502"}}).body["data"].size(), 21u);
}

// The journal is numbered in the order its entries were made: "Opening balances brought forward",
// dated three months back, was JE-000008, after the entries of the weeks since.
TEST_F(SampleBackendTest, TheJournalsNumbersFollowItsDays) {
    for (const QDate today : {QDate(2027, 1, 3), kASchoolDay}) {
        SCOPED_TRACE(today.toString(Qt::ISODate).toStdString());
        startOn(today);
        for (const char *sid : {"501", "502"}) {
            SCOPED_TRACE(sid);
            std::map<std::string, std::string> dayOf; // entry number -> its day
            for (const Json &e : Json(staffCall({{"path", "acc_getJournalEntries"}, {"SID", sid}}).body["data"]))
                dayOf[e["entry_number"].get<std::string>()] = e["entry_date"].get<std::string>();
            ASSERT_GE(dayOf.size(), 6u);
            EXPECT_EQ(dayOf.begin()->first, "JE-000001");
            EXPECT_EQ(std::prev(dayOf.end())->first, QStringLiteral("JE-%1").arg(dayOf.size(), 6, 10, QLatin1Char('0')).toStdString());
            std::string previous;
            for (const auto &[number, day] : dayOf) {
                EXPECT_LE(previous, day) << number;
                previous = day;
            }
        }
    }
}

// The parent's payment dashboard and the family's statement list the same invoices: the
// dashboard listed bus, music and uniform invoices as paid that the statement never showed, and
// the statement months of tuition the dashboard did not have. Each invoice of either (but a
// cancelled one) is in the other under its number and due date, paid in both or owing the same.
TEST_F(SampleBackendTest, ThePaymentsPageAndTheStatementListTheSameInvoices) {
    for (const QDate today : {QDate(2027, 1, 3), kASchoolDay}) {
        SCOPED_TRACE(today.toString(Qt::ISODate).toStdString());
        startOn(today);
        std::map<std::string, Json> inStatement; // number -> invoice
        Money invoiced, paid;
        for (const Json &s : Json(feeCall({{"path", "fees_getStatements"}, {"SID", "502"}}).body["data"])) {
            for (const Json &i : s["invoices"]) {
                inStatement[i["invoice_number"].get<std::string>()] = i;
                invoiced += Money::read(i["net_amount"]);
            }
            for (const Json &p : s["payments"])
                paid += Money::read(p["amount"]);
        }
        const Json page = call({{"path", "services/payments/getInvoices.php"}, {"user_id", "1003"}, {"token", sessionOf("1003")}, {"page", "1"},
                                {"limit", "50"}, {"school_id", "502"}, {"SID", "502"}}).body["data"]["invoices"];
        ASSERT_GE(page.size(), 20u);
        Money open;
        std::set<std::string> listed;
        for (const Json &i : page) {
            const std::string number = i["invoice_number"].get<std::string>();
            if (i["status"] == "CANCELLED")
                continue;
            listed.insert(number);
            const auto it = inStatement.find(number);
            ASSERT_NE(it, inStatement.end()) << i.dump();
            const Json &b = it->second;
            EXPECT_EQ(i["due_date"], b["due_date"]) << number;
            EXPECT_EQ(i["issue_date"].get<std::string>(), b["issue_date"].get<std::string>().substr(0, 10)) << number;
            if (i["status"] == "PAID") {
                EXPECT_EQ(Money::read(b["balance_due"]), Money()) << number;
            } else {
                EXPECT_EQ(Money::parseText(i["total_amount"].get<QString>()), Money::read(b["balance_due"])) << number;
                open += Money::read(b["balance_due"]);
            }
        }
        for (const auto &[number, invoice] : inStatement)
            EXPECT_EQ(listed.count(number), 1u) << number << " " << invoice["description"];
        EXPECT_EQ(invoiced - paid, open); // the statement's balance is what the dashboard has to pay
    }
}

// The parent's Payments page kept its own due dates and standings beside the family's fee book:
// a bus invoice issued in November read due after the year-end break, and the late payment
// penalty OVERDUE while the book had it due weeks ahead. On each run day, every invoice of the
// page (but a cancelled one) is due when the book has it due, PAID when the book has nothing left
// on it, and else OVERDUE exactly when that due day has passed.
TEST_F(SampleBackendTest, ThePaymentsPageDatesAndStandsEachInvoiceAsTheFeeBookDoes) {
    for (const QDate today : kCheckedDays) {
        SCOPED_TRACE(today.toString(Qt::ISODate).toStdString());
        startOn(today);
        const QString parent = sessionOf("1003");
        std::map<std::string, Json> book; // number -> invoice
        for (const Json &i : Json(call({{"path", "fees_getInvoices"}, {"SID", "502"}, {"token", parent}}).body["data"]))
            book[i["invoice_number"].get<std::string>()] = i;
        const Json page = call({{"path", "services/payments/getInvoices.php"}, {"user_id", "1003"}, {"token", parent}, {"page", "1"},
                                {"limit", "50"}, {"school_id", "502"}, {"SID", "502"}}).body["data"]["invoices"];
        ASSERT_GE(page.size(), 20u);
        int owing = 0;
        for (const Json &i : page) {
            const std::string number = i["invoice_number"].get<std::string>();
            if (i["status"] == "CANCELLED")
                continue;
            const auto it = book.find(number);
            ASSERT_NE(it, book.end()) << i.dump();
            const Json &b = it->second;
            EXPECT_EQ(i["due_date"], b["due_date"]) << number;
            const QDate due = QDate::fromString(i["due_date"].get<QString>(), Qt::ISODate);
            ASSERT_TRUE(due.isValid()) << number;
            EXPECT_GE(due, QDate::fromString(i["issue_date"].get<QString>(), Qt::ISODate)) << number;
            const bool settled = Money::read(b["balance_due"]) <= Money();
            owing += settled ? 0 : 1;
            const char *standing = settled ? "PAID" : due < today ? "OVERDUE" : "PENDING";
            EXPECT_EQ(i["status"], standing) << number << " due " << i["due_date"] << ", the book's " << b["status"];
            // A bill issued before the year-end break is not due weeks after it.
            if (i["issue_date"].get<std::string>() < QStringLiteral("%1-12-01").arg(due.year() - 1).toStdString()) {
                EXPECT_NE(due.month(), 1) << number << " issued " << i["issue_date"];
            }
        }
        EXPECT_GT(owing, 0);
    }
}

// An invoice paid online on the parent's Payments page was marked paid on the page alone: the
// family's statement and its Fees page still had it owing. Once the gateway confirms it (however
// often its status is checked after), the family's book has it paid by one payment of what it owed.
TEST_F(SampleBackendTest, AnInvoicePaidOnThePaymentsPageIsPaidInTheFamilysBook) {
    const QString parent = sessionOf("1003");
    const auto page = [&] {
        return call({{"path", "services/payments/getInvoices.php"}, {"user_id", "1003"}, {"token", parent}, {"page", "1"},
                     {"limit", "50"}, {"school_id", "502"}, {"SID", "502"}}).body["data"]["invoices"];
    };
    const auto owedInTheBook = [&] {
        std::map<std::string, Money> owed; // number -> balance
        for (const Json &i : Json(call({{"path", "fees_getInvoices"}, {"SID", "502"}, {"token", parent}}).body["data"]))
            if (Money::read(i["balance_due"]) > Money())
                owed[i["invoice_number"].get<std::string>()] = Money::read(i["balance_due"]);
        return owed;
    };
    const auto payments = [&] { return call({{"path", "fees_getPaymentHistory"}, {"SID", "502"}, {"token", parent}}).body["data"].size(); };
    Json open;
    for (const Json &i : page())
        if (i["status"] == "PENDING" || i["status"] == "OVERDUE")
            open = i;
    ASSERT_TRUE(open.is_object());
    const std::string number = open["invoice_number"].get<std::string>();
    const Money amount = *Money::parseText(open["total_amount"].get<QString>());
    std::map<std::string, Money> before = owedInTheBook();
    ASSERT_EQ(before[number], amount);
    const size_t paymentsBefore = payments();

    const Json started = call({{"path", "services/payments/processPayment.php"}, {"SID", "502"}, {"invoice_id", QString::number(open["invoice_id"].get<int>())},
                               {"amount", open["total_amount"].get<QString>()}, {"payment_method", "netcash"}, {"token", parent}}).body;
    const QUrl gateway(started["data"]["payment_url"].get<QString>());
    ASSERT_TRUE(gateway.isValid()) << started.dump();
    ASSERT_EQ(fetch(gateway).first, 200);
    QUrl status(origin + "/api_web/services/payments/checkInvoiceStatus.php");
    status.setQuery(QStringLiteral("invoice_number=%1&token=%2").arg(QString::fromStdString(number), parent));
    for (int check = 0; check < 2; ++check) {
        EXPECT_EQ(tryParseJson(fetch(status).second).value_or(Json())["data"]["status"], "paid") << check;
    }
    std::map<std::string, Money> after = owedInTheBook();
    EXPECT_EQ(after.count(number), 0u) << "still owing " << after[number].cents();
    before.erase(number);
    after.erase(number);
    EXPECT_EQ(after, before); // nothing else paid
    EXPECT_EQ(payments(), paymentsBefore + 1);
    Money statementInvoiced, statementPaid;
    for (const Json &s : Json(call({{"path", "fees_getStatements"}, {"SID", "502"}, {"token", parent}}).body["data"])) {
        for (const Json &i : s["invoices"])
            statementInvoiced += Money::read(i["net_amount"]);
        for (const Json &p : s["payments"])
            statementPaid += Money::read(p["amount"]);
    }
    Money stillToPay;
    for (const Json &i : page())
        if (i["status"] == "PENDING" || i["status"] == "OVERDUE")
            stillToPay += *Money::parseText(i["total_amount"].get<QString>());
    EXPECT_EQ(statementInvoiced - statementPaid, stillToPay);
}

// The parent's Payments page worked out its invoices' standing once, when the sample backend
// started: a payment made on the Fees page (or Pay School Fees) showed there only after a restart.
// Each write the app (or the office) sends on the family's book shows on the page's next read:
// a part payment as what is left to pay, a settled invoice PAID at what it was billed, a reversal
// as owing again; the page's status filter lists it by that standing.
TEST_F(SampleBackendTest, APaymentOnTheFeesPageShowsOnThePaymentsPageAtOnce) {
    const QString parent = sessionOf("1003");
    const QPair<QString, QString> office{"token", sessionOf("1204")};
    std::map<int, QString> numberOf; // the book's invoice id -> its number
    for (const Json &i : Json(call({{"path", "fees_getInvoices"}, {"SID", "502"}, {"token", parent}}).body["data"]))
        numberOf[i["invoice_id"].get<int>()] = i["invoice_number"].get<QString>();
    const auto listed = [&](const QString &number, const QString &status) {
        const Json page = call({{"path", "services/payments/getInvoices.php"}, {"user_id", "1003"}, {"token", parent}, {"page", "1"}, {"limit", "50"},
                                {"school_id", "502"}, {"SID", "502"}, {"status", status}}).body["data"]["invoices"];
        for (const Json &i : page)
            if (i["invoice_number"].get<QString>() == number)
                return i;
        return Json();
    };
    const auto payOnline = [&](int invoice, const char *amount) {
        const Json started = call({{"path", "fees_processNetcashPayment"}, {"SID", "502"}, {"invoice_id", QString::number(invoice)}, {"amount", amount},
                                   {"parent_id", "1003"}, {"notes", "School fee payment"}, {"token", parent}}).body;
        const QUrl page(started["data"]["payment_url"].get<QString>());
        ASSERT_TRUE(page.isValid()) << started.dump();
        ASSERT_EQ(fetch(page).first, 200);
    };
    const auto payAtTheOffice = [&](int invoice, const char *amount) {
        const Json order = call({{"path", "payments_initiatePayment"}, {"SID", "502"}, {"UID", "1003"}, {"purchase_type", "school_fees"},
                                 {"total_amount", amount}, {"invoice_id", QString::number(invoice)}, {"payment_method", "manual"}, {"token", parent}}).body;
        const QString number = order["data"]["invoice_number"].get<QString>();
        ASSERT_EQ(call({{"path", "payments_confirmManualPayment"}, {"SID", "502"}, office, {"invoice_id", number.mid(4)}}).body["data"]["success"], true)
            << order.dump();
    };
    const auto reverse = [&](const char *payment) {
        ASSERT_EQ(call({{"path", "fees_reversePayment"}, {"SID", "502"}, office, {"payment_id", payment}, {"reason", "Card charged back"}}).body["success"],
                  true);
    };
    struct Step {
        const char *what;
        int invoice; // of the book
        std::function<void()> write;
        const char *status, *amount, *notes;
    };
    const Step steps[] = {
        {"R 500 of the camp paid online", 103, [&] { payOnline(103, "500.00"); }, "PENDING", "350.00", "Grade 4 camp (balance)"},
        {"the camp's rest paid at the office", 103, [&] { payAtTheOffice(103, "350.00"); }, "PAID", "850.00", "Grade 4 camp"},
        {"the tour's deposit reversed", 102, [&] { reverse("202"); }, "PENDING", "4275.00", "Grade 5 school tour"},
        {"R 2,500 of the tour paid online", 102, [&] { payOnline(102, "2500.00"); }, "PENDING", "1775.00", "Grade 5 school tour (balance)"},
        {"the tour's rest paid online", 102, [&] { payOnline(102, "1775.00"); }, "PAID", "4275.00", "Grade 5 school tour"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        const QString number = numberOf[s.invoice];
        ASSERT_FALSE(number.isEmpty());
        s.write();
        const Json shown = listed(number, QString());
        ASSERT_TRUE(shown.is_object()) << number.toStdString();
        EXPECT_EQ(shown["status"], s.status);
        EXPECT_EQ(shown["total_amount"], s.amount);
        EXPECT_EQ(shown["notes"], s.notes);
        for (const char *filter : {"PENDING", "PAID"}) {
            EXPECT_EQ(listed(number, QString::fromLatin1(filter)).is_object(), std::string_view(filter) == s.status) << filter;
        }
    }
}

// The Payments page's Total Paid (the paid invoices' amounts) and the Fees page's ring (the share
// of all billed that the payments paid) are read from one book: an invoice paid in part and then
// settled on the Payments page read PAID at its last balance, so Total Paid fell short of what the
// family paid on its settled invoices by the part paid before. Over the whole list Total Due is
// what the statement still owes and Total Paid what its payments paid on the invoices settled.
TEST_F(SampleBackendTest, ThePaymentsPagesTotalsAgreeWithTheStatementsPaidShare) {
    const QString parent = sessionOf("1003");
    const auto page = [&] {
        return call({{"path", "services/payments/getInvoices.php"}, {"user_id", "1003"}, {"token", parent}, {"page", "1"}, {"limit", "50"},
                     {"school_id", "502"}, {"SID", "502"}}).body["data"]["invoices"];
    };
    const auto expectTheSameBook = [&](const char *when) {
        SCOPED_TRACE(when);
        Money invoiced, paid, paidOnOpen;
        for (const Json &s : Json(call({{"path", "fees_getStatements"}, {"SID", "502"}, {"token", parent}}).body["data"])) {
            for (const Json &i : s["invoices"]) {
                invoiced += Money::read(i["net_amount"]);
                if (Money::read(i["balance_due"]) > Money())
                    paidOnOpen += Money::read(i["amount_paid"]);
            }
            for (const Json &p : s["payments"])
                if (p["status"] != "pending") {
                    paid += Money::read(p["amount"]);
                }
        }
        Money totalDue, totalPaid;
        for (const Json &i : page()) {
            const Money amount = *Money::parseText(i["total_amount"].get<QString>());
            if (i["status"] == "PAID")
                totalPaid += amount;
            else if (i["status"] == "PENDING" || i["status"] == "OVERDUE")
                totalDue += amount;
        }
        EXPECT_GT(totalPaid, Money());
        EXPECT_EQ(totalDue.cents(), (invoiced - paid).cents());
        EXPECT_EQ(totalPaid.cents(), (paid - paidOnOpen).cents());
    };
    expectTheSameBook("before a payment");
    // The tour's balance paid on the Payments page, with the gateway confirming it.
    Json tour;
    for (const Json &i : page())
        if (i["notes"] == "Grade 5 school tour (balance)")
            tour = i;
    ASSERT_TRUE(tour.is_object());
    const Json started = call({{"path", "services/payments/processPayment.php"}, {"SID", "502"}, {"invoice_id", QString::number(tour["invoice_id"].get<int>())},
                               {"amount", tour["total_amount"].get<QString>()}, {"payment_method", "netcash"}, {"token", parent}}).body;
    ASSERT_EQ(fetch(QUrl(started["data"]["payment_url"].get<QString>())).first, 200) << started.dump();
    QUrl status(origin + "/api_web/services/payments/checkInvoiceStatus.php");
    status.setQuery(QStringLiteral("invoice_number=%1&token=%2").arg(tour["invoice_number"].get<QString>(), parent));
    ASSERT_EQ(tryParseJson(fetch(status).second).value_or(Json())["data"]["status"], "paid");
    expectTheSameBook("after the tour's balance was paid");
}

// The fee office takes more at the counter than a family book's invoice owes: the invoice takes
// what it owed and the payment is recorded as that much (it was recorded in full while the
// invoice dropped by what it owed, so the statement's balance fell below what the invoices owe).
TEST_F(SampleBackendTest, AnOfficePaymentAboveWhatAFamilysInvoiceOwesIsRecordedAsWhatItTook) {
    const QString parent = sessionOf("1003");
    const Json order = call({{"path", "payments_initiatePayment"}, {"SID", "502"}, {"UID", "1003"}, {"purchase_type", "school_fees"},
                             {"total_amount", "1000.00"}, {"invoice_id", "103"}, {"payment_method", "manual"}, {"token", parent}}).body;
    const QString number = order["data"]["invoice_number"].get<QString>();
    ASSERT_TRUE(number.startsWith(QStringLiteral("MAN-"))) << order.dump();
    ASSERT_EQ(call({{"path", "payments_confirmManualPayment"}, {"SID", "502"}, {"token", sessionOf("1204")}, {"invoice_id", number.mid(4)}})
                  .body["data"]["success"], true);
    Money onTheCamp;
    for (const Json &p : Json(feeCall({{"path", "fees_getPaymentHistory"}, {"SID", "502"}}).body["data"]))
        if (p["invoice_id"] == 103)
            onTheCamp += Money::read(p["amount"]);
    EXPECT_EQ(onTheCamp, Money::fromRand(850));
    Money invoiced, paid, open;
    for (const Json &s : Json(feeCall({{"path", "fees_getStatements"}, {"SID", "502"}}).body["data"])) {
        for (const Json &i : s["invoices"]) {
            invoiced += Money::read(i["net_amount"]);
            open += Money::read(i["balance_due"]);
            if (i["invoice_id"] == 103) {
                EXPECT_EQ(i["status"], "paid");
                EXPECT_EQ(Money::read(i["amount_paid"]), Money::fromRand(850));
            }
        }
        for (const Json &p : s["payments"])
            paid += Money::read(p["amount"]);
    }
    EXPECT_EQ(invoiced - paid, open);
    EXPECT_EQ(Money::read(feeCall({{"path", "fees_getFeeDashboardStats"}, {"SID", "502"}}).body["data"]["outstanding"]["total_balance"]), open);
}

// A family's fee book takes money on office days too: its card payment ("today-15"), its plan's
// instalment paid with it and the monthly tuition paid on the 5th or 6th fell on weekends and in the
// year-end break. Each is on an office day no later than today, on or after its invoice's issue,
// and each invoice is issued on an office day no later than today and its due date.
TEST_F(SampleBackendTest, AFamilysFeeBookTakesMoneyOnOfficeDays) {
    const auto day = [](const Json &v) { return QDate::fromString(QString::fromStdString(v.get<std::string>()).left(10), Qt::ISODate); };
    for (const QDate today : {QDate(2027, 1, 3), QDate(2027, 4, 4), QDate(2027, 7, 11), kASchoolDay}) {
        SCOPED_TRACE(today.toString(Qt::ISODate).toStdString());
        startOn(today);
        for (const char *sid : {"501", "502"}) {
            SCOPED_TRACE(sid);
            std::map<qint64, QDate> issuedOn;
            for (const Json &s : Json(feeCall({{"path", "fees_getStatements"}, {"SID", sid}}).body["data"]))
                for (const Json &i : s["invoices"]) {
                    issuedOn[i["invoice_id"].get<qint64>()] = day(i["issue_date"]);
                    // Billed on an office day too (the month's tuition on the 1st, the penalty on the 15th, fell on Sundays and in the break).
                    EXPECT_TRUE(schoolsOpenOn(day(i["issue_date"])) && day(i["issue_date"]) <= today) << i["description"] << " " << i["issue_date"];
                    EXPECT_LE(day(i["issue_date"]), day(i["due_date"])) << i["description"];
                    // The penalty fell due on the 28th whatever the day (a Monday in the year-end break).
                    if (i["description"] == "Late payment penalty") {
                        EXPECT_TRUE(schoolsOpenOn(day(i["due_date"]))) << i["due_date"];
                    }
                }
            const Json payments = feeCall({{"path", "fees_getPaymentHistory"}, {"SID", sid}}).body["data"];
            ASSERT_GE(payments.size(), 3u);
            for (const Json &p : payments) {
                const QDate on = day(p["payment_date"]);
                EXPECT_TRUE(schoolsOpenOn(on) && on <= today) << p.dump();
                EXPECT_TRUE(schoolsOpenOn(day(p.value("created_at", p["payment_date"])))) << p.dump();
                EXPECT_GE(on, issuedOn[p["invoice_id"].get<qint64>()]) << p.dump();
            }
            for (const Json &plan : Json(feeCall({{"path", "fees_getPaymentPlans"}, {"SID", sid}, {"parent_id", "4002"}}).body["data"]))
                for (const Json &k : plan.value("installments", Json::array()))
                    if (k.contains("paid_date")) {
                        EXPECT_TRUE(schoolsOpenOn(day(k["paid_date"]))) << k.dump();
                    }
        }
    }
}

// The collection cases had made-up balances, and most named invoices of families that owe nothing
// (INV-40003 at the primary school, a family with no invoice at all): each case is on an open
// invoice of the family it names, for what that invoice still owes, and follows it when a payment
// pays part of it.
TEST_F(SampleBackendTest, ACollectionCaseIsForWhatItsInvoiceStillOwes) {
    const auto amount = [](const Json &v) { return Money::parse(v).value_or(Money()); };
    for (const char *sid : {"501", "502"}) {
        SCOPED_TRACE(sid);
        std::map<qint64, Json> open; // invoice id -> the open invoice
        const Json owed = staffCall({{"path", "fees_getFeeReport"}, {"SID", sid}, {"report_type", "outstanding"}}).body["data"];
        for (const Json &i : owed)
            open[i.value("invoice_id", qint64(0))] = i;
        const Json cases = staffCall({{"path", "fees_getCollectionCases"}, {"SID", sid}}).body["data"];
        ASSERT_GE(cases.size(), 5u);
        for (const Json &c : cases) {
            if (c["status"] == "resolved" || c["stage"] == "written_off")
                continue; // they owe nothing (the next test)
            const auto it = open.find(c.value("invoice_id", qint64(0)));
            ASSERT_NE(it, open.end()) << c.dump();
            EXPECT_EQ(c["invoice_number"], it->second["invoice_number"]);
            EXPECT_EQ(c["parent_id"], it->second["parent_id"]);
            EXPECT_EQ(amount(c["balance_due"]).cents(), amount(it->second["balance_due"]).cents());
            EXPECT_GT(amount(c["balance_due"]).cents(), 0);
        }
        // R 100 paid at the office on the first case's invoice (none of the cases' families has an
        // account credit to apply): the case owes R 100 less.
        const Money before = amount(cases[0]["balance_due"]);
        const Json order = staffCall({{"path", "payments_initiatePayment"}, {"SID", sid}, {"purchase_type", "school_fees"}, {"total_amount", "100.00"},
                                      {"invoice_id", dumpJson(cases[0]["invoice_id"])}, {"payment_method", "manual"}})
                               .body;
        const QString number = QString::fromStdString(order["data"].value("invoice_number", std::string()));
        ASSERT_TRUE(number.startsWith("MAN-")) << order.dump();
        ASSERT_EQ(staffCall({{"path", "payments_confirmManualPayment"}, {"SID", sid}, {"invoice_id", number.mid(4)}}).body["data"]["success"], true);
        const Json after = staffCall({{"path", "fees_getCollectionCases"}, {"SID", sid}}).body["data"];
        EXPECT_EQ(amount(after[0]["balance_due"]).cents(), before.cents() - 10000);
    }
    // The primary school's INV-40003 is no invoice of its fee office's.
    const Json primary = staffCall({{"path", "fees_getCollectionCases"}, {"SID", "502"}}).body["data"];
    for (const Json &c : primary)
        EXPECT_NE(c.value("invoice_number", ""), "INV-40003");
}

// The fee office's case #717 at the primary school (and #707 at the high school) read "Assigned
// to: " with no one named: the seed gave it an empty assignee. A case the office has assigned
// names who has it (that school's finance officer for these two); the others are unassigned.
// Cases #712 and #716 at the primary school (#702 and #706 at the high school) were assigned to
// the high school's principal and to a parent, and their calls made by her: a case and its notes
// are its own school's fee office's, the office or its finance officer. The finance officer was
// "Mrs Mahlangu" as a case's assignee and on its seeded call, but "Refilwe Mahlangu" on a note she
// adds: one person, one name, the one her notes carry.
TEST_F(SampleBackendTest, AnAssignedCollectionCaseNamesWhoHasIt) {
    const struct {
        const char *sid;
        qint64 caseId;
        const char *assignee;
    } cases[] = {{"501", 707, "Finance Office"}, {"502", 717, "Refilwe Mahlangu"}, {"502", 713, nullptr}, {"502", 712, "Refilwe Mahlangu"},
                 {"502", 716, "Refilwe Mahlangu"}, {"501", 702, "Finance Office"},   {"501", 706, "Finance Office"}};
    const std::map<std::string, std::set<Json>> office{{"501", {"Finance Office"}}, {"502", {"Finance Office", "Refilwe Mahlangu"}}};
    std::map<std::string, Json> bySchool;
    for (const char *sid : {"501", "502"}) {
        bySchool[sid] = staffCall({{"path", "fees_getCollectionCases"}, {"SID", sid}}).body["data"];
        for (const Json &c : bySchool[sid]) {
            if (c.contains("assigned_to")) {
                EXPECT_TRUE(c["assigned_to"].is_string() && !c["assigned_to"].get<std::string>().empty()) << sid << " " << c.dump();
                EXPECT_TRUE(office.at(sid).contains(c["assigned_to"])) << sid << " " << c.dump();
            }
            for (const Json &a : c.value("activities", Json::array())) {
                EXPECT_TRUE(office.at(sid).contains(a.value("performed_by", Json()))) << sid << " " << a.dump();
            }
        }
    }
    // A note the office adds is by who adds it: the primary school's finance officer here.
    const Json added = call({{"path", "fees_addCollectionActivity"}, {"SID", "502"}, {"token", sessionOf("1204")}, {"case_id", "712"},
                             {"activity_type", "call"}, {"description", "Called the parent"}}).body;
    ASSERT_EQ(added.value("success", Json()), true) << added.dump();
    EXPECT_EQ(added["data"].value("performed_by", Json()), "Refilwe Mahlangu");
    for (const auto &k : cases) {
        SCOPED_TRACE(k.caseId);
        const Json &list = bySchool[k.sid];
        const auto it = std::find_if(list.begin(), list.end(), [&k](const Json &c) { return c.value("case_id", qint64(0)) == k.caseId; });
        ASSERT_NE(it, list.end());
        if (k.assignee) {
            EXPECT_EQ(it->value("assigned_to", Json()), Json(k.assignee));
        } else {
            EXPECT_FALSE(it->contains("assigned_to") && !(*it)["assigned_to"].is_null()) << it->dump();
        }
    }
}

// A case kept its invoice's whole balance whatever its status: the resolved case #714 still owed
// R 7,616.50 (and counted in the total in collections), and case #711, a reminder sent, was on an
// invoice not yet due. Every case's invoice was overdue when its first reminder went out; a
// resolved case's family paid the invoice off, as the books show (the invoice paid, the payment in
// the register), and the case owes nothing; the others owe what their invoices do. The closed,
// written-off case #715 still counted its invoice's balance in "Total Outstanding in Collections"
// (the sum of the cases' balances): its invoice was written off, so it owes nothing and the total
// is what the cases still being collected owe.
TEST_F(SampleBackendTest, ACollectionCasesFiguresFollowItsInvoiceAndStatus) {
    const auto amount = [](const Json &v) { return Money::parse(v).value_or(Money()); };
    const auto day = [](const Json &v) { return QDate::fromString(QString::fromStdString(v.get<std::string>()).left(10), Qt::ISODate); };
    for (const QDate today : {QDate(2027, 1, 3), kASchoolDay}) {
        startOn(today);
        for (const char *sid : {"501", "502"}) {
            SCOPED_TRACE(today.toString(Qt::ISODate).toStdString() + " " + sid);
            const auto ask = [&](QList<QPair<QString, QString>> f) {
                f.prepend({"SID", sid});
                return staffCall(f).body["data"];
            };
            std::map<qint64, Json> open;
            for (const Json &i : ask({{"path", "fees_getFeeReport"}, {"report_type", "outstanding"}}))
                open[i.value("invoice_id", qint64(0))] = i;
            std::map<qint64, QDate> paidOn; // invoice id -> the day of its last payment
            for (const Json &p : ask({{"path", "fees_getPaymentHistory"}}))
                if (p.value("status", "") == "completed")
                    paidOn[p.value("invoice_id", qint64(0))] = std::max(paidOn[p.value("invoice_id", qint64(0))], day(p["payment_date"]));
            const Json cases = ask({{"path", "fees_getCollectionCases"}});
            ASSERT_GE(cases.size(), 5u);
            int resolved = 0, writtenOff = 0;
            Money inCollections, beingCollected;
            for (const Json &c : cases) {
                SCOPED_TRACE(c.dump());
                const qint64 invoice = c.value("invoice_id", qint64(0));
                const Json activities = c.value("activities", Json::array());
                const QDate reminded = activities.empty() ? QDate() : day(activities[0]["activity_date"]);
                inCollections += amount(c.value("balance_due", Json()));
                if (c["status"] == "open" || c["status"] == "in_progress")
                    beingCollected += amount(c.value("balance_due", Json()));
                if (c["stage"] == "written_off") {
                    ++writtenOff;
                    EXPECT_FALSE(open.count(invoice)) << "a written-off case's invoice still owes";
                    EXPECT_TRUE(amount(c.value("balance_due", Json())).isZero());
                    continue;
                }
                if (c["status"] == "resolved") {
                    ++resolved;
                    EXPECT_FALSE(open.count(invoice)) << "a resolved case's invoice still owes";
                    EXPECT_TRUE(amount(c.value("balance_due", Json())).isZero());
                    EXPECT_EQ(amount(c.value("amount_paid", Json())), amount(c.value("total_amount", Json())));
                    ASSERT_TRUE(paidOn.count(invoice)) << "no payment settled it";
                    EXPECT_GT(paidOn[invoice], reminded);
                    ASSERT_FALSE(activities.empty());
                    EXPECT_EQ(activities.back()["activity_type"], "payment");
                    continue;
                }
                ASSERT_TRUE(open.count(invoice));
                if (reminded.isValid()) {
                    EXPECT_LT(day(open[invoice]["due_date"]), reminded) << "reminded before the invoice was due";
                }
                EXPECT_GT(open[invoice]["days_overdue"].get<int>(), 0);
                EXPECT_EQ(amount(c.value("balance_due", Json())), amount(open[invoice]["balance_due"]));
                EXPECT_EQ(amount(c.value("total_amount", Json())) - amount(c.value("amount_paid", Json())), amount(c.value("balance_due", Json())));
            }
            EXPECT_EQ(resolved, 1);
            EXPECT_EQ(writtenOff, 1);
            EXPECT_EQ(inCollections, beingCollected);
            EXPECT_GT(beingCollected, Money());
        }
    }
}

// The office notes its account credits and its cases' steps on its own days: they were dated so
// many calendar days back (a credit of a Sunday, a reminder on New Year's Day) and the cases' next
// steps fell on Sundays. Each is on an office day, the past ones no later than today, the next
// steps after it.
TEST_F(SampleBackendTest, CreditsAndCollectionStepsFallOnOfficeDays) {
    const auto day = [](const Json &v) { return QDate::fromString(QString::fromStdString(v.get<std::string>()).left(10), Qt::ISODate); };
    for (const QDate today : {QDate(2027, 1, 3), kASchoolDay}) {
        SCOPED_TRACE(today.toString(Qt::ISODate).toStdString());
        startOn(today);
        for (const char *sid : {"501", "502"}) {
            SCOPED_TRACE(sid);
            const Json credits = staffCall({{"path", "fees_getAccountCredits"}, {"SID", sid}}).body["data"];
            ASSERT_FALSE(credits.empty());
            for (const Json &c : credits) {
                EXPECT_TRUE(schoolsOpenOn(day(c["created_at"])) && day(c["created_at"]) <= today) << c.dump();
            }
            const Json cases = staffCall({{"path", "fees_getCollectionCases"}, {"SID", sid}}).body["data"];
            ASSERT_FALSE(cases.empty());
            int nextSteps = 0;
            for (const Json &c : cases) {
                for (const Json &a : c.value("activities", Json::array())) {
                    EXPECT_TRUE(schoolsOpenOn(day(a["activity_date"])) && day(a["activity_date"]) <= today) << a.dump();
                }
                if (c.contains("next_action_date")) {
                    ++nextSteps;
                    EXPECT_TRUE(schoolsOpenOn(day(c["next_action_date"])) && day(c["next_action_date"]) > today) << c.dump();
                }
            }
            EXPECT_GT(nextSteps, 0);
        }
    }
}

// The fee office's collection cases and account credits (other families' debts and credits) are
// read by the office only: a parent, a teacher or a call without a session gets none of them.
TEST_F(SampleBackendTest, CollectionCasesAndAccountCreditsAreTheFeeOfficesOnly) {
    const auto rows = [this](const char *action, const char *sid, const char *token) {
        QList<QPair<QString, QString>> fields{{"path", action}, {"SID", sid}};
        if (*token)
            fields << qMakePair(QStringLiteral("token"), QString::fromLatin1(token));
        const Json body = call(fields).body;
        const Json &data = body.value("data", Json::array());
        return data.is_array() ? data.size() : size_t(1);
    };
    for (const char *action : {"fees_getCollectionCases", "fees_getAccountCredits"})
        for (const char *sid : {"501", "502"}) {
            SCOPED_TRACE(std::string(action) + " at " + sid);
            EXPECT_GT(rows(action, sid, adminSessionAt(sid).second.toLatin1().constData()), 0u);
            // The principal is a teacher and a parent at the primary school, not its office.
            for (const char *token : {"sample-session-parent-1003", "sample-session-newteacher-1002", "sample-session-learner-1004", "",
                                      QLatin1String(sid) == QLatin1String("502") ? "sample-session-principal-1001" : ""})
                EXPECT_EQ(rows(action, sid, token), 0u) << token;
        }
}
// A post is the signed-in user's, whatever sender the request names: a parent's session posted in
// the staff room as the principal, and a file went into any room from anyone, or no one.
TEST_F(SampleBackendTest, AChatPostIsTheSignedInUsersOwn) {
    const char *principal = "sample-session-principal-1001", *parent = "sample-session-parent-1003";
    const auto post = [this](const char *action, const char *token, const char *claimed, const QString &words) {
        QList<QPair<QString, QString>> f{{"path", action},          {"room_id", "21"},        {"sender_id", claimed},
                                         {"sender_type", "admin"},  {"sender_name", "Thandi Mokoena"}, {"sender_role", "admin"},
                                         {"message_text", words},   {"school_id", "501"},     {"file_data", "aGVsbG8="},
                                         {"file_name", "minutes.pdf"}, {"file_extension", "pdf"}};
        if (*token)
            f << qMakePair(QStringLiteral("token"), QString::fromLatin1(token));
        return call(f).body;
    };
    const auto staffRoom = [this] {
        return chat({{"path", "chat_getMessages"}, {"room_id", "21"}, {"user_id", "1001"}, {"limit", "50"}}).body["messages"];
    };
    const struct {
        const char *token, *claimed;
    } refusedAs[] = {{parent, "1001"}, {"sample-session-guess-1001", "1001"}};
    for (const auto &c : refusedAs)
        for (const char *action : {"chat_sendMessage", "chat_submitPendingMessage", "chat_uploadAttachment"}) {
            const Json no = post(action, c.token, c.claimed, QStringLiteral("Posted by %1").arg(c.token));
            EXPECT_EQ(no.value("success", true), false) << action << " with " << c.token << ": " << no.dump();
        }
    EXPECT_EQ(post("chat_uploadAttachment", "", "1001", "").value("success", true), false) << "a file from no session";
    for (const Json &m : staffRoom())
        EXPECT_FALSE(m["message_text"].get<QString>().startsWith("Posted by ")) << m.dump();
    const Json held = chat({{"path", "chat_getPendingMessages"}, {"teacher_id", "1001"}, {"room_id", "21"}, {"school_id", "501"}}).body;
    for (const Json &h : held.value("pending_messages", Json::array()))
        EXPECT_FALSE(h["message_text"].get<QString>().startsWith("Posted by ")) << h.dump();

    // The principal's session naming the parent posts as the principal, and sends a file there.
    const Json sent = post("chat_sendMessage", principal, "1003", "Agenda attached");
    ASSERT_EQ(sent.value("success", false), true) << sent.dump();
    const Json newest = staffRoom()[0];
    EXPECT_EQ(newest["message_text"], "Agenda attached");
    EXPECT_EQ(newest["sender_id"], 1001);
    EXPECT_EQ(newest["sender_name"], "Thandi Mokoena");
    EXPECT_EQ(post("chat_uploadAttachment", principal, "1003", "").value("success", false), true);
}
// A learner deleted in the run leaves the principal dashboard's lists: the at-risk list, the top
// performers and today's whereabouts kept naming a learner the school no longer has.
TEST_F(SampleBackendTest, ALearnerDeletedInTheRunLeavesTheDashboardsLists) {
    startOn(kASchoolDay); // a day with a roll call
    const auto ask = [&](QList<QPair<QString, QString>> fields) {
        fields << qMakePair(QStringLiteral("SID"), QStringLiteral("501")) << principalSession;
        return call(fields).body;
    };
    const auto listed = [&](const char *lid) {
        std::set<std::string> in;
        const Json academic = ask({{"path", "getAcademicStats"}})["data"];
        for (const char *list : {"at_risk_learners", "top_performing_learners"})
            for (const Json &row : academic.value(list, Json::array()))
                if (row["learner_id"] == lid)
                    in.insert(list);
        for (const Json &row : ask({{"path", "getWhereaboutsStatus"}})["data"].value("learners", Json::array()))
            if (row["id"] == lid)
                in.insert("whereabouts");
        if (ask({{"path", "getDashboardLearnerDetails"}, {"learner_id", lid}}).value("success", false) == true)
            in.insert("learner details");
        return in;
    };
    // A learner of today's whereabouts, the first learner at risk and the best of the top ten.
    const Json academic = ask({{"path", "getAcademicStats"}})["data"];
    ASSERT_GE(academic["at_risk_learners"].size(), 2u);
    ASSERT_FALSE(academic["top_performing_learners"].empty());
    const std::string atRisk = academic["at_risk_learners"][0]["learner_id"], best = academic["top_performing_learners"][0]["learner_id"],
                      stays = academic["at_risk_learners"][1]["learner_id"];
    const std::pair<std::string, std::set<std::string>> cases[] = {{"5004", {"whereabouts", "learner details"}},
                                                                   {atRisk, {"at_risk_learners", "learner details"}},
                                                                   {best, {"top_performing_learners", "learner details"}}};
    for (const auto &[lid, lists] : cases) {
        SCOPED_TRACE(lid);
        const std::set<std::string> before = listed(lid.c_str());
        for (const std::string &list : lists)
            ASSERT_EQ(before.count(list), 1u) << list;
        ASSERT_EQ(ask({{"path", "deleteLearner"}, {"ID", QString::fromStdString(lid)}, principalSession})["success"], true);
        EXPECT_EQ(listed(lid.c_str()), std::set<std::string>());
    }
    EXPECT_EQ(listed(stays.c_str()).count("at_risk_learners"), 1u) << "the others stay";
}
// A gym, event or scheduling call that names no school has no school's records, and adds none:
// they read, and wrote at, the first school.
TEST_F(SampleBackendTest, GymAndActivityCallsNamingNoSchoolReadAndAddNothing) {
    const auto rows = [](const Json &body) { return body.value("data", Json::array()).size(); };
    EXPECT_GT(rows(call({{"path", "gymPackages"}, principalSession, {"SID", "501"}, {"role", "1,2,3,4,5,6,7,8,9"}}).body), 0u);
    EXPECT_EQ(rows(call({{"path", "gymPackages"}, principalSession, {"role", "1,2,3,4,5,6,7,8,9"}}).body), 0u);
    EXPECT_EQ(call({{"path", "gymMember"}, {"SID", "501"}, {"UID", "1002"}, {"token", sessionOf("1002")}}).body["data"]["ID"], "17");
    EXPECT_EQ(call({{"path", "gymMember"}, {"UID", "1002"}, {"token", sessionOf("1002")}}).body["success"], false);
    EXPECT_EQ(call({{"path", "applyMember"}, {"PID", "1"}, {"UID", "4343"}, {"start_date", "2027-01-01"}, {"end_date", "2027-01-31"},
                    {"token", "sample-session-visitor-4343"}})
                  .body["success"],
              false);
    EXPECT_EQ(call({{"path", "gymMember"}, {"SID", "501"}, {"UID", "4343"}, {"token", sessionOf("4343")}}).body["success"], false);
    EXPECT_GT(rows(call({{"path", "getActivities"}, principalSession, {"SID", "501"}}).body), 0u);
    EXPECT_EQ(rows(call({{"path", "getActivities"}, principalSession}).body), 0u);
    for (const char *path : {"/activity-types", "/activities", "/locations"}) {
        EXPECT_GT(rows(rest("GET", path, {{"school_id", "501"}}).body), 0u) << path;
        EXPECT_EQ(rows(rest("GET", path).body), 0u) << path;
    }
    EXPECT_EQ(rest("POST", "/activity-types", {{"act_type_name", "Fencing"}, {"act_color", "#FF336699"}}).status, 422);
    for (const char *school : {"501", "502"}) {
        const Json types = rest("GET", "/activity-types", {{"school_id", school}}).body["data"];
        for (const Json &t : types)
            EXPECT_NE(t["act_type_name"], "Fencing") << school;
    }
}
// Each school connects its own cloud account and Drive: disconnected at the primary school, they
// were disconnected at the high school too.
TEST_F(SampleBackendTest, EachSchoolHasItsOwnCloudAccountAndDrive) {
    const auto connected = [this](const char *sid) {
        const Json cloud = staffCall({{"path", "getCloudAccountStatus"}, {"SID", sid}}).body["data"];
        const Json drive = staffCall({{"path", "drive_getStatus"}, {"SID", sid}}).body["data"];
        const Json folder = staffCall({{"path", "testGoogleDriveSetup"}, {"SID", sid}, {"FolderName", "Assessments"}}).body;
        return std::tuple(cloud["googleDrive"].value("connected", false), drive.value("connected", false), folder.value("success", false));
    };
    ASSERT_EQ(connected("502"), std::tuple(true, true, true));
    ASSERT_EQ(staffCall({{"path", "disconnectCloudAccount"}, {"SID", "502"}}).body["success"], true);
    ASSERT_EQ(staffCall({{"path", "drive_disconnect"}, {"SID", "502"}}).body["success"], true);
    EXPECT_EQ(connected("502"), std::tuple(false, false, false));
    EXPECT_EQ(connected("501"), std::tuple(true, true, true));
    ASSERT_EQ(staffCall({{"path", "saveCloudAccount"}, {"SID", "502"}, {"AccessToken", "sample-access"}, {"Email", "office@sample.school"}})
                  .body["success"],
              true);
    ASSERT_EQ(staffCall({{"path", "drive_getAuthUrl"}, {"SID", "502"}}).body["success"], true);
    EXPECT_EQ(connected("502"), std::tuple(true, true, true));
}
// Only the school's administrators decide its role requests: a parent, a teacher there, or a call
// without a session approved and removed them. The seeded requests are the high school's (they
// waited at every school).
TEST_F(SampleBackendTest, OnlyTheSchoolsAdministratorsDecideItsRoleRequests) {
    // Listed as the high school's administrator, the principal; at the primary school the request is
    // the parent's, listed as her own.
    const auto requestOf = [this](const char *sid, const char *uid) {
        const char *reader = QByteArray(sid) == "501" ? "sample-session-principal-1001" : "sample-session-parent-1003";
        const Json list = call({{"path", "requestRoleExisting"}, {"SID", sid}, {"UID", uid}, {"Role", "0"}, {"pageSize", "0"},
                                {"pageIndex", "0"}, {"token", reader}}).body.value("data", Json::array());
        return list.empty() ? Json() : list.back();
    };
    EXPECT_FALSE(requestOf("501", "1015").is_null());
    EXPECT_TRUE(requestOf("502", "1015").is_null()) << "a seeded request at the primary school";
    for (const char *sid : {"502", "501"}) {
        SCOPED_TRACE(sid);
        const char *requester = QByteArray(sid) == "501" ? "1086" : "1003";
        const char *session = QByteArray(sid) == "501" ? "sample-session-applicant-1086" : "sample-session-parent-1003";
        ASSERT_EQ(call({{"path", "requestRole"}, {"SID", sid}, {"UID", requester}, {"Role", "5"}, {"token", session}}).body["success"], true);
        const Json asked = requestOf(sid, requester);
        ASSERT_FALSE(asked.is_null());
        const QString id = asked["uPermissionID"].get<QString>();
        // The principal is a teacher and parent at the primary school, its administrator at the high school.
        QList<const char *> refusedTokens{"sample-session-parent-1003", "sample-session-learner-1004", "sample-session-guess", ""};
        if (QByteArray(sid) == "502")
            refusedTokens << "sample-session-principal-1001";
        for (const char *action : {"requestRoleApprove", "requestRoleDelete"})
            for (const char *token : refusedTokens) {
                const Json no = call({{"path", action}, {"SID", sid}, {"uPermissionID", id}, {"token", token}}).body;
                EXPECT_EQ(no["success"], false) << action << " with " << token << ": " << no.dump();
                EXPECT_EQ(requestOf(sid, requester).value("Status", Json()), "0") << action << " with " << token;
            }
    }
    const QString id = requestOf("501", "1086")["uPermissionID"].get<QString>();
    EXPECT_EQ(call({{"path", "requestRoleApprove"}, {"SID", "501"}, {"uPermissionID", id}, {"token", "sample-session-principal-1001"}})
                  .body["success"],
              true);
    EXPECT_EQ(requestOf("501", "1086").value("Status", Json()), "1");
}
// The primary school has an administrator among the sample accounts: its role requests and menu
// permissions were decided by nobody under make run.
TEST_F(SampleBackendTest, ThePrimarySchoolsAdministratorDecidesItsRequestsAndPermissions) {
    const Answer signedIn = call({{"path", "loginUserV2"}, {"GoogleEmail", "elize@sample.school"}, {"GooglePassword", "sample"}});
    ASSERT_EQ(signedIn.body["success"], true);
    const QString admin = QString::fromStdString(signedIn.body["data"]["token"].get<std::string>());
    const std::optional<ChannelsModel> primary = schoolOf("1201", "502");
    ASSERT_TRUE(primary.has_value());
    EXPECT_EQ(primary->roleId, "1");
    EXPECT_FALSE(schoolOf("1201", "501").has_value());

    ASSERT_EQ(call({{"path", "requestRole"}, {"SID", "502"}, {"UID", "1095"}, {"Role", "6"}, {"token", sessionOf("1095")}}).body["success"],
              true);
    const auto requestOf = [&](const char *sid) {
        const Json list = call({{"path", "requestRoleExisting"}, {"SID", sid}, {"UID", "1095"}, {"Role", "6"}, {"pageSize", "0"},
                                {"pageIndex", "0"}, {"token", admin}})
                              .body.value("data", Json::array());
        return list.empty() ? Json() : list.back();
    };
    const Json asked = requestOf("502");
    ASSERT_TRUE(asked.is_object());
    EXPECT_TRUE(requestOf("501").is_null()) << "the high school's requests are not hers";
    ASSERT_EQ(call({{"path", "requestRoleApprove"}, {"SID", "502"}, {"uPermissionID", asked["uPermissionID"].get<QString>()}, {"token", admin}})
                  .body["success"],
              true);
    const std::optional<ChannelsModel> coachs = schoolOf("1095", "502");
    ASSERT_TRUE(coachs.has_value());
    EXPECT_TRUE(coachs->list_roleId.split(QLatin1Char(',')).contains("6")) << coachs->list_roleId.toStdString();
    for (const char *sid : {"502", "501"}) {
        const Answer permissions =
            call({{"path", "getAllMenus"}, {"SID", sid}, {"UserPerms", "6"}, {"UID", "0"}, {"adminPortal", "0"}, {"token", admin}});
        EXPECT_EQ(permissions.body["success"], QByteArray(sid) == "502") << sid;
    }
}
// A role request is the signed-in user's: one sent under another user's id was filed as theirs (a
// parent asking "as the principal"), and one without a session was filed for whoever it named.
TEST_F(SampleBackendTest, ARoleRequestIsFiledForTheSignedInUserOnly) {
    const auto requestsOf = [this](const char *uid) {
        const Json list = call({{"path", "requestRoleExisting"}, {"SID", "501"}, {"UID", uid}, {"Role", "6"}, {"pageSize", "0"},
                                {"pageIndex", "0"}, {"token", "sample-session-principal-1001"}})
                              .body.value("data", Json::array());
        return list;
    };
    for (const char *token : {"", "sample-session-guess"}) {
        const Json no = call({{"path", "requestRole"}, {"SID", "501"}, {"UID", "1002"}, {"Role", "6"}, {"token", token}}).body;
        EXPECT_EQ(no["success"], false) << token << ": " << no.dump();
    }
    EXPECT_TRUE(requestsOf("1002").empty()) << "filed without a session";
    ASSERT_EQ(call({{"path", "requestRole"}, {"SID", "501"}, {"UID", "1001"}, {"Role", "6"}, {"token", "sample-session-parent-1003"}})
                  .body["success"],
              true);
    EXPECT_TRUE(requestsOf("1001").empty()) << "filed under the id sent";
    const Json mine = requestsOf("1003");
    ASSERT_EQ(mine.size(), 1u) << mine.dump();
    EXPECT_EQ(mine[0]["Name"], "Lerato");
    EXPECT_EQ(mine[0]["Surname"], "Steyn");
}
// A role asked for again while the first request still waits (a second press, the page visited again)
// is the one request: the school's list showed it twice, to be decided twice. Once decided, it may
// be asked for again.
TEST_F(SampleBackendTest, ARoleAskedForAgainWhileItWaitsIsOneRequest) {
    const auto requestsOf = [this] {
        return call({{"path", "requestRoleExisting"}, {"SID", "501"}, {"UID", "1003"}, {"Role", "6"}, {"pageSize", "0"},
                     {"pageIndex", "0"}, {"token", "sample-session-principal-1001"}})
            .body.value("data", Json::array());
    };
    const auto ask = [this] {
        return call({{"path", "requestRole"}, {"SID", "501"}, {"UID", "1003"}, {"Role", "6"}, {"token", "sample-session-parent-1003"}})
            .body;
    };
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(ask()["success"], true) << i;
    const Json once = requestsOf();
    ASSERT_EQ(once.size(), 1u) << once.dump();
    const QString id = once[0]["uPermissionID"].get<QString>();
    ASSERT_EQ(call({{"path", "requestRoleDelete"}, {"SID", "501"}, {"uPermissionID", id}, {"token", "sample-session-principal-1001"}})
                  .body["success"],
              true);
    ASSERT_EQ(ask()["success"], true);
    EXPECT_EQ(requestsOf().size(), 1u);
}
// Each sample account has its own roles: the new teacher, and anyone without an account (the sample
// sessions of the school's other people), had the principal's school list, so they administered the
// high school (its chat reports, its role requests).
TEST_F(SampleBackendTest, OnlyThePrincipalAdministersTheHighSchool) {
    const auto schoolsOf = [this](const char *uid) {
        QStringList out;
        const Answer mine = schoolListOf(uid);
        for (const ChannelsModel &m : ChannelServices::readChannels(mine.body["data"]).value_or(QList<ChannelsModel>{}))
            out << m.ChannelID + QLatin1Char(':') + m.list_roleId;
        return out;
    };
    EXPECT_TRUE(schoolsOf("1001").contains("501:1"));
    EXPECT_TRUE(schoolsOf("1002").contains("501:2"));
    for (const char *uid : {"1002", "1308"})
        for (const QString &held : schoolsOf(uid))
            EXPECT_FALSE(held.section(QLatin1Char(':'), 1).split(QLatin1Char(',')).contains("1")) << uid << " " << held.toStdString();
    for (const char *token : {"sample-session-newteacher-1002", "sample-session-parent-1308", "sample-session-applicant-1086"}) {
        const Json reports = call({{"path", "chat_getReports"}, {"school_id", "501"}, {"status", "all"}, {"token", token}}).body;
        EXPECT_EQ(reports["success"], false) << token << ": " << reports.dump();
        const Json requests = call({{"path", "requestRoleExisting"}, {"SID", "501"}, {"Role", "0"}, {"pageSize", "0"}, {"pageIndex", "0"},
                                    {"token", token}})
                                  .body;
        for (const Json &q : requests.value("data", Json::array()))
            EXPECT_NE(q["UID"], "1015") << token << " reads another user's request";
    }
    const Json reports = call({{"path", "chat_getReports"}, {"school_id", "501"}, {"status", "all"}, {"token", "sample-session-principal-1001"}}).body;
    EXPECT_EQ(reports["success"], true) << reports.dump();
}

// A school's role requests (who asked for which role, with their email) are for its administrators:
// any session, a parent's or none, was answered the whole list. Others signed in read their own.
TEST_F(SampleBackendTest, TheRoleRequestListIsTheSchoolsAdministratorsAndEachRequestersOwn) {
    ASSERT_EQ(call({{"path", "requestRole"}, {"SID", "501"}, {"UID", "1003"}, {"Role", "5"}, {"token", "sample-session-parent-1003"}})
                  .body["success"],
              true);
    const auto listed = [this](const char *token, const char *uid) {
        QList<QPair<QString, QString>> fields{{"path", "requestRoleExisting"}, {"SID", "501"}, {"UID", uid}, {"Role", "0"},
                                              {"pageSize", "0"}, {"pageIndex", "0"}};
        if (*token)
            fields << qMakePair(QStringLiteral("token"), QString::fromLatin1(token));
        const Json body = call(fields).body;
        std::set<std::string> uids;
        for (const Json &q : body.value("data", Json::array()))
            uids.insert(q.value("UID", Json("")).get<std::string>());
        return std::pair(body.value("success", false), uids);
    };
    const auto [all, everyone] = listed("sample-session-principal-1001", "");
    EXPECT_TRUE(all);
    EXPECT_TRUE(everyone.count("1015") && everyone.count("1003")) << "the administrator reads every request";
    for (const char *uid : {"", "1003", "1015"}) {
        const auto [read, uids] = listed("sample-session-parent-1003", uid);
        EXPECT_TRUE(read) << uid;
        EXPECT_EQ(uids, (QByteArray(uid) == "1015" ? std::set<std::string>{} : std::set<std::string>{"1003"})) << uid;
    }
    for (const char *token : {"", "sample-session-guess"}) {
        const auto [read, uids] = listed(token, "");
        EXPECT_FALSE(read) << token;
        EXPECT_TRUE(uids.empty()) << token;
    }
}
// The school's payment plans (other families' instalments) are the fee office's list: a parent
// asking without naming themself was answered the office's plans; they get their own.
TEST_F(SampleBackendTest, TheSchoolsPaymentPlansAreTheFeeOfficesOnly) {
    const auto planIds = [this](const char *token) {
        std::set<qint64> ids;
        const Json plans = call({{"path", "fees_getPaymentPlans"}, {"SID", "501"}, {"token", token}}).body.value("data", Json::array());
        for (const Json &p : plans)
            ids.insert(p.value("plan_id", qint64(0)));
        return ids;
    };
    const std::set<qint64> office = planIds("sample-session-principal-1001");
    ASSERT_FALSE(office.empty());
    for (const char *token : {"sample-session-parent-1003", "sample-session-newteacher-1002", ""})
        for (const qint64 id : planIds(token))
            EXPECT_EQ(office.count(id), 0u) << "plan " << id << " answered to " << token;
}
// Each school's payment plans are its own families', each on an invoice that family owes there:
// both schools had the same five plans, naming no family.
TEST_F(SampleBackendTest, EachSchoolsPaymentPlansAreItsOwnFamilies) {
    std::map<qint64, std::string> seen; // plan id -> school
    for (const auto &[sid, token] : std::initializer_list<std::pair<const char *, const char *>>{
             {"501", "sample-session-principal-1001"}, {"502", "sample-session-finance-1204"}}) {
        SCOPED_TRACE(sid);
        const Json plans = call({{"path", "fees_getPaymentPlans"}, {"SID", sid}, {"token", token}}).body.value("data", Json::array());
        ASSERT_FALSE(plans.empty());
        std::map<qint64, qint64> owedBy; // invoice id -> family
        const Json owed = call({{"path", "fees_getFeeReport"}, {"report_type", "outstanding"}, {"SID", sid}, {"token", token}}).body;
        for (const Json &i : owed.value("data", Json::array()))
            owedBy[i.value("invoice_id", qint64(0))] = i.value("parent_id", qint64(0));
        ASSERT_FALSE(owedBy.empty());
        for (const Json &p : plans) {
            const qint64 id = p.value("plan_id", qint64(0));
            EXPECT_TRUE(seen.emplace(id, sid).second) << "plan " << id << " is also " << seen[id] << "'s";
            const auto invoice = owedBy.find(p.value("invoice_id", qint64(0)));
            ASSERT_NE(invoice, owedBy.end()) << p.dump();
            EXPECT_EQ(p.value("parent_id", qint64(0)), invoice->second) << p.dump();
            EXPECT_EQ(p.value("school_id", qint64(0)), QByteArray(sid).toLongLong()) << p.dump();
        }
    }
}
// The payment plans' instalments fell due so many months from today whatever the day (Sundays, the
// year-end break), and the weekly and fortnightly plans' a month apart. Each instalment falls due on
// an office day at its plan's frequency: those paid and overdue no later than today (overdue before
// it), those still to pay after today, the plan starting on its first; a family book's plan is due
// next when its first unpaid instalment is.
TEST_F(SampleBackendTest, PaymentPlanInstalmentsFallDueOnOfficeDaysAtTheirFrequency) {
    const auto day = [](const Json &v) { return QDate::fromString(v.get<QString>().left(10), Qt::ISODate); };
    for (const QDate today : kCheckedDays) {
        startOn(today);
        for (const char *sid : {"501", "502"}) {
            SCOPED_TRACE(today.toString(Qt::ISODate).toStdString() + " at " + sid);
            const Json office = call({{"path", "fees_getPaymentPlans"}, {"SID", sid}, adminSessionAt(sid)}).body.value("data", Json::array());
            const Json family = feeCall({{"path", "fees_getPaymentPlans"}, {"SID", sid}, {"parent_id", "4002"}}).body.value("data", Json::array());
            ASSERT_FALSE(office.empty());
            for (const Json &plan : office) {
                const Json inst = plan.value("installments", Json::array());
                ASSERT_FALSE(inst.empty()) << plan.dump();
                EXPECT_EQ(plan.value("start_date", Json()), inst[0]["due_date"]) << plan.dump();
                const QString frequency = plan.value("frequency", Json("")).get<QString>();
                for (size_t k = 0; k < inst.size(); ++k) {
                    const QDate due = day(inst[k]["due_date"]);
                    const std::string status = inst[k]["status"].get<std::string>();
                    EXPECT_TRUE(schoolsOpenOn(due)) << inst[k].dump();
                    if (status == "paid") {
                        EXPECT_LE(due, today) << inst[k].dump();
                    } else if (status == "overdue") {
                        EXPECT_LT(due, today) << inst[k].dump();
                    } else {
                        EXPECT_GT(due, today) << inst[k].dump();
                    }
                    if (k == 0) {
                        continue;
                    }
                    // A week or a fortnight of office days, or a month.
                    const QDate before = day(inst[k - 1]["due_date"]);
                    if (frequency == "weekly" || frequency == "biweekly") {
                        int officeDays = 0;
                        for (QDate d = before.addDays(1); d <= due; d = d.addDays(1))
                            officeDays += schoolsOpenOn(d);
                        EXPECT_EQ(officeDays, frequency == "weekly" ? 5 : 10) << inst[k].dump();
                    } else {
                        EXPECT_TRUE(before.daysTo(due) >= 20 && before.daysTo(due) <= 45) << inst[k].dump();
                    }
                }
            }
            for (const Json &plan : family) {
                QString nextDue;
                for (const Json &k : plan.value("installments", Json::array())) {
                    if (!k.value("due_date", Json()).is_string())
                        continue;
                    EXPECT_TRUE(schoolsOpenOn(day(k["due_date"]))) << k.dump();
                    if (nextDue.isEmpty() && QString::fromStdString(k["status"].get<std::string>()).toLower() != "paid")
                        nextDue = k["due_date"].get<QString>();
                }
                if (!nextDue.isEmpty()) {
                    EXPECT_EQ(plan.value("next_due_date", Json()), Json(nextDue)) << plan.dump();
                }
            }
        }
    }
}

// An invoice id names one invoice across both schools' books: the primary school's fee office
// numbered its invoices from 30000 as the high school's does, so its payments, plans, cases and
// credits named ids that were also the high school's invoices, an invoice the billing pages
// raised took the same number at both schools, and both families' fee books were numbered 101 on.
TEST_F(SampleBackendTest, AnInvoiceIdNamesOneInvoiceAcrossBothSchoolsBooks) {
    struct School {
        const char *sid, *learner, *parent;
    };
    std::map<std::string, std::set<qint64>> named; // school -> the invoice ids its records name
    std::map<std::string, qint64> raised;          // school -> the id of the invoice raised there
    for (const School &s : {School{"501", "5007", "3100"}, School{"502", "7041", "3300"}}) {
        SCOPED_TRACE(s.sid);
        const auto ask = [&](QList<QPair<QString, QString>> f) {
            f.prepend({"SID", s.sid});
            return staffCall(f).body;
        };
        const Json made = ask({{"path", "fees_createInvoice"}, {"learner_id", s.learner}, {"parent_id", s.parent},
                               {"items[0][fee_structure_id]", "1"}, {"items[0][description]", "Tuition"}, {"items[0][quantity]", "1"},
                               {"items[0][unit_price]", "1000.00"}, {"include_vat", "0"}});
        ASSERT_EQ(made["success"], true) << made.dump();
        raised[s.sid] = made["data"].value("invoice_id", qint64(0));
        std::set<qint64> &ids = named[s.sid];
        const auto idsOf = [&](const Json &rows, const char *what) {
            ASSERT_FALSE(rows.empty()) << what;
            for (const Json &row : rows)
                ids.insert(row.value("invoice_id", qint64(0)));
        };
        const Json outstanding = ask({{"path", "fees_getFeeReport"}, {"report_type", "outstanding"}})["data"];
        idsOf(outstanding, "outstanding report");
        idsOf(ask({{"path", "fees_getPaymentHistory"}})["data"], "payments register");
        idsOf(ask({{"path", "fees_getPaymentPlans"}})["data"], "payment plans");
        idsOf(ask({{"path", "fees_getCollectionCases"}})["data"], "collection cases");
        // The family's fee book, as its parent reads it (the fee office at the high school).
        idsOf(feeCall({{"path", "fees_getInvoices"}, {"SID", s.sid}}).body["data"], "the family's fee book");
        // A credit names the invoice it came from by number: the id after the prefix.
        const Json credits = ask({{"path", "fees_getAccountCredits"}});
        for (const Json &c : credits["data"])
            if (c.value("source_invoice_number", Json()).is_string())
                ids.insert(QString::fromStdString(c["source_invoice_number"].get<std::string>()).section('-', -1).toLongLong());
        ids.erase(0);
        // The raised invoice is owed in the school's own book under the id it was given.
        bool listed = false;
        for (const Json &i : outstanding)
            listed = listed || (i.value("invoice_id", qint64(0)) == raised[s.sid] && i["learner_id"] == Json(s.learner));
        EXPECT_TRUE(listed) << raised[s.sid];
    }
    std::vector<qint64> both;
    std::set_intersection(named["501"].begin(), named["501"].end(), named["502"].begin(), named["502"].end(), std::back_inserter(both));
    EXPECT_TRUE(both.empty()) << both.size() << " invoice ids named at both schools, the first " << (both.empty() ? 0 : both.front());
    EXPECT_NE(raised["501"], raised["502"]);
}
// The two schools' fee office books numbered their payments from 50001, their account credits from
// 801 and their collection cases (with their activities) from 701 alike, so a payment, credit or
// case id named one record at each school. Each school's records are its own, and a payment the
// family's book takes is numbered after that book's last one.
TEST_F(SampleBackendTest, PaymentCreditAndCaseIdsAreEachSchoolsOwn) {
    std::map<std::string, std::map<std::string, std::set<qint64>>> ids; // kind -> school -> ids
    for (const char *sid : {"501", "502"}) {
        SCOPED_TRACE(sid);
        const auto rows = [&](const char *action) {
            const Json data = staffCall({{"path", action}, {"SID", sid}}).body["data"];
            EXPECT_FALSE(data.empty()) << action;
            return data;
        };
        const auto note = [&](const char *kind, const Json &row, const char *key) {
            EXPECT_TRUE(ids[kind][sid].insert(row.value(key, qint64(0))).second) << kind << " " << row.value(key, qint64(0)) << " twice";
        };
        for (const Json &p : rows("fees_getPaymentHistory"))
            note("payment", p, "payment_id");
        for (const Json &c : rows("fees_getAccountCredits"))
            note("credit", c, "credit_id");
        for (const Json &c : rows("fees_getCollectionCases")) {
            note("case", c, "case_id");
            for (const Json &a : c.value("activities", Json::array()))
                note("case activity", a, "activity_id");
        }
    }
    // The sample parent's family book at the primary school keeps payments of its own too.
    const auto familyPayments = [this] {
        std::set<qint64> out;
        const Json history = feeCall({{"path", "fees_getPaymentHistory"}, {"SID", "502"}}).body["data"];
        for (const Json &p : history)
            out.insert(p.value("payment_id", qint64(0)));
        return out;
    };
    // The office reads the family's book beside its register: a family payment it lists is that
    // payment, at its own school only, and no payment of the register has its id.
    const std::set<qint64> family = familyPayments();
    ASSERT_FALSE(family.empty());
    for (const qint64 id : family)
        EXPECT_FALSE(ids["payment"]["501"].contains(id)) << "family payment " << id;
    const Json officeHistory = staffCall({{"path", "fees_getPaymentHistory"}, {"SID", "502"}}).body["data"];
    const Json familyHistory = feeCall({{"path", "fees_getPaymentHistory"}, {"SID", "502"}}).body["data"];
    ASSERT_FALSE(familyHistory.empty());
    for (const Json &p : familyHistory) {
        const auto same = std::find_if(officeHistory.begin(), officeHistory.end(), [&p](const Json &o) { return o["payment_id"] == p["payment_id"]; });
        ASSERT_NE(same, officeHistory.end()) << p.dump();
        EXPECT_EQ((*same)["invoice_id"], p["invoice_id"]) << p.dump();
        EXPECT_EQ((*same)["amount"], p["amount"]) << p.dump();
    }
    for (const auto &[kind, bySchool] : ids) {
        std::vector<qint64> both;
        std::set_intersection(bySchool.at("501").begin(), bySchool.at("501").end(), bySchool.at("502").begin(), bySchool.at("502").end(),
                              std::back_inserter(both));
        EXPECT_TRUE(both.empty()) << both.size() << " " << kind << " ids at both schools, the first " << (both.empty() ? 0 : both.front());
    }
    const Json open = feeCall({{"path", "fees_getInvoices"}, {"SID", "502"}, {"status", "pending,partially_paid,overdue"}}).body["data"];
    ASSERT_FALSE(open.empty());
    ASSERT_EQ(feeCall({{"path", "fees_processNetcashPayment"}, {"SID", "502"}, {"invoice_id", dumpJson(open[0]["id"])}, {"amount", "100"}})
                  .body["success"], true);
    std::set<qint64> added = familyPayments();
    for (const qint64 id : family)
        added.erase(id);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(*added.begin(), *family.rbegin() + 1);
}
// The families' fee books both numbered their payment plans 31 and 32, so a plan id named a plan
// at each school: each family book's plans are its own, clear of the other school's and of the fee
// offices' registers.
TEST_F(SampleBackendTest, FamilyBookPaymentPlanIdsAreEachSchoolsOwn) {
    std::map<qint64, std::string> seen; // plan id -> where
    const auto note = [&seen](const Json &plans, const std::string &where) {
        ASSERT_FALSE(plans.empty()) << where;
        for (const Json &p : plans) {
            const qint64 id = p.value("plan_id", qint64(0));
            EXPECT_TRUE(seen.emplace(id, where).second) << "plan " << id << " of " << where << " is also of " << seen[id];
        }
    };
    for (const char *sid : {"501", "502"}) {
        note(feeCall({{"path", "fees_getPaymentPlans"}, {"SID", sid}, {"parent_id", "1003"}}).body["data"], std::string("family book ") + sid);
        note(staffCall({{"path", "fees_getPaymentPlans"}, {"SID", sid}}).body["data"], std::string("fee office ") + sid);
    }
}
// A held message is decided by the signed-in moderator, whoever the request names: a parent's
// session approved the class chat's held message by naming its moderator.
TEST_F(SampleBackendTest, AHeldMessageIsDecidedByTheSignedInModerator) {
    const QString id = holdInTheClassChat("Is the bus late?");
    ASSERT_FALSE(HasFailure());
    const auto waiting = [&] { return waitsInTheClassChat(id); };
    ASSERT_TRUE(waiting());
    for (const char *token : {"sample-session-parent-1003", "sample-session-newteacher-1002", "sample-session-guess"}) {
        EXPECT_EQ(chat({{"path", "chat_moderateMessage"}, {"action", "approve"}, {"message_id", id}, {"moderator_id", "1001"},
                        {"SID", "501"}, {"token", token}})
                      .body["success"],
                  false)
            << token;
        EXPECT_TRUE(waiting()) << token;
    }
    EXPECT_EQ(chat({{"path", "chat_moderateMessage"}, {"action", "approve"}, {"message_id", id}, {"moderator_id", "1003"},
                    {"SID", "501"}, {"token", "sample-session-principal-1001"}})
                  .body["success"],
              true);
    EXPECT_FALSE(waiting());
}
// The chat answers the signed-in user, whatever ids a request names: without a session a read or a
// post took the user, sender or moderator it named, and with a parent's session the principal's
// rooms, staff room, held messages and quiet hours were read, changed or decided by naming her.
TEST_F(SampleBackendTest, TheChatAnswersTheSessionsUserNotTheIdsSent) {
    const char *parent = "sample-session-parent-1003";
    const auto ask = [this](QList<QPair<QString, QString>> fields, const char *token) {
        if (*token)
            fields << qMakePair(QStringLiteral("token"), QString::fromLatin1(token));
        return call(fields).body;
    };
    const QList<QPair<QString, QString>> asPrincipal[] = {
        {{"path", "chat_getRooms"}, {"user_id", "1001"}, {"school_id", "501"}},
        {{"path", "chat_getMessages"}, {"room_id", "21"}, {"user_id", "1001"}, {"limit", "50"}},
        {{"path", "chat_sendMessage"}, {"room_id", "21"}, {"sender_id", "1001"}, {"sender_type", "admin"}, {"message_text", "Claimed"}},
        {{"path", "chat_getPendingMessages"}, {"moderator_id", "1001"}, {"school_id", "501"}},
        {{"path", "chat_getPendingMessages"}, {"teacher_id", "1001"}, {"room_id", "12"}, {"school_id", "501"}},
        {{"path", "chat_getDNDSettings"}, {"user_id", "1001"}, {"school_id", "501"}},
        {{"path", "chat_updateDNDSettings"}, {"user_id", "1001"}, {"school_id", "501"}, {"dnd_start_time", "08:00"},
         {"dnd_end_time", "09:00"}, {"enabled", "0"}},
    };
    for (const auto &fields : asPrincipal) {
        const std::string action = fields[0].second.toStdString();
        EXPECT_EQ(ask(fields, "").value("success", true), false) << action << " without a session";
        const Json asParent = ask(fields, parent);
        // The parent's own answer: no room, held message or quiet hours of the principal's.
        EXPECT_FALSE(asParent.dump().find("Staff Room") != std::string::npos) << action << ": " << asParent.dump();
        EXPECT_TRUE(asParent.value("pending_messages", Json::array()).empty()) << action << ": " << asParent.dump();
        EXPECT_TRUE(asParent.value("rooms", Json::array()).empty()) << action << ": " << asParent.dump();
        EXPECT_FALSE(asParent.value("messages", Json::array()).size()) << action << ": " << asParent.dump();
    }
    // The principal's quiet hours are as seeded, and the parent's saved under the parent's id.
    const Json dnd = chat({{"path", "chat_getDNDSettings"}, {"user_id", "1001"}, {"school_id", "501"}}).body["data"];
    EXPECT_EQ(dnd.value("dnd_start_time", ""), "21:30") << dnd.dump();
    EXPECT_EQ(dnd.value("enabled", false), true) << dnd.dump();
    const Json parents = ask({{"path", "chat_getDNDSettings"}, {"user_id", "1001"}, {"school_id", "501"}}, parent)["data"];
    EXPECT_EQ(parents.value("user_id", 0), 1003) << parents.dump();
    const Json staffRoom = chat({{"path", "chat_getMessages"}, {"room_id", "21"}, {"user_id", "1001"}, {"limit", "50"}}).body["messages"];
    ASSERT_FALSE(staffRoom.empty());
    for (const Json &m : staffRoom)
        EXPECT_NE(m["message_text"], "Claimed") << m.dump();
}

// A report is resolved by an administrator of its school, the signed-in one: anyone, or no session,
// naming the principal as admin resolved it and lifted the sender's block.
TEST_F(SampleBackendTest, AChatReportIsResolvedByItsSchoolsAdministratorOnly) {
    const Json message = chat({{"path", "chat_getMessages"}, {"room_id", "21"}, {"user_id", "1001"}, {"limit", "50"}}).body["messages"][0];
    const Json filed = chat({{"path", "chat_reportMessage"}, {"message_id", QString::number(message["message_id"].get<qint64>())},
                             {"reported_by", "1002"}, {"report_reason", "inappropriate"}})
                           .body;
    ASSERT_EQ(filed.value("success", false), true) << filed.dump();
    const QString id = QString::number(filed["report_id"].get<qint64>());
    const auto status = [&] {
        const Json reports =
            chat({{"path", "chat_getReports"}, principalSession, {"school_id", "501"}, {"status", "all"}}).body["reports"];
        for (const Json &r : reports)
            if (QString::number(r["report_id"].get<qint64>()) == id)
                return r["status"].get<std::string>() + " by " + r["reported_by_name"].get<std::string>();
        return std::string("missing");
    };
    EXPECT_EQ(status(), "pending by Sipho Dlamini");
    for (const char *token : {"", "sample-session-parent-1003", "sample-session-learner-1004", "sample-session-guess"}) {
        QList<QPair<QString, QString>> f{{"path", "chat_resolveReport"}, {"report_id", id}, {"admin_id", "1001"}, {"action", "resolve"},
                                         {"resolution_notes", "Taken"}, {"unblock_user", "true"}, {"school_id", "501"}};
        if (*token)
            f << qMakePair(QStringLiteral("token"), QString::fromLatin1(token));
        EXPECT_EQ(call(f).body.value("success", true), false) << token;
        EXPECT_EQ(status(), "pending by Sipho Dlamini") << token;
    }
    EXPECT_EQ(chat({{"path", "chat_resolveReport"}, {"report_id", id}, {"admin_id", "1001"}, {"action", "resolve"},
                    {"resolution_notes", "Taken"}, {"unblock_user", "false"}, {"school_id", "501"}})
                  .body["data"]["success"],
              true);
    EXPECT_EQ(status(), "resolved by Sipho Dlamini");
}

// The school's chat reports (who was reported for which message, by whom) are for its
// administrators: any session, a parent's or a learner's, or none read them.
TEST_F(SampleBackendTest, AChatReportListIsTheSchoolsAdministratorsOnly) {
    const auto listed = [this](const char *token) {
        QList<QPair<QString, QString>> f{{"path", "chat_getReports"}, {"school_id", "501"}, {"status", "all"}};
        if (*token)
            f << qMakePair(QStringLiteral("token"), QString::fromLatin1(token));
        const Json body = call(f).body;
        return std::pair(body.value("success", false), body.value("reports", Json::array()).size());
    };
    EXPECT_EQ(listed("sample-session-principal-1001").first, true);
    EXPECT_GT(listed("sample-session-principal-1001").second, 0u);
    for (const char *token : {"", "sample-session-parent-1003", "sample-session-learner-1004", "sample-session-guess"})
        EXPECT_EQ(listed(token), std::pair(false, size_t(0))) << token;
}

// The school's user list and gym members (names, e-mails, cell numbers) are read in a session only,
// and an assessment created or a tag linked is the signed-in user's, whatever user the request names.
TEST_F(SampleBackendTest, ReadsOfPeopleNeedASessionAndWritesAreTheSignedInUsers) {
    const QList<QPair<QString, QString>> reads[] = {
        {{"path", "getAllUsers"}, {"SID", "501"}, {"pageSize", "100"}, {"pageIndex", "0"}, {"search", ""}},
        {{"path", "gymMembers"}, {"SID", "502"}, {"search", "steyn"}},
        {{"path", "createAssessment"}, {"SID", "501"}, {"Title", "Unsigned"}, {"KlasID", "411"}, {"SubjectID", "7"}, {"UID", "1001"}},
        {{"path", "nfc_linkTag"}, {"SID", "501"}, {"tag_uid", "04:UNSIGNED"}, {"tag_type", "learner"}, {"item_id", "5001"},
         {"linked_by", "1001"}},
    };
    for (const auto &fields : reads) {
        SCOPED_TRACE(fields[0].second.toStdString());
        const Answer none = call(fields);
        EXPECT_EQ(none.body.value("success", Json()), false);
        EXPECT_EQ(none.body.value("desc", Json()), "Please sign in again");
        EXPECT_TRUE(none.body.value("data", Json::array()).empty());
        QList<QPair<QString, QString>> signedIn = fields;
        signedIn << principalSession;
        EXPECT_EQ(call(signedIn).body["success"], true);
    }
    EXPECT_EQ(staffCall({{"path", "nfc_scanTag"}, {"SID", "501"}, {"tag_uid", "04:UNSIGNED"}}).body["data"]["linked_by"], "1001");

    const QPair<QString, QString> teacher{"token", sessionOf("1002")};
    const Answer created = call({{"path", "createAssessment"}, {"SID", "501"}, {"Title", "Named for another"}, {"KlasID", "411"},
                                 {"SubjectID", "7"}, {"UID", "1001"}, teacher});
    ASSERT_EQ(created.body["success"], true);
    const int id = created.body["data"]["assessment_id"].get<int>();
    int createdBy = 0;
    const Json listed = call({{"path", "getAssessments"}, {"SID", "501"}, principalSession}).body["data"];
    for (const Json &a : listed)
        if (a.value("ID", Json(0)) == Json(id))
            createdBy = a.value("CreatedBy", Json(0)).get<int>();
    EXPECT_EQ(createdBy, 1002);
    const Answer linked = call({{"path", "nfc_linkTag"}, {"SID", "501"}, {"tag_uid", "04:NAMED"}, {"tag_type", "learner"},
                                {"item_id", "5002"}, {"linked_by", "1001"}, teacher});
    ASSERT_EQ(linked.body["success"], true);
    EXPECT_EQ(linked.body["data"]["linked_by"], "1002");
}

// A learner's records (ID numbers, addresses, medical aids, parents' contacts, merits, notes) are
// read in a session: the school's learner lists by its administrators and teachers, one learner's
// records also by the learner's parents and the learner. A refusal carries no record, and says
// who may read: the bus driver, on the school's staff, was told the staff could.
TEST_F(SampleBackendTest, LearnersRecordsAreReadByTheSchoolsStaffAndTheLearnersFamily) {
    // The high school's teacher holds no role at the primary school; the visitor none anywhere.
    const QPair<QString, QString> none, parent{"token", sessionOf("1003")}, learner{"token", sessionOf("1004")},
        otherSchoolsTeacher{"token", sessionOf("1002")}, visitor{"token", sessionOf("1098")},
        driver{"token", "sample-session-driver-1005"}; // staff, but no teacher: the bus pages read the trips only
    const auto ask = [this](QList<QPair<QString, QString>> fields, const QPair<QString, QString> &session) {
        if (!session.second.isEmpty())
            fields << session;
        return call(fields).body;
    };
    const auto expectRefused = [](const Json &body, const char *why) {
        EXPECT_EQ(body.value("success", Json()), false);
        EXPECT_EQ(body.value("desc", Json()), why);
        EXPECT_TRUE(body.value("data", Json::array()).empty()) << body.dump();
        EXPECT_FALSE(body.contains("classes"));
    };
    const char *signIn = "Please sign in again";
    const char *staffOnly = "Only the school's administrators and teachers can read its learners";
    const char *family = "Only the learner's parents and the school's administrators and teachers can read the learner's records";

    const QList<QPair<QString, QString>> lists[] = {
        {{"path", "getChildrenDetails"}, {"SID", "502"}, {"KlasID", "601"}, {"pageSize", "1000"}, {"pageIndex", "0"}},
        {{"path", "getAllLearners"}, {"SID", "502"}, {"search", ""}, {"pageIndex", "0"}},
        {{"path", "getLearnersChannel"}, {"SID", "502"}, {"search", ""}, {"pageSize", "100"}, {"pageIndex", "0"}},
        {{"path", "getChannelLearners"}, {"channelId", "502"}},
        {{"path", "getLeerdersSpecific"}, {"SID", "502"}, {"Toelatingsnommer", "SPS7003"}},
    };
    for (const auto &fields : lists) {
        SCOPED_TRACE(fields[0].second.toStdString());
        expectRefused(ask(fields, none), signIn);
        for (const auto &session : {parent, learner, otherSchoolsTeacher, driver})
            expectRefused(ask(fields, session), staffOnly);
        expectRefused(ask(fields, visitor), staffOnly);
        const Json staff = ask(fields, primarySession);
        EXPECT_EQ(staff.value("success", Json()), true);
        EXPECT_FALSE(staff.value("data", Json()).empty());
    }

    // One learner's records: 7003 is the sample parent's child and the learner account's own,
    // 7001 another family's child.
    const QList<QPair<QString, QString>> ofOne[] = {
        {{"path", "getLearnerDetails"}, {"SID", "502"}, {"LID", "7003"}},
        {{"path", "getLearnerDetails"}, {"SID", "502"}, {"LID", ""}, {"toelatingsNommer", "SPS7003"}},
        {{"path", "getChildStatus"}, {"SID", "502"}, {"LID", "7003"}},
        {{"path", "getLearnerFullDetails_v2"}, {"SID", "502"}, {"LID", "7003"}},
        {{"path", "getLearnerClasses"}, {"SID", "502"}, {"lid", "7003"}},
        {{"path", "getLearnerMerits"}, {"SID", "502"}, {"LID", "7003"}},
        {{"path", "getDailyActivitiesRange"}, {"SID", "502"}, {"LID", "7003"}},
        {{"path", "getParent_v2"}, {"SID", "502"}, {"LID", "7003"}},
        {{"path", "getLearnerNotesV3"}, {"SID", "502"}, {"LID", "7003"}},
        {{"path", "getLearnerRollCall"}, {"SID", "502"}, {"LID", "7003"}},
    };
    for (const auto &fields : ofOne) {
        SCOPED_TRACE(fields[0].second.toStdString() + " " + fields.back().second.toStdString());
        QList<QPair<QString, QString>> another = fields;
        another.back().second.replace(QStringLiteral("7003"), QStringLiteral("7001"));
        expectRefused(ask(fields, none), signIn);
        for (const auto &session : {parent, learner, primarySession})
            EXPECT_EQ(ask(fields, session).value("success", Json()), true) << session.second.toStdString();
        // A learner's activities are the learner's coaches' to read too.
        const char *refusal = fields[0].second == "getDailyActivitiesRange"
                                  ? "Only the learner's parents, the learner's coaches and the school's administrators and teachers can read the learner's activities"
                                  : family;
        for (const auto &session : {parent, learner, visitor, driver})
            expectRefused(ask(another, session), refusal);
        expectRefused(ask(fields, driver), refusal);
        EXPECT_EQ(ask(another, primarySession).value("success", Json()), true);
    }

    // The learner linked to an account: the signed-in user's own, or any user's to the staff.
    const QList<QPair<QString, QString>> linked{{"path", "getLearnerByUserId"}, {"SID", "502"}, {"UID", "1004"}};
    expectRefused(ask(linked, none), signIn);
    expectRefused(ask(linked, parent), family);
    for (const auto &session : {learner, primarySession})
        EXPECT_EQ(ask(linked, session).value("data", Json()).value("ID", Json()), "7003");

    // Timetables: a learner's is read as the learner's other records are, a teacher's by the staff.
    const char *timetables = "Only a learner's family and the school's administrators and teachers can read its timetables";
    const QList<QPair<QString, QString>> zoes{{"path", "getLearnersTimeTable"}, {"SID", "502"}, {"case", "learners"}, {"selectedDay", ""}, {"LID", "7003"}};
    QList<QPair<QString, QString>> annas = zoes, teachers = zoes;
    annas.back().second = "7001";
    teachers[2].second = "teachers";
    teachers.back().second = "3001";
    for (const auto &fields : {zoes, teachers})
        expectRefused(ask(fields, none), signIn);
    for (const auto &session : {parent, learner}) {
        EXPECT_FALSE(ask(zoes, session).value("data", Json()).empty()) << session.second.toStdString();
        expectRefused(ask(annas, session), timetables);
        expectRefused(ask(teachers, session), timetables);
    }
    expectRefused(ask(zoes, otherSchoolsTeacher), timetables);
    for (const auto &fields : {zoes, annas, teachers})
        EXPECT_FALSE(ask(fields, primarySession).value("data", Json()).empty()) << fields.back().second.toStdString();
}

// The sports coach's daily activities page said "Activities could not be loaded": a learner's
// activities were refused to everyone but the learner's family and the school's administrators and
// teachers. The coach reads those of the players of the teams he coaches, as the school's
// administrator does; another learner's are refused to him with words that say who may read them,
// and so are anyone's to the school's finance officer and bus driver.
TEST_F(SampleBackendTest, ACoachReadsTheDailyActivitiesOfHisTeamsPlayers) {
    const QPair<QString, QString> coach{"token", sessionOf("1203")}, finance{"token", sessionOf("1204")},
        driver{"token", "sample-session-driver-1005"};
    const char *refusal =
        "Only the learner's parents, the learner's coaches and the school's administrators and teachers can read the learner's activities";
    const auto activities = [this](const QString &lid, const QPair<QString, QString> &session) {
        return call({{"path", "getDailyActivitiesRange"}, {"SID", "502"}, {"LID", lid}, {"startDate", ""}, {"endDate", ""}, session}).body;
    };
    std::set<QString> players;
    for (const Json &team : call({{"path", "getClassesTeacher"}, {"SID", "502"}, primarySession, {"TID", "3004"}, {"classType", "1"}, {"classID", ""}})
                                .body.value("data", Json::array()))
        for (const Json &l : call({{"path", "getChildrenDetails"}, primarySession, {"SID", "502"}, {"KlasID", team["ID"].get<QString>()},
                                   {"pageSize", "1000"}, {"pageIndex", "0"}}).body.value("data", Json::array()))
            players.insert(l["ID"].get<QString>());
    ASSERT_TRUE(players.count("7003")) << "the tour's learner plays in the coach's team";
    int read = 0;
    for (const Json &l : call({{"path", "getChildrenDetails"}, primarySession, {"SID", "502"}, {"KlasID", "601"}, {"pageSize", "1000"},
                               {"pageIndex", "0"}}).body.value("data", Json::array())) {
        const QString lid = l["ID"].get<QString>();
        SCOPED_TRACE(lid.toStdString());
        const Json asAdmin = activities(lid, primarySession);
        ASSERT_EQ(asAdmin.value("success", Json()), true);
        const Json asCoach = activities(lid, coach);
        if (players.count(lid)) {
            EXPECT_EQ(asCoach, asAdmin);
            read += asCoach["data"].empty() ? 0 : 1;
        } else {
            EXPECT_EQ(asCoach.value("success", Json()), false);
            EXPECT_EQ(asCoach.value("desc", Json()), refusal);
        }
        for (const auto &session : {finance, driver}) {
            EXPECT_EQ(activities(lid, session).value("desc", Json()), refusal) << session.second.toStdString();
        }
    }
    EXPECT_GT(read, 0); // the players with activities of their own show them
}

// Each group of the classroom's writes (classes and their learners, notes, merits, attendance,
// daily activities, the timetable, the teachers) is refused without a session and to a role its
// pages are not for, and changes nothing; a parent reports their own child's absence only.
TEST_F(SampleBackendTest, ClassroomWritesAreTheSchoolsStaffs) {
    const QPair<QString, QString> none, parent{"token", sessionOf("1003")}, learner{"token", sessionOf("1004")},
        otherSchoolsTeacher{"token", sessionOf("1002")}, coach{"token", sessionOf("1203")}, finance{"token", sessionOf("1204")};
    const auto ask = [this](QList<QPair<QString, QString>> fields, const QPair<QString, QString> &session) {
        if (!session.second.isEmpty())
            fields << session;
        return call(fields).body;
    };
    const auto data = [&](QList<QPair<QString, QString>> fields) { return ask(std::move(fields), primarySession).value("data", Json()); };
    // What the writes would change, as the school's staff read it.
    const auto state = [&] {
        Json out = Json::array();
        out.push_back(data({{"path", "getClasses"}, {"SID", "502"}}));
        for (const char *klas : {"601", "612"})
            out.push_back(data({{"path", "getChildrenDetails"}, {"SID", "502"}, {"KlasID", klas}, {"pageSize", "1000"}, {"pageIndex", "0"}}));
        for (const char *lid : {"7001", "7003"}) {
            out.push_back(data({{"path", "getLearnerNotesV3"}, {"SID", "502"}, {"LID", lid}}));
            out.push_back(data({{"path", "getLearnerMerits"}, {"SID", "502"}, {"LID", lid}}));
            out.push_back(data({{"path", "getDailyActivitiesRange"}, {"SID", "502"}, {"LID", lid}}));
        }
        out.push_back(data({{"path", "getLearnersTimeTable"}, {"SID", "502"}, {"LID", "3001"}, {"case", "teachers"}, {"selectedDay", ""}}));
        out.push_back(data({{"path", "getTeachersChannel"}, {"SID", "502"}, {"loadAll", "1"}, {"search", ""}}));
        return out;
    };
    const Json notes = data({{"path", "getLearnerNotesV3"}, {"SID", "502"}, {"LID", "7001"}});
    ASSERT_FALSE(notes.empty());
    const QString noteId = notes[0]["id"].get<QString>();
    const Json lessons = data({{"path", "getLearnersTimeTable"}, {"SID", "502"}, {"LID", "3001"}, {"case", "teachers"}, {"selectedDay", ""}});
    ASSERT_FALSE(lessons.empty());
    const QString lessonId = lessons[0]["ID"].get<QString>();

    struct Case {
        QList<QPair<QString, QString>> fields;
        const char *refusal;
    };
    const char *classes = "Only the school's administrators and teachers can change its classes";
    const char *attendance = "Only the school's administrators and teachers can record attendance";
    const Case cases[] = {
        {{{"path", "addClassesV2"}, {"Vak", "Sneaked"}, {"TID", "3001"}, {"TypeID", "2"}}, classes},
        {{{"path", "updateClasses"}, {"ID", "611"}, {"Vak", "Renamed"}, {"TID", "0"}, {"TypeID", "0"}}, classes},
        {{{"path", "deleteClassesV2"}, {"ID", "611"}}, classes},
        {{{"path", "mergeClasses"}, {"sourceClassId", "611"}, {"targetClassId", "612"}}, classes},
        {{{"path", "addLearnerToClass"}, {"KlasID", "612"}, {"Toelatingsnommers", "SPS7001"}}, classes},
        {{{"path", "deleteLearnerFromClass"}, {"KlasID", "601"}, {"Toelatingsnommer", "SPS7001"}}, classes},
        {{{"path", "addLearnerNotesV3"}, {"LIDs", "7001,7003"}, {"TID", "3001"}, {"title", "Sneaked"}, {"category", "General"}},
         "Only the school's administrators and teachers can write learner notes"},
        {{{"path", "updateLearnerNotesV3"}, {"ID", noteId}, {"notes", "Sneaked"}, {"notesTID", "3001"}},
         "Only the school's administrators and teachers can write learner notes"},
        {{{"path", "addDiscipline"}, {"AdminNr", "SPS7001"}, {"DID", "11"}, {"Onderwyser", "3001"}},
         "Only the school's administrators and teachers can capture merits and demerits"},
        {{{"path", "addLearnersRollCall"}, {"LIDs", "7001"}, {"TID", "3001"}, {"KID", "601"}}, attendance},
        {{{"path", "addClassActivities"}, {"KID", "601"}, {"TID", "3001"}}, attendance},
        {{{"path", "backAtSchool"}, {"LIDs", "7001,7003"}}, attendance},
        {{{"path", "addDailyActivity"}, {"LIDs", "7001"}, {"absent", "3"}, {"TID", "3001"}, {"Reason", "Sneaked out"}},
         "Only the learner's parents and the school's administrators and teachers can report the learner's absence"},
        {{{"path", "addTimeTableClassAllocated"},
          {"params", R"([{"KlasID":"611","Dae":"5","Periode":"8","KlasLokaalID":"0","SID":"502"}])"},
          {"force", "1"}},
         "Only the school's administrators and teachers can change the timetable"},
        {{{"path", "deleteTimeTableClassAllocated"}, {"params", QStringLiteral(R"([{"ID":"%1"}])").arg(lessonId)}},
         "Only the school's administrators and teachers can change the timetable"},
        {{{"path", "addTeacher"}, {"Email", "sneaked@example.com"}, {"Name", "Sneaked"}, {"Surname", "In"}},
         "Only the school's administrators can change its teachers"},
        {{{"path", "updateTeacher"}, {"ID", "3003"}, {"Name", "Renamed"}},
         "Only the school's administrators can change its teachers"},
    };
    const Json before = state();
    for (const Case &c : cases) {
        QList<QPair<QString, QString>> fields = c.fields;
        fields.insert(1, qMakePair(QStringLiteral("SID"), QStringLiteral("502")));
        SCOPED_TRACE(fields[0].second.toStdString());
        EXPECT_EQ(ask(fields, none).value("desc", Json()), "Please sign in again");
        // The coach and the finance officer are staff of the school, but neither an administrator nor
        // a teacher: the refusal says who may, not "the school's staff".
        for (const auto &session : {parent, learner, otherSchoolsTeacher, coach, finance})
            EXPECT_EQ(ask(fields, session).value("desc", Json()), c.refusal) << session.second.toStdString();
    }
    // The school's teachers are changed by its administrators: the principal teaches there.
    EXPECT_EQ(ask({{"path", "updateTeacher"}, {"SID", "502"}, {"ID", "3003"}, {"Name", "Renamed"}}, principalSession).value("desc", Json()),
              "Only the school's administrators can change its teachers");
    EXPECT_EQ(state(), before);

    // A parent's absence report of their own child is taken; of another child, or anything but an
    // absence, it is not.
    const QList<QPair<QString, QString>> report{{"path", "addDailyActivity"}, {"SID", "502"}, {"LID", "7003"}, {"absent", "1"},
                                                {"reason", "Flu"}, {"absentReason", "Flu"}};
    QList<QPair<QString, QString>> otherChild = report, slip = report;
    otherChild[2].second = "7001";
    slip[3].second = "0";
    slip << qMakePair(QStringLiteral("Where"), QStringLiteral("Library"));
    for (const auto &refused : {otherChild, slip})
        EXPECT_EQ(ask(refused, parent).value("success", Json()), false);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(ask(report, parent).value("success", Json()), true);
    EXPECT_EQ(ask(report, learner).value("success", Json()), true);
}

// The gym desk's member search, a new assessment and a sticker linked are the school's staff's: a
// parent or a learner signed in there, or a teacher of another school, is refused and nothing is
// made.
TEST_F(SampleBackendTest, GymMembersAssessmentsAndTagsAreTheSchoolsStaffs) {
    struct Case {
        QList<QPair<QString, QString>> fields;
        const char *refusal;
    };
    const Case cases[] = {
        {{{"path", "gymMembers"}, {"SID", "502"}, {"search", "steyn"}}, "Only the gym desk can search its members."},
        {{{"path", "createAssessment"}, {"SID", "502"}, {"Title", "Sneaked"}, {"KlasID", "603"}, {"SubjectID", "21"}},
         "Only the school's administrators and teachers can create assessments"},
        {{{"path", "nfc_linkTag"}, {"SID", "502"}, {"tag_uid", "04:SNEAKED"}, {"tag_type", "sticker"}, {"item_id", "7001"}},
         "Only the school's administrators and teachers can link tags"},
    };
    const auto papers = [this] { return call({{"path", "getAssessments"}, {"SID", "502"}, primarySession}).body.value("data", Json()); };
    const Json before = papers();
    for (const Case &c : cases)
        for (const char *uid : {"1003", "1004", "1002"}) {
            SCOPED_TRACE(c.fields[0].second.toStdString() + " by " + uid);
            QList<QPair<QString, QString>> fields = c.fields;
            fields << qMakePair(QStringLiteral("token"), sessionOf(QString::fromLatin1(uid)));
            const Json body = call(fields).body;
            EXPECT_EQ(body.value("success", Json()), false);
            EXPECT_EQ(body.value("desc", Json()), c.refusal);
            EXPECT_TRUE(body.value("data", Json::array()).empty()) << body.dump();
        }
    EXPECT_EQ(papers(), before);
    EXPECT_EQ(call({{"path", "nfc_scanTag"}, {"SID", "502"}, {"tag_uid", "04:SNEAKED"}, primarySession}).body.value("desc", Json()),
              "Tag not registered");
    // The school's staff do each.
    for (const Case &c : cases) {
        QList<QPair<QString, QString>> fields = c.fields;
        fields << primarySession;
        EXPECT_EQ(call(fields).body.value("success", Json()), true) << c.fields[0].second.toStdString();
    }
}

// A school's papers, their scripts, marks and AI marking are its staff's: without a session, by a
// parent or a learner there, or by a teacher of another school (even naming their own school: the
// paper's is the one that counts), nothing is read or marked. The school's teacher reads and marks.
TEST_F(SampleBackendTest, AssessmentsAreReadAndMarkedByTheirSchoolsStaff) {
    // The list of papers: the school's other members (a parent's results page starts the
    // controller that asks for it) read none, anyone else is refused.
    const QList<QPair<QString, QString>> papers{{"path", "getAssessments"}, {"SID", "502"}};
    expectRefusedCall(papers, "", "Please sign in again");
    expectRefusedCall(papers, sessionOf("1002"), "Only the school's administrators and teachers can read its assessments");
    for (const char *uid : {"1003", "1004"}) {
        QList<QPair<QString, QString>> fields = papers;
        fields << qMakePair(QStringLiteral("token"), sessionOf(QString::fromLatin1(uid)));
        const Json body = call(fields).body;
        EXPECT_EQ(body.value("success", Json()), true) << uid;
        EXPECT_EQ(body.value("data", Json()), Json::array()) << uid;
    }
    ASSERT_EQ(staffCall(papers).body.value("data", Json()).size(), 1u);

    const char *marks = R"([{"SectionID":341,"MarksAwarded":12},{"SectionID":342,"MarksAwarded":9}])";
    const QList<QPair<QString, QString>> reads[] = {
        {{"path", "getLearnersForMarking"}, {"SID", "502"}, {"AssessmentID", "34"}},
        {{"path", "getMarkingProgress"}, {"SID", "502"}, {"AssessmentID", "34"}},
        {{"path", "getLearnerScript"}, {"SID", "502"}, {"AssessmentID", "34"}, {"LearnerID", "7052"}},
        {{"path", "getAIMarkingProgress"}, {"SID", "502"}, {"AssessmentID", "34"}},
    };
    // Thabo's uploaded script (34052) and Bongani's marked one (34050) of the Fractions Test.
    const QList<QPair<QString, QString>> writes[] = {
        {{"path", "requestAIMarking"}, {"SID", "502"}, {"AssessmentLearnerID", "34052"}},
        {{"path", "acceptAISuggestion"}, {"SID", "502"}, {"AssessmentLearnerID", "34050"}, {"SectionID", "341"}},
        {{"path", "saveMarks"}, {"SID", "502"}, {"AssessmentLearnerID", "34052"}, {"Marks", marks}},
        {{"path", "saveMarksWithCorrection"}, {"SID", "502"}, {"AssessmentLearnerID", "34052"}, {"Marks", marks},
         {"CorrectedExtractedTexts", "{}"}},
        {{"path", "requestAIMarkingBulk"}, {"SID", "502"}, {"AssessmentID", "34"}},
        // Refused before their file is looked at (a sent script is taken in ABulkUploadGivesItsLearnersTheirScripts).
        {{"path", "uploadAnnotatedScript"}, {"SID", "502"}, {"AssessmentLearnerID", "34052"}},
        {{"path", "uploadBulkAssessmentPDF"}, {"SID", "502"}, {"AssessmentID", "34"}},
    };
    const auto paper = [this] {
        Json out = Json::array();
        out.push_back(staffCall({{"path", "getLearnersForMarking"}, {"SID", "502"}, {"AssessmentID", "34"}}).body.value("data", Json()));
        for (const char *learner : {"7050", "7052"}) {
            Json script = staffCall({{"path", "getLearnerScript"}, {"SID", "502"}, {"AssessmentID", "34"}, {"LearnerID", learner}})
                              .body.value("data", Json());
            // Each read hands out the script's path under a key of its own.
            if (script.is_object() && script.value("ScriptPath", Json()).is_string())
                script["ScriptPath"] = script["ScriptPath"].get<std::string>().substr(0, script["ScriptPath"].get<std::string>().find('?'));
            out.push_back(script);
        }
        return out;
    };
    const Json before = paper();
    ASSERT_GE(before[0].size(), 4u);
    const struct {
        const char *who;
        QString token;
        bool refusedByRole;
    } cases[] = {{"no session", "", false},
                 {"a parent", sessionOf("1003"), true},
                 {"a learner", sessionOf("1004"), true},
                 {"another school's teacher", sessionOf("1002"), true}};
    const auto refuse = [&](const QList<QPair<QString, QString>> &request, const char *roleRefusal) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.who) + " " + request[0].second.toStdString());
            expectRefusedCall(request, c.token, c.refusedByRole ? roleRefusal : "Please sign in again");
        }
        QList<QPair<QString, QString>> ownSchool = request;
        ownSchool[1].second = QStringLiteral("501");
        SCOPED_TRACE("another school's teacher naming their own school " + request[0].second.toStdString());
        expectRefusedCall(ownSchool, sessionOf("1002"), roleRefusal);
    };
    for (const auto &read : reads)
        refuse(read, "Only the school's administrators and teachers can read its assessments");
    for (const auto &write : writes)
        refuse(write, "Only the school's administrators and teachers can mark its assessments");
    EXPECT_EQ(paper(), before);

    // The principal teaches at the primary school.
    const QPair<QString, QString> teacher{"token", sessionOf("1001")};
    for (QList<QPair<QString, QString>> read : reads) {
        read << teacher;
        EXPECT_EQ(call(read).body.value("success", Json()), true) << read[0].second.toStdString();
    }
    for (QList<QPair<QString, QString>> write : std::span(writes).first(5)) {
        write << teacher;
        EXPECT_EQ(call(write).body.value("success", Json()), true) << write[0].second.toStdString();
    }
    EXPECT_NE(paper(), before);
}

// A learner's results are read as the learner's other records are: by the school's staff, the
// learner's parents and the learner. Without a session, by another learner, or by a teacher of
// another school, none are answered; asked at another school, its staff read none.
TEST_F(SampleBackendTest, ALearnersResultsAreReadByTheLearnersFamilyAndSchool) {
    const QList<QPair<QString, QString>> zoe{{"path", "getLearnerAssessments"}, {"SID", "502"}, {"LearnerID", "7003"}};
    const char *refusal = "Only the learner's parents and the school's administrators and teachers can read the learner's records";
    expectRefusedCall(zoe, "", "Please sign in again");
    expectRefusedCall(zoe, sessionOf("1002"), refusal);
    expectRefusedCall({{"path", "getLearnerAssessments"}, {"SID", "502"}, {"LearnerID", "7030"}}, sessionOf("1004"), refusal);
    for (const char *uid : {"1003", "1004", "1001", "1201"}) {
        QList<QPair<QString, QString>> fields = zoe;
        fields << qMakePair(QStringLiteral("token"), sessionOf(QString::fromLatin1(uid)));
        EXPECT_EQ(call(fields).body.value("data", Json()).size(), 3u) << uid;
    }
    const Answer elsewhere = call({{"path", "getLearnerAssessments"}, {"SID", "501"}, {"LearnerID", "7003"}, principalSession});
    EXPECT_EQ(elsewhere.body.value("success", Json()), true);
    EXPECT_EQ(elsewhere.body.value("data", Json()), Json::array());
}

// The school's cloud account shows on its staff's assessment pages; it and the school Drive are
// connected, tested and disconnected by its administrators only: a teacher there, a parent, a
// learner, another school's teacher or a call without a session changes neither (the primary
// school's Drive was disconnected by anyone).
TEST_F(SampleBackendTest, TheCloudAccountAndDriveAreConnectedByTheSchoolsAdministrators) {
    const QList<QPair<QString, QString>> status{{"path", "getCloudAccountStatus"}, {"SID", "502"}};
    const QList<QPair<QString, QString>> connections[] = {
        {{"path", "saveCloudAccount"}, {"SID", "502"}, {"AccessToken", "sneaked-access"}, {"Email", "sneaked@example.com"}},
        {{"path", "testGoogleDriveSetup"}, {"SID", "502"}, {"FolderName", "Sneaked"}},
        {{"path", "disconnectCloudAccount"}, {"SID", "502"}, {"Provider", "google_drive"}},
        {{"path", "drive_getStatus"}, {"SID", "502"}},
        {{"path", "drive_getAuthUrl"}, {"SID", "502"}},
        {{"path", "drive_disconnect"}, {"SID", "502"}},
    };
    const auto accounts = [this] {
        return Json::array({staffCall({{"path", "getCloudAccountStatus"}, {"SID", "502"}}).body.value("data", Json()),
                            staffCall({{"path", "drive_getStatus"}, {"SID", "502"}}).body.value("data", Json())});
    };
    const Json before = accounts();
    ASSERT_EQ(before[1].value("connected", Json()), true);
    const struct {
        const char *who;
        QString token;
        bool readsStatus;
    } cases[] = {{"no session", "", false},
                 {"a parent", sessionOf("1003"), false},
                 {"a learner", sessionOf("1004"), false},
                 {"another school's teacher", sessionOf("1002"), false},
                 {"the school's teacher", sessionOf("1001"), true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.who);
        const char *byRole = c.token.isEmpty() ? "Please sign in again" : nullptr;
        if (c.readsStatus) {
            QList<QPair<QString, QString>> fields = status;
            fields << qMakePair(QStringLiteral("token"), c.token);
            EXPECT_EQ(call(fields).body.value("data", Json()), before[0]);
        } else {
            expectRefusedCall(status, c.token, byRole ? byRole : "Only the school's administrators and teachers can read its cloud storage");
        }
        for (const auto &connection : connections) {
            SCOPED_TRACE(connection[0].second.toStdString());
            expectRefusedCall(connection, c.token, byRole ? byRole : "Only the school's administrators can manage its cloud storage");
        }
    }
    EXPECT_EQ(accounts(), before);
    for (QList<QPair<QString, QString>> connection : connections) {
        connection << primarySession;
        EXPECT_EQ(call(connection).body.value("success", Json()), true) << connection[0].second.toStdString();
    }
}

// The school's classes and its settings (the timetable's days and periods its members' pages
// read) are read in a session by those who belong to the school: not by someone of no school or
// of another school.
TEST_F(SampleBackendTest, TheSchoolsClassesAndSettingsAreReadByItsMembers) {
    const struct {
        QList<QPair<QString, QString>> read;
        const char *refusal;
    } reads[] = {{{{"path", "getClasses"}, {"SID", "502"}, {"search", ""}, {"pageIndex", "0"}, {"pageSize", "1000"}},
                  "Only the school's members can read its classes"},
                 {{{"path", "getAdminPanelDetails"}, {"SID", "502"}}, "Only the school's members can read its settings"}};
    for (const auto &r : reads) {
        SCOPED_TRACE(r.read[0].second.toStdString());
        expectRefusedCall(r.read, "", "Please sign in again");
        expectRefusedCall(r.read, sessionOf("1099"), r.refusal);
        expectRefusedCall(r.read, sessionOf("1002"), r.refusal);
        for (const char *uid : {"1003", "1004", "1001", "1201"}) {
            QList<QPair<QString, QString>> fields = r.read;
            fields << qMakePair(QStringLiteral("token"), sessionOf(QString::fromLatin1(uid)));
            EXPECT_FALSE(call(fields).body.value("data", Json()).empty()) << uid;
        }
    }
}

// A teacher's classes are read in a session by that teacher (the staff record the request names
// is the signed-in teacher's own) and by the school's administrators: not by a parent, a learner,
// another teacher of the school or a teacher of another school.
TEST_F(SampleBackendTest, ATeachersClassesAreReadByTheTeacherAndTheAdministrators) {
    const auto classesOf = [](const char *school, const char *teacher) {
        return QList<QPair<QString, QString>>{{"path", "getClassesTeacher"}, {"SID", school}, {"TID", teacher}, {"classType", ""}, {"classID", ""}};
    };
    const char *refusal = "Only the teacher and the school's administrators can read the teacher's classes";
    const struct {
        const char *school, *teacher, *uid, *refusal;
    } refusedCases[] = {
        {"502", "3003", "", "Please sign in again"},
        {"502", "3003", "1003", refusal}, // a parent of the school
        {"502", "3003", "1004", refusal}, // a learner of the school
        {"502", "3003", "1001", refusal}, // another teacher of the school (the principal teaches 6A there)
        {"502", "3003", "1002", refusal}, // a teacher of another school
        {"502", "3003", "1099", refusal}, // someone of no school
        {"501", "2002", "1002", refusal}, // a teacher of the school without that staff record
        {"501", "2001", "1201", refusal}, // another school's administrator
    };
    for (const auto &c : refusedCases) {
        SCOPED_TRACE(std::string(c.school) + " " + c.teacher + " as " + c.uid);
        expectRefusedCall(classesOf(c.school, c.teacher), *c.uid ? sessionOf(QString::fromLatin1(c.uid)) : QString(), c.refusal);
    }
    // The classes read are the teacher's own and those of the teacher's lessons, none of another's.
    const struct {
        const char *school, *teacher, *uid;
    } readCases[] = {
        {"502", "3001", "1001"}, // her own classes at the school she teaches at
        {"502", "3003", "1201"}, // the school's administrator
        {"501", "2002", "1001"}, // the high school's administrator
    };
    for (const auto &c : readCases) {
        SCOPED_TRACE(std::string(c.school) + " " + c.teacher + " as " + c.uid);
        std::set<QString> expected, read;
        for (const Json &cls : call({{"path", "getClasses"}, {"SID", c.school}, adminSessionAt(c.school)}).body.value("data", Json::array()))
            if (cls.value("TID", Json()) == c.teacher)
                expected.insert(cls["ID"].get<QString>());
        for (const Json &e : call({{"path", "getLearnersTimeTable"}, adminSessionAt(c.school), {"SID", c.school}, {"LID", c.teacher},
                                   {"case", "teachers"}, {"selectedDay", ""}}).body.value("data", Json::array()))
            if (e["breakTime"] != 1)
                expected.insert(e["KlasID"].get<QString>());
        QList<QPair<QString, QString>> fields = classesOf(c.school, c.teacher);
        fields << qMakePair(QStringLiteral("token"), sessionOf(QString::fromLatin1(c.uid)));
        const Json body = call(fields).body;
        ASSERT_EQ(body.value("success", Json()), true) << body.dump();
        for (const Json &cls : body.value("data", Json::array()))
            read.insert(cls["ID"].get<QString>());
        EXPECT_EQ(read, expected);
    }
}

// A school's chat rooms are listed to its members, each their own: without a session, to someone of
// no school or to a member of another school it is refused (a parent of the primary school listed
// the high school's rooms, none of them, as if it had no chats).
TEST_F(SampleBackendTest, ASchoolsChatRoomsAreListedToItsMembersOnly) {
    const auto roomsAt = [](const char *school) {
        return QList<QPair<QString, QString>>{{"path", "chat_getRooms"}, {"school_id", school}, {"SID", school}};
    };
    const char *refusal = "Only the school's members can read its chats";
    const struct {
        const char *school, *uid, *refusal;
    } refusedCases[] = {
        {"501", "", "Please sign in again"},
        {"501", "1003", refusal}, // the primary school's parent
        {"501", "1004", refusal}, // the primary school's learner
        {"501", "1201", refusal}, // the primary school's administrator
        {"502", "1002", refusal}, // the high school's teacher
        {"502", "1099", refusal}, // someone of no school
        {"501", "1086", refusal},
    };
    for (const auto &c : refusedCases) {
        SCOPED_TRACE(std::string(c.school) + " as " + c.uid);
        expectRefusedCall(roomsAt(c.school), *c.uid ? sessionOf(QString::fromLatin1(c.uid)) : QString(), c.refusal);
    }
    // The members each list their own rooms there.
    const std::tuple<const char *, const char *, std::set<int>> members[] = {
        {"501", "1001", {12, 21, 31, 41}}, {"501", "1002", {21}}, {"501", "1308", {12}}, {"502", "1003", {9601, 9602}}, {"502", "1004", {9601}}};
    for (const auto &[school, uid, rooms] : members) {
        QList<QPair<QString, QString>> fields = roomsAt(school);
        fields << qMakePair(QStringLiteral("token"), sessionOf(QString::fromLatin1(uid)));
        std::set<int> listed;
        for (const Json &room : call(fields).body.value("rooms", Json::array()))
            listed.insert(room.value("room_id", 0));
        EXPECT_EQ(listed, rooms) << uid << " at " << school;
    }
}

// A class chat opened from its class has no member list: it is its school's members' to read and
// post in, not anyone's who is signed in (a teacher of the high school read and wrote in the
// primary school's new 7A chat).
TEST_F(SampleBackendTest, AnOpenClassChatIsItsSchoolsMembersOnly) {
    const Json made = call({{"path", "chat_getOrCreateClassRoom"}, {"school_id", "502"}, {"class_id", "604"}, {"auto_add_members", "1"}, primarySession}).body;
    ASSERT_EQ(made.value("room_existed", Json()), false) << made.dump();
    const QString room = QString::number(made.value("room_id", 0));
    const QList<QPair<QString, QString>> read{{"path", "chat_getMessages"}, {"room_id", room}, {"limit", "50"}, {"school_id", "502"}};
    const QList<QPair<QString, QString>> post{{"path", "chat_sendMessage"}, {"room_id", room}, {"sender_type", "teacher"},
                                              {"message_text", "Homework is on page 12"}, {"school_id", "502"}};
    for (const char *uid : {"1002", "1099"}) {
        SCOPED_TRACE(uid);
        for (const auto &fields : {read, post})
            expectRefusedCall(fields, sessionOf(QString::fromLatin1(uid)), "You are not a member of this room");
    }
    // The school's own people read and post there.
    for (const char *uid : {"1201", "1003"}) {
        for (const auto &request : {read, post}) {
            QList<QPair<QString, QString>> fields = request;
            fields << qMakePair(QStringLiteral("token"), sessionOf(QString::fromLatin1(uid)));
            EXPECT_EQ(call(fields).body.value("success", Json()), true) << uid << " " << request[0].second.toStdString();
        }
    }
}

// A class chat opened from its class is moderated by the class's teacher and the administrator who
// opened it (here the administrator): everyone of the school read it as its moderator and could read and decide its held
// messages (a parent, a learner).
TEST_F(SampleBackendTest, AnOpenedClassChatIsModeratedByItsTeacherAndOpenerOnly) {
    const Json made = call({{"path", "chat_getOrCreateClassRoom"}, {"school_id", "502"}, {"class_id", "604"}, {"auto_add_members", "1"}, primarySession}).body;
    ASSERT_EQ(made.value("room_existed", Json()), false) << made.dump();
    const Json room = made["room_id"];
    const auto moderates = [&](const QString &uid) {
        const Json rooms = call({{"path", "chat_getRooms"}, {"user_id", uid}, {"school_id", "502"}, {"token", sessionOf(uid)}}).body["rooms"];
        for (const Json &r : rooms)
            if (r["room_id"] == room)
                return std::optional<bool>(r.value("is_moderator", false));
        return std::optional<bool>();
    };
    EXPECT_EQ(moderates("1201"), true);
    // Named after its class (7A), as the school's other class chats are, not after the class's id.
    const Json rooms = call({{"path", "chat_getRooms"}, {"user_id", "1201"}, {"school_id", "502"}, {"token", sessionOf("1201")}}).body["rooms"];
    int listed = 0;
    for (const Json &r : rooms)
        if (r["room_id"] == room) {
            ++listed;
            EXPECT_EQ(r["room_name"], "Grade 7A Class Chat");
        }
    EXPECT_EQ(listed, 1);
    for (const char *uid : {"1003", "1004"}) {
        EXPECT_EQ(moderates(QString::fromLatin1(uid)), false) << uid;
        expectRefusedCall({{"path", "chat_getPendingMessages"}, {"teacher_id", uid}, {"room_id", QString::number(room.get<int>())}, {"school_id", "502"}},
                          sessionOf(QString::fromLatin1(uid)), "You do not moderate this room");
    }
}

// The high school's chats are of its own classes and grades: its principal's list held a "Grade 4A
// Class Chat" (a class of no high school, asking about aftercare) and "Grade 5 Parents".
TEST_F(SampleBackendTest, TheHighSchoolsChatsAreOfItsOwnClassesAndGrades) {
    QMap<QString, QString> classes; // id -> register name
    QSet<QString> grades;
    for (const Json &c : call({{"path", "getClasses"}, {"SID", "501"}, principalSession}).body.value("data", Json::array())) {
        classes.insert(c["ID"].get<QString>(), c["VakPrefix"].get<QString>());
        grades.insert(c["Grade"].get<QString>());
    }
    ASSERT_FALSE(classes.isEmpty());
    const Json rooms = chat({{"path", "chat_getRooms"}, {"user_id", "1001"}, {"school_id", "501"}}).body["rooms"];
    int checked = 0;
    for (const Json &room : rooms) {
        const QString name = room["room_name"].get<QString>();
        if (room["room_type"] == "class") {
            const QString klas = room["class_id"].get<QString>();
            ASSERT_TRUE(classes.contains(klas)) << name.toStdString();
            EXPECT_TRUE(name.contains(classes.value(klas))) << name.toStdString();
            ++checked;
        } else if (room["room_type"] == "grade") {
            EXPECT_TRUE(grades.contains(room["grade"].get<QString>())) << name.toStdString();
            ++checked;
        }
    }
    EXPECT_GE(checked, 2) << rooms.dump();
}

// A class's chat is opened (made when it has none) by the class's teacher or an administrator of
// the school: not without a session, by a parent, a learner, a teacher of another class or of
// another school, nor for a class the school has not got. A member of the school looks for
// duplicates of their own chats; no one else.
TEST_F(SampleBackendTest, AClassChatIsOpenedByItsTeacherOrAnAdministrator) {
    const auto classRoom = [](const char *school, const char *klas) {
        return QList<QPair<QString, QString>>{
            {"path", "chat_getOrCreateClassRoom"}, {"school_id", school}, {"class_id", klas}, {"auto_add_members", "1"}};
    };
    const char *refusal = "Only the class's teacher and the school's administrators can open its chat";
    expectRefusedCall(classRoom("502", "604"), "", "Please sign in again");
    for (const char *uid : {"1003", "1004", "1001", "1002"}) {
        SCOPED_TRACE(uid);
        expectRefusedCall(classRoom("502", "604"), sessionOf(QString::fromLatin1(uid)), refusal);
    }
    // 604 is the primary school's class: the high school's administrator names her own school in vain.
    expectRefusedCall(classRoom("501", "604"), sessionOf("1001"), "Unknown class");
    expectRefusedCall(classRoom("502", "499"), sessionOf("1201"), "Unknown class");
    const auto open = [this, &classRoom](const char *klas, const QString &uid) {
        QList<QPair<QString, QString>> fields = classRoom("502", klas);
        fields << qMakePair(QStringLiteral("token"), sessionOf(uid));
        return call(fields).body;
    };
    // The principal teaches 6A: its chat is there already.
    const Json own = open("603", "1001");
    EXPECT_EQ(own.value("room_id", Json()), 9603);
    EXPECT_EQ(own.value("room_existed", Json()), true);
    // None of the refused calls made 7A's chat: its administrator makes it now.
    const Json made = open("604", "1201");
    EXPECT_EQ(made.value("room_existed", Json()), false);
    EXPECT_EQ(open("604", "1201").value("room_id", Json()), made.value("room_id", Json()));

    const QList<QPair<QString, QString>> merge{{"path", "chat_mergeDuplicateRooms"}, {"school_id", "502"}, {"dry_run", "1"}};
    expectRefusedCall(merge, "", "Please sign in again");
    for (const char *uid : {"1002", "1099"})
        expectRefusedCall(merge, sessionOf(QString::fromLatin1(uid)), "Only the school's members can merge their chats");
    QList<QPair<QString, QString>> parents = merge;
    parents << qMakePair(QStringLiteral("token"), sessionOf("1003"));
    EXPECT_EQ(call(parents).body.value("success", Json()), true);
}

// A learner is called to the gate, and someone else authorised to fetch them, by the learner's
// parents only: without a session, for another family's child, or by the learner or the school's
// staff it is refused.
TEST_F(SampleBackendTest, APickupCallAndAnAlternatePickupAreTheParentsOwn) {
    const QList<QPair<QString, QString>> writes[] = {
        {{"path", "parentCallLearner"}, {"SID", "502"}, {"PID", "4002"}},
        {{"path", "createAlternatePickupAuth"}, {"SID", "502"}, {"PID", "4002"}, {"alternate_name", "Aunt Thandeka"},
         {"alternate_id_number", "8001015009087"}, {"alternate_relationship", "Aunt"}},
    };
    struct Case {
        const char *uid, *lid;
        bool taken;
    };
    // 7003 is the sample parent's child (and the learner account's own), 7001 another family's.
    const Case cases[] = {{"", "7003", false},     {"1003", "7001", false}, {"1004", "7003", false},
                          {"1201", "7003", false}, {"1003", "7003", true}};
    for (const auto &write : writes)
        for (const Case &c : cases) {
            SCOPED_TRACE(write[0].second.toStdString() + " by '" + c.uid + "' for " + c.lid);
            QList<QPair<QString, QString>> fields = write;
            fields << qMakePair(QStringLiteral("LID"), QString::fromLatin1(c.lid));
            if (*c.uid)
                fields << qMakePair(QStringLiteral("token"), sessionOf(QString::fromLatin1(c.uid)));
            const Json body = call(fields).body;
            EXPECT_EQ(body.value("success", Json()), c.taken) << body.dump();
            if (!c.taken) {
                EXPECT_TRUE(body.value("desc", Json("")).get<QString>().startsWith(*c.uid ? "Only the learner's parents" : "Please sign in"))
                    << body.dump();
            }
        }
}
// Face records are the school's staff's: without a session, by a parent or a learner there, or by
// a teacher of another school, a face is neither enrolled nor read.
TEST_F(SampleBackendTest, FaceRecordsAreTheSchoolsStaffs) {
    const auto enrol = [this](const QString &personId, const QPair<QString, QString> &session) {
        QList<QPair<QString, QString>> fields{{"path", "face_syncEmbedding"}, {"SID", "502"}, {"person_type", "learner"},
                                              {"person_id", personId}, {"embeddings", "[[0.25,0.5]]"}, {"source", "photo"}};
        if (!session.second.isEmpty())
            fields << session;
        return call(fields).body;
    };
    const auto faces = [this](const QPair<QString, QString> &session) {
        QList<QPair<QString, QString>> fields{{"path", "face_getEmbeddings"}, {"SID", "502"}};
        if (!session.second.isEmpty())
            fields << session;
        return call(fields).body;
    };
    ASSERT_EQ(enrol("7003", primarySession).value("success", Json()), true);
    const Json before = faces(primarySession).value("data", Json());
    ASSERT_EQ(before.size(), 1u);
    const struct {
        const char *who;
        QPair<QString, QString> session;
        const char *refusal;
    } cases[] = {
        {"no session", {"token", ""}, "Please sign in again"},
        {"an unknown session", {"token", "sample-session-nobody"}, "Please sign in again"},
        {"a parent", {"token", sessionOf("1003")}, "Only the school's administrators and teachers can use face data"},
        {"a learner", {"token", sessionOf("1004")}, "Only the school's administrators and teachers can use face data"},
        {"another school's teacher", {"token", sessionOf("1002")}, "Only the school's administrators and teachers can use face data"},
        {"the sports coach", {"token", sessionOf("1203")}, "Only the school's administrators and teachers can use face data"},
        {"the finance officer", {"token", sessionOf("1204")}, "Only the school's administrators and teachers can use face data"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.who);
        for (const Json &body : {enrol("7004", c.session), enrol("7003", c.session), faces(c.session)}) {
            EXPECT_EQ(body.value("success", Json()), false);
            EXPECT_EQ(body.value("desc", Json()), c.refusal);
            EXPECT_FALSE(body.contains("data") && !body["data"].empty()) << body.dump();
        }
    }
    EXPECT_EQ(faces(primarySession).value("data", Json()), before);
}

// Learners' marks are the school's staff's: without a session, by a parent or a learner there, or
// by a teacher of another school, no mark is read or saved.
TEST_F(SampleBackendTest, MarksAreReadAndSavedByTheSchoolsStaff) {
    const QList<QPair<QString, QString>> requests[] = {
        {{"path", "getMarks"}, {"SID", "502"}, {"subjectID", "7"}, {"LIDs", "5001,5002"}, {"criteriaID", "101"}},
        {{"path", "getMarksAssignments"}, {"SID", "502"}, {"activityID", "9001"}, {"samsNrs", "885001,885002"}},
        {{"path", "addMarks"}, {"SID", "502"}, {"dataString", R"({"0":{"101":{"885001":"3","885002":"4"}}})"}, {"TeacherId", "2001"}},
        {{"path", "addMarksAssignment"}, {"SID", "502"}, {"dataString", R"({"0":{"9001":{"885001":"1"}}})"}, {"TeacherId", "2001"}},
    };
    const auto marks = [&] {
        Json out = Json::array();
        for (int i = 0; i < 2; ++i) {
            QList<QPair<QString, QString>> fields = requests[i];
            fields << primarySession;
            out.push_back(call(fields).body.value("data", Json()));
        }
        out.push_back(call({{"path", "getMarksAuditLog"}, {"SID", "502"}, primarySession, {"pageIndex", "0"}, {"pageSize", "200"}}).body["data"]);
        return out;
    };
    const Json before = marks();
    ASSERT_FALSE(before[0].empty());
    const struct {
        const char *who;
        QString token;
        bool signedIn;
    } cases[] = {{"no session", "", false},
                 {"an unknown session", "sample-session-nobody", false},
                 {"a parent", sessionOf("1003"), true},
                 {"a learner", sessionOf("1004"), true},
                 {"another school's teacher", sessionOf("1002"), true}};
    for (const auto &c : cases)
        for (const auto &request : requests) {
            SCOPED_TRACE(std::string(c.who) + " " + request[0].second.toStdString());
            QList<QPair<QString, QString>> fields = request;
            if (!c.token.isEmpty())
                fields << qMakePair(QStringLiteral("token"), c.token);
            const Json body = call(fields).body;
            EXPECT_EQ(body.value("success", Json()), false);
            const bool read = request[0].second.startsWith("get");
            EXPECT_EQ(body.value("desc", Json()), !c.signedIn ? "Please sign in again"
                                                  : read      ? "Only the school's administrators and teachers can read marks"
                                                              : "Only the school's administrators and teachers can save marks");
            EXPECT_TRUE(body.value("data", Json::array()).empty()) << body.dump();
        }
    EXPECT_EQ(marks(), before);
    // The school's administrator saves them.
    for (int i = 2; i < 4; ++i) {
        QList<QPair<QString, QString>> fields = requests[i];
        fields << primarySession;
        EXPECT_EQ(call(fields).body.value("success", Json()), true) << i;
    }
    EXPECT_NE(marks(), before);
}

// The school's books are its administrators' (the setup wizard its teachers' too): without a
// session, by a parent or a learner there, or by a teacher of another school, nothing is read or
// written, and the school's own teacher is kept to the setup.
TEST_F(SampleBackendTest, TheBooksAreTheSchoolsAdministrators) {
    const char *lines = R"([{"account_id":1,"debit_amount":"10.00","credit_amount":"0"},{"account_id":2,"debit_amount":"0","credit_amount":"10.00"}])";
    const struct {
        QList<QPair<QString, QString>> fields;
        bool wizard;
    } requests[] = {
        {{{"path", "acc_getJournalEntries"}, {"SID", "502"}}, false},
        {{{"path", "acc_getDashboardStats"}, {"SID", "502"}}, false},
        {{{"path", "acc_createJournalEntry"}, {"SID", "502"}, {"entry_date", "2026-01-05"}, {"description", "Sneaked"},
          {"reference", ""}, {"lines", lines}, {"auto_post", "1"}},
         false},
        {{{"path", "acc_createBankAccount"}, {"SID", "502"}, {"account_name", "Sneaked"}, {"bank_name", "FNB"}, {"account_number", "9"}},
         false},
        {{{"path", "acc_getSetupStatus"}, {"SID", "502"}}, true},
        {{{"path", "acc_saveSetupStep"}, {"SID", "502"}, {"step", "12"}, {"data", R"({"vat_number":"SNEAKED"})"}}, true},
        {{{"path", "acc_completeSetup"}, {"SID", "502"}}, true},
    };
    const auto books = [this] {
        Json out = Json::array();
        for (const char *action : {"acc_getJournalEntries", "acc_getBankAccounts", "acc_getSetupStatus"})
            out.push_back(call({{"path", action}, {"SID", "502"}, primarySession}).body.value("data", Json()));
        return out;
    };
    const Json before = books();
    ASSERT_FALSE(before[0].empty());
    const struct {
        const char *who;
        QString token;
        const char *refusal;
        bool wizardAllowed;
    } cases[] = {{"no session", "", "Please sign in again", false},
                 {"a parent", sessionOf("1003"), "Only the school's administrators can use its books", false},
                 {"a learner", sessionOf("1004"), "Only the school's administrators can use its books", false},
                 {"another school's teacher", sessionOf("1002"), "Only the school's administrators can use its books", false},
                 {"the school's teacher", sessionOf("1001"), "Only the school's administrators can use its books", true}};
    for (const auto &c : cases)
        for (const auto &request : requests) {
            if (c.wizardAllowed && request.wizard)
                continue;
            SCOPED_TRACE(std::string(c.who) + " " + request.fields[0].second.toStdString());
            expectRefusedCall(request.fields, c.token, c.refusal);
        }
    EXPECT_EQ(books(), before);
    // The school's teacher reads the setup; its administrator writes the books.
    EXPECT_EQ(call({{"path", "acc_getSetupStatus"}, {"SID", "502"}, {"token", sessionOf("1001")}}).body.value("data", Json()), before[2]);
    for (const auto &request : requests) {
        QList<QPair<QString, QString>> fields = request.fields;
        fields << primarySession;
        EXPECT_EQ(call(fields).body.value("success", Json()), true) << request.fields[0].second.toStdString();
    }
}

// The principal dashboard's figures and its learners' rows are the school's administrators':
// without a session, by a parent, a learner or a teacher there, or by another school's teacher,
// nothing of them is answered.
TEST_F(SampleBackendTest, TheDashboardIsReadByTheSchoolsAdministrators) {
    const QList<QPair<QString, QString>> reads[] = {
        {{"path", "getStudentStats"}, {"SID", "502"}},
        {{"path", "getAcademicStats"}, {"SID", "502"}},
        {{"path", "getCommunicationStats"}, {"SID", "502"}},
        {{"path", "getWhereaboutsStatus"}, {"SID", "502"}},
        {{"path", "getDisciplineDetails"}, {"SID", "502"}, {"category", "minor"}},
        {{"path", "getDashboardLearnerDetails"}, {"SID", "502"}, {"learner_id", "7003"}},
    };
    const struct {
        const char *who;
        QString token;
        const char *refusal;
    } cases[] = {{"no session", "", "Please sign in again"},
                 {"a parent", sessionOf("1003"), "Only the school's administrators can read its dashboard"},
                 {"a learner", sessionOf("1004"), "Only the school's administrators can read its dashboard"},
                 {"the school's teacher", sessionOf("1001"), "Only the school's administrators can read its dashboard"},
                 {"another school's teacher", sessionOf("1002"), "Only the school's administrators can read its dashboard"}};
    for (const auto &read : reads) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.who) + " " + read[0].second.toStdString());
            expectRefusedCall(read, c.token, c.refusal);
        }
        QList<QPair<QString, QString>> fields = read;
        fields << primarySession;
        EXPECT_EQ(call(fields).body.value("success", Json()), true) << read[0].second.toStdString();
    }
}

// The school's teachers (their e-mail addresses and cell numbers) are read by its staff, and a
// presence is recorded by a teacher of the school for themselves only.
TEST_F(SampleBackendTest, TeachersAreReadByTheSchoolsStaffAndPresenceIsTheTeachersOwn) {
    const QList<QPair<QString, QString>> reads[] = {
        {{"path", "getTeachersChannel"}, {"SID", "502"}, {"loadAll", "1"}},
        {{"path", "getTeacherDetails"}, {"SID", "502"}, {"TID", "3001"}},
    };
    const struct {
        const char *who;
        QString token;
        const char *refusal;
    } cases[] = {{"no session", "", "Please sign in again"},
                 {"a parent", sessionOf("1003"), "Only the school's administrators and teachers can read its teachers"},
                 {"a learner", sessionOf("1004"), "Only the school's administrators and teachers can read its teachers"},
                 {"another school's teacher", sessionOf("1002"), "Only the school's administrators and teachers can read its teachers"}};
    for (const auto &read : reads) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.who) + " " + read[0].second.toStdString());
            expectRefusedCall(read, c.token, c.refusal);
        }
        for (const QString &staff : {sessionOf("1001"), sessionOf("1201")}) {
            QList<QPair<QString, QString>> fields = read;
            fields << qMakePair(QStringLiteral("token"), staff);
            const Json body = call(fields).body;
            EXPECT_EQ(body.value("success", Json()), true) << read[0].second.toStdString();
            EXPECT_FALSE(body.value("data", Json()).empty());
        }
    }

    // The principal teaches at the primary school as teacher 3001.
    const auto present = [this](const QString &teacherId, const QString &token) {
        QList<QPair<QString, QString>> fields{{"path", "teacherPresent"}, {"SID", "502"},         {"teacherId", teacherId},
                                              {"date", "2027-01-04"},     {"time", "07:30:00"},   {"status", "isPresent"}};
        if (!token.isEmpty())
            fields << qMakePair(QStringLiteral("token"), token);
        return call(fields).body;
    };
    const struct {
        const char *who;
        const char *teacherId;
        QString token;
        const char *refusal; // none: recorded
    } presences[] = {
        {"no session", "3001", "", "Please sign in again"},
        {"a parent", "3001", sessionOf("1003"), "Only the school's administrators and teachers record their presence"},
        {"another school's teacher", "3001", sessionOf("1002"), "Only the school's administrators and teachers record their presence"},
        {"the finance officer", "3005", sessionOf("1204"), "Only the school's administrators and teachers record their presence"},
        {"another teacher's record", "3002", sessionOf("1001"), "You can only record your own presence"},
        {"the teacher", "3001", sessionOf("1001"), nullptr},
        {"the teacher, naming no record", "", sessionOf("1001"), nullptr},
    };
    for (const auto &c : presences) {
        SCOPED_TRACE(c.who);
        const Json body = present(QString::fromLatin1(c.teacherId), c.token);
        EXPECT_EQ(body.value("success", Json()), c.refusal == nullptr) << body.dump();
        if (c.refusal) {
            EXPECT_EQ(body.value("desc", Json()), c.refusal);
        }
    }
}

// A learner's books are read by the learner, the learner's parents and the school's staff only.
TEST_F(SampleBackendTest, ALearnersBooksAreReadByTheFamilyAndTheStaff) {
    const auto books = [this](const char *lid, const QString &token) {
        QList<QPair<QString, QString>> fields{{"path", "getSpecificUserBooks"}, {"SID", "502"}, {"LID", lid}, {"isMedia", "0"}};
        if (!token.isEmpty())
            fields << qMakePair(QStringLiteral("token"), token);
        return call(fields).body;
    };
    const char *refusal = "Only the learner's parents and the school's administrators and teachers can read the learner's records";
    const struct {
        const char *who, *lid;
        QString token;
        const char *refusal; // none: the books are read
    } cases[] = {
        {"no session", "7003", "", "Please sign in again"},
        {"an unknown session", "7003", "sample-session-nobody", "Please sign in again"},
        {"another learner", "7030", sessionOf("1004"), refusal},
        {"another school's teacher", "7003", sessionOf("1002"), refusal},
        {"the learner", "7003", sessionOf("1004"), nullptr},
        {"the parent", "7030", sessionOf("1003"), nullptr},
        {"the school's teacher", "7003", sessionOf("1001"), nullptr},
        {"the school's administrator", "7030", sessionOf("1201"), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.who);
        const Json body = books(c.lid, c.token);
        EXPECT_EQ(body.value("success", Json()), c.refusal == nullptr) << body.dump();
        if (c.refusal) {
            EXPECT_EQ(body.value("desc", Json()), c.refusal);
            EXPECT_TRUE(body.value("data", Json::array()).empty()) << body.dump();
        } else {
            EXPECT_FALSE(body.value("data", Json()).empty());
        }
    }
}

// The fee administration (fee structures, discounts, categories, family accounts, the fee
// settings, billing and exemptions) is the school's administrators': without a session, by a
// parent, a learner or a teacher there, or by another school's teacher, no family is read and
// nothing is changed.
TEST_F(SampleBackendTest, TheFeeAdministrationIsTheSchoolsAdministrators) {
    const auto state = [this] {
        Json out = Json::array();
        for (const char *action : {"fees_getFeeStructures", "fees_getDiscounts", "fees_getCategories", "fees_getFamilyAccounts", "fees_getSettings",
                                   "fees_getInvoiceTemplates", "fees_getUninvoicedLearners", "fees_getFeeExemptions"})
            out.push_back(call({{"path", action}, {"SID", "502"}, primarySession}).body.value("data", Json()));
        return out;
    };
    const QList<QPair<QString, QString>> requests[] = {
        {{"path", "fees_getFamilyAccounts"}, {"SID", "502"}},
        {{"path", "fees_getFeeStructures"}, {"SID", "502"}},
        {{"path", "fees_getDiscounts"}, {"SID", "502"}},
        {{"path", "fees_getCategories"}, {"SID", "502"}},
        {{"path", "fees_getSettings"}, {"SID", "502"}},
        {{"path", "fees_createFeeStructure"}, {"SID", "502"}, {"name", "Sneaked"}, {"amount", "100"}, {"frequency", "Once"}},
        {{"path", "fees_updateFeeStructure"}, {"SID", "502"}, {"structure_id", "1"}, {"name", "Sneaked"}, {"amount", "1"}},
        {{"path", "fees_deleteFeeStructure"}, {"SID", "502"}, {"structure_id", "1"}},
        {{"path", "fees_createDiscount"}, {"SID", "502"}, {"name", "Sneaked"}, {"discount_type", "percentage"}, {"discount_value", "99"}},
        {{"path", "fees_updateDiscount"}, {"SID", "502"}, {"discount_id", "1"}, {"name", "Sneaked"}, {"discount_value", "99"}},
        {{"path", "fees_deleteDiscount"}, {"SID", "502"}, {"discount_id", "1"}},
        {{"path", "fees_createCategory"}, {"SID", "502"}, {"name", "Sneaked"}},
        {{"path", "fees_updateCategory"}, {"SID", "502"}, {"category_id", "1"}, {"name", "Sneaked"}},
        {{"path", "fees_deleteCategory"}, {"SID", "502"}, {"category_id", "1"}},
        {{"path", "fees_createFamilyAccount"}, {"SID", "502"}, {"account_code", "F-999"}, {"account_name", "Sneaked"}},
        {{"path", "fees_updateFamilyAccount"}, {"SID", "502"}, {"family_id", "17"}, {"account_name", "Sneaked"}},
        {{"path", "fees_updateSettings"}, {"SID", "502"}, {"bank_name", "Sneaked"}},
        {{"path", "fees_getInvoiceTemplates"}, {"SID", "502"}},
        {{"path", "fees_getUninvoicedLearners"}, {"SID", "502"}},
        {{"path", "fees_createInvoice"}, {"SID", "502"}, {"learner_id", "7001"}, {"amount", "100"}, {"description", "Sneaked"}},
        {{"path", "fees_generateStatementPdf"}, {"SID", "502"}, {"parent_id", "4002"}},
        {{"path", "fees_getFeeExemptions"}, {"SID", "502"}},
        {{"path", "fees_updateExemptionStatus"}, {"SID", "502"}, {"exemption_id", "1"}, {"status", "approved"}},
        {{"path", "fees_calculateMeansTest"}, {"SID", "502"}, {"dependents", "2"}, {"gross_income", "100000"}},
    };
    const char *refusal = "Only the school's administrators can manage its fees";
    const struct {
        const char *who;
        QString token;
        const char *refusal;
    } cases[] = {{"no session", "", "Please sign in again"},
                 {"a parent", sessionOf("1003"), refusal},
                 {"a learner", sessionOf("1004"), refusal},
                 {"the school's teacher", sessionOf("1001"), refusal},
                 {"another school's teacher", sessionOf("1002"), refusal}};
    const Json before = state();
    ASSERT_FALSE(before[3].empty());
    for (const auto &c : cases)
        for (const auto &request : requests) {
            SCOPED_TRACE(std::string(c.who) + " " + request[0].second.toStdString());
            expectRefusedCall(request, c.token, c.refusal);
        }
    EXPECT_EQ(state(), before);
}

// A family's fee book (its statements, invoices, payments, plans, figures and reports) is read by
// the school's fee office and the family's own parents and learners, and paid by the office and
// the parents; the office's own writes and lists (the pay-at-office payments too) are the
// office's. Without a session, by the bus driver, by another school's teacher, by the family's
// learner paying, or by the family's parent and learner at the high school (another family's
// school), nothing is answered and nothing changes. The principal, a parent at the primary school of another family, reads her own
// family's book there and opens none of this family's invoices.
TEST_F(SampleBackendTest, AFamilysFeeBookIsItsFamilysAndTheFeeOffices) {
    using Fields = QList<QPair<QString, QString>>;
    const Fields reads[] = {
        {{"path", "fees_getStatements"}},
        {{"path", "fees_getInvoices"}},
        {{"path", "fees_getPaymentHistory"}},
        {{"path", "fees_getFeeDashboardStats"}},
        {{"path", "fees_getFeeReport"}, {"report_type", "outstanding"}},
        {{"path", "fees_getPaymentPlans"}, {"parent_id", "1003"}},
        {{"path", "fee_arrangements_computePlans"}, {"invoice_id", "103"}},
        {{"path", "fees_getInvoicePdfUrl"}, {"invoice_id", "103"}},
        {{"path", "fees_emailInvoicePdf"}, {"invoice_id", "103"}},
    };
    const Fields payments[] = {
        {{"path", "fees_processNetcashPayment"}, {"invoice_id", "103"}, {"amount", "100.00"}},
        {{"path", "fee_arrangements_submitCustomRequest"}, {"invoice_id", "103"}, {"num_instalments", "3"}, {"start_date", "2030-01-05"}},
    };
    const Fields office[] = {
        {{"path", "fees_reversePayment"}, {"payment_id", "201"}, {"reason", "Sneaked"}},
        {{"path", "fees_applyCredit"}, {"credit_id", "1"}, {"invoice_id", "103"}, {"amount", "10.00"}},
        {{"path", "fees_sendPaymentReminders"}, {"invoice_ids", "103"}, {"reminder_type", "email"}},
        {{"path", "fees_createPaymentPlan"}, {"invoice_id", "103"}, {"total_amount", "850"}, {"number_of_installments", "3"}},
        {{"path", "fees_getAccountCredits"}},
        {{"path", "fees_getCollectionCases"}},
        {{"path", "payments_getPendingManualPayments"}, {"status", "all"}},
        {{"path", "payments_confirmManualPayment"}, {"invoice_id", "8102"}},
    };
    const auto state = [this] {
        Json out = Json::array();
        for (const char *action : {"fees_getStatements", "fees_getPaymentHistory", "fees_getPaymentPlans"})
            out.push_back(call({{"path", action}, {"SID", "502"}, familySessionAt("502")}).body.value("data", Json()));
        for (const char *action : {"fees_getPaymentHistory", "fees_getPaymentPlans", "fees_getAccountCredits"})
            out.push_back(call({{"path", action}, {"SID", "502"}, primarySession}).body.value("data", Json()));
        out.push_back(call({{"path", "payments_getPendingManualPayments"}, {"SID", "502"}, primarySession, {"status", "all"}}).body.value("data", Json()));
        return out;
    };
    const char *signIn = "Please sign in again", *read = "Only the family's parents and the school's fee office can read these fees",
               *pay = "Only the family's parents and the school's fee office can pay these fees",
               *admin = "Only the school's administrators can manage its fees";
    const struct {
        const char *who, *sid;
        QString token;
        const char *readRefusal, *payRefusal, *officeRefusal; // none: answered
    } cases[] = {
        {"no session", "502", "", signIn, signIn, signIn},
        {"the bus driver", "502", "sample-session-driver-1005", read, pay, admin},
        {"another school's teacher", "502", sessionOf("1002"), read, pay, admin},
        {"the family's parent at the high school", "501", sessionOf("1003"), read, pay, admin},
        {"the family's learner at the high school", "501", sessionOf("1004"), read, pay, admin},
        {"the family's learner", "502", sessionOf("1004"), nullptr, pay, admin},
        {"the principal, a parent of another family", "502", sessionOf("1001"), nullptr, pay, admin},
    };
    const Json before = state();
    ASSERT_FALSE(before[0].empty());
    for (const auto &c : cases)
        for (const auto &[requests, refusal] : {std::pair{std::span<const Fields>(reads), c.readRefusal},
                                                std::pair{std::span<const Fields>(payments), c.payRefusal},
                                                std::pair{std::span<const Fields>(office), c.officeRefusal}})
            for (Fields request : requests) {
                SCOPED_TRACE(std::string(c.who) + " " + request[0].second.toStdString());
                request << qMakePair(QStringLiteral("SID"), QString::fromLatin1(c.sid));
                if (refusal)
                    expectRefusedCall(request, c.token, refusal);
            }
    EXPECT_EQ(state(), before);

    // The principal's own book at the primary school (her family's in the office's register)
    // holds nothing of the Steyn family's: none of its invoices, and figures of her own.
    std::set<std::string> steynInvoices;
    const Json steynStatements = call({{"path", "fees_getStatements"}, {"SID", "502"}, familySessionAt("502")}).body["data"];
    for (const Json &st : steynStatements)
        for (const Json &i : st["invoices"])
            steynInvoices.insert(i.value("invoice_number", ""));
    ASSERT_FALSE(steynInvoices.empty());
    const auto principalsOwn = [&](Fields request) {
        request << qMakePair(QStringLiteral("SID"), QStringLiteral("502")) << qMakePair(QStringLiteral("token"), sessionOf("1001"));
        return call(request).body;
    };
    Money principalOwes;
    const Json principalOpen = principalsOwn({{"path", "fees_getInvoices"}})["data"];
    for (const Json &i : principalOpen)
        principalOwes += Money::read(i["balance_due"]);
    for (Fields request : reads) {
        SCOPED_TRACE(request[0].second.toStdString());
        const Json body = principalsOwn(request);
        if (body.value("success", Json()) != true) {
            EXPECT_EQ(body.value("desc", Json()), "Invoice not found"); // one of the family's invoices
            continue;
        }
        const std::string shown = body.dump();
        for (const std::string &number : steynInvoices)
            EXPECT_EQ(shown.find("\"" + number + "\""), std::string::npos) << number << " in " << shown;
        EXPECT_EQ(shown.find("Steyn"), std::string::npos) << shown;
        if (request[0].second == QLatin1String("fees_getFeeDashboardStats")) {
            EXPECT_EQ(Money::read(body["data"]["outstanding"]["total_balance"]), principalOwes);
        }
    }
}

// The marks set-up (the subjects a school offers and links to its classes, their tasks and
// sub-tasks) is changed by the school's staff: without a session, by a parent or a learner there,
// or by a teacher of another school, nothing of it changes.
TEST_F(SampleBackendTest, TheMarksSetUpIsChangedByTheSchoolsStaff) {
    const QList<QPair<QString, QString>> criteria{{"path", "getSubjectCriteriaV2"}, {"SID", "502"}, {"Grade", "6"}, {"SubjectID", "7"},
                                                  {"Term", "Term1"}, {"DataYear", "2026"}};
    const auto setUp = [&] {
        Json out = Json::array();
        out.push_back(staffCall({{"path", "getSubjectsPerSchool"}, {"SID", "502"}, {"Grade", "Grade 6"}, {"ShowAll", "1"}}).body["data"]);
        out.push_back(staffCall({{"path", "getSubjectsFromKlas"}, {"SID", "502"}, {"KlasID", "601"}}).body["data"]);
        out.push_back(staffCall(criteria).body["data"]);
        return out;
    };
    // A custom subject and a sub-task of the school's own, for the writes that change them.
    ASSERT_EQ(call({{"path", "addCustomSubject"}, {"SID", "502"}, primarySession, {"Name", "Robotics"}, {"Grade", "6"}}).body["success"], true);
    ASSERT_EQ(call({{"path", "addSubjectCriteriaActivity"}, {"SID", "502"}, primarySession, {"CriterionId", "303"}, {"Activity", "Part A"},
                    {"RawMark", "20"}})
                  .body["success"],
              true);
    QString subject, subTask;
    const Json made = setUp();
    for (const Json &row : made[0])
        if (row["Name"] == "Robotics")
            subject = QString::fromStdString(row["Subject_ID"].dump());
    for (const Json &row : made[2])
        if (row.contains("ActivityID"))
            subTask = QString::fromStdString(row["ActivityID"].dump());
    ASSERT_FALSE(subject.isEmpty() || subTask.isEmpty());

    const QList<QPair<QString, QString>> writes[] = {
        {{"path", "addCustomSubject"}, {"SID", "502"}, {"Name", "Sneaked"}, {"Grade", "6"}},
        {{"path", "deleteCustomSubject"}, {"SID", "502"}, {"SubjectId", subject}},
        {{"path", "addSubjectToVak"}, {"SID", "502"}, {"VakID", "601"}, {"SubjectIDs", "31"}},
        {{"path", "addSubjectCriterion"}, {"SID", "502"}, {"SubjectId", "7"}, {"Description", "Sneaked"}, {"Weighting", "10.0"},
         {"CriterionScore", "10"}, {"Grade", "6"}, {"Term", "Term1"}, {"DataYear", "2026"}},
        {{"path", "updateSubjectCriterion"}, {"SID", "502"}, {"id", "301"}, {"Description", "Sneaked"}, {"Weighting", "1"}, {"CriterionScore", "1"}},
        {{"path", "deleteSubjectCriterion"}, {"SID", "502"}, {"id", "302"}},
        {{"path", "addSubjectCriteriaActivity"}, {"SID", "502"}, {"CriterionId", "301"}, {"Activity", "Sneaked"}, {"RawMark", "5"}},
        {{"path", "updateSubjectCriteriaActivity"}, {"SID", "502"}, {"ActivityID", subTask}, {"Activity", "Sneaked"}, {"RawMark", "1"}},
        {{"path", "deleteSubjectCriteriaActivity"}, {"SID", "502"}, {"ActivityID", subTask}},
    };
    const struct {
        const char *who;
        QString token;
        const char *refusal;
    } cases[] = {{"no session", "", "Please sign in again"},
                 {"an unknown session", "sample-session-nobody", "Please sign in again"},
                 {"a parent", sessionOf("1003"), "Only the school's administrators and teachers can set up its marks"},
                 {"a learner", sessionOf("1004"), "Only the school's administrators and teachers can set up its marks"},
                 {"another school's teacher", sessionOf("1002"), "Only the school's administrators and teachers can set up its marks"},
                 {"the sports coach", sessionOf("1203"), "Only the school's administrators and teachers can set up its marks"},
                 {"the finance officer", sessionOf("1204"), "Only the school's administrators and teachers can set up its marks"}};
    const Json before = setUp();
    for (const auto &c : cases)
        for (const auto &write : writes) {
            SCOPED_TRACE(std::string(c.who) + " " + write[0].second.toStdString());
            expectRefusedCall(write, c.token, c.refusal);
        }
    EXPECT_EQ(setUp(), before);
    // The school's teacher (the principal teaches there) makes each.
    for (const auto &write : writes) {
        QList<QPair<QString, QString>> fields = write;
        fields << qMakePair(QStringLiteral("token"), sessionOf("1001"));
        EXPECT_EQ(call(fields).body.value("success", Json()), true) << write[0].second.toStdString();
    }
    EXPECT_NE(setUp(), before);
}

// The mark lists, the audit log, the analytics and the classes' marks status are read, and a
// change undone, by the school's staff; a report card by the learner's family and the staff.
TEST_F(SampleBackendTest, MarksReportsAreTheSchoolsStaffsAndAReportCardTheFamilys) {
    const QList<QPair<QString, QString>> logRead{{"path", "getMarksAuditLog"}, {"SID", "502"}, {"pageIndex", "0"}, {"pageSize", "200"}};
    const auto log = [&] {
        QList<QPair<QString, QString>> fields = logRead;
        fields << primarySession;
        return call(fields).body["data"];
    };
    const Json before = log();
    ASSERT_FALSE(before["entries"].empty());
    const QString entry = QString::fromStdString(before["entries"][0]["id"].dump());
    const char *reads = "Only the school's administrators and teachers can read marks";
    const QList<QPair<QString, QString>> staffOnly[] = {
        logRead,
        {{"path", "getMarksOverview"}, {"SID", "502"}, {"Grade", "6"}, {"Term", "Term1"}, {"DataYear", "2026"}, {"IncludeAnalytics", "1"}},
        {{"path", "getClassMarksStatus"}, {"SID", "502"}, {"DataYear", "2026"}, {"Term", "Term1"}},
        {{"path", "exportMarksClasslist"}, {"SID", "502"}, {"SubjectID", "31"}, {"LIDs", "7001,7003"}},
        {{"path", "undoMark"}, {"SID", "502"}, {"log_id", entry}, {"caller_tid", "3001"}},
    };
    const QList<QPair<QString, QString>> cards[] = {
        {{"path", "reportCard_getMarksForLearner"}, {"SID", "502"}, {"LID", "7003"}, {"Datayear", QString::number(QDate::currentDate().year() - 1)}},
        {{"path", "reportCard_generateReportPDF"}, {"SID", "502"}, {"LID", "7003"}, {"Term", "1"},
         {"Datayear", QString::number(QDate::currentDate().year() - 1)}},
    };
    const struct {
        const char *who;
        QString token;
        bool signedIn, family;
    } cases[] = {{"no session", "", false, false},
                 {"an unknown session", "sample-session-nobody", false, false},
                 {"a parent", sessionOf("1003"), true, true},
                 {"a learner", sessionOf("1004"), true, true},
                 {"another school's teacher", sessionOf("1002"), true, false}};
    for (const auto &c : cases) {
        for (const auto &request : staffOnly) {
            SCOPED_TRACE(std::string(c.who) + " " + request[0].second.toStdString());
            const bool undo = request[0].second == "undoMark";
            expectRefusedCall(request, c.token,
                              !c.signedIn ? "Please sign in again" : undo ? "Only the school's administrators and teachers can undo mark changes" : reads);
        }
        // Learner 7003 is the sample parent's child and the learner account's own.
        if (!c.family)
            for (const auto &request : cards) {
                SCOPED_TRACE(std::string(c.who) + " " + request[0].second.toStdString());
                expectRefusedCall(request, c.token,
                                  c.signedIn ? "Only the learner's parents and the school's administrators and teachers can read the learner's records"
                                             : "Please sign in again");
            }
    }
    EXPECT_EQ(log(), before);
    // Another family's child.
    QList<QPair<QString, QString>> otherChild = cards[0];
    otherChild[2].second = "7001";
    expectRefusedCall(otherChild, sessionOf("1003"), "Only the learner's parents and the school's administrators and teachers can read the learner's records");
    // The school's teacher reads each; the family reads the card.
    for (const auto &request : staffOnly) {
        if (request[0].second == "undoMark")
            continue;
        QList<QPair<QString, QString>> fields = request;
        fields << qMakePair(QStringLiteral("token"), sessionOf("1001"));
        EXPECT_EQ(call(fields).body.value("success", Json()), true) << request[0].second.toStdString();
    }
    for (const char *uid : {"1003", "1004", "1001"}) {
        QList<QPair<QString, QString>> fields = cards[0];
        fields << qMakePair(QStringLiteral("token"), sessionOf(QString::fromLatin1(uid)));
        EXPECT_EQ(call(fields).body.value("success", Json()), true) << uid;
    }
}

// A mark change is logged as the signed-in teacher's, whatever teacher the request names, and
// undone by that teacher or the school's administrators only, at its own school.
TEST_F(SampleBackendTest, AMarkChangeIsTheSignedInTeachersWhateverTeacherItNames) {
    const auto head = [this](const char *sid) {
        return call({{"path", "getMarksAuditLog"}, {"SID", sid}, adminSessionAt(QString::fromLatin1(sid)), {"pageIndex", "0"}, {"pageSize", "1"}})
            .body["data"]["entries"][0];
    };
    struct Case {
        const char *who, *uid, *sid, *criterion, *learner, *named, *teacherId, *teacherName;
    };
    const Case cases[] = {
        {"the principal, a teacher at the primary school", "1001", "502", "301", "7001", "3003", "3001", "Mrs Thandi Mokoena"},
        {"the primary school's administrator", "1201", "502", "301", "7002", "3001", "3002", "Ms Elize Fourie"},
        {"a teacher without a staff record", "1002", "501", "101", "5001", "2001", "", "Mr Sipho Dlamini"},
    };
    QMap<QString, QString> changeOf; // uid -> their change's log id
    for (const Case &c : cases) {
        SCOPED_TRACE(c.who);
        const QString data = QStringLiteral(R"({"0":{"%1":{"%2":"9"}}})").arg(QLatin1String(c.criterion), QLatin1String(c.learner));
        ASSERT_EQ(call({{"path", "addMarks"}, {"SID", c.sid}, {"token", sessionOf(QString::fromLatin1(c.uid))}, {"dataString", data},
                        {"TeacherId", c.named}})
                      .body["success"],
                  true);
        const Json e = head(c.sid);
        EXPECT_EQ(e["newMark"], "9");
        EXPECT_EQ(e["teacherId"], c.teacherId);
        EXPECT_EQ(e["teacherName"], c.teacherName);
        changeOf.insert(QString::fromLatin1(c.uid), QString::fromStdString(e["id"].dump()));
    }
    const auto undo = [this](const char *uid, const char *sid, const QString &id, const char *callerTid) {
        return call({{"path", "undoMark"}, {"SID", sid}, {"token", sessionOf(QString::fromLatin1(uid))}, {"log_id", id}, {"caller_tid", callerTid}})
            .body;
    };
    const struct {
        const char *who, *uid, *sid, *of, *callerTid;
        const char *refusal; // none: undone
    } undos[] = {
        {"a teacher, another's change naming its teacher", "1001", "502", "1201", "3002", "You can only undo your own changes"},
        {"the administrator of another school", "1001", "501", "1201", "", "No such change"},
        {"the teacher without a record, his own", "1002", "501", "1002", "", nullptr},
        {"the school's administrator, a teacher's", "1201", "502", "1001", "", nullptr},
    };
    for (const auto &u : undos) {
        SCOPED_TRACE(u.who);
        const Json body = undo(u.uid, u.sid, changeOf.value(QString::fromLatin1(u.of)), u.callerTid);
        EXPECT_EQ(body.value("success", Json()), u.refusal == nullptr) << body.dump();
        if (u.refusal) {
            EXPECT_EQ(body.value("desc", Json()), u.refusal);
        }
    }
}

// A note, a merit and an activity name the signed-in teacher as their teacher, whatever teacher
// the request names.
TEST_F(SampleBackendTest, ANoteMeritOrActivityIsTheSignedInTeachers) {
    const QPair<QString, QString> teacher{"token", sessionOf("1001")}; // teacher 3001 at the primary school
    const auto newest = [&](const char *action) {
        const Json rows = call({{"path", action}, {"SID", "502"}, {"LID", "7001"}, primarySession}).body["data"];
        return rows.empty() ? Json() : rows.back();
    };
    ASSERT_EQ(call({{"path", "addLearnerNotesV3"}, {"SID", "502"}, teacher, {"LIDs", "7001"}, {"TID", "3003"}, {"title", "Homework"},
                    {"category", "General"}})
                  .body["success"],
              true);
    const Json note = newest("getLearnerNotesV3");
    EXPECT_EQ(note["TID"], "3001");
    EXPECT_EQ(note["TFullName"], "Mrs Thandi Mokoena");
    ASSERT_EQ(call({{"path", "updateLearnerNotesV3"}, {"SID", "502"}, teacher, {"ID", note["id"].get<QString>()}, {"notes", "Seen"},
                    {"notesTID", "3003"}})
                  .body["success"],
              true);
    EXPECT_EQ(newest("getLearnerNotesV3")["notesAuthor"], "Mrs Thandi Mokoena");
    ASSERT_EQ(call({{"path", "addDiscipline"}, {"SID", "502"}, teacher, {"AdminNr", "SPS7001"}, {"DID", "12"}, {"Onderwyser", "3003"}})
                  .body["data"]["isDuplicate"],
              false);
    EXPECT_EQ(newest("getLearnerMerits")["TFullName"], "Mrs Thandi Mokoena");
    ASSERT_EQ(call({{"path", "addDailyActivity"}, {"SID", "502"}, teacher, {"LIDs", "7001"}, {"absent", "4"}, {"TID", "3003"},
                    {"Reason", "Sick bay"}})
                  .body["success"],
              true);
    const Json activity = newest("getDailyActivitiesRange");
    EXPECT_EQ(activity["TID"], "3001");
    EXPECT_EQ(activity["TeacherSurname"], "Mokoena");
}

// A teacher's photo is seen by the school's staff and changed by the teacher or the school's
// administrators; a photo is its school's teacher's only.
TEST_F(SampleBackendTest, ATeachersPhotoIsTheSchoolsStaffsAndChangedByTheTeacher) {
    const auto photo = [this](const char *sid, const QString &token) {
        return call({{"path", "getTeacherProfileImage"}, {"SID", sid}, {"teacherId", "3001"}, {"token", token}}).body;
    };
    const auto upload = [this](const char *teacherId) {
        return QList<QPair<QString, QString>>{{"path", "UPLOAD_IMAGE"}, {"SID", "502"}, {"case", "teachers"}, {"userSpesificID", teacherId},
                                              {"entityType", "teacher"}, {"imageBytes", "c25lYWtlZA=="}, {"fileExtention", "jpg"}};
    };
    const char *staffOnly = "Only the school's administrators and teachers can see its teachers' photos";
    const RefusedCall cases[] = {
        {"no session", upload("3001"), "", "Please sign in again"},
        {"a parent", upload("3001"), sessionOf("1003"), staffOnly},
        {"a learner", upload("3001"), sessionOf("1004"), staffOnly},
        {"another school's teacher", upload("3001"), sessionOf("1002"), staffOnly},
        {"a teacher, another's photo", upload("3003"), sessionOf("1001"), "You can only change your own photo"},
        {"a parent reading", {{"path", "getTeacherProfileImage"}, {"SID", "502"}, {"teacherId", "3001"}}, sessionOf("1003"), staffOnly},
        {"another school's teacher reading", {{"path", "getTeacherProfileImage"}, {"SID", "502"}, {"teacherId", "3001"}}, sessionOf("1002"),
         staffOnly},
    };
    expectRefusedCalls(cases);
    EXPECT_EQ(photo("502", sessionOf("1001"))["data"]["data"]["hasCustomImage"], false);
    // The teacher changes her own, the administrator another teacher's.
    QList<QPair<QString, QString>> own = upload("3001"), other = upload("3003");
    own << qMakePair(QStringLiteral("token"), sessionOf("1001"));
    other << primarySession;
    EXPECT_EQ(call(own).body["success"], true);
    EXPECT_EQ(call(other).body["success"], true);
    EXPECT_EQ(photo("502", sessionOf("1201"))["data"]["data"]["hasCustomImage"], true);
    // Asked at another school, teacher 3001 is none of its teachers.
    EXPECT_EQ(photo("501", sessionOf("1001"))["data"]["data"]["hasCustomImage"], false);
}

// The principal dashboard's fee drill-down is the school's office's: the principal is a teacher at
// the primary school, where its administrator reads it.
TEST_F(SampleBackendTest, TheFeeDrillDownIsTheSchoolsAdministrators) {
    const QList<QPair<QString, QString>> rows{{"path", "getFeeDetails"}, {"SID", "502"}, {"category", "expected"}};
    expectRefusedCall(rows, sessionOf("1001"), "Only the school's administrators can read its dashboard");
    expectRefusedCall(rows, "", "Please sign in again");
    QList<QPair<QString, QString>> office = rows;
    office << primarySession;
    EXPECT_FALSE(call(office).body["data"]["data"].empty());
}

// Which of a parent's details are still missing, and the parent's learners, are read by that
// parent or the school's administrators: they were answered for any parent id, without a session.
TEST_F(SampleBackendTest, AParentsMissingDetailsAreReadByThatParentOrTheSchoolsAdministrators) {
    const QList<QPair<QString, QString>> read{{"path", "getParentCompleteness"}, {"PID", "4001"}, {"SID", "502"}};
    const struct {
        const char *who;
        QString token;
        const char *refusal;
    } cases[] = {{"no session", "", "Please sign in again"},
                 {"an unknown session", "sample-session-nobody", "Please sign in again"},
                 {"another parent", sessionOf("1003"), "You can only read your own parent details"},
                 {"the school's teacher", sessionOf("1001"), "You can only read your own parent details"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.who);
        expectRefusedCall(read, c.token, c.refusal);
    }
    // Parent 4001 is Pieter Botha's own record; the primary school's administrator reads it too.
    for (const QString &reader : {sessionOf("1008"), sessionOf("1201")}) {
        QList<QPair<QString, QString>> fields = read;
        fields << qMakePair(QStringLiteral("token"), reader);
        const Json body = call(fields).body;
        EXPECT_EQ(body.value("success", Json()), true) << body.dump();
        EXPECT_EQ(body["data"].value("is_complete", Json()), false) << reader.toStdString();
        EXPECT_EQ(body["data"].value("missing_fields", Json()), Json::parse(R"(["cell", "relationship"])"));
    }
}

// A generated report card is fetched by the address its reply hands out, whose key opens that
// card only: its plain path, a made-up key or another card's key opened any learner's card to
// anyone who asked.
TEST_F(SampleBackendTest, AGeneratedReportCardOpensOnlyByTheAddressHandedOut) {
    const QString year = QString::number(QDate::currentDate().year() - 1);
    const auto made = [&](const char *lid, const char *term) {
        const Json pdf = call({{"path", "reportCard_generateReportPDF"}, {"SID", "502"}, primarySession, {"LID", lid}, {"Term", term},
                               {"Datayear", year}})
                             .body;
        EXPECT_EQ(pdf.value("success", false), true) << pdf.dump();
        return QUrl(pdf.value("data", Json::object()).value("url", Json("")).get<QString>());
    };
    const QUrl card = made("7003", "1"), another = made("5001", "1");
    const auto [status, document] = fetch(card);
    ASSERT_EQ(status, 200);
    EXPECT_TRUE(document.startsWith("%PDF"));
    ASSERT_EQ(fetch(another).first, 200);
    QUrl plain = card, guessed = card, swapped = card;
    plain.setQuery(QString());
    guessed.setQuery(QStringLiteral("key=") + QString(32, QLatin1Char('0')));
    swapped.setQuery(another.query());
    for (const QUrl &u : {plain, guessed, swapped})
        EXPECT_EQ(fetch(u).first, 404) << u.toString().toStdString();
    EXPECT_EQ(fetch(card).second, document); // the address handed out keeps opening it for a while
}

// A member's signed gym form holds their signature and details: it is fetched by the name a
// membership reply (read in a session) hands out, not by its stored name, which anyone could guess,
// nor at another school; and a copy sent without a session replaced the member's own.
TEST_F(SampleBackendTest, ASignedGymFormOpensOnlyByTheNameAMembershipReplyHandsOut) {
    const auto signedAt = [this](const QString &sid, const QString &name) {
        return fetch(QUrl(origin + "/api_web/assets/pdfs_signed/" + sid + "/" + URLS::encodeSegment(name)));
    };
    const auto handed = [this] {
        return jsonString(call({{"path", "gymMember"}, {"SID", "501"}, {"UID", "1002"}, {"token", sessionOf("1002")}})
                              .body["data"]
                              .value("pdfs_signed_path", Json("")));
    };
    const QString name = handed();
    ASSERT_EQ(storedNames(Json(name)), "Indemnity_17.pdf") << name.toStdString();
    ASSERT_NE(name, "Indemnity_17.pdf");
    const auto [status, copy] = signedAt("501", name);
    ASSERT_EQ(status, 200);
    EXPECT_TRUE(copy.startsWith("%PDF"));
    for (const auto &[sid, tried] : {std::pair<QString, QString>{"501", "Indemnity_17.pdf"}, {"502", name},
                                     {"501", "Indemnity_17-" + QString(32, QLatin1Char('0')) + ".pdf"}})
        EXPECT_EQ(signedAt(sid, tried).first, 404) << sid.toStdString() << "/" << tried.toStdString();

    const auto send = [this](const char *form, const QByteArray &bytes, const QString &token) {
        return call({{"path", "addPdfsToMember"}, {"SID", "501"}, {"MID", "17"}, {"name", form},
                     {"pdfData", QString::fromLatin1(bytes.toBase64())}, {"token", token}})
            .body.value("success", Json());
    };
    EXPECT_EQ(send("Indemnity_17", "%PDF-1.4 forged", ""), false);
    EXPECT_EQ(signedAt("501", handed()).second, copy);
    ASSERT_EQ(send("Rules_17", "%PDF-1.4 the member's own", sessionOf("1002")), true);
    const QStringList names = handed().split(QLatin1Char(','));
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(signedAt("501", names[1]).second, QByteArray("%PDF-1.4 the member's own"));
}

// A learner's script, a payment page (whose opening marks its invoice paid) and an invoice or
// statement PDF are opened by their address alone, which a checked reply hands out: its plain
// path, a made-up key or another document's key opened any of them to anyone who asked.
TEST_F(SampleBackendTest, ScriptsPaymentPagesAndInvoicePdfsOpenOnlyByTheAddressHandedOut) {
    const auto script = [&](const char *learner) {
        const Json s = staffCall({{"path", "getLearnerScript"}, {"AssessmentID", "31"}, {"LearnerID", learner}}).body;
        EXPECT_EQ(s.value("success", false), true) << s.dump();
        return QUrl(origin + "/media/" + s["data"].value("ScriptPath", Json("")).get<QString>());
    };
    const auto page = [&](const char *invoice) {
        const Json p = call({{"path", "services/payments/processPayment.php"}, {"SID", "502"}, {"invoice_id", invoice}, {"amount", "850.0"},
                             {"payment_method", "netcash"}, {"token", sessionOf("1003")}})
                           .body;
        EXPECT_EQ(p.value("success", false), true) << p.dump();
        return QUrl(p["data"].value("payment_url", Json("")).get<QString>());
    };
    const auto invoicePdf = [&](const char *invoice) {
        return QUrl(feeCall({{"path", "fees_getInvoicePdfUrl"}, {"SID", "502"}, {"invoice_id", invoice}}).body["data"].value("pdf_url", Json("")).get<QString>());
    };
    const auto statementPdf = [&](const char *parent) {
        return QUrl(call({{"path", "fees_generateStatementPdf"}, {"SID", "501"}, principalSession, {"parent_id", parent}})
                        .body["data"]
                        .value("pdf_url", Json(""))
                        .get<QString>());
    };
    const struct {
        const char *what;
        QUrl handed, another;
    } cases[] = {{"a script", script("5085"), script("5088")},
                 {"a payment page", page("7301"), page("7302")},
                 {"an invoice PDF", invoicePdf("101"), invoicePdf("102")},
                 {"a statement PDF", statementPdf("3100"), statementPdf("3101")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.handed.query().contains("key=")) << c.handed.toString().toStdString();
        const auto [status, body] = fetch(c.handed);
        EXPECT_EQ(status, 200);
        EXPECT_FALSE(body.isEmpty());
        const auto withKey = [](QUrl url, const QString &key) {
            QUrlQuery q(url);
            q.removeAllQueryItems("key");
            if (!key.isEmpty())
                q.addQueryItem("key", key);
            url.setQuery(q);
            return url;
        };
        const QString anotherKey = QUrlQuery(c.another).queryItemValue("key");
        for (const QUrl &u : {withKey(c.handed, QString()), withKey(c.handed, QString(32, QLatin1Char('0'))), withKey(c.handed, anotherKey)})
            EXPECT_EQ(fetch(u).first, 404) << u.toString().toStdString();
        EXPECT_EQ(fetch(c.handed).first, 200); // the address handed out keeps opening it for a while
    }
    // A script read without a session is refused, and the scripts' list names no key.
    EXPECT_EQ(call({{"path", "getLearnerScript"}, {"AssessmentID", "31"}, {"LearnerID", "5085"}}).body.value("success", Json()), false);
    const Json listed = staffCall({{"path", "getLearnersForMarking"}, {"AssessmentID", "31"}}).body["data"];
    for (const Json &row : listed)
        EXPECT_EQ(row.value("ScriptPath", std::string()).find('?'), std::string::npos) << row.dump();
}

// A school's own lists (its rooms, class types, merit and demerit types, absence reasons, marks
// settings, subjects and tasks), a parent's notes and the parent's home bundle were answered to
// anyone who named the school, without a session. They are read by its members, a guest too.
TEST_F(SampleBackendTest, ASchoolsOwnListsAreReadByItsMembersOnly) {
    const char *lists = "Only the school's members can read its lists";
    const char *subjects = "Only the school's members can read its subjects";
    const struct {
        QList<QPair<QString, QString>> request;
        const char *refusal;
    } reads[] = {
        {{{"path", "getClassLokaal"}, {"SID", "502"}, {"search", ""}, {"pageIndex", "0"}, {"pageSize", "10"}}, lists},
        {{{"path", "getClassesTypes"}, {"SID", "502"}}, lists},
        {{{"path", "getAllDiscipline"}, {"SID", "502"}, {"Positive", "1"}, {"search", ""}}, lists},
        {{{"path", "SAMS_getAbsentReasonsDropdown"}, {"SID", "502"}}, lists},
        {{{"path", "getParentLearnerNotesV3"}, {"SID", "502"}}, "Only the school's members can read its learner notes"},
        {{{"path", "getSchoolMarksConfig"}, {"SID", "502"}}, subjects},
        {{{"path", "getSubjectsFromKlas"}, {"SID", "502"}, {"KlasID", "601"}}, subjects},
        {{{"path", "getSubjectsPerSchool"}, {"SID", "502"}, {"Grade", "Grade 6"}, {"ShowAll", "1"}}, subjects},
        {{{"path", "getSubjectCriteriaV2"}, {"SID", "502"}, {"Grade", "6"}, {"SubjectID", "7"}, {"Term", "Term1"}, {"DataYear", "2026"}},
         subjects},
        {{{"path", "getParentDashboard"}, {"SID", "502"}}, "Only the school's members can read its home page"},
    };
    const struct {
        const char *who;
        QString token;
        bool signedIn;
    } refusedCases[] = {{"no session", "", false},
                        {"an unknown session", "sample-session-nobody", false},
                        {"another school's teacher", sessionOf("1002"), true},
                        {"someone of no school", sessionOf("1099"), true}};
    for (const auto &c : refusedCases)
        for (const auto &r : reads) {
            SCOPED_TRACE(std::string(c.who) + " " + r.request[0].second.toStdString());
            expectRefusedCall(r.request, c.token, c.signedIn ? r.refusal : "Please sign in again");
        }
    // The school's parent and learner read each (the parent's notes are of their own child).
    for (const char *uid : {"1003", "1004"})
        for (const auto &r : reads) {
            SCOPED_TRACE(std::string(uid) + " " + r.request[0].second.toStdString());
            QList<QPair<QString, QString>> fields = r.request;
            fields << qMakePair(QStringLiteral("token"), sessionOf(QString::fromLatin1(uid)));
            const Json body = call(fields).body;
            EXPECT_EQ(body.value("success", Json()), true) << body.dump();
            EXPECT_FALSE(body.value("data", Json()).empty()) << body.dump();
        }
}

// The roles one asks a school for, the CPTD activities and the code of a teacher's account link
// were answered without a session (a code was even "sent" for anyone). They are a signed-in
// user's, one of no school yet too.
TEST_F(SampleBackendTest, RoleChoicesCptdOptionsAndLinkCodesNeedASession) {
    const QList<QPair<QString, QString>> requests[] = {
        {{"path", "getPermCategories"}},
        {{"path", "getOptions"}, {"search", ""}},
        {{"path", "linkAccSend"}, {"Email", "ayesha@sample.school"}, {"RID", "2"}},
    };
    for (const QString &token : {QString(), QStringLiteral("sample-session-nobody")})
        for (const auto &request : requests) {
            SCOPED_TRACE(token.toStdString() + " " + request[0].second.toStdString());
            expectRefusedCall(request, token, "Please sign in again");
        }
    // No code was kept for the refused sends.
    EXPECT_EQ(call({{"path", "linkAccVerify"}, {"Email", "ayesha@sample.school"}, {"Code", "123456"}, {"RID", "2"}, {"UID", "1094"},
                    {"token", "sample-session-applicant-1094"}})
                  .body.value("desc", Json()),
              "Send a code to this email address first");
    for (const auto &request : requests) {
        SCOPED_TRACE(request[0].second.toStdString());
        QList<QPair<QString, QString>> fields = request;
        fields << qMakePair(QStringLiteral("token"), QStringLiteral("sample-session-applicant-1094"));
        EXPECT_EQ(call(fields).body.value("success", Json()), true);
    }
}

// A learner's photo (sent by admission number) and a school's NFC tags were taken and read
// without a session, by anyone. A photo is changed by the school's staff and the learner's family,
// a tag read by the school's staff.
TEST_F(SampleBackendTest, ALearnersPhotoIsTheFamilysAndStaffsAndATagTheStaffs) {
    const auto photo = [](const char *admission) {
        return QList<QPair<QString, QString>>{{"path", "UPLOAD_IMAGE"}, {"SID", "502"}, {"userSpesificID", admission}, {"imageBytes", "c25lYWtlZA=="}};
    };
    const QList<QPair<QString, QString>> tag{{"path", "nfc_scanTag"}, {"SID", "501"}, {"tag_uid", "04A512FF"}};
    const char *photoRefusal = "Only the learner, the learner's parents and the school's administrators and teachers can change the learner's photo";
    const char *tagRefusal = "Only the school's administrators and teachers can read its tags";
    const RefusedCall cases[] = {
        {"no session", photo("SPS7003"), "", "Please sign in again"},
        {"an unknown session", photo("SPS7003"), "sample-session-nobody", "Please sign in again"},
        {"a parent, another family's child", photo("SPS7001"), sessionOf("1003"), photoRefusal},
        {"another school's teacher", photo("SPS7003"), sessionOf("1002"), photoRefusal},
        {"someone of no school", photo("SPS7003"), sessionOf("1099"), photoRefusal},
        {"no session, a tag", tag, "", "Please sign in again"},
        {"a parent of the school, a tag", tag, sessionOf("1308"), tagRefusal},
        {"another school's parent, a tag", tag, sessionOf("1003"), tagRefusal},
    };
    expectRefusedCalls(cases);
    const struct {
        QList<QPair<QString, QString>> request;
        const char *uid;
    } allowed[] = {{photo("SPS7003"), "1003"}, {photo("SPS7003"), "1004"}, {photo("SPS7001"), "1201"}, {tag, "1002"}, {tag, "1001"}};
    for (const auto &a : allowed) {
        SCOPED_TRACE(std::string(a.uid) + " " + a.request[0].second.toStdString());
        QList<QPair<QString, QString>> fields = a.request;
        fields << qMakePair(QStringLiteral("token"), sessionOf(QString::fromLatin1(a.uid)));
        EXPECT_EQ(call(fields).body.value("success", Json()), true);
    }
}

// The sample school's records agree across its files: one user id is one person wherever it is
// named, one staff record one teacher, everyone in a chat room (who writes, waits for approval,
// reports or is reported) is one of the school's people, and a parent's or member's learners are
// learners of that school. They did not: user 1002 was the new teacher and, as a parent record,
// the father of two primary school learners; chat senders wrote under staff record ids (the
// principal's 2001, the primary school's 3002) with other people's names, in rooms of a school
// they were not of; a report card named another teacher for staff record 2003.
class SampleSchoolRecordsTest : public ::testing::Test {
protected:
    static Json file(const char *path) {
        QFile f(QStringLiteral(QUORVALE_FIXTURES_DIR "/sample_school/") + QString::fromLatin1(path));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
        return tryParseJson(f.readAll()).value_or(Json());
    }
    static std::string text(const Json &v) { return v.is_string() ? v.get<std::string>() : v.is_null() ? std::string() : v.dump(); }
    // A name as written anywhere (in any case), of its parts.
    static std::string name(const Json &first, const Json &last = Json()) {
        std::string n = text(last).empty() ? text(first) : text(first) + " " + text(last);
        std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return n;
    }
    static std::vector<std::string> split(const Json &list) {
        std::vector<std::string> out;
        std::string s = text(list), part;
        std::stringstream in(s);
        while (std::getline(in, part, ','))
            if (!part.empty())
                out.push_back(part);
        return out;
    }
    // Every name given to each id, with where it was given.
    using Names = std::map<std::string, std::map<std::string, std::string>>;
    static void expectOneNameEach(const Names &names) {
        for (const auto &[id, given] : names) {
            std::set<std::string> distinct;
            std::string where;
            for (const auto &[source, n] : given) {
                distinct.insert(n);
                where += source + ": " + n + "; ";
            }
            EXPECT_EQ(distinct.size(), 1u) << id << " names " << where;
        }
    }
    // The people of each school: its people list, the schools each user starts with (the
    // sample accounts without a list of their own start with the principal's).
    static std::map<std::string, std::set<std::string>> schoolPeople() {
        std::map<std::string, std::set<std::string>> out;
        const Json people = file("channels/users.json");
        for (auto it = people.begin(); it != people.end(); ++it)
            for (const Json &u : it.value())
                out[it.key()].insert(text(u["ID"]));
        const Json byUser = file("channels/by_user.json");
        for (auto it = byUser.begin(); it != byUser.end(); ++it)
            for (const Json &s : it.value())
                out[text(s["ChannelID"])].insert(it.key());
        const Json principals = file("getUserChannelV2.json");
        for (const Json &a : file("users.json"))
            if (!byUser.contains(text(a["user"]["ID"])))
                for (const Json &s : principals["data"])
                    out[text(s["ChannelID"])].insert(text(a["user"]["ID"]));
        return out;
    }
};

TEST_F(SampleSchoolRecordsTest, EveryUserIdNamesOnePerson) {
    Names names;
    const auto add = [&names](const Json &id, const std::string &n, const std::string &source) {
        if (!text(id).empty())
            names[text(id)][source] = n;
    };
    const struct {
        const char *file;
        std::function<void(const Json &, const std::function<void(const Json &, const std::string &, const std::string &)> &)> names;
    } sources[] = {
        {"users.json", [](const Json &f, const auto &add) { for (const Json &a : f) add(a["user"]["ID"], name(a["user"]["Name"], a["user"]["Surname"]), "account"); }},
        {"channels/users.json", [](const Json &f, const auto &add) {
             for (auto it = f.begin(); it != f.end(); ++it)
                 for (const Json &u : it.value())
                     add(u["ID"], name(u["Name"], u["Surname"]), "people of " + it.key());
         }},
        {"identity/identity.json", [](const Json &f, const auto &add) {
             for (const Json &q : f["requests"])
                 add(q["UID"], name(q["Name"], q["Surname"]), "role request " + text(q["uPermissionID"]));
             for (const Json &p : f["parents"])
                 add(p["UID"], name(p["name"], p["surname"]), "parent record " + text(p["ID"]));
         }},
        {"classroom/classroom.json", [](const Json &f, const auto &add) {
             for (auto it = f["schools"].begin(); it != f["schools"].end(); ++it)
                 for (const Json &t : it.value()["teachers"])
                     add(t["UID"], name(t["Name"], t["Surname"]), "staff record " + text(t["ID"]));
         }},
        {"chat/chat.json", [](const Json &f, const auto &add) {
             for (const char *list : {"messages", "held"})
                 for (auto it = f[list].begin(); it != f[list].end(); ++it)
                     for (const Json &m : it.value())
                         add(m["sender_id"], name(m["sender_name"]), std::string(list) + " of room " + it.key());
             for (const Json &r : f["reports"]) {
                 add(r["reported_user_id"], name(r["reported_user_name"]), "report " + text(r["report_id"]));
                 add(r["reported_by"], name(r["reported_by_name"]), "reporter of " + text(r["report_id"]));
             }
         }},
        {"activities/activities.json", [](const Json &f, const auto &add) {
             for (const Json &u : f["gym_users"])
                 add(u["ID"], name(u["Name"], u["Surname"]), "gym user at " + text(u["SID"]));
         }},
    };
    for (const auto &s : sources) {
        SCOPED_TRACE(s.file);
        s.names(file(s.file), [&](const Json &id, const std::string &n, const std::string &where) {
            add(id, n, std::string(s.file) + " " + where);
        });
    }
    ASSERT_GT(names.size(), 20u);
    expectOneNameEach(names);
}

TEST_F(SampleSchoolRecordsTest, EveryStaffRecordNamesOneTeacher) {
    Names names;
    const auto without = [](std::string n) { // "Ms Naledi Khumalo" is Naledi Khumalo
        for (const char *title : {"mr ", "mrs ", "ms ", "dr "})
            if (n.rfind(title, 0) == 0)
                return n.substr(std::strlen(title));
        return n;
    };
    const Json classroom = file("classroom/classroom.json");
    for (auto it = classroom["schools"].begin(); it != classroom["schools"].end(); ++it)
        for (const Json &t : it.value()["teachers"])
            names[text(t["ID"])]["classroom"] = name(t["Name"], t["Surname"]);
    const Json activities = file("activities/activities.json");
    for (const Json &e : activities["events"])
        for (const auto &[ids, details] : {std::pair{"responsibleTID", "responsibleTDetails"}, std::pair{"allowedTID", "allowedTDetails"}}) {
            const auto id = split(e[ids]), who = split(e[details]);
            ASSERT_EQ(id.size(), who.size()) << e.dump();
            for (size_t k = 0; k < id.size(); ++k)
                names[id[k]]["event " + text(e["act_id"])] = name(Json(who[k]));
        }
    for (const Json &task : activities["tasks"])
        names[text(task["tID"])]["task " + text(task["ID"])] = name(task["TDetails"]);
    const std::function<void(const Json &)> reports = [&](const Json &v) {
        if (v.is_object() && v.contains("teacherId") && v.contains("teacher"))
            names[text(v["teacherId"])]["report class " + text(v.value("klasId", Json()))] = without(name(v["teacher"]));
        if (v.is_structured())
            for (const Json &child : v)
                reports(child);
    };
    reports(file("marks/reports.json"));
    ASSERT_GE(names.size(), 10u);
    expectOneNameEach(names);
}

// A bus the records give learners to counts them: its learners at least those it is given and
// those on board at most its learners (a parent's Track Bus read "0/0 on board" for a bus her
// child was on), each given learner one of its school's and on no other bus.
TEST_F(SampleSchoolRecordsTest, ABusCountsTheLearnersItIsGiven) {
    const Json classroom = file("classroom/classroom.json");
    std::map<std::string, std::pair<int, int>> ids; // school -> its learner ids, first and past the last
    for (auto it = classroom["schools"].begin(); it != classroom["schools"].end(); ++it) {
        int size = 0;
        for (const Json &c : it.value()["classes"])
            size += c.value("Size", 0);
        const int first = it.value().value("firstLearnerId", 0);
        ids[it.key()] = {first, first + size};
    }
    const Json trips = file("home/panels.json")["trips"];
    ASSERT_FALSE(trips.empty());
    std::set<std::string> riding; // the learners given to a bus so far: one bus each
    for (const Json &t : trips) {
        SCOPED_TRACE(t.dump());
        const std::string sid = t.contains("SID") ? text(t["SID"]) : "502";
        const int given = int(t.value("learner_ids", Json::array()).size());
        const int total = t.value("total_learners", 0), onBoard = t.value("checked_in_count", -1);
        EXPECT_GE(total, std::max(1, given));
        EXPECT_GE(onBoard, 0);
        EXPECT_LE(onBoard, total);
        for (const Json &lid : t.value("learner_ids", Json::array())) {
            const int id = std::stoi(text(lid));
            EXPECT_TRUE(id >= ids[sid].first && id < ids[sid].second) << text(lid);
            EXPECT_TRUE(riding.insert(text(lid)).second) << text(lid) << " is on another bus too";
        }
    }
}

TEST_F(SampleSchoolRecordsTest, EveryoneInAChatRoomIsOfItsSchool) {
    const auto people = schoolPeople();
    const Json chat = file("chat/chat.json");
    std::map<std::string, std::string> schoolOfRoom;
    std::map<std::string, std::set<std::string>> roomMembers;
    for (const Json &room : chat["rooms"]) {
        schoolOfRoom[text(room["room_id"])] = text(room["school_id"]);
        for (const Json &m : room.value("members", Json::array()))
            roomMembers[text(room["room_id"])].insert(text(m));
    }
    const auto expectOfSchool = [&](const std::string &room, const Json &who, const std::string &what) {
        // Messages kept for a room the school has not got are never shown (they are refused).
        if (!schoolOfRoom.count(room))
            return;
        const std::string &school = schoolOfRoom[room];
        EXPECT_TRUE(people.count(school) && people.at(school).count(text(who))) << what << " " << text(who) << " in room " << room
                                                                               << " is not one of school " << school << "'s people";
        if (roomMembers.count(room)) {
            EXPECT_TRUE(roomMembers[room].count(text(who))) << what << " " << text(who) << " is not a member of room " << room;
        }
    };
    size_t checked = 0;
    for (const char *list : {"messages", "held"})
        for (auto it = chat[list].begin(); it != chat[list].end(); ++it)
            for (const Json &m : it.value()) {
                expectOfSchool(it.key(), m["sender_id"], std::string(list) + " sender");
                ++checked;
            }
    for (const Json &r : chat["reports"])
        for (const char *who : {"reported_user_id", "reported_by"}) {
            expectOfSchool(text(r["room_id"]), r[who], who);
            ++checked;
        }
    for (const auto &[room, members] : roomMembers)
        for (const std::string &m : members)
            EXPECT_TRUE(people.at(schoolOfRoom[room]).count(m)) << "member " << m << " of room " << room;
    EXPECT_GT(checked, 20u);
}

TEST_F(SampleSchoolRecordsTest, ALearnerLinkedToSomeoneIsALearnerOfThatSchool) {
    // Each school's learner ids: from its first one, as many as its register classes hold.
    const Json classroom = file("classroom/classroom.json");
    std::map<std::string, std::pair<qint64, qint64>> learnerIds;
    for (auto it = classroom["schools"].begin(); it != classroom["schools"].end(); ++it) {
        qint64 count = 0;
        for (const Json &c : it.value()["classes"])
            count += c.value("Size", 0);
        const qint64 first = it.value()["firstLearnerId"].get<qint64>();
        learnerIds[it.key()] = {first, first + count - 1};
    }
    const auto people = schoolPeople();
    const auto expectLearnerOf = [&](const std::string &school, const std::string &lid, const std::string &what) {
        ASSERT_TRUE(learnerIds.count(school)) << what;
        const qint64 id = QString::fromStdString(lid).toLongLong();
        EXPECT_TRUE(id >= learnerIds[school].first && id <= learnerIds[school].second) << what << ": " << lid << " is no learner of " << school;
    };
    const Json identity = file("identity/identity.json"), activities = file("activities/activities.json");
    for (const Json &p : identity["parents"]) {
        const std::string what = "parent record " + text(p["ID"]);
        EXPECT_TRUE(people.count(text(p["SID"])) && people.at(text(p["SID"])).count(text(p["UID"]))) << what << "'s user is not of its school";
        for (const std::string &lid : split(p["LIDs"]))
            expectLearnerOf(text(p["SID"]), lid, what);
    }
    for (const Json &m : activities["gym_members"])
        if (!text(m["LID"]).empty())
            expectLearnerOf(text(m["SID"]), text(m["LID"]), "gym member " + text(m["ID"]));
    const Json byUser = file("channels/by_user.json");
    for (auto it = byUser.begin(); it != byUser.end(); ++it)
        for (const Json &s : it.value())
            if (text(s["roleId"]) == "4")
                expectLearnerOf(text(s["ChannelID"]), text(s["linkToUser"]), "learner account " + it.key());
    for (auto it = classroom["schools"].begin(); it != classroom["schools"].end(); ++it) {
        const Json accounts = it.value().value("learnerAccounts", Json::object());
        for (auto a = accounts.begin(); a != accounts.end(); ++a)
            expectLearnerOf(it.key(), a.key(), "learner account " + text(a.value()));
    }
}

// Each role a user holds at a school links that user's own record there: a staff role their staff
// record, a parent role their parent record, a learner role the learner their account is. The
// principal's parent role at the primary school linked parent record 4001, Pieter Botha's.
TEST_F(SampleSchoolRecordsTest, EveryRoleLinksTheUsersOwnRecordAtItsSchool) {
    const Json classroom = file("classroom/classroom.json"), identity = file("identity/identity.json");
    std::map<std::pair<std::string, std::string>, std::string> ownerOf; // (school, staff or parent record) -> its user
    for (auto it = classroom["schools"].begin(); it != classroom["schools"].end(); ++it)
        for (const Json &t : it.value()["teachers"])
            ownerOf[{it.key(), "staff " + text(t["ID"])}] = text(t["UID"]);
    for (const Json &p : identity["parents"])
        ownerOf[{text(p["SID"]), "parent " + text(p["ID"])}] = text(p["UID"]);
    for (auto it = classroom["schools"].begin(); it != classroom["schools"].end(); ++it) {
        const Json accounts = it.value().value("learnerAccounts", Json::object());
        for (auto a = accounts.begin(); a != accounts.end(); ++a)
            ownerOf[{it.key(), "learner " + a.key()}] = text(a.value());
    }
    // The schools each user starts with; the principal's are the school list's own reply.
    std::vector<std::pair<std::string, Json>> lists;
    const Json byUser = file("channels/by_user.json");
    for (auto it = byUser.begin(); it != byUser.end(); ++it)
        lists.emplace_back(it.key(), it.value());
    const Json principal = file("getUserChannelV2.json");
    lists.emplace_back("1001", principal["data"]);
    size_t links = 0;
    for (const auto &[uid, schools] : lists)
        for (const Json &s : schools) {
            const std::vector<std::string> roles = split(s["list_roleId"]), linked = split(s["list_linkToUser"]);
            for (size_t k = 0; k < linked.size(); ++k) {
                ASSERT_LT(k, roles.size()) << uid << " at " << text(s["ChannelID"]);
                const std::string &role = roles[k];
                const std::string kind = role == "3" ? "parent " : role == "4" ? "learner " : "staff ";
                const auto owner = ownerOf.find({text(s["ChannelID"]), kind + linked[k]});
                EXPECT_TRUE(owner != ownerOf.end() && owner->second == uid)
                    << "user " << uid << "'s role " << role << " at " << text(s["ChannelID"]) << " links " << kind << linked[k] << ", "
                    << (owner == ownerOf.end() ? std::string("no record of that school") : "user " + owner->second + "'s");
                ++links;
            }
        }
    EXPECT_GE(links, 9u);
}

// A school's people list and its gym's users are people of that school: a user whose school list is
// known is listed only at the schools it holds. The new teacher of the high school (user 1002) was
// in the primary school's people and gym lists too, copied from the high school's.
TEST_F(SampleSchoolRecordsTest, ASchoolsPeopleAreThoseWhoseSchoolListHoldsIt) {
    std::map<std::string, std::set<std::string>> schoolsOf; // user -> the schools of their school list
    const Json byUser = file("channels/by_user.json");
    for (auto it = byUser.begin(); it != byUser.end(); ++it)
        for (const Json &s : it.value())
            schoolsOf[it.key()].insert(text(s["ChannelID"]));
    const Json principal = file("getUserChannelV2.json");
    for (const Json &s : principal["data"])
        schoolsOf["1001"].insert(text(s["ChannelID"]));
    const Json people = file("channels/users.json");
    std::map<std::string, std::set<std::string>> listed; // school -> its people list
    for (auto it = people.begin(); it != people.end(); ++it)
        for (const Json &u : it.value()) {
            const std::string uid = text(u["ID"]);
            listed[it.key()].insert(uid);
            if (schoolsOf.count(uid)) {
                EXPECT_TRUE(schoolsOf[uid].count(it.key())) << "user " << uid << " is in the people of " << it.key() << ", not of their school list";
            }
        }
    const Json activities = file("activities/activities.json");
    for (const Json &u : activities["gym_users"]) {
        EXPECT_TRUE(listed[text(u["SID"])].count(text(u["ID"]))) << "gym user " << text(u["ID"]) << " is not one of school " << text(u["SID"]) << "'s people";
    }
}

// The sample school's people as it answers them, made up at start (the learners, the fee office's
// families) or read from the fixtures alike.
class SampleSchoolIdsTest : public SampleBackendTest {
protected:
    static Json fixture(const char *path) {
        QFile f(QStringLiteral(QUORVALE_FIXTURES_DIR "/sample_school/") + QString::fromLatin1(path));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
        return tryParseJson(f.readAll()).value_or(Json());
    }
    static std::string text(const Json &v) { return v.is_string() ? v.get<std::string>() : v.is_null() ? std::string() : v.dump(); }
    static std::string lower(std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return s;
    }
    // Each school's class list, as its staff read it.
    std::map<std::string, Json> classLists() {
        std::map<std::string, Json> out;
        for (const char *sid : {"501", "502"})
            out[sid] = call({{"path", "getChannelLearners"}, adminSessionAt(sid), {"SID", sid}}).body["data"];
        return out;
    }
};

// Users, staff records, parent records and learners are told apart by their ids (a role's link, a
// chat's member or a fee book's parent is one of them), so an id is of one kind only; a parent id
// is one family's, at one school, under one name. The fee office's families were parents 4000 to
// 4079 at both schools (4001 and 4002 the parent records of Pieter Botha and Lerato Steyn, there
// under other names), 10A's learners had user ids 7000 to 7029 (the primary school's learner ids),
// and two parents of the high school's chats user ids 3004 and 3007 (3004 the primary school
// coach's staff record).
TEST_F(SampleSchoolIdsTest, EachIdIsOfOneKindAndEachParentIdOneFamily) {
    std::map<std::string, std::map<std::string, std::set<std::string>>> kinds; // id -> kind -> where
    struct Parent {
        std::set<std::string> schools, names;
    };
    std::map<std::string, Parent> parents;
    const auto add = [&kinds](const char *kind, const Json &id, const std::string &where) {
        if (!text(id).empty())
            kinds[text(id)][kind].insert(where);
    };
    const auto addParent = [&](const Json &id, const std::string &sid, const Json &name, const std::string &where) {
        if (text(id).empty())
            return;
        add("parent", id, where);
        parents[text(id)].schools.insert(sid);
        if (!text(name).empty())
            parents[text(id)].names.insert(lower(text(name)));
    };
    // Users.
    for (const Json &a : fixture("users.json"))
        add("user", a["user"]["ID"], "account");
    const Json people = fixture("channels/users.json");
    for (auto it = people.begin(); it != people.end(); ++it)
        for (const Json &u : it.value())
            add("user", u["ID"], "people of " + it.key());
    const Json byUser = fixture("channels/by_user.json");
    for (auto it = byUser.begin(); it != byUser.end(); ++it)
        add("user", Json(it.key()), "school list");
    const Json identity = fixture("identity/identity.json");
    for (auto it = identity["sessions"].begin(); it != identity["sessions"].end(); ++it)
        add("user", it.value(), "session " + it.key());
    for (const Json &q : identity["requests"])
        add("user", q["UID"], "role request");
    const Json chat = fixture("chat/chat.json");
    for (const Json &room : chat["rooms"])
        for (const Json &m : room.value("members", Json::array()))
            add("user", m, "member of room " + text(room["room_id"]));
    for (const char *list : {"messages", "held"})
        for (auto it = chat[list].begin(); it != chat[list].end(); ++it)
            for (const Json &m : it.value())
                add("user", m["sender_id"], std::string(list) + " of room " + it.key());
    for (const Json &r : chat["reports"])
        for (const char *who : {"reported_user_id", "reported_by"})
            add("user", r[who], "report " + text(r["report_id"]));
    const Json activities = fixture("activities/activities.json");
    for (const Json &u : activities["gym_users"])
        add("user", u["ID"], "gym user");
    for (const Json &m : activities["gym_members"])
        add("user", m["UID"], "gym member");
    // Staff records and their users.
    const Json classroom = fixture("classroom/classroom.json");
    for (auto it = classroom["schools"].begin(); it != classroom["schools"].end(); ++it)
        for (const Json &t : it.value()["teachers"]) {
            add("staff", t["ID"], "teachers of " + it.key());
            add("user", t["UID"], "teacher's user at " + it.key());
        }
    // Learners, and the users of those who have an account.
    size_t learners = 0;
    for (const auto &[sid, list] : classLists()) {
        ASSERT_GT(list.size(), 50u) << sid;
        for (const Json &l : list) {
            add("learner", l["ID"], "class list of " + sid);
            add("user", l["UID"], "learner " + text(l["ID"]) + "'s user");
            ++learners;
        }
    }
    // Parent records, and the parents of each school's fee books.
    for (const Json &p : identity["parents"]) {
        addParent(p["ID"], text(p["SID"]), Json(text(p["name"]) + " " + text(p["surname"])), "parent record");
        add("user", p["UID"], "parent record " + text(p["ID"]) + "'s user");
    }
    for (const char *sid : {"501", "502"}) {
        const auto office = [&](QList<QPair<QString, QString>> fields) {
            fields << qMakePair(QStringLiteral("SID"), QString::fromLatin1(sid)) << adminSessionAt(sid);
            const Json body = call(fields).body;
            EXPECT_EQ(body.value("success", Json()), true) << fields[0].second.toStdString() << " at " << sid;
            return body.value("data", Json::array());
        };
        for (const Json &p : office({{"path", "fees_getPaymentHistory"}}))
            addParent(p["parent_id"], sid, Json(), std::string("office payment at ") + sid);
        for (const Json &i : office({{"path", "fees_getFeeReport"}, {"report_type", "outstanding"}}))
            addParent(i["parent_id"], sid, i.value("parent_name", Json()), std::string("office invoice at ") + sid);
        for (const Json &c : office({{"path", "fees_getAccountCredits"}}))
            addParent(c["parent_id"], sid, c.value("parent_name", Json()), std::string("account credit at ") + sid);
        for (const Json &e : office({{"path", "fees_getFeeExemptions"}}))
            addParent(e["parent_id"], sid, Json(), std::string("exemption at ") + sid);
        const Json fees = fixture("fees/fees.json");
        const Json family = sid == std::string("502") ? fees["book"] : fees["by_school"][sid];
        for (const char *list : {"invoices", "payments"})
            for (const Json &row : family[list])
                addParent(row["parent_id"], sid, row.value("parent_name", Json()), std::string("family book at ") + sid);
    }
    ASSERT_GT(parents.size(), 50u);
    ASSERT_GT(learners, 200u);
    for (const auto &[id, of] : kinds) {
        std::string where;
        for (const auto &[kind, places] : of)
            where += kind + " (" + *places.begin() + (places.size() > 1 ? ", ..." : "") + ") ";
        EXPECT_EQ(of.size(), 1u) << id << " is " << where;
    }
    for (const auto &[id, p] : parents) {
        EXPECT_EQ(p.schools.size(), 1u) << "parent " << id << " is a parent at " << p.schools.size() << " schools";
        EXPECT_LE(p.names.size(), 1u) << "parent " << id << " has " << p.names.size() << " names";
    }
}

// A learner the sample's people name (a parent's child, a learner's own account) is one learner, at
// one school: Zoe Steyn, the sample learner and the sample parent's daughter at the primary school,
// was also two learners of the high school (8A and 11A), her brother Kagiso Radebe likewise.
TEST_F(SampleSchoolIdsTest, ALearnerOfTheSamplesPeopleIsOneLearnerAtOneSchool) {
    std::map<std::string, std::vector<std::string>> named; // full name -> the learners of that name, "school/id"
    std::map<std::string, std::string> nameOf;             // "school/id" -> full name
    for (const auto &[sid, list] : classLists())
        for (const Json &l : list) {
            named[lower(text(l["FullName"]))].push_back(sid + "/" + text(l["ID"]));
            nameOf[sid + "/" + text(l["ID"])] = lower(text(l["FullName"]));
        }
    std::set<std::string> theirs;
    const Json identity = fixture("identity/identity.json");
    for (const Json &p : identity["parents"]) {
        std::stringstream ids(text(p["LIDs"]));
        for (std::string lid; std::getline(ids, lid, ',');)
            theirs.insert(text(p["SID"]) + "/" + lid);
    }
    const Json classroom = fixture("classroom/classroom.json");
    for (auto it = classroom["schools"].begin(); it != classroom["schools"].end(); ++it) {
        const Json accounts = it.value().value("learnerAccounts", Json::object());
        for (auto a = accounts.begin(); a != accounts.end(); ++a)
            theirs.insert(it.key() + "/" + a.key());
    }
    ASSERT_GE(theirs.size(), 4u);
    for (const std::string &learner : theirs) {
        ASSERT_TRUE(nameOf.count(learner)) << learner << " is no learner of that school";
        const std::vector<std::string> &same = named[nameOf[learner]];
        std::string all;
        for (const std::string &l : same)
            all += l + " ";
        EXPECT_EQ(same.size(), 1u) << nameOf[learner] << " is the learners " << all;
    }
}

} // namespace sample_backend_test
