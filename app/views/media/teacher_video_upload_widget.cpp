#include "views/media/teacher_video_upload_widget.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>
#include <memory>

#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "plugins/i_file_picker.h"
#include "plugins/plugins.h"
#include "utils/files/upload_to_server.h"
#include "utils/gateway/sent_for.h"
#include "utils/media/attachment_slots.h"
#include "utils/notes/note_rules.h"
#include "views/media/media_panel_ui.h"
#include "views/notes/note_ui.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/layout_reset.h"

namespace teacher_video_upload_widget_detail {
constexpr char16_t kVideocam = 0xe04b;
constexpr char16_t kUpload = 0xe2c6;
constexpr char16_t kHourglass = 0xe88b;
constexpr char16_t kPlay = 0xe037;
constexpr char16_t kShield = 0xe9e0;
const QStringList kExtensions{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("avi"), QStringLiteral("webm")};

// The part after the last "." (the whole name without one).
QString extensionOf(const QString &name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.mid(dot + 1);
}

QCoro::Task<bool> guidelines() {
    QList<MediaPanelUi::TermsSection> sections{
        {QStringLiteral("Educational Content Requirements"),
         {QStringLiteral("• Maximum 2 minutes duration"), QStringLiteral("• Educational content only"),
          QStringLiteral("• Age-appropriate for all students"), QStringLiteral("• Professional presentation"),
          QStringLiteral("• Clear audio and video quality"), QStringLiteral("• School-appropriate language only")}},
        {QStringLiteral("Teacher Responsibilities"),
         {QStringLiteral("• Content is your original creation"), QStringLiteral("• No copyrighted material without permission"),
          QStringLiteral("• Follows school policies and guidelines"), QStringLiteral("• Appropriate for intended age group"),
          QStringLiteral("• Professional educational standards")}}};
    const QString box = QStringLiteral("Server Storage: Your videos are securely stored on school servers, not shared with external platforms.");
    const bool yes = co_await MediaPanelUi::termsDialog(QStringLiteral("teacherVideoGuidelines"), kVideocam, QStringLiteral("Teacher Video Guidelines"),
                                                        sections, box, QColor(0x43, 0xA0, 0x47), QStringLiteral("Cancel"),
                                                        QStringLiteral("I Understand"), MaterialIcons::checkCircle);
    co_return yes;
}
} // namespace teacher_video_upload_widget_detail

TeacherVideoUploadWidget::TeacherVideoUploadWidget(Options options, QWidget *parent) : QWidget(parent), m_o(std::move(options)) {
    using namespace teacher_video_upload_widget_detail;
    setObjectName(QStringLiteral("teacherVideoUpload"));
    m_primary = m_o.primary();
    m_background = m_o.background();
    m_box = MediaPanelUi::panelBox(this, QStringLiteral("teacherVideoBox"), 10);
    auto *l = static_cast<QVBoxLayout *>(m_box->layout());

    auto *head = new QHBoxLayout;
    m_headIcon = new QLabel;
    m_headTitle = NoteUi::label(QStringLiteral("Teacher Video (2 min max)"), 14, m_primary, 600);
    m_headTitle->setWordWrap(false);
    head->addWidget(m_headIcon);
    head->addWidget(m_headTitle);
    QLabel *badge = NoteUi::label(QStringLiteral("Teachers Only"), 10, Qt::white, 600);
    badge->setObjectName(QStringLiteral("teachersOnlyBadge"));
    badge->setWordWrap(false);
    // A deeper blue than the app's: its small white text reads on it.
    badge->setStyleSheet(QStringLiteral("QLabel#teachersOnlyBadge { background: #1565C0; border-radius: 8px; padding: 2px 8px; }"));
    head->addWidget(badge);
    head->addStretch();
    m_remove = MediaPanelUi::removeButton(QStringLiteral("teacherVideoRemove"), QStringLiteral("Remove Teacher Video"));
    head->addWidget(m_remove);
    l->addLayout(head);

    m_entry = new QWidget;
    auto *el = new QVBoxLayout(m_entry);
    el->setContentsMargins(0, 0, 0, 0);
    m_pick = NoteUi::button(QStringLiteral("Select Video File"), QStringLiteral("teacherVideoPick"));
    el->addWidget(m_pick, 0, Qt::AlignHCenter);
    m_bar = new QProgressBar;
    m_bar->setObjectName(QStringLiteral("teacherVideoProgress"));
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    // A grey track filling in the panel's accent.
    m_bar->setStyleSheet(QStringLiteral("QProgressBar { background: #E0E0E0; border: none; border-radius: 3px; }"
                                        "QProgressBar::chunk { background: %1; border-radius: 3px; }")
                             .arg(m_primary.name()));
    m_bar->setAccessibleName(QStringLiteral("Upload progress"));
    el->addWidget(m_bar);
    m_percent = NoteUi::label(QString(), 11, MediaPanelUi::kGrey);
    m_percent->setObjectName(QStringLiteral("teacherVideoPercent"));
    m_percent->setAlignment(Qt::AlignHCenter);
    el->addWidget(m_percent);
    QLabel *help = NoteUi::label(QStringLiteral("Supported formats: MP4, MOV, AVI, WebM\nMaximum size: 50MB • Maximum length: 2 minutes"), 11,
                                 MediaPanelUi::kGrey);
    help->setAlignment(Qt::AlignHCenter);
    QFont italic = help->font();
    italic.setItalic(true);
    help->setFont(italic);
    el->addWidget(help);
    l->addWidget(m_entry);

    m_preview = MediaPanelUi::previewCard(QStringLiteral("teacherVideoPreview"));
    m_previewColumn = static_cast<QVBoxLayout *>(m_preview->layout());
    l->addWidget(m_preview);

    m_errorBox = MediaPanelUi::errorBox(QStringLiteral("teacherVideoError"), &m_error);
    l->addWidget(m_errorBox);
    l->addWidget(MediaPanelUi::noticeBox(QStringLiteral("teacherVideoCompliance"), kShield,
                                         QStringLiteral("Compliance: Teacher-created videos stored on secure school servers. Content "
                                                        "is your responsibility as an educator.")));

    connect(m_pick, &QPushButton::clicked, this, [this] { fireAndForget(pickAndUpload(), QStringLiteral("Teacher video")); });
    connect(m_remove, &QPushButton::clicked, this, [this] { fireAndForget(removeVideo(), QStringLiteral("Remove teacher video")); });
    m_video = m_o.existingVideo;
    rebuildPreview();
    refresh();
}

QString TeacherVideoUploadWidget::validateVideoFile(const QString &name, qint64 size) {
    using namespace teacher_video_upload_widget_detail;
    if (size > kMaxBytes)
        return QStringLiteral("Video file too large. Maximum size is 50MB");
    if (!kExtensions.contains(extensionOf(name).toLower()))
        return QStringLiteral("Unsupported video format. Use: ") + kExtensions.join(QStringLiteral(", "));
    static const QStringList blocked{QStringLiteral("inappropriate"), QStringLiteral("explicit"), QStringLiteral("adult"),
                                     QStringLiteral("nsfw"),          QStringLiteral("violent"),  QStringLiteral("harmful")};
    const QString lower = name.toLower();
    for (const QString &w : blocked)
        if (lower.contains(w))
            return QStringLiteral("Filename must be appropriate for educational content");
    return QString();
}

void TeacherVideoUploadWidget::setVideo(std::optional<MediaAttachment> video) {
    m_video = std::move(video);
    rebuildPreview();
    refresh();
}

void TeacherVideoUploadWidget::refresh() {
    using namespace teacher_video_upload_widget_detail;
    const bool keyboardHere = MediaPanelUi::keyboardOn(this);
    const bool has = m_video.has_value();
    const QColor accent = has ? MediaPanelUi::kGreen600 : m_primary;
    MediaPanelUi::paintBox(m_box, m_background, accent, has ? 0.5 : 0.3);
    MediaPanelUi::tintHead(m_headIcon, kVideocam, m_headTitle, accent, m_background);
    m_remove->setVisible(has);
    m_entry->setVisible(!has);
    m_preview->setVisible(has);
    m_pick->setEnabled(!m_uploading);
    // Read out as it is shown: "Uploading..." while the video goes.
    m_pick->setText(m_uploading ? QStringLiteral("Uploading...") : QStringLiteral("Select Video File"));
    m_pick->setAccessibleName(m_pick->text());
    m_pick->setIcon(MaterialIcons::icon(m_uploading ? kHourglass : kUpload, Qt::white, 18));
    m_pick->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; padding: 8px 16px; }"
                                         "QPushButton:disabled { background: #9E9E9E; }")
                              .arg(m_primary.name()));
    m_bar->setVisible(m_uploading);
    m_bar->setValue(int(m_progress * 100));
    m_percent->setVisible(m_uploading);
    m_percent->setText(QString::number(int(m_progress * 100)) + QStringLiteral("% uploaded"));
    m_error->setText(m_errorText);
    m_errorBox->setVisible(!m_errorText.isEmpty());
    // The keyboard on the panel stays on it as its buttons turn off or hide: it waits on the
    // panel while the video uploads, then goes to Remove (stored) or Select Video File (failed,
    // or the video removed), never on to whatever follows the panel.
    if (keyboardHere)
        MediaPanelUi::keepKeyboard(this, m_uploading ? static_cast<QWidget *>(this) : has ? static_cast<QWidget *>(m_remove) : m_pick);
}

void TeacherVideoUploadWidget::rebuildPreview() {
    using namespace teacher_video_upload_widget_detail;
    LayoutReset::clear(m_previewColumn);
    if (!m_video)
        return;
    auto *area = new QWidget;
    area->setObjectName(QStringLiteral("teacherVideoPreviewArea"));
    area->setAttribute(Qt::WA_StyledBackground, true);
    area->setStyleSheet(QStringLiteral("QWidget#teacherVideoPreviewArea { background: #E0E0E0; }"));
    auto *al = new QVBoxLayout(area);
    al->addStretch();
    al->addWidget(MaterialIcons::label(kPlay, 40, QColor(0x75, 0x75, 0x75)), 0, Qt::AlignHCenter);
    al->addWidget(NoteUi::label(QStringLiteral("Teacher Video Preview"), 12, QColor(0x61, 0x61, 0x61)), 0, Qt::AlignHCenter);
    al->addStretch();
    m_previewColumn->addWidget(MediaPanelUi::wideArea(QStringLiteral("teacherVideoPreviewFrame"), area));
    const QString name = m_video->filename.value_or(QString());
    m_previewColumn->addWidget(
        MediaPanelUi::previewTitle(name.isEmpty() ? QStringLiteral("Teacher Video") : name, QStringLiteral("teacherVideoName")));
    auto *row = new QHBoxLayout;
    row->setContentsMargins(10, 0, 10, 0);
    row->addWidget(MaterialIcons::label(kVideocam, 14, QColor(0x1E, 0x88, 0xE5)));
    row->addWidget(NoteUi::label(QStringLiteral("Teacher Created Content"), 11, MediaPanelUi::kGrey), 1);
    QLabel *size = NoteUi::label(m_video->formattedSize(), 11, MediaPanelUi::kGrey);
    size->setObjectName(QStringLiteral("teacherVideoSize"));
    size->setWordWrap(false);
    row->addWidget(size);
    m_previewColumn->addLayout(row);
}

void TeacherVideoUploadWidget::clearVideo() {
    m_video.reset();
    m_errorText.clear();
    m_progress = 0.0;
    rebuildPreview();
    refresh();
}

QCoro::Task<> TeacherVideoUploadWidget::pickAndUpload() {
    QPointer<TeacherVideoUploadWidget> alive(this);
    // One file per panel and one upload at a time.
    if (m_uploading || m_picking || m_video)
        co_return;
    m_picking = true;
    m_errorText.clear();
    refresh();
    PickedFile file;
    try {
        const bool understood = co_await teacher_video_upload_widget_detail::guidelines();
        if (!alive)
            co_return;
        if (!understood) {
            m_picking = false;
            co_return;
        }
        const auto picker = Plugins::get<IFilePicker>();
        if (!picker)
            throw std::runtime_error("no file picker");
        FilePickRequest request;
        request.allowedExtensions = teacher_video_upload_widget_detail::kExtensions;
        request.withData = false;
        request.dialogTitle = QStringLiteral("Select Video File");
        const QList<PickedFile> files = co_await picker->pickFiles(request);
        if (!alive)
            co_return;
        if (files.isEmpty()) {
            m_picking = false;
            co_return;
        }
        file = files.first();
    } catch (const std::exception &e) {
        if (!alive)
            co_return;
        m_picking = false;
        m_errorText = QStringLiteral("Error selecting video: ") + QString::fromUtf8(e.what());
        Console::line(m_errorText);
        refresh();
        co_return;
    }
    const QString message = validateVideoFile(file.name, file.size);
    if (!message.isEmpty()) {
        m_picking = false;
        m_errorText = message;
        refresh();
        co_return;
    }
    // The content is read here, on a worker (the pick stays under way meanwhile); a file that grew
    // past the limit since it was picked is refused too.
    const std::optional<QByteArray> read = co_await AttachmentChecks::readPickedOffThread(file);
    if (!alive)
        co_return;
    m_picking = false;
    QByteArray bytes = read.value_or(QByteArray());
    if (bytes.size() > kMaxBytes) {
        m_errorText = QStringLiteral("Video file too large. Maximum size is 50MB");
        refresh();
        co_return;
    }
    co_await processVideoFile(file.name, file.size, std::move(bytes));
}

QCoro::Task<> TeacherVideoUploadWidget::processVideoFile(QString name, qint64 size, QByteArray bytes) {
    QPointer<TeacherVideoUploadWidget> alive(this);
    m_uploading = true;
    m_progress = 0.0;
    refresh();
    const QString sid = NoteRules::schoolId();
    auto *users = Di::tryFind<UserController>();
    const QString uid = users && !users->sessionUser.get().id.isEmpty() ? users->sessionUser.get().id : QStringLiteral("0");
    const QString uploadName = QStringLiteral("teacher_video_%1_%2.%3")
                                   .arg(Clock::nowMs())
                                   .arg(uid, teacher_video_upload_widget_detail::extensionOf(name));
    QString failure;
    if (bytes.isEmpty()) {
        failure = QStringLiteral("Unable to read file data");
    } else {
        Console::line(QStringLiteral("🎥 Starting video upload: %1 (%2 bytes)").arg(uploadName).arg(bytes.size()));
        UploadCallbacks callbacks;
        QPointer<TeacherVideoUploadWidget> panel(this);
        callbacks.onRunning = [panel](double percent) {
            if (!panel)
                return;
            panel->m_progress = percent / 100.0;
            panel->refresh();
        };
        const SentFor sent = SentFor::now();
        const UploadResult stored =
            co_await Uploads::upload(uploadName, std::move(bytes), UploadCategory::Videos, sid, std::move(callbacks));
        if (!alive)
            co_return;
        // Answered after a sign-out, another sign-in or a change of school: the video is that
        // school's and that user's. It is not attached where the panel now stands, and its outcome
        // is told to no one there.
        if (!sent.unchanged()) {
            Console::line(QStringLiteral("🎥 Video upload answered in another session or school; not attached"));
            m_video.reset();
            m_progress = 0.0;
            m_uploading = false;
            rebuildPreview();
            refresh();
            co_return;
        }
        // The server's name for the file, reduced to a plain name inside the folder.
        const QString storedName = stored.ok ? QFileInfo(stored.name).fileName() : QString();
        if (!storedName.isEmpty() && storedName != QLatin1String("..")) {
            MediaAttachment video = MediaAttachment::createVideoAttachment(storedName, 120, size);
            m_video = video;
            m_progress = 1.0;
            m_uploading = false;
            rebuildPreview();
            refresh();
            auto added = m_o.onVideoAdded;
            if (added)
                added(video);
            MediaPanelUi::snack(QStringLiteral("Success"), QStringLiteral("Teacher video uploaded successfully"), MediaPanelUi::kGreen600, 2000);
            co_return;
        }
        failure = QStringLiteral("Server upload failed");
        if (stored.outcomeUnknown) {
            // The file went out and may be stored: "failed" would invite a second copy.
            m_errorText = QStringLiteral("No reply came in time: the video may have been uploaded, but it is not attached. "
                                         "Please check your connection before uploading it again.");
            failure.clear();
        }
    }
    if (!failure.isEmpty())
        m_errorText = QStringLiteral("Upload failed: ") + failure;
    Console::line(m_errorText);
    m_video.reset();
    m_progress = 0.0;
    m_uploading = false;
    rebuildPreview();
    refresh();
}

QCoro::Task<> TeacherVideoUploadWidget::removeVideo() {
    QPointer<TeacherVideoUploadWidget> alive(this);
    if (!m_video)
        co_return;
    const bool fromKeyboard = window()->focusWidget() == m_remove;
    const bool yes = co_await NoteUi::confirm(QStringLiteral("Remove Teacher Video"), QStringLiteral("Are you sure you want to remove this video?"),
                                              QStringLiteral("Cancel"), QStringLiteral("Remove"));
    if (!alive || !yes)
        co_return;
    clearVideo();
    // Remove is gone with the video: the keyboard goes to Select Video File in its place.
    if (fromKeyboard)
        m_pick->setFocus(Qt::OtherFocusReason);
    auto removed = m_o.onVideoRemoved;
    if (removed)
        removed();
}
