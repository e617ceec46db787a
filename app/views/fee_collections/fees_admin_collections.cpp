/*
 * Builds the collections workflow page and registers it under its route. The constructor lays the
 * widgets out once; after that render(), connected to the controller's changed signal, copies the
 * controller's state into them. Refresh, chips, Retry and the case dialog do not touch the figures
 * or cards themselves: they set a filter or start a load on the controller, and the signal brings
 * the result back. The cards are built anew at each render, so the keyboard's place is noted
 * before and restored after.
 */
#include "views/fee_collections/fees_admin_collections.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QVBoxLayout>
#include <functional>

#include "controllers/channels/channel_controller.h"
#include "controllers/fee_collections/collections_controller.h"
#include "core/async.h"
#include "routes/page_registry.h"
#include "ui/after_frame.h"
#include "utils/fee_collections/collection_labels.h"
#include "utils/money/money_format.h"
#include "views/accounting/accounting_ui.h"
#include "views/fee_collections/collection_case_details_dialog.h"
#include "views/fee_collections/collections_ui.h"
#include "views/fees/fee_tap_card.h"
#include "widgets/builders/app_bar_page.h"
#include "widgets/kit_accessibility.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/utils/card_blocks.h"

namespace fees_admin_collections_detail {
// A namespace-scope object, so the route is registered during static initialisation without a call
// from elsewhere. The page is made without a parent, so whoever asks the registry for it has to
// place it.
const PageRegistry::Add page(QStringLiteral("/fees_admin_collections"), [](const RouteCtx &) { return new FeesAdminCollections(); });

const QColor kMuted(0xFF757575);
const QColor kRed(0xFFF44336);

// Returns the finished card and hands its number label out through `value`, so render() can write
// to it later. The icon takes the colour as given, while the number goes through ink(): the orange
// of "Open Cases" is too light for text on white.
QWidget *statCard(const QString &caption, QLabel **value, char16_t icon, quint32 argb, const QString &name) {
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    auto *top = new QHBoxLayout;
    top->addWidget(AccountingUi::icon(icon, 18, CollectionsUi::color(argb)));
    top->addWidget(AccountingUi::text(caption, 13, 400, kMuted), 1);
    l->addLayout(top);
    *value = AccountingUi::text(QString(), 26, 700, CollectionsUi::ink(argb));
    (*value)->setObjectName(name);
    // Gives the label its accessible name along with a first text; the constructor's own render()
    // replaces the 0 before the page is first painted.
    CollectionsUi::setFigure(*value, caption, QStringLiteral("0"));
    l->addWidget(*value);
    return AccountingUi::card(w);
}

// The heading role lets a screen reader move from section to section; the bold font alone tells it
// nothing.
QLabel *heading(const QString &s) {
    QLabel *h = AccountingUi::text(s, 15, 700);
    KitAccessibility::setRole(h, QAccessible::Heading);
    return h;
}
} // namespace fees_admin_collections_detail

// The order matters: render() writes to the labels, chips and list without null checks, so they
// have to exist before it is connected and first called.
FeesAdminCollections::FeesAdminCollections(QWidget *parent) : QWidget(parent) {
    using namespace fees_admin_collections_detail;
    setObjectName(QStringLiteral("FeesAdminCollections"));
    m_cases = new CollectionsController(this);
    // The callbacks below may run after the page has been closed. A QPointer turns null when the
    // page is destroyed, which each of them tests before it reaches m_cases.
    QPointer<FeesAdminCollections> self(this);

    // Shared by the refresh control, the first load and the entry into a school, so these cannot
    // drift apart.
    const std::function<void()> reload = [self] {
        if (self)
            fireAndForget(self->m_cases->loadCollectionCases(), QStringLiteral("collection cases"));
    };

    auto *content = new QWidget;
    QVBoxLayout *col = CollectionsUi::pageColumn(content);
    col->addWidget(CollectionsUi::refreshRow(this, QStringLiteral("casesRefresh"), reload));
    auto *stats = new QHBoxLayout;
    stats->addWidget(statCard(QStringLiteral("Open Cases"), &m_open, 0xe2c8, 0xFFFF9800, QStringLiteral("openCasesCount")), 1);
    stats->addWidget(statCard(QStringLiteral("In Progress"), &m_inProgress, 0xe5d5, 0xFF3279B6, QStringLiteral("inProgressCount")), 1);
    col->addLayout(stats);
    auto *totalBox = new QWidget;
    auto *tl = new QVBoxLayout(totalBox);
    tl->addWidget(AccountingUi::text(QStringLiteral("Total Outstanding in Collections"), 13, 400, kMuted));
    m_total = AccountingUi::text(QString(), 26, 700, CollectionsUi::ink(kRed));
    m_total->setObjectName(QStringLiteral("collectionsTotal"));
    tl->addWidget(m_total);
    col->addWidget(AccountingUi::card(totalBox));

    col->addWidget(heading(QStringLiteral("Filter by Stage")));
    // The first of each pair is the key passed to setStage() and compared with stage() in
    // render(), the second is what the user reads. A changed key has to match what the controller
    // holds, or no chip shows as chosen.
    m_stage = new CollectionsUi::ChipRow({{QStringLiteral("all"), QStringLiteral("All")},
                                          {QStringLiteral("reminder"), QStringLiteral("Reminder")},
                                          {QStringLiteral("escalation"), QStringLiteral("Escalation")},
                                          {QStringLiteral("legal"), QStringLiteral("Legal")}},
                                         QStringLiteral("stageChip_"), nullptr, QStringLiteral("Filter by Stage"));
    // The filter is set before the load starts, and a load starts only if setStage() returns true,
    // so a key that changes nothing there costs no request.
    m_stage->onChoose = [self](const QString &key) {
        if (self && self->m_cases->setStage(key))
            fireAndForget(self->m_cases->loadCollectionCases(), QStringLiteral("collection cases"));
    };
    col->addWidget(m_stage);
    col->addWidget(heading(QStringLiteral("Filter by Status")));
    m_status = new CollectionsUi::ChipRow({{QStringLiteral("all"), QStringLiteral("All")},
                                           {QStringLiteral("open"), QStringLiteral("Open")},
                                           {QStringLiteral("in_progress"), QStringLiteral("In Progress")},
                                           {QStringLiteral("resolved"), QStringLiteral("Resolved")}},
                                          QStringLiteral("statusChip_"), nullptr, QStringLiteral("Filter by Status"));
    // Works as the stage handler does, with the status filter in the controller.
    m_status->onChoose = [self](const QString &key) {
        if (self && self->m_cases->setStatus(key))
            fireAndForget(self->m_cases->loadCollectionCases(), QStringLiteral("collection cases"));
    };
    col->addWidget(m_status);
    m_list = CollectionsUi::cardList(col, QStringLiteral("casesList"));
    // Works on the same layout that renderList() also puts the spinner, the failure and the empty
    // state into.
    m_cards = new BatchedCards(m_list);
    // Has to follow cardList(): a layout that is not yet inside a widget has a null
    // parentWidget(), and the keeper would have nothing to watch. It replaces the one the header
    // builds on a null pointer.
    m_keyboard = KeyboardKeeper(m_list->parentWidget());
    AppBarPage::fill(this, QStringLiteral("Collections Workflow"), content);

    connect(m_cases, &Notifier::changed, this, &FeesAdminCollections::render);
    // Shows the controller's starting state, so the page is filled in before any load has
    // answered.
    render();
    // The load waits for the first frame, so the page appears before the request begins; entering
    // a school runs the same reload.
    afterFrame(this, reload);
    ChannelController::onSchoolEntered(this, reload);
}

bool FeesAdminCollections::isLoading() const { return m_cases->isLoading(); }

// Starts no load and keeps no state of its own, so it may run on any change signal, however often.
void FeesAdminCollections::render() {
    // Nothing read for these filters: no counts or total of 0 and not "All accounts are in good standing".
    const bool unread = m_cases->nothingRead();
    // The dash makes setFigure() name the label "Open Cases not loaded", where a 0 would be read
    // out as a true count.
    CollectionsUi::setFigure(m_open, QStringLiteral("Open Cases"),
                             unread ? QStringLiteral("-") : QString::number(m_cases->countWithStatus(QStringLiteral("open"))));
    CollectionsUi::setFigure(m_inProgress, QStringLiteral("In Progress"),
                             unread ? QStringLiteral("-") : QString::number(m_cases->countWithStatus(QStringLiteral("in_progress"))));
    // Without grouping a total of 1500.50 has no separator between the thousands and the hundreds.
    CollectionsUi::setFigure(m_total, QStringLiteral("Total Outstanding in Collections"),
                             unread ? QStringLiteral("-") : MoneyFormat{.grouping = false}.format(m_cases->totalBalance()));
    // The chosen chips are read back from the controller, which holds the filters; the page has no
    // copy that could disagree.
    m_stage->setSelected(m_cases->stage());
    m_status->setSelected(m_cases->status());
    // The cards are built again (a reload after a note, a refresh): the keyboard goes to the same
    // case's new card instead of being lost with the old one.
    m_keyboard.note();
    renderList();
    m_keyboard.restore();
}

// Picks one of four contents, and the order of the tests counts. Loading comes first, since a list
// being read may also be unread or empty. Unread comes before empty, since neither has cases to
// show but the empty state declares the accounts in good standing.
void FeesAdminCollections::renderList() {
    const bool unread = m_cases->nothingRead();
    // Comes before the tests because what the last render put into the list has to go whichever
    // content follows.
    m_cards->clear();
    if (m_cases->isLoading()) {
        CollectionsUi::addBusy(m_list, QStringLiteral("casesLoading"));
        return;
    }
    if (unread) {
        QPointer<FeesAdminCollections> self(this);
        m_list->addWidget(new LoadFailedView(QStringLiteral("Failed to load collection cases"),
                                             {.objectName = QStringLiteral("casesLoadFailed"),
                                              .retryName = QStringLiteral("casesRetry"),
                                              .onRetry = [self] {
                                                  if (self)
                                                      fireAndForget(self->m_cases->loadCollectionCases(), QStringLiteral("collection cases"));
                                              },
                                              .icon = true}));
        return;
    }
    if (m_cases->cases().isEmpty()) {
        m_list->addWidget(CollectionsUi::emptyState(0xe86c, 0xFF4CAF50, QStringLiteral("No collection cases"),
                                                    QStringLiteral("All accounts are in good standing"), QStringLiteral("casesEmpty")));
        return;
    }
    // Built all at once, a school's list held the window for seconds on every load (each filter,
    // each refresh). The card the keyboard waits for is among the first built.
    const int keyboardRow = CollectionsUi::cardRow(m_keyboard.noted(), QStringLiteral("caseCard"));
    // The builder also runs later, as further batches are scrolled into view, and reads cases() by
    // row at that moment; a replaced list therefore has to reach render(), which clears and starts
    // again. The last argument turns a row into a count: a noted "caseCard12" gives row 12 and
    // asks for 13 cards, while no noted card gives -1 and so 0.
    m_cards->show(int(m_cases->cases().size()), [this](int i) { return buildCollectionCaseCard(m_cases->cases().at(i), i); }, keyboardRow + 1);
}

// `index` goes into the object name and nothing else; the texts, the keyboard key and the press
// come from the case itself.
QWidget *FeesAdminCollections::buildCollectionCaseCard(const CollectionCase &c, int index) {
    using namespace fees_admin_collections_detail;
    const QString title = QStringLiteral("Case #") + QString::number(c.caseId);
    // Tests for null, not for empty: a case without an invoice number reads "Invoice #N/A".
    const QString invoiceText = QStringLiteral("Invoice #") + (c.invoiceNumber.isNull() ? QStringLiteral("N/A") : c.invoiceNumber);
    const QString balance = MoneyFormat{.grouping = false}.format(c.balanceDue);
    const QString nextAction = c.nextActionDate.isNull() ? QString() : CollectionLabels::dateOrText(c.nextActionDate, QStringLiteral("MMM dd"));
    // Said as the card shows it: the case number alone told a screen reader user nothing of the
    // stage, status or balance they were choosing by.
    QStringList said{title, invoiceText, c.getStageDisplay(), c.getStatusDisplay(), QStringLiteral("Balance Due ") + balance};
    // Optional parts are added under the same null tests as their rows below, so what is said
    // matches what is shown. A case with neither ends at its balance, as in "Case #7, Invoice
    // #N/A, ..., Balance Due" and the amount.
    if (!c.nextActionDate.isNull())
        said << QStringLiteral("Next Action ") + nextAction;
    if (!c.assignedTo.isNull())
        said << QStringLiteral("Assigned to: ") + c.assignedTo;
    QVBoxLayout *l = nullptr;
    // opener() takes the case by value, so the card keeps its own copy and a press does not depend
    // on the controller's list still holding that row. `l` comes back as the card's column.
    FeeTapCard *card = CollectionsUi::tapCard(said.join(QStringLiteral(", ")), QStringLiteral("caseCard") + QString::number(index), 8,
                                              CollectionsUi::opener(this, &FeesAdminCollections::showCaseDetails, c), &l);
    // The key is the case's id, not its row: after a reload the case may stand in row 5 instead of
    // 2, and the keyboard still finds it.
    card->setProperty(KeyboardKeeper::kKey, c.caseId);
    auto *top = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(AccountingUi::text(title, 15, 700));
    QLabel *invoice = AccountingUi::text(invoiceText, 13, 400, kMuted);
    invoice->setObjectName(QStringLiteral("caseInvoice"));
    left->addWidget(invoice);
    top->addLayout(left, 1);
    auto *badges = new QVBoxLayout;
    // The stage badge is filled and the status badge tinted, so the two stacked badges are told
    // apart by more than their colour.
    QLabel *stage = CollectionsUi::badge(c.getStageDisplay(), CollectionLabels::stageColor(c.stage), false, 12);
    stage->setObjectName(QStringLiteral("caseStageBadge"));
    badges->addWidget(stage, 0, Qt::AlignRight);
    QLabel *status = CollectionsUi::badge(c.getStatusDisplay(), CollectionLabels::caseStatusColor(c.status), true, 12);
    status->setObjectName(QStringLiteral("caseStatusBadge"));
    badges->addWidget(status, 0, Qt::AlignRight);
    top->addLayout(badges);
    l->addLayout(top);
    auto *figures = new QHBoxLayout;
    auto *due = new QVBoxLayout;
    due->addWidget(AccountingUi::text(QStringLiteral("Balance Due"), 11, 400, kMuted));
    due->addWidget(AccountingUi::text(balance, 15, 700, CollectionsUi::ink(kRed)));
    figures->addLayout(due, 1);
    // Without a date the whole block is left out, caption included, and the balance column takes
    // the full width.
    if (!c.nextActionDate.isNull()) {
        auto *next = new QVBoxLayout;
        next->addWidget(AccountingUi::text(QStringLiteral("Next Action"), 11, 400, kMuted), 0, Qt::AlignRight);
        QLabel *date = AccountingUi::text(nextAction, 14, 600);
        date->setObjectName(QStringLiteral("caseNextAction"));
        next->addWidget(date, 0, Qt::AlignRight);
        figures->addLayout(next);
    }
    l->addLayout(figures);
    if (!c.assignedTo.isNull()) {
        auto *who = new QHBoxLayout;
        who->addWidget(AccountingUi::icon(0xe7fd, 14, kMuted));
        QLabel *a = AccountingUi::text(QStringLiteral("Assigned to: ") + c.assignedTo, 12, 400, kMuted);
        a->setObjectName(QStringLiteral("caseAssigned"));
        who->addWidget(a, 1);
        l->addLayout(who);
    }
    return card;
}

// The callback is the dialog's way back to the page: it reloads the cases, and the change signal
// then redraws the counters, the total and the cards.
void FeesAdminCollections::showCaseDetails(const CollectionCase &c) {
    QPointer<FeesAdminCollections> self(this);
    auto *dialog = new CollectionCaseDetailsDialog(c, [self] {
        if (self)
            fireAndForget(self->m_cases->loadCollectionCases(), QStringLiteral("collection cases"));
    });
    CollectionsUi::showDialog(dialog, QStringLiteral("collection case"));
}
