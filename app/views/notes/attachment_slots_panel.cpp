/*
 * Builds the attachment area of a note editor: picture and PDF tiles, a voice recorder, and a
 * video link and teacher video that need the staff option. The runner's media slots hold the
 * state; picks, recordings and removals write to them, refresh() redraws the widgets from them,
 * and changed() announces an edit. Picking is a coroutine that waits for the picker and the file's
 * reading, so the panel and runner are tested again before the slot is touched. Voice notes, links
 * and videos added here also get a stamp, which holdsSave() has compared through
 * dropMediaFromBefore() before it lets a save go on.
 */
#include "views/notes/attachment_slots_panel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QResizeEvent>
#include <QTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorotimer.h>

#include "core/async.h"
#include "core/console.h"
#include "plugins/i_file_picker.h"
#include "plugins/plugins.h"
#include "utils/media/attachment_slots.h"
#include "utils/media/upload_runner.h"
#include "utils/notes/note_rules.h"
#include "utils/top_snack_bar.h"
#include "views/media/media_panel_ui.h"
#include "views/media/teacher_video_upload_widget.h"
#include "views/media/voice_recording_widget.h"
#include "views/media/you_tube_input_widget.h"
#include "views/notes/note_ui.h"
#include "widgets/builders/k_flow_layout.h"
#include "widgets/kit_keyboard.h"
#include "widgets/safe_image.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"

namespace attachment_slots_panel_detail {
// These extensions only narrow what the picker offers; the picked file's bytes are still judged by
// AttachmentChecks::checkPicture in pickChecked().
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

// A captioned slot's border: thin grey while empty, 2 px in the kind's colour once filled, red
// when its file was refused.
// `padding` above and below keeps an icon and its caption together in the middle of a tall tile.
QString captionedTileCss(bool filled, bool refused, const QColor &filledColor, int padding = 0) {
    // The refusal is tested first, so a slot that holds both a file and an error is drawn red, not
    // in the kind's colour.
    const QString border = refused  ? QStringLiteral("2px solid #E53935")
                           : filled ? QStringLiteral("2px solid ") + filledColor.name()
                                    : QStringLiteral("1px solid #BDBDBD");
    // The first arg() call fills %1 to %3 together, which leaves %4 as the lowest marker for the
    // padding; that one call replaces both of its places.
    return QStringLiteral("QToolButton { background: white; border: %1; border-radius: 12px; color: #424242; font-size: 12px;"
                          " padding-top: %4px; padding-bottom: %4px; }"
                          "QToolButton:hover { background: %2; }"
                          "QToolButton:pressed { background: %3; }")
        .arg(border, KitColors::lightBlue.name(), KitColors::css(KitColors::withAlpha(KitColors::primary, 0.25)))
        .arg(padding);
}
// The padding that centres an icon of `iconSide` over one or two lines of caption in a tile.
int captionPadding(int tileHeight, int iconSide, int lines) { return std::max(0, (tileHeight - iconSide - 8 - 16 * lines) / 2); }
const QColor kPdfOrange = QColor(0xFB, 0x8C, 0x00);
const QColor kCaptionGrey = QColor(0x75, 0x75, 0x75);
// A name on at most two lines of `width` pixels, the rest cut with an ellipsis.
QString twoLines(const QString &name, const QFontMetrics &fm, int width) {
    // A name that fits comes back without a line break. refresh() counts the breaks in a PDF
    // tile's text to work out its padding, so one must not be added here.
    if (fm.horizontalAdvance(name) <= width)
        return name;
    // Starting at 1 puts at least one character on the first line, even in a tile narrower than
    // that character.
    int n = 1;
    // The first line grows a character at a time while it still fits, so the break can fall inside
    // a word.
    while (n < name.size() && fm.horizontalAdvance(name.left(n + 1)) <= width)
        ++n;
    // Only the second line is shortened. If ten characters of a thirty-character name fit, the
    // first line has those ten and the other twenty are elided to the same width.
    return name.left(n) + QLatin1Char('\n') + fm.elidedText(name.mid(n), Qt::ElideRight, width);
}
// A section's head: its icon and title, then what the caller adds at its end.
QHBoxLayout *sectionHead(QVBoxLayout *column, const QString &iconName, const QString &title) {
    // The order inside the row matters to callers: icon at index 0, title at 1, stretch at 2.
    // Widgets added afterwards land at the right end, while one inserted at index 2 sits beside
    // the title.
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(MaterialIcons::label(MaterialIcons::byName(iconName), 20, KitColors::primaryText));
    head->addWidget(NoteUi::label(title, 14, QColor(0x21, 0x21, 0x21), 600));
    head->addStretch();
    column->addLayout(head);
    return head;
}
// A small rounded badge of white (or grey) text on its colour.
QLabel *pill(const QString &text, const QString &objectName, const QColor &background, const QColor &color) {
    QLabel *badge = NoteUi::label(text, 10, color, 600);
    // The style sheet below selects the label by this name, so the two must stay the same or the
    // badge loses its background and padding.
    badge->setObjectName(objectName);
    badge->setWordWrap(false);
    badge->setStyleSheet(QStringLiteral("QLabel#%1 { background: %2; border-radius: 8px; padding: 2px 8px; }").arg(objectName, background.name()));
    return badge;
}
// The notice a user who is not staff sees in a video's place: a light grey box with its icon and
// the italic text.
QWidget *staffOnlyNotice(const QString &objectName, const QString &iconName, const QString &text) {
    auto *box = new QWidget;
    box->setObjectName(objectName);
    box->setAttribute(Qt::WA_StyledBackground, true);
    // Selecting by object name keeps the grey box and its rounded corners on this widget; a plain
    // QWidget rule would also reach the icon row and the text inside it.
    box->setStyleSheet(QStringLiteral("QWidget#%1 { background: #F5F5F5; border-radius: 8px; }").arg(objectName));
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(12, 12, 12, 12);
    QLabel *words = NoteUi::label(text, 12, kCaptionGrey);
    words->setObjectName(objectName + QStringLiteral("Text"));
    words->setWordWrap(true);
    QFont italic = words->font();
    italic.setItalic(true);
    words->setFont(italic);
    l->addWidget(MediaPanelUi::iconRow(MaterialIcons::byName(iconName), kCaptionGrey, words));
    return box;
}
// The orange refusal at the bottom of the window, white on a deep orange it reads on.
void permissionDenied(const QString &message) {
    MediaPanelUi::snack(QStringLiteral("Permission Denied"), message, QColor(0xE6, 0x51, 0x00), 3000);
}

// One file from the picker for a slot, read and checked: the file with its bytes, or the message
// the slot shows. None when nothing was picked.
// `failure`, with failures said in the bar: the picker or the file's reading failed, and this is
// the bar's text (the slot stays as it was).
struct CheckedPick {
    PickedFile file;
    // Filled once the file could be read, even if the content check then refused it, so callers
    // must look at `error` before using the bytes.
    QByteArray bytes;
    QString error;
    QString failure;
};
using Check = QString (*)(const QString &name, const QByteArray &bytes);
// The bar's text for a picker that failed with `error`; picture pickers name a refused access.
QString pickerFailureText(const QString &what, const QString &error) {
    // `what` picks the wording, so it must be exactly "PDF" for this branch. A PDF failure keeps
    // the picker's own text, even when that text speaks of a permission.
    if (what == QLatin1String("PDF"))
        return QStringLiteral("Failed to pick PDF: ") + error;
    if (error.contains(QLatin1String("Permission")) || error.contains(QLatin1String("denied")))
        return QStringLiteral("Permission denied. Please allow access to photos in settings.");
    return QStringLiteral("Error opening image picker: ") + error;
}
// Runs pick, size check, reading and content check in that order and stops at the first that
// fails. The parameters are taken by value because they must outlive the suspensions: the
// coroutine frame keeps the copies, where a reference could be left dangling.
QCoro::Task<std::optional<CheckedPick>> pickChecked(std::shared_ptr<IFilePicker> picker, QStringList kinds, QString what, Check check,
                                                    bool failuresInBar) {
    FilePickRequest request;
    request.allowedExtensions = kinds;
    // The bytes are not requested with the pick; they are read further down, after the size check,
    // so a file refused for its size is not read here at all.
    request.withData = false;
    QList<PickedFile> files;
    // The message is carried out of the catch block because C++ does not allow co_await inside a
    // handler, and the second attempt below has to wait.
    QString failed;
    try {
        files = co_await picker->pickFiles(request);
    } catch (const std::exception &e) {
        failed = QString::fromUtf8(e.what());
    }
    // A picture picker caught in a failed state is asked once more, a moment later.
    if (!failed.isEmpty() && failuresInBar && what != QLatin1String("PDF") && failed.contains(QLatin1String("failed state"))) {
        Console::line(QStringLiteral("Error picking ") + what + QStringLiteral(": ") + failed);
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(100);
        // Awaiting the timer suspends this coroutine for the 100 ms while the event loop goes on
        // running, so the interface does not freeze.
        co_await pause;
        try {
            files = co_await picker->pickFiles(request);
            // Without this the first attempt's message would still be set, and the successful
            // second pick would be reported as a failure below.
            failed.clear();
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("Error picking ") + what + QStringLiteral(": ") + QString::fromUtf8(e.what()));
            CheckedPick again;
            // The retry runs only when failures go to the bar, so its own failure can go straight
            // into `failure` without testing failuresInBar again.
            again.failure = QStringLiteral("Unable to access photo picker. Please try again.");
            co_return again;
        }
    }
    if (!failed.isEmpty()) {
        Console::line(QStringLiteral("Error picking ") + what + QStringLiteral(": ") + failed);
        CheckedPick out;
        // One of the two texts is set, never both: `failure` goes to the bar and leaves the slot
        // alone, `error` is shown at the slot. A failed PDF pick reads "Failed to pick PDF: " plus
        // the reason in the bar, but just "Failed to pick PDF" at the slot.
        if (failuresInBar)
            out.failure = pickerFailureText(what, failed);
        else
            out.error = QStringLiteral("Failed to pick ") + what;
        co_return out;
    }
    // An empty list means that the user chose nothing; the callers then return without touching
    // the slot or an earlier refusal.
    if (files.isEmpty())
        co_return std::nullopt;
    CheckedPick pick;
    // A slot holds one file, so further files in the picker's answer are ignored.
    pick.file = files.first();
    // A size of zero or less is handed over as 1, so the size check does not see a missing size as
    // an empty file. The bytes themselves still go through `check` below.
    pick.error = AttachmentChecks::checkSize(pick.file.name, pick.file.size > 0 ? pick.file.size : 1);
    if (pick.error.isEmpty()) {
        const std::optional<QByteArray> bytes = co_await AttachmentChecks::readPickedOffThread(pick.file);
        // An unreadable file follows the same split as a failed pick: with failuresInBar it
        // becomes bar text, otherwise it becomes the slot's error a few lines down.
        if (!bytes && failuresInBar) {
            const QString unread = pick.file.name + QStringLiteral(" cannot be read");
            pick.failure = what == QLatin1String("PDF") ? QStringLiteral("Failed to pick PDF: ") + unread
                                                        : QStringLiteral("Error reading image file: ") + unread;
            co_return pick;
        }
        // An empty string from `check` means that the file is accepted; anything else is the
        // refusal text shown to the user.
        pick.error = !bytes ? pick.file.name + QStringLiteral(" cannot be read") : check(pick.file.name, *bytes);
        pick.bytes = bytes.value_or(QByteArray());
    }
    co_return pick;
}
} // namespace attachment_slots_panel_detail

const QString AttachmentSlotsPanel::videoUploadingText = QStringLiteral("Wait until the video has finished uploading");

// False as well when there is no uploader, which is the case for users who are not staff.
bool AttachmentSlotsPanel::videoUploading() const { return m_video && m_video->isUploading(); }

const QString AttachmentSlotsPanel::voiceRecordingText = QStringLiteral("Stop the recording first");

bool AttachmentSlotsPanel::voiceRecording() const { return m_voice && m_voice->isRecording(); }

// Widgets are built from the options and from what the runner's slots hold at this moment;
// refresh() carries later changes. `runner` is dereferenced here and must not be null. `options`
// has been moved from, so the body reads m_o.
AttachmentSlotsPanel::AttachmentSlotsPanel(UploadRunner *runner, AttachmentPanelOptions options, QWidget *parent)
    : QWidget(parent), m_runner(runner), m_o(std::move(options)) {
    using namespace attachment_slots_panel_detail;
    setObjectName(QStringLiteral("attachmentSlots"));
    // Each per-slot list gets its entry before any tile exists, because layImageGrid() and
    // refresh() index these lists by slot number without checking their length.
    for (int i = 0; i < AttachmentSlots::kSlots; ++i)
        m_imageRefused << QString(), m_pdfRefused << QString(), m_previewShown << false, m_stored << nullptr, m_storedUrl << QString();
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(m_o.sectionSpacing);
    // With section heads each kind is a column of its own, its parts 12 apart; otherwise the
    // parts stand in the panel's column.
    auto section = [this, l](const QString &objectName) {
        // Without section heads each caller gets the same shared column, and objectName goes
        // unused.
        if (!m_o.sectionHeads)
            return l;
        auto *w = new QWidget;
        w->setObjectName(objectName);
        auto *column = new QVBoxLayout(w);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        l->addWidget(w);
        return column;
    };
    // Returns the head's layout so that the caller can add badges or buttons to it. Without
    // section heads there is only a label and the result is null, which callers must test.
    auto title = [this](QVBoxLayout *column, const QString &iconName, const QString &text) -> QHBoxLayout * {
        if (m_o.sectionHeads)
            return sectionHead(column, iconName, text);
        column->addWidget(NoteUi::label(text, 14, QColor(0x21, 0x21, 0x21), 600));
        return nullptr;
    };

    // Builds one kind's heading, its tiles and the message label beneath them, and returns that
    // label. It fills either the image lists or the PDF lists, so both calls must be done before
    // refresh() runs, since that indexes the two together.
    auto addRow = [this, section, title](const QString &heading, bool pdf) {
        QVBoxLayout *column = section(pdf ? QStringLiteral("pdfSection") : QStringLiteral("imageSection"));
        QHBoxLayout *head = title(column, pdf ? QStringLiteral("picture_as_pdf") : QStringLiteral("photo_library"), heading);
        if (head && !m_o.slotLimit.isEmpty())
            head->addWidget(pill(m_o.slotLimit, pdf ? QStringLiteral("pdfLimit") : QStringLiteral("imageLimit"), QColor(0xEE, 0xEE, 0xEE),
                                 QColor(0x61, 0x61, 0x61)));
        // The slots: one row of tiles, or (imageGrid) the pictures' square grid and the PDFs'
        // wrapping rows, 12 apart.
        QLayout *row = nullptr;
        QGridLayout *grid = nullptr;
        if (m_o.imageGrid && !pdf) {
            m_imageGrid = new QWidget;
            m_imageGrid->setObjectName(QStringLiteral("imageGrid"));
            grid = new QGridLayout(m_imageGrid);
            grid->setContentsMargins(0, 0, 0, 0);
            grid->setSpacing(12);
            grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            // Its width is the panel's: the tiles follow it, they never widen it.
            m_imageGrid->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            // Resize events of the grid reach eventFilter(), which passes the new width to
            // layImageGrid(). Without the filter the tiles would stay at their starting size.
            m_imageGrid->installEventFilter(this);
            column->addWidget(m_imageGrid);
        } else if (m_o.imageGrid) {
            auto *holder = new QWidget;
            holder->setObjectName(QStringLiteral("pdfRows"));
            row = new KFlowLayout(holder, 12, 12);
            row->setContentsMargins(0, 0, 0, 0);
            column->addWidget(holder);
        } else {
            auto *line = new QHBoxLayout;
            line->setSpacing(8);
            row = line;
        }
        for (int i = 0; i < AttachmentSlots::kSlots; ++i) {
            auto *cell = new QWidget;
            auto *cellGrid = new QGridLayout(cell);
            cellGrid->setContentsMargins(0, 0, 0, 0);
            auto *tile = new QToolButton;
            tile->setObjectName(QStringLiteral("%1Slot%2").arg(pdf ? QStringLiteral("pdf") : QStringLiteral("image")).arg(i + 1));
            tile->setFixedSize(m_o.tile);
            tile->setFocusPolicy(Qt::StrongFocus);
            tile->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            // A PDF tile with a caption needs room for text under its icon, so the icon is 28 px;
            // otherwise the icon area is the tile less 8 px each way, which leaves the border
            // visible.
            tile->setIconSize(m_o.captionedSlots && pdf ? QSize(28, 28) : m_o.tile - QSize(8, 8));
            auto *remove = NoteUi::button(QStringLiteral("✕"), QStringLiteral("%1Remove%2").arg(pdf ? QStringLiteral("pdf") : QStringLiteral("image")).arg(i + 1),
                                          QStringLiteral("Remove %1 %2").arg(pdf ? QStringLiteral("PDF") : QStringLiteral("image")).arg(i + 1));
            remove->setFixedSize(22, 22);
            remove->setStyleSheet(QStringLiteral("QPushButton { background: #E53935; color: white; border-radius: 11px; font-size: 10px; }"));
            // Tile and remove mark share one grid cell, so they overlap. The mark is added second
            // and therefore lies above the tile in its top right corner, where it receives its own
            // clicks.
            cellGrid->addWidget(tile, 0, 0);
            cellGrid->addWidget(remove, 0, 0, Qt::AlignTop | Qt::AlignRight);
            // Image cells are only collected here, because their row and column depend on a width
            // that is not known yet.
            if (grid)
                m_imageCells << cell;
            else
                row->addWidget(cell);
            if (pdf) {
                m_pdfTiles << tile;
                m_pdfRemove << remove;
                // The slot number is captured by value, so each tile keeps its own. pickPdf()
                // returns a task that suspends while the picker is open, and fireAndForget() runs
                // it without the click having to wait.
                connect(tile, &QToolButton::clicked, this, [this, i] { fireAndForget(pickPdf(i), QStringLiteral("Pick PDF")); });
                connect(remove, &QPushButton::clicked, this, [this, i] { removePdf(i); });
            } else {
                m_imageTiles << tile;
                m_imageRemove << remove;
                connect(tile, &QToolButton::clicked, this, [this, i] { fireAndForget(pickImage(i), QStringLiteral("Pick image")); });
                connect(remove, &QPushButton::clicked, this, [this, i] { removeImage(i); });
            }
        }
        // A first guess at the width: five tiles and four gaps of 12. With tiles 80 wide that is
        // 448, which gives three columns of 141 until a real resize arrives. The refresh() that
        // layImageGrid() asks for is queued, so it runs only after the PDF row exists too.
        if (grid)
            layImageGrid(m_o.tile.width() * 5 + 48);
        // The cast succeeds only for the plain row. The grid and the wrapping rows already sit in
        // the column through their holder widgets, so they must not be added again.
        if (auto *line = qobject_cast<QHBoxLayout *>(row)) {
            line->addStretch();
            column->addLayout(line);
        }
        QLabel *err = NoteUi::label(QString(), 12, NoteUi::kRed);
        err->setObjectName(pdf ? QStringLiteral("pdfSlotsError") : QStringLiteral("imageSlotsError"));
        column->addWidget(err);
        return err;
    };
    m_imageError = addRow(m_o.imagesTitle, false);
    m_pdfError = addRow(m_o.pdfsTitle, true);

    QVBoxLayout *voiceColumn = section(QStringLiteral("voiceSection"));
    // The remove button exists only under section heads; elsewhere m_voiceRemove stays unset, and
    // the methods that use it test for that.
    if (QHBoxLayout *head = title(voiceColumn, QStringLiteral("mic"), QStringLiteral("Voice Note"))) {
        m_voiceRemove = MediaPanelUi::removeButton(QStringLiteral("voiceNoteRemove"), QStringLiteral("Remove Voice Note"));
        connect(m_voiceRemove, &QPushButton::clicked, this, [this] { fireAndForget(removeVoiceNote(), QStringLiteral("Remove voice note")); });
        head->addWidget(m_voiceRemove);
    }
    VoiceRecordingWidget::Options vo;
    vo.size = m_o.voiceButtonSize;
    vo.primaryColor = m_o.voiceAccent;
    vo.existingVoiceNote = runner->media.voice;
    vo.playUrl = [](const QString &name) { return NoteRules::mediaUrl(QStringLiteral("VoiceNotes"), name); };
    // The finished recording goes into the slots first and is stamped with SentFor::now();
    // dropMediaFromBefore() later compares that stamp. refresh() then reads the slots, so it has
    // to follow the write.
    vo.onRecordingComplete = [this](const MediaAttachment &a) {
        if (!m_runner)
            return;
        m_runner->media.setVoiceNote(a);
        m_voiceFor = SentFor::now();
        refresh();
        Q_EMIT changed();
    };
    // The recorder's own deletion and the head's remove button both end in dropVoiceNote(); the
    // button reaches it through a confirmation.
    vo.onRecordingDeleted = [this] { dropVoiceNote(); };
    m_voice = new VoiceRecordingWidget(vo);
    voiceColumn->addWidget(m_voice);
    m_voiceError = NoteUi::label(QString(), 12, NoteUi::kRed);
    m_voiceError->setObjectName(QStringLiteral("voiceSlotError"));
    voiceColumn->addWidget(m_voiceError);

    const QString linkNotice = QStringLiteral("YouTube videos can only be added by teachers and administrators for learner safety");
    const QString videoNotice = QStringLiteral("Video uploads are restricted to teachers and administrators for learner safety");
    QVBoxLayout *linkColumn = section(QStringLiteral("videoLinkSection"));
    // Only staff get an input widget. For others m_link stays unset and a notice takes its place,
    // so code outside this branch has to test m_link.
    if (m_o.staff) {
        if (QHBoxLayout *head = title(linkColumn, QStringLiteral("play_circle_filled"), QStringLiteral("YouTube Video"))) {
            // Index 2 is the place of the stretch in sectionHead(), so the badge is inserted
            // before it and stays next to the title while the remove button goes to the far end.
            head->insertWidget(2, pill(QStringLiteral("Teachers Only"), QStringLiteral("videoLinkTeachersOnly"), QColor(0x2E, 0x7D, 0x32), Qt::white));
            m_linkRemove = MediaPanelUi::removeButton(QStringLiteral("videoLinkHeadRemove"), QStringLiteral("Remove YouTube Video"));
            connect(m_linkRemove, &QPushButton::clicked, this, [this] { fireAndForget(removeVideoLink(), QStringLiteral("Remove video link")); });
            head->addWidget(m_linkRemove);
        }
        YouTubeInputWidget::Options yo;
        yo.existingVideo = runner->media.youTube;
        yo.primaryColor = m_o.linkAccent;
        yo.onVideoAdded = [this](const MediaAttachment &a) { addVideoLink(a); };
        yo.onVideoRemoved = [this] { dropVideoLink(); };
        m_link = new YouTubeInputWidget(yo);
        linkColumn->addWidget(m_link);
    } else if (m_o.sectionHeads) {
        linkColumn->addWidget(staffOnlyNotice(QStringLiteral("videoLinkNotice"), QStringLiteral("warning"), linkNotice));
    } else {
        linkColumn->addWidget(NoteUi::label(QStringLiteral("YouTube Video"), 14, QColor(0x21, 0x21, 0x21), 600));
        linkColumn->addWidget(NoteUi::label(linkNotice, 12, NoteUi::kGrey));
    }
    QVBoxLayout *videoColumn = section(QStringLiteral("teacherVideoSection"));
    // The uploader heads itself; under section heads it stands without the panel's title.
    if (!m_o.sectionHeads)
        videoColumn->addWidget(NoteUi::label(QStringLiteral("Teacher Video"), 14, QColor(0x21, 0x21, 0x21), 600));
    if (m_o.staff) {
        TeacherVideoUploadWidget::Options to;
        to.existingVideo = runner->media.teacherVideo;
        to.primaryColor = m_o.videoAccent;
        to.onVideoAdded = [this](const MediaAttachment &a) { addTeacherVideo(a); };
        // No refresh() is needed: for the teacher video it does nothing but bring the uploader
        // into line with the slots, and here the uploader itself reports the removal.
        to.onVideoRemoved = [this] {
            if (m_runner)
                m_runner->media.setTeacherVideo(std::nullopt);
            m_videoFor.reset();
            Q_EMIT changed();
        };
        m_video = new TeacherVideoUploadWidget(to);
        videoColumn->addWidget(m_video);
    } else if (m_o.sectionHeads) {
        videoColumn->addWidget(staffOnlyNotice(QStringLiteral("teacherVideoNotice"), QStringLiteral("shield"), videoNotice));
    } else {
        videoColumn->addWidget(NoteUi::label(videoNotice, 12, NoteUi::kGrey));
    }
    // Connected after all widgets exist, since refresh() uses the tiles, the message labels and
    // the recorder without testing them.
    connect(runner, &UploadRunner::slotsChanged, this, &AttachmentSlotsPanel::refresh);
    refresh();
}

QString AttachmentSlotsPanel::imageMessage() const { return m_imageError->text(); }
QString AttachmentSlotsPanel::pdfMessage() const { return m_pdfError->text(); }

// Copies the slots' state to the widgets and can be repeated at any time after construction. It
// does not emit changed() itself; methods that alter a slot do so separately, so a redraw asked
// for by the runner does not count as an edit.
void AttachmentSlotsPanel::refresh() {
    using namespace attachment_slots_panel_detail;
    if (!m_runner)
        return;
    const AttachmentSlots &s = m_runner->media;
    QStringList imageErrors, pdfErrors;
    for (int i = 0; i < AttachmentSlots::kSlots; ++i) {
        const ImageSlot &img = s.images[size_t(i)];
        QToolButton *tile = m_imageTiles[i];
        const bool filled = img.filled();
        // A slot with a name but no bytes holds a stored picture, so a preview decoded earlier
        // from other bytes no longer describes it.
        if (!filled || img.bytes.isEmpty())
            m_previewShown[i] = false;
        if (m_o.captionedSlots) {
            // Empty: the add-photo icon over "Add Image"; filled: its picture once decoded, until
            // then (and for a stored one) its name.
            if (!filled) {
                tile->setIcon(MaterialIcons::icon(MaterialIcons::byName(QStringLiteral("add_photo_alternate")), kCaptionGrey, 32));
                tile->setIconSize(QSize(32, 32));
                tile->setText(QStringLiteral("Add Image"));
            } else if (!m_previewShown[i]) {
                tile->setIcon(QIcon());
                // The 16 px taken off the width keep the text clear of the tile's sides and
                // border.
                tile->setText(KitKeyboard::shownAsWritten(twoLines(img.name, tile->fontMetrics(), tile->width() - 16)));
            }
            // A stored picture is shown only if the options can turn its name into a URL. In the
            // other cases the URL is empty, and showStored() then takes any earlier picture away.
            const bool stored = filled && img.bytes.isEmpty() && m_o.storedPictureUrl;
            showStored(i, stored ? m_o.storedPictureUrl(img.name) : QString());
            // Needed on each pass: the branch above has just written the name again, and
            // showStored() returns early while the URL is unchanged, so it would not clear it.
            if (m_stored[i])
                tile->setText(QString());
            const bool caption = !filled || (!m_previewShown[i] && !m_stored[i]);
            // In a tile 100 high, the empty slot's icon and single line get (100 - 32 - 8 - 16) /
            // 2 = 22 px above and below; a name without an icon, reckoned as two lines, gets (100
            // - 0 - 8 - 32) / 2 = 30. A tile showing its picture gets none, so the picture can
            // fill it.
            restyle(tile, captionedTileCss(filled, !img.error.isEmpty(), KitColors::primary,
                                           caption ? captionPadding(tile->height(), filled ? 0 : 32, filled ? 2 : 1) : 0));
        } else {
            if (!filled) {
                tile->setIcon(QIcon());
                tile->setText(QStringLiteral("+"));
            } else if (img.bytes.isEmpty()) {
                tile->setText(KitKeyboard::shownAsWritten(NoteRules::cutName(img.name, 10, 10))); // a '&' as written, no shortcut
            }
            restyle(tile, tileCss(!img.error.isEmpty()));
            showPlus(tile, !filled);
        }
        tile->setAccessibleName(filled ? QStringLiteral("Image %1: %2").arg(i + 1).arg(img.name) : QStringLiteral("Add image %1").arg(i + 1));
        // An error takes the place of the name in the tooltip, so hovering over a red tile tells
        // why it is red.
        KitText::setPlainToolTip(tile, img.error.isEmpty() ? img.name : img.error);
        // The remove mark also shows on an empty slot with an error, as it is the way to clear
        // that refusal without picking another file.
        m_imageRemove[i]->setVisible(filled || !img.error.isEmpty());
        // At most one message per slot. The slot's own error comes first; m_imageRefused is for a
        // pick that was turned down while a good file stayed, and it does not colour the tile.
        if (!img.error.isEmpty())
            imageErrors << img.error;
        else if (!m_imageRefused[i].isEmpty())
            imageErrors << m_imageRefused[i];

        const PdfSlot &pdf = s.pdfs[size_t(i)];
        QToolButton *ptile = m_pdfTiles[i];
        if (m_o.captionedSlots) {
            // Empty: the upload icon over "Add PDF"; filled: the PDF icon over its name.
            ptile->setIcon(pdf.filled() ? MaterialIcons::icon(MaterialIcons::byName(QStringLiteral("picture_as_pdf")), QColor(0xE6, 0x51, 0x00), 28)
                                        : MaterialIcons::icon(MaterialIcons::byName(QStringLiteral("upload_file")), kCaptionGrey, 28));
            ptile->setText(pdf.filled() ? KitKeyboard::shownAsWritten(twoLines(pdf.name, ptile->fontMetrics(), ptile->width() - 24))
                                        : QStringLiteral("Add PDF"));
            // The text must be set before this line, because its line breaks are counted here. In
            // a tile 100 high a two-line name gets (100 - 28 - 8 - 32) / 2 = 16 px of padding, a
            // one-line name 24.
            restyle(ptile, captionedTileCss(pdf.filled(), !pdf.error.isEmpty(), kPdfOrange,
                                            captionPadding(ptile->height(), 28, ptile->text().count(QLatin1Char('\n')) + 1)));
        } else {
            ptile->setText(pdf.filled() ? KitKeyboard::shownAsWritten(QStringLiteral("PDF\n") + NoteRules::cutName(pdf.name, m_o.pdfNameMax, m_o.pdfNameMax))
                                        : QStringLiteral("+"));
            restyle(ptile, tileCss(!pdf.error.isEmpty()));
            showPlus(ptile, !pdf.filled());
        }
        ptile->setAccessibleName(pdf.filled() ? QStringLiteral("PDF %1: %2").arg(i + 1).arg(pdf.name) : QStringLiteral("Add PDF %1").arg(i + 1));
        KitText::setPlainToolTip(ptile, pdf.error.isEmpty() ? pdf.name : pdf.error);
        m_pdfRemove[i]->setVisible(pdf.filled() || !pdf.error.isEmpty());
        if (!pdf.error.isEmpty())
            pdfErrors << pdf.error;
        else if (!m_pdfRefused[i].isEmpty())
            pdfErrors << m_pdfRefused[i];
    }
    m_imageError->setText(attachment_slots_panel_detail::messagesOf(imageErrors));
    // An empty label is hidden, so it takes no room under the row.
    m_imageError->setVisible(!imageErrors.isEmpty());
    m_pdfError->setText(attachment_slots_panel_detail::messagesOf(pdfErrors));
    m_pdfError->setVisible(!pdfErrors.isEmpty());
    m_voiceError->setText(s.voiceError);
    m_voiceError->setVisible(!s.voiceError.isEmpty());
    // The flag decides, not the optional alone: with hasVoiceNote false the recorder is given
    // nothing, whatever `voice` still holds.
    m_voice->setVoiceNote(s.hasVoiceNote ? s.voice : std::nullopt);
    // A video link or teacher video put into the slots after the panel was built (an edited
    // article's, loaded once the editor stands) is shown by its panel too.
    const auto sameVideo = [](const std::optional<MediaAttachment> &a, const std::optional<MediaAttachment> &b) {
        // Two empty values count as the same, and two videos match on URL and file name. Without
        // this test each refresh() would set the video again in a widget that already shows it.
        return a.has_value() == b.has_value() && (!a || (a->url == b->url && a->filename == b->filename));
    };
    if (m_link && !sameVideo(m_link->video(), s.hasYouTubeVideo ? s.youTube : std::nullopt))
        m_link->setVideo(s.hasYouTubeVideo ? s.youTube : std::nullopt);
    // An uploader at work is left alone, so a refresh() caused by some other slot cannot replace
    // its content in the middle of an upload.
    if (m_video && !m_video->isUploading() && !sameVideo(m_video->video(), s.hasTeacherVideo ? s.teacherVideo : std::nullopt))
        m_video->setVideo(s.hasTeacherVideo ? s.teacherVideo : std::nullopt);
    if (m_voiceRemove)
        m_voiceRemove->setVisible(s.hasVoiceNote);
    if (m_linkRemove)
        m_linkRemove->setVisible(s.hasYouTubeVideo);
}

// Puts a stored picture over an image tile, or takes it away when `url` is empty. The last URL is
// remembered per slot, so refresh() can call this on every pass without the picture being loaded
// anew.
void AttachmentSlotsPanel::showStored(int slot, const QString &url) {
    if (m_storedUrl[slot] == url)
        return;
    m_storedUrl[slot] = url;
    // Deleting the view also takes it out of the tile's layout, so the new picture does not share
    // the tile with the old one.
    delete m_stored[slot];
    m_stored[slot] = nullptr;
    if (url.isEmpty())
        return;
    QToolButton *tile = m_imageTiles[slot];
    // The layout is made at the first stored picture and then kept, as a widget can have only one.
    // Its 3 px margins keep the picture inside the tile's 2 px border.
    if (!tile->layout()) {
        auto *stack = new QGridLayout(tile);
        stack->setContentsMargins(3, 3, 3, 3);
    }
    SafeImageView *picture = SafeImage::cachedNetwork(
        url, Qt::KeepAspectRatioByExpanding,
        [] {
            auto *w = new QLabel;
            w->setStyleSheet(QStringLiteral("background: #EEEEEE; border-radius: 10px;"));
            return static_cast<QWidget *>(w);
        },
        [](const QString &) {
            // A light grey panel with the broken-picture icon over "Failed".
            auto *w = new QWidget;
            w->setObjectName(QStringLiteral("storedPictureFailed"));
            w->setAttribute(Qt::WA_StyledBackground, true);
            w->setStyleSheet(QStringLiteral("QWidget#storedPictureFailed { background: #EEEEEE; border-radius: 10px; }"));
            auto *l = new QVBoxLayout(w);
            l->addStretch();
            l->addWidget(MaterialIcons::label(MaterialIcons::brokenImage, 24, attachment_slots_panel_detail::kCaptionGrey), 0, Qt::AlignHCenter);
            l->addWidget(NoteUi::label(QStringLiteral("Failed"), 11, attachment_slots_panel_detail::kCaptionGrey), 0, Qt::AlignHCenter);
            l->addStretch();
            return w;
        });
    picture->setObjectName(QStringLiteral("storedPicture%1").arg(slot + 1));
    picture->setAttribute(Qt::WA_TransparentForMouseEvents); // a press still picks a new picture
    tile->layout()->addWidget(picture);
    m_stored[slot] = picture;
    tile->setText(QString());
    // The mark is a sibling of the tile, not its child; raised, it stays above the tile together
    // with the picture inside.
    m_imageRemove[slot]->raise();
}

// Only observes: the event always goes on to the base class, and the grid still handles its own
// resize.
bool AttachmentSlotsPanel::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_imageGrid && event->type() == QEvent::Resize)
        layImageGrid(static_cast<QResizeEvent *>(event)->size().width());
    return QWidget::eventFilter(watched, event);
}

// Chooses the column count and the tile side from the grid's width, then moves the cells and
// resizes the tiles. It does nothing when there is no image grid or the width is not positive.
void AttachmentSlotsPanel::layImageGrid(int width) {
    auto *grid = m_imageGrid ? qobject_cast<QGridLayout *>(m_imageGrid->layout()) : nullptr;
    if (!grid || width <= 0)
        return;
    // A width of 640 gives five columns with sides of (640 - 48) / 5 = 118; 600 still counts as
    // narrow and gives three of (600 - 24) / 3 = 192.
    const int columns = width > 600 ? 5 : 3;
    // The side never falls below 48: a width of 100 would give 25, so the tiles become wider than
    // the grid instead of too small to use.
    const int side = std::max(48, (width - 12 * (columns - 1)) / columns);
    // Resizing the tiles can resize the grid and lead back here; stopping when nothing has changed
    // ends that circle and saves needless refreshes.
    if (columns == m_imageColumns && side == m_imageSide)
        return;
    m_imageColumns = columns;
    m_imageSide = side;
    for (int i = 0; i < m_imageCells.size(); ++i) {
        // Adding a cell that is already in the grid moves it. The fifth cell, index 4, is at row
        // 1, column 1 with three columns and at row 0, column 4 with five.
        grid->addWidget(m_imageCells[i], i / columns, i % columns);
        m_imageTiles[i]->setFixedSize(side, side);
        // Only decoded previews follow the new side; an empty tile's icon size is set by
        // refresh().
        if (m_previewShown[i])
            m_imageTiles[i]->setIconSize(QSize(side - 8, side - 8));
    }
    // A name shown in a tile is cut to its new width.
    if (m_runner)
        QTimer::singleShot(0, this, [this] { refresh(); });
}

// Decodes the picked bytes and puts the picture on the tile. The bytes are taken by value so that
// the coroutine keeps its own copy, which also serves to tell whether the slot still holds the
// same picture once decoding is done.
QCoro::Task<> AttachmentSlotsPanel::showPreview(int slot, QByteArray bytes) {
    QPointer<AttachmentSlotsPanel> alive(this);
    // m_imageSide is above zero only after the image grid has been laid out; a plain row uses the
    // fixed tile size from the options.
    const int side = m_imageSide > 0 ? m_imageSide : m_o.tile.width();
    QPixmap pm;
    if (m_o.captionedSlots) {
        // Cropped to cover the square tile, its shape kept.
        const QSize box(side - 8, side - 8);
        const QImage covering = co_await SafeImage::decodeCoveringOffThread(bytes, box);
        // The user may have replaced or removed the picture during decoding. Comparing the bytes
        // stops a slow older preview from being drawn over a newer file; a picture that cannot be
        // decoded leaves the tile as it is.
        if (!alive || covering.isNull() || !m_runner || m_runner->media.images[size_t(slot)].bytes != bytes)
            co_return;
        // Cuts the middle out. For a box of 92 and a covering image of 138 by 92, the cut starts
        // at x = (138 - 92) / 2 = 23 and y = 0.
        const QImage cropped = covering.copy((covering.width() - box.width()) / 2, (covering.height() - box.height()) / 2, box.width(), box.height());
        pm = QPixmap::fromImage(cropped);
    } else {
        const std::optional<QByteArray> small = co_await UploadRunner::makeThumbnail(bytes, 80, side);
        if (!alive || !small || !m_runner || m_runner->media.images[size_t(slot)].bytes != bytes)
            co_return;
        pm.loadFromData(*small);
    }
    // refresh() sets a smaller icon size for an empty captioned tile, so the full size has to be
    // restored before the picture is shown.
    if (m_imageSide > 0)
        m_imageTiles[slot]->setIconSize(QSize(m_imageSide - 8, m_imageSide - 8));
    else if (m_o.captionedSlots)
        m_imageTiles[slot]->setIconSize(m_o.tile - QSize(8, 8));
    m_imageTiles[slot]->setIcon(QIcon(pm));
    m_imageTiles[slot]->setText(QString());
    // Must be set before the refresh() below, which would otherwise remove the new icon and write
    // the file's name in its place.
    m_previewShown[slot] = true;
    if (m_o.captionedSlots)
        refresh(); // the picture fills the tile: no caption's padding
}

// Picks a file for one image slot and sorts the outcome: nothing picked, a failure for the bar, a
// refusal for the slot, or a good file. The slot is replaced only in the last case, and only then
// is changed() emitted.
QCoro::Task<> AttachmentSlotsPanel::pickImage(int slot) {
    QPointer<AttachmentSlotsPanel> alive(this);
    auto picker = Plugins::get<IFilePicker>();
    // Slots are not altered while the runner is at work, so picking is refused here and removing
    // is refused in the same way.
    if (!picker || !m_runner || m_runner->isRunning())
        co_return;
    QStringList kinds = attachment_slots_panel_detail::pictureKinds();
    const std::optional<attachment_slots_panel_detail::CheckedPick> pick = co_await attachment_slots_panel_detail::pickChecked(
        picker, std::move(kinds), QStringLiteral("image"), &AttachmentChecks::checkPicture, m_o.pickErrorsInSnackBar);
    // All of this may have changed while the picker was open or the file was being read. `alive`
    // comes first, because m_runner is a member and cannot be read once the panel is gone.
    if (!alive || !m_runner || !pick)
        co_return;
    // Handled before the old refusal is cleared, so a failed picker leaves both the file and the
    // message under the row as they were.
    if (!pick->failure.isEmpty()) {
        sayPickFailure(pick->failure);
        co_return;
    }
    ImageSlot &held = m_runner->media.images[size_t(slot)];
    // Any completed pick replaces the previous verdict, so an old refusal does not linger beside a
    // newly accepted file.
    m_imageRefused[slot].clear();
    if (!pick->error.isEmpty()) {
        // The slot keeps what it held; a good file there stays ready to save.
        if (held.filled() && held.error.isEmpty()) {
            // Kept in the panel and not in the slot's own error: the message appears under the row
            // while the tile keeps its normal border.
            m_imageRefused[slot] = pick->error;
        } else {
            held.error = pick->error;
            held.uploadFailed = false; // a refusal, not an upload to try again
        }
        refresh();
        co_return;
    }
    m_runner->media.setImage(slot, pick->file.name, pick->bytes);
    // The tile must show the new file's name until its own preview is ready, so the old flag is
    // cleared before refresh() reads it.
    m_previewShown[slot] = false;
    refresh();
    Q_EMIT changed();
    // Started last, because showPreview() compares its bytes with those the slot holds and would
    // drop the picture if the slot had not been filled yet.
    fireAndForget(showPreview(slot, pick->bytes), QStringLiteral("Image preview"));
}

// Follows the same path as pickImage(), with the PDF check and texts. A PDF has no preview to
// decode, and its path is stored along with its name and bytes.
QCoro::Task<> AttachmentSlotsPanel::pickPdf(int slot) {
    QPointer<AttachmentSlotsPanel> alive(this);
    auto picker = Plugins::get<IFilePicker>();
    if (!picker || !m_runner || m_runner->isRunning())
        co_return;
    QStringList kinds{QStringLiteral("pdf")};
    const std::optional<attachment_slots_panel_detail::CheckedPick> pick =
        co_await attachment_slots_panel_detail::pickChecked(picker, std::move(kinds), QStringLiteral("PDF"), &AttachmentChecks::checkPdf,
                                                            m_o.pickErrorsInSnackBar);
    if (!alive || !m_runner || !pick)
        co_return;
    if (!pick->failure.isEmpty()) {
        sayPickFailure(pick->failure);
        co_return;
    }
    PdfSlot &held = m_runner->media.pdfs[size_t(slot)];
    m_pdfRefused[slot].clear();
    if (!pick->error.isEmpty()) {
        // As with pictures, a refused pick does not harm a good PDF already in the slot; an empty
        // or already faulty slot takes the error itself.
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
    // Slot and panel each hold a possible message, so both are cleared; a leftover m_imageRefused
    // entry would still appear under the row of an empty slot.
    m_runner->media.clearImage(slot);
    m_imageRefused[slot].clear();
    refresh();
    Q_EMIT changed();
}

void AttachmentSlotsPanel::removePdf(int slot) {
    if (!m_runner || m_runner->isRunning())
        return;
    // The focus has to move before refresh() hides the button, since Qt passes the focus on by
    // itself when the focused widget disappears.
    if (window()->focusWidget() == m_pdfRemove[slot])
        m_pdfTiles[slot]->setFocus(Qt::OtherFocusReason);
    m_runner->media.clearPdf(slot);
    m_pdfRefused[slot].clear();
    refresh();
    Q_EMIT changed();
}

void AttachmentSlotsPanel::sayPickFailure(const QString &text) {
    // The slot keeps what it held; the bar says why nothing changed.
    TopSnackBar::error(QStringLiteral("Error"), text, 4000);
}

const QString AttachmentSlotsPanel::linkRefusedText = QStringLiteral("Only teachers and administrators can add YouTube videos for learner safety");
const QString AttachmentSlotsPanel::linkRemoveRefusedText = QStringLiteral("Only teachers and administrators can manage YouTube videos");
const QString AttachmentSlotsPanel::videoRefusedText = QStringLiteral("Only teachers and administrators can upload videos for learner safety");

// Common end of both ways to remove a voice note. The stamp goes with the note, so
// dropMediaFromBefore() finds nothing to judge for an empty slot.
void AttachmentSlotsPanel::dropVoiceNote() {
    if (!m_runner)
        return;
    m_runner->media.setVoiceNote(std::nullopt);
    m_voiceFor.reset();
    refresh();
    Q_EMIT changed();
}

// Empties the slot and its stamp, then lets refresh() clear the input widget if that still shows a
// video.
void AttachmentSlotsPanel::dropVideoLink() {
    if (m_runner)
        m_runner->media.setYouTube(std::nullopt);
    m_linkFor.reset();
    refresh();
    Q_EMIT changed();
}

// Asks first, then removes. The panel can close while the question is open, so `alive` is tested
// before any member is used.
QCoro::Task<> AttachmentSlotsPanel::removeVoiceNote() {
    QPointer<AttachmentSlotsPanel> alive(this);
    const bool yes = co_await NoteUi::confirm(QStringLiteral("Remove Voice Note"), QStringLiteral("Are you sure you want to remove this voice note?"),
                                              QStringLiteral("Cancel"), QStringLiteral("Remove"));
    if (!alive || !yes || !m_runner)
        co_return;
    // The keyboard stays on the panel as the button hides with the note.
    if (m_voiceRemove && window()->focusWidget() == m_voiceRemove)
        m_voice->setFocus(Qt::OtherFocusReason);
    dropVoiceNote();
}

// The staff option is tested before the question, so a user without it gets the refusal and no
// dialog.
QCoro::Task<> AttachmentSlotsPanel::removeVideoLink() {
    QPointer<AttachmentSlotsPanel> alive(this);
    if (!m_o.staff) {
        attachment_slots_panel_detail::permissionDenied(linkRemoveRefusedText);
        co_return;
    }
    const bool yes = co_await NoteUi::confirm(QStringLiteral("Remove YouTube Video"), QStringLiteral("Are you sure you want to remove this YouTube video?"),
                                              QStringLiteral("Cancel"), QStringLiteral("Remove"));
    if (!alive || !yes || !m_runner)
        co_return;
    // Done while the button is still visible and holds the focus; dropVideoLink() below ends in
    // the refresh() that hides it.
    if (m_linkRemove && window()->focusWidget() == m_linkRemove && m_link)
        m_link->setFocus(Qt::OtherFocusReason);
    if (m_link)
        m_link->setVideo(std::nullopt);
    dropVideoLink();
}

// Checks the staff option again at the moment of adding, apart from the choice of widgets at
// construction, so the rule holds for any caller. The stamp records the circumstances in which the
// link was added.
void AttachmentSlotsPanel::addVideoLink(const MediaAttachment &link) {
    if (!m_o.staff) {
        attachment_slots_panel_detail::permissionDenied(linkRefusedText);
        return;
    }
    if (m_runner)
        m_runner->media.setYouTube(link);
    m_linkFor = SentFor::now();
    refresh();
    Q_EMIT changed();
}

// Same rule and stamp as for the link, but without refresh(): the uploader that reports the video
// already shows it, and no head button depends on it.
void AttachmentSlotsPanel::addTeacherVideo(const MediaAttachment &video) {
    if (!m_o.staff) {
        attachment_slots_panel_detail::permissionDenied(videoRefusedText);
        return;
    }
    if (m_runner)
        m_runner->media.setTeacherVideo(video);
    m_videoFor = SentFor::now();
    Q_EMIT changed();
}

const QString AttachmentSlotsPanel::mediaFromBeforeText =
    QStringLiteral("The voice note or video added before the sign-in or school changed was removed. Add it again to send it with this note.");

// Removes a voice note, link or teacher video whose stamp no longer matches the present state, and
// tells whether anything was removed. Pictures and PDFs carry no stamp and are left alone.
bool AttachmentSlotsPanel::dropMediaFromBefore() {
    if (!m_runner)
        return false;
    // No stamp means not stale: media that was already in the slots when the editor loaded them,
    // and not added through this panel, is kept.
    const auto stale = [](const std::optional<SentFor> &held) { return held && !held->unchanged(); };
    AttachmentSlots &media = m_runner->media;
    bool dropped = false;
    if (stale(m_voiceFor)) {
        media.setVoiceNote(std::nullopt);
        // The error belonged to the removed note; left in place, refresh() would go on showing it
        // under an empty recorder.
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
        // refresh() passes over an uploader that is busy, so in that case this call is what
        // empties it.
        if (m_video)
            m_video->setVideo(std::nullopt);
        m_videoFor.reset();
        dropped = true;
    }
    // One refresh and one signal cover all that was removed; with nothing removed, the editor
    // hears of no change.
    if (dropped) {
        refresh();
        Q_EMIT changed();
    }
    return dropped;
}

// True means that the save must wait, and the bar has already said why. Only the first reason
// found is shown. The test that removes media stands last, so nothing is dropped while another
// reason already holds the save. `panel` may be null, and then only the runner's slots are judged.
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
