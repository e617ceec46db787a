#include "views/media/you_tube_input_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "utils/media/video_links.h"
#include "utils/top_snack_bar.h"
#include "views/notes/note_ui.h"

YouTubeInputWidget::YouTubeInputWidget(Options options, QWidget *parent) : QWidget(parent), m_o(std::move(options)) {
    setObjectName(QStringLiteral("videoLinkInput"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("videoLinkField"));
    m_field->setPlaceholderText(QStringLiteral("Paste YouTube URL here..."));
    m_field->setAccessibleName(QStringLiteral("YouTube Video"));
    m_add = NoteUi::button(QStringLiteral("Add"), QStringLiteral("videoLinkAdd"), QStringLiteral("Add YouTube Video"));
    row->addWidget(m_field, 1);
    row->addWidget(m_add);
    l->addLayout(row);
    auto *shownRow = new QHBoxLayout;
    m_shown = NoteUi::label(QString(), 12, NoteUi::kBrand);
    m_shown->setObjectName(QStringLiteral("videoLinkShown"));
    m_remove = NoteUi::button(QStringLiteral("Remove"), QStringLiteral("videoLinkRemove"), QStringLiteral("Remove YouTube Video"));
    shownRow->addWidget(m_shown, 1);
    shownRow->addWidget(m_remove);
    l->addLayout(shownRow);
    m_error = NoteUi::label(QString(), 12, NoteUi::kRed);
    m_error->setObjectName(QStringLiteral("videoLinkError"));
    l->addWidget(m_error);
    connect(m_add, &QPushButton::clicked, this, &YouTubeInputWidget::check);
    connect(m_field, &QLineEdit::returnPressed, this, &YouTubeInputWidget::check);
    connect(m_remove, &QPushButton::clicked, this, &YouTubeInputWidget::remove);
    m_video = m_o.existingVideo;
    refresh();
}

QString YouTubeInputWidget::errorText() const { return m_error->text(); }

void YouTubeInputWidget::setVideo(std::optional<MediaAttachment> video) {
    m_video = std::move(video);
    refresh();
}

void YouTubeInputWidget::refresh() {
    m_shown->setText(m_video ? m_video->url : QString());
    m_shown->setVisible(m_video.has_value());
    m_remove->setVisible(m_video.has_value());
    m_error->setVisible(!m_error->text().isEmpty());
}

void YouTubeInputWidget::check() {
    const QString text = m_field->text().trimmed();
    m_error->clear();
    if (text.isEmpty()) {
        remove();
        return;
    }
    const std::optional<QString> id = VideoLinks::extractVideoId(text, VideoLinks::Shapes::Input);
    if (!id) {
        m_error->setText(QStringLiteral("Invalid YouTube URL format"));
        refresh();
        return;
    }
    m_video = MediaAttachment::createYouTubeAttachment(QStringLiteral("Educational YouTube Video"), VideoLinks::watchUrl(*id),
                                                       std::nullopt, VideoLinks::thumbnailUrl(*id));
    m_field->clear();
    refresh();
    TopSnackBar::success(QStringLiteral("Success"), QStringLiteral("Educational YouTube video added successfully"));
    auto added = m_o.onVideoAdded;
    if (added)
        added(*m_video);
}

void YouTubeInputWidget::remove() {
    const bool had = m_video.has_value();
    m_video.reset();
    refresh();
    auto removed = m_o.onVideoRemoved;
    if (had && removed)
        removed();
}
