#include "news_content_view.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QUrl>

#include "core/async.h"
#include "core/console.h"
#include "utils/formatters.h"
#include "utils/news/news_rich_text.h"
#include "utils/platform_utils.h"

NewsContentView::NewsContentView(const QString &message, QWidget *parent, int textWidth) : QTextBrowser(parent) {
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

    const bool looksRich = message.isEmpty() || NewsRichText::isRichText(message);
    if (looksRich) {
        m_inset = 1;
        setViewportMargins(m_inset, m_inset, m_inset, m_inset);
    }
    if (textWidth > 0)
        document()->setTextWidth(textWidth - 2 * m_inset);

    // An empty message is an empty rich text. A message that looks like rich text but does not
    // decode (plain text that opens with "[", a quote escaped once) or that decodes but cannot be
    // built is shown as plain text, as written: an empty view would hide the article's words.
    if (looksRich) {
        Json ops = NewsRichText::convertToAutoLinkifiedJson(message.isEmpty() ? QStringLiteral("[{\"insert\":\"\\n\"}]") : message);
        const bool decoded = !ops.empty();
        NewsRichText::finishOperations(ops);
        if (decoded) {
            try {
                NewsRichText::buildDocument(ops, *document());
                m_rich = true;
            } catch (const std::exception &e) {
                Console::line(QStringLiteral("News content could not be shown as rich text: ") + QString::fromUtf8(e.what()));
            }
        }
    }
    if (!m_rich) {
        m_inset = 0;
        setViewportMargins(0, 0, 0, 0);
        if (textWidth > 0)
            document()->setTextWidth(textWidth);
        QString text = message;
        if (text.size() > kMaxPlainChars)
            text = Formatters::leftWhole(text, kMaxPlainChars) + QStringLiteral("…");
        // The message as it was written: runs of spaces, indentation and tabs are kept.
        setHtml(QStringLiteral("<div style=\"white-space: pre-wrap\">") + NewsRichText::plainTextToLinkedHtml(text) +
                QStringLiteral("</div>"));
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

int NewsContentView::fittingHeight() const { return int(document()->size().height()) + 2 * (frameWidth() + m_inset) + 4; }

QSize NewsContentView::sizeHint() const { return {QTextBrowser::sizeHint().width(), fittingHeight()}; }

bool NewsContentView::event(QEvent *e) {
    if (e->type() == QEvent::Paint && m_inset > 0) {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0xE0, 0xE0, 0xE0), m_inset));
        p.setBrush(Qt::NoBrush);
        const qreal half = m_inset / 2.0;
        p.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), 8, 8);
        return true;
    }
    return QTextBrowser::event(e);
}

void NewsContentView::resizeEvent(QResizeEvent *e) {
    // Each layout of the text shapes it all again. Text already laid out at the new width (given
    // beforehand) is not laid out again; only the scroll ranges follow the size.
    if (e->oldSize().width() != e->size().width() && document()->textWidth() == viewport()->width()) {
        verticalScrollBar()->setRange(0, qMax(0, int(document()->size().height()) - viewport()->height()));
        horizontalScrollBar()->setRange(0, qMax(0, int(document()->size().width()) - viewport()->width()));
    } else {
        QTextBrowser::resizeEvent(e);
        if (document()->textWidth() != viewport()->width())
            document()->setTextWidth(viewport()->width());
    }
    fitHeight();
}

void NewsContentView::fitHeight() {
    const int h = fittingHeight();
    if (height() != h)
        setFixedHeight(h);
}
