#include "controllers/fee_collections/fees_admin_hub_controller.h"

#include <QPointer>
#include <exception>
#include <optional>
#include <stdexcept>

#include "core/async.h"
#include "services/accounting/accounting_service.h"
#include "services/app_navigation.h"
#include "services/fees/fees_service.h"
#include "utils/fee_collections/collection_notice.h"
#include "utils/gateway/sent_for.h"
#include "utils/money/money_format.h"
#include "utils/type_util.h"

namespace fees_admin_hub_controller_detail {
// A missing map or key (or a blank text) counts as 0; numbers sent as text are read to the cent.
// None for a figure that is there and reads as no amount ("TBC", a truth value, a list): taken as
// 0 it would say nothing was collected or is owed.
std::optional<Money> amountAt(const Json &stats, const char *map, const char *key) {
    const Json &outer = TypeUtil::field(stats, map);
    if (!outer.is_object())
        return Money();
    const Json &figure = TypeUtil::field(outer, key);
    if (figure.is_null() || (figure.is_string() && QString::fromStdString(figure.get<std::string>()).trimmed().isEmpty()))
        return Money();
    return Money::parse(figure);
}
// What a figure card shows for an amount that could not be read.
constexpr const char *kUnread = "\u2014";
} // namespace fees_admin_hub_controller_detail

FeesAdminHubController::FeesAdminHubController(QObject *parent) : Controller(parent) {}

void FeesAdminHubController::withdrawFailureNotice() {
    delete m_failureShown;
    m_failureShown = nullptr;
}

bool FeesAdminHubController::setupCompleted(const Json &status) {
    const Json &data = TypeUtil::field(status, "data");
    if (data.is_object()) {
        if (TypeUtil::toBool(TypeUtil::field(data, "setup_completed")))
            return true;
    }
    return TypeUtil::toBool(TypeUtil::field(status, "setup_completed"));
}

QString FeesAdminHubController::paymentRate(Money collected, Money outstanding) {
    const qint64 sum = collected.cents() + outstanding.cents();
    if (sum <= 0)
        return QStringLiteral("0%");
    const double rate = double(collected.cents()) / double(sum) * 100.0;
    QString shown = QString::number(rate, 'f', 1);
    // Short of the whole never reads "100.0%" (R 99,970 of R 100,000 collected): fees still owed
    // would pass for all collected.
    if (outstanding.cents() > 0 && shown == QLatin1String("100.0"))
        shown = QStringLiteral("99.9");
    return shown + QStringLiteral("%");
}

FeesAdminHubController::Figures FeesAdminHubController::figuresOf(const Json &stats) {
    using namespace fees_admin_hub_controller_detail;
    const std::optional<Money> collected = amountAt(stats, "yearly_collection", "total_collected");
    const std::optional<Money> outstanding = amountAt(stats, "outstanding", "total_balance");
    const Json &breakdown = TypeUtil::field(stats, "invoice_breakdown");
    if (!breakdown.is_null() && !breakdown.is_array())
        throw std::runtime_error("invoice_breakdown is not a list");
    const MoneyFormat plain{.grouping = false};
    Figures f;
    const QString unread = QString::fromUtf8(kUnread);
    f.totalCollected = collected ? plain.format(*collected) : unread;
    f.outstandingAmount = outstanding ? plain.format(*outstanding) : unread;
    // The real number of structures in the breakdown: none listed is 0.
    f.activeStructures = breakdown.is_array() ? qint64(breakdown.size()) : 0;
    // A rate of an amount not read is no rate.
    f.paymentRate = collected && outstanding ? paymentRate(*collected, *outstanding) : unread;
    f.loaded = true;
    return f;
}

void FeesAdminHubController::setGate(Gate g) {
    m_gate = g;
    update();
}

QCoro::Task<> FeesAdminHubController::checkSetupAndLoad() {
    QPointer alive(this);
    const quint64 asked = ++m_checksAsked;
    setGate(Gate::Checking);
    const SentFor askedFor = SentFor::now();
    const std::optional<Json> status = co_await AccountingService::instance().readSetupStatus();
    if (!alive || asked != m_checksAsked)
        co_return; // a newer check (the school entered since, Retry) decides
    // The last school's status, answered after a sign-out or once another school was chosen, would
    // send the user of the school now chosen to its setup wizard: it reads as not checked, with Retry.
    if (!status || !askedFor.stillHere()) {
        setGate(Gate::Failed);
        co_return;
    }
    if (!setupCompleted(*status)) {
        setGate(Gate::NotComplete);
        const std::function<void()> open = openSetupWizard;
        if (open)
            open();
        else
            fireAndForget(AppNavigation::offNamed(QStringLiteral("/accounting_setup_wizard")),
                          QStringLiteral("fees hub to setup wizard"));
        co_return;
    }
    setGate(Gate::Complete);
    co_await loadDashboardStats();
}

QCoro::Task<bool> FeesAdminHubController::loadDashboardStats() {
    QPointer alive(this);
    const quint64 asked = ++m_statsAsked;
    withdrawFailureNotice(); // the last failure's bar: this load tells anew
    m_busy = true;
    update();
    const SentFor askedFor = SentFor::now();
    bool ok = false;
    Figures figures;
    qint64 count = 0;
    try {
        services::FeesService &fees = services::FeesService::instance();
        // Both requests are under way before either is awaited.
        QCoro::Task<Json> statsCall = fees.getFeeDashboardStats();
        QCoro::Task<Json> countCall = fees.getUninvoicedLearners(QStringLiteral("month"), true);
        std::exception_ptr statsError;
        Json stats;
        try {
            stats = co_await std::move(statsCall);
        } catch (...) {
            statsError = std::current_exception();
        }
        const Json counted = co_await std::move(countCall);
        if (statsError)
            std::rethrow_exception(statsError);
        figures = figuresOf(stats);
        count = TypeUtil::toInt(TypeUtil::field(counted, "count"));
        ok = true;
    } catch (const std::exception &) {
        ok = false;
    }
    if (!alive)
        co_return false;
    if (asked != m_statsAsked)
        co_return false; // a newer load is out: its answer decides
    if (!askedFor.stillHere()) {
        // Answered after a sign-out or once another school was chosen: the last school's figures
        // are not shown as this school's, nor those read before; they read as not loaded, unsaid.
        m_figures = Figures{};
        m_uninvoiced = 0;
        m_loadFailed = true;
        m_busy = false;
        update();
        co_return false;
    }
    m_loadFailed = !ok;
    if (ok) {
        m_figures = figures;
        m_uninvoiced = count;
    } else {
        QPointer<FeesAdminHubController> self(this);
        m_failureShown = new QObject(this);
        CollectionNotice::show(
            CollectionNotice::Tone::Error, QString::fromLatin1(kLoadFailed), CollectionNotice::kUntilDismissed, QStringLiteral("Retry"),
            [self] {
                if (self)
                    fireAndForget(self->loadDashboardStats(), QStringLiteral("fees hub retry"));
            },
            m_failureShown);
    }
    m_busy = false;
    update();
    co_return ok;
}
