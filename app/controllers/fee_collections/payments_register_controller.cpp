#include "controllers/fee_collections/payments_register_controller.h"

#include <QPointer>
#include <QRegularExpression>
#include <exception>

#include "core/async.h"
#include "services/fees/fees_exception.h"
#include "services/fees/fees_service.h"
#include "utils/fee_collections/collection_notice.h"
#include "utils/gateway/sent_for.h"
#include "utils/http_service.h"
#include "utils/money/money_format.h"
#include "utils/off_thread_reader.h"
#include "utils/type_util.h"

namespace payments_register_controller_detail {
// The text of a failed write without its "Exception: " prefix; a refusal's is the backend's reason,
// unless the gateway has shown that already: the write's own failure then, said once. One refused
// before it was sent for want of a connection says so (money writes are never kept offline).
QString errorText(const std::exception &e, const QString &failedText) {
    if (auto *f = dynamic_cast<const FeesException *>(&e)) {
        if (f->refusalShown())
            return failedText;
        if (f->cause() == QLatin1String(HttpService::kOfflineFinancialText))
            return failedText + QStringLiteral(": ") + f->cause();
        return f->refusal().isEmpty() ? f->message() : f->refusal();
    }
    QString s = QString::fromUtf8(e.what());
    if (s.startsWith(QLatin1String("Exception: ")))
        s = s.mid(11);
    return s;
}

// What became of a write whose page went (Back) while it was out: said as a notice, since its
// dialog is gone too; a refusal left unsaid would pass for done. One whose reason the gateway has
// shown is said already.
void tellLate(const PaymentsRegisterController::Outcome &out, const QString &doneText, const QString &failedText) {
    if (out.reasonShown)
        return;
    if (out.ok)
        CollectionNotice::show(CollectionNotice::Tone::Success, doneText);
    else if (out.unknown)
        CollectionNotice::show(CollectionNotice::Tone::Warning, out.error, 6000);
    else
        CollectionNotice::show(CollectionNotice::Tone::Error, out.error.isEmpty() || out.error == failedText ? failedText
                                                              : out.error.startsWith(failedText + QStringLiteral(": "))
                                                                  ? out.error
                                                                  : failedText + QStringLiteral(": ") + out.error);
}

// A list answered after a sign-out or once another school was chosen is the last school's: it is
// not listed (a reversal or a credit pressed on it would go out under the school now chosen), nor
// are the rows read before; the list reads as not loaded, with Retry, and nothing is said.
template <class T>
void forgetRows(QList<T> &rows, bool &failed, bool &read, bool &busy) {
    rows.clear();
    failed = true;
    read = false;
    busy = false;
}

// The records of a list's maps, or none when one cannot be read. A long list is read on the worker
// (and freed there), not on the window's thread.
template <class T>
std::optional<QList<T>> recordsOf(const Json &list) {
    try {
        QList<T> out;
        out.reserve(qsizetype(list.size()));
        for (const Json &item : list)
            if (item.is_object())
                out.append(T::fromJson(item));
        return out;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// What a done reversal says. A balance that does not read, or is too large to hold, is not
// given as R 0.00 (as if the invoice were settled), nor taken for a failed reversal: it was done.
QString reversedText(const Json &balance) {
    const std::optional<Money> m = Money::shown(balance);
    return m ? QStringLiteral("Payment reversed. New invoice balance: ") + MoneyFormat{}.format(*m)
             : QStringLiteral("Payment reversed. The new invoice balance could not be read; it shows once the payments are read again.");
}
} // namespace payments_register_controller_detail

PaymentsRegisterController::PaymentsRegisterController(QObject *parent) : Controller(parent) {}

QCoro::Task<> PaymentsRegisterController::loadPayments() {
    QPointer alive(this);
    const quint64 asked = ++m_paymentsAsked;
    m_paymentsBusy = true;
    update();
    const SentFor askedFor = SentFor::now();
    std::optional<QList<FeePayment>> loaded;
    try {
        Json list = co_await services::FeesService::instance().getPaymentHistory();
        loaded = co_await OffThreadReader::read(std::move(list), &payments_register_controller_detail::recordsOf<FeePayment>);
    } catch (const std::exception &) {
        loaded.reset();
    }
    if (!alive)
        co_return;
    if (asked != m_paymentsAsked)
        co_return; // a newer load is out: its reply decides
    if (!askedFor.stillHere()) {
        payments_register_controller_detail::forgetRows(m_payments, m_paymentsFailed, m_paymentsRead, m_paymentsBusy);
        update();
        co_return;
    }
    m_paymentsFailed = !loaded;
    m_paymentsRead = m_paymentsRead || loaded;
    if (loaded) {
        m_payments = std::move(*loaded);
        m_reversalsUnsure.clear(); // read after them: the list tells their state
    } else
        CollectionNotice::show(CollectionNotice::Tone::Error, QStringLiteral("Failed to load payments"), 4000);
    m_paymentsBusy = false;
    update();
}

QCoro::Task<> PaymentsRegisterController::loadCredits() {
    QPointer alive(this);
    const quint64 asked = ++m_creditsAsked;
    m_creditsBusy = true;
    update();
    const SentFor askedFor = SentFor::now();
    std::optional<QList<AccountCredit>> loaded;
    try {
        Json list = co_await services::FeesService::instance().getAccountCredits();
        loaded = co_await OffThreadReader::read(std::move(list), &payments_register_controller_detail::recordsOf<AccountCredit>);
    } catch (const std::exception &) {
        loaded.reset();
    }
    if (!alive)
        co_return;
    if (asked != m_creditsAsked)
        co_return; // a newer load is out: its reply decides
    if (!askedFor.stillHere()) {
        payments_register_controller_detail::forgetRows(m_credits, m_creditsFailed, m_creditsRead, m_creditsBusy);
        update();
        co_return;
    }
    m_creditsFailed = !loaded;
    m_creditsRead = m_creditsRead || loaded;
    if (loaded) {
        m_credits = std::move(*loaded);
        m_creditsUnsure.clear();
    } else // the credits shown stay; without a word a refused list read as "No available credits"
        CollectionNotice::show(CollectionNotice::Tone::Error, QStringLiteral("Failed to load credits"), 4000);
    m_creditsBusy = false;
    update();
}

QCoro::Task<PaymentsRegisterController::Outcome> PaymentsRegisterController::reversePayment(FeePayment payment,
                                                                                           QString reasonText) {
    QPointer alive(this);
    const QString reason = reasonText.trimmed();
    if (reason.isEmpty())
        co_return Outcome{false, QString::fromLatin1(kReasonRequired)};
    if (payment.paymentId <= 0) // listed without its id: the reversal would go out for payment 0
        co_return Outcome{false, QString::fromLatin1(kNoPaymentId)};
    if (m_reversing)
        co_return Outcome{false, QString::fromLatin1(kBusy)};
    if (m_reversalsUnsure.contains(payment.paymentId))
        co_return Outcome{false, QString::fromLatin1(kUnsure)};
    m_reversing = true;
    update();
    const SentFor sentFor = SentFor::now();
    Outcome out;
    QString done;
    try {
        const Json reply = co_await services::FeesService::instance().reversePayment(payment.paymentId, reason);
        done = payments_register_controller_detail::reversedText(TypeUtil::field(reply, "new_balance_due"));
        out.ok = true;
    } catch (const std::exception &e) {
        out.unknown = FeesException::outcomeUnknownOf(e);
        out.reasonShown = FeesException::refusalShownOf(e);
        out.error = out.unknown ? GatewayReply::stillRunningText(QStringLiteral("the reversal"))
                                : payments_register_controller_detail::errorText(e, QStringLiteral("Failed to reverse payment"));
    }
    if (!alive) {
        if (sentFor.stillHere())
            payments_register_controller_detail::tellLate(
                out, done,
                QStringLiteral("Failed to reverse payment"));
        co_return out;
    }
    m_reversing = false;
    update();
    if (!sentFor.stillHere()) {
        // Answered once the session or school has changed, the page still shown: said nowhere,
        // its dialog closes and no list is read again for it.
        out.leftBehind = true;
        co_return out;
    }
    if (out.ok) {
        // Done, but the row shows it only once the list is read again: if that read fails, the old
        // row must not offer the same payment for a second reversal.
        m_reversalsUnsure.insert(payment.paymentId);
        CollectionNotice::show(CollectionNotice::Tone::Success, done);
        fireAndForget(loadPayments(), QStringLiteral("payments reload"));
    } else if (out.unknown) {
        m_reversalsUnsure.insert(payment.paymentId);
        CollectionNotice::show(CollectionNotice::Tone::Warning, out.error, 6000);
        fireAndForget(loadPayments(), QStringLiteral("payments reload"));
    }
    co_return out;
}

std::variant<PaymentsRegisterController::CreditInput, QString>
PaymentsRegisterController::checkCredit(const AccountCredit &credit, const QString &invoiceText,
                                        const QString &amountText, const QString &notesText) {
    static const QRegularExpression wholeNumber(QStringLiteral("^\\d{1,15}$"));
    static const QRegularExpression plainDecimal(QStringLiteral("^\\d{1,13}(\\.\\d{1,2})?$"));
    CreditInput in;
    const QString invoice = invoiceText.trimmed();
    if (!wholeNumber.match(invoice).hasMatch() || invoice.toLongLong() < 1)
        return QString::fromLatin1(kInvalidInvoice);
    in.invoiceId = invoice.toLongLong();
    const QString amount = amountText.trimmed();
    if (!plainDecimal.match(amount).hasMatch())
        return QString::fromLatin1(kInvalidAmount);
    const std::optional<Money> parsed = Money::parseText(amount);
    if (!parsed || parsed->cents() <= 0)
        return QString::fromLatin1(kInvalidAmount);
    if (*parsed > credit.balance)
        return QString::fromLatin1(kAboveCredit);
    in.amount = *parsed;
    const QString notes = notesText.trimmed();
    if (!notes.isEmpty())
        in.notes = notes;
    return in;
}

QCoro::Task<PaymentsRegisterController::Outcome>
PaymentsRegisterController::applyCredit(AccountCredit credit, QString invoiceText, QString amountText, QString notesText) {
    QPointer alive(this);
    const auto checked = checkCredit(credit, invoiceText, amountText, notesText);
    if (const QString *error = std::get_if<QString>(&checked))
        co_return Outcome{false, *error};
    if (credit.creditId <= 0) // listed without its id: the credit would go out as credit 0
        co_return Outcome{false, QString::fromLatin1(kNoCreditId)};
    if (m_applying)
        co_return Outcome{false, QString::fromLatin1(kBusy)};
    if (m_creditsUnsure.contains(credit.creditId))
        co_return Outcome{false, QString::fromLatin1(kUnsure)};
    const CreditInput in = std::get<CreditInput>(checked);
    m_applying = true;
    update();
    const SentFor sentFor = SentFor::now();
    Outcome out;
    try {
        co_await services::FeesService::instance().applyCredit(credit.creditId, in.invoiceId, in.notes, in.amount);
        out.ok = true;
    } catch (const std::exception &e) {
        out.unknown = FeesException::outcomeUnknownOf(e);
        out.reasonShown = FeesException::refusalShownOf(e);
        out.error = out.unknown ? GatewayReply::stillRunningText(QStringLiteral("the credit"))
                                : payments_register_controller_detail::errorText(e, QStringLiteral("Failed to apply credit"));
    }
    if (!alive) {
        if (sentFor.stillHere())
            payments_register_controller_detail::tellLate(out, MoneyFormat{}.format(in.amount) + QStringLiteral(" credit applied"),
                                                          QStringLiteral("Failed to apply credit"));
        co_return out;
    }
    m_applying = false;
    update();
    if (!sentFor.stillHere()) {
        out.leftBehind = true; // said nowhere, as a reversal's
        co_return out;
    }
    if (out.ok) {
        // The balance shown is the one from before until the credits are read again.
        m_creditsUnsure.insert(credit.creditId);
        CollectionNotice::show(CollectionNotice::Tone::Success, MoneyFormat{}.format(in.amount) + QStringLiteral(" credit applied"));
        fireAndForget(loadCredits(), QStringLiteral("credits reload"));
    } else if (out.unknown) {
        m_creditsUnsure.insert(credit.creditId);
        CollectionNotice::show(CollectionNotice::Tone::Warning, out.error, 6000);
        fireAndForget(loadCredits(), QStringLiteral("credits reload"));
    }
    co_return out;
}
