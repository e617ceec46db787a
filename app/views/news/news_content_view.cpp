#include "news_content_view.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QUrl>

#include "core/async.h"
#include "core/console.h"
#include "utils/news/news_rich_text.h"
#include "utils/platform_utils.h"

NewsContentView::NewsContentView(const QString &message, QWidget *parent) : QTextBrowser(parent) {
    setObjectName(QStringLiteral("newsContent"));
    setAccessibleName(QStringLiteral("Article text"));
    setReadOnly(true);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl &url) { openLink(url); });
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] { fitHeight(); });

    // An empty message is an empty rich text; a message that looks like rich text but does not
    // decode gives an empty view; one that decodes but cannot be built is shown as plain text.
    if (message.isEmpty() || NewsRichText::isRichText(message)) {
        Json ops = NewsRichText::convertToAutoLinkifiedJson(message.isEmpty() ? QStringLiteral("[{\"insert\":\"\\n\"}]") : message);
        NewsRichText::finishOperations(ops);
        try {
            NewsRichText::buildDocument(ops, *document());
            m_rich = true;
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("News content could not be shown as rich text: ") + QString::fromUtf8(e.what()));
        }
    }
    if (!m_rich) {
        QString text = message;
        if (text.size() > kMaxPlainChars)
            text = text.left(kMaxPlainChars) + QStringLiteral("…");
        setHtml(NewsRichText::plainTextToLinkedHtml(text));
    }
    fitHeight();
}

bool NewsContentView::openLink(const QUrl &url) {
    if (!NewsRichText::isOpenableLink(url)) {
        Console::line(QStringLiteral("Link not opened (only web and mail addresses open): ") + url.scheme());
        return false;
    }
    fireAndForget(PlatformUtils::openUrl(url.toString()), QStringLiteral("Open link"));
    return true;
}

QSize NewsContentView::sizeHint() const {
    const int h = int(document()->size().height()) + 2 * frameWidth() + 4;
    return {QTextBrowser::sizeHint().width(), h};
}

void NewsContentView::resizeEvent(QResizeEvent *e) {
    QTextBrowser::resizeEvent(e);
    document()->setTextWidth(viewport()->width());
    fitHeight();
}

void NewsContentView::fitHeight() {
    const int h = int(document()->size().height()) + 2 * frameWidth() + 4;
    if (height() != h)
        setFixedHeight(h);
}
