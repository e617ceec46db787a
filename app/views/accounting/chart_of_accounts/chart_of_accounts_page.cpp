/*
 * Shows the school's accounts as stat cards, category chips and one table per category, and opens
 * the dialogs that view, add or edit an account. The accounts themselves stay in the shared
 * AccountingController; the page holds the filter and the loading and failed flags. loadData asks
 * the controller to read and then settles the flags, and any change to the controller's accounts,
 * the flags or the filter goes through rebuild. That either shows the busy page or lays out the
 * whole content anew, so no widget is updated in place.
 */
#include "views/accounting/chart_of_accounts/chart_of_accounts_page.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "controllers/accounting/accounting_controller.h"
#include "controllers/accounting/shared_controller.h"
#include "core/async.h"
#include "models/accounting/accounting_values.h"
#include "routes/page_registry.h"
#include "ui/after_frame.h"
#include "utils/type_util.h"
#include "views/accounting/accounting_ui.h"
#include "views/accounting/row_action_buttons.h"
#include "widgets/utils/layout_reset.h"
#include "widgets/utils/cell_press.h"
#include "views/accounting/chart_of_accounts/account_form_dialog.h"
#include "views/accounting/help/accounting_help_text.h"
#include "views/accounting/help/contextual_help_button.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/builders/k_flow_layout.h"
#include "widgets/buttons/k_floating_action_button.h"
#include "widgets/kit_modal.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"

namespace chart_of_accounts_page_detail {
// Constructing this object at program start registers the route; the lambda makes a new page
// whenever the registry calls it.
const PageRegistry::Add page(QStringLiteral("/accounting_chart_of_accounts"),
                             [](const RouteCtx &) { return new ChartOfAccountsPage(); });

// Ties a category key, as the accounts carry it, to its caption, colour and icon. The colour is
// written as alpha, red, green, blue, because it is read with QColor::fromRgba.
struct Category {
    const char *key;
    const char *statLabel;
    quint32 color;
    char16_t icon;
};
// The order here is the order of the stat cards and of the sections. An entry added here gives its
// category a card, a section and a chip colour without further code.
const Category kCategories[] = {
    {"asset", "Assets", 0xFF2196F3, 0xe84f},      {"liability", "Liabilities", 0xFFF44336, 0xe870},
    {"equity", "Equity", 0xFF9C27B0, 0xe6c4},     {"income", "Income", 0xFF4CAF50, 0xe8e5},
    {"expense", "Expenses", 0xFFFF9800, 0xe8e3},
};

// The match is exact, upper and lower case included. With no match the caller picks the fallback:
// the primary colour for a chip, grey in the details dialog.
std::optional<QColor> colorOf(const QString &key) {
    for (const Category &c : kCategories)
        if (key == QLatin1String(c.key))
            return QColor::fromRgba(c.color);
    return std::nullopt;
}

// Chips and sections both group by this result, so an account falls under the same key in either
// place. A missing or null category counts as "other".
QString categoryOf(const Json &account) {
    const Json &c = TypeUtil::field(account, "category");
    return c.is_null() ? QStringLiteral("other") : TypeUtil::textForm(c);
}

// A key's text; empty when missing or null.
QString textOf(const Json &account, const char *key) {
    const Json &v = TypeUtil::field(account, key);
    return v.is_null() ? QString() : TypeUtil::textForm(v);
}

// The rate as received (15 when absent).
QString rateOf(const Json &account) {
    const Json &r = TypeUtil::field(account, "default_vat_rate");
    return r.is_null() ? QStringLiteral("15") : TypeUtil::textForm(r);
}

// Decides in three places whether an account can be edited: the Edit button of its row, a press on
// its action cell and the Edit button of the details dialog.
bool isSystem(const Json &account) { return AccountingValues::flagSet(TypeUtil::field(account, "is_system_account")); }


QLabel *codeBox(const QString &code, const QColor &color) {
    auto *l = AccountingUi::text(code, 14, 700, color);
    l->setFont(QFont(QStringLiteral("monospace")));
    l->setAlignment(Qt::AlignCenter);
    l->setMinimumWidth(80);
    l->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px; padding: 4px 8px; color: %2; font-weight: 700;")
                         .arg(KitColors::css(color, 26), color.name()));
    return l;
}

// The object name goes on the figure, not on the card, so a lookup by name reaches the number
// itself.
QWidget *statCard(const QString &label, const QString &value, const QColor &color, char16_t icon, const QString &name) {
    auto *w = new QWidget();
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    // The icon carries the category's colour; the figure itself is in a grey that reads on white
    // (the lighter category colours do not).
    l->addWidget(AccountingUi::icon(icon, 24, color), 0, Qt::AlignLeft);
    auto *v = AccountingUi::text(value, 22, 700, KitColors::mutedText);
    v->setObjectName(name);
    l->addWidget(v);
    l->addWidget(AccountingUi::text(label, 12, 400, QColor(AccountingUi::kMuted)));
    QWidget *card = AccountingUi::card(w);
    // One width for all the cards keeps them in even columns as the flow layout wraps them.
    card->setFixedWidth(140);
    return card;
}
} // namespace chart_of_accounts_page_detail

ChartOfAccountsPage::ChartOfAccountsPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ChartOfAccountsPage"));
    m_controller = &sharedAccountingController<AccountingController>();
    m_stack = new QStackedWidget();
    // rebuild() addresses the stack by position: the busy view must stay at index 0 and the
    // content at index 1.
    m_stack->addWidget(AccountingUi::busy());
    m_content = new QWidget();
    // The keeper watches m_content, which lives as long as the page, and not the widgets inside
    // it, which go at each rebuild.
    m_contentKeyboard = KeyboardKeeper(m_content);
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(16, 8, 16, 80);
    m_contentLayout->setSpacing(16);
    m_stack->addWidget(m_content);

    CustomAppBarOptions o;
    o.children = QList<QWidget *>{m_stack};
    auto *fab = new KFloatingActionButton(QStringLiteral("Add Account"), 0xe145, QColor(AccountingUi::kPrimary), [] {
        fireAndForget(AccountFormDialog::open(std::nullopt), QStringLiteral("add account"));
    });
    fab->setObjectName(QStringLiteral("addAccount"));
    fab->setAccessibleName(QStringLiteral("Add Account"));
    o.floatingActionButton = fab;
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(new CustomAppBar(QStringLiteral("Chart of Accounts"), o));

    // Accounts that change elsewhere, for instance by a save in the form dialog, reach the page
    // through this signal; the dialogs are given no pointer back to it.
    connect(&m_controller->accounts, &Notifier::changed, this, &ChartOfAccountsPage::rebuild);
    QPointer<ChartOfAccountsPage> self(this);
    // Another school selected while the page is open: what it showed was the last school's.
    AccountingUi::reloadAtSchoolSwitch(this, m_controller, m_loading, m_failed, [this] { rebuild(); },
                                       [this] { fireAndForget(loadData(), QStringLiteral("chart of accounts load")); });
    rebuild();
    // The first read waits until after a frame, by which time the page may already be gone, hence
    // the guarded pointer.
    afterFrame(this, [self] {
        if (self)
            fireAndForget(self->loadData(), QStringLiteral("chart of accounts load"));
    });
}

// Reads the accounts and the account types, then clears the loading flag. The types are read here
// so that the form dialog finds them in the controller; whether they load has no bearing on
// m_failed.
QCoro::Task<> ChartOfAccountsPage::loadData() {
    QPointer alive(this);
    auto *c = Di::tryFind<AccountingController>();
    if (!c)
        co_return;
    // Noted before the reads and compared after them. If it was 3 at the start and is 4 at the
    // end, the school changed in between, and this run leaves the flags to the newer read.
    const quint64 forgets = c->schoolForgets();
    // Both calls are made before the first co_await, so the second read need not wait for the
    // first to finish.
    auto accounts = c->loadChartOfAccounts();
    auto types = c->loadAccountTypes();
    const bool loaded = co_await std::move(accounts);
    co_await std::move(types);
    // Looked up afresh, since the controller may have been replaced while the coroutine was
    // suspended. The page may be gone as well, so no member is touched before the test below.
    auto *again = Di::tryFind<AccountingController>();
    if (!alive || !again || forgets != again->schoolForgets())
        co_return; // the school changed meanwhile: the read made for the new one decides
    m_loading = false;
    m_failed = !loaded;
    // Needed besides the accounts signal: a failed read can leave the accounts as they were, and
    // the flags alone then decide what is shown.
    rebuild();
}

// No value means all categories. The filter is applied to what the controller already holds, so
// choosing a chip causes no new read.
void ChartOfAccountsPage::setCategoryFilter(std::optional<QString> category) {
    m_filter = std::move(category);
    rebuild();
}

// Accounts in the order expense, asset, expense give the keys expense, asset: each key once, at
// its first occurrence. Anything but an array gives an empty list.
QStringList ChartOfAccountsPage::groupKeys(const Json &accounts) {
    QStringList keys;
    if (accounts.is_array())
        for (const Json &a : accounts) {
            const QString k = chart_of_accounts_page_detail::categoryOf(a);
            if (!keys.contains(k))
                keys << k;
        }
    return keys;
}

// Returns a sorted copy, so the controller's list keeps its own order, on which the order of the
// chips depends.
Json ChartOfAccountsPage::sectionAccounts(const Json &accounts, const QString &category) {
    std::vector<Json> rows;
    if (accounts.is_array())
        for (const Json &a : accounts)
            if (chart_of_accounts_page_detail::categoryOf(a) == category)
                rows.push_back(a);
    // Codes are compared as text, character by character: 1000 comes before 110, and 110 before
    // 200. An account without a code sorts first, and accounts with equal codes keep the order in
    // which they were received.
    std::stable_sort(rows.begin(), rows.end(), [](const Json &x, const Json &y) {
        return chart_of_accounts_page_detail::textOf(x, "account_code") < chart_of_accounts_page_detail::textOf(y, "account_code");
    });
    Json out = Json::array();
    for (Json &r : rows)
        out.push_back(std::move(r));
    return out;
}

// Finds the table by the object name that fillContent gives it. The result is null when the
// category has no accounts, is filtered out, or the chart is not laid out.
QTableView *ChartOfAccountsPage::sectionTable(const QString &category) const {
    return m_content->findChild<QTableView *>(QStringLiteral("accountsSection_") + category);
}

// The one way to refresh the page. While loading it merely switches to the busy view and leaves
// the old content untouched, so signals that arrive during a read cost no layout work.
void ChartOfAccountsPage::rebuild() {
    if (m_loading || !m_controller) {
        m_stack->setCurrentIndex(0);
        return;
    }
    m_stack->setCurrentIndex(1);
    // The chart is built again at each filter and read: a category chip pressed from the keyboard
    // went with it, and Tab began again at the page's top. Its new self takes the keyboard back.
    m_contentKeyboard.note();
    // Must stand between the two keeper calls: note() has to see the old widgets before they are
    // cleared, and restore() needs the new ones in place.
    fillContent();
    m_contentKeyboard.restore();
}

// Ends in one of three ways: the load-failed view when there is nothing to show and the read
// failed, the empty state when the school has no accounts, or the chart, headed by a warning if
// the latest read failed.
void ChartOfAccountsPage::fillContent() {
    using namespace chart_of_accounts_page_detail;
    // Everything below is appended to a layout that must be empty, or each call would stack
    // another chart under the last.
    LayoutReset::clear(m_contentLayout);
    auto *header = new QWidget();
    auto *hl = new QHBoxLayout(header);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->addStretch();
    hl->addWidget(new ContextualHelpButton(AccountingHelpText::contextual("chart"), QStringLiteral("chart"), 20));
    m_contentLayout->addWidget(header);

    // A copy, so the cards, chips and sections below are all drawn from the same list.
    const Json accounts = m_controller->accounts.get();
    // The failed case has to be tested before the plain empty one, as both have no accounts.
    if (accounts.empty() && m_failed) {
        // Not "No accounts found": its "Add First Account" would add accounts the school has.
        QPointer<ChartOfAccountsPage> self(this);
        m_contentLayout->addWidget(new LoadFailedView(
            QStringLiteral("Could not load the chart of accounts. Check your connection and try again."),
            {.button = LoadFailedOptions::Button::Plain, .objectName = QStringLiteral("accountsLoadFailed"),
             .retryName = QStringLiteral("accountsRetry"), .onRetry = [self] {
                 if (!self)
                     return;
                 // With the flag set, rebuild() shows the busy view and does not clear the
                 // content, so the view whose button is being pressed stays in place until the
                 // read ends.
                 self->m_loading = true;
                 self->rebuild();
                 fireAndForget(self->loadData(), QStringLiteral("chart of accounts load"));
             }}));
        m_contentLayout->addStretch();
        return;
    }
    if (accounts.empty()) {
        auto *empty = new QWidget();
        empty->setObjectName(QStringLiteral("accountsEmptyState"));
        auto *el = new QVBoxLayout(empty);
        el->addWidget(AccountingUi::icon(0xe97a, 64, QColor(AccountingUi::kGrey)), 0, Qt::AlignCenter);
        el->addWidget(AccountingUi::text(QStringLiteral("No accounts found"), 18, 600), 0, Qt::AlignCenter);
        el->addWidget(AccountingUi::text(QStringLiteral("Add accounts to get started with your Chart of Accounts"), 14, 400,
                                         QColor(AccountingUi::kMuted)),
                      0, Qt::AlignCenter);
        el->addWidget(AccountingUi::textButton(QStringLiteral("Add First Account"), 0xe145, [] {
            fireAndForget(AccountFormDialog::open(std::nullopt), QStringLiteral("add account"));
        }, QStringLiteral("addFirstAccount")), 0, Qt::AlignCenter);
        m_contentLayout->addWidget(empty);
        m_contentLayout->addStretch();
        return;
    }

    if (m_failed) {
        // Reading the chart again failed (the page opened once more, or after a save): the accounts
        // shown are those read before and may no longer be the school's.
        QPointer<ChartOfAccountsPage> self(this);
        m_contentLayout->addWidget(new LoadFailedView(
            QStringLiteral("Could not refresh the chart of accounts. What is shown was read earlier."),
            {.form = LoadFailedOptions::Form::Inline, .button = LoadFailedOptions::Button::Plain,
             .objectName = QStringLiteral("accountsRefreshFailed"), .retryName = QStringLiteral("accountsRefreshRetry"),
             .retryAccessibleName = QStringLiteral("Retry loading the chart of accounts"), .onRetry = [self] {
                 if (!self)
                     return;
                 // The busy view covers the older chart during the retry; if that fails too,
                 // loadData sets m_failed and the chart comes back with this warning.
                 self->m_loading = true;
                 self->rebuild();
                 fireAndForget(self->loadData(), QStringLiteral("chart of accounts load"));
             }}));
    }

    // Stats.
    const QStringList keys = groupKeys(accounts);
    auto *stats = new QWidget();
    auto *sl = new KFlowLayout(stats, 12, 12);
    // The cards count the whole list whatever the filter, so choosing a chip does not change them.
    sl->addWidget(statCard(QStringLiteral("Total Accounts"), QString::number(accounts.size()), QColor(AccountingUi::kBlue), 0xe97a,
                           QStringLiteral("statTotalAccounts")));
    for (const Category &c : kCategories)
        sl->addWidget(statCard(QString::fromLatin1(c.statLabel), QString::number(sectionAccounts(accounts, QString::fromLatin1(c.key)).size()),
                               QColor::fromRgba(c.color), c.icon, QStringLiteral("stat_") + QString::fromLatin1(c.key)));
    m_contentLayout->addWidget(stats);

    // Filter chips: All, then the groups in order of first occurrence.
    auto *chips = new QWidget();
    auto *cl = new KFlowLayout(chips, 8, 8);
    QPointer<ChartOfAccountsPage> self(this);
    const auto chip = [&](const QString &label, const std::optional<QString> &key) {
        // Compares two optionals: with no filter set, the All chip with its empty key is the one
        // that equals it, and with "asset" set it is the chip of that key.
        const bool on = m_filter == key;
        // A group's name of one long word is cut with an ellipsis (whole in the tool tip and to a
        // screen reader): a chip as wide as the word held the page wider than the window.
        const QString shown = QFontMetrics(font()).elidedText(label, Qt::ElideRight, 320);
        auto *b = new QPushButton(shown);
        if (shown != label)
            KitText::setPlainToolTip(b, label);
        b->setObjectName(QStringLiteral("chip_") + key.value_or(QStringLiteral("all")));
        b->setAccessibleName(label);
        b->setCheckable(true);
        b->setChecked(on);
        b->setAutoDefault(true);
        const QColor tint = key ? colorOf(*key).value_or(QColor(AccountingUi::kPrimary)) : QColor(AccountingUi::kPrimary);
        AccountingUi::styleChip(b, on, tint);
        // The key is captured by value because the press rebuilds the chart, this chip and the
        // local variables around it included.
        connect(b, &QPushButton::clicked, this, [self, key] {
            if (self)
                self->setCategoryFilter(key);
        });
        cl->addWidget(b);
    };
    chip(QStringLiteral("All"), std::nullopt);
    // The chips come from the accounts themselves, so a category without accounts has none, though
    // its stat card still shows 0.
    for (const QString &k : keys)
        chip(AccountingValues::capitalised(k), k);
    m_contentLayout->addWidget(chips);

    // One section per fixed category.
    for (const Category &c : kCategories) {
        const QString key = QString::fromLatin1(c.key);
        // A chosen category leaves one section at most; the rest are passed over before their
        // accounts are gathered.
        if (m_filter && *m_filter != key)
            continue;
        const Json rows = sectionAccounts(accounts, key);
        if (rows.empty())
            continue;
        const QColor color = QColor::fromRgba(c.color);
        auto *sh = new QHBoxLayout();
        auto *bar = new QLabel();
        bar->setFixedSize(4, 20);
        bar->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(color.name()));
        sh->addWidget(bar);
        // The bar beside it carries the colour: the title itself must read on the page's background.
        sh->addWidget(AccountingUi::text(AccountingValues::capitalised(key), 16, 700, KitColors::mutedText));
        auto *count = AccountingUi::text(QString::number(rows.size()), 12, 700, color);
        count->setObjectName(QStringLiteral("sectionCount_") + key);
        count->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px; padding: 1px 8px;").arg(KitColors::css(color, 26)));
        sh->addWidget(count);
        sh->addStretch();
        m_contentLayout->addLayout(sh);

        auto *table = new QTableView();
        table->setTabKeyNavigation(false); // the arrows move over the rows; Tab goes on to the next control
        // The table is the model's parent, so clearing the layout at the next rebuild disposes of
        // both together.
        auto *model = new QStandardItemModel(table);
        // The last column has no heading: it holds "System" or the Edit button.
        model->setHorizontalHeaderLabels({QStringLiteral("Code"), QStringLiteral("Account"), QStringLiteral("VAT"), QString()});
        for (const Json &a : rows) {
            auto *code = new QStandardItem(textOf(a, "account_code"));
            code->setFont(QFont(QStringLiteral("monospace")));
            code->setForeground(color);
            // An alpha of 26 out of 255 is about a tenth, a pale tint of the category's colour
            // behind the code. The count badge uses the same figure.
            code->setBackground(QColor(color.red(), color.green(), color.blue(), 26));
            code->setTextAlignment(Qt::AlignCenter);
            // The whole account travels with its row as JSON text, so a press on the row can
            // rebuild it without searching the controller's list.
            code->setData(dumpJson(a), Qt::UserRole);
            const QString description = textOf(a, "description");
            // The description, if there is one, becomes a second line in the cell; the row heights
            // are measured from this text further down.
            auto *name = new QStandardItem(description.isEmpty() ? textOf(a, "account_name")
                                                                 : textOf(a, "account_name") + QStringLiteral("\n") + description);
            name->setToolTip(KitText::plainToolTip(description));
            if (AccountingValues::isHeaderAccount(a)) {
                QFont f = name->font();
                f.setBold(true);
                name->setFont(f);
            }
            // An account with VAT and no stored rate reads "VAT 15%"; one without VAT has an empty
            // cell.
            auto *vat = new QStandardItem(AccountingValues::flagSet(TypeUtil::field(a, "vat_applicable"))
                                              ? QStringLiteral("VAT ") + rateOf(a) + QStringLiteral("%")
                                              : QString());
            vat->setForeground(KitColors::mutedText);
            if (vat->text().isEmpty())
                vat->setData(QStringLiteral("No VAT"), Qt::AccessibleTextRole); // read out, not a silent cell
            // A system account says so; another's cell holds its Edit button (below).
            auto *action = new QStandardItem(isSystem(a) ? QStringLiteral("System") : QString());
            if (isSystem(a)) {
                action->setIcon(MaterialIcons::icon(char16_t(0xe897), QColor(AccountingUi::kGrey), 18));
                action->setForeground(KitColors::mutedText);
            }
            action->setToolTip(isSystem(a) ? QStringLiteral("System Account") : QStringLiteral("Edit Account"));
            // Read out with its account: every row's cell would otherwise sound the same.
            action->setData(action->toolTip() + QLatin1Char(' ') + AccountingValues::accountLabel(a), Qt::AccessibleTextRole);
            // The column numbers are relied on below: 0 holds the account data, 1 stretches, and 3
            // takes the Edit button and its press. Moving a column means changing those too.
            model->appendRow({code, name, vat, action});
        }
        table->setObjectName(QStringLiteral("accountsSection_") + key);
        table->setAccessibleName(AccountingValues::capitalised(key) + QStringLiteral(" accounts"));
        table->setModel(model);
        // Each editable account's Edit is a button of its own, reached with Tab from the table.
        auto *edits = new RowActionButtons(table);
        for (int r = 0; r < model->rowCount(); ++r) {
            // Row r of the model is account r of the list, because the rows were appended in that
            // order and the table is not sorted. The button's handler captures this copy, which
            // outlives the list.
            const Json a = rows[size_t(r)];
            if (isSystem(a))
                continue;
            const QString id = textOf(a, "id");
            // Takes its spoken name from the cell's accessible text, so the button and the cell
            // beneath it name the same account.
            QPushButton *edit = edits->add(r, 3, QStringLiteral("Edit"), model->item(r, 3)->data(Qt::AccessibleTextRole).toString(), id,
                                           QStringLiteral("accountEditButton"), [a] {
                                               fireAndForget(AccountFormDialog::open(a), QStringLiteral("edit account"));
                                           });
            // The chart is built again at each filter and read: the keyboard goes back to this
            // account's Edit.
            edit->setProperty(KeyboardKeeper::kKey, id.isEmpty() ? textOf(a, "account_code") : id);
        }
        edits->finish();
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        table->verticalHeader()->hide();
        table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
        table->setWordWrap(false); // a description stands on its own line, never wrapped
        // Comes after the model is set and wrapping is off, since both affect the heights that are
        // added up below.
        table->resizeRowsToContents();
        table->resizeColumnToContents(0);
        // Code columns are at least 80 wide, so short codes line up across the sections: a
        // measured 64 becomes 80, while 120 stays 120.
        table->setColumnWidth(0, qMax(80, table->columnWidth(0)));
        table->resizeColumnToContents(3);
        // The table is made exactly as high as its content, so it needs no scrolling of its own
        // within the page. A heading of 30 and three rows of 40 give 30 + 4 + 120 = 154.
        int height = table->horizontalHeader()->sizeHint().height() + 4;
        for (int r = 0; r < model->rowCount(); ++r)
            height += table->rowHeight(r);
        table->setFixedHeight(height);
        table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The row's account is read back from column 0 whichever cell was pressed. The action cell
        // of an editable account opens the form; any other cell, and the action cell of a system
        // account, opens the details.
        CellPress::connect(table, [model](const QModelIndex &index) {
            const Json a = parseJson(model->item(index.row(), 0)->data(Qt::UserRole).toByteArray());
            if (index.column() == 3 && !isSystem(a))
                fireAndForget(AccountFormDialog::open(a), QStringLiteral("edit account"));
            else
                fireAndForget(ChartOfAccountsPage::showAccountDetails(a), QStringLiteral("account details"));
        });
        m_contentLayout->addWidget(table);
    }
    m_contentLayout->addStretch();
}

// Takes the account by value because the coroutine is suspended while the dialog is open, and the
// chart the account came from may be rebuilt meanwhile. It uses nothing of the page itself.
QCoro::Task<> ChartOfAccountsPage::showAccountDetails(Json account) {
    using namespace chart_of_accounts_page_detail;
    const QString category = categoryOf(account);
    const QColor color = colorOf(category).value_or(QColor(AccountingUi::kGrey));
    auto *title = new QWidget();
    auto *tl = new QHBoxLayout(title);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(codeBox(textOf(account, "account_code"), color));
    tl->addWidget(AccountingUi::text(textOf(account, "account_name"), 18, 600), 1);
    auto *body = new QWidget();
    body->setFixedWidth(400);
    auto *bl = new QVBoxLayout(body);
    bl->setContentsMargins(0, 0, 0, 0);
    const auto orDash = [](const QString &s) { return s.isEmpty() ? QStringLiteral("-") : s; };
    const bool vat = AccountingValues::flagSet(TypeUtil::field(account, "vat_applicable"));
    // Values are prepared as text here so the loop below treats the rows alike. Category tests for
    // null itself because categoryOf would answer "other", and the dialog shows a dash instead.
    const QList<std::pair<QString, QString>> rows = {
        {QStringLiteral("Account Type"), orDash(textOf(account, "account_type_name"))},
        {QStringLiteral("Category"), TypeUtil::field(account, "category").is_null() ? QStringLiteral("-")
                                                                                    : AccountingValues::capitalised(category)},
        {QStringLiteral("Normal Balance"), orDash(AccountingValues::capitalised(textOf(account, "normal_balance")))},
        {QStringLiteral("Description"), orDash(textOf(account, "description"))},
        {QStringLiteral("Is Header"), AccountingValues::isHeaderAccount(account) ? QStringLiteral("Yes") : QStringLiteral("No")},
        {QStringLiteral("Is Active"), AccountingValues::flagCleared(TypeUtil::field(account, "is_active")) ? QStringLiteral("No") : QStringLiteral("Yes")},
        {QStringLiteral("VAT Applicable"), vat ? QStringLiteral("Yes (") + rateOf(account) + QStringLiteral("%)") : QStringLiteral("No")},
        {QStringLiteral("System Account"), isSystem(account) ? QStringLiteral("Yes") : QStringLiteral("No")},
    };
    for (const auto &[label, value] : rows) {
        auto *row = new QHBoxLayout();
        auto *l = AccountingUi::text(label, 13, 400, QColor(AccountingUi::kMuted));
        l->setFixedWidth(120);
        row->addWidget(l);
        auto *v = AccountingUi::text(value, 13, 500);
        // The name is the label without its spaces, so "Account Type" gives detail_AccountType.
        // remove() alters the string it is called on, hence the copy of the label.
        v->setObjectName(QStringLiteral("detail_") + QString(label).remove(QLatin1Char(' ')));
        v->setWordWrap(true);
        row->addWidget(v, 1);
        bl->addLayout(row);
    }
    auto *close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("accountDetailsClose"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setAutoDefault(true);
    QList<QWidget *> actions{close};
    QPushButton *edit = nullptr;
    // A system account gets Close alone, and edit stays null, which is why its connection below is
    // tested.
    if (!isSystem(account)) {
        edit = new QPushButton(QStringLiteral("Edit"));
        edit->setObjectName(QStringLiteral("accountDetailsEdit"));
        edit->setAccessibleName(QStringLiteral("Edit"));
        edit->setAutoDefault(true);
        actions << edit;
    }
    QWidget *content = AccountingUi::dialog(title, body, actions, 440);
    content->setObjectName(QStringLiteral("accountDetailsDialog"));
    // The account is this school's: its Edit must not open it for the school chosen next.
    AccountingUi::closeAtSchoolSwitch(content, {});
    // The two buttons differ only in the answer they close with: false for Close and true for
    // Edit, which the awaiting code below reads.
    QObject::connect(close, &QPushButton::clicked, content, [content] { KitModal::close(content, false); });
    if (edit)
        QObject::connect(edit, &QPushButton::clicked, content, [content] { KitModal::close(content, true); });
    const QVariant answer = co_await KitModal::show(content);
    // The form opens after the details dialog has closed, so the two are not stacked. A dialog
    // that ends without an answer gives an invalid value and counts as Close.
    if (answer.isValid() && answer.toBool())
        co_await AccountFormDialog::open(account);
}
