#include "controllers/fee_collections/payment_reminders_controller.h"

#include <QPointer>
#include <algorithm>
#include <exception>
#include <optional>

#include "core/async.h"
#include "services/fees/fees_exception.h"
#include "services/fees/fees_service.h"
#include "utils/fee_collections/collection_notice.h"
#include "utils/gateway/sent_for.h"
#include "utils/http_service.h"

PaymentRemindersController::PaymentRemindersController(QObject *parent) : Controller(parent) {}

QCoro::Task<> PaymentRemindersController::loadOverdueInvoices() {
    QPointer alive(this);
    const quint64 asked = ++m_loadsAsked;
    m_loading = true;
    update();
    struct Row {
        FeeInvoice invoice;
        qint64 days = 0;
    };
    const SentFor askedFor = SentFor::now();
    std::optional<QList<Row>> rows;
    try {
        const Json report = co_await services::FeesService::instance().getFeeReport(QStringLiteral("outstanding"), Json::object());
        QList<Row> out;
        for (const Json &item : report) {
            if (!item.is_object())
                continue;
            Row r{FeeInvoice::fromJson(item), 0};
            r.days = r.invoice.getDaysOverdue();
            if (r.days > 0)
                out.append(std::move(r));
        }
        std::stable_sort(out.begin(), out.end(), [](const Row &a, const Row &b) { return a.days > b.days; });
        rows = std::move(out);
    } catch (const std::exception &) {
        rows.reset();
    }
    if (!alive)
        co_return;
    if (asked != m_loadsAsked)
        co_return; // a newer load is out: its reply decides
    if (!askedFor.stillHere()) {
        // Answered after a sign-out or once another school was chosen: the last school's invoices,
        // whose reminders would go out under the school now chosen. Neither they nor the rows and
        // ticks read before are kept; the list reads as not loaded, with Retry, and nothing is said.
        m_invoices.clear();
        m_days.clear();
        m_selection.clear();
        m_selected.clear();
        m_loadFailed = true;
        m_loading = false;
        update();
        co_return;
    }
    m_loadFailed = !rows;
    if (rows) {
        m_invoices.clear();
        m_days.clear();
        m_invoices.reserve(rows->size());
        m_days.reserve(rows->size());
        QSet<qint64> listed;
        for (Row &r : *rows) {
            m_days.append(r.days);
            listed.insert(r.invoice.invoiceId);
            m_invoices.append(std::move(r.invoice));
        }
        // A tick on an invoice no longer overdue (paid, or reminded and settled since) would be
        // sent with the next reminders and counted on the button, with no row to untick it.
        m_selection.removeIf([&listed](qint64 id) { return !listed.contains(id); });
        m_selected.intersect(listed);
    } else {
        CollectionNotice::show(CollectionNotice::Tone::Error, QStringLiteral("Failed to load overdue invoices."));
    }
    m_loading = false;
    update();
}

void PaymentRemindersController::setSelected(qint64 invoiceId, bool on) {
    if (invoiceId == 0 || on == m_selected.contains(invoiceId))
        return; // a row without an invoice id names no invoice: never sent
    if (on) {
        m_selected.insert(invoiceId);
        m_selection.append(invoiceId);
    } else {
        m_selected.remove(invoiceId);
        m_selection.removeOne(invoiceId);
    }
    update();
}

qsizetype PaymentRemindersController::selectableCount() const {
    QSet<qint64> ids;
    for (const FeeInvoice &inv : m_invoices)
        if (inv.invoiceId != 0)
            ids.insert(inv.invoiceId);
    return ids.size();
}

QString PaymentRemindersController::selectAllLabel() const {
    return m_selection.size() == selectableCount() ? QStringLiteral("Deselect All") : QStringLiteral("Select All");
}

void PaymentRemindersController::pressSelectAll() {
    const bool deselect = m_selection.size() == selectableCount();
    m_selection.clear();
    m_selected.clear();
    if (!deselect) {
        for (const FeeInvoice &inv : m_invoices) {
            if (inv.invoiceId == 0 || m_selected.contains(inv.invoiceId))
                continue;
            m_selected.insert(inv.invoiceId);
            m_selection.append(inv.invoiceId);
        }
    }
    update();
}

void PaymentRemindersController::setReminderType(const QString &type) {
    if (type != QLatin1String("gentle") && type != QLatin1String("firm") && type != QLatin1String("final"))
        return;
    if (m_type == type)
        return;
    m_type = type;
    update();
}

QString PaymentRemindersController::sendLabel() const {
    if (m_sending)
        return QStringLiteral("Sending...");
    const qsizetype n = m_selection.size();
    return QStringLiteral("Send ") + QString::number(n) + QStringLiteral(" Reminder") + (n == 1 ? QString() : QStringLiteral("s"));
}

QCoro::Task<bool> PaymentRemindersController::sendReminders() {
    QPointer alive(this);
    if (m_sending)
        co_return false;
    if (m_selection.isEmpty()) {
        CollectionNotice::show(CollectionNotice::Tone::Warning, QStringLiteral("Please select at least one invoice"));
        co_return false;
    }
    m_sending = true;
    update();
    const QList<qint64> sending = m_selection;
    Json ids = Json::array();
    for (qint64 id : sending)
        ids.push_back(id);
    Json options = Json::object();
    options["invoice_ids"] = std::move(ids);
    options["reminder_type"] = m_type;
    // Left (Back) while the reminders are out, the send goes on and what became of it is still
    // said: unsaid, a refused send passed for sent. Not once the session or school has changed.
    const SentFor sentFor = SentFor::now();
    bool ok = false;
    bool unknown = false;
    bool shown = false; // a reason the gateway has shown is not said a second time
    QString error;
    try {
        co_await services::FeesService::instance().sendPaymentReminders(std::move(options));
        ok = true;
    } catch (const std::exception &e) {
        error = FeesException::shownText(e);
        unknown = FeesException::outcomeUnknownOf(e);
        shown = FeesException::refusalShownOf(e);
    }
    // Answered once the session or school has changed, the page shown or not: its outcome would be
    // told (and its ticks cleared, a list read again) at the school chosen since. Nothing is.
    const bool here = sentFor.stillHere();
    if (!here) {
        if (alive) {
            m_sending = false;
            update();
        }
        co_return ok;
    }
    if (ok)
        CollectionNotice::show(CollectionNotice::Tone::Success, QStringLiteral("Reminders sent successfully!"));
    else if (unknown) // orange, as the register's and the plans' no-reply texts: red would say they were not sent
        CollectionNotice::show(CollectionNotice::Tone::Warning, GatewayReply::stillRunningText(QStringLiteral("sending the reminders")), 6000);
    else if (!shown)
        CollectionNotice::show(CollectionNotice::Tone::Error, QStringLiteral("Failed to send reminders: ") + error);
    if (!alive)
        co_return ok;
    m_sending = false;
    if (ok) {
        // Only what went out leaves the selection: invoices ticked during the send stay ticked.
        for (qint64 id : sending) {
            m_selection.removeOne(id);
            m_selected.remove(id);
        }
    } else if (unknown) {
        fireAndForget(loadOverdueInvoices(), QStringLiteral("overdue invoices after no reply"));
    }
    update();
    co_return ok;
}
