#include "views/fee_billing/fees_family_accounts_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "controllers/channels/channel_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "routes/page_registry.h"
#include "services/fees/fees/fees_service.h"
#include "services/fees/fees_exception.h"
#include "utils/http_service.h"
#include "utils/fee_billing/billing_notice.h"
#include "utils/fee_billing/billing_rules.h"
#include "utils/type_util.h"
#include "views/accounting/accounting_ui.h"
#include "views/fee_billing/billing_ui.h"
#include "widgets/buttons/k_button.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/kit_keyboard.h"
#include "widgets/kit_modal.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/checked_label_room.h"
#include "widgets/utils/keyboard_keeper.h"
#include "widgets/utils/unsaved_input.h"
#include "utils/formatters.h"

namespace fees_family_accounts_page_detail {
const PageRegistry::Add page(QStringLiteral("/fees_family_accounts"), [](const RouteCtx &) { return new FeesFamilyAccountsPage(); });

QString na(const QString &s) { return s.isNull() ? QStringLiteral("N/A") : s; }
QString money(const FamilyAccount &a) { return BillingRules::plainRand(a.balance.value_or(Money())); }
bool sageLinked(const FamilyAccount &a) { return !a.sageAccountNumber.isEmpty(); }

QWidget *countCard(const QString &label, char16_t icon, const QColor &colour, QLabel *&number, const QString &objectName) {
    auto *w = new QWidget();
    auto *c = new QVBoxLayout(w);
    c->addWidget(MaterialIcons::label(icon, 26, colour), 0, Qt::AlignCenter);
    number = BillingUi::text(QStringLiteral("0"), 24, BillingUi::kDark, 700);
    number->setObjectName(objectName);
    number->setAlignment(Qt::AlignCenter);
    c->addWidget(number);
    auto *l = BillingUi::text(label, 12, BillingUi::kGrey);
    l->setAlignment(Qt::AlignCenter);
    c->addWidget(l);
    return BillingUi::card(w);
}

QWidget *factRow(const QString &label, const QString &value, const QColor &colour = BillingUi::kDark, int weight = 400) {
    auto *w = new QWidget();
    auto *r = new QHBoxLayout(w);
    r->setContentsMargins(0, 2, 0, 2);
    auto *l = BillingUi::text(label, 13, BillingUi::kGrey);
    l->setFixedWidth(180);
    r->addWidget(l);
    r->addWidget(BillingUi::text(value, 13, colour, weight), 1);
    return w;
}
} // namespace fees_family_accounts_page_detail

FeesFamilyAccountsPage::FeesFamilyAccountsPage(QWidget *parent) : QWidget(parent) {
    using namespace fees_family_accounts_page_detail;
    setObjectName(QStringLiteral("feesFamilyAccountsPage"));
    auto *content = new QWidget();
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(16, 8, 16, 16);
    auto *actions = new QHBoxLayout();
    actions->addStretch(1);
    auto *refreshButton = BillingUi::flatButton(QString(), BillingUi::kBlue, QStringLiteral("familyRefresh"), MaterialIcons::refresh);
    refreshButton->setToolTip(QStringLiteral("Refresh"));
    refreshButton->setAccessibleName(QStringLiteral("Refresh"));
    connect(refreshButton, &QPushButton::clicked, this, [this] { loadFamilyAccounts(); });
    auto *addButton = BillingUi::flatButton(QString(), BillingUi::kBlue, QStringLiteral("familyAdd"), MaterialIcons::add);
    addButton->setToolTip(QStringLiteral("Add Family Account"));
    addButton->setAccessibleName(QStringLiteral("Add Family Account"));
    connect(addButton, &QPushButton::clicked, this, [this] { openCreateForm(); });
    actions->addWidget(refreshButton);
    actions->addWidget(addButton);
    col->addLayout(actions);

    auto *panel = new QWidget();
    auto *pc = new QVBoxLayout(panel);
    m_searchField = new QLineEdit();
    m_searchField->setObjectName(QStringLiteral("familySearch"));
    m_searchField->setPlaceholderText(QStringLiteral("Search by name, code, or parent..."));
    m_searchField->setAccessibleName(QStringLiteral("Search family accounts"));
    m_searchField->setClearButtonEnabled(true);
    m_searchField->addAction(MaterialIcons::icon(MaterialIcons::search, BillingUi::kGrey, 18), QLineEdit::LeadingPosition);
    // Every family's card is built again on a search, so the search waits for a pause in typing.
    m_searchTimer = Clock::createTimer(this, kSearchDelayMs, true);
    connect(m_searchTimer, &ClockTimer::timeout, this, [this] { setSearch(m_searchField->text()); });
    connect(m_searchField, &QLineEdit::textChanged, this, [this] { m_searchTimer->start(); });
    pc->addWidget(m_searchField);
    auto *chips = new QHBoxLayout();
    chips->addWidget(BillingUi::text(QStringLiteral("Filter by balance:"), 13, QColor(0x42, 0x42, 0x42)));
    const std::pair<const char *, const char *> filters[] = {{"All", "all"}, {"Has Balance", "has_balance"}, {"No Balance", "no_balance"}};
    for (const auto &[label, value] : filters) {
        auto *b = new QPushButton(QString::fromLatin1(label));
        b->setCheckable(true);
        b->setObjectName(QStringLiteral("familyFilter_") + QString::fromLatin1(value));
        b->setAccessibleName(QStringLiteral("Filter: ") + QString::fromLatin1(label));
        b->setProperty("filterValue", QString::fromLatin1(value));
        b->setStyleSheet(QStringLiteral("QPushButton { background: #EEEEEE; color: #424242; border-radius: 14px; padding: 4px 14px; }"
                                        "QPushButton:checked { background: #BBDEFB; color: #0D47A1; font-weight: 600; }"
                                        "QPushButton:focus { border: 2px solid #0D47A1; }"));
        CheckedLabelRoom::keep(b); // its label turns bold when checked
        const QString v = QString::fromLatin1(value);
        connect(b, &QPushButton::clicked, this, [this, v] { setFilter(v); });
        chips->addWidget(b);
        m_filterChips << b;
    }
    chips->addStretch(1);
    pc->addLayout(chips);
    col->addWidget(BillingUi::tinted(panel, BillingUi::kGrey));

    auto *counts = new QHBoxLayout();
    counts->addWidget(countCard(QStringLiteral("Total Families"), MaterialIcons::byName(QStringLiteral("family_restroom")), BillingUi::kBlue,
                                m_total, QStringLiteral("familyCountTotal")),
                      1);
    counts->addWidget(countCard(QStringLiteral("With Balance"), MaterialIcons::byName(QStringLiteral("account_balance_wallet")), BillingUi::kRed,
                                m_withBalance, QStringLiteral("familyCountBalance")),
                      1);
    counts->addWidget(countCard(QStringLiteral("Sage Linked"), MaterialIcons::byName(QStringLiteral("link")), BillingUi::kGreen, m_sage,
                                QStringLiteral("familyCountSage")),
                      1);
    col->addLayout(counts);

    m_stack = new QStackedWidget();
    auto *loading = new QWidget();
    auto *lc = new QVBoxLayout(loading);
    lc->addWidget(new LoadingIndicator(32), 0, Qt::AlignCenter);
    auto *list = new QWidget();
    m_cards = new QVBoxLayout(list);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_batched = new BatchedCards(m_cards);
    auto *empty = new QWidget();
    auto *ec = new QVBoxLayout(empty);
    ec->addWidget(MaterialIcons::label(MaterialIcons::byName(QStringLiteral("family_restroom")), 64, QColor(0x9E, 0x9E, 0x9E)), 0, Qt::AlignCenter);
    m_emptyText = BillingUi::text(QString(), 15, BillingUi::kGrey);
    m_emptyText->setObjectName(QStringLiteral("familyEmpty"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    ec->addWidget(m_emptyText);
    QPointer<FeesFamilyAccountsPage> self(this);
    KButtonOptions ao;
    ao.onTap = [self] {
        if (self)
            self->openCreateForm();
    };
    m_addFirst = new KButton(QStringLiteral("Add First Family"), ao);
    m_addFirst->setObjectName(QStringLiteral("familyAddFirst"));
    m_addFirst->setAccessibleName(QStringLiteral("Add First Family"));
    ec->addWidget(m_addFirst, 0, Qt::AlignCenter);
    m_stack->addWidget(loading);
    m_stack->addWidget(list);
    m_stack->addWidget(empty);
    m_stack->addWidget(new LoadFailedView(QStringLiteral("Could not load the family accounts. Check your connection and try again."),
                                          {.objectName = QStringLiteral("familyLoadFailed"),
                                           .retryName = QStringLiteral("familyRetry"),
                                           .onRetry = [self] {
                                               if (self)
                                                   self->loadFamilyAccounts();
                                           },
                                           .icon = true}));
    col->addWidget(m_stack);
    col->addStretch(1);

    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    CustomAppBarOptions o;
    o.children = QList<QWidget *>{content};
    auto *frame = new CustomAppBar(QStringLiteral("Family Accounts"), o, this);
    l->addWidget(frame);
    // The first load starts after the first frame: the spinner shows meanwhile, where "No family
    // accounts found" and "Add First Family" showed before anything was read.
    m_loading = true;
    refresh();
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->loadFamilyAccounts();
    });
    // Another school entered with the page open: its families are read (the last school's go).
    ChannelController::onSchoolEntered(this, [self] {
        if (!self)
            return;
        self->forgetForeignList();
        self->loadFamilyAccounts();
    });
}

void FeesFamilyAccountsPage::loadFamilyAccounts() {
    m_loading = true;
    // The families shown stay until the reply's take their place: built again here, their cards
    // were built twice for one load. With none shown, the spinner waits in their place.
    if (m_accounts.isEmpty())
        refresh();
    // Loads overlap (the refresh button, the reload after a save): an older one answered late
    // neither replaces the newer list nor ends its loading state.
    const quint64 asked = ++m_loads;
    const SentFor sentFor = SentFor::now();
    QPointer<FeesFamilyAccountsPage> self(this);
    // Signed out or another school chosen meanwhile: the answer is not listed, nor told, here.
    auto foreign = [self, sentFor] {
        if (sentFor.stillHere())
            return false;
        self->m_loading = false;
        if (!self->forgetForeignList()) {
            self->m_loadFailed = self->m_loadFailed || !self->m_listRead;
            self->refresh();
        }
        return true;
    };
    auto onError = [self, asked, foreign](const fees::FeesService::Failure &failure) {
        if (!self || self->m_loads != asked || foreign())
            return;
        // A refusal whose reason the gateway has shown is said once, in those words.
        if (!failure.refusalShown)
            BillingNotice::show(QStringLiteral("Error loading family accounts: ") + FeesException::withoutLead(failure.text), true);
        self->m_loadFailed = true;
        self->m_loading = false;
        self->refresh();
    };
    fees::FeesService svc;
    svc.setContext(this);
    svc.getFamilyAccounts(onError, [self, onError, asked, foreign, sentFor](const Json &families) {
        if (!self || self->m_loads != asked || foreign())
            return;
        QList<FamilyAccount> read;
        QList<Json> rows;
        for (const Json &row : families) {
            FamilyAccount a = FamilyAccount::fromFamilyRow(row);
            // A balance that is there but is no number fails the whole load.
            if (!TypeUtil::field(row, "current_balance").is_null() && !a.balance) {
                onError({QStringLiteral("Error: the balance of a family account is not a number")});
                return;
            }
            read << a;
            rows << row;
        }
        self->m_accounts = read;
        self->m_rows = rows;
        self->m_listFor = sentFor;
        self->m_listRead = true;
        self->m_loadFailed = false;
        self->m_loading = false;
        self->filterAccounts();
    });
}

bool FeesFamilyAccountsPage::forgetForeignList() {
    if (!m_listRead || m_listFor.stillHere())
        return false;
    m_accounts.clear();
    m_rows.clear();
    m_shown.clear();
    m_listRead = false;
    m_loadFailed = true; // "could not load", with Retry for the school selected now
    m_listFor = SentFor{};
    refresh();
    return true;
}

void FeesFamilyAccountsPage::dropForeignForm() {
    m_loading = false;
    clearForm();
    if (m_form)
        KitModal::close(m_form);
    m_form = nullptr;
    forgetForeignList();
}

void FeesFamilyAccountsPage::filterAccounts() {
    m_shown = FamilyAccounts::shown(m_accounts, m_search, m_filter);
    refresh();
}

void FeesFamilyAccountsPage::setSearch(const QString &text) {
    m_search = text;
    if (m_searchField->text() != text)
        m_searchField->setText(text);
    m_searchTimer->stop();
    filterAccounts();
}

void FeesFamilyAccountsPage::setFilter(const QString &filter) {
    m_filter = filter;
    filterAccounts();
}

QList<int> FeesFamilyAccountsPage::counts() const { return {m_total->text().toInt(), m_withBalance->text().toInt(), m_sage->text().toInt()}; }

QString FeesFamilyAccountsPage::emptyText() const { return m_stack->currentIndex() == 2 ? m_emptyText->text() : QString(); }

void FeesFamilyAccountsPage::refresh() {
    using namespace fees_family_accounts_page_detail;
    for (QPushButton *b : m_filterChips)
        b->setChecked(b->property("filterValue").toString() == m_filter);
    int balance = 0, sage = 0;
    for (int i : m_shown) {
        balance += FamilyAccounts::hasBalance(m_accounts[i]);
        sage += sageLinked(m_accounts[i]);
    }
    // Nothing read yet and the read failed: no counts of 0 and no "Add First Family".
    const bool unread = m_loadFailed && !m_listRead;
    m_total->setText(unread ? QStringLiteral("-") : QString::number(m_shown.size()));
    m_withBalance->setText(unread ? QStringLiteral("-") : QString::number(balance));
    m_sage->setText(unread ? QStringLiteral("-") : QString::number(sage));
    // The cards are built anew (a save, a reload, a filter): the keyboard on a family's View or
    // Edit goes to that family's new button. It was left on the list itself, and Tab began again
    // at the first family.
    QWidget *list = m_cards->parentWidget();
    QWidget *had = window()->focusWidget();
    const bool keyed = had && had != list && list->isAncestorOf(had) && had->property(KeyboardKeeper::kKey).isValid();
    const QString keyName = keyed ? had->objectName() : QString();
    const QVariant keyFamily = keyed ? had->property(KeyboardKeeper::kKey) : QVariant();
    // The old cards go first, whatever takes their place: back from the spinner, thousands of them
    // were shown and laid out once more only to be emptied, and behind the spinner or the failed
    // read (another school chosen) the last school's families stayed in the window.
    m_batched->clear();
    if (m_loading && m_accounts.isEmpty()) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (unread) {
        m_stack->setCurrentIndex(3);
        return;
    }
    if (m_shown.isEmpty()) {
        m_emptyText->setText(m_search.isEmpty() ? QStringLiteral("No family accounts found") : QStringLiteral("No families match your search"));
        m_addFirst->setVisible(m_search.isEmpty());
        m_stack->setCurrentIndex(2);
    } else {
        m_stack->setCurrentIndex(1); // shown before its cards are listed: their place is worked out as they are
    }
    // A large school has thousands of families: the cards come a batch at a time. The family
    // with the keyboard far down had every card above it built at once, holding the window for
    // seconds: only its batch and those in sight are.
    int keyRow = -1;
    for (int at = 0; keyed && keyRow < 0 && at < m_shown.size(); ++at)
        if (familyKey(m_accounts[m_shown[at]]) == keyFamily)
            keyRow = at;
    m_batched->show(int(m_shown.size()), [this](int row) { return buildCard(m_shown[row]); }, keyRow + 1, keyRow);
    if (keyed) {
        for (QWidget *b : list->findChildren<QWidget *>(keyName))
            if (b->property(KeyboardKeeper::kKey) == keyFamily) {
                b->setFocus(Qt::OtherFocusReason);
                // Shown from the event loop: given again once shown, unless it went elsewhere.
                QPointer<QWidget> held(b);
                QPointer<QWidget> parked(list);
                QMetaObject::invokeMethod(
                    b,
                    [held, parked] {
                        if (!held || !parked)
                            return;
                        const QWidget *now = held->window()->focusWidget();
                        if (now == parked || (now == held && !held->hasFocus()))
                            held->setFocus(Qt::OtherFocusReason);
                    },
                    Qt::QueuedConnection);
                break;
            }
    }
}

int FeesFamilyAccountsPage::builtCards() const { return m_batched->built(); }

QVariant FeesFamilyAccountsPage::familyKey(const FamilyAccount &a) {
    // The id, or the code of an account listed without one.
    return a.familyId ? QVariant(QString::number(*a.familyId)) : QVariant(QStringLiteral("code:") + a.familyCode);
}

QWidget *FeesFamilyAccountsPage::buildCard(int index) {
    using namespace fees_family_accounts_page_detail;
    const FamilyAccount &a = m_accounts[index];
    auto *w = new QWidget();
    auto *col = new QVBoxLayout(w);
    auto *top = new QHBoxLayout();
    auto *left = new QVBoxLayout();
    auto *nameRow = new QHBoxLayout();
    auto *name = BillingUi::text(a.displayName(), 16, BillingUi::kDark, 700);
    name->setObjectName(QStringLiteral("familyName"));
    nameRow->addWidget(name);
    if (sageLinked(a)) {
        auto *badge = BillingUi::text(QStringLiteral("Sage"), 11, BillingUi::kGreen, 700);
        badge->setObjectName(QStringLiteral("familySageBadge"));
        nameRow->addWidget(badge);
    }
    nameRow->addStretch(1);
    left->addLayout(nameRow);
    left->addWidget(BillingUi::text(a.familyCode.isEmpty() ? QStringLiteral("No Code") : a.familyCode, 13, BillingUi::kGrey));
    top->addLayout(left, 1);
    auto *right = new QVBoxLayout();
    right->addWidget(BillingUi::text(QStringLiteral("Outstanding"), 11, BillingUi::kGrey), 0, Qt::AlignRight);
    auto *bal = BillingUi::text(money(a), 18, FamilyAccounts::hasBalance(a) ? BillingUi::kRed : BillingUi::kGreen, 700);
    bal->setObjectName(QStringLiteral("familyBalance"));
    right->addWidget(bal, 0, Qt::AlignRight);
    top->addLayout(right);
    col->addLayout(top);
    col->addWidget(BillingUi::divider());
    auto *facts = new QHBoxLayout();
    auto *contact = BillingUi::text(QStringLiteral("\U0001F464 ") + (a.contactPerson.isEmpty() ? QStringLiteral("No Primary") : a.contactPerson), 13);
    // One line: a wrapping label is laid out again at every pass over the list, and the emoji's
    // glyph is decoded each time (slow enough to stall a list of many families).
    contact->setWordWrap(false);
    facts->addWidget(contact, 1);
    const qint64 members = a.memberCount.value_or(0);
    auto *learners = BillingUi::text(QString::number(members) + QStringLiteral(" Learner") + (members == 1 ? QString() : QStringLiteral("s")), 13);
    learners->setObjectName(QStringLiteral("familyMembers"));
    facts->addWidget(learners, 1);
    col->addLayout(facts);
    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto *view = BillingUi::flatButton(QStringLiteral("View"), BillingUi::kBlue, QStringLiteral("familyView"),
                                       MaterialIcons::byName(QStringLiteral("visibility")));
    view->setAccessibleName(QStringLiteral("View ") + a.displayName());
    auto *edit = BillingUi::flatButton(QStringLiteral("Edit"), BillingUi::kBlue, QStringLiteral("familyEdit"), MaterialIcons::edit);
    edit->setAccessibleName(QStringLiteral("Edit ") + a.displayName());
    view->setProperty(KeyboardKeeper::kKey, familyKey(a));
    edit->setProperty(KeyboardKeeper::kKey, familyKey(a));
    const FamilyAccount copy = a;
    connect(view, &QPushButton::clicked, this, [this, copy] { showFamilyDetails(copy); });
    connect(edit, &QPushButton::clicked, this, [this, index] { editFamilyAccount(index); });
    buttons->addWidget(view);
    buttons->addWidget(edit);
    col->addLayout(buttons);
    auto *card = BillingUi::card(w);
    card->setObjectName(QStringLiteral("familyCard"));
    return card;
}

void FeesFamilyAccountsPage::showFamilyDetails(const FamilyAccount &a) {
    using namespace fees_family_accounts_page_detail;
    if (forgetForeignList() || !m_listRead)
        return; // no family of this school's list
    int index = -1;
    for (int i = 0; i < m_accounts.size(); ++i)
        if (m_accounts[i].familyId == a.familyId && m_accounts[i].familyCode == a.familyCode)
            index = i;
    auto *d = new QWidget();
    d->setObjectName(QStringLiteral("familyDetails"));
    d->setAttribute(Qt::WA_StyledBackground);
    d->setStyleSheet(QStringLiteral("#familyDetails { background: white; border-radius: 12px; }"));
    d->setMinimumWidth(560);
    auto *outer = new QVBoxLayout(d);
    outer->setContentsMargins(24, 20, 24, 16);
    auto *head = new QHBoxLayout();
    head->addWidget(BillingUi::text(a.displayName(), 18, BillingUi::kDark, 700), 1);
    auto *close = BillingUi::flatButton(QString(), BillingUi::kGrey, QStringLiteral("familyDetailsClose"), MaterialIcons::close);
    close->setAccessibleName(QStringLiteral("Close"));
    head->addWidget(close);
    outer->addLayout(head);
    // The facts scroll between the name and the buttons: in a window too small for them all (a
    // long address), they were squeezed, the address cut to its first line.
    auto *rows = new QWidget();
    auto *col = new QVBoxLayout(rows);
    col->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(AccountingUi::formScroll(rows), 1);
    auto section = [&](const QString &title) {
        col->addWidget(BillingUi::text(title, 15, BillingUi::kBlue, 700));
        col->addWidget(BillingUi::divider());
    };
    const Json row = index >= 0 ? m_rows[index] : Json();
    section(QStringLiteral("Family Information"));
    col->addWidget(factRow(QStringLiteral("Family Code:"), na(a.familyCode)));
    col->addWidget(factRow(QStringLiteral("Family Name:"), na(a.familyName)));
    col->addWidget(factRow(QStringLiteral("Primary Parent:"), na(a.contactPerson)));
    col->addWidget(factRow(QStringLiteral("Primary Email:"), na(a.email)));
    const Json &billing = TypeUtil::field(row, "billing_email");
    col->addWidget(factRow(QStringLiteral("Billing Email:"), billing.is_null() ? QStringLiteral("N/A") : TypeUtil::textForm(billing)));
    col->addWidget(factRow(QStringLiteral("Billing Phone:"), na(a.billingPhone)));
    col->addWidget(factRow(QStringLiteral("Billing Address:"), a.billingAddress.isEmpty() ? QStringLiteral("N/A") : a.billingAddress));
    section(QStringLiteral("Financial Information"));
    col->addWidget(factRow(QStringLiteral("Outstanding Balance:"), money(a), FamilyAccounts::hasBalance(a) ? BillingUi::kRed : BillingUi::kGreen, 700));
    col->addWidget(factRow(QStringLiteral("Sage Account:"), a.sageAccountNumber.isNull() ? QStringLiteral("Not Linked") : a.sageAccountNumber));
    col->addWidget(factRow(QStringLiteral("Sage Status:"), sageLinked(a) ? QStringLiteral("Linked") : QStringLiteral("Not Linked"),
                           sageLinked(a) ? BillingUi::kGreen : BillingUi::kOrange));
    section(QStringLiteral("Linked Learners (") + QString::number(a.memberCount.value_or(0)) + QStringLiteral(")"));
    col->addWidget(BillingUi::note(QStringLiteral("Learner list to be loaded from API"), 12));
    section(QStringLiteral("Recent Invoices"));
    col->addWidget(BillingUi::note(QStringLiteral("Invoice list to be loaded from API"), 12));
    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto *link = BillingUi::flatButton(QStringLiteral("Link Learner"), BillingUi::kBlue, QStringLiteral("familyLinkLearner"));
    auto *edit = BillingUi::flatButton(QStringLiteral("Edit Account"), BillingUi::kGreen, QStringLiteral("familyEditAccount"));
    buttons->addWidget(link);
    buttons->addWidget(edit);
    outer->addLayout(buttons);
    QPointer<QWidget> dialog(d);
    QPointer<FeesFamilyAccountsPage> self(this);
    connect(close, &QPushButton::clicked, d, [dialog] { KitModal::close(dialog); });
    connect(link, &QPushButton::clicked, d, [] { BillingNotice::show(QStringLiteral("Link Learner feature to be implemented"), false); });
    // Found again when pressed: a reload while the details were open may have moved the family.
    const std::optional<qint64> familyId = a.familyId;
    const QString familyCode = a.familyCode;
    connect(edit, &QPushButton::clicked, d, [dialog, self, familyId, familyCode] {
        KitModal::close(dialog);
        if (!self)
            return;
        for (int i = 0; i < self->m_accounts.size(); ++i)
            if (self->m_accounts[i].familyId == familyId && self->m_accounts[i].familyCode == familyCode) {
                self->editFamilyAccount(i);
                return;
            }
    });
    KitModal::Options o;
    o.escapeCloses = true;
    o.maxWidth = 760;
    fireAndForget(KitModal::show(d, o), QStringLiteral("Family details"));
}

void FeesFamilyAccountsPage::clearForm() {
    m_formTexts = FamilyAccountForm{};
    m_started = FamilyAccountForm{};
    m_editing.reset();
    m_editingRow = Json();
}

void FeesFamilyAccountsPage::openCreateForm() {
    clearForm();
    openForm();
}

void FeesFamilyAccountsPage::editFamilyAccount(int index) {
    if (forgetForeignList() || index < 0 || index >= m_accounts.size())
        return;
    m_editing = m_accounts[index];
    m_editingRow = m_rows[index];
    m_formTexts = FamilyAccountForm::of(*m_editing, m_editingRow);
    m_started = m_formTexts;
    openForm();
}

QList<QLineEdit *> FeesFamilyAccountsPage::formFields() const {
    if (!m_form)
        return {};
    return m_form->findChildren<QLineEdit *>(QString(), Qt::FindChildrenRecursively);
}

void FeesFamilyAccountsPage::openForm() {
    m_formFor = SentFor::now();
    auto *d = new QWidget();
    d->setObjectName(QStringLiteral("familyForm"));
    d->setAttribute(Qt::WA_StyledBackground);
    d->setStyleSheet(QStringLiteral("#familyForm { background: white; border-radius: 12px; }"));
    d->setMinimumWidth(480);
    auto *outer = new QVBoxLayout(d);
    outer->setContentsMargins(24, 20, 24, 16);
    outer->addWidget(BillingUi::text(m_editing ? QStringLiteral("Edit Family Account") : QStringLiteral("Add Family Account"), 18, BillingUi::kDark, 700));
    // The fields scroll between the title and the buttons in a window too small for them all.
    auto *rows = new QWidget();
    auto *col = new QVBoxLayout(rows);
    col->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(AccountingUi::formScroll(rows), 1);
    struct Field {
        const char *label, *hint, *name;
        QString FamilyAccountForm::*text;
    };
    const Field fields[] = {
        {"Family Code*", "e.g., FAM001", "familyFormCode", &FamilyAccountForm::familyCode},
        {"Family Name*", "e.g., The Dlamini Family", "familyFormName", &FamilyAccountForm::familyName},
        {"Billing Email", "e.g., accounts@example.com", "familyFormEmail", &FamilyAccountForm::billingEmail},
        {"Billing Phone", "+27 XX XXX XXXX", "familyFormPhone", &FamilyAccountForm::billingPhone},
        {"Billing Address", "Enter full address", "familyFormAddress", &FamilyAccountForm::billingAddress},
        {"Sage Account Number", "SAGE-XXX (optional)", "familyFormSage", &FamilyAccountForm::sageAccountNumber},
        {"Notes", "Additional notes (optional)", "familyFormNotes", &FamilyAccountForm::notes},
    };
    for (const Field &f : fields) {
        col->addWidget(BillingUi::text(QString::fromLatin1(f.label), 12, BillingUi::kGrey));
        auto *e = BillingUi::lineField(QString::fromLatin1(f.label), QString::fromLatin1(f.name));
        e->setPlaceholderText(QString::fromLatin1(f.hint));
        e->setText(m_formTexts.*(f.text));
        auto member = f.text;
        connect(e, &QLineEdit::textChanged, this, [this, member](const QString &t) { m_formTexts.*member = t; });
        col->addWidget(e);
    }
    col->addWidget(BillingUi::note(QStringLiteral("Primary Parent: To be implemented"), 12));
    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto *cancel = BillingUi::flatButton(QStringLiteral("CANCEL"), BillingUi::kGrey, QStringLiteral("familyFormCancel"));
    QPointer<FeesFamilyAccountsPage> self(this);
    QPointer<QWidget> dialog(d);
    connect(cancel, &QPushButton::clicked, d, [self, dialog] {
        if (self)
            self->clearForm();
        KitModal::close(dialog);
    });
    buttons->addWidget(cancel);
    KButtonOptions so;
    so.ignoreBusy = false;
    so.mainAction = true; // Enter in the last field creates (or updates) the account
    so.onTap = [self] {
        if (self)
            self->saveFamilyAccount();
    };
    auto *save = new KButton(m_editing ? QStringLiteral("UPDATE") : QStringLiteral("CREATE"), so);
    save->setObjectName(QStringLiteral("familyFormSave"));
    save->setAccessibleName(save->text());
    m_saving.showOn(save);
    buttons->addWidget(save);
    outer->addLayout(buttons);
    m_form = d;
    // Escape (as "CANCEL", each opening filling the form afresh) asks before what was typed goes.
    UnsavedInput::watch(d, [self] { return self && !(self->m_formTexts == self->m_started); });
    KitModal::Options o;
    o.dismissible = false;
    o.escapeCloses = true; // not while saving
    o.maxWidth = 640;
    fireAndForget(KitModal::show(d, o), QStringLiteral("Family account form"));
}

void FeesFamilyAccountsPage::saveFamilyAccount() {
    // A second press while the save is out would create the family account twice.
    std::optional<WriteInFlight::Run> started = m_saving.start();
    if (!started)
        return;
    // Left open through a sign-out or a change of school: the last school's family is not saved
    // under the next one.
    if (!m_formFor.stillHere()) {
        dropForeignForm();
        return;
    }
    // Blanks alone are no code or name: the account would be listed (and matched on import) without one.
    if (Formatters::nothingToSee(m_formTexts.familyCode) || Formatters::nothingToSee(m_formTexts.familyName)) {
        const QString problem = QStringLiteral("Please fill in required fields");
        BillingNotice::show(problem, true);
        // The first of them left blank takes the keyboard and says so.
        const QString field = m_formTexts.familyCode.trimmed().isEmpty() ? QStringLiteral("familyFormCode") : QStringLiteral("familyFormName");
        if (m_form)
            KitKeyboard::toRefusedField(m_form->findChild<QLineEdit *>(field), problem);
        return;
    }
    // Ends with whichever answer comes, or with the callbacks when neither is called.
    auto run = std::make_shared<WriteInFlight::Run>(std::move(*started));
    m_loading = true;
    KitModal::setBusy(m_form, true);
    const std::optional<FamilyAccount> editing = m_editing;
    const Json row = m_editing ? m_editingRow : Json();
    Json map = m_formTexts.saveMap(editing, row, m_started);
    const bool update = editing.has_value();
    const SentFor sentFor = m_formFor;
    QPointer<FeesFamilyAccountsPage> self(this);
    fees::FeesService svc;
    svc.setContext(this);
    svc.saveFamilyAccount(
        std::move(map),
        [self, run, sentFor](const fees::FeesService::Failure &failure) {
            run->end();
            if (!self)
                return;
            if (!sentFor.stillHere()) {
                self->dropForeignForm(); // told to no other session, nor under another school
                return;
            }
            // No reply in time: the account may have been saved; the list read again shows whether
            // it was, and the form keeps what was typed.
            const bool unknown = fees::FeesService::noReply(failure.text);
            if (unknown)
                BillingNotice::show(GatewayReply::stillRunningText(QStringLiteral("saving the family account")), true);
            else if (!failure.refusalShown) // a reason the gateway has shown is not said a second time
                BillingNotice::show(QStringLiteral("Error saving family account: ") + failure.text, true);
            self->m_loading = false;
            KitModal::setBusy(self->m_form, false);
            if (unknown)
                self->loadFamilyAccounts();
        },
        [self, update, run, sentFor](const Json &) {
            run->end();
            if (!self)
                return;
            if (!sentFor.stillHere()) {
                self->dropForeignForm();
                return;
            }
            BillingNotice::show(update ? QStringLiteral("Family account updated successfully") : QStringLiteral("Family account created successfully"),
                                false);
            self->clearForm();
            if (self->m_form)
                KitModal::close(self->m_form);
            self->m_form = nullptr;
            self->loadFamilyAccounts();
        });
}
