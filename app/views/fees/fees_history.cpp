#include "views/fees/fees_history.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QVBoxLayout>
#include <utility>

#include "core/async.h"
#include "core/clock.h"
#include "l10n/app_localizations.h"
#include "routes/page_registry.h"
#include "services/fees/fees_service.h"
#include "utils/gateway/sent_for.h"
#include "utils/money/money_format.h"
#include "utils/network/off_thread_release.h"
#include "utils/off_thread_reader.h"
#include "utils/type_util.h"
#include "views/fees/fee_page.h"
#include "views/fees/fee_retry_box.h"
#include "views/fees/fee_screen_readers.h"
#include "widgets/builders/app_bar_page.h"
#include "widgets/cards/k_rounded_container.h"
#include "widgets/settings/settings_ui.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/k_elided_label.h"
#include "widgets/utils/card_blocks.h"
#include "widgets/utils/relabel_on_language.h"

namespace fees_history_detail {
const PageRegistry::Add page(QStringLiteral("/fees_history"), [](const RouteCtx &) { return new FeesHistory(); });
const QColor kGreen(0x5C, 0xB7, 0x5C);
const QColor kAmber(0xEE, 0xAD, 0x4D);
const QColor kInk(0x21, 0x21, 0x21);
// Amounts keep the green and amber of the icons and tints beside them, in shades dark enough to
// read at 4.5:1 on the cards and tiles (the light ones read at about 2.4:1).
const QColor kGreenText(0x2E, 0x7D, 0x32);
const QColor kAmberText(0x9A, 0x5B, 0x00);

// A history and its summary, added up on the worker for a long one (the list moved there and
// back, never copied).
struct Read {
    Json payments;
    FeeHistoryTotals totals;
};
Read withTotals(Json &&payments, int year) {
    Read read;
    read.totals = FeeTransactions::historyTotals(payments, year);
    read.payments = std::move(payments);
    return read;
}
// Not a coroutine: its parameter would be copied.
QCoro::Task<Read> readOffThread(Json payments, int year) {
    return OffThreadReader::read(std::move(payments), [year](Json &&list) { return withTotals(std::move(list), year); });
}

QWidget *column(QVBoxLayout **layout) {
    auto *w = new QWidget;
    *layout = new QVBoxLayout(w);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    return w;
}
} // namespace fees_history_detail

FeesHistory::FeesHistory(QWidget *parent) : QWidget(parent) {
    namespace d = fees_history_detail;
    setObjectName(QStringLiteral("feesHistory"));
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(8, 8, 8, 8);
    col->setSpacing(4);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(SettingsUi::label(QStringLiteral("Payment History"), 22, d::kInk, 800), 1);
    titleRow->addWidget(FeePage::refreshButton(44, QStringLiteral("historyRefresh"),
                                               [this] { fireAndForget(loadPaymentHistory(), QStringLiteral("FeesHistory refresh")); }));
    col->addLayout(titleRow);

    QVBoxLayout *cardColumn = nullptr;
    QWidget *cardInner = d::column(&cardColumn);
    cardColumn->setSpacing(8);
    cardColumn->addWidget(SettingsUi::label(QStringLiteral("Your Payment History"), 16, d::kInk, 700));
    QWidget *body = d::column(&m_cardBody);
    m_cardBody->setSpacing(8);
    m_cards = new BatchedCards(m_cardBody);
    cardColumn->addWidget(body);
    col->addWidget(new KRoundedContainer(cardInner));

    QVBoxLayout *summaryColumn = nullptr;
    QWidget *summaryInner = d::column(&summaryColumn);
    summaryColumn->setSpacing(8);
    summaryColumn->addWidget(SettingsUi::label(QStringLiteral("Payment Summary"), 16, d::kInk, 700));
    auto *tiles = new QHBoxLayout;
    auto *paidTile = new QWidget;
    m_paidTile = paidTile;
    paidTile->setObjectName(QStringLiteral("historyPaidTile"));
    // The summary's figures take the keyboard too: below the payments, they were out of its reach.
    paidTile->setFocusPolicy(Qt::StrongFocus);
    paidTile->setAttribute(Qt::WA_StyledBackground);
    paidTile->setStyleSheet(QStringLiteral("#historyPaidTile { background: rgba(92,183,92,25); border-radius: 10px; }"));
    auto *paid = new QVBoxLayout(paidTile);
    auto *paidHead = new QHBoxLayout;
    paidHead->addWidget(MaterialIcons::label(0xe8e5, 20, d::kGreen, paidTile)); // trending up
    paidHead->addWidget(SettingsUi::label(QStringLiteral("Total Paid This Year"), 13, KitColors::mutedText), 1);
    paid->addLayout(paidHead);
    m_paidYear = SettingsUi::label(QString(), 18, d::kGreenText, 700);
    m_paidYear->setObjectName(QStringLiteral("historyPaidYear"));
    paid->addWidget(m_paidYear);
    tiles->addWidget(paidTile, 1);
    m_outstandingTile = new QWidget;
    m_outstandingTile->setObjectName(QStringLiteral("historyOutstandingTile"));
    m_outstandingTile->setFocusPolicy(Qt::StrongFocus);
    m_outstandingTile->setAttribute(Qt::WA_StyledBackground);
    auto *owed = new QVBoxLayout(m_outstandingTile);
    auto *owedHead = new QHBoxLayout;
    m_outstandingIcon = MaterialIcons::label(MaterialIcons::checkCircle, 20, d::kGreen, m_outstandingTile);
    owedHead->addWidget(m_outstandingIcon);
    owedHead->addWidget(SettingsUi::label(QStringLiteral("Outstanding Balance"), 13, KitColors::mutedText), 1);
    owed->addLayout(owedHead);
    m_outstanding = SettingsUi::label(QString(), 18, d::kGreenText, 700);
    m_outstanding->setObjectName(QStringLiteral("historyOutstanding"));
    owed->addWidget(m_outstanding);
    tiles->addWidget(m_outstandingTile, 1);
    summaryColumn->addLayout(tiles);
    m_summary = new KRoundedContainer(summaryInner);
    m_summary->setObjectName(QStringLiteral("historySummary"));
    col->addWidget(m_summary);

    AppBarPage::fill(this, QStringLiteral("Fee Payment History"), content);
    // Nothing is read yet: the first frame shows the spinner, not "No payment history found".
    m_loading = true;
    refresh();
    FeePage::loadSoon(this, [this] { fireAndForget(loadPaymentHistory(), QStringLiteral("FeesHistory load")); });
}

QString FeesHistory::statusLabel(const QString &status) {
    const QString s = status.toLower();
    if (s == QLatin1String("completed"))
        return QStringLiteral("Completed");
    if (s == QLatin1String("pending"))
        return QStringLiteral("Pending");
    if (s == QLatin1String("failed"))
        return QStringLiteral("Failed");
    if (s == QLatin1String("refunded"))
        return QStringLiteral("Refunded");
    return status;
}

QColor FeesHistory::statusColor(const QString &status) {
    const QString s = status.toLower();
    if (s == QLatin1String("completed"))
        return fees_history_detail::kGreen;
    if (s == QLatin1String("pending"))
        return fees_history_detail::kAmber;
    if (s == QLatin1String("failed"))
        return QColor(0xF4, 0x43, 0x36);
    if (s == QLatin1String("refunded"))
        return QColor(0x9C, 0x27, 0xB0);
    return QColor(0x9E, 0x9E, 0x9E);
}

QString FeesHistory::moneyText(Money amount) {
    MoneyFormat f;
    f.grouping = false;
    f.sign = MoneyFormat::Sign::AfterSymbol;
    return f.format(amount);
}

QCoro::Task<> FeesHistory::loadPaymentHistory() {
    QPointer<FeesHistory> alive(this);
    const int asked = ++m_loads;
    m_loading = true;
    m_error.clear();
    refresh();
    const SentFor askedFor = SentFor::now();
    QCoro::Task<Json> call = services::FeesService::instance().getPaymentHistory();
    std::optional<Json> reply = co_await FeePage::readList(std::move(call), QStringLiteral("FeesHistory: Loaded %1 payments"),
                                                           QStringLiteral("Error loading payment history: "));
    if (!alive || asked != m_loads)
        co_return; // a newer load was started meanwhile: its reply decides
    std::optional<fees_history_detail::Read> read;
    if (reply && reply->is_array()) {
        read = co_await fees_history_detail::readOffThread(std::move(*reply), Clock::now().date().year());
        if (!alive || asked != m_loads)
            co_return;
    }
    // The payments of the school left (or of a session ended) are not listed as this school's.
    if (!askedFor.stillHere())
        read.reset();
    if (read) {
        m_totals = read->totals;
        // A long history replaced is freed on the worker: thousands of payments' maps freed here
        // took milliseconds of the window's turn that shows the new ones.
        Json replaced = std::exchange(m_payments, std::move(read->payments));
        if (OffThreadReader::isLarge(replaced))
            OffThreadRelease::release(std::move(replaced));
    } else {
        m_error = QStringLiteral("Could not load payment history. Please try again.");
    }
    m_loading = false;
    refresh();
}

QString FeesHistory::cardState() const { return m_cardState; }

bool FeesHistory::summaryShown() const { return m_summary->isVisibleTo(this); }

QWidget *FeesHistory::buildPaymentCard(const Json &payment) {
    namespace d = fees_history_detail;
    namespace R = FeeScreenReaders;
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("historyPaymentCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#historyPaymentCard { background: #FAFAFA; border: 1px solid #EEEEEE; border-radius: 10px; }"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);
    auto *top = new QHBoxLayout;
    const QString id = R::text(TypeUtil::field(payment, "payment_id"));
    top->addWidget(SettingsUi::label(id.isEmpty() ? QString() : QStringLiteral("ID: ") + id, 12, KitColors::mutedText), 1);
    top->addWidget(SettingsUi::label(R::text(TypeUtil::field(payment, "payment_date")), 12, KitColors::mutedText));
    column->addLayout(top);
    const QString number = R::text(TypeUtil::field(payment, "invoice_number"));
    const QString notes = R::text(TypeUtil::field(payment, "notes"));
    const QString headline = !number.isEmpty() ? QStringLiteral("Invoice #") + number : !notes.isEmpty() ? notes : QStringLiteral("Payment");
    // One line cut where the card ends, and whole in its tool tip once cut: cut at a set width, an
    // invoice number or a note lost its end with room to spare, and could be read nowhere whole.
    auto *head = new KElidedLabel(headline);
    QFont headFont = head->font();
    headFont.setPixelSize(15);
    headFont.setWeight(QFont::Bold);
    head->setFont(headFont);
    head->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(d::kInk.name()));
    head->setObjectName(QStringLiteral("historyHeadline"));
    column->addWidget(head);
    const QString status = R::text(TypeUtil::field(payment, "status"));
    if (!status.isEmpty()) {
        const QColor c = statusColor(status);
        // The word on its tint of the status colour, in a shade of that colour that reads there (the
        // bright green, amber, red and grey read at 1.8 to 3.5:1).
        const QColor tint = KitColors::withAlpha(c, 38 / 255.0);
        const QColor ink = KitColors::darkenedToRead(c, KitColors::over(tint, QColor(0xFA, 0xFA, 0xFA)));
        auto *badge = SettingsUi::label(statusLabel(status), 12, ink, 700);
        badge->setObjectName(QStringLiteral("historyStatus"));
        badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 8px; padding: 2px 8px;").arg(KitColors::css(tint), ink.name()));
        column->addWidget(badge, 0, Qt::AlignLeft);
    }
    auto *bottom = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    auto *amountCaption = SettingsUi::label(QString(), 12, KitColors::mutedText);
    amountCaption->setObjectName(QStringLiteral("historyAmountCaption"));
    textInLanguage(amountCaption, [] { return AppLocalizations::of().amount(); });
    left->addWidget(amountCaption);
    const std::optional<Money> paid = R::heldAmountThousands(TypeUtil::field(payment, "amount"));
    auto *amount = SettingsUi::label(paid ? moneyText(*paid) : QStringLiteral("—"), 15, d::kGreenText, 700);
    if (!paid)
        amount->setToolTip(QStringLiteral("This amount is too large to show"));
    amount->setObjectName(QStringLiteral("historyAmount"));
    left->addWidget(amount);
    bottom->addLayout(left, 1);
    auto *right = new QVBoxLayout;
    right->addWidget(SettingsUi::label(QStringLiteral("Method"), 12, KitColors::mutedText), 0, Qt::AlignRight);
    const Json &method = TypeUtil::field(payment, "payment_method");
    auto *methodLabel = SettingsUi::label(method.is_null() ? QStringLiteral("Unknown") : R::text(method), 14, d::kInk, 600);
    methodLabel->setObjectName(QStringLiteral("historyMethod"));
    right->addWidget(methodLabel, 0, Qt::AlignRight);
    bottom->addLayout(right);
    column->addLayout(bottom);
    // Each payment takes the keyboard, so Tab walks the list and the page follows (it held no
    // control below Refresh, and the payments past the window's foot were out of a keyboard's reach);
    // it is read with what it shows.
    card->setFocusPolicy(Qt::StrongFocus);
    QStringList spoken{headline, amount->text()};
    if (!status.isEmpty())
        spoken << statusLabel(status);
    const QString when = R::text(TypeUtil::field(payment, "payment_date"));
    if (!when.isEmpty())
        spoken << when;
    spoken << methodLabel->text();
    card->setAccessibleName(spoken.join(QStringLiteral(", ")));
    return card;
}

void FeesHistory::refresh() {
    namespace d = fees_history_detail;
    m_cards->clear(); // the old cards, or the spinner or message in their place
    if (m_loading) {
        m_cardState = QStringLiteral("loading");
        auto *spinner = new LoadingIndicator(28);
        spinner->setAccessibleName(QStringLiteral("Loading"));
        m_cardBody->addWidget(spinner, 0, Qt::AlignHCenter);
    } else if (!m_error.isEmpty()) {
        m_cardState = QStringLiteral("error");
        m_cardBody->addWidget(FeeRetryBox::make(
            m_error, QStringLiteral("historyError"), QStringLiteral("historyRetry"),
            [this] { fireAndForget(loadPaymentHistory(), QStringLiteral("FeesHistory retry")); }, QColor(0xF4, 0x43, 0x36)));
    } else if (m_payments.empty()) {
        m_cardState = QStringLiteral("empty");
        auto *box = new QWidget;
        auto *c = new QVBoxLayout(box);
        c->addWidget(MaterialIcons::label(0xe8a1, 36, QColor(0x9E, 0x9E, 0x9E), box), 0, Qt::AlignHCenter); // payment
        auto *text = SettingsUi::label(QStringLiteral("No payment history found"), 14, KitColors::mutedText);
        text->setObjectName(QStringLiteral("historyEmpty"));
        text->setStyleSheet(QStringLiteral("font-style: italic;"));
        text->setAlignment(Qt::AlignCenter);
        c->addWidget(text);
        m_cardBody->addWidget(box);
    } else {
        m_cardState = QStringLiteral("list");
        // A long history is built a batch at a time, the rest as it is scrolled or reached with
        // Tab: a card each at once held the window for seconds with thousands of payments.
        QList<int> rows;
        for (size_t i = 0; i < m_payments.size(); ++i)
            if (m_payments[i].is_object())
                rows << int(i);
        m_cards->show(int(rows.size()), [this, rows](int row) { return buildPaymentCard(m_payments.at(size_t(rows.at(row)))); });
    }
    m_summary->setVisible(!m_loading && !m_payments.empty());
    // A total that cannot be held shows a dash, and the tile says why to the pointer and the
    // screen reader (an R 0.00 there read as nothing owed).
    const QString tooLarge = QStringLiteral("The amounts are too large to add up");
    const auto shownTotal = [&](QWidget *tile, QLabel *label, const QString &name, const std::optional<Money> &total) {
        label->setText(total ? moneyText(*total) : QStringLiteral("—"));
        tile->setToolTip(total ? QString() : tooLarge);
        tile->setAccessibleName(name + label->text() + (total ? QString() : QStringLiteral(" (") + tooLarge + QLatin1Char(')')));
    };
    shownTotal(m_paidTile, m_paidYear, QStringLiteral("Total Paid This Year: "), m_totals.paidThisYear);
    shownTotal(m_outstandingTile, m_outstanding, QStringLiteral("Outstanding Balance: "), m_totals.outstanding);
    const bool owing = !m_totals.outstanding || *m_totals.outstanding > Money();
    const QColor tone = owing ? d::kAmber : d::kGreen;
    m_outstanding->setStyleSheet(QStringLiteral("color: %1;").arg((owing ? d::kAmberText : d::kGreenText).name()));
    m_outstandingIcon->setText(MaterialIcons::glyph(owing ? MaterialIcons::warning : MaterialIcons::checkCircle));
    m_outstandingIcon->setStyleSheet(QStringLiteral("color: %1;").arg(tone.name()));
    m_outstandingTile->setStyleSheet(owing ? QStringLiteral("#historyOutstandingTile { background: rgba(238,173,77,30); border-radius: 10px; }")
                                           : QStringLiteral("#historyOutstandingTile { background: #F5F5F5; border-radius: 10px; }"));
}
