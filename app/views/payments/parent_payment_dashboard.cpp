#include "views/payments/parent_payment_dashboard.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <utility>

#include "controllers/channels/channel_controller.h"
#include "controllers/payments/payment_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "models/record_fields.h"
#include "routes/page_registry.h"
#include "services/fees/fees_exception.h"
#include "services/fees/fees_service.h"
#include "services/payments/ozow_payment_service.h"
#include "services/payments/payment_links.h"
#include "services/payments/payment_service.h"
#include "utils/money/money_format.h"
#include "utils/network/off_thread_release.h"
#include "utils/off_thread_reader.h"
#include "utils/gateway/sent_for.h"
#include "utils/type_util.h"
#include "views/payments/invoice_email_dialog.h"
#include "views/payments/payment_confirmation_dialog.h"
#include "views/payments/payment_plans_tab.h"
#include "views/payments/payment_texts.h"
#include "views/payments/payment_ui.h"
#include "widgets/utils/relabel_on_language.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/builders/k_flow_layout.h"
#include "widgets/builders/k_tab_controller.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/buttons/k_button.h"
#include "widgets/kit_accessibility.h"
#include "widgets/payments/payment_notices.h"
#include "widgets/payments/payment_polling_dialog.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/app_style.h"
#include "widgets/utils/card_list_frame.h"
#include "widgets/utils/layout_reset.h"

namespace parent_payment_dashboard_detail {
// The payments of a history list, or why one could not be read. A long history is read on the
// worker (and freed there), not on the window's thread.
struct HistoryRead {
    QList<FeePayment> payments;
    std::optional<QString> unreadable;
};
HistoryRead readHistory(const Json &list) {
    HistoryRead out;
    try {
        if (list.is_array()) {
            out.payments.reserve(qsizetype(list.size()));
            for (const Json &item : list)
                out.payments << FeePayment::fromJson(item);
        }
    } catch (const RecordError &e) {
        out.payments.clear();
        out.unreadable = QString::fromUtf8(e.what());
    }
    return out;
}

const PageRegistry::Add page(QStringLiteral("/ParentPaymentDashboard"), [](const RouteCtx &) { return new ParentPaymentDashboard(); });

// The Ozow step of a payment opens its page and waits through the screen layer's dialog.
const bool ozowDialogInstalled = [] {
    PaymentService::setOzowDialog(
        [](QObject *context, Json data) { return OzowPaymentService::showOzowPaymentDialog(qobject_cast<QWidget *>(context), std::move(data)); });
    return true;
}();

const QColor kGreen(0x4C, 0xAF, 0x50);
const QColor kOrange(0xFF, 0x98, 0x00);
const QColor kRed(0xF4, 0x43, 0x36);
const QColor kGrey(0x9E, 0x9E, 0x9E);
const QColor kBlue(0x21, 0x96, 0xF3);
const QColor kInk(0x21, 0x21, 0x21);
const QColor kMuted = KitColors::mutedText; // reads on the light grey page as on the cards

QString T(PayText key) { return PaymentTexts::text(key); }
// A fixed label of the page in the language in force, now and after each switch.
QLabel *label(PayText key, int px, const QColor &color, int weight = 400) {
    QLabel *l = PaymentUi::text(T(key), px, color, weight);
    relabelOnLanguageChange(l, [l, key] { l->setText(T(key)); });
    return l;
}
// The status filter's entries, as shown and as sent ("All" sends none).
QList<std::pair<QString, QString>> statusChoices() {
    return {{T(PayText::StatusAll), QString()},
            {T(PayText::StatusPending), QStringLiteral("PENDING")},
            {T(PayText::StatusPaid), QStringLiteral("PAID")},
            {T(PayText::StatusOverdue), QStringLiteral("OVERDUE")}};
}

QScrollArea *scroller(QWidget *content) {
    auto *s = new QScrollArea;
    s->setWidgetResizable(true);
    s->setFrameShape(QFrame::NoFrame);
    s->setWidget(content);
    return s;
}

// A tinted card with an icon, a heading and a line under it.
QWidget *headerCard(const char *icon, PayText heading, const QString &line) {
    QFrame *card = PaymentUi::card(QColor(0xE3, 0xF2, 0xFD), QColor(0xBB, 0xDE, 0xFB));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 16, 12);
    row->addWidget(PaymentUi::icon(icon, 32, QColor(0x19, 0x76, 0xD2)));
    auto *col = new QVBoxLayout;
    QLabel *h = label(heading, 18, kInk, 700);
    KitAccessibility::setRole(h, QAccessible::Heading);
    col->addWidget(h);
    QLabel *l = PaymentUi::text(line, 13, kMuted);
    l->setWordWrap(true);
    col->addWidget(l);
    row->addLayout(col, 1);
    return card;
}

QWidget *centredMessage(const char *icon, const QColor &iconColour, const QString &text, const QColor &textColour,
                        const QString &objectName, const QString &second = {}) {
    auto *w = new QWidget;
    w->setObjectName(objectName);
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(16, 24, 16, 24);
    if (icon)
        col->addWidget(PaymentUi::icon(icon, 56, iconColour), 0, Qt::AlignHCenter);
    QLabel *t = PaymentUi::text(text, 15, textColour, 600);
    t->setObjectName(objectName + QStringLiteral("Text"));
    t->setWordWrap(true);
    t->setAlignment(Qt::AlignCenter);
    col->addWidget(t);
    if (!second.isEmpty()) {
        QLabel *s = PaymentUi::text(second, 13, kMuted);
        s->setWordWrap(true);
        s->setAlignment(Qt::AlignCenter);
        col->addWidget(s);
    }
    return w;
}

// A failed read: the message in red (under an error icon when asked) over "Retry".
LoadFailedView *failedMessage(const QString &text, bool icon, const QString &objectName, const QString &retryName,
                              std::function<void()> retry) {
    KTextStyle style;
    style.size = 15;
    style.weight = 600;
    style.color = kRed;
    auto *view = new LoadFailedView(text, {.objectName = objectName, .messageName = objectName + QStringLiteral("Text"),
                                           .retryName = retryName, .retryText = T(PayText::Retry), .onRetry = std::move(retry),
                                           .icon = icon, .messageStyle = style});
    view->layout()->setContentsMargins(16, 24, 16, 24);
    return view;
}

QWidget *spinner(const QString &objectName) {
    auto *w = new QWidget;
    w->setObjectName(objectName);
    auto *col = new QVBoxLayout(w);
    auto *s = new LoadingIndicator(32, w);
    s->setAccessibleName(QStringLiteral("Loading"));
    col->addWidget(s, 0, Qt::AlignCenter);
    return w;
}

QString amountText(Money m) { return PaymentController::formatCurrency(m); }

// Gives `to` (a button of the invoice list `area`) the keyboard. One just built is shown from the
// event loop and takes it for real only then: it is given it again once shown, unless the keyboard
// went elsewhere meanwhile.
void giveKeyboard(QWidget *area, QWidget *to) {
    to->setFocus(Qt::OtherFocusReason);
    if (to->isVisible())
        return;
    QPointer<QWidget> list(area);
    QPointer<QWidget> held(to);
    QMetaObject::invokeMethod(
        to,
        [list, held] {
            if (!list || !held || !held->isEnabled())
                return;
            const QWidget *now = list->window()->focusWidget();
            if (now == list || (now == held && !held->hasFocus()))
                held->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}
} // namespace parent_payment_dashboard_detail

PaymentController *ParentPaymentDashboard::controller() {
    if (auto *c = Di::tryFind<PaymentController>())
        return c;
    Di::lazyPut<PaymentController>();
    return &Di::find<PaymentController>();
}

ParentPaymentDashboard::ParentPaymentDashboard(QWidget *parent) : QWidget(parent) {
    using namespace parent_payment_dashboard_detail;
    setObjectName(QStringLiteral("parentPaymentDashboard"));
    PaymentController *c = controller();
    m_tabs = new KTabController(3, 0, this);
    m_plansHolder = new QWidget;
    m_plansHolder->setObjectName(QStringLiteral("paymentPlansHolder"));
    auto *holderLayout = new QVBoxLayout(m_plansHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    CustomAppBarOptions o;
    o.topTabs = QList<KTabEntry>{{T(PayText::InvoicesTab), invoicesTab()},
                                 {T(PayText::HistoryTab), historyTab()},
                                 {T(PayText::SettingsTab), m_plansHolder}};
    o.topTabController = m_tabs;
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    m_frame = new CustomAppBar(T(PayText::PageTitle), o, this);
    l->addWidget(m_frame);
    relabelOnLanguageChange(this, [this] { retranslate(); });
    connect(m_tabs, &KTabController::indexChanged, this, &ParentPaymentDashboard::onTabChanged);
    for (Notifier *n : std::initializer_list<Notifier *>{&c->invoices, &c->isLoading, &c->error, &c->currentPage, &c->totalPages})
        connect(n, &Notifier::changed, this, &ParentPaymentDashboard::scheduleRender);
    renderInvoices();
    renderSummary();
    renderHistory();
    // Every opening starts from page 1 without filters, whatever the controller still holds.
    QTimer::singleShot(0, this, [this] {
        m_firstReadAsked = true;
        if (PaymentController *pc = controller())
            fireAndForget(pc->fetchInvoices(), QStringLiteral("ParentPaymentDashboard fetchInvoices"));
        renderSummary();
    });
    // Another school entered with the page open: the last school's invoices went with the switch
    // (and a read still out then is dropped as that school's), so the new school's are read.
    ChannelController::onSchoolEntered(this, [this] { reloadFirstPage(); });
}

QWidget *ParentPaymentDashboard::invoicesTab() {
    using namespace parent_payment_dashboard_detail;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("invoicesTab"));
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(12);

    QFrame *summary = PaymentUi::card();
    summary->setObjectName(QStringLiteral("accountSummary"));
    auto *sc = new QVBoxLayout(summary);
    sc->setContentsMargins(16, 12, 16, 12);
    QLabel *heading = label(PayText::SummaryHeading, 18, kInk, 700);
    KitAccessibility::setRole(heading, QAccessible::Heading);
    sc->addWidget(heading);
    auto *figures = new QHBoxLayout;
    for (const auto &[label, slot, colour, name] :
         {std::tuple{PayText::TotalDue, &m_totalDue, kRed, "totalDue"}, std::tuple{PayText::TotalPaid, &m_totalPaid, kGreen, "totalPaid"}}) {
        auto *box = new QVBoxLayout;
        box->addWidget(parent_payment_dashboard_detail::label(label, 13, kMuted));
        *slot = PaymentUi::text(QString(), 20, KitColors::darkenedToRead(colour, Qt::white), 700); // on the white card
        (*slot)->setObjectName(QString::fromLatin1(name));
        box->addWidget(*slot);
        figures->addLayout(box, 1);
    }
    sc->addLayout(figures);
    col->addWidget(summary);
    col->addWidget(filterSection());

    m_invoiceArea = new QWidget;
    m_invoiceArea->setObjectName(QStringLiteral("invoiceArea"));
    m_invoiceLayout = new QVBoxLayout(m_invoiceArea);
    m_invoiceKeyboard = KeyboardKeeper(m_invoiceArea);
    m_invoiceLayout->setContentsMargins(0, 0, 0, 0);
    m_invoiceLayout->setSpacing(10);
    col->addWidget(m_invoiceArea);
    col->addStretch();
    return scroller(content);
}

QWidget *ParentPaymentDashboard::filterSection() {
    using namespace parent_payment_dashboard_detail;
    QFrame *card = PaymentUi::card();
    card->setObjectName(QStringLiteral("filterSection"));
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(16, 12, 16, 12);
    QLabel *heading = label(PayText::FilterHeading, 16, kInk, 700);
    KitAccessibility::setRole(heading, QAccessible::Heading);
    col->addWidget(heading);
    auto *row = new QHBoxLayout;
    auto *statusCol = new QVBoxLayout;
    const QString statusLabel = T(PayText::StatusField);
    statusCol->addWidget(label(PayText::StatusField, 12, kMuted));
    // The kit's drop-down, as the other pages' (the system's plain combo box stood out here).
    const QList<std::pair<QString, QString>> statuses = statusChoices();
    QStringList shown;
    for (const auto &[text, value] : statuses)
        shown << text;
    // Matched against the entries in the language in force: a switch rewords them.
    m_statusDrop = new KDropDown(shown, [this](const QString &picked) {
        for (const auto &[text, value] : statusChoices())
            if (text == picked)
                selectStatus(value.isEmpty() ? std::nullopt : std::optional<QString>(value));
    }, shown.first());
    m_statusDrop->setPlaceholderShown(false);
    m_statusDrop->setObjectName(QStringLiteral("statusFilter"));
    m_statusDrop->setAccessibleName(statusLabel);
    m_statusBox = m_statusDrop->combo();
    statusCol->addWidget(m_statusDrop);
    row->addLayout(statusCol, 1);
    for (const auto &[caption, slot, start] : {std::tuple{PayText::StartDate, &m_startButton, true},
                                               std::tuple{PayText::EndDate, &m_endButton, false}}) {
        const QString label = T(caption);
        auto *dateCol = new QVBoxLayout;
        dateCol->addWidget(parent_payment_dashboard_detail::label(caption, 12, kMuted));
        auto *b = new QPushButton;
        b->setObjectName(start ? QStringLiteral("startDateField") : QStringLiteral("endDateField"));
        b->setAccessibleName(label);
        b->setStyleSheet(QStringLiteral("text-align: left; padding: 6px 10px; border: 1px solid #BDBDBD; border-radius: 6px; background: white;"));
        connect(b, &QPushButton::clicked, this, [this, start = start] { fireAndForget(pickDate(start), QStringLiteral("pick invoice date")); });
        *slot = b;
        dateCol->addWidget(b);
        row->addLayout(dateCol, 1);
    }
    // The date fields at the drop-down's height, and each column's field under its caption at the
    // top: the three fields line up.
    for (QPushButton *b : {m_startButton, m_endButton})
        b->setFixedHeight(m_statusDrop->sizeHint().height());
    for (int i = 0; i < row->count(); ++i)
        if (auto *column = qobject_cast<QVBoxLayout *>(row->itemAt(i)->layout()))
            column->addStretch(1);
    col->addLayout(row);
    KButton *clear = PaymentUi::button(T(PayText::ClearFilters), "clear", kGrey, QStringLiteral("clearFilters"), [this] { clearFilters(); });
    relabelOnLanguageChange(clear, [clear] {
        clear->setText(T(PayText::ClearFilters));
        clear->setAccessibleName(clear->text());
    });
    col->addWidget(clear, 0, Qt::AlignLeft);
    renderDates();
    return card;
}

QWidget *ParentPaymentDashboard::historyTab() {
    using namespace parent_payment_dashboard_detail;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("historyTab"));
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(12);
    auto *top = new QHBoxLayout;
    top->addWidget(headerCard("history", PayText::HistoryHeading, QStringLiteral("View all your completed payments and transaction history")), 1);
    KButton *refresh = PaymentUi::refreshButton(content, QStringLiteral("historyRefresh"),
                                                [this] { fireAndForget(fetchPaymentHistory(), QStringLiteral("payment history")); });
    top->addWidget(refresh, 0, Qt::AlignTop);
    col->addLayout(top);
    // The count, or the spinner, failure or empty message, above the payments' cards.
    m_historyFrame = new CardListFrame({.objectName = QStringLiteral("historyArea"),
                                        .ownScroll = false,
                                        .margins = QMargins(0, 0, 0, 0),
                                        .spacing = 10,
                                        .cardSpacing = 10,
                                        .stretch = false});
    m_historyArea = m_historyFrame->body();
    col->addWidget(m_historyArea);
    col->addStretch();
    return scroller(content);
}

void ParentPaymentDashboard::onTabChanged(int index) {
    if (index == 1 && m_history.isEmpty() && !m_historyLoading)
        fireAndForget(fetchPaymentHistory(), QStringLiteral("payment history"));
    // The plans tab is made afresh each time it is shown and dropped when it is left.
    auto *holder = static_cast<QVBoxLayout *>(m_plansHolder->layout());
    LayoutReset::clear(holder);
    if (index == 2)
        holder->addWidget(new PaymentPlansTab);
}

InvoiceFilters ParentPaymentDashboard::filters() const {
    InvoiceFilters f;
    f.status = m_status;
    if (m_start)
        f.startDate = m_start->toString(QStringLiteral("yyyy-MM-dd"));
    if (m_end)
        f.endDate = m_end->toString(QStringLiteral("yyyy-MM-dd"));
    return f;
}

void ParentPaymentDashboard::selectStatus(std::optional<QString> status) {
    m_status = std::move(status);
    for (const auto &[text, value] : parent_payment_dashboard_detail::statusChoices())
        if (value == m_status.value_or(QString()))
            m_statusDrop->setValue(text);
    // The dates shown stay in force: the list (and its sums) is of the status and the dates shown.
    if (PaymentController *c = controller())
        fireAndForget(c->fetchInvoices(1, filters()), QStringLiteral("fetchInvoices"));
}

void ParentPaymentDashboard::setStartDate(QDate d) {
    m_start = d;
    renderDates();
    if (PaymentController *c = controller())
        fireAndForget(c->fetchInvoices(1, filters()), QStringLiteral("fetchInvoices"));
}

void ParentPaymentDashboard::setEndDate(QDate d) {
    m_end = d;
    renderDates();
    if (PaymentController *c = controller())
        fireAndForget(c->fetchInvoices(1, filters()), QStringLiteral("fetchInvoices"));
}

void ParentPaymentDashboard::clearFilters() {
    m_status.reset();
    m_start.reset();
    m_end.reset();
    m_statusDrop->setValue(parent_payment_dashboard_detail::statusChoices().first().first);
    renderDates();
    if (PaymentController *c = controller())
        fireAndForget(c->fetchInvoices(), QStringLiteral("fetchInvoices"));
}

void ParentPaymentDashboard::goToPage(int page) {
    if (PaymentController *c = controller())
        fireAndForget(c->fetchInvoices(page, filters()), QStringLiteral("fetchInvoices"));
}

void ParentPaymentDashboard::reloadFirstPage() { goToPage(1); }

void ParentPaymentDashboard::afterPayment() {
    reloadFirstPage();
    // A history already read is read again too: it is shown once per opening, so the payment
    // just made was missing from it until Refresh, while the invoice read as paid.
    if (m_historyRequests > 0)
        fireAndForget(fetchPaymentHistory(), QStringLiteral("payment history"));
}

QCoro::Task<> ParentPaymentDashboard::pickDate(bool start) {
    QPointer alive(this);
    const std::optional<QDate> current = start ? m_start : m_end;
    // The range never turns over: a start after the end (or an end before the start) read no
    // invoice and said "No invoices found" as if the parent had none in those days.
    QDate first(2020, 1, 1);
    QDate last(2030, 1, 1);
    if (start && m_end)
        last = std::clamp(*m_end, first, last);
    if (!start && m_start)
        first = std::clamp(*m_start, first, last);
    const QDate initial = std::clamp(current.value_or(Clock::now().date()), first, last);
    const std::optional<QDate> picked = co_await PaymentUi::pickDate(first, initial, last);
    if (!alive || !picked)
        co_return;
    if (start)
        setStartDate(*picked);
    else
        setEndDate(*picked);
}

void ParentPaymentDashboard::retranslate() {
    using parent_payment_dashboard_detail::T;
    if (QTabBar *strip = m_frame->tabStrip()) {
        const PayText tabs[] = {PayText::InvoicesTab, PayText::HistoryTab, PayText::SettingsTab};
        for (int i = 0; i < strip->count() && i < 3; ++i)
            strip->setTabText(i, T(tabs[i]));
    }
    if (m_frame->titleLabel())
        m_frame->titleLabel()->setText(T(PayText::PageTitle));
    // The status chosen stays chosen, under its new name.
    QStringList shown;
    QString chosen;
    for (const auto &[text, value] : parent_payment_dashboard_detail::statusChoices()) {
        shown << text;
        if (value == m_status.value_or(QString()))
            chosen = text;
    }
    m_statusDrop->setItems(shown);
    m_statusDrop->setValue(chosen);
    m_statusDrop->setAccessibleName(T(PayText::StatusField));
    renderDates();
    renderSummary();
    renderInvoices();
    renderHistory();
}

void ParentPaymentDashboard::renderDates() {
    using parent_payment_dashboard_detail::T;
    // The field's name carries the date chosen: a name set alone is all a screen reader says.
    for (const auto &[button, date, label] : {std::tuple{m_startButton, m_start, T(PayText::StartDate)},
                                             std::tuple{m_endButton, m_end, T(PayText::EndDate)}}) {
        if (!button)
            continue;
        const QString shown = date ? date->toString(QStringLiteral("yyyy-MM-dd")) : QString();
        button->setText(shown);
        button->setAccessibleName(shown.isEmpty() ? label : label + QStringLiteral(": ") + shown);
    }
}

void ParentPaymentDashboard::scheduleRender() {
    if (m_renderQueued)
        return;
    m_renderQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_renderQueued = false;
        renderSummary();
        renderInvoices();
    });
}

void ParentPaymentDashboard::renderSummary() {
    const PaymentController *c = controller();
    // The figures are the sums of the page listed. Before this opening's first read, while a page
    // loads and after a read failed there is none (the controller keeps the previous page, perhaps
    // under other filters): a dash, never R0.00 or another page's sums.
    const bool listed = m_firstReadAsked && !c->isLoading.get() && c->error.get().isEmpty();
    // A sum past what an amount can hold shows a dash; before, it threw out of the event loop.
    std::optional<Money> due = listed ? std::optional<Money>(Money()) : std::nullopt;
    std::optional<Money> paid = due;
    const auto add = [](std::optional<Money> &sum, const Money &amount) {
        try {
            if (sum)
                sum = *sum + amount;
        } catch (const MoneyRangeError &) {
            sum.reset();
        }
    };
    for (const PaymentInvoiceModel &inv : c->invoices.get()) {
        if (inv.hasStatus("PENDING") || inv.hasStatus("OVERDUE"))
            add(due, inv.totalAmount);
        else if (inv.hasStatus("PAID"))
            add(paid, inv.totalAmount);
    }
    m_totalDue->setText(due ? parent_payment_dashboard_detail::amountText(*due) : QStringLiteral("—"));
    m_totalPaid->setText(paid ? parent_payment_dashboard_detail::amountText(*paid) : QStringLiteral("—"));
}

void ParentPaymentDashboard::renderInvoices() {
    // The list is built again at each read (a page, a filter, a payment): the button pressed from
    // the keyboard (Next page, an invoice's own) went with it, and Tab began again at the page's
    // top. Its new self takes the keyboard back once the read is in, an invoice's button by the
    // invoice it is for.
    QWidget *focus = window()->focusWidget();
    if (focus != m_invoiceArea) // parked on the list while it reads, the keyboard is still the Pay Now's
        m_keyboardPayNow = focus && m_invoiceArea->isAncestorOf(focus) && focus->objectName() == QLatin1String("payNow")
                               ? focus->property(KeyboardKeeper::kKey)
                               : QVariant();
    m_invoiceKeyboard.note();
    fillInvoices();
    // The keyboard of an invoice's Pay Now goes back to that invoice: to its new Pay Now, or once
    // paid (listed without one) to its Download PDF, where it went to the first Pay Now listed,
    // another invoice's.
    if (m_keyboardPayNow.isValid()) {
        QWidget *to = invoiceButton("payNow", m_keyboardPayNow);
        if (!to)
            to = invoiceButton("downloadPdf", m_keyboardPayNow);
        if (to && to->isEnabled()) {
            m_keyboardPayNow = QVariant();
            m_invoiceKeyboard = KeyboardKeeper(m_invoiceArea); // it kept that Pay Now: the first one listed would take it
            parent_payment_dashboard_detail::giveKeyboard(m_invoiceArea, to);
            return;
        }
    }
    // An arrow pressed from the keyboard up to the first or last page is off on that page: the
    // keyboard goes to the arrow going back the other way, not nowhere.
    m_invoiceKeyboard.restore({}, {{QStringLiteral("nextPage"), QStringLiteral("previousPage")},
                                   {QStringLiteral("previousPage"), QStringLiteral("nextPage")}});
}

QWidget *ParentPaymentDashboard::invoiceButton(const char *name, const QVariant &invoice) const {
    for (QWidget *w : m_invoiceArea->findChildren<QWidget *>(QString::fromLatin1(name)))
        if (w->property(KeyboardKeeper::kKey) == invoice)
            return w;
    return nullptr;
}

QString ParentPaymentDashboard::keyboardOnInvoice(const QString &invoiceNumber) const {
    const QVariant key(invoiceNumber);
    // The window's own keyboard: a control just built has it before it is shown.
    QWidget *focus = window()->focusWidget();
    if (focus == m_invoiceArea) // parked on the list while it is read
        return m_keyboardPayNow == key ? QStringLiteral("payNow") : QString();
    if (focus && m_invoiceArea->isAncestorOf(focus) && focus->property(KeyboardKeeper::kKey) == key)
        return focus->objectName();
    return {};
}

void ParentPaymentDashboard::keyboardBackTo(const QString &name, const QString &invoiceNumber) {
    if (name.isEmpty())
        return;
    // The dialog gives the keyboard back to the button it was opened from, but only to that very
    // button and only once shown: the list built again while the dialog was open, or not shown yet
    // when it closed, left the keyboard where Qt put it as the dialog went (the page's tabs).
    const QVariant key(invoiceNumber);
    const bool payNow = name == QLatin1String("payNow");
    if (keyboardOnInvoice(invoiceNumber) == name)
        return;
    QWidget *to = invoiceButton(name.toLatin1().constData(), key);
    if (!to && payNow)
        to = invoiceButton("downloadPdf", key); // listed as paid meanwhile
    if (to && to->isEnabled()) {
        parent_payment_dashboard_detail::giveKeyboard(m_invoiceArea, to);
        return;
    }
    if (payNow && controller()->isLoading.get()) {
        // Read again now: the list's next build gives it to the invoice.
        m_keyboardPayNow = key;
        m_invoiceArea->setFocus(Qt::OtherFocusReason);
    }
}

void ParentPaymentDashboard::fillInvoices() {
    using namespace parent_payment_dashboard_detail;
    const PaymentController *c = controller();
    LayoutReset::clear(m_invoiceLayout);
    if (c->isLoading.get()) {
        m_invoiceLayout->addWidget(spinner(QStringLiteral("invoicesLoading")));
        return;
    }
    if (!c->error.get().isEmpty()) {
        // Retry reads the invoices the filters shown ask for: an unfiltered list under a chosen
        // status or date would be taken (and summed) as the filtered one.
        QPointer<ParentPaymentDashboard> self(this);
        auto *box = failedMessage(c->error.get(), false, QStringLiteral("invoicesError"), QStringLiteral("invoicesRetry"), [self] {
            if (self)
                self->reloadFirstPage();
        });
        m_invoiceLayout->addWidget(box);
        return;
    }
    const QList<PaymentInvoiceModel> &list = c->invoices.get();
    if (list.isEmpty()) {
        m_invoiceLayout->addWidget(centredMessage("receipt", kGrey, T(PayText::NoInvoices), kMuted, QStringLiteral("invoicesEmpty")));
        return;
    }
    QLabel *heading = PaymentUi::text(T(PayText::YourInvoices), 18, kInk, 700);
    KitAccessibility::setRole(heading, QAccessible::Heading);
    m_invoiceLayout->addWidget(heading);
    for (const PaymentInvoiceModel &inv : list)
        m_invoiceLayout->addWidget(buildInvoiceCard(inv));
    const int current = c->currentPage.get();
    const int pages = c->totalPages.get();
    if (pages > 1) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("pagingRow"));
        auto *rl = new QHBoxLayout(row);
        auto *back = PaymentUi::button(QString(), "arrow_back", kBlue, QStringLiteral("previousPage"), [this, current] { goToPage(current - 1); });
        back->setAccessibleName(QStringLiteral("Previous page"));
        back->setDisabledState(current <= 1);
        back->setEnabled(current > 1);
        auto *next = PaymentUi::button(QString(), "arrow_forward", kBlue, QStringLiteral("nextPage"), [this, current] { goToPage(current + 1); });
        next->setAccessibleName(QStringLiteral("Next page"));
        next->setDisabledState(current >= pages);
        next->setEnabled(current < pages);
        QLabel *text = PaymentUi::text(PaymentTexts::paging(current, pages), 14, kInk, 600);
        text->setObjectName(QStringLiteral("pagingText"));
        rl->addStretch();
        rl->addWidget(back);
        rl->addWidget(text);
        rl->addWidget(next);
        rl->addStretch();
        m_invoiceLayout->addWidget(row);
    }
}

QWidget *ParentPaymentDashboard::buildInvoiceCard(const PaymentInvoiceModel &invoice) {
    using namespace parent_payment_dashboard_detail;
    QFrame *card = PaymentUi::card();
    card->setProperty("invoiceNumber", invoice.invoiceNumber);
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(14, 10, 14, 12);
    auto *header = new QHBoxLayout;
    QLabel *title = PaymentUi::text(QStringLiteral("Invoice #") + invoice.invoiceNumber + QStringLiteral(" - Due: ") + formatDate(invoice.dueDate),
                                    15, kInk, 700);
    title->setObjectName(QStringLiteral("invoiceTitle"));
    title->setWordWrap(true);
    header->addWidget(title, 1);
    auto *badges = new QVBoxLayout;
    badges->addWidget(PaymentUi::badge(invoice.status, getStatusColor(invoice.status), QStringLiteral("statusBadge")), 0, Qt::AlignRight);
    if (invoice.getDaysOverdue() > 0) {
        QColor ageing(invoice.getAgingColorHex());
        ageing.setAlpha(255);
        badges->addWidget(PaymentUi::badge(invoice.getAgingDisplay(), ageing, QStringLiteral("agingBadge")), 0, Qt::AlignRight);
    }
    header->addLayout(badges);
    col->addLayout(header);
    QLabel *amount = PaymentUi::text(T(PayText::Amount) + QStringLiteral(": ") + amountText(invoice.totalAmount), 14, kInk, 600);
    amount->setObjectName(QStringLiteral("invoiceAmount"));
    col->addWidget(amount);
    if (!invoice.notes.isEmpty()) {
        // One line cut where the card ends (whole in its tool tip while cut): cut at a set width,
        // notes lost their end with the card half empty, and held the card that wide in a
        // narrower window.
        QString full = T(PayText::Notes) + QStringLiteral(": ") + invoice.notes;
        full.replace(QLatin1Char('\n'), QLatin1Char(' '));
        QLabel *notes = PaymentUi::oneLine(full, 13, kMuted);
        notes->setObjectName(QStringLiteral("invoiceNotes"));
        col->addWidget(notes);
    }
    // The buttons wrap onto further rows: held on one, they made the card (and the page) wider
    // than a narrow window.
    auto *buttonRow = new QWidget;
    buttonRow->setObjectName(QStringLiteral("invoiceButtons"));
    auto *buttons = new KFlowLayout(buttonRow, 8, 8);
    buttons->setContentsMargins(0, 0, 0, 0);
    // Nothing to pay on an invoice of R 0.00 or less (an exempted one, a credit note), nor on one
    // the school has cancelled: its money would be taken for an invoice no longer owed.
    if (!invoice.hasStatus("PAID") && !invoice.hasStatus("CANCELLED") && invoice.totalAmount > Money()) {
        KButton *pay = PaymentUi::button(QStringLiteral("Pay Now"), "payment", kGreen, QStringLiteral("payNow"), [this, invoice] {
            fireAndForget(handlePayment(invoice), QStringLiteral("handlePayment"));
        });
        m_paying.showOn(pay);
        buttons->addWidget(pay);
    }
    buttons->addWidget(PaymentUi::button(QStringLiteral("Download PDF"), "download", kBlue, QStringLiteral("downloadPdf"), [this, invoice] {
        fireAndForget(handleDownloadPdf(invoice), QStringLiteral("handleDownloadPdf"));
    }));
    buttons->addWidget(PaymentUi::button(QStringLiteral("Email Invoice"), "email", QColor(0x60, 0x7D, 0x8B), QStringLiteral("emailInvoice"),
                                         [this, invoice] { fireAndForget(handleEmailInvoice(invoice), QStringLiteral("handleEmailInvoice")); }));
    col->addWidget(buttonRow);
    // Each button names the invoice it acts on: a screen reader going from button to button would
    // otherwise hear the same "Pay Now" for every invoice.
    for (KButton *b : card->findChildren<KButton *>()) {
        b->setProperty(KeyboardKeeper::kKey, invoice.invoiceNumber);
        b->setAccessibleName(b->text() + QStringLiteral(": Invoice #") + invoice.invoiceNumber);
    }
    return card;
}

QCoro::Task<> ParentPaymentDashboard::handlePayment(PaymentInvoiceModel invoice) {
    QPointer alive(this);
    // A second press while a payment is being set up or checked would record and open a second one.
    const std::optional<WriteInFlight::Run> run = m_paying.start();
    if (!run)
        co_return;
    // Without its id the invoice cannot be paid: said before the parent confirms, not after.
    if (!invoice.invoiceId) {
        PaymentController::showError(QStringLiteral("Invoice ID is missing"));
        co_return;
    }
    // The invoice is the school's selected when Pay Now was pressed: after a sign-out or a change
    // of school it is neither paid under the next one nor its payment opened or told there.
    const SentFor sentFor = SentFor::now();
    const QString keyboard = keyboardOnInvoice(invoice.invoiceNumber);
    const bool confirmed = co_await PaymentConfirmationDialog::ask(invoice);
    if (!alive || !sentFor.stillHere())
        co_return;
    keyboardBackTo(keyboard, invoice.invoiceNumber);
    if (!confirmed)
        co_return;
    PaymentController *c = controller();
    const Json result = co_await c->processPayment(this, *invoice.invoiceId, invoice.totalAmount, invoice.invoiceNumber);
    if (!alive || !sentFor.stillHere())
        co_return;
    const QString status = TypeUtil::toStr(TypeUtil::field(result, "status"));
    if (TypeUtil::field(result, "success") != Json(true)) {
        if (status == QLatin1String("pending")) {
            PaymentNotices::processing();
            afterPayment(); // the invoice may be paid by now, or still open
        } else if (status == QLatin1String("unknown")) {
            // The backend may have recorded the payment: say so rather than invite a second one.
            PaymentNotices::show(QStringLiteral("Payment Not Confirmed"), TypeUtil::toStr(TypeUtil::field(result, "message")),
                                 PaymentNotices::kOrange, 10000);
            afterPayment();
        } else
            PaymentController::showError(TypeUtil::toStr(TypeUtil::field(result, "message")));
        co_return;
    }
    const QString url = TypeUtil::toStr(TypeUtil::field(result, "paymentUrl"));
    if (url.isEmpty()) {
        // Taken without a page to pay on (paid, or the backend's own way): the invoices are read
        // again to show what it did; left as they were, Pay Now invited the same payment again.
        if (TypeUtil::field(result, "demo_mode") != Json(true))
            afterPayment();
        co_return;
    }
    const bool opened = co_await PaymentService::launchPaymentUrl(url);
    if (!alive || !sentFor.stillHere())
        co_return;
    if (!opened) {
        PaymentController::showError(QStringLiteral("Could not open the payment page"));
        co_return;
    }
    const QString watchedFrom = keyboardOnInvoice(invoice.invoiceNumber); // the keyboard may have moved since
    const QString outcome = co_await PaymentPollingDialog::run(invoice.invoiceNumber);
    if (!alive || !sentFor.stillHere())
        co_return;
    keyboardBackTo(watchedFrom, invoice.invoiceNumber);
    // Closing the watch (Cancel, Escape) is not cancelling: the payment page is the browser's and
    // may still be paid there, so it is unconfirmed, as after the last check without an answer.
    if (outcome != QLatin1String(PaymentPollingDialog::kSuccess))
        PaymentNotices::processing();
    afterPayment(); // the invoice may be paid by now, or still open
}

QCoro::Task<> ParentPaymentDashboard::handleDownloadPdf(PaymentInvoiceModel invoice) {
    QPointer alive(this);
    QPointer<QWidget> progress = PaymentUi::showProgress();
    QString failure;
    bool shown = false; // the failure's reason is one the gateway has shown
    const SentFor sentFor = SentFor::now();
    try {
        if (!invoice.invoiceId)
            throw FeesException(QStringLiteral("Invoice ID is missing"));
        const QString url = co_await services::FeesService::instance().getInvoicePdfUrl(*invoice.invoiceId);
        if (PaymentUi::progressGivenUp(progress))
            co_return; // Escape gave the wait up: the invoice is not opened after it
        PaymentUi::closeProgress(progress);
        // Gone meanwhile (closed, signed out, another school): the invoice is not opened over what
        // came after it.
        if (!alive || !sentFor.stillHere())
            co_return;
        // Only a web address opens (https; http only while the backend itself is http).
        const bool opened = co_await PaymentLinks::open(url);
        if (!opened)
            throw FeesException(QStringLiteral("Could not launch PDF URL"));
    } catch (const std::exception &e) {
        failure = FeesException::shownText(e);
        shown = FeesException::refusalShownOf(e);
    }
    if (!failure.isNull() && PaymentUi::progressGivenUp(progress))
        co_return; // given up: what became of it is no news now
    PaymentUi::closeProgress(progress);
    if (!alive || !sentFor.stillHere())
        co_return;
    if (failure.isNull())
        PaymentUi::notice(PaymentTexts::text(PayText::Success), PaymentTexts::text(PayText::PdfStarted), true, 2000);
    else if (!shown) // a reason the gateway has shown is not said a second time
        PaymentUi::notice(PaymentTexts::text(PayText::Error), PaymentTexts::text(PayText::PdfFailed) + QStringLiteral(": ") + failure, false, 3000);
}

QCoro::Task<> ParentPaymentDashboard::handleEmailInvoice(PaymentInvoiceModel invoice) {
    QPointer alive(this);
    // Without its id the invoice cannot be sent: said at once, not after an address was typed
    // into a dialog whose Send could only fail.
    if (!invoice.invoiceId) {
        PaymentUi::notice(PaymentTexts::text(PayText::Error),
                          PaymentTexts::text(PayText::EmailFailed) + QStringLiteral(": ") + PaymentTexts::text(PayText::InvoiceIdMissing), false,
                          3000);
        co_return;
    }
    // The dialog stays open with the address until the invoice is sent.
    const SentFor openedFor = SentFor::now();
    const auto send = [alive, invoice, openedFor](QString address) { return emailInvoice(alive, invoice, std::move(address), openedFor); };
    const QString keyboard = keyboardOnInvoice(invoice.invoiceNumber);
    co_await InvoiceEmailDialog::ask(send);
    if (alive && openedFor.stillHere())
        keyboardBackTo(keyboard, invoice.invoiceNumber);
}

QCoro::Task<bool> ParentPaymentDashboard::emailInvoice(QPointer<ParentPaymentDashboard> page, PaymentInvoiceModel invoice, QString address,
                                                       SentFor openedFor) {
    if (!page)
        co_return false;
    // Signed out or another school chosen since the dialog opened: the last school's invoice is
    // not sent through the next, and the dialog goes.
    if (!openedFor.stillHere())
        co_return true;
    QPointer<QWidget> progress = PaymentUi::showProgress(PaymentTexts::sendingTo(address.trimmed()));
    QString failure;
    QString message;
    bool unknown = false, shown = false;
    try {
        if (!invoice.invoiceId)
            throw FeesException(QStringLiteral("Invoice ID is missing"));
        const Json reply = co_await services::FeesService::instance().emailInvoicePdf(*invoice.invoiceId, address);
        const Json &m = TypeUtil::field(reply, "message");
        if (!m.is_null() && !m.is_string())
            throw FeesException(QStringLiteral("Invalid response format"));
        message = m.is_string() ? TypeUtil::toStr(m) : PaymentTexts::text(PayText::EmailSent);
    } catch (const std::exception &e) {
        failure = FeesException::shownText(e); // a refusal says the backend's reason
        unknown = FeesException::outcomeUnknownOf(e);
        shown = FeesException::refusalShownOf(e);
    }
    PaymentUi::closeProgress(progress);
    // What became of it is told only to the same session at the same school; the dialog goes.
    if (!openedFor.stillHere())
        co_return true;
    if (page) {
        if (failure.isNull())
            PaymentUi::notice(PaymentTexts::text(PayText::Success), message, true, 3000);
        else if (unknown) // the e-mail may be on its way: a second press would send it twice
            PaymentUi::notice(PaymentTexts::text(PayText::Error), PaymentTexts::text(PayText::EmailNoReply), false, 6000);
        else if (!shown) // a reason the gateway has shown is not said a second time
            PaymentUi::notice(PaymentTexts::text(PayText::Error), PaymentTexts::text(PayText::EmailFailed) + QStringLiteral(": ") + failure, false, 3000);
    }
    co_return failure.isNull();
}

QCoro::Task<> ParentPaymentDashboard::fetchPaymentHistory() {
    QPointer alive(this);
    const int asked = ++m_historyRequests;
    m_historyLoading = true;
    m_historyError = QString();
    renderHistory();
    QString failure;
    QList<FeePayment> loaded;
    const SentFor sentFor = SentFor::now();
    try {
        Json list = co_await services::FeesService::instance().getPaymentHistory();
        parent_payment_dashboard_detail::HistoryRead read =
            co_await OffThreadReader::read(std::move(list), &parent_payment_dashboard_detail::readHistory);
        if (read.unreadable) {
            // Which payment's field did not read is for the console; the parent reads words.
            Console::line(QStringLiteral("Payment history: ") + *read.unreadable);
            failure = QStringLiteral("the payments could not be read. Please try again.");
        } else {
            loaded = std::move(read.payments);
        }
    } catch (const std::exception &e) {
        failure = FeesException::shownText(e); // the cause under the tab's lead, not "Exception: …"
    }
    if (!alive || asked != m_historyRequests)
        co_return; // a newer load was started meanwhile: its reply decides
    if (!sentFor.unchanged()) {
        // Signed out, another user signed in or another school chosen meanwhile: the last user's
        // payments are not shown to the next, nor under another school. They are read again for now.
        releaseHistory({});
        fireAndForget(fetchPaymentHistory(), QStringLiteral("payment history"));
        co_return;
    }
    if (failure.isNull())
        releaseHistory(std::move(loaded));
    else
        m_historyError = QStringLiteral("Failed to load payment history: ") + failure;
    m_historyLoading = false;
    renderHistory();
}

void ParentPaymentDashboard::releaseHistory(QList<FeePayment> next) {
    // A long history replaced is freed on the worker, as a reply's value is, when nothing else
    // still holds it (its cards let it go when the history was asked for again): thousands of
    // payments' texts are otherwise freed in the window's turn that shows the new ones.
    QList<FeePayment> replaced = std::exchange(m_history, std::move(next));
    if (OffThreadReader::isLargeList(size_t(replaced.size())) && replaced.isDetached())
        OffThreadRelease::release(std::move(replaced));
}

void ParentPaymentDashboard::renderHistory() {
    using namespace parent_payment_dashboard_detail;
    if (m_historyLoading) {
        m_historyFrame->show({{spinner(QStringLiteral("historyLoading"))}});
        return;
    }
    if (!m_historyError.isEmpty()) {
        QPointer<ParentPaymentDashboard> self(this);
        auto *box = failedMessage(m_historyError, true, QStringLiteral("historyError"), QStringLiteral("historyRetry"), [self] {
            if (self)
                fireAndForget(self->fetchPaymentHistory(), QStringLiteral("payment history"));
        });
        m_historyFrame->show({{box}});
        return;
    }
    if (m_history.isEmpty()) {
        m_historyFrame->show({{centredMessage("payment", kGrey, QStringLiteral("No payment history found"), kMuted, QStringLiteral("historyEmpty"),
                                         QStringLiteral("Your completed payments will appear here"))}});
        return;
    }
    QLabel *heading = PaymentUi::text(PaymentTexts::paymentCount(m_history.size()), 18, kInk, 700);
    heading->setObjectName(QStringLiteral("historyCount"));
    KitAccessibility::setRole(heading, QAccessible::Heading);
    // A long history is built a batch at a time, the rest as it is scrolled.
    m_historyFrame->show({{heading}}, int(m_history.size()), [this, shown = m_history](int row) { return buildPaymentCard(shown.at(row)); });
}

QWidget *ParentPaymentDashboard::buildPaymentCard(const FeePayment &payment) {
    using namespace parent_payment_dashboard_detail;
    QFrame *card = PaymentUi::card();
    card->setObjectName(QStringLiteral("paymentCard"));
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(14, 10, 14, 12);
    auto *top = new QHBoxLayout;
    QLabel *amount = PaymentUi::text(MoneyFormat{.grouping = false}.format(payment.amount), 18, kInk, 700);
    amount->setObjectName(QStringLiteral("paymentAmount"));
    top->addWidget(amount, 1);
    // The badge's word is read in any case, as its colour is: "COMPLETED" read "Unknown" on green.
    FeePayment shown = payment;
    shown.status = payment.status.toLower();
    top->addWidget(PaymentUi::badge(shown.getStatusDisplay(), getPaymentStatusColor(payment.status), QStringLiteral("paymentStatus")));
    col->addLayout(top);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    col->addWidget(divider);
    QLabel *date = nullptr;
    col->addWidget(PaymentUi::iconLine("calendar_today", formatDate(payment.paymentDate.isNull() ? QStringLiteral("") : payment.paymentDate), kMuted, &date));
    date->setObjectName(QStringLiteral("paymentDate"));
    QLabel *method = nullptr;
    col->addWidget(PaymentUi::iconLine("payment", payment.paymentMethod.isNull() ? QStringLiteral("N/A") : payment.paymentMethod, kMuted, &method));
    method->setObjectName(QStringLiteral("paymentMethod"));
    if (!payment.paymentReference.isEmpty()) {
        QLabel *ref = nullptr;
        const QString text = QStringLiteral("Ref: ") + payment.paymentReference;
        // Cut where the card ends, and whole in its tool tip: cut at a set width, the end of a
        // reference the parent may have to quote to the school could not be read anywhere.
        col->addWidget(PaymentUi::iconLine("receipt", text, kMuted, &ref, true));
        ref->setObjectName(QStringLiteral("paymentReference"));
    }
    if (!payment.notes.isEmpty()) {
        QLabel *notes = PaymentUi::text(payment.notes, 13, kMuted);
        notes->setObjectName(QStringLiteral("paymentNotes"));
        QFont f = notes->font();
        f.setItalic(true);
        notes->setFont(f);
        notes->setWordWrap(true);
        col->addWidget(notes);
    }
    return card;
}

QColor ParentPaymentDashboard::getStatusColor(const QString &status) {
    using namespace parent_payment_dashboard_detail;
    const QString s = status.toUpper();
    if (s == QLatin1String("PAID"))
        return kGreen;
    if (s == QLatin1String("PENDING"))
        return kOrange;
    if (s == QLatin1String("OVERDUE"))
        return kRed;
    return kGrey;
}

QColor ParentPaymentDashboard::getPaymentStatusColor(const QString &status) {
    using namespace parent_payment_dashboard_detail;
    const QString s = status.toLower();
    if (s == QLatin1String("completed"))
        return kGreen;
    if (s == QLatin1String("pending"))
        return kOrange;
    if (s == QLatin1String("failed"))
        return kRed;
    if (s == QLatin1String("refunded"))
        return kBlue;
    return kGrey;
}

QString ParentPaymentDashboard::formatDate(const QString &text) { return PaymentUi::formatDate(text); }
