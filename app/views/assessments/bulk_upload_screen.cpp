/*
 * Lets a teacher choose one PDF, checks it, uploads it and follows the backend job that splits it.
 * Three coroutines carry this in turn: `selectFile` fills `m_file`, `uploadFile` sends it and
 * fills `m_jobId`, and `checkProcessingStatus` is run by a timer until the job ends or its status
 * cannot be read. They talk to the page through flags and `m_status`, and `render` rebuilds the
 * lower part from these, so state is changed first and drawn after. The widget may be closed
 * during a wait, so each coroutine tests a `QPointer` before it touches a member again.
 */
#include "views/assessments/bulk_upload_screen.h"

#include <QFile>
#include <QFrame>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPdfDocument>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <qcoro/qcorofuture.h>
#include <tuple>

#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "routes/page_registry.h"
#include "services/app_navigation.h"
#include "services/assessments/assessment_service.h"
#include "utils/gateway/sent_for.h"
#include "utils/type_util.h"
#include "views/assessments/assessment_snack.h"
#include "views/assessments/assessment_ui.h"
#include "views/assessments/station_kit.h"
#include "widgets/style/app_style.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/layout_reset.h"

namespace bulk_upload_screen_detail {
// The title falls back to "Assessment" when the route carries none.
QWidget *build(const RouteCtx &c) {
    return new BulkUploadScreen(int(c.argInt(QStringLiteral("assessmentId"))),
                                c.argString(QStringLiteral("assessmentTitle"), QStringLiteral("Assessment")));
}
// Constructing this object registers the page, so the route exists without any other code naming
// `build`.
const PageRegistry::Add route(QStringLiteral("/assessments/bulk-upload"), &build);

constexpr char16_t kInfo = 0xe88e;
constexpr char16_t kPdf = 0xe415;
constexpr char16_t kUpload = 0xe2c6;
constexpr char16_t kCloudUpload = 0xe2c3;
constexpr char16_t kClose = 0xe5cd;
constexpr char16_t kCheckCircle = 0xe86c;
constexpr char16_t kError = 0xe000;
constexpr char16_t kWarning = 0xe002;
constexpr char16_t kHourglass = 0xe88b;
constexpr char16_t kRefresh = 0xe5d5;
const QColor kRed{0xF4, 0x43, 0x36};
const QColor kTrack{0xE0, 0xE0, 0xE0};

// Gives an empty word when there is no status or no status field. The functions below take that as
// a job still being worked on.
QString word(const std::optional<Json> &status) {
    return status ? TypeUtil::toStr(TypeUtil::field(*status, "status"), QString()) : QString();
}
// These three words end the polling. Any other word, the empty one included, keeps it going, so a
// new end state of the backend has to be added here as well as to the colours and titles below.
bool isFinal(const QString &w) {
    return w == QLatin1String("completed") || w == QLatin1String("failed") || w == QLatin1String("partial");
}
QColor statusColor(const QString &w) {
    if (w == QLatin1String("completed"))
        return AssessmentUi::kGreen;
    if (w == QLatin1String("failed"))
        return kRed;
    if (w == QLatin1String("partial"))
        return AssessmentUi::kOrange;
    return AssessmentUi::kBlue;
}
QString statusTitleOf(const QString &w) {
    if (w == QLatin1String("completed"))
        return QStringLiteral("Processing Complete");
    if (w == QLatin1String("partial"))
        return QStringLiteral("Completed with Warnings");
    if (w == QLatin1String("failed"))
        return QStringLiteral("Processing Failed");
    // "processing" and any status the backend is still working through: the job goes on.
    return QStringLiteral("Processing PDF...");
}
// A field that does not parse as a number counts as 0, so the cards can compare and print figures
// without checks.
qint64 number(const Json &status, const char *key) {
    const auto v = TypeUtil::parseInt(TypeUtil::field(status, key));
    return v.value_or(0);
}
// A null field gives the fallback, which callers choose to suit the place: "Unknown" for a
// learner, an empty text for a message that is then left out.
QString text(const Json &object, const char *key, const QString &fallback) {
    const Json &v = TypeUtil::field(object, key);
    return v.is_null() ? fallback : TypeUtil::toStr(v, fallback);
}
// Anything but an array becomes an empty one, so callers can loop without testing. The result is a
// copy and does not depend on the status staying in place.
Json list(const Json &status, const char *key) {
    const Json &v = TypeUtil::field(status, key);
    return v.is_array() ? v : Json::array();
}
// Opening the PDF to check it reads through the file (seconds for a class's scanned scripts, and a
// damaged one is read whole to be mended): on a worker, so the window keeps answering meanwhile.
QCoro::Task<QString> problemOffThread(PickedFile file) {
    // `fileProblem` is static and gets its own copy of the file, so the worker touches neither the
    // screen nor its members. Closing the screen meanwhile does not disturb it.
    QFuture<QString> checking = QtConcurrent::run(&BulkUploadScreen::fileProblem, std::move(file));
    co_return co_await std::move(checking);
}

// The screen was closed while the PDF went: nothing else says whether the scripts were taken, so
// the answer is still said (a job that is taken is not followed from here).
void sayAfterClosing(const AssessmentService::Written &written) {
    // Tells the same outcomes apart as the end of `uploadFile`, in the same order, but without
    // members or widgets, because the screen is gone. A change to one of the two usually belongs
    // in the other.
    const std::optional<Json> &reply = written.reply;
    if (!reply && written.outcomeUnknown) {
        AssessmentSnack::warning(QStringLiteral("No Reply"), QString::fromLatin1(BulkUploadScreen::kNoReplyText), 6000);
        return;
    }
    if (reply && TypeUtil::field(*reply, "success") == Json(true)) {
        // A job counts just with a number above 0. A success reply with a jobId of 0, or none, is
        // told as a failure, as there is no job behind it.
        const auto job = TypeUtil::parseInt(TypeUtil::field(TypeUtil::field(*reply, "data"), "jobId"));
        if (job && *job > 0)
            AssessmentSnack::success(QStringLiteral("Upload Successful"), QStringLiteral("PDF uploaded successfully. Processing started..."));
        else
            AssessmentSnack::failure(QStringLiteral("Upload Failed"), QString::fromLatin1(BulkUploadScreen::kNoJobText));
        return;
    }
    const QString message = reply ? text(*reply, "message", QString()) : QString();
    AssessmentSnack::failure(QStringLiteral("Upload Failed"), message.isEmpty() ? QStringLiteral("Failed to upload PDF") : message);
}
} // namespace bulk_upload_screen_detail

// The app bar and the info card are built once. What depends on the state goes into `m_dynamic`,
// which `render` fills here for the first time and again after each change.
BulkUploadScreen::BulkUploadScreen(int assessmentId, QString assessmentTitle, QWidget *parent)
    : QWidget(parent), m_assessmentId(assessmentId), m_title(std::move(assessmentTitle)) {
    namespace d = bulk_upload_screen_detail;
    setObjectName(QStringLiteral("bulkUploadScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new PlainAppBar(QStringLiteral("Bulk Upload - ") + m_title, true, {}, this);
    m_titleLabel = bar->titleLabel();
    outer->addWidget(bar);
    QVBoxLayout *column = nullptr;
    outer->addWidget(StationKit::scrollBody(&column, 16, 24, this), 1);

    QVBoxLayout *info = nullptr;
    QWidget *infoCard = StationKit::card(&info, QColor(0xE3, 0xF2, 0xFD));
    auto *head = new QHBoxLayout();
    head->addWidget(AssessmentUi::iconLabel(d::kInfo, AssessmentUi::kBlue, 24));
    head->addWidget(StationKit::label(QStringLiteral("Bulk PDF Upload"), QStringLiteral("font-weight: bold; font-size: 16px;")), 1);
    info->addLayout(head);
    info->addWidget(StationKit::label(QStringLiteral("Upload a single PDF containing all student assessments with QR coversheets."), {}));
    for (const char *line : {"• The system will automatically detect QR codes", "• Split the PDF by student",
                             "• Upload each student's assessment separately"})
        info->addWidget(StationKit::label(QString::fromUtf8(line), {}));
    info->addWidget(StationKit::label(QStringLiteral("Maximum file size: 100MB"), QStringLiteral("color: %1; font-style: italic;").arg(KitColors::mutedText.name())));
    column->addWidget(infoCard);

    // A host with its own layout lets `render` clear the changing cards without touching the info
    // card above or the stretch below.
    auto *dynamicHost = new QWidget;
    m_dynamic = new QVBoxLayout(dynamicHost);
    m_dynamic->setContentsMargins(0, 0, 0, 0);
    m_dynamic->setSpacing(24);
    column->addWidget(dynamicHost);
    // Takes up the spare height, so the cards stay at the top of a tall window.
    column->addStretch(1);
    render();
}

QString BulkUploadScreen::formatFileSize(qint64 bytes) {
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1048576)
        return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

// Returns an empty string for a usable PDF, else a piece of a sentence that the callers put after
// their own words. The cheap tests on name and size come first, and the costly opening of the
// document last. It runs on a worker thread, so it must stay free of widgets and members.
QString BulkUploadScreen::fileProblem(const PickedFile &file) {
    if (!file.name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        return QStringLiteral("the file is not a PDF");
    if (file.size <= 0)
        return QStringLiteral("the file is empty");
    QFile f(file.path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("the file cannot be read");
    // The marker is looked for anywhere in the first 1024 bytes, so a file with a few stray bytes
    // before it still passes. A renamed picture or text file is turned away here, before the PDF
    // library is asked.
    if (!f.read(1024).contains("%PDF-"))
        return QStringLiteral("the file is not a PDF");
    // The handle is released before the document opens the same path for itself.
    f.close();
    QPdfDocument doc;
    // A document that loads but has no pages is refused too, as there is nothing in it to split.
    if (doc.load(file.path) != QPdfDocument::Error::None || doc.pageCount() < 1)
        return QStringLiteral("the PDF cannot be opened (damaged or password protected)");
    return {};
}

// Ends in one of three ways: `m_file` is set, nothing changes because the user cancelled, or a
// message is shown. Problems are thrown inside the `try`, so they share the reporting at the end.
QCoro::Task<> BulkUploadScreen::selectFile() {
    QPointer<BulkUploadScreen> alive(this);
    // One piece of work at a time: a file is not exchanged while another is being checked, sent or
    // processed.
    if (m_uploading || m_processing || m_checking)
        co_return;
    QString error;
    try {
        auto picker = Plugins::get<IFilePicker>();
        if (!picker)
            throw std::runtime_error("no file picker is available");
        FilePickRequest request;
        request.allowedExtensions = {QStringLiteral("pdf")};
        request.withData = false; // the upload streams the file from disk
        request.dialogTitle = QStringLiteral("Choose PDF File");
        const QList<PickedFile> files = co_await picker->pickFiles(request);
        // An empty list is a cancelled dialog, which needs no message. The screen may also have
        // been closed while the dialog was open.
        if (!alive || files.isEmpty())
            co_return;
        // Just the first file is taken. Its size on disk replaces the one the picker reported, as
        // the limit and the card both go by it.
        PickedFile file = files.first();
        const QFileInfo info(file.path);
        if (info.exists())
            file.size = info.size();
        // Tested before the check, so an oversized file is not read through first. `error` stays
        // null on this path, so the limit message is the one message shown.
        if (file.size > kMaxFileBytes) {
            AssessmentSnack::failure(QStringLiteral("File Too Large"),
                                     QStringLiteral("Maximum file size is 100MB. Your file is ") + formatFileSize(file.size) + QLatin1Char('.'));
            co_return;
        }
        // Set before drawing, so that `render` shows the "Checking PDF..." row and locks the
        // choose button during the wait.
        m_checking = true;
        render();
        const QString problem = co_await bulk_upload_screen_detail::problemOffThread(file);
        if (!alive)
            co_return;
        // Cleared ahead of both outcomes, since a flag left set would keep the button locked and
        // turn away the next choice.
        m_checking = false;
        if (!problem.isEmpty()) {
            render();
            // Jumps to the handler below, which adds "Failed to select file: " in front of the
            // problem.
            throw std::runtime_error(problem.toStdString());
        }
        // The file is kept just after it passed the check, and its presence is what makes
        // `fileCard` offer the upload.
        m_file = file;
        render();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
        // The file dialog's own text (a path, the system's words) is for the console: the user
        // reads that the file could not be opened, or which facility this computer lacks.
        if (const auto *plugin = dynamic_cast<const PluginError *>(&e)) {
            Console::line(QStringLiteral("Error selecting file: ") + error);
            // For a missing facility the code at the front and the two characters after it are cut
            // off, leaving the words meant for the user. With a code of 11 characters the text
            // starts at index 13.
            error = plugin->code() == QLatin1String(PluginError::kUnavailable) ? error.mid(plugin->code().size() + 2)
                                                                               : QStringLiteral("the file could not be opened");
        }
    }
    // A null `error` means that no exception was caught, so the file was taken and there is
    // nothing to report.
    if (!alive || error.isNull())
        co_return;
    Console::line(QStringLiteral("Error selecting file: ") + error);
    AssessmentSnack::failure(QStringLiteral("Error"), QStringLiteral("Failed to select file: ") + error);
}

// Checks the file again, sends it and then reads the reply in a fixed order: screen closed, no
// reply, success with or without a job, failure. `m_uploading` is true just around the sending,
// and a followed job passes the lock on to `m_processing`.
QCoro::Task<> BulkUploadScreen::uploadFile() {
    QPointer<BulkUploadScreen> alive(this);
    if (!m_file || m_uploading || m_processing || m_checking)
        co_return;
    // The file is checked again as it goes: one moved, removed or written anew since it was chosen
    // (a memory stick taken out, a scanner saving over it) went as nothing or past the limit, and
    // was said only as "Failed to upload PDF".
    PickedFile file = *m_file;
    // Looks at the disk again and works on a local copy, so `m_file` keeps its old size until the
    // new check has passed.
    const QFileInfo now(file.path);
    if (now.exists())
        file.size = now.size();
    if (now.exists() && file.size > kMaxFileBytes) {
        AssessmentSnack::failure(QStringLiteral("File Too Large"),
                                 QStringLiteral("Maximum file size is 100MB. Your file is ") + formatFileSize(file.size) + QLatin1Char('.'));
        co_return;
    }
    // This text stands when the path no longer exists, because the check that would replace it is
    // then skipped.
    QString problem = QStringLiteral("the file is no longer there");
    if (now.exists()) {
        m_checking = true;
        render();
        problem = co_await bulk_upload_screen_detail::problemOffThread(file);
        if (!alive)
            co_return;
        m_checking = false;
    }
    if (!problem.isEmpty()) {
        // Takes the "Checking PDF..." row away and brings the buttons back. `m_file` is left in
        // place, so the user can remove it or try again.
        render();
        Console::line(QStringLiteral("Error uploading file: ") + problem);
        AssessmentSnack::failure(QStringLiteral("Upload Failed"),
                                 QStringLiteral("The chosen PDF cannot be sent: ") + problem + QStringLiteral(". Please choose it again."));
        co_return;
    }
    // Keeps the size just read, so the card shows what is really sent.
    m_file = file;
    // Both values are set before drawing: the flag brings up the progress card and removes the
    // start and remove buttons, and the zero keeps a second upload from opening at the last one's
    // figure.
    m_uploading = true;
    m_progress = 0;
    render();
    QPointer<BulkUploadScreen> self(this);
    // The upload may still report after the screen was closed, so the callback holds a guarded
    // pointer instead of a bare `this`. A total of 0 or less is skipped, which also avoids
    // dividing by zero.
    auto progress = [self](qint64 sent, qint64 total) {
        if (self && total > 0)
            self->setUploadProgress(double(sent) / double(total));
    };
    // Taken before the wait, so that it records who sent the file and from where. Taken afterwards
    // it would describe the present user and compare with itself.
    const SentFor sentFor = SentFor::now();
    const AssessmentService::Written written =
        co_await AssessmentService::uploadBulkAssessmentPDFOutcome(m_assessmentId, file.path, file.name, progress);
    // The members are gone from here on, so just locals are used: the reply and the sender's
    // record.
    if (!alive) {
        // Told only to the teacher who sent it, at the school it went to.
        if (sentFor.stillHere())
            bulk_upload_screen_detail::sayAfterClosing(written);
        co_return;
    }
    // Cleared before any of the outcomes below, since each of them draws the page again or starts
    // the polling, and both read the flag.
    m_uploading = false;
    const std::optional<Json> &reply = written.reply;
    // Without an answer the upload may or may not have been taken, so this is a warning and not a
    // failure. It stays for 6 seconds instead of the usual 3, for the longer text.
    if (!reply && written.outcomeUnknown) {
        AssessmentSnack::warning(QStringLiteral("No Reply"), QString::fromLatin1(kNoReplyText), 6000);
        render();
        co_return;
    }
    // Just the JSON value true counts as success. A missing field or the text "true" goes to the
    // failure below.
    if (reply && TypeUtil::field(*reply, "success") == Json(true)) {
        m_jobId = TypeUtil::parseInt(TypeUtil::field(TypeUtil::field(*reply, "data"), "jobId"));
        // A job number of 0 or below is dropped, so for the rest of the screen a set `m_jobId`
        // means a job that can be asked about.
        if (m_jobId && *m_jobId <= 0)
            m_jobId.reset();
        render();
        if (m_jobId) {
            AssessmentSnack::success(QStringLiteral("Upload Successful"), QStringLiteral("PDF uploaded successfully. Processing started..."));
            startStatusPolling();
        } else {
            // No job to follow: without a word the screen just stopped, as if the upload had worked.
            AssessmentSnack::failure(QStringLiteral("Upload Failed"), QString::fromLatin1(kNoJobText));
        }
        co_return;
    }
    // The backend's own words are preferred, and the general sentence stands in when there is no
    // reply or no message in it.
    const QString message = reply ? bulk_upload_screen_detail::text(*reply, "message", QString()) : QString();
    AssessmentSnack::failure(QStringLiteral("Upload Failed"), message.isEmpty() ? QStringLiteral("Failed to upload PDF") : message);
    render();
}

// Changes the two live widgets in place instead of rebuilding the page for each report. A fraction
// of 0.375 sets the bar to 375 of 1000 and the text to "38%". Both pointers are null while no
// progress card is up, so a late report just updates `m_progress`.
void BulkUploadScreen::setUploadProgress(double fraction) {
    m_progress = std::clamp(fraction, 0.0, 1.0);
    if (m_progressBar)
        m_progressBar->setValue(int(m_progress * 1000));
    if (m_progressText)
        m_progressText->setText(QString::number(std::lround(m_progress * 100)) + QLatin1Char('%'));
}

// Used after an upload and by Retry, so it resets the count of unread answers and the notice
// before asking again. It expects `m_jobId` to be set.
void BulkUploadScreen::startStatusPolling() {
    m_processing = true;
    m_unreadInRow = 0;
    m_statusUnread = false;
    // The timer is made and connected once and then reused. Connecting again at each start would
    // send several checks per tick.
    if (!m_statusTimer) {
        m_statusTimer = Clock::createTimer(this, kPollMs, false);
        connect(m_statusTimer, &ClockTimer::timeout, this,
                [this] { fireAndForget(checkProcessingStatus(), QStringLiteral("bulk job status")); });
    }
    m_statusTimer->start(kPollMs);
    render();
    // Asks at once instead of leaving the first answer to the first tick.
    fireAndForget(checkProcessingStatus(), QStringLiteral("bulk job status"));
}

// Clearing `m_processing` unlocks the file controls at the next `render`, which the caller has to
// do. It also makes a check still under way drop its answer.
void BulkUploadScreen::stopStatusPolling() {
    if (m_statusTimer)
        m_statusTimer->stop();
    m_processing = false;
}

bool BulkUploadScreen::isPolling() const { return m_statusTimer && m_statusTimer->isActive(); }

QCoro::Task<> BulkUploadScreen::checkProcessingStatus() {
    QPointer<BulkUploadScreen> alive(this);
    // A tick while the previous check still waits is skipped: a slow backend gets no pile of requests.
    if (!m_jobId || m_checkRunning)
        co_return;
    // The number is copied because `m_jobId` may belong to another upload by the time the reply is
    // here.
    const qint64 job = *m_jobId;
    m_checkRunning = true;
    const std::optional<Json> reply = co_await AssessmentService::getBulkProcessingStatus(QString::number(job));
    if (!alive)
        co_return;
    // Cleared before the returns below. Left set, it would make each later tick skip its check and
    // the polling would stand still.
    m_checkRunning = false;
    // An answer about a job that was replaced, or that came after polling ended, is dropped
    // instead of being shown as the present one.
    if (m_jobId != job || !m_processing)
        co_return;
    if (!reply || TypeUtil::field(*reply, "success") != Json(true)) {
        // The next tick asks again, but not without end and not without a word: after a few in a
        // row the screen says the status could not be read and waits for Retry (the job is kept).
        if (++m_unreadInRow >= kMaxUnreadStatus) {
            // Just the timer is stopped here, not `stopStatusPolling`: `m_processing` stays true,
            // so the file controls remain locked while the job's outcome is unknown.
            if (m_statusTimer)
                m_statusTimer->stop();
            m_statusUnread = true;
            render();
        }
        co_return;
    }
    // One readable answer starts the count again, so the notice appears just after failures in an
    // unbroken row.
    m_unreadInRow = 0;
    m_statusUnread = false;
    const Json &data = TypeUtil::field(*reply, "data");
    // A success without a data object clears the status. The empty word that follows is not final,
    // so the timer keeps asking.
    m_status = data.is_object() ? std::optional<Json>(data) : std::nullopt;
    // Remembers which job the status belongs to, and `render` compares it with `m_jobId` to spot
    // an older job's result.
    m_statusJob = job;
    // Polling ends before the drawing, so the same `render` that shows the outcome also offers the
    // file controls again.
    if (bulk_upload_screen_detail::isFinal(bulk_upload_screen_detail::word(m_status)))
        stopStatusPolling();
    render();
}

QString BulkUploadScreen::titleText() const { return m_titleLabel ? m_titleLabel->text() : QString(); }

QString BulkUploadScreen::statusTitle() const {
    return m_status ? bulk_upload_screen_detail::statusTitleOf(bulk_upload_screen_detail::word(m_status)) : QString();
}

// Gives the content of the results card as plain lines, without needing the card to be on the
// page: "Unknown | Pages 3-4 (2 pages)" for a result without a name, then "Page 7 | Unknown error"
// for an error without words.
QStringList BulkUploadScreen::resultLines() const {
    namespace d = bulk_upload_screen_detail;
    QStringList out;
    if (!m_status)
        return out;
    for (const Json &r : d::list(*m_status, "results"))
        out << d::text(r, "learnerName", QStringLiteral("Unknown")) + QStringLiteral(" | Pages ") + d::text(r, "pageRange", QString()) +
                   QStringLiteral(" (") + QString::number(d::number(r, "pageCount")) + QStringLiteral(" pages)");
    for (const Json &e : d::list(*m_status, "errors"))
        out << QStringLiteral("Page ") + d::text(e, "page", QString()) + QStringLiteral(" | ") + d::text(e, "error", QStringLiteral("Unknown error"));
    return out;
}

// Acts just while the notice is up. `startStatusPolling` clears `m_statusUnread`, so a second
// press that arrives late does nothing.
void BulkUploadScreen::retryStatus() {
    if (!m_jobId || !m_statusUnread)
        return;
    startStatusPolling();
}

// Rebuilds the changing part from the members alone, so it can be called after any change and in
// any state. The order of the cards follows the work: file, upload, unread notice, status,
// results.
void BulkUploadScreen::render() {
    namespace d = bulk_upload_screen_detail;
    // The widgets behind these pointers are about to go. The card builders set them again if their
    // control is drawn, so null means that it is not on the page now.
    m_choose = nullptr;
    m_start = nullptr;
    m_retryStatus = nullptr;
    m_progressBar = nullptr;
    m_progressText = nullptr;
    // The control that has the keyboard is built again below, or the next step's control stands
    // in for it: a file chosen from the keyboard left it nowhere, and Tab began at the page's top.
    m_keyboard.note();
    // Has to come after `note()`, as the control with the keyboard can no longer be found once the
    // layout is cleared.
    LayoutReset::clear(m_dynamic);
    m_dynamic->addWidget(fileCard());
    if (m_uploading)
        m_dynamic->addWidget(uploadProgressCard());
    if (m_statusUnread)
        m_dynamic->addWidget(statusUnreadCard());
    // The job's last status, unless it is a waiting one that can no longer be read: its spinner
    // would say the job is followed when it is not. Nor is an earlier job's outcome shown under a
    // new job's status that cannot be read: it read as the outcome of the PDF just sent.
    const bool stale = m_statusUnread && (!d::isFinal(d::word(m_status)) || m_statusJob != m_jobId);
    // An unread job 8 after a finished job 7 therefore shows the notice without 7's outcome. If
    // the outcome belongs to the same job and is final, it stays. A failed job gets the status
    // card but no results.
    if (m_status && !stale) {
        m_dynamic->addWidget(processingStatusCard());
        const QString w = d::word(m_status);
        if (w == QLatin1String("completed") || w == QLatin1String("partial"))
            m_dynamic->addWidget(resultsCard());
    }
    m_keyboard.restore({{QStringLiteral("bulkChooseFile"), QStringLiteral("bulkStartUpload")},
                        {QStringLiteral("bulkClearFile"), QStringLiteral("bulkChooseFile")}});
}

// Without a file the card offers the choose button. With one it shows name and size, and the
// buttons to remove and send it while nothing is running.
QWidget *BulkUploadScreen::fileCard() {
    namespace d = bulk_upload_screen_detail;
    QVBoxLayout *col = nullptr;
    QWidget *card = StationKit::card(&col);
    col->addWidget(StationKit::label(QStringLiteral("Select PDF File"), QStringLiteral("font-weight: bold; font-size: 16px;")));
    // The same three flags that `selectFile` and `uploadFile` test on entry, so what the card
    // offers matches what they accept.
    const bool busy = m_uploading || m_processing || m_checking;
    // The PDF being opened to be checked, before it is taken or sent.
    const auto checkingRow = [&] {
        if (!m_checking)
            return;
        auto *row = new QHBoxLayout();
        row->addWidget(StationKit::spinner(18, AssessmentUi::kBlue));
        auto *label = StationKit::label(QStringLiteral("Checking PDF..."), {});
        label->setObjectName(QStringLiteral("bulkChecking"));
        row->addWidget(label, 1);
        col->addLayout(row);
    };
    if (!m_file) {
        m_choose = StationKit::button(QStringLiteral("Choose PDF File"), d::kUpload, AssessmentUi::kBlue, QStringLiteral("bulkChooseFile"));
        // Drawn but locked while busy, so the card keeps its shape during the check. The start and
        // remove buttons further down are left out instead.
        m_choose->setEnabled(!busy);
        connect(m_choose, &QPushButton::clicked, this, [this] { fireAndForget(selectFile(), QStringLiteral("choose PDF")); });
        col->addWidget(m_choose);
        checkingRow();
        return card;
    }
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("bulkFileBox"));
    box->setStyleSheet(QStringLiteral("#bulkFileBox { border: 1px solid %1; border-radius: 8px; }").arg(AssessmentUi::hex(AssessmentUi::kBlue)));
    auto *row = new QHBoxLayout(box);
    row->addWidget(AssessmentUi::iconLabel(d::kPdf, d::kRed, 32));
    auto *texts = new QVBoxLayout();
    const QString name = m_file->name.isEmpty() ? QStringLiteral("Unknown") : m_file->name;
    // A long name without blanks (scanners write them) is broken anywhere and cut after two lines:
    // on one line it widened the page past the window, "Remove file" and the cards' right edges
    // went out of sight behind a sideways scroll bar. The whole name is in its tool tip.
    auto *nameLabel = AssessmentUi::clampedLabel(name, 2, QStringLiteral("font-weight: bold;"));
    nameLabel->setObjectName(QStringLiteral("bulkFileName"));
    KitText::setPlainToolTip(nameLabel, name);
    texts->addWidget(nameLabel);
    texts->addWidget(StationKit::label(formatFileSize(m_file->size), QStringLiteral("color: %1;").arg(KitColors::mutedText.name())));
    row->addLayout(texts, 1);
    // Removing the file is not offered during work, so the name on the card stays that of the PDF
    // being checked, sent or processed.
    if (!busy) {
        auto *clear = new QToolButton;
        clear->setObjectName(QStringLiteral("bulkClearFile"));
        clear->setAccessibleName(QStringLiteral("Remove file"));
        clear->setToolTip(QStringLiteral("Remove file"));
        clear->setIcon(MaterialIcons::icon(d::kClose, d::kRed, 22));
        clear->setAutoRaise(true);
        // Dropping the file needs nothing but a redraw, and the empty `m_file` brings the choose
        // button back. `render` takes this very button off the page, so nothing may use it
        // afterwards.
        connect(clear, &QToolButton::clicked, this, [this] {
            m_file.reset();
            render();
        });
        row->addWidget(clear);
    }
    col->addWidget(box);
    checkingRow();
    if (!busy) {
        m_start = StationKit::button(QStringLiteral("Start Upload"), d::kCloudUpload, AssessmentUi::kGreen, QStringLiteral("bulkStartUpload"));
        connect(m_start, &QPushButton::clicked, this, [this] { fireAndForget(uploadFile(), QStringLiteral("bulk upload")); });
        col->addWidget(m_start);
    }
    return card;
}

// Starts from `m_progress` and not from 0, so a redraw during the upload keeps the figure. The two
// widgets are kept in members for `setUploadProgress` to change.
QWidget *BulkUploadScreen::uploadProgressCard() {
    namespace d = bulk_upload_screen_detail;
    QVBoxLayout *col = nullptr;
    QWidget *card = StationKit::card(&col);
    auto *head = new QHBoxLayout();
    head->addWidget(StationKit::spinner(18, AssessmentUi::kBlue));
    head->addWidget(StationKit::label(QStringLiteral("Uploading PDF..."), QStringLiteral("font-weight: bold;")), 1);
    col->addLayout(head);
    m_progressBar = AssessmentUi::progressBar(m_progress, AssessmentUi::kBlue, d::kTrack, 8);
    m_progressBar->setObjectName(QStringLiteral("bulkUploadProgress"));
    m_progressBar->setAccessibleName(QStringLiteral("Upload progress"));
    col->addWidget(m_progressBar);
    // The same rounding as in `setUploadProgress`, so the figure does not jump between a redraw
    // and the next report.
    m_progressText = StationKit::label(QString::number(std::lround(m_progress * 100)) + QLatin1Char('%'), {});
    m_progressText->setAlignment(Qt::AlignCenter);
    col->addWidget(m_progressText);
    return card;
}

// Needs `m_status` to be set, which `render` tests before calling.
QWidget *BulkUploadScreen::processingStatusCard() {
    namespace d = bulk_upload_screen_detail;
    const Json &s = *m_status;
    const QString w = d::word(m_status);
    const QColor color = d::statusColor(w);
    QVBoxLayout *col = nullptr;
    QWidget *card = StationKit::card(&col);
    auto *head = new QHBoxLayout();
    // The spinner is kept for the exact word "processing". Another unfinished word, such as one
    // for a waiting job, gets the hourglass under the same "Processing PDF..." title.
    if (w == QLatin1String("processing"))
        head->addWidget(StationKit::spinner(22, AssessmentUi::kBlue));
    else if (w == QLatin1String("completed"))
        head->addWidget(AssessmentUi::iconLabel(d::kCheckCircle, color, 26));
    else if (w == QLatin1String("failed"))
        head->addWidget(AssessmentUi::iconLabel(d::kError, color, 26));
    else if (w == QLatin1String("partial"))
        head->addWidget(AssessmentUi::iconLabel(d::kWarning, color, 26));
    else
        head->addWidget(AssessmentUi::iconLabel(d::kHourglass, color, 26));
    // The words take a darker shade of the status colour where the plain one reads under 4.5:1 on
    // the white card (the green, orange and red at 2.2 to 3.7:1).
    auto *title = StationKit::label(d::statusTitleOf(w), QStringLiteral("font-weight: bold; font-size: 16px; color: %1;")
                                                             .arg(AssessmentUi::hex(AssessmentUi::fillUnderWhite(color))));
    title->setObjectName(QStringLiteral("bulkStatusTitle"));
    head->addWidget(title, 1);
    col->addLayout(head);
    const qint64 total = d::number(s, "totalPages");
    // Until the backend knows the number of pages there is no bar, since "0 / 0 pages" would say
    // nothing.
    if (total > 0) {
        // The percentage is the backend's own and is not worked out from the page counts, so the
        // two may differ. `progressBar` clamps the bar, while the text below shows the number as
        // it came.
        const qint64 percent = d::number(s, "progressPercentage");
        col->addWidget(AssessmentUi::progressBar(double(percent) / 100.0, color, d::kTrack, 8));
        auto *row = new QHBoxLayout();
        row->addWidget(StationKit::label(QString::number(d::number(s, "processedPages")) + QStringLiteral(" / ") + QString::number(total) +
                                             QStringLiteral(" pages"),
                                         {}),
                       1);
        row->addWidget(StationKit::label(QString::number(percent) + QLatin1Char('%'), QStringLiteral("font-weight: bold;")));
        col->addLayout(row);
    }
    const QString message = d::text(s, "message", QString());
    if (!message.isEmpty()) {
        auto *m = StationKit::label(message, {});
        m->setObjectName(QStringLiteral("bulkStatusMessage"));
        col->addWidget(m);
    }
    return card;
}

// Shown once several answers in a row could not be read. The timer is stopped by then, so Retry is
// what starts the polling again.
QWidget *BulkUploadScreen::statusUnreadCard() {
    namespace d = bulk_upload_screen_detail;
    QVBoxLayout *col = nullptr;
    QWidget *card = StationKit::card(&col);
    card->setObjectName(QStringLiteral("bulkStatusUnreadCard"));
    auto *head = new QHBoxLayout();
    head->addWidget(AssessmentUi::iconLabel(d::kWarning, AssessmentUi::kOrange, 26), 0, Qt::AlignTop);
    auto *text = StationKit::label(QString::fromLatin1(kStatusUnreadText), {});
    text->setObjectName(QStringLiteral("bulkStatusUnreadText"));
    text->setWordWrap(true);
    head->addWidget(text, 1);
    col->addLayout(head);
    m_retryStatus = StationKit::button(QStringLiteral("Retry"), d::kRefresh, AssessmentUi::kBlue, QStringLiteral("bulkRetryStatus"));
    m_retryStatus->setAccessibleName(QStringLiteral("Retry reading the processing status"));
    connect(m_retryStatus, &QPushButton::clicked, this, [this] { retryStatus(); });
    col->addWidget(m_retryStatus);
    return card;
}

// Needs `m_status`, and is drawn for the words "completed" and "partial". The two totals come from
// the backend's counters and not from the lengths of the lists below, which may be missing or
// shorter.
QWidget *BulkUploadScreen::resultsCard() {
    namespace d = bulk_upload_screen_detail;
    const Json &s = *m_status;
    const qint64 ok = d::number(s, "successfulUploads");
    const qint64 failed = d::number(s, "failedPages");
    QVBoxLayout *col = nullptr;
    QWidget *card = StationKit::card(&col);
    auto *head = new QHBoxLayout();
    // Green needs at least one upload and no failed page. 12 and 0 give the tick, while 12 and 1
    // give the warning, and so do 0 and 0, as a job that uploaded nothing is no success.
    const bool clean = ok > 0 && failed == 0;
    auto *headIcon = AssessmentUi::iconLabel(clean ? d::kCheckCircle : d::kWarning, clean ? AssessmentUi::kGreen : AssessmentUi::kOrange, 24);
    headIcon->setObjectName(clean ? QStringLiteral("bulkResultsClean") : QStringLiteral("bulkResultsWarning"));
    head->addWidget(headIcon);
    head->addWidget(StationKit::label(QStringLiteral("Results"), QStringLiteral("font-weight: bold; font-size: 16px;")), 1);
    col->addLayout(head);
    auto *figures = new QFrame;
    figures->setObjectName(QStringLiteral("bulkFigures"));
    figures->setStyleSheet(QStringLiteral("#bulkFigures { background: #E8F5E9; border-radius: 8px; }"));
    auto *figRow = new QHBoxLayout(figures);
    // Both figures are drawn by one loop, so they keep the same layout. Equal stretch gives each
    // half of the row.
    for (const auto &[icon, color, value, word] :
         {std::tuple{d::kCheckCircle, AssessmentUi::kGreen, ok, QStringLiteral("Successful")},
          std::tuple{d::kError, d::kRed, failed, QStringLiteral("Failed")}}) {
        auto *fig = new QVBoxLayout();
        fig->addWidget(AssessmentUi::iconLabel(icon, color, 28), 0, Qt::AlignHCenter);
        auto *n = StationKit::label(QString::number(value), QStringLiteral("font-weight: bold; font-size: 20px;"));
        n->setAlignment(Qt::AlignCenter);
        fig->addWidget(n);
        auto *wl = StationKit::label(word, {});
        wl->setAlignment(Qt::AlignCenter);
        fig->addWidget(wl);
        figRow->addLayout(fig, 1);
    }
    col->addWidget(figures);
    // An empty or missing list leaves out its heading too, so no title stands above nothing.
    const Json results = d::list(s, "results");
    if (!results.empty()) {
        col->addWidget(StationKit::label(QStringLiteral("Successfully Uploaded:"), QStringLiteral("font-weight: bold;")));
        // The wording of these rows and of the errors below is matched by `resultLines`, so a
        // change here belongs there as well.
        for (const Json &r : results) {
            auto *row = new QHBoxLayout();
            row->addWidget(AssessmentUi::iconLabel(d::kCheckCircle, AssessmentUi::kGreen, 20), 0, Qt::AlignTop);
            auto *texts = new QVBoxLayout();
            texts->addWidget(StationKit::label(d::text(r, "learnerName", QStringLiteral("Unknown")), QStringLiteral("font-weight: bold;")));
            texts->addWidget(StationKit::label(QStringLiteral("Pages ") + d::text(r, "pageRange", QString()) + QStringLiteral(" (") +
                                                   QString::number(d::number(r, "pageCount")) + QStringLiteral(" pages)"),
                                               QStringLiteral("color: %1;").arg(KitColors::mutedText.name())));
            row->addLayout(texts, 1);
            col->addLayout(row);
        }
    }
    // Tested apart from the results, since a partly finished job can have both lists and the
    // uploaded learners should stay listed beside the errors.
    const Json errors = d::list(s, "errors");
    if (!errors.empty()) {
        // `fillUnderWhite` serves for text as well: contrast is the same both ways round, so a red
        // dark enough under white words also reads as words on the white card.
        col->addWidget(StationKit::label(QStringLiteral("Errors:"), QStringLiteral("font-weight: bold; color: %1;")
                                                                       .arg(AssessmentUi::hex(AssessmentUi::fillUnderWhite(d::kRed)))));
        for (const Json &e : errors) {
            auto *row = new QHBoxLayout();
            row->addWidget(AssessmentUi::iconLabel(d::kError, d::kRed, 20), 0, Qt::AlignTop);
            auto *texts = new QVBoxLayout();
            texts->addWidget(StationKit::label(QStringLiteral("Page ") + d::text(e, "page", QString()), QStringLiteral("font-weight: bold;")));
            texts->addWidget(StationKit::label(d::text(e, "error", QStringLiteral("Unknown error")), QStringLiteral("color: %1;").arg(KitColors::mutedText.name())));
            row->addLayout(texts, 1);
            col->addLayout(row);
        }
    }
    auto *done = StationKit::button(QStringLiteral("Done"), 0, AssessmentUi::kBlue, QStringLiteral("bulkDone"));
    // Leaves the page by the app's own back navigation. The handler captures nothing, so it does
    // not depend on the screen's state.
    connect(done, &QPushButton::clicked, this, [] { AppNavigation::back(); });
    col->addWidget(done);
    return card;
}
