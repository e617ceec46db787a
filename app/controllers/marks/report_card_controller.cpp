#include "controllers/marks/report_card_controller.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <exception>

#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "services/marks/report_card_service.h"
#include "utils/files/free_file_name.h"
#include "utils/gateway/sent_for.h"

void ReportCardController::onInit() { selectedYear.set(QString::number(Clock::now().date().year())); }

QString ReportCardController::lid() const {
    if (lidOverride)
        return *lidOverride;
    if (auto *users = Di::tryFind<UserController>(); users && !users->learnerRecord.get().id.isEmpty())
        return users->learnerRecord.get().id;
    return QString(QLatin1String(""));
}

QString ReportCardController::sid() const {
    if (sidOverride)
        return *sidOverride;
    if (auto *channels = Di::tryFind<ChannelController>(); channels && !channels->selectedChannel.get().ChannelID.isEmpty())
        return channels->selectedChannel.get().ChannelID;
    return QString(QLatin1String(""));
}

void ReportCardController::dropLateLoad() {
    // A report still held is another year's (or the one asked for, read before): under the year
    // now chosen it would read as that year's. The year's report is not known, and Retry reads it.
    if (reportCard.get()) {
        reportCard.set(std::nullopt);
        loadFailed.set(true);
    }
    isLoading.set(false);
}

QCoro::Task<> ReportCardController::loadReportCard(std::optional<QString> year) {
    QPointer<ReportCardController> alive(this);
    const QString s = sid(), l = lid();
    if (s.isEmpty() || l.isEmpty())
        co_return;
    if (year)
        selectedYear.set(*year);
    const QString requestYear = selectedYear.get();
    const quint64 asked = ++m_loadsAsked;
    failureText.set(QString());
    loadFailed.set(false);
    isLoading.set(true);
    pdfUrl.set(std::nullopt);
    const SentFor sentFor = SentFor::now();
    try {
        ReportCardRead read = co_await ReportCardService::getMarksForLearner(requestYear, l, s);
        if (!alive)
            co_return;
        // Another year was asked for meanwhile: its reply decides, not this older one.
        if (asked != m_loadsAsked)
            co_return;
        // The learner's report at the last school (or for the last user): not shown, nor its
        // failure said, once another school is chosen or another user signed in.
        if (!sentFor.stillHere()) {
            dropLateLoad();
            co_return;
        }
        std::optional<ReportCardModel> report = std::move(read.report);
        if (report) {
            learner.set(report->learner);
            if (!report->terms.isEmpty()) {
                int index = 0;
                for (int i = 0; i < report->terms.size(); ++i)
                    if (report->terms[i].released) {
                        index = i;
                        break;
                    }
                selectedTermIndex.set(index);
            }
        }
        loadFailed.set(read.failed);
        reportCard.set(std::move(report));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("ReportCardController.loadReportCard error: ") + QString::fromUtf8(e.what()));
        if (!alive || asked != m_loadsAsked)
            co_return;
        if (!sentFor.stillHere()) {
            dropLateLoad();
            co_return;
        }
        failureText.set(QStringLiteral("Could not load report card. Please try again."));
    }
    if (alive)
        isLoading.set(false);
}

QCoro::Task<> ReportCardController::generatePdf(ReportTermModel term) {
    QPointer<ReportCardController> alive(this);
    const QString s = sid(), l = lid();
    failureText.set(QString());
    if (!term.released || s.isEmpty() || l.isEmpty())
        co_return;
    isGeneratingPdf.set(true);
    pdfUrl.set(std::nullopt);
    const SentFor sentFor = SentFor::now();
    try {
        const PdfAddress answer = co_await ReportCardService::generateReportPDF(selectedYear.get(), l, s, term.term);
        if (!alive)
            co_return;
        // Made for the learner at the school (and the user) of the request: not fetched, nor its
        // failure said, once another school is chosen or another user signed in.
        if (!sentFor.stillHere()) {
            isGeneratingPdf.set(false);
            co_return;
        }
        pdfUrl.set(answer.url);
        if (!answer.url && !answer.refusalShown)
            failureText.set(QStringLiteral("PDF generation failed. Please try again."));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("ReportCardController.generatePdf error: ") + QString::fromUtf8(e.what()));
        if (alive)
            failureText.set(QStringLiteral("Could not generate PDF. Please try again."));
    }
    if (alive)
        isGeneratingPdf.set(false);
}

QCoro::Task<ReportCardSave> ReportCardController::downloadAndSave(ReportTermModel term, QString folder) {
    QPointer<ReportCardController> alive(this);
    ReportCardSave out;
    // The file is named for the year its report was asked for, not one picked while it was made.
    const QString year = selectedYear.get();
    out.year = year;
    const SentFor sentFor = SentFor::now();
    co_await generatePdf(term);
    if (!alive)
        co_return out;
    const std::optional<QString> url = pdfUrl.get();
    if (!url) {
        out.error = failureText.get();
        co_return out;
    }
    out.ran = true;
    const PdfDownload download = co_await ReportCardService::downloadPdf(*url);
    if (!sentFor.stillHere()) {
        // The last school's (or user's) report: not written among this one's documents, nor told.
        out.ran = false;
        out.error.clear();
        co_return out;
    }
    if (!download.ok()) {
        out.error = download.error;
        co_return out;
    }
    QDir dir(folder.isEmpty() ? documentsFolder() : folder);
    if (!dir.mkpath(QStringLiteral("."))) {
        out.error = QStringLiteral("The documents folder cannot be created.");
        co_return out;
    }
    // Another learner's report of the same term (or a file the user kept) is not replaced.
    out.fileName = FreeFileName::in(dir.absolutePath(), ReportCardRules::fileName(term.name, year), download.body);
    if (out.fileName.isEmpty()) {
        out.error = QStringLiteral("The report could not be written.");
        co_return out;
    }
    const QString path = dir.absoluteFilePath(out.fileName);
    if (QFileInfo(path).absolutePath() != QFileInfo(dir.absolutePath()).absoluteFilePath()) {
        out.error = QStringLiteral("The report's name is not usable.");
        co_return out;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(download.body) != download.body.size() || !file.commit()) {
        Console::line(QStringLiteral("ReportCardController: the report could not be written"));
        out.error = QStringLiteral("The report could not be written.");
        co_return out;
    }
    out.path = path;
    co_return out;
}

QString ReportCardController::documentsFolder() {
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return docs.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/documents") : docs;
}
