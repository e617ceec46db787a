#include "views/notes/attachment_slots_panel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>
#include <memory>
#include <optional>

#include "core/async.h"
#include "core/console.h"
#include "plugins/i_file_picker.h"
#include "plugins/plugins.h"
#include "utils/media/attachment_slots.h"
#include "utils/media/upload_runner.h"
#include "utils/notes/note_rules.h"
#include "utils/top_snack_bar.h"
#include "views/media/teacher_video_upload_widget.h"
#include "views/media/voice_recording_widget.h"
#include "views/media/you_tube_input_widget.h"
#include "views/notes/note_ui.h"
#include "widgets/kit_keyboard.h"
#include "widgets/style/app_style.h"
#include "widgets/text/kit_text.h"

namespace attachment_slots_panel_detail {
QStringList pictureKinds() {
    return {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("gif"), QStringLiteral("webp"),
            QStringLiteral("bmp")};
}
QString messagesOf(const QStringList &errors) { return errors.join(QLatin1Char('\n')); }
// A slot tile in the kit's look: a white rounded box with a 2-px border (the brand blue of the
// kit's fields, red when its file was refused), its "+" large in the brand blue; the system's grey tool button stood out among the
// kit's fields of the editors.
QString tileCss(bool refused) {
    return QStringLiteral("QToolButton { background: white; border: 2px solid %1; border-radius: 12px; color: %2; }"
                          "QToolButton:hover { background: %3; }"
                          "QToolButton:pressed { background: %4; }")
        .arg(refused ? QStringLiteral("#E53935") : KitColors::primary.name(), KitColors::primaryText.name(),
             KitColors::lightBlue.name(), KitColors::css(KitColors::withAlpha(KitColors::primary, 0.25)));
}
// The "+" of an empty tile, larger than a file's name on a filled one.
void showPlus(QToolButton *tile, bool empty) {
    QFont f = tile->font();
    f.setPixelSize(empty ? 30 : 13);
    f.setWeight(empty ? QFont::Normal : QFont::DemiBold);
    tile->setFont(f);
}

// One file from the picker for a slot, read and checked: the file with its bytes, or the message
// the slot shows. None when nothing was picked.
struct CheckedPick {
    PickedFile file;
    QByteArray bytes;
    QString error;
};
using Check = QString (*)(const QString &name, const QByteArray &bytes);
QCoro::Task<std::optional<CheckedPick>> pickChecked(std::shared_ptr<IFilePicker> picker, QStringList kinds, QString what, Check check) {
    FilePickRequest request;
    request.allowedExtensions = kinds;
    request.withData = false;
    QList<PickedFile> files;
    try {
        files = co_await picker->pickFiles(request);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error picking ") + what + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        CheckedPick failed;
        failed.error = QStringLiteral("Failed to pick ") + what;
        co_return failed;
    }
    if (files.isEmpty())
        co_return std::nullopt;
    CheckedPick pick;
    pick.file = files.first();
    pick.error = AttachmentChecks::checkSize(pick.file.name, pick.file.size > 0 ? pick.file.size : 1);
    if (pick.error.isEmpty()) {
        const std::optional<QByteArray> bytes = co_await AttachmentChecks::readPickedOffThread(pick.file);
        pick.error = !bytes ? pick.file.name + QStringLiteral(" cannot be read") : check(pick.file.name, *bytes);
        pick.bytes = bytes.value_or(QByteArray());
    }
    co_return pick;
}
} // namespace attachment_slots_panel_detail

const QString AttachmentSlotsPanel::videoUploadingText = QStringLiteral("Wait until the video has finished uploading");

bool AttachmentSlotsPanel::videoUploading() const { return m_video && m_video->isUploading(); }

const QString AttachmentSlotsPanel::voiceRecordingText = QStringLiteral("Stop the recording first");

bool AttachmentSlotsPanel::voiceRecording() const { return m_voice && m_voice->isRecording(); }

AttachmentSlotsPanel::AttachmentSlotsPanel(UploadRunner *runner, AttachmentPanelOptions options, QWidget *parent)
    : QWidget(parent), m_runner(runner), m_o(std::move(options)) {
    setObjectName(QStringLiteral("attachmentSlots"));
    for (int i = 0; i < AttachmentSlots::kSlots; ++i)
        m_imageRefused << QString(), m_pdfRefused << QString();
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(10);

    auto addRow = [this, l](const QString &title, bool pdf) {
        l->addWidget(NoteUi::label(title, 14, QColor(0x21, 0x21, 0x21), 600));
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        for (int i = 0; i < AttachmentSlots::kSlots; ++i) {
            auto *cell = new QWidget;
            auto *grid = new QGridLayout(cell);
            grid->setContentsMargins(0, 0, 0, 0);
            auto *tile = new QToolButton;
            tile->setObjectName(QStringLiteral("%1Slot%2").arg(pdf ? QStringLiteral("pdf") : QStringLiteral("image")).arg(i + 1));
            tile->setFixedSize(m_o.tile);
            tile->setFocusPolicy(Qt::StrongFocus);
            tile->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            tile->setIconSize(m_o.tile - QSize(8, 8));
            auto *remove = NoteUi::button(QStringLiteral("✕"), QStringLiteral("%1Remove%2").arg(pdf ? QStringLiteral("pdf") : QStringLiteral("image")).arg(i + 1),
                                          QStringLiteral("Remove %1 %2").arg(pdf ? QStringLiteral("PDF") : QStringLiteral("image")).arg(i + 1));
            remove->setFixedSize(22, 22);
            remove->setStyleSheet(QStringLiteral("QPushButton { background: #E53935; color: white; border-radius: 11px; font-size: 10px; }"));
            grid->addWidget(tile, 0, 0);
            grid->addWidget(remove, 0, 0, Qt::AlignTop | Qt::AlignRight);
            row->addWidget(cell);
            if (pdf) {
                m_pdfTiles << tile;
                m_pdfRemove << remove;
                connect(tile, &QToolButton::clicked, this, [this, i] { fireAndForget(pickPdf(i), QStringLiteral("Pick PDF")); });
                connect(remove, &QPushButton::clicked, this, [this, i] { removePdf(i); });
            } else {
                m_imageTiles << tile;
                m_imageRemove << remove;
                connect(tile, &QToolButton::clicked, this, [this, i] { fireAndForget(pickImage(i), QStringLiteral("Pick image")); });
                connect(remove, &QPushButton::clicked, this, [this, i] { removeImage(i); });
            }
        }
        row->addStretch();
        l->addLayout(row);
        QLabel *err = NoteUi::label(QString(), 12, NoteUi::kRed);
        err->setObjectName(pdf ? QStringLiteral("pdfSlotsError") : QStringLiteral("imageSlotsError"));
        l->addWidget(err);
        return err;
    };
    m_imageError = addRow(m_o.imagesTitle, false);
    m_pdfError = addRow(m_o.pdfsTitle, true);

    l->addWidget(NoteUi::label(QStringLiteral("Voice Note"), 14, QColor(0x21, 0x21, 0x21), 600));
    VoiceRecordingWidget::Options vo;
    vo.size = m_o.voiceButtonSize;
    vo.existingVoiceNote = runner->media.voice;
    vo.playUrl = [](const QString &name) { return NoteRules::mediaUrl(QStringLiteral("VoiceNotes"), name); };
    vo.onRecordingComplete = [this](const MediaAttachment &a) {
        if (!m_runner)
            return;
        m_runner->media.setVoiceNote(a);
        m_voiceFor = SentFor::now();
        refresh();
        Q_EMIT changed();
    };
    vo.onRecordingDeleted = [this] {
        if (!m_runner)
            return;
        m_runner->media.setVoiceNote(std::nullopt);
        m_voiceFor.reset();
        refresh();
        Q_EMIT changed();
    };
    m_voice = new VoiceRecordingWidget(vo);
    l->addWidget(m_voice);
    m_voiceError = NoteUi::label(QString(), 12, NoteUi::kRed);
    m_voiceError->setObjectName(QStringLiteral("voiceSlotError"));
    l->addWidget(m_voiceError);

    l->addWidget(NoteUi::label(QStringLiteral("YouTube Video"), 14, QColor(0x21, 0x21, 0x21), 600));
    if (m_o.staff) {
        YouTubeInputWidget::Options yo;
        yo.existingVideo = runner->media.youTube;
        yo.onVideoAdded = [this](const MediaAttachment &a) {
            if (m_runner)
                m_runner->media.setYouTube(a);
            m_linkFor = SentFor::now();
            Q_EMIT changed();
        };
        yo.onVideoRemoved = [this] {
            if (m_runner)
                m_runner->media.setYouTube(std::nullopt);
            m_linkFor.reset();
            Q_EMIT changed();
        };
        m_link = new YouTubeInputWidget(yo);
        l->addWidget(m_link);
    } else {
        l->addWidget(NoteUi::label(QStringLiteral("YouTube videos can only be added by teachers and administrators for learner safety"), 12,
                                   NoteUi::kGrey));
    }
    l->addWidget(NoteUi::label(QStringLiteral("Teacher Video"), 14, QColor(0x21, 0x21, 0x21), 600));
    if (m_o.staff) {
        TeacherVideoUploadWidget::Options to;
        to.existingVideo = runner->media.teacherVideo;
        to.onVideoAdded = [this](const MediaAttachment &a) {
            if (m_runner)
                m_runner->media.setTeacherVideo(a);
            m_videoFor = SentFor::now();
            Q_EMIT changed();
        };
        to.onVideoRemoved = [this] {
            if (m_runner)
                m_runner->media.setTeacherVideo(std::nullopt);
            m_videoFor.reset();
            Q_EMIT changed();
        };
        m_video = new TeacherVideoUploadWidget(to);
        l->addWidget(m_video);
    } else {
        l->addWidget(NoteUi::label(QStringLiteral("Video uploads are restricted to teachers and administrators for learner safety"), 12,
                                   NoteUi::kGrey));
    }
    connect(runner, &UploadRunner::slotsChanged, this, &AttachmentSlotsPanel::refresh);
    refresh();
}

QString AttachmentSlotsPanel::imageMessage() const { return m_imageError->text(); }
QString AttachmentSlotsPanel::pdfMessage() const { return m_pdfError->text(); }

void AttachmentSlotsPanel::refresh() {
    if (!m_runner)
        return;
    const AttachmentSlots &s = m_runner->media;
    QStringList imageErrors, pdfErrors;
    for (int i = 0; i < AttachmentSlots::kSlots; ++i) {
        const ImageSlot &img = s.images[size_t(i)];
        QToolButton *tile = m_imageTiles[i];
        const bool filled = img.filled();
        if (!filled) {
            tile->setIcon(QIcon());
            tile->setText(QStringLiteral("+"));
        } else if (img.bytes.isEmpty()) {
            tile->setText(KitKeyboard::shownAsWritten(NoteRules::cutName(img.name, 10, 10))); // a '&' as written, no shortcut
        }
        tile->setAccessibleName(filled ? QStringLiteral("Image %1: %2").arg(i + 1).arg(img.name) : QStringLiteral("Add image %1").arg(i + 1));
        KitText::setPlainToolTip(tile, img.error.isEmpty() ? img.name : img.error);
        restyle(tile, attachment_slots_panel_detail::tileCss(!img.error.isEmpty()));
        attachment_slots_panel_detail::showPlus(tile, !filled);
        m_imageRemove[i]->setVisible(filled || !img.error.isEmpty());
        if (!img.error.isEmpty())
            imageErrors << img.error;
        else if (!m_imageRefused[i].isEmpty())
            imageErrors << m_imageRefused[i];

        const PdfSlot &pdf = s.pdfs[size_t(i)];
        QToolButton *ptile = m_pdfTiles[i];
        ptile->setText(pdf.filled() ? KitKeyboard::shownAsWritten(QStringLiteral("PDF\n") + NoteRules::cutName(pdf.name, m_o.pdfNameMax, m_o.pdfNameMax))
                                    : QStringLiteral("+"));
        ptile->setAccessibleName(pdf.filled() ? QStringLiteral("PDF %1: %2").arg(i + 1).arg(pdf.name) : QStringLiteral("Add PDF %1").arg(i + 1));
        KitText::setPlainToolTip(ptile, pdf.error.isEmpty() ? pdf.name : pdf.error);
        restyle(ptile, attachment_slots_panel_detail::tileCss(!pdf.error.isEmpty()));
        attachment_slots_panel_detail::showPlus(ptile, !pdf.filled());
        m_pdfRemove[i]->setVisible(pdf.filled() || !pdf.error.isEmpty());
        if (!pdf.error.isEmpty())
            pdfErrors << pdf.error;
        else if (!m_pdfRefused[i].isEmpty())
            pdfErrors << m_pdfRefused[i];
    }
    m_imageError->setText(attachment_slots_panel_detail::messagesOf(imageErrors));
    m_imageError->setVisible(!imageErrors.isEmpty());
    m_pdfError->setText(attachment_slots_panel_detail::messagesOf(pdfErrors));
    m_pdfError->setVisible(!pdfErrors.isEmpty());
    m_voiceError->setText(s.voiceError);
    m_voiceError->setVisible(!s.voiceError.isEmpty());
    m_voice->setVoiceNote(s.hasVoiceNote ? s.voice : std::nullopt);
}

QCoro::Task<> AttachmentSlotsPanel::showPreview(int slot, QByteArray bytes) {
    QPointer<AttachmentSlotsPanel> alive(this);
    const std::optional<QByteArray> small = co_await UploadRunner::makeThumbnail(bytes, 80, m_o.tile.width());
    if (!alive || !small || !m_runner || m_runner->media.images[size_t(slot)].bytes != bytes)
        co_return;
    QPixmap pm;
    pm.loadFromData(*small);
    m_imageTiles[slot]->setIcon(QIcon(pm));
    m_imageTiles[slot]->setText(QString());
}

QCoro::Task<> AttachmentSlotsPanel::pickImage(int slot) {
    QPointer<AttachmentSlotsPanel> alive(this);
    auto picker = Plugins::get<IFilePicker>();
    if (!picker || !m_runner || m_runner->isRunning())
        co_return;
    QStringList kinds = attachment_slots_panel_detail::pictureKinds();
    const std::optional<attachment_slots_panel_detail::CheckedPick> pick = co_await attachment_slots_panel_detail::pickChecked(
        picker, std::move(kinds), QStringLiteral("image"), &AttachmentChecks::checkPicture);
    if (!alive || !m_runner || !pick)
        co_return;
    ImageSlot &held = m_runner->media.images[size_t(slot)];
    m_imageRefused[slot].clear();
    if (!pick->error.isEmpty()) {
        // The slot keeps what it held; a good file there stays ready to save.
        if (held.filled() && held.error.isEmpty()) {
            m_imageRefused[slot] = pick->error;
        } else {
            held.error = pick->error;
            held.uploadFailed = false; // a refusal, not an upload to try again
        }
        refresh();
        co_return;
    }
    m_runner->media.setImage(slot, pick->file.name, pick->bytes);
    refresh();
    Q_EMIT changed();
    fireAndForget(showPreview(slot, pick->bytes), QStringLiteral("Image preview"));
}

QCoro::Task<> AttachmentSlotsPanel::pickPdf(int slot) {
    QPointer<AttachmentSlotsPanel> alive(this);
    auto picker = Plugins::get<IFilePicker>();
    if (!picker || !m_runner || m_runner->isRunning())
        co_return;
    QStringList kinds{QStringLiteral("pdf")};
    const std::optional<attachment_slots_panel_detail::CheckedPick> pick =
        co_await attachment_slots_panel_detail::pickChecked(picker, std::move(kinds), QStringLiteral("PDF"), &AttachmentChecks::checkPdf);
    if (!alive || !m_runner || !pick)
        co_return;
    PdfSlot &held = m_runner->media.pdfs[size_t(slot)];
    m_pdfRefused[slot].clear();
    if (!pick->error.isEmpty()) {
        if (held.filled() && held.error.isEmpty()) {
            m_pdfRefused[slot] = pick->error;
        } else {
            held.error = pick->error;
            held.uploadFailed = false; // a refusal, not an upload to try again
        }
        refresh();
        co_return;
    }
    m_runner->media.setPdf(slot, pick->file.name, pick->file.path, pick->bytes);
    refresh();
    Q_EMIT changed();
}

void AttachmentSlotsPanel::removeImage(int slot) {
    if (!m_runner || m_runner->isRunning())
        return;
    // The remove mark hides with the file: the keyboard goes to its own slot, not on to the next
    // slot (where Space would replace that slot's file). The window is asked, not the application:
    // the press may reach a window that is not the active one (a screen reader's press).
    if (window()->focusWidget() == m_imageRemove[slot])
        m_imageTiles[slot]->setFocus(Qt::OtherFocusReason);
    m_runner->media.clearImage(slot);
    m_imageRefused[slot].clear();
    refresh();
    Q_EMIT changed();
}

void AttachmentSlotsPanel::removePdf(int slot) {
    if (!m_runner || m_runner->isRunning())
        return;
    if (window()->focusWidget() == m_pdfRemove[slot])
        m_pdfTiles[slot]->setFocus(Qt::OtherFocusReason);
    m_runner->media.clearPdf(slot);
    m_pdfRefused[slot].clear();
    refresh();
    Q_EMIT changed();
}

const QString AttachmentSlotsPanel::mediaFromBeforeText =
    QStringLiteral("The voice note or video added before the sign-in or school changed was removed. Add it again to send it with this note.");

bool AttachmentSlotsPanel::dropMediaFromBefore() {
    if (!m_runner)
        return false;
    const auto stale = [](const std::optional<SentFor> &held) { return held && !held->unchanged(); };
    AttachmentSlots &media = m_runner->media;
    bool dropped = false;
    if (stale(m_voiceFor)) {
        media.setVoiceNote(std::nullopt);
        media.voiceError.clear();
        m_voiceFor.reset();
        dropped = true;
    }
    if (stale(m_linkFor)) {
        media.setYouTube(std::nullopt);
        if (m_link)
            m_link->setVideo(std::nullopt);
        m_linkFor.reset();
        dropped = true;
    }
    if (stale(m_videoFor)) {
        media.setTeacherVideo(std::nullopt);
        if (m_video)
            m_video->setVideo(std::nullopt);
        m_videoFor.reset();
        dropped = true;
    }
    if (dropped) {
        refresh();
        Q_EMIT changed();
    }
    return dropped;
}

bool AttachmentSlotsPanel::holdsSave(const UploadRunner &runner, AttachmentSlotsPanel *panel, int refusalShownMs) {
    // A file refused when picked blocks the save; one whose upload failed is sent again (a
    // recording would otherwise have to be deleted and made again to be sent at all).
    if (runner.media.hasRefusals()) {
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Remove or replace the attachments marked in red"), refusalShownMs);
        return true;
    }
    if (panel && panel->videoUploading()) {
        TopSnackBar::warning(QStringLiteral("Please wait"), videoUploadingText);
        return true;
    }
    if (panel && panel->voiceRecording()) { // the editor would close and discard the recording
        TopSnackBar::warning(QStringLiteral("Voice Note"), voiceRecordingText);
        return true;
    }
    // Sent now, they would go with this note at the school now chosen. The save waits, so the
    // note does not go out silently without what the user saw attached.
    if (panel && panel->dropMediaFromBefore()) {
        TopSnackBar::warning(QStringLiteral("Attachments"), mediaFromBeforeText);
        return true;
    }
    return false;
}
