/*
 * Turns a pasted video link into an attachment, taking it through consent, id extraction, an
 * information lookup and a content check, and shows either the link entry or a preview of the
 * accepted video. The state lives in the video held, the accepted and busy flags and the error
 * text. refresh() derives visibility, colours and keyboard focus from that state, while
 * rebuildPreview() redraws the card from the video alone. Code that changes the video therefore
 * has to call both. The panel's owner hears of an accepted or removed video through callbacks,
 * which run after the panel has already changed.
 */
#include "views/media/you_tube_input_widget.h"

#include <QFrame>
#include <QGridLayout>
#include <QUrl>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "core/async.h"
#include "core/console.h"
#include "services/media/video_info_service.h"
#include "utils/gateway/sent_for.h"
#include "utils/compliance_config.h"
#include "utils/media/video_links.h"
#include "views/media/media_panel_ui.h"
#include "views/notes/note_ui.h"
#include "widgets/buttons/k_button.h"
#include "widgets/safe_image.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/layout_reset.h"
#include "widgets/kit_keyboard.h"

namespace you_tube_input_widget_detail {
constexpr char16_t kPlay = 0xe037;
constexpr char16_t kPlayCircle = 0xe1c4;
constexpr char16_t kLink = 0xe157;
constexpr char16_t kPolicy = 0xea17;
constexpr char16_t kVideoLibrary = 0xe04a;
const QColor kRed600 = QColor(0xE5, 0x39, 0x35);

// Puts the terms to the user and passes the dialog's answer straight back. The answer is not
// remembered, so each check of a non-empty link asks again.
QCoro::Task<bool> consent() {
    QList<MediaPanelUi::TermsSection> sections{
        {QStringLiteral("Educational Use Only"),
         {QStringLiteral("YouTube Integration Terms:"), QStringLiteral("• Only educational content suitable for school-age children"),
          QStringLiteral("• Teachers are responsible for content appropriateness"),
          QStringLiteral("• All YouTube content must comply with YouTube's Terms of Service"),
          QStringLiteral("• Content may be subject to additional review and removal"),
          QStringLiteral("• This app is not affiliated with YouTube or Google"),
          QStringLiteral("• YouTube content remains subject to YouTube's privacy policy")}},
        {QStringLiteral("Privacy & Safety"),
         {QStringLiteral("Privacy & Safety Notice:"), QStringLiteral("• This app is designed for educational use in schools"),
          QStringLiteral("• YouTube content is curated by qualified teachers"),
          QStringLiteral("• All video selections are logged for safety and compliance"),
          QStringLiteral("• No personal data is shared with YouTube beyond what's required for embedding"),
          QStringLiteral("• Content is filtered to ensure age-appropriateness"),
          QStringLiteral("• Parents and administrators can review all shared content")}}};
    const QString box = QStringLiteral("By proceeding, you acknowledge that you are a qualified educator and will only share "
                                       "age-appropriate educational content.");
    const bool yes = co_await MediaPanelUi::termsDialog(QStringLiteral("youTubeTermsDialog"), kPolicy, QStringLiteral("YouTube Integration Terms"),
                                                        sections, box, QColor(0xFB, 0x8C, 0x00), QStringLiteral("Cancel"),
                                                        QStringLiteral("I Agree"));
    co_return yes;
}

// The verdict rests on the title and the author's name alone. Both are written to the console with
// the result whether the video passes or not, so a refusal can be traced there.
bool isEducational(const VideoInfo &info) {
    const bool ok = ComplianceConfig::isEducationalContent(info.title, info.authorName);
    Console::line(QStringLiteral("🔍 Content compliance review:"));
    Console::line(QStringLiteral("   Title: ") + info.title);
    Console::line(QStringLiteral("   Author: ") + info.authorName);
    Console::line(QStringLiteral("   Educational: ") + (ok ? QStringLiteral("true") : QStringLiteral("false")));
    return ok;
}

// Stands in for the thumbnail while it loads, when it fails, and when there is no usable address.
// Each call makes a new widget without a parent, so whoever receives it must place it in a layout.
QWidget *greyBox() {
    auto *w = new QLabel;
    w->setAlignment(Qt::AlignCenter);
    w->setPixmap(MaterialIcons::pixmap(kVideoLibrary, 40, QColor(0x9E, 0x9E, 0x9E)));
    w->setStyleSheet(QStringLiteral("background: #E0E0E0;"));
    // With the size ignored in both directions, the 40-pixel icon does not dictate the size of the
    // picture area; the box takes whatever room it is given.
    w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    return w;
}
} // namespace you_tube_input_widget_detail

// Builds the link entry and the preview card side by side in one box, whatever the starting state.
// The closing refresh() decides which of the two is seen, so every control it touches has to exist
// by then.
YouTubeInputWidget::YouTubeInputWidget(Options options, QWidget *parent) : QWidget(parent), m_o(std::move(options)) {
    using namespace you_tube_input_widget_detail;
    setObjectName(QStringLiteral("videoLinkInput"));
    // The colours are settled before any control is made, because the heading, field, search
    // button and spinner below take m_primary as they are built.
    m_primary = m_o.primary();
    m_background = m_o.background();
    m_box = MediaPanelUi::panelBox(this, QStringLiteral("videoLinkBox"), 10);
    // The cast relies on panelBox() giving its box a vertical layout; another layout type there
    // would make this undefined behaviour.
    auto *l = static_cast<QVBoxLayout *>(m_box->layout());

    auto *head = new QHBoxLayout;
    m_headIcon = new QLabel;
    m_headTitle = NoteUi::label(QStringLiteral("YouTube Video"), 14, m_primary, 600);
    m_remove = MediaPanelUi::removeButton(QStringLiteral("videoLinkRemove"), QStringLiteral("Remove YouTube Video"));
    head->addWidget(m_headIcon);
    head->addWidget(m_headTitle, 1);
    head->addWidget(m_remove);
    l->addLayout(head);

    m_entry = new QWidget;
    auto *el = new QVBoxLayout(m_entry);
    el->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    row->addWidget(MaterialIcons::label(kLink, 20, QColor(0x75, 0x75, 0x75)));
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("videoLinkField"));
    m_field->setPlaceholderText(QStringLiteral("Paste YouTube URL here..."));
    m_field->setAccessibleName(QStringLiteral("YouTube video link"));
    // The kit's field: a white box with a 2-px border in the panel's blue and round corners.
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 2px solid %1; border-radius: 12px; padding: 8px 10px;"
                                          " font-size: 14px; }"
                                          "QLineEdit:disabled { background: %2; border-color: %3; }")
                               .arg(m_primary.name(), KitColors::greyBox.name(), KitColors::grey400.name()));
    row->addWidget(m_field, 1);
    // The kit's button beside the kit's field: the search mark, white on the panel's blue.
    KButtonOptions so;
    so.color = m_primary;
    so.icon = MaterialIcons::search;
    so.width = 100;
    so.onTap = [this] { check(); };
    m_search = new KButton(QString(), so);
    m_search->setObjectName(QStringLiteral("videoLinkAdd"));
    m_search->setAccessibleName(QStringLiteral("Check YouTube video"));
    m_search->setToolTip(QStringLiteral("Check YouTube video"));
    row->addWidget(m_search);
    // In the search button's place while the link is checked: a small spinner.
    m_busyMark = new LoadingIndicator(22);
    m_busyMark->setObjectName(QStringLiteral("videoLinkBusy"));
    m_busyMark->setColor(m_primary);
    m_busyMark->setAccessibleName(QStringLiteral("Checking the video link"));
    row->addWidget(m_busyMark);
    el->addLayout(row);
    // errorBox() also hands back the label inside it through m_error. refresh() writes the message
    // into that label and shows or hides the box around it.
    m_errorBox = MediaPanelUi::errorBox(QStringLiteral("videoLinkError"), &m_error);
    el->addWidget(m_errorBox);
    QLabel *help = NoteUi::label(QStringLiteral("Supported: %1/watch?v=... and %2/...").arg(VideoLinks::mainDomain(), VideoLinks::shortDomain()), 11,
                                 MediaPanelUi::kGrey);
    QFont italic = help->font();
    italic.setItalic(true);
    help->setFont(italic);
    el->addWidget(help);
    el->addWidget(MediaPanelUi::noticeBox(QStringLiteral("videoLinkCompliance"), MaterialIcons::info,
                                          QStringLiteral("Compliance Notice: Only educational content suitable for children. Teachers "
                                                         "are responsible for content appropriateness.")));
    l->addWidget(m_entry);

    m_preview = MediaPanelUi::previewCard(QStringLiteral("videoLinkPreview"));
    m_previewColumn = static_cast<QVBoxLayout *>(m_preview->layout());
    l->addWidget(m_preview);

    // Enter checks the link typed; in an empty field it goes on through the form around it.
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (m_field->text().trimmed().isEmpty() && KitKeyboard::submitFrom(m_field))
            return;
        check();
    });
    // textEdited fires for the user's typing but not for setText() or clear(), so an old error
    // goes at the first keystroke while the panel's own changes to the field leave it alone.
    connect(m_field, &QLineEdit::textEdited, this, [this] {
        if (!m_errorText.isEmpty())
            setError(QString());
    });
    connect(m_remove, &QPushButton::clicked, this, [this] { fireAndForget(removeVideo(), QStringLiteral("Remove video link")); });

    // A video already attached starts out as accepted: no consent, lookup or content check runs,
    // and onVideoAdded is not called.
    if (m_o.existingVideo) {
        m_video = m_o.existingVideo;
        m_accepted = true;
        m_field->setText(m_video->url);
    }
    rebuildPreview();
    refresh();
}

// Replaces the video from outside without calling either callback. Passing none empties the field
// and brings the link entry back.
void YouTubeInputWidget::setVideo(std::optional<MediaAttachment> video) {
    m_video = std::move(video);
    m_accepted = m_video.has_value();
    m_field->setText(m_video ? m_video->url : QString());
    rebuildPreview();
    refresh();
}

// An empty text hides the error box. The refresh is included, so code that changes several things
// at once sets m_errorText directly and refreshes once at the end.
void YouTubeInputWidget::setError(const QString &text) {
    m_errorText = text;
    refresh();
}

void YouTubeInputWidget::refresh() {
    using namespace you_tube_input_widget_detail;
    // Read before anything is hidden: Qt moves the focus away from a control that disappears, and
    // afterwards it could no longer be told that the keyboard was here.
    const bool keyboardHere = MediaPanelUi::keyboardOn(this);
    const QColor accent = m_accepted ? kRed600 : m_primary;
    MediaPanelUi::paintBox(m_box, m_background, m_accepted ? MediaPanelUi::kGreen600 : m_primary, m_accepted ? 0.5 : 0.3);
    MediaPanelUi::tintHead(m_headIcon, kPlayCircle, m_headTitle, accent, m_background);
    m_remove->setVisible(m_accepted);
    m_entry->setVisible(!m_accepted);
    m_preview->setVisible(m_accepted && m_video.has_value());
    m_search->setVisible(!m_busy);
    m_busyMark->setVisible(m_busy);
    // The link being checked is the one that is attached: typed over meanwhile, the field would
    // show another link than the video the check accepts.
    m_field->setReadOnly(m_busy);
    m_error->setText(m_errorText);
    m_errorBox->setVisible(!m_errorText.isEmpty());
    // The keyboard on the panel stays on it as its controls hide: it waits on the panel while the
    // link is checked, then goes to Remove (accepted) or the link field (refused, or removed),
    // never on to whatever follows the panel.
    if (keyboardHere)
        MediaPanelUi::keepKeyboard(this, m_busy ? static_cast<QWidget *>(this) : m_accepted ? static_cast<QWidget *>(m_remove) : m_field);
}

// Empties the card first, so a call without a video leaves nothing of the last one behind.
// Visibility is left to refresh().
void YouTubeInputWidget::rebuildPreview() {
    using namespace you_tube_input_widget_detail;
    LayoutReset::clear(m_previewColumn);
    if (!m_video)
        return;
    auto *picture = new QWidget;
    auto *stack = new QGridLayout(picture);
    stack->setContentsMargins(0, 0, 0, 0);
    const QString thumb = m_video->thumbnailUrl.value_or(QString());
    const QUrl thumbUrl(thumb);
    if (!thumb.isEmpty() && (thumbUrl.scheme() == QLatin1String("https") || thumbUrl.scheme() == QLatin1String("http"))) {
        SafeImageOptions so;
        so.fit = Qt::KeepAspectRatioByExpanding;
        so.loadingBuilder = [] { return greyBox(); };
        so.errorBuilder = [](const QString &) { return greyBox(); };
        SafeImageView *image = SafeImage::network(thumb, so);
        image->setObjectName(QStringLiteral("videoLinkThumbnail"));
        image->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        stack->addWidget(image, 0, 0);
    } else {
        stack->addWidget(greyBox(), 0, 0);
    }
    // The radius is half the side, 26 of 52, which makes the square label a circle. It shares grid
    // cell 0,0 with the picture and is added second, so it lies on top.
    QLabel *mark = MaterialIcons::label(kPlay, 28, Qt::white);
    mark->setFixedSize(52, 52);
    mark->setAlignment(Qt::AlignCenter);
    mark->setStyleSheet(QStringLiteral("background: #E53935; border-radius: 26px;"));
    stack->addWidget(mark, 0, 0, Qt::AlignCenter);
    m_previewColumn->addWidget(MediaPanelUi::wideArea(QStringLiteral("videoLinkPicture"), picture));
    m_previewColumn->addWidget(MediaPanelUi::previewTitle(
        m_video->title.value_or(QString()).isEmpty() ? QStringLiteral("YouTube Video") : *m_video->title, QStringLiteral("videoLinkTitle")));
    QLabel *kind = NoteUi::label(QStringLiteral("YouTube Video"), 11, MediaPanelUi::kGrey);
    QWidget *kindRow = MediaPanelUi::iconRow(kPlay, kRed600, kind);
    kindRow->setContentsMargins(10, 0, 10, 0);
    m_previewColumn->addWidget(kindRow);
}

// Returns the panel to an empty link entry without telling the owner. m_busy is left as it is, so
// a running check must reset it before calling this, or the spinner would stay.
void YouTubeInputWidget::clearVideo() {
    m_video.reset();
    m_accepted = false;
    m_errorText.clear();
    m_field->clear();
    rebuildPreview();
    refresh();
}

void YouTubeInputWidget::check() { fireAndForget(validateUrl(), QStringLiteral("Video link check")); }

// Runs one check from the field's text to an attached video or an error. The panel may be
// destroyed during either wait, so `alive` is tested after each before a member is touched.
QCoro::Task<> YouTubeInputWidget::validateUrl() {
    QPointer<YouTubeInputWidget> alive(this);
    // One check at a time: a second press while one runs is ignored.
    if (m_busy)
        co_return;
    // The text is taken once, before the dialog opens, and that same copy is examined afterwards.
    // An empty or blank field skips the dialog and just resets the panel, which also clears an old
    // error.
    const QString text = m_field->text().trimmed();
    if (text.isEmpty()) {
        clearVideo();
        co_return;
    }
    const bool agreed = co_await you_tube_input_widget_detail::consent();
    if (!alive)
        co_return;
    if (!agreed) {
        m_field->clear();
        co_return;
    }
    // The link's form is judged locally before the lookup, so a malformed one costs no request.
    // m_busy is still false here, and this exit has nothing to undo.
    const std::optional<QString> id = VideoLinks::extractVideoId(text, VideoLinks::Shapes::Input);
    if (!id) {
        m_accepted = false;
        setError(QStringLiteral("Invalid YouTube URL format"));
        co_return;
    }
    // From here on, each exit with the panel still alive has to set m_busy back to false;
    // otherwise later presses are ignored and the field stays read-only.
    m_busy = true;
    m_errorText.clear();
    refresh();
    try {
        const QString videoId = *id;
        // Taken before the wait, so that the session and school at the time of asking can be
        // compared with those at the time of the answer.
        const SentFor asked = SentFor::now();
        const std::optional<VideoInfo> info = co_await VideoInfoService::fetchVideoInfo(videoId);
        if (!alive)
            co_return;
        // Answered after a sign-out, another sign-in or a change of school: the link was checked
        // for the note of that user and school. It is not attached here, and nothing is told.
        if (!asked.unchanged()) {
            // Reset first, because clearVideo() refreshes and would otherwise draw the panel as
            // still checking.
            m_busy = false;
            clearVideo();
            co_return;
        }
        // No information and an unsuitable video both fall through to the shared ending below. The
        // typed link stays in the field, so the user can correct it and try again.
        if (!info) {
            m_accepted = false;
            m_errorText = QStringLiteral("Could not fetch video information");
        } else if (!you_tube_input_widget_detail::isEducational(*info)) {
            m_accepted = false;
            m_errorText = QStringLiteral("Content must be educational and age-appropriate for school use");
        } else {
            // The attachment gets a watch address rebuilt from the id, not the pasted text, so
            // extras in the pasted link such as a playlist or start time are not stored.
            MediaAttachment video =
                MediaAttachment::createYouTubeAttachment(info->title, VideoLinks::watchUrl(videoId), info->duration, info->thumbnailUrl);
            // The video is set before rebuildPreview(), which reads it, and both flags before the
            // single refresh(), so the panel goes from the spinner straight to the preview.
            m_video = video;
            m_accepted = true;
            rebuildPreview();
            m_busy = false;
            refresh();
            // The callback is copied out and called last among the steps that use the panel. It
            // may destroy the panel: what follows uses no member.
            auto added = m_o.onVideoAdded;
            if (added)
                added(video);
            MediaPanelUi::snack(QStringLiteral("Success"), QStringLiteral("Educational YouTube video added successfully"),
                                MediaPanelUi::kGreen600, 2000);
            co_return;
        }
    } catch (const std::exception &e) {
        // The exception can surface after the wait, when the panel may already be gone, so the
        // same test is needed before the error is stored.
        if (!alive)
            co_return;
        m_accepted = false;
        m_errorText = QStringLiteral("Error validating YouTube URL: ") + QString::fromUtf8(e.what());
    }
    m_busy = false;
    refresh();
}

// Asks first; on a refusal, or if the panel went away while the question was open, nothing changes
// and the owner is not told.
QCoro::Task<> YouTubeInputWidget::removeVideo() {
    QPointer<YouTubeInputWidget> alive(this);
    const bool yes = co_await NoteUi::confirm(QStringLiteral("Remove YouTube Video"), QStringLiteral("Are you sure you want to remove this YouTube video?"),
                                              QStringLiteral("Cancel"), QStringLiteral("Remove"));
    if (!alive || !yes)
        co_return;
    // Cleared before the owner is told, so a callback that looks at the panel finds it empty. The
    // callback is again a local copy, which outlives the panel if the call destroys it.
    clearVideo();
    auto removed = m_o.onVideoRemoved;
    if (removed)
        removed();
}
