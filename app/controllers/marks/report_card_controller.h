#pragma once
// One learner's report card: loads a data year, asks the backend to generate a term's PDF and
// downloads it into the documents folder. The report card page registers a fresh controller
// when it opens and removes it when it closes.
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/controller.h"
#include "core/rx.h"
#include "models/marks/report_card_model.h"

// How a download of a term's report ended.
struct ReportCardSave {
    QString path;     // the saved file; empty when nothing was saved
    QString fileName; // its name
    QString year;     // the year whose report it is
    bool ran = false; // false: no document address came back, nothing was fetched
    // Why a fetch or write failed, or why no address came back (empty when the gateway has
    // already shown the backend's reason).
    QString error;
    bool saved() const { return !path.isEmpty(); }
};

class ReportCardController : public Controller {
    Q_OBJECT
public:
    Rx<bool> isLoading{false};
    Rx<bool> isGeneratingPdf{false};
    Rx<std::optional<QString>> pdfUrl;
    Rx<std::optional<ReportCardModel>> reportCard;
    Rx<std::optional<ReportCardLearnerModel>> learner;
    Rx<int> selectedTermIndex{0};
    Rx<QString> selectedYear;
    // Why the last load or PDF generation failed; empty when it did not, or when the gateway has
    // already shown the backend's reason.
    Rx<QString> failureText;
    // The last load got no answer or an unreadable one: the year's report is not known (not "no data").
    Rx<bool> loadFailed{false};
    std::optional<QString> lidOverride;
    std::optional<QString> sidOverride;

    void onInit() override;

    QString lid() const;
    QString sid() const;

    QCoro::Task<> loadReportCard(std::optional<QString> year = std::nullopt);
    QCoro::Task<> generatePdf(ReportTermModel term);
    // Generates the term's PDF, fetches it and writes it as "ReportCard_<term>_<year>.pdf" into
    // `folder` (the documents folder when empty). A different file of that name is kept: the
    // report then takes "ReportCard_<term>_<year> (2).pdf", "(3)", ...; the same bytes again
    // reuse the name.
    QCoro::Task<ReportCardSave> downloadAndSave(ReportTermModel term, QString folder = {});

    // Where report cards are saved: the user's documents folder.
    static QString documentsFolder();

private:
    // A load answered for another sign-in or school is dropped.
    void dropLateLoad();
    quint64 m_loadsAsked = 0; // the newest load decides what is shown
};
