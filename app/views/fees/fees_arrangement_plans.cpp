/*
 * Reads the plans for one invoice, shows them as cards and opens the page behind the card that is
 * tapped. openFor checks the invoice row, gathers a FeeArrangementTarget and pushes the page; the
 * constructor draws a spinner and queues loadPlans. loadPlans writes m_loading, m_error and
 * m_plans, and refresh rebuilds the card body from these three, so a change to them is seen once
 * refresh has run. Retry goes through loadPlans again. The openers give the next page copies of
 * the target's fields, so it does not depend on this page's members.
 */
#include "views/fees/fees_arrangement_plans.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "controllers/channels/channel_controller.h"
#include "core/async.h"
#include "core/di.h"
#include "services/fees/fee_arrangements_service.h"
#include "ui/navigator.h"
#include "utils/gateway/sent_for.h"
#include "utils/money/money_format.h"
#include "utils/type_util.h"
#include "views/fees/fee_page.h"
#include "views/fees/fee_retry_box.h"
#include "views/fees/fee_screen_readers.h"
#include "views/fees/fee_snack.h"
#include "views/fees/fee_tap_card.h"
#include "views/fees/fees_arrangement_custom_request.h"
#include "views/fees/fees_arrangement_plan_detail.h"
#include "widgets/buttons/k_button.h"
#include "widgets/builders/app_bar_page.h"
#include "widgets/cards/k_rounded_container.h"
#include "widgets/settings/settings_ui.h"
#include "widgets/style/app_style.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/layout_reset.h"

namespace fees_arrangement_plans_detail {
const QColor kBlue(0x32, 0x79, 0xB6);
const QColor kInk(0x0F, 0x17, 0x2A);
const QColor kMuted(0x64, 0x74, 0x8B);

// The text of an exception without its first "Exception: ".
QString withoutPrefix(const std::exception &e) {
    // A FeesException carries its own message, which is returned untouched; other exceptions fall
    // through to what() and lose the prefix.
    if (const auto *fees = dynamic_cast<const FeesException *>(&e))
        return fees->message();
    QString text = QString::fromUtf8(e.what());
    // The prefix is looked for anywhere in the text, not just at its start, and its 11 characters
    // are cut out once: "Network Exception: timed out" becomes "Network timed out". A text that is
    // the prefix alone comes back empty, which loadPlans replaces with a general message.
    const qsizetype at = text.indexOf(QLatin1String("Exception: "));
    if (at >= 0)
        text.remove(at, 11);
    return text;
}

QLabel *pill(const QString &text, const QColor &fg, const QColor &bg) {
    auto *l = SettingsUi::label(text, 11, fg, 700);
    // QColor::name() gives "#rrggbb" without alpha, so a translucent colour passed in would be
    // painted opaque.
    l->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 9px; padding: 2px 8px;").arg(bg.name(), fg.name()));
    return l;
}
} // namespace fees_arrangement_plans_detail

FeesArrangementPlans::FeesArrangementPlans(FeeArrangementTarget target, QWidget *parent)
    : QWidget(parent), m_target(std::move(target)) {
    namespace d = fees_arrangement_plans_detail;
    setObjectName(QStringLiteral("FeesArrangementPlans"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(6);
    auto *heading = SettingsUi::label(QStringLiteral("Choose a payment plan"), 20, d::kInk, 800);
    column->addWidget(heading);
    auto *invoice = SettingsUi::label(invoiceLine(m_target.invoiceNumber, m_target.invoiceId), 14, KitColors::mutedText); // on the page's grey, not a card
    invoice->setObjectName(QStringLiteral("arrangementInvoice"));
    column->addWidget(invoice);
    // One card holds the spinner, the error view or the plans with the custom request.
    m_bodyContent = new QWidget;
    // refresh() empties and refills this layout and no other, so the heading and the invoice line
    // above the card stay put while the plans load, fail or are retried.
    m_body = new QVBoxLayout(m_bodyContent);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(10);
    auto *holder = new KRoundedContainer(m_bodyContent, {.color = QColor(0xF8, 0xFA, 0xFC), .margin = {0, 8, 0, 0}}, content);
    holder->setObjectName(QStringLiteral("arrangementPlansCard"));
    column->addWidget(holder);

    m_frame = AppBarPage::fill(this, QStringLiteral("Fee Arrangement"), content);
    // Nothing is read yet: the first frame is the spinner, not the custom request card alone, which
    // reads as "no plans are offered" and invites a request of one's own.
    m_loading = true;
    refresh();
    QPointer<FeesArrangementPlans> self(this);
    // The load starts from the event loop, once the constructor has returned. Because the page is
    // the timer's context object, Qt drops the call if the page is destroyed before then.
    QTimer::singleShot(0, this, [self] {
        if (self)
            fireAndForget(self->loadPlans(), QStringLiteral("FeesArrangementPlans load"));
    });
}

void FeesArrangementPlans::openFor(const Json &invoice) {
    // Not read as the largest id when past 64 bits: that would be another invoice's plans.
    const qint64 id = TypeUtil::recordId(TypeUtil::field(invoice, "invoice_id")).value_or(0);
    // A missing or unreadable id became 0 above, so this one test turns away absent, unreadable,
    // zero and negative ids before a page is pushed.
    if (id <= 0) {
        FeeSnack::show(FeeSnack::Kind::Error, QStringLiteral("Could not find the invoice for this arrangement."));
        return;
    }
    // Already open on top (the second press of a double click on "Plan" or "Make an arrangement"):
    // not a second plans page over the first.
    if (auto *top = qobject_cast<FeesArrangementPlans *>(Navigator::instance().currentPage()); top && top->target().invoiceId == id)
        return;
    FeeArrangementTarget t;
    t.invoiceId = id;
    t.invoiceNumber = FeeScreenReaders::text(TypeUtil::field(invoice, "invoice_number"));
    t.balanceDue = FeeScreenReaders::amountStripCommas(TypeUtil::field(invoice, "balance_due"));
    // The channel controller may not be registered. The school name then stays empty, and the plan
    // detail page writes "the school" in its place.
    if (auto *channels = Di::tryFind<ChannelController>())
        t.schoolName = channels->selectedChannel.get().SchoolName;
    t.invoice = invoice;
    // The factory captures the target by value, as the navigator may call it after this function
    // and its locals are gone.
    fireAndForget(Navigator::instance().push([t] { return new FeesArrangementPlans(t); }), QStringLiteral("open arrangement plans"));
}

// Also used by the plan detail page, so an invoice is named the same way on both.
QString FeesArrangementPlans::invoiceLine(const QString &invoiceNumber, qint64 invoiceId) {
    return QStringLiteral("Invoice ") + (invoiceNumber.isEmpty() ? QString::number(invoiceId) : invoiceNumber);
}

QString FeesArrangementPlans::planCurrency(const Json &value) {
    MoneyFormat f;
    f.space = false;
    f.sign = MoneyFormat::Sign::AfterSymbol;
    // An amount that does not read (or is too large) is a dash, not an instalment of R0.00.
    const std::optional<Money> m = FeeScreenReaders::knownAmountStripCommas(value);
    return m ? f.format(*m) : QStringLiteral("—");
}

QString FeesArrangementPlans::summaryLine(const Json &plan) {
    // The count includes the deposit, so the monthly payments are one fewer: 4 instalments give
    // "deposit + … × 3 monthly".
    const qint64 n = FeeScreenReaders::wholeNumber(TypeUtil::field(plan, "num_instalments"));
    const qint64 monthly = n >= 2 ? n - 1 : 0;
    const QString deposit = planCurrency(TypeUtil::field(plan, "deposit_amount"));
    // A count of 1 leaves nothing to pay monthly, and a count of 0 or less lands here as well. The
    // line then shows the deposit amount alone and ignores the instalment amount.
    if (monthly < 1)
        return deposit + QStringLiteral(" once-off");
    return deposit + QStringLiteral(" deposit + ") + planCurrency(TypeUtil::field(plan, "instalment_amount")) + QStringLiteral(" × ") +
           QString::number(monthly) + QStringLiteral(" monthly");
}

// Works in three steps: show the spinner, wait for the reply with the outcome held in locals, then
// write the members and redraw. The page can be closed during the wait, so between the co_await
// and the check of `alive` no member may be touched.
QCoro::Task<> FeesArrangementPlans::loadPlans() {
    QPointer<FeesArrangementPlans> alive(this);
    m_loading = true;
    m_error.clear();
    refresh();
    // Starts as an empty list, so a reply whose "plans" is missing or not a list counts as no
    // plans offered: no error, and the custom request card alone.
    Json plans = Json::array();
    QString error;
    // Must be taken before the wait, since it records whom the question was asked for; taken
    // afterwards, it would match whoever is signed in by then.
    const SentFor askedFor = SentFor::now();
    try {
        const Json reply = co_await FeeArrangementsService::instance().computePlans(m_target.invoiceId);
        const Json &list = TypeUtil::field(reply, "plans");
        if (list.is_array())
            plans = list;
    } catch (const std::exception &e) {
        // An exception ends here as text for the error view, and an empty text must not get
        // through: the code below takes an empty error for success.
        error = fees_arrangement_plans_detail::withoutPrefix(e);
        if (error.isEmpty())
            error = QStringLiteral("Could not load plans");
    }
    if (!alive)
        co_return;
    // Plans answered for the school left (or a session ended) are not offered, to be chosen, here.
    if (!askedFor.stillHere() && error.isEmpty())
        error = QStringLiteral("Could not load plans");
    // After a failure m_plans keeps what an earlier load left there. refresh() tests the error
    // first, so those older plans are not drawn beside it.
    if (error.isEmpty())
        m_plans = std::move(plans);
    m_error = error;
    // The flag has to drop before refresh(), which would otherwise draw the spinner again.
    m_loading = false;
    refresh();
}

// Builds one card and also appends it to m_cards, so it has to be called once per plan and in the
// order shown. The card has no parent until the caller adds it to a layout.
QWidget *FeesArrangementPlans::buildPlanCard(const Json &plan) {
    namespace d = fees_arrangement_plans_detail;
    const Json &labelValue = TypeUtil::field(plan, "label");
    const QString label = labelValue.is_null() ? QStringLiteral("Payment plan") : FeeScreenReaders::text(labelValue);
    // Flags as true, 1, "1" or "true": a plan that approves itself never reads "Admin review".
    const bool recommended = TypeUtil::toBool(TypeUtil::field(plan, "is_recommended"));
    const bool autoApproves = TypeUtil::toBool(TypeUtil::field(plan, "auto_approves"));
    auto *card = new FeeTapCard(label);
    card->setObjectName(QStringLiteral("arrangementPlanCard"));
    card->setElevated(recommended);
    auto *column = new QVBoxLayout(card);
    // No margin at the top or sides, so the "RECOMMENDED" banner reaches the card's edges; the
    // inner layout brings its own 16 pixel side margins for the text.
    column->setContentsMargins(0, 0, 0, 14);
    column->setSpacing(6);
    if (recommended) {
        auto *banner = SettingsUi::label(QStringLiteral("RECOMMENDED"), 10, Qt::white, 800);
        banner->setObjectName(QStringLiteral("arrangementRecommended"));
        banner->setAlignment(Qt::AlignCenter);
        banner->setStyleSheet(QStringLiteral("background: #3279B6; color: white; letter-spacing: 1px; padding: 4px; "
                                             "border-top-left-radius: 12px; border-top-right-radius: 12px;"));
        column->addWidget(banner);
    } else {
        // Stands in for the banner, so that the title of an ordinary card does not sit against the
        // top edge.
        column->addSpacing(10);
    }
    auto *inner = new QVBoxLayout;
    inner->setContentsMargins(16, 4, 16, 0);
    inner->setSpacing(6);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(SettingsUi::label(label, 16, d::kInk, 700), 1);
    titleRow->addWidget(autoApproves ? d::pill(QStringLiteral("Auto-approves"), QColor(0x04, 0x78, 0x57), QColor(0xD1, 0xFA, 0xE5))
                                     : d::pill(QStringLiteral("Admin review"), QColor(0xB4, 0x53, 0x09), QColor(0xFE, 0xF3, 0xC7)));
    inner->addLayout(titleRow);
    inner->addWidget(SettingsUi::label(QStringLiteral("Total after adjustments"), 12, d::kMuted));
    auto *total = SettingsUi::label(planCurrency(TypeUtil::field(plan, "total_after_adjustments")), 22, d::kBlue, 800);
    total->setObjectName(QStringLiteral("arrangementPlanTotal"));
    inner->addWidget(total);
    auto *summary = SettingsUi::label(summaryLine(plan), 13, QColor(0x33, 0x41, 0x55));
    summary->setObjectName(QStringLiteral("arrangementPlanSummary"));
    summary->setWordWrap(true);
    inner->addWidget(summary);
    column->addLayout(inner);
    // The card is one control to a screen reader: its name says what the card shows.
    QStringList spoken{label};
    if (recommended)
        spoken << QStringLiteral("recommended");
    // The amounts are taken from the labels already built, so speech follows the screen: "Plan A,
    // recommended, Auto-approves, total after adjustments R7,750.00, R1,000.00 deposit + R2,250.00
    // × 3 monthly".
    spoken << (autoApproves ? QStringLiteral("Auto-approves") : QStringLiteral("Admin review"))
           << QStringLiteral("total after adjustments ") + total->text() << summary->text();
    card->setAccessibleName(spoken.join(QStringLiteral(", ")));
    // `plan` is a reference, from refresh() into m_plans, which a later load replaces. The tap
    // handler therefore keeps a copy of its own.
    const Json copy = plan;
    card->onTap = [this, copy] { openPlan(copy); };
    m_cards.append(card);
    return card;
}

// Draws exactly one of three states, tested in this order: loading, error, plans. It starts from
// an empty body each time, so it can be called after any change of state.
void FeesArrangementPlans::refresh() {
    namespace d = fees_arrangement_plans_detail;
    LayoutReset::clear(m_body);
    // The cards have just been cleared from the layout, so the pointers to them are reset too. In
    // the loading and error states planCards() is thus empty and customRequestCard() null.
    m_cards.clear();
    m_customCard = nullptr;
    if (m_loading) {
        auto *spinner = new LoadingIndicator(32);
        spinner->setAccessibleName(QStringLiteral("Loading"));
        m_body->addWidget(spinner, 0, Qt::AlignHCenter);
        return;
    }
    if (!m_error.isEmpty()) {
        m_body->addWidget(FeeRetryBox::make(m_error, QStringLiteral("arrangementError"), QStringLiteral("arrangementRetry"),
                                            [this] { fireAndForget(loadPlans(), QStringLiteral("FeesArrangementPlans retry")); }));
        return;
    }
    // Counts elements, not cards. Of five elements with the second not a map, the first, third and
    // fourth get cards, m_cards holds four entries with null in second place, and the fifth is
    // left out.
    int shown = 0;
    for (const Json &plan : m_plans) {
        if (shown++ >= kMaxPlans)
            break;
        // An element that is not a plan still takes its place among the four.
        if (!plan.is_object()) {
            m_cards.append(nullptr);
            continue;
        }
        m_body->addWidget(buildPlanCard(plan));
    }
    // Added after the loop whatever it drew, so a custom request can be made even when no plan is
    // offered. This card is kept in m_customCard and not in m_cards.
    m_customCard = new FeeTapCard(QStringLiteral("Need a different plan?"));
    m_customCard->setObjectName(QStringLiteral("arrangementCustomCard"));
    auto *row = new QHBoxLayout(m_customCard);
    row->setContentsMargins(16, 14, 16, 14);
    row->addWidget(MaterialIcons::label(0xe429, 24, d::kBlue, m_customCard)); // tune
    auto *texts = new QVBoxLayout;
    texts->addWidget(SettingsUi::label(QStringLiteral("Need a different plan?"), 15, d::kInk, 700));
    texts->addWidget(SettingsUi::label(QStringLiteral("Send a custom request to the finance office."), 13, d::kMuted));
    row->addLayout(texts, 1);
    row->addWidget(MaterialIcons::label(MaterialIcons::chevronRight, 22, d::kMuted, m_customCard));
    m_customCard->onTap = [this] { openCustomRequest(); };
    m_body->addWidget(m_customCard);
}

void FeesArrangementPlans::openPlan(const Json &plan) {
    // The values are copied to locals for the factory to capture, so it does not need this page to
    // exist when it runs. The plan is captured by value for the same reason.
    const qint64 id = m_target.invoiceId;
    const QString number = m_target.invoiceNumber, school = m_target.schoolName;
    fireAndForget(Navigator::instance().push([plan, id, number, school] { return new FeesArrangementPlanDetail(plan, id, number, school); }),
                  QStringLiteral("open plan detail"));
}

void FeesArrangementPlans::openCustomRequest() {
    // Copied out of m_target as in openPlan. The request page takes just the invoice's id and
    // number, so neither the school name nor the plans go with it.
    const qint64 id = m_target.invoiceId;
    const QString number = m_target.invoiceNumber;
    fireAndForget(Navigator::instance().push([id, number] { return new FeesArrangementCustomRequest(id, number); }),
                  QStringLiteral("open custom request"));
}
