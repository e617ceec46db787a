#include "views/fees/fees_statements.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "controllers/channels/channel_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "services/app_navigation.h"
#include "services/fees/fees_service.h"
#include "utils/gateway/sent_for.h"
#include "utils/type_util.h"
#include "views/fees/fee_page.h"
#include "views/fees/fee_retry_box.h"
#include "views/fees/fee_screen_readers.h"
#include "views/fees/fee_snack.h"
#include "views/fees/fee_tap_card.h"
#include "views/fees/fee_transaction_list.h"
#include "views/fees/fees_arrangement_plans.h"
#include "widgets/kit_accessibility.h"
#include "widgets/builders/app_bar_page.h"
#include "widgets/buttons/k_button.h"
#include "widgets/kit_modal.h"
#include "widgets/settings/settings_ui.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"
#include "widgets/safe_image.h"

namespace fees_statements_detail {
const PageRegistry::Add page(QStringLiteral("/fees_statements"), [](const RouteCtx &) { return new FeesStatements(); });

namespace R = FeeScreenReaders;
const QColor kInk(0x0F, 0x17, 0x2A);
const QColor kMuted(0x64, 0x74, 0x8B);
const QColor kDarkBlue(0x1E, 0x3A, 0x8A);
// The grey on the page's own grey (the empty list's words), where the card grey read at 3.1:1.
const QColor kMutedOnPage = KitColors::darkenedToRead(kMuted, KitColors::pageBackground);

// A sheet's own white, rounded at the top.
QString sheetCss(const QString &name) {
    return QStringLiteral("#%1 { background: white; border-top-left-radius: 16px; border-top-right-radius: 16px; }").arg(name);
}

QLabel *mark(FeeTransactionType type, QWidget *parent) {
    auto *l = MaterialIcons::label(FeeTransactionDelegate::markIcon(type), 22, FeeTransactionDelegate::markColor(type), parent);
    l->setFixedSize(40, 40);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(FeeTransactionDelegate::markBackground(type).name()));
    return l;
}

// A label and a value: the label in a 118-wide column, the value right-aligned.
QWidget *tile(const QString &label, const QString &value) {
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 4, 0, 4);
    auto *l = SettingsUi::label(label, 13, kMuted);
    l->setFixedWidth(118);
    row->addWidget(l, 0, Qt::AlignTop);
    auto *v = SettingsUi::label(value, 13, kInk, 600);
    v->setObjectName(QStringLiteral("statementTileValue"));
    v->setAlignment(Qt::AlignRight | Qt::AlignTop);
    KitText::setSelectableText(v, value); // a long reference breaks over lines, copied as written
    row->addWidget(v, 1);
    w->setAccessibleName(label + QStringLiteral(": ") + value);
    return w;
}

QWidget *relatedLine(const Json &row) {
    const bool payment = FeeTransactions::isPaymentRow(row);
    QString title;
    std::optional<Money> amount;
    if (payment) {
        title = QStringLiteral("Payment received");
        amount = R::knownAmountStripCommas(TypeUtil::field(row, "amount"));
        if (amount)
            amount = -*amount;
    } else {
        const QString number = R::text(TypeUtil::field(row, "invoice_number"));
        title = number.isEmpty() ? QStringLiteral("Invoice") : QStringLiteral("Invoice #") + number;
        amount = R::knownAmountStripCommas(R::firstOf(row, {"net_amount", "total_amount"}));
    }
    const QString when = R::dayMonthYear(R::date(R::firstOf(row, {"payment_date", "issue_date", "created_at"})));
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("statementRelatedRow"));
    auto *line = new QHBoxLayout(w);
    line->setContentsMargins(0, 4, 0, 4);
    line->addWidget(mark(payment ? FeeTransactionType::Payment : FeeTransactionType::Invoice, w));
    auto *texts = new QVBoxLayout;
    texts->addWidget(SettingsUi::label(title, 13, kInk, 600));
    texts->addWidget(SettingsUi::label(when, 12, kMuted));
    line->addLayout(texts, 1);
    const QString shown = amount ? R::signedCurrency(*amount, true) : QStringLiteral("—");
    line->addWidget(SettingsUi::label(shown, 13, amount ? FeeTransactionDelegate::amountColor(*amount) : kMuted, 700));
    w->setAccessibleName(title + QStringLiteral(", ") + when + QStringLiteral(", ") + shown);
    return w;
}
} // namespace fees_statements_detail

FeesStatements::FeesStatements(QWidget *parent) : QWidget(parent) {
    namespace d = fees_statements_detail;
    setObjectName(QStringLiteral("feesStatements"));
    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    m_views = new QStackedWidget(content);
    contentLayout->addWidget(m_views);

    m_loadingView = FeePage::loadingView(80);
    m_views->addWidget(m_loadingView);
    m_errorView = FeeRetryBox::page(&m_errorLabel, QStringLiteral("statementsError"), QStringLiteral("statementsRetry"),
                                    [this] { fireAndForget(loadStatements(), QStringLiteral("FeesStatements retry")); });
    m_views->addWidget(m_errorView);

    m_dataView = new QWidget;
    auto *data = new QVBoxLayout(m_dataView);
    data->setContentsMargins(12, 8, 12, 8);
    data->setSpacing(10);
    data->addWidget(buildStrip());
    data->addWidget(buildFilters());
    m_empty = buildEmpty();
    data->addWidget(m_empty);
    m_list = new FeeTransactionList(true, m_dataView);
    m_list->transactions()->setShowBalance(true);
    m_list->onActivate = [this](const FeeTransaction &t) { showTransactionDetails(t); };
    data->addWidget(m_list);
    m_footer = new QWidget;
    auto *footer = new QHBoxLayout(m_footer);
    footer->setContentsMargins(0, 4, 0, 4);
    footer->addStretch();
    auto *arrange = new KButton(QStringLiteral("Make an arrangement"), {.onTap = [this] { openFirstArrangement(); }, .color = Qt::white,
                                                                        .textColor = QColor(0x32, 0x79, 0xB6),
                                                                        .borderColor = QColor(0x32, 0x79, 0xB6), .height = 40, .icon = 0xe878});
    arrange->setObjectName(QStringLiteral("statementsArrange"));
    arrange->setAccessibleName(QStringLiteral("Make an arrangement"));
    footer->addWidget(arrange);
    data->addWidget(m_footer);
    data->addStretch();
    m_views->addWidget(m_dataView);

    AppBarPage::fill(this, QStringLiteral("Fee Statements"), content);
    // Nothing is read yet: the first frame is the loading view, not "No statements found" under a
    // running balance of R 0.00.
    m_loading = true;
    refresh();
    FeePage::loadSoon(this, [this] { fireAndForget(loadStatements(), QStringLiteral("FeesStatements load")); });
}

QWidget *FeesStatements::buildStrip() {
    namespace d = fees_statements_detail;
    auto *strip = new QWidget;
    strip->setObjectName(QStringLiteral("statementsStrip"));
    strip->setAttribute(Qt::WA_StyledBackground);
    strip->setStyleSheet(QStringLiteral("#statementsStrip { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #1E3A8A, stop:1 #3279B6); "
                                        "border-radius: 16px; } #statementsStrip QLabel { color: white; }"));
    SafeImage::guard(strip); // the school's blue with white words in dark mode too (inverted: black on gold)
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(18, 14, 14, 14);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(SettingsUi::label(QStringLiteral("RUNNING BALANCE"), 11, Qt::white, 700));
    m_balance = SettingsUi::label(QString(), 28, Qt::white, 800);
    m_balance->setObjectName(QStringLiteral("statementsBalance"));
    m_balance->setMinimumWidth(40);
    texts->addWidget(m_balance);
    m_school = SettingsUi::label(QString(), 13, Qt::white);
    m_school->setObjectName(QStringLiteral("statementsSchool"));
    texts->addWidget(m_school);
    row->addLayout(texts, 1);
    auto *pay = new KButton(QStringLiteral("Pay"), {.onTap = [] { fireAndForget(AppNavigation::toNamed(QStringLiteral("/fees_payment")), QStringLiteral("open fee payment")); },
                                                    .color = Qt::white, .textColor = d::kDarkBlue, .width = 96, .icon = 0xe870});
    pay->setObjectName(QStringLiteral("statementsPay"));
    pay->setAccessibleName(QStringLiteral("Pay"));
    row->addWidget(pay, 0, Qt::AlignVCenter);
    return strip;
}

QWidget *FeesStatements::buildFilters() {
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *group = new QButtonGroup(w);
    const std::pair<const char *, FeeStatementFilter> chips[] = {{"All", FeeStatementFilter::All},
                                                                 {"Invoices", FeeStatementFilter::Invoices},
                                                                 {"Payments", FeeStatementFilter::Payments},
                                                                 {"Adjustments", FeeStatementFilter::Adjustments}};
    for (const auto &[text, filter] : chips) {
        auto *chip = new QPushButton(QString::fromLatin1(text), w);
        chip->setObjectName(QStringLiteral("statementsFilter") + QString::fromLatin1(text));
        chip->setAccessibleName(QString::fromLatin1(text));
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        // As tall as its rounding is wide: a radius past half the height is dropped, and the chips
        // were drawn as square buttons.
        chip->setFixedHeight(30);
        // The keyboard's chip is ringed in a blue that shows on the white chips (the pale one read at
        // 1.9:1 there) and in the pale blue on the dark chosen one.
        chip->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #1E3A8A; border: 1px solid #CBD5E1; border-radius: 15px; "
                                           "padding: 5px 14px; } QPushButton:checked { background: #1E3A8A; color: white; border-color: #1E3A8A; } "
                                           "QPushButton:focus { border: 2px solid #1D4ED8; } QPushButton:checked:focus { border: 2px solid #93C5FD; }"));
        group->addButton(chip);
        const FeeStatementFilter f = filter;
        connect(chip, &QPushButton::clicked, this, [this, f] { setFilter(f); });
        row->addWidget(chip);
        m_chips.append(chip);
    }
    row->addStretch();
    m_refresh = FeePage::refreshButton(40, QStringLiteral("statementsRefresh"),
                                       [this] { fireAndForget(loadStatements(), QStringLiteral("FeesStatements refresh")); });
    row->addWidget(m_refresh);
    return w;
}

QWidget *FeesStatements::buildEmpty() {
    namespace d = fees_statements_detail;
    auto *w = new QWidget;
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(20, 40, 20, 40);
    column->setSpacing(8);
    column->addWidget(MaterialIcons::label(0xe873, 44, d::kMutedOnPage, w), 0, Qt::AlignHCenter);
    m_emptyTitle = SettingsUi::label(QString(), 16, d::kInk, 700);
    m_emptyTitle->setObjectName(QStringLiteral("statementsEmptyTitle"));
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    column->addWidget(m_emptyTitle);
    auto *text = SettingsUi::label(QStringLiteral("Statements will appear once generated by the school."), 13, d::kMutedOnPage);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    return w;
}

QCoro::Task<> FeesStatements::loadStatements() {
    QPointer<FeesStatements> alive(this);
    const int asked = ++m_loads;
    m_loading = true;
    m_error.clear();
    refresh();
    const SentFor askedFor = SentFor::now();
    QCoro::Task<Json> call = services::FeesService::instance().getStatements();
    std::optional<Json> reply = co_await FeePage::readList(std::move(call), QStringLiteral("FeesStatements: Loaded %1 statements"),
                                                           QStringLiteral("Error loading statements: "));
    if (!alive || asked != m_loads)
        co_return; // a newer load was started meanwhile: its reply decides
    // The statement of the school left (or of a session ended) is not shown as this school's.
    if (!askedFor.stillHere())
        reply.reset();
    if (reply && reply->is_array()) {
        m_statements = std::move(*reply);
        // The list is built here once; filters and repaints only pick from it.
        m_transactions = std::make_shared<const QList<FeeTransaction>>(FeeTransactions::build(m_statements, Clock::now()));
        m_hasOutstanding = false;
        for (const Json &s : m_statements)
            if (s.is_object() && !FeeTransactions::outstandingInvoices(s).empty()) {
                m_hasOutstanding = true;
                break;
            }
    } else {
        m_error = QStringLiteral("Could not load statements. Please try again.");
    }
    m_loading = false;
    refresh();
}

void FeesStatements::setFilter(FeeStatementFilter filter) {
    m_filter = filter;
    refreshList();
}

std::optional<Money> FeesStatements::runningBalance() const { return FeeTransactions::runningBalance(m_statements); }

QString FeesStatements::currentView() const {
    if (m_views->currentWidget() == m_loadingView)
        return QStringLiteral("loading");
    if (m_views->currentWidget() == m_errorView)
        return QStringLiteral("error");
    return m_empty->isVisibleTo(m_dataView) ? QStringLiteral("empty") : QStringLiteral("list");
}

QString FeesStatements::emptyTitle() const { return m_emptyTitle->text(); }

bool FeesStatements::footerShown() const { return m_footer->isVisibleTo(m_dataView); }

void FeesStatements::refresh() {
    FeePage::showView(m_views, m_loadingView, m_errorView, m_dataView, m_loading && m_statements.empty(), !m_error.isEmpty());
    m_errorLabel->setText(m_error);
    // A reload keeps the statement on screen: the refresh button, standing in for the pull, shows
    // that it runs.
    m_refresh->setBusy(m_loading);
    const std::optional<Money> balance = runningBalance();
    m_balance->setText(balance ? FeeScreenReaders::currency(*balance, true) : QStringLiteral("—"));
    QString school;
    if (auto *channels = Di::tryFind<ChannelController>())
        school = channels->selectedChannel.get().SchoolName;
    m_school->setText(school.isNull() ? QStringLiteral("School fees") : school);
    refreshList();
}

void FeesStatements::refreshList() {
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setChecked(int(m_filter) == i);
    const QList<int> rows = FeeTransactions::filtered(*m_transactions, m_filter);
    const bool empty = m_statements.empty() || rows.isEmpty();
    m_emptyTitle->setText(m_filter == FeeStatementFilter::All ? QStringLiteral("No statements found") : QStringLiteral("No matching transactions"));
    m_empty->setVisible(empty);
    m_list->setVisible(!empty);
    m_footer->setVisible(!empty && m_hasOutstanding);
    m_list->setGroups(m_transactions, empty ? QList<FeeMonthGroup>() : FeeTransactions::groupByMonth(*m_transactions, rows));
}

void FeesStatements::showTransactionDetails(const FeeTransaction &t) {
    namespace d = fees_statements_detail;
    namespace R = FeeScreenReaders;
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("statementDetailSheet"));
    // Read by its entry: untitled, the sheet took its first name, the handle's ("Drag handle").
    KitAccessibility::setDialogTitle(sheet, t.title);
    // White, as the cards its greys and amounts are chosen for (the window's grey left them under 4.5:1).
    sheet->setAttribute(Qt::WA_StyledBackground);
    sheet->setStyleSheet(fees_statements_detail::sheetCss(sheet->objectName()));
    auto *outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(0, 0, 0, 0);
    // The handle's strip across the sheet's top: dragged up or down, it makes the sheet taller or
    // shorter.
    auto *grip = new QWidget(sheet);
    grip->setObjectName(QStringLiteral("statementDetailHandle"));
    grip->setAccessibleName(QStringLiteral("Drag handle"));
    grip->setFixedHeight(20);
    auto *gripRow = new QVBoxLayout(grip);
    gripRow->setContentsMargins(0, 8, 0, 8);
    auto *handle = new QWidget(grip);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background: #CBD5E1; border-radius: 2px;"));
    gripRow->addWidget(handle, 0, Qt::AlignHCenter);
    outer->addWidget(grip);
    auto *scroll = new QScrollArea(sheet);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The sheet's white shows through.
    scroll->setStyleSheet(KitColors::transparentScrollAreaCss());
    // The sheet has no control of its own: the keyboard is on its content, so the arrows and Page
    // Down reach the rows below its fold (the keys went nowhere, and those rows were out of reach).
    scroll->setProperty("kitScrollFocus", true);
    scroll->setFocusPolicy(Qt::StrongFocus);
    scroll->setAccessibleName(t.title);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 12, 20, 20);
    column->setSpacing(4);
    auto *header = new QHBoxLayout;
    header->addWidget(d::mark(t.type, body));
    auto *titles = new QVBoxLayout;
    auto *title = SettingsUi::label(t.title, 16, d::kInk, 700);
    title->setObjectName(QStringLiteral("statementDetailTitle"));
    titles->addWidget(title);
    titles->addWidget(SettingsUi::label(R::dayMonthYear(t.date), 12, d::kMuted));
    header->addLayout(titles, 1);
    auto *amount = SettingsUi::label(t.amountUnread ? QStringLiteral("—") : R::signedCurrency(t.amount, true), 16,
                                     t.amountUnread ? d::kMuted : FeeTransactionDelegate::amountColor(t.amount), 800);
    amount->setObjectName(QStringLiteral("statementDetailAmount"));
    header->addWidget(amount);
    column->addLayout(header);
    column->addSpacing(8);
    column->addWidget(d::tile(QStringLiteral("Statement"), t.statementNumber.isEmpty() ? QStringLiteral("Not assigned") : t.statementNumber));
    column->addWidget(d::tile(QStringLiteral("Reference"), t.reference));
    if (t.balanceUnread || t.balance > Money())
        column->addWidget(d::tile(QStringLiteral("Balance due"), t.balanceUnread ? QStringLiteral("—") : R::currency(t.balance, true)));
    const std::pair<const char *, const char *> keys[] = {{"invoice_number", "Invoice number"}, {"payment_reference", "Payment reference"},
                                                          {"status", "Status"},                 {"payment_method", "Payment method"},
                                                          {"due_date", "Due date"},             {"notes", "Notes"},
                                                          {"payment_terms", "Payment terms"}};
    for (const auto &[key, label] : keys) {
        const QString value = R::text(TypeUtil::field(t.source, key));
        if (!value.isEmpty())
            column->addWidget(d::tile(QString::fromLatin1(label), value));
    }
    Json related = Json::array();
    if (t.statementIndex >= 0 && m_statements.is_array() && size_t(t.statementIndex) < m_statements.size())
        related = FeeTransactions::relatedRows(m_statements[size_t(t.statementIndex)], t.source);
    if (related.size() >= 2) {
        column->addSpacing(10);
        column->addWidget(SettingsUi::label(QStringLiteral("RELATED ROWS"), 11, d::kMuted, 700));
        for (const Json &row : related)
            column->addWidget(d::relatedLine(row));
    }
    column->addStretch();
    scroll->setWidget(body);
    outer->addWidget(scroll);
    KitModal::Options o;
    o.sheet = true;
    o.heightFraction = 0.62;
    o.dragHandle = grip;
    o.minHeightFraction = 0.38;
    o.maxHeightFraction = 0.90;
    o.escapeCloses = true;
    fireAndForget(KitModal::show(sheet, o), QStringLiteral("statement details"));
}

void FeesStatements::openFirstArrangement() {
    for (const Json &s : m_statements) {
        if (!s.is_object())
            continue;
        const Json invoices = FeeTransactions::outstandingInvoices(s);
        if (!invoices.empty()) {
            chooseInvoiceForArrangement(invoices);
            return;
        }
    }
    FeeSnack::show(FeeSnack::Kind::Info, QStringLiteral("No outstanding invoice is available for an arrangement."));
}

void FeesStatements::chooseInvoiceForArrangement(const Json &invoices) {
    namespace d = fees_statements_detail;
    namespace R = FeeScreenReaders;
    if (!invoices.is_array() || invoices.empty())
        return;
    if (invoices.size() == 1) {
        FeesArrangementPlans::openFor(invoices[0]);
        return;
    }
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("statementChooseInvoice"));
    sheet->setAttribute(Qt::WA_StyledBackground);
    sheet->setStyleSheet(fees_statements_detail::sheetCss(sheet->objectName()));
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(8);
    column->addWidget(SettingsUi::label(QStringLiteral("Choose an invoice"), 17, d::kInk, 700));
    auto *line = SettingsUi::label(QStringLiteral("Pick one of the %1 outstanding invoices to arrange.").arg(invoices.size()), 13, d::kMuted);
    line->setObjectName(QStringLiteral("statementChooseLine"));
    column->addWidget(line);
    // The sheet stops at part of the window's height: the cards scroll under the heading, and the
    // one the keyboard reaches is brought into view (pressed into the sheet, four or more cards at
    // 800x600 were squashed flat, their numbers and balances cut through).
    auto *scroll = new QScrollArea(sheet);
    scroll->setObjectName(QStringLiteral("statementChooseScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(KitColors::transparentScrollAreaCss());
    auto *list = new QWidget;
    auto *cards = new QVBoxLayout(list);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(8);
    connect(qApp, &QApplication::focusChanged, scroll, [scroll, list](QWidget *, QWidget *now) {
        if (now && list->isAncestorOf(now))
            scroll->ensureWidgetVisible(now, 0, 4);
    });
    for (const Json &inv : invoices) {
        const QString number = R::text(TypeUtil::field(inv, "invoice_number"));
        const QString title = number.isEmpty() ? QStringLiteral("Invoice") : QStringLiteral("Invoice #") + number;
        QString subtitle = QStringLiteral("Balance ") + R::currency(R::amountStripCommas(TypeUtil::field(inv, "balance_due")), true);
        const QString due = R::text(TypeUtil::field(inv, "due_date"));
        if (!due.isEmpty())
            subtitle += QStringLiteral(" · Due ") + due;
        auto *card = new FeeTapCard(title + QStringLiteral(", ") + subtitle, list);
        card->setObjectName(QStringLiteral("statementChooseCard"));
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(12, 10, 12, 10);
        row->addWidget(d::mark(FeeTransactionType::Invoice, card));
        auto *texts = new QVBoxLayout;
        texts->addWidget(SettingsUi::label(title, 14, d::kInk, 600));
        texts->addWidget(SettingsUi::label(subtitle, 12, d::kMuted));
        row->addLayout(texts, 1);
        row->addWidget(MaterialIcons::label(MaterialIcons::chevronRight, 22, d::kMuted, card));
        const Json copy = inv;
        card->onTap = [sheet, copy] {
            KitModal::close(sheet);
            FeesArrangementPlans::openFor(copy);
        };
        cards->addWidget(card);
    }
    cards->addStretch();
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    KitModal::Options o;
    o.sheet = true;
    o.escapeCloses = true;
    fireAndForget(KitModal::show(sheet, o), QStringLiteral("choose invoice"));
}

void FeesStatements::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_F5) {
        fireAndForget(loadStatements(), QStringLiteral("FeesStatements refresh"));
        return;
    }
    QWidget::keyPressEvent(e);
}
