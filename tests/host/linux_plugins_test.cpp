#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>

#include "devices/linux_audio.h"
#include "devices/linux_video_player.h"
#include "plugins/desktop_opener.h"
#include "plugins/linux_browser.h"
#include "plugins/linux_connectivity.h"
#include "plugins/linux_file_picker.h"
#include "plugins/linux_file_saver.h"
#include "plugins/linux_secure_storage.h"
#include "plugins/linux_share.h"
#include "plugins/linux_updater.h"
#include "plugins/linux_url_launcher.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/settings.h"
#include "plugins/plugin_error.h"
#include "stores/secret_store.h"
#include "stand_in_backend.h"
#include "test_util.h"
#include "theme_watcher.h"

namespace linux_plugins_test {
// Records what would have been handed to the desktop.
struct Opened {
    QList<QUrl> urls;
    DesktopOpener opener() {
        return [this](const QUrl &u) {
            urls << u;
            return true;
        };
    }
};
// A desktop that names an application for every kind of address.
QCoro::Task<std::optional<QString>> anyApplication(QString) { co_return QStringLiteral("app.desktop"); }
} // namespace linux_plugins_test

TEST(LinuxUrlLauncher, OpensOnlyWebMailAndPhoneAddresses) {
    linux_plugins_test::Opened opened;
    LinuxUrlLauncher launcher(opened.opener(), linux_plugins_test::anyApplication);
    const struct {
        const char *url;
        bool accepted;
    } cases[] = {
        {"https://school.example/report?id=4", true},
        {"http://school.example", true},
        {"mailto:office@school.example", true},
        {"mailto:office@school.example?subject=Fees&body=Hello&cc=a@b.example", true},
        {"mailto:office@school.example?attach=/home/u/.ssh/id_rsa", false},
        {"mailto:office@school.example?subject=Hi&%41ttachment=%2Fetc%2Fpasswd", false},
        {"tel:+27123456789", true},
        // A parent's number for a text message ("Send SMS"), with at most the message's text.
        {"sms:+27123456789", true},
        {"sms:+27 82 123 4567?body=Please%20call%20the%20office", true},
        {"sms:+27123456789?body=Hi&attach=/home/u/.ssh/id_rsa", false},
        {"sms:", false},
        {"HTTPS://school.example/upper", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"data:text/html;base64,PHNjcmlwdD4=", false},
        {"ftp://files.example/a", false},
        {"http:///no-host", false},
        {"/relative/path", false},
        {"", false},
    };
    for (const auto &c : cases) {
        const QUrl url(QString::fromLatin1(c.url));
        EXPECT_EQ(testutil::await(launcher.canLaunch(url)), c.accepted) << c.url;
        const auto before = opened.urls.size();
        EXPECT_EQ(testutil::await(launcher.launch(url, LaunchMode::ExternalApplication)), c.accepted) << c.url;
        EXPECT_EQ(opened.urls.size() - before, c.accepted ? 1 : 0) << c.url;
    }
}

// A mail or phone address goes to the desktop only when its settings name an application for it
// (the desktop starts nothing for one without and still says it opened it); web pages always do,
// and a desktop that cannot be asked is left to answer for itself.
TEST(LinuxUrlLauncher, MailAndPhoneAddressesNeedAnApplication) {
    const struct {
        const char *url;
        std::optional<QString> handler;
        bool asked, opened;
    } cases[] = {
        {"mailto:office@school.example", QStringLiteral("thunderbird.desktop"), true, true},
        {"mailto:office@school.example", QString(), true, false},
        {"tel:+27123456789", QString(), true, false},
        {"TEL:+27123456789", QStringLiteral("phone.desktop"), true, true},
        {"tel:+27123456789", std::nullopt, true, true},
        {"sms:+27123456789", QString(), true, false},
        {"sms:+27123456789", QStringLiteral("kdeconnect-sms.desktop"), true, true},
        {"https://school.example", QString(), false, true},
    };
    for (const auto &c : cases) {
        QStringList asked;
        linux_plugins_test::Opened opened;
        LinuxUrlLauncher launcher(opened.opener(), [&](QString mime) -> QCoro::Task<std::optional<QString>> {
            asked << mime;
            co_return c.handler;
        });
        EXPECT_EQ(testutil::await(launcher.launch(QUrl(QString::fromLatin1(c.url)), LaunchMode::PlatformDefault)), c.opened) << c.url;
        EXPECT_EQ(opened.urls.size(), c.opened ? 1 : 0) << c.url;
        EXPECT_EQ(asked.isEmpty(), !c.asked) << c.url;
        if (c.asked && !asked.isEmpty()) {
            EXPECT_EQ(asked.first(), QStringLiteral("x-scheme-handler/") + QUrl(QString::fromLatin1(c.url)).scheme().toLower());
        }
    }
    // A desktop without the tool to ask answers nothing, at once: the clock stands still, so the
    // 1.5 s a running query is given never runs out and only the tool's failure to start answers
    // (a wall-clock bound could not tell the two apart in a slow build on a loaded machine).
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty()) {
        struct ClockBack {
            ~ClockBack() { Clock::reset(); }
        } back;
        Clock::setManual(Clock::now());
        std::optional<std::optional<QString>> handler;
        EXPECT_NO_THROW(handler = testutil::await(xdgDefaultHandler(QStringLiteral("x-scheme-handler/mailto"))))
            << "answered only when the query's time ran out";
        EXPECT_TRUE(handler && !*handler);
    }
    // Without a mail program a share says so, and its other ways are offered.
    linux_plugins_test::Opened opened;
    LinuxShare noMailProgram(opened.opener(), [](QString) -> QCoro::Task<std::optional<QString>> { co_return QString(); });
    EXPECT_THROW(testutil::await(noMailProgram.shareText("x", "")), PluginError);
    EXPECT_TRUE(opened.urls.isEmpty());
}

TEST(LinuxUrlLauncher, ReportsWhenTheDesktopCannotOpen) {
    LinuxUrlLauncher launcher([](const QUrl &) { return false; }, linux_plugins_test::anyApplication);
    EXPECT_FALSE(testutil::await(launcher.launch(QUrl("https://school.example"), LaunchMode::PlatformDefault)));
}

TEST(LinuxBrowser, OpensOnlyWebPages) {
    linux_plugins_test::Opened opened;
    LinuxBrowser browser(opened.opener());
    EXPECT_TRUE(testutil::await(browser.open(QUrl("https://school.example/page"))));
    EXPECT_FALSE(testutil::await(browser.open(QUrl("mailto:a@school.example"))));
    EXPECT_FALSE(testutil::await(browser.open(QUrl("file:///tmp/x.html"))));
    EXPECT_EQ(opened.urls.size(), 1);
}

TEST(LinuxShare, HandsTheTextToTheMailClientIntact) {
    linux_plugins_test::Opened opened;
    LinuxShare share(opened.opener(), linux_plugins_test::anyApplication);
    const QString text = QStringLiteral("Team A & B = 11 players #1\nsee https://x.example/?a=1&b=2");
    EXPECT_EQ(testutil::await(share.shareText(text, QStringLiteral("Team list"))), ShareStatus::Success);
    ASSERT_EQ(opened.urls.size(), 1);
    const QUrl mail = opened.urls.first();
    EXPECT_EQ(mail.scheme(), "mailto");
    const QStringList fields = mail.query(QUrl::FullyEncoded).split('&');
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(QUrl::fromPercentEncoding(fields[0].toLatin1()), "subject=Team list");
    EXPECT_EQ(QUrl::fromPercentEncoding(fields[1].toLatin1()), "body=" + text);

    LinuxShare noMailClient([](const QUrl &) { return false; }, linux_plugins_test::anyApplication);
    EXPECT_THROW(testutil::await(noMailClient.shareText("x", "")), PluginError);
}

TEST(LinuxFileSaver, SuggestedNamesCannotLeaveTheChosenFolder) {
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"statement.pdf", "statement.pdf"}, {"../../etc/passwd", "passwd"}, {"a/b/report.xlsx", "report.xlsx"},
        {"..\\..\\win.ini", "win.ini"},     {"..", "file"},                  {"", "file"},
        {".hidden", "hidden"},              {"dir/", "file"},
        {" .bashrc", "bashrc"},             {"notes/ . .profile ", "profile"},
        {"\t..\t", "file"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LinuxFileSaver::safeBaseName(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
    // Names from records lose control characters and direction marks.
    EXPECT_EQ(LinuxFileSaver::safeBaseName(QStringLiteral("lesson\u202Evm4.sh")), QStringLiteral("lessonvm4.sh"));
    EXPECT_EQ(LinuxFileSaver::safeBaseName(QStringLiteral("Week 3\nnotes\t.pdf")), QStringLiteral("Week 3notes.pdf"));
    EXPECT_EQ(LinuxFileSaver::safeBaseName(QStringLiteral("Zoë \u2066x\u2069.pdf")), QStringLiteral("Zoë x.pdf"));
    // A name longer than a file name may be is cut before its extension, on whole characters, and
    // the file can then be written.
    QTemporaryDir dir;
    for (const QString &stem : {QString(300, QLatin1Char('a')), QString(130, QChar(0x00EB)), QString(90, QChar(0x8A18)),
                                QString::fromUtf8("\U0001F600").repeated(70)}) {
        const QString name = LinuxFileSaver::safeBaseName(stem + QStringLiteral(".pdf"));
        EXPECT_LE(name.toUtf8().size(), 255) << name.size();
        EXPECT_GE(name.toUtf8().size(), 252) << name.size();
        EXPECT_TRUE(name.endsWith(QStringLiteral(".pdf")));
        EXPECT_TRUE(stem.startsWith(name.chopped(4))) << "whole characters";
        EXPECT_NO_THROW(LinuxFileSaver::writeAtomically(dir.filePath(name), "%PDF-1.4"));
    }
    const QString short255 = QString(251, QLatin1Char('b')) + QStringLiteral(".pdf");
    EXPECT_EQ(LinuxFileSaver::safeBaseName(short255), short255) << "a name that fits is kept";
}

TEST(LinuxFileSaver, WritesAtomicallyAndReportsFailure) {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.pdf");
    LinuxFileSaver::writeAtomically(path, "%PDF-1.4");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "%PDF-1.4");
    EXPECT_THROW(LinuxFileSaver::writeAtomically(dir.filePath("missing/sub/out.pdf"), "x"), PluginError);
}

namespace linux_plugins_test {
// Stands in for the person in front of the desktop's dialogs: types `file` into a file dialog (or
// cancels it when `file` is empty) and answers a question with `answer`, counting the questions.
struct DialogHand {
    QString file;
    QMessageBox::StandardButton answer = QMessageBox::No;
    int questions = 0;
    QTimer timer;
    DialogHand(QString f, QMessageBox::StandardButton a) : file(std::move(f)), answer(a) {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (!w->isVisible())
                    continue;
                if (auto *d = qobject_cast<QFileDialog *>(w)) {
                    if (file.isEmpty()) {
                        d->reject();
                        continue;
                    }
                    // Typed into the name field, as a person would (the file list fills in later).
                    if (auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                        name->setText(file);
                    else
                        d->selectFile(file);
                    QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
                } else if (auto *box = qobject_cast<QMessageBox *>(w)) {
                    ++questions;
                    box->button(answer)->click();
                    if (answer == QMessageBox::No)
                        file.clear(); // and then cancels
                }
            }
        });
        timer.start(20);
    }
};

QByteArray contentsOf(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace linux_plugins_test

// A file is saved under the name typed with the extension added; an existing one is replaced only
// after one question, and a "no" goes back to the dialog (cancelled here). Before, no answer of the
// dialog came back at all: waiting on a dialog deleted on close never ended.
TEST(LinuxFileSaver, SavesWhereTheUserSaysAndAsksBeforeReplacingUnderTheAddedExtension) {
    using linux_plugins_test::DialogHand;
    using linux_plugins_test::contentsOf;
    const struct {
        const char *in;
        const char *out;
    } names[] = {{"/d/report", "/d/report.csv"},       {"/d/report.csv", "/d/report.csv"}, {"/d/report.TXT", "/d/report.TXT"},
                 {"/d/report.v2", "/d/report.v2.csv"}, {"/d/Gr 7.1 marks", "/d/Gr 7.1 marks.csv"}, {"/d/report.", "/d/report.csv"},
                 {"", ""}};
    for (const auto &c : names)
        EXPECT_EQ(LinuxFileSaver::withDefaultSuffix(QString::fromLatin1(c.in), {QStringLiteral("csv"), QStringLiteral("txt")}),
                  QString::fromLatin1(c.out))
            << c.in;
    EXPECT_EQ(LinuxFileSaver::withDefaultSuffix(QStringLiteral("/d/report"), {}), QStringLiteral("/d/report"));

    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("report.csv"));
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    const auto save = [](const QByteArray &bytes) {
        LinuxFileSaver saver;
        return testutil::await(saver.saveFile({QStringLiteral("report.csv"), bytes, {QStringLiteral("csv")}, QStringLiteral("Save report")}));
    };
    {
        DialogHand hand(dir.filePath(QStringLiteral("fresh")), QMessageBox::No);
        EXPECT_EQ(save("fresh"), dir.filePath(QStringLiteral("fresh.csv")));
        EXPECT_EQ(hand.questions, 0);
        EXPECT_EQ(contentsOf(dir.filePath(QStringLiteral("fresh.csv"))), "fresh");
    }
    {
        DialogHand hand(QString(), QMessageBox::No); // cancelled
        EXPECT_EQ(save("nothing"), QString());
    }
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        DialogHand hand(dir.filePath(QStringLiteral("report")), answer);
        const QString saved = save("new");
        EXPECT_EQ(hand.questions, 1);
        EXPECT_EQ(saved, answer == QMessageBox::Yes ? existing : QString());
        EXPECT_EQ(contentsOf(existing), answer == QMessageBox::Yes ? "new" : "old");
    }
}

// The bytes are written off the window's thread, which keeps turning meanwhile (a write that
// takes seconds on a USB stick froze the window); a failed write is still the saver's error.
TEST(LinuxFileSaver, WritesOffTheWindowThreadAndReportsAFailedWrite) {
    using linux_plugins_test::DialogHand;
    QTemporaryDir dir;
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        QThread *writtenOn = nullptr;
        QByteArray written;
        std::atomic<int> turnsWhileWriting = 0;
        std::atomic<int> turns = 0;
        QTimer ticking;
        QObject::connect(&ticking, &QTimer::timeout, [&turns] { ++turns; });
        ticking.start(5);
        LinuxFileSaver saver([&](const QString &, const QByteArray &bytes) {
            writtenOn = QThread::currentThread();
            written = bytes;
            const int before = turns.load();
            for (int i = 0; i < 100 && turns.load() == before; ++i)
                QThread::msleep(10);
            turnsWhileWriting = turns.load() - before;
            if (fails)
                throw PluginError(PluginError::kFailed, QStringLiteral("the stick was pulled out"));
        });
        DialogHand hand(dir.filePath(QStringLiteral("marks")), QMessageBox::No);
        FileSaveRequest request{QStringLiteral("marks.csv"), QByteArray("name,mark\nZoe,71\n"), {QStringLiteral("csv")},
                                QStringLiteral("Save marks")};
        if (fails) {
            EXPECT_THROW(testutil::await(saver.saveFile(request)), PluginError);
        } else {
            EXPECT_EQ(testutil::await(saver.saveFile(request)), dir.filePath(QStringLiteral("marks.csv")));
        }
        EXPECT_EQ(written, QByteArray("name,mark\nZoe,71\n"));
        EXPECT_NE(writtenOn, qApp->thread());
        EXPECT_GT(turnsWhileWriting.load(), 0);
    }
}

TEST(LinuxFilePicker, GivesTheFileChosenAndNothingWhenCancelled) {
    using linux_plugins_test::DialogHand;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("note.pdf"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4");
    }
    LinuxFilePicker picker;
    FilePickRequest request;
    request.dialogTitle = QStringLiteral("Attach");
    request.allowedExtensions = {QStringLiteral("pdf")};
    request.withData = true;
    {
        DialogHand hand(path, QMessageBox::No);
        const QList<PickedFile> got = testutil::await(picker.pickFiles(request));
        ASSERT_EQ(got.size(), 1);
        EXPECT_EQ(got.first().bytes, "%PDF-1.4");
    }
    {
        DialogHand hand(QString(), QMessageBox::No);
        EXPECT_TRUE(testutil::await(picker.pickFiles(request)).isEmpty());
    }
}

// A file over the caller's limit is described by its size on disk and not read: a sparse 400 MB file
// comes back at once without bytes; one of exactly the limit is read.
TEST(LinuxFilePicker, AFileOverTheLimitIsNotRead) {
    QTemporaryDir dir;
    const qint64 limit = 10 * 1024 * 1024;
    const auto make = [&](const char *name, qint64 size) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_TRUE(f.resize(size));
        return f.fileName();
    };
    const QString big = make("scan.pdf", 400ll * 1024 * 1024);
    const QString small = make("note.pdf", 1536);
    const QString edge = make("edge.pdf", limit);

    const QList<PickedFile> got = LinuxFilePicker::readPicked({big, small, edge}, true, limit);
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[0].name, "scan.pdf");
    EXPECT_EQ(got[0].size, 400ll * 1024 * 1024);
    EXPECT_TRUE(got[0].bytes.isEmpty());
    EXPECT_EQ(got[1].size, 1536);
    EXPECT_EQ(got[1].bytes, QByteArray(1536, '\0'));
    EXPECT_EQ(got[2].size, limit);
    EXPECT_EQ(got[2].bytes.size(), limit);

    // Without a limit every file is read as before.
    const QList<PickedFile> all = LinuxFilePicker::readPicked({small}, true);
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].bytes.size(), 1536);
}

TEST(LinuxUpdater, FindsTheNewestPublishedVersion) {
    const QByteArray feed = R"(<?xml version="1.0"?>
<rss xmlns:u="http://example.org/update-ns"><channel>
  <item><title>Old</title><enclosure url="https://dl.example/q-1.9.60.tar.gz" u:version="1.9.60+400"/></item>
  <item><title>Newest</title><enclosure url="https://dl.example/q-1.10.0.tar.gz" u:version="1.10.0+450"/></item>
  <item><title>Same</title><u:version>1.9.62+434</u:version><enclosure url="https://dl.example/same"/></item>
  <item><title>Unsafe</title><enclosure url="file:///tmp/evil" u:version="9.0.0"/></item>
  <item><title>Plain</title><enclosure url="http://dl.example/q-9.1.0.tar.gz" u:version="9.1.0"/></item>
</channel></rss>)";
    auto found = LinuxUpdater::newestInFeed(feed, "1.9.62+434");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->version, "1.10.0+450");
    EXPECT_EQ(found->downloadUrl, QUrl("https://dl.example/q-1.10.0.tar.gz"));
    EXPECT_FALSE(LinuxUpdater::newestInFeed(feed, "1.10.0+450").has_value());
    EXPECT_THROW(LinuxUpdater::newestInFeed("<rss><item>", "1.0"), PluginError);

    EXPECT_GT(LinuxUpdater::compareVersions("1.9.62+435", "1.9.62+434"), 0);
    EXPECT_GT(LinuxUpdater::compareVersions("1.10.0", "1.9.62+999"), 0);
    EXPECT_EQ(LinuxUpdater::compareVersions("1.9.62+434", "1.9.62+434"), 0);

    LinuxUpdater updater("1.9.62+434");
    EXPECT_THROW(testutil::await(updater.setFeedURL(QUrl("file:///etc/appcast.xml"))), PluginError);
    // A plain http feed could be swapped on the way for one naming another download.
    EXPECT_THROW(testutil::await(updater.setFeedURL(QUrl("http://app.example/updates/appcast.xml"))), PluginError);
    EXPECT_NO_THROW(testutil::await(updater.setFeedURL(QUrl("http://127.0.0.1:8080/updates/appcast.xml"))));
    // The application's rule for this machine: every loopback address, not only three spellings.
    EXPECT_NO_THROW(testutil::await(updater.setFeedURL(QUrl("http://127.0.0.2:8080/updates/appcast.xml"))));
    EXPECT_THROW(testutil::await(updater.setFeedURL(QUrl("http://localhost.app.example/updates/appcast.xml"))), PluginError);
    EXPECT_NO_THROW(testutil::await(updater.setFeedURL(QUrl("https://app.example/updates/appcast.xml"))));
    EXPECT_NO_THROW(testutil::await(updater.setScheduledCheckInterval(86400)));
}

TEST(LinuxConnectivity, MapsSystemStateToConnectionKinds) {
    using R = QNetworkInformation::Reachability;
    using M = QNetworkInformation::TransportMedium;
    EXPECT_EQ(LinuxConnectivity::kindsFor(R::Disconnected, M::WiFi), QList{ConnectionKind::None});
    EXPECT_EQ(LinuxConnectivity::kindsFor(R::Online, M::WiFi), QList{ConnectionKind::Wifi});
    EXPECT_EQ(LinuxConnectivity::kindsFor(R::Online, M::Ethernet), QList{ConnectionKind::Ethernet});
    EXPECT_EQ(LinuxConnectivity::kindsFor(R::Site, M::Cellular), QList{ConnectionKind::Mobile});
    // Unknown state must not look like "offline".
    EXPECT_EQ(LinuxConnectivity::kindsFor(R::Unknown, M::Unknown), QList{ConnectionKind::Other});
    EXPECT_EQ(connectionKindName(ConnectionKind::None), "none");
}

TEST(ThemeWatcher, ReadsThePortalColorScheme) {
    auto wrap = [](const QVariant &v) { return QVariant::fromValue(QDBusVariant(v)); };
    const struct {
        const char *label;
        QVariant value;
        ColorScheme expected;
    } cases[] = {
        {"dark", QVariant(1u), ColorScheme::Dark},
        {"light", QVariant(2u), ColorScheme::Light},
        {"no preference", QVariant(0u), ColorScheme::NoPreference},
        {"unknown number", QVariant(7u), ColorScheme::NoPreference},
        {"signal form", wrap(QVariant(1u)), ColorScheme::Dark},
        {"Read form", wrap(wrap(QVariant(2u))), ColorScheme::Light},
        {"text", wrap(QVariant(QStringLiteral("1"))), ColorScheme::NoPreference},
        {"nothing", QVariant(), ColorScheme::NoPreference},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ThemeWatcher::parseColorScheme(c.value), c.expected) << c.label;
}

TEST(LinuxSecureStorage, RoundTripsThroughTheSecretStore) {
    QTemporaryDir dir;
    Settings::setOverride("secret_backend", "file");
    SecretStore::resetForTests();
    SecretStore::setFallbackFolder(dir.path());
    LinuxSecureStorage store;
    EXPECT_FALSE(testutil::await(store.read("missing_key")).has_value());
    testutil::await(store.write("box_key", "s3cr3t=="));
    EXPECT_EQ(testutil::await(store.read("box_key")), std::optional<QString>("s3cr3t=="));
    testutil::await(store.remove("box_key"));
    EXPECT_FALSE(testutil::await(store.read("box_key")).has_value());
    SecretStore::setFallbackFolder({});
    SecretStore::resetForTests();
    Settings::setOverride("secret_backend", {});
}

// A host sending without end is cut off: a feed past the size limit is a failed check, one
// within it is read.
TEST(LinuxUpdater, AFeedPastTheSizeLimitIsAFailedCheck) {
    StandInBackend backend;
    ASSERT_TRUE(backend.start());
    const QByteArray item = R"(<item><title>New</title><enclosure url="https://dl.example/q.tar.gz" u:version="1.10.0+450"/></item>)";
    const auto feed = [&](qsizetype padding) {
        return R"(<?xml version="1.0"?><rss xmlns:u="http://example.org/update-ns"><channel>)" + item +
               "<!--" + QByteArray(padding, 'x') + "--></channel></rss>";
    };
    for (const bool oversize : {false, true}) {
        SCOPED_TRACE(oversize);
        backend.replyRaw("/appcast.xml", 200, feed(oversize ? 5 * 1024 * 1024 : 1024), "application/xml");
        LinuxUpdater updater("1.9.62+434");
        testutil::await(updater.setFeedURL(QUrl(backend.origin() + "/appcast.xml")));
        if (oversize)
            EXPECT_THROW(testutil::await(updater.checkForUpdates(true)), PluginError);
        else
            EXPECT_EQ(testutil::await(updater.checkForUpdates(true)).value().version, "1.10.0+450");
    }
}

// The sample backend's feed, read by clients of every age.
TEST(LinuxUpdater, SampleFeedAgainstRunningVersions) {
    QFile file(QStringLiteral(QUORVALE_FIXTURES_DIR "/sample_school/appcast.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray feed = file.readAll();
    const QList<QPair<QString, QString>> cases{
        {"1.9.50+400", "1.9.63+440"}, // older client: the newest item
        {"1.9.62+434", "1.9.63+440"}, // the same as an item: the newer one
        {"1.9.63+440", ""},           // up to date
        {"2.0.0+500", ""},            // newer than the feed
    };
    for (const auto &[running, offered] : cases) {
        const auto found = LinuxUpdater::newestInFeed(feed, running);
        EXPECT_EQ(found ? found->version : QString(), offered) << running.toStdString();
    }
    EXPECT_THROW(LinuxUpdater::newestInFeed(feed.left(feed.size() / 2), "1.0.0"), PluginError);
    EXPECT_THROW(LinuxUpdater::newestInFeed("<rss><channel><item></channel></rss>", "1.0.0"), PluginError);
    // A well-formed page that is not a feed (a Wi-Fi sign-in page answering in the feed's place,
    // an error document) is a failed check, not "up to date".
    for (const char *other : {"<html><body><p>Sign in to the school Wi-Fi</p></body></html>",
                              "<?xml version=\"1.0\"?><Error><Code>AccessDenied</Code></Error>"})
        EXPECT_THROW(LinuxUpdater::newestInFeed(other, "1.0.0"), PluginError) << other;
    EXPECT_FALSE(LinuxUpdater::newestInFeed("<?xml version=\"1.0\"?><rss><channel></channel></rss>", "1.0.0").has_value());
}

TEST(LinuxAudio, PlaysOnlyWebAddressesAndExistingLocalFiles) {
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("note.wav"));
    QFile f(wav);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("RIFF");
    f.close();
    const struct {
        QUrl url;
        bool playable;
    } cases[] = {
        {QUrl(QStringLiteral("https://school.example/uploads/News/voice.m4a")), true},
        {QUrl(QStringLiteral("http://127.0.0.1:8080/voice.wav")), true},
        {QUrl::fromLocalFile(wav), true},
        {QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.wav"))), false},
        {QUrl::fromLocalFile(dir.path()), false},
        {QUrl(QStringLiteral("http:///no-host.wav")), false},
        {QUrl(QStringLiteral("javascript:alert(1)")), false},
        {QUrl(QStringLiteral("ftp://files.example/a.wav")), false},
        {QUrl(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LinuxAudioPlayer::isPlayableSource(c.url), c.playable) << c.url.toString().toStdString();
}

TEST(LinuxAudio, RefusesAnUnplayableSourceBeforeTouchingADevice) {
    LinuxAudioPlayer player;
    try {
        testutil::await(player.play(QUrl(QStringLiteral("file:///no/such/voice.wav")), 1.0));
        FAIL() << "an absent file was accepted";
    } catch (const PluginError &e) {
        EXPECT_EQ(e.code(), QString::fromLatin1(PluginError::kRefused));
    }
    // Pausing, resuming and stopping before anything played are harmless.
    testutil::await(player.pause());
    testutil::await(player.resume());
    testutil::await(player.stop());
}

namespace linux_plugins_test {
// The desktop player as on a machine with a speaker: whether one is present is the only thing
// asked of the audio devices before a sound loads.
class SpeakerPlayer : public LinuxAudioPlayer {
public:
    bool isAvailable() const override { return true; }
};

// Two seconds of silence as a WAV file (16-bit mono, 8 kHz).
QByteArray silentWav() {
    const quint32 samples = 16000;
    const quint32 data = samples * 2;
    QByteArray out;
    auto u32 = [&](quint32 v) { for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xFF)); };
    auto u16 = [&](quint16 v) { out.append(char(v & 0xFF)).append(char(v >> 8)); };
    out += "RIFF";
    u32(36 + data);
    out += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    out += "data";
    u32(data);
    out += QByteArray(int(data), '\0');
    return out;
}
} // namespace linux_plugins_test

// A note stopped (or its panel closed) while it still loads is not played once it has loaded, and
// its owner is told it stopped.
TEST(LinuxAudio, ASoundStoppedWhileItLoadsIsNotPlayed) {
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("note.wav"));
    QFile f(wav);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(linux_plugins_test::silentWav());
    f.close();
    linux_plugins_test::SpeakerPlayer player;
    int told = 0;
    bool failed = true;
    auto playing = player.play(QUrl::fromLocalFile(wav), 1.0, [&](const PlaybackEnd &end) {
        ++told;
        failed = end.failed;
    });
    testutil::await(player.stop());
    try {
        testutil::await(std::move(playing));
    } catch (const PluginError &e) {
        FAIL() << "a stopped sound failed: " << e.what();
    }
    EXPECT_FALSE(player.isPlaying());
    ASSERT_TRUE(testutil::waitUntil([&] { return told > 0; }));
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(failed);
    testutil::waitUntil([] { return false; }, 300); // a second notice would have come by now
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(told, 1);

    // Played and not stopped, the same sound plays.
    auto again = player.play(QUrl::fromLocalFile(wav), 1.0, [](const PlaybackEnd &) {});
    testutil::await(std::move(again));
    EXPECT_TRUE(player.isPlaying());
    testutil::await(player.stop());
    EXPECT_FALSE(player.isPlaying());
}

// What a sound that cannot be played gives as its reason is shown to the user after "Failed to
// play voice note: ": plain words, never the media framework's own text ("Your GStreamer
// installation is missing a plug-in.") or the sound's address, which go to the console.
TEST(LinuxAudio, ASoundThatCannotBePlayedSaysWhyInPlainWords) {
    QTemporaryDir dir;
    Console::Capture console;
    const struct {
        const char *what;
        QByteArray bytes; // empty: no file at all
    } cases[] = {
        {"a file that is no sound", QByteArray("RIFF\x10\0\0\0WAVEjunkjunkjunk")},
        {"a file that is text", QByteArray("<html><body>404 Not Found</body></html>")},
        {"no file", QByteArray()},
    };
    const QStringList plain{QStringLiteral("the sound could not be read"), QStringLiteral("the sound could not be played"),
                            QStringLiteral("the sound did not load in time"), QStringLiteral("the recording could not be found"),
                            QStringLiteral("the recording's address cannot be played")};
    int failures = 0;
    for (const auto &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.what).replace(QLatin1Char(' '), QLatin1Char('_')) + QStringLiteral(".m4a"));
        if (!c.bytes.isEmpty()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        linux_plugins_test::SpeakerPlayer player;
        QString reason;
        bool ended = false;
        try {
            testutil::await(player.play(QUrl::fromLocalFile(path), 1.0, [&](const PlaybackEnd &end) {
                ended = true;
                if (end.failed)
                    reason = end.reason;
            }));
            testutil::waitUntil([&] { return ended; }, 3000);
        } catch (const PluginError &e) {
            reason = QString::fromUtf8(e.what()).mid(e.code().size() + 2); // without "failed: " in front
        }
        testutil::await(player.stop());
        if (reason.isEmpty())
            continue; // played (as silence) or ended without a failure: nothing is said
        ++failures;
        EXPECT_TRUE(plain.contains(reason)) << c.what << ": " << reason.toStdString();
        EXPECT_FALSE(reason.contains(dir.path())) << c.what << ": " << reason.toStdString();
    }
    EXPECT_GT(failures, 0) << "no case failed to play";
    EXPECT_TRUE(console.contains(QStringLiteral("Audio player: not a playable sound: file://") + dir.path()));
}

TEST(LinuxAudio, RecorderWithoutAMicrophoneRecordsNothing) {
    LinuxRecorder recorder;
    if (recorder.isAvailable())
        GTEST_SKIP() << "this machine has a microphone";
    QTemporaryDir dir;
    EXPECT_FALSE(testutil::await(recorder.requestPermission()));
    EXPECT_FALSE(testutil::await(recorder.start(dir.filePath(QStringLiteral("v.m4a")))));
    EXPECT_TRUE(testutil::await(recorder.stop()).isEmpty());
}

// A web address that answers with something no video (a sign-in or error page) is said under
// "Error loading video" in plain words; the media framework's own text goes to the console.
TEST(LinuxVideoPlayer, AVideoThatCannotBePlayedSaysWhyInPlainWords) {
    StandInBackend backend;
    ASSERT_TRUE(backend.start());
    backend.replyRaw("/Videos/lesson.mp4", 200, "<html><body>Please sign in</body></html>", "text/html");
    Console::Capture console;
    LinuxVideoPlayer player;
    std::unique_ptr<IVideoView> view = player.createView(nullptr);
    ASSERT_TRUE(view && view->widget());
    const std::unique_ptr<QWidget> surface(view->widget()); // the view goes first
    QStringList errors;
    view->onError = [&errors](const QString &e) { errors << e; };
    view->setSource(QUrl(backend.origin() + QStringLiteral("/Videos/lesson.mp4")));
    view->play();
    if (!testutil::waitUntil([&] { return !errors.isEmpty(); }, 10000))
        GTEST_SKIP() << "this machine's media framework gave no error for a page that is no video";
    for (const QString &e : std::as_const(errors))
        EXPECT_TRUE(e == QLatin1String("The video could not be read") || e == QLatin1String("The video could not be played")) << e.toStdString();
    EXPECT_TRUE(console.contains(QStringLiteral("Video player: ")));
    view.reset();
}

// The video view took any address and handed it to the media framework, which opens files of this
// computer and streams of other kinds as readily as a web video; only web addresses are played.
TEST(LinuxVideoPlayer, PlaysOnlyWebAddresses) {
    const struct {
        const char *url;
        bool playable;
    } cases[] = {
        {"https://school.example/uploads/77/Videos/lesson.mp4", true},
        {"http://127.0.0.1:8080/Videos/lesson.mp4", true},
        {"file:///home/u/.ssh/id_rsa", false},
        {"rtsp://camera.example/stream", false},
        {"concat:/etc/passwd", false},
        {"https:///no-host.mp4", false},
        {"", false},
    };
    LinuxVideoPlayer player;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        const QUrl url(QString::fromLatin1(c.url));
        EXPECT_EQ(LinuxVideoPlayer::isPlayableSource(url), c.playable);
        std::unique_ptr<IVideoView> view = player.createView(nullptr);
        ASSERT_TRUE(view && view->widget());
        const std::unique_ptr<QWidget> surface(view->widget()); // the view goes first
        QStringList errors;
        view->onError = [&errors](const QString &e) { errors << e; };
        view->setSource(url);
        if (c.playable) {
            EXPECT_TRUE(errors.isEmpty()) << errors.join(", ").toStdString();
        } else {
            EXPECT_EQ(errors, QStringList{"The video address is not a web address"});
        }
        view.reset();
    }
}
