/*
 * Reads the signed-in parent's payment plans from the fees service and shows them as cards, of
 * which at most one is open with its instalment schedule. A load marks itself as running, draws
 * the spinner, waits for the reply, then stores the plans or an error text and draws again.
 * Drawing rebuilds the whole body from the loading flag, the error, the plans and the open
 * position, so state has to be changed before render() is called. Loads are numbered, and the
 * session is compared before and after the wait, so that a late or foreign reply is dropped.
 */
#include "views/payments/payment_plans_tab.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "controllers/payments/payment_controller.h"
#include "core/async.h"
#include "services/fees/fees_exception.h"
#include "services/fees/fees_service.h"
#include "services/payments/payment_session.h"
#include "utils/gateway/sent_for.h"
#include "utils/type_util.h"
#include "views/payments/payment_texts.h"
#include "views/payments/payment_ui.h"
#include "widgets/buttons/k_button.h"
#include "widgets/kit_accessibility.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/app_style.h"
#include "widgets/utils/layout_reset.h"

namespace payment_plans_tab_detail {
const QColor kInk(0x21, 0x21, 0x21);
const QColor kMuted = KitColors::mutedText; // reads on the light grey page as on the cards
const QColor kGreen(0x4C, 0xAF, 0x50);
const QColor kRed(0xF4, 0x43, 0x36);
const QColor kBlue(0x21, 0x96, 0xF3);
const QColor kOrange(0xFF, 0x98, 0x00);
const QColor kGrey(0x9E, 0x9E, 0x9E);


// A null value gives a null QString, not merely an empty one: callers test isNull() to decide
// whether to try another key.
QString text(const Json &map, const char *key) {
    const Json &v = TypeUtil::field(map, key);
    return v.is_null() ? QString() : TypeUtil::textForm(v);
}

// The caller chooses what a missing status means: a plan without one counts as "active", an
// instalment without one as "pending".
QString status(const Json &map, const char *fallback) {
    const Json &v = TypeUtil::field(map, "status");
    return v.is_null() ? QString::fromLatin1(fallback) : TypeUtil::textForm(v);
}

// A plan's "plan_id" as text; empty when it has none.
QString planId(const Json &plan) {
    const Json &v = TypeUtil::field(plan, "plan_id");
    return v.is_null() ? QString() : TypeUtil::textForm(v);
}

// An instalment's amount; "—" when it does not read or is too large to hold.
QString amount(const Json &map, const char *key) {
    const std::optional<Money> m = PaymentUi::shownAmount(TypeUtil::field(map, key));
    return m ? PaymentController::formatCurrency(*m) : QStringLiteral("—");
}
} // namespace payment_plans_tab_detail

PaymentPlansTab::PaymentPlansTab(QWidget *parent) : QWidget(parent) {
    using namespace payment_plans_tab_detail;
    setObjectName(QStringLiteral("paymentPlansTab"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(12);

    QFrame *header = PaymentUi::card(QColor(0xE8, 0xF5, 0xE9), QColor(0xC8, 0xE6, 0xC9));
    auto *hr = new QHBoxLayout(header);
    hr->setContentsMargins(16, 12, 16, 12);
    hr->addWidget(PaymentUi::icon("calendar_month", 32, QColor(0x2E, 0x7D, 0x32)));
    auto *hc = new QVBoxLayout;
    QLabel *heading = PaymentUi::text(QStringLiteral("Payment Plans"), 18, kInk, 700);
    KitAccessibility::setRole(heading, QAccessible::Heading);
    hc->addWidget(heading);
    QLabel *line = PaymentUi::text(QStringLiteral("View and manage your payment plans and installment schedules"), 13, kMuted);
    line->setWordWrap(true);
    hc->addWidget(line);
    hr->addLayout(hc, 1);
    // The button stays usable during a load. Pressing it then starts a second load, and the first
    // one's reply is dropped by its number.
    hr->addWidget(
        PaymentUi::refreshButton(this, QStringLiteral("plansRefresh"), [this] { fireAndForget(fetchPaymentPlans(), QStringLiteral("payment plans")); }),
        0, Qt::AlignTop);
    col->addWidget(header);

    m_bodyWidget = new QWidget;
    m_bodyWidget->setObjectName(QStringLiteral("plansBody"));
    m_body = new QVBoxLayout(m_bodyWidget);
    // The keeper needs the body widget, so it is set here, ahead of the first render(), which
    // already calls it.
    m_keyboard = KeyboardKeeper(m_bodyWidget);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(10);
    col->addWidget(m_bodyWidget);
    col->addStretch();
    auto *scroll = new QScrollArea;
    // Without this the content would keep its own size instead of following the width of the tab,
    // and the wrapped lines would not adapt to it.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    render();
    // A QCoro task runs at once up to its first wait, so the spinner, or the error for a missing
    // user id, is already in place when the constructor returns.
    fireAndForget(fetchPaymentPlans(), QStringLiteral("payment plans"));
}

QCoro::Task<> PaymentPlansTab::fetchPaymentPlans() {
    // The tab can be deleted while the reply is awaited. After the co_await no member may be
    // touched until this pointer has been tested.
    QPointer alive(this);
    // The number is taken before the user id is checked, so that even a call that ends early
    // outdates the loads before it. If load 1 is waiting and call 2 finds no user, load 1 later
    // compares 1 with 2 and leaves the error standing.
    const quint64 asked = ++m_plansAsked;
    const QString parentId = PaymentSession::user().id.trimmed();
    if (parentId.isEmpty()) {
        // An empty "parent_id" names no parent: the reply would be the plans of every family of the
        // school, the office's register, shown to this user as theirs.
        m_loading = false;
        m_error = QStringLiteral("Failed to load payment plans: User ID not found");
        render();
        co_return;
    }
    // The plans already held are kept during the load. They are not visible, because renderBody()
    // looks at the loading flag first.
    m_loading = true;
    m_error = QString();
    render();
    Json filters = Json::object();
    filters["parent_id"] = parentId;
    // Taken in the same run as the parent id, with no wait between them, so it stands for the
    // session the request is made for.
    const SentFor sentFor = SentFor::now();
    // Stays null unless the catch below fills it; the null test further down is what tells success
    // from failure.
    QString failure;
    // The reply is gathered in a local list, since it is not yet known whether the tab still
    // exists or the reply still counts.
    QList<Json> loaded;
    try {
        const Json list = co_await services::FeesService::instance().getPaymentPlans(std::move(filters));
        // A reply that is not an array leaves the list empty, which is shown as no plans. An entry
        // that is not an object becomes an empty plan, so it still gets a card with fallback
        // texts.
        if (list.is_array())
            for (const Json &item : list)
                loaded << (item.is_object() ? item : Json::object());
    } catch (const std::exception &e) {
        failure = FeesException::shownText(e); // the cause under the tab's lead, not "Exception: …"
    }
    // The pointer has to be tested first, because the second test reads a member. The loading flag
    // is left alone here: it now belongs to the newer load.
    if (!alive || asked != m_plansAsked)
        co_return; // a newer load was started meanwhile: its reply decides
    if (!sentFor.unchanged()) {
        // Signed out, another user signed in or another school chosen meanwhile: the last user's
        // plans are not shown to the next, nor under another school. They are read again for now.
        m_plans.clear();
        m_expanded.reset();
        m_expandedId.clear();
        // No render() is needed before leaving: the new call draws at once, either the spinner or
        // the error for a missing user id.
        fireAndForget(fetchPaymentPlans(), QStringLiteral("payment plans"));
        co_return;
    }
    if (failure.isNull()) {
        m_plans = loaded;
        // The open card follows its plan: by position, a plan added or removed opened another one.
        m_expanded.reset();
        // An empty id is not searched for, since it would match the first plan that has none.
        // Example: plan "7" is open at position 0 and the reply lists "9", then "7"; the loop sets
        // position 1 and the same plan stays open. If an id occurs twice, the first one is opened.
        if (!m_expandedId.isEmpty())
            for (int i = 0; i < int(m_plans.size()); ++i)
                if (payment_plans_tab_detail::planId(m_plans[i]) == m_expandedId) {
                    m_expanded = i;
                    break;
                }
        // The open plan is no longer in the list. Its id is forgotten too, so the card does not
        // open by itself if the plan turns up again in a later load.
        if (!m_expanded)
            m_expandedId.clear();
    } else {
        // The earlier plans and the open position are kept on a failure, but the error is drawn in
        // their place until a load succeeds.
        m_error = QStringLiteral("Failed to load payment plans: ") + failure;
    }
    m_loading = false;
    render();
}

// Opens the card at this position, or closes it if it is the open one. Opening another card closes
// the previous one, as a single position is held. The id is remembered beside the position so that
// a reload can find the plan again; a plan without an id therefore closes at the next successful
// load.
void PaymentPlansTab::toggle(int position) {
    m_expanded = m_expanded == position ? std::nullopt : std::optional<int>(position);
    m_expandedId = m_expanded && position >= 0 && position < m_plans.size()
                       ? payment_plans_tab_detail::planId(m_plans[position])
                       : QString();
    render();
}

void PaymentPlansTab::render() {
    using namespace payment_plans_tab_detail;
    // The cards are built again (a plan opened or closed, a reload): the keyboard moves to the
    // same plan's new card instead of being lost with the old one.
    m_keyboard.note();
    renderBody();
    m_keyboard.restore();
}

// Draws exactly one of four states, and their order matters: a running load hides an old error, an
// error hides plans read earlier, and the empty message appears only once neither applies.
void PaymentPlansTab::renderBody() {
    using namespace payment_plans_tab_detail;
    LayoutReset::clear(m_body);
    if (m_loading) {
        auto *s = new LoadingIndicator(32);
        s->setObjectName(QStringLiteral("plansLoading"));
        s->setAccessibleName(QStringLiteral("Loading"));
        m_body->addWidget(s, 0, Qt::AlignCenter);
        return;
    }
    if (!m_error.isEmpty()) {
        KTextStyle style;
        style.size = 14;
        style.weight = 600;
        style.color = kRed;
        // The retry callback holds a guarded pointer, so pressing it after the tab has gone does
        // nothing.
        QPointer<PaymentPlansTab> self(this);
        auto *box = new LoadFailedView(m_error, {.objectName = QStringLiteral("plansError"),
                                                 .messageName = QStringLiteral("plansErrorText"),
                                                 .retryName = QStringLiteral("plansRetry"),
                                                 .retryText = PaymentTexts::text(PayText::Retry), .onRetry = [self] {
                                                     if (self)
                                                         fireAndForget(self->fetchPaymentPlans(), QStringLiteral("payment plans"));
                                                 }, .icon = true, .messageStyle = style});
        m_body->addWidget(box);
        return;
    }
    if (m_plans.isEmpty()) {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("plansEmpty"));
        auto *bl = new QVBoxLayout(box);
        bl->addWidget(PaymentUi::icon("event_busy", 56, kGrey), 0, Qt::AlignHCenter);
        QLabel *a = PaymentUi::text(QStringLiteral("No payment plans found"), 15, kMuted, 600);
        a->setAlignment(Qt::AlignCenter);
        bl->addWidget(a);
        QLabel *b = PaymentUi::text(QStringLiteral("Payment plans set up by the school will appear here"), 13, kMuted);
        b->setAlignment(Qt::AlignCenter);
        b->setWordWrap(true);
        bl->addWidget(b);
        m_body->addWidget(box);
        return;
    }
    const qsizetype n = m_plans.size();
    QLabel *count = PaymentUi::text(QString::number(n) + QStringLiteral(" Payment Plan") + (n == 1 ? QString() : QStringLiteral("s")), 18, kInk, 700);
    count->setObjectName(QStringLiteral("plansCount"));
    KitAccessibility::setRole(count, QAccessible::Heading);
    m_body->addWidget(count);
    for (int i = 0; i < int(n); ++i)
        m_body->addWidget(buildPlanCard(i, m_plans[i]));
}

// Builds one card from the plan as it was sent, with a fallback for each missing field. The
// position is valid just for the list now held, which is enough because every stored reply is
// followed by a render() that builds the cards again.
QWidget *PaymentPlansTab::buildPlanCard(int position, const Json &plan) {
    using namespace payment_plans_tab_detail;
    const QString planStatus = status(plan, "active");
    const QColor colour = statusColor(planStatus);
    // The name is looked for under "plan_name", then "name", then replaced by a fixed title. A key
    // is passed over when its value is null.
    QString name = text(plan, "plan_name");
    if (name.isNull())
        name = text(plan, "name");
    if (name.isNull())
        name = QStringLiteral("Payment Plan");
    // A figure that does not read or is too large to hold is a dash, and so is what is left: read
    // as 0 it gave a plan of nothing, or one paid up.
    const std::optional<Money> total = PaymentUi::shownAmount(TypeUtil::field(plan, "total_amount"));
    const std::optional<Money> paid = PaymentUi::shownAmount(TypeUtil::field(plan, "paid_amount"));
    const Json &listed = TypeUtil::field(plan, "installments");
    QList<Json> installments;
    if (listed.is_array())
        for (const Json &item : listed)
            installments << (item.is_object() ? item : Json::object());
    const Json &countValue = TypeUtil::field(plan, "installment_count");
    // The count sent with the plan wins over the number of entries listed. A plan that says 12 but
    // lists 3 reads "12 installments" and shows three rows when opened.
    const qint64 count = countValue.is_null() ? installments.size() : TypeUtil::toInt(countValue);
    // With no card open the optional is empty and equals no position, so this is false for every
    // card.
    const bool open = m_expanded == position;

    QFrame *card = PaymentUi::card();
    card->setObjectName(QStringLiteral("planCard"));
    // The key lets the keyboard find the same plan after a rebuild. The plan's id survives a
    // change of order; a plan without one can be told only by its place in the list.
    card->setProperty(KeyboardKeeper::kKey, planId(plan).isEmpty() ? QString::number(position) : planId(plan));
    card->setAccessibleName(name);
    // toggle() rebuilds the body, this card included, so nothing may follow it in the callback
    // that relies on the card.
    KitAccessibility::setPressable(card, [this, position] { toggle(position); });
    KitAccessibility::pressOnClick(card);
    card->setCursor(Qt::PointingHandCursor);
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(14, 10, 14, 12);
    auto *first = new QHBoxLayout;
    // Cut where the card ends: cut at a set width, a long name lost its end with room to spare.
    QLabel *title = PaymentUi::oneLine(name, 16, kInk, 700);
    title->setObjectName(QStringLiteral("planName"));
    first->addWidget(title, 1);
    first->addWidget(PaymentUi::badge(planStatus.toUpper(), colour, QStringLiteral("planStatus")));
    col->addLayout(first);

    auto *second = new QHBoxLayout;
    auto *totalCol = new QVBoxLayout;
    totalCol->addWidget(PaymentUi::text(QStringLiteral("Total"), 12, kMuted));
    QLabel *totalLabel = PaymentUi::text(total ? PaymentController::formatCurrency(*total) : QStringLiteral("—"), 15, kInk, 700);
    totalLabel->setObjectName(QStringLiteral("planTotal"));
    totalCol->addWidget(totalLabel);
    second->addLayout(totalCol, 1);
    // Amounts past what a sum can hold show a dash; before, the difference threw out of the page.
    std::optional<Money> remaining;
    // The result stays empty when either figure is missing or the difference is out of range. The
    // dash and the neutral colour below both follow from that.
    try {
        if (total && paid)
            remaining = *total - *paid;
    } catch (const MoneyRangeError &) {
    }
    auto *remCol = new QVBoxLayout;
    remCol->addWidget(PaymentUi::text(QStringLiteral("Remaining"), 12, kMuted));
    // Red while money is owed, else green, each in a shade that reads on the white card.
    const QColor remColour = !remaining ? kInk : KitColors::darkenedToRead(*remaining > Money() ? kRed : kGreen, Qt::white);
    QLabel *remLabel = PaymentUi::text(remaining ? PaymentController::formatCurrency(*remaining) : QStringLiteral("—"), 15, remColour, 700);
    remLabel->setObjectName(QStringLiteral("planRemaining"));
    remCol->addWidget(remLabel);
    second->addLayout(remCol, 1);
    col->addLayout(second);

    auto *bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("planProgress"));
    bar->setRange(0, 1000);
    bar->setTextVisible(false);
    bar->setFixedHeight(8);
    // The share paid, from 0 to 1. A total of zero or less is not divided by and leaves it at 0;
    // the clamp turns an overpaid plan into 1 and a negative payment into 0.
    double fraction = 0;
    if (total && paid && *total > Money())
        fraction = std::clamp(paid->toDouble() / total->toDouble(), 0.0, 1.0);
    // A plan with money still owed never reads as paid in full (R 2995 of R 3000 is 99.8%).
    const bool settled = total && paid && *total > Money() && *paid >= *total;
    // Rounding alone could reach the full mark too early, hence the caps. With 2995 of 3000 the
    // percentage is int(99.83 + 0.5) = 100 and is held at 99; with 2999 of 3000 the bar would come
    // to 1000 and is held at 999. Once the paid amount reaches the total, 1000 and 100 are
    // allowed.
    const int full = settled ? 1000 : 999, whole = settled ? 100 : 99;
    bar->setValue(std::min(int(fraction * 1000 + 0.5), full));
    bar->setAccessibleName(total && paid ? QStringLiteral("Paid %1%").arg(std::min(int(fraction * 100 + 0.5), whole)) : QStringLiteral("Paid —"));
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: #EEEEEE; border: none; border-radius: 4px; }"
                                      " QProgressBar::chunk { background: %1; border-radius: 4px; }")
                           .arg(colour.name()));
    col->addWidget(bar);

    auto *last = new QHBoxLayout;
    QLabel *countLabel = PaymentUi::text(QString::number(count) + QStringLiteral(" installments"), 13, kMuted);
    countLabel->setObjectName(QStringLiteral("planInstallmentCount"));
    last->addWidget(countLabel);
    const Json &nextDue = TypeUtil::field(plan, "next_due_date");
    // Without a next date the label is left out altogether, and the spoken name below leaves it
    // out in the same way.
    if (!nextDue.is_null()) {
        QLabel *next = PaymentUi::text(QStringLiteral("Next due: ") + formatDate(TypeUtil::textForm(nextDue)), 13, kMuted);
        next->setObjectName(QStringLiteral("planNextDue"));
        last->addWidget(next);
    }
    last->addStretch();
    last->addWidget(PaymentUi::icon(open ? "expand_less" : "expand_more", 22, kMuted));
    col->addLayout(last);
    // The card is one control to a screen reader: its name says what the card shows, and whether
    // its schedule is open.
    QStringList spoken{name, planStatus.toUpper(), QStringLiteral("Total ") + totalLabel->text(), QStringLiteral("Remaining ") + remLabel->text(),
                       bar->accessibleName(), countLabel->text()};
    if (!nextDue.is_null())
        spoken << QStringLiteral("Next due: ") + formatDate(TypeUtil::textForm(nextDue));
    spoken << (open ? QStringLiteral("schedule shown") : QStringLiteral("schedule hidden"));
    // Replaces the plain plan name set at the top. It has to come after the labels and the bar are
    // filled, because it reuses their texts; a figure shown as a dash is therefore a dash here
    // too.
    card->setAccessibleName(spoken.join(QStringLiteral(", ")));

    // The schedule is built for the open card alone. A plan can have a count and still list no
    // entries, and then a short note stands in for the rows.
    if (open) {
        auto *divider = kitDivider();
        col->addWidget(divider);
        if (installments.isEmpty()) {
            QLabel *none = PaymentUi::text(QStringLiteral("Installment details not available"), 13, kMuted);
            none->setObjectName(QStringLiteral("planNoInstallments"));
            QFont f = none->font();
            f.setItalic(true);
            none->setFont(f);
            col->addWidget(none);
        } else {
            col->addWidget(PaymentUi::text(QStringLiteral("Installment Schedule"), 14, kInk, 700));
            for (const Json &inst : installments)
                col->addWidget(buildInstallmentRow(inst));
        }
    }
    return card;
}

// Builds one line of the schedule. The status decides the colour, the icon and the badge, and also
// which date is shown.
QWidget *PaymentPlansTab::buildInstallmentRow(const Json &installment) {
    using namespace payment_plans_tab_detail;
    const QString st = status(installment, "pending");
    const QColor colour = installmentStatusColor(st);
    auto *row = new QFrame;
    row->setObjectName(QStringLiteral("installmentRow"));
    QColor tint = colour;
    tint.setAlpha(25);
    // The background is the status colour at alpha 25 of 255, about a tenth. HexArgb is needed
    // because the default form of name() leaves the alpha out and would give a solid fill. The
    // object name in the selector keeps the border on the row and off the labels inside it.
    row->setStyleSheet(QStringLiteral("QFrame#installmentRow { background: %1; border: 1px solid %2; border-radius: 6px; }")
                           .arg(tint.name(QColor::HexArgb), colour.name()));
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(10, 6, 10, 6);
    // The converted bytes are a temporary that lives until the end of this statement, so the
    // pointer must not be stored for later use.
    QLabel *icon = PaymentUi::icon(installmentIcon(st).toLatin1().constData(), 22, colour);
    icon->setObjectName(QStringLiteral("installmentIcon"));
    icon->setProperty("iconName", installmentIcon(st));
    l->addWidget(icon);
    auto *texts = new QVBoxLayout;
    QLabel *amountLabel = PaymentUi::text(amount(installment, "amount"), 14, kInk, 700);
    amountLabel->setObjectName(QStringLiteral("installmentAmount"));
    texts->addWidget(amountLabel);
    const QString paidDate = text(installment, "paid_date");
    QString when;
    // "Paid on" needs both the paid status, in whatever case, and a date. A paid instalment
    // without a date falls through to its due date.
    if (st.toLower() == QLatin1String("paid") && !paidDate.isEmpty()) {
        when = QStringLiteral("Paid on ") + formatDate(paidDate);
    } else {
        // "payment_date" is tried when "due_date" is null. If both are null, the line reads "Due:
        // N/A".
        QString due = text(installment, "due_date");
        if (due.isNull())
            due = text(installment, "payment_date");
        when = QStringLiteral("Due: ") + formatDate(due);
    }
    QLabel *whenLabel = PaymentUi::text(when, 12, kMuted);
    whenLabel->setObjectName(QStringLiteral("installmentWhen"));
    texts->addWidget(whenLabel);
    l->addLayout(texts, 1);
    l->addWidget(PaymentUi::badge(st.toUpper(), colour, QStringLiteral("installmentStatus")));
    return row;
}

// Null and empty text both give "N/A"; other text goes to the payment pages' shared date format.
QString PaymentPlansTab::formatDate(const QString &text) {
    if (text.isEmpty())
        return QStringLiteral("N/A");
    return PaymentUi::formatDate(text);
}

// The case of the status does not matter, and an unknown one is grey. The plan's badge and its
// progress bar both take this colour.
QColor PaymentPlansTab::statusColor(const QString &status) {
    using namespace payment_plans_tab_detail;
    const QString s = status.toLower();
    if (s == QLatin1String("active"))
        return kGreen;
    if (s == QLatin1String("completed"))
        return kBlue;
    if (s == QLatin1String("overdue"))
        return kRed;
    if (s == QLatin1String("pending"))
        return kOrange;
    return kGrey;
}

// Kept apart from the plan colours because the same word differs: "pending" is blue for an
// instalment but orange for a plan. Unknown statuses are grey here too.
QColor PaymentPlansTab::installmentStatusColor(const QString &status) {
    using namespace payment_plans_tab_detail;
    const QString s = status.toLower();
    if (s == QLatin1String("paid"))
        return kGreen;
    if (s == QLatin1String("pending"))
        return kBlue;
    if (s == QLatin1String("overdue"))
        return kRed;
    return kGrey;
}

// Knows the same three statuses as installmentStatusColor(), so a status added to one needs adding
// to the other. An unknown one gets the empty circle, which goes with the grey.
QString PaymentPlansTab::installmentIcon(const QString &status) {
    const QString s = status.toLower();
    if (s == QLatin1String("paid"))
        return QStringLiteral("check_circle");
    if (s == QLatin1String("pending"))
        return QStringLiteral("schedule");
    if (s == QLatin1String("overdue"))
        return QStringLiteral("warning");
    return QStringLiteral("radio_button_unchecked");
}
