#include "views/fees/fees_dashboard.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QStackedWidget>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "core/async.h"
#include "core/clock.h"
#include "routes/page_registry.h"
#include "services/app_navigation.h"
#include "services/fees/fees_service.h"
#include "utils/gateway/sent_for.h"
#include "utils/type_util.h"
#include "views/fees/fee_page.h"
#include "views/fees/fee_retry_box.h"
#include "views/fees/fee_screen_readers.h"
#include "views/fees/fee_snack.h"
#include "views/fees/fee_transaction_list.h"
#include "views/fees/fees_arrangement_plans.h"
#include "views/fees/fees_dashboard_painters.h"
#include "widgets/builders/app_bar_page.h"
#include "widgets/buttons/k_button.h"
#include "widgets/kit_accessibility.h"
#include "widgets/settings/settings_ui.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/safe_image.h"

namespace fees_dashboard_detail {
const PageRegistry::Add page(QStringLiteral("/fees_dashboard"), [](const RouteCtx &) { return new FeesDashboard(); });

const QColor kBlue(0x32, 0x79, 0xB6);
const QColor kDarkBlue(0x23, 0x55, 0x7F); // the blue darkened to read on the page's grey (5:1)
const QColor kGreen(0x04, 0x78, 0x57);
const QColor kInk(0x0F, 0x17, 0x2A);
const QColor kMuted(0x64, 0x74, 0x8B);

// What a drawing says of the amounts it leaves out: "1 amount could not be read and is left out".
QString leftOutText(int count, const QString &ofWhat) {
    return count == 1 ? QStringLiteral("1 amount could not be read and is left out of ") + ofWhat
                      : QStringLiteral("%1 amounts could not be read and are left out of ").arg(count) + ofWhat;
}

QWidget *card(QWidget *parent, const QString &name) {
    auto *w = new QWidget(parent);
    w->setObjectName(name);
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("#%1 { background: white; border-radius: 14px; }").arg(name));
    return w;
}
} // namespace fees_dashboard_detail

FeesDashboard::FeesDashboard(QWidget *parent) : QWidget(parent) {
    namespace d = fees_dashboard_detail;
    setObjectName(QStringLiteral("feesDashboard"));
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("feesDashboardContent"));
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 104); // room for the floating pay button
    m_views = new QStackedWidget(content);
    contentLayout->addWidget(m_views);

    m_loadingView = FeePage::loadingView(120);
    m_views->addWidget(m_loadingView);

    m_errorView = FeeRetryBox::page(&m_errorLabel, QStringLiteral("feesDashboardError"), QStringLiteral("feesDashboardRetry"),
                                    [this] { fireAndForget(loadFeesSummary(), QStringLiteral("FeesDashboard retry")); });
    m_views->addWidget(m_errorView);

    m_dataView = new QWidget;
    auto *data = new QVBoxLayout(m_dataView);
    data->setContentsMargins(12, 8, 12, 8);
    data->setSpacing(14);
    // Pulling the content down reads the figures again; on a desktop the refresh button (and F5)
    // stand in for the pull, so the figures can be read again with the mouse too.
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addStretch();
    m_refresh = FeePage::refreshButton(44, QStringLiteral("feesDashboardRefresh"),
                                       [this] { fireAndForget(loadFeesSummary(), QStringLiteral("FeesDashboard refresh")); });
    top->addWidget(m_refresh);
    data->addLayout(top);
    data->addWidget(buildHero());
    data->addWidget(buildActions());
    data->addWidget(buildActivity());
    data->addWidget(buildTrend());
    data->addStretch();
    m_views->addWidget(m_dataView);

    m_frame = AppBarPage::fill(this, QStringLiteral("Fees"), content);
    m_frame->setStyleSheet(QStringLiteral("#appBarBody, #appBarBody > QWidget > QWidget { background: #F1F5F9; }"));

    // The pay button floats over the bottom; the content fades into white behind it.
    m_fade = new QWidget(this);
    m_fade->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_fade->setAttribute(Qt::WA_StyledBackground);
    m_fade->setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgba(255,255,255,0), stop:1 white);"));
    m_floatingPay = new KButton(QString(), {.onTap = [this] { openPayment(); }, .color = d::kBlue, .height = 52, .icon = 0xe870});
    m_floatingPay->setParent(this);
    m_floatingPay->setObjectName(QStringLiteral("feesFloatingPay"));
    // What the keyboard reaches under the floating button is scrolled clear of it (a row moved to
    // with the arrows, or a button reached with Tab, stayed behind it).
    m_list->setBottomInset(kPayButtonInset);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (!now || now == m_list || !m_dataView->isAncestorOf(now))
            return;
        QTimer::singleShot(0, this, [this, reached = QPointer<QWidget>(now)] {
            auto *page = m_frame->findChild<QScrollArea *>();
            if (reached && reached->hasFocus() && page && page->widget() && page->widget()->isAncestorOf(reached))
                FeePage::keepInView(page, QRect(reached->mapTo(page->widget(), QPoint(0, 0)), reached->size()), 8, kPayButtonInset);
        });
    });

    // Nothing is read yet: the first frame is the loading view, not an account owing R 0.00.
    m_loading = true;
    refresh();
    FeePage::loadSoon(this, [this] { fireAndForget(loadFeesSummary(), QStringLiteral("FeesDashboard load")); });
}

QWidget *FeesDashboard::buildHero() {
    namespace d = fees_dashboard_detail;
    auto *hero = new QWidget;
    hero->setObjectName(QStringLiteral("feesHero"));
    hero->setAttribute(Qt::WA_StyledBackground);
    hero->setStyleSheet(QStringLiteral("#feesHero { border-radius: 18px; background: qlineargradient(x1:0, y1:0, x2:1, y2:1, "
                                       "stop:0 #1E40AF, stop:1 #3279B6); } #feesHero QLabel { color: white; }"));
    SafeImage::guard(hero); // the school's blue with white words in dark mode too (inverted: black on gold)
    auto *row = new QHBoxLayout(hero);
    row->setContentsMargins(20, 18, 20, 18);
    auto *left = new QVBoxLayout;
    left->setSpacing(6);
    auto *caption = SettingsUi::label(QStringLiteral("AMOUNT OWED"), 11, Qt::white, 700);
    caption->setStyleSheet(QStringLiteral("letter-spacing: 1px; color: rgba(255,255,255,210);"));
    left->addWidget(caption);
    auto *amount = new QHBoxLayout;
    amount->setSpacing(0);
    m_heroWhole = SettingsUi::label(QString(), 32, Qt::white, 800);
    m_heroWhole->setObjectName(QStringLiteral("feesHeroWhole"));
    m_heroCents = SettingsUi::label(QString(), 18, QColor(255, 255, 255, 190), 600);
    m_heroCents->setObjectName(QStringLiteral("feesHeroCents"));
    KitAccessibility::setDecorative(m_heroCents); // read with the rands
    amount->addWidget(m_heroWhole, 0, Qt::AlignBottom);
    amount->addWidget(m_heroCents, 0, Qt::AlignBottom);
    amount->addStretch();
    left->addLayout(amount);
    auto *chip = new QWidget;
    chip->setObjectName(QStringLiteral("feesDueChip"));
    chip->setAttribute(Qt::WA_StyledBackground);
    chip->setStyleSheet(QStringLiteral("#feesDueChip { background: rgba(255,255,255,40); border-radius: 12px; }"));
    auto *chipRow = new QHBoxLayout(chip);
    chipRow->setContentsMargins(10, 4, 12, 4);
    chipRow->setSpacing(6);
    chipRow->addWidget(MaterialIcons::label(0xe916, 14, Qt::white, chip)); // calendar
    m_due = SettingsUi::label(QString(), 12, Qt::white, 600);
    m_due->setObjectName(QStringLiteral("feesDue"));
    chipRow->addWidget(m_due);
    left->addWidget(chip, 0, Qt::AlignLeft);
    m_ringNote = SettingsUi::label(QString(), 11, Qt::white, 600);
    m_ringNote->setObjectName(QStringLiteral("feesRingNote"));
    m_ringNote->setWordWrap(true);
    m_ringNote->hide();
    left->addWidget(m_ringNote);
    row->addLayout(left, 1);
    m_ring = new FeeProgressRing(hero);
    row->addWidget(m_ring, 0, Qt::AlignVCenter);
    (void)d::kInk;
    return hero;
}

QWidget *FeesDashboard::buildActions() {
    namespace d = fees_dashboard_detail;
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_payChip = new KButton(QString(), {.onTap = [this] { openPayment(); }, .color = d::kBlue, .height = 48, .icon = 0xe870});
    m_payChip->setObjectName(QStringLiteral("feesPayChip"));
    auto *plan = new KButton(QStringLiteral("Plan"), {.onTap = [this] { openPlan(); }, .color = Qt::white, .textColor = d::kBlue,
                                                      .borderColor = QColor(0xCB, 0xD5, 0xE1), .height = 48, .icon = 0xe192});
    plan->setObjectName(QStringLiteral("feesPlanChip"));
    plan->setAccessibleName(QStringLiteral("Plan"));
    auto *pdf = new KButton(QStringLiteral("PDF Statement"), {.onTap = [this] { openStatement(); }, .color = Qt::white, .textColor = d::kBlue,
                                                              .borderColor = QColor(0xCB, 0xD5, 0xE1), .height = 48, .icon = 0xe873});
    pdf->setObjectName(QStringLiteral("feesStatementChip"));
    pdf->setAccessibleName(QStringLiteral("PDF Statement"));
    for (KButton *b : {m_payChip, plan, pdf})
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    row->addWidget(m_payChip, 16);
    row->addWidget(plan, 10);
    row->addWidget(pdf, 12);
    return w;
}

QWidget *FeesDashboard::buildActivity() {
    namespace d = fees_dashboard_detail;
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    m_activity = new QWidget(box);
    auto *activity = new QVBoxLayout(m_activity);
    activity->setContentsMargins(0, 0, 0, 0);
    m_list = new FeeTransactionList(true, m_activity);
    m_list->onActivate = [this](const FeeTransaction &) { openStatement(); };
    activity->addWidget(m_list);
    auto *more = new KButton(QStringLiteral("View full statement"), {.onTap = [this] { openStatement(); }, .color = Qt::transparent,
                                                                     .textColor = d::kDarkBlue, .width = 210, .height = 36, .icon = 0xe5c8});
    more->setObjectName(QStringLiteral("feesViewStatement"));
    more->setAccessibleName(QStringLiteral("View full statement"));
    activity->addWidget(more, 0, Qt::AlignRight);
    column->addWidget(m_activity);

    m_emptyActivity = d::card(box, QStringLiteral("feesEmptyActivity"));
    auto *empty = new QVBoxLayout(m_emptyActivity);
    empty->setContentsMargins(20, 24, 20, 24);
    empty->setSpacing(6);
    empty->addWidget(MaterialIcons::label(0xe8b0, 36, d::kMuted, m_emptyActivity), 0, Qt::AlignHCenter);
    auto *title = SettingsUi::label(QStringLiteral("No statement activity yet"), 15, d::kInk, 700);
    title->setAlignment(Qt::AlignCenter);
    empty->addWidget(title);
    auto *text = SettingsUi::label(QStringLiteral("Invoices and payments will appear here once the school posts them."), 13, d::kMuted);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    empty->addWidget(text);
    column->addWidget(m_emptyActivity);
    return box;
}

QWidget *FeesDashboard::buildTrend() {
    namespace d = fees_dashboard_detail;
    m_trendCard = d::card(nullptr, QStringLiteral("feesTrendCard"));
    auto *column = new QVBoxLayout(m_trendCard);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    auto *head = new QHBoxLayout;
    auto *title = SettingsUi::label(QStringLiteral("PAYMENT TREND · 6 MONTHS"), 11, d::kMuted, 700);
    title->setWordWrap(false);
    head->addWidget(title);
    head->addStretch();
    head->addWidget(MaterialIcons::label(0xe5d8, 14, d::kGreen, m_trendCard)); // arrow upward
    head->addWidget(SettingsUi::label(QStringLiteral("On track"), 12, d::kGreen, 700));
    column->addLayout(head);
    m_sparkline = new FeeSparkline(m_trendCard);
    // The trend is the page's last card, under the floating pay button: it takes the keyboard, so
    // Tab brings it clear of the button (nothing in it did, and it stayed hidden behind it).
    m_sparkline->setFocusPolicy(Qt::StrongFocus);
    column->addWidget(m_sparkline);
    m_trendNote = SettingsUi::label(QString(), 12, d::kMuted, 600);
    m_trendNote->setObjectName(QStringLiteral("feesTrendNote"));
    m_trendNote->setWordWrap(true);
    m_trendNote->hide();
    column->addWidget(m_trendNote);
    return m_trendCard;
}

QCoro::Task<> FeesDashboard::loadFeesSummary() {
    QPointer<FeesDashboard> alive(this);
    const int asked = ++m_loads;
    m_loading = true;
    m_error.clear();
    refresh();
    // Both requests run together; the load fails when either fails (a refused statement read
    // too: it is not "no activity").
    auto &service = services::FeesService::instance();
    const SentFor askedFor = SentFor::now();
    QCoro::Task<Json> statsCall = service.getFeeDashboardStats();
    QCoro::Task<Json> rowsCall = service.getStatements();
    std::optional<Json> stats, rows;
    try {
        stats = co_await std::move(statsCall);
    } catch (const std::exception &) {
    }
    try {
        rows = co_await std::move(rowsCall);
    } catch (const std::exception &) {
    }
    if (!alive || asked != m_loads)
        co_return; // a newer load was started meanwhile: its replies decide
    // The account of the school left (or of a session ended) is not shown as this school's.
    if (!askedFor.stillHere())
        stats.reset();
    if (stats && rows && stats->is_object() && rows->is_array()) {
        m_rows = std::move(*rows);
        // Figures without an "outstanding" map keep the amount read before (0 on the first load).
        const Json &outstanding = TypeUtil::field(*stats, "outstanding");
        if (outstanding.is_object()) {
            // A balance too large to hold read as R 0.00, as if nothing were owed.
            const Json &balance = TypeUtil::field(outstanding, "total_balance");
            m_outstandingTooLarge = !FeeScreenReaders::heldAmountStripCommas(balance);
            m_outstanding = FeeScreenReaders::amountStripCommas(balance);
        }
        m_loadedAt = Clock::now();
        m_loaded = true;
        m_transactions = std::make_shared<const QList<FeeTransaction>>(FeeTransactions::build(m_rows, m_loadedAt, false));
    } else {
        m_error = QStringLiteral("Could not load fee data. Please try again.");
    }
    m_loading = false;
    refresh();
}

FeePaidShare FeesDashboard::paidShare() const {
    // A balance past what an amount holds is owed all the same: taken as the most an amount holds,
    // the ring does not read paid up.
    const Money owed = m_outstandingTooLarge ? Money::fromCents(Money::kMaxCents) : m_outstanding;
    return FeeTransactions::paidShare(*m_transactions, owed);
}

std::optional<QDateTime> FeesDashboard::nextDueDate() const { return FeeTransactions::nextDueDate(m_rows); }

std::optional<Json> FeesDashboard::firstOutstandingInvoice() const { return FeeTransactions::firstOutstandingInvoice(m_rows); }

FeePaymentTrend FeesDashboard::trend() const { return trendOn(Clock::now().date()); }

FeePaymentTrend FeesDashboard::trendOn(QDate today) const { return FeeTransactions::sixMonthPayments(*m_transactions, today); }

QString FeesDashboard::dueText() const { return dueTextOn(Clock::now().date()); }

QString FeesDashboard::dueTextOn(QDate today) const { return QStringLiteral("Due ") + FeeScreenReaders::dueDay(nextDueDate(), today); }

QString FeesDashboard::heroText() const { return m_heroWhole->text() + m_heroCents->text(); }

QString FeesDashboard::currentView() const {
    if (m_views->currentWidget() == m_loadingView)
        return QStringLiteral("loading");
    return m_views->currentWidget() == m_errorView ? QStringLiteral("error") : QStringLiteral("data");
}

void FeesDashboard::refresh() {
    const QDate today = Clock::now().date();
    const bool hasRows = m_rows.is_array() && !m_rows.empty();
    FeePage::showView(m_views, m_loadingView, m_errorView, m_dataView, m_loading && !hasRows, !m_error.isEmpty());
    m_errorLabel->setText(m_error);
    // A reload keeps the figures on screen: the refresh button, standing in for the pull, shows
    // that it runs.
    m_refresh->setBusy(m_loading);

    const QString hero = FeeScreenReaders::currency(m_outstanding, true);
    const qsizetype dot = hero.lastIndexOf(QLatin1Char('.'));
    const QString tooLarge = QStringLiteral("The balance is too large to show");
    m_heroWhole->setText(m_outstandingTooLarge ? QStringLiteral("—") : dot < 0 ? hero : hero.left(dot));
    m_heroCents->setText(m_outstandingTooLarge ? QString() : dot < 0 ? QStringLiteral(".00") : hero.mid(dot));
    m_heroWhole->setToolTip(m_outstandingTooLarge ? tooLarge : QString());
    // Drawn in two sizes, the amount is one figure to a screen reader: "R 12,345.67", not
    // "R 12,345" and, apart, ".67".
    m_heroWhole->setAccessibleName(m_outstandingTooLarge ? QStringLiteral("— (") + tooLarge + QLatin1Char(')')
                                                         : m_heroWhole->text() + m_heroCents->text());
    m_due->setText(dueTextOn(today));
    namespace d = fees_dashboard_detail;
    const FeePaidShare share = paidShare();
    if (share.unread)
        m_ring->setUnread();
    else
        m_ring->set(share.percent, share.fraction);
    m_ringNote->setText(share.unread ? QStringLiteral("No amount on the statement could be read, so no paid share is shown")
                                     : d::leftOutText(share.leftOut, QStringLiteral("the paid share")));
    m_ringNote->setVisible(share.unread || share.leftOut > 0);

    const QString owed = m_outstandingTooLarge ? QString() : FeeScreenReaders::currency(m_outstanding, false);
    m_payChip->setText(m_outstandingTooLarge ? QStringLiteral("Pay outstanding") : QStringLiteral("Pay ") + owed);
    m_payChip->setAccessibleName(m_payChip->text());
    // The button floats over every view; over the loading and error views no amount was read (or
    // the last one is not shown), so it names none rather than "R 0".
    const bool figuresShown = m_loaded && m_views->currentWidget() == m_dataView;
    m_floatingPay->setText(figuresShown && !owed.isEmpty() ? QStringLiteral("Pay outstanding ") + owed : QStringLiteral("Pay outstanding"));
    m_floatingPay->setAccessibleName(m_floatingPay->text());

    const bool any = !m_transactions->isEmpty();
    m_activity->setVisible(any);
    m_emptyActivity->setVisible(!any);
    QList<FeeMonthGroup> groups = FeeTransactions::groupByMonth(*m_transactions, FeeTransactions::filtered(*m_transactions, FeeStatementFilter::All));
    if (groups.size() > 2)
        groups.resize(2);
    m_list->setGroups(m_transactions, groups);

    int payments = 0;
    for (const FeeTransaction &t : *m_transactions)
        payments += t.type == FeeTransactionType::Payment ? 1 : 0;
    m_trendCard->setVisible(payments >= 2);
    if (payments >= 2) {
        const FeePaymentTrend months = trendOn(today);
        const QString note = months.unread ? QStringLiteral("The payments of these months could not be read")
                                           : d::leftOutText(months.leftOut, QStringLiteral("the trend"));
        m_trendNote->setText(note);
        m_trendNote->setVisible(months.unread || months.leftOut > 0);
        if (months.unread) {
            // No line rather than a flat one of nothing paid; the empty line keeps the keyboard.
            m_sparkline->setValues({});
            m_sparkline->setAccessibleName(note);
            return;
        }
        QList<double> values;
        // The line is drawn only: a screen reader is told the months' payments it shows.
        QStringList spoken;
        QDate month = QDate(today.year(), today.month(), 1).addMonths(-5);
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        for (Money m : months.months) {
            values.append(m.toDouble());
            spoken << english.toString(month, QStringLiteral("MMMM yyyy")) + QLatin1Char(' ') + FeeScreenReaders::currency(m, false);
            month = month.addMonths(1);
        }
        m_sparkline->setValues(values);
        m_sparkline->setAccessibleName(QStringLiteral("Payments of the last six months: ") + spoken.join(QStringLiteral(", ")) +
                                       (months.leftOut > 0 ? QStringLiteral(" (") + note + QLatin1Char(')') : QString()));
    }
}

void FeesDashboard::openPayment() { fireAndForget(AppNavigation::toNamed(QStringLiteral("/fees_payment")), QStringLiteral("open fee payment")); }

void FeesDashboard::openStatement() {
    fireAndForget(AppNavigation::toNamed(QStringLiteral("/fees_statements")), QStringLiteral("open fee statements"));
}

void FeesDashboard::openPlan() {
    const std::optional<Json> invoice = firstOutstandingInvoice();
    if (!invoice) {
        showSnackBar(QStringLiteral("No outstanding invoice is available for an arrangement."));
        return;
    }
    FeesArrangementPlans::openFor(*invoice);
}

void FeesDashboard::showSnackBar(const QString &message, bool isError) {
    FeeSnack::show(isError ? FeeSnack::Kind::Error : FeeSnack::Kind::Info, message);
}

void FeesDashboard::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    const int w = width();
    // Under the page's column, not across a wide window.
    const int column = w < KitLayout::narrowBelow ? w : std::min(w, KitLayout::maxPageWidth);
    m_floatingPay->setGeometry((w - column) / 2 + 8, height() - kPayButtonInset + 8, std::max(0, column - 16), 52);
    m_fade->setGeometry(0, height() - 100, w, 100);
    m_fade->raise();
    m_floatingPay->raise();
}

void FeesDashboard::keyPressEvent(QKeyEvent *e) {
    // F5 stands in for pulling the content down.
    if (e->key() == Qt::Key_F5) {
        fireAndForget(loadFeesSummary(), QStringLiteral("FeesDashboard refresh"));
        return;
    }
    QWidget::keyPressEvent(e);
}
