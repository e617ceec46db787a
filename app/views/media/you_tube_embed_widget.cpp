#include "views/media/you_tube_embed_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/async.h"
#include "utils/media/video_links.h"
#include "utils/platform_utils.h"
#include "widgets/safe_image.h"
#include "widgets/text/kit_text.h"

YouTubeEmbedWidget::YouTubeEmbedWidget(MediaAttachment attachment, int height, QWidget *parent)
    : QWidget(parent), m_attachment(std::move(attachment)), m_height(height) {
    setObjectName(QStringLiteral("youTubeEmbed"));
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    extractVideoId();
    rebuild();
}

void YouTubeEmbedWidget::setAttachment(const MediaAttachment &attachment) {
    const bool changed = attachment.url != m_attachment.url;
    m_attachment = attachment;
    if (changed)
        extractVideoId();
    rebuild();
}

void YouTubeEmbedWidget::extractVideoId() {
    if (m_attachment.url.isEmpty()) {
        m_error = true;
        m_errorText = QStringLiteral("Invalid YouTube URL");
        return;
    }
    if (const auto id = VideoLinks::extractVideoId(m_attachment.url, VideoLinks::Shapes::Card)) {
        m_videoId = *id;
        return;
    }
    m_error = true;
    m_errorText = QStringLiteral("Unable to extract video ID from URL");
}

QString YouTubeEmbedWidget::previewUrl() const {
    return m_attachment.thumbnailUrl ? *m_attachment.thumbnailUrl : VideoLinks::thumbnailUrl(m_videoId);
}

QString YouTubeEmbedWidget::openAddress() const { return m_videoId.isEmpty() ? QString() : VideoLinks::watchUrl(m_videoId); }

void YouTubeEmbedWidget::openInYouTube() {
    const QString address = openAddress();
    if (address.isEmpty())
        return;
    fireAndForget(PlatformUtils::openUrl(address), QStringLiteral("Open video"));
}

void YouTubeEmbedWidget::rebuild() {
    auto *lay = static_cast<QVBoxLayout *>(layout());
    while (QLayoutItem *item = lay->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto *box = new QWidget(this);
    auto *bl = new QVBoxLayout(box);
    if (m_error) {
        box->setObjectName(QStringLiteral("videoError"));
        box->setStyleSheet(QStringLiteral("QWidget#videoError { background: #FFEBEE; border: 1px solid #E53935; border-radius: 12px; }"));
        box->setFixedHeight(m_height);
        auto *title = new QLabel(QStringLiteral("Error loading video"), box);
        title->setStyleSheet(QStringLiteral("font-weight: bold; color: #C62828;"));
        title->setAlignment(Qt::AlignCenter);
        auto *text = new QLabel(m_errorText, box);
        text->setObjectName(QStringLiteral("videoErrorText"));
        text->setAlignment(Qt::AlignCenter);
        bl->addStretch();
        bl->addWidget(title);
        bl->addWidget(text);
        bl->addStretch();
        lay->addWidget(box);
        return;
    }
    box->setObjectName(QStringLiteral("videoCard"));
    box->setStyleSheet(QStringLiteral("QWidget#videoCard { border: 1px solid black; border-radius: 12px; background: white; }"));
    auto *picture = SafeImage::cachedNetwork(
        previewUrl(), Qt::KeepAspectRatioByExpanding, [] { return new QLabel(QStringLiteral("…")); },
        [](const QString &) { return new QLabel(QStringLiteral("!")); }, std::nullopt, m_height);
    bl->addWidget(picture);
    auto *play = new QPushButton(QStringLiteral("▶"), box);
    play->setObjectName(QStringLiteral("playButton"));
    play->setAccessibleName(QStringLiteral("Play video"));
    play->setStyleSheet(QStringLiteral("background: #E53935; color: white; border-radius: 20px; min-width: 40px; min-height: 40px;"));
    connect(play, &QPushButton::clicked, this, [this] { openInYouTube(); });
    auto *badges = new QHBoxLayout();
    badges->addWidget(new QLabel(QStringLiteral("Educational"), box));
    badges->addStretch();
    badges->addWidget(play);
    badges->addStretch();
    badges->addWidget(new QLabel(QStringLiteral("YouTube"), box));
    bl->addLayout(badges);
    auto *title = KitText::plainLabel(m_attachment.title && !m_attachment.title->isEmpty() ? *m_attachment.title
                                                                                          : QStringLiteral("Educational YouTube Video"),
                                      box);
    title->setObjectName(QStringLiteral("videoTitle"));
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("font-weight: bold;"));
    bl->addWidget(title);
    auto *row = new QHBoxLayout();
    row->addWidget(new QLabel(QStringLiteral("Teacher Curated Content"), box));
    row->addStretch();
    auto *watch = new QPushButton(QStringLiteral("Watch on YouTube"), box);
    watch->setObjectName(QStringLiteral("watchButton"));
    watch->setAccessibleName(QStringLiteral("Watch on YouTube"));
    connect(watch, &QPushButton::clicked, this, [this] { openInYouTube(); });
    row->addWidget(watch);
    bl->addLayout(row);
    lay->addWidget(box);
}
