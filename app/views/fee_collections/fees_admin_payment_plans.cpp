/*
 * Builds the payment plans page and registers it under its route. PaymentPlansController holds the
 * plans, the current filter and the load state, and this widget keeps no copy of them. A filter
 * chip, the refresh row, a retry or the create dialog's callback starts loadPaymentPlans. The
 * controller's changed signal then runs render, which rewrites the two counters, marks the chosen
 * chip and rebuilds the list. Callbacks handed to other widgets or helpers hold a QPointer to the
 * page and do nothing once it is gone.
 */
#include "views/fee_collections/fees_admin_payment_plans.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QStringList>
#include <QVBoxLayout>
#include <cmath>
#include <functional>

#include "controllers/channels/channel_controller.h"
#include "controllers/fee_collections/payment_plans_controller.h"
#include "core/async.h"
#include "routes/page_registry.h"
#include "ui/after_frame.h"
#include "utils/fee_collections/collection_labels.h"
#include "utils/money/money_format.h"
#include "views/accounting/accounting_ui.h"
#include "views/fee_collections/collections_ui.h"
#include "views/fee_collections/payment_plan_dialogs.h"
#include "views/fees/fee_tap_card.h"
#include "widgets/builders/app_bar_page.h"
#include "widgets/buttons/k_button.h"
#include "widgets/kit_accessibility.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/utils/card_blocks.h"

namespace fees_admin_payment_plans_detail {
// A namespace-scope object, so its constructor runs during static initialisation and nothing has
// to call a registration function. The lambda builds a new page each time it is invoked.
const PageRegistry::Add page(QStringLiteral("/fees_admin_payment_plans"), [](const RouteCtx &) { return new FeesAdminPaymentPlans(); });

const QColor kMuted(0xFF757575);
constexpr quint32 kBlue = 0xFF3279B6;

// Returns the counter already wrapped in a card. The value label comes back through the pointer
// argument, which is how m_active and m_completed get filled before render writes to them.
QWidget *counter(QLabel **value, quint32 argb, const QString &caption, const QString &name) {
    auto *w = new QWidget;
    CollectionsUi::counter(w, value, CollectionsUi::color(argb), caption, name);
    return AccountingUi::card(w);
}

// The percentage paid without decimals, halves going up; a plan not paid in full never reads
// "100%" (R 1495 of R 1500 is 99.7%): what is still owed would pass for settled.
QString percentText(const PaymentPlan &plan) {
    qint64 whole = qint64(std::floor(plan.getProgressPercentage() + 0.5));
    // For R 1495 of R 1500, 99.7 + 0.5 floors to 100 and is lowered to 99, while 99.4 already
    // floors to 99. The test compares the amounts rather than the percentage, so a plan paid
    // exactly in full keeps its 100%.
    if (whole == 100 && plan.amountPaid < plan.totalAmount)
        whole = 99;
    return QString::number(whole) + QStringLiteral("%");
}
} // namespace fees_admin_payment_plans_detail

// The order matters here: render uses the controller, both counter labels, the chip row, the list
// and the keyboard keeper, so all of them must exist before the changed signal is connected and
// the first render runs.
FeesAdminPaymentPlans::FeesAdminPaymentPlans(QWidget *parent) : QWidget(parent) {
    using namespace fees_admin_payment_plans_detail;
    setObjectName(QStringLiteral("FeesAdminPaymentPlans"));
    m_plans = new PaymentPlansController(this);
    QPointer<FeesAdminPaymentPlans> self(this);

    // Shared by the refresh row, the first load and the school change, so all three load under
    // whichever filter the controller holds at that moment.
    const std::function<void()> reload = [self] {
        if (self)
            fireAndForget(self->m_plans->loadPaymentPlans(), QStringLiteral("payment plans"));
    };

    auto *content = new QWidget;
    QVBoxLayout *col = CollectionsUi::pageColumn(content);
    col->addWidget(CollectionsUi::refreshRow(this, QStringLiteral("plansRefresh"), reload));
    auto *counters = new QHBoxLayout;
    counters->addWidget(counter(&m_active, kBlue, QStringLiteral("Active Plans"), QStringLiteral("activePlansCount")), 1);
    counters->addWidget(counter(&m_completed, 0xFF4CAF50, QStringLiteral("Completed"), QStringLiteral("completedPlansCount")), 1);
    col->addLayout(counters);
    auto *header = new QHBoxLayout;
    QLabel *h = AccountingUi::text(QStringLiteral("Payment Plans"), 17, 700);
    KitAccessibility::setRole(h, QAccessible::Heading);
    header->addWidget(h, 1);
    KButtonOptions bo;
    bo.color = CollectionsUi::color(kBlue);
    bo.ignoreBusy = true;
    bo.width = 150;
    bo.onTap = [self] {
        if (self)
            self->showCreatePlanDialog();
    };
    auto *create = new KButton(QStringLiteral("Create Plan"), bo);
    create->setObjectName(QStringLiteral("createPlanButton"));
    create->setAccessibleName(QStringLiteral("Create Plan"));
    header->addWidget(create);
    col->addLayout(header);
    // The first string of each pair is the key that reaches setFilter, the second is the caption.
    // Render hands the controller's filter back to setSelected, so the keys here must match the
    // values the controller uses.
    m_filter = new CollectionsUi::ChipRow({{QStringLiteral("all"), QStringLiteral("All")},
                                           {QStringLiteral("active"), QStringLiteral("Active")},
                                           {QStringLiteral("completed"), QStringLiteral("Completed")},
                                           {QStringLiteral("defaulted"), QStringLiteral("Defaulted")}},
                                          QStringLiteral("planFilter_"));
    m_filter->onChoose = [self](const QString &key) {
        if (!self)
            return;
        // loadPaymentPlans takes no filter argument, so the new filter has to be stored before the
        // load starts.
        self->m_plans->setFilter(key);
        fireAndForget(self->m_plans->loadPaymentPlans(), QStringLiteral("payment plans"));
    };
    col->addWidget(m_filter);
    m_list = CollectionsUi::cardList(col, QStringLiteral("plansList"));
    m_cards = new BatchedCards(m_list);
    // Replaces the keeper that the header initialises with nullptr. The widget it watches is known
    // only once the list layout exists, so this has to follow cardList.
    m_keyboard = KeyboardKeeper(m_list->parentWidget());
    AppBarPage::fill(this, QStringLiteral("Payment Plans"), content);

    connect(m_plans, &Notifier::changed, this, &FeesAdminPaymentPlans::render);
    render();
    // The first load is put off through afterFrame, so the page is laid out by the render above
    // before any plan is requested.
    afterFrame(this, reload);
    ChannelController::onSchoolEntered(this, reload);
}

bool FeesAdminPaymentPlans::isLoading() const { return m_plans->isLoading(); }

void FeesAdminPaymentPlans::render() {
    // Nothing read for this filter: no counts of 0 and not "No payment plans found".
    const bool unread = m_plans->nothingRead();
    CollectionsUi::setFigure(m_active, QStringLiteral("Active Plans"),
                             unread ? QStringLiteral("-") : QString::number(m_plans->countWithStatus(QStringLiteral("active"))));
    CollectionsUi::setFigure(m_completed, QStringLiteral("Completed"),
                             unread ? QStringLiteral("-") : QString::number(m_plans->countWithStatus(QStringLiteral("completed"))));
    // The selected chip is taken from the controller and not from the last tap, so the row agrees
    // with the filter the list is loaded under.
    m_filter->setSelected(m_plans->filter());
    // The cards are built again (a reload, a refresh): the keyboard goes to the same plan's new
    // card instead of being lost with the old one.
    m_keyboard.note();
    // renderList clears the old cards and also reads the noted card to decide how many to build,
    // so note must come before it and restore after it.
    renderList();
    m_keyboard.restore();
}

// Shows one of four states, tested in this order: loading, nothing read, empty, cards. Loading
// comes first so that a retry shows the busy row in place of the failure message, and the unread
// test precedes the empty one so that a list never read isn't reported as having no plans.
void FeesAdminPaymentPlans::renderList() {
    const bool unread = m_plans->nothingRead();
    m_cards->clear();
    if (m_plans->isLoading()) {
        CollectionsUi::addBusy(m_list, QStringLiteral("plansLoading"));
        return;
    }
    if (unread) {
        QPointer<FeesAdminPaymentPlans> self(this);
        m_list->addWidget(new LoadFailedView(QStringLiteral("Failed to load payment plans"),
                                             {.objectName = QStringLiteral("plansLoadFailed"),
                                              .retryName = QStringLiteral("plansRetry"),
                                              .onRetry = [self] {
                                                  if (self)
                                                      fireAndForget(self->m_plans->loadPaymentPlans(), QStringLiteral("payment plans"));
                                              },
                                              .icon = true}));
        return;
    }
    if (m_plans->plans().isEmpty()) {
        m_list->addWidget(CollectionsUi::emptyState(0xe8a1, 0xFF9E9E9E, QStringLiteral("No payment plans found"),
                                                    QStringLiteral("Create a payment plan to get started"), QStringLiteral("plansEmpty")));
        return;
    }
    // Built all at once, a school's list held the window for seconds on every load (each filter,
    // each refresh). The card the keyboard waits for is among the first built.
    const int keyboardRow = CollectionsUi::cardRow(m_keyboard.noted(), QStringLiteral("planCard"));
    // The row is an index and the last argument a count: a card at row 7 needs the first 8 built
    // before restore can reach it. The lambda looks the plan up by index when a card is built, so
    // later batches read the controller's list as it is then.
    m_cards->show(int(m_plans->plans().size()), [this](int i) { return buildPaymentPlanCard(m_plans->plans().at(i), i); }, keyboardRow + 1);
}

// The index serves only to name the card. The status label's colour is used for the badge, the
// percentage and the progress bar, so the three agree.
QWidget *FeesAdminPaymentPlans::buildPaymentPlanCard(const PaymentPlan &plan, int index) {
    using namespace fees_admin_payment_plans_detail;
    const CollectionLabels::Label status = CollectionLabels::planStatus(plan.status);
    const QColor tone = CollectionsUi::color(status.argb);
    const double percent = plan.getProgressPercentage();
    const QString title = QStringLiteral("Plan #") + QString::number(plan.planId);
    const QString schedule = CollectionLabels::frequency(plan.frequency) + QStringLiteral(" • ") +
                             QString::number(plan.numberOfInstallments) + QStringLiteral(" installments");
    const MoneyFormat plain{.grouping = false};
    // One string for both the visible line and the spoken name, so the two can't differ.
    const QString figuresText = plain.format(plan.amountPaid) + QStringLiteral(" / ") + plain.format(plan.totalAmount);
    // Said as the card shows it: the plan number alone told a screen reader user nothing of the
    // plan's status or how much of it is paid.
    const QStringList said{title, schedule, status.text, figuresText, percentText(plan) + QStringLiteral(" paid")};
    QVBoxLayout *l = nullptr;
    // The "planCard" prefix must stay the same as the one renderList passes to cardRow, which
    // finds a card's row by it.
    FeeTapCard *card = CollectionsUi::tapCard(said.join(QStringLiteral(", ")), QStringLiteral("planCard") + QString::number(index), 6,
                                              CollectionsUi::opener(this, &FeesAdminPaymentPlans::showPlanDetails, plan), &l);
    // Keyed by plan id and not by row, because a reload or another filter can move the same plan
    // to a different row.
    card->setProperty(KeyboardKeeper::kKey, plan.planId);
    // The description carries the notes in full, whereas the label further down cuts them at two
    // lines.
    if (!plan.notes.isEmpty())
        card->setAccessibleDescription(plan.notes);
    auto *top = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(AccountingUi::text(title, 15, 700));
    left->addWidget(AccountingUi::text(schedule, 13, 400, kMuted));
    top->addLayout(left, 1);
    QLabel *badge = CollectionsUi::badge(status.text, status.argb, false, 12);
    badge->setObjectName(QStringLiteral("planStatusBadge"));
    top->addWidget(badge, 0, Qt::AlignTop);
    l->addLayout(top);
    auto *figures = new QHBoxLayout;
    QLabel *paid = AccountingUi::text(figuresText, 14);
    paid->setObjectName(QStringLiteral("planFigures"));
    figures->addWidget(paid, 1);
    QLabel *pct = AccountingUi::text(percentText(plan), 14, 700, CollectionsUi::ink(tone));
    pct->setObjectName(QStringLiteral("planPercent"));
    figures->addWidget(pct);
    l->addLayout(figures);
    auto *bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("planProgress"));
    bar->setAccessibleName(QStringLiteral("Progress"));
    bar->setRange(0, 1000);
    // The bar counts in tenths of a percent, so 62.5% becomes 625 of 1000. QProgressBar ignores a
    // value outside its range, so without the clamp a percentage above 100 would leave the bar
    // unfilled instead of full.
    bar->setValue(int(qBound(0.0, percent, 100.0) * 10));
    bar->setTextVisible(false);
    bar->setFixedHeight(8);
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: #EEEEEE; border: none; border-radius: 4px; }"
                                      "QProgressBar::chunk { background: %1; border-radius: 4px; }")
                           .arg(tone.name()));
    l->addWidget(bar);
    if (!plan.notes.isEmpty()) {
        // Two lines at most, the second cut with an ellipsis: clipped at two lines' height, longer
        // notes stopped mid-line, with nothing to say they went on.
        QLabel *notes = CollectionsUi::linesLabel(plan.notes, 2, 12, kMuted);
        notes->setObjectName(QStringLiteral("planNotes"));
        QFont f = notes->font();
        f.setItalic(true);
        notes->setFont(f);
        l->addWidget(notes);
    }
    return card;
}

// Reached from a card's tap through the opener set in buildPaymentPlanCard. The dialog is given no
// reload callback, so the list stays as it was loaded.
void FeesAdminPaymentPlans::showPlanDetails(const PaymentPlan &plan) {
    CollectionsUi::showDialog(new PaymentPlanDetailsDialog(plan), QStringLiteral("plan details"));
}

void FeesAdminPaymentPlans::showCreatePlanDialog() {
    QPointer<FeesAdminPaymentPlans> self(this);
    // The callback reloads under the current filter, so with "Completed" chosen a newly created
    // active plan need not appear in the list.
    auto *dialog = new CreatePaymentPlanDialog([self] {
        if (self)
            fireAndForget(self->m_plans->loadPaymentPlans(), QStringLiteral("payment plans"));
    });
    CollectionsUi::showDialog(dialog, QStringLiteral("create plan dialog"));
}
