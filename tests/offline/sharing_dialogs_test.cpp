#include "offline_fixture.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QScrollBar>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "controllers/identity/user_controller.h"
#include "plugins/i_share.h"
#include "plugins/i_url_launcher.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "accessibility_audit.h"
#include "turn_watch.h"
#include "ui/navigator.h"
#include "utils/connectivity_service.h"
#include "widgets/buttons/k_button.h"
#include "utils/files/stored_files.h"
#include "widgets/files/stored_file_viewer.h"
#include "widgets/safe_image.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/kit_keyboard.h"
#include "widgets/kit_modal.h"
#include "widgets/offline/offline_banner.h"
#include "widgets/offline/queue_details_sheet.h"
#include "widgets/sharing/popia_share_helper.h"
#include "widgets/style/material_icons.h"
#include "widgets/toasts/toast_host.h"

namespace sharing_dialogs_test {

class FakeShare : public IShare {
public:
    QCoro::Task<ShareStatus> shareText(QString text, QString subject) override {
        if (fail)
            throw PluginError::unavailable("Sharing");
        shared << text;
        co_return ShareStatus::Success;
    }
    QCoro::Task<ShareStatus> shareFiles(QStringList, QString, QString) override { co_return ShareStatus::Dismissed; }
    bool fail = false;
    QStringList shared;
};

class FakeLauncher : public IUrlLauncher {
public:
    QCoro::Task<bool> canLaunch(QUrl) override { co_return opens; }
    QCoro::Task<bool> launch(QUrl url, LaunchMode) override {
        if (opens) {
            launched << url.scheme();
            urls << url;
        }
        co_return opens;
    }
    bool opens = true;
    QStringList launched;
    QList<QUrl> urls;
};

// A query value read the way form decoding reads it ("+" is a space).
QString formValue(const QUrl &url, const QString &name) {
    for (const QByteArray &pair : url.query(QUrl::FullyEncoded).toUtf8().split('&')) {
        if (!pair.startsWith(name.toUtf8() + '='))
            continue;
        QByteArray value = pair.mid(name.toUtf8().size() + 1);
        value.replace('+', ' ');
        return QString::fromUtf8(QByteArray::fromPercentEncoding(value));
    }
    return {};
}

class Dialogs : public OfflineFixture {
protected:
    void SetUp() override {
        OfflineFixture::SetUp();
        showNavigatorOn(window, 900, 700);
        Plugins::registerPlugin<IShare>(share);
        Plugins::registerPlugin<IUrlLauncher>(launcher);
        backend.reply("share_log", Json{{"success", true}});
    }
    void TearDown() override {
        Navigator::instance().resetForTests();
        Plugins::resetForTests();
        OfflineFixture::TearDown();
    }
    template <class T = QPushButton>
    T *find(const char *name) {
        T *found = nullptr;
        testutil::waitOrEnd([&] {
            for (QWidget *w : KitModal::openContents())
                if ((found = w->findChild<T *>(name)) || (w->objectName() == name && (found = qobject_cast<T *>(w))))
                    return true;
            return false;
        }, std::string("the control ") + name + " in an open dialog");
        return found;
    }
    QList<StandInRequest> logs() const {
        QList<StandInRequest> out;
        for (const auto &r : backend.requests())
            if (r.action == "share_log")
                out << r;
        return out;
    }
    // The queue with two changes made offline and refused three times: "updateLearner" with this
    // reason, "addNews" with "Closed".
    OfflineQueueManager &twoFailedChanges(const std::string &learnerReason) {
        auto &q = Di::putPermanent<OfflineQueueManager>();
        testutil::await(q.initialize());
        backend.reply("updateLearner", Json{{"success", false}, {"desc", learnerReason}});
        backend.reply("addNews", Json{{"success", false}, {"desc", "Closed"}});
        testutil::await(q.queueOperation("updateLearner", "POST", Json{{"n", 1}}, 2, "77", {}));
        testutil::await(q.queueOperation("addNews", "POST", Json{{"n", 2}}, 2, "77", {}));
        for (int i = 0; i < 3; ++i)
            testutil::await(q.processQueue());
        EXPECT_EQ(q.getFailedOperations().size(), 2);
        return q;
    }
    QWidget window;
    std::shared_ptr<FakeShare> share = std::make_shared<FakeShare>();
    std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>();
};

TEST_F(Dialogs, PersonalContentAsksConsentOnceAndLogsEveryShare) {
    ShareRequest req{true, "U14 rugby team", "t9", "team_list", "Team", "Ann, Ben"};
    // Cancel in the consent dialog: nothing shared, nothing logged, asked again next time.
    auto first = PopiaShareHelper::share(req);
    ASSERT_TRUE(find("consentCancel"));
    find("consentCancel")->click();
    testutil::await(std::move(first));
    EXPECT_TRUE(share->shared.isEmpty());
    EXPECT_TRUE(logs().isEmpty());

    // Escape answers as Cancel.
    auto escaped = PopiaShareHelper::share(req);
    ASSERT_TRUE(find("consentCancel"));
    QTest::keyClick(find("consentCancel"), Qt::Key_Escape);
    testutil::await(std::move(escaped));
    EXPECT_TRUE(share->shared.isEmpty());
    EXPECT_TRUE(logs().isEmpty());

    auto second = PopiaShareHelper::share(req);
    ASSERT_TRUE(find("consentAcknowledge"));
    find("consentAcknowledge")->click();
    ASSERT_TRUE(find<QPlainTextEdit>("shareMessageNote"));
    find<QPlainTextEdit>("shareMessageNote")->setPlainText("  Good luck!  ");
    find<QLineEdit>("shareRecipientNote")->setText(" Parents group ");
    find("recipientShare")->click();
    testutil::await(std::move(second));
    EXPECT_EQ(share->shared, QStringList({"Good luck!\n\nAnn, Ben"}));
    EXPECT_TRUE(KvStore::instance().getBool(PopiaShareHelper::kConsentKey));
    ASSERT_EQ(logs().size(), 1);
    const auto log = logs()[0];
    EXPECT_EQ(log.field("SID"), "77");
    EXPECT_EQ(log.field("content_type"), "team_list");
    EXPECT_EQ(log.field("content_id"), "t9");
    EXPECT_EQ(log.field("content_description"), "U14 rugby team");
    EXPECT_EQ(log.field("share_method"), "success");
    EXPECT_EQ(log.field("recipient_note"), "Parents group");
    EXPECT_EQ(log.field("popia_acknowledged"), "1");

    // Later shares skip the consent but ask for the recipients again.
    auto third = PopiaShareHelper::share(req);
    ASSERT_TRUE(find("recipientCancel"));
    find("recipientCancel")->click();
    testutil::await(std::move(third));
    EXPECT_EQ(logs().size(), 1);

    // Another user of the computer gives their own acknowledgement.
    auto &users = Di::putPermanent<UserController>();
    users.sessionUser.set(UserModel::fromJson(Json{{"ID", "2002"}, {"Name", "Sipho"}}));
    auto fourth = PopiaShareHelper::share(req);
    ASSERT_TRUE(find("consentCancel"));
    find("consentCancel")->click();
    testutil::await(std::move(fourth));
    EXPECT_EQ(logs().size(), 1);
}

TEST_F(Dialogs, PlainContentAndTheWebFallback) {
    testutil::await(PopiaShareHelper::share({false, "Derby day", "e1", "sports_event", "Derby", "Saturday 10:00"}));
    ASSERT_EQ(logs().size(), 1);
    EXPECT_EQ(logs()[0].field("recipient_note"), "");
    EXPECT_EQ(logs()[0].field("popia_acknowledged"), "0");

    share->fail = true;
    auto t = PopiaShareHelper::share({false, "Derby day", "e1", "sports_event", "Derby", "x"});
    ASSERT_TRUE(find("webShareCancel"));
    // Its three entries in order, a thin rule between each two.
    {
        QWidget *dialog = find<QWidget>("webShareDialog");
        auto *lay = dialog->layout();
        QStringList order;
        for (int i = 0; i < lay->count(); ++i)
            if (QWidget *item = lay->itemAt(i)->widget(); item && (item->objectName().startsWith("webShare_") || item->objectName() == "webShareDivider"))
                order << item->objectName();
        EXPECT_EQ(order, QStringList({"webShare_clipboard", "webShareDivider", "webShare_whatsapp", "webShareDivider", "webShare_email"}));
        EXPECT_EQ(dialog->findChild<QFrame *>("webShareDivider")->frameShape(), QFrame::HLine);
    }
    find("webShareCancel")->click();
    testutil::await(std::move(t));
    ASSERT_EQ(logs().size(), 2);
    EXPECT_EQ(logs()[1].field("share_method"), "unavailable");
    // Through an application: logged as shared only when it opened.
    for (const bool opens : {false, true}) {
        launcher->opens = opens;
        auto viaMail = PopiaShareHelper::share({false, "Derby day", "e1", "sports_event", "Derby", "x"});
        ASSERT_TRUE(find("webShare_email"));
        find("webShare_email")->click();
        testutil::await(std::move(viaMail));
        EXPECT_EQ(logs().last().field("share_method"), opens ? "success" : "unavailable") << opens;
    }
    EXPECT_EQ(launcher->launched, QStringList{"mailto"});
    const qsizetype logged = logs().size();

    // No school selected: shared, not logged.
    share->fail = false;
    HttpService::instance().hooks().schoolId = [] { return QString(); };
    testutil::await(PopiaShareHelper::share({false, "Derby day", "e1", "sports_event", "Derby", "x"}));
    EXPECT_EQ(logs().size(), logged);
}

// WhatsApp gets the text as written: a "+" is not read as a space there.
TEST_F(Dialogs, WhatsAppGetsThePlusSignsOfTheText) {
    share->fail = true;
    const QString text = QStringLiteral("Call +27 82 555 0101: Grade 10+ & 3+2 = 5 #derby 50% off");
    auto t = PopiaShareHelper::share({false, "Derby day", "e1", "sports_event", "Derby", text});
    ASSERT_TRUE(find("webShare_whatsapp"));
    find("webShare_whatsapp")->click();
    testutil::await(std::move(t));
    ASSERT_EQ(launcher->urls.size(), 1);
    EXPECT_EQ(launcher->urls[0].scheme(), "https");
    EXPECT_EQ(formValue(launcher->urls[0], QStringLiteral("text")), text);
    EXPECT_EQ(logs().last().field("share_method"), "success");
}

// The note's limit never keeps half of an emoji (which would be sent as "?").
TEST_F(Dialogs, TheNoteLimitKeepsWholeCharacters) {
    auto t = PopiaShareHelper::share({true, "U14 rugby team", "t9", "team_list", "Team", "Ann"});
    ASSERT_TRUE(find("consentAcknowledge"));
    find("consentAcknowledge")->click();
    auto *note = find<QPlainTextEdit>("shareMessageNote");
    ASSERT_TRUE(note);
    const QString letters(499, QLatin1Char('a'));
    note->setPlainText(letters + QStringLiteral("\U0001F44D"));
    EXPECT_EQ(note->toPlainText(), letters);
    note->setPlainText(QString(498, QLatin1Char('a')) + QStringLiteral("\U0001F44D!"));
    EXPECT_EQ(note->toPlainText(), QString(498, QLatin1Char('a')) + QStringLiteral("\U0001F44D"));
    find("recipientShare")->click();
    testutil::await(std::move(t));
    ASSERT_EQ(share->shared.size(), 1);
    EXPECT_EQ(share->shared[0], QString(498, QLatin1Char('a')) + QStringLiteral("\U0001F44D\n\nAnn"));
    EXPECT_FALSE(share->shared[0].toUtf8().contains('?'));
}

TEST_F(Dialogs, FailedOperationsDialogRetryAndDiscard) {
    Di::putPermanent<OfflineQueueManager>();
    testutil::await(Di::find<OfflineQueueManager>().initialize());
    auto &q = Di::find<OfflineQueueManager>();
    // Empty: only the snack bar.
    testutil::await(FailedOperationsDialog::show());
    EXPECT_EQ(toaster.shown.last().title, "No Failed Operations");

    testutil::await(q.queueOperation("addNews", "POST", Json{{"n", 1}}, 2, "77", {}));
    testutil::await(q.queueOperation("updateLearner", "POST", Json{{"n", 2}}, 2, "77", {}));
    backend.replyRaw("addNews", 500, "", "text/plain");
    backend.replyRaw("updateLearner", 500, "", "text/plain");
    for (int i = 0; i < 3; ++i)
        testutil::await(q.processQueue());
    ASSERT_EQ(q.getFailedOperations().size(), 2);

    auto dialog = FailedOperationsDialog::show();
    QWidget *box = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (box = KitModal::top<QWidget>()) && box->objectName() == "failedOperationsDialog"; }));
    const auto labels = box->findChildren<QLabel *>();
    QStringList texts;
    for (auto *l : labels)
        texts << l->text();
    EXPECT_TRUE(texts.contains("Failed Operations (2)"));
    EXPECT_TRUE(texts.contains("New News"));
    EXPECT_TRUE(texts.contains("Learner update"));
    EXPECT_TRUE(texts.contains("Tried 3 times"));
    // Each card's Discard is named for its operation and when it was made.
    QStringList names;
    for (auto *b : box->findChildren<QToolButton *>("discardOperation"))
        names << b->accessibleName();
    for (const auto &op : q.getFailedOperations()) {
        const QString name = "Discard " + OfflineQueueManager::operationDescription(op.endpoint) + " of " +
                             op.clientTimestamp.toLocalTime().toString("d MMM yyyy, HH:mm:ss");
        EXPECT_TRUE(names.contains(name)) << name.toStdString() << " in " << names.join(" | ").toStdString();
    }
    // Discard one from its card.
    QToolButton *first = box->findChildren<QToolButton *>("discardOperation").first();
    first->click();
    EXPECT_EQ(q.getFailedOperations().size(), 1);
    EXPECT_EQ(toaster.shown.last().title, "Discarded");
    // Its card goes and the count follows: the discarded operation is not listed as still failed.
    EXPECT_FALSE(first->isVisibleTo(box));
    texts.clear();
    for (auto *l : box->findChildren<QLabel *>())
        texts << l->text();
    EXPECT_TRUE(texts.contains("Failed Operations (1)"));
    // Retry all: one saves now.
    backend.reply("updateLearner", Json{{"success", true}});
    backend.reply("addNews", Json{{"success", true}});
    box->findChild<QPushButton *>("failedOpsAction2")->click();
    testutil::await(std::move(dialog));
    EXPECT_EQ(toaster.shown.last().title, "Success");
    EXPECT_EQ(toaster.shown.last().message, "All operations saved successfully!");
    EXPECT_TRUE(q.getFailedOperations().isEmpty());
    EXPECT_TRUE(q.getPendingOperations().isEmpty());
}

// DISCARD ALL and RETRY ALL act on the changes the dialog lists: one that failed while it was
// open (a sync going on meanwhile, here one with no clear answer) was never seen there.
TEST_F(Dialogs, FailedOperationsDialogActsOnlyOnTheChangesItLists) {
    auto &q = Di::putPermanent<OfflineQueueManager>();
    testutil::await(q.initialize());
    for (const char *button : {"failedOpsAction1" /* DISCARD ALL */, "failedOpsAction2" /* RETRY ALL */}) {
        backend.reset();
        testutil::await(q.queueOperation("addNews", "POST", Json{{"n", 1}}, 2, "77", {}));
        backend.replyRaw("addNews", 201, "", "text/plain"); // not confirmed: straight to the failed box
        testutil::await(q.processQueue());
        ASSERT_EQ(q.getFailedOperations().size(), 1) << button;

        auto dialog = FailedOperationsDialog::show();
        QWidget *box = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] { return (box = KitModal::top<QWidget>()) && box->objectName() == "failedOperationsDialog"; }));
        testutil::await(q.queueOperation("addMerit", "POST", Json{{"n", 2}}, 2, "77", {}));
        backend.replyRaw("addMerit", 201, "", "text/plain");
        testutil::await(q.processQueue());
        ASSERT_EQ(q.getFailedOperations().size(), 2) << button;

        backend.reply("addNews", Json{{"success", true}});
        backend.reply("addMerit", Json{{"success", true}});
        box->findChild<QPushButton *>(button)->click();
        testutil::await(std::move(dialog));
        const QList<QueuedOperation> left = q.getFailedOperations();
        ASSERT_EQ(left.size(), 1) << button;
        EXPECT_EQ(left.first().endpoint, "addMerit") << button;
        EXPECT_EQ(backend.count("addMerit"), 1) << button << ": the unseen change went out again";
        EXPECT_TRUE(q.getPendingOperations().isEmpty()) << button;
        q.clearFailedOperations();
    }
}

TEST_F(Dialogs, FailureNoticeViewButtonOpensTheDialog) {
    Toaster::install(nullptr);
    ToastHost host(&window);
    bool requested = false;
    ToastRequest t{"Action Failed", "New News could not be saved. Tap to retry.", 0xE6F44336, ToastRequest::Position::Bottom, 5000};
    t.actionLabel = "VIEW";
    t.onAction = [&] { requested = true; };
    Toaster::post(t);
    ASSERT_TRUE(host.current());
    ASSERT_TRUE(host.current()->actionButton());
    host.current()->actionButton()->click();
    EXPECT_TRUE(requested);
    EXPECT_TRUE(testutil::waitUntil([&] { return !host.current(); }));
    Toaster::install(&toaster);
}
// The banner's "Retry" says how the replay went; "Clear Cache" asks first and keeps the queue.
TEST_F(Dialogs, BannerSyncSaysHowItWentAndClearCacheAsksFirst) {
    IOfflineWriteQueue::setInstance(nullptr);
    auto &q = Di::putPermanent<OfflineQueueManager>();
    testutil::await(q.initialize());
    OfflineBanner banner;
    const auto syncWith = [&](const StandInReply &reply, int writes) {
        backend.setDefaultReply(reply);
        for (int i = 0; i < writes; ++i)
            testutil::await(q.queueOperation("addMerit", "POST", Json{{"n", i}}, 1, "77", {}));
        testutil::await(banner.checkStatus());
        testutil::await(banner.manualSync());
        return toastTexts().isEmpty() ? QString() : toastTexts().last();
    };
    EXPECT_EQ(syncWith(StandInReply::json(Json{{"success", true}}), 2), "Sync Complete: Successfully loaded 2 items");
    EXPECT_TRUE(banner.isHidden());
    StandInReply down;
    down.status = 500;
    down.body = "down";
    EXPECT_EQ(syncWith(down, 1), "Sync Failed: Could not load data. Check your connection.");
    EXPECT_EQ(banner.queuedCount(), 1);
    EXPECT_FALSE(banner.isSyncing());

    auto cached = BoxDb::openBox(QString::fromLatin1(OfflineQueueManager::kCachedBox));
    cached->put(BoxKey(QStringLiteral("getLearners")), Json{{"data", Json::array()}});
    const auto clearAnswering = [&](const char *button) {
        QCoro::Task<> clearing = banner.clearCache();
        find(button)->click();
        testutil::await(std::move(clearing));
        return q.getSyncStatus()["cachedResponsesCount"].get<int>();
    };
    EXPECT_EQ(clearAnswering("clearCacheCancel"), 1);
    EXPECT_EQ(clearAnswering("clearCacheConfirm"), 0);
    EXPECT_EQ(q.getPendingOperations().size() + q.getFailedOperations().size(), 1) << "the queue is not the cache";
}
// Each outcome of the bar's sync has its mark before the words: a check, a warning, an error.
TEST_F(Dialogs, BannerSyncOutcomesCarryTheirIcons) {
    IOfflineWriteQueue::setInstance(nullptr);
    auto &q = Di::putPermanent<OfflineQueueManager>();
    testutil::await(q.initialize());
    OfflineBanner banner;
    backend.reply("addMerit", Json{{"success", true}});
    backend.replyRaw("addNews", 500, "down", "text/plain");
    const struct {
        QStringList queued; // the news write that fails stays queued for the next case
        const char *title;
        char16_t icon;
        int ms;
    } cases[] = {
        {{"addMerit", "addMerit"}, "Sync Complete", MaterialIcons::check, 3000},
        {{"addMerit", "addNews"}, "Sync Partial", MaterialIcons::warning, 4000},
        {{}, "Sync Failed", MaterialIcons::error, 3000},
    };
    int n = 0;
    for (const auto &c : cases) {
        for (const QString &action : c.queued)
            testutil::await(q.queueOperation(action, "POST", Json{{"n", ++n}}, action == "addMerit" ? 1 : 2, "77", {}));
        testutil::await(banner.checkStatus());
        const qsizetype before = toaster.shown.size();
        testutil::await(banner.manualSync());
        ASSERT_EQ(toaster.shown.size(), before + 1) << c.title;
        const ToastRequest &t = toaster.shown.last();
        EXPECT_EQ(t.title, c.title);
        EXPECT_EQ(t.icon, c.icon) << c.title;
        EXPECT_EQ(t.durationMs, c.ms) << c.title;
        EXPECT_EQ(t.position, ToastRequest::Position::Top) << c.title;
    }
    // The bar shown draws the mark.
    const ToastRequest last = toaster.shown.last();
    Toaster::install(nullptr);
    {
        ToastHost host(&window);
        Toaster::post(last);
        ASSERT_TRUE(host.current());
        EXPECT_TRUE(host.current()->findChild<QLabel *>("toastIcon"));
    }
    Toaster::install(&toaster);
}
// Retry on the bar with only writes that failed for good waiting (the bar counts them) opens their
// dialog, where they are retried or discarded, rather than doing nothing: the failure notice that
// opens it lasts seconds. Nothing is sent by the press itself.
TEST_F(Dialogs, BarRetryWithOnlyFailedWritesOpensTheirDialog) {
    OfflineQueueManager &q = twoFailedChanges("Closed");
    backend.clearRequests();
    OfflineBanner banner;
    testutil::await(banner.checkStatus());
    ASSERT_EQ(banner.queuedCount(), 2);
    ASSERT_TRUE(banner.retryButton()->isEnabled());
    const qsizetype before = toaster.shown.size();
    banner.retryButton()->click();
    QWidget *box = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (box = KitModal::top<QWidget>()) && box->objectName() == "failedOperationsDialog"; }));
    EXPECT_EQ(box->findChildren<QWidget *>("failedOperationCard").size(), 2);
    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_EQ(toastTexts().mid(before), QStringList());
    box->findChild<QPushButton *>("failedOpsAction1")->click(); // DISCARD ALL
    ASSERT_TRUE(testutil::waitUntil([&] { return !KitModal::top<QWidget>(); }));
    EXPECT_TRUE(q.getFailedOperations().isEmpty());
    testutil::await(banner.checkStatus());
    EXPECT_TRUE(banner.isHidden());
}
// The queue's sheet follows the queue while it is open: after its own "Sync Now" (and after a sync
// that fails) it shows what is left, not the writes that have gone, and "Sync Now" keeps the
// keyboard, busy while the sync runs.
TEST_F(Dialogs, QueueSheetShowsWhatIsLeftAfterItsSync) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    IOfflineWriteQueue::setInstance(nullptr);
    auto &q = Di::putPermanent<OfflineQueueManager>();
    testutil::await(q.initialize());
    testutil::await(q.queueOperation("addMerit", "POST", Json{{"n", 1}}, 1, "77", {}));
    testutil::await(q.queueOperation("addNews", "POST", Json{{"n", 2}}, 2, "77", {}));
    backend.reply("addMerit", Json{{"success", true}});
    backend.hold("addMerit"); // answered only once Sync Now has been seen busy
    backend.reply("addNews", Json{{"success", false}, {"desc", "Closed"}});
    OfflineBanner banner;
    testutil::await(banner.checkStatus());
    // The bar, a window of its own here, shows itself once its counts are read (on a worker) and
    // takes the activation: the test's window is made the active one again.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    banner.showQueueDetails();
    QWidget *sheet = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (sheet = KitModal::top<QWidget>()) && sheet->objectName() == "queueDetailsSheet"; }));
    const auto shown = [&] {
        QStringList out;
        for (auto *card : {"statusCardPending", "statusCardFailed"})
            out << sheet->findChild<QWidget *>(card)->findChild<QLabel *>("statusCount")->text();
        for (QLabel *l : sheet->findChildren<QLabel *>("operationStatus"))
            out << l->text();
        return out.join(" | ").toStdString();
    };
    EXPECT_EQ(shown(), "2 | 0 | Pending | Pending");
    auto *sync = sheet->findChild<KButton *>("queueSheetSync");
    ASSERT_TRUE(sync);
    ASSERT_TRUE(testutil::giveKeyboard(sync));
    QTest::keyClick(sync, Qt::Key_Return);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addMerit") == 1; }));
    EXPECT_TRUE(sync->isBusy());
    backend.release("addMerit");
    ASSERT_TRUE(testutil::waitUntil([&] { return !banner.isSyncing(); }, testutil::scaledWaitMs(5000)));
    EXPECT_EQ(shown(), "1 | 0 | Pending - Closed");
    EXPECT_FALSE(sync->isBusy());
    EXPECT_EQ(sheet->window()->focusWidget(), sync);
    EXPECT_EQ(KitModal::top<QWidget>(), sheet);
    KitModal::close(sheet);
    ASSERT_TRUE(testutil::waitUntil([&] { return !KitModal::top<QWidget>(); }));
}
// The queue's sheet opened on its header's close, so Enter closed it; the keyboard starts on its
// one action, "Sync Now", and Enter sends what is queued.
TEST_F(Dialogs, QueueSheetOpensOnSyncNow) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    IOfflineWriteQueue::setInstance(nullptr);
    auto &q = Di::putPermanent<OfflineQueueManager>();
    testutil::await(q.initialize());
    testutil::await(q.queueOperation("addMerit", "POST", Json{{"n", 1}}, 1, "77", {}));
    backend.reply("addMerit", Json{{"success", true}});
    OfflineBanner banner;
    testutil::await(banner.checkStatus());
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    banner.showQueueDetails();
    QWidget *sheet = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (sheet = KitModal::top<QWidget>()) && sheet->objectName() == "queueDetailsSheet"; }));
    auto *sync = sheet->findChild<KButton *>("queueSheetSync");
    ASSERT_TRUE(sync);
    EXPECT_TRUE(testutil::waitUntil([&] { return sheet->window()->focusWidget() == sync; }));
    QTest::keyClick(sheet->window()->focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("addMerit") == 1; }));
    EXPECT_TRUE(testutil::waitUntil([&] { return !banner.isSyncing(); }));
    EXPECT_EQ(KitModal::top<QWidget>(), sheet);
    KitModal::close(sheet);
    ASSERT_TRUE(testutil::waitUntil([&] { return !KitModal::top<QWidget>(); }));
}
// What a sync or a retry came to is told only to the session and school it ran for: the answer
// arriving after a sign-out, another sign-in or another school chosen is said to nobody.
TEST_F(Dialogs, SyncAndRetryAnsweredAfterTheSessionOrSchoolChangedAreNotTold) {
    auto &q = Di::putPermanent<OfflineQueueManager>();
    testutil::await(q.initialize());
    const std::pair<const char *, std::function<void()>> changes[] = {
        {"signed out", [&] { signIn(QString()); }},
        {"another user", [&] { signIn(QStringLiteral("another-session")); }},
        {"another school", [&] { signIn(QString::fromLatin1(kToken), QStringLiteral("88")); }}};
    for (const auto &[what, change] : changes) {
        signIn();
        backend.reset();
        backend.reply("addMerit", Json{{"success", true}});
        backend.hold("addMerit"); // answered only once the change is made
        // The banner's Retry.
        testutil::await(q.queueOperation("addMerit", "POST", Json{{"n", 1}}, 1, "77", {}));
        OfflineBanner banner;
        testutil::await(banner.checkStatus());
        qsizetype before = toaster.shown.size();
        QCoro::Task<> syncing = banner.manualSync();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addMerit") == 1; })) << what;
        change();
        backend.release("addMerit");
        testutil::await(std::move(syncing));
        EXPECT_EQ(toastTexts().mid(before), QStringList()) << what;
        EXPECT_TRUE(q.getPendingOperations().isEmpty()) << what << ": the write itself went out";

        // RETRY ALL in the failed changes.
        signIn();
        backend.replyRaw("addMerit", 201, "", "text/plain"); // not confirmed: straight to the failed box
        testutil::await(q.queueOperation("addMerit", "POST", Json{{"n", 2}}, 1, "77", {}));
        testutil::await(q.processQueue());
        ASSERT_EQ(q.getFailedOperations().size(), 1) << what;
        backend.reply("addMerit", Json{{"success", true}});
        backend.hold("addMerit"); // answered only once the change is made
        auto dialog = FailedOperationsDialog::show();
        QWidget *box = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] { return (box = KitModal::top<QWidget>()) && box->objectName() == "failedOperationsDialog"; }));
        before = toaster.shown.size();
        box->findChild<QPushButton *>("failedOpsAction2")->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addMerit") == 3; })) << what;
        change();
        backend.release("addMerit");
        testutil::await(std::move(dialog));
        EXPECT_EQ(toastTexts().mid(before), QStringList()) << what;
        signIn();
        EXPECT_TRUE(q.getFailedOperations().isEmpty()) << what << ": the retry itself went out";
    }
    signIn();
}
// The banner, the queue's sheet, the failed-operations dialog and the clear-cache question read
// at 4.5:1 or better, and every control in them has a name.
TEST_F(Dialogs, OfflinePartsReadClearlyAndEveryControlHasAName) {
    IOfflineWriteQueue::setInstance(nullptr);
    auto &q = Di::putPermanent<OfflineQueueManager>();
    testutil::await(q.initialize());
    testutil::await(q.queueOperation("addNews", "POST", Json{{"n", 1}}, 2, "77", {}));
    backend.replyRaw("addNews", 500, "", "text/plain");
    for (int i = 0; i < 3; ++i)
        testutil::await(q.processQueue());
    testutil::await(q.queueOperation("addMerit", "POST", Json{{"n", 2}}, 1, "77", {}));
    const QString shots = qEnvironmentVariable("QUORVALE_OFFLINE_SHOTS");
    const auto check = [&](QWidget *shown, QWidget *part, const char *name) {
        SCOPED_TRACE(name);
        QCoreApplication::processEvents();
        if (!shots.isEmpty())
            shown->grab().save(shots + "/" + name + ".png");
        EXPECT_EQ(testutil::faintTexts(shown, part).join("\n").toStdString(), "");
        EXPECT_EQ(testutil::accessibilityProblems(part).join("\n").toStdString(), "");
    };

    for (const bool online : {true, false}) {
        if (!online) {
            // The connectivity service finds the network gone and the backend out of reach.
            auto &service = Di::putPermanent<ConnectivityService>();
            backend.replyRaw("/api_web/middleware/controller.php", 500, "", "text/plain");
            service.handleNetworkChange({"none"});
            Clock::advance(ConnectivityService::kDebounceMs);
            ASSERT_FALSE(testutil::await(service.checkConnectivity()));
        }
        QWidget host;
        auto *lay = new QVBoxLayout(&host);
        auto *banner = new OfflineBanner(&host);
        lay->addWidget(banner);
        lay->addStretch();
        host.resize(800, 600);
        host.show();
        testutil::await(banner->checkStatus());
        ASSERT_FALSE(banner->isHidden());
        ASSERT_EQ(banner->isOnline(), online);
        check(&host, banner, online ? "banner-online" : "banner-offline");
    }

    OfflineBanner banner;
    testutil::await(banner.checkStatus());
    // The sheet gets a little over half a small window: what does not fit scrolls above "Sync
    // Now", nothing squeezed or covered; in a large window it is as tall as what it holds.
    for (const QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        window.resize(size);
        banner.showQueueDetails();
        QWidget *sheet = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] { return (sheet = KitModal::top<QWidget>()) && sheet->objectName() == "queueDetailsSheet"; }));
        // Read for faint texts where all of it is in view (a text scrolled out of view lies
        // under "Sync Now" in the picture).
        if (size.width() == 1920)
            check(&window, sheet, "queue-sheet");
        else if (!shots.isEmpty())
            window.grab().save(shots + "/queue-sheet-800.png");
        QWidget *sync = sheet->findChild<QWidget *>("queueSheetSync");
        ASSERT_TRUE(sync);
        int shown = 0;
        for (QLabel *l : sheet->findChildren<QLabel *>()) {
            if (l->text().isEmpty() || !l->isVisibleTo(sheet))
                continue;
            EXPECT_GE(l->height(), l->sizeHint().height()) << l->text().toStdString();
            const QRect seen = l->visibleRegion().boundingRect();
            if (seen.isEmpty())
                continue;
            ++shown;
            EXPECT_FALSE(QRect(l->mapTo(sheet, seen.topLeft()), seen.size()).intersects(sync->geometry())) << l->text().toStdString();
        }
        EXPECT_GT(shown, 3);
        if (size.width() == 1920) {
            for (auto *area : sheet->findChildren<QScrollArea *>())
                EXPECT_EQ(area->verticalScrollBar()->maximum(), 0);
        }
        KitModal::close(sheet);
        ASSERT_TRUE(testutil::waitUntil([&] { return !KitModal::top<QWidget>(); }));
    }
    window.resize(900, 700);

    auto dialog = FailedOperationsDialog::show();
    QWidget *box = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (box = KitModal::top<QWidget>()) && box->objectName() == "failedOperationsDialog"; }));
    check(&window, box, "failed-dialog");
    box->findChild<QPushButton *>("failedOpsAction0")->click();
    testutil::await(std::move(dialog));

    QCoro::Task<> clearing = banner.clearCache();
    QWidget *ask = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (ask = KitModal::top<QWidget>()) && ask->objectName() == "clearCacheDialog"; }));
    check(&window, ask, "clear-cache");
    find("clearCacheCancel")->click();
    testutil::await(std::move(clearing));

    // The sharing questions: consent, the recipients, and the applications to share through.
    auto sharing = PopiaShareHelper::share({true, "U14 rugby team", "t9", "team_list", "Team", "Ann, Ben"});
    ASSERT_TRUE(find("consentAcknowledge"));
    check(&window, KitModal::top<QWidget>(), "share-consent");
    find("consentAcknowledge")->click();
    ASSERT_TRUE(find("recipientCancel"));
    check(&window, KitModal::top<QWidget>(), "share-recipients");
    find("recipientCancel")->click();
    testutil::await(std::move(sharing));
    share->fail = true;
    auto web = PopiaShareHelper::share({false, "Derby day", "e1", "sports_event", "Derby", "x"});
    ASSERT_TRUE(find("webShareCancel"));
    check(&window, KitModal::top<QWidget>(), "share-web");
    find("webShareCancel")->click();
    testutil::await(std::move(web));
}
// A write that went out with no reply may have been saved: the sheet does not call it failed.
TEST_F(Dialogs, QueueSheetDoesNotCallAnUnansweredWriteFailed) {
    QueuedOperation unanswered;
    unanswered.endpoint = "addMerit";
    unanswered.status = "failed";
    unanswered.errorMessage = "No reply came in time: this change may already be saved";
    QueuedOperation refused = unanswered;
    refused.endpoint = "addNews";
    refused.errorMessage = "Event date is in the past";
    QueueDetailsSheet sheet(Json{{"failedCount", 2}}, {}, {unanswered, refused}, false, {});
    QStringList texts;
    for (auto *l : sheet.findChildren<QLabel *>())
        texts << l->text();
    EXPECT_TRUE(texts.contains("Not confirmed - No reply came in time: this change may already be saved")) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains("Failed - Event date is in the past"));
}
// A queued write's reason on the queue sheet, however long (the backend's own words), stays inside
// the sheet at 800x600: two lines at most, the second cut with an ellipsis, read whole by a screen
// reader, with the priority beside it in view. On one line it widened the rows past the sheet.
TEST_F(Dialogs, AQueuedWritesLongReasonStaysInsideTheSheet) {
    const QString reason = "The learner record was changed by another teacher while you were offline, so this change "
                           "could not be applied; please reload the learner's record, check what the other teacher "
                           "changed, and make your change again. Changes made by others to the learner's marks, "
                           "attendance and notes since you went offline are kept; only this change was not saved";
    QueuedOperation refused;
    refused.endpoint = "updateLearner";
    refused.status = "failed";
    refused.errorMessage = reason;
    QueuedOperation waiting;
    waiting.endpoint = "addMerit";
    waiting.status = "pending";
    window.resize(800, 600);
    auto *sheet = new QueueDetailsSheet(Json{{"pendingCount", 1}, {"failedCount", 1}}, {waiting}, {refused}, false, {});
    KitModal::Options o;
    o.sheet = true;
    auto shown = KitModal::show(sheet, o);
    testutil::drainEvents();
    auto *scroll = sheet->findChild<QScrollArea *>("queueSheetBody");
    ASSERT_TRUE(scroll);
    QWidget *viewport = scroll->viewport();
    const QList<QWidget *> tiles = sheet->findChildren<QWidget *>("operationTile");
    ASSERT_EQ(tiles.size(), 2);
    for (QWidget *tile : tiles) {
        for (QLabel *l : tile->findChildren<QLabel *>()) {
            if (l->text().isEmpty() || !l->pixmap().isNull())
                continue;
            const QRect r(l->mapTo(viewport, QPoint(0, 0)), l->size());
            EXPECT_LE(r.right(), viewport->width()) << l->text().toStdString();
            if (l->wordWrap()) {
                EXPECT_LE(l->heightForWidth(l->width()), l->height()) << l->text().toStdString();
            } else {
                EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width()) << l->text().toStdString();
            }
        }
    }
    QLabel *status = nullptr;
    for (QLabel *l : sheet->findChildren<QLabel *>("operationStatus"))
        if (l->toolTip() == reason)
            status = l;
    ASSERT_TRUE(status);
    EXPECT_LE(status->text().split('\n').size(), 2);
    EXPECT_TRUE(status->text().endsWith(QChar(0x2026))) << status->text().toStdString();
    EXPECT_EQ(status->accessibleName(), "Failed - " + reason);
    KitModal::close(sheet);
    testutil::await(std::move(shown));
    window.resize(900, 700);
}
// The queue sheet's list of writes, longer than the sheet at 800x600, is reached with Tab and
// scrolls with the keys: it holds texts alone, and Tab went only between Sync Now and the close,
// so the writes it scrolled away could not be read from the keyboard.
TEST_F(Dialogs, TheQueueSheetsListScrollsFromTheKeyboard) {
    QList<QueuedOperation> pending;
    for (int i = 0; i < 8; ++i) {
        QueuedOperation op;
        op.endpoint = "addMerit";
        op.status = "pending";
        pending << op;
    }
    window.resize(800, 600);
    auto *sheet = new QueueDetailsSheet(Json{{"pendingCount", 8}, {"failedCount", 0}}, pending, {}, false, {});
    KitModal::Options o;
    o.sheet = true;
    auto shown = KitModal::show(sheet, o);
    testutil::drainEvents();
    auto *scroll = sheet->findChild<QScrollArea *>("queueSheetBody");
    ASSERT_TRUE(scroll);
    QScrollBar *bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    ASSERT_EQ(QApplication::focusWidget(), sheet->findChild<QWidget *>("queueSheetSync"));
    for (int i = 0; i < 3 && QApplication::focusWidget() != scroll; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), scroll);
    EXPECT_EQ(scroll->accessibleName(), "Queued Operations");
    for (int i = 0; i < 10 && bar->value() < bar->maximum(); ++i)
        QTest::keyClick(scroll, Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), bar->maximum());
    QTest::keyClick(scroll, Qt::Key_Up);
    EXPECT_LT(bar->value(), bar->maximum());
    KitModal::close(sheet);
    testutil::await(std::move(shown));
    window.resize(900, 700);
}
// The sheet and the failed-operations dialog name a queued write by what it does and say why it
// failed in plain words; the stored technical text stays in the tooltip.
TEST_F(Dialogs, QueuedWritesAndTheirErrorsAreInPlainWords) {
    struct Case {
        const char *stored, *shown;
    };
    for (const Case &c : std::initializer_list<Case>{
             {"Exception in request http://127.0.0.1:9/api.php url => Bad response: status 500", "The server had a problem and could not save this change"},
             {"StatusCode => 403 : {\"desc\":\"no\"}", "The server did not allow this change"},
             {"StatusCode => 404 : <html>Not Found</html>", "The server did not accept this change"},
             {"Exception in request https://x.example/api url => Connection refused", "This change could not be sent to the server"},
             {"No response", "This change could not be sent to the server"},
             {"Event date is in the past", "Event date is in the past"}, // the backend's reason
             {"No reply came in time: this change may already be saved", "No reply came in time: this change may already be saved"},
             {"", "Unknown error"}})
        EXPECT_EQ(OfflineQueueManager::readableError(c.stored), c.shown) << c.stored;

    QueuedOperation waiting;
    waiting.endpoint = "addMerit";
    waiting.status = "pending";
    QueuedOperation failed = waiting;
    failed.endpoint = "updateLearner";
    failed.status = "failed";
    failed.errorMessage = "Exception in request http://127.0.0.1:9/api.php url => Bad response: status 500";
    QueueDetailsSheet sheet(Json{{"pendingCount", 1}, {"failedCount", 1}}, {waiting}, {failed}, false, {});
    QStringList texts;
    for (auto *l : sheet.findChildren<QLabel *>())
        texts << l->text();
    EXPECT_TRUE(texts.contains("New Merit")) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains("Learner update"));
    EXPECT_TRUE(texts.contains("Failed - The server had a problem and could not save this change"));
    EXPECT_FALSE(texts.join(' ').contains("addMerit") || texts.join(' ').contains("http"));
    QStringList tips;
    for (auto *l : sheet.findChildren<QLabel *>("operationStatus"))
        tips << l->toolTip();
    EXPECT_TRUE(tips.contains(failed.errorMessage));

    // A write the backend answered with a 500, in the failed-operations dialog.
    Di::putPermanent<OfflineQueueManager>();
    auto &q = Di::find<OfflineQueueManager>();
    testutil::await(q.initialize());
    testutil::await(q.queueOperation("addNews", "POST", Json{{"n", 1}}, 2, "77", {}));
    backend.replyRaw("addNews", 500, "", "text/plain");
    for (int i = 0; i < 3; ++i)
        testutil::await(q.processQueue());
    ASSERT_EQ(q.getFailedOperations().size(), 1);
    auto dialog = FailedOperationsDialog::show();
    QWidget *box = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (box = KitModal::top<QWidget>()) && box->objectName() == "failedOperationsDialog"; }));
    auto *err = box->findChild<QLabel *>("failedOperationError");
    ASSERT_TRUE(err);
    EXPECT_EQ(err->text(), "The server had a problem and could not save this change");
    EXPECT_EQ(err->toolTip(), q.getFailedOperations().front().errorMessage);
    box->findChild<QPushButton *>("failedOpsAction0")->click();
    testutil::await(std::move(dialog));
}

// A failed change's reason takes at most two lines on its card, the second cut with an ellipsis,
// at any window size; the whole reason stays in the tooltip. (A third line was drawn cut through
// the first and the last, unreadable.)
TEST_F(Dialogs, AFailedChangesLongReasonIsCutAfterTwoLines) {
    const QString reason = "The learner record was changed by another teacher while you were offline; please reload the "
                           "learner and make the change again";
    twoFailedChanges(reason.toStdString());
    for (const QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        window.resize(size);
        auto dialog = FailedOperationsDialog::show();
        QWidget *box = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] { return (box = KitModal::top<QWidget>()) && box->objectName() == "failedOperationsDialog"; }));
        testutil::drainEvents();
        for (auto *err : box->findChildren<QLabel *>("failedOperationError")) {
            const bool longOne = err->toolTip() == reason;
            const QStringList lines = err->text().split('\n');
            EXPECT_LE(lines.size(), longOne ? 2 : 1) << err->text().toStdString();
            EXPECT_EQ(err->text().endsWith(QChar(0x2026)), longOne) << err->text().toStdString();
            // What is drawn fits the label: no line is cut through.
            EXPECT_LE(err->heightForWidth(err->width()), err->height()) << err->text().toStdString();
            for (const QString &line : lines)
                EXPECT_LE(err->fontMetrics().horizontalAdvance(line), err->contentsRect().width()) << line.toStdString();
            if (!longOne) {
                EXPECT_EQ(err->text(), "Closed");
            }
        }
        KitModal::close(box);
        testutil::await(std::move(dialog));
    }
}

// "RETRY ALL" says how it went also when nothing was saved: every change still refused, or no
// connection (the dialog closed and nothing was said, as if the retry had not run).
TEST_F(Dialogs, RetryAllThatSavesNothingSaysSo) {
    OfflineQueueManager &q = twoFailedChanges("Closed");
    const auto retryAll = [&] {
        auto dialog = FailedOperationsDialog::show();
        QWidget *box = nullptr;
        EXPECT_TRUE(testutil::waitUntil([&] { return (box = KitModal::top<QWidget>()) && box->objectName() == "failedOperationsDialog"; }));
        if (!box)
            return QStringList();
        const qsizetype before = toaster.shown.size();
        box->findChild<QPushButton *>("failedOpsAction2")->click();
        testutil::await(std::move(dialog));
        return toastTexts().mid(before);
    };
    // Each refusal pops up its reason; the retry's own word follows them.
    EXPECT_EQ(retryAll(), QStringList({"Error: Closed", "Error: Closed", "Retry Failed: 0 saved, 2 still failed"}));
    // Refused once more, they wait in the pending list; three more runs put them back in the failed one.
    for (int i = 0; i < 2; ++i)
        testutil::await(q.processQueue());
    ASSERT_EQ(q.getFailedOperations().size(), 2);
    setOnline(false);
    EXPECT_EQ(retryAll(), QStringList({"Not Sent: No internet connection - will retry later"}));
    EXPECT_EQ(q.getPendingOperations().size(), 2); // kept for the next run
    setOnline(true);
}
// RETRY ALL with only changes listed that a newer change of their record has overtaken sends
// nothing, and says why, rather than closing without a word.
TEST_F(Dialogs, RetryAllOfOvertakenChangesSaysNothingWasSent) {
    auto &q = Di::putPermanent<OfflineQueueManager>();
    testutil::await(q.initialize());
    const auto retryAllWith = [&](int changes) {
        for (int i = 0; i < changes; ++i) {
            const Json params{{"learner_id", i + 5}, {"note", "v1"}, {"SID", "77"}};
            testutil::await(q.queueOperation("updateLearnerNotes", "POST", params, 2, "77", {}));
            Clock::advance(1000);
            q.deliveredOnline("updateLearnerNotes", Json{{"learner_id", i + 5}, {"note", "v2"}, {"SID", "77"}}, Clock::now());
            // Moved to the failed list on a worker.
            EXPECT_TRUE(testutil::waitUntil([&] { return q.getFailedOperations().size() == i + 1; }));
        }
        EXPECT_EQ(q.getFailedOperations().size(), changes);
        auto dialog = FailedOperationsDialog::show();
        QWidget *box = nullptr;
        EXPECT_TRUE(testutil::waitUntil([&] { return (box = KitModal::top<QWidget>()) && box->objectName() == "failedOperationsDialog"; }));
        if (!box)
            return QStringList();
        const qsizetype before = toaster.shown.size();
        box->findChild<QPushButton *>("failedOpsAction2")->click();
        testutil::await(std::move(dialog));
        EXPECT_EQ(backend.count("updateLearnerNotes"), 0);
        EXPECT_EQ(q.getFailedOperations().size(), changes) << "kept for the user to discard";
        q.clearFailedOperations();
        return toastTexts().mid(before);
    };
    EXPECT_EQ(retryAllWith(1),
              QStringList({"Not Sent: No failed operations to retry: a newer change of this record was saved after it"}));
    EXPECT_EQ(retryAllWith(2),
              QStringList({"Not Sent: No failed operations to retry: a newer change of each of these records was saved after it"}));
}
// A card's Discard pressed from the keyboard goes with its card: the keyboard moves to the next
// card's Discard, to the one before it when it was the last, and to CLOSE once none is left; so too
// when another window is the active one (a screen reader's press), in the dialog's own window.
TEST_F(Dialogs, DiscardingFromTheKeyboardKeepsTheKeyboardInTheDialog) {
    auto &q = Di::putPermanent<OfflineQueueManager>();
    testutil::await(q.initialize());
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const bool otherActive : {false, true}) {
        SCOPED_TRACE(otherActive ? "another window active" : "its window active");
        for (const char *endpoint : {"addNews", "addMerit", "updateLearner"}) {
            testutil::await(q.queueOperation(endpoint, "POST", Json{{"n", 1}}, 2, "77", {}));
            backend.replyRaw(endpoint, 201, "", "text/plain"); // not confirmed: straight to the failed box
        }
        testutil::await(q.processQueue());
        ASSERT_EQ(q.getFailedOperations().size(), 3);
        auto dialog = FailedOperationsDialog::show();
        QWidget *box = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] { return (box = KitModal::top<QWidget>()) && box->objectName() == "failedOperationsDialog"; }));
        const QList<QToolButton *> discards = box->findChildren<QToolButton *>("discardOperation");
        ASSERT_EQ(discards.size(), 3);
        QWidget other;
        if (otherActive) {
            other.show();
            QApplication::setActiveWindow(&other);
            ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        }
        const auto discardFromKeyboard = [&](QToolButton *b) {
            b->setFocus(Qt::OtherFocusReason);
            EXPECT_EQ(box->window()->focusWidget(), b);
            b->click();
            QCoreApplication::processEvents();
            return box->window()->focusWidget();
        };
        EXPECT_EQ(discardFromKeyboard(discards[1]), discards[2]);
        EXPECT_EQ(discardFromKeyboard(discards[2]), discards[0]);
        EXPECT_EQ(discardFromKeyboard(discards[0]), box->findChild<QPushButton *>("failedOpsAction0"));
        EXPECT_TRUE(q.getFailedOperations().isEmpty());
        box->findChild<QPushButton *>("failedOpsAction0")->click();
        testutil::await(std::move(dialog));
        if (otherActive) {
            other.hide();
            window.activateWindow();
        }
    }
}

// The dialog opened with the keyboard on the first card's Discard, so Enter or Space as it opened
// threw that change away. It opens on CLOSE: Enter there closes it with every change kept.
TEST_F(Dialogs, FailedOperationsDialogOpensOnCloseNotOnADiscard) {
    KitKeyboard::ensureInstalled(); // as every kit widget does: Enter presses the focused button
    auto &q = Di::putPermanent<OfflineQueueManager>();
    testutil::await(q.initialize());
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const char *endpoint : {"addNews", "addMerit"}) {
        testutil::await(q.queueOperation(endpoint, "POST", Json{{"n", 1}}, 2, "77", {}));
        backend.replyRaw(endpoint, 201, "", "text/plain"); // not confirmed: straight to the failed box
    }
    testutil::await(q.processQueue());
    ASSERT_EQ(q.getFailedOperations().size(), 2);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        auto dialog = FailedOperationsDialog::show();
        QWidget *box = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] { return (box = KitModal::top<QWidget>()) && box->objectName() == "failedOperationsDialog"; }));
        QWidget *keys = window.focusWidget();
        ASSERT_TRUE(keys);
        EXPECT_EQ(keys->objectName().toStdString(), "failedOpsAction0") << keys->accessibleName().toStdString();
        QTest::keyClick(keys, key);
        testutil::await(std::move(dialog));
        EXPECT_FALSE(Navigator::instance().isOverlayOpen());
        EXPECT_EQ(q.getFailedOperations().size(), 2) << "a change was thrown away";
    }
}

// A kept write of the fixture's owner holding a file's text of 10 MB.
QueuedOperation largeKept(int n, const char *status) {
    QueuedOperation op;
    op.id = QStringLiteral("6f1c2a3b-0000-4000-8000-00000000020%1").arg(n);
    op.endpoint = "addSickNote";
    op.method = "POST";
    op.params = Json{{"SID", "77"}, {"learner_id", std::to_string(n)}, {"sickNoteImage", nullptr}};
    op.params["sickNoteImage"] = std::string(10 * 1024 * 1024, 'S');
    op.clientTimestamp = op.queuedAt = Clock::now().addSecs(n);
    op.status = status;
    op.errorMessage = std::string_view(status) == "failed" ? "Closed" : "";
    op.retryCount = std::string_view(status) == "failed" ? 3 : 0;
    op.schoolId = "77";
    op.userId = "u1";
    return op;
}

// The queue's sheet and the failed operations list, with writes of a file's text of 10 MB kept (one
// waiting, two failed), show and discard them without decoding the records on the window's thread:
// opening the sheet decoded each record three times there, and each discard every failed one.
TEST_F(Dialogs, TheQueueSheetAndFailedListShowLargeKeptWritesWithoutHoldingTheWindow) {
    IOfflineWriteQueue::setInstance(nullptr);
    BoxDb::box(OfflineQueueManager::kPendingBox)->putAs(BoxKey(qint64(1)), largeKept(1, "pending"));
    for (int n : {2, 3})
        BoxDb::box(OfflineQueueManager::kFailedBox)
            ->putAs(BoxKey(QStringLiteral("%1_x").arg(n, 20, 10, QLatin1Char('0'))), largeKept(n, "failed"));
    setOnline(false);
    auto &q = Di::putPermanent<OfflineQueueManager>();
    testutil::await(q.initialize()); // reads the records on a worker
    OfflineBanner banner;
    testutil::await(banner.checkStatus());

    // Counted, not timed: a loaded machine takes a time budget's worth of the window's thread
    // without the fault.
    const quint64 codedBefore = QueuedOperation::codedOnThisThread();
    banner.showQueueDetails();
    QWidget *sheet = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (sheet = KitModal::top<QWidget>()) && sheet->objectName() == "queueDetailsSheet"; }));
    QStringList counts;
    for (auto *card : {"statusCardPending", "statusCardFailed"})
        counts << sheet->findChild<QWidget *>(card)->findChild<QLabel *>("statusCount")->text();
    EXPECT_EQ(counts.join(","), "1,2");
    KitModal::close(sheet, QString());
    ASSERT_TRUE(testutil::waitUntil([&] { return !KitModal::top<QWidget>(); }));

    auto dialog = FailedOperationsDialog::show();
    QWidget *box = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (box = KitModal::top<QWidget>()) && box->objectName() == "failedOperationsDialog"; }));
    const QList<QToolButton *> discards = box->findChildren<QToolButton *>("discardOperation");
    ASSERT_EQ(discards.size(), 2);
    discards[0]->click();
    EXPECT_EQ(toaster.shown.last().message, "New Item was discarded");
    box->findChild<QPushButton *>("failedOpsAction1")->click(); // DISCARD ALL
    testutil::await(std::move(dialog));
    EXPECT_EQ(QueuedOperation::codedOnThisThread() - codedBefore, 0u) << "the sheet or the list coded kept records on the window's thread";
    EXPECT_TRUE(q.getFailedOperations().isEmpty());
    const auto pending = q.getPendingOperations();
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(jsonString(pending[0].params["sickNoteImage"]).size(), 10 * 1024 * 1024);
}
// A stored picture opens in the "File" popup with a turning ring until it has come; its "Download"
// says "Unable to download" for an address without a query to carry over.
TEST_F(Dialogs, AStoredPictureShowsARingWhileItComes) {
    QByteArray picture;
    QBuffer buf(&picture);
    buf.open(QIODevice::WriteOnly);
    QImage(QSize(40, 30), QImage::Format_RGB32).save(&buf, "PNG");
    backend.replyRaw("/files/photo.jpeg", 200, picture, "image/png");
    KvStore::instance().setValue("FIREBASE_URL_CACHE", Json{{"notes/photo.jpeg", backend.origin() + "/files/photo.jpeg"}});
    KvStore::instance().setValue("FIREBASE_METADATA_CACHE",
                                 Json{{"notes/photo.jpeg", Json{{"updated", Clock::now().toString(Qt::ISODateWithMs)}}}});
    backend.hold("/files/photo.jpeg");
    auto shown = StoredFileViewer::showFirebaseUploadedFile("notes/photo.jpeg");
    QWidget *loading = find<QWidget>("storedFileLoading");
    ASSERT_TRUE(loading);
    auto *ring = loading->findChild<LoadingIndicator *>();
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->isVisible());
    EXPECT_TRUE(ring->isSpinning());
    auto *view = find<SafeImageView>("safeImageNetwork");
    EXPECT_EQ(view->state(), SafeImageView::State::Loading);
    backend.release("/files/photo.jpeg");
    EXPECT_TRUE(testutil::waitUntil([&] { return view->state() == SafeImageView::State::Shown; }));
    EXPECT_EQ(view->findChild<QWidget *>("storedFileLoading"), nullptr);
    find<KButton>("storedFileDownload")->click();
    EXPECT_EQ(lastToast(), "Error: Unable to download");
    EXPECT_TRUE(launcher->urls.isEmpty());
    KitModal::close(find<QWidget>("storedFilePopup"));
    testutil::await(std::move(shown));
}
} // namespace sharing_dialogs_test
