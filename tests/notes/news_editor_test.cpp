// Lives with the note screens: the news editor is the other user of the shared attachment slots.
// The news editor, the category page and the follow switches through their widgets: create and
// update requests, voice-note naming, the right check, category and subscription refusals.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextCursor>

#include "accessibility_audit.h"
#include "answers_util.h"
#include "controllers/news/news_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "../news/news_fixture.h"
#include "notes_screen_world.h"
#include "plugins/plugins.h"
#include "services/app_navigation.h"
#include "ui/navigator.h"
#include "utils/media/upload_runner.h"
#include "utils/news/news_rich_text.h"
#include "views/home/keyboard_back.h"
#include "views/news/add_news_page.h"
#include "views/news/manage_categories_page.h"
#include "views/news/news_notification_settings.h"
#include "views/media/teacher_video_upload_widget.h"
#include "views/media/voice_recording_widget.h"
#include "views/media/you_tube_input_widget.h"
#include "views/notes/attachment_slots_panel.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/buttons/k_button.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/input/k_small_spinner.h"
#include "widgets/input/k_switch.h"
#include "widgets/input/k_text_field.h"
#include "widgets/style/app_style.h"
#include "widgets/text/k_elided_label.h"

class NewsEditorTest : public NewsFixture {
protected:
    void SetUp() override {
        NewsFixture::SetUp();
        signIn();
        showAppOn(host, 1100, 900);
        backend.reply("getNewsCategory", ok(Json::array({Json{{"id", 3}, {"name", "Sport"}, {"SID", "77"}},
                                                         Json{{"id", 4}, {"name", "Academics"}, {"SID", "77"}}})));
        backend.replyWith(QStringLiteral("universalUpload"), [](const StandInRequest &r) {
            const QString name = r.field(QStringLiteral("fileName"));
            if (name.contains(QStringLiteral("fail")))
                return StandInReply::json(Json{{"success", false}});
            return StandInReply::json(Json{{"success", true}, {"data", Json{{"fileName", "srv-" + name}}}});
        });
    }
    void TearDown() override {
        Navigator::instance().resetForTests();
        NewsFixture::TearDown();
    }
    template <class P>
    P *open(const QString &route) {
        fireAndForget(Navigator::instance().push([] { return new QWidget; }), "base");
        fireAndForget(Navigator::instance().toNamed(route), "open");
        testutil::waitOrEnd([] { return qobject_cast<P *>(Navigator::instance().currentPage()); }, "the page of " + route.toStdString());
        return qobject_cast<P *>(Navigator::instance().currentPage());
    }
    NewsController *news() { return &Di::putPermanent<NewsController>(); }
    // The home screen is not built here (its start-up globals would outlive the test): where the
    // editor sends the user is recorded instead.
    void recordNavigation() {
        AppNavigation::Backend recorder;
        recorder.pushRoute = recorder.replaceStack = recorder.replaceRoute = [this](const QString &route, RouteArgs) {
            routes << QStringLiteral("replace ") + route;
            return AppNavigation::answered();
        };
        recorder.current = [] { return QString(); };
        AppNavigation::install(recorder);
    }
    bool toasted(const QString &text) { return testutil::waitUntil([&] { return toastTexts().contains(text); }, 5000); }
    QStringList uploads() const {
        QStringList out;
        for (const StandInRequest &r : backend.requests(QStringLiteral("universalUpload")))
            out << r.field(QStringLiteral("category")) + QLatin1Char('/') + r.field(QStringLiteral("fileName"));
        return out;
    }
    // A stored article of category 4 ("Academics") handed to the editor for editing.
    static NewsModel storedArticle(const QString &attachments = QStringLiteral("a.jpg,b.pdf,c.m4a")) {
        NewsModel article;
        article.id = "42";
        article.title = "Old";
        article.category = "4";
        article.status = NewsStatus::Done;
        article.message = "[{\"insert\":\"Hello\\\\n\"}]";
        article.image = attachments;
        article.date = QDateTime(QDate(2027, 1, 31), QTime(0, 0));
        article.publishingDate = QDateTime(QDate(2026, 12, 1), QTime(0, 0));
        return article;
    }
    // The line edit of the kit's text field of that name.
    static QLineEdit *fieldLine(QWidget *in, const char *name) {
        auto *field = in ? in->findChild<KTextField *>(QString::fromLatin1(name)) : nullptr;
        return field ? qobject_cast<QLineEdit *>(field->editor()) : nullptr;
    }
    QWidget host;
};

TEST_F(NewsEditorTest, CreatesAnArticleWithItsAttachments) {
    start();
    news()->currentCategoryId = QStringLiteral("4"); // the feed shows the article's category
    backend.reply("addNewsV5", ok(Json::object()));
    AddNewsPageImproved *page = open<AddNewsPageImproved>("/AddNewsPage");
    ASSERT_TRUE(page && page->isAllowed());
    ASSERT_TRUE(testutil::waitUntil([page] { return page->selectedCategory().has_value(); }));
    page->selectCategory("Academics");
    titleLine(page)->setText(QStringLiteral(" Term letter"));
    EXPECT_EQ(page->validateForm(), "Please add some content to the news article");
    page->findChild<QPlainTextEdit *>("contentField")->setPlainText(QStringLiteral("Dear parents\nSee the letter."));
    AttachmentSlots &media = page->runner()->media;
    media.setImage(1, "a.png", QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="));
    media.setPdf(0, "c.pdf", QString(), "%PDF-1.4\n");
    MediaAttachment voice = MediaAttachment::createVoiceNoteAttachment("Recording.m4a", 3, 5);
    voice.localData = "AUDIO";
    media.setVoiceNote(voice);
    media.setYouTube(MediaAttachment::createYouTubeAttachment("t", "https://www.youtube.com/watch?v=abcdefghijk"));
    recordNavigation();
    await(page->saveNews());
    // The editor leaves for "/home" (the session's gate may send an unconfirmed user elsewhere).
    EXPECT_EQ(routes.size(), 1);
    const QStringList sent = uploads();
    ASSERT_EQ(sent.size(), 4);
    EXPECT_EQ(sent.mid(0, 3), (QStringList{"News/a.png", "News/a_thumbnail.png", "News/c.pdf"}));
    EXPECT_TRUE(sent[3].startsWith("VoiceNotes/77_Recording_")) << sent[3].toStdString();
    const StandInRequest r = *backend.last("addNewsV5");
    EXPECT_EQ(r.field("category"), "4");
    EXPECT_EQ(r.field("title"), " Term letter");
    EXPECT_EQ(r.field("status"), "Editor");
    EXPECT_EQ(r.field("media"), "srv-a.png,srv-c.pdf,srv-" + sent[3].mid(11) + ",https://www.youtube.com/watch?v=abcdefghijk");
    EXPECT_TRUE(toasted("Success: News created successfully!"));
    // Half a second later the feed reloads the article's category.
    EXPECT_TRUE(testutil::waitUntil([this] { return backend.count("getNewsV5") > 0 && backend.last("getNewsV5")->field("category") == "4"; }));
    EXPECT_TRUE(testutil::waitForAnswers());
}

// A picture whose upload failed is sent again by the next Publish; only a file refused when picked
// has to be removed or replaced (the save refused every later Publish with "marked in red").
// A parent who also teaches at the school ("3,2") adds videos as the teacher they are.
TEST_F(NewsEditorTest, ATeacherAmongSeveralRolesMayAddVideos) {
    for (const char *role : {"2", "3,2", "2,1"}) {
        SCOPED_TRACE(role);
        start(QString::fromLatin1(role));
        AddNewsPageImproved *page = open<AddNewsPageImproved>("/AddNewsPage");
        ASSERT_TRUE(page && page->isAllowed());
        EXPECT_TRUE(page->findChild<YouTubeInputWidget *>());
        EXPECT_TRUE(page->findChild<TeacherVideoUploadWidget *>());
        Navigator::instance().resetForTests();
    }
}

TEST_F(NewsEditorTest, APublishAfterAFailedUploadSendsThePictureAgain) {
    start();
    news()->currentCategoryId = QStringLiteral("4");
    backend.reply("addNewsV5", ok(Json::object()));
    auto failing = std::make_shared<bool>(true);
    backend.replyWith(QStringLiteral("universalUpload"), [failing](const StandInRequest &r) {
        if (*failing)
            return StandInReply::json(Json{{"success", false}});
        return StandInReply::json(Json{{"success", true}, {"data", Json{{"fileName", "srv-" + r.field(QStringLiteral("fileName"))}}}});
    });
    AddNewsPageImproved *page = open<AddNewsPageImproved>("/AddNewsPage");
    ASSERT_TRUE(page && page->isAllowed());
    ASSERT_TRUE(testutil::waitUntil([page] { return page->selectedCategory().has_value(); }));
    titleLine(page)->setText(QStringLiteral("Term letter"));
    page->findChild<QPlainTextEdit *>("contentField")->setPlainText(QStringLiteral("See the picture."));
    page->runner()->media.setImage(0, "a.png", QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="));
    recordNavigation();
    await(page->saveNews());
    EXPECT_EQ(backend.count("addNewsV5"), 0);
    *failing = false;
    toaster.shown.clear();
    await(page->saveNews());
    EXPECT_FALSE(toastTexts().contains("Error: Remove or replace the attachments marked in red"));
    ASSERT_EQ(backend.count("addNewsV5"), 1);
    EXPECT_EQ(backend.last("addNewsV5")->field("media"), "srv-a.png");
    EXPECT_TRUE(testutil::waitForAnswers());
}

// The save's delayed reload puts the article's category in the feed only when the feed shows that
// category: in All Followed, another category or the archive, it would show that category's
// articles under the feed's own heading.
TEST_F(NewsEditorTest, TheReloadAfterASaveFillsOnlyAFeedShowingTheArticlesCategory) {
    start();
    NewsController *c = news();
    c->newsCategories.set({NewsCategory{3, "Sport"}, NewsCategory{4, "Academics"}});
    backend.reply("addNewsV5", ok(Json::object()));
    backend.reply("getNewsV5", ok(Json::array()));
    const struct {
        const char *what;
        std::optional<QString> shown; // the category the feed shows, none for All Followed or the archive
        bool reloaded;
    } cases[] = {
        {"all followed", std::nullopt, false},
        {"another category", QStringLiteral("3"), false},
        {"the article's category", QStringLiteral("4"), true},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        backend.clearRequests();
        NewsModel sport;
        sport.id = "1";
        sport.title = "Sport day";
        sport.category = "3";
        c->gNewsChannels.set({sport});
        c->currentCategoryId = k.shown;
        c->gNewsSelected.set(NewsModel{});
        AddNewsPageImproved *page = open<AddNewsPageImproved>("/AddNewsPage");
        ASSERT_TRUE(page && page->isAllowed());
        page->selectCategory("Academics");
        titleLine(page)->setText(QStringLiteral("Term letter"));
        page->findChild<QPlainTextEdit *>("contentField")->setPlainText(QStringLiteral("Dear parents"));
        recordNavigation();
        await(page->saveNews());
        ASSERT_EQ(backend.count("addNewsV5"), 1);
        // The reload follows the editor's half-second pause: waited for where it comes, and given
        // the pause and more where it must not.
        if (k.reloaded) {
            ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("getNewsV5") > 0; }));
        } else {
            testutil::waitUntil([this] { return backend.count("getNewsV5") > 0; }, 900);
        }
        EXPECT_EQ(backend.count("getNewsV5"), k.reloaded ? 1 : 0);
        if (k.reloaded)
            EXPECT_EQ(backend.last("getNewsV5")->field("category"), "4");
        else
            EXPECT_EQ(c->gNewsChannels.get().size(), 1); // the feed keeps what it shows
        EXPECT_TRUE(testutil::waitForAnswers());
        Navigator::instance().resetForTests();
    }
}

// The half-second pause before that reload is the program's clock's: on a clock that stands still
// the feed is not reloaded however long the machine takes, and is the moment the clock gets there.
TEST_F(NewsEditorTest, TheReloadAfterASaveWaitsOnTheProgramsClock) {
    start();
    Clock::setManual(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
    NewsController *c = news();
    c->newsCategories.set({NewsCategory{4, "Academics"}});
    c->currentCategoryId = QStringLiteral("4");
    backend.reply("addNewsV5", ok(Json::object()));
    backend.reply("getNewsV5", ok(Json::array()));
    AddNewsPageImproved *page = open<AddNewsPageImproved>("/AddNewsPage");
    ASSERT_TRUE(page && page->isAllowed());
    page->selectCategory("Academics");
    titleLine(page)->setText(QStringLiteral("Term letter"));
    page->findChild<QPlainTextEdit *>("contentField")->setPlainText(QStringLiteral("Dear parents"));
    recordNavigation();
    await(page->saveNews());
    ASSERT_EQ(backend.count("addNewsV5"), 1);
    testutil::waitUntil([this] { return backend.count("getNewsV5") > 0; }, 700); // past the pause in real time
    Clock::advance(499);
    testutil::waitForAnswers();
    EXPECT_EQ(backend.count("getNewsV5"), 0);
    Clock::advance(1);
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("getNewsV5") > 0; }));
    EXPECT_EQ(backend.last("getNewsV5")->field("category"), "4");
    EXPECT_TRUE(testutil::waitForAnswers());
}

// Categories that could not be read are not offered: the stand-in "Whole School" would file a new
// article under a category the school may not have. The editor says so, with Retry.
// A save that went out and got no reply (a proxy's 504, or silence past the time limit) may be
// stored: it is not called failed, which would invite a second, duplicate article. The editor
// stays with everything typed.
TEST_F(NewsEditorTest, ASaveWithoutAReplyIsNotReportedAsFailed) {
    start();
    NewsController *c = news();
    c->newsCategories.set({NewsCategory{3, "Sport"}, NewsCategory{4, "Academics"}});
    HttpService::instance().options().receiveTimeoutMs = 300;
    StandInReply gatewayTimeout;
    gatewayTimeout.status = 504;
    gatewayTimeout.body = "<html>Gateway Timeout</html>";
    gatewayTimeout.contentType = "text/html";
    StandInReply silent = StandInReply::json(ok(Json::object()));
    silent.delayMs = 2000;
    const struct {
        const char *name;
        bool edit;
        StandInReply reply;
        const char *text;
    } cases[] = {
        {"new article, 504", false, gatewayTimeout,
         "Error: No reply came in time: the article may have been published. Please check the news feed before publishing it again."},
        {"edited article, no reply", true, silent,
         "Error: No reply came in time: the changes may have been saved. Please check the news feed before saving them again."},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.name);
        toaster.shown.clear();
        backend.clearRequests();
        NewsModel article;
        if (t.edit) {
            article.id = "42";
            article.category = "4";
            article.status = NewsStatus::Done;
            article.date = QDateTime(QDate(2027, 1, 31), QTime(0, 0));
            article.publishingDate = QDateTime(QDate(2026, 12, 1), QTime(0, 0));
        }
        c->gNewsSelected.set(article);
        const char *action = t.edit ? "updateNewsV5" : "addNewsV5";
        backend.replySequence(action, {t.reply});
        AddNewsPageImproved *page = open<AddNewsPageImproved>("/AddNewsPage");
        ASSERT_TRUE(page && page->isAllowed());
        ASSERT_TRUE(testutil::waitUntil([page] { return page->selectedCategory().has_value(); }));
        titleLine(page)->setText(QStringLiteral("Term letter"));
        page->findChild<QPlainTextEdit *>("contentField")->setPlainText(QStringLiteral("Dear parents"));
        recordNavigation();
        await(page->saveNews());
        EXPECT_EQ(backend.count(action), 1);
        EXPECT_TRUE(toasted(t.text)) << toastTexts().join("|").toStdString();
        EXPECT_FALSE(toastTexts().join("|").contains("Failed to save news")) << toastTexts().join("|").toStdString();
        EXPECT_EQ(routes, QStringList{}); // the editor stays
        EXPECT_EQ(Navigator::instance().currentPage(), page);
        EXPECT_EQ(titleLine(page)->text(), "Term letter");
        Navigator::instance().resetForTests();
    }
}

// Opened before the school's categories are in, the category section shows a small spinner over
// "Loading categories..."; both go when the categories arrive.
TEST_F(NewsEditorTest, TheCategorySectionSpinsWhileTheCategoriesAreRead) {
    start();
    backend.replyWith(QStringLiteral("getNewsCategory"), [](const StandInRequest &) {
        StandInReply r = StandInReply::json(ok(Json::array({Json{{"id", 3}, {"name", "Sport"}, {"SID", "77"}}})));
        r.delayMs = 300;
        return r;
    });
    news()->newsCategories.set({});
    AddNewsPageImproved *page = open<AddNewsPageImproved>("/AddNewsPage");
    ASSERT_TRUE(page && page->isAllowed());
    QWidget *loading = page->findChild<QWidget *>("categoryLoading");
    ASSERT_TRUE(loading);
    EXPECT_TRUE(loading->isVisibleTo(page));
    auto *spinner = loading->findChild<KSmallSpinner *>();
    QLabel *words = nullptr;
    for (QLabel *l : loading->findChildren<QLabel *>())
        if (l->text() == QStringLiteral("Loading categories..."))
            words = l;
    ASSERT_TRUE(spinner && words);
    EXPECT_TRUE(spinner->isVisibleTo(page));
    EXPECT_LT(spinner->geometry().top(), words->geometry().top()); // over the words
    // Nothing to choose or manage yet: the empty box and the link come with the categories.
    auto *box = page->findChild<KDropDown *>("categoryDropDown");
    auto *manage = page->findChild<QWidget *>("manageCategoriesLink");
    ASSERT_TRUE(box && manage);
    EXPECT_FALSE(box->isVisibleTo(page));
    EXPECT_FALSE(manage->isVisibleTo(page));
    ASSERT_TRUE(testutil::waitUntil([page] { return page->selectedCategory().has_value(); }));
    EXPECT_FALSE(loading->isVisibleTo(page));
    EXPECT_TRUE(box->isVisibleTo(page));
    EXPECT_TRUE(manage->isVisibleTo(page));
    EXPECT_EQ(box->shownValue(), QStringLiteral("Sport"));
}

TEST_F(NewsEditorTest, ANewArticleIsNotFiledUnderCategoriesThatCouldNotBeRead) {
    start();
    NewsController *c = news();
    backend.reply("getNewsCategory", refused("No access"));
    await(c->fetchNewsCategory(NewsController::caller().schoolId));
    backend.reply("addNewsV5", ok(Json::object()));
    AddNewsPageImproved *page = open<AddNewsPageImproved>("/AddNewsPage");
    ASSERT_TRUE(page && page->isAllowed());
    QWidget *failed = page->findChild<QWidget *>("categoriesLoadFailed");
    ASSERT_TRUE(failed);
    ASSERT_TRUE(testutil::waitUntil([&] { return failed->isVisibleTo(page) && !c->isCategoriesLoading.get(); }));
    EXPECT_FALSE(page->selectedCategory().has_value());
    EXPECT_FALSE(page->findChild<KDropDown *>("categoryDropDown")->items().contains("Whole School"));
    titleLine(page)->setText(QStringLiteral("Term letter"));
    page->findChild<QPlainTextEdit *>("contentField")->setPlainText(QStringLiteral("Dear parents"));
    EXPECT_EQ(page->validateForm(), "Please select a category");
    await(page->saveNews());
    EXPECT_EQ(backend.count("addNewsV5"), 0);

    backend.reply("getNewsCategory", ok(Json::array({Json{{"id", 3}, {"name", "Sport"}, {"SID", "77"}}})));
    auto *retry = failed->findChild<QAbstractButton *>("categoriesRetry");
    ASSERT_TRUE(retry);
    retry->click();
    ASSERT_TRUE(testutil::waitUntil([page] { return page->selectedCategory().has_value(); }));
    EXPECT_EQ(page->selectedCategory()->id, 3);
    EXPECT_FALSE(failed->isVisibleTo(page));
}

// An article refused before it is sent took the keyboard to the field, but a screen reader there
// heard only the field's name: it hears the reason too, until the field is changed; what was typed
// stays.
TEST_F(NewsEditorTest, ARefusedArticleFieldSaysWhyWhereTheKeyboardGoes) {
    start();
    news();
    AddNewsPageImproved *page = open<AddNewsPageImproved>("/AddNewsPage");
    ASSERT_TRUE(page && page->isAllowed());
    ASSERT_TRUE(testutil::waitUntil([&] { return page->validateForm() != "Please select a category"; }));
    auto *content = page->findChild<QPlainTextEdit *>("contentField");
    ASSERT_TRUE(content);
    const struct {
        const char *title, *content;
        QWidget *refused;
        QString reason;
    } cases[] = {
        {"  ", "Dear parents", titleLine(page), "Please add a title"},
        {"\u200B\u2060 ", "Dear parents", titleLine(page), "Please add a title"}, // invisible marks alone
        {"Term letter", "", content, "Please add some content to the news article"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        titleLine(page)->setText(QString::fromUtf8(c.title));
        content->setPlainText(QString::fromUtf8(c.content));
        await(page->saveNews());
        EXPECT_EQ(page->window()->focusWidget(), c.refused);
        EXPECT_EQ(c.refused->accessibleDescription(), c.reason);
        EXPECT_EQ(titleLine(page)->text(), QString::fromUtf8(c.title));
        EXPECT_TRUE(toastTexts().contains(QStringLiteral("Error: ") + c.reason)) << toastTexts().join(" | ").toStdString();
    }
    QTest::keyClicks(content, "Dear");
    EXPECT_EQ(content->accessibleDescription(), QString());
    EXPECT_EQ(backend.count("addNewsV5"), 0);
}

// The user left the editor while its save was out and went on elsewhere: the save's end sends
// nobody to the home screen (it replaced whatever page was on top).
TEST_F(NewsEditorTest, ASaveThatEndsAfterTheEditorWasLeftMovesNobody) {
    start();
    news();
    backend.reply("addNewsV5", ok(Json::object()));
    backend.hold("addNewsV5"); // answered only once the editor is left for another page
    AddNewsPageImproved *page = open<AddNewsPageImproved>("/AddNewsPage");
    ASSERT_TRUE(page && page->isAllowed());
    ASSERT_TRUE(testutil::waitUntil([page] { return page->selectedCategory().has_value(); }));
    page->selectCategory("Academics");
    titleLine(page)->setText(QStringLiteral("Term letter"));
    page->findChild<QPlainTextEdit *>("contentField")->setPlainText(QStringLiteral("Dear parents"));
    recordNavigation();
    auto saving = page->saveNews();
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("addNewsV5") == 1; }));
    Navigator::instance().back();
    fireAndForget(Navigator::instance().push([] { return new QLabel("Chat"); }), "elsewhere");
    backend.release("addNewsV5");
    await(std::move(saving));
    EXPECT_TRUE(routes.isEmpty()) << routes.join(',').toStdString();
    EXPECT_TRUE(toasted("Success: News created successfully!"));
    testutil::waitUntil([] { return false; }, 520); // past the editor's half-second pause before the feed's reload
    EXPECT_TRUE(testutil::waitForAnswers());
}

// The editor left while its save is out, then a sign-out or another school chosen before the
// school answers: how the save ended (or that its files never went up) is not told to the next
// user, nor under the other school.
TEST_F(NewsEditorTest, ASaveAnsweredAfterASignOutOrASchoolSwitchIsSaidToNobody) {
    start();
    news();
    const struct {
        const char *name;
        bool duringUpload; // left while the picture goes up, else while the article is out
        Json reply;
        QString token, sid;
    } cases[] = {
        {"published, signed out", false, ok(Json::object()), QString(), QStringLiteral("77")},
        {"refused, signed out", false, refused("Closed"), QString(), QStringLiteral("77")},
        {"published, another school", false, ok(Json::object()), QString::fromLatin1(kToken), QStringLiteral("78")},
        {"left during the upload, signed out", true, ok(Json::object()), QString(), QStringLiteral("77")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        signIn();
        backend.reply("addNewsV5", c.reply);
        AddNewsPageImproved *page = open<AddNewsPageImproved>("/AddNewsPage");
        ASSERT_TRUE(page && page->isAllowed());
        ASSERT_TRUE(testutil::waitUntil([page] { return page->selectedCategory().has_value(); }));
        titleLine(page)->setText(QStringLiteral("Term letter"));
        page->findChild<QPlainTextEdit *>("contentField")->setPlainText(QStringLiteral("Dear parents"));
        if (c.duringUpload)
            page->runner()->media.setPdf(0, "c.pdf", QString(), "%PDF-1.4\n");
        recordNavigation();
        const char *waitedFor = c.duringUpload ? "universalUpload" : "addNewsV5";
        const int sent = backend.count(waitedFor);
        backend.hold(QString::fromLatin1(waitedFor)); // answered only once the editor and the school or session are left
        auto saving = page->saveNews();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(waitedFor) == sent + 1; }));
        toaster.shown.clear();
        Navigator::instance().back();
        signIn(c.token, c.sid);
        backend.release(QString::fromLatin1(waitedFor));
        await(std::move(saving));
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join("|").toStdString();
        Navigator::instance().resetForTests();
    }
}

// A dialog opened over the editor while its save is out (a date, a link): the save's end closes
// neither that dialog nor the editor under it, and replaces nothing. With nothing over it the
// editor goes back to the home screen below it, or has one replace it.
TEST_F(NewsEditorTest, ASaveThatEndsUnderADialogLeavesTheDialogAndTheEditor) {
    start();
    news();
    backend.reply("addNewsV5", ok(Json::object()));
    recordNavigation();
    struct Case {
        const char *name;
        const char *below; // the page the editor was opened from
        bool dialogOver;
        bool editorStays;
        int replaced; // the editor replaced by the home screen (or the page the session's gate sends to)
    } cases[] = {
        {"home below, a dialog over it", "home", true, true, 0},
        {"another page below, a dialog over it", "chat", true, true, 0},
        {"home below, nothing over it", "home", false, false, 0},
        {"another page below, nothing over it", "chat", false, true, 1},
    };
    Navigator &nav = Navigator::instance();
    for (const Case &k : cases) {
        routes.clear();
        toaster.shown.clear();
        const QString below = QString::fromLatin1(k.below);
        fireAndForget(nav.push([below] {
            auto *w = new QLabel(below);
            w->setObjectName(below);
            return static_cast<QWidget *>(w);
        }),
                      "below");
        fireAndForget(nav.toNamed("/AddNewsPage"), "open");
        ASSERT_TRUE(testutil::waitUntil([&nav] { return qobject_cast<AddNewsPageImproved *>(nav.currentPage()); })) << k.name;
        QPointer<AddNewsPageImproved> page = qobject_cast<AddNewsPageImproved *>(nav.currentPage());
        ASSERT_EQ(nav.previousRoute(), QLatin1Char('/') + below) << k.name;
        ASSERT_TRUE(testutil::waitUntil([page] { return page->selectedCategory().has_value(); })) << k.name;
        titleLine(page)->setText(QStringLiteral("Term letter"));
        page->findChild<QPlainTextEdit *>("contentField")->setPlainText(QStringLiteral("Dear parents"));
        const int sent = backend.count("addNewsV5");
        backend.hold("addNewsV5"); // answered only once the dialog, where there is one, is over the editor
        auto saving = page->saveNews();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addNewsV5") == sent + 1; })) << k.name;
        QPointer<QWidget> over;
        if (k.dialogOver) {
            over = new QLabel(QStringLiteral("Pick a date"));
            fireAndForget(nav.showDialog(over), "over");
            ASSERT_TRUE(testutil::waitUntil([&] { return nav.topWidget() == over.data(); })) << k.name;
        }
        backend.release("addNewsV5");
        await(std::move(saving));
        EXPECT_TRUE(toasted("Success: News created successfully!")) << k.name;
        EXPECT_TRUE(testutil::waitForAnswers()); // closed entries are deleted
        EXPECT_EQ(bool(page), k.editorStays) << k.name;
        if (k.dialogOver) {
            EXPECT_TRUE(over) << k.name;
            EXPECT_EQ(nav.topWidget(), over.data()) << k.name;
            EXPECT_EQ(nav.currentPage(), page.data()) << k.name;
        }
        EXPECT_EQ(routes.size(), k.replaced) << k.name << ": " << routes.join(',').toStdString();
        testutil::waitUntil([] { return false; }, 520); // past the editor's half-second pause before the feed's reload
        EXPECT_TRUE(testutil::waitForAnswers());
        while (nav.depth() > 1)
            nav.back();
    }
}

// Left while its files go up: the app-wide busy flag is off again once the upload answers.
// Another school chosen right after a save: the save's delayed reload does not fill the new
// school's feed with the previous school's category.
TEST_F(NewsEditorTest, TheReloadAfterASaveSkipsASchoolChosenMeanwhile) {
    start();
    news();
    backend.reply("addNewsV5", ok(Json::object()));
    AddNewsPageImproved *page = open<AddNewsPageImproved>("/AddNewsPage");
    ASSERT_TRUE(page && page->isAllowed());
    ASSERT_TRUE(testutil::waitUntil([page] { return page->selectedCategory().has_value(); }));
    page->selectCategory("Academics");
    titleLine(page)->setText(QStringLiteral("Term letter"));
    page->findChild<QPlainTextEdit *>("contentField")->setPlainText(QStringLiteral("Dear parents"));
    recordNavigation();
    await(page->saveNews());
    const int reads = backend.count("getNewsV5");
    ChannelsModel other = Di::find<ChannelController>().selectedChannel.get();
    other.ChannelID = QStringLiteral("78");
    Di::find<ChannelController>().selectedChannel.set(other);
    testutil::waitUntil([] { return false; }, 520); // past the editor's half-second pause before the feed's reload
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(backend.count("getNewsV5"), reads);
}

TEST_F(NewsEditorTest, LeavingDuringTheUploadsLeavesTheAppNotBusy) {
    start();
    news();
    AddNewsPageImproved *page = open<AddNewsPageImproved>("/AddNewsPage");
    ASSERT_TRUE(page && page->isAllowed());
    ASSERT_TRUE(testutil::waitUntil([page] { return page->selectedCategory().has_value(); }));
    page->selectCategory("Academics");
    titleLine(page)->setText(QStringLiteral("Term letter"));
    page->findChild<QPlainTextEdit *>("contentField")->setPlainText(QStringLiteral("Dear parents"));
    page->runner()->media.setPdf(0, "c.pdf", QString(), "%PDF-1.4\n");
    backend.hold("universalUpload"); // answered only once the editor is left
    QPointer<AddNewsPageImproved> alive(page);
    auto saving = page->saveNews();
    auto &misc = Di::find<MiscellaneousController>();
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("universalUpload") == 1; }));
    EXPECT_TRUE(misc.isLoading.get());
    Navigator::instance().back();
    backend.release("universalUpload");
    await(std::move(saving));
    EXPECT_FALSE(alive);
    EXPECT_FALSE(misc.isLoading.get());
    EXPECT_EQ(backend.count("addNewsV5"), 0);
}

// Publish while a voice note is still being recorded sent the article without it, and the editor
// then closed and discarded the recording: nothing is sent until it is stopped.
TEST_F(NewsEditorTest, PublishWaitsUntilTheRecordingIsStopped) {
    Plugins::registerPlugin<IRecorder>(std::make_shared<NotesRecorder>());
    start();
    news();
    backend.reply("addNewsV5", ok(Json::object()));
    AddNewsPageImproved *page = open<AddNewsPageImproved>("/AddNewsPage");
    ASSERT_TRUE(page && page->isAllowed());
    ASSERT_TRUE(testutil::waitUntil([page] { return page->selectedCategory().has_value(); }));
    titleLine(page)->setText(QStringLiteral("Term letter"));
    page->findChild<QPlainTextEdit *>("contentField")->setPlainText(QStringLiteral("Dear parents"));
    VoiceRecordingWidget *voice = page->attachments()->recorder();
    await(voice->toggleRecording());
    ASSERT_TRUE(voice->isRecording());
    recordNavigation();
    await(page->saveNews());
    EXPECT_TRUE(toasted("Voice Note: Stop the recording first"));
    EXPECT_EQ(uploads(), QStringList{});
    EXPECT_EQ(backend.count("addNewsV5"), 0);
    EXPECT_TRUE(voice->isRecording());
    EXPECT_EQ(Navigator::instance().currentPage(), page);

    await(voice->toggleRecording());
    await(page->saveNews());
    ASSERT_EQ(backend.count("addNewsV5"), 1);
    ASSERT_EQ(uploads().size(), 1);
    EXPECT_TRUE(uploads()[0].startsWith("VoiceNotes/77_")) << uploads()[0].toStdString();
    EXPECT_TRUE(toasted("Success: News created successfully!"));
    testutil::waitUntil([] { return false; }, 520); // past the editor's half-second pause before the feed's reload
    EXPECT_TRUE(testutil::waitForAnswers());
}

// Back with anything typed, picked or removed asks first (it was all lost without a word); an
// editor left as it opened, a new one or an article with its stored media, leaves at once.
TEST_F(NewsEditorTest, BackAsksBeforeChangesGo) {
    start();
    NewsController *c = news();
    c->newsCategories.set({NewsCategory{3, "Sport"}, NewsCategory{4, "Academics"}});
    const NewsModel article = storedArticle();
    struct Case {
        const char *what;
        bool edit;
        std::function<void(AddNewsPageImproved *)> apply;
        bool asks;
    };
    const QList<Case> cases{
        {"new, nothing", false, [](AddNewsPageImproved *) {}, false},
        {"new, title", false, [](AddNewsPageImproved *p) { titleLine(p)->setText("Term letter"); }, true},
        {"new, content", false, [](AddNewsPageImproved *p) { p->findChild<QPlainTextEdit *>("contentField")->setPlainText("Dear"); }, true},
        {"new, a PDF", false, [](AddNewsPageImproved *p) { p->runner()->media.setPdf(0, "c.pdf", QString(), "%PDF-1.4\n"); }, true},
        {"edit, nothing", true, [](AddNewsPageImproved *) {}, false},
        {"edit, title", true, [](AddNewsPageImproved *p) { titleLine(p)->setText("New"); }, true},
        {"edit, picture removed", true, [](AddNewsPageImproved *p) { p->runner()->media.images[0] = {}; }, true},
        // The category is a field too; the one the editor started with is no change.
        {"new, another category", false, [](AddNewsPageImproved *p) { p->selectCategory("Academics"); }, true},
        {"new, the first category picked", false, [](AddNewsPageImproved *p) { p->selectCategory("Sport"); }, false},
        {"edit, another category", true, [](AddNewsPageImproved *p) { p->selectCategory("Sport"); }, true},
        {"edit, its own category picked", true, [](AddNewsPageImproved *p) { p->selectCategory("Academics"); }, false},
    };
    auto overlayButton = [](const char *name) -> QAbstractButton * {
        if (!testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }))
            return nullptr;
        return Navigator::instance().topWidget()->findChild<QAbstractButton *>(name);
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        c->gNewsSelected.set(k.edit ? article : NewsModel{});
        AddNewsPageImproved *page = open<AddNewsPageImproved>("/AddNewsPage");
        ASSERT_TRUE(page && page->isAllowed());
        ASSERT_EQ(page->isEditMode(), k.edit);
        k.apply(page);
        EXPECT_EQ(page->hasUnsavedChanges(), k.asks);
        page->findChild<QAbstractButton *>("backButton")->click();
        if (k.asks) {
            QAbstractButton *keep = overlayButton("confirmNo"); // "Keep Editing"
            ASSERT_TRUE(keep);
            keep->click();
            EXPECT_TRUE(testutil::waitForAnswers());
            ASSERT_EQ(Navigator::instance().currentPage(), page);
            page->findChild<QAbstractButton *>("backButton")->click();
            QAbstractButton *discard = overlayButton("confirmYes"); // "Discard Changes"
            ASSERT_TRUE(discard);
            discard->click();
        }
        EXPECT_TRUE(testutil::waitUntil([page] { return Navigator::instance().currentPage() != page; }));
        EXPECT_EQ(c->gNewsSelected.get().id, QString());
    }
    EXPECT_EQ(backend.count("addNewsV5") + backend.count("updateNewsV5"), 0);
}

TEST_F(NewsEditorTest, UpdatesTheSelectedArticleAndNamesItsVoiceNote) {
    EXPECT_EQ(AddNewsPageImproved::voiceUploadName("note.m4a", "7", "42", 1), "7_note_news42.m4a");
    EXPECT_EQ(AddNewsPageImproved::voiceUploadName("Recording.m4a", "", "", 1700000000000), "0_Recording_1700000000000.m4a");
    EXPECT_EQ(AddNewsPageImproved::voiceUploadName("take", "7", "", 5), "7_take_5.m4a");
    start();
    NewsController *c = news();
    c->newsCategories.set({NewsCategory{3, "Sport"}, NewsCategory{4, "Academics"}});
    c->gNewsSelected.set(storedArticle());
    backend.reply("updateNewsV5", refused("Locked"));
    AddNewsPageImproved *page = open<AddNewsPageImproved>("/AddNewsPage");
    ASSERT_TRUE(page->isEditMode());
    EXPECT_EQ(page->selectedCategory()->id, 4);
    EXPECT_EQ(page->runner()->media.images[0].name, "a.jpg");
    await(page->saveNews());
    EXPECT_EQ(toastTexts(), QStringList{"Error: Locked"}); // the school's reason, said once (by the gateway)
    EXPECT_EQ(uploads(), QStringList{}); // the stored voice note is not sent again
    const StandInRequest r = *backend.last("updateNewsV5");
    EXPECT_EQ(r.field("id"), "42");
    EXPECT_EQ(r.field("image"), "a.jpg,b.pdf,c.m4a");
    EXPECT_EQ(r.field("status"), "Done");
    EXPECT_EQ(r.field("expire_date"), "2027-01-31");
    EXPECT_EQ(Navigator::instance().currentPage(), page); // everything typed stays

    // A new recording of this article is named after it; a failed one stops the save.
    MediaAttachment voice = MediaAttachment::createVoiceNoteAttachment("fail.m4a", 3, 5);
    voice.localData = "AUDIO";
    page->runner()->media.setVoiceNote(voice);
    backend.clearRequests();
    await(page->saveNews());
    EXPECT_EQ(uploads(), QStringList{"VoiceNotes/77_fail_news42.m4a"});
    EXPECT_TRUE(toasted("Error: Error uploading files: Failed to upload fail.m4a"));
    EXPECT_EQ(backend.count("updateNewsV5"), 0);
}

// A save or an upload the school refuses says why once: a reason the gateway has shown is not said
// again by the editor, one it has not shown (an upload's, a "message") is said by the editor, and
// a refusal without one says that the save or upload failed.
TEST_F(NewsEditorTest, ARefusedSaveOrUploadSaysTheSchoolsReasonOnce) {
    start();
    NewsController *c = news();
    c->newsCategories.set({NewsCategory{3, "Sport"}, NewsCategory{4, "Academics"}});
    const Json stored{{"success", true}, {"data", Json{{"fileName", "a.png"}}}};
    const struct {
        const char *name;
        Json upload;
        Json save;
        QStringList said;
    } cases[] = {
        {"save refused with a shown reason", stored, Json{{"success", false}, {"desc", "Locked"}}, {"Error: Locked"}},
        {"save refused in other words", stored, Json{{"success", false}, {"message", "Locked"}}, {"Error: Failed to save news: Locked"}},
        {"save refused without a reason", stored, Json{{"success", false}}, {"Error: Failed to save news: Failed to create news"}},
        {"upload refused with a reason", Json{{"success", false}, {"desc", "File type not allowed"}}, Json(),
         {"Error: Error uploading files: Failed to upload a.png: File type not allowed"}},
        {"upload refused in other words", Json{{"success", false}, {"message", "Folder full"}}, Json(),
         {"Error: Error uploading files: Failed to upload a.png: Folder full"}},
        {"upload refused without a reason", Json{{"success", false}}, Json(), {"Error: Error uploading files: Failed to upload a.png"}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        c->gNewsSelected.set(NewsModel{});
        backend.reply("universalUpload", k.upload);
        if (!k.save.is_null())
            backend.reply("addNewsV5", k.save);
        AddNewsPageImproved *page = open<AddNewsPageImproved>("/AddNewsPage");
        ASSERT_TRUE(page && page->isAllowed());
        ASSERT_TRUE(testutil::waitUntil([page] { return page->selectedCategory().has_value(); }));
        page->selectCategory("Academics");
        titleLine(page)->setText(QStringLiteral("Match day"));
        page->findChild<QPlainTextEdit *>(QStringLiteral("contentField"))->setPlainText(QStringLiteral("Kick-off at ten."));
        page->runner()->media.setImage(
            0, "a.png", QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="));
        toaster.shown.clear();
        await(page->saveNews());
        EXPECT_EQ(toastTexts().filter(QRegularExpression("^Error")), k.said) << toastTexts().join("|").toStdString();
        EXPECT_EQ(Navigator::instance().currentPage(), page); // everything typed stays
        Navigator::instance().resetForTests();
    }
}

// An article written with bold words and a link (the editor here writes plain lines), updated with
// only its title or dates changed: its text goes back as it was, not stripped to plain lines. Once
// its text is edited, it is written from the editor.
TEST_F(NewsEditorTest, AnUpdateKeepsTheArticlesFormattingUnlessItsTextIsEdited) {
    start();
    NewsController *c = news();
    c->newsCategories.set({NewsCategory{3, "Sport"}, NewsCategory{4, "Academics"}});
    backend.reply("updateNewsV5", ok(Json::object()));
    const Json ops = Json::array({Json{{"insert", "Important: "}, {"attributes", Json{{"b", true}}}},
                                  Json{{"insert", "school starts at 07:30. "}},
                                  Json{{"insert", "Details"}, {"attributes", Json{{"a", "https://sample.school/term1"}}}},
                                  Json{{"insert", "\n"}}});
    NewsModel article = storedArticle();
    article.message = NewsRichText::encodeStored(ops);
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "text edited" : "title only");
        c->gNewsSelected.set(article);
        AddNewsPageImproved *page = open<AddNewsPageImproved>("/AddNewsPage");
        ASSERT_TRUE(page && page->isEditMode());
        titleLine(page)->setText(QStringLiteral("Term starts"));
        auto *content = page->findChild<QPlainTextEdit *>("contentField");
        if (edited)
            content->setPlainText(content->toPlainText() + QStringLiteral(" Bring a hat."));
        recordNavigation();
        await(page->saveNews());
        ASSERT_TRUE(backend.last("updateNewsV5"));
        const QString sent = backend.last("updateNewsV5")->field("message");
        EXPECT_EQ(sent.toStdString(),
                  (edited ? NewsRichText::convertToSimpleRichTextFormat(content->toPlainText().trimmed()) : article.message).toStdString());
        Navigator::instance().resetForTests();
    }
}

// A screen reader says a date button by its name in place of its text: the name carries the date
// shown, also once another is picked.
TEST_F(NewsEditorTest, DateButtonsSayTheirDates) {
    start();
    NewsController *c = news();
    c->newsCategories.set({NewsCategory{4, "Academics"}});
    NewsModel article = storedArticle();
    article.publishingDate = QDateTime();
    c->gNewsSelected.set(article);
    AddNewsPageImproved *page = open<AddNewsPageImproved>("/AddNewsPage");
    ASSERT_TRUE(page);
    auto *publishing = page->findChild<KTextField *>("publishingDateField");
    auto *expiry = page->findChild<KTextField *>("expiryDateField");
    ASSERT_TRUE(publishing && expiry);
    EXPECT_EQ(publishing->accessibleName(), "Publishing Date Select date");
    EXPECT_EQ(expiry->accessibleName(), "Expiry Date 2027-01-31");
    KTextField::setDatePicker([](QDate, QDate, QDate) -> QCoro::Task<std::optional<QDate>> { co_return QDate(2027, 2, 15); });
    await(page->pickDate(false));
    KTextField::setDatePicker(nullptr);
    EXPECT_EQ(expiry->text(), "2027-02-15");
    EXPECT_EQ(expiry->accessibleName(), "Expiry Date 2027-02-15");
    EXPECT_EQ(expiry->editor()->accessibleName(), "Expiry Date 2027-02-15"); // what takes the keyboard is said so too
}

// The editor is built of the kit's controls, as the other editors are: its text and date fields,
// its publish and category buttons and the link check of its attachments. Nothing on the form is
// a bare system button or line edit (one drawn by the system style with no look of its own), and
// a date field still picks its date from the keyboard.
TEST_F(NewsEditorTest, TheFormIsBuiltOfTheKitsControls) {
    start();
    news()->newsCategories.set({NewsCategory{3, "Sport"}});
    AddNewsPageImproved *page = open<AddNewsPageImproved>("/AddNewsPage");
    ASSERT_TRUE(page && page->isAllowed());
    for (const char *name : {"titleField", "descriptionField", "publishingDateField", "expiryDateField"})
        EXPECT_TRUE(page->findChild<KTextField *>(name)) << name;
    for (const char *name : {"appBarSave", "saveNewsButton", "manageCategoriesLink", "videoLinkAdd"})
        EXPECT_TRUE(qobject_cast<KButton *>(page->findChild<QAbstractButton *>(name))) << name;
    for (QPushButton *b : page->findChildren<QPushButton *>()) {
        if (!b->isVisibleTo(page))
            continue;
        EXPECT_TRUE(b->isFlat() || !b->styleSheet().isEmpty()) << b->objectName().toStdString();
    }
    for (QLineEdit *line : page->findChildren<QLineEdit *>()) {
        if (!line->isVisibleTo(page))
            continue;
        bool styled = !line->styleSheet().isEmpty();
        for (QWidget *w = line->parentWidget(); !styled && w && w != page; w = w->parentWidget())
            styled = qobject_cast<KTextField *>(w);
        EXPECT_TRUE(styled) << line->objectName().toStdString();
    }
    auto *expiry = page->findChild<KTextField *>("expiryDateField");
    ASSERT_TRUE(expiry);
    auto *line = qobject_cast<QLineEdit *>(expiry->editor());
    ASSERT_TRUE(line && testutil::giveKeyboard(line));
    KTextField::setDatePicker([](QDate, QDate, QDate) -> QCoro::Task<std::optional<QDate>> { co_return QDate(2027, 3, 9); });
    QTest::keyClick(line, Qt::Key_Space);
    EXPECT_TRUE(testutil::waitUntil([expiry] { return expiry->text() == "2027-03-09"; }));
    KTextField::setDatePicker(nullptr);
    EXPECT_EQ(expiry->accessibleName(), "Expiry Date 2027-03-09");
}

// The editor sits in the shared page frame as the other editors do: the blue app bar with its
// title (whole in an 800 x 600 window), the back arrow and Publish at its right; it had a title
// row of its own. The bar's Back, and the keyboard's, still ask before what was typed goes, and a
// user without the right sees the notice under the same bar.
TEST_F(NewsEditorTest, TheEditorWearsTheSharedAppBar) {
    start();
    NewsController *c = news();
    c->newsCategories.set({NewsCategory{3, "Sport"}, NewsCategory{4, "Academics"}});
    host.resize(800, 600);
    for (const bool edit : {false, true}) {
        SCOPED_TRACE(edit ? "edit" : "add");
        c->gNewsSelected.set(edit ? storedArticle() : NewsModel{});
        AddNewsPageImproved *page = open<AddNewsPageImproved>("/AddNewsPage");
        ASSERT_TRUE(page && page->isAllowed());
        auto *bar = page->findChild<CustomAppBar *>();
        ASSERT_TRUE(bar);
        auto *title = qobject_cast<KElidedLabel *>(bar->titleLabel());
        ASSERT_TRUE(title);
        const QString expected = edit ? QStringLiteral("Edit News") : QStringLiteral("Add News");
        EXPECT_EQ(title->text(), expected);
        EXPECT_TRUE(testutil::waitUntil([title, expected] { return title->shownText() == expected; })) << title->shownText().toStdString();
        EXPECT_EQ(page->findChild<QAbstractButton *>("backButton"), bar->leftButton());
        EXPECT_EQ(bar->leftButton()->accessibleName(), "Back");
        auto *publish = qobject_cast<KButton *>(page->findChild<QAbstractButton *>("appBarSave"));
        ASSERT_TRUE(publish);
        EXPECT_TRUE(bar->rightCell()->isAncestorOf(publish));
        EXPECT_EQ(publish->accessibleName(), edit ? "Update" : "Publish");
        EXPECT_TRUE(bar->isAncestorOf(page->findChild<QWidget *>("editorBody")));
        EXPECT_FALSE(page->findChild<QLabel *>("pageTitle")); // no second title above the form

        // The keyboard's Back presses the bar's, which asks first once something was typed.
        titleLine(page)->setText(QStringLiteral("Term letter"));
        ASSERT_TRUE(KeyboardBack::pressBack());
        ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }));
        QWidget *question = Navigator::instance().topWidget();
        // The question's answers are the kit's buttons, none a bare system button.
        for (const char *name : {"confirmNo", "confirmYes"})
            EXPECT_TRUE(qobject_cast<KButton *>(question->findChild<QAbstractButton *>(name))) << name;
        EXPECT_TRUE(question->findChildren<QPushButton *>().isEmpty());
        question->findChild<QAbstractButton *>("confirmYes")->click(); // "Discard Changes"
        EXPECT_TRUE(testutil::waitUntil([page] { return Navigator::instance().currentPage() != page; }));
    }
    c->gNewsSelected.set(NewsModel{});
    start(QStringLiteral("2"), 0); // a teacher without the news-editor right
    AddNewsPageImproved *denied = open<AddNewsPageImproved>("/AddNewsPage");
    ASSERT_TRUE(denied && !denied->isAllowed());
    auto *bar = denied->findChild<CustomAppBar *>();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->titleLabel()->text(), "Add News");
    EXPECT_TRUE(bar->isAncestorOf(denied->findChild<QLabel *>("permissionNotice")));
    denied->findChild<QAbstractButton *>("backButton")->click(); // nothing to lose: no question
    EXPECT_TRUE(testutil::waitUntil([denied] { return Navigator::instance().currentPage() != denied; }));
}

// The editor's dialogs (Add Link, and the category dialog of Manage Categories) are built of the
// kit's fields and buttons, with no bare system line edit or push button.
namespace news_editor_test_detail {
void expectKitDialog(QWidget *dialog, std::initializer_list<std::pair<const char *, const char *>> fields,
                            std::initializer_list<const char *> buttons) {
    ASSERT_TRUE(dialog);
    for (const auto &[name, said] : fields) {
        auto *field = dialog->findChild<KTextField *>(name);
        ASSERT_TRUE(field) << name;
        EXPECT_EQ(field->editor()->accessibleName(), said) << name;
    }
    for (const char *name : buttons)
        EXPECT_TRUE(qobject_cast<KButton *>(dialog->findChild<QAbstractButton *>(name))) << name;
    EXPECT_TRUE(dialog->findChildren<QPushButton *>().isEmpty());
    for (QLineEdit *line : dialog->findChildren<QLineEdit *>()) {
        bool inField = false;
        for (QWidget *w = line->parentWidget(); !inField && w && w != dialog; w = w->parentWidget())
            inField = qobject_cast<KTextField *>(w);
        EXPECT_TRUE(inField) << line->objectName().toStdString();
    }
}
} // namespace news_editor_test_detail

// Enter in the link's address adds the link at once, as the optional text may stay empty.
TEST_F(NewsEditorTest, TheEditorsDialogsAreBuiltOfTheKitsControls) {
    start();
    news();
    AddNewsPageImproved *page = open<AddNewsPageImproved>("/AddNewsPage");
    ASSERT_TRUE(page && page->isAllowed());
    auto *content = page->findChild<QPlainTextEdit *>("contentField");
    QFocusEvent focus(QEvent::FocusIn);
    QApplication::sendEvent(content, &focus);
    page->findChild<QAbstractButton *>("linkButton")->click();
    QWidget *dialog = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (dialog = Navigator::instance().topWidget()) && dialog->objectName() == "addLinkDialog"; }));
    news_editor_test_detail::expectKitDialog(dialog, {{"linkUrlField", "URL"}, {"linkTextField", "Link text (optional)"}}, {"linkCancel", "linkAdd"});
    auto *url = qobject_cast<QLineEdit *>(dialog->findChild<KTextField *>("linkUrlField")->editor());
    ASSERT_TRUE(url && testutil::giveKeyboard(url));
    QTest::keyClicks(url, QStringLiteral("school.example"));
    QTest::keyClick(url, Qt::Key_Return);
    EXPECT_TRUE(testutil::waitUntil([content] { return content->toPlainText() == "https://school.example"; }));

    auto *categories = open<ManageCategoriesPage>("/ManageCategoriesPage");
    ASSERT_TRUE(categories);
    fireAndForget(categories->showCategoryDialog(), "add");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().topWidget()->objectName() == "categoryDialog"; }));
    news_editor_test_detail::expectKitDialog(Navigator::instance().topWidget(), {{"categoryNameField", "Category Name"}}, {"categoryCancel", "categorySave"});
}

// The Add/Edit Category dialog stays open on a click beside it, with nothing typed as with a name
// typed; Escape (or Cancel) closes it, and nothing is sent.
TEST_F(NewsEditorTest, TheCategoryDialogIsNotClosedByAClickBesideIt) {
    start();
    auto *categories = open<ManageCategoriesPage>("/ManageCategoriesPage");
    ASSERT_TRUE(categories);
    EXPECT_TRUE(testutil::waitForAnswers());
    for (const QString &typed : {QString(), QStringLiteral("Sport")}) {
        SCOPED_TRACE(typed.toStdString());
        fireAndForget(categories->showCategoryDialog(), "add");
        ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().topWidget()->objectName() == "categoryDialog"; }));
        QWidget *dialog = Navigator::instance().topWidget();
        fieldLine(dialog, "categoryNameField")->setText(typed);
        QWidget *frame = dialog;
        while (frame && !frame->inherits("OverlayFrame"))
            frame = frame->parentWidget();
        ASSERT_TRUE(frame);
        QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(2, 2));
        QCoreApplication::processEvents();
        EXPECT_EQ(Navigator::instance().topWidget(), dialog);
        if (typed.isEmpty())
            QTest::keyClick(frame, Qt::Key_Escape);
        else
            dialog->findChild<QAbstractButton *>("categoryCancel")->click();
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    }
    EXPECT_EQ(backend.count("addNewsCategory"), 0);
}

// An article that expires before it is published would reach no reader: it is not sent.
TEST_F(NewsEditorTest, AnExpiryBeforeThePublishingDateIsRefused) {
    start();
    news()->newsCategories.set({NewsCategory{4, "Academics"}});
    backend.reply("addNewsV5", ok(Json::object()));
    AddNewsPageImproved *page = open<AddNewsPageImproved>("/AddNewsPage");
    ASSERT_TRUE(page && page->isAllowed());
    titleLine(page)->setText(QStringLiteral("Sports day"));
    page->findChild<QPlainTextEdit *>("contentField")->setPlainText(QStringLiteral("Bring a hat."));
    const QString refusal = QStringLiteral("The expiry date must be on or after the publishing date");
    const struct {
        QDate publishing, expiry;
        bool refused;
    } cases[] = {{QDate(2027, 2, 10), QDate(2027, 2, 1), true},
                 {QDate(2027, 2, 10), QDate(2027, 2, 10), false},
                 {QDate(2027, 2, 10), QDate(2027, 3, 1), false}};
    for (const auto &t : cases) {
        SCOPED_TRACE(t.expiry.toString(Qt::ISODate).toStdString());
        for (const bool publishing : {true, false}) {
            const QDate d = publishing ? t.publishing : t.expiry;
            KTextField::setDatePicker([d](QDate, QDate, QDate) -> QCoro::Task<std::optional<QDate>> { co_return d; });
            await(page->pickDate(publishing));
        }
        KTextField::setDatePicker(nullptr);
        EXPECT_EQ(page->validateForm(), t.refused ? refusal : QString());
    }
    KTextField::setDatePicker([](QDate, QDate, QDate) -> QCoro::Task<std::optional<QDate>> { co_return QDate(2027, 1, 1); });
    await(page->pickDate(false));
    KTextField::setDatePicker(nullptr);
    await(page->saveNews());
    EXPECT_TRUE(toasted("Error: " + refusal));
    EXPECT_EQ(backend.count("addNewsV5"), 0);
}

// An article with more attachments than the editor has slots for keeps them all when only its
// title is edited.
TEST_F(NewsEditorTest, AnEditedArticleKeepsTheAttachmentsTheSlotsCannotHold) {
    start();
    NewsController *c = news();
    c->newsCategories.set({NewsCategory{4, "Academics"}});
    const QString stored = "1.jpg,2.jpg,3.jpg,4.jpg,5.jpg,6.jpg,7.jpg,https://www.youtube.com/watch?v=aaaaaaaaaaa,"
                           "https://www.youtube.com/watch?v=bbbbbbbbbbb";
    c->gNewsSelected.set(storedArticle(stored));
    backend.reply("updateNewsV5", refused("Locked"));
    AddNewsPageImproved *page = open<AddNewsPageImproved>("/AddNewsPage");
    ASSERT_TRUE(page && page->isEditMode());
    EXPECT_EQ(page->runner()->media.filledImages(), 5);
    titleLine(page)->setText(QStringLiteral("New"));
    await(page->saveNews());
    ASSERT_TRUE(backend.last("updateNewsV5"));
    const StandInRequest r = *backend.last("updateNewsV5");
    EXPECT_EQ(r.field("title"), "New");
    EXPECT_EQ(r.field("image"), stored);
    EXPECT_EQ(uploads(), QStringList{});
}

// The categories arrive after the editor opened: the article keeps its own category, and one that
// is not listed (or a list that failed to load) never moves it to another category.
TEST_F(NewsEditorTest, AnEditedArticleKeepsItsCategoryWhenTheCategoriesArriveLater) {
    start();
    NewsController *c = news();
    struct Case {
        const char *name;
        Json categories;
        const char *stored;
        std::optional<int> selected;
        QString shown;
    } cases[] = {{"listed", ok(Json::array({Json{{"id", 3}, {"name", "Sport"}}, Json{{"id", 4}, {"name", "Academics"}}})), "4", 4, "Academics"},
                 {"not listed", ok(Json::array({Json{{"id", 3}, {"name", "Sport"}}, Json{{"id", 4}, {"name", "Academics"}}})), "9",
                  std::nullopt, KDropDown::placeholder},
                 {"list refused", refused("Down"), "4", std::nullopt, KDropDown::placeholder}};
    for (const Case &k : cases) {
        c->newsCategories.set({});
        backend.reply("getNewsCategory", k.categories);
        backend.delay("getNewsCategory", 200);
        NewsModel article;
        article.id = "42";
        article.title = "Old";
        article.category = k.stored;
        article.message = "[{\"insert\":\"Hello\\\\n\"}]";
        article.date = QDateTime(QDate(2027, 1, 31), QTime(0, 0));
        article.publishingDate = QDateTime(QDate(2026, 12, 1), QTime(0, 0));
        c->gNewsSelected.set(article);
        AddNewsPageImproved *page = open<AddNewsPageImproved>("/AddNewsPage");
        ASSERT_TRUE(page && page->isEditMode()) << k.name;
        EXPECT_FALSE(page->selectedCategory().has_value()) << k.name; // the list is still on its way
        ASSERT_TRUE(testutil::waitUntil([c] { return !c->newsCategories.get().isEmpty(); })) << k.name;
        EXPECT_EQ(page->selectedCategory() ? std::optional<int>(page->selectedCategory()->id) : std::nullopt, k.selected) << k.name;
        EXPECT_EQ(page->findChild<KDropDown *>("categoryDropDown")->shownValue(), k.shown) << k.name;
        EXPECT_EQ(page->validateForm(), "") << k.name;
        backend.reply("updateNewsV5", refused("Locked")); // the page stays: the request is what counts
        backend.clearRequests();
        await(page->saveNews());
        ASSERT_EQ(backend.count("updateNewsV5"), 1) << k.name;
        EXPECT_EQ(backend.last("updateNewsV5")->field("category"), k.stored) << k.name;
    }
}

TEST_F(NewsEditorTest, OnlyNewsEditorsMayWriteOrManage) {
    start(QStringLiteral("2"), 0);
    news();
    AddNewsPageImproved *page = open<AddNewsPageImproved>("/AddNewsPage");
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->isAllowed());
    EXPECT_TRUE(page->findChild<QLabel *>("permissionNotice")->text().startsWith("You need a permission of "));
    await(page->saveNews());
    ManageCategoriesPage *cats = open<ManageCategoriesPage>("/ManageCategoriesPage");
    EXPECT_FALSE(cats->isAllowed());
    EXPECT_FALSE(await(cats->saveCategory("Trips")));
    EXPECT_EQ(backend.count("addNewsV5") + backend.count("addNewsCategory") + backend.count("universalUpload"), 0);
}

TEST_F(NewsEditorTest, CategoryWritesShowRefusalsAndTheStoredList) {
    start();
    NewsController *c = news();
    ManageCategoriesPage *page = open<ManageCategoriesPage>("/ManageCategoriesPage");
    ASSERT_TRUE(testutil::waitUntil([c] { return c->newsCategories.get().size() == 2; }));
    EXPECT_FALSE(await(page->saveCategory("   ")));
    EXPECT_TRUE(toasted("Error: Category name cannot be empty"));
    backend.reply("addNewsCategory", ok(Json::object()));
    const int loads = backend.count("getNewsCategory");
    EXPECT_TRUE(await(page->saveCategory("  Trips ")));
    EXPECT_EQ(backend.last("addNewsCategory")->field("category_name"), "Trips");
    EXPECT_GT(backend.count("getNewsCategory"), loads);

    backend.reply("addNewsCategory", refused("Duplicate"));
    EXPECT_FALSE(await(page->saveCategory("Sport")));
    EXPECT_TRUE(toasted("Error: Failed to save category: Duplicate"));

    // One that went out and got no reply may be stored: it is not called refused, and the list
    // is read again.
    toaster.shown.clear();
    const int before = backend.count("getNewsCategory");
    backend.replyRaw("addNewsCategory", 504, "<html>Gateway Timeout</html>", "text/html");
    EXPECT_FALSE(await(page->saveCategory("Trips")));
    EXPECT_EQ(toastTexts(), QStringList{"Error: No reply came in time: the category may have been added. Please check the list "
                                        "before adding it again."});
    EXPECT_GT(backend.count("getNewsCategory"), before);

    // A refused rename or delete is said once, with the school's reason.
    toaster.shown.clear();
    backend.reply("updateNewsCategory", refused("Locked"));
    fireAndForget(page->showCategoryDialog(NewsCategory{3, "Sport"}), "rename");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }));
    QWidget *dialog = Navigator::instance().topWidget();
    fieldLine(dialog, "categoryNameField")->setText("Sports");
    dialog->findChild<QAbstractButton *>("categorySave")->click();
    EXPECT_TRUE(toasted("Error: Failed to update category: Locked"));
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(toastTexts(), QStringList{"Error: Failed to update category: Locked"});
    dialog->findChild<QAbstractButton *>("categoryCancel")->click();
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));

    toaster.shown.clear();
    backend.reply("deleteNewsCategory", refused("In use"));
    fireAndForget(page->deleteCategory(NewsCategory{3, "Sport"}), "delete");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }));
    Navigator::instance().topWidget()->findChild<QAbstractButton *>("confirmYes")->click();
    EXPECT_TRUE(toasted("Error: Failed to delete category: In use"));
    EXPECT_TRUE(testutil::waitUntil([c] { return c->newsCategories.get().size() == 2; })); // the stored list
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(toastTexts(), QStringList{"Error: Failed to delete category: In use"});

    // A rename or delete that got no reply may be stored: not "failed", and the list is read again.
    toaster.shown.clear();
    int asked = backend.count("getNewsCategory");
    backend.replyRaw("updateNewsCategory", 504, "<html>Gateway Timeout</html>", "text/html");
    fireAndForget(page->showCategoryDialog(NewsCategory{3, "Sport"}), "rename");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }));
    dialog = Navigator::instance().topWidget();
    fieldLine(dialog, "categoryNameField")->setText("Sports");
    dialog->findChild<QAbstractButton *>("categorySave")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getNewsCategory") > asked; }));
    EXPECT_EQ(toastTexts(), QStringList{"Error: No reply came in time: the category may have been renamed. Please check the list "
                                        "before renaming it again."});
    EXPECT_EQ(fieldLine(dialog, "categoryNameField")->text(), "Sports"); // the name typed stays
    EXPECT_EQ(backend.count("updateNewsCategory"), 2); // nothing sent again by itself
    dialog->findChild<QAbstractButton *>("categoryCancel")->click();
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));

    toaster.shown.clear();
    asked = backend.count("getNewsCategory");
    backend.replyRaw("deleteNewsCategory", 504, "<html>Gateway Timeout</html>", "text/html");
    fireAndForget(page->deleteCategory(NewsCategory{3, "Sport"}), "delete");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }));
    Navigator::instance().topWidget()->findChild<QAbstractButton *>("confirmYes")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getNewsCategory") > asked; }));
    EXPECT_EQ(toastTexts(), QStringList{"Error: No reply came in time: the category may have been deleted. Please check the list "
                                        "before deleting it again."});
    EXPECT_EQ(backend.count("deleteNewsCategory"), 2);
}

// Every write builds the list again: the keyboard comes back to the row button it left from (Edit
// of the renamed category, Delete of the row taking a deleted category's place), not to nowhere.
TEST_F(NewsEditorTest, TheKeyboardComesBackToTheCategoryRowItLeftFrom) {
    start();
    NewsController *c = news();
    ManageCategoriesPage *page = open<ManageCategoriesPage>("/ManageCategoriesPage");
    ASSERT_TRUE(testutil::waitUntil([c] { return c->newsCategories.get().size() == 2; }));
    auto button = [page](const QString &name) -> QPushButton * {
        for (QPushButton *b : page->findChildren<QPushButton *>())
            if (b->accessibleName() == name && b->isVisible())
                return b;
        return nullptr;
    };
    ASSERT_TRUE(testutil::waitUntil([&] { return button("Edit Sport"); }));
    button("Edit Sport")->setFocus();
    QTest::keyClick(button("Edit Sport"), Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }));
    backend.reply("updateNewsCategory", ok(Json::object()));
    backend.reply("getNewsCategory", ok(Json::array({Json{{"id", 3}, {"name", "Sports"}, {"SID", "77"}},
                                                     Json{{"id", 4}, {"name", "Academics"}, {"SID", "77"}}})));
    auto *field = fieldLine(Navigator::instance().topWidget(), "categoryNameField");
    field->setText("Sports");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(testutil::waitUntil([&] { return !Navigator::instance().isOverlayOpen() && button("Edit Sports"); }));
    EXPECT_TRUE(testutil::waitUntil([&] { return page->window()->focusWidget() == button("Edit Sports"); }));

    button("Delete Sports")->setFocus();
    QTest::keyClick(button("Delete Sports"), Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }));
    backend.reply("deleteNewsCategory", ok(Json::object()));
    backend.reply("getNewsCategory", ok(Json::array({Json{{"id", 4}, {"name", "Academics"}, {"SID", "77"}}})));
    auto *yes = Navigator::instance().topWidget()->findChild<QAbstractButton *>("confirmYes");
    yes->setFocus();
    QTest::keyClick(yes, Qt::Key_Space);
    EXPECT_TRUE(toasted("Success: Category deleted"));
    EXPECT_TRUE(testutil::waitUntil([&] { return page->window()->focusWidget() == button("Delete Academics"); }));
}

// Categories that could not be read (refused, or no answer) are said to be so, with Retry: the
// default category standing in for them is not listed to rename or delete (its id may be another
// category's). Retry reads them again and lists them.
TEST_F(NewsEditorTest, CategoriesThatCouldNotBeReadAreNotListedToEdit) {
    start();
    NewsController *c = news();
    for (const bool noAnswer : {false, true}) {
        SCOPED_TRACE(noAnswer ? "no answer" : "refused");
        if (noAnswer)
            backend.replyRaw("getNewsCategory", 500, "Server error", "text/plain");
        else
            backend.reply("getNewsCategory", refused("No access"));
        ManageCategoriesPage *page = open<ManageCategoriesPage>("/ManageCategoriesPage");
        ASSERT_TRUE(page);
        ASSERT_TRUE(testutil::waitUntil([page] { return page->findChild<QWidget *>("categoriesLoadFailed"); }));
        EXPECT_TRUE(page->findChildren<QWidget *>("categoryRow").isEmpty());
        EXPECT_FALSE(page->findChild<QWidget *>("noCategories"));
        EXPECT_EQ(backend.count("addNewsCategory"), 0);

        backend.reply("getNewsCategory", ok(Json::array({Json{{"id", 3}, {"name", "Sport"}, {"SID", "77"}}})));
        auto *retry = page->findChild<QAbstractButton *>("categoriesRetry");
        ASSERT_TRUE(retry);
        EXPECT_EQ(retry->accessibleName(), "Retry loading categories");
        retry->click();
        ASSERT_TRUE(testutil::waitUntil([page] { return page->findChildren<QWidget *>("categoryRow").size() == 1; }));
        EXPECT_FALSE(page->findChild<QWidget *>("categoriesLoadFailed"));
        EXPECT_EQ(c->newsCategories.get().size(), 1);
        Navigator::instance().resetForTests();
    }
}

// The categories shown are the selected school's, read as soon as the page opens, also before the
// teacher record has loaded; with no school known yet nothing is read (never for a school "0")
// until one is.
TEST_F(NewsEditorTest, CategoriesAreReadForTheSelectedSchoolNeverForSchoolZero) {
    start();
    news();
    auto &users = Di::find<UserController>();
    TeachersModel editor = users.teacherRecord.get();
    editor.sid.clear(); // the record still loading: no school of its own yet
    users.teacherRecord.set(editor);
    open<ManageCategoriesPage>("/ManageCategoriesPage");
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("getNewsCategory") == 1; }));
    EXPECT_EQ(backend.last("getNewsCategory")->field("SID"), "77");

    backend.clearRequests();
    auto &channels = Di::find<ChannelController>();
    ChannelsModel none = channels.selectedChannel.get();
    none.ChannelID.clear();
    channels.selectedChannel.set(none);
    ManageCategoriesPage *page = open<ManageCategoriesPage>("/ManageCategoriesPage");
    ASSERT_TRUE(page);
    EXPECT_FALSE(testutil::waitUntil([this] { return backend.count("getNewsCategory") > 0; }, 300));
    auto *add = page->findChild<QAbstractButton *>("addCategoryButton");
    ASSERT_TRUE(add);
    EXPECT_FALSE(add->isEnabled()); // nothing is added for no school
    editor.sid = QStringLiteral("77");
    users.teacherRecord.set(editor);
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("getNewsCategory") == 1; }));
    EXPECT_EQ(backend.last("getNewsCategory")->field("SID"), "77");
    EXPECT_TRUE(add->isEnabled());
}

// F5 reloads the categories from the page, and not from a dialog open over it.
TEST_F(NewsEditorTest, RefreshKeyReloadsThePageButNotFromADialogOverIt) {
    start();
    NewsController *c = news();
    ManageCategoriesPage *page = open<ManageCategoriesPage>("/ManageCategoriesPage");
    ASSERT_TRUE(testutil::waitUntil([c] { return c->newsCategories.get().size() == 2; }));
    QApplication::setActiveWindow(&host);
    QPushButton *add = page->findChild<QPushButton *>("addCategoryButton");
    ASSERT_TRUE(add);
    add->setFocus();
    const int loads = backend.count("getNewsCategory");
    QTest::keyClick(add, Qt::Key_F5);
    EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("getNewsCategory") == loads + 1; }));
    ASSERT_TRUE(testutil::waitUntil([c] { return !c->isLoading.get(); }));
    ASSERT_TRUE(testutil::waitForAnswers());

    fireAndForget(page->showCategoryDialog(), "add");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }));
    QLineEdit *name = fieldLine(Navigator::instance().topWidget(), "categoryNameField");
    ASSERT_TRUE(name);
    name->setFocus();
    QTest::keyClick(name, Qt::Key_F5);
    EXPECT_TRUE(testutil::waitForAnswers()); // a read the key began has been answered
    EXPECT_EQ(backend.count("getNewsCategory"), loads + 1);
    EXPECT_TRUE(Navigator::instance().isOverlayOpen());
}

// A category that was not added says why: the school's reason for a refusal, and a call that
// never reached the school or failed there is not called refused.
TEST_F(NewsEditorTest, ACategoryNotAddedSaysWhatBecameOfIt) {
    start();
    NewsController *c = news();
    ManageCategoriesPage *page = open<ManageCategoriesPage>("/ManageCategoriesPage");
    ASSERT_TRUE(testutil::waitUntil([c] { return c->newsCategories.get().size() == 2; }));
    const QString failed =
        QStringLiteral("Error: Failed to save category: the call to the school failed. Please check the connection and try again.");
    struct Case {
        const char *name;
        std::function<void()> arrange;
        QString toast;
    };
    const Case cases[] = {
        {"refused with a reason", [this] { backend.reply("addNewsCategory", refused("A category of that name exists")); },
         "Error: Failed to save category: A category of that name exists"},
        {"refused without one", [this] { backend.reply("addNewsCategory", Json{{"success", false}}); },
         "Error: Failed to save category: it was refused"},
        {"a server error", [this] { backend.replyRaw("addNewsCategory", 500, "<html>Internal Server Error</html>", "text/html"); },
         failed},
        {"no connection", [this] { setOnline(false); }, failed},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        setOnline(true);
        backend.reset();
        k.arrange();
        toaster.shown.clear();
        EXPECT_FALSE(await(page->saveCategory("Trips")));
        EXPECT_TRUE(toastTexts().contains(k.toast)) << toastTexts().join(" | ").toStdString();
        EXPECT_FALSE(toastTexts().join(" | ").contains("it was refused") && k.toast != "Error: Failed to save category: it was refused");
        ASSERT_TRUE(testutil::waitUntil([c] { return !c->isLoading.get(); }));
    }
    setOnline(true);
}

// A category name refused (left blank, or refused by the school) was said only in the message bar,
// with the keyboard left on Add: the name takes it, and a screen reader hears the reason there.
// A call that failed on the way says nothing against the name.
TEST_F(NewsEditorTest, ARefusedCategoryNameTakesTheKeyboardAndSaysWhy) {
    start();
    NewsController *c = news();
    ManageCategoriesPage *page = open<ManageCategoriesPage>("/ManageCategoriesPage");
    ASSERT_TRUE(testutil::waitUntil([c] { return c->newsCategories.get().size() == 2; }));
    QApplication::setActiveWindow(&host);
    const struct {
        const char *name;
        const char *typed;
        std::function<void()> arrange;
        QString reason; // said with the name field; empty: the name is not blamed
    } cases[] = {
        {"blank", "   ", [] {}, "Category name cannot be empty"},
        {"refused by the school", "Trips", [this] { backend.reply("addNewsCategory", refused("Duplicate")); },
         "Failed to save category: Duplicate"},
        {"a server error", "Trips", [this] { backend.replyRaw("addNewsCategory", 500, "<html>Internal Server Error</html>", "text/html"); },
         ""},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        backend.reset();
        k.arrange();
        toaster.shown.clear();
        fireAndForget(page->showCategoryDialog(), "add");
        ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }));
        QPointer<QWidget> dialog = Navigator::instance().topWidget();
        QLineEdit *name = fieldLine(dialog, "categoryNameField");
        name->setText(QString::fromLatin1(k.typed));
        auto *save = dialog->findChild<QAbstractButton *>("categorySave");
        save->setFocus(Qt::TabFocusReason);
        save->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return save->isEnabled(); }));
        ASSERT_TRUE(testutil::waitUntil([c] { return !c->isLoading.get(); }));
        EXPECT_EQ(name->text(), QString::fromLatin1(k.typed));
        EXPECT_EQ(name->accessibleDescription(), k.reason);
        if (!k.reason.isEmpty()) {
            EXPECT_EQ(QApplication::focusWidget(), name);
            EXPECT_TRUE(toastTexts().contains(QStringLiteral("Error: ") + k.reason)) << toastTexts().join(" | ").toStdString();
        }
        dialog->findChild<QAbstractButton *>("categoryCancel")->click();
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    }
}

// A refused category leaves its dialog open with the name typed; a stored one closes it.
TEST_F(NewsEditorTest, CategoryDialogKeepsTheNameUntilTheCategoryIsStored) {
    start();
    NewsController *c = news();
    ManageCategoriesPage *page = open<ManageCategoriesPage>("/ManageCategoriesPage");
    ASSERT_TRUE(testutil::waitUntil([c] { return c->newsCategories.get().size() == 2; }));
    backend.reply("addNewsCategory", refused("Duplicate"));
    fireAndForget(page->showCategoryDialog(), "add");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }));
    QPointer<QWidget> dialog = Navigator::instance().topWidget();
    fieldLine(dialog, "categoryNameField")->setText("Trips");
    QPointer<QAbstractButton> save = dialog->findChild<QAbstractButton *>("categorySave");
    save->click();
    ASSERT_TRUE(toasted("Error: Failed to save category: Duplicate"));
    ASSERT_TRUE(Navigator::instance().isOverlayOpen());
    ASSERT_TRUE(save);
    EXPECT_EQ(fieldLine(dialog, "categoryNameField")->text(), "Trips");

    // Enter in the name field saves, as the button does; a second Enter while it is out sends nothing.
    backend.reply("addNewsCategory", ok(Json::object()));
    backend.delay("addNewsCategory", 200);
    ASSERT_TRUE(testutil::waitUntil([save] { return save && save->isEnabled(); }));
    QTest::keyClick(fieldLine(dialog, "categoryNameField"), Qt::Key_Return);
    QTest::keyClick(fieldLine(dialog, "categoryNameField"), Qt::Key_Return);
    EXPECT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    EXPECT_EQ(backend.count("addNewsCategory"), 2);
    EXPECT_EQ(backend.last("addNewsCategory")->field("category_name"), "Trips");
}

// Something opened over the category dialog while its save is out (another dialog, a page): the
// stored category closes neither that nor the dialog under it, whose button stays off (a second
// press would store the name twice); the user closes both themselves.
TEST_F(NewsEditorTest, AStoredCategoryClosesItsDialogOnlyWhileItIsOnTop) {
    start();
    NewsController *c = news();
    ManageCategoriesPage *page = open<ManageCategoriesPage>("/ManageCategoriesPage");
    ASSERT_TRUE(testutil::waitUntil([c] { return c->newsCategories.get().size() == 2; }));
    backend.reply("addNewsCategory", ok(Json::object()));
    backend.delay("addNewsCategory", 200);
    Navigator &nav = Navigator::instance();
    for (const bool overIsPage : {false, true}) {
        const char *name = overIsPage ? "a page over it" : "a dialog over it";
        fireAndForget(page->showCategoryDialog(), "add");
        ASSERT_TRUE(testutil::waitUntil([&nav] { return nav.isOverlayOpen(); })) << name;
        QPointer<QWidget> dialog = nav.topWidget();
        fieldLine(dialog, "categoryNameField")->setText("Trips");
        QPointer<QAbstractButton> save = dialog->findChild<QAbstractButton *>("categorySave");
        const int stored = backend.count("addNewsCategory");
        const int loads = backend.count("getNewsCategory");
        save->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addNewsCategory") == stored + 1; })) << name;
        QPointer<QWidget> over = new QLabel(QStringLiteral("Over"));
        if (overIsPage)
            fireAndForget(nav.push([over] { return over.data(); }), "over");
        else
            fireAndForget(nav.showDialog(over), "over");
        // The category is stored and the list read again; nothing closes.
        EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("getNewsCategory") > loads; })) << name;
        EXPECT_TRUE(testutil::waitForAnswers()) << name;
        EXPECT_TRUE(over && nav.topWidget() == over) << name;
        ASSERT_TRUE(dialog && save) << name;
        EXPECT_FALSE(save->isEnabled()) << name;
        EXPECT_TRUE(nav.backFrom(over)) << name;
        EXPECT_TRUE(nav.backFrom(dialog)) << name;
        EXPECT_EQ(nav.topWidget(), page) << name;
    }
}

TEST_F(NewsEditorTest, FollowSwitchesSaveAtOnceAndTurnBackWhenRefused) {
    start();
    NewsController *c = news();
    c->newsCategories.set({NewsCategory{3, "Sport"}, NewsCategory{4, "Academics"}});
    backend.reply("getNewsSubscriptions", ok(Json::array({Json{{"id", 1}, {"News_cat_id", "3"}, {"Following", "1"}}})));
    auto *page = new NewsNotificationSettings;
    ASSERT_TRUE(testutil::waitUntil([page] { return !page->isLoading(); }));
    EXPECT_TRUE(page->isFollowing(3));
    EXPECT_FALSE(page->isFollowing(4));
    // The feed follows what the school holds: the choices read, then each confirmed flip.
    EXPECT_EQ(c->followedCategoryIds(), QStringList{"3"});
    backend.reply("updateNewsSubscription", ok(Json::object()));
    await(page->toggleSubscription(NewsCategory{4, "Academics"}, true));
    EXPECT_EQ(backend.last("updateNewsSubscription")->field("is_subscribed"), "1");
    EXPECT_TRUE(page->isFollowing(4));
    EXPECT_EQ(c->followedCategoryIds(), (QStringList{"3", "4"}));
    backend.reply("updateNewsSubscription", refused("Not allowed"));
    await(page->toggleSubscription(NewsCategory{3, "Sport"}, false));
    EXPECT_TRUE(page->isFollowing(3));
    EXPECT_TRUE(toasted("Error: Failed to update subscription for Sport"));
    EXPECT_EQ(c->followedCategoryIds(), (QStringList{"3", "4"}));

    // No reply in time: the school may hold the change, so the switch shows what it holds when
    // read again, not the choice turned back; nothing is sent twice.
    toaster.shown.clear();
    const int flips = backend.count("updateNewsSubscription");
    const int reads = backend.count("getNewsSubscriptions");
    backend.replyRaw("updateNewsSubscription", 504, "<html>Gateway Timeout</html>", "text/html");
    backend.reply("getNewsSubscriptions", ok(Json::array({Json{{"id", 2}, {"News_cat_id", "4"}, {"Following", "1"}}})));
    await(page->toggleSubscription(NewsCategory{3, "Sport"}, false));
    EXPECT_EQ(toastTexts(), QStringList{"Error: No reply came in time: the notifications for Sport may have been changed. Please "
                                        "check the switch before changing it again."});
    EXPECT_EQ(backend.count("getNewsSubscriptions"), reads + 1);
    EXPECT_EQ(backend.count("updateNewsSubscription"), flips + 1);
    EXPECT_FALSE(page->isFollowing(3));
    EXPECT_TRUE(page->isFollowing(4));
    EXPECT_EQ(c->followedCategoryIds(), QStringList{"4"});
    delete page;
}

// Each switch's state line reads on its white card, on and off.
TEST_F(NewsEditorTest, FollowStatesAreReadable) {
    start();
    NewsController *c = news();
    c->newsCategories.set({NewsCategory{3, "Sport"}, NewsCategory{4, "Academics"}});
    backend.reply("getNewsSubscriptions", ok(Json::array({Json{{"id", 1}, {"News_cat_id", "3"}, {"Following", "1"}}})));
    auto page = std::make_unique<NewsNotificationSettings>();
    page->resize(800, 600);
    page->show();
    ASSERT_TRUE(testutil::waitUntil([&page] { return !page->isLoading(); }));
    QCoreApplication::processEvents();
    const QList<QWidget *> rows = page->findChildren<QWidget *>("subscriptionRow");
    ASSERT_EQ(rows.size(), 2);
    for (QWidget *row : rows)
        EXPECT_EQ(testutil::faintTexts(page.get(), row).join("\n").toStdString(), "");
}

// The follow switches sit in the shared page frame: the app bar titled "News Notification
// Settings" with its back arrow, then the introduction, a thin divider and the categories.
TEST_F(NewsEditorTest, NotificationSettingsWearTheSharedAppBar) {
    start();
    news()->newsCategories.set({NewsCategory{3, "Sport"}, NewsCategory{4, "Academics"}});
    backend.reply("getNewsSubscriptions", ok(Json::array({Json{{"id", 1}, {"News_cat_id", "3"}, {"Following", "1"}}})));
    host.resize(800, 600);
    fireAndForget(Navigator::instance().push([] { return new QWidget; }), "base");
    fireAndForget(Navigator::instance().push([] { return new NewsNotificationSettings; }), "open");
    testutil::waitOrEnd([] { return qobject_cast<NewsNotificationSettings *>(Navigator::instance().currentPage()); },
                        "the notification settings");
    auto *page = qobject_cast<NewsNotificationSettings *>(Navigator::instance().currentPage());
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([page] { return !page->isLoading() && page->findChildren<KSwitch *>().size() == 2; }));
    auto *bar = page->findChild<CustomAppBar *>();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->titleLabel()->text(), "News Notification Settings");
    EXPECT_EQ(page->findChild<QAbstractButton *>("backButton"), bar->leftButton());
    QWidget *intro = page->findChild<QWidget *>("subscriptionIntro");
    QWidget *divider = page->findChild<QWidget *>("subscriptionDivider");
    QWidget *list = page->findChild<QWidget *>("subscriptionList");
    ASSERT_TRUE(intro && divider && list);
    for (QWidget *w : {intro, divider, list})
        EXPECT_TRUE(bar->scrollArea()->isAncestorOf(w)) << w->objectName().toStdString();
    QCoreApplication::processEvents();
    const auto top = [page](QWidget *w) { return w->mapTo(page, QPoint(0, 0)).y(); };
    EXPECT_LT(top(intro), top(divider));
    EXPECT_LT(top(divider), top(list));
    EXPECT_TRUE(page->findChild<KSwitch *>("followSwitch3")->isVisible());
    qobject_cast<QAbstractButton *>(bar->leftButton())->click();
    EXPECT_TRUE(testutil::waitUntil([page] { return Navigator::instance().currentPage() != page; }));
}

// A long category name wraps beside its switch at 800x600: the switch stays in the window, named
// by the category, and the name is shown once.
TEST_F(NewsEditorTest, ALongCategoryNameLeavesItsSwitchInTheWindow) {
    start();
    const QString name = QStringLiteral("Sport, cultural and extra-curricular activities of the senior and further education "
                                        "and training phases");
    news()->newsCategories.set({NewsCategory{4, name}});
    backend.reply("getNewsSubscriptions", ok(Json::array()));
    auto page = std::make_unique<NewsNotificationSettings>();
    page->resize(800, 600);
    page->show();
    ASSERT_TRUE(testutil::waitUntil([&page] { return !page->isLoading(); }));
    QCoreApplication::processEvents();
    auto *sw = page->findChild<KSwitch *>("followSwitch4");
    auto *area = page->findChild<QScrollArea *>();
    ASSERT_TRUE(sw && area);
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
    const QRect knob(sw->knob()->mapTo(area->viewport(), QPoint(0, 0)), sw->knob()->size());
    EXPECT_TRUE(area->viewport()->rect().contains(knob)) << knob.x() << "+" << knob.width();
    EXPECT_EQ(sw->knob()->accessibleName(), name);
    int shown = 0;
    for (QLabel *l : page->findChildren<QLabel *>())
        shown += l->isVisible() && l->text() == name;
    EXPECT_EQ(shown, 1);
}

// The list is built again at each flip: the switch flipped from the keyboard went, and the
// keyboard with it. The flipped switch's new self keeps it, also when a refusal turns it back.
TEST_F(NewsEditorTest, AFollowSwitchFlippedFromTheKeyboardKeepsTheKeyboard) {
    start();
    NewsController *c = news();
    c->newsCategories.set({NewsCategory{3, "Sport"}, NewsCategory{4, "Academics"}});
    backend.reply("getNewsSubscriptions", ok(Json::array()));
    auto page = std::make_unique<NewsNotificationSettings>();
    page->resize(800, 600);
    page->show();
    ASSERT_TRUE(testutil::waitUntil([&page] { return !page->isLoading(); }));
    auto knob = [&page] {
        auto *sw = page->findChild<KSwitch *>("followSwitch4");
        return sw ? sw->knob() : nullptr;
    };
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "confirmed");
        backend.reply("updateNewsSubscription", refused ? this->refused("No access") : ok(Json::object()));
        const int sent = backend.count("updateNewsSubscription");
        knob()->setFocus();
        ASSERT_EQ(page->focusWidget(), knob());
        QAbstractButton *old = knob();
        QTest::keyClick(old, Qt::Key_Space);
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("updateNewsSubscription") == sent + 1; }));
        ASSERT_TRUE(testutil::waitForAnswers());
        ASSERT_TRUE(knob());
        EXPECT_EQ(page->focusWidget(), knob());
    }
}

// Categories that could not be read stand in as "Whole School": its follow switch is not offered
// (it would follow a category by an id the school may not have); Retry reads the categories.
TEST_F(NewsEditorTest, FollowSwitchesWaitForCategoriesThatCouldBeRead) {
    start();
    NewsController *c = news();
    backend.reply("getNewsCategory", refused("No access"));
    await(c->fetchNewsCategory(NewsController::caller().schoolId));
    ASSERT_FALSE(c->newsCategories.get().isEmpty()); // the stand-in
    backend.reply("getNewsSubscriptions", ok(Json::array()));
    auto page = std::make_unique<NewsNotificationSettings>();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading(); }));
    EXPECT_TRUE(page->findChild<QWidget *>("categoriesLoadFailed"));
    EXPECT_TRUE(page->findChildren<KSwitch *>().isEmpty());

    backend.reply("getNewsCategory", ok(Json::array({Json{{"id", 3}, {"name", "Sport"}, {"SID", "77"}}})));
    auto *retry = page->findChild<QAbstractButton *>("categoriesRetry");
    ASSERT_TRUE(retry);
    retry->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->findChild<KSwitch *>("followSwitch3"); }));
    EXPECT_FALSE(page->findChild<QWidget *>("categoriesLoadFailed"));
    EXPECT_EQ(backend.count("updateNewsSubscription"), 0);
}

// Opened before the school's categories were read, the screen reads them and offers their switches
// rather than saying there are none.
TEST_F(NewsEditorTest, FollowSwitchesOpenedBeforeTheCategoriesReadThem) {
    start();
    NewsController *c = news();
    ASSERT_TRUE(c->newsCategories.get().isEmpty());
    backend.reply("getNewsSubscriptions", ok(Json::array({Json{{"id", 1}, {"News_cat_id", "4"}, {"Following", "1"}}})));
    backend.delay("getNewsCategory", 200);
    auto page = std::make_unique<NewsNotificationSettings>();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading(); }));
    EXPECT_FALSE(page->findChild<QWidget *>("noCategories"));
    ASSERT_TRUE(testutil::waitUntil([&] { return page->findChild<KSwitch *>("followSwitch4"); }));
    EXPECT_TRUE(page->findChild<KSwitch *>("followSwitch3"));
    EXPECT_FALSE(page->findChild<QWidget *>("noCategories"));
    EXPECT_EQ(backend.last("getNewsCategory")->field("SID"), "77");
}

// On, off and on again in quick succession: the first flip's refusal, answered last, does not
// turn the switch off under the user's last choice.
TEST_F(NewsEditorTest, FollowSwitchKeepsTheLastChoiceWhenAnEarlierFlipAnswersLate) {
    start();
    NewsController *c = news();
    c->newsCategories.set({NewsCategory{4, "Academics"}});
    backend.reply("getNewsSubscriptions", ok(Json::array()));
    auto *page = new NewsNotificationSettings;
    ASSERT_TRUE(testutil::waitUntil([page] { return !page->isLoading(); }));
    StandInReply first = StandInReply::json(refused("Busy"));
    first.delayMs = 600;
    StandInReply second = StandInReply::json(ok(Json::object()));
    second.delayMs = 300;
    backend.replySequence("updateNewsSubscription", {first, second, StandInReply::json(ok(Json::object()))});
    std::vector<QCoro::Task<>> flips;
    for (const bool on : {true, false, true}) {
        flips.push_back(page->toggleSubscription(NewsCategory{4, "Academics"}, on));
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("updateNewsSubscription") == int(flips.size()); })); // in the order made
    }
    for (auto it = flips.rbegin(); it != flips.rend(); ++it) // the first flip's reply comes last
        await(std::move(*it));
    EXPECT_EQ(backend.last("updateNewsSubscription")->field("is_subscribed"), "1");
    EXPECT_TRUE(page->isFollowing(4));
    EXPECT_FALSE(toastTexts().contains("Error: Failed to update subscription for Academics"));
    delete page;
}

// A follow switch flipped, the screen then closed and another user signed in at the same school (or
// the school changed) before the school answered: the flip is not put into that user's followed
// feed, and its refusal is not said to them.
TEST_F(NewsEditorTest, AFollowFlipAnsweredForTheLastUserChangesAndSaysNothing) {
    start();
    NewsController *c = news();
    c->newsCategories.set({NewsCategory{4, "Academics"}});
    backend.reply("getNewsSubscriptions", ok(Json::array()));
    const struct {
        const char *name;
        Json reply;
        QString sid;
    } cases[] = {
        {"confirmed, the next user", ok(Json::object()), QStringLiteral("77")},
        {"refused, the next user", refused("Busy"), QStringLiteral("77")},
        {"refused, another school", refused("Busy"), QStringLiteral("78")},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        signIn();
        c->newsSubscriptions.set({});
        auto *page = new NewsNotificationSettings;
        ASSERT_TRUE(testutil::waitUntil([page] { return !page->isLoading(); }));
        backend.reply("updateNewsSubscription", k.reply);
        backend.hold("updateNewsSubscription"); // answered only once the page has gone and the next user is in
        const int sent = backend.count("updateNewsSubscription");
        auto flip = page->toggleSubscription(NewsCategory{4, "Academics"}, true);
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("updateNewsSubscription") == sent + 1; }));
        delete page;
        toaster.shown.clear();
        signIn(QStringLiteral("token-of-the-next-user"), k.sid);
        backend.release("updateNewsSubscription");
        await(std::move(flip));
        EXPECT_TRUE(c->followedCategoryIds().isEmpty()) << c->followedCategoryIds().join(',').toStdString();
        EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join("|").toStdString();
    }
}

// Two flips of one switch whose first reply comes last: the feed follows what the page shows.
TEST_F(NewsEditorTest, TheFeedKeepsTheLastConfirmedFlipWhenAnEarlierOneAnswersLate) {
    start();
    NewsController *c = news();
    c->newsCategories.set({NewsCategory{4, "Academics"}});
    backend.reply("getNewsSubscriptions", ok(Json::array()));
    const struct {
        const char *name;
        bool secondRefused;
        bool followed; // the page's switch and the feed's choice at the end
    } cases[] = {{"both confirmed", false, false}, {"the second refused", true, true}};
    for (const auto &t : cases) {
        SCOPED_TRACE(t.name);
        c->newsSubscriptions.set({});
        auto *page = new NewsNotificationSettings;
        ASSERT_TRUE(testutil::waitUntil([page] { return !page->isLoading(); }));
        StandInReply first = StandInReply::json(ok(Json::object()));
        first.delayMs = 600;
        StandInReply second = StandInReply::json(t.secondRefused ? refused("Busy") : ok(Json::object()));
        second.delayMs = 100;
        backend.clearRequests();
        backend.replySequence("updateNewsSubscription", {first, second});
        auto on = page->toggleSubscription(NewsCategory{4, "Academics"}, true);
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("updateNewsSubscription") == 1; }));
        auto off = page->toggleSubscription(NewsCategory{4, "Academics"}, false);
        await(std::move(off));
        await(std::move(on));
        EXPECT_EQ(page->isFollowing(4), t.followed);
        EXPECT_EQ(c->followedCategoryIds().contains("4"), t.followed);
        delete page;
    }
}

// Choices that could not be read are not shown as "every category off".
TEST_F(NewsEditorTest, FollowSwitchesAreNotShownOffWhenTheChoicesCouldNotBeRead) {
    start();
    NewsController *c = news();
    c->newsCategories.set({NewsCategory{3, "Sport"}, NewsCategory{4, "Academics"}});
    backend.reply("getNewsSubscriptions", refused("Down"));
    auto *page = new NewsNotificationSettings;
    ASSERT_TRUE(testutil::waitUntil([page] { return !page->isLoading(); }));
    EXPECT_TRUE(page->loadFailed());
    EXPECT_TRUE(page->findChild<QLabel *>("subscriptionsFailed"));
    EXPECT_TRUE(page->findChildren<KSwitch *>().isEmpty());
    // A later category list does not bring the switches back on unread choices.
    c->newsCategories.set({NewsCategory{3, "Sport"}});
    EXPECT_TRUE(page->findChildren<KSwitch *>().isEmpty());
    delete page;
}

// Choices that could not be read can be read again from the screen, which then shows them.
TEST_F(NewsEditorTest, FollowChoicesThatCouldNotBeReadAreReadAgainByRetry) {
    start();
    NewsController *c = news();
    c->newsCategories.set({NewsCategory{3, "Sport"}, NewsCategory{4, "Academics"}});
    backend.reply("getNewsSubscriptions", refused("Down"));
    auto *page = new NewsNotificationSettings;
    ASSERT_TRUE(testutil::waitUntil([page] { return !page->isLoading(); }));
    ASSERT_TRUE(page->loadFailed());
    const int reads = backend.count("getNewsSubscriptions");
    backend.reply("getNewsSubscriptions", ok(Json::array({Json{{"id", 1}, {"News_cat_id", "3"}, {"Following", "1"}}})));
    auto *retry = page->findChild<QAbstractButton *>("subscriptionsRetry");
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->accessibleName(), "Retry loading notification settings");
    retry->click();
    ASSERT_TRUE(testutil::waitUntil([page] { return !page->isLoading() && !page->loadFailed(); }));
    EXPECT_EQ(backend.count("getNewsSubscriptions"), reads + 1);
    EXPECT_FALSE(page->findChild<QLabel *>("subscriptionsFailed"));
    EXPECT_EQ(page->findChildren<KSwitch *>().size(), 2);
    EXPECT_TRUE(page->isFollowing(3));
    EXPECT_FALSE(page->isFollowing(4));
    delete page;
}

// A category's name in the edit and delete buttons' tips is text, never markup.
TEST_F(NewsEditorTest, CategoryButtonTipsShowTheNameAsWritten) {
    start();
    NewsController *c = news();
    const QString name = QStringLiteral("<img src=\"file:///etc/hostname\"><b>Trips</b>");
    backend.reply("getNewsCategory", ok(Json::array({Json{{"id", 5}, {"name", name}}})));
    ManageCategoriesPage *page = open<ManageCategoriesPage>("/ManageCategoriesPage");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([page] { return page->findChild<QPushButton *>("editCategory"); }));
    for (const char *button : {"editCategory", "deleteCategory"}) {
        const QString tip = page->findChild<QPushButton *>(button)->toolTip();
        EXPECT_FALSE(tip.contains(QStringLiteral("<img"))) << button;
        EXPECT_TRUE(tip.contains(QStringLiteral("&lt;img"))) << button;
    }
    EXPECT_EQ(c->newsCategories.get().first().name, name);
}

TEST_F(NewsEditorTest, ToolbarMarksTheSelectionAndTheLinkDialogInsertsAtTheCaret) {
    start();
    news();
    AddNewsPageImproved *page = open<AddNewsPageImproved>("/AddNewsPage");
    ASSERT_TRUE(page && page->isAllowed());
    auto *content = page->findChild<QPlainTextEdit *>("contentField");
    content->setPlainText(QStringLiteral("Sports day is on Friday"));
    auto press = [page](const char *name) { page->findChild<QPushButton *>(name)->click(); };
    // Before the field was focused there is no selection to mark.
    press("boldButton");
    EXPECT_EQ(content->toPlainText(), "Sports day is on Friday");
    QFocusEvent focus(QEvent::FocusIn);
    QApplication::sendEvent(content, &focus);
    QTextCursor c = content->textCursor();
    c.setPosition(7);
    c.setPosition(10, QTextCursor::KeepAnchor); // "day"
    content->setTextCursor(c);
    press("boldButton");
    EXPECT_EQ(content->toPlainText(), "Sports **day** is on Friday");
    EXPECT_EQ(content->textCursor().position(), 14);
    EXPECT_FALSE(content->textCursor().hasSelection());
    c = content->textCursor();
    c.movePosition(QTextCursor::End);
    content->setTextCursor(c);
    press("italicButton");
    EXPECT_EQ(content->toPlainText(), "Sports **day** is on Friday__");
    EXPECT_EQ(content->textCursor().position(), content->toPlainText().size());

    press("linkButton");
    QWidget *dialog = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (dialog = Navigator::instance().topWidget()) && dialog->objectName() == "addLinkDialog"; }));
    fieldLine(dialog, "linkUrlField")->setText(QStringLiteral(" school.example/sports "));
    fieldLine(dialog, "linkTextField")->setText(QStringLiteral("Programme"));
    dialog->findChild<QAbstractButton *>("linkAdd")->click();
    EXPECT_TRUE(testutil::waitUntil(
        [content] { return content->toPlainText() == "Sports **day** is on Friday__Programme (https://school.example/sports)"; }));
    EXPECT_EQ(content->textCursor().position(), content->toPlainText().size());
}

TEST(NewsEditorRules, LinkTextAndWidthArrangements) {
    const struct {
        const char *address, *text, *inserted;
    } links[] = {{"example.org", "", "https://example.org"},
                 {"example.org", "Site", "Site (https://example.org)"},
                 {"https://example.org", "", "https://example.org"},
                 {"http://example.org", " Site ", "Site (http://example.org)"},
                 {"Https://example.org", "", "Https://example.org"},
                 {"HTTP://example.org", "Site", "Site (HTTP://example.org)"},
                 {"httpsexample.org", "", "https://httpsexample.org"},
                 {"  ", "Site", ""}};
    for (const auto &l : links)
        EXPECT_EQ(AddNewsPageImproved::linkInsertText(l.address, l.text), l.inserted) << l.address;
    const std::pair<int, int> widths[] = {{500, 0}, {767, 0}, {768, 1}, {1023, 1}, {1024, 2}, {1920, 2}};
    for (const auto &[w, mode] : widths)
        EXPECT_EQ(AddNewsPageImproved::arrangementFor(w), mode) << w;
}

// The save button and the formatting buttons read at 4.5:1 or better: the strongest contrast
// between a letter's pixels and the button's own background.
TEST_F(NewsEditorTest, SaveAndFormattingButtonsAreReadable) {
    start();
    news()->newsCategories.set({NewsCategory{3, "Sport"}});
    AddNewsPageImproved *page = open<AddNewsPageImproved>("/AddNewsPage");
    ASSERT_TRUE(page && page->isAllowed());
    EXPECT_TRUE(testutil::waitForAnswers());
    for (const char *name : {"saveNewsButton", "boldButton", "italicButton", "linkButton"}) {
        auto *b = page->findChild<QAbstractButton *>(name);
        ASSERT_TRUE(b) << name;
        const QImage shot = b->grab().toImage();
        const QColor background = shot.pixelColor(8, shot.height() / 2); // left of the letters
        double best = 1;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                best = std::max(best, KitColors::contrastRatio(shot.pixelColor(x, y), background));
        EXPECT_GE(best, 4.5) << name;
    }
}

// The body rearranges its cards with its width; the app bar's Publish stands only in a window
// wider than 600 (Publish News under the form is always there).
TEST_F(NewsEditorTest, BodyRearrangesItsCardsWithTheWidth) {
    start();
    news();
    AddNewsPageImproved *page = open<AddNewsPageImproved>("/AddNewsPage");
    ASSERT_TRUE(page);
    auto *viewport = page->findChild<QWidget *>("editorScroll")->findChild<QWidget *>("qt_scrollarea_viewport");
    QWidget *barSave = page->findChild<QWidget *>("appBarSave");
    QWidget *save = page->findChild<QWidget *>("saveNewsButton");
    ASSERT_TRUE(barSave && save);
    const struct {
        int width, mode;
        bool barSave;
    } cases[] = {{700, 0, true}, {900, 1, true}, {1300, 2, true}, {600, 0, false}, {601, 0, true}, {500, 0, false}, {700, 0, true}};
    for (const auto &c : cases) {
        host.resize(c.width, 900);
        ASSERT_TRUE(testutil::waitUntil([&] { return page->arrangement() == c.mode && page->width() == c.width; }))
            << c.width << " " << viewport->width() << " " << page->width();
        for (const char *card : {"categoryCard", "basicInfoCard", "scheduleCard", "contentCard", "mediaCard"})
            EXPECT_TRUE(page->findChild<QWidget *>(card)->isVisible()) << card;
        EXPECT_EQ(barSave->isVisible(), c.barSave) << c.width;
        EXPECT_TRUE(save->isVisible()) << c.width;
    }
}

// Editing an article opens on its days here: a reply's UTC time late in the evening at UTC+2 is
// already the next day, as the news lists show it.
TEST_F(NewsEditorTest, EditingShowsTheArticlesDaysHere) {
    const testutil::LocalZone zone("Africa/Johannesburg"); // UTC+2 all year
    start();
    NewsController *c = news();
    c->newsCategories.set({NewsCategory{4, "Academics"}});
    const std::pair<const char *, const char *> cases[] = {
        {"2027-01-03 08:00:00", "2027-01-03"},
        {"2027-01-03T21:59:59Z", "2027-01-03"},
        {"2027-01-03T22:30:00Z", "2027-01-04"},
        {"2027-01-03T23:30:00+02:00", "2027-01-03"},
    };
    for (const auto &[text, day] : cases) {
        c->gNewsSelected.set(NewsModel::fromJson(
            Json{{"id", "42"}, {"title", "Term letter"}, {"category", "4"}, {"publishingDate", text}, {"date", text}}));
        AddNewsPageImproved *page = open<AddNewsPageImproved>("/AddNewsPage");
        ASSERT_TRUE(page && page->isEditMode()) << text;
        EXPECT_EQ(page->findChild<KTextField *>("publishingDateField")->text(), day) << text;
        EXPECT_EQ(page->findChild<KTextField *>("expiryDateField")->text(), day) << text;
        Navigator::instance().resetForTests();
    }
}
