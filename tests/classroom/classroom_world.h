#pragma once
// The classroom world: a signed-in teacher (teacher record 2001, "Mr Sipho Dube") of school 77
// with the session, school, class, learner, SA-SAMS and miscellaneous controllers registered,
// the gateway online, a class 401 with three learners and a URL launcher that answers as told.
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "backend_test.h"
#include "controllers/channels/channel_controller.h"
#include "controllers/home/miscellaneous_controller.h"
#include "controllers/identity/user_controller.h"
#include "controllers/learners/class_controller.h"
#include "controllers/learners/learner_controller.h"
#include "controllers/learners/sa_sams_controller.h"
#include "core/di.h"
#include "plugins/i_url_launcher.h"
#include "plugins/plugins.h"
#include "stores/kv_store.h"
#include "ui/navigator.h"

class ClassroomLauncher : public IUrlLauncher {
public:
    QStringList refusedSchemes; // canLaunch answers false for these
    QStringList launched;
    QCoro::Task<bool> canLaunch(QUrl url) override { co_return !refusedSchemes.contains(url.scheme()); }
    QCoro::Task<bool> launch(QUrl url, LaunchMode) override {
        launched << url.toString();
        co_return true;
    }
};

class ClassroomWorld : public BackendTest {
    struct Loads {
        bool busy = false; // the gateway's busy flag
        QElapsedTimer sinceChange;
    };
    std::shared_ptr<Loads> m_loads;

protected:
    void SetUp() override {
        BackendTest::SetUp();
        HttpService::instance().hooks().token = [] { return KvStore::instance().getString(QStringLiteral("TOKEN")); };
        setOnline(true);
        KvStore::instance().setString("TOKEN", kToken);
        signIn();
        Di::putPermanent<MiscellaneousController>();
        watchLoads();
        auto &users = Di::putPermanent<UserController>();
        users.sessionUser.set(UserModel::fromJson(Json{{"ID", "1001"}, {"Name", "Sipho"}}));
        users.isLoggedIn.set(true);
        TeachersModel t;
        t.id = QStringLiteral("2001");
        t.sid = QStringLiteral("77");
        t.fullName = QStringLiteral("Mr Sipho Dube");
        users.teacherRecord.set(t);
        auto &channels = Di::putPermanent<ChannelController>();
        ChannelsModel school;
        school.ChannelID = QStringLiteral("77");
        school.SchoolName = QStringLiteral("Sample School");
        school.roleId = QStringLiteral("2");
        school.linkToUser = QStringLiteral("2001");
        channels.selectedChannel.set(school);
        learners = &Di::putPermanent<LearnerController>();
        classes = &Di::putPermanent<ClassController>();
        sasams = &Di::putPermanent<SaSamsController>();
        launcher = std::make_shared<ClassroomLauncher>();
        Plugins::registerPlugin<IUrlLauncher>(launcher);
        ClassesModel cls;
        cls.id = QStringLiteral("401");
        cls.vakPrefix = QStringLiteral("Grade 7A Mathematics");
        cls.regKlas = QStringLiteral("1");
        cls.typeId = QStringLiteral("2");
        cls.tid = QStringLiteral("2001");
        classes->selectedClass.set(cls);
        classes->gLearnesList.set({learner("11", "Zoe", "Steyn", "1101"), learner("12", "Kagiso", "Radebe", "1102"),
                                   learner("13", "Anele", "Mthembu", "1103")});
    }

    // The learner pages ignore taps while any load runs, and one load starts another. A test
    // presses once the busy flag is down (every call that raised it has ended) and no call has
    // started for a while.
    bool waitForQuietLoads(int quietMs = 250) {
        return testutil::waitUntil([this, quietMs] { return !m_loads->busy && m_loads->sinceChange.elapsed() > quietMs; });
    }
    void watchLoads() {
        m_loads = std::make_shared<Loads>();
        m_loads->sinceChange.start();
        auto &hooks = HttpService::instance().hooks();
        hooks.setLoading = [loads = m_loads, forward = hooks.setLoading](bool on) {
            loads->busy = on;
            loads->sinceChange.restart();
            if (forward)
                forward(on);
        };
    }

    // The control of that name in the overlay on top (a dialog or sheet), once one shows it; null
    // when none does within the time.
    template <class W = QAbstractButton>
    W *inOverlay(const QString &name, int timeoutMs = testutil::scaledWaitMs(5000)) {
        W *found = nullptr;
        testutil::waitOrEnd([&] {
            QWidget *o = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
            found = o ? o->findChild<W *>(name) : nullptr;
            return found != nullptr;
        }, "a " + name.toStdString() + " in the dialog on top", timeoutMs);
        return found;
    }

    static LearnersModal learner(const QString &id, const QString &name, const QString &surname, const QString &number) {
        Json j{{"ID", id}, {"Name", name}, {"Surname", surname}, {"Toelatingsnommer", number}, {"_isHasRollCall", true},
               {"_isPresent", true}};
        LearnersModal l = LearnersModal::fromJson(j);
        l.fullName = name + QLatin1Char(' ') + surname;
        return l;
    }
    const LearnersModal &inList(const QString &id) const {
        for (const LearnersModal &l : classes->gLearnesList.get())
            if (l.id == id)
                return l;
        static LearnersModal none;
        return none;
    }
    // The user moves to another school (the chosen channel with another id), as the school picker does.
    static void chooseSchool(const QString &id) {
        auto &channels = Di::find<ChannelController>();
        ChannelsModel next = channels.selectedChannel.get();
        next.ChannelID = id;
        channels.selectedChannel.set(next);
    }
    // The two ways a user leaves the school an answer was asked for: another school chosen, or a
    // sign-out (with followSessionAndSchool, as in the app).
    struct Leave {
        const char *name;
        std::function<void()> go;
    };
    static std::vector<Leave> leavings() {
        return {{"school switch", [] { chooseSchool(QStringLiteral("78")); }},
                {"sign-out", [] { Di::find<UserController>().clearLoginData(); }}};
    }
    // As in the app: a sign-out ends the session, and the school is the one chosen.
    static void followSessionAndSchool() {
        HttpService::instance().hooks().token = [] { return KvStore::instance().getString("TOKEN"); };
        HttpService::instance().hooks().schoolId = [] { return Di::find<ChannelController>().selectedChannel.get().ChannelID; };
    }
    static Json ok(Json data = Json::object()) { return Json{{"success", true}, {"desc", ""}, {"data", std::move(data)}}; }
    static Json refused(const char *desc) { return Json{{"success", false}, {"desc", desc}}; }
    // The school's learners as its backend pages them: `firstPage` answers a read's first page,
    // and the pages after it hold none (a list the window is not filled by asks for the next).
    void replyLearners(Json firstPage) {
        backend.replyWith("getAllLearners", [firstPage](const StandInRequest &r) {
            return StandInReply::json(r.field("pageIndex") == "0" ? firstPage : ok(Json::array()));
        });
    }
    // The reads of the school's list from its first page (opening, a search, a reload), not the
    // further pages of one.
    QList<StandInRequest> listReads() const {
        QList<StandInRequest> reads = backend.requests("getAllLearners");
        reads.removeIf([](const StandInRequest &r) { return r.field("pageIndex") != "0"; });
        return reads;
    }
    bool toasted(const QString &text) {
        return testutil::waitUntil([&] { return toastTexts().contains(text); }, 5000);
    }

    LearnerController *learners = nullptr;
    ClassController *classes = nullptr;
    SaSamsController *sasams = nullptr;
    std::shared_ptr<ClassroomLauncher> launcher;
};
