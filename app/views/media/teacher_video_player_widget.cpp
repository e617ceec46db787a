/*
 * Shows a teacher's video as a card with a player, a position slider and a download button, or as
 * an error box when it cannot be played. The constructor builds both pages and works out the
 * address; the player's view is made only at the first play. From then on the view's callbacks and
 * the user's actions set the same few members (loading, playing, error, position, total), and
 * refresh() draws the widgets from them. The download runs apart from playback as a coroutine that
 * may outlive the widget, so it works on copies and guarded pointers.
 */
#include "views/media/teacher_video_player_widget.h"

#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotask.h>

#include "core/async.h"
#include "core/console.h"
#include "core/reply_limit.h"
#include "plugins/i_file_saver.h"
#include "plugins/i_video_player.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "utils/gateway/sent_for.h"
#include "utils/http_service.h"
#include "utils/network/reply_body.h"
#include "utils/notes/note_rules.h"
#include "utils/urls.h"
#include "views/media/media_panel_ui.h"
#include "views/notes/note_ui.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/material_icons.h"

namespace teacher_video_player_widget_detail {
constexpr char16_t kPlay = 0xe037;
constexpr char16_t kPause = 0xe034;
constexpr char16_t kDownload = 0xf090;
constexpr char16_t kVideocam = 0xe04b;
constexpr char16_t kPlayCircle = 0xe1c4;
// The slider counts thousandths of the video, whatever its length: 30 s of a 120 s video is step
// 250.
constexpr int kSliderSteps = 1000;
const QColor kPurple = QColor(0x8E, 0x24, 0xAA);

// A stored file name is used only when it is a plain name inside the folder.
bool isPlainName(const QString &name) {
    // The name becomes the last part of the video's address, so one that means a folder is
    // refused.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // Either slash could lead to another folder: "../a.mp4" is refused for its slash, while
    // "a..b.mp4" passes.
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    return true;
}

// The style names the label by its object name, so the background and padding apply to that label
// alone.
QLabel *badge(const QString &text, const QString &objectName, const QString &background) {
    QLabel *b = NoteUi::label(text, 10, Qt::white, 600);
    b->setObjectName(objectName);
    b->setWordWrap(false);
    b->setStyleSheet(QStringLiteral("QLabel#%1 { background: %2; border-radius: 6px; padding: 2px 8px; }").arg(objectName, background));
    return b;
}

// The download dialog; "Download" fetches the video and lets the user choose where to keep it.
QCoro::Task<> askDownload(QString sizeText, QString address, QString fileName, std::function<void(int percent)> onProgress) {
    // A video is fetched to be kept only over https (http from this machine only): over plain http
    // from another host it could be swapped on the way for any file. It still plays there, as
    // videos of schools whose host is plain http always have.
    if (!URLS::isFetchableAddress(address)) {
        Console::line(QStringLiteral("Teacher video download refused: not a secure web address"));
        MediaPanelUi::snack(QStringLiteral("Download Failed"),
                            QStringLiteral("This video is not offered over a secure connection (https), so it cannot be saved"),
                            MediaPanelUi::kRed, 4000);
        co_return;
    }
    // onProgress: -1 when the download starts, then each percentage while it comes.
    const SentFor askedBy = SentFor::now();
    // The session is noted before the dialog opens, so a sign-out while the dialog waits for an
    // answer is noticed too.
    const QList<MediaPanelUi::TermsSection> sections{{QString(), {QStringLiteral("Download this teacher video for offline viewing?")}}};
    const QString box = QStringLiteral("Video will be saved to your device. Size: ") + sizeText;
    const QColor blue(0x1E, 0x88, 0xE5);
    const bool yes = co_await MediaPanelUi::termsDialog(QStringLiteral("teacherVideoDownloadDialog"), kDownload, QStringLiteral("Download Video"),
                                                        sections, box, blue, QStringLiteral("Cancel"), QStringLiteral("Download"),
                                                        MaterialIcons::info);
    // Declining ends here, before onProgress is first called, so the strip's text has not changed.
    if (!yes)
        co_return;
    MediaPanelUi::snack(QStringLiteral("Download Started"), QStringLiteral("Video download will begin shortly"), MediaPanelUi::kGreen600, 3000);
    QByteArray bytes;
    bool tooLarge = false;
    QNetworkRequest request{QUrl(address)};
    // Two minutes without any data end the transfer; a slow one that keeps moving is not cut off
    // by this.
    request.setTransferTimeout(120000);
    // The reply is held by a guarded pointer because it may be destroyed during the wait below; it
    // is tested again before it is read.
    QPointer<QNetworkReply> reply = HttpService::instance().client().get(request);
    if (onProgress) {
        onProgress(-1);
        // The reply is also the connection's context, so the handler goes when the reply does.
        QObject::connect(reply.data(), &QNetworkReply::downloadProgress, reply.data(), [onProgress](qint64 received, qint64 total) {
            // The total is not positive while the server has not told the length; no percentage is
            // sent then. Otherwise 3,000,000 of 12,000,000 bytes gives 25.
            if (total > 0)
                onProgress(int(std::clamp<qint64>(received * 100 / total, 0, 100)));
        });
    }
    // The limit is set before the wait so that it applies while the data comes; its flag is read
    // once the wait is over.
    const auto oversize = ReplyLimit::cap(reply.data(), TeacherVideoPlayerWidget::kMaxDownloadBytes);
    co_await reply.data();
    // If the reply has gone, bytes stays empty and the code ends at the general failure message.
    if (reply) {
        // Only a 200 without a network error counts. An error page's body is never read as the
        // video, and an oversized reply is not read at all.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (*oversize)
            tooLarge = true;
        else if (reply->error() == QNetworkReply::NoError && status == 200)
            bytes = reply->readAll();
        // Cut off part-way, the transfer keeps its 200 and the bytes so far: not the video.
        if (!bytes.isEmpty() && !ReplyBody::complete(*reply, bytes.size()))
            bytes.clear();
        // Deleted later rather than at once, since this coroutine may have been resumed from one
        // of the reply's own signals.
        reply->deleteLater();
    }
    // Signed out (or signed in anew) while the video came: the next user is not asked where to
    // keep the last one's video, nor told it failed.
    if (!askedBy.sameSession()) {
        Console::line(QStringLiteral("Teacher video download dropped: the session changed"));
        co_return;
    }
    const auto saver = Plugins::get<IFileSaver>();
    QString saved;
    // Without bytes or without a saver this block is skipped and the failure message at the end is
    // shown.
    if (!bytes.isEmpty() && saver) {
        FileSaveRequest save;
        save.suggestedName = fileName;
        save.bytes = bytes;
        save.dialogTitle = QStringLiteral("Download Video");
        QString writeFailure;
        // Kept apart from the text because a failure may carry an empty message, and it must still
        // not be taken for the user's choice to cancel.
        bool refused = false;
        try {
            saved = co_await saver->saveFile(save);
        } catch (const PluginError &e) {
            // The log gets what(), while the user is shown message(). This handler stands before
            // the general one so that a PluginError keeps its own message.
            Console::line(QStringLiteral("Teacher video download failed: ") + QString::fromUtf8(e.what()));
            refused = true;
            writeFailure = e.message();
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("Teacher video download failed: ") + QString::fromUtf8(e.what()));
            refused = true;
            writeFailure = QString::fromUtf8(e.what());
        }
        // The video came whole but the disk or folder refused it: said as such, not as a failed
        // download, so the user knows to choose another place rather than fetch it again.
        if (refused) {
            // The reason is added only when it holds more than blanks, so the sentence does not
            // end in a bare colon.
            MediaPanelUi::snack(QStringLiteral("Download Failed"),
                                writeFailure.trimmed().isEmpty() ? QStringLiteral("The video could not be saved")
                                                                 : QStringLiteral("The video could not be saved: ") + writeFailure.trimmed(),
                                MediaPanelUi::kRed, 4000);
            co_return;
        }
        if (saved.isEmpty())
            co_return; // the user chose not to keep it
        MediaPanelUi::snack(QStringLiteral("Download Complete"), QStringLiteral("Saved to ") + QDir::toNativeSeparators(saved),
                            MediaPanelUi::kGreen600, 3000);
        co_return;
    }
    // An oversized video also arrives here with empty bytes; tooLarge only picks the wording. The
    // text spells out 50MB, so it has to be changed along with kMaxDownloadBytes.
    if (saved.isEmpty())
        MediaPanelUi::snack(QStringLiteral("Download Failed"),
                            tooLarge ? QStringLiteral("The video is larger than 50MB and was not downloaded")
                                     : QStringLiteral("The video could not be downloaded"),
                            MediaPanelUi::kRed, 3000);
}
} // namespace teacher_video_player_widget_detail

TeacherVideoPlayerWidget::TeacherVideoPlayerWidget(MediaAttachment attachment, int height, QWidget *parent)
    : QWidget(parent), m_attachment(std::move(attachment)), m_height(height) {
    using namespace teacher_video_player_widget_detail;
    setObjectName(QStringLiteral("teacherVideoPlayer"));
    // The order of adding matters: refresh() shows the card as page 0 and the error box as page 1.
    m_pages = new QStackedLayout(this);

    // The card.
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("teacherVideoCard"));
    card->setStyleSheet(QStringLiteral("QFrame#teacherVideoCard { background: white; border: 1px solid black; border-radius: 8px; }"));
    auto *cl = new QVBoxLayout(card);
    cl->setContentsMargins(1, 1, 1, 8);
    cl->setSpacing(0);

    auto *areaHolder = new QWidget;
    areaHolder->setFixedHeight(200);
    areaHolder->setAttribute(Qt::WA_StyledBackground, true);
    areaHolder->setStyleSheet(QStringLiteral("background: black;"));
    auto *grid = new QGridLayout(areaHolder);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *areaPages = new QWidget;
    // Page 0 is the idle page. The player's widget is added as page 1 at the first play, so until
    // then index 1 does not exist.
    m_area = new QStackedLayout(areaPages);
    m_idle = new QWidget;
    auto *il = new QVBoxLayout(m_idle);
    il->addStretch();
    m_idleIcon = MaterialIcons::label(kPlayCircle, 56, QColor(0xBD, 0xBD, 0xBD));
    m_idleIcon->setObjectName(QStringLiteral("teacherVideoIdleIcon"));
    il->addWidget(m_idleIcon, 0, Qt::AlignHCenter);
    m_spinner = new LoadingIndicator(36);
    m_spinner->setObjectName(QStringLiteral("teacherVideoSpinner"));
    m_spinner->setColor(Qt::white);
    m_spinner->setAccessibleName(QStringLiteral("Loading video"));
    il->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_idleText = NoteUi::label(QStringLiteral("Teacher Video"), 12, Qt::white);
    m_idleText->setObjectName(QStringLiteral("teacherVideoState"));
    m_idleText->setAlignment(Qt::AlignHCenter);
    il->addWidget(m_idleText, 0, Qt::AlignHCenter);
    il->addStretch();
    m_area->addWidget(m_idle);
    // The pages, the play button, the badge and the download button share one grid cell. The pages
    // go in first and so lie underneath; the player's widget, added inside them later, stays below
    // the buttons.
    grid->addWidget(areaPages, 0, 0);
    m_toggle = NoteUi::button(QString(), QStringLiteral("teacherVideoToggle"), QStringLiteral("Play teacher video"));
    MediaPanelUi::setRoundButton(m_toggle, kPlay, 56, QColor(0, 0, 0, 140));
    grid->addWidget(m_toggle, 0, 0, Qt::AlignCenter);
    grid->addWidget(badge(QStringLiteral("Teacher Created"), QStringLiteral("teacherCreatedBadge"), QStringLiteral("#8E24AA")), 0, 0,
                    Qt::AlignLeft | Qt::AlignTop);
    QPushButton *download = NoteUi::button(QString(), QStringLiteral("teacherVideoDownload"), QStringLiteral("Download Video"));
    download->setIcon(MaterialIcons::icon(kDownload, Qt::white, 18));
    download->setFixedSize(32, 32);
    download->setStyleSheet(QStringLiteral("QPushButton { background: rgba(0,0,0,160); border-radius: 4px; }"
                                           "QPushButton:focus { border: 2px solid white; }"));
    grid->addWidget(download, 0, 0, Qt::AlignRight | Qt::AlignTop);
    grid->setContentsMargins(8, 8, 8, 8);
    cl->addWidget(areaHolder);

    auto *strip = new QWidget;
    strip->setObjectName(QStringLiteral("teacherVideoStrip"));
    strip->setAttribute(Qt::WA_StyledBackground, true);
    strip->setStyleSheet(QStringLiteral("QWidget#teacherVideoStrip { background: #424242; }"));
    auto *sl = new QVBoxLayout(strip);
    sl->setContentsMargins(10, 4, 10, 6);
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setObjectName(QStringLiteral("teacherVideoSlider"));
    m_slider->setAccessibleName(QStringLiteral("Video position"));
    m_slider->setRange(0, kSliderSteps);
    m_slider->setStyleSheet(QStringLiteral("QSlider::groove:horizontal { height: 3px; background: #9E9E9E; }"
                                           "QSlider::sub-page:horizontal { background: #8E24AA; }"
                                           "QSlider::handle:horizontal { background: #8E24AA; width: 10px; margin: -4px 0; border-radius: 5px; }"));
    sl->addWidget(m_slider);
    auto *times = new QHBoxLayout;
    m_times = NoteUi::label(QString(), 11, Qt::white);
    m_times->setObjectName(QStringLiteral("teacherVideoTimes"));
    // refresh() puts the total time in a coloured span, which needs rich text.
    m_times->setTextFormat(Qt::RichText);
    m_times->setWordWrap(false);
    times->addWidget(m_times, 1);
    m_size = NoteUi::label(m_attachment.formattedSize(), 11, QColor(0xE0, 0xE0, 0xE0));
    m_size->setObjectName(QStringLiteral("teacherVideoSize"));
    m_size->setWordWrap(false);
    times->addWidget(m_size);
    sl->addLayout(times);
    cl->addWidget(strip);

    const QString name = m_attachment.filename.value_or(QString());
    QLabel *title = MediaPanelUi::previewTitle(name.isEmpty() ? QStringLiteral("Teacher Video") : name, QStringLiteral("teacherVideoTitle"));
    title->setContentsMargins(10, 8, 10, 0);
    cl->addWidget(title);
    auto *info = new QHBoxLayout;
    info->setContentsMargins(10, 4, 10, 0);
    info->addWidget(MaterialIcons::label(kVideocam, 14, kPurple));
    info->addWidget(NoteUi::label(QStringLiteral("Original Teacher Content"), 11, MediaPanelUi::kGrey), 1);
    QLabel *hosted = NoteUi::label(QStringLiteral("Server Hosted"), 11, MediaPanelUi::kGreenText);
    hosted->setWordWrap(false);
    info->addWidget(hosted);
    cl->addLayout(info);
    m_pages->addWidget(card);

    // The error box.
    auto *errorBox = new QFrame;
    errorBox->setObjectName(QStringLiteral("teacherVideoErrorBox"));
    errorBox->setFixedHeight(200);
    errorBox->setStyleSheet(QStringLiteral("QFrame#teacherVideoErrorBox { background: #FFEBEE; border: 1px solid #E53935; border-radius: 8px; }"));
    auto *el = new QVBoxLayout(errorBox);
    el->addStretch();
    el->addWidget(MaterialIcons::label(MaterialIcons::error, 36, MediaPanelUi::kRed), 0, Qt::AlignHCenter);
    QLabel *heading = NoteUi::label(QStringLiteral("Error loading video"), 13, QColor(0xC6, 0x28, 0x28), 700);
    heading->setAlignment(Qt::AlignHCenter);
    el->addWidget(heading);
    m_errorLabel = NoteUi::label(QString(), 11, QColor(0xC6, 0x28, 0x28));
    m_errorLabel->setObjectName(QStringLiteral("teacherVideoError"));
    // The message may come from the player, so it is shown as plain text and any markup in it is
    // not interpreted.
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setAlignment(Qt::AlignHCenter);
    el->addWidget(m_errorLabel);
    el->addStretch();
    m_pages->addWidget(errorBox);

    connect(m_toggle, &QPushButton::clicked, this, &TeacherVideoPlayerWidget::togglePlayback);
    connect(download, &QPushButton::clicked, this, &TeacherVideoPlayerWidget::downloadVideo);
    // sliderMoved comes only while the user drags, so the setValue in refresh() does not seek.
    // Step 250 becomes the fraction 0.25.
    connect(m_slider, &QSlider::sliderMoved, this, [this](int v) { seekTo(double(v) / kSliderSteps); });
    // Must follow the building of the widgets: a bad name or address calls setError(), which
    // redraws them all.
    buildVideoUrl();
    refresh();
}

TeacherVideoPlayerWidget::~TeacherVideoPlayerWidget() = default;

QString TeacherVideoPlayerWidget::formatDuration(double seconds) {
    const qint64 s = std::max<qint64>(0, qint64(seconds));
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Without a stored duration two minutes are assumed, until the player reports the real length.
double TeacherVideoPlayerWidget::lengthOfAttachment() const { return m_attachment.duration ? double(*m_attachment.duration) : 120.0; }

// Leaves m_videoUrl empty on any failure. Playing and downloading both test for that, so neither
// starts without a checked address.
void TeacherVideoPlayerWidget::buildVideoUrl() {
    const QString name = m_attachment.filename.value_or(QString());
    if (!teacher_video_player_widget_detail::isPlainName(name)) {
        setError(QStringLiteral("Invalid video filename"));
        return;
    }
    // The school and the name are encoded separately, so a space or "#" in either stays part of
    // the path: "a b#1.mp4" becomes "a%20b%231.mp4".
    const QString address = URLS::keyMedia() + QLatin1Char('/') + QString::fromUtf8(QUrl::toPercentEncoding(NoteRules::schoolId())) +
                            QStringLiteral("/Videos/") + QString::fromUtf8(QUrl::toPercentEncoding(name));
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    // Plain http is accepted here for playing; askDownload() applies its own, stricter test before
    // anything is saved.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        setError(QStringLiteral("Invalid video address"));
        return;
    }
    m_videoUrl = address;
    Console::line(QStringLiteral("🎥 Teacher video URL: ") + address);
}

// None of the methods defined here clears m_error again, so the error box stays for the rest of
// the widget's life.
void TeacherVideoPlayerWidget::setError(const QString &text) {
    // Set before the view is paused: the state and progress callbacks return early once it is
    // true, so a report caused by the pause cannot undo the error state.
    m_error = true;
    m_errorText = text;
    m_loading = false;
    m_playing = false;
    if (m_view)
        m_view->pause();
    refresh();
}

// Presses are ignored while loading, so a second click cannot pause or restart a video that has
// not begun.
void TeacherVideoPlayerWidget::togglePlayback() {
    if (m_error || m_loading || m_videoUrl.isEmpty())
        return;
    if (m_playing)
        pauseVideo();
    else
        playVideo();
}

// The first call creates the view, connects it and gives it the source; later calls resume the
// same view. Both set m_loading, which holds until onState reports another state.
void TeacherVideoPlayerWidget::playVideo() {
    using State = IVideoView::State;
    if (!m_view) {
        const auto player = Plugins::get<IVideoPlayer>();
        if (!player || !player->isAvailable()) {
            setError(QStringLiteral("Video playback is not available on this computer"));
            return;
        }
        m_view = player->createView(nullptr);
        if (!m_view || !m_view->widget()) {
            // A view without a widget cannot be shown, so it is dropped before setError(), which
            // would otherwise pause it.
            m_view.reset();
            setError(QStringLiteral("Video playback is not available on this computer"));
            return;
        }
        // This makes the widget page 1 of m_area, the index refresh() uses for the video.
        m_area->addWidget(m_view->widget());
        // The callbacks may be called after this widget is gone, so they hold a guarded pointer
        // and test it first.
        QPointer<TeacherVideoPlayerWidget> self(this);
        m_view->onState = [self](State s) {
            if (!self || self->m_error)
                return;
            // Both flags follow from the one state, so any state other than Loading and Playing,
            // such as Ended, clears both.
            self->m_loading = s == State::Loading;
            self->m_playing = s == State::Playing;
            // Puts the slider at its end, and lets the next playVideo() see that it must start
            // over.
            if (s == State::Ended)
                self->m_position = self->m_total;
            self->refresh();
        };
        m_view->onProgress = [self](qint64 positionMs, qint64 durationMs) {
            if (!self || self->m_error)
                return;
            // A reported length replaces the assumed one: 95500 ms makes the total 95.5 s. Zero
            // means not known yet and keeps the old value.
            if (durationMs > 0)
                self->m_total = double(durationMs) / 1000.0;
            // Held to the total, so the slider and the times never run past the end.
            self->m_position = std::min(double(positionMs) / 1000.0, self->m_total);
            self->refresh();
        };
        m_view->onError = [self](const QString &error) {
            if (self)
                self->setError(error.isEmpty() ? QStringLiteral("The video could not be played") : error);
        };
        m_total = lengthOfAttachment();
        // The loading state is set and drawn before the source is given, so a state reported
        // during setSource() is not overwritten.
        m_loading = true;
        refresh();
        m_view->setSource(QUrl(m_videoUrl));
        // seekTo() without a view only records the position; it is passed on here once the view
        // has its source.
        if (m_position > 0)
            m_view->seek(qint64(m_position * 1000));
    } else {
        // After the end, playing starts again from the beginning; after a pause the view goes on
        // from where it stood.
        if (m_total > 0 && m_position >= m_total)
            m_view->seek(0);
        m_loading = true;
        refresh();
    }
    if (m_view)
        m_view->play();
}

// The flag is cleared at once, without waiting for onState, so the button changes with the click.
void TeacherVideoPlayerWidget::pauseVideo() {
    m_playing = false;
    if (m_view)
        m_view->pause();
    refresh();
}

// The fraction is clamped to 0..1 and taken of the total: 0.25 of 120 s sets 30 s and seeks to
// 30000 ms. While the total is 0 the position stays 0.
void TeacherVideoPlayerWidget::seekTo(double fraction) {
    if (m_error)
        return;
    const double total = m_total > 0 ? m_total : 0;
    m_position = std::clamp(fraction, 0.0, 1.0) * total;
    if (m_view)
        m_view->seek(qint64(m_position * 1000));
    refresh();
}

// Draws everything from the members and changes none of them, so whoever changes a member calls
// this afterwards.
void TeacherVideoPlayerWidget::refresh() {
    using namespace teacher_video_player_widget_detail;
    m_pages->setCurrentIndex(m_error ? 1 : 0);
    m_errorLabel->setText(m_errorText);
    // Once started, a paused video keeps its picture because its position is above 0; while
    // loading, the idle page with the spinner is shown. The test of m_view also guards page 1,
    // which exists only with a view.
    const bool showVideo = m_view && (m_playing || m_position > 0) && !m_loading;
    m_area->setCurrentIndex(showVideo ? 1 : 0);
    // Loading: a white spinner above its words; playing: the words alone; else the play mark.
    m_spinner->setVisible(m_loading);
    m_idleIcon->setVisible(!m_loading && !m_playing);
    m_idleText->setText(m_loading ? QStringLiteral("Loading video...") : m_playing ? QStringLiteral("Video Playing...") : QStringLiteral("Teacher Video"));
    // Hidden whenever togglePlayback() would ignore the press.
    m_toggle->setVisible(!m_loading && !m_error && !m_videoUrl.isEmpty());
    MediaPanelUi::setRoundButton(m_toggle, m_playing ? kPause : kPlay, 56, QColor(0, 0, 0, 140));
    m_toggle->setAccessibleName(m_playing ? QStringLiteral("Pause teacher video") : QStringLiteral("Play teacher video"));
    // While the user holds the handle, progress reports do not pull it away.
    if (!m_slider->isSliderDown()) {
        const QSignalBlocker quiet(m_slider);
        // 30 s of 120 s gives step 250; a total of 0 gives step 0 rather than a division by zero.
        m_slider->setValue(m_total > 0 ? int(std::lround(m_position / m_total * kSliderSteps)) : 0);
    }
    m_times->setText(formatDuration(m_position) + QStringLiteral(" <span style=\"color:#BDBDBD\">/ ") + formatDuration(m_total) +
                     QStringLiteral("</span>"));
}

void TeacherVideoPlayerWidget::downloadVideo() {
    // One download at a time: a second press while the dialog or the video's download is under
    // way would fetch the video twice and ask twice where to keep it.
    if (m_videoUrl.isEmpty() || m_downloading)
        return;
    // Set before the coroutine starts, because it runs at once up to its first wait.
    m_downloading = true;
    fireAndForget(download(), QStringLiteral("Teacher video download"));
}

QCoro::Task<> TeacherVideoPlayerWidget::download() {
    // The widget may be destroyed during the download. What is needed is copied to locals first,
    // and the members are touched again only after this pointer is tested.
    QPointer<TeacherVideoPlayerWidget> alive(this);
    const QString size = m_attachment.formattedSize();
    const QString address = m_videoUrl;
    const QString name = m_attachment.filename.value_or(QString());
    // A video of tens of megabytes takes a while: the strip shows how far its download is.
    QPointer<QLabel> sizeLabel = m_size;
    // The handler guards the label by itself, since it is called during the download, when the
    // widget may already be gone.
    const auto progress = [sizeLabel](int percent) {
        if (sizeLabel) // below 0: the size is not known yet
            sizeLabel->setText(percent < 0 ? QStringLiteral("Downloading…") : QStringLiteral("Downloading %1%").arg(percent));
    };
    // askDownload() is a free function that uses nothing of the widget, so the video can still be
    // fetched and saved after the card is closed.
    co_await teacher_video_player_widget_detail::askDownload(size, address, name, progress);
    if (!alive)
        co_return;
    // A refusal, a declined dialog, a reported failure and a finished save all return to this
    // point, so the button works again and the strip shows the file's size instead of the last
    // percentage.
    m_downloading = false;
    m_size->setText(size);
}
