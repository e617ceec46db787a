#include "views/fees/fees_payment.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>
#include <stdexcept>

#include "controllers/forms/k_text_controller.h"
#include "core/async.h"
#include "core/console.h"
#include "l10n/app_localizations.h"
#include "routes/page_registry.h"
#include "services/fees/fees_exception.h"
#include "services/payments/payment_links.h"
#include "services/payments/payment_session.h"
#include "ui/navigator.h"
#include "utils/fee_admin/fee_admin_rules.h"
#include "utils/gateway/reply_text.h"
#include "utils/gateway/sent_for.h"
#include "utils/http_service.h"
#include "utils/type_util.h"
#include "views/fees/fee_page.h"
#include "views/fees/fee_retry_box.h"
#include "views/fees/fee_screen_readers.h"
#include "views/fees/fee_snack.h"
#include "views/fees/fee_tap_card.h"
#include "widgets/buttons/k_button.h"
#include "widgets/builders/app_bar_page.h"
#include "widgets/cards/k_rounded_container.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_keyboard.h"
#include "widgets/kit_nav.h"
#include "widgets/payments/manual_payment_instructions.h"
#include "widgets/payments/payment_method_selector.h"
#include "widgets/payments/payment_notices.h"
#include "widgets/payments/payment_polling_dialog.h"
#include "widgets/settings/settings_ui.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/layout_reset.h"
#include "widgets/utils/relabel_on_language.h"

namespace fees_payment_detail {
const PageRegistry::Add page(QStringLiteral("/fees_payment"), [](const RouteCtx &) { return new FeesPayment(); });

const QColor kGreen(0x4C, 0xAF, 0x50);
const QColor kBlue(0x32, 0x79, 0xB6);
const QColor kInk(0x21, 0x21, 0x21);
const QColor kGrey(0x75, 0x75, 0x75);
// The captions' grey on the pale blue of the fee card the keyboard is on (4.4:1 there).
const QColor kCaption = KitColors::darkenedToRead(kGrey, QColor(0xF8, 0xFB, 0xFF));
// The pay button in the green's shade that carries its white label at 4.5:1 (the green itself
// reads at 2.8:1).
const QColor kPayFill = KitColors::darkenedToRead(kGreen, Qt::white);
// Texts in the page's orange and blue, in shades that read at 4.5:1 or better on the white cards
// and the light blue chip (the bright ones read at 2.2:1 and 4.0:1).
const QColor kAmountText(0x9A, 0x5B, 0x00);
const QColor kChipText(0x15, 0x65, 0xC0);

QString sid() {
    const QString s = PaymentSession::schoolIdText();
    return s.isEmpty() ? QStringLiteral("0") : s;
}

// The reply's JSON map, or a failure in the words every screen uses for it (the server could not
// be reached, had a problem, or sent what cannot be read); the transport's own text and an
// unreadable body go to the console line only.
Json replyMap(const FormPostReply &reply) {
    if (!reply.answered()) {
        Console::line(QStringLiteral("Fee payment: no reply: ") + reply.error);
        throw std::runtime_error(ReplyText::failureText(reply).toStdString());
    }
    const std::optional<Json> parsed = tryParseJson(reply.body);
    if (!parsed || !parsed->is_object()) {
        Console::line(QStringLiteral("Fee payment: the reply (status ") + QString::number(reply.status) +
                      QStringLiteral(") is not a JSON map: ") + FormPost::bodyForLog(reply.body));
        throw std::runtime_error(ReplyText::failureText(reply).toStdString());
    }
    return *parsed;
}

// The backend's reason for refusing, else the fallback (never empty: an empty error is no error).
FeesException refusal(const Json &reply, const char *fallback) {
    const QString why = TypeUtil::textOrNull(TypeUtil::field(reply, {"desc", "message"}));
    return FeesException(why.trimmed().isEmpty() ? QString::fromLatin1(fallback) : why);
}

// Whether an open item is the invoice with this id.
bool isInvoice(const Json &item, const QString &id) { return FeeScreenReaders::text(TypeUtil::field(item, "id")) == id; }

QWidget *card(const QString &title, QWidget *body, const QString &name) {
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(SettingsUi::label(title, 16, kInk, 700));
    column->addWidget(body);
    auto *c = new KRoundedContainer(inner);
    c->setObjectName(name);
    return c;
}
} // namespace fees_payment_detail

FeesPayment::FeesPayment(QWidget *parent) : QWidget(parent) {
    namespace d = fees_payment_detail;
    setObjectName(QStringLiteral("feesPayment"));
    m_amount = new KTextController(QString(), this);
    m_reference = new KTextController(QString(), this);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(4, 8, 4, 8);
    column->setSpacing(6);
    column->addWidget(SettingsUi::label(QStringLiteral("Make a Fee Payment"), 22, d::kInk, 800));

    auto *cards = new QWidget;
    m_cardsBox = new QVBoxLayout(cards);
    m_cardsKeyboard = KeyboardKeeper(cards);
    m_cardsBox->setContentsMargins(0, 0, 0, 0);
    m_cardsBox->setSpacing(8);
    column->addWidget(d::card(QStringLiteral("Outstanding Fees"), cards, QStringLiteral("paymentOutstandingCard")));

    auto *form = new QWidget;
    auto *f = new QVBoxLayout(form);
    f->setContentsMargins(0, 0, 0, 0);
    f->setSpacing(10);
    auto *amount = new KTextField(QStringLiteral("Amount (R)"), {.controller = m_amount, .hintText = QStringLiteral("Enter amount"),
                                                                 .keyboardType = KInputKind::DecimalNumber});
    amount->setObjectName(QStringLiteral("paymentAmount"));
    f->addWidget(amount);
    auto *reference = new KTextField(QStringLiteral("Reference/Description"),
                                     {.controller = m_reference, .hintText = QStringLiteral("E.g., School Fees Term 2"), .keyboardType = KInputKind::Text});
    reference->setObjectName(QStringLiteral("paymentReference"));
    f->addWidget(reference);
    QPointer<FeesPayment> self(this);
    m_selector = new PaymentMethodSelector(d::kGreen, m_method, [self](QString method) {
        if (!self)
            return;
        self->m_method = method;
        self->m_methodKnown = true;
        self->refresh();
    });
    f->addWidget(m_selector);
    // A setting the program does not know offers no method: the payer is told why nothing can be sent.
    m_noMethod = SettingsUi::label(QStringLiteral("No payment method is available for this school. Please contact the school office."), 13,
                                   KitColors::mutedText);
    m_noMethod->setObjectName(QStringLiteral("paymentMethodNone"));
    m_noMethod->setWordWrap(true);
    m_noMethod->hide();
    f->addWidget(m_noMethod);
    m_pay = new KButton(QStringLiteral("Proceed to Payment"),
                        {.onTap = [this] { fireAndForget(proceedToPayment(), QStringLiteral("fee payment")); },
                         .color = d::kPayFill,
                         .height = 40,
                         .mainAction = true}); // Enter in the amount goes on to the reference, Enter there proceeds
    m_pay->setObjectName(QStringLiteral("paymentProceed"));
    // In a box of its own: pressed from the keyboard, the button goes off while the payment is out,
    // and Qt handed the keyboard on to another control (a payment method, or round to the top).
    auto *payBox = new QWidget;
    auto *payRow = new QVBoxLayout(payBox);
    payRow->setContentsMargins(0, 0, 0, 0);
    payRow->addWidget(m_pay);
    m_payKeyboard = KeyboardKeeper(payBox);
    f->addWidget(payBox);
    m_chip = new QWidget;
    m_chip->setObjectName(QStringLiteral("paymentNetcashChip"));
    m_chip->setAttribute(Qt::WA_StyledBackground);
    m_chip->setStyleSheet(QStringLiteral("#paymentNetcashChip { background: #EEEEEE; border-radius: 12px; }"));
    auto *chipRow = new QHBoxLayout(m_chip);
    chipRow->setContentsMargins(10, 4, 12, 4);
    chipRow->addWidget(MaterialIcons::label(0xe32a, 14, d::kGrey, m_chip)); // shield
    auto *secured = SettingsUi::label(QStringLiteral("Secured by Netcash Pay Now"), 12, KitColors::mutedText); // reads on the grey chip
    secured->setWordWrap(false);
    chipRow->addWidget(secured);
    f->addWidget(m_chip, 0, Qt::AlignHCenter);
    column->addWidget(d::card(QStringLiteral("Payment Details"), form, QStringLiteral("paymentDetailsCard")));

    AppBarPage::fill(this, QStringLiteral("Pay School Fees"), content);
    // Nothing is read yet: the first frame shows the spinner, not "All fees are up to date!".
    m_busy = true;
    refresh();
    QTimer::singleShot(0, this, [self] {
        if (self)
            fireAndForget(self->loadFeeStructures(), QStringLiteral("FeesPayment load"));
    });
}

QString FeesPayment::amountForField(const QString &shown) {
    static const QRegularExpression rand(QStringLiteral("R\\s*"));
    QString out = shown;
    out.remove(QLatin1Char(','));
    out.remove(rand);
    return out.trimmed();
}

std::optional<Money> FeesPayment::parseAmount(const QString &text) {
    const std::optional<Money> m = FeeAdminRules::plainAmount(text.trimmed());
    if (!m || *m <= Money())
        return std::nullopt;
    return m;
}

QCoro::Task<std::optional<Json>> FeesPayment::fetchOpenItems() {
    FormFields fields = {
        {QStringLiteral("path"), QStringLiteral("fees_getInvoices")},
        {QStringLiteral("SID"), fees_payment_detail::sid()},
        {QStringLiteral("UID"), PaymentSession::user().id},
        {QStringLiteral("status"), QStringLiteral("pending,partially_paid,overdue")},
        {QStringLiteral("token"), PaymentSession::token()},
    };
    const FormPostReply reply = co_await FormPost::post(std::move(fields));
    std::optional<Json> none;
    if (!reply.answered())
        co_return none;
    const std::optional<Json> parsed = tryParseJson(reply.body);
    if (!parsed || !parsed->is_object() || TypeUtil::field(*parsed, "success") != Json(true))
        co_return none;
    const Json &data = TypeUtil::field(*parsed, "data");
    if (!data.is_array())
        co_return none;
    for (const Json &item : data)
        if (!item.is_object())
            co_return none; // one bad element fails the whole list
    std::optional<Json> items = data;
    co_return items;
}

std::optional<Money> FeesPayment::owedOn(const Json &item) {
    return parseAmount(amountForField(FeeScreenReaders::text(TypeUtil::field(item, "amount"))));
}

QCoro::Task<bool> FeesPayment::isSettled(QString invoiceId, std::optional<Money> owedBefore) {
    const std::optional<Json> items = co_await fetchOpenItems();
    if (!items)
        co_return false; // a failed read says nothing about the payment
    for (const Json &item : *items) {
        if (!fees_payment_detail::isInvoice(item, invoiceId))
            continue;
        // Still open: paid in part once it owes less than before the payment.
        const std::optional<Money> owed = owedOn(item);
        co_return owedBefore && owed && *owed < *owedBefore;
    }
    co_return true;
}

QCoro::Task<> FeesPayment::loadFeeStructures() {
    QPointer<FeesPayment> alive(this);
    const quint64 asked = ++m_loadsAsked;
    setBusy(true);
    const SentFor askedFor = SentFor::now();
    std::optional<Json> items = co_await fetchOpenItems();
    // A newer read is out (a reload after a payment, a Retry): an older one answered last would
    // put back invoices from before the payment. The newest one ends the busy state.
    if (!alive || asked != m_loadsAsked)
        co_return;
    // The invoices of the school left (or of a session ended) are not offered to be paid here.
    if (!askedFor.stillHere())
        items.reset();
    m_items = items.value_or(Json::array());
    m_loadFailed = !items;
    setBusy(false);
}

void FeesPayment::tapCard(const Json &item) {
    namespace R = FeeScreenReaders;
    m_amount->setText(amountForField(R::text(TypeUtil::field(item, "amount"))));
    m_reference->setText(R::text(TypeUtil::field(item, "name")));
    m_selected = R::text(TypeUtil::field(item, "id"));
    refresh();
    FeeSnack::show(FeeSnack::Kind::Success, QStringLiteral("Payment details filled automatically"));
}

QCoro::Task<> FeesPayment::proceedToPayment() {
    QPointer<FeesPayment> alive(this);
    // Until the school's accepted methods are read, the method is only the default "netcash": a
    // school taking payments at the office only would be sent an online payment.
    if (m_busy || !m_methodKnown || !m_selector->option(m_method))
        co_return;
    const QString typed = m_amount->text();
    // An amount refused is said in the snack bar, and the amount field takes the keyboard with it.
    const auto refuse = [this](const QString &problem) {
        FeeSnack::show(FeeSnack::Kind::Error, problem);
        KitKeyboard::toRefusedField(findChild<KTextField *>(QStringLiteral("paymentAmount")), problem);
    };
    if (typed.isEmpty()) {
        refuse(QStringLiteral("Please enter an amount"));
        co_return;
    }
    const std::optional<Money> amount = parseAmount(typed);
    if (!amount) {
        refuse(QStringLiteral("Please enter a valid amount"));
        co_return;
    }
    setBusy(true);
    const quint64 loadsBefore = m_loadsAsked;
    const QString sid = fees_payment_detail::sid();
    const QString uid = PaymentSession::user().id;
    const QString token = PaymentSession::token();
    const QString invoiceId = m_selected;
    // A reference of blanks only is no reference: the school would get a payment without a description.
    const QString reference = m_reference->text();
    const QString notes = reference.trimmed().isEmpty() ? QStringLiteral("School fee payment") : reference;
    const QString amountText = amount->wireText();
    if (m_method == QLatin1String(PaymentMethodSelector::kOffice)) {
        FormFields fields = {
            {QStringLiteral("path"), QStringLiteral("payments_initiatePayment")},
            {QStringLiteral("SID"), sid},
            {QStringLiteral("UID"), uid},
            {QStringLiteral("purchase_type"), QStringLiteral("school_fees")},
            {QStringLiteral("total_amount"), amountText},
            {QStringLiteral("invoice_id"), invoiceId},
            {QStringLiteral("payment_method"), QStringLiteral("manual")},
            {QStringLiteral("notes"), notes},
            {QStringLiteral("token"), token},
        };
        co_await payAtSchool(std::move(fields), *amount, notes);
    } else {
        FormFields fields = {
            {QStringLiteral("path"), QStringLiteral("fees_processNetcashPayment")},
            {QStringLiteral("invoice_id"), invoiceId},
            {QStringLiteral("amount"), amountText},
            {QStringLiteral("SID"), sid},
            {QStringLiteral("parent_id"), uid},
            {QStringLiteral("notes"), notes},
            {QStringLiteral("token"), token},
        };
        co_await payOnline(std::move(fields));
    }
    if (!alive)
        co_return;
    // A reload the payment started ends the busy state itself: until it is answered the cards are
    // those from before the payment, and the invoice just paid could be tapped and paid again.
    if (m_loadsAsked == loadsBefore)
        setBusy(false);
}

QCoro::Task<> FeesPayment::payAtSchool(FormFields fields, Money amount, QString description) {
    QPointer<FeesPayment> alive(this);
    const SentFor sentFor = SentFor::now();
    QString error;
    QString reference;
    bool unknown = false;
    try {
        const FormPostReply reply = co_await FormPost::post(std::move(fields));
        unknown = reply.outcomeUnknown;
        const Json map = fees_payment_detail::replyMap(reply);
        // Instructions only for an order the backend took and numbered; no reference is made up.
        if (TypeUtil::field(map, "success") != Json(true))
            throw fees_payment_detail::refusal(map, "Failed to initiate payment");
        const Json &number = TypeUtil::field(TypeUtil::field(map, "data"), "invoice_number");
        reference = number.is_string() || number.is_number() ? FeeScreenReaders::text(number) : QString();
    } catch (const std::exception &e) {
        error = FeesException::shownText(e);
    }
    if (!alive) {
        // Left while the order was out: the order may stand at the office all the same, so it is
        // told, with its reference (untold, the parent came to the office without one, or ordered
        // again), and so is a refusal (untold, the order passed for made). Not once the session
        // that sent it has ended or another school is chosen.
        if (!sentFor.stillHere())
            co_return;
        if (unknown)
            FeeSnack::show(FeeSnack::Kind::Info, GatewayReply::stillRunningText(QStringLiteral("your pay-at-school payment")));
        else if (!error.isEmpty())
            showError(error);
        else if (!reference.trimmed().isEmpty())
            FeeSnack::show(FeeSnack::Kind::Success, QStringLiteral("Your pay-at-school payment of ") + FeeScreenReaders::currency(amount, true) +
                                                        QStringLiteral(" was recorded. Payment reference: ") + reference.trimmed());
        else
            FeeSnack::show(FeeSnack::Kind::Success,
                           QStringLiteral("Your payment was recorded. The school office will give you its payment reference."));
        co_return;
    }
    if (unknown) {
        // The office may have the payment already: no kept form to send it a second time.
        FeeSnack::show(FeeSnack::Kind::Info, GatewayReply::stillRunningText(QStringLiteral("your pay-at-school payment")));
        clearForm();
        fireAndForget(loadFeeStructures(), QStringLiteral("FeesPayment reload"));
        co_return;
    }
    if (!error.isEmpty()) {
        showError(error);
        co_return;
    }
    if (reference.trimmed().isEmpty()) {
        // Taken, but not numbered: no instructions without a reference, and no error either, whose
        // kept form invited a second payment.
        FeeSnack::show(FeeSnack::Kind::Success,
                       QStringLiteral("Your payment was recorded. The school office will give you its payment reference."));
        clearForm();
        fireAndForget(loadFeeStructures(), QStringLiteral("FeesPayment reload"));
        co_return;
    }
    // The order is made: the form is cleared and the open invoices read again now, not on Done,
    // since the instructions may be left by the back arrow or Escape too, and the filled form
    // would then send the same order a second time.
    clearForm();
    fireAndForget(loadFeeStructures(), QStringLiteral("FeesPayment reload"));
    // Done closes the instructions only: a second press of a double click went back once more and
    // closed the payment page under them too.
    auto shown = std::make_shared<QPointer<QWidget>>();
    auto done = [shown] { Navigator::instance().backFrom(*shown); };
    // The instructions open over the payment page, not over a dialog or page opened meanwhile:
    // then once the payment page is on top again (its reference must still be shown).
    KitNav::whenOnTop(this, [reference, amount, description, done, shown] {
        fireAndForget(Navigator::instance().push([reference, amount, description, done, shown] {
            auto *body = new ManualPaymentInstructions(reference, amount, description, done);
            CustomAppBarOptions o;
            o.children = QList<QWidget *>{body};
            auto *page = new CustomAppBar(QStringLiteral("Payment Instructions"), o);
            page->setObjectName(QStringLiteral("FeesPaymentInstructions"));
            *shown = page;
            return page;
        }),
                      QStringLiteral("payment instructions"));
    });
}

QCoro::Task<> FeesPayment::payOnline(FormFields fields) {
    QPointer<FeesPayment> alive(this);
    // What the invoice owed before this payment: a part payment leaves it open, owing less.
    std::optional<Money> owedBefore;
    for (const Json &item : m_items)
        if (fees_payment_detail::isInvoice(item, m_selected))
            owedBefore = owedOn(item);
    QString error;
    QString invoiceNumber;
    bool unknown = false;
    try {
        const FormPostReply reply = co_await FormPost::post(std::move(fields));
        if (!alive)
            co_return; // gone meanwhile (closed, signed out): no payment page opens over what came after
        unknown = reply.outcomeUnknown;
        const Json map = fees_payment_detail::replyMap(reply);
        if (TypeUtil::field(map, "success") != Json(true))
            throw fees_payment_detail::refusal(map, "Failed to initiate payment");
        const Json &data = TypeUtil::field(map, "data");
        const Json &url = TypeUtil::field(data, "payment_url");
        if (!url.is_string())
            throw std::runtime_error("The reply has no payment page address");
        const QString address = TypeUtil::toStr(url);
        if (!PaymentLinks::isAllowed(address))
            throw std::runtime_error("The payment page address is not allowed");
        const Json &number = TypeUtil::field(data, "invoice_number");
        invoiceNumber = number.is_string() || number.is_number() ? FeeScreenReaders::text(number).trimmed() : QString();
        const bool opened = co_await PaymentLinks::open(address);
        if (!opened)
            throw std::runtime_error("Could not open the payment page");
    } catch (const std::exception &e) {
        error = FeesException::shownText(e);
    }
    if (!alive)
        co_return;
    if (unknown) {
        // The backend may have recorded the payment: a kept form would record a second one.
        FeeSnack::show(FeeSnack::Kind::Info,
                       QStringLiteral("No reply came in time: your payment may have been started, but its payment page was not opened and "
                                      "nothing was charged. Please check your outstanding fees before starting another payment."));
        clearForm();
        fireAndForget(loadFeeStructures(), QStringLiteral("FeesPayment reload"));
        co_return;
    }
    if (!error.isEmpty()) {
        showError(error);
        co_return;
    }
    FeeSnack::show(FeeSnack::Kind::Success, QStringLiteral("Complete payment in your browser. Your fees will be updated automatically."));
    // The backend confirms the payment: by its invoice number when the reply named one, else by
    // the paid invoice leaving the open list or, paid in part, owing less there.
    QString result;
    const QString paidInvoice = m_selected;
    if (!invoiceNumber.isEmpty()) {
        result = co_await PaymentPollingDialog::run(invoiceNumber);
    } else if (!paidInvoice.isEmpty()) {
        PaymentPollingDialog::PaidCheck settled = [paidInvoice, owedBefore] { return isSettled(paidInvoice, owedBefore); };
        result = co_await PaymentPollingDialog::run(std::move(settled));
    }
    if (!alive)
        co_return;
    // Closing the watch (Cancel, Escape) is not cancelling: the payment page is the browser's and
    // may still be paid there, so it is unconfirmed, as after the last check without an answer.
    if (result == QLatin1String(PaymentPollingDialog::kTimeout) || result == QLatin1String(PaymentPollingDialog::kCancel))
        PaymentNotices::processing();
    co_await loadFeeStructures();
    if (!alive)
        co_return;
    clearForm();
}

void FeesPayment::showError(const QString &description) {
    FeeSnack::show(FeeSnack::Kind::Error, QStringLiteral("Error processing payment: ") + description);
}

void FeesPayment::clearForm() {
    m_amount->clear();
    m_reference->clear();
    m_selected.clear();
    refresh();
}

void FeesPayment::setBusy(bool on) {
    m_busy = on;
    refresh();
}

void FeesPayment::refresh() {
    namespace d = fees_payment_detail;
    namespace R = FeeScreenReaders;
    // The cards are made anew (a card tapped, a reply landing): the keyboard's place moves to the
    // same invoice's new card, or it is lost with the old card and the next Tab starts again at
    // the top of the window.
    m_cardsKeyboard.note();
    LayoutReset::clear(m_cardsBox);
    m_cards.clear();
    if (m_busy) {
        auto *spinner = new LoadingIndicator(28);
        spinner->setAccessibleName(QStringLiteral("Loading"));
        m_cardsBox->addWidget(spinner, 0, Qt::AlignHCenter);
    } else if (m_loadFailed) {
        // A failed read says nothing about what is owed: never "All fees are up to date!".
        m_cardsBox->addWidget(FeeRetryBox::make(QStringLiteral("Could not load your outstanding fees. Please try again."),
                                                QStringLiteral("paymentLoadError"), QStringLiteral("paymentLoadRetry"),
                                                [this] { fireAndForget(loadFeeStructures(), QStringLiteral("FeesPayment retry")); }));
    } else if (m_items.empty()) {
        auto *box = new QWidget;
        auto *c = new QVBoxLayout(box);
        c->addWidget(MaterialIcons::label(MaterialIcons::checkCircle, 40, d::kGreen, box), 0, Qt::AlignHCenter);
        auto *title = SettingsUi::label(QStringLiteral("No outstanding fees found"), 15, d::kInk, 700);
        title->setObjectName(QStringLiteral("paymentNoFees"));
        title->setAlignment(Qt::AlignCenter);
        c->addWidget(title);
        auto *text = SettingsUi::label(QStringLiteral("All fees are up to date!"), 13, d::kGrey);
        text->setAlignment(Qt::AlignCenter);
        c->addWidget(text);
        m_cardsBox->addWidget(box);
    } else {
        for (const Json &item : m_items) {
            const QString name = R::text(TypeUtil::field(item, "name"));
            const QString amount = R::text(TypeUtil::field(item, "amount"));
            const QString due = R::text(TypeUtil::field(item, "due_date"));
            auto *card = new FeeTapCard(name + QStringLiteral(", ") + amount + QStringLiteral(", ") + due);
            card->setObjectName(QStringLiteral("paymentFeeCard"));
            card->setProperty(KeyboardKeeper::kKey, R::text(TypeUtil::field(item, "id")));
            const bool chosen = !m_selected.isNull() && R::text(TypeUtil::field(item, "id")) == m_selected;
            if (chosen)
                card->setBorder(d::kBlue, 2);
            // The blue border says which invoice the form is for; a screen reader hears it as checked.
            KitAccessibility::setChecked(card, chosen);
            auto *column = new QVBoxLayout(card);
            column->setContentsMargins(14, 12, 14, 12);
            column->setSpacing(6);
            column->addWidget(SettingsUi::label(name, 15, d::kInk, 700));
            auto *row = new QHBoxLayout;
            auto *left = new QVBoxLayout;
            auto *amountCaption = SettingsUi::label(QString(), 12, d::kCaption);
            amountCaption->setObjectName(QStringLiteral("paymentAmountCaption"));
            textInLanguage(amountCaption, [] { return AppLocalizations::of().amount(); });
            left->addWidget(amountCaption);
            auto *amountLabel = SettingsUi::label(amount, 18, d::kAmountText, 700);
            amountLabel->setObjectName(QStringLiteral("paymentFeeAmount"));
            left->addWidget(amountLabel);
            row->addLayout(left, 1);
            auto *right = new QVBoxLayout;
            auto *dueCaption = SettingsUi::label(QString(), 12, d::kCaption);
            dueCaption->setObjectName(QStringLiteral("paymentDueCaption"));
            textInLanguage(dueCaption, [] { return AppLocalizations::of().dueDate(); });
            right->addWidget(dueCaption, 0, Qt::AlignRight);
            right->addWidget(SettingsUi::label(due, 14, d::kInk, 600), 0, Qt::AlignRight);
            row->addLayout(right);
            column->addLayout(row);
            auto *chip = new QWidget(card);
            chip->setObjectName(QStringLiteral("paymentTapChip"));
            chip->setAttribute(Qt::WA_StyledBackground);
            // At least as tall as its rounding is wide: a radius past half the height is dropped.
            chip->setMinimumHeight(20);
            chip->setStyleSheet(QStringLiteral("#paymentTapChip { background: #E3F2FD; border-radius: 10px; }"));
            auto *chipRow = new QHBoxLayout(chip);
            chipRow->setContentsMargins(8, 2, 10, 2);
            chipRow->addWidget(MaterialIcons::label(0xe913, 14, d::kBlue, chip)); // touch
            chipRow->addWidget(SettingsUi::label(QStringLiteral("Tap to auto-fill"), 11, d::kChipText, 600));
            column->addWidget(chip, 0, Qt::AlignLeft);
            const Json copy = item;
            card->onTap = [this, copy] { tapCard(copy); };
            m_cards.append(card);
            m_cardsBox->addWidget(card);
        }
    }
    m_cardsKeyboard.restore();
    const bool manual = m_method == QLatin1String(PaymentMethodSelector::kOffice);
    m_pay->setText(m_busy ? QStringLiteral("Processing...") : manual ? QStringLiteral("Submit - Pay at School") : QStringLiteral("Proceed to Payment"));
    m_pay->setAccessibleName(m_pay->text());
    // A method the school's setting does not offer (an unknown setting offers none) is not used.
    const bool offered = m_selector->option(m_method) != nullptr;
    const bool payOff = m_busy || !m_methodKnown || !offered;
    if (payOff || !m_pay->hasFocus()) // the button keeping the keyboard is not moved off and back
        m_payKeyboard.note();
    m_pay->setDisabledState(payOff);
    m_payKeyboard.restore();
    m_noMethod->setVisible(m_methodKnown && !offered);
    m_chip->setVisible(!manual);
}
