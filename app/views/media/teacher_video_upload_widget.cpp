#include "views/media/teacher_video_upload_widget.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/di.h"
#include "plugins/i_file_picker.h"
#include "plugins/plugins.h"
#include "utils/files/upload_to_server.h"
#include "utils/media/attachment_slots.h"
#include "utils/notes/note_rules.h"
#include "utils/top_snack_bar.h"
#include "views/notes/note_ui.h"

TeacherVideoUploadWidget::TeacherVideoUploadWidget(Options options, QWidget *parent) : QWidget(parent), m_o(std::move(options)) {
    setObjectName(QStringLiteral("teacherVideoUpload"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(NoteUi::label(QStringLiteral("Maximum size: 50MB • Maximum length: 2 minutes"), 11, NoteUi::kGrey));
    auto *row = new QHBoxLayout;
    m_pick = NoteUi::button(QStringLiteral("Select Video File"), QStringLiteral("teacherVideoPick"));
    m_shown = NoteUi::label(QString(), 12, NoteUi::kBrand);
    m_shown->setObjectName(QStringLiteral("teacherVideoShown"));
    m_remove = NoteUi::button(QStringLiteral("Remove"), QStringLiteral("teacherVideoRemove"), QStringLiteral("Remove Teacher Video"));
    row->addWidget(m_pick);
    row->addWidget(m_shown, 1);
    row->addWidget(m_remove);
    l->addLayout(row);
    m_error = NoteUi::label(QString(), 12, NoteUi::kRed);
    m_error->setObjectName(QStringLiteral("teacherVideoError"));
    l->addWidget(m_error);
    connect(m_pick, &QPushButton::clicked, this, [this] { fireAndForget(pickAndUpload(), QStringLiteral("Teacher video")); });
    connect(m_remove, &QPushButton::clicked, this, [this] {
        m_video.reset();
        refresh();
        auto removed = m_o.onVideoRemoved;
        if (removed)
            removed();
    });
    m_video = m_o.existingVideo;
    refresh();
}

QString TeacherVideoUploadWidget::errorText() const { return m_error->text(); }

void TeacherVideoUploadWidget::setVideo(std::optional<MediaAttachment> video) {
    m_video = std::move(video);
    refresh();
}

void TeacherVideoUploadWidget::refresh() {
    m_shown->setText(m_video ? m_video->filename.value_or(QString()) : QString());
    m_remove->setVisible(m_video.has_value());
    m_pick->setEnabled(!m_uploading);
    m_pick->setText(m_uploading ? QStringLiteral("Uploading...") : QStringLiteral("Select Video File"));
    m_error->setVisible(!m_error->text().isEmpty());
}

QCoro::Task<> TeacherVideoUploadWidget::pickAndUpload() {
    QPointer<TeacherVideoUploadWidget> alive(this);
    auto picker = Plugins::get<IFilePicker>();
    if (!picker || m_uploading)
        co_return;
    m_error->clear();
    static const QStringList kinds{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("avi"), QStringLiteral("webm")};
    FilePickRequest request;
    request.allowedExtensions = kinds;
    request.withData = false;
    QList<PickedFile> files;
    try {
        files = co_await picker->pickFiles(request);
    } catch (const std::exception &e) {
        if (alive) {
            m_error->setText(QStringLiteral("Error selecting video: ") + QString::fromUtf8(e.what()));
            refresh();
        }
        co_return;
    }
    if (!alive || files.isEmpty())
        co_return;
    const PickedFile file = files.first();
    const QString ext = QFileInfo(file.name).suffix().toLower();
    QString error;
    if (file.size > kMaxBytes)
        error = QStringLiteral("Video file too large. Maximum size is 50MB");
    else if (!kinds.contains(ext))
        error = QStringLiteral("Unsupported video format. Use: ") + kinds.join(QStringLiteral(", "));
    std::optional<QByteArray> bytes;
    if (error.isEmpty()) {
        bytes = AttachmentChecks::readPicked(file);
        if (!bytes || bytes->isEmpty())
            error = QStringLiteral("Unable to read file data");
        else if (bytes->size() > kMaxBytes)
            error = QStringLiteral("Video file too large. Maximum size is 50MB");
    }
    if (!error.isEmpty()) {
        m_error->setText(error);
        refresh();
        co_return;
    }
    auto *users = Di::tryFind<UserController>();
    const QString uid = users && !users->sessionUser.get().id.isEmpty() ? users->sessionUser.get().id : QStringLiteral("0");
    const QString name = QStringLiteral("teacher_video_%1_%2.%3").arg(Clock::now().toMSecsSinceEpoch()).arg(uid, ext);
    m_uploading = true;
    refresh();
    const auto stored = co_await Uploads::uploadToServer(name, *bytes, UploadCategory::Videos, NoteRules::schoolId());
    if (!alive)
        co_return;
    m_uploading = false;
    if (!stored) {
        m_error->setText(QStringLiteral("Upload failed: Server upload failed"));
        refresh();
        co_return;
    }
    m_video = MediaAttachment::createVideoAttachment(*stored, 120, bytes->size());
    refresh();
    TopSnackBar::success(QStringLiteral("Success"), QStringLiteral("Teacher video uploaded successfully"));
    auto uploaded = m_o.onVideoUploaded;
    if (uploaded)
        uploaded(*m_video);
}
