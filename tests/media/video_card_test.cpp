// The video-link card: error texts, the preview address, and what its play button opens.
#include <gtest/gtest.h>
#include "answers_util.h"

#include <QLabel>
#include <QPushButton>

#include "backend_test.h"
#include "plugins/plugins.h"
#include "recording_url_launcher.h"
#include "views/media/you_tube_embed_widget.h"
#include "widgets/style/material_icons.h"

class VideoCardTest : public BackendTest {};

TEST_F(VideoCardTest, CardFindsTheIdShowsErrorsAndOpensOnlyTheRebuiltWatchAddress) {
    const auto attach = [](const QString &url, std::optional<QString> thumb = std::nullopt) {
        MediaAttachment a = MediaAttachment::createYouTubeAttachment("Fractions", url);
        a.thumbnailUrl = std::move(thumb);
        return a;
    };
    YouTubeEmbedWidget empty(attach(""));
    EXPECT_EQ(empty.errorText(), "Invalid YouTube URL");
    YouTubeEmbedWidget vLink(attach("https://youtube.com/v/dQw4w9WgXcQ"));
    EXPECT_EQ(vLink.errorText(), "Unable to extract video ID from URL");
    EXPECT_EQ(vLink.openAddress(), "");

    // A stored link on another host: the card opens the video service's own watch page.
    YouTubeEmbedWidget hostile(attach("https://evil.example/phish?youtube.com/watch?v=dQw4w9WgXcQ&next=evil"));
    EXPECT_FALSE(hostile.hasError());
    EXPECT_EQ(hostile.openAddress(), "https://www.youtube.com/watch?v=dQw4w9WgXcQ");
    EXPECT_EQ(hostile.previewUrl(), "https://img.youtube.com/vi/dQw4w9WgXcQ/hqdefault.jpg");
    // An empty preview address stays empty (only a missing one falls back).
    YouTubeEmbedWidget emptyThumb(attach("https://youtu.be/dQw4w9WgXcQ", QString("")));
    EXPECT_EQ(emptyThumb.previewUrl(), "");
}

// Play and "Watch on YouTube" open the watch page; with no browser to take it the card says so.
TEST_F(VideoCardTest, APressThatOpensNothingIsSaid) {
    auto launcher = std::make_shared<RecordingUrlLauncher>();
    Plugins::registerPlugin<IUrlLauncher>(launcher);
    YouTubeEmbedWidget card(MediaAttachment::createYouTubeAttachment("Fractions", "https://youtu.be/dQw4w9WgXcQ"));
    const QString watch = "https://www.youtube.com/watch?v=dQw4w9WgXcQ";
    for (const char *button : {"playButton", "watchButton"}) {
        launcher->opened.clear();
        toaster.shown.clear();
        launcher->accept = true;
        auto *b = card.findChild<QPushButton *>(button);
        ASSERT_TRUE(b) << button;
        b->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return launcher->opened.size() == 1; })) << button;
        EXPECT_EQ(launcher->opened.first(), watch) << button;
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(lastToast(), "") << button;

        launcher->accept = false;
        b->click();
        EXPECT_TRUE(testutil::waitUntil([&] { return !lastToast().isEmpty(); })) << button;
        EXPECT_EQ(lastToast(), "Error: The video could not be opened. Please open " + watch + " in your browser.") << button;
    }
}

// A card given another link shows that link alone: an earlier error or video does not linger.
TEST_F(VideoCardTest, AnotherLinkReplacesWhatTheLastOneShowed) {
    const auto attach = [](const QString &url) { return MediaAttachment::createYouTubeAttachment("Fractions", url); };
    YouTubeEmbedWidget card(attach(""));
    ASSERT_TRUE(card.hasError());
    card.setAttachment(attach("https://youtu.be/dQw4w9WgXcQ"));
    EXPECT_FALSE(card.hasError());
    EXPECT_EQ(card.errorText(), "");
    EXPECT_TRUE(card.findChild<QPushButton *>("playButton"));
    EXPECT_FALSE(card.findChild<QWidget *>("videoError"));

    card.setAttachment(attach("https://youtube.com/v/aaaaaaaaaaa"));
    EXPECT_EQ(card.errorText(), "Unable to extract video ID from URL");
    EXPECT_EQ(card.openAddress(), "");
    EXPECT_EQ(card.previewUrl(), "");
}

// The card's marks: the error box's red icon, the red round play button with its white play mark,
// and "Watch on YouTube" as a badge with a play mark beside "Teacher Curated Content".
TEST_F(VideoCardTest, TheCardShowsItsMarks) {
    YouTubeEmbedWidget broken(MediaAttachment::createYouTubeAttachment("Fractions", ""));
    auto *errorIcon = broken.findChild<QLabel *>("videoErrorIcon");
    ASSERT_TRUE(errorIcon);
    EXPECT_EQ(errorIcon->text(), MaterialIcons::glyph(MaterialIcons::error));
    // Under the bold "Error loading video", the error's words are smaller, both centred.
    auto *errorTitle = broken.findChild<QLabel *>("videoErrorTitle");
    auto *errorText = broken.findChild<QLabel *>("videoErrorText");
    ASSERT_TRUE(errorTitle && errorText);
    EXPECT_EQ(errorTitle->text(), "Error loading video");
    EXPECT_GE(errorTitle->font().weight(), QFont::Bold);
    EXPECT_LT(errorText->font().pointSizeF(), errorTitle->font().pointSizeF());
    EXPECT_TRUE(errorTitle->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(errorText->alignment() & Qt::AlignHCenter);

    YouTubeEmbedWidget card(MediaAttachment::createYouTubeAttachment("Fractions", "https://youtu.be/dQw4w9WgXcQ"));
    for (const char *name : {"playButton", "watchButton"}) {
        auto *b = card.findChild<QPushButton *>(name);
        ASSERT_TRUE(b) << name;
        EXPECT_FALSE(b->icon().isNull()) << name << " has its play mark";
    }
    EXPECT_EQ(card.findChild<QPushButton *>("playButton")->text(), "");
    EXPECT_EQ(card.findChild<QPushButton *>("watchButton")->text(), "Watch on YouTube");
    bool curated = false;
    for (const QLabel *l : card.findChildren<QLabel *>())
        curated = curated || l->text() == "Teacher Curated Content";
    EXPECT_TRUE(curated);
}
