#pragma once
// A learner's report card: the marks of a data year ("reportCard_getMarksForLearner") and the
// address of a term's generated PDF ("reportCard_generateReportPDF"), then the document itself,
// fetched with a plain GET.
#include <QByteArray>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/marks/report_card_model.h"

struct PdfDownload {
    QByteArray body; // a PDF document when error is empty
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// What "reportCard_generateReportPDF" answered.
struct PdfAddress {
    std::optional<QString> url; // the "url" of the reply's data; none when none came back
    bool refusalShown = false;  // refused with a "desc", which the gateway has shown
};

// What "reportCard_getMarksForLearner" answered.
struct ReportCardRead {
    std::optional<ReportCardModel> report; // none when refused, failed or unreadable
    // No answer, an error status or a reply that cannot be read: nothing is known of the year's
    // marks. A refusal is the backend's own "no report" and is not a failure.
    bool failed = false;
};

class ReportCardService {
public:
    // "SID", "LID", "Datayear".
    static QCoro::Task<ReportCardRead> getMarksForLearner(QString year, QString lid, QString sid);
    // "SID", "LID", "Datayear", "Term".
    static QCoro::Task<PdfAddress> generateReportPDF(QString year, QString lid, QString sid, int term);
    // The document at an https address (http on this machine only), without the gateway's fields or the session token. A
    // status other than 200, a transfer that ended with an error or short of its stated length,
    // or a body that is not a PDF is a failure.
    static QCoro::Task<PdfDownload> downloadPdf(QString address);
    // A report card is a few pages: a reply past this is no report and is not read whole.
    static constexpr qint64 kMaxDocumentBytes = qint64(50) * 1024 * 1024;
};
