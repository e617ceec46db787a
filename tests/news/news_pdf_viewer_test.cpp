// The news PDF viewer: a document that cannot be fetched, or comes back empty, is said to have
// failed with Retry, never shown as an empty document; Retry fetches it again.
#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "news_fixture.h"
#include "views/news/news_viewer_pages.h"
#include "widgets/documents/k_pdf_document.h"
#include "widgets/documents/k_pdf_page.h"
#include "widgets/static/load_failed_view.h"

namespace news_pdf_viewer_test {
class NewsPdfViewerTest : public NewsFixture {};

TEST_F(NewsPdfViewerTest, AFailedOrEmptyFetchSaysSoAndRetryFetchesAgain) {
    KPdfDocument doc;
    doc.paragraph(QStringLiteral("Term 1 newsletter"));
    const QByteArray pdf = doc.finish();
    StandInReply serverError{.status = 500, .body = "error", .contentType = "text/plain"};
    StandInReply empty{.status = 200, .body = {}, .contentType = "application/pdf"};
    StandInReply document{.status = 200, .body = pdf, .contentType = "application/pdf"};
    backend.replySequence(QStringLiteral("/media/77/News/letter.pdf"), {serverError, empty, document});
    NewsPdfViewerPage page(backend.origin() + QStringLiteral("/media/77/News/letter.pdf"));
    page.resize(800, 600);
    page.show();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        ASSERT_TRUE(testutil::waitUntil([&] { return page.failed()->isVisible(); })) << attempt;
        EXPECT_FALSE(page.pdf()->isVisible()) << attempt;
        EXPECT_FALSE(page.status()->isVisible()) << attempt;
        EXPECT_EQ(page.failed()->message(), QStringLiteral("Failed to load the document."));
        QTest::mouseClick(page.failed()->retryButton(), Qt::LeftButton);
    }
    ASSERT_TRUE(testutil::waitUntil([&] { return page.pdf()->isVisible(); }));
    EXPECT_FALSE(page.failed()->isVisible());
    EXPECT_EQ(page.pdf()->pageCount(), 1);
    EXPECT_EQ(backend.count(QStringLiteral("/media/77/News/letter.pdf")), 3);
}
// A document larger than any an article can carry (a host sending without end) is cut off and
// said to be too large, not read whole into memory.
TEST_F(NewsPdfViewerTest, ADocumentPastTheSizeLimitIsNotOpened) {
    StandInReply huge{.status = 200, .body = QByteArray(NewsPdfViewerPage::kMaxDocumentBytes + 1, 'x'), .contentType = "application/pdf"};
    backend.replySequence(QStringLiteral("/media/77/News/huge.pdf"), {huge});
    NewsPdfViewerPage page(backend.origin() + QStringLiteral("/media/77/News/huge.pdf"));
    page.resize(800, 600);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.status()->text() == QStringLiteral("This document is too large to open here."); }, testutil::scaledWaitMs(10000)));
    EXPECT_TRUE(page.status()->isVisible());
    EXPECT_FALSE(page.pdf()->isVisible());
    EXPECT_FALSE(page.failed()->isVisible());
}

// A document address over http on another host is not fetched: the article's file would cross the
// network in the clear. 0.0.0.0 reaches the stand-in backend without being a loopback address.
TEST_F(NewsPdfViewerTest, ADocumentInTheClearFromAnotherHostIsNotFetched) {
    NewsPdfViewerPage page(QStringLiteral("http://0.0.0.0:%1/media/77/News/letter.pdf").arg(backend.port()));
    page.resize(800, 600);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.status()->text() == QStringLiteral("This document cannot be opened."); }));
    EXPECT_FALSE(page.pdf()->isVisible());
    EXPECT_EQ(backend.count(QStringLiteral("/media/77/News/letter.pdf")), 0);
}
} // namespace news_pdf_viewer_test
