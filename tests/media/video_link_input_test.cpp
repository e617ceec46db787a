// The video-link input: consent, the look-up of the video's information and the refusals.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <memory>
#include <QVBoxLayout>

#include "core/async.h"

#include "core/settings.h"
#include "media_panel_world.h"
#include "services/media/video_info_service.h"
#include "views/media/you_tube_input_widget.h"
#include "widgets/static/loading_indicator.h"

class VideoLinkInputTest : public MediaPanelTest {
protected:
    void SetUp() override {
        MediaPanelTest::SetUp();
        Settings::setOverride("video_oembed_base", backend.origin());
        YouTubeInputWidget::Options o;
        o.onVideoAdded = [this](const MediaAttachment &a) { added << a; };
        o.onVideoRemoved = [this] { ++removed; };
        input = new YouTubeInputWidget(o, &window);
    }
    // Types the link, presses the search button and answers the terms.
    void submit(const QString &link, const char *consent = "termsYes") {
        input->field()->setText(link);
        auto task = input->validateUrl();
        if (consent) {
            ASSERT_TRUE(answer(consent));
        }
        await(std::move(task));
    }
    YouTubeInputWidget *input = nullptr;
    QList<MediaAttachment> added;
    int removed = 0;
};

TEST_F(VideoLinkInputTest, AcceptedVideoCarriesTheRebuiltWatchLinkAndTheLookedUpDetails) {
    signIn();
    backend.reply("/oembed", Json{{"title", "Fractions for beginners"}, {"author_name", "Maths Lessons"},
                                  {"thumbnail_url", backend.origin() + "/thumb.jpg"}});
    submit("  https://youtu.be/dQw4w9WgXcQ?t=42  ");
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0].type, MediaType::youtubeVideo);
    EXPECT_EQ(added[0].url, "https://www.youtube.com/watch?v=dQw4w9WgXcQ");
    EXPECT_EQ(added[0].title, "Fractions for beginners");
    EXPECT_EQ(added[0].thumbnailUrl, backend.origin() + "/thumb.jpg");
    EXPECT_TRUE(input->isAccepted());
    EXPECT_TRUE(toasted("Success: Educational YouTube video added successfully"));
    const auto r = backend.last("/oembed");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->method, "GET");
    EXPECT_EQ(r->field("url"), "https://www.youtube.com/watch?v=dQw4w9WgXcQ");
    EXPECT_EQ(r->field("format"), "json");
    EXPECT_FALSE(QString::fromLatin1(r->body + r->header("Authorization").toLatin1()).contains(kToken));
    for (const auto &h : r->headers)
        EXPECT_FALSE(h.second.contains(kToken)) << "no session token goes to the video service";

    // Remove asks first; Cancel keeps the video.
    auto keep = input->removeVideo();
    ASSERT_TRUE(answer("confirmNo"));
    await(std::move(keep));
    EXPECT_TRUE(input->isAccepted());
    auto drop = input->removeVideo();
    ASSERT_TRUE(answer("confirmYes"));
    await(std::move(drop));
    EXPECT_FALSE(input->isAccepted());
    EXPECT_EQ(removed, 1);
}

TEST_F(VideoLinkInputTest, RefusalsShowTheirTextAndAttachNothing) {
    struct Case {
        const char *name;
        const char *link;
        int status;
        QByteArray body;
        const char *error;
        const char *log; // empty: no look-up line expected
    };
    // An educational video's details that run on past what a look-up reads: refused whole.
    const QByteArray runsOn = R"({"title":"Fractions for beginners","author_name":"Maths Lessons","description":")" +
                              QByteArray(int(VideoInfoService::kMaxReplyBytes), 'x') + R"("})";
    const Case cases[] = {
        {"no id", "https://www.youtube.com/watch?v=short", 200, "{}", "Invalid YouTube URL format", ""},
        {"domain in capitals", "https://www.YOUTUBE.com/watch?v=dQw4w9WgXcQ", 200, "{}", "Invalid YouTube URL format", ""},
        {"private video", "https://www.youtube.com/watch?v=dQw4w9WgXcQ", 404, "{}", "Could not fetch video information",
         "Error fetching YouTube info: Video not found or is private"},
        {"server error", "https://www.youtube.com/embed/dQw4w9WgXcQ", 500, "{}", "Could not fetch video information",
         "Error fetching YouTube info: Failed to fetch video info"},
        {"not an object", "https://www.youtube.com/watch?list=x&v=dQw4w9WgXcQ", 200, "[1]", "Could not fetch video information",
         "Error fetching YouTube info:"},
        {"unsuitable", "https://youtu.be/dQw4w9WgXcQ", 200, R"({"title":"Top 10 scary pranks","author_name":"Fun TV"})",
         "Content must be educational and age-appropriate for school use", ""},
        {"not educational", "https://youtu.be/dQw4w9WgXcQ", 200, R"({"title":"Cat compilation","author_name":"Fun TV"})",
         "Content must be educational and age-appropriate for school use", ""},
        {"reply too large", "https://youtu.be/dQw4w9WgXcQ", 200, runsOn, "Could not fetch video information",
         "Error fetching YouTube info: The reply is larger than"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearRequests();
        capture->clear();
        backend.replyRaw("/oembed", c.status, c.body);
        submit(c.link);
        EXPECT_EQ(input->errorText(), c.error);
        EXPECT_TRUE(showsErrorBox(input, "videoLinkError", c.error));
        EXPECT_FALSE(input->isAccepted());
        EXPECT_FALSE(input->isBusy());
        EXPECT_EQ(input->field()->text(), c.link) << "the link stays for correcting";
        if (QString(c.error) == "Invalid YouTube URL format") {
            EXPECT_EQ(backend.count("/oembed"), 0);
        }
        if (*c.log) {
            EXPECT_TRUE(consoleHas(c.log));
        }
    }
    EXPECT_TRUE(added.isEmpty());
}

TEST_F(VideoLinkInputTest, ConsentAndBlankLinks) {
    submit("https://youtu.be/dQw4w9WgXcQ", "termsNo");
    EXPECT_EQ(input->field()->text(), "") << "refused terms empty the field";
    EXPECT_EQ(backend.count("/oembed"), 0);

    submit("   ", nullptr); // no dialog: the panel is cleared
    EXPECT_FALSE(Navigator::instance().isOverlayOpen());
    EXPECT_EQ(input->errorText(), "");
    EXPECT_TRUE(added.isEmpty());
}

// The link cannot be changed while it is being checked: a link typed meanwhile was shown in the
// field while the video of the link checked before was attached.
TEST_F(VideoLinkInputTest, TheLinkStaysAsCheckedWhileItIsChecked) {
    signIn();
    backend.reply("/oembed", Json{{"title", "Fractions for beginners"}, {"author_name", "Maths Lessons"}});
    backend.hold("/oembed"); // the check stays out while the field is typed into
    const QString checked = QStringLiteral("https://youtu.be/dQw4w9WgXcQ");
    input->field()->setText(checked);
    auto task = input->validateUrl();
    ASSERT_TRUE(answer("termsYes"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("/oembed") == 1; }));
    input->field()->setFocus();
    QTest::keyClick(input->field(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(input->field(), QStringLiteral("https://youtu.be/aaaaaaaaaaa"));
    EXPECT_EQ(input->field()->text().toStdString(), checked.toStdString());
    backend.release("/oembed");
    await(std::move(task));
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0].url, "https://www.youtube.com/watch?v=dQw4w9WgXcQ");
    EXPECT_FALSE(input->field()->isReadOnly());
}

// The search button hides while the link is checked, the link field and the button go once the
// video is accepted, and Remove goes with the video: pressed from the keyboard, the keyboard waits
// on the panel (never on the page's next control, where the next Space would press it) and lands
// on Remove once accepted, back in the link field after a refusal or a removal.
TEST_F(VideoLinkInputTest, TheKeyboardStaysOnThePanelThroughACheckAndARemove) {
    signIn();
    QPointer<YouTubeInputWidget> panel;
    QPointer<QPushButton> save;
    ASSERT_TRUE(openAboveSaveNote(panel, save));
    QWidget *search = panel->findChild<QAbstractButton *>("videoLinkAdd");
    QWidget *remove = panel->findChild<QPushButton *>("videoLinkRemove");
    ASSERT_TRUE(search && remove);
    backend.delay("/oembed", 400);
    struct Case {
        const char *name;
        bool fromField; // Enter in the link field, else Space on the search button
        QByteArray body;
        bool accepted;
    };
    const QByteArray educational = R"({"title":"Fractions for beginners","author_name":"Maths Lessons"})";
    const Case cases[] = {
        {"refused, from the button", false, R"({"title":"Cat compilation","author_name":"Fun TV"})", false},
        {"accepted, from the button", false, educational, true},
        {"accepted, from the field", true, educational, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.replyRaw("/oembed", 200, c.body);
        panel->field()->setText(QStringLiteral("https://youtu.be/dQw4w9WgXcQ"));
        QWidget *pressed = c.fromField ? static_cast<QWidget *>(panel->field()) : search;
        pressed->setFocus(Qt::TabFocusReason);
        QTest::keyClick(pressed, c.fromField ? Qt::Key_Return : Qt::Key_Space);
        ASSERT_TRUE(answer("termsYes"));
        ASSERT_TRUE(testutil::waitUntil([&] { return panel->isBusy(); }));
        QCoreApplication::processEvents();
        EXPECT_NE(window.focusWidget(), save) << "while checking";
        EXPECT_TRUE(window.focusWidget() == panel || window.focusWidget() == panel->field()) << "while checking";
        ASSERT_TRUE(testutil::waitUntil([&] { return !panel->isBusy(); }));
        QCoreApplication::processEvents();
        ASSERT_EQ(panel->isAccepted(), c.accepted);
        EXPECT_EQ(window.focusWidget(), c.accepted ? remove : static_cast<QWidget *>(panel->field()));
        if (!c.accepted)
            continue;
        QTest::keyClick(remove, Qt::Key_Space);
        ASSERT_TRUE(answer("confirmYes"));
        ASSERT_TRUE(testutil::waitUntil([&] { return !panel->isAccepted(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(window.focusWidget(), panel->field()) << "after Remove";
    }
}

// While the link is checked a small spinner stands in the search button's place.
TEST_F(VideoLinkInputTest, ASpinnerStandsInForTheSearchButtonWhileChecking) {
    signIn();
    backend.reply("/oembed", Json{{"title", "Fractions for beginners"}, {"author_name", "Maths Lessons"}});
    backend.hold("/oembed"); // the check stays out while the button's place is looked at
    auto *search = input->findChild<QWidget *>("videoLinkAdd");
    auto *spinner = input->findChild<LoadingIndicator *>("videoLinkBusy");
    ASSERT_TRUE(search && spinner);
    EXPECT_TRUE(spinner->isHidden());
    input->field()->setText(QStringLiteral("https://youtu.be/dQw4w9WgXcQ"));
    auto task = input->validateUrl();
    ASSERT_TRUE(answer("termsYes"));
    ASSERT_TRUE(testutil::waitUntil([&] { return input->isBusy(); }));
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_TRUE(search->isHidden());
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("/oembed") == 1; }));
    backend.release("/oembed");
    await(std::move(task));
    EXPECT_TRUE(spinner->isHidden());
}

// The look-up waits 10 seconds at most: a reply that trickles in, a byte at a time, is cut off
// then (the transfer's own time-out fires only when data stops).
TEST_F(VideoLinkInputTest, ALookUpThatTricklesInEndsAfterTenSeconds) {
    signIn();
    const QByteArray body = R"({"title":"Fractions for beginners: a Grade 7 maths lesson","author_name":"Maths Lessons"})";
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    auto sent = std::make_shared<int>(0);
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        QTcpSocket *s = server.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [s, body, sent] {
            s->readAll();
            if (s->property("answering").toBool())
                return;
            s->setProperty("answering", true);
            s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n");
            auto *drip = new QTimer(s);
            QObject::connect(drip, &QTimer::timeout, s, [s, body, sent, drip] {
                if (*sent >= body.size())
                    return drip->stop();
                s->write(body.mid((*sent)++, 1));
            });
            drip->start(200); // the whole reply would take 17 s
        });
    });
    Settings::setOverride("video_oembed_base", QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
    submit("https://youtu.be/dQw4w9WgXcQ");
    // Cut off part-way: a loaded machine only slows the drip, so this holds however long it took.
    EXPECT_LT(*sent, body.size());
    EXPECT_EQ(input->errorText(), "Could not fetch video information");
    EXPECT_FALSE(input->isAccepted());
    EXPECT_TRUE(added.isEmpty());
    EXPECT_TRUE(consoleHas("Error fetching YouTube info: No complete reply within 10 seconds"));
}
