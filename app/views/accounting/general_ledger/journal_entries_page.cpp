#include "views/accounting/general_ledger/journal_entries_page.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QPointer>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "controllers/accounting/accounting_controller.h"
#include "controllers/accounting/shared_controller.h"
#include "core/async.h"
#include "models/accounting/accounting_values.h"
#include "routes/page_registry.h"
#include "ui/after_frame.h"
#include "ui/navigator.h"
#include "utils/gateway/sent_for.h"
#include "utils/type_util.h"
#include "views/accounting/accounting_ui.h"
#include "views/accounting/general_ledger/journal_entry_editor.h"
#include "widgets/buttons/k_floating_action_button.h"
#include "widgets/builders/custom_app_bar.h"
#include "views/accounting/help/accounting_help_text.h"
#include "views/accounting/help/contextual_help_button.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_modal.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/utils/cell_press.h"
#include "widgets/utils/layout_reset.h"

namespace journal_entries_page_detail {
const PageRegistry::Add page(QStringLiteral("/accounting_journal_entries"),
                             [](const RouteCtx &) { return new JournalEntriesPage(); });

// The status an entry is shown and counted under ("draft" when missing).
QString statusOf(const Json &entry) {
    const Json &s = TypeUtil::field(entry, "status");
    return s.is_null() ? QStringLiteral("draft") : TypeUtil::textForm(s);
}

QColor colorOf(const QString &status) {
    if (status == QLatin1String("draft"))
        return QColor(AccountingUi::kOrange);
    if (status == QLatin1String("posted"))
        return QColor(AccountingUi::kGreen);
    if (status == QLatin1String("reversed"))
        return QColor(AccountingUi::kRed);
    return QColor(AccountingUi::kGrey);
}

QString numberOf(const Json &entry) {
    const Json &n = TypeUtil::field(entry, "entry_number");
    return n.is_null() ? QStringLiteral("JE-??????") : TypeUtil::textForm(n);
}

// An entry's total; one too large to hold is a dash (as 0.00 it read as an empty entry).
QString amountOf(const Json &v, const QString &symbol) {
    const std::optional<Money> m = AccountingValues::heldAmount(v);
    return m ? symbol + AccountingValues::grouped(*m) : QStringLiteral("—");
}

std::optional<qint64> idOf(const Json &entry) { return AccountingValues::accountId(entry); }

// Whether the entry's own totals can be compared: a total too large to hold read as 0, so two of
// them passed for a balanced entry (and a gap past what an amount holds threw).
bool totalsHeld(const Json &entry) {
    const auto debit = AccountingValues::heldAmount(TypeUtil::field(entry, "total_debit"));
    const auto credit = AccountingValues::heldAmount(TypeUtil::field(entry, "total_credit"));
    if (!debit || !credit)
        return false;
    try {
        static_cast<void>(*debit - *credit);
        return true;
    } catch (const MoneyRangeError &) {
        return false;
    }
}

// How far the entry's own totals are apart (totalsHeld first); none when they agree or either is
// not given.
std::optional<Money> outOfBalanceBy(const Json &entry) {
    const Json &debit = TypeUtil::field(entry, "total_debit");
    const Json &credit = TypeUtil::field(entry, "total_credit");
    if (debit.is_null() || credit.is_null())
        return std::nullopt;
    Money gap = AccountingValues::amount(debit) - AccountingValues::amount(credit);
    if (gap.isZero())
        return std::nullopt;
    return gap.isNegative() ? -gap : gap;
}

// The row's actions are cells of their own: "View", and "Post" for drafts.
constexpr int kViewColumn = 5;
constexpr int kPostColumn = 6;

QLabel *chip(const QString &text, const QColor &color) {
    auto *l = AccountingUi::text(text, 12, 700, color);
    l->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,26); border-radius: 8px; padding: 2px 8px;")
                         .arg(color.red())
                         .arg(color.green())
                         .arg(color.blue()));
    return l;
}

QCoro::Task<bool> confirmPost(QString number) {
    auto *title = AccountingUi::text(QStringLiteral("Post Journal Entry"), 18, 600);
    auto *body = AccountingUi::text(QStringLiteral("Are you sure you want to post entry ") + number +
                                        QStringLiteral("?\n\nOnce posted, the entry cannot be edited."),
                                    14);
    body->setWordWrap(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("confirmPostCancel"));
    auto *post = new QPushButton(QStringLiteral("Post Entry"));
    post->setObjectName(QStringLiteral("confirmPostEntry"));
    post->setStyleSheet(QStringLiteral("QPushButton { background: #4CAF50; color: white; padding: 6px 14px; border-radius: 6px; }"));
    post->setAutoDefault(true);
    cancel->setAutoDefault(true);
    QWidget *content = AccountingUi::dialog(title, body, {cancel, post}, 420);
    content->setObjectName(QStringLiteral("confirmPostDialog"));
    QObject::connect(cancel, &QPushButton::clicked, content, [content] { KitModal::close(content, false); });
    QObject::connect(post, &QPushButton::clicked, content, [content] { KitModal::close(content, true); });
    const QVariant answer = co_await KitModal::show(content);
    co_return answer.isValid() && answer.toBool();
}
} // namespace journal_entries_page_detail

JournalEntriesPage::JournalEntriesPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("JournalEntriesPage"));
    m_controller = &sharedAccountingController<AccountingController>();

    m_stack = new QStackedWidget();
    m_stack->addWidget(AccountingUi::busy());
    m_content = new QWidget();
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(16, 8, 16, 16);
    m_stack->addWidget(m_content);

    m_model = new QStandardItemModel(this);
    m_model->setHorizontalHeaderLabels({QStringLiteral("Entry #"), QStringLiteral("Status"), QStringLiteral("Description"),
                                        QStringLiteral("Date"), QStringLiteral("Amount"), QString(), QString()});
    m_table = new QTableView();
    m_table->setTabKeyNavigation(false); // the arrows move over the rows; Tab goes on to the next control
    m_table->setObjectName(QStringLiteral("journalEntriesTable"));
    m_table->setAccessibleName(QStringLiteral("Journal entries"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setResizeContentsPrecision(50);
    m_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_table->setMinimumHeight(320);
    QPointer<JournalEntriesPage> self(this);
    const auto entryAt = [self](int row) { return parseJson(self->m_model->item(row, 0)->data(Qt::UserRole).toByteArray()); };
    // A click on a row (or Enter on it) opens its details, as "View" does; "Post" posts a draft.
    // Only a double click opened them, a click on the row doing nothing.
    CellPress::connect(m_table, [self, entryAt](const QModelIndex &index) {
        using namespace journal_entries_page_detail;
        if (!self || !self->m_controller)
            return;
        if (index.column() < kPostColumn)
            fireAndForget(self->showEntryDetails(entryAt(index.row())), QStringLiteral("journal entry details"));
        else if (!index.data().toString().isEmpty()) // an entry that is not a draft has no Post
            fireAndForget(self->postEntry(entryAt(index.row())), QStringLiteral("journal entry post"));
    });
    m_table->setParent(m_content);
    m_table->hide();

    CustomAppBarOptions o;
    o.children = QList<QWidget *>{m_stack};
    auto *fab = new KFloatingActionButton(QStringLiteral("New Entry"), 0xe145, QColor(AccountingUi::kPrimary), [] {
        fireAndForget(JournalEntryEditor::open(), QStringLiteral("create journal entry"));
    });
    fab->setObjectName(QStringLiteral("journalNewEntry"));
    fab->setAccessibleName(QStringLiteral("New Entry"));
    o.floatingActionButton = fab;
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(new CustomAppBar(QStringLiteral("Journal Entries"), o));

    connect(&m_controller->journalEntries, &Notifier::changed, this, [this] {
        // The entries of all statuses (reloaded after a post or a new entry) serve every filter:
        // a failed load's line goes.
        if (m_controller && !m_controller->journalEntriesStatus()) {
            m_rowsFilter = QStringLiteral("*");
            m_failed = false;
            m_stale = false;
        }
        rebuild();
    });
    // Another school selected while the page is open: what it showed was the last school's.
    AccountingUi::reloadAtSchoolSwitch(
        this, m_controller, m_loading, m_failed,
        [this] {
            m_rowsFilter.clear();
            m_stale = false;
            rebuild();
        },
        [this] { fireAndForget(loadData(), QStringLiteral("journal entries load")); });
    m_keyboard = KeyboardKeeper(this);
    rebuild();
    afterFrame(this, [self] {
        if (self)
            fireAndForget(self->loadData(), QStringLiteral("journal entries load"));
    });
}

QCoro::Task<> JournalEntriesPage::loadData() {
    QPointer alive(this);
    auto *c = Di::tryFind<AccountingController>();
    if (!c)
        co_return;
    const quint64 asked = ++m_loadsAsked;
    const QString filter = m_filter.value_or(QStringLiteral("*"));
    auto entries = c->loadJournalEntries(m_filter);
    auto accounts = c->loadChartOfAccounts();
    const bool loaded = co_await std::move(entries);
    co_await std::move(accounts);
    // A chip pressed meanwhile started a newer load: that one ends the busy state, so an older
    // list never shows under the newer chip.
    if (!alive || asked != m_loadsAsked)
        co_return;
    m_loading = false;
    // A failed load keeps the entries of the filter they were loaded for: under another status
    // they would be read as its entries (drafts alone under "All", "No draft entries" from a list
    // of posted ones). A list of all statuses serves every filter.
    if (loaded)
        m_rowsFilter = filter;
    m_failed = !loaded && m_rowsFilter != filter && m_rowsFilter != QLatin1String("*");
    // Failed under a filter the held entries serve: they stay, said to be an earlier read.
    m_stale = !loaded && !m_failed;
    rebuild();
}

void JournalEntriesPage::setStatusFilter(std::optional<QString> status) {
    m_filter = std::move(status);
    // Busy until the filtered list is in: the list is then built once, not for each reply.
    m_loading = true;
    rebuild();
    fireAndForget(loadData(), QStringLiteral("journal entries load"));
}

void JournalEntriesPage::rebuild() {
    // The control with the keyboard is hidden under the spinner or built again below: the
    // keyboard waits on the page and goes back to that control's new self (else Tab would begin
    // again at the page's top).
    m_keyboard.note();
    fillContent();
    if (!m_loading)
        m_keyboard.restore({{QStringLiteral("journalCreateFirst"), QStringLiteral("journalNewEntry")}});
}

void JournalEntriesPage::fillContent() {
    using namespace journal_entries_page_detail;
    if (m_loading || !m_controller) {
        m_stack->setCurrentIndex(0);
        return;
    }
    m_stack->setCurrentIndex(1);
    m_table->setParent(nullptr);
    LayoutReset::clear(m_contentLayout);
    m_table->setParent(m_content);
    // Header: the help button at the right.
    auto *header = new QWidget();
    auto *hl = new QHBoxLayout(header);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->addStretch();
    hl->addWidget(new ContextualHelpButton(AccountingHelpText::contextual("journals"), QStringLiteral("journals")));
    m_contentLayout->addWidget(header);

    if (m_failed) {
        m_table->hide();
        m_contentLayout->addWidget(buildChips());
        QPointer<JournalEntriesPage> self(this);
        auto *failed = new LoadFailedView(QStringLiteral("Could not load the journal entries for this filter."),
                                          {.form = LoadFailedOptions::Form::Inline, .button = LoadFailedOptions::Button::Plain,
                                           .objectName = QStringLiteral("journalLoadFailed"),
                                           .retryName = QStringLiteral("journalRetry"), .onRetry = [self] {
                                               if (self)
                                                   self->setStatusFilter(self->m_filter);
                                           }});
        m_contentLayout->addWidget(failed);
        m_contentLayout->addStretch();
        return;
    }
    if (m_stale) {
        // Reading the entries again failed: those shown may no longer be the school's.
        QPointer<JournalEntriesPage> self(this);
        m_contentLayout->addWidget(new LoadFailedView(
            QStringLiteral("Could not refresh the journal entries. What is shown was read earlier."),
            {.form = LoadFailedOptions::Form::Inline, .button = LoadFailedOptions::Button::Plain,
             .objectName = QStringLiteral("journalRefreshFailed"), .retryName = QStringLiteral("journalRefreshRetry"),
             .retryAccessibleName = QStringLiteral("Retry loading the journal entries"), .onRetry = [self] {
                 if (self)
                     self->setStatusFilter(self->m_filter);
             }}));
    }
    const Json entries = m_controller->journalEntries.get();
    if (entries.empty() && !m_filter) {
        m_table->hide();
        m_contentLayout->addWidget(buildEmptyState());
        m_contentLayout->addStretch();
        return;
    }
    m_contentLayout->addWidget(buildCounts(entries));
    m_contentLayout->addWidget(buildChips());
    if (entries.empty()) {
        // A status with no entries: the chips stay to go back, and the school is not told it has
        // no entries at all.
        m_table->hide();
        auto *none = AccountingUi::text(QStringLiteral("No ") + *m_filter + QStringLiteral(" entries"), 14, 400, QColor(AccountingUi::kMuted));
        none->setObjectName(QStringLiteral("journalNoneForFilter"));
        m_contentLayout->addWidget(none, 0, Qt::AlignHCenter);
        m_contentLayout->addStretch();
        return;
    }

    m_model->removeRows(0, m_model->rowCount());
    QStringList longest(m_model->columnCount()); // each column's longest text, to size it by
    QFont mono(QStringLiteral("monospace"));
    mono.setBold(true);
    QFont bold = m_table->font();
    bold.setBold(true);
    for (const Json &entry : entries) {
        const QString status = statusOf(entry);
        if (m_filter && TypeUtil::field(entry, "status") != Json(*m_filter))
            continue;
        const QString entryNumber = numberOf(entry);
        auto *number = new QStandardItem(entryNumber);
        number->setData(dumpJson(entry), Qt::UserRole);
        number->setFont(mono);
        auto *st = new QStandardItem(AccountingValues::capitalised(status));
        st->setForeground(colorOf(status));
        const Json &desc = TypeUtil::field(entry, "description");
        auto *description = new QStandardItem(desc.is_null() ? QString() : TypeUtil::textForm(desc));
        if (description->text().isEmpty())
            description->setData(QStringLiteral("No description"), Qt::AccessibleTextRole);
        auto *date = new QStandardItem(AccountingValues::formatDate(TypeUtil::field(entry, "entry_date")));
        auto *amount = new QStandardItem(amountOf(TypeUtil::field(entry, "total_debit"), QStringLiteral("R")));
        amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto *view = new QStandardItem(QStringLiteral("View"));
        view->setToolTip(QStringLiteral("View Details"));
        view->setData(QStringLiteral("View Details ") + entryNumber, Qt::AccessibleTextRole);
        view->setForeground(QColor(AccountingUi::kPrimary));
        auto *post = new QStandardItem();
        if (status == QLatin1String("draft")) {
            post->setText(QStringLiteral("Post"));
            post->setToolTip(QStringLiteral("Post Entry"));
            post->setData(QStringLiteral("Post Entry ") + entryNumber, Qt::AccessibleTextRole);
            post->setForeground(QColor(0xFF4CAF50));
            post->setFont(bold);
        } else {
            post->setData(QStringLiteral("No action"), Qt::AccessibleTextRole); // read out, not a silent cell
        }
        const QList<QStandardItem *> row{number, st, description, date, amount, view, post};
        for (int c = 0; c < row.size(); ++c)
            if (row[c]->text().size() > longest[c].size())
                longest[c] = row[c]->text();
        m_model->appendRow(row);
    }
    // Sized from the first rows, then widened to each column's longest text: measuring every row
    // of a long list held the window up, and a wider amount far down was cut short.
    m_table->resizeColumnsToContents();
    for (int c = 0; c < m_model->columnCount(); ++c) {
        if (c == 2)
            continue; // the description takes the room left
        QFont f = c == 0 ? mono : m_table->font();
        if (c == kPostColumn)
            f.setBold(true);
        const int margin = m_table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_table) + 1;
        const int wanted = QFontMetrics(f).horizontalAdvance(longest[c]) + 2 * margin + 8;
        if (m_table->columnWidth(c) < wanted)
            m_table->setColumnWidth(c, wanted);
    }
    m_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_table->show();
    m_contentLayout->addWidget(m_table, 1);
}

QWidget *JournalEntriesPage::buildCounts(const Json &entries) {
    int draft = 0, posted = 0, reversed = 0;
    for (const Json &e : entries) {
        const QString s = journal_entries_page_detail::statusOf(e);
        draft += s == QLatin1String("draft");
        posted += s == QLatin1String("posted");
        reversed += s == QLatin1String("reversed");
    }
    auto *w = new QWidget();
    w->setObjectName(QStringLiteral("journalCounts"));
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    const struct {
        const char *label;
        int value;
        quint32 color;
        char16_t icon;
        const char *name;
    } cards[] = {
        {"Total Entries", int(entries.size()), AccountingUi::kBlue, 0xe865, "countTotal"},
        {"Draft", draft, AccountingUi::kOrange, 0xe873, "countDraft"},
        {"Posted", posted, AccountingUi::kGreen, 0xe86c, "countPosted"},
        {"Reversed", reversed, AccountingUi::kRed, 0xe166, "countReversed"},
    };
    for (const auto &c : cards) {
        auto *box = new QWidget();
        auto *bl = new QVBoxLayout(box);
        bl->setContentsMargins(0, 0, 0, 0);
        bl->addWidget(AccountingUi::icon(c.icon, 24, QColor(c.color)), 0, Qt::AlignLeft);
        auto *v = AccountingUi::text(QString::number(c.value), 22, 700, QColor(c.color));
        v->setObjectName(QString::fromLatin1(c.name));
        bl->addWidget(v);
        bl->addWidget(AccountingUi::text(QString::fromLatin1(c.label), 12, 400, QColor(AccountingUi::kMuted)));
        l->addWidget(AccountingUi::card(box), 1);
    }
    return w;
}

QWidget *JournalEntriesPage::buildChips() {
    auto *w = new QWidget();
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    const struct {
        const char *label;
        const char *status; // null: all
    } chips[] = {{"All", nullptr}, {"Draft", "draft"}, {"Posted", "posted"}, {"Reversed", "reversed"}};
    QPointer<JournalEntriesPage> self(this);
    for (const auto &c : chips) {
        const std::optional<QString> status = c.status ? std::optional<QString>(QString::fromLatin1(c.status)) : std::nullopt;
        auto *b = AccountingUi::textButton(QString::fromLatin1(c.label), 0, [self, status] {
            if (self)
                self->setStatusFilter(status);
        }, QStringLiteral("chip") + QString::fromLatin1(c.label));
        b->setCheckable(true);
        b->setChecked(m_filter == status);
        // The chart of accounts' chips: the system's square grey buttons stood under the kit's cards.
        AccountingUi::styleChip(b, b->isChecked(), status ? journal_entries_page_detail::colorOf(*status) : QColor(AccountingUi::kPrimary));
        l->addWidget(b);
    }
    l->addStretch();
    return w;
}

QWidget *JournalEntriesPage::buildEmptyState() {
    auto *w = new QWidget();
    w->setObjectName(QStringLiteral("journalEmptyState"));
    auto *l = new QVBoxLayout(w);
    l->addSpacing(40);
    l->addWidget(AccountingUi::icon(0xe865, 64, QColor(AccountingUi::kGrey)), 0, Qt::AlignCenter);
    l->addWidget(AccountingUi::text(QStringLiteral("No journal entries found"), 18, 600), 0, Qt::AlignCenter);
    l->addWidget(AccountingUi::text(QStringLiteral("Create your first journal entry to record transactions"), 14, 400,
                                    QColor(AccountingUi::kMuted)),
                 0, Qt::AlignCenter);
    QPointer<JournalEntriesPage> self(this);
    auto *create = AccountingUi::textButton(QStringLiteral("Create Journal Entry"), 0xe145, [self] {
        // The first entry saved replaces the empty state with the list: the keyboard then goes to
        // "New Entry" rather than nowhere.
        if (self)
            if (auto *pressed = self->findChild<QWidget *>(QStringLiteral("journalCreateFirst")))
                self->m_keyboard.opening(pressed, QStringLiteral("journalNewEntry"));
        fireAndForget(JournalEntryEditor::open(), QStringLiteral("create journal entry"));
    }, QStringLiteral("journalCreateFirst"));
    l->addWidget(create, 0, Qt::AlignCenter);
    return w;
}

QCoro::Task<> JournalEntriesPage::showEntryDetails(Json entry) {
    using namespace journal_entries_page_detail;
    QPointer alive(this);
    const auto id = idOf(entry);
    // Pressed again while its lines are read: one dialog, not two stacked copies.
    std::optional<KeysInFlight<qint64>::Run> opening;
    if (id && !(opening = m_opening.start(*id)))
        co_return;
    const quint64 forgets = m_controller ? m_controller->schoolForgets() : 0;
    Json lines = Json::array();
    bool linesRead = true;
    if (id) {
        // The details (and their Post Entry) are for this page: none over another page the user
        // opened, or went back to, while the lines were read.
        const QPointer<QWidget> page = Navigator::instance().currentPage();
        auto *c = Di::tryFind<AccountingController>();
        std::optional<Json> read;
        if (c)
            read = co_await c->readJournalLines(*id);
        if (!alive || Navigator::instance().currentPage() != page)
            co_return;
        if (!m_controller || m_controller->schoolForgets() != forgets)
            co_return; // another school was selected meanwhile: the entry is the last school's
        linesRead = read.has_value();
        if (read)
            lines = std::move(*read);
    }
    const QString status = statusOf(entry);
    auto *title = new QWidget();
    auto *tl = new QHBoxLayout(title);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(AccountingUi::text(numberOf(entry), 18, 700));
    tl->addWidget(chip(AccountingValues::capitalised(status), colorOf(status)));
    tl->addStretch();

    auto *body = new QWidget();
    auto *bl = new QVBoxLayout(body);
    bl->setContentsMargins(0, 0, 0, 0);
    const auto detail = [&](const QString &label, const QString &value) {
        auto *row = new QHBoxLayout();
        auto *l = AccountingUi::text(label, 13, 500, QColor(AccountingUi::kMuted));
        l->setFixedWidth(100);
        row->addWidget(l);
        auto *v = AccountingUi::text(value, 13);
        v->setWordWrap(true);
        row->addWidget(v, 1);
        bl->addLayout(row);
    };
    const Json &desc = TypeUtil::field(entry, "description");
    const Json &ref = TypeUtil::field(entry, "reference");
    detail(QStringLiteral("Date"), AccountingValues::formatDate(TypeUtil::field(entry, "entry_date")));
    detail(QStringLiteral("Description"), desc.is_null() ? QStringLiteral("-") : TypeUtil::textForm(desc));
    detail(QStringLiteral("Reference"),
           ref.is_null() || TypeUtil::textForm(ref).isEmpty() ? QStringLiteral("-") : TypeUtil::textForm(ref));
    detail(QStringLiteral("Created"), AccountingValues::formatDateTime(TypeUtil::field(entry, "created_at")));
    if (!TypeUtil::field(entry, "posted_at").is_null())
        detail(QStringLiteral("Posted"), AccountingValues::formatDateTime(TypeUtil::field(entry, "posted_at")));
    bl->addWidget(AccountingUi::text(QStringLiteral("Journal Lines"), 15, 600));
    if (!linesRead) {
        // The totals below are the entry's own; without this line they would stand over no lines.
        auto *failed = AccountingUi::text(QStringLiteral("The lines of this entry could not be loaded. Close and open it again to retry."),
                                          13, 500, QColor(AccountingUi::kRed));
        failed->setObjectName(QStringLiteral("journalLinesFailed"));
        failed->setWordWrap(true);
        bl->addWidget(failed);
    }
    auto *table = new QTableWidget(int(lines.size()) + 1, 4);
    table->setTabKeyNavigation(false); // the arrows move over the rows; Tab goes on to the next control
    table->setObjectName(QStringLiteral("journalLinesTable"));
    table->setAccessibleName(QStringLiteral("Journal lines"));
    table->setHorizontalHeaderLabels({QStringLiteral("Code"), QStringLiteral("Account"), QStringLiteral("Debit"),
                                      QStringLiteral("Credit")});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const auto cell = [&](int r, int c, const QString &text, bool right = false, bool bold = false) {
        auto *item = new QTableWidgetItem(text);
        if (right)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (bold) {
            QFont f = item->font();
            f.setBold(true);
            item->setFont(f);
        }
        table->setItem(r, c, item);
    };
    int r = 0;
    for (const Json &line : lines) {
        const Money debit = AccountingValues::amount(TypeUtil::field(line, "debit_amount"));
        const Money credit = AccountingValues::amount(TypeUtil::field(line, "credit_amount"));
        const Json &code = TypeUtil::field(line, "account_code");
        const Json &name = TypeUtil::field(line, "account_name");
        cell(r, 0, code.is_null() ? QString() : TypeUtil::textForm(code));
        cell(r, 1, name.is_null() ? QString() : TypeUtil::textForm(name));
        cell(r, 2, debit > Money() ? QStringLiteral("R ") + AccountingValues::grouped(debit) : QString(), true);
        cell(r, 3, credit > Money() ? QStringLiteral("R ") + AccountingValues::grouped(credit) : QString(), true);
        ++r;
    }
    cell(r, 1, QStringLiteral("Totals"), false, true);
    cell(r, 2, amountOf(TypeUtil::field(entry, "total_debit"), QStringLiteral("R ")), true, true);
    cell(r, 3, amountOf(TypeUtil::field(entry, "total_credit"), QStringLiteral("R ")), true, true);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table->setMinimumHeight(160);
    bl->addWidget(table);

    QList<QWidget *> actions;
    auto *close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("entryDetailsClose"));
    close->setAutoDefault(true);
    actions << close;
    QPushButton *post = nullptr;
    if (TypeUtil::field(entry, "status") == Json("draft")) {
        post = new QPushButton(QStringLiteral("Post Entry"));
        post->setObjectName(QStringLiteral("entryDetailsPost"));
        post->setAutoDefault(true);
        actions << post;
    }
    QWidget *content = AccountingUi::dialog(title, body, actions, 600);
    content->setObjectName(QStringLiteral("journalEntryDetails"));
    // The entry is this school's: its Post Entry must not post its id for the school chosen next.
    AccountingUi::closeAtSchoolSwitch(content, {});
    QObject::connect(close, &QPushButton::clicked, content, [content] { KitModal::close(content, false); });
    if (post)
        QObject::connect(post, &QPushButton::clicked, content, [content] { KitModal::close(content, true); });
    const QVariant answer = co_await KitModal::show(content);
    if (!alive)
        co_return;
    if (answer.isValid() && answer.toBool())
        co_await postEntry(entry);
}

QCoro::Task<> JournalEntriesPage::postEntry(Json entry) {
    QPointer alive(this);
    const QString number = journal_entries_page_detail::numberOf(entry);
    const auto id = journal_entries_page_detail::idOf(entry);
    if (id && m_posting.contains(*id))
        co_return; // pressed again while its post is out: it is sent once
    if (!journal_entries_page_detail::totalsHeld(entry)) {
        AccountingUi::snack(QStringLiteral("Entry ") + number +
                                QStringLiteral(" cannot be posted: its totals are too large to check that its debits and credits are equal."),
                            AccountingUi::kRed, 6000);
        co_return;
    }
    // A draft whose debits and credits differ would put the ledger out of balance once posted.
    if (const auto gap = journal_entries_page_detail::outOfBalanceBy(entry)) {
        AccountingUi::snack(QStringLiteral("Entry ") + number + QStringLiteral(" is out of balance by ") + AccountingValues::rand(*gap) +
                                QStringLiteral(" and cannot be posted: its debits and credits must be equal."),
                            AccountingUi::kRed, 6000);
        co_return;
    }
    const quint64 forgets = m_controller ? m_controller->schoolForgets() : 0;
    const bool yes = co_await journal_entries_page_detail::confirmPost(number);
    if (!alive || !yes)
        co_return;
    auto *c = Di::tryFind<AccountingController>();
    if (c && c->schoolForgets() != forgets) {
        // The entry confirmed is the last school's: its id would be posted for the school
        // selected now.
        AccountingUi::snack(QStringLiteral("The school changed: the entry was not posted"), AccountingUi::kRed, 4000);
        co_return;
    }
    AccountingReplies::WriteAnswer answer;
    // The page left while the post is out: its outcome is still said, to the user and school it was for.
    const SentFor sentFor = SentFor::now();
    if (id && c) {
        const auto posting = m_posting.start(*id);
        if (!posting)
            co_return;
        answer = co_await c->postJournalEntry(*id);
    }
    // Told only to the user and school it was sent for, the page shown or not.
    if (!sentFor.stillHere())
        co_return;
    if (answer.ok)
        AccountingUi::snack(QStringLiteral("Entry ") + number + QStringLiteral(" posted successfully"), AccountingUi::kGreen);
    else if (answer.outcomeUnknown) // "Failed" would invite posting it a second time
        AccountingUi::snack(QStringLiteral("No reply came in time: entry ") + number +
                                QStringLiteral(" may have been posted. Please check the journal entries before posting it again."),
                            AccountingUi::kRed, 8000);
    else
        AccountingUi::snack(answer.failedText(QStringLiteral("Failed to post entry")), AccountingUi::kRed, answer.offline() ? 8000 : 4000);
}
