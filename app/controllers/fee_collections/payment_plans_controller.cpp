#include "controllers/fee_collections/payment_plans_controller.h"

#include <QPointer>
#include <exception>

#include "core/clock.h"
#include "services/fees/fees_exception.h"
#include "services/fees/fees_service.h"
#include "utils/fee_collections/collection_notice.h"
#include "utils/gateway/sent_for.h"
#include "utils/http_service.h"
#include "utils/money/money_format.h"

PaymentPlansController::PaymentPlansController(QObject *parent) : Controller(parent) {}

qsizetype PaymentPlansController::countWithStatus(const QString &status) const {
    qsizetype n = 0;
    for (const PaymentPlan &p : m_plans.items())
        if (p.status == status)
            ++n;
    return n;
}

void PaymentPlansController::setFilter(const QString &filter) {
    m_filter = filter;
    update();
}

QCoro::Task<> PaymentPlansController::loadPaymentPlans() {
    QPointer alive(this);
    const quint64 asked = ++m_plansAsked;
    m_loading = true;
    update();
    const QString asking = m_filter;
    Json filters = Json::object();
    if (asking != QLatin1String("all"))
        filters["status"] = asking;
    const SentFor askedFor = SentFor::now();
    std::optional<QList<PaymentPlan>> loaded;
    try {
        const Json list = co_await services::FeesService::instance().getPaymentPlans(std::move(filters));
        QList<PaymentPlan> out;
        for (const Json &item : list)
            if (item.is_object())
                out.append(PaymentPlan::fromJson(item));
        loaded = std::move(out);
    } catch (const std::exception &) {
        loaded.reset();
    }
    if (!alive)
        co_return;
    if (asked != m_plansAsked)
        co_return; // a newer filter was asked for meanwhile: its reply decides
    if (!askedFor.stillHere()) {
        // Answered after a sign-out or once another school was chosen: the last school's plans are
        // not listed, nor those read before; the list reads as not loaded, with Retry, unsaid.
        m_plans.forget();
        m_loading = false;
        update();
        co_return;
    }
    if (!m_plans.take(std::move(loaded), asking))
        CollectionNotice::show(CollectionNotice::Tone::Error, QStringLiteral("Failed to load payment plans"));
    m_loading = false;
    update();
}

CreatePlanForm::CreatePlanForm(QObject *parent) : Controller(parent), m_startDate(Clock::now().toLocalTime().date()) {}

QCoro::Task<> CreatePlanForm::loadOutstandingInvoices() {
    QPointer alive(this);
    m_invoicesLoading = true;
    update();
    const SentFor askedFor = SentFor::now();
    QList<FeeInvoice> out;
    bool failed = false;
    try {
        const Json report = co_await services::FeesService::instance().getFeeReport(QStringLiteral("outstanding"), Json::object());
        for (const Json &item : report) {
            if (!item.is_object())
                continue;
            FeeInvoice inv = FeeInvoice::fromJson(item);
            if (inv.balanceDue.cents() > 0)
                out.append(std::move(inv));
        }
    } catch (const std::exception &) {
        out.clear();
        failed = true;
    }
    if (!alive)
        co_return;
    if (!askedFor.stillHere()) {
        // The last school's invoices, answered after a sign-out or once another school was chosen:
        // a plan made on one would go out under the school now chosen. Not offered, and unsaid.
        out.clear();
        failed = true;
        m_selected.reset();
    } else if (failed)
        CollectionNotice::show(CollectionNotice::Tone::Error, QStringLiteral("Failed to load outstanding invoices"));
    m_invoicesFailed = failed;
    m_invoices = std::move(out);
    m_invoicesLoading = false;
    update();
}

void CreatePlanForm::selectInvoice(int index) {
    if (index >= 0 && index < m_invoices.size())
        m_selected = m_invoices.at(index);
    else
        m_selected.reset();
    update();
}

void CreatePlanForm::setInstallments(int n) {
    m_installments = qBound(kMinInstallments, n, kMaxInstallments);
    update();
}

void CreatePlanForm::setFrequency(const QString &key) {
    if (key != QLatin1String("weekly") && key != QLatin1String("biweekly") && key != QLatin1String("monthly"))
        return;
    m_frequency = key;
    update();
}

QString CreatePlanForm::previewLine() const {
    const qint64 cents = m_selected ? m_selected->balanceDue.cents() : 0;
    // Rounded to the cent, halves away from zero.
    const qint64 n = m_installments;
    const qint64 each = cents >= 0 ? (2 * cents + n) / (2 * n) : -((-2 * cents + n) / (2 * n));
    return QString::number(m_installments) + QStringLiteral(" installments of ") +
           MoneyFormat{.space = false, .grouping = false}.format(Money::fromCents(each)) + QStringLiteral(" each");
}

QString CreatePlanForm::invoiceEntry(const FeeInvoice &invoice) {
    return QStringLiteral("Invoice #") + invoice.invoiceNumber + QStringLiteral(" - ") +
           MoneyFormat{.space = false, .grouping = false}.format(invoice.balanceDue);
}

QCoro::Task<bool> CreatePlanForm::createPlan(QString notes) {
    QPointer alive(this);
    if (m_submitting)
        co_return false;
    if (!m_selected) {
        CollectionNotice::show(CollectionNotice::Tone::Warning, QStringLiteral("Please select an invoice"));
        co_return false;
    }
    if (m_selected->invoiceId <= 0) {
        // An invoice listed without its id names none: the plan would go out for invoice 0.
        CollectionNotice::show(CollectionNotice::Tone::Warning, QStringLiteral("Invoice ID is missing"));
        co_return false;
    }
    if (m_installments < kMinInstallments || m_installments > kMaxInstallments) {
        CollectionNotice::show(CollectionNotice::Tone::Warning, QStringLiteral("Choose between 2 and 12 installments"));
        co_return false;
    }
    m_submitting = true;
    update();
    Json fields = Json::object();
    fields["invoice_id"] = m_selected->invoiceId;
    fields["total_amount"] = m_selected->balanceDue.wireText();
    fields["number_of_installments"] = m_installments;
    fields["frequency"] = m_frequency;
    fields["start_date"] = m_startDate.toString(QStringLiteral("yyyy-MM-dd"));
    fields["notes"] = notes;
    // The dialog and its page gone (Back) while the plan is out: what became of it is still said,
    // to the same session at the same school only.
    const SentFor sentFor = SentFor::now();
    bool ok = false, unknown = false;
    bool shown = false; // a reason the gateway has shown is not said a second time
    QString error;
    try {
        co_await services::FeesService::instance().createPaymentPlan(std::move(fields));
        ok = true;
    } catch (const std::exception &e) {
        unknown = FeesException::outcomeUnknownOf(e);
        error = FeesException::shownText(e);
        shown = FeesException::refusalShownOf(e);
    }
    if (!sentFor.stillHere()) {
        // Answered once the session or school has changed, the dialog shown or not: nothing is
        // said there, and the last school's invoices are no longer offered (a second press would
        // make the plan under the school now chosen). A plan taken or maybe taken closes the dialog.
        if (alive) {
            m_submitting = false;
            m_invoices.clear();
            m_invoicesFailed = true;
            m_selected.reset();
            update();
        }
        co_return ok || unknown;
    }
    if (alive) {
        m_submitting = false;
        update();
    }
    if (ok)
        CollectionNotice::show(CollectionNotice::Tone::Success, QStringLiteral("Payment plan created successfully!"));
    else if (unknown)
        CollectionNotice::show(CollectionNotice::Tone::Warning, GatewayReply::stillRunningText(QStringLiteral("the payment plan")), 6000);
    else if (!shown)
        CollectionNotice::show(CollectionNotice::Tone::Error, QStringLiteral("Failed to create payment plan: ") + error);
    co_return ok || unknown;
}
