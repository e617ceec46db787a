/*
 * Fetches the outstanding invoices, sorts them into buckets by age and shows either a summary of
 * the buckets or the invoices of one. loadAgingData() turns the report's rows into buckets;
 * selectBucket() and clearSelection() change which one is open. They change only the page's state
 * and then call refresh(), which redraws the widgets from it and picks the page of the stack.
 * Loads may overlap, so each has a number and only the latest may change what is shown. A failed
 * load also puts up a lasting message with Retry.
 */
#include "views/fee_reports/fees_admin_aging.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "controllers/channels/channel_controller.h"
#include "core/async.h"
#include "core/toaster.h"
#include "routes/page_registry.h"
#include "services/fees/fees_service.h"
#include "utils/gateway/sent_for.h"
#include "utils/fee_collections/collection_labels.h"
#include "views/fee_admin/fee_admin_ui.h"
#include "views/fee_reports/fee_card_list.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"

namespace fees_admin_aging_detail {
// Constructed during static initialisation, so the route is known to the registry without other
// code naming this page.
const PageRegistry::Add page(QStringLiteral("/fees_admin_aging"), [](const RouteCtx &) { return new FeesAdminAging(); });

const QColor kDark(0x21, 0x21, 0x21);
const QColor kRed(0xF4, 0x43, 0x36);

QString invoiceWord(qsizetype n) { return QString::number(n) + (n == 1 ? QStringLiteral(" invoice") : QStringLiteral(" invoices")); }

// The day the invoice falls due here: a date sent with its time zone is not read by its UTC
// clock (the days overdue beside it are counted from that moment, on this clock). A date that
// does not read is shown as sent.
QString dueText(const FeeInvoice &inv) {
    if (inv.dueDate.isEmpty())
        return QStringLiteral("Due: N/A");
    return QStringLiteral("Due: ") + CollectionLabels::dateOrText(inv.dueDate, QStringLiteral("MMM dd, yyyy"));
}

// The number and the balance stand on the first line and the due date on the second. The overdue
// chip appears from one day late on, and the third line only when the invoice has a status, so a
// card is two or three lines high.
FeeCard invoiceCard(const FeeInvoice &inv) {
    FeeCard c;
    FeeCardLine first;
    first.left = {QStringLiteral("Invoice #") + inv.invoiceNumber, kDark, 15, true};
    first.right = {AgingBuckets::rand(inv.balanceDue), kDark, 15, true};
    c.lines << first;
    FeeCardLine second;
    second.left = {dueText(inv), KitColors::mutedText, 13};
    // Set apart from the braces above, which fill text, colour and size in the order they are
    // declared; the icon comes after bold and italic.
    second.left.icon = MaterialIcons::byName(QStringLiteral("calendar_today"));
    if (inv.getDaysOverdue() > 0)
        // The red darkened under the white words, which read at 3.7:1 on the red itself.
        second.chips << FeeCardChip{inv.getAgingDisplay(), KitColors::darkenedToRead(kRed, Qt::white), Qt::white, true};
    c.lines << second;
    if (!inv.status.isEmpty()) {
        FeeCardLine third;
        third.chips << FeeCardChip{inv.getStatusDisplay(), QColor(0xEE, 0xEE, 0xEE), QColor(0x42, 0x42, 0x42), false};
        c.lines << third;
    }
    return c;
}

QLabel *text(const QString &s, int px, const QColor &color, int weight = 400) { return FeeAdminUi::text(s, px, color, weight); }
} // namespace fees_admin_aging_detail

// The keys are compared exactly, so they must stay spelt as AgingBuckets::keys() gives them; a key
// not listed here turns grey. The same colour serves the card's bar, its amount and the tint of
// the bucket's header.
QColor FeesAdminAging::bucketColor(const QString &key) {
    if (key == QLatin1String("current"))
        return QColor(0x4C, 0xAF, 0x50);
    if (key == QLatin1String("0-30 days"))
        return QColor(0xFF, 0xC1, 0x07);
    if (key == QLatin1String("31-60 days"))
        return QColor(0xFF, 0x98, 0x00);
    if (key == QLatin1String("61-90 days"))
        return QColor(0xFF, 0x57, 0x22);
    if (key == QLatin1String("90+ days"))
        return QColor(0xF4, 0x43, 0x36);
    return QColor(0x9E, 0x9E, 0x9E);
}

// The order in which pages are added to m_stack matters, because refresh() picks them by number: 0
// the spinner, 1 the summary, 2 a bucket's invoices, 3 the load failure. A page put in between
// would shift the later ones. refresh() writes to labels of both views, so it is first called once
// everything is built.
FeesAdminAging::FeesAdminAging(QWidget *parent) : QWidget(parent) {
    using namespace fees_admin_aging_detail;
    setObjectName(QStringLiteral("feesAdminAging"));
    m_stack = new QStackedWidget();

    auto *spinner = new QWidget();
    auto *spc = new QVBoxLayout(spinner);
    spc->addWidget(new LoadingIndicator(36), 0, Qt::AlignCenter);
    m_stack->addWidget(spinner);

    // The summary.
    auto *summary = new QWidget();
    auto *col = new QVBoxLayout(summary);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(12);
    auto *totalBox = new QWidget();
    auto *tb = new QVBoxLayout(totalBox);
    auto *totalRow = new QHBoxLayout();
    totalRow->addWidget(text(QStringLiteral("Total Outstanding"), 15, KitColors::mutedText), 1);
    auto *reload = FeeAdminUi::textButton(QStringLiteral("Refresh"), MaterialIcons::refresh, QColor(0x32, 0x79, 0xB6),
                                          QStringLiteral("agingRefresh"));
    connect(reload, &QPushButton::clicked, this, [this] { fireAndForget(loadAgingData(), QStringLiteral("Aging Analysis")); });
    totalRow->addWidget(reload);
    tb->addLayout(totalRow);
    m_total = text(AgingBuckets::rand(Money()), 28, kDark, 700);
    m_total->setObjectName(QStringLiteral("agingTotal"));
    tb->addWidget(m_total);
    col->addWidget(FeeAdminUi::card(totalBox, QStringLiteral("agingTotalCard")));
    col->addWidget(text(QStringLiteral("Aging Breakdown"), 18, kDark, 700));
    // One button for each bucket, in the order of keys(). refresh() matches m_cards to the buckets
    // by position, so the two orders must agree.
    for (const QString &key : AgingBuckets::keys()) {
        auto *b = new QPushButton();
        b->setObjectName(QStringLiteral("agingBucket_") + key);
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumHeight(72);
        b->setStyleSheet(QStringLiteral("QPushButton { background: white; border: 1px solid #E0E0E0; border-radius: 10px; text-align: left; }"
                                        "QPushButton:focus { border: 2px solid #3279B6; }"));
        auto *row = new QHBoxLayout(b);
        row->setContentsMargins(0, 8, 12, 8);
        auto *bar = new QWidget();
        bar->setFixedWidth(6);
        bar->setAttribute(Qt::WA_StyledBackground);
        bar->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(bucketColor(key).name()));
        row->addWidget(bar);
        auto *left = new QVBoxLayout();
        left->addWidget(text(AgingBuckets::label(key), 16, kDark, 700));
        // Created empty and filled by refresh(), which finds it by object name. The name repeats
        // on each card, so the search has to start from the card and not from the page.
        auto *count = text(QString(), 13, KitColors::mutedText);
        count->setObjectName(QStringLiteral("agingCount"));
        left->addWidget(count);
        row->addLayout(left, 1);
        auto *right = new QVBoxLayout();
        // The bucket's colour, darkened where it would not read on the white card (the amber at 1.6:1).
        auto *amount = text(QString(), 16, KitColors::darkenedToRead(bucketColor(key), Qt::white), 700);
        amount->setObjectName(QStringLiteral("agingAmount"));
        amount->setAlignment(Qt::AlignRight);
        auto *share = text(QString(), 13, KitColors::mutedText);
        share->setObjectName(QStringLiteral("agingShare"));
        share->setAlignment(Qt::AlignRight);
        right->addWidget(amount);
        right->addWidget(share);
        row->addLayout(right);
        row->addWidget(MaterialIcons::label(MaterialIcons::chevronRight, 22, KitColors::mutedText));
        // Lets a click on the words reach the button beneath them. It has to come after the inner
        // layouts are added to the row, as only then are their labels children of the button.
        for (QLabel *l : b->findChildren<QLabel *>())
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The key is captured by value because the loop's reference is gone by the time of a
        // click.
        connect(b, &QPushButton::clicked, this, [this, key] { selectBucket(key); });
        m_cards << b;
        col->addWidget(b);
    }
    col->addStretch(1);
    // The summary scrolls in a small window and keeps to the page column in a wide one.
    summary->setMaximumWidth(KitLayout::maxPageWidth);
    auto *summaryScroll = new QScrollArea();
    summaryScroll->setObjectName(QStringLiteral("agingSummaryScroll"));
    summaryScroll->setFrameShape(QFrame::NoFrame);
    summaryScroll->setWidgetResizable(true);
    summaryScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *summaryHolder = new QWidget();
    auto *sh = new QHBoxLayout(summaryHolder);
    sh->setContentsMargins(0, 0, 0, 0);
    sh->addWidget(summary);
    summaryScroll->setWidget(summaryHolder);
    m_stack->addWidget(summaryScroll);

    // The bucket view.
    auto *bucket = new QWidget();
    auto *bc = new QVBoxLayout(bucket);
    bc->setContentsMargins(0, 0, 0, 0);
    m_bucketHeader = new QWidget();
    m_bucketHeader->setObjectName(QStringLiteral("agingBucketHeader"));
    m_bucketHeader->setAttribute(Qt::WA_StyledBackground);
    auto *hr = new QHBoxLayout(m_bucketHeader);
    m_back = new QPushButton();
    m_back->setObjectName(QStringLiteral("agingBack"));
    m_back->setIcon(MaterialIcons::icon(MaterialIcons::arrowBack, kDark));
    m_back->setAccessibleName(QStringLiteral("Back to the summary"));
    m_back->setFlat(true);
    m_back->setFixedSize(40, 40);
    connect(m_back, &QPushButton::clicked, this, &FeesAdminAging::clearSelection);
    hr->addWidget(m_back);
    auto *titles = new QVBoxLayout();
    m_bucketTitle = text(QString(), 18, kDark, 700);
    m_bucketSummary = text(QString(), 13, KitColors::mutedText);
    titles->addWidget(m_bucketTitle);
    titles->addWidget(m_bucketSummary);
    hr->addLayout(titles, 1);
    // A bucket's invoices are read again from where they are shown, as the summary's are, in the
    // blue darkened to read on every bucket's tint (the app blue reads at 3.6:1 on the red one).
    QColor reloadInk(0x32, 0x79, 0xB6);
    for (const QString &key : AgingBuckets::keys()) {
        QColor tint = bucketColor(key);
        // 26 of 255 is about a tenth opaque, the same alpha refresh() gives the header's
        // background; change both together. Each pass starts from the ink the last one left, so
        // the colour can only be kept or darkened further.
        tint.setAlpha(26);
        reloadInk = KitColors::darkenedToRead(reloadInk, KitColors::over(tint, KitColors::pageBackground));
    }
    auto *reloadBucket = FeeAdminUi::textButton(QStringLiteral("Refresh"), MaterialIcons::refresh, reloadInk, QStringLiteral("agingBucketRefresh"));
    connect(reloadBucket, &QPushButton::clicked, this, [this] { fireAndForget(loadAgingData(), QStringLiteral("Aging Analysis")); });
    hr->addWidget(reloadBucket);
    bc->addWidget(m_bucketHeader);
    m_list = new FeeCardList();
    m_list->setObjectName(QStringLiteral("agingInvoices"));
    m_list->setAccessibleName(QStringLiteral("Invoices of the bucket"));
    bc->addWidget(m_list, 1);
    m_stack->addWidget(bucket);
    QPointer<FeesAdminAging> retrySelf(this);
    m_stack->addWidget(new LoadFailedView(QStringLiteral("Could not load the aging analysis. Check your connection and try again."),
                                          {.objectName = QStringLiteral("agingLoadFailed"),
                                           .retryName = QStringLiteral("agingRetry"),
                                           .onRetry = [retrySelf] {
                                               if (retrySelf)
                                                   fireAndForget(retrySelf->loadAgingData(), QStringLiteral("Aging Analysis"));
                                           },
                                           .icon = true,
                                           .fill = true}));

    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    auto *frame = new CustomAppBar(QStringLiteral("Aging Analysis"), CustomAppBarOptions{}, this);
    frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    l->addWidget(frame);
    l->addWidget(m_stack, 1);
    refresh();

    QPointer<FeesAdminAging> self(this);
    // The first load waits for the event loop, so it starts after the constructor has returned and
    // the caller has the page.
    QTimer::singleShot(0, this, [self] {
        if (self)
            fireAndForget(self->loadAgingData(), QStringLiteral("Aging Analysis"));
    });
    // Another school entered with the page open: its analysis is read in place of the last school's.
    ChannelController::onSchoolEntered(this, [self] {
        if (self)
            fireAndForget(self->loadAgingData(), QStringLiteral("Aging Analysis"));
    });
}

// Shows the spinner, asks for the report and places its invoices in buckets. The page can be
// destroyed while the reply is awaited, so `alive` is checked before any member is touched again,
// after a reply and after an error alike.
QCoro::Task<> FeesAdminAging::loadAgingData() {
    QPointer<FeesAdminAging> alive(this);
    const quint64 asked = ++m_loadsAsked;
    delete m_failureShown; // the last failure's bar: this load tells anew
    m_failureShown = nullptr;
    m_loading = true;
    refresh();
    // Stays empty unless the whole reading succeeds, which tells a failed load from a report
    // without invoices.
    std::optional<QList<AgingBucket>> placed;
    // Taken before the wait, so that the reply can be checked against the session and school it
    // was asked for.
    const SentFor askedFor = SentFor::now();
    try {
        Json filters = Json::object();
        const Json rows = co_await services::FeesService::instance().getFeeReport(QStringLiteral("outstanding"), std::move(filters));
        if (!alive)
            co_return;
        QList<FeeInvoice> invoices;
        for (const Json &row : rows) {
            // One unreadable row fails the whole load: leaving it out would show a total that is
            // too low.
            if (!row.is_object())
                throw std::runtime_error("a report row is not a map");
            invoices << FeeInvoice::fromJson(row);
        }
        QList<AgingBucket> buckets = AgingBuckets::place(invoices);
        // A total beyond what an amount can hold fails the load here (it would otherwise throw
        // while the page is drawn, leaving the spinner up with no message).
        (void)AgingBuckets::total(buckets);
        placed = std::move(buckets);
    } catch (const std::exception &) {
        if (!alive)
            co_return;
    }
    // With loads 4 and 5 out, the counter stands at 5, so the reply to 4 leaves here, even if it
    // failed. The spinner stays until 5 answers. This comes before the school check, so that an
    // outdated reply cannot clear the buckets.
    if (asked != m_loadsAsked)
        co_return; // a newer load is out: its reply decides
    if (!askedFor.stillHere()) {
        // Answered after a sign-out or once another school was chosen: the last school's debts,
        // under the school now chosen. Neither they nor the buckets read before are kept; the page
        // reads as not loaded, with Retry, and nothing is said.
        m_buckets.clear();
        m_selected.reset();
        m_loading = false;
        m_loadFailed = true;
        refresh();
        co_return;
    }
    m_loading = false;
    // A failure leaves the buckets of an earlier load in place: refresh() goes on showing them and
    // only the message tells of it. The failure page appears when there are none. An open bucket
    // stays open across a reload, since m_selected is not touched.
    m_loadFailed = !placed;
    if (placed)
        m_buckets = *placed;
    refresh();
    if (!placed)
        showFailure();
}

void FeesAdminAging::showFailure() {
    ToastRequest t;
    t.message = QStringLiteral("Failed to load aging data. Pull to refresh to retry.");
    t.argb = 0xFFF44336;
    t.textArgb = 0xFFFFFFFF;
    // 24 hours is 86,400,000 ms, which still fits an int.
    t.durationMs = 24 * 60 * 60 * 1000; // until dismissed or used
    t.actionLabel = QStringLiteral("Retry");
    delete m_failureShown;
    // The message gets an owner of its own instead of the page, so the next load can end this one
    // message by deleting the object. As a child of the page it is also deleted with it.
    m_failureShown = new QObject(this);
    t.owner = QPointer<QObject>(m_failureShown);
    QPointer<FeesAdminAging> self(this);
    t.onAction = [self] {
        if (self)
            fireAndForget(self->loadAgingData(), QStringLiteral("Aging Analysis"));
    };
    Toaster::post(t);
}

// A bucket without invoices does not open, nor does anything before the first load, when m_buckets
// is empty. The key is kept rather than a pointer, because a reload replaces the buckets.
void FeesAdminAging::selectBucket(const QString &key) {
    for (const AgingBucket &b : m_buckets)
        if (b.key == key && !b.invoices.isEmpty()) {
            m_selected = key;
            refresh();
            return;
        }
}

void FeesAdminAging::clearSelection() {
    m_selected.reset();
    refresh();
}

// Safe to call in any state, as it works everything out anew. Loading comes first, then a failure
// with nothing to show, then the open bucket, and the summary otherwise; the summary's figures are
// updated even while another page is in front.
void FeesAdminAging::refresh() {
    using namespace fees_admin_aging_detail;
    const QList<AgingBucket> shown = m_buckets.isEmpty() ? AgingBuckets::place({}) : m_buckets;
    const Money total = AgingBuckets::total(shown);
    m_total->setText(AgingBuckets::rand(total));
    m_total->setAccessibleName(QStringLiteral("Total Outstanding ") + m_total->text());
    for (int i = 0; i < shown.size() && i < m_cards.size(); ++i) {
        const AgingBucket &b = shown[i];
        QPushButton *card = m_cards[i];
        const QString count = invoiceWord(b.invoices.size());
        const QString amount = AgingBuckets::rand(b.amount);
        const QString share = AgingBuckets::share(b.amount, total) + QLatin1Char('%');
        card->findChild<QLabel *>(QStringLiteral("agingCount"))->setText(count);
        card->findChild<QLabel *>(QStringLiteral("agingAmount"))->setText(amount);
        card->findChild<QLabel *>(QStringLiteral("agingShare"))->setText(share);
        // The four strings go to one arg() call, which fills the markers in a single pass, so the
        // percent sign in the share is not read as a marker.
        card->setAccessibleName(QStringLiteral("%1, %2, %3, %4").arg(AgingBuckets::label(b.key), count, amount, share));
    }
    // Points into `shown`, the local list, so it is good for this call only.
    const AgingBucket *sel = nullptr;
    if (m_selected)
        for (const AgingBucket &b : shown)
            if (b.key == *m_selected)
                sel = &b;
    if (m_loading) {
        m_stack->setCurrentIndex(0);
    } else if (m_loadFailed && m_buckets.isEmpty()) {
        // Nothing read yet: not a total of R 0.00 outstanding.
        m_stack->setCurrentIndex(3);
    } else if (sel) {
        const QColor c = bucketColor(sel->key);
        // For the red bucket this gives rgba(244, 67, 54, 26). The selector by object name keeps
        // the tint off the labels and buttons inside the header.
        m_bucketHeader->setStyleSheet(QStringLiteral("#agingBucketHeader { background: rgba(%1, %2, %3, 26); }").arg(c.red()).arg(c.green()).arg(c.blue()));
        m_bucketTitle->setText(AgingBuckets::label(sel->key));
        m_bucketSummary->setText(QString::number(sel->invoices.size()) + QStringLiteral(" invoices • ") + AgingBuckets::rand(sel->amount));
        QList<FeeCard> cards;
        for (const FeeInvoice &inv : sel->invoices)
            cards << invoiceCard(inv);
        // The list is filled before its page is brought to the front, so the last bucket's
        // invoices do not show under the new title.
        m_list->setCards(cards);
        m_stack->setCurrentIndex(2);
    } else {
        m_stack->setCurrentIndex(1);
    }
}
