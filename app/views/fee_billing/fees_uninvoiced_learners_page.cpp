/*
 * Lists the learners who have no invoice for a chosen period, and bills them one at a time through
 * a dialog or passes the ticked ones to the bulk invoice wizard. loadData() fills the held
 * summary, rows and fee structures; refresh() redraws the page from them and ends in
 * refreshSelection(), which redraws the ticks. The dialog gathers choices and signals a press,
 * while the page sends the request, tells the outcome and reads the list again. Held rows carry
 * the session and school they were read for, and forgetForeignRows() checks that mark before a
 * learner is billed from them. Waiting work runs in coroutines that look whether their widget
 * still exists before they touch it again.
 */
#include "views/fee_billing/fees_uninvoiced_learners_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "controllers/channels/channel_controller.h"
#include "controllers/fee_billing/billing_replies.h"
#include "core/async.h"
#include "core/clock.h"
#include "routes/page_registry.h"
#include "services/fees/fees_exception.h"
#include "services/fees/fees_service.h"
#include "services/app_navigation.h"
#include "utils/gateway/sent_for.h"
#include "utils/http_service.h"
#include "utils/type_util.h"
#include "views/fee_billing/billing_ui.h"
#include "widgets/style/app_style.h"
#include "widgets/buttons/k_button.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_keyboard.h"
#include "widgets/kit_modal.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"
#include "widgets/toasts/snackbar_utils.h"
#include "widgets/utils/unsaved_input.h"

namespace fees_uninvoiced_learners_page_detail {
// Constructing this namespace-scope object is what registers the route, so nothing else needs to
// mention it by name.
const PageRegistry::Add page(QStringLiteral("/fees_uninvoiced_learners"), [](const RouteCtx &) { return new FeesUninvoicedLearnersPage(); });

// Only a null value gives the fallback. An empty string in the row is a value and comes back as it
// is, so such a name shows blank and not as "Unknown".
QString textOr(const Json &row, const char *key, const QString &fallback) {
    const Json &v = TypeUtil::field(row, key);
    return v.is_null() ? fallback : TypeUtil::textForm(v);
}
// Any key other than "month" and "term" reads as the year, so a new period added to the combo box
// needs its own case here.
QString phrase(const QString &period) {
    if (period == QLatin1String("month"))
        return QStringLiteral("this month");
    if (period == QLatin1String("term"))
        return QStringLiteral("this term");
    return QStringLiteral("this year");
}
// How many learners of the rows can be ticked: those with an id, each once.
qsizetype tickable(const Json &rows) {
    // Ids are gathered in a set because one learner may stand in two rows: rows with ids 7, 7, 9
    // and one without an id give 2. That is also the size setAllSelected() brings the selection
    // to, which lets refreshSelection() compare the two.
    QSet<qint64> ids;
    for (const Json &r : rows)
        if (const std::optional<qint64> id = TypeUtil::recordId(TypeUtil::field(r, "learner_id")))
            ids.insert(*id);
    return ids.size();
}
} // namespace fees_uninvoiced_learners_page_detail

// ---- invoice dialog ------------------------------------------------------------------------------

UninvoicedInvoiceDialog::UninvoicedInvoiceDialog(const Json &row, const QList<FeeStructure> &structures, QWidget *parent)
    : QWidget(parent), m_structures(structures) {
    using fees_uninvoiced_learners_page_detail::textOr;
    setObjectName(QStringLiteral("uninvoicedInvoiceDialog"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute. The
    // sheet below names the dialog by its object name so that the white rounded box does not
    // spread to the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#uninvoicedInvoiceDialog { background: white; border-radius: 12px; }"));
    setFixedWidth(500);
    m_learnerId = TypeUtil::recordId(TypeUtil::field(row, "learner_id")).value_or(0); // 0: no learner to bill
    m_parentId = BillingRules::firstParentId(TypeUtil::field(row, "parent_ids"));

    auto *inner = new QWidget();
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(20, 16, 20, 12);
    col->addWidget(BillingUi::text(QStringLiteral("Create Invoice"), 18, BillingUi::kDark, 700));
    auto *who = new QWidget();
    auto *wc = new QVBoxLayout(who);
    wc->addWidget(BillingUi::text(QStringLiteral("Learner: ") + textOr(row, "full_name", QStringLiteral("Unknown")), 14, BillingUi::kDark, 700));
    wc->addWidget(BillingUi::text(QStringLiteral("Parent: ") + textOr(row, "parent_name", QStringLiteral("Unknown")), 13));
    wc->addWidget(BillingUi::text(QStringLiteral("Grade: ") + textOr(row, "grade", QStringLiteral("N/A")), 13));
    col->addWidget(BillingUi::tinted(who, BillingUi::kBlue));
    col->addWidget(BillingUi::text(QStringLiteral("Select Fee Structures:"), 14, BillingUi::kDark, 700));
    auto *list = new QWidget();
    auto *lc = new QVBoxLayout(list);
    for (const FeeStructure &s : m_structures) {
        auto *box = new QCheckBox();
        box->setObjectName(QStringLiteral("invoiceStructure_%1").arg(s.feeStructureId));
        // The id is copied for the handler to capture by value, since the loop's reference has
        // ended by the time a box is ticked.
        const qint64 id = s.feeStructureId;
        // toggled also fires when a box is set from code, so the chosen list follows the box
        // however its state changes.
        connect(box, &QCheckBox::toggled, this, [this, id](bool on) { setStructureChosen(id, on); });
        lc->addWidget(BillingUi::tickRow(box, s.name.isNull() ? QStringLiteral("") : s.name,
                                         BillingRules::plainRand(s.amount) + QStringLiteral(" - ") +
                                             (s.recurrencePeriod.isNull() ? QStringLiteral("Once-off") : s.recurrencePeriod)));
    }
    // The structures scroll within 200 pixels of their own, so a long fee list does not push the
    // due date, preview and buttons far down.
    auto *scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(200);
    scroll->setWidget(list);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { border: 1px solid #E0E0E0; border-radius: 8px; }"));
    col->addWidget(scroll);

    auto *dueRow = new QHBoxLayout();
    m_due = BillingUi::lineField(QStringLiteral("Due Date"), QStringLiteral("invoiceDueDate"));
    // The field starts out filled, so an invoice can be made without touching it. It remains free
    // text, which is why the create handler checks it again before anything is sent.
    m_due->setText(BillingRules::dateAfter(Clock::now(), 30));
    dueRow->addWidget(BillingUi::text(QStringLiteral("Due Date"), 13, KitColors::mutedText));
    dueRow->addWidget(m_due, 1);
    auto *pick = BillingUi::flatButton(QString(), BillingUi::kBlue, QStringLiteral("invoicePickDate"), MaterialIcons::byName(QStringLiteral("calendar_today")));
    pick->setAccessibleName(QStringLiteral("Pick the due date"));
    // The handlers below hold this guarded pointer, because a picker or a button callback may
    // finish after the dialog has been deleted.
    QPointer<UninvoicedInvoiceDialog> self(this);
    connect(pick, &QPushButton::clicked, this, [self] {
        // The coroutine lambda captures nothing and takes the dialog as a parameter. Parameters
        // are kept in the coroutine's frame, whereas captures live in the lambda object, which is
        // gone once the click handler returns with the picker still open.
        auto run = [](QPointer<UninvoicedInvoiceDialog> d) -> QCoro::Task<> {
            const QDate today = Clock::now().date();
            const auto picked = co_await KTextField::pickDate(today, today.addDays(30), today.addDays(365));
            // The dialog may have gone while the picker was open, and the picker may come back
            // without a date; in the second case the text in the field stays.
            if (d && picked)
                d->m_due->setText(picked->toString(QStringLiteral("yyyy-MM-dd")));
        };
        fireAndForget(run(self), QStringLiteral("Invoice due date"));
    });
    dueRow->addWidget(pick);
    col->addLayout(dueRow);
    m_vat = new QCheckBox();
    m_vat->setObjectName(QStringLiteral("invoiceIncludeVat"));
    // Ticked before the signal is connected: refresh() writes to preview labels and a button that
    // are only built further down.
    m_vat->setChecked(true);
    connect(m_vat, &QCheckBox::toggled, this, [this] { refresh(); });
    col->addWidget(BillingUi::tickRow(m_vat, QStringLiteral("Include VAT (15%)")));
    m_notes = new QPlainTextEdit();
    m_notes->setObjectName(QStringLiteral("invoiceNotes"));
    m_notes->setPlaceholderText(QStringLiteral("Notes (optional)"));
    m_notes->setAccessibleName(QStringLiteral("Notes (optional)"));
    // Tab moves on to the next control; by default a plain text edit would insert a tab character
    // and hold the keyboard focus.
    m_notes->setTabChangesFocus(true);
    m_notes->setFixedHeight(56);
    col->addWidget(m_notes);

    auto *preview = new QWidget();
    auto *pc = new QVBoxLayout(preview);
    pc->addWidget(BillingUi::text(QStringLiteral("Invoice Preview:"), 14, BillingUi::kDark, 700));
    m_previewItems = BillingUi::text(QString(), 13);
    pc->addWidget(m_previewItems);
    pc->addWidget(BillingUi::divider());
    m_subtotal = BillingUi::text(QString(), 13);
    m_subtotal->setObjectName(QStringLiteral("invoiceSubtotal"));
    m_vatLine = BillingUi::text(QString(), 13);
    m_vatLine->setObjectName(QStringLiteral("invoiceVat"));
    m_total = BillingUi::text(QString(), 14, BillingUi::kDark, 700);
    m_total->setObjectName(QStringLiteral("invoiceTotal"));
    m_tooLarge = BillingUi::text(QStringLiteral("⚠ The amounts are too large to add up"), 13, BillingUi::kRed, 700);
    m_tooLarge->setObjectName(QStringLiteral("invoiceTooLarge"));
    m_tooLarge->setWordWrap(true);
    pc->addWidget(m_subtotal);
    pc->addWidget(m_vatLine);
    pc->addWidget(m_total);
    pc->addWidget(m_tooLarge);
    m_previewBox = BillingUi::tinted(preview, BillingUi::kGreen);
    col->addWidget(m_previewBox);

    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto *cancel = BillingUi::flatButton(QStringLiteral("Cancel"), BillingUi::kBlue, QStringLiteral("invoiceCancel"));
    connect(cancel, &QPushButton::clicked, this, [self] {
        if (self)
            KitModal::close(self);
    });
    buttons->addWidget(cancel);
    m_cancel = cancel;
    KButtonOptions o;
    // The first check returns silently because refresh() already disables the button in that
    // state. A bad due date does not disable it, so that one is told in a message and the dialog
    // stays open for a correction.
    o.onTap = [self] {
        // No total: the invoice would go out for amounts the preview could not add up.
        if (!self || self->m_chosen.isEmpty() || !self->preview().total)
            return;
        // Typed text that is no date would be the invoice's due date.
        if (!BillingRules::isDueDate(self->dueDate())) {
            SnackbarUtils::showDetachedSnackbar(BillingRules::dueDateProblem(), true);
            return;
        }
        // The signal carries no data. The page reads the choices back through the dialog's
        // accessors, so they must still be in place when it is emitted.
        emit self->createPressed();
    };
    m_create = new KButton(QStringLiteral("Create Invoice"), o);
    m_create->setObjectName(QStringLiteral("invoiceCreate"));
    m_create->setAccessibleName(QStringLiteral("Create Invoice"));
    buttons->addWidget(m_create);
    col->addLayout(buttons);

    // The whole form sits in a scroll area, so in a low window the buttons at the bottom can still
    // be reached.
    auto *outer = new QScrollArea();
    outer->setWidgetResizable(true);
    outer->setFrameShape(QFrame::NoFrame);
    outer->setWidget(inner);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(outer);
    // Has to come after every label, the VAT box and the create button exist, as it writes to or
    // reads from all of them. It hides the preview and disables the button while nothing is
    // ticked.
    refresh();
    // Escape or a click outside asks before the structures ticked, the date or notes typed go.
    QList<QWidget *> fields{m_due, m_vat, m_notes};
    // The structure boxes are found as descendants, which works only once the layouts above have
    // placed them under the dialog. The VAT box is passed over because it is already in the list.
    for (QCheckBox *box : findChildren<QCheckBox *>())
        if (box != m_vat)
            fields << box;
    UnsavedInput::watchFields(this, fields);
}

// Repeating the state already held changes nothing, so an id is never listed twice. The list keeps
// the order of ticking: structure 5 ticked before 2 comes first in the preview and in the
// invoice's line items. Unticking and ticking again moves a structure to the end.
void UninvoicedInvoiceDialog::setStructureChosen(qint64 id, bool chosen) {
    if (chosen == m_chosen.contains(id))
        return;
    if (chosen)
        m_chosen << id;
    else
        m_chosen.removeAll(id);
    refresh();
}

// The page calls this with true before the request goes out and with false once it is answered. In
// between, the create button is busy, Cancel is disabled and the modal is marked busy, so the form
// stays up while its invoice is being made.
void UninvoicedInvoiceDialog::setCreating(bool on) {
    m_create->setBusy(on);
    m_cancel->setEnabled(!on);
    KitModal::setBusy(this, on);
}

// Goes by the chosen ids and not by the list of structures, which is what keeps the order of
// ticking. An id that matches no structure is left out, and the inner break takes just the first
// structure with a given id.
QList<FeeStructure> UninvoicedInvoiceDialog::chosenStructures() const {
    QList<FeeStructure> out;
    for (qint64 id : m_chosen)
        for (const FeeStructure &s : m_structures)
            if (s.feeStructureId == id) {
                out << s;
                break;
            }
    return out;
}

// Worked out afresh on each call from the ticks and the VAT box, with nothing cached. The create
// handler and refresh() both ask here, so the amounts on screen and the decision to allow the
// invoice rest on the same sum. A missing total means the amounts could not be added up.
BillingRules::InvoicePreview UninvoicedInvoiceDialog::preview() const {
    QList<Money> amounts;
    for (const FeeStructure &s : chosenStructures())
        amounts << s.amount;
    return BillingRules::invoicePreview(amounts, includeVat());
}

// The text exactly as it stands in the field, which may be no date at all. The create handler
// tests it with isDueDate() before the page gets to read it.
QString UninvoicedInvoiceDialog::dueDate() const { return m_due->text(); }
bool UninvoicedInvoiceDialog::includeVat() const { return m_vat->isChecked(); }
QString UninvoicedInvoiceDialog::notes() const { return m_notes->toPlainText(); }

// The preview as it reads on screen, empty while nothing is ticked. isVisibleTo() asks whether a
// label would show if the dialog did, so the result is right before the dialog is opened too;
// isVisible() would be false then. The cast is needed because Qt takes a non-const pointer.
QStringList UninvoicedInvoiceDialog::previewLines() const {
    if (m_chosen.isEmpty())
        return {};
    QStringList lines{m_subtotal->text()};
    if (m_vatLine->isVisibleTo(const_cast<UninvoicedInvoiceDialog *>(this)))
        lines << m_vatLine->text();
    lines << m_total->text();
    if (m_tooLarge->isVisibleTo(const_cast<UninvoicedInvoiceDialog *>(this)))
        lines << m_tooLarge->text();
    return lines;
}

// Rewrites everything that depends on the ticks or the VAT box. It must run after each change to
// either, because the labels and the button's state are not tied to them in any other way.
void UninvoicedInvoiceDialog::refresh() {
    const auto p = preview();
    QStringList items;
    for (const FeeStructure &s : chosenStructures())
        items << QStringLiteral("\u2022 ") + s.name + QStringLiteral(": ") + BillingRules::plainRand(s.amount);
    m_previewItems->setText(items.join(QLatin1Char('\n')));
    // An amount that could not be worked out shows as a dash, so it cannot be read as zero rand.
    const auto shown = [](const std::optional<Money> &m) { return m ? BillingRules::plainRand(*m) : QStringLiteral("—"); };
    m_subtotal->setText(QStringLiteral("Subtotal: ") + shown(p.subtotal));
    m_vatLine->setText(QStringLiteral("VAT (15%): ") + shown(p.vat));
    m_vatLine->setVisible(includeVat());
    m_total->setText(QStringLiteral("Total: ") + shown(p.total));
    // The warning follows the total alone. With nothing ticked it cannot be seen in any case,
    // since the box around it is hidden on the next line.
    m_tooLarge->setVisible(!p.total);
    m_previewBox->setVisible(!m_chosen.isEmpty());
    m_create->setDisabledState(m_chosen.isEmpty() || !p.total);
}

// ---- page ----------------------------------------------------------------------------------------

FeesUninvoicedLearnersPage::FeesUninvoicedLearnersPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("feesUninvoicedLearnersPage"));
    auto *content = new QWidget();
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(16, 16, 16, 16);
    auto *head = new QHBoxLayout();
    auto *hc = new QVBoxLayout();
    hc->addWidget(BillingUi::text(QStringLiteral("Uninvoiced Learners"), 22, BillingUi::kDark, 700));
    m_subtitle = BillingUi::text(QString(), 14, KitColors::mutedText);
    hc->addWidget(m_subtitle);
    head->addLayout(hc, 1);
    m_periodBox = new QComboBox();
    m_periodBox->setObjectName(QStringLiteral("uninvoicedPeriod"));
    m_periodBox->setAccessibleName(QStringLiteral("Period"));
    m_periodBox->addItem(QStringLiteral("This Month"), QStringLiteral("month"));
    m_periodBox->addItem(QStringLiteral("This Term"), QStringLiteral("term"));
    m_periodBox->addItem(QStringLiteral("This Year"), QStringLiteral("year"));
    // activated fires for a choice made by the user and not for setCurrentIndex(), so refresh()
    // can set the box without starting another load. Choosing "This Term" gives index 1, whose
    // data "term" is the key sent to the backend.
    connect(m_periodBox, &QComboBox::activated, this, [this](int i) { setPeriod(m_periodBox->itemData(i).toString()); });
    head->addWidget(m_periodBox, 0, Qt::AlignTop);
    col->addLayout(head);

    auto *banner = new QWidget();
    auto *br = new QHBoxLayout(banner);
    m_bannerIcon = new QLabel();
    br->addWidget(m_bannerIcon);
    auto *bc = new QVBoxLayout();
    m_bannerText = BillingUi::text(QString(), 16, BillingUi::kDark, 700);
    m_bannerText->setObjectName(QStringLiteral("uninvoicedCount"));
    m_bannerLine = BillingUi::text(QString(), 13, KitColors::mutedText);
    bc->addWidget(m_bannerText);
    bc->addWidget(m_bannerLine);
    br->addLayout(bc, 1);
    QPointer<FeesUninvoicedLearnersPage> self(this);
    KButtonOptions o;
    o.color = BillingUi::kGreen;
    o.onTap = [self] {
        if (self)
            self->openBulkWizard();
    };
    m_bulk = new KButton(QStringLiteral("Create Bulk Invoice (0)"), o);
    m_bulk->setObjectName(QStringLiteral("uninvoicedBulk"));
    br->addWidget(m_bulk);
    m_banner = banner;
    m_banner->setAttribute(Qt::WA_StyledBackground);
    col->addWidget(m_banner);

    m_stack = new QStackedWidget();
    auto *loading = new QWidget();
    auto *lc = new QVBoxLayout(loading);
    lc->addWidget(new LoadingIndicator(32), 0, Qt::AlignCenter);
    auto *done = new QWidget();
    auto *dc = new QVBoxLayout(done);
    dc->addWidget(MaterialIcons::label(MaterialIcons::checkCircle, 72, BillingUi::kGreen), 0, Qt::AlignCenter);
    auto *dt = BillingUi::text(QStringLiteral("All learners have been invoiced!"), 16, BillingUi::kDark, 700);
    dt->setAlignment(Qt::AlignCenter);
    dc->addWidget(dt);
    auto *tableBox = new QWidget();
    auto *tc = new QVBoxLayout(tableBox);
    m_selectAll = new QCheckBox(QStringLiteral("Select all"));
    m_selectAll->setObjectName(QStringLiteral("uninvoicedSelectAll"));
    m_selectAll->setAccessibleName(QStringLiteral("Select all learners"));
    // clicked is used because refreshSelection() sets this box with setChecked(), which emits
    // toggled but not clicked. With toggled, unticking one learner would untick "Select all" and
    // so clear all the others.
    connect(m_selectAll, &QCheckBox::clicked, this, [this](bool on) { setAllSelected(on); });
    tc->addWidget(m_selectAll);
    m_table = new QTableWidget(0, 5);
    m_table->setObjectName(QStringLiteral("uninvoicedTable"));
    m_table->setAccessibleName(QStringLiteral("Uninvoiced learners"));
    m_table->setHorizontalHeaderLabels({QString(), QStringLiteral("Learner Name"), QStringLiteral("Grade"), QStringLiteral("Parent"),
                                        QStringLiteral("Action")});
    // The tick, the grade and the action take what they need; the names share the rest, so an
    // 800-wide window does not cut a learner's or parent's name beside a wide empty tick column.
    for (int c : {0, 2, 4})
        m_table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    m_table->verticalHeader()->setVisible(false);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setTabKeyNavigation(false); // the arrows move over the cells; Tab goes on to the next control
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setMinimumHeight(360);
    // Only a change in the tick column matters here. The page's own writes to the table run with
    // its signals blocked, so what arrives is a tick made by the user.
    connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (item->column() == 0)
            setSelected(item->row(), item->checkState() == Qt::Checked);
    });
    // The "Invoice" cell opens the dialog on a click, or on Enter.
    connect(m_table, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == 4)
            openInvoiceDialog(row);
    });
    connect(m_table, &QTableWidget::itemActivated, this, [this](QTableWidgetItem *item) {
        if (item->column() == 4)
            openInvoiceDialog(item->row());
    });
    tc->addWidget(m_table);
    // refresh() picks these pages by number, so their order is fixed: 0 loading, 1 all invoiced, 2
    // the table, 3 load failed. A page put in between would shift the later ones.
    m_stack->addWidget(loading);
    m_stack->addWidget(done);
    m_stack->addWidget(BillingUi::card(tableBox));
    m_stack->addWidget(new LoadFailedView(QStringLiteral("Could not load the uninvoiced learners. Check your connection and try again."),
                                          {.objectName = QStringLiteral("uninvoicedLoadFailed"),
                                           .retryName = QStringLiteral("uninvoicedRetry"),
                                           .onRetry = [self] {
                                               if (self)
                                                   fireAndForget(self->loadData(), QStringLiteral("Uninvoiced learners"));
                                           },
                                           .icon = true}));
    col->addWidget(m_stack, 1);

    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    CustomAppBarOptions ao;
    ao.children = QList<QWidget *>{content};
    l->addWidget(new CustomAppBar(QStringLiteral("Uninvoiced Learners"), ao, this));
    refresh();
    // The first load waits for the event loop, so it starts after the constructor has finished and
    // whoever made the page has had the chance to place it.
    QTimer::singleShot(0, this, [self] {
        if (self)
            fireAndForget(self->loadData(), QStringLiteral("Uninvoiced learners"));
    });
    // Another school entered with the page open: its learners are read (the last school's go).
    ChannelController::onSchoolEntered(this, [self] {
        if (!self)
            return;
        // The old school's rows go first, so they cannot be ticked or billed while the new list is
        // on its way.
        self->forgetForeignRows();
        fireAndForget(self->loadData(), QStringLiteral("Uninvoiced learners"));
    });
}

// Also works when called from code: loadData() calls refresh(), which sets the combo box from
// m_period.
void FeesUninvoicedLearnersPage::setPeriod(const QString &period) {
    m_period = period;
    fireAndForget(loadData(), QStringLiteral("Uninvoiced learners"));
}

// Gathers both answers in local variables and changes the held rows only after three checks: the
// page still exists, no newer load was asked for, and the session and school are the same. A load
// that ends early at one of the first two leaves the page's state untouched.
QCoro::Task<> FeesUninvoicedLearnersPage::loadData() {
    QPointer alive(this);
    // Each load takes a number, and only the latest may write its result. If "month" is load 1 and
    // "term" is load 2, a late answer to load 1 finds 1 against 2 and leaves, while the loading
    // page stays up until load 2 is done.
    const quint64 asked = ++m_loadsAsked;
    m_loading = true;
    refresh();
    QString failure;
    bool failureShown = false; // the first failure is a refusal whose reason the gateway has shown
    Json summary;
    QList<FeeStructure> structures;
    // Taken before the requests are made, so it names the session and school they go out under and
    // not the ones in force when they are answered.
    const SentFor sentFor = SentFor::now();
    // Both requests go out at once; each is awaited so neither is left running unowned.
    auto learners = services::FeesService::instance().getUninvoicedLearners(m_period);
    auto list = services::FeesService::instance().getFeeStructures();
    // Each answer has its own try block, so a failure of the first does not skip the wait for the
    // second.
    try {
        summary = co_await std::move(learners);
    } catch (const std::exception &e) {
        failure = FeesException::shownText(e);
        failureShown = FeesException::refusalShownOf(e);
    }
    try {
        const Json read = co_await std::move(list);
        structures = BillingReplies::records<FeeStructure>(read);
    } catch (const std::exception &e) {
        // When both fail, the first reason is kept and the user sees one message. A null failure
        // text is what marks the load as having succeeded.
        if (failure.isNull()) {
            failure = FeesException::shownText(e);
            failureShown = FeesException::refusalShownOf(e);
        }
    }
    if (!alive)
        co_return;
    if (asked != m_loadsAsked)
        co_return; // a newer period was asked for meanwhile: its reply decides
    if (!sentFor.stillHere()) {
        // Signed out or another school chosen meanwhile: the last school's learners are not
        // listed, nor invoiced, under this one.
        forgetForeignRows();
        // This load is the newest one asked for, so no other would take the loading page down.
        m_loading = false;
        refresh();
        co_return;
    }
    if (failure.isNull()) {
        m_summary = summary;
        m_rowsFor = sentFor;
        const Json &learners = TypeUtil::field(summary, "learners");
        // An entry that is no object keeps its place as an empty one, so later field reads meet
        // only objects. Answers of [{...}, 5] still give two rows, and the second has no learner
        // id and cannot be ticked.
        m_rows = Json::array();
        if (learners.is_array())
            for (const Json &r : learners)
                m_rows.push_back(r.is_object() ? r : Json::object());
        m_structures = structures;
        // Ticks belong to the list they were made on. Kept, they could hold learners the new list
        // no longer has, and those would go to the bulk wizard unseen.
        m_selection.clear();
        // m_period is still the period this answer is for: setPeriod() starts a load whenever it
        // changes it, and a newer load would have ended this one above.
        m_shownPeriod = m_period;
        m_loadFailed = false;
    } else {
        if (!failureShown) // a reason the gateway has shown is not said a second time
            SnackbarUtils::showDetachedSnackbar(QStringLiteral("Error loading data: ") + failure, true);
        m_loadFailed = true;
        // After a failure the rows stay only if they are for the period now chosen. With "month"
        // on show, a failed reload of "month" keeps the list, while a failed load of "term"
        // empties it and clears m_shownPeriod, which brings up the load failed page.
        if (m_shownPeriod != m_period) {
            // What is held belongs to another period: it is not this period's count.
            m_summary = Json::object();
            m_rows = Json::array();
            m_selection.clear();
            m_shownPeriod.clear();
        }
    }
    m_loading = false;
    refresh();
}

// Returns true when the held rows were for another session or school and have been dropped;
// callers then give up what they were about to do. If the rows are still good nothing changes, so
// it can be called before any action.
bool FeesUninvoicedLearnersPage::forgetForeignRows() {
    if (m_rowsFor.stillHere())
        return false;
    m_summary = Json::object();
    m_rows = Json::array();
    m_selection.clear();
    m_structures.clear();
    m_shownPeriod.clear();
    // Together with the cleared m_shownPeriod this leads refresh() to the load failed page and its
    // retry button, since the empty rows alone would read as everybody having been invoiced.
    m_loadFailed = true;
    m_rowsFor = SentFor{};
    refresh();
    return true;
}

// Redraws the whole page from the members and changes none of them, so it can be called at any
// time. Whoever changes a member has to call it afterwards.
void FeesUninvoicedLearnersPage::refresh() {
    using namespace fees_uninvoiced_learners_page_detail;
    {
        const QSignalBlocker block(m_periodBox);
        // findData() gives -1 for a key the box does not have, which would leave the box blank;
        // the max turns that into 0, "This Month".
        m_periodBox->setCurrentIndex(std::max(0, m_periodBox->findData(m_period)));
    }
    m_subtitle->setText(QStringLiteral("Learners who have not received an invoice ") + phrase(m_period));
    // The count is the figure the backend sent and not the number of rows. One learner reads "1
    // Uninvoiced Learner"; 0 and 3 both take the plural.
    const qint64 count = TypeUtil::toInt(TypeUtil::field(m_summary, "count"));
    m_bannerText->setText(QString::number(count) + QStringLiteral(" Uninvoiced Learner") + (count == 1 ? QString() : QStringLiteral("s")));
    m_bannerLine->setText(count > 0 ? QStringLiteral("Select learners below to create invoices")
                                    : QStringLiteral("All learners have been invoiced ") + phrase(m_period));
    const QColor tint = count > 0 ? BillingUi::kOrange : BillingUi::kGreen;
    m_banner->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(count > 0 ? "#FFF3E0" : "#E8F5E9"));
    m_bannerIcon->setPixmap(MaterialIcons::icon(count > 0 ? MaterialIcons::warning : MaterialIcons::checkCircle, tint, 28).pixmap(28, 28));

    // Nothing read for this period: no count, and not "All learners have been invoiced".
    const bool unread = !m_loading && m_loadFailed && m_shownPeriod.isNull();
    // The count is the period's only once it was read for that period: before the first answer,
    // or while another period is asked for, it is no "0 Uninvoiced Learners".
    m_banner->setVisible(m_shownPeriod == m_period);
    // The order of these tests matters. Loading wins over whatever is still held, and a failed
    // read must be tested before the empty list, because it leaves the rows empty too and would
    // otherwise show "All learners have been invoiced!".
    if (m_loading) {
        m_stack->setCurrentIndex(0);
    } else if (unread) {
        m_stack->setCurrentIndex(3);
    } else if (m_rows.empty()) {
        m_stack->setCurrentIndex(1);
    } else {
        m_stack->setCurrentIndex(2);
        // Signals are held while the cells are put in, or itemChanged could take a new, still
        // unticked cell for the user unticking that learner.
        const QSignalBlocker block(m_table);
        m_table->setRowCount(int(m_rows.size()));
        for (int i = 0; i < int(m_rows.size()); ++i) {
            const Json &r = m_rows[size_t(i)];
            auto *tick = new QTableWidgetItem();
            // The flags leave out editing. The box itself appears only once refreshSelection()
            // gives the cell a check state, as Qt draws none for a cell that has no such state.
            tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            const QString name = textOr(r, "full_name", QStringLiteral("Unknown"));
            tick->setData(Qt::AccessibleTextRole, QStringLiteral("Select ") + name);
            // The table takes ownership of each cell and deletes the one it replaces, so filling
            // it again does not leak the old cells.
            m_table->setItem(i, 0, tick);
            // A name too long for its cell is cut with an ellipsis: the whole of it is the tool tip.
            auto *nameCell = new QTableWidgetItem(name);
            nameCell->setToolTip(KitText::plainToolTip(name)); // a name's '<b>' is text, not markup
            m_table->setItem(i, 1, nameCell);
            m_table->setItem(i, 2, new QTableWidgetItem(textOr(r, "grade", QStringLiteral("N/A"))));
            const QString parent = textOr(r, "parent_name", QStringLiteral("No parent"));
            auto *parentCell = new QTableWidgetItem(parent);
            parentCell->setToolTip(KitText::plainToolTip(parent));
            m_table->setItem(i, 3, parentCell);
            auto *action = new QTableWidgetItem(MaterialIcons::icon(MaterialIcons::add, BillingUi::kBlue, 16), QStringLiteral("Invoice"));
            action->setForeground(BillingUi::kBlue);
            action->setData(Qt::AccessibleTextRole, QStringLiteral("Invoice ") + name);
            m_table->setItem(i, 4, action);
        }
    }
    // Runs for every page of the stack and not just the table, because the bulk button in the
    // banner and "Select all" must follow the selection when the list empties as well.
    refreshSelection();
}

// The selection list is the truth and the boxes are drawn from it, so every change to the list
// ends here. The signals are blocked because setCheckState() emits itemChanged, which would call
// setSelected() and come back in.
void FeesUninvoicedLearnersPage::refreshSelection() {
    const QSignalBlocker block(m_table);
    // Both limits are needed: the table keeps its old cells while another page is shown, so it may
    // have 10 rows when m_rows has none. A row without an id is looked up as 0, which is not put
    // in the selection, and therefore stays unticked. Two rows of one learner are ticked together.
    for (int i = 0; i < m_table->rowCount() && i < int(m_rows.size()); ++i)
        if (QTableWidgetItem *tick = m_table->item(i, 0))
            tick->setCheckState(m_selection.contains(TypeUtil::recordId(TypeUtil::field(m_rows[size_t(i)], "learner_id")).value_or(0))
                                    ? Qt::Checked
                                    : Qt::Unchecked);
    // The test for an empty selection keeps the box off when no row can be ticked, where 0 would
    // equal 0. With three rows, one of them without an id, it goes on at two learners.
    m_selectAll->setChecked(!m_selection.isEmpty() && m_selection.size() == fees_uninvoiced_learners_page_detail::tickable(m_rows));
    m_bulk->setText(QStringLiteral("Create Bulk Invoice (") + QString::number(m_selection.size()) + QStringLiteral(")"));
    m_bulk->setAccessibleName(m_bulk->text());
    m_bulk->setVisible(!m_selection.isEmpty());
}

void FeesUninvoicedLearnersPage::setSelected(int row, bool on) {
    if (row < 0 || row >= int(m_rows.size()))
        return;
    // A row whose learner id is none (unreadable, 0, past 64 bits) is not ticked: it would be sent
    // as learner 0 or as the largest id.
    const std::optional<qint64> learner = TypeUtil::recordId(TypeUtil::field(m_rows[size_t(row)], "learner_id"));
    if (!learner) {
        // The user's click has already changed the box on screen, so it is drawn again to take the
        // tick back.
        refreshSelection();
        return;
    }
    const qint64 id = *learner;
    // A learner listed in two rows enters the selection once, so the number on the bulk button
    // counts learners and not rows.
    if (on && !m_selection.contains(id))
        m_selection << id;
    else if (!on)
        m_selection.removeAll(id);
    refreshSelection();
}

// Starts from an empty list, so the ids end up in row order whatever was ticked before. Rows
// without an id are passed over, and a learner in two rows is taken once.
void FeesUninvoicedLearnersPage::setAllSelected(bool on) {
    m_selection.clear();
    if (on)
        for (const Json &r : m_rows) {
            const std::optional<qint64> id = TypeUtil::recordId(TypeUtil::field(r, "learner_id"));
            if (id && !m_selection.contains(*id))
                m_selection << *id;
        }
    refreshSelection();
}

// The text last written by refresh(), which is there even while the banner itself is hidden.
QString FeesUninvoicedLearnersPage::bannerText() const { return m_bannerText->text(); }
QString FeesUninvoicedLearnersPage::bannerLine() const { return m_bannerLine->text(); }

// Gives back the dialog at once while it is still being shown, or null when it was not opened: a
// row outside the list, rows of another session or school, or a learner with no parent to bill.
UninvoicedInvoiceDialog *FeesUninvoicedLearnersPage::openInvoiceDialog(int row) {
    if (row < 0 || row >= int(m_rows.size()))
        return nullptr;
    // A learner of a list read for another session or school would be invoiced under this one's.
    if (forgetForeignRows())
        return nullptr;
    const Json r = m_rows[size_t(row)];
    if (BillingRules::firstParentId(TypeUtil::field(r, "parent_ids")) == 0) {
        SnackbarUtils::showDetachedSnackbar(QStringLiteral("No parent linked to this learner"), true);
        return nullptr;
    }
    auto *dialog = new UninvoicedInvoiceDialog(r, m_structures);
    QPointer<FeesUninvoicedLearnersPage> self(this);
    QPointer<UninvoicedInvoiceDialog> d(dialog);
    connect(dialog, &UninvoicedInvoiceDialog::createPressed, this, [self, d] {
        if (!self || !d)
            return;
        // Checked again at the press, because the dialog may have stood open through a sign-out or
        // a change of school.
        if (self->forgetForeignRows()) {
            KitModal::close(d);
            return;
        }
        // The choices are read out before the coroutine starts, so the request is made from what
        // the form held when the button was pressed.
        const Json items = BillingRules::lineItems(d->chosenStructures());
        const qint64 learner = d->learnerId(), parent = d->parentId();
        const QString due = d->dueDate(), notes = d->notes();
        const bool vat = d->includeVat();
        // The dialog keeps its choices, and stays open, until the invoice is created.
        auto run = [](QPointer<FeesUninvoicedLearnersPage> page, QPointer<UninvoicedInvoiceDialog> dlg, qint64 learnerId, qint64 parentId,
                      QString dueDate, bool includeVat, Json lines, QString text) -> QCoro::Task<> {
            if (dlg)
                dlg->setCreating(true);
            // Stays false if the page has gone, and then no request is made.
            bool created = false;
            if (page)
                created = co_await page->createInvoice(learnerId, parentId, dueDate, includeVat, std::move(lines), text);
            if (!dlg)
                co_return;
            // Done whatever the outcome, so that after a refusal the form can be corrected and
            // sent again with its ticks and notes in place.
            dlg->setCreating(false);
            // Made, or no longer this session's or school's learner to invoice.
            if (created || (page && page->forgetForeignRows()))
                KitModal::close(dlg);
        };
        fireAndForget(run(self, d, learner, parent, due, vat, items, notes), QStringLiteral("Create invoice"));
    });
    // Showing the dialog runs on its own, since it lasts until the dialog is closed and the caller
    // needs the pointer now.
    fireAndForget(showInvoiceDialog(dialog), QStringLiteral("Create Invoice"));
    return dialog;
}

QCoro::Task<> FeesUninvoicedLearnersPage::showInvoiceDialog(QWidget *dialog) {
    QPointer alive(this);
    // Has to be read before the dialog opens and takes the focus. It tells whether the table had
    // the keyboard, so that focus returns there only for someone who came from it.
    const bool keyed = window()->focusWidget() == m_table;
    KitModal::Options o;
    o.escapeCloses = true;
    o.maxWidth = 520;
    co_await KitModal::show(dialog, o);
    if (alive && keyed)
        KitKeyboard::backAfterDialog(m_table, m_stack); // the invoice made, the list is read again as the dialog closes
}

// True comes back only when the reply reports success; a refusal, an error, an unknown outcome or
// an ended session all give false, and the caller keeps the dialog open unless the rows are
// foreign by then. The arguments are taken by value because the coroutine outlives the call that
// started it.
QCoro::Task<bool> FeesUninvoicedLearnersPage::createInvoice(qint64 learnerId, qint64 parentId, QString dueDate, bool includeVat, Json items,
                                                            QString notes) {
    QPointer alive(this);
    if (learnerId <= 0) { // the row's learner id is none: there is no learner to bill
        SnackbarUtils::showDetachedSnackbar(QStringLiteral("Failed to create invoice"), true);
        co_return false;
    }
    // Left (Back) while the invoice was out, what became of it is still said: unsaid, a refused
    // invoice passed for made. Not once the session that sent it has ended.
    const SentFor sentFor = SentFor::now();
    try {
        const Json reply = co_await services::FeesService::instance().createManualInvoice(dueDate, includeVat, std::move(items), learnerId,
                                                                                          notes, parentId);
        if (!sentFor.stillHere())
            co_return false; // told to no other session, nor under another school
        // Compared with the boolean itself, so a reply without the field is not taken for success
        // and goes on to the message below.
        if (TypeUtil::field(reply, "success") == Json(true)) {
            SnackbarUtils::showDetachedSnackbar(QStringLiteral("Invoice created successfully!"), false);
            // Not waited for, so the dialog can close without waiting for the list. The page is
            // needed only for this step; the message above is told even if it has been left.
            if (alive)
                fireAndForget(loadData(), QStringLiteral("Uninvoiced learners"));
            co_return true;
        }
        const Json &message = TypeUtil::field(reply, "message");
        SnackbarUtils::showDetachedSnackbar(message.is_null() ? QStringLiteral("Failed to create invoice") : TypeUtil::textForm(message), true);
    } catch (const std::exception &e) {
        // No reply in time is no failure: the invoice may exist, and pressing again would bill twice.
        // The list read again shows whether the learner is still uninvoiced.
        if (!sentFor.stillHere())
            co_return false;
        const bool unknown = FeesException::outcomeUnknownOf(e);
        if (!FeesException::refusalShownOf(e)) // a reason the gateway has shown is not said a second time
            SnackbarUtils::showDetachedSnackbar(unknown ? GatewayReply::stillRunningText(QStringLiteral("the invoice"))
                                                        : QStringLiteral("Error creating invoice: ") + FeesException::shownText(e),
                                                true);
        // The list is read again here although false is returned, so the dialog stays open over a
        // list that may already lack the learner.
        if (unknown && alive)
            fireAndForget(loadData(), QStringLiteral("Uninvoiced learners"));
    }
    co_return false;
}

// Learners 7 and 9 ticked give {"preSelectedLearners": [7, 9]}, in the order of the selection. The
// ids are copied, so a later change to the ticks does not reach the wizard.
void FeesUninvoicedLearnersPage::openBulkWizard() {
    if (forgetForeignRows())
        return;
    Json ids = Json::array();
    for (qint64 id : m_selection)
        ids.push_back(id);
    Json args = Json::object();
    args["preSelectedLearners"] = std::move(ids);
    fireAndForget(runBulkWizard(std::move(args)), QStringLiteral("Bulk invoice wizard"));
}

// Waits on the navigation to the wizard and then checks that this page still exists, as it may
// have been closed in the meantime.
QCoro::Task<> FeesUninvoicedLearnersPage::runBulkWizard(Json args) {
    QPointer alive(this);
    co_await AppNavigation::toNamed(QStringLiteral("/fees_bulk_invoice_wizard"), RouteArgs(args));
    if (!alive)
        co_return;
    // The learners the wizard invoiced would still be listed, and ticked, as uninvoiced, inviting
    // a second invoice: the list is read again (which also empties the selection).
    co_await loadData();
}
