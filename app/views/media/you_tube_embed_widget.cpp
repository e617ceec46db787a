#include "views/media/you_tube_embed_widget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "core/async.h"
#include "utils/k_toasties.h"
#include "utils/media/video_links.h"
#include "utils/platform_utils.h"
#include "views/media/media_panel_ui.h"
#include "views/notes/note_ui.h"
#include "widgets/safe_image.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/layout_reset.h"

namespace you_tube_embed_widget_detail {
constexpr char16_t kPlay = 0xe037;

// Opens the watch page in the browser; a press that opened nothing is said, with the address.
QCoro::Task<> openOrSay(QString address) {
    const bool opened = co_await PlatformUtils::openExternally(QUrl(address));
    if (!opened)
        KToasties::error(QStringLiteral("The video could not be opened. Please open ") + address + QStringLiteral(" in your browser."));
}
} // namespace you_tube_embed_widget_detail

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
    // Each link is judged alone: a good link after a bad one shows its video, and a bad link after
    // a good one keeps nothing of the last video to preview or open.
    m_videoId.clear();
    m_error = false;
    m_errorText.clear();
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
    fireAndForget(you_tube_embed_widget_detail::openOrSay(address), QStringLiteral("Open video"));
}

void YouTubeEmbedWidget::rebuild() {
    auto *lay = static_cast<QVBoxLayout *>(layout());
    LayoutReset::clear(lay);
    auto *box = new QWidget(this);
    auto *bl = new QVBoxLayout(box);
    if (m_error) {
        box->setObjectName(QStringLiteral("videoError"));
        box->setStyleSheet(QStringLiteral("QWidget#videoError { background: #FFEBEE; border: 1px solid #E53935; border-radius: 12px; }"));
        box->setFixedHeight(m_height);
        QLabel *icon = MaterialIcons::label(MaterialIcons::error, 40, MediaPanelUi::kRed);
        icon->setObjectName(QStringLiteral("videoErrorIcon"));
        // The heading in bold, the error's words small below it, both centred.
        QLabel *title = NoteUi::label(QStringLiteral("Error loading video"), 13, QColor(0xC6, 0x28, 0x28), 700);
        title->setObjectName(QStringLiteral("videoErrorTitle"));
        title->setAlignment(Qt::AlignCenter);
        QLabel *text = NoteUi::label(m_errorText, 11, QColor(0xC6, 0x28, 0x28));
        text->setObjectName(QStringLiteral("videoErrorText"));
        text->setAlignment(Qt::AlignCenter);
        bl->addStretch();
        bl->addWidget(icon, 0, Qt::AlignHCenter);
        bl->addWidget(title);
        bl->addWidget(text);
        bl->addStretch();
        lay->addWidget(box);
        return;
    }
    box->setObjectName(QStringLiteral("videoCard"));
    // The picture runs to the card's frame; the title and its row sit below it.
    bl->setContentsMargins(1, 1, 1, 8);
    bl->setSpacing(6);
    box->setStyleSheet(QStringLiteral("QWidget#videoCard { border: 1px solid black; border-radius: 12px; background: white; }"));
    // While the preview loads, and when it cannot: a grey box with a red spinner, or a red error icon.
    const auto greyBox = [](QWidget *inner) {
        auto *w = new QWidget;
        w->setObjectName(QStringLiteral("videoPreviewState"));
        w->setAttribute(Qt::WA_StyledBackground);
        w->setStyleSheet(QStringLiteral("QWidget#videoPreviewState { background: #E0E0E0; }"));
        auto *l = new QVBoxLayout(w);
        l->addWidget(inner, 0, Qt::AlignCenter);
        return w;
    };
    auto *picture = SafeImage::cachedNetwork(
        previewUrl(), Qt::KeepAspectRatioByExpanding,
        [greyBox] {
            auto *spinner = new LoadingIndicator(32);
            spinner->setColor(QColor(0xE5, 0x39, 0x35));
            return greyBox(spinner);
        },
        [greyBox](const QString &) {
            QLabel *icon = MaterialIcons::label(MaterialIcons::byName(QStringLiteral("error")), 40, QColor(0xE5, 0x39, 0x35));
            icon->setAccessibleName(QStringLiteral("The video preview did not load"));
            return greyBox(icon);
        },
        std::nullopt, m_height);
    // Over the picture: the play button in its centre, the "Educational" badge top left and the
    // "YouTube" badge bottom right (one grid cell holds all four).
    auto *area = new QGridLayout();
    area->setContentsMargins(0, 0, 0, 0);
    area->addWidget(picture, 0, 0);
    QPushButton *play = MediaPanelUi::roundButton(you_tube_embed_widget_detail::kPlay, 56, MediaPanelUi::kRed, QStringLiteral("playButton"),
                                                  QStringLiteral("Play video"));
    play->setParent(box);
    MediaPanelUi::softShadow(play, MediaPanelUi::kRed);
    connect(play, &QPushButton::clicked, this, [this] { openInYouTube(); });
    area->addWidget(play, 0, 0, Qt::AlignCenter);
    auto *educational = new QLabel(QStringLiteral("Educational"), box);
    educational->setObjectName(QStringLiteral("educationalBadge"));
    // A deeper green than the accent: white reads on it (4.5:1 and more).
    educational->setStyleSheet(QStringLiteral("background: #2E7D32; color: white; border-radius: 4px; padding: 2px 6px; margin: 8px;"));
    area->addWidget(educational, 0, 0, Qt::AlignTop | Qt::AlignLeft);
    auto *brand = new QLabel(QStringLiteral("YouTube"), box);
    brand->setObjectName(QStringLiteral("youTubeBadge"));
    brand->setStyleSheet(QStringLiteral("background: rgba(0,0,0,0.8); color: white; font-weight: bold; border-radius: 4px; "
                                        "padding: 2px 6px; margin: 8px;"));
    area->addWidget(brand, 0, 0, Qt::AlignBottom | Qt::AlignRight);
    bl->addLayout(area);
    // The picture joined the card last, so it would lie on top.
    play->raise();
    educational->raise();
    brand->raise();
    QLabel *title = MediaPanelUi::previewTitle(m_attachment.title && !m_attachment.title->isEmpty() ? *m_attachment.title
                                                                                                    : QStringLiteral("Educational YouTube Video"),
                                               QStringLiteral("videoTitle"));
    bl->addWidget(title);
    auto *row = new QHBoxLayout();
    row->setContentsMargins(10, 0, 10, 0);
    row->addWidget(MaterialIcons::label(you_tube_embed_widget_detail::kPlay, 16, MediaPanelUi::kRed));
    QLabel *curated = NoteUi::label(QStringLiteral("Teacher Curated Content"), 11, MediaPanelUi::kGrey);
    curated->setWordWrap(false);
    row->addWidget(curated);
    row->addStretch();
    // A light-red badge: the play mark and its words in a red that reads on it.
    auto *watch = new QPushButton(QStringLiteral("Watch on YouTube"), box);
    watch->setObjectName(QStringLiteral("watchButton"));
    watch->setAccessibleName(QStringLiteral("Watch on YouTube"));
    watch->setIcon(MaterialIcons::icon(you_tube_embed_widget_detail::kPlay, QColor(0xC6, 0x28, 0x28), 16));
    watch->setIconSize(QSize(16, 16));
    watch->setCursor(Qt::PointingHandCursor);
    watch->setStyleSheet(QStringLiteral("QPushButton { background: #FFEBEE; color: #C62828; border: none; border-radius: 12px; padding: 4px 10px; }"
                                        "QPushButton:focus { border: 2px solid #212121; }"));
    connect(watch, &QPushButton::clicked, this, [this] { openInYouTube(); });
    row->addWidget(watch);
    bl->addLayout(row);
    lay->addWidget(box);
}
