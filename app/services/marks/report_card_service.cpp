/*
 * Reads a learner's report card, asks the backend for the address of its PDF and downloads that
 * document. The first two calls go through HttpService, while downloadPdf uses a network client of
 * its own. The address from generateReportPDF is meant for downloadPdf, which gives out a body
 * only after checking address, size, status, completeness and format in turn. Trouble is reported
 * in fields of the returned struct, so callers must look at those first.
 */
#include "services/marks/report_card_service.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <exception>
#include <qcoro/qcoronetworkreply.h>

#include "core/console.h"
#include "core/reply_limit.h"
#include "utils/gateway/reply_text.h"
#include "utils/http_service.h"
#include "utils/type_util.h"
#include "utils/network/exit_safe_client.h"
#include "utils/network/reply_body.h"

namespace report_card_service_detail {
// Downloads share one manager. The QPointer becomes null when the manager is destroyed, so
// exitSafeClient is never given a dangling pointer.
QNetworkAccessManager &client() {
    static QPointer<QNetworkAccessManager> nam;
    return exitSafeClient(nam);
}
// Qt applies this to a stall, not to the whole download: a transfer that takes five minutes but
// keeps moving is not aborted.
constexpr int kDownloadTimeoutMs = 60000;
} // namespace report_card_service_detail

QCoro::Task<ReportCardRead> ReportCardService::getMarksForLearner(QString year, QString lid, QString sid) {
    Json params{{"SID", sid}, {"LID", lid}, {"Datayear", year}};
    CallOptions options;
    options.kind = ValueKind::Any;
    const GatewayReply r =
        co_await HttpService::instance().send(std::move(params), QStringLiteral("reportCard_getMarksForLearner"), options);
    ReportCardRead out;
    if (r.kind == GatewayReply::Kind::Failed) {
        Console::line(QStringLiteral("getMarksForLearner error: ") + r.error);
        out.failed = true;
        co_return out;
    }
    // A reply that did not fail but is not confirmed returns with neither failed nor report set,
    // which lets the screen tell a refusal from a fault.
    if (!r.confirmed())
        co_return out;
    if (!r.value.is_object()) {
        out.failed = true;
        co_return out;
    }
    try {
        out.report = ReportCardModel::fromJson(r.value);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("getMarksForLearner error: ") + QString::fromUtf8(e.what()));
        out.failed = true;
    }
    co_return out;
}

QCoro::Task<PdfAddress> ReportCardService::generateReportPDF(QString year, QString lid, QString sid, int term) {
    Json params{{"SID", sid}, {"LID", lid}, {"Datayear", year}, {"Term", QString::number(term)}};
    CallOptions options;
    options.kind = ValueKind::Any;
    const GatewayReply r =
        co_await HttpService::instance().send(std::move(params), QStringLiteral("reportCard_generateReportPDF"), options);
    PdfAddress out;
    if (r.kind == GatewayReply::Kind::Failed) {
        Console::line(QStringLiteral("generateReportPDF error: ") + r.error);
        co_return out;
    }
    // Set before the test below, so a refused request returns without an address but with this
    // flag.
    out.refusalShown = ReplyText::refusalShown(r);
    if (!r.confirmed() || !r.value.is_object())
        co_return out;
    const Json &url = TypeUtil::field(r.value, "url");
    if (!url.is_null())
        out.url = TypeUtil::textForm(url);
    co_return out;
}

QCoro::Task<PdfDownload> ReportCardService::downloadPdf(QString address) {
    PdfDownload out;
    const QUrl url(address);
    if (!ReportCardRules::usableAddress(url)) {
        Console::line(QStringLiteral("ReportCardService: the document address is not a secure web address"));
        out.error = QStringLiteral("The document address is not usable.");
        co_return out;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(report_card_service_detail::kDownloadTimeoutMs);
    // Redirects are followed, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QPointer<QNetworkReply> reply = report_card_service_detail::client().get(request);
    // The cap has to be in place before the wait; its flag is read afterwards.
    const auto oversize = ReplyLimit::cap(reply.data(), kMaxDocumentBytes);
    co_await reply.data();
    // The reply belongs to its manager and can be destroyed during the wait, so test the pointer
    // before using it.
    if (!reply) {
        out.error = QStringLiteral("The download was interrupted.");
        co_return out;
    }
    // Deletion waits for the event loop, and no co_await follows, so the reply stays valid for the
    // reads below.
    reply->deleteLater();
    // Tested first, so that a capped download is reported as too large and not as a failure of a
    // later check.
    if (*oversize) {
        Console::line(QStringLiteral("ReportCardService: the document is larger than %1 bytes").arg(kMaxDocumentBytes));
        out.error = QStringLiteral("The document is too large to download.");
        co_return out;
    }
    // Without an HTTP answer the attribute is missing and toInt gives 0, so connection errors end
    // here too.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200) {
        Console::line(QStringLiteral("ReportCardService: the document download answered %1").arg(status));
        out.error = QStringLiteral("The download failed.");
        co_return out;
    }
    QByteArray body = reply->readAll();
    // The status arrives before the body, so a transfer broken halfway can still show 200.
    if (!ReplyBody::complete(*reply, body.size())) {
        Console::line(QStringLiteral("ReportCardService: the document download was cut off"));
        out.error = QStringLiteral("The download was interrupted.");
        co_return out;
    }
    // An error page can also come with status 200, so the content itself is examined.
    if (!ReportCardRules::looksLikePdf(body)) {
        Console::line(QStringLiteral("ReportCardService: the downloaded document is not a PDF"));
        out.error = QStringLiteral("The downloaded file is not a PDF document.");
        co_return out;
    }
    // The body is set only here, so a result with an error has none.
    out.body = std::move(body);
    co_return out;
}
