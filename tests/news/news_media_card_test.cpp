// The news editor's "Media Attachments" card through its widgets: the slots' captions and limits,
// the staff badges and notices, the remove questions, the refusals said to users who are not
// staff and the picker's failures. With QUORVALE_NEWS_SHOTS set, pictures of the card (staff and
// not, empty and with files, 800 px and 1400 px wide) go to /tmp/news_shots (or the absolute
// folder it names).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "accessibility_audit.h"
#include "answers_util.h"
#include "controllers/news/news_controller.h"
#include "core/async.h"
#include "news_fixture.h"
#include "plugins/i_file_picker.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "test_pictures.h"
#include "ui/navigator.h"
#include "utils/media/upload_runner.h"
#include "views/media/teacher_video_upload_widget.h"
#include "views/media/voice_recording_widget.h"
#include "views/media/you_tube_input_widget.h"
#include "views/news/add_news_page.h"
#include "views/notes/attachment_slots_panel.h"
#include "widgets/safe_image.h"
#include "widgets/style/material_icons.h"

namespace news_media_card_test_detail {
// Answers the next pick with `next`, or throws `error` (a plug-in's failure) when it is set; counts
// the picks asked for.
class CardFilePicker : public IFilePicker {
public:
    QList<PickedFile> next;
    QStringList errors; // thrown in turn, one per pick, before `next` is answered
    int asked = 0;
    QCoro::Task<QList<PickedFile>> pickFiles(FilePickRequest) override {
        ++asked;
        if (!errors.isEmpty())
            throw PluginError(PluginError::kFailed, errors.takeFirst());
        QList<PickedFile> out = next;
        next.clear();
        co_return out;
    }
};
} // namespace news_media_card_test_detail

class NewsMediaCardTest : public NewsFixture {
protected:
    void SetUp() override {
        NewsFixture::SetUp();
        signIn();
        showAppOn(host, 1100, 900);
        picker = std::make_shared<news_media_card_test_detail::CardFilePicker>();
        Plugins::registerPlugin<IFilePicker>(picker);
        backend.reply("getNewsCategory", ok(Json::array({Json{{"id", 3}, {"name", "Sport"}, {"SID", "77"}}})));
    }
    void TearDown() override {
        Navigator::instance().resetForTests();
        NewsFixture::TearDown();
    }
    // The editor opened over a plain page, for a new article or for `attachments` of article 42.
    AddNewsPageImproved *openEditor(const QString &role, const QString &attachments = QString()) {
        start(role);
        auto &news = Di::putPermanent<NewsController>();
        news.newsCategories.set({NewsCategory{3, "Sport"}});
        NewsModel article;
        if (!attachments.isNull()) {
            article.id = QStringLiteral("42");
            article.title = QStringLiteral("Sports day");
            article.category = QStringLiteral("3");
            article.status = NewsStatus::Editor;
            article.message = QStringLiteral("[{\"insert\":\"Bring a hat\\n\"}]");
            article.image = attachments;
            article.date = QDateTime(QDate(2027, 1, 31), QTime(0, 0));
            article.publishingDate = QDateTime(QDate(2027, 1, 4), QTime(0, 0));
        }
        news.gNewsSelected.set(article);
        fireAndForget(Navigator::instance().push([] { return new QWidget; }), "base");
        fireAndForget(Navigator::instance().toNamed(QStringLiteral("/AddNewsPage")), "open");
        testutil::waitOrEnd([] { return qobject_cast<AddNewsPageImproved *>(Navigator::instance().currentPage()); }, "the news editor");
        return qobject_cast<AddNewsPageImproved *>(Navigator::instance().currentPage());
    }
    // A top dialog's button of that name, once a dialog is open.
    static QAbstractButton *dialogButton(const char *name) {
        if (!testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }))
            return nullptr;
        return Navigator::instance().topWidget()->findChild<QAbstractButton *>(QString::fromLatin1(name));
    }
    static QString dialogText() {
        auto *t = Navigator::instance().topWidget()->findChild<QLabel *>(QStringLiteral("confirmText"));
        return t ? t->text() : QString();
    }
    bool toasted(const QString &text) { return testutil::waitUntil([&] { return toastTexts().contains(text); }, 5000); }

    // The editor opens for staff only: the card of a user who is not staff is its panel alone,
    // over the editor's slots.
    static std::unique_ptr<QWidget> cardAlone(UploadRunner *runner, bool staff, int width) {
        auto alone = std::make_unique<QWidget>();
        QPalette white = alone->palette();
        white.setColor(QPalette::Window, Qt::white);
        alone->setPalette(white);
        alone->setAutoFillBackground(true);
        auto *l = new QVBoxLayout(alone.get());
        l->addWidget(new AttachmentSlotsPanel(runner, AddNewsPageImproved::mediaPanelOptions(staff)));
        alone->resize(width, 400);
        alone->show();
        alone->resize(width, alone->heightForWidth(width) > 0 ? alone->heightForWidth(width) : alone->sizeHint().height());
        return alone;
    }
    std::shared_ptr<news_media_card_test_detail::CardFilePicker> picker;
    QWidget host;
};

TEST_F(NewsMediaCardTest, PicturesOfTheCard) {
    const QString v = qEnvironmentVariable("QUORVALE_NEWS_SHOTS");
    if (v.isEmpty())
        GTEST_SKIP() << "pictures of the media card are taken with QUORVALE_NEWS_SHOTS";
    const QString dir = v.startsWith(QLatin1Char('/')) ? v : QStringLiteral("/tmp/news_shots");
    QDir().mkpath(dir);
    const QString stored = QStringLiteral("sports_day.jpg,term_letter.pdf,Recording_news42.m4a,"
                                          "https://www.youtube.com/watch?v=abcdefghijk,teacher_video_1767500000000_1001.mp4");
    const struct {
        const char *name;
        const char *role;
        bool files;
    } cases[] = {{"staff-empty", "2", false}, {"staff-files", "2", true}, {"parent-empty", "3", false}, {"parent-files", "3", true}};
    backend.replyRaw(QStringLiteral("/media/77/News/sports_day.jpg"), 200, testutil::pictureBytes(QColor(0x2E, 0x7D, 0x32), QSize(640, 480)),
                     "image/jpeg");
    for (const auto &k : cases) {
        const bool staff = QLatin1String(k.role) == QLatin1String("2");
        // The editor opens for staff only: the card of a user who is not staff is shown alone.
        AddNewsPageImproved *page = openEditor(QStringLiteral("2"), k.files ? stored : QString());
        ASSERT_TRUE(page);
        if (k.files) {
            picker->next = {PickedFile{QStringLiteral("assembly.png"), QString(), 0,
                                       testutil::pictureBytes(QColor(0x42, 0x85, 0xF4), QSize(400, 300), "PNG")}};
            await(page->attachments()->pickImage(1));
        }
        QWidget *card = page->findChild<QWidget *>(QStringLiteral("mediaCard"));
        std::unique_ptr<QWidget> alone;
        ASSERT_TRUE(card || !staff);
        for (int width : {800, 1400}) {
            if (!staff) {
                alone = cardAlone(page->runner(), false, width / 2 + 200);
                card = alone.get();
            }
            host.resize(width, 900);
            testutil::drainEvents();
            testutil::waitUntil([] { return false; }, 300); // previews decode off the window's thread
            card->grab().save(dir + QStringLiteral("/%1-%2.png").arg(QLatin1String(k.name)).arg(width));
            if (staff)
                page->grab().save(dir + QStringLiteral("/page-%1-%2.png").arg(QLatin1String(k.name)).arg(width));
        }
        alone.reset();
        Navigator::instance().resetForTests();
        showAppOn(host, 1100, 900); // the next editor in the window again
    }
}

// Empty slots say what they take, the slots' heads their limit; the pictures fill the panel's
// width as a square grid, five abreast on a panel wider than 600 px and three otherwise.
TEST_F(NewsMediaCardTest, SlotsSayWhatTheyTakeAndThePicturesFillTheWidth) {
    AddNewsPageImproved *page = openEditor(QStringLiteral("2"));
    ASSERT_TRUE(page);
    AttachmentSlotsPanel *panel = page->attachments();
    for (const char *name : {"imageLimit", "pdfLimit"}) {
        auto *limit = panel->findChild<QLabel *>(QString::fromLatin1(name));
        ASSERT_TRUE(limit) << name;
        EXPECT_EQ(limit->text(), "Max 5 files");
    }
    EXPECT_EQ(panel->imageTile(0)->text(), "Add Image");
    EXPECT_EQ(panel->pdfTile(4)->text(), "Add PDF");
    EXPECT_EQ(panel->imageTile(0)->accessibleName(), "Add image 1");
    page->runner()->media.setPdf(0, QStringLiteral("term_letter.pdf"), QString(), "%PDF-1.4\n");
    panel->refresh();
    EXPECT_EQ(panel->pdfTile(0)->text(), "term_letter.pdf");
    EXPECT_EQ(panel->pdfTile(0)->size(), QSize(120, 80));
    // The window's width, and the columns its card's panel gets (the wide editor puts the card in
    // its narrower right column).
    const struct {
        int width, columns;
    } cases[] = {{800, 5}, {560, 3}, {1400, 3}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.width);
        host.resize(k.width, 900);
        auto *grid = panel->findChild<QWidget *>(QStringLiteral("imageGrid"));
        ASSERT_TRUE(grid);
        ASSERT_TRUE(testutil::waitUntil([&] { return panel->imageTile(0)->width() > 48 && grid->width() > 0; }));
        testutil::drainEvents();
        const int columns = grid->width() > 600 ? 5 : 3;
        EXPECT_EQ(columns, k.columns) << grid->width();
        QToolButton *first = panel->imageTile(0);
        EXPECT_EQ(first->width(), first->height());
        EXPECT_NEAR(first->width() * columns + 12 * (columns - 1), grid->width(), columns);
        // The next row begins with the slot after the last column.
        EXPECT_EQ(panel->imageTile(columns - 1)->mapTo(grid, QPoint()).y(), first->mapTo(grid, QPoint()).y());
        EXPECT_GT(panel->imageTile(columns % 5)->mapTo(grid, QPoint()).y() + (columns == 5 ? 1 : 0), first->mapTo(grid, QPoint()).y());
    }
}

// Staff see the video link under its green "Teachers Only" badge (the uploader wears its blue
// one); other users see the two notices in their place.
TEST_F(NewsMediaCardTest, VideoSectionsByRole) {
    AddNewsPageImproved *page = openEditor(QStringLiteral("2"));
    ASSERT_TRUE(page);
    for (bool staff : {true, false}) {
        SCOPED_TRACE(staff);
        std::unique_ptr<QWidget> alone = staff ? nullptr : cardAlone(page->runner(), false, 600);
        QWidget *card = staff ? static_cast<QWidget *>(page->attachments()) : alone.get();
        auto *badge = card->findChild<QLabel *>(QStringLiteral("videoLinkTeachersOnly"));
        EXPECT_EQ(badge != nullptr, staff);
        if (badge) {
            EXPECT_EQ(badge->text(), "Teachers Only");
        }
        EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("teachersOnlyBadge")) != nullptr, staff);
        EXPECT_EQ(card->findChild<YouTubeInputWidget *>() != nullptr, staff);
        auto *linkNotice = card->findChild<QLabel *>(QStringLiteral("videoLinkNoticeText"));
        auto *videoNotice = card->findChild<QLabel *>(QStringLiteral("teacherVideoNoticeText"));
        EXPECT_EQ(linkNotice == nullptr, staff);
        EXPECT_EQ(videoNotice == nullptr, staff);
        if (linkNotice && videoNotice) {
            EXPECT_EQ(linkNotice->text(), "YouTube videos can only be added by teachers and administrators for learner safety");
            EXPECT_EQ(videoNotice->text(), "Video uploads are restricted to teachers and administrators for learner safety");
            EXPECT_TRUE(linkNotice->font().italic());
        }
    }
}

// The voice note's and the video link's "Remove" on their heads ask first; "Cancel" keeps what
// is attached, the red "Remove" drops it (and the article is then saved without it).
TEST_F(NewsMediaCardTest, HeadRemoveButtonsAskFirst) {
    const struct {
        const char *button, *question;
    } cases[] = {{"voiceNoteRemove", "Are you sure you want to remove this voice note?"},
                 {"videoLinkHeadRemove", "Are you sure you want to remove this YouTube video?"}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.button);
        AddNewsPageImproved *page = openEditor(QStringLiteral("2"), QStringLiteral("a.jpg,c.m4a,https://www.youtube.com/watch?v=abcdefghijk"));
        ASSERT_TRUE(page);
        const AttachmentSlots &media = page->runner()->media;
        auto attached = [&] { return QLatin1String(k.button) == QLatin1String("voiceNoteRemove") ? media.hasVoiceNote : media.hasYouTubeVideo; };
        ASSERT_TRUE(attached());
        auto *remove = page->findChild<QAbstractButton *>(QString::fromLatin1(k.button));
        ASSERT_TRUE(remove);
        EXPECT_TRUE(remove->isVisibleTo(page));
        EXPECT_EQ(remove->text(), "Remove");
        remove->click();
        QAbstractButton *cancel = dialogButton("confirmNo");
        ASSERT_TRUE(cancel);
        EXPECT_EQ(dialogText(), QString::fromLatin1(k.question));
        EXPECT_EQ(cancel->text(), "Cancel");
        cancel->click();
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
        EXPECT_TRUE(attached());
        remove->click();
        QAbstractButton *yes = dialogButton("confirmYes");
        ASSERT_TRUE(yes);
        EXPECT_EQ(yes->text(), "Remove");
        yes->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return !attached(); }));
        EXPECT_FALSE(remove->isVisibleTo(page));
        EXPECT_FALSE(media.mediaText().value_or(QString()).contains(QLatin1String(".m4a")) &&
                     QLatin1String(k.button) == QLatin1String("voiceNoteRemove"));
        if (QLatin1String(k.button) == QLatin1String("videoLinkHeadRemove")) {
            EXPECT_EQ(page->attachments()->videoLink()->video(), std::nullopt);
        }
        Navigator::instance().resetForTests();
    }
}

// A video handed to the card of a user who is not staff, however it got there, is refused in the
// orange "Permission Denied" bar and nothing changes; a link the article already had stays.
TEST_F(NewsMediaCardTest, VideosOfUsersWhoAreNotStaffAreRefused) {
    AddNewsPageImproved *page = openEditor(QStringLiteral("2"), QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk"));
    ASSERT_TRUE(page);
    std::unique_ptr<QWidget> alone = cardAlone(page->runner(), false, 600);
    AttachmentSlotsPanel *panel = alone->findChild<AttachmentSlotsPanel *>();
    ASSERT_TRUE(panel);
    const AttachmentSlots &media = page->runner()->media;
    panel->addVideoLink(MediaAttachment::createYouTubeAttachment("t", "https://www.youtube.com/watch?v=zzzzzzzzzzz"));
    EXPECT_TRUE(toasted("Permission Denied: Only teachers and administrators can add YouTube videos for learner safety"));
    await(panel->removeVideoLink());
    EXPECT_TRUE(toasted("Permission Denied: Only teachers and administrators can manage YouTube videos"));
    panel->addTeacherVideo(MediaAttachment::createVideoAttachment("teacher_video_1_1001.mp4", 120, 10));
    EXPECT_TRUE(toasted("Permission Denied: Only teachers and administrators can upload videos for learner safety"));
    EXPECT_FALSE(Navigator::instance().isOverlayOpen());
    EXPECT_EQ(media.mediaText(), QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk"));
    EXPECT_FALSE(media.hasTeacherVideo);
}

// A picker that fails says why in the red "Error" bar and leaves the slot as it was; a picture
// picker caught in a failed state is asked once more.
TEST_F(NewsMediaCardTest, PickerFailuresAreSaidInTheBar) {
    const struct {
        const char *what;
        bool pdf;
        QStringList errors;
        const char *said; // nothing: the second ask filled the slot
        int asked;
    } cases[] = {
        {"refused access", false, {"Permission to read the photos was not given"}, "Permission denied. Please allow access to photos in settings.", 1},
        {"denied", false, {"access denied"}, "Permission denied. Please allow access to photos in settings.", 1},
        {"other", false, {"the portal is gone"}, "Error opening image picker: failed: the portal is gone", 1},
        {"failed state twice", false, {"picker in failed state", "picker in failed state"}, "Unable to access photo picker. Please try again.", 2},
        {"failed state once", false, {"picker in failed state"}, nullptr, 2},
        {"PDF", true, {"the portal is gone"}, "Failed to pick PDF: failed: the portal is gone", 1},
    };
    AddNewsPageImproved *page = openEditor(QStringLiteral("2"));
    ASSERT_TRUE(page);
    AttachmentSlotsPanel *panel = page->attachments();
    const PickedFile photo{QStringLiteral("photo.png"), QString(), 0, testutil::pictureBytes(Qt::red, QSize(40, 30), "PNG")};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        picker->asked = 0;
        picker->errors = k.errors;
        picker->next = {photo};
        toaster.shown.clear();
        page->runner()->media.clearImage(2);
        panel->refresh();
        await(k.pdf ? panel->pickPdf(2) : panel->pickImage(2));
        EXPECT_EQ(picker->asked, k.asked);
        if (k.said) {
            EXPECT_TRUE(toasted(QStringLiteral("Error: ") + QString::fromLatin1(k.said)));
            EXPECT_FALSE(page->runner()->media.images[2].filled());
            EXPECT_FALSE(page->runner()->media.pdfs[2].filled());
            EXPECT_EQ(panel->imageMessage() + panel->pdfMessage(), QString());
            EXPECT_FALSE(page->runner()->media.hasRefusals()); // nothing blocks the save
        } else {
            EXPECT_EQ(page->runner()->media.images[2].name, "photo.png");
        }
        picker->next.clear();
    }
}

// An edited article's video link and teacher video show in their panels (with their "Remove"),
// not an empty link field and the uploader's button over a video that is attached all the same.
TEST_F(NewsMediaCardTest, AnEditedArticlesVideosShowInTheirPanels) {
    const QString link = QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk");
    AddNewsPageImproved *page = openEditor(QStringLiteral("2"), link + QStringLiteral(",teacher_video_1767500000000_1001.mp4"));
    ASSERT_TRUE(page);
    AttachmentSlotsPanel *panel = page->attachments();
    ASSERT_TRUE(panel->videoLink()->video().has_value());
    EXPECT_EQ(panel->videoLink()->video()->url, link);
    EXPECT_EQ(panel->videoLink()->field()->text(), link);
    ASSERT_TRUE(panel->teacherVideo()->video().has_value());
    EXPECT_EQ(panel->teacherVideo()->video()->filename, QStringLiteral("teacher_video_1767500000000_1001.mp4"));
    // Removed in its panel, it is gone from what the article is saved with.
    page->findChild<QAbstractButton *>(QStringLiteral("teacherVideoRemove"))->click();
    QAbstractButton *yes = dialogButton("confirmYes");
    ASSERT_TRUE(yes);
    yes->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->runner()->media.hasTeacherVideo; }));
    EXPECT_EQ(page->runner()->media.mediaText(), link);
}

// An edited article's stored pictures show in their slots from where the feed shows them; one that
// cannot be read says "Failed"; a picture picked into the slot takes its place.
TEST_F(NewsMediaCardTest, StoredPicturesShowInTheirSlots) {
    backend.replyRaw(QStringLiteral("/media/77/News/shown.jpg"), 200, testutil::pictureBytes(Qt::green, QSize(64, 48)), "image/jpeg");
    AddNewsPageImproved *page = openEditor(QStringLiteral("2"), QStringLiteral("shown.jpg,missing.jpg"));
    ASSERT_TRUE(page);
    AttachmentSlotsPanel *panel = page->attachments();
    auto stored = [panel](int slot) { return panel->imageTile(slot)->findChild<SafeImageView *>(QStringLiteral("storedPicture%1").arg(slot + 1)); };
    ASSERT_TRUE(stored(0) && stored(1));
    EXPECT_TRUE(testutil::waitUntil([&] { return stored(0)->state() == SafeImageView::State::Shown; }));
    EXPECT_TRUE(testutil::waitUntil([&] { return stored(1)->state() == SafeImageView::State::Failed; }));
    bool saysFailed = false;
    for (QLabel *l : stored(1)->findChildren<QLabel *>())
        saysFailed = saysFailed || l->text() == QLatin1String("Failed");
    EXPECT_TRUE(saysFailed);
    EXPECT_EQ(panel->imageTile(0)->accessibleName(), "Image 1: shown.jpg");
    picker->next = {PickedFile{QStringLiteral("new.png"), QString(), 0, testutil::pictureBytes(Qt::red, QSize(40, 30), "PNG")}};
    await(panel->pickImage(1));
    EXPECT_EQ(stored(1), nullptr);
    EXPECT_EQ(page->runner()->media.images[1].name, "new.png");
    page->runner()->media.clearImage(0);
    panel->refresh();
    EXPECT_EQ(stored(0), nullptr);
    EXPECT_EQ(panel->imageTile(0)->text(), "Add Image");
}

// Each section card of the editor is headed by its icon and title over a thin divider; the
// attachments' card by the paper clip.
TEST_F(NewsMediaCardTest, SectionCardsWearTheirIcons) {
    AddNewsPageImproved *page = openEditor(QStringLiteral("2"));
    ASSERT_TRUE(page);
    const struct {
        const char *card, *title;
    } cases[] = {{"categoryCard", "Category"}, {"basicInfoCard", "Basic Information"}, {"mediaCard", "Media Attachments"}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.card);
        auto *card = page->findChild<QWidget *>(QString::fromLatin1(k.card));
        ASSERT_TRUE(card);
        auto *title = card->findChild<QLabel *>(QStringLiteral("cardTitle"));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->text(), QString::fromLatin1(k.title));
        EXPECT_TRUE(card->findChild<QWidget *>(QStringLiteral("cardDivider")));
    }
    // Every icon the editor and its card name is in the icon face.
    for (const char *icon : {"category", "info", "schedule", "edit_note", "attach_file", "photo_library", "picture_as_pdf", "mic",
                             "play_circle_filled", "add_photo_alternate", "upload_file", "warning", "shield"})
        EXPECT_NE(MaterialIcons::byName(QString::fromLatin1(icon)), 0) << icon;
}

// A screen reader finds every control of the card by its name, with files and without.
TEST_F(NewsMediaCardTest, TheCardReadsToAScreenReader) {
    for (const char *attachments : {"", "a.jpg,b.pdf,c.m4a,https://www.youtube.com/watch?v=abcdefghijk,d.mp4"}) {
        SCOPED_TRACE(attachments);
        AddNewsPageImproved *page = openEditor(QStringLiteral("2"), *attachments ? QString::fromLatin1(attachments) : QString());
        ASSERT_TRUE(page);
        auto *card = page->findChild<QWidget *>(QStringLiteral("mediaCard"));
        ASSERT_TRUE(card);
        EXPECT_EQ(testutil::accessibilityProblems(card), QStringList());
        EXPECT_EQ(testutil::alikeNamedControls(card), QStringList());
        Navigator::instance().resetForTests();
        showAppOn(host, 1100, 900);
    }
}
