#include "views/payments/manual_payments_admin_page.h"

#include <QDateTime>
#include <QFontDatabase>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "controllers/channels/channel_controller.h"
#include "core/async.h"
#include "routes/page_registry.h"
#include "services/payments/manual_payment_service.h"
#include "utils/money/money.h"
#include "utils/money/money_format.h"
#include "utils/type_util.h"
#include "views/payments/manual_payment_confirm_dialog.h"
#include "views/payments/payment_ui.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/buttons/k_button.h"
#include "widgets/kit_accessibility.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/app_style.h"
#include "widgets/utils/card_blocks.h"
#include "widgets/utils/layout_reset.h"

namespace manual_payments_admin_page_detail {
const PageRegistry::Add page(QStringLiteral("/manual_payments_admin"), [](const RouteCtx &) { return new ManualPaymentsAdminPage(); });

const QColor kInk(0x21, 0x21, 0x21);
const QColor kMuted = KitColors::mutedText; // reads on the page background as on the cards
const QColor kGreen(0x4C, 0xAF, 0x50);
const QColor kOrange(0xFF, 0x98, 0x00);

QString text(const Json &map, const char *key, const QString &fallback = QStringLiteral("")) {
    const Json &v = TypeUtil::field(map, key);
    return v.is_null() ? fallback : TypeUtil::textForm(v);
}

bool isPaid(const Json &payment) { return text(payment, "status") == QLatin1String("PAID"); }

// "05 Mar 2024 14:30"; a text that is not a date-time unchanged.
QString dateTime(const QString &s) {
    QString iso = s.trimmed();
    if (iso.size() > 10 && iso.at(10) == QLatin1Char(' '))
        iso[10] = QLatin1Char('T');
    QDateTime dt = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(iso, Qt::ISODate);
    if (!dt.isValid())
        return s;
    // With "Z" or an offset it is shown at the time here, not the clock of that zone.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(dt.toLocalTime(), QStringLiteral("dd MMM yyyy HH:mm"));
}

QPushButton *chip(const QString &label, const QString &name) {
    auto *b = new QPushButton(label);
    b->setObjectName(name);
    b->setAccessibleName(label);
    b->setCheckable(true);
    b->setAutoExclusive(false);
    return b;
}
} // namespace manual_payments_admin_page_detail

ManualPaymentsAdminPage::ManualPaymentsAdminPage(QWidget *parent) : QWidget(parent) {
    using namespace manual_payments_admin_page_detail;
    setObjectName(QStringLiteral("manualPaymentsAdminPage"));
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->addWidget(PaymentUi::icon("payments", 32, kGreen));
    auto *hc = new QVBoxLayout;
    QLabel *heading = PaymentUi::text(QStringLiteral("Manual Payment Confirmations"), 18, kInk, 700);
    KitAccessibility::setRole(heading, QAccessible::Heading);
    hc->addWidget(heading);
    m_awaitingLine = PaymentUi::text(QString(), 13, kMuted);
    m_awaitingLine->setObjectName(QStringLiteral("awaitingLine"));
    hc->addWidget(m_awaitingLine);
    header->addLayout(hc, 1);
    header->addWidget(
        PaymentUi::refreshButton(this, QStringLiteral("manualRefresh"), [this] { fireAndForget(loadPayments(), QStringLiteral("manual payments")); }),
        0, Qt::AlignTop);
    col->addLayout(header);

    auto *chips = new QHBoxLayout;
    m_awaitingChip = chip(QStringLiteral("Awaiting"), QStringLiteral("awaitingChip"));
    m_allChip = chip(QStringLiteral("All"), QStringLiteral("allChip"));
    connect(m_awaitingChip, &QPushButton::clicked, this, [this] { selectFilter(QString::fromLatin1(kAwaiting)); });
    connect(m_allChip, &QPushButton::clicked, this, [this] { selectFilter(QString::fromLatin1(kAll)); });
    chips->addWidget(m_awaitingChip);
    chips->addWidget(m_allChip);
    chips->addStretch();
    col->addLayout(chips);

    m_listArea = new QWidget;
    m_listArea->setObjectName(QStringLiteral("manualPaymentsList"));
    m_keyboard = KeyboardKeeper(m_listArea);
    auto *listColumn = new QVBoxLayout(m_listArea);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(10);
    const auto part = [listColumn](QWidget **box) {
        *box = new QWidget;
        auto *l = new QVBoxLayout(*box);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(10);
        listColumn->addWidget(*box);
        return l;
    };
    m_list = part(&m_notes);
    m_cards = new BatchedCards(part(&m_cardBox));
    m_foot = part(&m_footBox);
    col->addWidget(m_listArea);
    col->addStretch();

    CustomAppBarOptions o;
    o.children = QList<QWidget *>{content};
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    m_frame = new CustomAppBar(QStringLiteral("Manual Payments"), o, this);
    l->addWidget(m_frame);
    render();
    QTimer::singleShot(0, this, [this] { fireAndForget(loadPayments(), QStringLiteral("manual payments")); });
    // Another school entered with the page open: its payments are read (the last school's go).
    ChannelController::onSchoolEntered(this, [this] {
        if (!m_listFor.stillHere())
            forgetForeignList();
        fireAndForget(loadPayments(), QStringLiteral("manual payments"));
    });
}

void ManualPaymentsAdminPage::selectFilter(const QString &filter) {
    if (filter == m_filter) {
        render(); // a click on the selected chip leaves it selected
        return;
    }
    m_filter = filter;
    render();
    fireAndForget(loadPayments(), QStringLiteral("manual payments"));
}

QCoro::Task<> ManualPaymentsAdminPage::loadPayments() {
    QPointer alive(this);
    const quint64 asked = ++m_paymentsAsked;
    m_loading = true;
    render();
    const QString asking = m_filter;
    const SentFor sentFor = SentFor::now();
    std::optional<ManualPaymentService::Page> page;
    try {
        page = co_await ManualPaymentService::getPendingManualPayments(asking);
    } catch (const std::exception &) {
        page.reset();
    }
    if (!alive)
        co_return;
    if (asked != m_paymentsAsked)
        co_return; // a newer filter was asked for meanwhile: its reply decides
    if (!sentFor.stillHere()) {
        // Signed out or another school chosen meanwhile: the last school's payments are not
        // listed, nor confirmed, under this one.
        forgetForeignList();
        m_loading = false;
        render();
        co_return;
    }
    if (page) {
        m_payments = page->payments;
        m_listFor = sentFor;
        m_total = page->total;
        m_sent.clear(); // the backend's list now tells what is left to confirm
        m_loadedOnce = true;
        m_loadedFilter = asking;
    } else if (m_loadedFilter != asking && asking == QLatin1String(kAwaiting)) {
        // The payments held are all of them: under "Awaiting" the paid ones are left out, not
        // offered as payments still to confirm (the awaiting ones of "All" are a part of it).
        m_payments.removeIf([](const Json &p) { return manual_payments_admin_page_detail::isPaid(p); });
        m_total = m_payments.size();
        m_loadedFilter = asking;
    }
    m_loadFailed = !page;
    m_loading = false;
    render();
}

QCoro::Task<> ManualPaymentsAdminPage::confirmPayment(Json payment) {
    QPointer alive(this);
    const QString invoiceId = manual_payments_admin_page_detail::text(payment, "invoice_id");
    if (!m_confirming.isNull() || m_sent.contains(invoiceId))
        co_return;
    // A payment of a list read for another session or school would be confirmed under this one's.
    if (!m_listFor.stillHere()) {
        forgetForeignList();
        render();
        co_return;
    }
    m_confirming = invoiceId;
    render();
    const bool confirmed = co_await ManualPaymentConfirmDialog::run(std::move(payment));
    if (!alive)
        co_return;
    m_confirming = QString();
    if (!m_listFor.stillHere()) {
        forgetForeignList();
        render();
        co_return;
    }
    // Confirmed, or perhaps recorded: if the reload fails, the old card must not offer it again.
    if (confirmed)
        m_sent.insert(invoiceId);
    render();
    if (!confirmed)
        co_return;
    // The keyboard waits on the list for the confirmed payment's button. Once the reload has taken
    // its card away, it goes to the card in its place, not to whichever card the list starts with
    // (another payer's Confirm, which the next Space would open).
    const bool keyboardWaiting = window()->focusWidget() == m_listArea;
    QStringList order;
    for (const Json &p : m_payments)
        order << manual_payments_admin_page_detail::text(p, "invoice_id");
    if (keyboardWaiting)
        m_keyboard = KeyboardKeeper(m_listArea); // the place is decided here, after the reload
    co_await loadPayments();
    if (!alive)
        co_return;
    if (keyboardWaiting && !m_loadFailed && window()->focusWidget() == m_listArea)
        keyboardToPlaceOf(order, invoiceId);
}

void ManualPaymentsAdminPage::keyboardToPlaceOf(const QStringList &order, const QString &invoiceId) {
    using namespace manual_payments_admin_page_detail;
    // The cards of the payments that may take the keyboard are built, however far down they are.
    QHash<QString, int> rows;
    for (int i = 0; i < m_payments.size(); ++i)
        rows.insert(text(m_payments.at(i), "invoice_id"), i);
    const qsizetype place = order.indexOf(invoiceId);
    m_cards->reach(rows.value(invoiceId, -1) + 1);
    for (const int step : {1, -1})
        for (qsizetype i = place + step; place >= 0 && i >= 0 && i < order.size(); i += step) {
            const int row = rows.value(order.at(i), -1);
            if (row >= 0 && !isPaid(m_payments.at(row))) {
                m_cards->reach(row + 1);
                break;
            }
        }
    QHash<QString, QWidget *> confirms;
    for (QWidget *b : m_listArea->findChildren<QWidget *>(QStringLiteral("confirmReceived")))
        if (b->isEnabled())
            confirms.insert(b->property(KeyboardKeeper::kKey).toString(), b);
    // Still listed (all payments), its card keeps the place: its own button if it has one again,
    // else none (another payer's would take the next Space). Gone, the next card's, else the one before.
    const bool stillListed = std::any_of(m_payments.cbegin(), m_payments.cend(), [&](const Json &p) {
        return manual_payments_admin_page_detail::text(p, "invoice_id") == invoiceId;
    });
    const qsizetype at = order.indexOf(invoiceId);
    QWidget *to = confirms.value(invoiceId);
    for (qsizetype i = at + 1; !stillListed && at >= 0 && i < order.size() && !to; ++i)
        to = confirms.value(order.at(i));
    for (qsizetype i = at - 1; !stillListed && i >= 0 && !to; --i)
        to = confirms.value(order.at(i));
    if (!to)
        return; // none left: the keyboard stays on the list
    to->setFocus(Qt::OtherFocusReason);
    if (to->isVisible())
        return;
    // Just built, it is shown from the event loop: given again then, unless the keyboard moved on.
    QPointer<QWidget> list(m_listArea);
    QMetaObject::invokeMethod(
        to,
        [to, list] {
            if (list && (list->window()->focusWidget() == list || list->window()->focusWidget() == to) && to->isEnabled())
                to->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

void ManualPaymentsAdminPage::forgetForeignList() {
    m_payments.clear();
    m_total = 0;
    m_sent.clear();
    m_listFor = SentFor{};
    m_loadedOnce = false;
    m_loadedFilter.clear();
    m_loadFailed = true;
}

void ManualPaymentsAdminPage::render() {
    using namespace manual_payments_admin_page_detail;
    int awaiting = 0;
    for (const Json &p : m_payments)
        if (!isPaid(p))
            ++awaiting;
    // Before any list was read a failed load counts nothing: it is no "0 awaiting".
    const bool nothingRead = m_loadFailed && !m_loadedOnce;
    m_awaitingLine->setText(nothingRead ? QString() : QString::number(awaiting) + QStringLiteral(" payment(s) awaiting confirmation"));
    const bool awaitingSelected = m_filter == QLatin1String(kAwaiting);
    m_awaitingChip->setChecked(awaitingSelected);
    m_allChip->setChecked(!awaitingSelected);
    m_awaitingChip->setStyleSheet(awaitingSelected ? QStringLiteral("background: #FF9800; color: white; border-radius: 14px; padding: 6px 14px;")
                                                   : QStringLiteral("background: #EEEEEE; color: #212121; border-radius: 14px; padding: 6px 14px;"));
    m_allChip->setStyleSheet(!awaitingSelected ? QStringLiteral("background: #2196F3; color: white; border-radius: 14px; padding: 6px 14px;")
                                               : QStringLiteral("background: #EEEEEE; color: #212121; border-radius: 14px; padding: 6px 14px;"));
    // The cards are built again (a confirmation opened or closed, a reload): the keyboard moves
    // to the same payment's new button instead of being lost with the old one.
    m_keyboard.note();
    renderList();
    m_keyboard.restore();
}

void ManualPaymentsAdminPage::renderList() {
    using namespace manual_payments_admin_page_detail;
    const bool nothingRead = m_loadFailed && !m_loadedOnce;
    const int shown = m_cards->built();
    LayoutReset::clear(m_list);
    LayoutReset::clear(m_foot);
    m_cards->clear();
    // Parts left empty are hidden: each would add the column's spacing.
    const auto fitParts = qScopeGuard([this] {
        m_notes->setVisible(m_list->count() > 0);
        m_cardBox->setVisible(m_cards->built() > 0);
        m_footBox->setVisible(m_foot->count() > 0);
    });
    if (m_loading) {
        auto *s = new LoadingIndicator(32);
        s->setObjectName(QStringLiteral("manualLoading"));
        s->setAccessibleName(QStringLiteral("Loading"));
        m_list->addWidget(s, 0, Qt::AlignCenter);
        return;
    }
    if (nothingRead) {
        QPointer<ManualPaymentsAdminPage> self(this);
        m_list->addWidget(new LoadFailedView(QStringLiteral("Could not load the manual payments. Please try again."),
                                             {.objectName = QStringLiteral("manualLoadFailed"),
                                              .messageName = QStringLiteral("manualLoadFailedText"),
                                              .retryName = QStringLiteral("manualRetry"),
                                              .onRetry = [self] {
                                                  if (self)
                                                      fireAndForget(self->loadPayments(), QStringLiteral("manual payments"));
                                              },
                                              .icon = true}));
        return;
    }
    if (m_loadFailed) {
        // The last list read stays (it may hold a confirmation just sent), said to be the last one.
        QLabel *stale = PaymentUi::text(QStringLiteral("Could not refresh the list: showing the payments last loaded."), 13,
                                        QColor(0xC6, 0x28, 0x28), 600);
        stale->setObjectName(QStringLiteral("manualRefreshFailed"));
        stale->setWordWrap(true);
        m_list->addWidget(stale);
    }
    if (m_payments.isEmpty()) {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("manualEmpty"));
        auto *bl = new QVBoxLayout(box);
        bl->addWidget(PaymentUi::icon("check_circle", 56, QColor(0xA5, 0xD6, 0xA7)), 0, Qt::AlignHCenter);
        QLabel *t = PaymentUi::text(QStringLiteral("No pending manual payments"), 15, kMuted, 600);
        t->setAlignment(Qt::AlignCenter);
        bl->addWidget(t);
        m_list->addWidget(box);
        return;
    }
    // Built all at once on every render (each reload, each confirmation opened or closed), a
    // school's list held the window for seconds. The cards come a batch at a time as the list is
    // scrolled; the ones shown before stay shown, and the one the keyboard waits for is built.
    const QString keyboardKey = m_keyboard.notedKey().toString();
    int keyboardRow = -1;
    for (int i = 0; !keyboardKey.isEmpty() && i < m_payments.size() && keyboardRow < 0; ++i)
        if (text(m_payments.at(i), "invoice_id") == keyboardKey)
            keyboardRow = i;
    // The cards' place on the page is worked out as they are listed.
    m_notes->setVisible(m_list->count() > 0);
    m_cardBox->setVisible(true);
    m_cards->show(int(m_payments.size()), [this](int i) { return buildCard(m_payments.at(i)); }, std::max(shown, keyboardRow + 1),
                  keyboardRow);
    if (m_payments.size() < m_total) {
        QLabel *showing = PaymentUi::text(QStringLiteral("Showing %1 of %2").arg(m_payments.size()).arg(m_total), 13, kMuted);
        showing->setObjectName(QStringLiteral("showingLine"));
        showing->setAlignment(Qt::AlignCenter);
        m_foot->addWidget(showing);
    }
}

QWidget *ManualPaymentsAdminPage::buildCard(const Json &payment) {
    using namespace manual_payments_admin_page_detail;
    const bool paid = isPaid(payment);
    const QColor accent = paid ? kGreen : kOrange;
    QFrame *card = PaymentUi::card();
    card->setObjectName(QStringLiteral("paymentCard"));
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(14, 10, 14, 12);
    auto *top = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    QLabel *name = PaymentUi::text(text(payment, "user_name", QStringLiteral("Unknown")), 15, kInk, 700);
    name->setObjectName(QStringLiteral("payerName"));
    // On further lines: held on one, a long name made the page wider than the window and cut
    // the amount and Refresh at its right.
    name->setWordWrap(true);
    left->addWidget(name);
    QLabel *number = PaymentUi::text(text(payment, "invoice_number"), 13, kMuted);
    number->setObjectName(QStringLiteral("invoiceNumber"));
    number->setFont([&] {
        QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.setPixelSize(13);
        return f;
    }());
    left->addWidget(number);
    top->addLayout(left, 1);
    auto *right = new QVBoxLayout;
    // An amount that does not read (or is too large) is a dash: R 0.00 would pass for nothing paid.
    const std::optional<Money> amount = PaymentUi::shownAmount(TypeUtil::field(payment, "total_amount"));
    QLabel *amountLabel = PaymentUi::text(amount ? MoneyFormat{.grouping = false}.format(*amount) : QStringLiteral("—"), 15,
                                          KitColors::darkenedToRead(accent, Qt::white), 700);
    amountLabel->setObjectName(QStringLiteral("paymentAmount"));
    amountLabel->setAlignment(Qt::AlignRight);
    right->addWidget(amountLabel);
    right->addWidget(PaymentUi::badge(paid ? QStringLiteral("PAID") : QStringLiteral("AWAITING"), accent, QStringLiteral("paymentBadge")), 0,
                     Qt::AlignRight);
    top->addLayout(right);
    col->addLayout(top);
    auto *line = new QHBoxLayout;
    QLabel *type = PaymentUi::text(text(payment, "purchase_type"), 12, kMuted);
    type->setObjectName(QStringLiteral("purchaseType"));
    line->addWidget(type);
    line->addSpacing(12);
    QLabel *when = nullptr;
    line->addWidget(PaymentUi::iconLine("access_time", dateTime(text(payment, "created_at")), kMuted, &when));
    when->setObjectName(QStringLiteral("createdAt"));
    line->addStretch();
    col->addLayout(line);
    const QString phone = text(payment, "user_phone");
    if (!phone.isEmpty()) {
        QLabel *phoneLabel = nullptr;
        col->addWidget(PaymentUi::iconLine("phone", phone, kMuted, &phoneLabel));
        phoneLabel->setObjectName(QStringLiteral("payerPhone"));
    }
    if (!paid) {
        KButton *confirm = PaymentUi::button(QStringLiteral("Confirm Payment Received"), "check_circle", kGreen, QStringLiteral("confirmReceived"),
                                             [this, payment] { fireAndForget(confirmPayment(payment), QStringLiteral("confirm manual payment")); });
        confirm->setProperty(KeyboardKeeper::kKey, text(payment, "invoice_id"));
        // The button names the payment it confirms, not only "Confirm Payment Received" on every card.
        const QString number = text(payment, "invoice_number");
        confirm->setAccessibleName(confirm->text() + QStringLiteral(": ") + (number.isEmpty() ? QString() : number + QStringLiteral(", ")) +
                                   name->text() + QStringLiteral(", ") + amountLabel->text());
        const bool sent = m_sent.contains(text(payment, "invoice_id"));
        const bool running = !m_confirming.isNull() || sent;
        confirm->setDisabledState(running);
        confirm->setEnabled(!running);
        col->addWidget(confirm);
        if (sent) {
            QLabel *note = PaymentUi::text(QStringLiteral("Confirmation sent: refresh to see this payment's state"), 12, kMuted);
            note->setObjectName(QStringLiteral("confirmationSent"));
            col->addWidget(note);
        }
    }
    return card;
}
