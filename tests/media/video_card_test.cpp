// The video-link card: error texts, the preview address, and what its play button opens.
#include <gtest/gtest.h>

#include "backend_test.h"
#include "views/media/you_tube_embed_widget.h"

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
