/*
 * Turns one article's media entries into widgets in a single pass at construction. NewsMedia sorts
 * the entries into grid and YouTube lists, tile() picks a widget for each grid entry by its
 * detected type, and clicks go out through the callbacks in NewsMediaActions. The narrow and
 * medium flags set both the column count and the grid's height, which is worked out again on each
 * resize. The article's title and the voice-note counters feed the accessible names, so they have
 * to be set before the tiles are made.
 */
#include "news_media_block.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "controllers/channels/channel_controller.h"
#include "core/di.h"
#include "models/media/media_attachment.h"
#include "utils/news/news_media.h"
#include "views/media/teacher_video_player_widget.h"
#include "views/media/you_tube_embed_widget.h"
#include "views/news/news_card.h"
#include "views/news/news_card_parts.h"
#include "widgets/safe_image.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/k_clamped_label.h"
#include "widgets/text/kit_text.h"

namespace news_media_block_detail {
QLabel *icon(const char *name, int size, const QColor &color) {
    return MaterialIcons::label(MaterialIcons::byName(QString::fromLatin1(name)), size, color);
}

// Only the weight of the label's own font is changed, so its family and size stay as they were.
QLabel *semiBold(const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setWeight(QFont::DemiBold);
    l->setFont(f);
    return l;
}
} // namespace news_media_block_detail

// The layout flags are taken once: a later resize changes the grid's height but not its number of
// columns, so another column count needs a new block. The entries are not kept either, so a
// changed article also needs a new block.
NewsMediaBlock::NewsMediaBlock(const NewsModel &article, bool narrow, bool medium, NewsMediaActions actions, QWidget *parent)
    : QWidget(parent), m_narrow(narrow), m_medium(medium), m_actions(std::move(actions)), m_title(NewsCard::shownTitle(article)) {
    setObjectName(QStringLiteral("newsMedia"));
    const NewsMedia::Entries entries = NewsMedia::collect(article);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 8, 0, 0);
    // Without entries the block shrinks to zero height with no heading. m_grid then stays null and
    // m_gridCount 0, which resizeEvent relies on.
    if (entries.isEmpty()) {
        setFixedHeight(0);
        return;
    }
    col->addWidget(news_media_block_detail::semiBold(QStringLiteral("Attachments"), this));
    col->addSpacing(12);
    // Counted before any tile exists, because voiceNoteName() must know already at the first note
    // whether the notes need numbers.
    for (const QString &entry : entries.grid)
        m_voiceNotes += NewsMedia::detectMediaType(entry) == MediaType::voiceNote ? 1 : 0;
    if (!entries.grid.isEmpty()) {
        m_gridCount = int(entries.grid.size());
        m_grid = new QWidget(this);
        m_grid->setObjectName(QStringLiteral("newsMediaGrid"));
        auto *grid = new QGridLayout(m_grid);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(8);
        const int cols = columns();
        // Tiles fill row by row: with three columns, the entry at index 3 lands in row 1, column
        // 0. The layout moves each tile from the block to m_grid as its parent.
        for (int i = 0; i < m_gridCount; ++i)
            grid->addWidget(tile(entries.grid[i]), i / cols, i % cols);
        // Equal stretch gives every column the same share of the width, also those left without a
        // tile when the entries do not fill one row.
        for (int c = 0; c < cols; ++c)
            grid->setColumnStretch(c, 1);
        col->addWidget(m_grid);
    }
    for (const QString &link : entries.youtube)
        col->addWidget(youTubeItem(link));
}

int NewsMediaBlock::columns() const { return NewsMedia::columns(m_narrow, m_medium); }

// Read while tiles are being built, so the addresses keep the school selected at that moment even
// if the selection changes later.
QString NewsMediaBlock::schoolId() {
    auto *channels = Di::tryFind<ChannelController>();
    const QString sid = channels ? channels->selectedChannel.get().ChannelID : QString();
    return sid.isEmpty() ? QStringLiteral("1") : sid;
}

// The grid's height depends on its width, which is known only once the block is laid out. The null
// check covers an article without grid entries.
void NewsMediaBlock::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    if (m_grid)
        m_grid->setFixedHeight(NewsMedia::gridHeight(m_gridCount, e->size().width(), m_narrow, m_medium));
}

// Each call advances the counter, so it must be called exactly once per voice-note tile. With two
// notes the names begin "Play voice note 1 of" and "Play voice note 2 of"; a single note gets no
// number.
QString NewsMediaBlock::voiceNoteName() {
    ++m_voiceNamed;
    const QString which = m_voiceNotes > 1 ? QStringLiteral(" ") + QString::number(m_voiceNamed) : QString();
    return QStringLiteral("Play voice note") + which + QStringLiteral(" of ") + m_title;
}

QWidget *NewsMediaBlock::youTubeItem(const QString &entry) {
    auto *item = new YouTubeEmbedWidget(
        MediaAttachment::createYouTubeAttachment(QStringLiteral("Educational YouTube Video"), entry), 300, this);
    // On a wide card the preview stops growing at 600 pixels instead of filling the row.
    item->setMaximumWidth(600);
    item->setContentsMargins(0, 8, 0, 8);
    return item;
}

// The cases that build their own widget return it; whatever leaves the switch gets the picture
// tile at the end.
QWidget *NewsMediaBlock::tile(const QString &entry) {
    using namespace news_media_block_detail;
    const QString sid = schoolId();
    switch (NewsMedia::detectMediaType(entry)) {
    case MediaType::youtubeVideo: return youTubeItem(entry);
    case MediaType::pdf: {
        const QString url = NewsMedia::serverMediaUrl(entry, sid);
        auto *b = new NewsTileButton(QStringLiteral("PDF ") + entry + QStringLiteral(" of ") + m_title, this);
        b->setObjectName(QStringLiteral("newsPdfTile"));
        // The property exposes the resolved address on the widget. The click handler uses its own
        // captured copy, so changing the property does not change what opens.
        b->setProperty("address", url);
        auto *l = new QVBoxLayout(b);
        auto *panel = newsGlyphBadge("picture_as_pdf", 36, QColor(0xD3, 0x2F, 0x2F), QColor(0xFD, 0xEC, 0xEA), 6, b);
        panel->setFixedSize(36, 36);
        l->addWidget(panel, 1, Qt::AlignHCenter);
        // Two lines at the tile's width, the second cut with an ellipsis: a name of one word (as
        // uploads are named) could not wrap, and wider than the tile it lost letters at both edges.
        auto *name = new KClampedLabel(entry, 2, b);
        name->setAlignment(Qt::AlignCenter);
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Maximum); // the room left stays the icon's
        KitText::setPlainToolTip(b, entry);
        l->addWidget(name);
        connect(b, &QPushButton::clicked, this, [this, url] {
            // A screen may leave an action unset, and calling an empty std::function would throw.
            if (m_actions.openPdf)
                m_actions.openPdf(url);
        });
        return b;
    }
    case MediaType::voiceNote: {
        const QString url = NewsMedia::voiceNoteUrl(entry, sid);
        auto *box = new NewsRoundedBox(QColor(0xEE, 0xF4, 0xFA), 8, this);
        box->setObjectName(QStringLiteral("newsVoiceTile"));
        auto *l = new QVBoxLayout(box);
        l->addWidget(icon("mic", 24, QColor(0x32, 0x79, 0xB6)));
        l->addWidget(semiBold(QStringLiteral("Voice Note"), box));
        auto *hint = new QLabel(QStringLiteral("Tap to play recording"), box);
        hint->setWordWrap(true);
        l->addWidget(hint);
        auto *play = new QPushButton(MaterialIcons::icon(MaterialIcons::byName(QStringLiteral("play_arrow")), QColor(0x32, 0x79, 0xB6)),
                                     QString(), box);
        play->setObjectName(QStringLiteral("newsVoicePlay"));
        // The button shows an icon and no text, so this name is what a screen reader has to tell
        // it by.
        play->setAccessibleName(voiceNoteName());
        play->setProperty("address", url);
        connect(play, &QPushButton::clicked, this, [this, url] {
            if (m_actions.playVoiceNote)
                m_actions.playVoiceNote(url);
        });
        l->addWidget(play, 0, Qt::AlignLeft);
        return box;
    }
    case MediaType::video: {
        // A teacher-made video plays in place from the school's video folder; the stored entry is
        // its file name.
        auto *item = new QWidget(this);
        item->setObjectName(QStringLiteral("newsTeacherVideo"));
        auto *l = new QVBoxLayout(item);
        l->setContentsMargins(0, 8, 0, 8);
        l->addWidget(new TeacherVideoPlayerWidget(MediaAttachment::createVideoAttachment(entry, 120, 0), 200, item));
        return item;
    }
    case MediaType::image:
    case MediaType::audio:
    default: break;
    }
    const QString url = NewsMedia::serverMediaUrl(entry, sid);
    // Said with its article's title, as the voice notes are: two articles' "photo.jpg" read alike.
    auto *b = new NewsTileButton(QStringLiteral("Picture ") + entry + QStringLiteral(" of ") + m_title, this);
    b->setObjectName(QStringLiteral("newsImageTile"));
    b->setProperty("address", url);
    // Picture and zoom badge share cell 0,0 so that they overlap. The one-pixel margin keeps the
    // picture off the button's edge.
    auto *stack = new QGridLayout(b);
    stack->setContentsMargins(1, 1, 1, 1);
    auto *picture = SafeImage::cachedNetwork(
        url, Qt::KeepAspectRatioByExpanding,
        [] {
            auto *w = new QLabel;
            QPalette p = w->palette();
            p.setColor(QPalette::Window, QColor(0xEE, 0xEE, 0xEE));
            w->setPalette(p);
            // A plain label does not paint its palette's window colour unless auto-fill is on;
            // without this the grey placeholder would not show.
            w->setAutoFillBackground(true);
            return static_cast<QWidget *>(w);
        },
        [](const QString &) {
            auto *w = new QLabel(QStringLiteral("Image Error"));
            w->setAlignment(Qt::AlignCenter);
            return static_cast<QWidget *>(w);
        });
    // The picture covers the button, so it has to let mouse events through for the click to reach
    // it. The badge does the same.
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    stack->addWidget(picture, 0, 0);
    // Added after the picture, so it is stacked above it and stays visible in the top right
    // corner.
    auto *zoom = newsGlyphBadge("zoom_in", 16, Qt::white, QColor(0, 0, 0, 153), 4, b);
    zoom->setFixedSize(16, 16);
    zoom->setAttribute(Qt::WA_TransparentForMouseEvents);
    stack->addWidget(zoom, 0, 0, Qt::AlignTop | Qt::AlignRight);
    connect(b, &QPushButton::clicked, this, [this, url] {
        if (m_actions.openImage)
            m_actions.openImage(url);
    });
    return b;
}
