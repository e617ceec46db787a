#include "controllers/payments/payment_controller.h"

#include <exception>
#include <limits>

#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/toaster.h"
#include "services/payments/netcash_payment_service.h"
#include "services/payments/payment_session.h"
#include "utils/money/money_format.h"
#include "utils/type_util.h"

namespace payment_controller_detail {
QString what(const std::exception &e) { return QString::fromUtf8(e.what()); }

// What went wrong inside is for the console; the payer reads what to do.
void logError(const QString &where, const std::exception &e) { PaymentService::log(where, Json(what(e))); }

// A paging value: a JSON whole number, or the load fails before anything changes.
int pagingNumber(const Json &pagination, const char *key) {
    const Json &v = TypeUtil::field(pagination, key);
    if (!v.is_number_integer())
        throw std::runtime_error(std::string("pagination \"") + key + "\" is not a whole number");
    const std::optional<qint64> n = TypeUtil::parseIntInRange(v);
    // Not its low bits: 4294967298 is no page 2.
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        throw std::runtime_error(std::string("pagination \"") + key + "\" is out of range");
    return int(*n);
}

std::optional<qint64> signedInUserId() { return TypeUtil::parseInt(Json(PaymentSession::user().id)); }
} // namespace payment_controller_detail

void PaymentController::onInit() {
    UserController::clearOnSignOut(this, &PaymentController::clearForSignOut, {&invoices});
    // The invoices are one school's: another school's dashboard must not show or sum them.
    ChannelController::onSchoolChanged(this, [this] { clearForSignOut(); });
}

void PaymentController::clearForSignOut() {
    ++m_invoicesAsked;
    ++m_cleared;
    invoices.set({});
    currentPage.set(1);
    totalPages.set(1);
    totalRecords.set(0);
    error.set(QStringLiteral(""));
    paymentError.set(QStringLiteral(""));
    isLoading.set(false);
}

QCoro::Task<> PaymentController::fetchInvoices(int page, InvoiceFilters filters) {
    using namespace payment_controller_detail;
    QPointer alive(this);
    const quint64 asked = ++m_invoicesAsked;
    isLoading.set(true);
    error.set(QStringLiteral(""));
    try {
        const std::optional<qint64> userId = signedInUserId();
        const std::optional<qint64> schoolId = TypeUtil::parseInt(Json(PaymentSession::schoolIdText()));
        if (!userId) {
            error.set(QStringLiteral("User ID not found"));
            isLoading.set(false);
            co_return;
        }
        const InvoicePageResult result = co_await PaymentService::getInvoices(*userId, page, schoolId, std::move(filters));
        if (!alive || asked != m_invoicesAsked)
            co_return; // gone, or newer filters were asked for meanwhile: their reply decides
        if (result.success) {
            const int current = pagingNumber(result.pagination, "current_page");
            const int pages = pagingNumber(result.pagination, "total_pages");
            const int records = pagingNumber(result.pagination, "total_records");
            const QList<PaymentInvoiceModel> list = result.invoices;
            invoices.mutate([&list](QList<PaymentInvoiceModel> &v) { v = list; });
            currentPage.set(current);
            totalPages.set(pages);
            totalRecords.set(records);
        } else {
            error.set(result.message);
        }
    } catch (const std::exception &e) {
        logError(QStringLiteral("Error fetching invoices"), e);
        if (!alive || asked != m_invoicesAsked)
            co_return;
        error.set(QStringLiteral("Error fetching invoices: ") + PaymentService::unreadableInvoicesText());
    }
    isLoading.set(false);
}

QCoro::Task<Json> PaymentController::processPayment(QPointer<QObject> context, qint64 invoiceId, Money amount, QString invoiceNumber) {
    using namespace payment_controller_detail;
    QPointer alive(this);
    const quint64 cleared = m_cleared;
    // After a sign-out or a school switch the error would stand over another list of invoices.
    const auto showsSameInvoices = [&alive, this, cleared] { return alive && cleared == m_cleared; };
    isProcessing.set(true);
    paymentError.set(QStringLiteral(""));
    Json out = Json::object();
    try {
        const std::optional<qint64> userId = signedInUserId();
        if (!userId) {
            out["success"] = false;
            out["message"] = "User ID not found";
            isProcessing.set(false);
            co_return out;
        }
        const Json result =
            co_await PaymentService::processPayment(context, invoiceId, QStringLiteral("ozow"), *userId, amount, true, invoiceNumber);
        if (TypeUtil::field(result, "success") == Json(true)) {
            out["success"] = true;
            const Json &url = TypeUtil::field(result, "payment_url");
            if (!url.is_null())
                out["paymentUrl"] = url;
            for (const char *key : {"status", "demo_mode"})
                if (const Json &v = TypeUtil::field(result, key); !v.is_null())
                    out[key] = v;
        } else {
            const QString message = TypeUtil::toStr(TypeUtil::field(result, "message"));
            // An unconfirmed payment, or one whose start got no reply, is no error: the invoices
            // stay listed while it is checked.
            const QString status = TypeUtil::toStr(TypeUtil::field(result, "status"));
            if (showsSameInvoices() && status != QLatin1String("pending") && status != QLatin1String("unknown"))
                paymentError.set(message);
            out["success"] = false;
            out["message"] = message;
            if (const Json &status = TypeUtil::field(result, "status"); !status.is_null())
                out["status"] = status;
        }
    } catch (const std::exception &e) {
        const QString message = QStringLiteral("Error processing payment: ") + what(e);
        if (showsSameInvoices())
            paymentError.set(message);
        out = Json::object();
        out["success"] = false;
        out["message"] = message;
    }
    if (alive)
        isProcessing.set(false);
    co_return out;
}

PaymentController::Confirmation PaymentController::confirmationFigures(Money amount) {
    const NetcashPaymentService::FeeSplit split = NetcashPaymentService::feeSplit(amount);
    return Confirmation{amount, split.fee.rounded(), split.userAmount};
}

QString PaymentController::formatCurrency(Money amount) {
    return MoneyFormat{.space = false, .grouping = false, .sign = MoneyFormat::Sign::AfterSymbol}.format(amount);
}

void PaymentController::showError(const QString &message) {
    ToastRequest t;
    t.title = QStringLiteral("Error");
    t.message = message;
    t.argb = 0xFFFFCDD2;     // light red
    t.textArgb = 0xFFB71C1C; // dark red
    t.icon = 0xe000;         // error
    t.position = ToastRequest::Position::Top;
    t.durationMs = 3000;
    Toaster::post(t);
}
