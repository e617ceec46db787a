/*
 * Builds the state the note tests start from: SetUp puts the controllers into Di, sets their
 * fields directly instead of going through a login, and installs a scripted answer for uploads.
 * Tests then steer it through setRole and the failing set, and read the outcome from uploads and
 * the backend's recorded requests. The static helpers make small file contents and the success and
 * refusal replies. A derived fixture that overrides SetUp has to call this one, because setRole
 * and failing depend on what it creates.
 */
#pragma once
// The notes world: a signed-in teacher (teacher record 2001) of school 77 with the session,
// school, learner and class controllers registered, the gateway online, and an upload store
// that keeps every file under "srv-" + its name unless the test names it as failing.
#include <QBuffer>
#include <QImage>
#include <QSet>

#include "backend_test.h"
#include "controllers/channels/channel_controller.h"
#include "controllers/home/miscellaneous_controller.h"
#include "controllers/identity/user_controller.h"
#include "controllers/learners/class_controller.h"
#include "controllers/learners/learner_controller.h"
#include "core/di.h"
#include "stores/kv_store.h"

class NotesWorld : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // The token is read from the store on each call, so storing it after the hook is set still
        // works.
        HttpService::instance().hooks().token = [] { return KvStore::instance().getString(QStringLiteral("TOKEN")); };
        setOnline(true);
        KvStore::instance().setString("TOKEN", kToken);
        signIn();
        Di::putPermanent<MiscellaneousController>();
        auto &users = Di::putPermanent<UserController>();
        const UserModel user = UserModel::fromJson(Json{{"ID", "1001"}, {"Name", "Thandi"}});
        users.sessionUser.set(user);
        users.isLoggedIn.set(true);
        TeachersModel t;
        t.id = QStringLiteral("2001");
        t.sid = QStringLiteral("77");
        t.isNewsEditor = 1;
        users.teacherRecord.set(t);
        auto &channels = Di::putPermanent<ChannelController>();
        ChannelsModel school;
        school.ChannelID = QStringLiteral("77");
        school.SchoolName = QStringLiteral("Sample School");
        school.roleId = QStringLiteral("2");
        school.linkToUser = QStringLiteral("3001");
        channels.selectedChannel.set(school);
        learners = &Di::putPermanent<LearnerController>();
        classes = &Di::putPermanent<ClassController>();
        failing = std::make_shared<QSet<QString>>();
        // The handler holds its own share of the set, not the fixture: names a test inserts later
        // are seen by the next upload.
        auto fails = failing;
        backend.replyWith(QStringLiteral("universalUpload"), [fails](const StandInRequest &r) {
            const QString name = r.field(QStringLiteral("fileName"));
            if (fails->contains(name))
                return StandInReply::json(Json{{"success", false}, {"desc", "Disk full"}});
            return StandInReply::json(Json{{"success", true}, {"data", Json{{"fileName", "srv-" + name}}}});
        });
    }

    // Works on a copy and sets it back whole, so the school's other fields keep their values.
    void setRole(const QString &roleId) {
        auto &c = Di::find<ChannelController>();
        ChannelsModel s = c.selectedChannel.get();
        s.roleId = roleId;
        c.selectedChannel.set(s);
    }

    // The uploads in order as "folder/name".
    QStringList uploads() const {
        QStringList out;
        // Built from requests, not replies, so an upload answered with "Disk full" is listed too,
        // under the name sent, without "srv-".
        for (const StandInRequest &r : backend.requests(QStringLiteral("universalUpload")))
            out << r.field(QStringLiteral("category")) + QLatin1Char('/') + r.field(QStringLiteral("fileName"));
        return out;
    }

    static QByteArray png(int w = 40, int h = 20) {
        QImage img(w, h, QImage::Format_RGB32);
        // A new QImage holds uninitialised pixels; filling it makes the bytes the same on every
        // run.
        img.fill(Qt::darkCyan);
        QByteArray out;
        QBuffer b(&out);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "PNG");
        return out;
    }
    static QByteArray pdf() { return QByteArrayLiteral("%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n"); }
    static Json ok(Json data) { return Json{{"success", true}, {"desc", ""}, {"data", std::move(data)}}; }
    static Json refused(const char *desc) { return Json{{"success", false}, {"desc", desc}}; }

    // Both point at the instances registered in Di, are null until SetUp has run, and are not
    // deleted here.
    LearnerController *learners = nullptr;
    ClassController *classes = nullptr;
    // File names to refuse, matched exactly; SetUp starts each test with an empty set.
    std::shared_ptr<QSet<QString>> failing;
};
